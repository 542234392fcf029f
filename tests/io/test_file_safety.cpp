// Every writer of the file layer forced to fail: it says so (false), names the path and the
// system's reason, and leaves what was there before as it was.

#include "DataFixtures.h"
#include "IoTestSupport.h"
#include "TestSupport.h"

#include "elements/Graph.h"
#include "io/ColorScheme.h"
#include "io/ERDataFile.h"
#include "io/ExportWriters.h"

#include <QDir>
#include <cerrno>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using kova::test::log;
using kova::test::makeData;
using kova::test::readFile;
using kova::test::writeFile;

namespace {

using Writer = std::function<bool(const std::string& path)>;

// Reports whether the path exists and is a FIFO; a failed `stat` counts as false. The FIFO check
// after each writer uses it to see that the pipe is still the same kind of file.
bool isFifo(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

} // namespace

TEST(FileSafety, EveryWriterFailsWithoutTouchingWhatWasThere)
{
    // Four entities and three relationships: a triangle on 0, 1 and 2, a pair 2 and 3, and one
    // with entity 3 alone.
    auto data = makeData({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {2, 3}, {3}});
    Graph graph;
    // The graph writers need their own nodes and links, so the graph copies each entity's location
    // and label and gets a single link from the first node to the second.
    for (const Entity* e : data->entityList) {
        graph.nodes.push_back(new Node(e->getLoc()));
        graph.nodes.back()->setLabel(e->label);
    }
    graph.links.push_back(new Link(graph.nodes[0], graph.nodes[1]));
    // Eleven writers, each called with nothing but the target path, so every failure below is
    // tried on every one of them.
    const std::vector<std::pair<const char*, Writer>> writers = {
        {"data file", [&](const std::string& p) { return saveERDataFile(p, data.get()); }},
        {"GraphML", [&](const std::string& p) { return writeGraphML(p, data.get()); }},
        {"relationship list", [&](const std::string& p) { return writeRelationshipList(p, data.get()); }},
        {"JSON", [&](const std::string& p) { return writeJSON(p, data.get()); }},
        {"tlp", [&](const std::string& p) { return writeTLP(p, data.get()); }},
        {"plain", [&](const std::string& p) { return writePlainDataFile(data->entityList, data->relationshipList, p); }},
        {"int matrix", [](const std::string& p) { return writeIntMatrix(p, {{1, 2}, {3, 4}}, 2, 2); }},
        {"real matrix", [](const std::string& p) { return writeDoubleMatrix(p, {{1, 2}, {3, 4}}, 2, 2); }},
        {"colour scheme", [](const std::string& p) { return writeColorScheme(p, std::vector<ColorRGBA>(11)); }},
        {"graph", [&](const std::string& p) { return graph.writeDataFile(p); }},
        {"graph part", [&](const std::string& p) { return writeNodeSubgraph(graph.nodes, p); }},
    };

    // The layout each failure relies on: a regular file `plain` that a path then uses as its
    // parent, a folder and a FIFO inside `out`, and the `out/target` file refilled before every
    // run.
    QDir().mkpath("out");
    writeFile("plain", "a regular file");
    QDir().mkpath("out/folder");
    // The test stops here if no FIFO can be made, since the FIFO case would have nothing to test.
    ASSERT_EQ(mkfifo("out/pipe", 0600), 0);
    // 200 bytes, far over the 8 allowed in the "disk full" case, so a writer that replaced the
    // target there could not rebuild these contents.
    const std::string old(200, 'o');
    struct Failure
    {
        const char* name;
        std::string path;
        std::string reason;
    };
    // The first two reasons are the system's own text for those `errno` values; the other two are
    // words the writer's message has to contain.
    const std::vector<Failure> failures = {
        // The disk fills up: a write of more than 8 bytes fails.
        {"disk full", "out/target", std::strerror(EFBIG)},
        {"parent is a file", "plain/target", std::strerror(ENOTDIR)},
        {"target is a folder", "out/folder", "directory"},
        // Writing through a temporary file would put a regular file in the FIFO's place.
        {"target is a FIFO", "out/pipe", "not a regular file"},
    };
    // Four failures times eleven writers gives 44 runs.
    for (const Failure& f : failures)
        for (const auto& [name, write] : writers) {
            SCOPED_TRACE(std::string(f.name) + ", " + name);
            writeFile("out/target", old);
            log().clear();
            bool written = true;
            {
                // Only the "disk full" case writes at all.
                kova::test::FileSizeLimit limit(std::string(f.name) == "disk full" ? 8 : 1 << 20);
                written = write(f.path);
            }
            EXPECT_FALSE(written);
            // The path followed by ": " shows that the message names the path. "Unknown error" is
            // the text `strerror` gives for a code it does not know.
            EXPECT_TRUE(log().contains(f.path + ": ")) << log().dump();
            EXPECT_TRUE(log().contains(f.reason)) << log().dump();
            EXPECT_FALSE(log().contains("Unknown error")) << log().dump();
            // After each run, every fixture is checked, not only the one the path pointed at.
            EXPECT_EQ(readFile("out/target"), old);
            EXPECT_TRUE(QFileInfo("out/folder").isDir());
            EXPECT_TRUE(isFifo("out/pipe"));
            EXPECT_EQ(kova::test::folderEntries("out"), QStringList{"target"}) << "no temporary is left";
            EXPECT_EQ(readFile("plain"), "a regular file");
        }
    QFile::remove("out/pipe");
}

TEST(FileSafety, ASaveKeepsTheModeOfTheFileItReplaces)
{
    auto data = makeData({{0, 0, 0}, {1, 0, 0}}, {{0, 1}});
    // Permission bits do not stop an effective user of root from writing, so then every mode is
    // writable.
    const bool root = geteuid() == 0;
    // Modes the creation mask would change and modes the process's own access would.
    for (const mode_t mode : {0444, 0400, 0600, 0640, 0644, 0664, 0666, 0755, 0700}) {
        SCOPED_TRACE(std::to_string(mode));
        writeFile("moded.er", "old");
        // `chmod` sets the mode exactly, whatever the creation mask is.
        ASSERT_EQ(chmod("moded.er", mode), 0);
        log().clear();
        // For example, 0444 has no 0200 bit, so without root the save is expected to fail; 0644
        // has it, so the save is expected to succeed.
        const bool writable = root || (mode & S_IWUSR) != 0;
        EXPECT_EQ(saveERDataFile("moded.er", data.get()), writable) << log().dump();
        struct stat info;
        ASSERT_EQ(stat("moded.er", &info), 0);
        // Masking with 07777 drops the file-type bits: a regular file's 0100644 becomes 0644.
        EXPECT_EQ(info.st_mode & 07777, mode);
        if (writable) {
            EXPECT_NE(readFile("moded.er"), "old");
            EXPECT_EQ(log().errorLines(), 0) << log().dump();
        } else {
            // As it was, with the reason why.
            EXPECT_EQ(readFile("moded.er"), "old");
            EXPECT_TRUE(log().contains("fail to write the data to moded.er: ")) << log().dump();
            EXPECT_TRUE(log().contains("is not writable")) << log().dump();
        }
        EXPECT_EQ(kova::test::folderEntries("."), QStringList{"moded.er"}) << "no temporary is left";
        // Set back to writable, so that the next iteration's `writeFile` can replace a read-only
        // file.
        chmod("moded.er", 0644);
    }
    QFile::remove("moded.er");
}
