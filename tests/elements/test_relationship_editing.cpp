/*
 * Tests Relationship's editing operations on small ElementSet fixtures: moves, mirrors, swaps and
 * permutations, shared-side and cycle queries, arranging shared entities, and backup save and
 * restore. Each test builds its own set and applies an edit. It then reads back member locations,
 * the stored centre, the observer, the scaffolds and the shared log. Most edits take two flags;
 * the checks after the case table show that the first refreshes the centre and the second
 * refreshes the scaffolds. A refused operation must return false, log a fixed message and leave
 * order, locations and centre unchanged.
 */
#include "Fixtures.h"
#include "TestSupport.h"

#include "elements/Entity.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

using kova::test::ElementSet;
using kova::test::log;

using Entities = std::vector<Entity*>;
using Relationships = std::vector<Relationship*>;

namespace {

// Collects locations in the relationship's current member order, so the comparisons follow any
// reordering done by swaps and permutations.
std::vector<Point3> locations(const Relationship* r)
{
    std::vector<Point3> out;
    for (const Entity* e : r->entities)
        out.push_back(e->getLoc());
    return out;
}

// A tolerance of 0.0 demands exact equality; the default absorbs rounding in the trig and division
// of the expected values.
void expectNear(const Point3& a, const Point3& b, double tolerance = 1e-12)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// An exact comparison for values that must be put back rather than recomputed; the size assertion
// returns from the helper before any index could run past the shorter list.
void expectSame(const std::vector<Point3>& a, const std::vector<Point3>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].x, b[i].x) << i;
        EXPECT_EQ(a[i].y, b[i].y) << i;
        EXPECT_EQ(a[i].z, b[i].z) << i;
    }
}

// A triangle at (0,0), (2,0), (0,2) whose stored centre is set apart from its centroid, so the
// moves show they work from the stored one.
struct Triangle
{
    ElementSet set{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    Relationship* r = set.addRelationship({0, 1, 2});
    // The stored centre (1,1) differs from the centroid (2/3, 2/3), so an edit that used the
    // centroid would land elsewhere and fail.
    Triangle() { r->setCenter(Point3{1, 1, 0}); }
};

} // namespace

TEST(RelationshipEditing, ScaleRotateAndMoveAboutTheStoredCentre)
{
    struct Case
    {
        std::string name;
        std::function<void(Relationship*)> edit;
        std::vector<Point3> expected;
    };
    // The expected points come from mapping about (1,1). A factor of -2 is expected to act like 2,
    // so (0,0) goes to (1,1)+2·(-1,-1) = (-1,-1). Shrink and enlarge act as 0.9 and 1.1. A
    // clockwise quarter turn maps (0,0) to (0,2). moveCenterTo instead shifts the centroid onto
    // (3,3). Regularize places the three members on a circle of radius 0.05·√3 about (1,1).
    const std::vector<Case> cases{
        {"scale by 1 changes nothing", [](Relationship* r) { r->scale(1.0, true, true); },
         {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}},
        {"scale by -2 doubles", [](Relationship* r) { r->scale(-2.0, false, false); },
         {{-1, -1, 0}, {3, -1, 0}, {-1, 3, 0}}},
        {"shrink", [](Relationship* r) { r->shrink(false, false); }, {{0.1, 0.1, 0}, {1.9, 0.1, 0}, {0.1, 1.9, 0}}},
        {"enlarge", [](Relationship* r) { r->enlarge(false, false); },
         {{-0.1, -0.1, 0}, {2.1, -0.1, 0}, {-0.1, 2.1, 0}}},
        {"rotate 90 clockwise", [](Relationship* r) { r->rotate(90, false, false); },
         {{0, 2, 0}, {0, 0, 0}, {2, 2, 0}}},
        {"rotate about a point, counter-clockwise", [](Relationship* r) {
             // The angle is in radians here, while rotate takes degrees: (0,0) has offset (-2,0)
             // from the pivot, which turns to (0,-2) and gives (2,-2).
             r->rotateAboutPoint(M_PI / 2, Point3{2, 0, 0}, false, false);
         },
         {{2, -2, 0}, {2, 0, 0}, {0, -2, 0}}},
        {"translate", [](Relationship* r) { r->translate(0.5, -1, false, false); },
         {{0.5, -1, 0}, {2.5, -1, 0}, {0.5, 1, 0}}},
        {"move centroid", [](Relationship* r) { r->moveCenterTo(3, 3, false, false); },
         {{3 - 2.0 / 3, 3 - 2.0 / 3, 0}, {3 + 4.0 / 3, 3 - 2.0 / 3, 0}, {3 - 2.0 / 3, 3 + 4.0 / 3, 0}}},
        {"regularize", [](Relationship* r) { r->regularize(false, false); },
         {{1 + 0.05 * std::sqrt(3.0), 1, 0},
          {1 + 0.05 * std::sqrt(3.0) * std::cos(2 * M_PI / 3), 1 + 0.05 * std::sqrt(3.0) * std::sin(2 * M_PI / 3), 0},
          {1 + 0.05 * std::sqrt(3.0) * std::cos(4 * M_PI / 3), 1 + 0.05 * std::sqrt(3.0) * std::sin(4 * M_PI / 3), 0}}},
        {"mirror in the diagonal", [](Relationship* r) {
             // The line y = x swaps (2,0) and (0,2). The next case reflects in x + y = 2, through
             // members 1 and 2, which sends (0,0) to (2,2).
             r->flipAroundTwoVertices(Point3{0, 0, 0}, Point3{1, 1, 0}, false, false);
         },
         {{0, 0, 0}, {0, 2, 0}, {2, 0, 0}}},
        {"mirror about its entities 1 and 2", [](Relationship* r) { r->flipAboutEntities(1, 2, false, false); },
         {{2, 2, 0}, {2, 0, 0}, {0, 2, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh triangle for each case, so every edit starts from the same locations and the
        // same stored centre.
        Triangle t;
        c.edit(t.r);
        const std::vector<Point3> got = locations(t.r);
        for (size_t i = 0; i < got.size(); ++i)
            expectNear(got[i], c.expected[i]);
        EXPECT_TRUE(log().lines.empty()) << log().dump();
    }

    // The refresh flags: the centre and shape follow the move only when asked.
    Triangle t;
    // Shape refresh only: the centre stays (1,1), while scaffold 0, which ends at member 1,
    // follows member 1 to (3,0).
    t.r->translate(1, 0, false, true);
    expectNear(t.r->center, Point3{1, 1, 0});
    expectNear(t.r->scaffolds[0].points[1], Point3{3, 0, 0});
    // Centre refresh only: members at (2,0), (4,0) and (2,2) give the centroid (8/3, 2/3), and the
    // scaffold keeps (3,0) although member 1 is now at (4,0).
    t.r->translate(1, 0, true, false);
    expectNear(t.r->center, Point3{2 + 2.0 / 3, 2.0 / 3, 0});
    expectNear(t.r->scaffolds[0].points[1], Point3{3, 0, 0});
    // Moves in the plane put every entity at z 0; a rotation takes the centre's z.
    t.set.e(0)->setZ(5);
    // A zero translation still resets member 0's z from 5 to 0.
    t.r->translate(0, 0, false, false);
    EXPECT_EQ(t.set.e(0)->z, 0.0);
    t.r->setCenter(Point3{0, 0, 2});
    // The members take z 2 from the stored centre.
    t.r->rotate(30, false, false);
    EXPECT_EQ(t.set.e(1)->z, 2.0);
    // Flipping twice about the same points gives the locations back.
    const std::vector<Point3> before = locations(t.r);
    const Point3 p{0.3, -1.7, 0}, q{2.9, 0.4, 0};
    // A reflection is its own inverse, so two flips in the same line must return every location
    // within rounding.
    t.r->flipAroundTwoVertices(p, q, false, false);
    t.r->flipAroundTwoVertices(p, q, false, false);
    for (size_t i = 0; i < before.size(); ++i)
        expectNear(locations(t.r)[i], before[i], 1e-12);
}

TEST(RelationshipEditing, RefreshesReachAdjacentRelationships)
{
    ElementSet set{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {4, 4, 0}};
    Relationship* t = set.addRelationship({0, 1, 2});
    Relationship* d = set.addRelationship({1, 3});
    // The digon's centre is set here, so any later change to it can only come from the triangle's
    // move reaching it.
    d->updateGeometry();
    // Member 1 moves from (2,0) to (0,0); the refresh reaches the digon over members 1 and 3,
    // whose centre becomes the midpoint of (0,0) and (4,4).
    t->translate(-2, 0, true, true);
    // The digon over the moved entity got its new centre and lens.
    expectNear(d->center, Point3{2, 2, 0});
    expectNear(d->scaffolds[1].points.front(), Point3{0, 0, 0});
}

TEST(RelationshipEditing, MonogonsTurnAndScaleTheirLoop)
{
    ElementSet set{{1, 1, 0}};
    Relationship* m = set.addRelationship({0});
    m->setMonogonRotation(0.25);
    m->updateGeometry();

    // Ninety degrees clockwise takes π/2 off the loop direction, and the observer moves to 0.27
    // from the entity along the new direction.
    m->rotate(90, true, true);
    EXPECT_NEAR(m->getMonogonRotation(), 0.25 - M_PI / 2, 1e-6);
    expectNear(m->observer, Point3{1 + 0.27 * std::cos(0.25 - M_PI / 2), 1 + 0.27 * std::sin(0.25 - M_PI / 2), 0},
               1e-6);
    // Turning about a distant point leaves the monogon's entity in place and only restores the
    // loop direction to 0.25.
    m->rotateAboutPoint(M_PI / 2, Point3{5, 5, 0}, true, true);
    EXPECT_NEAR(m->getMonogonRotation(), 0.25, 1e-6);
    expectNear(set.e(0)->getLoc(), Point3{1, 1, 0}, 0.0);

    // Only the loop scales: radius 0.05 and length 0.27 double, and the tube is marked for a
    // rebuild.
    m->scale(-2, true, true);
    EXPECT_DOUBLE_EQ(m->monogonRadius, 0.1);
    EXPECT_DOUBLE_EQ(m->monogonLength, 0.54);
    EXPECT_FALSE(m->tubeValid);
    expectNear(set.e(0)->getLoc(), Point3{1, 1, 0}, 0.0);
    expectNear(m->observer, Point3{1 + 0.54 * std::cos(0.25), 1 + 0.54 * std::sin(0.25), 0}, 1e-6);

    // The highlight pulse scales the loop but leaves the tube flag alone.
    m->buildMonogonTube(1.0);
    // Halves 0.1 to 0.05 and keeps the tubeValid set by the rebuild; a factor of 1 leaves the
    // radius as it is.
    m->scaleShape(0.5);
    EXPECT_DOUBLE_EQ(m->monogonRadius, 0.05);
    EXPECT_TRUE(m->tubeValid);
    m->scaleShape(1.0);
    EXPECT_DOUBLE_EQ(m->monogonRadius, 0.05);

    // scaleShape on a polygon refreshes its own shape only.
    ElementSet pair{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {4, 4, 0}};
    Relationship* t = pair.addRelationship({0, 1, 2});
    Relationship* d = pair.addRelationship({2, 3});
    d->updateGeometry();
    // Scales about the centroid (2/3,2/3): member 2 has offset (-2/3,4/3), which doubles to give
    // (-2/3,10/3). The digon is not refreshed and keeps (0,2).
    t->scaleShape(2);
    expectNear(pair.e(2)->getLoc(), Point3{-2.0 / 3, 10.0 / 3, 0});
    expectNear(t->scaffolds[2].points[0], Point3{-2.0 / 3, 10.0 / 3, 0});
    expectNear(d->scaffolds[1].points.front(), Point3{0, 2, 0});
}

TEST(RelationshipEditing, FlipRefusesPointsThatMakeNoLine)
{
    Triangle t;
    // Builds real scaffolds first, so the snapshot can show that a refusal leaves them untouched.
    t.r->updateGeometry();
    const std::vector<Point3> before = locations(t.r);
    const Point3 centre = t.r->center;
    const std::vector<Point3> side = t.r->scaffolds[0].points;
    struct Case
    {
        std::string name;
        std::function<bool(Relationship*)> flip;
    };
    // Each case is a line that cannot be formed, and every case shares one message.
    const std::vector<Case> cases{
        {"coincident points", [](Relationship* r) { return r->flipAroundTwoVertices({1, 1, 0}, {1, 1, 0}, true, true); }},
        {"not finite", [](Relationship* r) { return r->flipAroundTwoVertices({0, 0, 0}, {NAN, 1, 0}, true, true); }},
        {"one entity twice", [](Relationship* r) { return r->flipAboutEntities(1, 1, true, true); }},
        {"position past the end", [](Relationship* r) { return r->flipAboutEntities(0, 3, true, true); }},
        {"negative position", [](Relationship* r) { return r->flipAboutEntities(-1, 2, true, true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log().clear();
        EXPECT_FALSE(c.flip(t.r));
        EXPECT_TRUE(log().contains("please select two entities with right click")) << log().dump();
        expectSame(locations(t.r), before);
        expectNear(t.r->center, centre, 0.0);
        expectSame(t.r->scaffolds[0].points, side);
    }
    // Two entities at one place make no line either.
    t.set.e(2)->setLoc(t.set.e(1)->getLoc());
    EXPECT_FALSE(t.r->flipAboutEntities(1, 2, true, true));
    EXPECT_TRUE(std::isfinite(t.set.e(0)->x));
}

TEST(RelationshipEditing, SwappingEntities)
{
    Triangle t;
    Entity* a = t.set.e(0);
    Entity* b = t.set.e(1);
    Entity* c = t.set.e(2);
    ElementSet outside{{9, 9, 0}};

    // Refused swaps change nothing.
    struct Refused
    {
        std::string name;
        Entities pair;
        std::string message;
    };
    const std::vector<Refused> refused{
        {"one entity", {a}, "please select two entities with right click"},
        {"three entities", {a, b, c}, "please select two entities with right click"},
        {"a non-member", {a, outside.e(0)}, "wrong swap list"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        log().clear();
        EXPECT_FALSE(t.r->swapEntities(r.pair, true, true));
        EXPECT_TRUE(log().contains(r.message)) << log().dump();
        EXPECT_EQ(t.r->entities, (Entities{a, b, c}));
        expectSame(locations(t.r), {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}});
    }
    log().clear();
    EXPECT_FALSE(t.r->swapEntitiesAtChecked(0, 3, true, true));
    EXPECT_TRUE(log().contains("please select two entities with right click"));
    // The unchecked variant with out-of-range positions leaves the order unchanged.
    t.r->swapEntitiesAt(-1, 7);
    EXPECT_EQ(t.r->entities, (Entities{a, b, c}));

    // The two trade places and locations: the outline keeps its corners.
    EXPECT_TRUE(t.r->swapEntities({c, a}, true, true));
    EXPECT_EQ(t.r->entities, (Entities{c, b, a}));
    expectSame(locations(t.r), {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}});
    expectNear(t.r->center, Point3{2.0 / 3, 2.0 / 3, 0});
    EXPECT_TRUE(t.r->swapEntitiesAtChecked(1, 2, false, false));
    EXPECT_EQ(t.r->entities, (Entities{c, a, b}));
    expectSame(locations(t.r), {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}});

    // The next permutation from the identity exchanges positions 1 and 2 the same way.
    ElementSet quad{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    Relationship* q = quad.addRelationship({0, 1, 2, 3});
    log().clear();
    // The order 0 1 2 3 becomes 0 2 1 3; each member index is logged on its own line.
    q->nextPermutation(false, false);
    EXPECT_EQ(q->entities, (Entities{quad.e(0), quad.e(2), quad.e(1), quad.e(3)}));
    expectSame(locations(q), {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    ASSERT_EQ(log().lines.size(), 4u);
    EXPECT_EQ(log().lines[0].text + log().lines[1].text + log().lines[2].text + log().lines[3].text, "0213");
    // Too few entities to permute.
    ElementSet two{{0, 0, 0}, {1, 0, 0}};
    Relationship* d = two.addRelationship({0, 1});
    d->nextPermutation(true, true);
    EXPECT_EQ(d->entities, (Entities{two.e(0), two.e(1)}));
}

TEST(RelationshipEditing, SharedPairsAndCycles)
{
    //  3 --- 2
    //  |  Q  |   Q = 0 1 2 3; D over 1 2; T over 0 3 4; E over 0 5 (one entity only)
    //  0 --- 1
    ElementSet set{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {-1, 0.5, 0}, {0, -1, 0}, {5, 5, 0}};
    Relationship* q = set.addRelationship({0, 1, 2, 3});
    Relationship* d = set.addRelationship({2, 1});
    Relationship* t = set.addRelationship({3, 0, 4});
    set.addRelationship({0, 5});

    // E shares only entity 0 with q and no side, so only t's side 3-0 is found.
    const std::vector<SharedEdge> at0 = q->getSharedEdges(set.e(0));
    ASSERT_EQ(at0.size(), 1u);
    // In the other relationship's order.
    EXPECT_EQ(at0[0].a, set.e(3));
    EXPECT_EQ(at0[0].b, set.e(0));
    EXPECT_EQ(at0[0].other, t);
    EXPECT_EQ(q->getSharedEdgesAt(set.e(2), set.e(1)).size(), 1u);
    EXPECT_TRUE(q->getSharedEdgesAt(set.e(2), set.e(3)).empty());
    // Ordered d then t, the order in which they were added.
    const std::vector<SharedEdge> all = q->getAllSharedEdges();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].other, d);
    EXPECT_EQ(all[1].other, t);

    EXPECT_TRUE(log().lines.empty()) << log().dump();
    // Entity 6 is not a member of q: both lookups return empty and log the incidence message,
    // which none of the earlier calls produced.
    EXPECT_TRUE(q->getSharedEdges(set.e(6)).empty());
    EXPECT_TRUE(q->getSharedEdgesAt(set.e(6), set.e(0)).empty());
    EXPECT_TRUE(log().contains("entity is not incident to relationship")) << log().dump();

    // The pairs 1-2 and 3-0 close no cycle; with 0-1, the pair 1-2 again and the diagonal 0-2
    // (in that adjacency order) the diagonal closes the triangle 0 1 2 and is reported.
    Entities pairEntities;
    Relationships pairRelationships;
    EXPECT_EQ(q->findCycleClosingEdge(pairEntities, pairRelationships), -1);
    EXPECT_TRUE(pairEntities.empty());
    set.addRelationship({1, 0, 6});
    EXPECT_EQ(q->findCycleClosingEdge(pairEntities, pairRelationships), -1);
    set.addRelationship({2, 1, 6});
    // Pairs 0-1, 1-2 and the diagonal 0-2 form triangle 0 1 2; the diagonal closes it and is
    // returned with its entities and relationship.
    Relationship* diagonal = set.addRelationship({0, 2});
    EXPECT_EQ(q->findCycleClosingEdge(pairEntities, pairRelationships), 3);
    EXPECT_EQ(pairEntities, (Entities{set.e(0), set.e(2)}));
    EXPECT_EQ(pairRelationships, Relationships{diagonal});
    Relationship none;
    // A relationship with no members returns 0 rather than -1.
    EXPECT_EQ(none.findCycleClosingEdge(pairEntities, pairRelationships), 0);
}

TEST(RelationshipEditing, ShortestCycleLength)
{
    using Edges = std::vector<std::pair<int, int>>;
    struct Case
    {
        std::string name;
        Edges edges;
        int girth;
    };
    const std::vector<Case> cases{
        {"triangle", {{0, 1}, {1, 2}, {2, 0}}, 3},
        {"path", {{0, 1}, {1, 2}, {2, 3}}, -1},
        {"two pairs", {{0, 1}, {1, 0}}, -1},
        {"no pairs", {}, -1},
        {"square", {{10, 11}, {11, 12}, {12, 13}, {13, 10}}, 4},
        {"square with a diagonal", {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 2}}, 3},
        {"pentagon beside a pendant path", {{7, 8}, {8, 9}, {9, 4}, {4, 5}, {5, 7}, {9, 20}, {20, 21}}, 5},
        {"a repeated pair is no cycle", {{0, 1}, {0, 1}, {1, 2}}, -1},
        {"two triangles joined by a path", {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 4}}, 3},
    };
    // Each case expects the length of the shortest cycle over undirected pairs, or -1 if there is
    // none; labels need not be consecutive.
    for (const Case& c : cases)
        EXPECT_EQ(shortestCycleLength(c.edges), c.girth) << c.name;
}

TEST(RelationshipEditing, ArrangeSharedEntitiesMakesThePairConsecutive)
{
    // A quadrilateral with corners at angles -90, 0, 90, 180 degrees; the triangle shares its
    // entities at positions 0 and 2. The entity at 2 trades with the neighbour of 0 nearer the
    // triangle's centre, position 1 on a tie.
    struct Case
    {
        std::string name;
        Point3 third; // the triangle's own entity
        std::vector<int> order;
    };
    const std::vector<Case> cases{
        {"triangle on the right", {2, 0, 0}, {0, 2, 1, 3}},
        {"triangle on the left", {-2, 0, 0}, {0, 1, 3, 2}},
        {"tie", {0, 5, 0}, {0, 2, 1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For the third entity at (2,0), the triangle centre is (2/3,0), nearer position 1 at
        // (1,0), which gives 0 2 1 3. For (-2,0), position 3 wins. For (0,5), the centre (0,5/3)
        // is equally far from both, and position 1 is taken.
        ElementSet set{{0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, c.third};
        Relationship* quad = set.addRelationship({0, 1, 2, 3});
        Relationship* triangle = set.addRelationship({0, 2, 4});
        quad->arrangeSharedEntities();
        EXPECT_EQ(quad->getEntityIndices(), c.order);
        // Entities trade places but the locations stay in list order, so the moved entity takes
        // its partner's point.
        expectSame(locations(quad), {{0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}});
        EXPECT_TRUE(quad->areConsecutive(set.e(0), set.e(2)));
        // Refreshed: the triangle's sides over the moved entity follow it.
        expectNear(triangle->scaffolds[0].points.back(), set.e(2)->getLoc());
        EXPECT_TRUE(log().lines.empty()) << log().dump();
    }

    // Nothing at all without an adjacent relationship.
    ElementSet lone{{0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
    Relationship* quad = lone.addRelationship({0, 1, 2, 3});
    quad->setCenter(Point3{7, 7, 0});
    // Without a sharing relationship, not even the stored centre changes.
    quad->arrangeSharedEntities();
    expectNear(quad->center, Point3{7, 7, 0}, 0.0);
}

TEST(RelationshipEditing, BackupRoundTrip)
{
    ElementSet set{{0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
    Relationship* quad = set.addRelationship({0, 1, 2, 3});
    // A full refresh first, so the saved layout holds centre (0,0) and real scaffold points.
    quad->update(true, true);
    const Entities order = quad->entities;
    const std::vector<Point3> where = locations(quad);
    const std::vector<Point3> side = quad->scaffolds[1].points;

    quad->saveBackupLayout();
    ASSERT_EQ(quad->backupLocations.size(), 4u);
    EXPECT_EQ(quad->backupLocations[2].index, 2);

    // Reorder, move, reshape.
    quad->swapEntitiesAt(0, 3);
    quad->translate(3, 1, true, true);
    quad->setObserver(Point3{8, 8, 0});
    EXPECT_TRUE(quad->restoreLayout());
    EXPECT_EQ(quad->entities, order);
    expectSame(locations(quad), where);
    expectSame(quad->scaffolds[1].points, side);
    expectNear(quad->center, Point3{0, 0, 0}, 0.0);
    expectNear(quad->observer, Point3{0, 0, 0}, 0.0);

    // Locations alone, into the relationship or a given list.
    quad->translate(1, 1, false, false);
    std::vector<BackupLocation> list{{5, {1, 1, 1}}};
    // The list is replaced, not appended to: one record becomes four, the first at (0,-1)+(1,1) =
    // (1,0).
    quad->saveLocationsTo(list);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].location.x, 1.0);
    // backupLocations still holds the layout saved before the moves.
    EXPECT_TRUE(quad->restoreBackupLocations());
    expectSame(locations(quad), where);
    EXPECT_TRUE(quad->restoreLocations(list));
    EXPECT_EQ(set.e(0)->x, 1.0);
    quad->saveBackupLocations();
    EXPECT_EQ(quad->backupLocations[0].location.x, 1.0);
    EXPECT_TRUE(log().lines.empty()) << log().dump();
}

TEST(RelationshipEditing, RestoresApplyWholeOrNotAtAll)
{
    ElementSet set{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    Relationship* t = set.addRelationship({0, 1, 2});
    t->updateGeometry();
    t->saveBackupLayout();
    const std::vector<BackupLocation> good = t->backupLocations;
    t->translate(5, 5, true, true);
    const std::vector<Point3> moved = locations(t);
    const Point3 centre = t->center;

    std::vector<BackupLocation> unknownLast = good;
    unknownLast[2].index = 42; // the first two records would match
    std::vector<BackupLocation> twice = good;
    twice[2].index = 0; // would list entity 0 twice and lose entity 2
    std::vector<BackupLocation> short_ = good;
    short_.pop_back();

    struct Case
    {
        std::string name;
        std::vector<BackupLocation> records;
        std::function<bool(Relationship*, const std::vector<BackupLocation>&)> restore;
        std::string message;
    };
    // The layout and backup restores read backupLocations, while the list restore takes the
    // records directly.
    auto layout = [](Relationship* r, const std::vector<BackupLocation>& records) {
        r->backupLocations = records;
        return r->restoreLayout();
    };
    auto backup = [](Relationship* r, const std::vector<BackupLocation>& records) {
        r->backupLocations = records;
        return r->restoreBackupLocations();
    };
    auto given = [](Relationship* r, const std::vector<BackupLocation>& records) { return r->restoreLocations(records); };
    // The backup restore reports a size mismatch with the general message; the other two use their
    // own size messages.
    const std::vector<Case> cases{
        {"layout, unknown index", unknownLast, layout, "wrong backup locations"},
        {"layout, one entity twice", twice, layout, "wrong backup locations"},
        {"layout, other size", short_, layout, "cannot resume layout from different size backup"},
        {"backup, unknown index", unknownLast, backup, "wrong backup locations"},
        {"backup, other size", short_, backup, "wrong backup locations"},
        {"list, unknown index", unknownLast, given, "wrong backup locations"},
        {"list, one entity twice", twice, given, "wrong backup locations"},
        {"list, other size", short_, given, "cannot resume locations from different size backup"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log().clear();
        // Validation must come before any record is applied, so a partial apply of the matching
        // first records would fail this.
        EXPECT_FALSE(c.restore(t, c.records));
        EXPECT_TRUE(log().contains(c.message)) << log().dump();
        EXPECT_EQ(t->entities, (Entities{set.e(0), set.e(1), set.e(2)}));
        expectSame(locations(t), moved);
        expectNear(t->center, centre, 0.0);
    }

    // A backup taken before a member joined no longer fits.
    ElementSet extra{{3, 3, 0}};
    t->backupLocations = good;
    // Three saved records no longer fit four members.
    t->addEntity(extra.e(0));
    log().clear();
    EXPECT_FALSE(t->restoreLayout());
    EXPECT_TRUE(log().contains("cannot resume layout from different size backup"));
    t->removeEntity(extra.e(0));
    // With the member removed, the same records fit again.
    EXPECT_TRUE(t->restoreLayout());
    expectNear(set.e(2)->getLoc(), Point3{0, 1, 0}, 0.0);
}
