#pragma once
// A seeded data set for the view benchmarks, the same on every run: entities on a jittered
// square lattice of unit spacing, relationships of 1 to 6 entities drawn near a random seed
// entity (cardinality uniform), coloured by cardinality, shapes built, entity
// size 0.1. viewDataSet(10000, 5000) is the size a view must stay usable at.

#include "GeneratedData.h"

#include "elements/Entity.h"
#include "elements/Random.h"
#include "elements/Relationship.h"
#include "erdata/ERData.h"

#include <algorithm>
#include <cmath>
#include <memory>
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

} // namespace kova::bench
