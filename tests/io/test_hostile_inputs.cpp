// Inputs that ask for too much: more links than the limit, over-long lines, files that are not
// regular files, and memory running out. Each is refused in one error line, and data loaded
// before is left as it was.

#include "DataFixtures.h"
#include "FailingAllocation.h"
#include "Fixtures.h"
#include "IoTestSupport.h"
#include "TestSupport.h"

#include "elements/ColorFile.h"
#include "elements/Settings.h"
#include "io/CSVGraph.h"
#include "io/DataReader.h"
#include "io/ERDataFile.h"

#include <QDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

using kova::test::kHead2D;
using kova::test::log;
using kova::test::makeData;
using kova::test::writeFile;

namespace {

// A reader run on a file: whether it gave something, and what it may have changed.
using Reader = std::function<bool(const std::string& path, ERData& loaded)>;

const Reader kDataFile = [](const std::string& path, ERData&) {
    return std::unique_ptr<ERData>(readERDataFile(path)) != nullptr;
};
const Reader kLocations = [](const std::string& path, ERData& loaded) { return loadERDataLocations(path, &loaded); };
const Reader kEdgeList = [](const std::string& path, ERData&) {
    std::unique_ptr<Graph> graph(readCSVGraph(path));
    std::unique_ptr<ERData> data(graph ? graph->toERData() : nullptr);
    return data && data->entityCount() > 0;
};
const Reader kTable = [](const std::string& path, ERData& loaded) {
    DataReader reader;
    const AttributeTable table = reader.readTabTable(path);
    return !table.empty() && loaded.assignEntityAttributes(table);
};
const Reader kAuthorship = [](const std::string& path, ERData& loaded) {
    DataReader reader;
    return reader.loadXML(path) && reader.authorshipToERData(&loaded);
};
const Reader kColours = [](const std::string& path, ERData&) { return !readColorFile(path).empty(); };

// The data loaded before: three entities in a triangle and a monogon.
std::unique_ptr<ERData> loadedData()
{
    auto data = makeData({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {2}});
    data->entityList[0]->setAttributes({"A0", "old"});
    data->refreshRelationships();
    return data;
}

std::string describe(const ERData& data)
{
    std::string text = kova::test::describeLinks(data.entityList, data.relationshipList);
    for (const Entity* e : data.entityList)
        for (const std::string& a : e->getAttributes())
            text += a + ";";
    return text;
}

std::string relationshipLine(const std::string& label, int first, int count)
{
    std::string line = "0," + label + "," + std::to_string(count);
    for (int i = 0; i < count; ++i)
        line += "," + std::to_string(first + i);
    return line + "\n";
}

// A data file of n entities A<i> and the given relationship lines.
std::string dataFile(int n, const std::vector<std::string>& relationships)
{
    std::string text = "Kova Relationship Data 2D\nComma Delimiter\n" + std::to_string(n) + "," +
                       std::to_string(relationships.size()) + "\n";
    for (int i = 0; i < n; ++i)
        text += std::to_string(i) + ",A" + std::to_string(i) + "," + std::to_string(i) + ",0\n";
    for (const std::string& r : relationships)
        text += r;
    return text;
}

std::string repeated(const std::string& word, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += word + "\n";
    return text;
}

std::string authorship(int authors)
{
    std::string xml = "<?xml version=\"1.0\"?>\n<result>\n<hits>\n<hit id=\"1\"><info><authors>";
    for (int i = 0; i < authors; ++i)
        xml += "<author>author " + std::to_string(i) + "</author>";
    return xml + "</authors><title>Big paper</title><year>2001</year></info></hit>\n</hits>\n</result>\n";
}

} // namespace

TEST(HostileInputs, AreRefusedInOneLineAndChangeNothing)
{
    std::vector<std::string> hubDigons;
    std::string hubEdges;
    for (int i = 1; i <= 11; ++i) {
        hubDigons.push_back("0,d,2,0," + std::to_string(i) + "\n");
        hubEdges += "hub,x" + std::to_string(i) + "\n";
    }
    const std::string longLabel(60, 'x');
    struct Case
    {
        const char* name;
        std::string text;
        Reader read;
        const char* message;
    };
    const std::vector<Case> cases = {
        // With at most 100 links: one relationship of 12 needs 144.
        {"large.er", dataFile(12, {relationshipLine("big", 0, 12)}), kDataFile,
         "cannot read large.er: relationship big has 12 entities: the data set would need 156 neighbour and "
         "adjacency links, more than the limit of 100"},
        // A hub in 11 digons needs 121.
        {"hub.er", dataFile(12, hubDigons), kDataFile, "cannot read hub.er: entity A0 is in 11 relationships"},
        {"pairs.csv", repeated("a,b", 11), kEdgeList,
         "cannot make a data set of the edge list: entity a is in 11 relationships"},
        {"hub.csv", hubEdges, kEdgeList, "cannot make a data set of the edge list: entity hub is in 11 relationships"},
        {"paper.xml", authorship(12), kAuthorship, "cannot add the authorship: relationship Big paper has 12 entities"},
        // With lines of at most 40 bytes.
        {"long.er", kHead2D + "2,0\n0," + longLabel + ",1,1\n1,A1,1,0\n", kDataFile,
         "cannot read long.er: line 5 is longer than 40 bytes"},
        {"long.locations", kHead2D + "3,0\n0,A0,1,1\n1," + longLabel + ",2,2\n2,A2,3,3\n", kLocations,
         "cannot read long.locations: line 6 is longer than 40 bytes"},
        {"long.csv", "a,b\n" + longLabel + ",c\n", kEdgeList, "cannot read long.csv: line 2 is longer than 40 bytes"},
        {"long.table", "A0\t1\nA1\t2\nA2\t" + longLabel + "\n", kTable,
         "cannot read long.table: line 3 is longer than 40 bytes"},
        {"long.PolyColors", "1 2 3 4\n1 2 3 4" + std::string(60, ' ') + "\n", kColours,
         "cannot read long.PolyColors: line 2 is longer than 40 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.name, c.text);
        auto loaded = loadedData();
        const std::string before = describe(*loaded);
        g_linkLimit = 100;
        g_lineLengthLimit = 40;
        log().clear();
        EXPECT_FALSE(c.read(c.name, *loaded));
        EXPECT_EQ(log().errorLines(), 1) << log().dump();
        EXPECT_TRUE(log().contains(std::string("[ERROR!]") + c.message)) << log().dump();
        EXPECT_EQ(describe(*loaded), before);

        // The same input within the default limits is read.
        g_linkLimit = kDefaultLinkLimit;
        g_lineLengthLimit = kDefaultLineLengthLimit;
        log().clear();
        EXPECT_TRUE(c.read(c.name, *loaded)) << log().dump();
    }
}

TEST(HostileInputs, WhatNeedsExactlyTheLinkLimitIsRead)
{
    // Each input needs `links` links: read under a limit of exactly that, refused under a limit
    // one lower.
    std::vector<std::string> hubDigons;
    std::string hubEdges;
    for (int i = 1; i <= 11; ++i) {
        hubDigons.push_back("0,d,2,0," + std::to_string(i) + "\n");
        hubEdges += "hub,x" + std::to_string(i) + "\n";
    }
    struct Case
    {
        const char* name;
        std::string text;
        Reader read;
        long long links;
    };
    const std::vector<Case> cases = {
        // 12^2 for the relationship, 1 for each member.
        {"large.er", dataFile(12, {relationshipLine("big", 0, 12)}), kDataFile, 156},
        // 11^2 for the hub, 2^2 for each digon, 1 for each leaf.
        {"hub.er", dataFile(12, hubDigons), kDataFile, 176},
        {"hub.csv", hubEdges, kEdgeList, 176},
        // 11^2 for each end, 2^2 for each digon.
        {"pairs.csv", repeated("a,b", 11), kEdgeList, 286},
        // The loaded set's 3^2 + 1^2 and 1 + 1 + 2^2, the paper's 12^2 and 1 for each author.
        {"paper.xml", authorship(12), kAuthorship, 172},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.name, c.text);
        auto loaded = loadedData();
        g_linkLimit = c.links;
        log().clear();
        EXPECT_TRUE(c.read(c.name, *loaded)) << log().dump();
        EXPECT_EQ(log().errorLines(), 0) << log().dump();

        loaded = loadedData();
        g_linkLimit = c.links - 1;
        log().clear();
        EXPECT_FALSE(c.read(c.name, *loaded));
        EXPECT_EQ(log().errorLines(), 1) << log().dump();
        EXPECT_TRUE(log().contains("would need " + std::to_string(c.links) +
                                   " neighbour and adjacency links, more than the limit of " +
                                   std::to_string(c.links - 1)))
            << log().dump();
    }
}

TEST(HostileInputs, ALineOfExactlyTheLineLimitIsRead)
{
    // The longest line of each input is `longest` bytes, its end aside: read under a limit of
    // exactly that, refused under a limit one lower.
    // The line is `prefix`, then filler up to `length` bytes, then `suffix`.
    auto line = [](const std::string& prefix, size_t length, const std::string& suffix, char filler = 'x') {
        return prefix + std::string(length - prefix.size() - suffix.size(), filler) + suffix;
    };
    // Beyond the first megabyte read, the reader's buffer has to grow to take the line.
    const size_t big = (1 << 20) + (1 << 19);
    struct Case
    {
        const char* name;
        std::string text;
        Reader read;
        size_t longest;
        int lineNumber;
    };
    const std::vector<Case> cases = {
        {"long.er", kHead2D + "2,0\n" + line("0,", 40, ",1,1") + "\n1,A1,1,0\n", kDataFile, 40, 5},
        {"crlf.er",
         "Kova Relationship Data 2D\r\nComma Delimiter\r\n2,0\r\n" + line("0,", 40, ",1,1") + "\r\n1,A1,1,0\r\n",
         kDataFile, 40, 4},
        {"long.locations", kHead2D + "3,0\n0,A0,1,1\n" + line("1,", 40, ",2,2") + "\n2,A2,3,3\n", kLocations, 40, 6},
        // The long line last, without a line end.
        {"long.csv", "a,b\n" + line("", 40, ",c"), kEdgeList, 40, 2},
        {"big.csv", "a,b\n" + line("", big, ",c") + "\r\nc,d\n", kEdgeList, big, 2},
        {"long.table", "A0\t1\nA1\t2\n" + line("A2\t", 40, ""), kTable, 40, 3},
        {"long.PolyColors", "1 2 3 4\n" + line("1 2 3 4", 40, "", ' ') + "\n", kColours, 40, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.name, c.text);
        auto loaded = loadedData();
        g_lineLengthLimit = static_cast<long long>(c.longest);
        log().clear();
        EXPECT_TRUE(c.read(c.name, *loaded)) << log().dump();
        EXPECT_EQ(log().errorLines(), 0) << log().dump();

        loaded = loadedData();
        g_lineLengthLimit = static_cast<long long>(c.longest) - 1;
        log().clear();
        EXPECT_FALSE(c.read(c.name, *loaded));
        EXPECT_EQ(log().errorLines(), 1) << log().dump();
        EXPECT_TRUE(log().contains("line " + std::to_string(c.lineNumber) + " is longer than " +
                                   std::to_string(c.longest - 1) + " bytes"))
            << log().dump();
    }
}

TEST(HostileInputs, OnlyRegularFilesAreRead)
{
    // A FIFO without a writer would block a reader that opened it; a device never ends.
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    QDir().mkpath("folder");
    std::vector<std::string> paths = {"pipe", "folder"};
    if (QFile::exists("/dev/zero"))
        paths.push_back("/dev/zero");
    const std::vector<std::pair<const char*, Reader>> readers = {
        {"data file", kDataFile}, {"locations", kLocations}, {"edge list", kEdgeList},
        {"attribute table", kTable}, {"authorship", kAuthorship}, {"colour scheme", kColours},
    };
    for (const std::string& path : paths)
        for (const auto& [name, read] : readers) {
            SCOPED_TRACE(path + " as " + name);
            auto loaded = loadedData();
            const std::string before = describe(*loaded);
            log().clear();
            EXPECT_FALSE(read(path, *loaded));
            EXPECT_EQ(log().errorLines(), 1) << log().dump();
            EXPECT_TRUE(log().contains("[ERROR!]" + path + " is not a regular file")) << log().dump();
            EXPECT_EQ(describe(*loaded), before);
        }
    struct stat info;
    ASSERT_EQ(stat("pipe", &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    QFile::remove("pipe");
    QDir().rmdir("folder");
}

TEST(HostileInputs, RunningOutOfMemoryChangesNothing)
{
    struct Case
    {
        const char* name;
        std::string text;
        Reader read;
    };
    const std::vector<Case> cases = {
        {"small.er", kHead2D + "3,2\n0,a,0,0\n1,b,1,0\n2,c,0,1\n0,9,9,9,t,3,0,1,2\n1,9,9,9,m,1,2,0.5\n", kDataFile},
        {"small.locations", kHead2D + "3,2\n0,a,5,5\n1,b,6,6\n2,c,7,7\n0,1,1,1,t,3,0,1,2\n1,1,1,1,m,1,2,0.25\n",
         kLocations},
        {"small.csv", "a,b b,c\na,b c,c\n", kEdgeList},
        {"small.table", "A0\t1\t2\nA2\tx\ty\n", kTable},
        {"small.xml", authorship(3), kAuthorship},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.name, c.text);
        // Once through first: what Qt sets up for the first file of a process is not under test.
        {
            auto warm = loadedData();
            ASSERT_TRUE(c.read(c.name, *warm)) << log().dump();
        }
        auto loaded = loadedData();
        const std::string before = describe(*loaded);
        bool done = false;
        const long failures = kova::test::failEachAllocation(
            [&] {
                // Afresh: a run whose failure cost only a console line went through.
                loaded = loadedData();
                log().clear();
                ::testing::internal::CaptureStderr();
            },
            [&] { done = c.read(c.name, *loaded); },
            [&] {
                const std::string lost = ::testing::internal::GetCapturedStderr();
                if (done) {
                    // The line went to standard error instead, and the reading on.
                    EXPECT_FALSE(lost.empty());
                    EXPECT_EQ(log().errorLines(), 0) << log().dump();
                    return;
                }
                EXPECT_EQ(log().errorLines(), 1) << log().dump();
                EXPECT_TRUE(log().contains("not enough memory")) << log().dump();
                EXPECT_EQ(describe(*loaded), before);
            });
        ::testing::internal::GetCapturedStderr();
        EXPECT_GT(failures, 0);
        EXPECT_TRUE(done) << log().dump();
    }
}
