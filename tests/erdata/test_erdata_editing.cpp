/*
 * Tests the editing commands of ERData: deleting, merging relationships, collapsing entities,
 * dividing relationships or removing members from them, bulk removals, and clearing state that is
 * stored by index. Each test builds a set with makeData from points and from lists of entity
 * positions, one list per relationship. Many tests also build a dual through buildDual. Each then
 * runs one edit and checks counts, labels, list order and the lines in the shared test log.
 * expectConsistent, expectLinksReturn and expectDualOf check that, after the edit, the links
 * inside a set and the counterpart links between prime and dual still agree.
 */
#include "DataFixtures.h"
#include "DataInvariants.h"
#include "FailingAllocation.h"
#include "Fixtures.h"
#include "TestSupport.h"

#include "elements/Entity.h"
#include "elements/Graph.h"
#include "elements/Relationship.h"
#include "elements/Topology.h"
#include "erdata/ERData.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>

using kova::test::log;
using kova::test::makeData;

using Entities = std::vector<Entity*>;
using Relationships = std::vector<Relationship*>;

namespace {

// Keeps the order of the list, so comparing the result checks both which elements are present and
// where each one sits.
template <typename T>
std::vector<std::string> labelsOf(const std::vector<T*>& list)
{
    // Each label is pushed in list order, so an empty list gives an empty vector.
    std::vector<std::string> out;
    for (const T* e : list)
        out.push_back(e->label);
    return out;
}

// A set of pointers drops order and repeats. It is used where member order is not asserted, and by
// comparing sizes it can detect an entity that is held twice.
template <typename T>
std::set<const T*> asSet(const std::vector<T*>& list)
{
    return std::set<const T*>(list.begin(), list.end());
}

// Indices equal positions, and membership, neighbours, adjacency and dual links agree with
// each other and stay inside the set.
void expectConsistent(const ERData& data)
{
    // linkFaults returns a text report. Comparing it with EXPECT_EQ makes a failing check print
    // the faults that were found.
    EXPECT_EQ(kova::test::linkFaults(data), "");
}

// Every counterpart link of `a` goes into `b` and is returned.
void expectLinksReturn(const ERData& a, const ERData& b)
{
    // Elements without a counterpart are skipped, so elements that were unlinked on purpose pass.
    // Each counterpart that does exist must lie in b and point back to the same element.
    for (const Relationship* r : a.relationshipList)
        if (const Entity* d = r->getDualElement()) {
            EXPECT_TRUE(containsPointer(d, b.entityList)) << r->label;
            EXPECT_EQ(d->getDualElement(), r) << r->label;
        }
    for (const Entity* e : a.entityList)
        if (const Relationship* d = e->getDualElement()) {
            EXPECT_TRUE(containsPointer(d, b.relationshipList)) << e->label;
            EXPECT_EQ(d->getDualElement(), e) << e->label;
        }
}

// `dual` is still the dual of `prime`: each element's counterpart is incident to the
// counterparts of the element's relationships (members), and the links go both ways.
void expectDualOf(const ERData& prime, const ERData& dual)
{
    // Counts cross over: each prime relationship has one dual entity, and each prime entity has
    // one dual relationship.
    EXPECT_EQ(dual.entityCount(), prime.relationshipCount());
    EXPECT_EQ(dual.relationshipCount(), prime.entityCount());
    // For each prime entity, the members of its dual relationship must be exactly the counterparts
    // of the entity's relationships. Order is ignored. ASSERT_NE leaves the helper as soon as a
    // counterpart is missing.
    for (const Entity* e : prime.entityList) {
        const Relationship* d = e->getDualElement();
        ASSERT_NE(d, nullptr) << e->label;
        std::set<const Entity*> expected;
        for (const Relationship* r : e->relationships)
            expected.insert(r->getDualElement());
        EXPECT_EQ(asSet(d->entities), expected) << e->label;
    }
    expectLinksReturn(prime, dual);
    expectLinksReturn(dual, prime);
}

// The dual data of a prime set, owned by the test.
std::unique_ptr<ERData> buildDual(ERData& prime)
{
    // The bounding box is computed before buildDualData is called. The returned pointer is wrapped
    // so the test owns the dual and frees it when it leaves scope.
    prime.computeBoundingBox(false, false);
    return std::unique_ptr<ERData>(prime.buildDualData());
}

// The relationship over exactly these entities.
Relationship* withMembers(const ERData& data, const Entities& members)
{
    // Linear scan that returns the first match. ADD_FAILURE records a failure without stopping,
    // and nullptr is returned, so callers must ASSERT before they use the result.
    for (Relationship* r : data.relationshipList)
        if (r->hasSameEntities(members))
            return r;
    ADD_FAILURE() << "no relationship with these members";
    return nullptr;
}

Relationship* relationshipLabelled(const ERData& data, const std::string& label)
{
    // EXPECT_NE only records the miss. A null result is still returned, so callers check it before
    // dereferencing.
    Relationship* r = data.findRelationshipByLabel(label);
    EXPECT_NE(r, nullptr) << label;
    return r;
}

// Points whose angles around their centroid rise with the index, so a re-sort by angle
// keeps index order.
std::vector<Point3> fan(int n)
{
    std::vector<Point3> out;
    for (int i = 0; i < n; ++i) {
        // Angles step evenly from just above -π to just below π. For n = 4 they are -3π/4, -π/4,
        // π/4 and 3π/4. The half-step offset keeps every point off ±π, where sorting by angle
        // would wrap around. For n ≥ 2 the points are spread evenly around the unit circle, so
        // their centroid is the origin.
        const double angle = -M_PI + (i + 0.5) * 2.0 * M_PI / n;
        out.push_back({std::cos(angle), std::sin(angle), 0.0});
    }
    return out;
}

} // namespace

// --- deletion -------------------------------------------------------------------------------------

TEST(ERDataEditing, DeletingAnEntityDeletesItsRelationshipsAndUnlinksItsCounterparts)
{
    // The hub A0 belongs to P0, P1 and P2. Only P3 {1,2} avoids it, so deleting the hub must leave
    // P3 alone.
    auto prime = makeData(fan(5), {{0, 1}, {0, 2, 3}, {0, 4}, {1, 2}});
    auto dual = buildDual(*prime);
    Entity* hub = prime->entityList[0];
    Relationship* hubDual = hub->getDualElement();
    // These are the dual entities at positions 0 to 2, which the test takes as the counterparts of
    // P0 to P2, the relationships that die with the hub.
    const Entities deletedDuals{dual->entityList[0], dual->entityList[1], dual->entityList[2]};

    ASSERT_TRUE(prime->deleteEntity(hub));

    EXPECT_EQ(labelsOf(prime->relationshipList), (std::vector<std::string>{"P3"}));
    EXPECT_EQ(prime->entityCount(), 4);
    expectConsistent(*prime);
    // The partner keeps its elements; those that stood for deleted ones lose their link.
    EXPECT_EQ(dual->entityCount(), 4);
    EXPECT_EQ(dual->relationshipCount(), 5);
    EXPECT_EQ(hubDual->getDualElement(), nullptr);
    for (const Entity* d : deletedDuals)
        EXPECT_EQ(d->getDualElement(), nullptr);
    expectLinksReturn(*prime, *dual);
    expectLinksReturn(*dual, *prime);
}

TEST(ERDataEditing, DeletingWhatIsNotInTheSetChangesNothing)
{
    auto data = makeData(fan(3), {{0, 1, 2}});
    auto other = makeData(fan(2), {{0, 1}});
    // An element of another set, a null pointer and an empty list are each refused with false.
    EXPECT_FALSE(data->deleteRelationship(other->relationshipList[0]));
    EXPECT_FALSE(data->deleteEntity(other->entityList[0]));
    EXPECT_FALSE(data->deleteRelationship(nullptr));
    EXPECT_FALSE(data->deleteEntity(nullptr));
    // An empty relationship list is refused silently, while an empty entity list logs an error.
    // The expected text matches the logged message character for character.
    EXPECT_FALSE(data->deleteRelationships({}));
    EXPECT_TRUE(log().lines.empty());
    EXPECT_FALSE(data->deleteEntities({}));
    EXPECT_EQ(log().lines.back().text, "[ERROR!]Please select at lease one enity to delete.");
    EXPECT_EQ(data->entityCount(), 3);
    EXPECT_EQ(data->relationshipCount(), 1);
    // The foreign relationship keeps both of its members, so the refused call did not touch the
    // other set.
    EXPECT_EQ(other->relationshipList[0]->getCardinality(), 2);

    // Deleting all relationships first and then all entities must leave the set empty.
    EXPECT_TRUE(data->deleteRelationships(data->relationships()));
    EXPECT_TRUE(data->deleteEntities(data->entities()));
    EXPECT_EQ(data->entityCount() + data->relationshipCount(), 0);
}

TEST(ERDataEditing, DeletingAnEntityHeldByARelationshipOfAnotherSetEnds)
{
    auto data = makeData(fan(3), {{0, 1}});
    Entity* e = data->entityList[0];
    Entity* third = data->entityList[2];
    // Registered with e and another entity but owned by nobody in the set.
    auto stray = std::make_unique<Relationship>(Entities{e, third});
    // stray is not in relationshipList, so deleting e reaches a relationship that the set does not
    // own.
    stray->setLabel("stray");

    ASSERT_TRUE(data->deleteEntity(e));

    EXPECT_TRUE(log().contains("[Warning!]relationship stray is not in this data set"));
    // Instead of being deleted, stray only loses e and keeps the third entity. The set's own P0
    // {0,1} is removed.
    EXPECT_EQ(stray->entities, (Entities{third}));
    EXPECT_EQ(data->relationshipCount(), 0);
    EXPECT_EQ(data->entityCount(), 2);
    for (const Entity* f : data->entityList)
        EXPECT_TRUE(f->neighbors.empty());
    // stray is detached before its unique_ptr frees it at the end of scope.
    stray->detach();
}

// Deleting a relationship of many members takes what its members' leaving needs before the
// first of them leaves: with any one allocation failing, the set is as it was or the deletion
// went through, never half of it.
TEST(ERDataEditing, DeletingALargeRelationshipIsWholeOrNothingWhenMemoryRunsOut)
{
    // members is the size of the large relationship at position 0, and others lists further
    // relationships by entity position.
    struct Case
    {
        const char* name;
        int members;
        std::vector<std::vector<int>> others;
    };
    // A chain of 40 digons {i, i+1} for i from 0 to 39, reaching entity 40, which lies outside the
    // 40 members.
    std::vector<std::vector<int>> chained;
    for (int i = 0; i < 40; ++i)
        chained.push_back({i, i + 1});
    const std::vector<Case> cases = {
        {"alone", 20, {}},
        {"beside a triangle and digons on its members", 20, {{0, 1, 2}, {5, 20}, {7, 8}, {9, 21}}},
        {"each member in two digons", 40, chained},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<int>> lists(1);
        for (int i = 0; i < c.members; ++i)
            lists[0].push_back(i);
        lists.insert(lists.end(), c.others.begin(), c.others.end());
        std::unique_ptr<ERData> data;
        // fan(members + 2) leaves two entities outside the large relationship. In the second case,
        // with 20 members, {5,20} and {9,21} each join a member to one of those outsiders.
        auto fresh = [&] { data = makeData(fan(c.members + 2), lists); };
        auto state = [&] { return kova::test::describeLinks(data->entityList, data->relationshipList); };
        fresh();
        // Snapshots taken from a normal run: the state before the deletion and the state after it
        // completes. Each run with a failed allocation must end in one of these two.
        const std::string before = state();
        ASSERT_TRUE(data->deleteRelationship(data->relationshipList[0]));
        expectConsistent(*data);
        const std::string after = state();

        // failEachAllocation takes a reset, an action and a check. The returned count must be
        // above zero, so at least one allocation actually failed during the deletion.
        const long failures = kova::test::failEachAllocation(
            fresh,
            [&] {
                // bad_alloc is swallowed so that the check can inspect whatever state the failed
                // deletion left behind.
                try {
                    data->deleteRelationship(data->relationshipList[0]);
                } catch (const std::bad_alloc&) {
                }
            },
            [&] {
                const std::string now = state();
                EXPECT_TRUE(now == before || now == after) << now;
                expectConsistent(*data);
            });
        EXPECT_GT(failures, 0);
    }
}

// --- merging and collapsing -------------------------------------------------------------------------

TEST(ERDataEditing, MergingTwoTrianglesJoinsMembersAndLabels)
{
    // The two triangles share A2, and the digon {0,4} does not take part in the merge.
    auto data = makeData(fan(6), {{0, 1, 2}, {2, 3, 4}, {0, 4}});
    Relationship* digon = data->relationshipList[2];

    Relationship* merged = data->mergeRelationships({}, {data->relationshipList[0], data->relationshipList[1]}, "",
                                                    nullptr);
    ASSERT_NE(merged, nullptr);
    // With no label given, the merged label joins the source labels with '-'.
    EXPECT_EQ(merged->label, "P0-P1");
    EXPECT_EQ(labelsOf(merged->entities), (std::vector<std::string>{"A0", "A1", "A2", "A3", "A4"}));
    EXPECT_TRUE(log().contains("To merged to:P0-P1"));
    // Appended, then each deletion moved the last relationship into the freed place.
    EXPECT_EQ(data->relationshipList, (Relationships{merged, digon}));
    expectConsistent(*data);

    // Extra entities come first; members already listed are not repeated.
    Entity* extra = data->entityList[5];
    // A0 is both an extra entity and a member of the digon {0,4}. The result therefore has three
    // members, A5, A0 and A4, and cardinality 3 shows that A0 was not added twice.
    Relationship* withExtra = data->mergeRelationships({extra, data->entityList[0]}, {digon}, "given", nullptr);
    ASSERT_NE(withExtra, nullptr);
    EXPECT_EQ(withExtra->label, "given");
    EXPECT_EQ(asSet(withExtra->entities), (std::set<const Entity*>{extra, data->entityList[0], data->entityList[4]}));
    EXPECT_EQ(withExtra->getCardinality(), 3);
    expectConsistent(*data);
}

TEST(ERDataEditing, MergedLabelsLongerThanAHundredCharactersAreCut)
{
    struct Case
    {
        std::vector<std::string> labels;
        std::string given;
        std::string expected;
    };
    const std::string nine(9, 'x');
    const std::string ten = "abcdefghij";
    // ten + 9 × ("-" + nine) is 10 + 9 × 10 = 100 characters, the longest length that is kept
    // whole.
    const std::string nineJoined = [&] {
        std::string s = ten;
        for (int i = 0; i < 9; ++i)
            s += "-" + nine;
        return s;
    }();
    // The second case makes the first label eleven characters long, so the joined label reaches
    // 101 characters and is cut to its first ten plus "_merged...".
    const Case cases[] = {
        // 10 + 9 x (1 + 9) = 100 characters: kept whole.
        {{ten, nine, nine, nine, nine, nine, nine, nine, nine, nine}, "", nineJoined},
        // 101 characters: the first ten and a mark.
        {{ten + "k", nine, nine, nine, nine, nine, nine, nine, nine, nine}, "", ten + "_merged..."},
        // A label that is given is never cut.
        {{"a", "b"}, std::string(150, 'g'), std::string(150, 'g')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        std::vector<std::vector<int>> monogons;
        // Each label gets a monogon on an entity of its own. The merge takes the relationships in
        // list order, so the labels are joined in the order of c.labels.
        for (size_t i = 0; i < c.labels.size(); ++i)
            monogons.push_back({static_cast<int>(i)});
        auto data = makeData(fan(static_cast<int>(c.labels.size())), monogons);
        for (size_t i = 0; i < c.labels.size(); ++i)
            data->relationshipList[i]->setLabel(c.labels[i]);

        Relationship* merged = data->mergeRelationships({}, data->relationships(), c.given, nullptr);
        ASSERT_NE(merged, nullptr);
        EXPECT_EQ(merged->label, c.expected);
        EXPECT_EQ(data->relationshipCount(), 1);
    }
    // The cut label, ten characters plus the mark, is 20 characters long.
    EXPECT_EQ((ten + "_merged...").size(), 20u);
}

TEST(ERDataEditing, MergingWithADualCollapsesTheDualEntitiesIntoOne)
{
    // Three triangles meet in pairs at A0, A2 and A4 and together cover A0 to A5. The digon {1,3}
    // stays outside the merge.
    auto prime = makeData(fan(6), {{0, 1, 2}, {2, 3, 4}, {4, 5, 0}, {1, 3}});
    auto dual = buildDual(*prime);
    const Relationships mergedOnes{prime->relationshipList[0], prime->relationshipList[1], prime->relationshipList[2]};

    Relationship* merged = prime->mergeRelationships({}, mergedOnes, "", nullptr);
    ASSERT_NE(merged, nullptr);

    // Three relationships became one, on both sides.
    EXPECT_EQ(prime->relationshipCount(), 2);
    // The three dual entities of the merged triangles are replaced by the single entity
    // `collapsed`. 6 − 3 + 1 would give 4, but the count is 2 because the dual started with 4
    // entities: one per prime relationship.
    EXPECT_EQ(dual->entityCount(), 2);
    Entity* collapsed = merged->getDualElement();
    ASSERT_NE(collapsed, nullptr);
    EXPECT_EQ(collapsed->getDualElement(), merged);
    EXPECT_EQ(collapsed->label, "P0-P1-P2");
    EXPECT_TRUE(log().contains("To collapse to:P0-P1-P2"));

    // Every relationship of the dual that held a collapsed entity now ends in the new one.
    expectDualOf(*prime, *dual);
    // Every prime entity belonged to a merged triangle, so its dual relationship must now end with
    // the collapsed entity, which was added as its last member.
    for (const Entity* e : prime->entityList)
        EXPECT_EQ(e->getDualElement()->entities.back(), collapsed) << e->label;
    expectConsistent(*prime);
    expectConsistent(*dual);
    // No line containing "bad" is logged, so the dual was updated without reaching the error that
    // is checked for in the test on incomplete dual links.
    EXPECT_FALSE(log().contains("bad"));
}

TEST(ERDataEditing, CollapsingWithADualMergesTheDualRelationships)
{
    // Collapsing A1 and A3 turns P1 {1,3} into a monogon. P0 {0,1,2}, P2 {3,4} and the monogon P3
    // {2} are rewired onto the new entity. Five entities become four.
    auto prime = makeData(fan(5), {{0, 1, 2}, {1, 3}, {3, 4}, {2}});
    auto dual = buildDual(*prime);
    const Entities collapsedOnes{prime->entityList[1], prime->entityList[3]};

    Entity* collapsed = prime->collapseEntities(collapsedOnes, "", nullptr);
    ASSERT_NE(collapsed, nullptr);

    EXPECT_EQ(prime->entityCount(), 4);
    Relationship* merged = collapsed->getDualElement();
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->getDualElement(), collapsed);
    // On the dual side, the relationships for A1 and A3 are merged, and the result takes their
    // joined labels.
    EXPECT_EQ(merged->label, "A1-A3");
    // The digon between the collapsed pair is a monogon now; labels survive the replacement.
    EXPECT_EQ(relationshipLabelled(*prime, "P1")->entities, (Entities{collapsed}));
    expectDualOf(*prime, *dual);
    expectConsistent(*prime);
    expectConsistent(*dual);
    EXPECT_FALSE(log().contains("bad"));
}

// After each relationship a merge deletes, the monogons adjacent to the relationships adjacent
// to it turn, and every monogon of the set when none of those is left. A monogon reaches the
// other monogons of its entity but not itself: when the merged relationship is a monogon and
// the deleted one's only adjacent relationship, nothing is left and every monogon turns.
TEST(ERDataEditing, MergesTurnTheMonogonsNearbyOrEveryMonogonWhenNoneIsLeft)
{
    // dual picks whether the monogons are checked in the prime or in a dual built from it. The
    // edit itself always runs on the prime.
    struct Case
    {
        const char* name;
        std::vector<Point3> points;
        std::vector<std::vector<int>> relationships;
        bool dual;
        std::function<void(ERData& prime)> edit;
        // Labels of monogons of the set the merge ran on that keep the angle they were given.
        std::vector<std::string> keep;
    };
    // A0 sits at the origin, A1 at (3,0) and A2 at (4,1). With {1,2} as a digon, the direction
    // from A1 to A2 is (1,1), an angle of π/4.
    const std::vector<Point3> fixture = {{0, 0, 0}, {3, 0, 0}, {4, 1, 0}};
    const std::vector<Case> cases = {
        {"merging a lone monogon on its own", fixture, {{0}, {1}, {1, 2}}, false,
         [](ERData& d) { d.mergeRelationships({}, {d.relationshipList[0]}, "", nullptr); }, {}},
        {"Merge Enclosed around the two monogons of an entity", fixture, {{0}, {0}, {1}, {1, 2}}, false,
         [](ERData& d) { d.mergeRelationships({}, d.relationshipsWithin({d.entityList[0]}), "", nullptr); }, {}},
        {"Convert to Linear merging the monogons of an entity", {{0, 0, 0}, {3, 0, 0}}, {{0}, {0}, {1}}, false,
         [](ERData& d) { d.convertToLinear(1); }, {}},
        // The new monogon is one of three on the entity: it turns with the others; the monogon
        // of the other entity keeps its angle.
        {"merging one of three monogons with their entity", {{0, 0, 0}, {3, 0, 0}}, {{0}, {0}, {0}, {1}}, false,
         [](ERData& d) { d.mergeRelationships({d.entityList[0]}, {d.relationshipList[2]}, "", nullptr); }, {"P3"}},
        // The dual merges the lone monogon standing for the collapsed entity.
        {"a collapse seen on the dual side", {{0, 0, 0}, {3, 0, 0}, {4, 1, 0}, {5, 0, 0}}, {{0}, {1, 2}, {2, 3}},
         true, [](ERData& d) { d.collapseEntities({d.entityList[0]}, "", nullptr); }, {}},
        // Through the merged relationship, the monogon of its member turns; the one far away
        // keeps its angle.
        {"merging two digons beside a monogon", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 0}, {6, 5, 0}},
         {{0, 1}, {1, 2}, {0}, {3}, {3, 4}}, false,
         [](ERData& d) { d.mergeRelationships({}, {d.relationshipList[0], d.relationshipList[1]}, "", nullptr); },
         {"P3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto prime = makeData(c.points, c.relationships);
        // Relationships are refreshed before any dual is built, and the set being watched is
        // refreshed again before its rotations are overwritten.
        prime->refreshRelationships();
        std::unique_ptr<ERData> dual = c.dual ? buildDual(*prime) : nullptr;
        ERData& turning = dual ? *dual : *prime;
        turning.refreshRelationships();
        // As a run or Rotate leaves them.
        for (Relationship* m : turning.monogons())
            m->monogonRotation = 1.0f;
        c.edit(*prime);
        ASSERT_FALSE(turning.monogons().empty());
        for (const Relationship* m : turning.monogons()) {
            const bool kept = std::find(c.keep.begin(), c.keep.end(), m->label) != c.keep.end();
            // A turned monogon must equal its freshly computed inclination, converted to float. A
            // kept monogon must still hold the marker exactly.
            EXPECT_EQ(m->monogonRotation, kept ? 1.0f : static_cast<float>(m->computeMonogonInclination()))
                << m->label;
        }
        expectConsistent(*prime);
    }

    // The fixture's monogon beside the digon points away from it.
    auto data = makeData(fixture, {{0}, {1}, {1, 2}});
    data->relationshipList[1]->monogonRotation = 1.0f;
    data->mergeRelationships({}, {data->relationshipList[0]}, "", nullptr);
    data->refreshRelationships();
    // The digon leaves A1 at angle π/4, and the opposite direction is π/4 − π = −3π/4, so the
    // monogon points away from the digon.
    EXPECT_NEAR(relationshipLabelled(*data, "P1")->monogonRotation, -3.0 * M_PI / 4.0, 1e-6);

    // Three monogons of an entity without other relationships lie a third of a turn apart, by
    // index: the merged one, now third, is not left on the first.
    auto three = makeData({{0, 0, 0}}, {{0}, {0}, {0}});
    // Trace: [P0,P1,P2] gets M appended, giving [P0,P1,P2,M]. Deleting P2 moves M into slot 2.
    // Index k then gets rotation k × 2π/3, so the rotations are 0, 2π/3 and 4π/3.
    three->mergeRelationships({three->entityList[0]}, {three->relationshipList[2]}, "M", nullptr);
    ASSERT_EQ(three->relationshipList[2]->label, "M");
    EXPECT_NEAR(three->relationshipList[0]->monogonRotation, 0.0, 1e-6);
    EXPECT_NEAR(three->relationshipList[1]->monogonRotation, 2.0 * M_PI / 3.0, 1e-6);
    EXPECT_NEAR(three->relationshipList[2]->monogonRotation, 4.0 * M_PI / 3.0, 1e-6);
}

TEST(ERDataEditing, MergeAndCollapseWithIncompleteDualLinksStillEdit)
{
    // A chain of three digons. Next, P1's counterpart link is cleared in both directions, so the
    // dual side of the merge finds a missing link.
    auto prime = makeData(fan(4), {{0, 1}, {1, 2}, {2, 3}});
    auto dual = buildDual(*prime);
    prime->relationshipList[1]->getDualElement()->clearDualElement();
    prime->relationshipList[1]->clearDualElement();

    Relationship* merged = prime->mergeRelationships({}, {prime->relationshipList[0], prime->relationshipList[1]}, "",
                                                     nullptr);
    ASSERT_NE(merged, nullptr);
    EXPECT_TRUE(log().contains("[ERROR!]bad dual data, cannot update dual elements!"));
    // The merge still goes through in the prime. The merged relationship gets no counterpart, and
    // the dual keeps all three entities without collapsing any.
    EXPECT_EQ(merged->getDualElement(), nullptr);
    EXPECT_EQ(prime->relationshipCount(), 2);
    EXPECT_EQ(dual->entityCount(), 3);
    expectLinksReturn(*prime, *dual);
    expectLinksReturn(*dual, *prime);
}

TEST(ERDataEditing, MergeAndCollapseRefuseElementsOutsideTheSet)
{
    auto data = makeData(fan(3), {{0, 1}, {1, 2}});
    auto other = makeData(fan(2), {{0, 1}});
    Relationship* r = data->relationshipList[0];
    // In order, the calls use: an empty list, the same relationship twice, a relationship of
    // another set, and an extra entity of another set. Collapse is then refused for an empty list
    // and for a foreign entity.
    EXPECT_EQ(data->mergeRelationships({}, {}, "", nullptr), nullptr);
    EXPECT_EQ(data->mergeRelationships({}, {r, r}, "", nullptr), nullptr);
    EXPECT_EQ(data->mergeRelationships({}, {r, other->relationshipList[0]}, "", nullptr), nullptr);
    EXPECT_EQ(data->mergeRelationships({other->entityList[0]}, {r}, "", nullptr), nullptr);
    EXPECT_EQ(data->collapseEntities({}, "", nullptr), nullptr);
    EXPECT_EQ(data->collapseEntities({data->entityList[0], other->entityList[0]}, "", nullptr), nullptr);
    EXPECT_EQ(data->relationshipCount(), 2);
    EXPECT_EQ(data->entityCount(), 3);
    // Neither merge nor collapse logs its success line, so every refusal happened before any edit.
    EXPECT_FALSE(log().contains("To merged"));
    EXPECT_FALSE(log().contains("To collapse"));
}

TEST(ERDataEditing, CollapsingTheMembersOfADigonLeavesAMonogon)
{
    // A0 at (0,0) and A1 at (2,0) collapse to their midpoint (1,0). A2 at (5,5) stays.
    auto data = makeData({{0, 0, 0}, {2, 0, 0}, {5, 5, 0}}, {{0, 1}, {1, 2}});
    Entity* kept = data->entityList[2];

    Entity* collapsed = data->collapseEntities({data->entityList[0], data->entityList[1]}, "", nullptr);
    ASSERT_NE(collapsed, nullptr);

    EXPECT_EQ(collapsed->label, "A0-A1");
    EXPECT_EQ(collapsed->x, 1.0);
    EXPECT_EQ(collapsed->y, 0.0);
    // Appended, then moved into the first freed place.
    EXPECT_EQ(data->entityList, (Entities{collapsed, kept}));
    Relationship* monogon = relationshipLabelled(*data, "P0");
    Relationship* side = relationshipLabelled(*data, "P1");
    ASSERT_TRUE(monogon && side);
    EXPECT_EQ(monogon->entities, (Entities{collapsed}));
    // P1 loses A1 and gains the collapsed entity at its end, so its members read A2 and then C.
    EXPECT_EQ(side->entities, (Entities{kept, collapsed}));
    EXPECT_TRUE(log().contains("To collapse to:A0-A1"));
    // No dual was built, so the collapse logs that the counterparts are null.
    EXPECT_TRUE(log().contains("NULL dual elements"));
    expectConsistent(*data);
}

// --- replacing one relationship ---------------------------------------------------------------------

TEST(ERDataEditing, DividingARelationshipMovesItsDualToTheRemainingMembers)
{
    // Taking {e2,e3} out of the four-member relationship leaves {e0,e1}. The remaining part
    // inherits the counterpart, and the new part gets none.
    auto prime = makeData(fan(4), {{0, 1, 2, 3}});
    auto dual = buildDual(*prime);
    Relationship* whole = prime->relationshipList[0];
    Entity* d = whole->getDualElement();
    const Entities e = prime->entities();

    ASSERT_TRUE(prime->divideRelationship({e[2], e[3]}, whole));

    ASSERT_EQ(prime->relationshipCount(), 2);
    Relationship* ab = withMembers(*prime, {e[0], e[1]});
    Relationship* cd = withMembers(*prime, {e[2], e[3]});
    ASSERT_TRUE(ab && cd);
    EXPECT_EQ(cd->entities, (Entities{e[2], e[3]}));
    EXPECT_EQ(ab->label, "NULL");
    EXPECT_EQ(cd->label, "NULL");
    EXPECT_EQ(ab->getDualElement(), d);
    EXPECT_EQ(d->getDualElement(), ab);
    EXPECT_EQ(cd->getDualElement(), nullptr);
    expectConsistent(*prime);
}

TEST(ERDataEditing, DividingWhenTheRemainingMembersExistStillReplacesTheRelationship)
{
    // The remaining members {e0,e1} already form P1, so that part cannot be created: an error is
    // logged and the existing P1 is kept.
    auto prime = makeData(fan(4), {{0, 1, 2, 3}, {0, 1}});
    auto dual = buildDual(*prime);
    Relationship* whole = prime->relationshipList[0];
    Relationship* existing = prime->relationshipList[1];
    Entity* d = whole->getDualElement();
    const Entities e = prime->entities();

    // The relationship is gone, so the caller must hear true and drop its selection.
    ASSERT_TRUE(prime->divideRelationship({e[2], e[3]}, whole));

    EXPECT_TRUE(log().contains("[ERROR!]Fail to create new relationship"));
    ASSERT_EQ(prime->relationshipCount(), 2);
    EXPECT_TRUE(containsPointer(existing, prime->relationshipList));
    EXPECT_NE(withMembers(*prime, {e[2], e[3]}), nullptr);
    // The whole relationship is gone and nothing took over its counterpart, so the dual entity is
    // left without a link.
    EXPECT_EQ(d->getDualElement(), nullptr);
    expectConsistent(*prime);
}

TEST(ERDataEditing, SubsetsThatDivideNothingChangeNothing)
{
    using Edit = std::function<bool(ERData&, Entities, Relationship*)>;
    // Each case runs through both divide and remove, since both take a subset of the members of a
    // relationship.
    const std::pair<const char*, Edit> edits[] = {
        {"divide", [](ERData& d, Entities s, Relationship* r) { return d.divideRelationship(s, r); }},
        {"remove", [](ERData& d, Entities s, Relationship* r) { return d.removeEntitiesFromRelationship(s, r); }},
    };
    struct Case
    {
        const char* name;
        std::vector<int> subset; // entity positions; 4 is outside the relationship
    };
    // The subset is refused if it is empty, if it shares no member with the relationship, or if it
    // covers all the members, whatever their order and even with an outsider added.
    const Case cases[] = {
        {"empty", {}},
        {"disjoint", {4}},
        {"all members", {3, 1, 0, 2}},
        {"all members and more", {0, 1, 2, 3, 4}},
    };
    for (const auto& [editName, edit] : edits)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(editName) + " " + c.name);
            auto prime = makeData(fan(5), {{0, 1, 2, 3}});
            auto dual = buildDual(*prime);
            // The log is cleared after the fixtures are built, so only lines from the edit are
            // checked.
            log().clear();
            Relationship* r = prime->relationshipList[0];
            Entities subset;
            for (int i : c.subset)
                subset.push_back(prime->entityList[static_cast<size_t>(i)]);

            EXPECT_FALSE(edit(*prime, subset, r));
            ASSERT_EQ(prime->relationships(), (Relationships{r}));
            EXPECT_EQ(r->getCardinality(), 4);
            // The counterpart still links back, so the refused edit did not unlink the dual
            // either.
            EXPECT_EQ(r->getDualElement()->getDualElement(), r);
            EXPECT_TRUE(log().lines.empty()) << log().dump();
        }

    // A relationship of another set is not touched either.
    auto data = makeData(fan(3), {{0, 1, 2}});
    auto other = makeData(fan(3), {{0, 1, 2}});
    Relationship* foreign = other->relationshipList[0];
    // A relationship owned by another set is refused even when the subset names its own member.
    EXPECT_FALSE(data->divideRelationship({foreign->entities[0]}, foreign));
    EXPECT_FALSE(data->removeEntitiesFromRelationship({foreign->entities[0]}, foreign));
    EXPECT_FALSE(data->removeEntityFromRelationship(foreign->entities[0], foreign));
    EXPECT_EQ(other->relationshipCount(), 1);
}

TEST(ERDataEditing, RemovingMembersKeepsTheLabelAndTheDualLink)
{
    // P1 {1,3} is kept for the second step, where removing e0 would leave a copy of it.
    auto prime = makeData(fan(4), {{0, 1, 2, 3}, {1, 3}});
    auto dual = buildDual(*prime);
    const Entities e = prime->entities();
    Relationship* r = prime->relationshipList[0];
    r->setLabel("R");
    Entity* d = r->getDualElement();

    // Removing e2 from {0,1,2,3} leaves {0,1,3}. The result is found again by its label R, so it
    // keeps the label and the counterpart.
    ASSERT_TRUE(prime->removeEntitiesFromRelationship({e[2]}, r));
    Relationship* smaller = prime->findRelationshipByLabel("R");
    ASSERT_NE(smaller, nullptr);
    EXPECT_EQ(asSet(smaller->entities), (std::set<const Entity*>{e[0], e[1], e[3]}));
    EXPECT_EQ(smaller->getDualElement(), d);
    EXPECT_EQ(d->getDualElement(), smaller);
    expectConsistent(*prime);

    // What would remain exists already: the relationship just goes, its dual unlinked.
    ASSERT_TRUE(prime->removeEntitiesFromRelationship({e[0]}, smaller));
    EXPECT_EQ(prime->relationshipCount(), 1);
    EXPECT_EQ(d->getDualElement(), nullptr);
    expectConsistent(*prime);
}

TEST(ERDataEditing, RemovingOneMemberAndDetachingAnEntity)
{
    auto data = makeData(fan(4), {{0, 1, 2}, {0, 2}, {1}, {1, 3}});
    const Entities e = data->entities();

    // Without the test for existing members a duplicate may result.
    ASSERT_TRUE(data->removeEntityFromRelationship(e[1], data->relationshipList[0]));
    EXPECT_EQ(data->relationshipCount(), 4);
    EXPECT_TRUE(sameEntitySet(relationshipLabelled(*data, "P0"), relationshipLabelled(*data, "P1")));
    // Not a member: nothing to remove.
    EXPECT_FALSE(data->removeEntityFromRelationship(e[3], relationshipLabelled(*data, "P0")));

    // The monogon goes with its only member; the digon becomes a monogon on e3.
    ASSERT_TRUE(data->detachEntity(e[1]));
    EXPECT_EQ(e[1]->getDegree(), 0);
    EXPECT_EQ(data->relationshipCount(), 3);
    EXPECT_EQ(relationshipLabelled(*data, "P3")->entities, (Entities{e[3]}));
    EXPECT_EQ(data->findRelationshipByLabel("P2"), nullptr);
    expectConsistent(*data);
    EXPECT_FALSE(data->detachEntity(nullptr));
}

TEST(ERDataEditing, SeparatingARelationshipFromTheOneItEncloses)
{
    // The outer relationship {0..4} encloses the inner {1,2,3}. After separation, the outer is
    // expected to hold e0, e4, e1 and e2 and to share only e1 and e2 with the inner.
    auto data = makeData(fan(5), {{0, 1, 2, 3, 4}, {1, 2, 3}});
    const Entities e = data->entities();
    Relationship* inner = data->relationshipList[1];

    ASSERT_TRUE(data->separateFromEnclosing(data->relationshipList[0]));
    ASSERT_EQ(data->relationshipCount(), 2);
    // The inner relationship moves to position 0 and the outer one to position 1.
    EXPECT_EQ(data->relationshipList[0], inner);
    Relationship* outer = data->relationshipList[1];
    EXPECT_EQ(asSet(outer->entities), (std::set<const Entity*>{e[0], e[4], e[1], e[2]}));
    EXPECT_EQ(asSet(sharedEntities(outer, inner)), (std::set<const Entity*>{e[1], e[2]}));
    expectConsistent(*data);

    struct Refusal
    {
        std::vector<std::vector<int>> relationships;
        std::string line;
    };
    // One refusal for an enclosing relationship that is only a digon, and one for a relationship
    // that nothing encloses. Each leaves the list unchanged and logs the line given.
    const Refusal refusals[] = {
        {{{0, 1, 2, 3, 4}, {1, 2}}, "[ERROR!]the enclosing relationship is a binary relationship, they are already separated"},
        {{{0, 1, 2}, {2, 3}}, "[ERROR!]No enclosing relationships."},
    };
    for (const Refusal& c : refusals) {
        SCOPED_TRACE(c.line);
        auto refused = makeData(fan(5), c.relationships);
        Relationship* q = refused->relationshipList[0];
        EXPECT_FALSE(refused->separateFromEnclosing(q));
        EXPECT_EQ(log().lines.back().text, c.line);
        EXPECT_EQ(refused->relationshipList[0], q);
        EXPECT_EQ(refused->relationshipCount(), static_cast<int>(c.relationships.size()));
    }
}

// --- bulk removals ---------------------------------------------------------------------------------

TEST(ERDataEditing, RemovingDuplicatesKeepsTheFirstOfEachGroupInOrder)
{
    struct Case
    {
        const char* name;
        std::vector<std::vector<int>> relationships;
        // Positions of the survivors, in their new order.
        std::vector<size_t> kept;
    };
    const std::vector<Case> cases = {
        {"two pairs of duplicates", {{0, 1}, {0, 1}, {1, 2}, {1, 2}}, {0, 2}},
        {"members in another order", {{0, 1}, {1, 0}, {1, 2}, {0, 1}}, {0, 2}},
        {"three digons on one pair", {{0, 1}, {0, 1}, {0, 1}}, {0}},
        {"groups interleaved", {{0, 1, 2}, {2}, {2, 1, 0}, {2}, {3, 2}, {0, 2, 1}, {2, 3}}, {0, 1, 4}},
        {"no duplicates", {{0, 1}, {1, 2}, {1}}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto data = makeData(fan(4), c.relationships);
        Relationships expected;
        for (size_t p : c.kept)
            expected.push_back(data->relationshipList[p]);
        const Relationships before = data->relationships();

        // The return value is the number of relationships removed.
        EXPECT_EQ(data->removeDuplicateRelationships(), static_cast<int>(before.size() - c.kept.size()));
        EXPECT_EQ(data->relationships(), expected);
        expectConsistent(*data);
    }

    // A duplicate's dual entity stays in the partner set, no longer linked to it.
    auto prime = makeData(fan(3), {{0, 1}, {0, 1, 2}, {1, 0}});
    auto dual = buildDual(*prime);
    EXPECT_EQ(prime->removeDuplicateRelationships(), 1);
    EXPECT_EQ(dual->entityCount(), 3);
    EXPECT_EQ(dual->entityList[2]->getDualElement(), nullptr);
    expectLinksReturn(*prime, *dual);
    expectLinksReturn(*dual, *prime);
}

TEST(ERDataEditing, RemovingThousandsOfStackedDuplicates)
{
    const int k = 3000;
    // P0 {1,2} is followed by 3000 identical digons on A0 and A1. Only the first of those digons,
    // at index 1, must survive.
    auto data = makeData(fan(3), {{1, 2}});
    for (int i = 0; i < k; ++i) {
        auto* r = new Relationship(data->entityList[0], data->entityList[1]);
        data->appendRelationship(r);
    }
    Relationship* kept = data->relationshipList[1];
    EXPECT_EQ(data->removeDuplicateRelationships(), k - 1);
    EXPECT_EQ(data->relationships(), (Relationships{data->relationshipList[0], kept}));
    // The survivor keeps index 1. A0's only relationship is the survivor, and the survivor is
    // adjacent to P0 through A1.
    EXPECT_EQ(kept->getIndex(), 1);
    EXPECT_EQ(data->entityList[0]->relationships, (Relationships{kept}));
    EXPECT_EQ(kept->adjacentRelationships, (Relationships{data->relationshipList[0]}));
    // A1's neighbours are A2 and then A0, with no repeated A0 left over from the removed digons.
    EXPECT_EQ(data->entityList[1]->neighbors, (Entities{data->entityList[2], data->entityList[0]}));
}

TEST(ERDataEditing, RemovingNonRepeatedRelationships)
{
    // Only relationships with a duplicate beside them stay.
    auto data = makeData(fan(4), {{0, 1}, {2, 3}, {1, 0}, {1, 2, 3}, {3, 2}});
    EXPECT_EQ(data->removeNonRepeatedRelationships(), 1);
    EXPECT_EQ(data->relationshipCount(), 4);
    for (const Relationship* r : data->relationshipList)
        EXPECT_EQ(r->getCardinality(), 2);
    expectConsistent(*data);
}

TEST(ERDataEditing, RemovingDigonsInsideLargerRelationships)
{
    // P1 lies in the triangle, P2 does not, P3 and P4 only lie in each other.
    auto data = makeData(fan(6), {{0, 1, 2}, {0, 1}, {2, 3}, {4, 5}, {5, 4}, {2}});
    // P3 {4,5} and P4 {5,4} lie only in each other, and neither is removed. The only digon inside
    // a larger relationship is P1, so exactly one relationship goes.
    EXPECT_EQ(data->removeDigonsInsideLarger(), 1);
    EXPECT_EQ(data->findRelationshipByLabel("P1"), nullptr);
    EXPECT_EQ(data->relationshipCount(), 5);
    expectConsistent(*data);
}

TEST(ERDataEditing, RemovingEnclosedRelationships)
{
    // P0 {0,1,2,3} encloses both P1 {0,1} and P2 {1,2,3}. Both are removed, leaving P0 and P3
    // {3,4}. A second call finds nothing and logs that.
    auto data = makeData(fan(5), {{0, 1, 2, 3}, {0, 1}, {1, 2, 3}, {3, 4}});
    ASSERT_TRUE(data->removeEnclosingRelationships(data->relationshipList[0]));
    EXPECT_EQ(labelsOf(data->relationshipList), (std::vector<std::string>{"P0", "P3"}));
    EXPECT_FALSE(data->removeEnclosingRelationships(data->relationshipList[0]));
    EXPECT_EQ(log().lines.back().text, "No enclosing relationships.");
    expectConsistent(*data);
}

TEST(ERDataEditing, RemovingInvisibleElementsCountsOnlyWhatWasInvisible)
{
    auto data = makeData(fan(5), {{0, 1}, {0, 2, 3}, {0, 4}, {1, 2}});
    // Hiding A0 removes it along with its three relationships. Those relationships were not hidden
    // themselves, so the relationship count reported is 0.
    data->entityList[0]->setVisible(false);
    int entities = -1;
    int relationships = -1;
    data->removeInvisibleElements(entities, relationships);
    EXPECT_EQ(entities, 1);
    EXPECT_EQ(relationships, 0);
    EXPECT_EQ(labelsOf(data->relationshipList), (std::vector<std::string>{"P3"}));

    // Now only P3 itself is hidden: one relationship is removed and no entity, and both output
    // counts are overwritten.
    data->relationshipList[0]->setVisible(false);
    data->removeInvisibleElements(entities, relationships);
    EXPECT_EQ(entities, 0);
    EXPECT_EQ(relationships, 1);
    expectConsistent(*data);
}

TEST(ERDataEditing, BulkRemovalsByDegreeAndCardinality)
{
    struct Case
    {
        const char* line;
        std::function<void(ERData&)> removal;
        int entitiesLeft;
        int relationshipsLeft;
    };
    // Entity 5 is dangling; P3 has no adjacent relationship; P0 and P4 are monogons.
    const std::vector<std::vector<int>> relationships{{0}, {0, 1}, {1, 2}, {3, 4}, {2}};
    const Case cases[] = {
        {"removed entities:1", [](ERData& d) { d.removeDanglingEntities(); }, 5, 5},
        {"removed relationships:1", [](ERData& d) { d.removeDanglingRelationships(); }, 6, 4},
        {"removed relationships:3", [](ERData& d) { d.removeRelationshipsOfCardinality(2); }, 6, 2},
        {"removed 2 monogons", [](ERData& d) { d.removeMonogons(); }, 6, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto data = makeData(fan(6), relationships);
        c.removal(*data);
        EXPECT_EQ(log().lines.back().text, c.line);
        EXPECT_EQ(data->entityCount(), c.entitiesLeft);
        EXPECT_EQ(data->relationshipCount(), c.relationshipsLeft);
        expectConsistent(*data);
    }
}

TEST(ERDataEditing, MonogonsRemovedInThePrimeLeaveDualEntitiesToRemove)
{
    // Removing the monogons P0 and P2 from the prime leaves their dual entities unlinked.
    // removeEntitiesWithoutDual then removes those two, and the counterpart of P1 remains.
    auto prime = makeData(fan(3), {{0}, {0, 1, 2}, {1}});
    auto dual = buildDual(*prime);
    prime->removeMonogons();
    dual->removeEntitiesWithoutDual();
    EXPECT_EQ(log().lines.back().text, "removed 2 entities");
    EXPECT_EQ(dual->entityCount(), prime->relationshipCount());
    EXPECT_EQ(labelsOf(dual->entityList), (std::vector<std::string>{"P1"}));
    // Each prime entity is now only in P1, so each dual relationship holds that single
    // counterpart.
    for (const Relationship* r : dual->relationshipList)
        EXPECT_EQ(r->getCardinality(), 1);
    expectConsistent(*dual);
    expectLinksReturn(*prime, *dual);
    expectLinksReturn(*dual, *prime);
}

// --- state kept by index -----------------------------------------------------------------------------

TEST(ERDataEditing, EditsClearWhatIsKeptByOldIndices)
{
    // Fills all state stored by index: backup, evaluated and historic layouts sized two per
    // entity, placed pairs, entity and relationship paths, two relationship infos, and a graph
    // with a node per relationship.
    auto fill = [](ERData& data) {
        data.saveBackupLayout();
        data.appendEvaluatedLayout(LayoutArray(2 * data.entityCount()));
        data.appendHistoricLayout(1.0, LayoutArray(2 * data.entityCount()));
        data.placedPairs = {{0, 1}};
        data.computeEntityPaths();
        data.relationshipInfos.resize(2);
        data.computeRelationshipPaths();
        // The previous graph is deleted before a new one is assigned, because fill runs four times
        // on the same set.
        delete data.relationshipGraph;
        data.relationshipGraph = new Graph();
        for (Relationship* r : data.relationshipList)
            data.relationshipGraph->nodes.push_back(new Node(r));
    };
    auto entitySideKept = [](const ERData& data) {
        return data.backupLayoutCount() == 1 && data.evaluatedLayouts.size() == 1 &&
               data.historicLayoutCount() == 1 && !data.placedPairs.empty() && !data.entityAdjacency.empty() &&
               !data.entityPathLengths.empty() && !data.entityPaths.empty();
    };
    auto entitySideCleared = [](const ERData& data) {
        return data.backupLayoutCount() == 0 && data.getCurrentBackupIndex() == -1 && data.evaluatedLayouts.empty() &&
               data.historicLayoutCount() == 0 && data.placedPairs.empty() && data.entityAdjacency.empty() &&
               data.entityPathLengths.empty() && data.entityPaths.empty();
    };
    auto relationshipTablesCleared = [](const ERData& data) {
        return data.relationshipInfos.empty() && data.relationshipAdjacency.empty() &&
               data.relationshipPathLengths.empty() && data.relationshipPaths.empty();
    };

    // Deleting a relationship: its graph node would dangle, relationship indices move, the
    // entities keep theirs.
    auto data = makeData(fan(3), {{0, 1}, {1, 2}, {0, 2}});
    fill(*data);
    // Deleting a relationship drops the graph and the relationship tables. Entity indices do not
    // move, so the layouts and the entity tables stay.
    ASSERT_TRUE(data->deleteRelationship(data->relationshipList[0]));
    EXPECT_EQ(data->relationshipGraph, nullptr);
    EXPECT_TRUE(relationshipTablesCleared(*data));
    EXPECT_TRUE(entitySideKept(*data));

    // Reordering relationships: the graph's pointers stay good, the tables do not.
    fill(*data);
    // Only the order changes, so the graph's nodes still point at live relationships and the graph
    // stays, while the tables, which are stored by index, are cleared.
    data->bringRelationshipToFront(data->relationshipList[0]);
    EXPECT_NE(data->relationshipGraph, nullptr);
    EXPECT_TRUE(relationshipTablesCleared(*data));

    // Collapsing entities renumbers them: fixed vertices, layouts and tables all go.
    fill(*data);
    // A fixed vertex and an entity that is not optimizable are set up. The collapse must release
    // both and log that it did.
    data->fixedVariables = {0, 1};
    data->entityList[0]->optimizable = false;
    ASSERT_NE(data->collapseEntities({data->entityList[0]}, "", nullptr), nullptr);
    EXPECT_TRUE(entitySideCleared(*data));
    EXPECT_TRUE(relationshipTablesCleared(*data));
    EXPECT_TRUE(data->fixedVariables.empty());
    EXPECT_TRUE(log().contains("fixed verts are released"));

    // Re-indexing after a reorder of entities clears them too.
    fill(*data);
    // Swapping two entities by hand and then reindexing clears the entity side, just as an edit
    // that renumbers entities does.
    std::swap(data->entityList[0], data->entityList[1]);
    data->reindexElements();
    EXPECT_TRUE(entitySideCleared(*data));
}

TEST(ERDataEditing, NoEditOrConversionBuildsARelationshipHoldingAnEntityTwice)
{
    // Each command fed what could repeat a member: a selection naming an entity twice, extra
    // entities that are already members, members of one relationship collapsed, subsets, and
    // the conversions over overlapping relationships. Every relationship after it, in the set
    // and in a dual built from it, holds each of its entities once.
    struct Case
    {
        const char* name;
        std::function<void(ERData&, const Entities&, const Relationships&)> run;
    };
    const Case cases[] = {
        {"add from a selection naming entities twice",
         [](ERData& d, const Entities& e, const Relationships&) {
             // The test prompt is given the answer "again" before the command runs.
             kova::test::prompt().answer(QString("again"));
             // The members keep the first appearance of each entity in the selection: e2, e0, e1.
             ASSERT_TRUE(d.addRelationshipFromSelection({e[2], e[0], e[2], e[1], e[0]}));
             EXPECT_EQ(d.relationshipList.back()->entities, (Entities{e[2], e[0], e[1]}));
             log().clear();
             // {e3, e3} names only one distinct entity, so the relationship is refused with an
             // error.
             EXPECT_FALSE(d.addRelationshipFromSelection({e[3], e[3]}));
             EXPECT_TRUE(log().contains("[ERROR!]Please select more than one enities."));
         }},
        {"merge with extra entities that are members",
         [](ERData& d, const Entities& e, const Relationships& r) {
             ASSERT_NE(d.mergeRelationships({e[1], e[5]}, {r[0], r[1]}, "", nullptr), nullptr);
         }},
        {"merge of overlapping relationships",
         [](ERData& d, const Entities&, const Relationships& r) {
             ASSERT_NE(d.mergeRelationships({}, {r[0], r[1], r[4], r[6]}, "", nullptr), nullptr);
         }},
        {"collapse of members of one relationship",
         [](ERData& d, const Entities& e, const Relationships&) {
             ASSERT_NE(d.collapseEntities({e[1], e[2], e[3]}, "", nullptr), nullptr);
         }},
        {"divide", [](ERData& d, const Entities& e, const Relationships& r) { d.divideRelationship({e[1], e[3]}, r[1]); }},
        {"remove members",
         [](ERData& d, const Entities& e, const Relationships& r) { d.removeEntitiesFromRelationship({e[2]}, r[1]); }},
        {"separate from the enclosed",
         [](ERData& d, const Entities&, const Relationships& r) { EXPECT_TRUE(d.separateFromEnclosing(r[1])); }},
        {"cliques of a selection naming entities twice",
         [](ERData& d, const Entities& e, const Relationships&) {
             d.createRelationshipsFromCliques({e[0], e[1], e[2], e[0], e[1], e[2], e[3], e[4]});
         }},
        {"all cliques", [](ERData& d, const Entities&, const Relationships&) { d.createRelationshipsFromAllCliques(); }},
        {"k-cliques", [](ERData& d, const Entities&, const Relationships&) { d.createRelationshipsFromKCliques(2); }},
        {"k-clans", [](ERData& d, const Entities&, const Relationships&) { d.createRelationshipsFromKClans(2); }},
        {"power graph", [](ERData& d, const Entities&, const Relationships&) { d.addPowerGraphEdges(3); }},
        {"to cliques", [](ERData& d, const Entities&, const Relationships&) { d.convertToCliques(); }},
        {"to linear", [](ERData& d, const Entities&, const Relationships&) { d.convertToLinear(1); }},
        {"to simple", [](ERData& d, const Entities&, const Relationships&) { d.convertToSimple(); }},
    };
    // A relationship holds an entity twice exactly when its set of members is smaller than its
    // member list.
    auto eachOnce = [](const ERData& d) {
        for (const Relationship* r : d.relationshipList)
            if (asSet(r->entities).size() != r->entities.size())
                return false;
        return true;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Seven entities with overlapping relationships. P1 {1,2,3,4} encloses P6 {1,2,3}, which
        // repeats P0's {1,2}, so members can collide under merges, collapses and conversions.
        auto data = makeData({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 0.5}, {3, 0.5}, {1.5, 2}},
                             {{0, 1, 2}, {1, 2, 3, 4}, {4, 5}, {0, 3}, {2, 4, 6}, {6}, {1, 2, 3}});
        data->refreshRelationships();
        // Copies are taken before the edit, so each case addresses the original elements even if
        // the edit reorders or deletes them.
        const Entities entities = data->entityList;
        const Relationships relationships = data->relationshipList;
        c.run(*data, entities, relationships);
        EXPECT_TRUE(eachOnce(*data));
        // The edited set is refreshed and its bounding box computed before the dual is built, and
        // the dual gets the same check for repeated members.
        data->refreshRelationships();
        data->computeBoundingBox(false, false);
        std::unique_ptr<ERData> dual(data->buildDualData());
        ASSERT_NE(dual, nullptr);
        EXPECT_TRUE(eachOnce(*dual));
    }
}
