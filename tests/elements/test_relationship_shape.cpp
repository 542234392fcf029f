#include "Fixtures.h"
#include "TestSupport.h"

#include "elements/Entity.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "elements/Topology.h"
#include "elements/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using kova::test::ElementSet;
using kova::test::log;

namespace {

constexpr double kDeg = M_PI / 180.0;

double distance(const Point3& a, const Point3& b)
{
    return std::hypot(std::hypot(a.x - b.x, a.y - b.y), a.z - b.z);
}

bool finite(const Point3& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Every point of the list lies on the line y = c.
void expectOnLineY(const std::vector<Point3>& points, double c)
{
    for (const Point3& p : points)
        EXPECT_NEAR(p.y, c, 1e-12);
}

} // namespace

TEST(RelationshipShape, LoneTriangleHasStraightSides)
{
    ElementSet set{{0, 0, 0}, {2, 0, 0}, {1, 3, 0}};
    Relationship* t = set.addRelationship({0, 1, 2});
    t->updateGeometry();

    ASSERT_EQ(t->scaffolds.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const Point3 b = set.e(k)->getLoc();
        const Point3 c = set.e((k + 1) % 3)->getLoc();
        const Scaffold& s = t->getScaffold(k);
        ASSERT_EQ(s.points.size(), 2u);
        EXPECT_EQ(distance(s.points[0], b), 0.0);
        EXPECT_EQ(distance(s.points[1], c), 0.0);
        EXPECT_EQ(distance(s.controlPoint, Point3{(b.x + c.x) / 2, (b.y + c.y) / 2, 0}), 0.0);
    }
    // A polygon keeps the observer its centre refresh gave it.
    EXPECT_EQ(distance(t->observer, Point3{1, 1, 0}), 0.0);

    Relationship empty;
    empty.updateGeometry();
    EXPECT_TRUE(empty.scaffolds.empty());
    EXPECT_TRUE(log().lines.empty()) << log().dump();
}

// Side A-B (A = (0,0), B = (1,0)) shared by the listed relationships, created in order (so
// their index is their position); the bend point of each polygon's copy of the side.
TEST(RelationshipShape, SharedSidesBendByIndexTowardsTheirObservers)
{
    enum { A, B, Up, Down, High, Near, Mid1, Mid2, Mid3, Mid4, Mid5 };
    const double P15 = 0.5 * std::tan(7.5 * kDeg / 2);  // bulge of a 15-degree lens over length 1
    const double P35 = 0.5 * std::tan(17.5 * kDeg / 2); // of a 35-degree lens
    // Triangles with their apex at middle height (Mid1 .. Mid5, all at (0.5, 0.6)) have their
    // observer 0.2 above the side: from some sharer upwards the bend is limited, so the limit
    // holds for the whole side.
    const double midLimit = 0.8 * 0.2;
    const double midRoom = midLimit - 1.2 * P15;
    struct Case
    {
        std::string name;
        std::vector<std::vector<int>> members;
        // Expected y of the bend point of side 0 for each relationship (digons: unused).
        std::vector<double> bendY;
    };
    const std::vector<Case> cases{
        // The lower index keeps its side straight, the other bends by the step.
        {"two triangles, opposite sides", {{A, B, Up}, {A, B, Down}}, {0.0, -0.1}},
        {"three triangles, counted per side", {{A, B, Up}, {A, B, Down}, {A, B, High}}, {0.0, -0.1, 0.1}},
        {"second triangle on the same side", {{A, B, Up}, {A, B, High}}, {0.0, 0.1}},
        // Observer at distance 0.05: the bend is limited to 0.8 Lv * a / q.
        {"limited by a near observer", {{A, B, Up}, {A, B, Near}}, {0.0, -0.8 * 0.05 * 1 / 1}},
        // Beyond the outermost lens: the first polygon by P + 0.1, later ones on its side
        // by P + 0.2, ... The first triangle of the second row (observer 1/3 away) cannot hold
        // its side's top level 2 beyond the 35-degree lens, so it shares out its room.
        {"digon and triangle", {{A, B}, {A, B, Up}}, {0.0, P15 + 0.1}},
        {"two digons and two triangles",
         {{A, B}, {A, B, Up}, {A, B}, {A, B, High}},
         {0.0, 1.2 * P35 + (0.8 / 3 - 1.2 * P35) / 2, 0.0, P35 + 0.2}},
        {"digon, triangles on both sides", {{A, B, Up}, {A, B, Down}, {B, A}}, {P15 + 0.1, -(P15 + 0.1), 0.0}},
        // Middle heights: the copies rise in index order up to 0.8 Lv.
        {"five triangles at middle height",
         {{A, B, Mid1}, {A, B, Mid2}, {A, B, Mid3}, {A, B, Mid4}, {A, B, Mid5}},
         {0.0, midLimit / 4, midLimit * 2 / 4, midLimit * 3 / 4, midLimit}},
        {"digon and three triangles at middle height",
         {{A, B}, {A, B, Mid1}, {A, B, Mid2}, {A, B, Mid3}},
         {0.0, 1.2 * P15 + midRoom / 3, 1.2 * P15 + midRoom * 2 / 3, midLimit}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ElementSet set{{0, 0, 0},   {1, 0, 0},   {0.5, 1, 0},   {0.5, -1, 0},  {0.5, 2, 0},  {0.5, -0.15, 0},
                       {0.5, 0.6, 0}, {0.5, 0.6, 0}, {0.5, 0.6, 0}, {0.5, 0.6, 0}, {0.5, 0.6, 0}};
        for (const std::vector<int>& m : c.members)
            set.addRelationship(m);
        for (Relationship* r : set.relationships)
            r->updateGeometry();
        for (size_t i = 0; i < c.members.size(); ++i) {
            Relationship* r = set.r(static_cast<int>(i));
            if (r->getCardinality() == 2)
                continue;
            SCOPED_TRACE(i);
            const Scaffold& side = r->scaffolds[0];
            EXPECT_NEAR(side.controlPoint.x, 0.5, 1e-12);
            EXPECT_NEAR(side.controlPoint.y, c.bendY[i], 1e-12);
            // The smoothed curve from A to B through the bend point (an arc beside lenses).
            ASSERT_EQ(side.points.size(), 34u);
            EXPECT_EQ(distance(side.points.front(), set.e(A)->getLoc()), 0.0);
            EXPECT_EQ(distance(side.points.back(), set.e(B)->getLoc()), 0.0);
            if (c.bendY[i] == 0.0)
                expectOnLineY(side.points, 0.0);
            // The unshared sides stay straight.
            EXPECT_EQ(r->scaffolds[1].points.size(), 2u);
            EXPECT_EQ(r->scaffolds[2].points.size(), 2u);
        }
    }
}

namespace {

// Side A-B of length L on the x axis, shared by d digons and by n rectangles standing on it,
// above or below, each as tall as its entry in heights (so its observer lies straight above
// or below the side's middle, at half its height).
struct SharedSideSet
{
    ElementSet set;
    std::vector<Relationship*> polygons;
    std::vector<int> sides; // +1 above, -1 below

    SharedSideSet(double L, int digons, const std::vector<double>& heights, bool bothSides)
    {
        set.addEntity({-L / 2, 0, 0});
        set.addEntity({L / 2, 0, 0});
        for (int i = 0; i < digons; ++i)
            set.addRelationship({0, 1});
        for (size_t i = 0; i < heights.size(); ++i) {
            const int s = bothSides && i % 2 == 1 ? -1 : 1;
            const double h = s * heights[i];
            const int c = static_cast<int>(set.entities.size());
            set.addEntity({L / 2, h, 0});
            set.addEntity({-L / 2, h, 0});
            polygons.push_back(set.addRelationship({0, 1, c, c + 1}));
            sides.push_back(s);
        }
        for (Relationship* r : set.relationships)
            r->update(true, false);
        for (Relationship* r : set.relationships)
            r->updateGeometry();
    }

    // The scaffold of r that runs along A-B.
    const Scaffold& copy(const Relationship* r) const
    {
        const int n = r->getCardinality();
        for (int k = 0; k < n; ++k)
            if (r->areConsecutive(set.e(0), set.e(1)) &&
                ((r->getEntity(k) == set.e(0) && r->getEntity((k + 1) % n) == set.e(1)) ||
                 (r->getEntity(k) == set.e(1) && r->getEntity((k + 1) % n) == set.e(0))))
                return r->scaffolds[static_cast<size_t>(k)];
        ADD_FAILURE() << "no copy of the side";
        return r->scaffolds[0];
    }
};

} // namespace

TEST(RelationshipShape, SharedSideCopiesStayApartInOrderAndBeyondLenses)
{
    for (double L : {0.3, 1.0, 3.0})
        for (int n = 1; n <= 5; ++n)
            for (bool bothSides : {false, true})
                for (int digons = 0; digons <= 3; ++digons)
                    for (bool tall : {true, false}) {
                        SCOPED_TRACE("L " + std::to_string(L) + ", " + std::to_string(n) + " polygons" +
                                     (bothSides ? " on both sides, " : " on one side, ") + std::to_string(digons) +
                                     " digons, " + (tall ? "tall" : "flat"));
                        const double t = (g_lensAngle + (digons - 1) * g_multipleDigonAngleOffset) * kDeg;
                        const double P = digons > 0 ? L / 2 * std::tan(t / 4) : 0.0;
                        // Tall: every observer distance holds the largest bend within 0.8 of
                        // itself. Flat: no observer does, and every bend is limited.
                        std::vector<double> heights;
                        for (int i = 0; i < n; ++i)
                            heights.push_back(tall ? 2 * (P + 0.1 * (n + 1)) / 0.8 + 0.05 * i : 0.12 + 0.02 * i);
                        SharedSideSet s(L, digons, heights, bothSides);

                        std::vector<double> peak(static_cast<size_t>(n), 0.0);
                        for (int i = 0; i < n; ++i) {
                            SCOPED_TRACE(i);
                            const Relationship* r = s.polygons[static_cast<size_t>(i)];
                            const Scaffold& side = s.copy(r);
                            const int sign = s.sides[static_cast<size_t>(i)];
                            for (const Point3& p : side.points)
                                peak[static_cast<size_t>(i)] = std::max(peak[static_cast<size_t>(i)], sign * p.y);
                            const double Lv = heights[static_cast<size_t>(i)] / 2;
                            const double bend = std::fabs(side.controlPoint.y);
                            EXPECT_NEAR(side.controlPoint.x, 0.0, 1e-12);
                            if (digons == 0 || 0.8 * Lv > 1.2 * P) {
                                EXPECT_LE(bend, 0.8 * Lv + 1e-12) << "the bend stays inside the polygon";
                            }
                            if (digons == 0)
                                continue;
                            // Beyond the outermost lens along its whole length: outside the
                            // circle of the lens's arc on this side.
                            const double R = L / (2 * std::sin(t / 2));
                            const Point3 centre{0, -sign * (R - P), 0};
                            for (size_t k = 1; k + 1 < side.points.size(); ++k)
                                EXPECT_GT(distance(side.points[k], centre), R + 1e-9) << k;
                            EXPECT_GT(peak[static_cast<size_t>(i)], P + 1e-9);
                        }
                        if (!tall && digons > 0)
                            continue;
                        // On each side, in index order, every copy higher than the one before.
                        for (int sign : {1, -1}) {
                            double below = digons > 0 ? P : -1.0;
                            for (int i = 0; i < n; ++i) {
                                if (s.sides[static_cast<size_t>(i)] != sign)
                                    continue;
                                EXPECT_GT(peak[static_cast<size_t>(i)], below + 1e-3) << i;
                                below = peak[static_cast<size_t>(i)];
                            }
                        }
                    }
}

TEST(RelationshipShape, LimitedBendsFollowTheUnlimitedOnes)
{
    // Three triangles above a side of length 1, a fourth below: the second bends the step, the
    // third, limited by its near observer, bends 0.8 of its distance, beyond the second.
    ElementSet set{{-0.5, 0, 0}, {0.5, 0, 0}, {0, 1.2, 0}, {0.1, 0.9, 0}, {-0.1, 0.41, 0}, {0, -0.318, 0}};
    for (const std::vector<int>& m : std::vector<std::vector<int>>{{0, 1, 2}, {0, 1, 3}, {0, 1, 4}, {1, 0, 5}})
        set.addRelationship(m);
    for (Relationship* r : set.relationships)
        r->updateGeometry();
    auto bendOf = [&](int i) {
        const Relationship* r = set.r(i);
        return distance(r->scaffolds[0].controlPoint, Point3{0, 0, 0});
    };
    auto observerDistance = [&](int i) { return distance(set.r(i)->observer, Point3{0, 0, 0}); };
    EXPECT_NEAR(bendOf(0), 0.0, 1e-12);
    EXPECT_NEAR(bendOf(1), 0.1, 1e-12);
    EXPECT_NEAR(bendOf(2), 0.8 * observerDistance(2), 1e-12);
    EXPECT_GT(bendOf(2), bendOf(1) + 0.005);
    EXPECT_NEAR(bendOf(3), 0.8 * observerDistance(3), 1e-12);
}

TEST(RelationshipShape, SidesLookedUpInATableAreTheSidesSearchedOneByOne)
{
    // Eight entities in many relationships, most repeating a member set from another member
    // on, with digons among them: every entity has more relationships than are searched
    // directly, so the table serves most sides.
    ElementSet set;
    for (int i = 0; i < 8; ++i)
        set.addEntity({std::cos(i * 0.8) * (1 + 0.1 * i), std::sin(i * 0.8) * (1 + 0.07 * i), 0});
    const std::vector<std::vector<int>> shapes = {{0, 1, 2}, {1, 2, 3, 4}, {2, 1, 5}, {0, 1}, {6, 7, 0, 1, 2}, {3, 4}};
    for (int k = 0; k < 60; ++k) {
        std::vector<int> m = shapes[static_cast<size_t>(k % 6)];
        std::rotate(m.begin(), m.begin() + k % static_cast<int>(m.size()), m.end());
        set.addRelationship(m);
    }
    ASSERT_GT(set.e(1)->relationships.size(), 16u);
    // Incident lists out of index order, as edits leave them.
    for (Entity* e : set.entities)
        std::reverse(e->relationships.begin(), e->relationships.end());
    for (Relationship* r : set.relationships)
        r->updateCenterAndObserver();

    auto shapesOf = [&] {
        std::vector<std::vector<Point3>> out;
        for (const Relationship* r : set.relationships)
            for (const Scaffold& side : r->scaffolds) {
                out.push_back(side.points);
                out.push_back({side.controlPoint});
            }
        return out;
    };
    for (Relationship* r : set.relationships)
        r->updateGeometry();
    const auto searched = shapesOf();
    for (Relationship* r : set.relationships)
        r->scaffolds.assign(r->scaffolds.size(), Scaffold());
    SideSharers sides;
    for (Relationship* r : set.relationships)
        r->updateGeometry(&sides);
    const auto looked = shapesOf();
    ASSERT_EQ(looked.size(), searched.size());
    for (size_t k = 0; k < looked.size(); ++k) {
        ASSERT_EQ(looked[k].size(), searched[k].size()) << k;
        for (size_t j = 0; j < looked[k].size(); ++j)
            EXPECT_EQ(distance(looked[k][j], searched[k][j]), 0.0) << k;
    }
    // Some sides were bent by their sharers.
    EXPECT_TRUE(std::any_of(looked.begin(), looked.end(), [](const std::vector<Point3>& p) { return p.size() > 3; }));
}

TEST(RelationshipShape, DigonLens)
{
    ElementSet set{{0, 0, 0}, {1, 0, 0}};
    Relationship* d = set.addRelationship({0, 1});
    d->setCenter(Point3{9, 9, 0});
    d->updateGeometry();

    const double h = 7.5 * kDeg;
    const double R = 1.0 / (2 * std::sin(h));
    // n = (0, -1): scaffold 0's arc runs from entity 1 to entity 0 bulging up, scaffold 1's
    // back below; each control point is the apex of the other arc's end tangents.
    const std::vector<Point3> upper = d->scaffolds[0].points;
    const std::vector<Point3> lower = d->scaffolds[1].points;
    ASSERT_EQ(upper.size(), 10u);
    ASSERT_EQ(lower.size(), 10u);
    EXPECT_NEAR(distance(upper.front(), set.e(1)->getLoc()), 0.0, 1e-12);
    EXPECT_NEAR(distance(upper.back(), set.e(0)->getLoc()), 0.0, 1e-12);
    EXPECT_NEAR(distance(lower.front(), set.e(0)->getLoc()), 0.0, 1e-12);
    EXPECT_NEAR(distance(lower.back(), set.e(1)->getLoc()), 0.0, 1e-12);
    for (size_t i = 0; i < upper.size(); ++i) {
        EXPECT_NEAR(distance(upper[i], Point3{0.5, -R * std::cos(h), 0}), R, 1e-12);
        EXPECT_NEAR(distance(lower[i], Point3{0.5, R * std::cos(h), 0}), R, 1e-12);
        EXPECT_GE(upper[i].y, -1e-15);
        EXPECT_LE(lower[i].y, 1e-15);
    }
    EXPECT_NEAR(d->scaffolds[0].controlPoint.y, -std::tan(h) / 2, 1e-15);
    EXPECT_NEAR(d->scaffolds[1].controlPoint.y, std::tan(h) / 2, 1e-15);
    EXPECT_DOUBLE_EQ(d->scaffolds[0].controlPoint.x, 0.5);
    // Centre and observer are the midpoint after a refresh.
    EXPECT_EQ(distance(d->center, Point3{0.5, 0, 0}), 0.0);
    EXPECT_EQ(distance(d->observer, Point3{0.5, 0, 0}), 0.0);

    EXPECT_NEAR(d->getDigonLength(), 1.0, 1e-15);
    EXPECT_NEAR(d->getDigonRadius(), R, 1e-12);
    EXPECT_NEAR(d->getDigonWidth(), 2 * (R - R * std::cos(h)), 1e-12);

    // Both entities at one place: every point there, nothing undefined.
    set.e(1)->setLoc(Point3{0, 0, 0});
    d->updateGeometry();
    for (const Scaffold& s : d->scaffolds) {
        EXPECT_EQ(distance(s.controlPoint, Point3{0, 0, 0}), 0.0);
        for (const Point3& p : s.points)
            EXPECT_EQ(distance(p, Point3{0, 0, 0}), 0.0);
    }
}

TEST(RelationshipShape, StackedDigonsWidenByIndex)
{
    ElementSet set{{0, 0, 0}, {1, 0, 0}, {3, 3, 0}};
    // The middle digon lists the pair the other way round; the position is by index.
    Relationship* first = set.addRelationship({0, 1});
    set.addRelationship({2});
    Relationship* second = set.addRelationship({1, 0});
    Relationship* third = set.addRelationship({0, 1});
    struct Row
    {
        Relationship* digon;
        double lensDegrees; // of the drawn lens
        float bulge;        // as the view places it
    };
    const Row rows[] = {{first, 15, 0.0327717f}, {second, 35, 0.0437443f}, {third, 55, 0.0547589f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.lensDegrees);
        row.digon->updateGeometry();
        const double h = row.lensDegrees * kDeg / 2;
        EXPECT_NEAR(std::fabs(row.digon->scaffolds[0].controlPoint.y), std::tan(h) / 2, 1e-12);
        EXPECT_NEAR(row.digon->getDigonBulge(), row.bulge, 1e-7);
        // Width and radius stay those of the base angle.
        EXPECT_NEAR(row.digon->getDigonWidth(), std::tan(7.5 * kDeg / 2), 1e-12);
    }
    // A lone digon, and other cardinalities.
    ElementSet lone{{0, 0, 0}, {2, 0, 0}, {5, 5, 0}};
    EXPECT_NEAR(lone.addRelationship({0, 1})->getDigonBulge(), 2 * 0.0327717f, 1e-6);
    Relationship* monogon = lone.addRelationship({2});
    EXPECT_EQ(monogon->getDigonBulge(), 0.0f);
    EXPECT_EQ(monogon->getDigonLength(), 0.0);
    EXPECT_EQ(monogon->getDigonRadius(), 0.0);
    EXPECT_EQ(monogon->getDigonWidth(), 0.0);
}

TEST(RelationshipShape, MonogonLoop)
{
    ElementSet set{{1, 2, 0}};
    Relationship* m = set.addRelationship({0});
    m->setMonogonRotation(M_PI / 2);
    m->updateGeometry();

    const Point3 p = set.e(0)->getLoc();
    const Point3 o{1, 2 + 0.27, 0};
    EXPECT_NEAR(distance(m->observer, o), 0.0, 1e-7);
    const std::vector<Point3>& pts = m->scaffolds[0].points;
    ASSERT_EQ(pts.size(), 53u);
    EXPECT_EQ(distance(pts.front(), p), 0.0);
    EXPECT_EQ(distance(pts.back(), p), 0.0);
    // The arc runs round the far side of the circle between the tangent points.
    for (size_t i = 1; i + 1 < pts.size(); ++i)
        EXPECT_NEAR(distance(pts[i], o), 0.05, 1e-7);
    const double tangent = std::sqrt(0.27 * 0.27 - 0.05 * 0.05);
    EXPECT_NEAR(distance(pts[1], p), tangent, 1e-7);
    EXPECT_NEAR(distance(pts[51], p), tangent, 1e-7);
    EXPECT_NEAR(pts[26].y, 2 + 0.27 + 0.05, 1e-7);

    // A radius not below the length draws the whole circle rather than undefined points.
    m->monogonRadius = 0.3;
    m->updateGeometry();
    for (const Point3& q : m->scaffolds[0].points)
        EXPECT_TRUE(finite(q));
    EXPECT_NEAR(distance(m->scaffolds[0].points[1], m->scaffolds[0].points[51]), 0.0, 1e-7);
}

// Every monogon shares the arc of one radius and length; the arc is kept from one refresh to
// the next, so a refresh of another size, or after the segment count changed, must not reuse
// the arc of the last. Each loop equals the one worked out on its own, to the last bit.
TEST(RelationshipShape, MonogonLoopsOfEverySizeAreWorkedOutAlike)
{
    auto alone = [](const Relationship& m) {
        const Point3 p = m.getEntity(0)->getLoc();
        const double r = m.monogonRadius, len = m.monogonLength;
        const Point3 o{p.x + len * std::cos(m.monogonRotation), p.y + len * std::sin(m.monogonRotation), 0.0};
        const double a = std::asin(std::min(1.0, r / len));
        const Matrix2 turn = Relationship::rotationMatrix2(m.monogonRotation);
        std::vector<Point3> points{p};
        for (int i = 0; i <= g_monogonSegments; ++i) {
            const double th = -M_PI / 2.0 - a + i * (M_PI + 2.0 * a) / g_monogonSegments;
            const double vx = r * std::cos(th), vy = r * std::sin(th);
            points.push_back({o.x + turn[0] * vx + turn[2] * vy, o.y + turn[1] * vx + turn[3] * vy, 0.0});
        }
        points.push_back(p);
        return points;
    };
    auto same = [](const std::vector<Point3>& a, const std::vector<Point3>& b) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (std::memcmp(&a[i], &b[i], sizeof(Point3)) != 0)
                return false;
        return true;
    };
    struct Case
    {
        double radius, length, rotation, segments;
    };
    const std::vector<Case> cases = {
        {0.05, 0.27, 0.0, 50},  {0.05, 0.27, 0.0, 50}, {0.05, 0.27, 2.5, 50}, {0.08, 0.27, 0.0, 50},
        {0.08, 0.4, -1.0, 50},  {0.05, 0.27, 0.0, 12}, {0.05, 0.27, 0.0, 50}, {0.3, 0.27, 1.0, 50},
        {0.05, 0.27, 0.0, 50},  {0.0, 0.27, 0.0, 50},  {-0.0, 0.27, 0.0, 50},
    };
    const double segments = g_monogonSegments;
    ElementSet set{{1, 2, 0}};
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        g_monogonSegments = cases[i].segments;
        Relationship* m = set.addRelationship({0});
        m->monogonRadius = cases[i].radius;
        m->monogonLength = cases[i].length;
        m->setMonogonRotation(cases[i].rotation);
        m->updateGeometry();
        EXPECT_TRUE(same(m->scaffolds[0].points, alone(*m)));
    }
    g_monogonSegments = segments;
}

TEST(RelationshipShape, MonogonInclination)
{
    struct Case
    {
        std::string name;
        std::vector<Point3> points; // entity 0 carries the monogons
        std::vector<std::vector<int>> others;
        int monogons;
        std::vector<double> expected;
    };
    const std::vector<Case> cases{
        {"one, others to the left", {{0, 0, 0}, {-1, 1, 0}, {-1, -1, 0}}, {{0, 1, 2}}, 1, {0.0}},
        {"two, others to the left", {{0, 0, 0}, {-1, 1, 0}, {-1, -1, 0}}, {{0, 1, 2}}, 2, {M_PI / 2, 3 * M_PI / 2}},
        {"three, others above", {{0, 0, 0}, {0, 1, 0}}, {{0, 1}}, 3,
         {-M_PI / 2, -M_PI / 2 + 2 * M_PI / 3, -M_PI / 2 + 4 * M_PI / 3}},
        {"one, alone", {{0, 0, 0}}, {}, 1, {0.0}},
        {"two, alone", {{0, 0, 0}}, {}, 2, {0.0, M_PI}},
        // The mean of the other relationships' centroids, monogons left out.
        {"one, two others", {{0, 0, 0}, {1, 1, 0}, {1, 3, 0}}, {{0, 1}, {0, 2}}, 1, {std::atan2(-2.0, -1.0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ElementSet set;
        for (const Point3& p : c.points)
            set.addEntity(p);
        std::vector<Relationship*> monogons;
        for (int i = 0; i < c.monogons; ++i)
            monogons.push_back(set.addRelationship({0}));
        for (const std::vector<int>& m : c.others)
            set.addRelationship(m);
        for (int i = 0; i < c.monogons; ++i) {
            EXPECT_NEAR(monogons[i]->computeMonogonInclination(), c.expected[i], 1e-12) << i;
            // Not stored until refreshed.
            EXPECT_EQ(monogons[i]->getMonogonRotation(), 0.0);
        }
    }

    // The fan follows the indices, not the entity's list order.
    ElementSet set{{0, 0, 0}};
    Relationship* listedFirst = set.addRelationship({0});
    Relationship* listedSecond = set.addRelationship({0});
    listedFirst->setIndex(7);
    EXPECT_NEAR(listedSecond->computeMonogonInclination(), 0.0, 1e-12);
    EXPECT_NEAR(listedFirst->computeMonogonInclination(), M_PI, 1e-12);
}

TEST(RelationshipShape, NearbyMonogonsTurnAwayWhenRefreshed)
{
    ElementSet set{{0, 0, 0}, {-1, 1, 0}, {-1, -1, 0}, {-1, 0, 0}};
    Relationship* m = set.addRelationship({0});
    Relationship* t = set.addRelationship({0, 1, 2});
    m->setMonogonRotation(1.0);
    m->updateGeometry();

    // Monogons are reached through the adjacent relationships: t's only neighbour is m itself.
    t->refreshNearbyMonogons();
    EXPECT_EQ(m->getMonogonRotation(), 1.0f);

    Relationship* other = set.addRelationship({0, 3});
    other->refreshNearbyMonogons(); // through t to m
    EXPECT_NEAR(m->getMonogonRotation(), 0.0, 1e-7);
    // Its loop now lies right of the entity.
    EXPECT_NEAR(m->observer.x, 0.27, 1e-7);
    EXPECT_NEAR(m->observer.y, 0.0, 1e-7);
    EXPECT_NEAR(m->scaffolds[0].points[26].x, 0.27 + 0.05, 1e-7);

    // Only monogons take a rotation.
    t->monogonRotation = 0.5f;
    t->refreshMonogonRotation();
    EXPECT_EQ(t->monogonRotation, 0.5f);
}

TEST(RelationshipShape, MonogonTubeOnlyForAnotherRadius)
{
    ElementSet set{{0, 0, 0}};
    Relationship* m = set.addRelationship({0});
    m->tubeValid = false;
    m->buildMonogonTube(1.0);
    EXPECT_EQ(m->getMonogonPipe(), nullptr);
    EXPECT_FALSE(m->tubeValid);

    m->monogonRadius = 0.06;
    m->buildMonogonTube(2.0);
    ASSERT_NE(m->getMonogonPipe(), nullptr);
    EXPECT_TRUE(m->tubeValid);
    const Pipe& tube = *m->getMonogonPipe();
    EXPECT_EQ(tube.getCrossSection().size(), 49u);
    ASSERT_EQ(tube.getPath().size(), 53u);
    EXPECT_EQ(tube.getPath().front(), Vector3(0, 0, 0));
    EXPECT_EQ(tube.getPath().back(), Vector3(0, 0, 0));
    // Unturned: the loop's far point on the +x axis.
    EXPECT_NEAR(tube.getPath()[26].x, 0.27f + 0.06f, 1e-6);
    EXPECT_NEAR(tube.getPath()[26].y, 0.0f, 1e-6);
    // Contour radius width x 0.05 x vertex size.
    const Vector3& first = tube.getContours()[1][0];
    EXPECT_NEAR((first - tube.getPath()[1]).length(), 2.0f * 0.05f * 0.05f, 1e-6);

    // A rebuild replaces the tube (the old one is freed: the sanitiser would report a leak).
    m->buildMonogonTube(1.0);
    EXPECT_EQ(m->getMonogonPipe()->getCrossSection().size(), 49u);

    // Another cardinality has no tube to give.
    ElementSet pair{{0, 0, 0}, {1, 0, 0}};
    EXPECT_EQ(pair.addRelationship({0, 1})->getMonogonPipe(), nullptr);
}

TEST(RelationshipShape, CircleContourAndRotationMatrix)
{
    struct Row
    {
        float radius;
        int count;
        size_t size;
    };
    for (const Row& row : {Row{1.0f, 1, 0}, Row{1.0f, 0, 0}, Row{1.0f, -4, 0}, Row{1.0f, 2, 3}, Row{1.0f, 4, 5},
                           Row{0.25f, 48, 49}}) {
        SCOPED_TRACE(row.count);
        const std::vector<Vector3> c = circleContour(row.radius, row.count);
        ASSERT_EQ(c.size(), row.size);
        if (c.empty())
            continue;
        EXPECT_EQ(c.back(), c.front());
        EXPECT_EQ(c.front(), Vector3(row.radius, 0, 0));
        for (const Vector3& p : c) {
            EXPECT_NEAR(p.length(), row.radius, 1e-6);
            EXPECT_EQ(p.z, 0.0f);
        }
    }
    const std::vector<Vector3> square = circleContour(1.0f, 4);
    EXPECT_NEAR(square[1].x, 0.0f, 1e-7);
    EXPECT_NEAR(square[1].y, 1.0f, 1e-7);

    // [cos -sin; sin cos], column-major.
    const Matrix2 quarter = Relationship::rotationMatrix2(M_PI / 2);
    EXPECT_NEAR(quarter[0], 0.0f, 1e-7);
    EXPECT_EQ(quarter[1], 1.0f);
    EXPECT_EQ(quarter[2], -1.0f);
    EXPECT_NEAR(quarter[3], 0.0f, 1e-7);
}

TEST(RelationshipShape, ScaffoldAccessOutsideTheList)
{
    ElementSet set{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    Relationship* t = set.addRelationship({0, 1, 2});
    t->updateGeometry();
    for (int i : {-1, 3, 1000}) {
        SCOPED_TRACE(i);
        log().clear();
        Scaffold& none = t->getScaffold(i);
        EXPECT_TRUE(none.points.empty());
        EXPECT_TRUE(log().contains("[ERROR!]relationship does not have " + std::to_string(i) + "th Scaffold"))
            << log().dump();
        // A caller writing into the stand-in leaves nothing behind for the next one.
        none.points.push_back(Point3{7, 7, 0});
    }
    EXPECT_TRUE(t->getScaffold(-5).points.empty());

    // A member added without new scaffolds: the refresh writes only what exists, and the
    // list reports the mismatch.
    log().clear();
    t->addEntity(set.e(3));
    t->updateGeometry();
    EXPECT_EQ(t->scaffolds.size(), 3u);
    t->setIndex(4);
    EXPECT_EQ(&t->getScaffolds(), &t->scaffolds);
    EXPECT_TRUE(log().contains("[ERROR!]Relationship 4 has wrong scaffolds")) << log().dump();

    // Digons are not checked.
    log().clear();
    Relationship* d = set.addRelationship({0, 3});
    d->scaffolds.resize(1);
    d->updateGeometry();
    d->getScaffolds();
    EXPECT_TRUE(log().lines.empty()) << log().dump();
}
