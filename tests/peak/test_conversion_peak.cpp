// Conversions refused for their links, run under an address-space limit of 1 GB: each must
// end in the link refusal, not in "not enough memory", with the data set as it was. Each runs
// in a child process that sets the limit, takes the link limit the program would take under
// it, and then builds its data set, as the program would hold it. This program is built without sanitizers: their shadow memory alone is far beyond
// any such limit.

#include "DataFixtures.h"

#include "elements/Entity.h"
#include "elements/LinkBudget.h"
#include "elements/Log.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using kova::test::makeData;

namespace {

constexpr rlim_t kAddressSpace = rlim_t(1) << 30;

class ErrorSink : public LogSink
{
public:
    void appendColored(const std::string& text, const QColor&) override
    {
        if (text.rfind("[ERROR!]", 0) == 0) {
            ++errors;
            last = text;
        }
    }
    int errors = 0;
    std::string last;
};

// Every list of the data set folded into one number (FNV-1a): what a refusal must leave as it
// was, without a copy of lists that fill hundreds of megabytes.
uint64_t fingerprint(const ERData& data)
{
    uint64_t h = 1469598103934665603ULL;
    auto mix = [&h](long long v) {
        h ^= static_cast<uint64_t>(v);
        h *= 1099511628211ULL;
    };
    for (const Entity* e : data.entityList) {
        mix(e->getIndex());
        for (const Entity* n : e->neighbors)
            mix(n->getIndex());
        for (const Relationship* r : e->relationships)
            mix(r->getIndex());
    }
    for (const Relationship* r : data.relationshipList) {
        mix(-r->getIndex() - 1);
        for (const Entity* e : r->entityList())
            mix(e->getIndex());
        for (const Relationship* a : r->adjacentRelationships)
            mix(a->getIndex());
    }
    return h;
}

std::vector<Point3> line(int n)
{
    std::vector<Point3> points;
    for (int i = 0; i < n; ++i)
        points.push_back({double(i), 0, 0});
    return points;
}

std::unique_ptr<ERData> oneRelationship(int members)
{
    std::vector<int> all;
    for (int i = 0; i < members; ++i)
        all.push_back(i);
    return makeData(line(members), {all});
}

std::unique_ptr<ERData> path(int n)
{
    std::vector<std::vector<int>> edges;
    for (int i = 0; i + 1 < n; ++i)
        edges.push_back({i, i + 1});
    return makeData(line(n), edges);
}

// t triples, two entities of different triples joined by a digon: 3^t maximal cliques.
std::unique_ptr<ERData> joinedTriples(int t)
{
    std::vector<std::vector<int>> digons;
    for (int i = 0; i < 3 * t; ++i)
        for (int j = i + 1; j < 3 * t; ++j)
            if (i / 3 != j / 3)
                digons.push_back({i, j});
    return makeData(line(3 * t), digons);
}

// What the child saw, written to the parent as one line: the error count, whether the data
// set is unchanged, and the last error line.
std::string runLimited(const std::function<std::unique_ptr<ERData>()>& make,
                       const std::function<void(ERData&)>& convert)
{
    int channel[2];
    if (pipe(channel) != 0)
        return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        std::string report;
        const rlimit limit{kAddressSpace, kAddressSpace};
        if (setrlimit(RLIMIT_AS, &limit) != 0) {
            report = "no limit";
        } else {
            g_linkLimit = linkLimitFor(machineMemory());
            ErrorSink sink;
            installLogSink(&sink);
            std::unique_ptr<ERData> data = make();
            const uint64_t before = fingerprint(*data);
            convert(*data);
            report = std::to_string(sink.errors) + (fingerprint(*data) == before ? " unchanged " : " changed ") +
                     sink.last;
        }
        const ssize_t written = write(channel[1], report.data(), report.size());
        _exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
    }
    close(channel[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<size_t>(n));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child ended abnormally: " + report;
    return report;
}

} // namespace

TEST(ConversionPeak, RefusedForTheirLinksUnderOneGigabyte)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<ERData>()> make;
        std::function<void(ERData&)> convert;
        const char* refusal;
    };
    // One relationship of 4,000 members: 16 million links, just within the limit of 1 GB
    // (16,777,216); 128 MB of neighbour lists.
    const auto large = [] { return oneRelationship(4000); };
    const std::vector<Case> cases = {
        {"Create Cliques", large, [](ERData& d) { d.convertToCliques(); },
         "cannot convert relationships to cliques: entity A0 is in 3999 relationships"},
        {"Create Re. From Cliques", large, [](ERData& d) { d.createRelationshipsFromCliques(d.entityList); },
         "cannot create relationships from cliques: relationship P0 has 4000 entities"},
        {"all cliques", large, [](ERData& d) { d.createRelationshipsFromAllCliques(); },
         "cannot create relationships from cliques: relationship P0 has 4000 entities"},
        {"K-cliques 2", large, [](ERData& d) { d.createRelationshipsFromKCliques(2); },
         "cannot create relationships from k-cliques: relationship P0 has 4000 entities"},
        {"K-clans 2", large, [](ERData& d) { d.createRelationshipsFromKClans(2); },
         "cannot create relationships from k-clans: relationship P0 has 4000 entities"},
        {"power graph 1000 of a path of 20,000", [] { return path(20000); },
         [](ERData& d) { d.addPowerGraphEdges(1000); }, "cannot add the power graph edges: entity "},
        {"K-cliques 1000 of a path of 20,000", [] { return path(20000); },
         [](ERData& d) { d.createRelationshipsFromKCliques(1000); },
         "cannot create relationships from k-cliques: entity "},
        // 42 entities, 4,782,969 cliques of 14.
        {"Create Re. From Cliques of 14 joined triples", [] { return joinedTriples(14); },
         [](ERData& d) { d.createRelationshipsFromCliques(d.entityList); },
         "cannot create relationships from cliques: entity "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string report = runLimited(c.make, c.convert);
        EXPECT_EQ(report.rfind("1 unchanged [ERROR!]", 0), 0u) << report;
        EXPECT_NE(report.find(c.refusal), std::string::npos) << report;
        EXPECT_EQ(report.find("not enough memory"), std::string::npos) << report;
    }
}
