// Kova's work under a limit on the address space, as a person's `ulimit -v` sets it: a joint
// run, Joint Pair Swap, the force-directed layout and Save Kova Data, in child processes whose
// limit is set, from one piece of work on, at or a little beyond what the child holds then
// (once its data set and that set's dual are built and a first run has made its helpers).
// Memory running out must never end the process: each piece of work finishes or ends as the
// window reports it (a run's memory result, the layout's one line), the set and its dual stay
// in step and drawn where their members are, the save writes a file that reads back, and once
// the limit is lifted a run from the first layout gives exactly the first run's result. The
// limit is set from what the child holds, so the test asks nothing of the machine's free
// memory; nothing in it waits on a clock. Built without sanitizers: their shadow memory alone
// is far beyond any such limit.

#include "DataInvariants.h"

#include "bench/support/GeneratedData.h"
#include "elements/Entity.h"
#include "elements/Log.h"
#include "elements/MemoryReserve.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"
#include "erdata/TaskTeam.h"
#include "io/ERDataFile.h"
#include "optimization/EnergyThreads.h"
#include "optimization/OptimizationDrivers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Counts the error lines, keeping nothing: under the limit a line must not need memory.
class ErrorCount : public LogSink
{
public:
    void appendColored(const std::string& text, const QColor&) override
    {
        if (text.rfind("[ERROR!]", 0) == 0)
            ++errors;
    }
    int errors = 0;
};

struct Sets
{
    std::unique_ptr<ERData> prime;
    std::unique_ptr<ERData> dual;
};

// The gene-mutation shape at a size that runs in moments, with its dual as Create Dual Vis
// builds it.
Sets makeSets()
{
    Sets s;
    s.prime = kova::bench::mutationSet(20, 40);
    s.prime->refreshRelationships();
    s.prime->updateMonogonAngles({});
    s.dual = kova::bench::linkedDual(*s.prime);
    return s;
}

std::vector<double> positionsOf(const ERData& data)
{
    std::vector<double> out;
    for (const Entity* e : data.entityList) {
        out.push_back(e->x);
        out.push_back(e->y);
    }
    return out;
}

enum class Outcome { Finished, OutOfMemory, Escaped };

const char* nameOf(Outcome o)
{
    return o == Outcome::Finished ? "finished" : o == Outcome::OutOfMemory ? "out of memory" : "escaped";
}

// A run as the window's dispatcher brackets it: a memory result, or std::bad_alloc from its start
// or its write-back, ends it and hands memory back.
template <typename Run>
Outcome dispatch(Run run, bool lbfgs)
{
    int runs = 0;
    Outcome outcome = Outcome::Finished;
    if (lbfgs)
        resetOptimizationData(runs);
    try {
        if (run(runs) == RunResult::OutOfMemory)
            outcome = Outcome::OutOfMemory;
    } catch (const std::bad_alloc&) {
        outcome = Outcome::OutOfMemory;
    }
    if (lbfgs)
        clearOptimizationData();
    if (outcome == Outcome::OutOfMemory)
        memoryRanOut();
    return outcome;
}

Outcome jointRun(Sets& s)
{
    return dispatch([&](int& runs) { return hlbfgsOptimizeDual(runs, s.prime.get(), s.dual.get()); }, true);
}

std::size_t addressSpaceInUse()
{
    unsigned long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lu", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// The pieces of work, in the order they run.
enum class Piece { Run, Swaps, Layout, Save };

// One child's work: the pieces before `limited` without a limit, then, from it on, `margin`
// bytes of address space beyond what the child holds as it starts. Returns its report: one
// line per piece of work, then what the checks found, "ok" when all held.
std::string limitedWork(Piece limited, std::size_t margin, const std::string& file)
{
    setUpProgramMemory();
    setEnergyThreadCount(2);
    setLayoutThreadCount(2);
    mainSettings().optimizeIterationMax = 12;
    ErrorCount lines;
    installLogSink(&lines);

    // The first run, without a limit: its result is what a fresh program gives, and it makes the
    // helpers and what they keep.
    Sets first = makeSets();
    const std::vector<double> firstStart = positionsOf(*first.prime);
    if (jointRun(first) != Outcome::Finished)
        return "the first run did not finish";
    const std::vector<double> reference = positionsOf(*first.prime);
    const std::vector<double> referenceDual = positionsOf(*first.dual);
    if (reference == firstStart)
        return "the first run moved nothing";

    Sets sets = makeSets();
    std::vector<Entity*> entities = sets.prime->entityList;
    std::string report;
    rlimit unlimited{};
    getrlimit(RLIMIT_AS, &unlimited);
    bool limitSet = false;
    const auto limitFrom = [&](Piece piece) {
        if (piece != limited)
            return;
        // Freed memory handed back first, so that the work needs room of its own.
        memoryRanOut();
        retakeMemoryReserve();
        const rlimit limit{static_cast<rlim_t>(addressSpaceInUse() + margin), unlimited.rlim_max};
        limitSet = setrlimit(RLIMIT_AS, &limit) == 0;
    };

    // Under the limit: nothing here but the work takes memory.
    limitFrom(Piece::Run);
    const Outcome run = jointRun(sets);
    limitFrom(Piece::Swaps);
    const Outcome swaps =
        dispatch([&](int&) { return pairSwapOptimizeDualInStep(sets.prime.get(), sets.dual.get()); }, false);
    limitFrom(Piece::Layout);
    const int linesBeforeLayout = lines.errors;
    bool laidOut = false;
    try {
        laidOut = sets.prime->forceDirectedLayout(std::move(entities), 3, true, {});
    } catch (const std::bad_alloc&) {
        report += "the layout let memory running out escape\n";
    }
    const int layoutLines = lines.errors - linesBeforeLayout;
    const bool reserveLetGo = !memoryReserveHeld();
    bool saved = false;
    try {
        saved = saveERDataFile(file, sets.prime.get());
    } catch (const std::bad_alloc&) {
        report += "the save let memory running out escape\n";
    }

    if (!limitSet)
        return "no limit";
    if (setrlimit(RLIMIT_AS, &unlimited) != 0)
        return "the limit stays";
    report += std::string("run: ") + nameOf(run) + "\nJoint Pair Swap: " + nameOf(swaps) +
              "\nlayout: " + (laidOut ? "laid out" : "refused") + "\n";
    if (!laidOut && layoutLines != 1)
        report += "a refused layout said so in " + std::to_string(layoutLines) + " lines\n";
    // With the reserve let go there is room to save.
    if (!saved && reserveLetGo)
        report += "the save failed\n";
    const std::string shapes = kova::test::staleShapes(*sets.prime) + kova::test::staleShapes(*sets.dual);
    if (!shapes.empty())
        report += shapes;
    const std::string links = kova::test::linkFaults(*sets.prime) + kova::test::linkFaults(*sets.dual);
    if (!links.empty())
        report += links;
    if (saved) {
        std::unique_ptr<ERData> back(readERDataFile(file));
        if (!back || back->entityCount() != sets.prime->entityCount())
            report += "the saved file does not read back\n";
        else
            for (int i = 0; i < back->entityCount(); ++i) {
                const Entity* a = back->entityList[static_cast<std::size_t>(i)];
                const Entity* b = sets.prime->entityList[static_cast<std::size_t>(i)];
                if (std::fabs(a->x - b->x) > 1e-12 * (1 + std::fabs(b->x)) ||
                    std::fabs(a->y - b->y) > 1e-12 * (1 + std::fabs(b->y))) {
                    report += "the saved file holds another layout\n";
                    break;
                }
            }
    }

    // The next run, from the first layout, gives exactly what the first run gave.
    Sets again = makeSets();
    if (jointRun(again) != Outcome::Finished)
        report += "the run after the limit did not finish\n";
    else if (positionsOf(*again.prime) != reference || positionsOf(*again.dual) != referenceDual)
        report += "the run after the limit differs from the first\n";
    installLogSink(nullptr);
    return report + "ok";
}

// Runs work in a child process: what it reported, and how the child ended (waitpid's status).
struct ChildEnd
{
    std::string report;
    int status = -1;
    bool exited() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
};

ChildEnd inAChild(const std::function<std::string()>& work)
{
    int channel[2];
    if (pipe(channel) != 0)
        return {"no pipe"};
    const pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return {"no child"};
    }
    if (child == 0) {
        close(channel[0]);
        const std::string report = work();
        const ssize_t written = write(channel[1], report.data(), report.size());
        _exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
    }
    close(channel[1]);
    ChildEnd end;
    char buffer[512];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
        end.report.append(buffer, static_cast<std::size_t>(n));
    close(channel[0]);
    waitpid(child, &end.status, 0);
    return end;
}

// Runs limitedWork in a child process; its report, or how the child ended.
std::string inChild(Piece limited, std::size_t margin)
{
    const std::string file = testing::TempDir() + "kova_limit_" + std::to_string(getpid()) + ".er";
    const ChildEnd end = inAChild([&] { return limitedWork(limited, margin, file); });
    std::remove(file.c_str());
    if (end.status < 0)
        return end.report;
    if (WIFSIGNALED(end.status))
        return end.report + "\nthe child was ended by signal " + std::to_string(WTERMSIG(end.status));
    if (!end.exited())
        return end.report + "\nthe child exited with " + std::to_string(WEXITSTATUS(end.status));
    return end.report;
}

} // namespace

TEST(AddressSpaceLimit, WorkThatRunsOutOfMemoryNeverEndsTheProgram)
{
    // The limit from the joint run on, from Joint Pair Swap on and from the layout on, each with
    // no room at all and with a little. No room ends the joint run with its memory result
    // whatever the machine: the run's first new block finds none.
    struct Case
    {
        const char* from;
        Piece piece;
    };
    const Case cases[] = {{"the joint run", Piece::Run}, {"Joint Pair Swap", Piece::Swaps}, {"the layout", Piece::Layout}};
    int runsOutOfMemory = 0;
    for (const Case& c : cases)
        for (std::size_t kilobytes : {0, 512}) {
            SCOPED_TRACE(std::string("limited from ") + c.from + ", " + std::to_string(kilobytes) +
                         " kB beyond what the child holds");
            const std::string report = inChild(c.piece, kilobytes << 10);
            const std::size_t end = report.rfind('\n');
            EXPECT_EQ(end == std::string::npos ? report : report.substr(end + 1), "ok") << report;
            if (report.find("run: out of memory") != std::string::npos)
                ++runsOutOfMemory;
        }
    EXPECT_GT(runsOutOfMemory, 0);
}

namespace {

// In a child: the reserve's state and the address space at each step, one line.
std::string reserveSteps()
{
    std::string report;
    const auto note = [&report](const char* step) {
        report += std::string(step) + (memoryReserveHeld() ? " held" : " free") + ";";
    };
    setUpProgramMemory();
    note("start");
    const std::size_t held = addressSpaceInUse();
    memoryRanOut();
    note("ran out");
    if (held < addressSpaceInUse() + kMemoryReserveBytes)
        report += " the reserve's address space was not given back;";
    // Less than twice the reserve free under the limit: it stays let go.
    rlimit unlimited{};
    getrlimit(RLIMIT_AS, &unlimited);
    rlimit limit{static_cast<rlim_t>(addressSpaceInUse() + kMemoryReserveBytes + (kMemoryReserveBytes / 2)),
                 unlimited.rlim_max};
    setrlimit(RLIMIT_AS, &limit);
    retakeMemoryReserve();
    note("tight");
    limit.rlim_cur = static_cast<rlim_t>(addressSpaceInUse() + 3 * kMemoryReserveBytes);
    setrlimit(RLIMIT_AS, &limit);
    retakeMemoryReserve();
    note("roomy");
    keepRoomBesideTheReserve();
    note("room kept");
    // The room beside the reserve runs short: it is let go for what comes next.
    limit.rlim_cur = static_cast<rlim_t>(addressSpaceInUse() + kShortRoomBytes / 2);
    setrlimit(RLIMIT_AS, &limit);
    keepRoomBesideTheReserve();
    note("short");
    return report;
}

} // namespace

TEST(AddressSpaceLimit, TheReserveIsLetGoWhenMemoryRunsOutOrRoomRunsShortAndTakenAgainWhenThereIsRoom)
{
    const ChildEnd end = inAChild(reserveSteps);
    EXPECT_TRUE(end.exited());
    EXPECT_EQ(end.report, "start held;ran out free;tight free;roomy held;room kept held;short free;");
}

namespace {

// Threads of this process now.
int threadCount()
{
    int threads = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "Threads: %d", &threads) == 1)
                break;
        std::fclose(f);
    }
    return threads;
}

// In a child: the helpers a team of four starts under each limit, one "<case>:<helpers>;" each.
std::string helpersStarted()
{
    rlimit unlimited{};
    getrlimit(RLIMIT_AS, &unlimited);
    const auto started = [](const char* name) {
        const int before = threadCount();
        TaskTeam team(4);
        return std::string(name) + ":" + std::to_string(threadCount() - before) + ";";
    };
    std::string report = started("unlimited");
    // Room for every helper's stack, but not beside the room the graphics driver needs.
    rlimit limit{static_cast<rlim_t>(addressSpaceInUse() + kShortRoomBytes / 2), unlimited.rlim_max};
    setrlimit(RLIMIT_AS, &limit);
    report += started("short");
    setrlimit(RLIMIT_AS, &unlimited);
    return report;
}

} // namespace

TEST(AddressSpaceLimit, ATeamStartsNoHelperWhoseStackWouldTakeTheRoomLeftForDrawing)
{
    const ChildEnd end = inAChild(helpersStarted);
    EXPECT_TRUE(end.exited());
    EXPECT_EQ(end.report, "unlimited:3;short:0;");
}
