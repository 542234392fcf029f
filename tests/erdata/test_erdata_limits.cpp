#include "DataFixtures.h"
#include "FailingAllocation.h"
#include "Fixtures.h"
#include "TestSupport.h"

#include "elements/Entity.h"
#include "elements/Random.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

using kova::test::log;
using kova::test::linkCount;
using kova::test::makeData;

namespace {

std::vector<Point3> points(int n)
{
    std::vector<Point3> out;
    for (int i = 0; i < n; ++i)
        out.push_back({double(i), double(i * i % 7), 0});
    return out;
}

// Every link, position, label and counterpart of the set: what a refused or failed command
// must leave as it was.
std::string describe(const ERData& data)
{
    std::string text = kova::test::describeLinks(data.entityList, data.relationshipList);
    text += data.dualData ? "with a partner\n" : "without a partner\n";
    for (const Entity* e : data.entityList)
        text += e->getDualElement() ? std::to_string(e->getDualElement()->getIndex()) + " " : "- ";
    for (const Relationship* r : data.relationshipList)
        text += r->getDualElement() ? std::to_string(r->getDualElement()->getIndex()) + " " : "- ";
    return text + "\n";
}

// What a command did: whether it went through (a dual built, relationships added). The list
// is a copy of the entity list, made beforehand, that a command may take over.
using Command = std::function<bool(ERData&, std::vector<Entity*>&)>;

const Command kDual = [](ERData& d, std::vector<Entity*>&) {
    std::unique_ptr<ERData> dual(d.buildDualData());
    return dual != nullptr;
};
const Command kCliques = [](ERData& d, std::vector<Entity*>& entities) {
    return d.createRelationshipsFromCliques(std::move(entities)) > 0;
};
const Command kAllCliques = [](ERData& d, std::vector<Entity*>&) { return d.createRelationshipsFromAllCliques(); };
const Command kPowerGraph = [](ERData& d, std::vector<Entity*>&) { return !d.addPowerGraphEdges(20).empty(); };
const Command kKCliques = [](ERData& d, std::vector<Entity*>&) { return d.createRelationshipsFromKCliques(20) > 0; };
const Command kKClans = [](ERData& d, std::vector<Entity*>&) { return d.createRelationshipsFromKClans(20) > 0; };
const Command kToCliques = [](ERData& d, std::vector<Entity*>&) { return d.convertToCliques(); };
const Command kRandom = [](ERData& d, std::vector<Entity*>&) {
    kovaSrand(3);
    const int before = d.relationshipCount();
    d.addRandomRelationships(4, 20);
    return d.relationshipCount() > before;
};

// Every pair of n entities as a digon.
std::vector<std::vector<int>> allPairs(int n)
{
    std::vector<std::vector<int>> pairs;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            pairs.push_back({i, j});
    return pairs;
}

std::vector<std::vector<int>> path(int n)
{
    std::vector<std::vector<int>> edges;
    for (int i = 0; i + 1 < n; ++i)
        edges.push_back({i, i + 1});
    return edges;
}

} // namespace

TEST(LinkLimit, DualAndConversionsBeyondItChangeNothing)
{
    struct Case
    {
        const char* name;
        int entities;
        std::vector<std::vector<int>> relationships;
        long long limit;
        Command command;
        const char* message;
    };
    std::vector<std::vector<int>> hub;
    for (int i = 1; i <= 15; ++i)
        hub.push_back({0, i});
    const std::vector<Case> cases = {
        // The dual has the links of its prime: 15 digons (60) and a hub in 15 (225).
        {"dual", 16, hub, 250, kDual, "cannot build the dual data: relationship A0 has 15 entities"},
        // K6 as digons (210 links); its clique adds 36 and a relationship to every entity (312;
        // five of its members would need 290).
        {"cliques", 6, allPairs(6), 300, kCliques,
         "cannot create relationships from cliques: relationship (new) over A0, A1, A2, ... has 6 entities"},
        {"all cliques", 6, allPairs(6), 300, kAllCliques, "relationship (new) over A0, A1, A2, ... has 6 entities"},
        // A path of 12 whose power graph joins every pair: every entity in 11 digons.
        {"power graph", 12, path(12), 300, kPowerGraph,
         "cannot add the power graph edges: entity A0 is in 11 relationships"},
        {"k-cliques", 12, path(12), 300, kKCliques,
         "cannot create relationships from k-cliques: entity A0 is in 11 relationships"},
        {"k-clans", 12, path(12), 300, kKClans, "cannot create relationships from k-clans: entity A0 is in 11"},
        // One relationship of 8 (72 links) becomes 28 digons: every entity in 7 of them.
        {"to cliques", 8, {{0, 1, 2, 3, 4, 5, 6, 7}}, 300, kToCliques,
         "cannot convert relationships to cliques: entity A0 is in 7 relationships"},
        // Twenty draws of four among twelve: more links than the path's 33 and some to spare.
        {"random", 12, path(12), 100, kRandom, "cannot add random relationships: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto data = makeData(points(c.entities), c.relationships);
        data->computeBoundingBox(false, true);
        const std::string before = describe(*data);
        g_linkLimit = c.limit;
        log().clear();
        std::vector<Entity*> entities = data->entityList;
        EXPECT_FALSE(c.command(*data, entities));
        EXPECT_EQ(log().errorLines(), 1) << log().dump();
        EXPECT_TRUE(log().contains(c.message)) << log().dump();
        EXPECT_EQ(describe(*data), before);

        // Within the limit the same command goes through.
        g_linkLimit = kDefaultLinkLimit;
        log().clear();
        entities = data->entityList;
        EXPECT_TRUE(c.command(*data, entities));
        EXPECT_EQ(log().errorLines(), 0) << log().dump();
    }
}

TEST(LinkLimit, RunningOutOfMemoryChangesNothing)
{
    struct Case
    {
        const char* name;
        int entities;
        std::vector<std::vector<int>> relationships;
        Command command;
    };
    const std::vector<Case> cases = {
        {"dual", 5, {{0, 1, 2}, {2, 3}, {3}, {1, 0}}, kDual},
        {"cliques", 4, allPairs(4), kCliques},
        {"all cliques", 4, allPairs(4), kAllCliques},
        {"power graph", 4, path(4), kPowerGraph},
        {"k-cliques", 4, path(4), kKCliques},
        {"k-clans", 4, path(4), kKClans},
        {"to cliques", 5, {{0, 1, 2, 3}, {3, 4}, {1, 0}}, kToCliques},
        {"random", 6, path(6), kRandom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ERData> data;
        std::unique_ptr<ERData> formerDual;
        auto fresh = [&] {
            formerDual.reset();
            data = makeData(points(c.entities), c.relationships);
            data->computeBoundingBox(false, true);
            // A dual built before: a new one replaces it only once it is whole.
            formerDual.reset(std::string(c.name) == "dual" ? data->buildDualData() : nullptr);
        };
        fresh();
        const std::string before = describe(*data);
        bool done = false;
        std::vector<Entity*> entities;
        const long failures = kova::test::failEachAllocation(
            [&] {
                // Afresh: a run whose failure cost only a console line went through.
                fresh();
                entities = data->entityList;
                log().clear();
                ::testing::internal::CaptureStderr();
            },
            [&] { done = c.command(*data, entities); },
            [&] {
                const std::string lost = ::testing::internal::GetCapturedStderr();
                if (done) {
                    // The line went to standard error instead, and the command on.
                    EXPECT_FALSE(lost.empty());
                    EXPECT_EQ(log().errorLines(), 0) << log().dump();
                    return;
                }
                EXPECT_EQ(log().errorLines(), 1) << log().dump();
                EXPECT_TRUE(log().contains("not enough memory")) << log().dump();
                EXPECT_EQ(describe(*data), before);
            });
        ::testing::internal::GetCapturedStderr();
        EXPECT_GT(failures, 0);
        EXPECT_TRUE(done);
    }
}

namespace {

// t triples of entities, every two entities of different triples joined by a digon: 3^t
// maximal cliques of t entities each.
std::vector<std::vector<int>> joinedTriples(int t)
{
    std::vector<std::vector<int>> digons;
    for (int i = 0; i < 3 * t; ++i)
        for (int j = i + 1; j < 3 * t; ++j)
            if (i / 3 != j / 3)
                digons.push_back({i, j});
    return digons;
}

std::vector<int> upTo(int n)
{
    std::vector<int> all;
    for (int i = 0; i < n; ++i)
        all.push_back(i);
    return all;
}

// The links a refusal line says the data set would need ("would need N" when counted whole,
// "would need at least N" when the count stopped at the limit).
long long statedNeed(const std::string& text)
{
    for (const std::string before : {"would need at least ", "would need "}) {
        const size_t at = text.find(before);
        if (at != std::string::npos)
            return std::stoll(text.substr(at + before.size()));
    }
    return -1;
}

int cliqueLines()
{
    int n = 0;
    for (const auto& line : log().lines)
        n += line.text == "Found one clique" ? 1 : 0;
    return n;
}

const Command kKCliques1 = [](ERData& d, std::vector<Entity*>&) { return d.createRelationshipsFromKCliques(1) > 0; };
const Command kKClans1 = [](ERData& d, std::vector<Entity*>&) { return d.createRelationshipsFromKClans(1) > 0; };
const Command kPowerGraph30 = [](ERData& d, std::vector<Entity*>&) { return !d.addPowerGraphEdges(30).empty(); };

} // namespace

TEST(LinkLimit, ConversionsStopCountingAtTheLimit)
{
    // Each would need far more than its limit; each stops soon after passing it, with few of
    // the cliques it would find, or before it finds any.
    struct Case
    {
        const char* name;
        int entities;
        std::vector<std::vector<int>> relationships;
        long long room; // the limit above the links of the data set as it is
        Command command;
        const char* message;
        int mostCliqueLines;
    };
    const std::vector<Case> cases = {
        // 243 cliques of 5.
        {"cliques", 15, joinedTriples(5), 1500, kCliques, "cannot create relationships from cliques: ", 20},
        {"all cliques", 15, joinedTriples(5), 1500, kAllCliques, "cannot create relationships from cliques: ", 20},
        {"k-cliques", 15, joinedTriples(5), 1500, kKCliques1, "cannot create relationships from k-cliques: ", 20},
        {"k-clans", 15, joinedTriples(5), 1500, kKClans1, "cannot create relationships from k-clans: ", 20},
        // A relationship of 300: the clique of 300 is refused while it is being built, once it
        // has 32 members (32^2 > 1000).
        {"cliques of one relationship", 300, {upTo(300)}, 1000, kCliques,
         "cannot create relationships from cliques: relationship P0 has 300 entities", 0},
        {"all cliques of one relationship", 300, {upTo(300)}, 1000, kAllCliques,
         "cannot create relationships from cliques: relationship P0 has 300 entities", 0},
        // 3,900 pairs on a path of 150.
        {"power graph", 150, path(150), 3000, kPowerGraph30, "cannot add the power graph edges: ", 0},
        // Its 7,140 pairs are not listed: each member will be in 119 digons.
        {"to cliques", 120, {upTo(120)}, 10000, kToCliques,
         "cannot convert relationships to cliques: entity A0 is in 119 relationships", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto whole = makeData(points(c.entities), c.relationships);
        std::vector<Entity*> entities = whole->entityList;
        ASSERT_TRUE(c.command(*whole, entities));
        const long long need = linkCount(*whole);

        auto data = makeData(points(c.entities), c.relationships);
        const std::string before = describe(*data);
        g_linkLimit = linkCount(*data) + c.room;
        log().clear();
        entities = data->entityList;
        EXPECT_FALSE(c.command(*data, entities));
        EXPECT_EQ(log().errorLines(), 1) << log().dump();
        EXPECT_TRUE(log().contains(c.message)) << log().dump();
        EXPECT_LE(cliqueLines(), c.mostCliqueLines);
        const long long stated = statedNeed(log().lines.back().text);
        EXPECT_GT(stated, g_linkLimit);
        EXPECT_LT(stated, need);
        EXPECT_EQ(describe(*data), before);
        g_linkLimit = kDefaultLinkLimit;
    }
}

TEST(LinkLimit, AConversionNeedingExactlyTheLimitGoesThrough)
{
    struct Case
    {
        const char* name;
        Command command;
        // The power graph's digons are there for a while first.
        bool powerGraphFirst;
    };
    const Command kPowerGraph2 = [](ERData& d, std::vector<Entity*>&) { return !d.addPowerGraphEdges(2).empty(); };
    const Command kKCliques2 = [](ERData& d, std::vector<Entity*>&) {
        return d.createRelationshipsFromKCliques(2) > 0;
    };
    const Command kKClans2 = [](ERData& d, std::vector<Entity*>&) { return d.createRelationshipsFromKClans(2) > 0; };
    const std::vector<Case> cases = {
        {"cliques", kCliques, false},       {"all cliques", kAllCliques, false}, {"power graph", kPowerGraph2, false},
        {"k-cliques", kKCliques2, true},    {"k-clans", kKClans2, true},         {"to cliques", kToCliques, false},
    };
    const std::vector<std::vector<int>> relationships = {{0, 1, 2}, {2, 3}, {3, 4, 5}, {5, 6}, {6, 7},
                                                         {7, 0},    {1, 4}, {1, 3},    {4, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto whole = makeData(points(8), relationships);
        std::vector<Entity*> entities = whole->entityList;
        ASSERT_TRUE(c.command(*whole, entities));
        long long need = linkCount(*whole);
        if (c.powerGraphFirst) {
            auto power = makeData(points(8), relationships);
            power->addPowerGraphEdges(2);
            need = std::max(need, linkCount(*power));
        }

        for (long long limit : {need, need - 1}) {
            SCOPED_TRACE("limit " + std::to_string(limit));
            auto data = makeData(points(8), relationships);
            const std::string before = describe(*data);
            g_linkLimit = limit;
            log().clear();
            entities = data->entityList;
            const bool done = c.command(*data, entities);
            g_linkLimit = kDefaultLinkLimit;
            EXPECT_EQ(done, limit == need);
            EXPECT_EQ(log().errorLines(), limit == need ? 0 : 1) << log().dump();
            EXPECT_EQ(describe(*data), limit == need ? describe(*whole) : before);
        }
    }
}

TEST(LinkLimit, ACliqueIsRefusedAtTheMemberThatPassesTheLimit)
{
    // One relationship of 40 and five digons from its first members outward: the clique of the
    // 40 is assembled member by member from A0 on, each member adding 2d + 1 links for its
    // degree d (5 for the first five, 3 for the rest) besides the clique's own m^2.
    std::vector<std::vector<int>> relationships = {upTo(40)};
    for (int i = 0; i < 5; ++i)
        relationships.push_back({i, 40 + i});
    struct Case
    {
        const char* name;
        Command command;
        // Members of the clique that pass the limit, the last of them one too many.
        int members;
    };
    const std::vector<Case> cases = {
        // Passed while the clique is being assembled.
        {"cliques, 20 of the 40", kCliques, 20},
        {"all cliques, 20 of the 40", kAllCliques, 20},
        {"cliques, 6 of the 40", kCliques, 6},
        // Passed by the whole clique once it is found.
        {"cliques, all 40", kCliques, 40},
        {"all cliques, all 40", kAllCliques, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto data = makeData(points(45), relationships);
        // The links with the first m members of the clique counted.
        auto with = [&](int m) {
            long long links = linkCount(*data) + static_cast<long long>(m) * m;
            for (int i = 0; i < m; ++i)
                links += 2 * data->entityDegree(i) + 1;
            return links;
        };
        const std::string before = describe(*data);
        g_linkLimit = with(c.members - 1);
        log().clear();
        std::vector<Entity*> entities = data->entityList;
        EXPECT_FALSE(c.command(*data, entities));
        EXPECT_EQ(log().errorLines(), 1) << log().dump();
        EXPECT_EQ(statedNeed(log().lines.back().text), with(c.members)) << log().dump();
        EXPECT_TRUE(log().contains("would need at least ")) << log().dump();
        EXPECT_EQ(describe(*data), before);
        g_linkLimit = kDefaultLinkLimit;
    }
}

namespace {

// n relationships of m consecutive entities each, every one sharing m - 1 with the next.
std::vector<std::vector<int>> chain(int n, int m)
{
    std::vector<std::vector<int>> links;
    for (int i = 0; i < n; ++i) {
        links.push_back({});
        for (int j = 0; j < m; ++j)
            links.back().push_back(i + j);
    }
    return links;
}

} // namespace

TEST(LinkLimit, ConvertToLinearCountsEveryMerge)
{
    // A chain merges one link at a time into one relationship over all its e entities, which
    // needs the most links of all the steps: e^2 + e. Refused with the data set and its dual as
    // they were; within the limit, the same links in both.
    auto most = [](long long e) { return e * e + e; };
    struct Case
    {
        const char* name;
        int k;
        int entities;
        std::vector<std::vector<int>> relationships;
        std::vector<long long> limits;
        const char* action;
        // What the line says beyond the action.
        const char* detail;
    };
    const char* toLinear = "cannot convert to linear: relationship (new) over ";
    const std::vector<Case> cases = {
        // 5,356 links before, 90,300 after. Once s entities are merged the chain needs
        // s^2 - 17s + 5,388 links: 49,626 for 219, 50,048 for 220.
        {"linear, 298 triangles", 1, 300, chain(298, 3), {50000}, toLinear,
         " has 220 entities: the data set would need at least 50048 neighbour"},
        {"linear, 60 triangles", 1, 62, chain(60, 3), {most(62), most(62) - 1, 2000}, toLinear, ""},
        {"2-linear, 50 quadrangles", 2, 53, chain(50, 4), {most(53), most(53) - 1, 2000},
         "cannot convert to 2-linear: relationship (new) over ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const long long need = most(c.entities);
        for (const long long limit : c.limits) {
            SCOPED_TRACE("limit " + std::to_string(limit));
            auto data = makeData(points(c.entities), c.relationships);
            std::unique_ptr<ERData> dual(data->buildDualData());
            ASSERT_NE(dual, nullptr);
            const std::string before = describe(*data) + describe(*dual);
            g_linkLimit = limit;
            log().clear();
            data->convertToLinear(c.k);
            g_linkLimit = kDefaultLinkLimit;
            if (limit >= need) {
                EXPECT_EQ(log().errorLines(), 0) << log().dump();
                ASSERT_EQ(data->relationshipCount(), 1);
                EXPECT_EQ(data->relationshipCardinality(0), c.entities);
                EXPECT_EQ(linkCount(*data), need);
                EXPECT_EQ(linkCount(*dual), need);
                continue;
            }
            EXPECT_EQ(log().errorLines(), 1) << log().dump();
            const std::string line = log().lines.back().text;
            EXPECT_NE(line.find(c.action), std::string::npos) << line;
            EXPECT_NE(line.find(c.detail), std::string::npos) << line;
            EXPECT_NE(line.find("would need at least "), std::string::npos) << line;
            EXPECT_GT(statedNeed(line), limit);
            if (limit == need - 1) {
                EXPECT_EQ(statedNeed(line), need);
            }
            EXPECT_FALSE(log().contains("To merged to")) << log().dump();
            EXPECT_EQ(describe(*data) + describe(*dual), before);
        }
    }
}

TEST(LinkLimit, ConvertToLinearRunningOutOfMemoryWhileTryingChangesNothing)
{
    // Twelve triangles merge into one relationship of 14 entities (210 links); every step
    // before needs at most 208. Under a limit of 209 only the try on the copy runs, and any
    // allocation of it may fail.
    std::unique_ptr<ERData> data;
    std::unique_ptr<ERData> dual;
    auto fresh = [&] {
        dual.reset();
        data = makeData(points(14), chain(12, 3));
        dual.reset(data->buildDualData());
    };
    fresh();
    const std::string before = describe(*data) + describe(*dual);
    g_linkLimit = 209;
    const long failures = kova::test::failEachAllocation(
        [&] {
            fresh();
            log().clear();
            ::testing::internal::CaptureStderr();
        },
        [&] { data->convertToLinear(1); },
        [&] {
            // The line may have gone to standard error instead.
            const std::string lost = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(log().errorLines() + (lost.empty() ? 0 : 1), 1) << log().dump() << lost;
            EXPECT_TRUE(log().contains("cannot convert to linear: ") || !lost.empty()) << log().dump();
            EXPECT_EQ(describe(*data) + describe(*dual), before);
        });
    ::testing::internal::GetCapturedStderr();
    g_linkLimit = kDefaultLinkLimit;
    EXPECT_GT(failures, 0);
    EXPECT_EQ(log().errorLines(), 1) << log().dump();
    EXPECT_TRUE(log().contains("would need at least 210 ")) << log().dump();
}
