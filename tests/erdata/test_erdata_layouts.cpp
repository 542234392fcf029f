#include "DataFixtures.h"
#include "FailingAllocation.h"
#include "TestSupport.h"

#include "elements/Entity.h"
#include "elements/Host.h"
#include "elements/Random.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "elements/ThreadWorkspaces.h"
#include "erdata/ERData.h"
#include "erdata/RepulsionKernel.h"
#include "erdata/TaskTeam.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using kova::test::log;
using kova::test::makeData;
using kova::test::positionsOf;
using kova::test::HostScope;
using kova::test::RecordingHost;

using Entities = std::vector<Entity*>;

namespace {

constexpr double pi = 3.14159265358979323846;

std::unique_ptr<ERData> entitiesAt(int n, const std::vector<std::vector<int>>& relationships = {})
{
    std::vector<Point3> points;
    for (int i = 0; i < n; ++i)
        points.emplace_back(0.1 * i, 0.05 * i * i, 0.3);
    return makeData(points, relationships);
}

void expectAt(const Entity* e, double x, double y, double z = 0.0)
{
    EXPECT_NEAR(e->x, x, 1e-12) << "entity " << e->getIndex();
    EXPECT_NEAR(e->y, y, 1e-12) << "entity " << e->getIndex();
    EXPECT_NEAR(e->z, z, 1e-12) << "entity " << e->getIndex();
}

bool samePositions(const std::vector<Point3>& a, const std::vector<Point3>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z)
            return false;
    return true;
}

bool allFinite(const ERData& data)
{
    for (const Entity* e : data.entityList)
        if (!std::isfinite(e->x) || !std::isfinite(e->y) || !std::isfinite(e->z))
            return false;
    return true;
}

} // namespace

// --- grids -----------------------------------------------------------------------------------------------

TEST(ERDataLayouts, GridOfNineAndOfOne)
{
    auto nine = entitiesAt(9);
    nine->gridLayout(2.0);
    for (int i = 0; i < 9; ++i)
        expectAt(nine->entityList[static_cast<size_t>(i)], i % 3 - 1.0, i / 3 - 1.0);

    auto one = entitiesAt(1);
    one->gridLayout(2.0);
    expectAt(one->entityList[0], -1.0, -1.0);
}

TEST(ERDataLayouts, GridPutsTwoFixedEntitiesOnTheAxis)
{
    struct Case
    {
        const char* name;
        bool option;
        std::vector<int> fixed;
        bool onAxis;
        bool lookupError;
    };
    const Case cases[] = {
        {"fixed pair", true, {2, 3, 6, 7}, true, false},
        {"option off", false, {2, 3, 6, 7}, false, false},
        {"one entry", true, {2}, false, false},
        {"entry out of range", true, {2, 3, 40, 41}, false, true},
        {"negative entry", true, {-2, -1, 6, 7}, false, true},
        {"the same entity twice", true, {2, 3, 2, 3}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log().clear();
        g_autoFixedVertsForInitialLayouts = c.option;
        auto data = entitiesAt(6);
        data->fixedVariables = c.fixed;
        data->gridLayout(2.0);
        EXPECT_EQ(log().contains("out of range entity index"), c.lookupError);
        const Entities& e = data->entityList;
        if (c.onAxis) {
            expectAt(e[1], -0.5, 0.0);
            expectAt(e[3], 0.5, 0.0);
            // The other four on a 2 x 2 grid of side 2.
            expectAt(e[0], -1.0, -1.0);
            expectAt(e[2], 1.0, -1.0);
            expectAt(e[4], -1.0, 1.0);
            expectAt(e[5], 1.0, 1.0);
        } else {
            // Six on a 3 x 3 grid in list order.
            for (int i = 0; i < 6; ++i)
                expectAt(e[static_cast<size_t>(i)], i % 3 - 1.0, i / 3 - 1.0);
        }
    }
}

TEST(ERDataLayouts, TriangularGrid)
{
    auto data = entitiesAt(4);
    data->triangularGridLayout();
    const Entities& e = data->entityList;
    // a = 2, b = 1.9: rows sheared by b / 2 and spaced sqrt(3) b / 2.
    expectAt(e[0], -0.9, -0.9);
    expectAt(e[1], 1.0, -0.9);
    expectAt(e[2], 0.05, -0.9 + std::sqrt(3.0) * 0.95);
    expectAt(e[3], 1.95, -0.9 + std::sqrt(3.0) * 0.95);
}

// --- circles -------------------------------------------------------------------------------------------

TEST(ERDataLayouts, CircleAnglesAroundFixedEntities)
{
    struct Case
    {
        const char* name;
        std::vector<int> fixed;
        double d;
        std::vector<int> fixedEntities;
        std::vector<double> angles; // of the others, in index order, in quarter turns
        bool lookupError;
    };
    const Case cases[] = {
        {"d equals the radius", {0, 1, 2, 3}, 5.0, {0, 1}, {0.2, 1.2, 2.2, 3.2}, false},
        {"d differs", {0, 1, 2, 3}, 4.0, {0, 1}, {0, 1, 2, 3}, false},
        {"nothing fixed", {}, 5.0, {}, {0, 4.0 / 6, 8.0 / 6, 2, 16.0 / 6, 20.0 / 6}, false},
        {"one fixed entry", {3}, 5.0, {1}, {0.2 * 0.8, 1.2 * 0.8, 2.2 * 0.8, 3.2 * 0.8, 4.2 * 0.8}, false},
        {"entry out of range", {0, 1, 40, 41}, 4.0, {0}, {0, 4.0 / 5, 8.0 / 5, 12.0 / 5, 16.0 / 5}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log().clear();
        auto data = entitiesAt(6);
        data->fixedVariables = c.fixed;
        data->circleLayout(5.0, c.d);
        EXPECT_EQ(log().contains("out of range entity index"), c.lookupError);
        const Entities& e = data->entityList;
        if (!c.fixedEntities.empty())
            expectAt(e[static_cast<size_t>(c.fixedEntities[0])], -c.d, 0.0);
        if (c.fixedEntities.size() > 1)
            expectAt(e[static_cast<size_t>(c.fixedEntities[1])], c.d, 0.0);
        size_t j = 0;
        for (const Entity* x : e) {
            if (std::find(c.fixedEntities.begin(), c.fixedEntities.end(), x->getIndex()) != c.fixedEntities.end())
                continue;
            ASSERT_LT(j, c.angles.size());
            const double angle = c.angles[j++] * pi / 2.0;
            expectAt(x, 5.0 * std::cos(angle), 5.0 * std::sin(angle));
        }
        EXPECT_EQ(j, c.angles.size());
    }
}

TEST(ERDataLayouts, ComponentCircleCentres)
{
    // Four components of two entities: each pair sits at its centre +- the radius.
    auto data = entitiesAt(8, {{0, 1}, {2, 3}, {4, 5}, {6, 7}});
    data->componentCircleLayout(-1, false);
    const Point3 centres[] = {{-0.9, -0.9}, {9.1, -0.9}, {-0.9, -10.9}, {9.1, -10.9}};
    for (size_t k = 0; k < 4; ++k) {
        expectAt(data->entityList[2 * k], centres[k].x + 4.5, centres[k].y);
        expectAt(data->entityList[2 * k + 1], centres[k].x - 4.5, centres[k].y);
    }

    // Sorted by size: the single entity 0 comes first, then the triangle; three columns.
    auto sorted = entitiesAt(4, {{1, 2, 3}});
    sorted->componentCircleLayout(3, true);
    expectAt(sorted->entityList[0], -0.9 + 3.0, -0.9);
    const double c = 20.0 / 3;
    expectAt(sorted->entityList[1], c - 0.9 + 3.0, -0.9);
}

TEST(ERDataLayouts, ComponentCircleRefusesMeaninglessColumns)
{
    for (int columns : {0, -2}) {
        auto data = entitiesAt(3, {{0, 1}});
        const std::vector<Point3> before = positionsOf(*data);
        data->componentCircleLayout(columns, false);
        EXPECT_TRUE(samePositions(positionsOf(*data), before));
        EXPECT_EQ(log().lines.back().text, "[ERROR!]invalid number of columns: " + std::to_string(columns));
    }
    ERData empty;
    empty.componentCircleLayout(-1, true);
    EXPECT_EQ(empty.entityCount(), 0);
}

// --- random, line, point ---------------------------------------------------------------------------------

TEST(ERDataLayouts, RandomLineAndPointLayouts)
{
    auto data = entitiesAt(50);
    kovaSrand(7);
    data->randomLayout(3.0);
    const std::vector<Point3> first = positionsOf(*data);
    for (const Point3& p : first) {
        EXPECT_LE(std::fabs(p.x), 3.0);
        EXPECT_LE(std::fabs(p.y), 3.0);
        EXPECT_EQ(p.z, 0.0);
        EXPECT_EQ(p.x, static_cast<float>(p.x)); // on the single-precision grid
    }
    kovaSrand(7);
    data->randomLayout(3.0);
    EXPECT_TRUE(samePositions(positionsOf(*data), first));

    data->randomLayout3D();
    bool someZ = false;
    for (const Entity* e : data->entityList) {
        EXPECT_LE(std::fabs(e->x), 1.0);
        EXPECT_LE(std::fabs(e->z), 1.0);
        someZ = someZ || e->z != 0.0;
    }
    EXPECT_TRUE(someZ);

    data->lineLayout(0.5);
    expectAt(data->entityList[3], 1.5, 0.0);
    data->moveAllEntitiesTo(Point3{1, 2, 3});
    expectAt(data->entityList[49], 1, 2, 3);
}

// --- jitter and shuffle ------------------------------------------------------------------------------------

TEST(ERDataLayouts, JitterRepeatsItsOffsetsAndLeavesFixedEntities)
{
    auto data = entitiesAt(5);
    data->entityList[2]->optimizable = false;
    const std::vector<Point3> start = positionsOf(*data);
    data->jitterOptimizableEntities();
    EXPECT_EQ(log().lines.back().text, "vertices locations are jittered");
    const std::vector<Point3> once = positionsOf(*data);
    data->jitterOptimizableEntities();
    const std::vector<Point3> twice = positionsOf(*data);
    for (size_t i = 0; i < start.size(); ++i) {
        SCOPED_TRACE(i);
        if (i == 2) {
            EXPECT_TRUE(samePositions({twice[i]}, {start[i]})); // z included
            continue;
        }
        const double dx = once[i].x - start[i].x;
        const double dy = once[i].y - start[i].y;
        EXPECT_GE(dx, 0.0);
        EXPECT_LE(dx, 1e-4);
        EXPECT_NEAR(twice[i].x - once[i].x, dx, 1e-15);
        EXPECT_NEAR(twice[i].y - once[i].y, dy, 1e-15);
        EXPECT_EQ(once[i].z, 0.0);
    }
}

TEST(ERDataLayouts, ShufflePermutesOnlyMovablePositions)
{
    auto data = entitiesAt(8);
    data->entityList[0]->optimizable = false;
    const std::vector<Point3> start = positionsOf(*data);
    data->shuffleOptimizableEntities(3);
    const std::vector<Point3> shuffled = positionsOf(*data);
    EXPECT_TRUE(samePositions({shuffled[0]}, {start[0]}));
    EXPECT_FALSE(samePositions(shuffled, start));
    std::vector<double> a, b;
    for (size_t i = 1; i < start.size(); ++i) {
        a.push_back(start[i].x);
        b.push_back(shuffled[i].x);
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);

    auto again = entitiesAt(8);
    again->entityList[0]->optimizable = false;
    again->shuffleOptimizableEntities(3);
    EXPECT_TRUE(samePositions(positionsOf(*again), shuffled));
}

// --- transforms --------------------------------------------------------------------------------------------

TEST(ERDataLayouts, ScaleByMinusTwoEqualsScaleByTwo)
{
    auto a = entitiesAt(5, {{0, 1, 2}});
    auto b = entitiesAt(5, {{0, 1, 2}});
    const Point3 c{1, -1, 0.5};
    a->scale(-2.0, c);
    b->scale(2.0, c);
    EXPECT_TRUE(samePositions(positionsOf(*a), positionsOf(*b)));
    expectAt(b->entityList[0], 1 + 2 * (0 - 1), -1 + 2 * (0 + 1), 0.5 + 2 * (0.3 - 0.5));

    // Factor 1 changes nothing, not even the shapes: a stale centre stays stale.
    auto data = entitiesAt(3, {{0, 1, 2}});
    data->refreshRelationships();
    const Point3 centre = data->relationshipList[0]->getCenter();
    data->entityList[0]->setLocXYZ(9, 9, 0);
    data->scale(1.0, c);
    EXPECT_EQ(data->relationshipList[0]->getCenter().x, centre.x);
    data->scale(1.5, c);
    EXPECT_NE(data->relationshipList[0]->getCenter().x, centre.x);
}

TEST(ERDataLayouts, TranslateRotateAndReflect)
{
    auto data = makeData({{1, 0, 2}, {0, 2, -1}});
    data->translate(1.0, -1.0);
    expectAt(data->entityList[0], 2, -1, 0);

    data->rotate(pi / 2, Point3{1, 0, 4});
    expectAt(data->entityList[0], 2, 1, 4); // z becomes the centre's
    expectAt(data->entityList[1], 0, 0, 4);

    struct Case
    {
        const char* name;
        Point3 p1, p2, in, out;
    };
    const Case cases[] = {
        {"across the x axis", {1, 0, 0}, {0, 0, 0}, {3, 2, 0}, {3, -2, 0}},
        {"across y = x through (1, 1)", {2, 2, 0}, {1, 1, 0}, {3, 0, 0}, {0, 3, 0}},
        {"equal points: through p2", {1, 1, 0}, {1, 1, 0}, {3, 0, 1}, {-1, 2, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto one = makeData({c.in});
        one->reflect(c.p1, c.p2);
        expectAt(one->entityList[0], c.out.x, c.out.y, c.out.z);
    }
}

TEST(ERDataLayouts, RotateMonogonsTurnsOnlyMonogons)
{
    auto data = makeData({{0, 0}, {1, 0}}, {{0}, {0, 1}});
    data->refreshRelationships();
    Relationship* monogon = data->relationshipList[0];
    const double before = monogon->getMonogonRotation();
    const Point3 digonCentre = data->relationshipList[1]->getCenter();
    data->rotateMonogons(0.5);
    EXPECT_NEAR(monogon->getMonogonRotation(), before + 0.5, 1e-6);
    EXPECT_EQ(data->relationshipList[1]->getCenter().x, digonCentre.x);
}

TEST(ERDataLayouts, RestoreViewExtent)
{
    auto data = makeData({{0, 0}, {1, 0.5}, {2, 2}, {3, 4.5}});
    data->computeBoundingBox(false, true);
    const Point3 centre = data->boundingCircleCenter;
    const double radius = data->boundingCircleRadius;
    const std::vector<Point3> start = positionsOf(*data);

    data->scale(3.0, Point3{5, 5, 0});
    data->translate(-2.0, 7.0);
    data->restoreViewExtent();
    for (size_t i = 0; i < start.size(); ++i) {
        EXPECT_NEAR(data->entityList[i]->x, start[i].x, 1e-12);
        EXPECT_NEAR(data->entityList[i]->y, start[i].y, 1e-12);
    }
    EXPECT_EQ(data->boundingCircleRadius, radius);

    // Everything on one point: no ratio to scale by; the point goes to the old centre.
    data->moveAllEntitiesTo(Point3{4, 4, 0});
    data->restoreViewExtent();
    EXPECT_TRUE(allFinite(*data));
    expectAt(data->entityList[0], centre.x, centre.y);
    EXPECT_EQ(data->boundingCircleRadius, radius);

    // Never computed (radius 0): the layout keeps its size instead of collapsing.
    auto fresh = entitiesAt(4);
    fresh->restoreViewExtent();
    EXPECT_TRUE(allFinite(*fresh));
    EXPECT_NE(fresh->entityList[0]->x, fresh->entityList[3]->x);
}

// --- placing pairs ------------------------------------------------------------------------------------------

TEST(ERDataLayouts, PlaceEntityPairMovesAlongTheDirection)
{
    // P at the origin, S at (2, 0); v = (0, 1) is perpendicular: theta = pi/2, h = t^2/2 = 2.
    auto data = makeData({{0, 0}, {2, 0}});
    Entity* p = data->entityList[0];
    Entity* s = data->entityList[1];
    data->placeEntityPair(p, s, Point3{0, 1, 0}, 2.0);
    EXPECT_EQ(log().lines.back().text, "src:1, dst:0");
    ASSERT_EQ(data->placedPairs.size(), 1u);
    EXPECT_EQ(data->placedPairs[0], std::make_pair(0, 1));
    // k = (|v| cos + |v|^2 sin^2 t^2 / w) h = (0 + 4 / 2) * 2 = 4 along (1, 0).
    expectAt(p, 4.0, 0.0);
    expectAt(s, 2.0, 2.0);
    EXPECT_TRUE(s->placed);
    // A placed source stays.
    data->placeEntityPair(p, s, Point3{0, 1, 0}, 2.0);
    expectAt(s, 2.0, 2.0);
}

TEST(ERDataLayouts, PlaceEntityPairNeverGivesNaN)
{
    struct Case
    {
        const char* name;
        Point3 p, s, v;
        Point3 expectedP;
    };
    const double along = std::sqrt(0.3 * 0.3 + 1.5 * 1.5) * 0.5; // |v| h with theta = 0
    const double w = std::sqrt(26.0);
    const Case cases[] = {
        // Unit vectors whose dot product rounds to 1.0000000000000002.
        {"dot above one", {0, 0, 0}, {1, 5, 0}, {0.3, 1.5, 0}, {along / w, 5 * along / w, 0}},
        {"coincident", {1, 1, 0}, {1, 1, 0}, {0, 1, 0}, {1, 1, 0}},
        {"no direction", {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto data = makeData({c.p, c.s});
        data->placeEntityPair(data->entityList[0], data->entityList[1], c.v, 1.0);
        EXPECT_TRUE(allFinite(*data));
        expectAt(data->entityList[0], c.expectedP.x, c.expectedP.y, c.expectedP.z);
    }
}

TEST(ERDataLayouts, PlaceNeighboursAlongMovesTheSourceOnce)
{
    auto data = makeData({{0, 0}, {1, 0}, {0, 1}, {5, 5}}, {{0, 1}, {0, 2}});
    data->entityList[0]->placed = true; // stale from an earlier run
    data->placedPairs = {{7, 7}};
    data->placeNeighboursAlong(data->entityList[0], Point3{1, 0, 0}, 1.0);
    EXPECT_EQ(data->placedPairs, (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}}));
    // The source moved once by v h = (0.5, 0).
    expectAt(data->entityList[0], 0.5, 0.0);
    expectAt(data->entityList[3], 5, 5);
}

// --- forces ------------------------------------------------------------------------------------------------

TEST(ERDataLayouts, ForcesFollowTheirFormulas)
{
    auto data = makeData({{0, 0, 0}, {2, 0, 0}, {0, 0, 0}, {0, 1e-9, 0}, {0, -3, 0}}, {{0, 1}, {0, 4}});
    data->fdC = 0.5;
    data->fdK = 2.0;
    data->fdP = 2.8;
    const Entities& e = data->entityList;

    // Attraction: (n - e) |n - e| / K from each neighbour.
    Point3 f = data->attractiveForce(e[0], {});
    EXPECT_NEAR(f.x, 2 * 2 / 2.0, 1e-12);
    EXPECT_NEAR(f.y, -3 * 3 / 2.0, 1e-12);
    // A filter that leaves out neighbour 4 (its size differs from the entity count).
    f = data->attractiveForce(e[0], {e[0], e[1]});
    EXPECT_NEAR(f.y, 0.0, 1e-12);
    // A filter as long as the entity list lets every neighbour count.
    f = data->attractiveForce(e[0], {e[1], e[1], e[1], e[1], e[1]});
    EXPECT_NEAR(f.y, -4.5, 1e-12);

    // Repulsion: -C K^2 / d^p along the unit vector; itself and a coincident entity add nothing.
    const double strength = -0.5 * 4.0;
    f = data->repulsiveForce(e[0], {e[0], e[1], e[2]});
    EXPECT_NEAR(f.x, strength / std::pow(2.0, 2.8), 1e-15);
    EXPECT_EQ(f.y, 0.0);
    // Closer than 1e-8: the strength at 1e-8, no exponent.
    f = data->repulsiveForce(e[0], {e[3]});
    EXPECT_NEAR(f.y, strength / 1e-8, 1e-6);
    f = data->repulsiveForceLinear(e[0], {e[1], e[4]});
    EXPECT_NEAR(f.x, strength / 2.0, 1e-15);
    EXPECT_NEAR(f.y, -strength / 3.0, 1e-15);
}

TEST(ERDataLayouts, RepulsionKernelAgreesWithTheFormula)
{
    // Exponents with exact forms and without, lists not a multiple of the lane count, with
    // coincident and near pairs: every instruction-set variant gives the same bits, within
    // a few units in the last place of the plain formula.
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> coordinate(-3.0, 3.0);
    for (double exponent : {1.0, 2.0, 3.0, 2.8, 0.5, 7.25}) {
        for (size_t n : {1u, 7u, 8u, 29u, 200u}) {
            std::vector<double> x(n), y(n), z(n);
            for (size_t k = 0; k < n; ++k) {
                x[k] = coordinate(random);
                y[k] = coordinate(random);
                z[k] = k % 3 == 0 ? 0.0 : coordinate(random);
            }
            const Point3 at(x[0], y[0], z[0]);
            if (n > 2) {
                x[1] = at.x; // coincident
                y[1] = at.y;
                z[1] = at.z;
                x[2] = at.x + 3e-9; // near
                y[2] = at.y;
                z[2] = at.z;
            }
            Point3 plain;
            for (size_t k = 0; k < n; ++k) {
                const double dx = x[k] - at.x, dy = y[k] - at.y, dz = z[k] - at.z;
                const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
                if (d == 0.0)
                    continue;
                const double m = d <= 1e-8 ? -0.2 / 1e-8 : -0.2 / std::pow(d, exponent);
                plain.x += dx / d * m;
                plain.y += dy / d * m;
                plain.z += dz / d * m;
            }
            const Point3 f = repulsionSum(x.data(), y.data(), z.data(), n, at, -0.2, exponent);
            const double scale = std::fabs(plain.x) + std::fabs(plain.y) + std::fabs(plain.z) + 1e-300;
            EXPECT_LT(std::fabs(f.x - plain.x) / scale, 1e-13) << exponent << " " << n;
            EXPECT_LT(std::fabs(f.y - plain.y) / scale, 1e-13) << exponent << " " << n;
            for (RepulsionKernelVariant v : supportedRepulsionKernelVariants()) {
                const Point3 g = repulsionSumWith(v, x.data(), y.data(), z.data(), n, at, -0.2, exponent);
                EXPECT_TRUE(g.x == f.x && g.y == f.y && g.z == f.z) << "variant " << static_cast<int>(v);
            }
        }
    }
}

TEST(ERDataLayouts, RepulsionPowerStaysWithinAFewUlpOfPow)
{
    std::mt19937_64 random(9);
    std::uniform_real_distribution<double> decade(-16.0, 12.0);
    for (double a : {-1.9, -1.0, -0.5, -4.125, 0.3, -5.5, -150.0}) {
        double worst = 0.0;
        for (int k = 0; k < 20000; ++k) {
            const double x = std::pow(10.0, decade(random));
            const double expected = std::pow(x, a);
            const double got = repulsionPower(x, a);
            if (std::isinf(expected)) {
                EXPECT_TRUE(std::isinf(got)) << x << "^" << a;
                continue;
            }
            if (expected < 1e-300) {
                EXPECT_LE(got, 1e-290) << x << "^" << a;
                continue;
            }
            worst = std::max(worst, std::fabs(got - expected) / expected);
        }
        // Two units in the last place for the usual exponents; proportionally more beyond.
        EXPECT_LT(worst, 4.5e-16 * std::max(1.0, std::fabs(a) / 4.0)) << "a = " << a;
    }
}

TEST(ERDataLayouts, NextStepLength)
{
    struct Case
    {
        double energy, previous;
        int countIn;
        double result;
        int countOut;
    };
    const Case cases[] = {
        {1.0, 2.0, 0, 1.0, 1},       // a decrease is counted
        {1.0, 2.0, 4, 1.0 / 0.9, 0}, // the fifth lengthens the step
        {2.0, 2.0, 3, 0.9, 0},       // no decrease shortens it
        {3.0, 2.0, 4, 0.9, 0},
    };
    for (const Case& c : cases) {
        int count = c.countIn;
        EXPECT_DOUBLE_EQ(nextStepLength(1.0, c.energy, c.previous, count), c.result);
        EXPECT_EQ(count, c.countOut);
    }
}

// --- force-directed layouts --------------------------------------------------------------------------------

TEST(ERDataLayouts, ForceDirectedWithEverythingFixed)
{
    RecordingHost recorder;
    HostScope scope(&recorder);
    auto data = entitiesAt(4, {{0, 1}, {1, 2}});
    const std::vector<Point3> start = positionsOf(*data);
    data->forceDirectedLayout(data->entityList, 500, false, data->entityList);
    EXPECT_TRUE(samePositions(positionsOf(*data), start));
    EXPECT_TRUE(log().contains("Energy comes to 1e-4"));
    EXPECT_TRUE(log().contains("FD energy:0.00000000"));
    EXPECT_EQ(log().lines.back().text, "FD times: 1");
    EXPECT_EQ(recorder.eventPasses, 1);
}

TEST(ERDataLayouts, ForceDirectedStopsOnTheStopFlag)
{
    struct Case
    {
        const char* name;
        bool preset;
        int stopAtPass;
        int iterations;
    };
    const Case cases[] = {
        {"flag already set", true, 0, 0},
        {"set by the third event pass", false, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log().clear();
        mainSettings().stopRequested = c.preset;
        RecordingHost recorder;
        recorder.stopAtEventPass = c.stopAtPass;
        HostScope scope(&recorder);
        auto data = entitiesAt(5, {{0, 1}, {1, 2}, {3, 4}});
        const std::vector<Point3> start = positionsOf(*data);
        data->forceDirectedLayout(data->entityList, 500, true, {});
        EXPECT_EQ(log().lines.back().text, "FD times: " + std::to_string(c.iterations));
        // Stopped runs still refresh, repaint and fit once at the end.
        EXPECT_EQ(recorder.refreshes, c.iterations + 1);
        EXPECT_EQ(recorder.fits, 1);
        if (c.iterations == 0) {
            EXPECT_TRUE(samePositions(positionsOf(*data), start));
            EXPECT_TRUE(log().contains("FD energy:10000000000000000.00000000"));
            EXPECT_TRUE(log().contains("FD last energy:10000000000000000.00000000"));
        } else {
            EXPECT_FALSE(samePositions(positionsOf(*data), start));
            EXPECT_TRUE(log().contains("FD last energy:"));
        }
    }
}

TEST(ERDataLayouts, ForceDirectedSettlesRepeatablyAndKeepsFixedEntities)
{
    // A triangle with a tail; entity 4 fixed. Spring and repulsion balance at d^(2+p) = C K^3.
    auto run = []() {
        auto data = entitiesAt(5, {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 4}});
        data->fdStep = 0.05;
        data->forceDirectedLayout(data->entityList, 3000, false, {data->entityList[4]});
        return data;
    };
    auto a = run();
    auto b = run();
    EXPECT_TRUE(samePositions(positionsOf(*a), positionsOf(*b)));
    expectAt(a->entityList[4], 0.4, 0.05 * 16, 0.3);
    const Entity* e0 = a->entityList[0];
    const Entity* e1 = a->entityList[1];
    const double d = std::hypot(e0->x - e1->x, e0->y - e1->y);
    EXPECT_GT(d, 0.3);
    EXPECT_LT(d, 1.5);
    EXPECT_TRUE(allFinite(*a));
    EXPECT_FALSE(log().contains("FD times: 3001"));
}

TEST(ERDataLayouts, ForceDirectedNudgesAnEntityWithoutForce)
{
    // A lone entity feels nothing: it moves by a small random offset and lands on z = 0.
    auto data = entitiesAt(1);
    data->forceDirectedLayout(data->entityList, 0, false, {});
    const Entity* e = data->entityList[0];
    EXPECT_NE(e->x, 0.0);
    EXPECT_GE(e->x, -0.05);
    EXPECT_LE(e->x, (pi - 0.5) * 0.1 + 1e-6);
    EXPECT_GE(e->y, -0.05);
    EXPECT_EQ(e->z, 0.0);
}

TEST(ERDataLayouts, LinearForceDirectedWritesItsStepBack)
{
    RecordingHost recorder;
    HostScope scope(&recorder);
    auto data = entitiesAt(4, {{0, 1}, {1, 2}, {2, 3}});
    data->fdStep = 0.1;
    data->forceDirectedLayoutLinear(data->entityList, 9, false);
    EXPECT_NE(data->fdStep, 0.1);
    EXPECT_EQ(recorder.refreshes, 10);
    EXPECT_EQ(recorder.fits, 10);
    EXPECT_EQ(recorder.eventPasses, 0);
    EXPECT_EQ(log().lines.back().text.rfind("energy:", 0), 0u);
}

// --- the threaded force-directed pass ----------------------------------------------------------------------

namespace {

// 300 entities (more than one block of entries, and enough to start helper threads) at
// seeded places, a few off the plane and two on one spot, joined by a random tree and some
// more pairs.
std::unique_ptr<ERData> seededNetwork()
{
    std::mt19937 random(40);
    std::uniform_real_distribution<double> coordinate(-1.0, 1.0);
    const int n = 300;
    std::vector<Point3> points;
    for (int i = 0; i < n; ++i)
        points.emplace_back(coordinate(random), coordinate(random), i % 17 == 0 ? coordinate(random) : 0.0);
    points[7] = points[3];
    std::vector<std::vector<int>> pairs;
    for (int i = 1; i < n; ++i)
        pairs.push_back({i, std::uniform_int_distribution<int>(0, i - 1)(random)});
    for (int k = 0; k < n / 3; ++k) {
        const int a = std::uniform_int_distribution<int>(0, n - 1)(random);
        const int b = std::uniform_int_distribution<int>(0, n - 1)(random);
        if (a != b)
            pairs.push_back({a, b});
    }
    return makeData(points, pairs);
}

struct ThreadCountScope
{
    explicit ThreadCountScope(unsigned threads) { setLayoutThreadCount(threads); }
    ~ThreadCountScope() { setLayoutThreadCount(0); }
};

enum class ListKind
{
    Whole,
    WithFixed,     // every fifth entity fixed
    NamingTwice,   // entity 11 listed again near the end
    Linear,        // the linear-repulsion layout
};

struct PassCase
{
    const char* name;
    ListKind kind;
};

const PassCase passCases[] = {
    {"whole list", ListKind::Whole},
    {"fixed entities", ListKind::WithFixed},
    {"an entity listed twice", ListKind::NamingTwice},
    {"linear repulsion", ListKind::Linear},
};

Entities listOf(const ERData& data, ListKind kind)
{
    Entities list = data.entityList;
    if (kind == ListKind::NamingTwice)
        list.insert(list.end() - 5, data.entityList[11]);
    return list;
}

Entities fixedOf(const ERData& data, ListKind kind)
{
    Entities fixed;
    if (kind == ListKind::WithFixed)
        for (size_t i = 0; i < data.entityList.size(); i += 5)
            fixed.push_back(data.entityList[i]);
    return fixed;
}

// Runs the layout of the case, limit + 1 iterations, on the given number of threads.
std::vector<Point3> layoutOn(unsigned threads, const PassCase& c, int limit)
{
    ThreadCountScope scope(threads);
    auto data = seededNetwork();
    if (c.kind == ListKind::Linear)
        data->forceDirectedLayoutLinear(listOf(*data, c.kind), limit, false);
    else
        data->forceDirectedLayout(listOf(*data, c.kind), limit, false, fixedOf(*data, c.kind));
    return positionsOf(*data);
}

} // namespace

TEST(ERDataLayouts, ForceDirectedGivesTheSameBitsOnAnyNumberOfThreads)
{
    for (const PassCase& c : passCases) {
        SCOPED_TRACE(c.name);
        const std::vector<Point3> alone = layoutOn(1, c, 12);
        EXPECT_TRUE(samePositions(layoutOn(3, c, 12), alone));
        const std::vector<Point3> eight = layoutOn(8, c, 12);
        EXPECT_TRUE(samePositions(eight, alone));
        EXPECT_TRUE(samePositions(layoutOn(8, c, 12), eight)); // run to run
        EXPECT_FALSE(samePositions(eight, positionsOf(*seededNetwork())));
    }
}

TEST(ERDataLayouts, ForceDirectedPassAgreesWithTheWholeListSum)
{
    // One iteration against the force helpers, entity by entity in list order, each force
    // summed over the whole list as it is at that entity's turn. The pass adds the same pairs
    // in another order, so the places agree to rounding (close pairs push hard and mostly
    // cancel: about 1e-12 here); a part of a sum read before or after the wrong moves would be
    // off by a good part of a step.
    for (const PassCase& c : passCases) {
        SCOPED_TRACE(c.name);
        auto data = seededNetwork();
        const Entities list = listOf(*data, c.kind);
        const Entities fixed = fixedOf(*data, c.kind);
        const double step = data->fdStep;
        for (Entity* e : list) {
            if (std::find(fixed.begin(), fixed.end(), e) != fixed.end())
                continue;
            Point3 f = data->attractiveForce(e, {});
            const Point3 r = c.kind == ListKind::Linear ? data->repulsiveForceLinear(e, list)
                                                        : data->repulsiveForce(e, list);
            f = Point3(f.x + r.x, f.y + r.y, f.z + r.z);
            const double length = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
            ASSERT_GT(length, 1e-12);
            e->setLoc(Point3(e->x + f.x * step / length, e->y + f.y * step / length, e->z + f.z * step / length));
        }
        const std::vector<Point3> expected = positionsOf(*data);
        const std::vector<Point3> got = layoutOn(4, c, 0);
        double worst = 0.0;
        for (size_t i = 0; i < got.size(); ++i)
            worst = std::max({worst, std::fabs(got[i].x - expected[i].x), std::fabs(got[i].y - expected[i].y),
                              std::fabs(got[i].z - expected[i].z)});
        EXPECT_LT(worst, 1e-10);
    }
}

namespace {

// Longest a thread of the task team's tests waits for another: far beyond what a helper takes to
// wake and run on the busiest machine, so that a team that never lets a thread go fails the test
// instead of hanging it. (A team that hangs in finish is ended by the tests' time limit.)
constexpr auto kPatience = std::chrono::seconds(60);

// The waits of one test's threads for one another, each up to kPatience: the first that waits
// in vain fails the test, and no wait after it waits at all.
class Patience
{
public:
    // Yields until done() holds; false when it gave up.
    template <typename Done>
    bool until(Done done)
    {
        const auto giveUpAt = std::chrono::steady_clock::now() + kPatience;
        while (!done()) {
            if (spent.load())
                return false;
            if (std::chrono::steady_clock::now() > giveUpAt) {
                if (!spent.exchange(true))
                    ADD_FAILURE() << "waited " << kPatience.count() << " s for another thread of the team";
                return false;
            }
            std::this_thread::yield();
        }
        return true;
    }
    bool exhausted() const { return spent.load(); }

private:
    std::atomic<bool> spent{false};
};

} // namespace

TEST(ERDataLayouts, TaskTeamRunsEveryTaskOnceWhileItsStarterWorks)
{
    // Batches of every size up to more tasks than threads, and none. Helpers take tasks while
    // the starting thread is elsewhere, and it takes what is left in finish.
    for (unsigned threads : {1u, 2u, 8u}) {
        SCOPED_TRACE(threads);
        TaskTeam team(threads);
        std::vector<std::atomic<int>> runs(64);
        for (int round = 0; round < 200; ++round) {
            const size_t count = static_cast<size_t>(round % 40);
            for (auto& r : runs)
                r.store(0);
            team.start(count, [&](size_t t) { runs[t].fetch_add(1); });
            team.finish();
            for (size_t t = 0; t < runs.size(); ++t)
                ASSERT_EQ(runs[t].load(), t < count ? 1 : 0) << "round " << round << " task " << t;
        }
    }
}

TEST(ERDataLayouts, TaskTeamFinishReturnsOnlyWhenEveryTaskIsDone)
{
    // A helper's task takes a little while after every task has been taken; the starting thread
    // keeps its first task until a helper has one. So when the starter has run out of tasks to
    // take, some helper is still busy, and finish must wait for it.
    for (unsigned threads : {2u, 4u, 8u}) {
        SCOPED_TRACE(threads);
        TaskTeam team(threads);
        const std::thread::id starter = std::this_thread::get_id();
        Patience patience;
        for (int round = 0; round < 20; ++round) {
            const size_t count = 2 * threads + static_cast<size_t>(round % 5);
            std::atomic<size_t> taken{0};
            std::atomic<int> takenByHelpers{0};
            std::vector<std::atomic<int>> done(count);
            team.start(count, [&](size_t t) {
                ++taken;
                if (std::this_thread::get_id() == starter) {
                    patience.until([&] { return takenByHelpers.load() > 0; });
                } else {
                    ++takenByHelpers;
                    patience.until([&] { return taken.load() >= count; });
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                done[t].store(1);
            });
            team.finish();
            if (patience.exhausted())
                return;
            for (size_t t = 0; t < count; ++t)
                ASSERT_EQ(done[t].load(), 1) << "round " << round << " task " << t;
        }
    }
}

namespace {

// A one-way signal between threads.
class Latch
{
public:
    void open()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            opened = true;
        }
        changed.notify_all();
    }
    // False, the test failed, when the latch stays shut for kPatience.
    bool wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (changed.wait_for(lock, kPatience, [&] { return opened; }))
            return true;
        ADD_FAILURE() << "a latch stayed shut for " << kPatience.count() << " s";
        return false;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool opened = false;
};

} // namespace

TEST(ERDataLayouts, TaskTeamHandsATasksExceptionToItsStarterAndSkipsTheRest)
{
    // One helper and the starter. The starter takes tasks only in finish, so until then the
    // helper holds task 0 alone; it waits there until released.
    struct Case
    {
        const char* name;
        bool helperThrows, starterThrows;
    };
    const Case cases[] = {
        {"the helper's task throws", true, false},
        {"the starter's task throws", false, true},
        {"both throw", true, true},
    };
    TaskTeam team(2);
    const std::thread::id starter = std::this_thread::get_id();
    constexpr size_t count = 16;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Latch helperHolds, released;
        std::thread releaser;
        std::mutex mutex;
        std::vector<size_t> onHelper, onStarter; // tasks in the order each thread ran them
        std::atomic<int> started{0}, ended{0};
        team.start(count, [&](size_t t) {
            ++started;
            const bool mine = std::this_thread::get_id() == starter;
            {
                std::lock_guard<std::mutex> lock(mutex);
                (mine ? onStarter : onHelper).push_back(t);
            }
            if (!mine && t == 0) {
                helperHolds.open();
                released.wait();
                ++ended;
                if (c.helperThrows)
                    throw std::runtime_error("helper");
                return;
            }
            if (mine && c.starterThrows) {
                // The helper holds its task a while after this one has thrown: finish waits for
                // it however long that is, and a finish that does not is caught out.
                if (!releaser.joinable())
                    releaser = std::thread([&released] {
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                        released.open();
                    });
                ++ended;
                throw std::runtime_error("starter");
            }
            ++ended;
        });
        if (!helperHolds.wait()) {
            // No helper took its task: any that still comes goes on at once, and the batch ends.
            released.open();
            team.abandon();
            return;
        }
        if (!c.starterThrows)
            released.open();
        std::string thrown;
        try {
            team.finish();
        } catch (const std::runtime_error& e) {
            thrown = e.what();
        }
        // Every task that began had ended when the exception came out.
        const bool allEnded = ended.load() == started.load();
        EXPECT_TRUE(allEnded) << ended.load() << " of " << started.load() << " tasks ended";
        if (releaser.joinable())
            releaser.join();
        if (!allEnded) {
            // The batch is still open: the next would not run whole.
            team.abandon();
            return;
        }
        const int startedThen = started.load();
        if (c.helperThrows && c.starterThrows) {
            EXPECT_TRUE(thrown == "helper" || thrown == "starter") << thrown;
        } else {
            EXPECT_EQ(thrown, c.helperThrows ? "helper" : "starter");
        }
        // No thread took a task after its own failed; with both failed, every other was skipped.
        if (c.helperThrows) {
            EXPECT_EQ(onHelper, std::vector<size_t>{0});
        }
        if (c.starterThrows) {
            EXPECT_EQ(onStarter.size(), 1u);
        }
        if (c.helperThrows && c.starterThrows) {
            EXPECT_EQ(startedThen, 2);
        }

        // The next batch runs whole and throws nothing left over from this one.
        std::vector<std::atomic<int>> runs(count);
        team.start(count, [&](size_t t) { ++runs[t]; });
        EXPECT_NO_THROW(team.finish());
        for (size_t t = 0; t < count; ++t)
            EXPECT_EQ(runs[t].load(), 1) << "task " << t;
        EXPECT_EQ(started.load(), startedThen) << "a task of the failed batch ran after it";
    }
}

// A team's helpers have their workspaces from the start, made with the team: a task on a
// helper reaches its own with every allocation of the helpers failing, one set per thread.
TEST(ERDataLayouts, ATaskTeamsHelpersHaveTheirWorkspacesFromTheStart)
{
    constexpr unsigned kThreads = 4;
    TaskTeam team(kThreads);
    // Each task waits until every thread holds one, so each thread runs one.
    std::mutex mutex;
    std::condition_variable allTaken;
    unsigned taken = 0;
    std::vector<ThreadWorkspaces*> spaces(kThreads, nullptr);
    {
        kova::test::FailingAllocation failing(1, kova::test::Counted::Teams, kova::test::Outage::ForGood,
                                              kova::test::Through::CLibrary);
        team.start(kThreads, [&](size_t t) {
            spaces[t] = &thisThreadWorkspaces();
            std::unique_lock<std::mutex> lock(mutex);
            if (++taken == kThreads)
                allTaken.notify_all();
            allTaken.wait(lock, [&] { return taken == kThreads; });
        });
        EXPECT_NO_THROW(team.finish());
        EXPECT_FALSE(failing.failed());
    }
    std::sort(spaces.begin(), spaces.end());
    EXPECT_EQ(std::unique(spaces.begin(), spaces.end()) - spaces.begin(), static_cast<std::ptrdiff_t>(kThreads));
}

TEST(ERDataLayouts, ATaskTeamOutOfMemoryStartingItsHelpersPassesItOnAndIsMadeAgain)
{
    // Each allocation of a kept team of four in turn, where one of two ran before: the failure
    // comes out of forThreads (not a helper left joinable), and the next call, for either
    // count, makes a team that works.
    KeptTaskTeam kept;
    bool refused = false;
    const long failures = kova::test::failEachAllocation(
        [&] {
            kept.forThreads(2);
            refused = false;
        },
        [&] {
            try {
                kept.forThreads(4);
            } catch (const std::bad_alloc&) {
                refused = true;
            }
        },
        [&] {
            EXPECT_TRUE(refused);
            for (unsigned threads : {2u, 4u}) {
                std::vector<std::atomic<int>> runs(32);
                TaskTeam& team = kept.forThreads(threads);
                team.start(runs.size(), [&](size_t t) { ++runs[t]; });
                team.finish();
                for (size_t t = 0; t < runs.size(); ++t)
                    EXPECT_EQ(runs[t].load(), 1) << threads << " threads, task " << t;
            }
        });
    // The team, and the start of each of its three helpers.
    EXPECT_GE(failures, 4);
}
