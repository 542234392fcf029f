/*
 * Exercises Relationship over small ElementSet fixtures. Registering a relationship links its
 * members to it, makes each pair of members neighbours, and lists every other relationship sharing
 * a member as adjacent, once each and in registration order. Further tests cover adding,
 * appending, removing and detaching members, and angular ordering of four or more members around a
 * centre or observer. They also cover lens and polygon measures, sort keys, copies that own
 * placeholder members, hull-based observers, bounding boxes and member lookups. Many tests read
 * the recording log or scripted prompt to check what a bad argument reports.
 */
#include "Fixtures.h"
#include "TestSupport.h"

#include "elements/Constants.h"
#include "elements/Entity.h"
#include "elements/Palette.h"
#include "elements/Random.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "elements/Topology.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using kova::test::ElementSet;
using kova::test::log;

using Entities = std::vector<Entity*>;
using Relationships = std::vector<Relationship*>;

// All 41 relationships share entity 0, so each must list the other 40 as adjacent.
TEST(Relationship, AdjacencyAroundAHubEntityIsMutualAndListedOnce)
{
    // Forty digons and a triangle on one hub entity: enough candidates for the set-based
    // registration. Every relationship lists every other once, in registration order.
    ElementSet set{{0, 0, 0}};
    for (int i = 1; i <= 42; ++i)
        set.addEntity({double(i), 1, 0});
    for (int i = 1; i <= 40; ++i)
        set.addRelationship({0, i});
    Relationship* triangle = set.addRelationship({41, 0, 42});
    const Relationships& all = set.relationships;
    for (const Relationship* r : all) {
        Relationships others;
        for (Relationship* q : all)
            if (q != r)
                others.push_back(q);
        EXPECT_EQ(r->adjacentRelationships, others) << r->getIndex();
    }

    // Registering members again over a set that already lists its neighbours adds none twice.
    triangle->registerEntityList({set.e(41), set.e(0), set.e(42), set.e(1)});
    EXPECT_EQ(triangle->adjacentRelationships.size(), 40u);
    EXPECT_EQ(std::count(all[0]->adjacentRelationships.begin(), all[0]->adjacentRelationships.end(), triangle), 1);
}

TEST(Relationship, ALargeRelationshipLinksNeighboursInPairOrder)
{
    // Sixty members in a shuffled order, some already neighbours of each other or of entities
    // outside: the neighbour lists are those of adding the pairs (j, k), j < k, one by one.
    auto build = [](ElementSet& set) {
        // Entities 60 to 63 lie outside the large relationship; 60, 61 and 62 get outside
        // neighbours below.
        for (int i = 0; i < 64; ++i)
            set.addEntity({double(i), double(i % 7), 0});
        // These set up links the large relationship will meet: {0, 5, 59} and {10, 11} are already
        // neighbours inside it, while 3 and 40 have neighbours outside it.
        set.addRelationship({0, 5, 59});
        set.addRelationship({3, 60, 61});
        set.addRelationship({10, 11});
        set.addRelationship({62, 40});
    };
    std::vector<int> order;
    // 7 and 60 share no factor, so i * 7 % 60 visits each of 0 to 59 once: 0, 7, 14, ..., 56, 3,
    // 10 and so on.
    for (int i = 0; i < 60; ++i)
        order.push_back(i * 7 % 60);

    ElementSet built, expected;
    build(built);
    build(expected);
    Relationship* large = built.addRelationship(order);
    // The expected set adds each pair in member-list order, each member with every later one.
    for (size_t j = 0; j < order.size(); ++j)
        for (size_t k = j + 1; k < order.size(); ++k)
            expected.e(order[j])->addNeighbor(expected.e(order[k]));
    auto indices = [](const Entity* e) { return indicesOfElements(e->neighbors); };
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(indices(built.e(i)), indices(expected.e(i))) << "entity " << i;

    // Registering the same members again adds no neighbour twice.
    large->registerEntityList(large->entities);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(indices(built.e(i)), indices(expected.e(i))) << "entity " << i;
}

TEST(Relationship, RegistrationLinksMembersNeighboursAndAdjacency)
{
    setPolygonPalette(colorBrewerQ10_2, 11);
    ElementSet set{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {3, 3, 0}};
    Relationship* a = set.addRelationship({0, 1, 2});
    Relationship* b = set.addRelationship({2, 3});
    Relationship* lone = set.addRelationship({4});
    Relationship* c = set.addRelationship({1, 3, 0});

    // Adjacency follows registration order: a gets b when b registers and c after it, while c,
    // registered last, gets a then b.
    EXPECT_EQ(c->adjacentRelationships, (Relationships{a, b}));
    EXPECT_EQ(a->adjacentRelationships, (Relationships{b, c}));
    EXPECT_EQ(b->adjacentRelationships, (Relationships{a, c}));
    EXPECT_TRUE(lone->adjacentRelationships.empty());
    EXPECT_EQ(set.e(1)->relationships, (Relationships{a, c}));
    // e(3) gets e(2) from b, then e(1) and e(0) in c's member order {1, 3, 0}.
    EXPECT_EQ(set.e(3)->neighbors, (Entities{set.e(2), set.e(1), set.e(0)}));
    EXPECT_EQ(set.e(0)->neighbors, (Entities{set.e(1), set.e(2), set.e(3)}));
    EXPECT_TRUE(set.e(4)->neighbors.empty());

    // Centre, observer, colour, scaffolds and monogon fields of a new relationship.
    EXPECT_DOUBLE_EQ(c->getCenter().x, 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(c->getObserver().y, 1.0 / 3.0);
    // c, with three members, matches palette entry 3, and b, with two, matches entry 2.
    EXPECT_EQ(c->color.r, paletteColor(3).r);
    EXPECT_EQ(b->color.g, paletteColor(2).g);
    // One scaffold per member, with a backup list of the same length.
    EXPECT_EQ(c->scaffolds.size(), 3u);
    EXPECT_EQ(c->backupScaffolds.size(), 3u);
    EXPECT_EQ(lone->monogonRadius, g_monogonSize);
    EXPECT_EQ(lone->monogonLength, g_monogonLength);
    // Indices count registrations from 0, so the fourth relationship has index 3.
    EXPECT_EQ(c->getIndex(), 3);

    // A second relationship over the same entities is an identical sibling.
    Relationship* twin = set.addRelationship({0, 3, 1});
    EXPECT_TRUE(containsPointer(twin, c->adjacentRelationships));
    EXPECT_EQ(c->getIdenticalSiblings(), Relationships{twin});
    // The sibling is reported by its index, 3 for c, and only the earlier registered one counts as
    // first.
    EXPECT_EQ(twin->getIdenticalSiblingIndices(), std::vector<int>{3});
    EXPECT_TRUE(c->isFirstOfIdenticalSiblings());
    EXPECT_FALSE(twin->isFirstOfIdenticalSiblings());
    EXPECT_TRUE(a->isFirstOfIdenticalSiblings());
    EXPECT_TRUE(twin->hasIdenticalSibling());
    EXPECT_FALSE(a->hasIdenticalSibling());
    EXPECT_TRUE(twin->hasSameEntitiesAs(c));
    EXPECT_TRUE(twin->hasSameEntities({set.e(1), set.e(0), set.e(3)}));
}

TEST(Relationship, AddingAndAppendingMembers)
{
    ElementSet set{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 0}};
    Relationship* r = set.addRelationship({0, 1});
    Relationship* other = set.addRelationship({3});

    // addEntity links membership only.
    EXPECT_TRUE(r->addEntity(set.e(2)));
    EXPECT_FALSE(r->addEntity(set.e(2)));
    EXPECT_EQ(set.e(2)->relationships, Relationships{r});
    EXPECT_TRUE(set.e(2)->neighbors.empty());
    EXPECT_EQ(r->scaffolds.size(), 2u);

    // appendEntities registers the whole list again and rebuilds the scaffolds.
    r->appendEntities({set.e(1), set.e(3)});
    EXPECT_EQ(r->entities, (Entities{set.e(0), set.e(1), set.e(2), set.e(3)}));
    EXPECT_EQ(set.e(2)->neighbors.size(), 3u);
    EXPECT_EQ(r->adjacentRelationships, Relationships{other});
    EXPECT_EQ(other->adjacentRelationships, Relationships{r});
    EXPECT_EQ(r->scaffolds.size(), 4u);

    EXPECT_TRUE(r->removeEntity(set.e(1)));
    EXPECT_FALSE(r->removeEntity(set.e(1)));
    r->removeEntities({set.e(0), set.e(3)});
    EXPECT_EQ(r->entities, Entities{set.e(2)});
    // Removal edits only the member list: e(1) still lists r.
    EXPECT_EQ(set.e(1)->relationships, Relationships{r});

    // Adding itself or an already listed neighbour returns false; removing from one side clears
    // both lists, so the second removal finds nothing.
    EXPECT_FALSE(r->addAdjacentRelationship(r));
    EXPECT_FALSE(r->addAdjacentRelationship(other));
    EXPECT_TRUE(other->removeAdjacentRelationship(r));
    EXPECT_TRUE(r->adjacentRelationships.empty());
    EXPECT_FALSE(r->removeAdjacentRelationship(other));
}

// Appending registers the whole member list again: each new member becomes a neighbour of
// every member, once, however many members there are (above 16 the pairs are found through
// marks, beside the relationship holding most of them).
TEST(Relationship, AppendedMembersBecomeNeighboursOfEveryMember)
{
    // 16 and 17 straddle the size above which pairs are found through marks; 3 and 40 lie well on
    // either side.
    for (int n : {3, 16, 17, 40}) {
        SCOPED_TRACE(std::to_string(n) + " members");
        ElementSet set;
        for (int i = 0; i < n + 2; ++i)
            set.addEntity({std::cos(i), std::sin(i), 0});
        std::vector<int> first;
        for (int i = 0; i < n; ++i)
            first.push_back(i);
        Relationship* r = set.addRelationship(first);
        Relationship* inside = set.addRelationship({0, 1});
        // inside lies within r's first members; newcomers holds the appended e(n) and the outsider
        // e(n + 1).
        Relationship* newcomers = set.addRelationship({n, n + 1});

        // One member already there, one new.
        r->appendEntities({set.e(0), set.e(n)});
        ASSERT_EQ(r->getCardinality(), n + 1);
        EXPECT_EQ(r->entities.back(), set.e(n));
        EXPECT_EQ(r->scaffolds.size(), static_cast<size_t>(n + 1));
        for (int i = 0; i <= n; ++i) {
            Entity* e = set.e(i);
            SCOPED_TRACE(i);
            EXPECT_EQ(std::count(e->relationships.begin(), e->relationships.end(), r), 1);
            for (int k = 0; k <= n; ++k)
                EXPECT_EQ(std::count(e->neighbors.begin(), e->neighbors.end(), set.e(k)), k == i ? 0 : 1) << k;
            // Old members have the other n - 1 members plus e(n); e(n) has the n old members plus
            // e(n + 1) from newcomers.
            EXPECT_EQ(e->neighbors.size(), static_cast<size_t>(i == n ? n + 1 : n));
        }
        // inside was registered after r; newcomers joined r's list only when e(n) was appended.
        EXPECT_EQ(r->adjacentRelationships, (Relationships{inside, newcomers}));
        EXPECT_EQ(newcomers->adjacentRelationships, Relationships{r});
        EXPECT_EQ(std::count(inside->adjacentRelationships.begin(), inside->adjacentRelationships.end(), r), 1);
    }
}

TEST(Relationship, DetachLeavesNoPointerBehind)
{
    // Held through unique_ptr so the set can be destroyed at the end while the test still watches
    // for stale pointers.
    auto set = std::make_unique<ElementSet>(std::initializer_list<Point3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    Relationship* keep = set->addRelationship({0, 1});
    Relationship* gone = set->addRelationship({0, 1, 2});
    Relationship* other = set->addRelationship({2, 3});

    gone->detach();
    for (Entity* e : set->entities)
        EXPECT_FALSE(containsPointer(gone, e->relationships));
    EXPECT_EQ(keep->adjacentRelationships, Relationships{});
    EXPECT_EQ(other->adjacentRelationships, Relationships{});
    EXPECT_TRUE(gone->adjacentRelationships.empty());
    // 0 and 1 still share keep; 2 shared only gone with them.
    EXPECT_EQ(set->e(0)->neighbors, Entities{set->e(1)});
    EXPECT_EQ(set->e(1)->neighbors, Entities{set->e(0)});
    EXPECT_EQ(set->e(2)->neighbors, Entities{set->e(3)});
    // The detached relationship keeps its own member list.
    EXPECT_EQ(gone->getCardinality(), 3);

    // The detached relationship is taken out of the set's list before it is deleted here.
    set->relationships.erase(set->relationships.begin() + 1);
    delete gone;
    set.reset(); // under AddressSanitizer any stale pointer use above would have shown
}

TEST(Relationship, FourOrMoreMembersFollowTheAngleAroundTheirCentroid)
{
    // Listed out of order; the member at (-1, 0) lies at angle pi, the largest.
    ElementSet set{{1, 1, 0}, {-1, 0, 0}, {1, -1, 0}, {-1, -1, 0}, {0, 1, 0}, {2, 0, 0}, {0, 0, 0}, {1, 0, 0}};
    Relationship* quad = set.addRelationship({0, 1, 2, 3, 4, 5});
    Relationship* triangle = set.addRelationship({7, 6, 4});
    const Entities triangleGiven = triangle->entities;

    quad->update(true, true);
    triangle->update(true, true);
    // The six quad members average to (1/3, 0). By rising atan2 around that point: e3 at (-1, -1)
    // near -2.50, e2 near -0.98, e5 at 0, e0 near 0.98, e4 near 1.89, e1 at pi.
    EXPECT_EQ(quad->getEntityIndices(), (std::vector<int>{3, 2, 5, 0, 4, 1}));
    EXPECT_EQ(triangle->entities, triangleGiven);
    // A triangle's observer follows its centroid; a quadrilateral's too.
    EXPECT_DOUBLE_EQ(triangle->getObserver().x, 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(quad->getObserver().y, 0.0);

    // Any observer orders four or more; setObserver alone does not.
    quad->setObserver(Point3{5, 5, 0});
    EXPECT_EQ(quad->getEntityIndices(), (std::vector<int>{3, 2, 5, 0, 4, 1}));
    quad->setObserverAndOrder(Point3{1, 0, 0});
    EXPECT_EQ(quad->getEntityIndices(), (std::vector<int>{3, 2, 5, 0, 4, 1}));
    // Seen from (-3, 0.1), left of every member, e1 moves from last to third: its angle is about
    // -0.05, between e2 at -0.27 and e5 at -0.02.
    quad->setObserverAndOrder(Point3{-3, 0.1, 0});
    EXPECT_EQ(quad->getEntityIndices(), (std::vector<int>{3, 2, 1, 5, 0, 4}));

    // The same order for indices at given locations (index i goes with location i).
    std::vector<Point3> at{{-1, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}};
    std::vector<int> indices{10, 11, 12, 13};
    // Around the origin the angles are pi for 10, -pi/2 for 11, 0 for 12 and pi/2 for 13; rising
    // order gives 11, 12, 13, 10.
    EXPECT_EQ(sortIndicesByAngle(Point3{0, 0, 0}, indices, at), (std::vector<int>{11, 12, 13, 10}));
    EXPECT_EQ(orderIndicesAroundCentroid(indices, at), (std::vector<int>{11, 12, 13, 10}));
}

TEST(Relationship, VertexOrderAtGivenLocations)
{
    ElementSet set{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    Relationship* triangle = set.addRelationship({2, 0, 1});
    Relationship* quad = set.addRelationship({0, 1, 2, 3});

    const std::vector<Point3> anywhere{{5, 5, 0}, {-3, 2, 0}, {0, -9, 0}};
    EXPECT_EQ(triangle->getVertexOrder(anywhere), (std::vector<int>{2, 0, 1}));
    // Entity 1 put at the far left comes first, the others in their angular order.
    const std::vector<Point3> moved{{0, 0, 0}, {-5, 0.5, 0}, {1, 1, 0}, {0, 1, 0}};
    // The moved points average to (-1, 0.625); around that point e1 lies near angle -3.11, e0 near
    // -0.56, e2 near 0.18 and e3 near 0.36.
    EXPECT_EQ(quad->getVertexOrder(moved), (std::vector<int>{1, 0, 2, 3}));
    EXPECT_EQ(quad->getEntityIndices(), (std::vector<int>{0, 1, 2, 3}));

    EXPECT_TRUE(log().lines.empty());
    // Three locations for four members give an empty order and an error line.
    EXPECT_TRUE(quad->getVertexOrder(anywhere).empty());
    EXPECT_TRUE(log().contains("[ERROR!]wrong loclist")) << log().dump();
}

TEST(Relationship, DigonLensAreaAndPerimeter)
{
    // The first two entities are exactly 1 apart in 3D: 0.36 + 0.64 under the root.
    ElementSet set{{0, 0, 0}, {0.6, 0, 0.8}, {5, 5, 0}};
    Relationship* digon = set.addRelationship({0, 1});
    // Area of the whole lens and one arc, for L = 1 at 15 degrees.
    EXPECT_NEAR(digon->getArea(), 0.04373316168885576, 1e-15);
    EXPECT_NEAR(digon->getAreaByFan(), 0.04373316168885576, 1e-15);
    EXPECT_NEAR(digon->getPerimeter(), 1.0028615075117908, 1e-15);

    // More digons on the pair do not change it.
    set.addRelationship({1, 0});
    set.addRelationship({0, 1});
    EXPECT_NEAR(digon->getArea(), 0.04373316168885576, 1e-15);
    EXPECT_NEAR(digon->getPerimeter(), 1.0028615075117908, 1e-15);

    // Other cardinalities without area.
    EXPECT_EQ(set.addRelationship({2})->getArea(), 0.0);
    Relationship empty;
    EXPECT_EQ(empty.getArea(), 0.0);
    EXPECT_EQ(empty.getAreaByFan(), 0.0);
    EXPECT_EQ(empty.getPerimeter(), 0.0);
}

TEST(Relationship, PolygonMeasures)
{
    ElementSet set{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 0}, {4, 0, 0}, {4, 3, 0}};
    Relationship* square = set.addRelationship({0, 1, 2, 3});
    Relationship* right = set.addRelationship({4, 5, 6});

    EXPECT_DOUBLE_EQ(square->getArea(), 4.0);
    EXPECT_DOUBLE_EQ(square->getAreaByFan(), 4.0);
    EXPECT_DOUBLE_EQ(square->getPerimeter(), 8.0);
    EXPECT_NEAR(square->getAspectEnergy(), 0.0, 1e-12);
    EXPECT_NEAR(square->angleVariance(), 0.0, 1e-24);
    EXPECT_DOUBLE_EQ(square->edgeVariance(), 0.0);
    // Side 2 gives area 4 and perimeter 8, and the circumradius is half the diagonal 2 * sqrt(2).
    EXPECT_DOUBLE_EQ(square->circumRadius(), std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(regularPolygonAngle(square), M_PI / 2);

    // The 3-4-5 right triangle has area 6 and perimeter 12; its variances are sums, not means, of
    // squared deviations, for the sides 0 + 1 + 1 = 2.
    EXPECT_DOUBLE_EQ(right->getArea(), 6.0);
    EXPECT_DOUBLE_EQ(right->getPerimeter(), 12.0);
    // Sides 4, 3, 5 around their mean 4.
    EXPECT_DOUBLE_EQ(right->edgeVariance(), 2.0);
    // Interior angles pi/2, atan(4/3) and atan(3/4) against pi/3 each.
    const double t = M_PI / 3;
    const double expected = std::pow(M_PI / 2 - t, 2) + std::pow(std::atan(4.0 / 3.0) - t, 2) +
                            std::pow(std::atan(3.0 / 4.0) - t, 2);
    EXPECT_NEAR(right->angleVariance(), expected, 1e-12);

    EXPECT_DOUBLE_EQ(right->uniformAreaEnergy(4.0), 4.0);
    EXPECT_TRUE(log().contains("R1 uniform area energy: 4.000000")) << log().dump();
    log().clear();
    right->reportEdgesAndAngles();
    // Six lines for three edges and three angles; lines[3] gives the angle at entity 4, at (0, 0),
    // which is atan(3/4).
    ASSERT_EQ(log().lines.size(), 6u);
    EXPECT_EQ(log().lines[0].text, "R1 edge(  4,  5) length: 4.0000000000000000");
    EXPECT_EQ(log().lines[3].text, "R1: angle   4: 0.6435011087932844");

    // With cardinality 4, 0.5 * sqrt(4) gives 1; each of the four members belongs to one
    // relationship, so their degrees sum to 4.
    EXPECT_DOUBLE_EQ(square->scaleBySqrtCardinality(0.5), 1.0);
    EXPECT_DOUBLE_EQ(square->scaleBySqrtDegree(3.0), 0.0);
    EXPECT_EQ(square->sumEntityDegree(), 4);
}

TEST(Relationship, SortValuesAndAttributes)
{
    ElementSet set{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {9, 9, 0}};
    Relationship* t = set.addRelationship({0, 1, 2});
    set.addRelationship({0, 1});
    t->entangleCoefficient = 0.25;
    const double expected[] = {1, 2, 3, 5, 0.25};
    for (int type = 0; type < 5; ++type) {
        EXPECT_DOUBLE_EQ(t->sortValue(type), expected[type]) << type;
        EXPECT_DOUBLE_EQ(t->attributeValue(type), expected[type]) << type;
    }
    EXPECT_TRUE(log().lines.empty());

    // An unknown sort type falls back to cardinality, 3 here, and logs an error; an unknown
    // attribute type gives 0 and asks the prompt once instead.
    EXPECT_EQ(t->sortValue(7), 3.0);
    EXPECT_TRUE(log().contains("[ERROR!]invalid compare type, card is used to sort"));
    EXPECT_EQ(t->attributeValue(-1), 0.0);
    ASSERT_EQ(kova::test::prompt().asked.size(), 1u);
    EXPECT_EQ(kova::test::prompt().asked[0], "Warning!");
}

TEST(Relationship, CopiesOwnTheirPlaceholderMembers)
{
    ElementSet set{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    Relationship* source = set.addRelationship({0, 1, 2});
    source->setLabel("source");
    source->monogonRadius = 0.5;
    // The global is changed before copying, so the copy's 0.06 shows that it takes the global size
    // rather than the source's 0.5.
    g_monogonSize = 0.06;

    auto copy = std::make_unique<Relationship>(*source);
    EXPECT_EQ(copy->getIndex(), 0);
    EXPECT_EQ(copy->getLabel(), "NULL");
    ASSERT_EQ(copy->getCardinality(), 3);
    for (int i = 0; i < 3; ++i) {
        // Each member of the copy is a new placeholder with the source member's index and z but no
        // relationships, while the source's entities keep listing only source.
        EXPECT_NE(copy->getEntity(i), set.e(i));
        EXPECT_EQ(copy->getEntity(i)->getIndex(), i);
        EXPECT_EQ(copy->getEntity(i)->z, set.e(i)->z);
        EXPECT_TRUE(copy->getEntity(i)->relationships.empty());
    }
    EXPECT_EQ(set.e(0)->relationships, Relationships{source});
    EXPECT_TRUE(copy->adjacentRelationships.empty());
    EXPECT_EQ(copy->scaffolds.size(), 3u);
    EXPECT_EQ(copy->monogonRadius, 0.06);
    EXPECT_EQ(copy->monogonLength, g_monogonLength);
    EXPECT_EQ(copy->color.a, 1.0);
    EXPECT_EQ(copy->getEntity(0)->color.a, 1.0);

    // A structural copy then gives it its own members; the placeholders go with it.
    copy->setEntityList(set.entities);
    EXPECT_EQ(copy->getEntity(2), set.e(2));
    copy.reset();

    // Built from indices alone: placeholder members of degree 0 and no scaffolds.
    Relationship byIndex(std::vector<int>{4, 9});
    EXPECT_EQ(byIndex.getEntityIndices(), (std::vector<int>{4, 9}));
    EXPECT_TRUE(byIndex.scaffolds.empty());
    EXPECT_EQ(byIndex.getEntity(1)->getDegree(), 0);
}

TEST(Relationship, ObserverInHullFallsBackToTheCentre)
{
    ElementSet set{{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
    Relationship* line = set.addRelationship({0, 1, 2, 3});
    line->updateCenterAndObserver();
    line->setObserver(Point3{9, 9, 0});
    line->randomObserverInHull();
    // Collinear members give an empty hull, so the observer falls back to the centre, the mean
    // (1.5, 1.5) of the four points.
    EXPECT_DOUBLE_EQ(line->getObserver().x, 1.5);
    EXPECT_DOUBLE_EQ(line->getObserver().y, 1.5);
    EXPECT_TRUE(log().contains("0'sconvex hull is constructed with 0! points")) << log().dump();

    Relationship* digon = set.addRelationship({4, 5});
    digon->randomObserverInHull();
    // A digon also lands on its centre, midway between x = 0 and x = 4.
    EXPECT_DOUBLE_EQ(digon->getObserver().x, 2.0);

    Relationship* triangle = set.addRelationship({4, 5, 6});
    // Twenty random draws must all fall inside the triangle x >= 0, y >= 0, x + y <= 4.
    for (int i = 0; i < 20; ++i) {
        triangle->randomObserverInHull();
        Point3 o = triangle->getObserver();
        EXPECT_GE(o.x, 0.0);
        EXPECT_GE(o.y, 0.0);
        EXPECT_LE(o.x + o.y, 4.0);
    }
    EXPECT_EQ(triangle->getConvexHull().size(), 3u);
    triangle->clearConvexHull();
    EXPECT_TRUE(triangle->getConvexHull().empty());
}

TEST(Relationship, BoundingBoxes)
{
    ElementSet set{{1, 2, 0}, {-1, 5, 0}, {3, 0, 0}};
    Relationship* monogon = set.addRelationship({0});
    Relationship* triangle = set.addRelationship({0, 1, 2});
    monogon->monogonRadius = 0.25;
    monogon->monogonLength = 0.5;
    monogon->computeBoundingBox();
    // For these sizes the monogon's box reaches 1 to each side of its entity at (1, 2).
    EXPECT_EQ(monogon->minX, 0.0f);
    EXPECT_EQ(monogon->maxX, 2.0f);
    EXPECT_EQ(monogon->minY, 1.0f);
    EXPECT_EQ(monogon->maxY, 3.0f);
    triangle->computeBoundingBox();
    EXPECT_EQ(triangle->minX, -1.0f);
    EXPECT_EQ(triangle->maxX, 3.0f);
    EXPECT_EQ(triangle->minY, 0.0f);
    EXPECT_EQ(triangle->maxY, 5.0f);

    Relationship empty;
    empty.minX = 7.0f;
    empty.computeBoundingBox();
    // With no members the box fields are left as they were.
    EXPECT_EQ(empty.minX, 7.0f);
}

TEST(Relationship, MembersByPositionAndIndex)
{
    ElementSet set{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
    Relationship* r = set.addRelationship({3, 1, 4, 0});
    Relationship* monogon = set.addRelationship({2});
    Entity* outside = set.e(2);

    // Positions follow the member list {3, 1, 4, 0}; an entity that is not a member gets the
    // cardinality, 4.
    EXPECT_EQ(r->indexOfEntity(set.e(4)), 2);
    EXPECT_EQ(r->indexOfEntity(outside), 4);
    EXPECT_EQ(r->findEntityByIndex(4), set.e(4));
    // findEntityByIndex looks up by entity index, not position, and gives nullptr for a
    // non-member.
    EXPECT_EQ(r->findEntityByIndex(2), nullptr);
    // Next and previous wrap around: e(0) is last, so its next is the first member, 3.
    EXPECT_EQ(r->nextEntityIndex(set.e(0)), 3);
    EXPECT_EQ(r->previousEntityIndex(set.e(3)), 0);
    EXPECT_EQ(r->nextEntityIndex(set.e(1)), 4);
    EXPECT_TRUE(log().lines.empty());
    // A non-member gives -1 and one log line per call.
    EXPECT_EQ(r->nextEntityIndex(outside), -1);
    EXPECT_EQ(r->previousEntityIndex(outside), -1);
    EXPECT_EQ(log().lines.size(), 2u);
    EXPECT_TRUE(log().contains("entity not inside relationship"));

    // Consecutive positions count in either order and across the wrap; a monogon's member is
    // consecutive with itself.
    EXPECT_TRUE(r->areConsecutive(set.e(3), set.e(0)));
    EXPECT_TRUE(r->areConsecutive(set.e(4), set.e(1)));
    EXPECT_FALSE(r->areConsecutive(set.e(3), set.e(4)));
    EXPECT_FALSE(r->areConsecutive(set.e(3), outside));
    EXPECT_TRUE(monogon->areConsecutive(outside, outside));

    log().clear();
    // Degree 0 is reported as an error; every member here belongs to one relationship, so degree 1
    // gives all four.
    EXPECT_TRUE(r->entitiesWithDegree(0).empty());
    EXPECT_TRUE(log().contains("[ERROR!]incorrect degree"));
    EXPECT_EQ(r->entitiesWithDegree(1).size(), 4u);
}

TEST(Relationship, QueriesOverAdjacentRelationships)
{
    ElementSet set{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
    Relationship* p = set.addRelationship({0, 1, 2}, "p");
    Relationship* q = set.addRelationship({1, 2, 3}, "q");
    Relationship* m1 = set.addRelationship({3}, "m1");
    Relationship* d = set.addRelationship({2, 4}, "d");
    Relationship* m2 = set.addRelationship({4}, "m2");

    // Through q: m1; through d: m2; p reaches no monogon directly.
    EXPECT_EQ(p->adjacentMonogons(), (Relationships{m1, m2}));
    // Among q's neighbours only p and d hold e(2); an empty list filters nothing, giving p, m1 and
    // d.
    EXPECT_EQ(q->adjacentRelationshipsContaining({set.e(2)}), (Relationships{p, d}));
    EXPECT_EQ(q->adjacentRelationshipsContaining({}), (Relationships{p, m1, d}));
    // q shares two entities with p, one with d.
    EXPECT_EQ(q->sharedEntityCountWithin({p, d, m2}), 3);
    EXPECT_EQ(q->countAdjacentIn({p, d, m2}), 2);
    // e(0) belongs to p alone, while e(1) and e(2) are also in q, and e(2) in d.
    EXPECT_EQ(p->entitiesInOtherRelationships(), (Entities{set.e(1), set.e(2)}));
    Relationship* alone = set.addRelationship({});
    EXPECT_TRUE(alone->entitiesInOtherRelationships().empty());
    EXPECT_TRUE(containsPointer(m1, q->copyAdjacentRelationships()));
}

TEST(Relationship, EmptyRelationshipStaysWithinThePalette)
{
    setPolygonPalette(colorBrewerQ10_2, 11);
    Relationship empty(Entities{});
    // With no members the colour is palette entry 1 and the centre is NaN, the mean of nothing.
    EXPECT_EQ(empty.color.r, paletteColor(1).r);
    EXPECT_TRUE(std::isnan(empty.getCenter().x));
    empty.update(true, true);
    EXPECT_TRUE(empty.scaffolds.empty());
}

TEST(Relationship, DualAndMonogonAccessors)
{
    ElementSet set{{0, 0, 0}};
    Relationship* r = set.addRelationship({0});
    r->setDualElement(set.e(0));
    EXPECT_EQ(r->getDualElement(), set.e(0));
    r->setDualElement(nullptr);
    EXPECT_TRUE(log().contains("[Warning!]NULL dual element"));
    r->setMonogonSize(0.1f);
    // Size and rotation are kept as float, so the getters give back the float-rounded value.
    EXPECT_EQ(r->getMonogonSize(), static_cast<double>(0.1f));
    r->setMonogonRotation(M_PI);
    EXPECT_EQ(r->getMonogonRotation(), static_cast<double>(static_cast<float>(M_PI)));
}
