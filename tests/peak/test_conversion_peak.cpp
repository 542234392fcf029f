// Conversions under an address-space limit. Those refused for their links, under 1 GB, must
// end in the link refusal, not in "not enough memory", with the data set as it was; Convert to
// Linear whose count passes but whose merges run out of memory must say how far it got. Each
// runs in a child process that sets the limit, takes the link limit the program would take
// under it, and builds its data set, as the program would hold it. This program is built
// without sanitizers: their shadow memory alone is far beyond any such limit.

#include "DataFixtures.h"
#include "DataInvariants.h"

#include "elements/Entity.h"
#include "elements/LinkBudget.h"
#include "elements/Log.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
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

// The address space the child has in use.
rlim_t addressSpaceInUse()
{
    unsigned long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lu", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    return static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

// How much address space the child may use: a fixed amount from the start, or (beyondData)
// what it uses once its data set is built and so much more.
struct Space
{
    rlim_t bytes = kAddressSpace;
    bool beyondData = false;
};

// What the child saw, written to the parent as one line: the error count, whether the data
// set is unchanged, and the last error line. The limit binds the conversion; `check` then runs
// without it, and what it says follows on a line of its own.
std::string runLimited(const std::function<std::unique_ptr<ERData>()>& make,
                       const std::function<void(ERData&)>& convert, Space space = {},
                       const std::function<std::string(const ERData&)>& check = {})
{
    int channel[2];
    if (pipe(channel) != 0)
        return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        std::string report;
        rlimit unlimited{};
        getrlimit(RLIMIT_AS, &unlimited);
        std::unique_ptr<ERData> data = space.beyondData ? make() : nullptr;
        const rlim_t bytes = space.beyondData ? addressSpaceInUse() + space.bytes : space.bytes;
        const rlimit limit{bytes, unlimited.rlim_max};
        if (setrlimit(RLIMIT_AS, &limit) != 0) {
            report = "no limit";
        } else {
            g_linkLimit = linkLimitFor(machineMemory());
            ErrorSink sink;
            installLogSink(&sink);
            if (!data)
                data = make();
            const uint64_t before = fingerprint(*data);
            convert(*data);
            report = std::to_string(sink.errors) + (fingerprint(*data) == before ? " unchanged " : " changed ") +
                     sink.last;
            if (check && setrlimit(RLIMIT_AS, &unlimited) == 0)
                report += "\n" + check(*data);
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

TEST(ConversionPeak, ConvertToLinearRunningOutOfMemoryInItsMergesSaysHowFarItGot)
{
    // A chain of 3,000 triangles merges into one relationship of 3,002 entities: 9,015,006
    // links, within the floor of the link limit that a small address space gets (10,000,000
    // below 640 MB). With 40 MB beyond the data, its count on a copy passes, and the merges,
    // whose neighbour lists reach 72 MB, run out: it keeps what it merged and says how far it
    // got, with every link consistent.
    std::vector<std::vector<int>> triangles;
    for (int i = 0; i < 3000; ++i)
        triangles.push_back({i, i + 1, i + 2});
    const std::string report = runLimited([&] { return makeData(line(3002), triangles); },
                                          [](ERData& d) { d.convertToLinear(1); }, Space{rlim_t(40) << 20, true},
                                          [](const ERData& d) { return kova::test::linkFaults(d); });
    EXPECT_EQ(report.rfind("1 changed [ERROR!]cannot finish converting to linear: not enough memory after ", 0), 0u)
        << report;
    EXPECT_EQ(report.substr(report.find('\n') + 1), "") << report;
}
