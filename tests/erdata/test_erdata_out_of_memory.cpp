// Every edit of a data set with each of its allocations failing in turn. Whatever it did before
// memory ran out, the set (and its dual) stays consistent: no list names a freed or foreign
// element, membership, adjacency and neighbours agree, dual links come back. The edit says so
// in one line, and the line keeps its word: "cannot <action>" leaves the set as it was,
// "cannot finish <action>" keeps what the edit did so far. Where only a console line was lost,
// the set is exactly what the edit leaves with memory enough, every list in its order.

#include "DataFixtures.h"
#include "DataInvariants.h"
#include "FailingAllocation.h"
#include "Fixtures.h"
#include "TestSupport.h"

#include "elements/Entity.h"
#include "elements/Random.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using kova::test::linkFaults;
using kova::test::log;
using kova::test::makeData;
using kova::test::occurrences;

namespace {

struct Fixture
{
    const char* name;
    std::vector<Point3> points;
    std::vector<std::vector<int>> relationships;
    // The entity and relationship lists without room for one more.
    bool full = false;
};

std::vector<Point3> spread(int n)
{
    std::vector<Point3> out;
    for (int i = 0; i < n; ++i)
        out.push_back({double(i % 5) * 1.5 + 0.1 * i, double(i / 5) * 1.3 + 0.07 * i * i, 0});
    return out;
}

// Monogons stacked on A0, lenses stacked on A0-A1 and A1-A2, a triangle, a quadrangle holding
// a digon and two triangles over the same entities, an entity with only a monogon (A5) and
// one with nothing (A6).
const Fixture kStacked{"stacked monogons and lenses",
                       spread(7),
                       {{0}, {0}, {0}, {1}, {0, 1}, {0, 1}, {0, 1}, {1, 2}, {1, 2}, {0, 1, 2}, {1, 2, 3, 4}, {3, 4},
                        {2, 3, 4}, {5}, {2, 4, 3}}};
// A relationship of 20 entities and one of 7 overlapping it: the paths for large ones.
const Fixture kLarge{"large relationships",
                     spread(22),
                     {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19},
                      {15, 16, 17, 18, 19, 20, 21},
                      {0, 1},
                      {20, 21},
                      {5},
                      {2, 3, 4}}};
// A quintuple holding a triangle (what separating splits), beside a lens and a monogon.
const Fixture kNested{"nested", spread(6), {{0, 1, 2, 3, 4}, {1, 2, 3}, {4, 5}, {3}, {0, 1}}};
// Triangles each sharing two entities with the next, and a monogon on the first entity.
const Fixture kChain{"chain", spread(8), {{0, 1, 2}, {1, 2, 3}, {2, 3, 4}, {3, 4, 5}, {4, 5, 6}, {5, 6, 7}, {0}}};
const Fixture kTriangle{"triangle", spread(3), {{0, 1, 2}}};

// Entities first to last, in order.
std::vector<int> run(int first, int last)
{
    std::vector<int> out;
    for (int i = first; i <= last; ++i)
        out.push_back(i);
    return out;
}

std::vector<int> withFirst(int first, std::vector<int> rest)
{
    rest.insert(rest.begin(), first);
    return rest;
}

// A0 in two relationships of 17 entities; the members of the second are in two more of that
// size, so the second's departure needs more room than the first's. A5 is only in the first,
// A40 only in one of the others.
const Fixture kUnequalRoom{"large relationships of unequal departure room",
                           spread(57),
                           {run(0, 16), withFirst(0, run(17, 32)), run(17, 33), withFirst(17, run(40, 56))}};

// Lists exactly full: a new relationship makes the list grow.
const Fixture kFullTriangle{"a lone triangle, the lists full", spread(3), {{0, 1, 2}}, true};
const Fixture kFullFour{"four relationships, the lists full", spread(6), {{0, 1, 2, 3}, {2, 3, 4}, {4, 5}, {5}}, true};
const Fixture kFullSixteen{"sixteen triangles in a chain, the lists full",
                           spread(18),
                           {{0, 1, 2},    {1, 2, 3},    {2, 3, 4},    {3, 4, 5},    {4, 5, 6},    {5, 6, 7},
                            {6, 7, 8},    {7, 8, 9},    {8, 9, 10},   {9, 10, 11},  {10, 11, 12}, {11, 12, 13},
                            {12, 13, 14}, {13, 14, 15}, {14, 15, 16}, {15, 16, 17}},
                           true};

// A fixture's set, with its dual when asked.
struct Sets
{
    std::unique_ptr<ERData> data;
    std::unique_ptr<ERData> dual;

    void make(const Fixture& f, bool withDual)
    {
        dual.reset();
        data = makeData(f.points, f.relationships);
        data->refreshRelationships();
        data->updateMonogonAngles({});
        if (withDual) {
            data->computeBoundingBox(false, false);
            dual.reset(data->buildDualData());
        }
        if (f.full)
            for (ERData* d : {data.get(), dual.get()})
                if (d) {
                    d->entityList.shrink_to_fit();
                    d->relationshipList.shrink_to_fit();
                    ASSERT_EQ(d->relationshipList.capacity(), d->relationshipList.size());
                    ASSERT_EQ(d->entityList.capacity(), d->entityList.size());
                }
    }

    std::string describe() const
    {
        return kova::test::describeData(*data) + (dual ? "dual\n" + kova::test::describeData(*dual) : std::string());
    }

    std::string faults() const { return linkFaults(*data) + (dual ? linkFaults(*dual) : std::string()); }
};

// What a run with one allocation failing printed: the console's lines and what went to
// standard error instead.
std::string printed(const std::string& lost)
{
    std::string text;
    for (const auto& line : log().lines)
        text += line.text + "\n";
    return text + lost;
}

enum class Kind
{
    // Running out of memory leaves the set as it was.
    Whole,
    // It may stop after changes, which stay.
    Stop,
};

// An edit in two steps: the first picks the elements and makes the lists the edit is given,
// the second only runs it, so that each allocation counted is the edit's own.
using Run = std::function<void()>;
using Edit = std::function<Run(ERData&)>;
using Entities = std::vector<Entity*>;
using Relationships = std::vector<Relationship*>;

struct Case
{
    const char* name;
    const Fixture* fixture;
    Kind kind;
    Edit edit;
};

Entity* en(ERData& d, int i)
{
    return d.entityList.at(static_cast<size_t>(i));
}

Relationship* re(ERData& d, int i)
{
    return d.relationshipList.at(static_cast<size_t>(i));
}

// An edit without lists to hand over.
template <typename F>
Edit plainly(F f)
{
    return [f](ERData& d) -> Run { return [f, &d] { f(d); }; };
}

Edit deletingRelationships(std::vector<int> picked)
{
    return [picked](ERData& d) -> Run {
        Relationships list;
        for (int i : picked)
            list.push_back(re(d, i));
        return [&d, list]() mutable { d.deleteRelationships(std::move(list)); };
    };
}

Edit deletingEntities(std::vector<int> picked)
{
    return [picked](ERData& d) -> Run {
        Entities list;
        for (int i : picked)
            list.push_back(en(d, i));
        return [&d, list]() mutable { d.deleteEntities(std::move(list)); };
    };
}

Edit merging(std::vector<int> extra, std::vector<int> picked, std::string label)
{
    return [=](ERData& d) -> Run {
        Entities entities;
        for (int i : extra)
            entities.push_back(en(d, i));
        Relationships list;
        for (int i : picked)
            list.push_back(re(d, i));
        return [&d, entities, list, label]() mutable {
            d.mergeRelationships(std::move(entities), std::move(list), std::move(label), nullptr);
        };
    };
}

Edit collapsing(std::vector<int> picked)
{
    return [picked](ERData& d) -> Run {
        Entities list;
        for (int i : picked)
            list.push_back(en(d, i));
        return [&d, list]() mutable { d.collapseEntities(std::move(list), std::string(), nullptr); };
    };
}

// divideRelationship or removeEntitiesFromRelationship with these entities and relationship.
Edit splitting(bool (ERData::*split)(Entities, Relationship*), std::vector<int> picked, int r)
{
    return [=](ERData& d) -> Run {
        Entities list;
        for (int i : picked)
            list.push_back(en(d, i));
        return [&d, list, split, r]() mutable { (d.*split)(std::move(list), re(d, r)); };
    };
}

std::vector<Case> cases()
{
    std::vector<Case> all = {
        {"delete a relationship", &kStacked, Kind::Whole, plainly([](ERData& d) { d.deleteRelationship(re(d, 9)); })},
        {"delete a large relationship", &kLarge, Kind::Whole,
         plainly([](ERData& d) { d.deleteRelationship(re(d, 0)); })},
        {"delete relationships", &kStacked, Kind::Whole, deletingRelationships({4, 9, 10, 0})},
        {"delete an entity", &kStacked, Kind::Whole, plainly([](ERData& d) { d.deleteEntity(en(d, 1)); })},
        {"delete an entity of large relationships", &kLarge, Kind::Whole,
         plainly([](ERData& d) { d.deleteEntity(en(d, 17)); })},
        {"delete entities", &kStacked, Kind::Whole, deletingEntities({2, 0, 5})},
        {"delete entities of large relationships", &kLarge, Kind::Whole, deletingEntities({16, 2, 20})},
        {"delete an entity of large relationships", &kUnequalRoom, Kind::Whole,
         plainly([](ERData& d) { d.deleteEntity(en(d, 0)); })},
        {"delete entities of large relationships", &kUnequalRoom, Kind::Whole, deletingEntities({5, 40})},
        {"merge", &kStacked, Kind::Stop, merging({6}, {4, 9, 12}, "")},
        {"merge monogons", &kStacked, Kind::Stop, merging({}, {0, 13}, "")},
        {"merge large relationships", &kLarge, Kind::Stop, merging({}, {0, 1}, "merged")},
        {"collapse", &kStacked, Kind::Stop, collapsing({0, 1})},
        {"collapse into large relationships", &kLarge, Kind::Stop, collapsing({19, 20, 3})},
        {"divide", &kStacked, Kind::Whole, splitting(&ERData::divideRelationship, {3, 4}, 10)},
        {"divide a large relationship", &kLarge, Kind::Whole, splitting(&ERData::divideRelationship, {0, 1}, 0)},
        {"remove entities from a relationship", &kStacked, Kind::Whole,
         splitting(&ERData::removeEntitiesFromRelationship, {1}, 10)},
        {"remove an entity from a relationship", &kStacked, Kind::Whole,
         plainly([](ERData& d) { d.removeEntityFromRelationship(en(d, 2), re(d, 9)); })},
        {"detach an entity", &kStacked, Kind::Stop, plainly([](ERData& d) { d.detachEntity(en(d, 1)); })},
        {"separate from the enclosing", &kNested, Kind::Stop,
         plainly([](ERData& d) { d.separateFromEnclosing(re(d, 0)); })},
        {"remove dangling entities", &kStacked, Kind::Whole, plainly([](ERData& d) { d.removeDanglingEntities(); })},
        {"remove dangling relationships", &kStacked, Kind::Whole,
         plainly([](ERData& d) { d.removeDanglingRelationships(); })},
        {"remove relationships of cardinality 2", &kStacked, Kind::Whole,
         plainly([](ERData& d) { d.removeRelationshipsOfCardinality(2); })},
        {"remove monogons", &kStacked, Kind::Whole, plainly([](ERData& d) { d.removeMonogons(); })},
        {"remove entities without dual elements", &kStacked, Kind::Stop,
         [](ERData& d) -> Run {
             // Two entities lose their counterparts (all of them when there is no dual).
             for (int i : {1, 3})
                 if (Relationship* r = en(d, i)->getDualElement()) {
                     r->clearDualElement();
                     en(d, i)->clearDualElement();
                 }
             return [&d] { d.removeEntitiesWithoutDual(); };
         }},
        {"remove invisible elements", &kStacked, Kind::Whole,
         [](ERData& d) -> Run {
             en(d, 2)->setVisible(false);
             re(d, 5)->setVisible(false);
             re(d, 13)->setVisible(false);
             return [&d] {
                 int entities = 0, relationships = 0;
                 d.removeInvisibleElements(entities, relationships);
             };
         }},
        {"remove invisible elements of large relationships", &kLarge, Kind::Whole,
         [](ERData& d) -> Run {
             en(d, 18)->setVisible(false);
             en(d, 3)->setVisible(false);
             re(d, 3)->setVisible(false);
             return [&d] {
                 int entities = 0, relationships = 0;
                 d.removeInvisibleElements(entities, relationships);
             };
         }},
        {"remove digons inside larger", &kStacked, Kind::Whole,
         plainly([](ERData& d) { d.removeDigonsInsideLarger(); })},
        {"remove duplicate relationships", &kStacked, Kind::Whole,
         plainly([](ERData& d) { d.removeDuplicateRelationships(); })},
        {"remove non-repeated relationships", &kStacked, Kind::Whole,
         plainly([](ERData& d) { d.removeNonRepeatedRelationships(); })},
        {"remove enclosed relationships", &kStacked, Kind::Whole,
         plainly([](ERData& d) { d.removeEnclosingRelationships(re(d, 10)); })},
        {"convert to simple", &kStacked, Kind::Whole, plainly([](ERData& d) { d.convertToSimple(); })},
        {"convert to linear", &kStacked, Kind::Stop, plainly([](ERData& d) { d.convertToLinear(1); })},
        {"convert a chain to linear", &kChain, Kind::Stop, plainly([](ERData& d) { d.convertToLinear(1); })},
        {"convert to 2-linear", &kStacked, Kind::Stop, plainly([](ERData& d) { d.convertToLinear(2); })},
        {"convert to cliques", &kStacked, Kind::Whole, plainly([](ERData& d) { d.convertToCliques(); })},
        {"create relationships from cliques", &kStacked, Kind::Whole,
         [](ERData& d) -> Run {
             return [&d, all = d.entityList]() mutable { d.createRelationshipsFromCliques(std::move(all)); };
         }},
        {"create relationships from k-cliques", &kChain, Kind::Whole,
         plainly([](ERData& d) { d.createRelationshipsFromKCliques(2); })},
        {"create relationships from k-clans", &kChain, Kind::Whole,
         plainly([](ERData& d) { d.createRelationshipsFromKClans(2); })},
        {"add power graph edges", &kChain, Kind::Whole, plainly([](ERData& d) { d.addPowerGraphEdges(2); })},
        {"add entities", &kStacked, Kind::Whole, plainly([](ERData& d) { d.addEntities(3, ""); })},
        {"add a relationship", &kStacked, Kind::Whole,
         plainly([](ERData& d) { d.addPolygonRelationship(20, "", 1.0); })},
    };
    for (const Fixture* full : {&kFullTriangle, &kFullFour, &kFullSixteen}) {
        all.push_back({"divide", full, Kind::Whole, splitting(&ERData::divideRelationship, {0}, 0)});
        all.push_back({"remove entities from a relationship", full, Kind::Whole,
                       splitting(&ERData::removeEntitiesFromRelationship, {0}, 0)});
        all.push_back({"remove an entity from a relationship", full, Kind::Whole,
                       plainly([](ERData& d) { d.removeEntityFromRelationship(en(d, 0), re(d, 0)); })});
    }
    return all;
}

// Runs the edit with each of its allocations failing in turn and checks what each run left.
// Returns the lines that reported running out of memory.
std::vector<std::string> failEachAllocationOf(const Fixture& fixture, bool withDual, Kind kind, const Edit& edit)
{
    Sets sets;
    sets.make(fixture, withDual);
    Run run = edit(*sets.data);
    const std::string before = sets.describe();
    // What the edit leaves when memory does not run out, in every list's order. Random
    // positions are drawn alike in each run.
    kovaSrand(1);
    run();
    const std::string after = sets.describe();
    std::vector<std::string> reports;
    const long failures = kova::test::failEachAllocation(
        [&] {
            sets.make(fixture, withDual);
            run = edit(*sets.data);
            kovaSrand(1);
            log().clear();
            ::testing::internal::CaptureStderr();
        },
        [&] { run(); },
        [&] {
            const std::string text = printed(::testing::internal::GetCapturedStderr());
            EXPECT_EQ(sets.faults(), "") << text;
            const size_t lines = occurrences(text, "not enough memory");
            if (lines == 0) {
                // The allocation was a console line's, which went to standard error, and the
                // edit went on.
                EXPECT_FALSE(text.empty());
                EXPECT_EQ(sets.describe(), after) << text;
                return;
            }
            EXPECT_EQ(lines, 1u) << text;
            const size_t at = text.rfind("[ERROR!]cannot ", text.find("not enough memory"));
            ASSERT_NE(at, std::string::npos) << text;
            const std::string line = text.substr(at, text.find('\n', at) - at);
            reports.push_back(line);
            const bool finish = line.rfind("[ERROR!]cannot finish ", 0) == 0;
            if (kind == Kind::Whole) {
                EXPECT_FALSE(finish) << line;
            }
            if (!finish) {
                EXPECT_EQ(sets.describe(), before) << line;
            }
        });
    ::testing::internal::GetCapturedStderr();
    EXPECT_GT(failures, 0);
    EXPECT_EQ(sets.faults(), "");
    EXPECT_EQ(sets.describe(), after);
    return reports;
}

} // namespace

TEST(OutOfMemory, EveryEditLeavesTheDataConsistentAndSaysSoOnce)
{
    for (const Case& c : cases())
        for (bool withDual : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + " on " + c.fixture->name + (withDual ? ", with a dual" : ""));
            const std::vector<std::string> reports = failEachAllocationOf(*c.fixture, withDual, c.kind, c.edit);
            EXPECT_FALSE(reports.empty());
            if (::testing::Test::HasFatalFailure())
                return;
        }
}

// Monogons turned, the first of them another set's, with each allocation failing in turn:
// every angle is worked out before the first is set, so a run that stops turns none, that one
// neither, and a run that goes through turns them all.
TEST(OutOfMemory, MonogonAnglesTurnAllOrNone)
{
    Sets sets, other;
    std::vector<Relationship*> monogons;
    const auto rotations = [&] {
        std::vector<float> out;
        for (const Sets* s : {&sets, &other})
            for (const Relationship* r : s->data->relationshipList)
                out.push_back(r->monogonRotation);
        return out;
    };
    std::vector<float> before;
    const long failures = kova::test::failEachAllocation(
        [&] {
            sets.make(kStacked, false);
            other.make(kStacked, false);
            for (const Sets* s : {&sets, &other})
                for (Relationship* r : s->data->relationshipList)
                    r->monogonRotation = 9.0f;
            ERData& d = *sets.data;
            monogons = {re(*other.data, 3), re(d, 0), re(d, 2), re(d, 3), re(d, 13)};
            before = rotations();
        },
        [&] {
            // It says nothing itself: the command that turns them does.
            try {
                sets.data->updateMonogonAngles(monogons);
            } catch (const std::bad_alloc&) {
            }
        },
        [&] { EXPECT_EQ(rotations(), before); });
    EXPECT_GT(failures, 1);
    for (const Relationship* m : monogons)
        EXPECT_NE(m->monogonRotation, 9.0f);
    EXPECT_EQ(re(*sets.data, 1)->monogonRotation, 9.0f) << "a monogon not listed";
    EXPECT_EQ(sets.faults(), "");
}

TEST(OutOfMemory, AnEntityDeletedAgainAfterAFailedDeleteGoesWithItsRelationships)
{
    // What a person does after the one-line message: delete it again. The triangle must go
    // with it, not keep naming a freed entity.
    for (bool withDual : {false, true}) {
        SCOPED_TRACE(withDual ? "with a dual" : "without a dual");
        Sets sets;
        const long failures = kova::test::failEachAllocation(
            [&] {
                sets.make(kTriangle, withDual);
                log().clear();
            },
            [&] { sets.data->deleteEntity(en(*sets.data, 0)); },
            [&] {
                EXPECT_EQ(sets.faults(), "");
                ERData& d = *sets.data;
                if (d.entityCount() == 3) {
                    EXPECT_EQ(d.relationshipCount(), 1);
                    EXPECT_TRUE(d.deleteEntity(en(d, 0)));
                }
                EXPECT_EQ(d.entityCount(), 2);
                EXPECT_EQ(d.relationshipCount(), 0);
                for (const Entity* e : d.entityList) {
                    EXPECT_TRUE(e->relationships.empty());
                    EXPECT_TRUE(e->neighbors.empty());
                }
                EXPECT_EQ(sets.faults(), "");
                d.refreshRelationships();
            });
        EXPECT_GT(failures, 0);
    }
}

TEST(OutOfMemory, ConvertToLinearSaysWhetherItsCountOrItsMergesRanOut)
{
    // Under a limit of exactly what the chain needs, the merges are tried on a copy first;
    // memory may run out there (the data as it was) or in the merges made after the count
    // passed (the merges made stay, the data consistent).
    for (bool withDual : {false, true}) {
        SCOPED_TRACE(withDual ? "with a dual" : "without a dual");
        // The chain's links fall with each merge: the most it needs is what it has.
        Sets whole;
        whole.make(kChain, false);
        const long long initial = kova::test::linkCount(*whole.data);
        whole.data->convertToLinear(1);
        ASSERT_EQ(whole.data->relationshipCount(), 1);
        g_linkLimit = std::max(initial, kova::test::linkCount(*whole.data));
        const std::vector<std::string> reports =
            failEachAllocationOf(kChain, withDual, Kind::Stop, plainly([](ERData& d) { d.convertToLinear(1); }));
        g_linkLimit = kDefaultLinkLimit;
        size_t counting = 0, merging = 0;
        for (const std::string& line : reports) {
            counting += line == "[ERROR!]cannot convert to linear: not enough memory";
            merging += line.rfind("[ERROR!]cannot finish converting to linear: not enough memory after ", 0) == 0;
        }
        EXPECT_GT(counting, 0u);
        EXPECT_GT(merging, 0u);
        EXPECT_EQ(counting + merging, reports.size());
    }
}

TEST(OutOfMemory, AddsThatCannotGrowTheListLeaveNoTrace)
{
    // What readers and generators hand over, with each allocation failing in turn and the lists
    // full. A relationship registers itself with its members when it is made, so one that
    // cannot join the list must leave them again; whatever cannot join is freed.
    // Every other entity of the four large relationships (A34 to A39 are in none, and their
    // empty lists would keep the room a failed attempt took).
    std::vector<int> across;
    for (int i = 0; i < 57; i += 2)
        if (i < 34 || i > 39)
            across.push_back(i);
    struct Add
    {
        const char* name;
        const Fixture* fixture;
        std::function<void(ERData&)> add;
    };
    const std::vector<Add> adds = {
        {"a triangle over entities of other relationships", &kFullFour,
         [](ERData& d) { d.appendRelationship(new Relationship(std::vector<Entity*>{en(d, 1), en(d, 3), en(d, 5)})); }},
        {"a relationship of 26 entities across large ones", &kUnequalRoom,
         [&across](ERData& d) {
             std::vector<Entity*> members;
             for (int i : across)
                 members.push_back(en(d, i));
             d.appendRelationship(new Relationship(members));
         }},
        {"a digon", &kFullSixteen, [](ERData& d) { d.appendRelationship(new Relationship(en(d, 0), en(d, 17))); }},
        {"an entity at a point", &kFullFour, [](ERData& d) { d.addEntityAt(Point3{1, 2, 0}); }},
        {"an entity with a label", &kFullFour, [](ERData& d) { d.addEntity("E"); }},
    };
    for (const Add& a : adds) {
        SCOPED_TRACE(a.name);
        Fixture full = *a.fixture;
        full.full = true;
        Sets sets;
        std::string before;
        bool threw = false;
        long live = 0, liveAfter = 0;
        const long failures = kova::test::failEachAllocation(
            [&] {
                sets.make(full, false);
                before = sets.describe();
            },
            [&] {
                threw = false;
                live = kova::test::liveAllocations();
                try {
                    a.add(*sets.data);
                } catch (const std::bad_alloc&) {
                    threw = true;
                }
                liveAfter = kova::test::liveAllocations();
            },
            [&] {
                EXPECT_TRUE(threw);
                EXPECT_EQ(sets.describe(), before);
                EXPECT_EQ(sets.faults(), "");
                EXPECT_EQ(liveAfter, live);
            });
        EXPECT_GT(failures, 0);
        EXPECT_FALSE(threw);
        EXPECT_EQ(sets.faults(), "");
    }
}
