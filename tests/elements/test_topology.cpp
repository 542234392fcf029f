/*
 * Checks the query functions over entities and relationships against hand-worked answers. The
 * first test builds a small set, renders each query's result as text and compares it with an
 * expected string. A second test compares the lookup of relationships sharing a side through
 * ConsecutiveMembers with a plain search, over large shuffled relationships. Other tests check
 * that inconsistent incidence is written to the test log and that the comparators stay strict weak
 * orderings even with NaN keys. Comparators read the global sortAscending, so each test sets it
 * before calling them and leaves it ascending at the end.
 */
#include "Fixtures.h"
#include "TestSupport.h"

#include "elements/Constants.h"
#include "elements/Entity.h"
#include "elements/Relationship.h"
#include "elements/Topology.h"

#include <climits>
#include <cmath>
#include <algorithm>
#include <gtest/gtest.h>
#include <numeric>
#include <random>
#include <sstream>

using kova::test::ElementSet;
using kova::test::log;

using Entities = std::vector<Entity*>;
using Relationships = std::vector<Relationship*>;

namespace {

// Joins the labels with single spaces and gives an empty string for an empty list, so each
// expected string also fixes the order in which a query returns its results.
template <typename T>
std::string show(const std::vector<T*>& list)
{
    std::string out;
    for (const T* e : list)
        out += (out.empty() ? "" : " ") + e->getLabel();
    return out;
}

// Writes each pair as first-second, so "a-b" and "b-a" count as different entries.
std::string show(const std::vector<EntityPair>& pairs)
{
    std::string out;
    for (const EntityPair& p : pairs)
        out += (out.empty() ? "" : " ") + p.first->getLabel() + "-" + p.second->getLabel();
    return out;
}

std::string show(bool b)
{
    return b ? "true" : "false";
}

std::string show(int n)
{
    return std::to_string(n);
}

} // namespace

// Entities a, b, c, x, y and the relationships
//   T1 (a b c), D (a b), Q (a x c y), T2 (c a b), M (x), D2 (b a).
// Q lists a and c apart, so they are not consecutive in it.
TEST(Topology, SiblingAndIncidenceQueries)
{
    // Only membership and member order matter for these queries; the positions just give each
    // entity a distinct place.
    ElementSet set{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};
    const char* names[] = {"a", "b", "c", "x", "y"};
    for (int i = 0; i < 5; ++i)
        set.e(i)->setLabel(names[i]);
    Entity *a = set.e(0), *b = set.e(1), *c = set.e(2), *x = set.e(3), *y = set.e(4);
    // Members are entity indices into the set, listed in order; consecutive members, with the last
    // wrapping round to the first, make the sides. In T1 the side c-a therefore exists even though
    // a and c are not next to each other in the list.
    Relationship* T1 = set.addRelationship({0, 1, 2}, "T1");
    Relationship* D = set.addRelationship({0, 1}, "D");
    Relationship* Q = set.addRelationship({0, 3, 2, 4}, "Q");
    Relationship* T2 = set.addRelationship({2, 0, 1}, "T2");
    Relationship* M = set.addRelationship({3}, "M");
    Relationship* D2 = set.addRelationship({1, 0}, "D2");
    // Taken as a copy after all six relationships exist, so the aggregate queries below see them
    // in creation order: T1, D, Q, T2, M, D2.
    const Relationships all = set.relationships;

    // Runs a query that appends into a fresh list and returns a count, and formats both as "count:
    // labels", for example "2: D D2".
    auto appended = [](auto query) {
        Relationships out;
        int n = query(out);
        return show(n) + ": " + show(out);
    };

    struct Row
    {
        const char* query;
        std::string actual;
        const char* expected;
    };
    // Worked values: a and b share T1, D, T2 and D2 but not Q, giving 4. The non-digons of all, in
    // order, are T1, Q, T2 and M, so T2 ranks 2. D2 was created after D, so ordering by index puts
    // it at 1. With nothing above cardinality 2, the max and min queries return INT_MIN and
    // INT_MAX.
    const Row rows[] = {
        {"shareRelationship(a, y)", show(shareRelationship(a, y)), "true"},
        {"shareRelationship(b, x)", show(shareRelationship(b, x)), "false"},
        {"countSharedRelationships(a, b)", show(countSharedRelationships(a, b)), "4"},
        {"sharedDigons(a, b)", appended([&](Relationships& o) { return sharedDigons(a, b, o); }), "2: D D2"},
        {"sharedDigons(a, c)", appended([&](Relationships& o) { return sharedDigons(a, c, o); }), "0: "},
        {"monogonsOfEntity(x)", appended([&](Relationships& o) { return monogonsOfEntity(x, o); }), "1: M"},
        {"sharedEdgeRelationships(a, c)", appended([&](Relationships& o) { return sharedEdgeRelationships(a, c, o); }),
         "2: T1 T2"},
        {"sharedEdgeRelationships(b, a)", appended([&](Relationships& o) { return sharedEdgeRelationships(b, a, o); }),
         "4: T1 D T2 D2"},
        {"neighbourInRelationship(a, M)", show(neighbourInRelationship(a, M)), "true"},
        {"neighbourInRelationship(b, M)", show(neighbourInRelationship(b, M)), "false"},
        {"digonNeighbourInRelationship(a, T1)", show(digonNeighbourInRelationship(a, T1)), "true"},
        {"digonNeighbourInRelationship(c, D)", show(digonNeighbourInRelationship(c, D)), "false"},
        {"isClique(a b c)", show(isClique({a, b, c})), "true"},
        {"isClique(b x)", show(isClique({b, x})), "false"},
        {"isClique()", show(isClique({})), "true"},
        {"relationshipsIntersect(D, M)", show(relationshipsIntersect(D, M)), "false"},
        {"relationshipsIntersect(Q, M)", show(relationshipsIntersect(Q, M)), "true"},
        {"sharedEntities(Q, T1)", show(sharedEntities(Q, T1)), "a c"},
        {"sharedEntities(T2, D)", show(sharedEntities(T2, D)), "a b"},
        {"relationshipInRelationship(D, T1)", show(relationshipInRelationship(D, T1)), "true"},
        {"relationshipInRelationship(T1, D)", show(relationshipInRelationship(T1, D)), "false"},
        {"relationshipInList(D, b y a)", show(relationshipInList(D, {b, y, a})), "true"},
        {"relationshipInList(Q, a x c)", show(relationshipInList(Q, {a, x, c})), "false"},
        {"entitiesInRelationship(Q, y a)", show(entitiesInRelationship(Q, {y, a})), "true"},
        {"entitiesInRelationship(T1, )", show(entitiesInRelationship(T1, {})), "true"},
        {"sameEntitySet(T1, T2)", show(sameEntitySet(T1, T2)), "true"},
        {"sameEntitySet(T1, D)", show(sameEntitySet(T1, D)), "false"},
        {"sameEntitySet(D, D2)", show(sameEntitySet(D, D2)), "true"},
        {"entitiesOfRelationships(D Q M)", show(entitiesOfRelationships({D, Q, M})), "a b x c y"},
        {"commonRelationships(a b)", show(commonRelationships({a, b})), "T1 D T2 D2"},
        {"commonRelationships(c a x)", show(commonRelationships({c, a, x})), "Q"},
        {"commonRelationships()", show(commonRelationships({})), ""},
        {"sharedEdgesAtEntity(T1, a)", show(sharedEdgesAtEntity(T1, a)), "a-b a-c b-a"},
        {"edgeAdjacentRelationships(T1, a)", show(edgeAdjacentRelationships(T1, a)), "D D2 Q"},
        {"edgeAdjacentRelationships(D, a)", show(edgeAdjacentRelationships(D, a)), "T1 D T2 D2"},
        {"edgeAdjacentRelationships(D, x)", show(edgeAdjacentRelationships(D, x)), ""},
        {"maxCardinalityAbove2(all)", show(maxCardinalityAbove2(all)), "4"},
        {"minCardinalityAbove2(all)", show(minCardinalityAbove2(all)), "3"},
        {"maxCardinalityAbove2(D M)", show(maxCardinalityAbove2({D, M}) == INT_MIN), "true"},
        {"minCardinalityAbove2(D M)", show(minCardinalityAbove2({D, M}) == INT_MAX), "true"},
        {"relationshipsOfCardinality(all, 2)", show(relationshipsOfCardinality(all, 2)), "D D2"},
        {"rankByIndex(D2, D2 D)", show(rankByIndex(D2, {D2, D})), "1"},
        {"rankByIndex(T1, D)", show(rankByIndex(T1, {D})), "-1"},
        {"rankByIndex(T1, )", show(rankByIndex(T1, {})), "-1"},
        {"rankAmongNonDigons(T2, all)", show(rankAmongNonDigons(T2, all)), "2"},
        {"rankAmongNonDigons(D, all)", show(rankAmongNonDigons(D, all)), "4"},
        {"rankAmongNonDigons(M, T1 D)", show(rankAmongNonDigons(M, {T1, D})), "1"},
        {"T1 identical siblings", show(T1->getIdenticalSiblings()), "T2"},
        {"D identical siblings", show(D->getIdenticalSiblings()), "D2"},
        {"D2 first of its siblings", show(D2->isFirstOfIdenticalSiblings()), "false"},
        {"Q has identical sibling", show(Q->hasIdenticalSibling()), "false"},
        {"indexOfElement(c, a b c)", show(indexOfElement(c, Entities{a, b, c})), "2"},
        {"indexOfElement(x, a b)", show(indexOfElement(x, Entities{a, b})), "-1"},
        {"indexOfElement(x, )", show(indexOfElement(x, Entities{})), "-1"},
        {"indexOfElement(untyped)", show(indexOfElement(static_cast<void*>(b), std::vector<void*>{a, b})), "1"},
        {"indexOrZero(x, a b)", show(indexOrZero(x, Entities{a, b})), "0"},
        {"indexOrZero(b, a b)", show(indexOrZero(b, Entities{a, b})), "1"},
        {"sameElements(x x, x y)", show(sameElements(Entities{x, x}, Entities{x, y})), "true"},
        {"sameElements(x y, y x)", show(sameElements(Entities{x, y}, Entities{y, x})), "true"},
        {"sameElements(x, x y)", show(sameElements(Entities{x}, Entities{x, y})), "false"},
        {"isSubsetOf(, a)", show(isSubsetOf(Entities{}, Entities{a})), "true"},
        {"isSubsetOf(a b, a)", show(isSubsetOf(Entities{a, b}, Entities{a})), "false"},
        {"isSubsetOf(b, a b)", show(isSubsetOf(Entities{b}, Entities{a, b})), "true"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.actual, row.expected) << row.query;

    // The incidence data is consistent: no query complained.
    EXPECT_TRUE(log().lines.empty()) << log().dump();

    // Input is deliberately out of order; sorting by creation index gives T1 (0), D (1), M (4), D2
    // (5).
    Relationships sorted{D2, T1, M, D};
    sortElementsByIndex(sorted);
    EXPECT_EQ(show(sorted), "T1 D M D2");
}

TEST(Topology, SidesOfLargeRelationshipsAreFoundAsBySearching)
{
    // Relationships of 40 and 60 members in shuffled orders over 70 entities, some sharing runs
    // of consecutive members, and small ones among them: the sharers of every pair of entities
    // as a search of each relationship finds them, whichever relationship's sides are asked.
    std::mt19937 gen(3);
    // Built empty and filled in the loop: 70 entities at 0.3-radian steps round the unit circle.
    ElementSet set;
    for (int i = 0; i < 70; ++i)
        set.addEntity({std::cos(i * 0.3), std::sin(i * 0.3), 0});
    std::vector<int> all(70);
    std::iota(all.begin(), all.end(), 0);
    // Six relationships, alternating 40 and 60 members drawn from one seeded shuffle, so every run
    // sees the same sets.
    for (int k = 0; k < 6; ++k) {
        std::vector<int> members = all;
        std::shuffle(members.begin(), members.end(), gen);
        members.resize(k % 2 == 0 ? 40 : 60);
        // Part of the order of the one before, so that sides are shared.
        if (k > 0) {
            const std::vector<int> before = set.r(k - 1)->getEntityIndices();
            // The first 15 members repeat the previous relationship's first 15 in the same order,
            // so the two share 14 sides running the same way.
            std::copy(before.begin(), before.begin() + 15, members.begin());
            // The tail is sorted and deduplicated, then any entity already among the copied 15 is
            // removed so no entity appears twice. As a result a relationship can end up shorter
            // than 40 or 60.
            std::sort(members.begin() + 15, members.end());
            members.erase(std::unique(members.begin() + 15, members.end()), members.end());
            members.erase(std::remove_if(members.begin() + 15, members.end(),
                                         [&](int m) { return std::count(before.begin(), before.begin() + 15, m) > 0; }),
                          members.end());
        }
        set.addRelationship(members);
    }
    // A triangle and a digon sit among the large ones, so both small and large relationships are
    // looked up.
    set.addRelationship({0, 1, 2});
    set.addRelationship({5, 6});
    // indicesOfElements compares by index lists, so the lookup must match the plain search in
    // order as well as in content.
    auto expectSame = [](Entity* a, Entity* b, ConsecutiveMembers& consecutive) {
        Relationships searched, looked;
        sharedEdgeRelationships(a, b, searched);
        sharedEdgeRelationships(a, b, looked, consecutive);
        EXPECT_EQ(indicesOfElements(looked), indicesOfElements(searched)) << a->getIndex() << " " << b->getIndex();
    };
    // A default ConsecutiveMembers is asked about all 70 × 70 ordered pairs, including each entity
    // paired with itself and pairs that share no side.
    ConsecutiveMembers any;
    for (Entity* a : set.entities)
        for (Entity* b : set.entities)
            expectSame(a, b, any);
    // Asked about the sides of one relationship, in the order they are drawn.
    for (const Relationship* own : set.relationships) {
        // Built for one relationship and asked only about that relationship's own sides, k to k+1,
        // with the last member wrapping to index 0.
        ConsecutiveMembers consecutive(own);
        const size_t n = own->entities.size();
        for (size_t k = 0; k < n; ++k)
            expectSame(own->entities[k], own->entities[(k + 1) % n], consecutive);
    }
}

TEST(Topology, InconsistentIncidenceIsReported)
{
    ElementSet set{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    Relationship* t = set.addRelationship({0, 1, 2});
    Relationship* d = set.addRelationship({0, 1});

    // d has no member e(2), so the query finds no sides and writes the incidence complaint to the
    // log.
    EXPECT_TRUE(sharedEdgesAtEntity(d, set.e(2)).empty());
    EXPECT_TRUE(log().contains("entity is not incident to relationship"));

    // Entity 1 forgets the triangle: the triangle's side 0-1 now lacks its own relationship.
    set.e(1)->removeRelationship(t);
    // Cleared so that the check below sees only what edgeAdjacentRelationships logs.
    log().clear();
    edgeAdjacentRelationships(t, set.e(1));
    EXPECT_TRUE(log().contains("[ERROR!]wrong algorithm")) << log().dump();
}

TEST(Topology, ComparatorsAreStrictWeakOrderingsEvenWithNaN)
{
    ElementSet set;
    // Seven keys, including two NaNs and a repeated 2.0, so ties and unordered values both occur.
    const double keys[] = {2.0, NAN, -1.0, 2.0, 0.5, NAN, 7.0};
    for (double k : keys) {
        // A bare relationship with no entities; only its entangleCoefficient is set and compared.
        Relationship* r = set.adopt(new Relationship());
        r->entangleCoefficient = k;
    }
    const Relationships rs = set.relationships;

    for (bool ascending : {true, false}) {
        // The global direction switch, read by both comparators below.
        sortAscending = ascending;
        // Unary plus turns each captureless lambda into a function pointer, so both share one type
        // in the initializer list.
        for (auto less : {+[](const Relationship* p, const Relationship* q) {
                              return compareRelationshipByEntangleCoefficient(p, q);
                          },
                          +[](const Relationship* p, const Relationship* q) {
                              return compareRelationshipByType(p, q, 4, sortAscending);
                          }}) {
            // Checks irreflexivity, asymmetry, transitivity and transitivity of incomparability
            // over all 343 triples of the seven relationships.
            for (const Relationship* p : rs) {
                EXPECT_FALSE(less(p, p));
                for (const Relationship* q : rs) {
                    EXPECT_FALSE(less(p, q) && less(q, p));
                    for (const Relationship* r : rs) {
                        if (less(p, q) && less(q, r)) {
                            EXPECT_TRUE(less(p, r));
                        }
                        // Incomparability is transitive.
                        bool pq = !less(p, q) && !less(q, p);
                        bool qr = !less(q, r) && !less(r, q);
                        if (pq && qr) {
                            EXPECT_TRUE(!less(p, r) && !less(r, p));
                        }
                    }
                }
            }
            Relationships sorted = rs;
            // std::sort is only well-defined with a strict weak ordering, which is why the checks
            // above run first.
            std::sort(sorted.begin(), sorted.end(), less);
            std::vector<double> got;
            for (const Relationship* r : sorted)
                got.push_back(r->entangleCoefficient);
            // Ascending gives -1, 0.5, 2, 2, 7 at 0 to 4, then the two NaNs. Descending puts the
            // NaNs first, then 7 at 2, down to -1 at 6. Both comparators are expected to give
            // these positions.
            if (ascending) {
                EXPECT_EQ(got[0], -1.0);
                EXPECT_EQ(got[4], 7.0);
                EXPECT_TRUE(std::isnan(got[6]));
            } else {
                EXPECT_TRUE(std::isnan(got[0]));
                EXPECT_EQ(got[2], 7.0);
                EXPECT_EQ(got[6], -1.0);
            }
        }
    }
}

TEST(Topology, AttributeComparatorsFollowTheDirectionSwitch)
{
    // Triangle small covers 0.5 square units, square big covers 9, and mono has the single entity
    // 6.
    ElementSet set{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {3, 0, 0}, {3, 3, 0}, {0, 3, 0}, {9, 9, 0}};
    Relationship* small = set.addRelationship({0, 1, 2});
    Relationship* big = set.addRelationship({0, 3, 4, 5});
    Relationship* mono = set.addRelationship({6});
    // hub belongs to both small and big, while leaf belongs only to mono.
    Entity* hub = set.e(0);
    Entity* leaf = set.e(6);

    struct Case
    {
        const char* name;
        bool (*less)(const Relationship*, const Relationship*);
        const Relationship* low;
        const Relationship* high;
    };
    // In each case low should come first when sortAscending is true. For sum entity degree, mono
    // sums 1, while big sums 2 for the hub plus 1 for each of its three other entities, giving 5.
    const Case cases[] = {
        {"degree", compareRelationshipByDegree, mono, small},
        {"area", compareRelationshipByArea, small, big},
        {"card", compareRelationshipByCard, small, big},
        {"sum entity degree", compareRelationshipBySumEntityDegree, mono, big},
    };
    for (const Case& c : cases) {
        sortAscending = true;
        EXPECT_TRUE(c.less(c.low, c.high)) << c.name;
        EXPECT_FALSE(c.less(c.high, c.low)) << c.name;
        sortAscending = false;
        EXPECT_TRUE(c.less(c.high, c.low)) << c.name;
        EXPECT_FALSE(c.less(c.low, c.high)) << c.name;
        // A relationship compared with itself must be false, so that sorting stays well-defined.
        EXPECT_FALSE(c.less(c.low, c.low)) << c.name;
    }
    sortAscending = true;
    // leaf is in one relationship and hub in two, so leaf comes first in ascending order for both
    // entity comparators.
    EXPECT_TRUE(compareEntityByCard(leaf, hub));
    EXPECT_TRUE(compareEntityByDegree(leaf, hub));
    sortAscending = false;
    EXPECT_TRUE(compareEntityByCard(hub, leaf));
    EXPECT_TRUE(compareEntityByDegree(hub, leaf));
    // sortAscending is still false here, yet index order holds: small was created before big.
    EXPECT_TRUE(compareElementByIndex(small, big));

    // The type comparator has its own direction; an unknown type compares cardinalities.
    EXPECT_TRUE(compareRelationshipByType(small, big, 1, true));
    EXPECT_TRUE(compareRelationshipByType(big, small, 1, false));
    // The two calls with a valid type must not have logged anything.
    EXPECT_TRUE(log().lines.empty());
    // Type 9 is not a known type, so cardinality decides: mono has 1 member and small has 3. Each
    // of these two calls logs the error once, giving the two lines counted below.
    EXPECT_TRUE(compareRelationshipByType(mono, small, 9, true));
    EXPECT_FALSE(compareRelationshipByType(mono, small, 9, false));
    EXPECT_EQ(log().lines.size(), 2u);
    EXPECT_TRUE(log().contains("[ERROR!]invalid compare type, card is used to sort"));
}
