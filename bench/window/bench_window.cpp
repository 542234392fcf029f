// The optimisation commands of the real main window, each run once with animation on and once
// with it off from the same start, in one process:
//   Window/<set>/<command>/<animated|silent>, sets
//     Hypergraph: 100 entities, 280 relationships of 1 to 15 entities (most small) near a seed
//       entity;
//     Pairs: 77 entities, 254 relationships of two entities;
//     Loops: 17 entities with 200 monogons piled on them, read without a rotation, 120 digons
//       and 40 relationships of 3 to 8 entities (the shape of a real set, smaller);
//     Real: the same shape at the size of a real set: 2,070 monogons, 1,300 digons and 511
//       larger relationships (3,881 relationships; stop runs only);
//     Genres: 300 films in 17 genres (genreSet: relationships of 100 members and more), laid out
//       by the Circular layout after the Open (outside the measured time);
//     Lattice: 60 entities at integer lattice points in one relationship, six lenses and a
//       triangle (latticeSet(60, 8));
//   commands
//     LBFGS: the panel's "L-BFGS Optimize";
//     Optimize: the tool bar's optimise command (fixed vertices, L-BFGS with its swap passes,
//       then the monogons), the program's defaults;
//     Monogons: the panel's "Monogons" (Loops and Real; Real also runs Optimize);
//     Joint: the tool bar's optimise command with the dual view shown (Edits > Create Dual Vis
//       after the Open, outside the measured time): the joint run of the data and its dual
//       (L-BFGS with swap passes over the prime, then over the dual relationships), then the
//       monogons of both (Hypergraph and Real; the dual of Real holds relationships of more than
//       1,000 members).
//     JointLBFGS: Joint on Real without swap passes (Settings > HLBFGS with swapping off) and
//       with an iteration limit of 400 for each of its runs: what animation costs an L-BFGS
//       iteration of the dense set and of its dual (three rounds).
//     VertexPairSwap, JointPairSwap: the panel's "Vertex Pair Swap" and "Joint Pair Swap" (the
//       dual built as for Joint), on Genres and Lattice: swap passes alone, every kept swap
//       offered to the views.
// Each set is written as a data file and opened through the Open command before every run. The
// seconds are the command's, from the click until it returns (the last frame included). Every
// case runs five times, an animated run and a silent one in turn, so that a machine whose load
// changes meanwhile weighs on both alike (these runs take seconds at most, where a busy
// machine's noise alone can move one by a third); after the runs the program prints per case
// the medians and
//   RATIO <set>/<command> animated/silent = X (the median of the rounds' ratios, and their range)
//   ENERGY <set>/<command> animated = A silent = S (same|DIFFERENT)
//   SWAPS <set>/<command> animated = A silent = S (same|DIFFERENT): the swaps the swap commands
//     kept ("Swap %d pairs")
// Target: every ratio at most 1.25, and the same energy.
//
// How the window answers during an animated run:
//   GAP <set>/<command> = G ms: the longest time in which the window handled no event, as a
//     10 ms timer sees it (the longest wait between its timeouts, from the click that starts the
//     run to its return); the median over the animated runs, and their range.
//   WORK <set>/<command> = W ms: of that, the run's own work: the longest stretch from the end
//     of an event pass or of a frame the run asked for to the start of the next, up to the
//     optimiser's return (the views' frames aside, which their data and the renderer bound);
//     the median and range as for GAP.
//   FRAME <set>/<command> = F ms: the longest frame of the views in those runs (a frame lets no
//     event through: it bounds GAP).
//   STOP <set>/<command> = S ms: from a stop asked for while a swap pass runs (for Monogons: once
//     the monogon run has made 300 evaluations) to the command's return, in one more animated run
//     (Window/<set>/<command>/stop). The stop is asked for the way a click on the tool bar's
//     stopOptimization is: an event queued for the window, here as soon as the run's first swap
//     pass (or 300th monogon evaluation) is noticed. Real/Optimize is stopped twice, as a person
//     stops both of its runs: at the entity run's 50th evaluation (S counted to the start of the
//     monogon run) and at the monogon run's 300th (counted to the return); the swap commands at
//     an evaluation inside their first pass (Genres: the 20,000th, Lattice: the 300th; counted
//     to the return, Joint Pair Swap finishing its dual passes); the GAP of the Real cases is
//     that of their stop runs. After each S, how long the optimiser took to return (its
//     "----Energy After" line, or "Swap %d pairs" for the swap commands): the rest is the run's
//     report and the views' last frame.
//     Real/Joint is stopped in two runs, in its swap passes over the prime (the first swap pass
//     noticed) and over the dual (its 200,000th evaluation after that: far past the prime
//     passes, which judge some 9,000 candidates each, and inside the first dual pass, which
//     judges some 2 million); each S is counted to the start of the monogon run, which is then
//     stopped at its 300th evaluation to keep the case short (not counted).
// Targets on a quiet machine: GAP at most 250 ms, STOP at most 500 ms.
#include "FilePrompt.h"
#include "GeneratedData.h"

#include "elements/Host.h"
#include "elements/Log.h"
#include "elements/Prompt.h"
#include "elements/Random.h"
#include "elements/Settings.h"
#include "io/ERDataFile.h"
#include "optimization/EnergyEvaluation.h"
#include "optimization/OrderTerms.h"
#include "optimization/PairSwap.h"
#include "ui/MainWindow.h"
#include "ui_mainwindow.h"
#include "vis/Application.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using kova::bench::build;
using kova::bench::uniform;

// 100 entities on a jittered lattice; 280 relationships of 1 to 15 entities (most of them small)
// drawn near a seed entity; every entity in at least one.
std::unique_ptr<ERData> hypergraphSet()
{
    kovaSrand(39);
    const int entities = 100, relationships = 280, side = 10;
    const std::vector<Point3> points = kova::bench::jitteredLattice(entities, side);
    std::vector<std::vector<int>> lists;
    std::vector<int> covered(entities, 0);
    for (int r = 0; r < relationships; ++r) {
        const int seed = kovaRand() % entities;
        // Most relationships small, a few large, as in collected data.
        const double u = uniform(0.0, 1.0);
        const int c = std::min(15, 1 + static_cast<int>(15.0 * u * u * u));
        std::vector<int> members{seed};
        for (int tries = 0; static_cast<int>(members.size()) < c && tries < 400; ++tries) {
            const int e = seed + (kovaRand() % 7 - 3) + side * (kovaRand() % 7 - 3);
            if (e >= 0 && e < entities && std::find(members.begin(), members.end(), e) == members.end())
                members.push_back(e);
        }
        for (int e : members)
            covered[static_cast<std::size_t>(e)] = 1;
        lists.push_back(members);
    }
    for (int e = 0; e < entities; ++e)
        if (!covered[static_cast<std::size_t>(e)])
            for (auto& members : lists)
                if (members.size() < 15 && std::find(members.begin(), members.end(), e - 1) != members.end()) {
                    members.push_back(e);
                    break;
                }
    return build(points, lists);
}

std::unique_ptr<ERData> loopsSet()
{
    return kova::bench::hubSet(17, 200, 120, 40);
}

std::unique_ptr<ERData> realSet()
{
    return kova::bench::hubSet(17, 2070, 1300, 511);
}

// 77 entities on a jittered lattice; 254 distinct pairs, every entity in one at least.
std::unique_ptr<ERData> pairsSet()
{
    kovaSrand(77);
    const int entities = 77, pairs = 254, side = 9;
    const std::vector<Point3> points = kova::bench::jitteredLattice(entities, side);
    std::set<std::pair<int, int>> chosen;
    std::vector<std::vector<int>> lists;
    auto add = [&](int a, int b) {
        if (a == b || !chosen.insert({std::min(a, b), std::max(a, b)}).second)
            return;
        lists.push_back({a, b});
    };
    for (int e = 0; e < entities; ++e)
        add(e, (e + 1 + kovaRand() % (entities - 1)) % entities);
    while (static_cast<int>(lists.size()) < pairs)
        add(kovaRand() % entities, kovaRand() % entities);
    return build(points, lists);
}

constexpr int kRounds = 5;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

struct Outcome
{
    std::vector<double> seconds;
    std::set<double> energies;
    // Per animated run, the longest time without an event, the longest stretch of work without
    // one, and the longest frame of the views (ms).
    std::vector<double> gaps;
    std::vector<double> work;
    double longestFrame = 0.0;
    // The swaps the swap commands kept.
    std::set<int> swaps;
};

double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The window's host, passed through, noticing the swap passes: a minimiser iteration evaluates
// the energy at most lineSearchIterMax times (and once more when a run starts), a swap pass once
// for every candidate pair, with no iteration in between. It also counts a run's evaluations.
class SwapPassWatch : public Host
{
public:
    explicit SwapPassWatch(MainWindow& w) : window(w), target(w) {}

    void refreshVisWidgets() override
    {
        pause();
        target.refreshVisWidgets();
        resume();
    }
    bool viewFrameDue() override { return target.viewFrameDue(); }
    void fitVisToData(HostView view) override { target.fitVisToData(view); }
    void processEvents() override
    {
        pause();
        target.processEvents();
        resume();
    }

    // The longest stretch of work without events or frames since watchWork, up to the
    // optimisers' returns (endOfWork); a run's first evaluation starts its work again.
    void watchWork()
    {
        watching = true;
        working = true;
        longestWork = 0.0;
        workFrom = nowMs();
    }
    void endOfWork()
    {
        pause();
        working = false;
    }
    void stopWatching()
    {
        endOfWork();
        watching = false;
    }
    double longestWork = 0.0;
    double clockMs() override { return target.clockMs(); }
    void countEnergyEvaluation() override
    {
        if (watching && !working)
            resume();
        target.countEnergyEvaluation();
        auto once = [](std::function<void()>& notice) {
            if (!notice)
                return;
            const std::function<void()> run = std::move(notice);
            notice = nullptr;
            run();
        };
        if (++sinceIteration == 2 * window.lineSearchIterMax + 2)
            once(onSwapPass);
        // Each run the dispatcher starts counts its evaluations from 0.
        if (window.evaluationCount == 1) {
            ++runs;
            runEvaluations = 0;
            if (atRunStart)
                atRunStart(runs);
        }
        if (atEvaluation)
            atEvaluation(runs, ++runEvaluations);
    }
    void onOptimizationIteration() override
    {
        sinceIteration = 0;
        target.onOptimizationIteration();
    }
    void computeGradientDirections(ERData* data, int n, const double* v) override
    {
        target.computeGradientDirections(data, n, v);
    }
    void saveScreenshot(bool resetFolder, HostView view) override { target.saveScreenshot(resetFolder, view); }

    // Called at the first swap pass noticed, once; at every evaluation with the number of the
    // dispatcher's run in the command (from 1) and of the evaluation in that run (from 1); at
    // the first evaluation of every run.
    std::function<void()> onSwapPass;
    std::function<void(int run, int evaluation)> atEvaluation;
    std::function<void(int run)> atRunStart;
    int sinceIteration = 0;
    int runs = 0;
    int runEvaluations = 0;

private:
    void pause()
    {
        if (watching && working)
            longestWork = std::max(longestWork, nowMs() - workFrom);
    }
    void resume()
    {
        working = watching;
        workFrom = nowMs();
    }

    const MainWindow& window;
    Host& target;
    bool watching = false;
    bool working = false;
    double workFrom = 0.0;
};

// The console's lines, passed through, noting when an optimiser returned ("----Energy After",
// or "Swap %d pairs" after a swap command's search, whose count it keeps).
class RunEnds : public LogSink
{
public:
    explicit RunEnds(LogSink& console) : console(console) {}
    void appendColored(const std::string& text, const QColor& color) override
    {
        int pairs = 0;
        const bool searched = std::sscanf(text.c_str(), "Swap %d pairs", &pairs) == 1;
        if (searched)
            swaps = pairs;
        if (searched || text.rfind("----Energy After", 0) == 0) {
            at.push_back(nowMs());
            if (watch)
                watch->endOfWork();
        }
        console.appendColored(text, color);
    }

    LogSink& console;
    std::vector<double> at;
    // The last swap command's kept swaps; -1 before one.
    int swaps = -1;
    SwapPassWatch* watch = nullptr;
};

MainWindow* g_window = nullptr;
RunEnds* g_runEnds = nullptr;
SwapPassWatch* g_watch = nullptr;
kova::bench::FilePrompt g_prompt;
std::map<std::string, Outcome> g_outcomes;
// Per case, for each stop asked for: ms to the end of the run it stopped, and to the
// optimiser's return. Empty when no stop was asked for (the run made no swap pass, or ended
// before).
struct Stop
{
    double ms;
    double optimiserMs;
};
std::map<std::string, std::vector<Stop>> g_stops;
// The sets laid out by the Circular layout after every Open.
std::set<QString> g_circularFirst;

enum class Command
{
    LBFGS,
    Optimize,
    Monogons,
    Joint,
    JointLBFGS,
    VertexPairSwap,
    JointPairSwap
};

const char* commandName(Command c)
{
    switch (c) {
    case Command::LBFGS:
        return "LBFGS";
    case Command::Optimize:
        return "Optimize";
    case Command::Monogons:
        return "Monogons";
    case Command::Joint:
        return "Joint";
    case Command::JointLBFGS:
        return "JointLBFGS";
    case Command::VertexPairSwap:
        return "VertexPairSwap";
    case Command::JointPairSwap:
        return "JointPairSwap";
    }
    return "";
}

// Opens the set and runs the command, calling atClick just before; answers the command's
// milliseconds.
double runOnce(const QString& file, Command command, bool animate, const std::function<void()>& atClick = nullptr)
{
    g_prompt.file = file;
    g_window->on_actionOpen_Kova_Data_triggered();
    if (g_circularFirst.count(file))
        g_window->on_pushButton_GridLayoutCircle_clicked();
    // The joint run is the optimise command's while the dual view is shown, and Joint Pair
    // Swap's; the others run without it.
    const bool joint = command == Command::Joint || command == Command::JointLBFGS || command == Command::JointPairSwap;
    if (joint)
        g_window->createDualERdata();
    else
        g_window->ui->dockWidget_DualVis->hide();
    QCoreApplication::processEvents();
    g_animateOptimization = animate;
    kovaSrand(1);
    g_watch->sinceIteration = 0;
    g_watch->runs = 0;
    if (atClick)
        atClick();
    const double start = nowMs();
    // The L-BFGS iterations alone, a few of them.
    const bool iterationsOnly = command == Command::JointLBFGS;
    const int iterationMax = g_window->optimizeIterationMax;
    if (iterationsOnly) {
        g_optimizeWithReordering = false;
        g_window->optimizeIterationMax = 40;
    }
    if (command == Command::VertexPairSwap)
        g_window->optimizeOrdering();
    else if (command == Command::JointPairSwap)
        g_window->optimizeDualOrdering();
    else if (command == Command::Optimize || joint)
        g_window->on_action_optimize_layout_triggered();
    else if (command == Command::Monogons)
        g_window->on_pushButton_HLBFGS_Monogon_clicked();
    else
        g_window->on_pushButton_HLBFGS_ArithOpt_clicked();
    const double ms = nowMs() - start;
    if (iterationsOnly) {
        g_optimizeWithReordering = true;
        g_window->optimizeIterationMax = iterationMax;
    }
    return ms;
}

// The longest wait between a 10 ms timer's timeouts from the click that starts the command to
// its return, as runCommand measures it.
class Beat
{
public:
    Beat()
    {
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            ticks.push_back(nowMs());
            noteFrame();
        });
    }
    // The window keeps the time of the views' last frame: looked at every tick, no frame is
    // missed (two frames are never within 10 ms).
    void noteFrame()
    {
        if (g_window->viewFrameCount != frames)
            longestFrame = std::max(longestFrame, g_window->viewFrameMs);
        frames = g_window->viewFrameCount;
    }
    double longestFrame = 0.0;
    void start()
    {
        frames = g_window->viewFrameCount;
        ticks.push_back(nowMs());
        timer.start(10);
    }
    double longestGap()
    {
        timer.stop();
        noteFrame();
        ticks.push_back(nowMs());
        double gap = 0.0;
        for (std::size_t i = 1; i < ticks.size(); ++i)
            gap = std::max(gap, ticks[i] - ticks[i - 1]);
        return gap;
    }

private:
    QTimer timer;
    std::vector<double> ticks;
    int frames = 0;
};

// The energy the command ended on: the monogon energy of the loops for Monogons (whose run
// writes no energy record), the search's record for the swap commands, the run's otherwise.
double resultEnergy(Command command)
{
    if (command == Command::VertexPairSwap || command == Command::JointPairSwap)
        return g_lastSwapEnergyTerms.Energy;
    if (command != Command::Monogons)
        return g_lastEnergyTerms.Energy;
    const std::vector<double> angles = g_window->primeERdata->monogonRotationList();
    return monogonEnergy(*g_window->primeERdata, static_cast<int>(angles.size()), angles.data());
}

void runCommand(benchmark::State& state, const QString& file, Command command, bool animate,
                const std::string& name)
{
    for (auto _ : state) {
        // The timer's timeouts come only while the window handles events.
        Beat beat;
        g_runEnds->swaps = -1;
        const double ms = runOnce(file, command, animate, [&] {
            if (animate) {
                beat.start();
                g_watch->watchWork();
            }
        });
        const double gap = animate ? beat.longestGap() : 0.0;
        g_watch->stopWatching();
        state.SetIterationTime(ms / 1000.0);
        Outcome& outcome = g_outcomes[name + (animate ? "/animated" : "/silent")];
        outcome.seconds.push_back(ms / 1000.0);
        outcome.energies.insert(resultEnergy(command));
        if (g_runEnds->swaps >= 0)
            outcome.swaps.insert(g_runEnds->swaps);
        if (animate) {
            outcome.gaps.push_back(gap);
            outcome.work.push_back(g_watch->longestWork);
            outcome.longestFrame = std::max(outcome.longestFrame, beat.longestFrame);
        }
        state.counters["energy"] = resultEnergy(command);
        QCoreApplication::processEvents();
    }
}

// When the stops are asked for while the command runs: at the first swap pass noticed (and
// swapEvaluations evaluations later, when that is not 0), or at given evaluations of its runs
// (run, evaluation). Each is counted to the start of the command's next run when toNextRun, else
// to the command's return. cuts are asked for too, to cut a case short, and are not counted.
struct StopPlan
{
    bool atSwapPass = false;
    long swapEvaluations = 0;
    std::vector<std::pair<int, int>> at;
    bool toNextRun = false;
    std::vector<std::pair<int, int>> cuts;
};

StopPlan atSwapPass(long swapEvaluations = 0)
{
    StopPlan plan;
    plan.atSwapPass = true;
    plan.swapEvaluations = swapEvaluations;
    return plan;
}

StopPlan atEvaluations(std::vector<std::pair<int, int>> at)
{
    StopPlan plan;
    plan.at = std::move(at);
    plan.toNextRun = true;
    return plan;
}

void runStop(benchmark::State& state, const QString& file, Command command, const std::string& name,
             const StopPlan& plan, bool measureGap)
{
    for (auto _ : state) {
        std::vector<double> askedAt;
        std::vector<double> runStarts;
        auto click = [] { QTimer::singleShot(0, g_window->ui->actionstopOptimization, &QAction::trigger); };
        auto ask = [&askedAt, &click] {
            askedAt.push_back(nowMs());
            click();
        };
        long sinceSwapPass = -1;
        if (plan.atSwapPass)
            g_watch->onSwapPass = [&] {
                if (plan.swapEvaluations == 0)
                    ask();
                else
                    sinceSwapPass = 0;
            };
        g_watch->atEvaluation = [&](int run, int evaluation) {
            if (sinceSwapPass >= 0 && ++sinceSwapPass == plan.swapEvaluations)
                ask();
            const std::pair<int, int> now(run, evaluation);
            if (std::find(plan.at.begin(), plan.at.end(), now) != plan.at.end())
                ask();
            if (std::find(plan.cuts.begin(), plan.cuts.end(), now) != plan.cuts.end())
                click();
        };
        if (plan.toNextRun)
            g_watch->atRunStart = [&](int) { runStarts.push_back(nowMs()); };
        Beat beat;
        g_runEnds->at.clear();
        const double ms = runOnce(file, command, true, [&] {
            if (measureGap) {
                beat.start();
                g_watch->watchWork();
            }
        });
        const double end = nowMs();
        const double gap = measureGap ? beat.longestGap() : 0.0;
        g_watch->stopWatching();
        g_watch->onSwapPass = nullptr;
        g_watch->atEvaluation = nullptr;
        g_watch->atRunStart = nullptr;
        state.SetIterationTime(ms / 1000.0);
        // Each stop counted to the start of the next run, or to the return.
        std::vector<Stop>& stops = g_stops[name];
        for (double asked : askedAt) {
            const auto next = std::upper_bound(runStarts.begin(), runStarts.end(), asked);
            const auto returned = std::upper_bound(g_runEnds->at.begin(), g_runEnds->at.end(), asked);
            stops.push_back({(next == runStarts.end() ? end : *next) - asked,
                             (returned == g_runEnds->at.end() ? end : *returned) - asked});
        }
        if (measureGap) {
            Outcome& outcome = g_outcomes[name + "/animated"];
            outcome.gaps.push_back(gap);
            outcome.work.push_back(g_watch->longestWork);
            outcome.longestFrame = std::max(outcome.longestFrame, beat.longestFrame);
        }
        QCoreApplication::processEvents();
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "bench_window needs a display: run it under xvfb-run -a\n");
        return 1;
    }
    const auto app = createApplication(argc, argv);
    benchmark::Initialize(&argc, argv);

    QTemporaryDir folder;
    const std::vector<std::pair<std::string, std::unique_ptr<ERData>>> sets = [] {
        std::vector<std::pair<std::string, std::unique_ptr<ERData>>> out;
        out.emplace_back("Hypergraph", hypergraphSet());
        out.emplace_back("Pairs", pairsSet());
        out.emplace_back("Loops", loopsSet());
        out.emplace_back("Real", realSet());
        out.emplace_back("Genres", kova::bench::genreSet(300, 17));
        out.emplace_back("Lattice", kova::bench::latticeSet(60, 8));
        return out;
    }();
    std::vector<std::pair<std::string, QString>> files;
    for (const auto& [name, data] : sets) {
        const QString path = folder.filePath(QString::fromStdString(name) + ".er");
        if (!saveERDataFile(path.toStdString(), data.get())) {
            std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
            return 1;
        }
        files.emplace_back(name, path);
        if (name == "Genres")
            g_circularFirst.insert(path);
    }

    installPrompt(&g_prompt);
    auto window = std::make_unique<MainWindow>();
    g_window = window.get();
    SwapPassWatch watch(*window);
    g_watch = &watch;
    installHost(&watch);
    RunEnds runEnds(logSink());
    g_runEnds = &runEnds;
    runEnds.watch = &watch;
    installLogSink(&runEnds);
    window->resize(1280, 800);
    window->show();
    QCoreApplication::processEvents();

    std::vector<std::string> cases;
    auto registerStop = [&](const std::string& name, const QString& file, Command command, const StopPlan& plan,
                            bool measureGap, const std::string& run = "stop") {
        benchmark::RegisterBenchmark(("Window/" + name + "/" + run).c_str(),
                                     [=](benchmark::State& s) { runStop(s, file, command, name, plan, measureGap); })
            ->UseManualTime()
            ->Unit(benchmark::kSecond)
            ->Iterations(1);
    };
    // Animated and silent runs in turn, round by round.
    auto registerRounds = [&](const std::string& name, const QString& file, Command command, int rounds) {
        cases.push_back(name);
        for (int round = 1; round <= rounds; ++round)
            for (bool animate : {true, false}) {
                const std::string full =
                    name + (animate ? "/animated" : "/silent") + "/round:" + std::to_string(round);
                benchmark::RegisterBenchmark(("Window/" + full).c_str(),
                                             [file, command, animate, name](benchmark::State& s) {
                                                 runCommand(s, file, command, animate, name);
                                             })
                    ->UseManualTime()
                    ->Unit(benchmark::kSecond)
                    ->Iterations(1);
            }
    };
    for (const auto& [set, file] : files) {
        if (set == "Real") {
            cases.push_back("Real/Monogons");
            registerStop("Real/Monogons", file, Command::Monogons, atEvaluations({{1, 300}}), true);
            cases.push_back("Real/Optimize");
            registerStop("Real/Optimize", file, Command::Optimize, atEvaluations({{1, 50}, {2, 300}}), true);
            cases.push_back("Real/Joint");
            for (long after : {0L, 200000L}) {
                StopPlan plan = atSwapPass(after);
                plan.toNextRun = true;
                plan.cuts = {{2, 300}};
                registerStop("Real/Joint", file, Command::Joint, plan, true, after == 0 ? "stop" : "stop-dual");
            }
            registerRounds("Real/JointLBFGS", file, Command::JointLBFGS, 3);
            continue;
        }
        const bool swaps = set == "Genres" || set == "Lattice";
        const std::vector<Command> commands =
            set == "Loops"        ? std::vector<Command>{Command::Monogons}
            : set == "Hypergraph" ? std::vector<Command>{Command::LBFGS, Command::Optimize, Command::Joint}
            : swaps               ? std::vector<Command>{Command::VertexPairSwap, Command::JointPairSwap}
                                  : std::vector<Command>{Command::LBFGS, Command::Optimize};
        for (Command command : commands) {
            const std::string name = set + "/" + commandName(command);
            registerRounds(name, file, command, kRounds);
            // A swap command is all swap passes, and its kept swaps are iterations: it is stopped
            // at an evaluation of its first pass.
            const StopPlan plan = command == Command::Monogons ? atEvaluations({{1, 300}})
                                  : swaps ? atEvaluations({{1, set == "Genres" ? 20000 : 300}})
                                          : atSwapPass();
            registerStop(name, file, command, plan, false);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    for (const std::string& name : cases) {
        const auto animated = g_outcomes.find(name + "/animated");
        if (animated != g_outcomes.end() && !animated->second.gaps.empty()) {
            const std::vector<double>& gaps = animated->second.gaps;
            std::printf("GAP %s = %.0f ms (runs %.0f to %.0f)\n", name.c_str(), median(gaps),
                        *std::min_element(gaps.begin(), gaps.end()), *std::max_element(gaps.begin(), gaps.end()));
            const std::vector<double>& work = animated->second.work;
            std::printf("WORK %s = %.0f ms (runs %.0f to %.0f)\n", name.c_str(), median(work),
                        *std::min_element(work.begin(), work.end()), *std::max_element(work.begin(), work.end()));
            std::printf("FRAME %s = %.0f ms\n", name.c_str(), animated->second.longestFrame);
        }
        const auto stop = g_stops.find(name);
        if (stop != g_stops.end()) {
            if (stop->second.empty()) {
                std::printf("STOP %s = none (the run made no swap pass, or ended before)\n", name.c_str());
            } else {
                std::string ms;
                for (const Stop& v : stop->second)
                    ms += (ms.empty() ? "" : ", ") + std::to_string(static_cast<int>(v.ms + 0.5)) +
                          " ms (the optimiser returned after " + std::to_string(static_cast<int>(v.optimiserMs + 0.5)) +
                          " ms)";
                std::printf("STOP %s = %s\n", name.c_str(), ms.c_str());
            }
        }
        const auto silent = g_outcomes.find(name + "/silent");
        if (animated == g_outcomes.end() || silent == g_outcomes.end())
            continue;
        const Outcome& a = animated->second;
        const Outcome& s = silent->second;
        const double am = median(a.seconds), sm = median(s.seconds);
        std::printf("SECONDS %s animated = %.3f silent = %.3f (medians of %zu)\n", name.c_str(), am, sm,
                    a.seconds.size());
        // Each round's animated run against the silent one beside it.
        std::vector<double> ratios;
        for (std::size_t k = 0; k < a.seconds.size() && k < s.seconds.size(); ++k)
            if (s.seconds[k] > 0.0)
                ratios.push_back(a.seconds[k] / s.seconds[k]);
        if (!ratios.empty())
            std::printf("RATIO %s animated/silent = %.3f (rounds %.3f to %.3f)\n", name.c_str(), median(ratios),
                        *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
        const bool same = a.energies.size() == 1 && a.energies == s.energies;
        std::printf("ENERGY %s animated = %.17g silent = %.17g (%s)\n", name.c_str(), *a.energies.begin(),
                    *s.energies.begin(), same ? "same" : "DIFFERENT");
        if (!a.swaps.empty() && !s.swaps.empty()) {
            const bool sameSwaps = a.swaps.size() == 1 && a.swaps == s.swaps;
            std::printf("SWAPS %s animated = %d silent = %d (%s)\n", name.c_str(), *a.swaps.begin(),
                        *s.swaps.begin(), sameSwaps ? "same" : "DIFFERENT");
        }
    }
    std::fflush(stdout);
    installLogSink(&runEnds.console);
    window.reset();
    installPrompt(nullptr);
    return 0;
}
