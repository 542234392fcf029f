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
        // K6 as digons (210 links); its clique adds 36 and a relationship to every entity.
        {"cliques", 6, allPairs(6), 250, kCliques,
         "cannot create relationships from cliques: relationship (new) over A0, A1, A2, ... has 6 entities"},
        {"all cliques", 6, allPairs(6), 250, kAllCliques, "relationship (new) over A0, A1, A2, ... has 6 entities"},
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
