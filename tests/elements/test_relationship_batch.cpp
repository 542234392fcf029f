/*
 * Compares buildRelationships, which registers a whole MemberLists batch at once, with
 * constructing the same relationships one by one through the fixture, over several shapes of
 * input. For each shape both sets start with identical entities and earlier relationships, and
 * their links, as described by describeLinks, must agree. The second test makes each allocation of
 * a batch fail in turn and expects std::bad_alloc to escape with every link as it was.
 */
#include "FailingAllocation.h"
#include "Fixtures.h"
#include "TestSupport.h"

#include "elements/Entity.h"
#include "elements/Relationship.h"

#include <gtest/gtest.h>
#include <random>

using kova::test::describeLinks;
using kova::test::ElementSet;

namespace {

using Lists = std::vector<std::vector<int>>;

struct Shape
{
    const char* name;
    int entities;
    // Registered one by one before the batch: with any, the batch meets members with links.
    Lists before;
    Lists batch;
};

// Relationships of cardinality 1 to 8 over random members, none twice in one.
Lists randomLists(int entities, int count, unsigned seed)
{
    std::mt19937 random(seed);
    return kova::test::randomMemberLists(random, entities, count, 1, 8);
}

// hub and stacked digons repeat the adjacency cases above. In large, 7 and 11 share no factor with
// 40, so the digons cover each consecutive pair once, and the 40-member list, shuffled, sits
// between the first and last 20 digons.
std::vector<Shape> shapes()
{
    Lists hub;
    for (int i = 1; i <= 40; ++i)
        hub.push_back({0, i});
    hub.push_back({41, 0, 42});
    Lists large;
    for (int i = 0; i < 40; ++i)
        large.push_back({i * 7 % 40, (i * 7 + 1) % 40});
    std::vector<int> all;
    for (int i = 39; i >= 0; --i)
        all.push_back(i * 11 % 40);
    large.insert(large.begin() + 20, all);
    const Lists mixed = randomLists(60, 80, 7);
    return {
        {"mixed", 60, {}, mixed},
        {"hub", 43, {}, hub},
        {"stacked digons", 2, {}, Lists(30, {1, 0})},
        {"large relationship", 40, {}, large},
        {"repeats and empty lists", 5, {}, {{0, 1, 0}, {}, {2}, {2, 3, 2, 3}, {4, 1}, {}}},
        {"members with links already", 60, randomLists(60, 30, 11), mixed},
    };
}

// A set with entities at distinct random points (z too) and the relationships before.
void prepare(ElementSet& set, const Shape& shape)
{
    // A fixed seed gives both sets of a test the same points.
    std::mt19937 random(3);
    std::uniform_real_distribution<double> place(-5.0, 5.0);
    for (int i = 0; i < shape.entities; ++i)
        set.addEntity({place(random), place(random), place(random)});
    for (const std::vector<int>& members : shape.before)
        set.addRelationship(members);
}

// Each list ends with close, an empty one too; the memory test expects one relationship per list,
// empty ones included.
MemberLists memberLists(const Lists& lists)
{
    MemberLists out;
    for (const std::vector<int>& members : lists) {
        for (int m : members)
            out.add(m);
        out.close();
    }
    return out;
}

} // namespace

TEST(RelationshipBatch, RegistersAsConstructingOneByOneDoes)
{
    for (const Shape& shape : shapes()) {
        SCOPED_TRACE(shape.name);
        ElementSet batch, oneByOne;
        prepare(batch, shape);
        prepare(oneByOne, shape);
        for (Relationship* r : buildRelationships(batch.entities, memberLists(shape.batch)))
            batch.adopt(r);
        for (const std::vector<int>& members : shape.batch)
            oneByOne.addRelationship(members);
        EXPECT_EQ(describeLinks(batch.entities, batch.relationships),
                  describeLinks(oneByOne.entities, oneByOne.relationships));
    }
}

TEST(RelationshipBatch, RunningOutOfMemoryLinksNothing)
{
    for (const Shape& shape : shapes()) {
        // This skips the two 60-entity shapes and runs hub, stacked digons, large relationship and
        // the repeats.
        if (shape.entities > 45)
            continue; // the same paths as the smaller ones, with many more allocations to fail
        SCOPED_TRACE(shape.name);
        ElementSet set;
        prepare(set, shape);
        const MemberLists lists = memberLists(shape.batch);
        const std::string before = describeLinks(set.entities, set.relationships);
        std::vector<Relationship*> built;
        bool threw = false;
        const long failures = kova::test::failEachAllocation(
            [&] {
                // Reset on each call of the action.
                threw = false;
                try {
                    built = buildRelationships(set.entities, lists);
                } catch (const std::bad_alloc&) {
                    threw = true;
                }
            },
            [&] {
                // After a failed run the exception must have escaped and the links must equal
                // those from before: nothing half-linked stays.
                EXPECT_TRUE(threw);
                EXPECT_EQ(describeLinks(set.entities, set.relationships), before);
            });
        EXPECT_GT(failures, 0);
        // built holds the relationships of the last run; adopting them must give one per list.
        for (Relationship* r : built)
            set.adopt(r);
        EXPECT_EQ(set.relationships.size(), shape.batch.size());
    }
}
