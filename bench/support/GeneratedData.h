#pragma once
// Generated layouts shared by the benchmarks, the same on every run (each generator seeds
// kovaRand itself):
//   squareGrid(w): a jittered w x w grid of unit squares;
//   randomHypergraph(entities, relationships): entities on a jittered unit lattice,
//     relationships of 1 to 8 entities drawn near a random seed entity (every entity in at
//     least one relationship);
//   denseSet(entities, relationships): entities uniform in a 4 x 4 square, relationships of 1 to 6
//     distinct entities drawn uniformly (nearly every pair of relationships overlaps);
//   neighbourhoodSet(entities, relationships): shaped like a small real collaboration set:
//     entities uniform in a square of side sqrt(entities), relationships of 1 to 15 entities
//     (small ones more often: in proportion to 16 - c) drawn among the entities nearest a random seed entity;
//   repeatedSets(entities, relationships): relationships of 1 to 8 entities over a few entities,
//     of which 90% repeat the member set of an earlier one (members listed in another order);
//   wideSet(entities, relationships): entities on a jittered unit lattice, relationships of 1 to
//     8 entities drawn from the whole set (long polygons overlapping widely).
//   hubSet(entities, monogons, digons, larger): shaped like a real set whose relationships pile
//     up on a few entities: entities on a circle of radius 2, members drawn with weights falling
//     as 1 / (rank + 1)^1.2 (the first entity takes about a third); monogons read without a
//     rotation (their loops lie on one another), digons, and `larger` relationships of 3 to 8
//     entities. hubSet(17, 2070, 1300, 500) has some 2.2 million monogon-neighbour pairs.
//   mutationSet(genes, samples): shaped like a real set of gene mutations by sample: genes
//     uniform in a square of side sqrt(genes), samples of 1 to 15 genes (as neighbourhoodSet's
//     relationships) drawn with weights falling as 1 / (rank + 1)^0.55, so that a few genes are in
//     many samples (mutationSet(100, 280): the busiest in 89 of them);
//   genreSet(items, genres): shaped like a real set of films by genre: items uniform in a square
//     of side sqrt(items), each in 1 to 3 genres drawn with weights falling as 1 / (rank + 1)^1.2;
//     a relationship per genre lists its items in index order (every genre holds one at least).
//   latticeSet(count, width): entities at integer lattice points, width to a row (positions as
//     data files hold them: a layout full of angular ties), one relationship of them all in index
//     order, six lenses and a triangle over random entities.
// Shapes are not built: call refreshRelationships() where a benchmark needs them.

#include "elements/Entity.h"
#include "elements/Random.h"
#include "elements/Relationship.h"
#include "erdata/ERData.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace kova::bench {

inline double uniform(double a, double b)
{
    return a + (b - a) * kovaRand() / KOVA_RAND_MAX;
}

// count points uniform in a square of side sqrt(count).
inline std::vector<Point3> pointsInSquare(int count)
{
    const double side = std::sqrt(static_cast<double>(count));
    std::vector<Point3> points;
    for (int i = 0; i < count; ++i)
        points.push_back(Point3{uniform(0.0, side), uniform(0.0, side), 0.0});
    return points;
}

// Draws one of 0 .. count - 1, rank r with a weight of 1 / (r + 1)^exponent.
inline auto rankWeighted(int count, double exponent)
{
    std::vector<double> cumulative;
    double total = 0.0;
    for (int r = 0; r < count; ++r) {
        total += 1.0 / std::pow(r + 1.0, exponent);
        cumulative.push_back(total);
    }
    return [cumulative, total, count] {
        const double u = uniform(0.0, total);
        const auto at = std::lower_bound(cumulative.begin(), cumulative.end(), u);
        return std::min(static_cast<int>(at - cumulative.begin()), count - 1);
    };
}

inline std::unique_ptr<ERData> build(const std::vector<Point3>& points, const std::vector<std::vector<int>>& lists)
{
    auto data = std::make_unique<ERData>();
    for (const Point3& p : points)
        data->addEntityAt(p);
    for (const std::vector<int>& members : lists) {
        std::vector<Entity*> list;
        for (int i : members)
            list.push_back(data->entityList[static_cast<std::size_t>(i)]);
        data->appendRelationship(new Relationship(list));
    }
    return data;
}

inline std::unique_ptr<ERData> squareGrid(int w)
{
    kovaSrand(5);
    std::vector<Point3> points;
    for (int j = 0; j <= w; ++j)
        for (int i = 0; i <= w; ++i)
            points.push_back(Point3{i + uniform(-0.15, 0.15), j + uniform(-0.15, 0.15), 0.0});
    std::vector<std::vector<int>> squares;
    for (int j = 0; j < w; ++j)
        for (int i = 0; i < w; ++i) {
            const int a = j * (w + 1) + i;
            squares.push_back({a, a + 1, a + w + 2, a + w + 1});
        }
    return build(points, squares);
}

// Adds draw() to members until it holds c different entities.
template <typename Draw>
std::vector<int> distinctMembers(int c, std::vector<int> members, Draw draw)
{
    while (static_cast<int>(members.size()) < c) {
        const int e = draw();
        if (std::find(members.begin(), members.end(), e) == members.end())
            members.push_back(e);
    }
    return members;
}

// Entities on a square lattice of unit spacing, each moved by up to 0.3 in x and y.
inline std::vector<Point3> jitteredLattice(int entities, int side)
{
    std::vector<Point3> points;
    for (int i = 0; i < entities; ++i)
        points.push_back(Point3{i % side + uniform(-0.3, 0.3), i / side + uniform(-0.3, 0.3), 0.0});
    return points;
}

inline std::unique_ptr<ERData> randomHypergraph(int entities, int relationships)
{
    kovaSrand(9);
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(entities))));
    const std::vector<Point3> points = jitteredLattice(entities, side);
    std::vector<std::vector<int>> lists;
    std::vector<int> seeds;
    std::vector<int> covered(static_cast<std::size_t>(entities), 0);
    for (int r = 0; r < relationships; ++r) {
        const int seed = kovaRand() % entities;
        const int c = 1 + kovaRand() % 8;
        std::vector<int> members{seed};
        for (int tries = 0; static_cast<int>(members.size()) < c && tries < 200; ++tries) {
            const int e = seed + (kovaRand() % 5 - 2) + side * (kovaRand() % 5 - 2);
            if (e >= 0 && e < entities && std::find(members.begin(), members.end(), e) == members.end())
                members.push_back(e);
        }
        for (int e : members)
            covered[static_cast<std::size_t>(e)] = 1;
        lists.push_back(members);
        seeds.push_back(seed);
    }
    // Every entity joins the relationship of the nearest seed that has room.
    for (int e = 0; e < entities; ++e) {
        if (covered[static_cast<std::size_t>(e)])
            continue;
        int best = -1;
        double bestDistance = 0.0;
        for (int r = 0; r < relationships; ++r) {
            if (lists[static_cast<std::size_t>(r)].size() >= 8)
                continue;
            const Point3& p = points[static_cast<std::size_t>(seeds[static_cast<std::size_t>(r)])];
            const double d =
                std::hypot(p.x - points[static_cast<std::size_t>(e)].x, p.y - points[static_cast<std::size_t>(e)].y);
            if (best < 0 || d < bestDistance) {
                best = r;
                bestDistance = d;
            }
        }
        if (best >= 0)
            lists[static_cast<std::size_t>(best)].push_back(e);
    }
    return build(points, lists);
}

inline std::unique_ptr<ERData> denseSet(int entities, int relationships)
{
    kovaSrand(13);
    std::vector<Point3> points;
    for (int i = 0; i < entities; ++i)
        points.push_back(Point3{uniform(0.0, 4.0), uniform(0.0, 4.0), 0.0});
    std::vector<std::vector<int>> lists;
    for (int r = 0; r < relationships; ++r) {
        const int c = 1 + kovaRand() % 6;
        lists.push_back(distinctMembers(c, {}, [&] { return kovaRand() % entities; }));
    }
    return build(points, lists);
}

// Cardinality 1 to 15 of a collaboration-like set: P(c) in proportion to 16 - c (mean 5.7).
inline int skewedCardinality()
{
    int draw = kovaRand() % 120;
    int c = 1;
    while (draw >= 16 - c) {
        draw -= 16 - c;
        ++c;
    }
    return c;
}

inline std::unique_ptr<ERData> neighbourhoodSet(int entities, int relationships)
{
    kovaSrand(17);
    const std::vector<Point3> points = pointsInSquare(entities);
    std::vector<std::vector<int>> lists;
    std::vector<std::pair<double, int>> byDistance;
    for (int r = 0; r < relationships; ++r) {
        const int seed = kovaRand() % entities;
        const int c = std::min(skewedCardinality(), entities);
        // Members among the 2c entities nearest the seed (the seed itself first).
        byDistance.clear();
        for (int e = 0; e < entities; ++e)
            byDistance.emplace_back(std::hypot(points[static_cast<std::size_t>(e)].x - points[static_cast<std::size_t>(seed)].x,
                                               points[static_cast<std::size_t>(e)].y - points[static_cast<std::size_t>(seed)].y),
                                    e);
        std::sort(byDistance.begin(), byDistance.end());
        const int pool = std::min(entities, 2 * c);
        lists.push_back(
            distinctMembers(c, {seed}, [&] { return byDistance[static_cast<std::size_t>(kovaRand() % pool)].second; }));
    }
    return build(points, lists);
}

inline std::unique_ptr<ERData> repeatedSets(int entities, int relationships)
{
    kovaSrand(19);
    std::vector<Point3> points;
    for (int i = 0; i < entities; ++i)
        points.push_back(Point3{uniform(0.0, 4.0), uniform(0.0, 4.0), 0.0});
    std::vector<std::vector<int>> lists;
    for (int r = 0; r < relationships; ++r) {
        std::vector<int> members;
        if (r > 0 && kovaRand() % 10 != 0) {
            members = lists[static_cast<std::size_t>(kovaRand() % r)];
            // The same set, listed from another member on.
            std::rotate(members.begin(), members.begin() + kovaRand() % static_cast<int>(members.size()), members.end());
        } else {
            const int c = std::min(1 + kovaRand() % 8, entities);
            members = distinctMembers(c, {}, [&] { return kovaRand() % entities; });
        }
        lists.push_back(members);
    }
    return build(points, lists);
}

inline std::unique_ptr<ERData> wideSet(int entities, int relationships)
{
    kovaSrand(23);
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(entities))));
    const std::vector<Point3> points = jitteredLattice(entities, side);
    std::vector<std::vector<int>> lists;
    for (int r = 0; r < relationships; ++r) {
        const int c = std::min(1 + kovaRand() % 8, entities);
        // Two draws: kovaRand alone reaches 32767.
        lists.push_back(distinctMembers(c, {}, [&] {
            return static_cast<int>((static_cast<long>(kovaRand()) * (KOVA_RAND_MAX + 1) + kovaRand()) % entities);
        }));
    }
    return build(points, lists);
}

inline std::unique_ptr<ERData> hubSet(int entities, int monogons, int digons, int larger)
{
    kovaSrand(29);
    std::vector<Point3> points;
    for (int i = 0; i < entities; ++i) {
        const double angle = 2.0 * M_PI * i / entities + uniform(-0.1, 0.1);
        points.push_back(Point3{2.0 * std::cos(angle), 2.0 * std::sin(angle), 0.0});
    }
    const auto draw = rankWeighted(entities, 1.2);
    std::vector<std::vector<int>> lists;
    for (int r = 0; r < monogons; ++r)
        lists.push_back({draw()});
    for (int r = 0; r < digons; ++r)
        lists.push_back(distinctMembers(2, {}, draw));
    for (int r = 0; r < larger; ++r)
        lists.push_back(distinctMembers(std::min(3 + kovaRand() % 6, entities), {}, draw));
    return build(points, lists);
}

inline std::unique_ptr<ERData> mutationSet(int genes, int samples)
{
    kovaSrand(37);
    const std::vector<Point3> points = pointsInSquare(genes);
    const auto draw = rankWeighted(genes, 0.55);
    std::vector<std::vector<int>> lists;
    for (int r = 0; r < samples; ++r)
        lists.push_back(distinctMembers(std::min(skewedCardinality(), genes), {}, draw));
    return build(points, lists);
}

inline std::unique_ptr<ERData> genreSet(int items, int genres)
{
    kovaSrand(31);
    const std::vector<Point3> points = pointsInSquare(items);
    const auto draw = rankWeighted(genres, 1.2);
    std::vector<std::vector<int>> lists(static_cast<std::size_t>(genres));
    for (int i = 0; i < items; ++i)
        for (int g : distinctMembers(std::min(1 + kovaRand() % 3, genres), {}, draw))
            lists[static_cast<std::size_t>(g)].push_back(i);
    for (int g = 0; g < genres; ++g)
        if (lists[static_cast<std::size_t>(g)].empty())
            lists[static_cast<std::size_t>(g)].push_back(kovaRand() % items);
    for (std::vector<int>& members : lists) {
        std::sort(members.begin(), members.end());
        members.erase(std::unique(members.begin(), members.end()), members.end());
    }
    return build(points, lists);
}

// count points at integer lattice points, width to a row.
inline std::vector<Point3> latticePoints(int count, int width)
{
    std::vector<Point3> points;
    for (int i = 0; i < count; ++i)
        points.push_back(Point3{static_cast<double>(i % width), static_cast<double>(i / width), 0.0});
    return points;
}

// count of the members of from, in a random order.
inline std::vector<int> shuffledSubset(std::vector<int> from, std::size_t count)
{
    for (std::size_t i = from.size(); i > 1; --i)
        std::swap(from[i - 1], from[static_cast<std::size_t>(kovaRand()) % i]);
    from.resize(count);
    return from;
}

// The relationships given, and beside them six lenses and a triangle over random entities of
// the points (seeded), so that most entities belong to more than one relationship.
inline std::unique_ptr<ERData> withLensesAndATriangle(const std::vector<Point3>& points,
                                                      std::vector<std::vector<int>> lists, unsigned seed)
{
    kovaSrand(seed);
    std::vector<int> all(points.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<int>(i);
    for (int k = 0; k < 6; ++k)
        lists.push_back(shuffledSubset(all, 2));
    lists.push_back(shuffledSubset(all, 3));
    return build(points, lists);
}

inline std::unique_ptr<ERData> latticeSet(int count, int width)
{
    std::vector<int> all(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        all[static_cast<std::size_t>(i)] = i;
    return withLensesAndATriangle(latticePoints(count, width), {all}, 3);
}

// The dual of data as Create Dual Vis builds it (data reindexed, its bounds taken), linked to it.
inline std::unique_ptr<ERData> linkedDual(ERData& data)
{
    data.reindexEntities(0);
    data.reindexRelationships(0);
    data.computeBoundingBox(false, true);
    std::unique_ptr<ERData> dual(data.buildUnlinkedDual());
    dual->updateMonogonAngles({});
    dual->refreshRelationships();
    data.linkDual(*dual);
    return dual;
}

// Fixes the two vertices the data proposes, as the optimise command does by default.
inline void fixProposedVertices(ERData& data)
{
    data.fixedVariables.clear();
    for (Entity* e : data.entityList)
        e->optimizable = true;
    for (int v : data.findFixedVertices()) {
        data.fixedVariables.push_back(2 * v);
        data.fixedVariables.push_back(2 * v + 1);
        data.entityList[static_cast<std::size_t>(v)]->optimizable = false;
    }
}

} // namespace kova::bench
