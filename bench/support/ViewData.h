#pragma once
// A seeded data set for the view benchmarks, the same on every run: entities on a jittered
// square lattice of unit spacing, relationships of 1 to 6 entities drawn near a random seed
// entity (cardinality uniform), coloured by cardinality, shapes built, entity
// size 0.1. viewDataSet(10000, 5000) is the size a view must stay usable at.
// loopsAndLensesSet(17, 2000, 1300, 500) is shaped like a real dense set: a few entities
// carrying thousands of loops and lenses. edgeListSet(50000) is what an edge list of 50,000
// lines of distinct names opens as.

#include "GeneratedData.h"

#include "elements/Entity.h"
#include "elements/Graph.h"
#include "elements/Random.h"
#include "elements/Relationship.h"
#include "erdata/ERData.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace kova::bench {

inline std::unique_ptr<ERData> viewDataSet(int entities, int relationships)
{
    kovaSrand(20);
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(entities))));
    std::vector<Point3> points;
    for (int i = 0; i < entities; ++i)
        points.push_back(Point3{i % side + uniform(-0.25, 0.25), i / side + uniform(-0.25, 0.25), 0.0});
    std::vector<std::vector<int>> lists;
    for (int r = 0; r < relationships; ++r) {
        const int seed = kovaRand() % entities;
        const int c = 1 + kovaRand() % 6;
        std::vector<int> members{seed};
        for (int tries = 0; static_cast<int>(members.size()) < c && tries < 200; ++tries) {
            const int e = seed + (kovaRand() % 5 - 2) + side * (kovaRand() % 5 - 2);
            if (e >= 0 && e < entities && std::find(members.begin(), members.end(), e) == members.end())
                members.push_back(e);
        }
        lists.push_back(members);
    }
    std::unique_ptr<ERData> data = build(points, lists);
    for (Entity* e : data->entityList)
        e->resetLabel();
    for (Relationship* r : data->relationshipList)
        r->resetLabel();
    data->setEntitySizes(0.1);
    data->colorRelationshipsByCardPalette();
    data->refreshRelationships();
    return data;
}

// Entities uniform in a 3 x 3 square; loops on random entities, lenses over random pairs and
// larger relationships of 3 to 6 random entities, in that order; loops turned apart and shapes
// built, coloured by cardinality, entity size the default.
inline std::unique_ptr<ERData> loopsAndLensesSet(int entities, int loops, int lenses, int larger)
{
    kovaSrand(29);
    std::vector<Point3> points;
    for (int i = 0; i < entities; ++i)
        points.push_back(Point3{uniform(0.0, 3.0), uniform(0.0, 3.0), 0.0});
    std::vector<std::vector<int>> lists;
    auto draw = [&] { return kovaRand() % entities; };
    for (int r = 0; r < loops; ++r)
        lists.push_back({draw()});
    for (int r = 0; r < lenses; ++r)
        lists.push_back(distinctMembers(2, {}, draw));
    for (int r = 0; r < larger; ++r)
        lists.push_back(distinctMembers(std::min(3 + kovaRand() % 4, entities), {}, draw));
    std::unique_ptr<ERData> data = build(points, lists);
    data->colorRelationshipsByCardPalette();
    data->updateMonogonAngles({});
    data->refreshRelationships();
    return data;
}

// Two new names per line, as the edge-list import turns them into a data set: 2 x pairs
// entities at random positions in [-1, 1]^2 and one lens per line, shapes built.
inline std::unique_ptr<ERData> edgeListSet(int pairs)
{
    kovaSrand(31);
    Graph graph;
    for (int i = 0; i < pairs; ++i) {
        Node* a = new Node();
        Node* b = new Node();
        a->setLabel("a" + std::to_string(i));
        b->setLabel("b" + std::to_string(i));
        graph.nodes.push_back(a);
        graph.nodes.push_back(b);
        graph.links.push_back(new Link(a, b, false));
    }
    std::unique_ptr<ERData> data(graph.toERData());
    data->refreshRelationships();
    return data;
}

} // namespace kova::bench
