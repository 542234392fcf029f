// Whole layout optimisations (hlbfgsOptimize, animation off) on generated layouts, with the
// swap passes between minimiser runs off and on:
//   Grid/<w>: a jittered w x w grid of unit squares;
//   Random/<entities>/<relationships>: entities on a jittered unit lattice, relationships of 1 to
//     8 entities drawn near a random seed entity (every entity in at least one relationship).
// Each run starts from the same layout and is capped at an iteration budget (--budget, default
// 1000) so the whole program finishes in minutes.
// Default/...: whole runs with the program's defaults (swap passes on, animation on, no iteration
// cap) under a host that only counts, as a person gets them:
//   Default/Random/<entities>/<relationships> as above;
//   Default/Dense/20/4000: 4000 relationships of 1 to 6 entities over 20 entities;
//   Default/Neighbourhood/100/280: 1 to 15 entities per relationship around local neighbourhoods;
//   Default/Repeated/17/3900: 1 to 8 entities per relationship, 90% repeating an earlier set;
//   Default/Wide/10000/5000: 1 to 8 entities per relationship drawn from the whole set.
// Frameless/...: the same runs with animation off, to tell the optimiser's time from the frames'
// (an animated run rebuilds every relationship's shape at every iteration).
// Monogons/...: the monogon run on a generated set shaped like a real one (hubSet(17, 2070, 1300,
// 500): 17 entities, 2,070 monogons piled on them without a rotation, 1,300 digons, 500 larger
// relationships; some 2.2 million monogon-neighbour pairs):
//   Monogons/Evaluation/plain and /recorded: one evaluation with its gradient at the loops'
//     initialized orientations, worked out by hand or recorded for the differentiation library
//     (ms per evaluation; counters loops and terms);
//   Monogons/Run/silent: the whole run (animation off) from the set as read, the loops first
//     turned apart as the run turns them (seconds; counters iters, evals, energy at the end).
// Joint/<set>/<silent|animated>: the first stage of the tool bar's optimise command with the dual
// view shown (hlbfgsOptimizeDual, swap passes on, the program's defaults), from the layout as
// generated, two vertices fixed as the command fixes them and the dual just built, as Create
// Dual Vis builds it; animated under a host that only counts. Sets:
//   Hub/17/3881: the real-shaped dense set hubSet(17, 2070, 1300, 511), whose dual holds
//     relationships of more than 1,000 members;
//   Mutations/100/280: shaped like a real set of 100 genes in 280 samples (mutationSet), whose
//     dual holds relationships of up to about 90 members;
//   Neighbourhood/100/280: a 100 x 280 set of local neighbourhoods (neighbourhoodSet), whose
//     dual's relationships hold up to 31;
//   Genres/300/17: 300 films in 17 genres (genreSet).
//   Counters as below, and dualCard (the dual's largest relationship) and stage2s (the two
//   monogon runs the command makes next, seconds).
// Judge/<set>/<prime|dual>: judging the candidates of one swap pass by difference, one after
//   the other on one thread, at the state the joint run's first minimiser run leaves (30
//   iterations), as the pass judges them (estimated where the estimate settles the verdict):
//   microseconds per candidate (of at most 20,000, the pass's first); estimated: how many the
//   estimate settled.
// Swap/<layout>/<vertex|joint>: Vertex Pair Swap (pairSwapOptimize) or Joint Pair Swap
//   (pairSwapOptimizeDual, the dual just built) on a layout full of angular ties, animation off:
//   Lattice/60: latticeSet(60, 8), 60 entities at integer lattice points in one relationship,
//     six lenses and a triangle; Line/60: the same after Layouts > line layout. Counters evals,
//     kept (swaps kept) and energy (the judged energy at the end).
// WriteBack/<set>/<plain|whole>: writing a run's result into a set as the one-set run does at its
//   end (positions, then every centre and shape): plain, the write alone; whole, the set kept
//   first so that memory running out part way could put it back (RunLayouts), the copy freed
//   after. Hub/17/3870: hubSet(17, 2070, 1300, 500), its loops turned apart; Wide/10000/5000:
//   wideSet(10000, 5000). Milliseconds per write-back.
// Counters: runs (minimiser runs), iters
// (iterations plus one per swap pass), evals (energy evaluations, swap candidates included),
// energy (final), passes (swap passes of the driver), kept (swaps kept) and peakMB (resident
// peak during the run); for the Default runs also frames (repaints asked for) and events (event
// passes: one per iteration, and one about every 50 ms of a swap pass) and gapMs (the longest
// time from the start or an event pass to the next, the run's end not counted). Times are wall
// time and the process's CPU time (all threads).

#include "bench/support/GeneratedData.h"
#include "bench/support/JointStart.h"
#include "bench/support/Options.h"
#include "bench/support/ProcessMemory.h"
#include "elements/Host.h"
#include "elements/Log.h"
#include "elements/Random.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"
#include "optimization/EnergyEvaluation.h"
#include "optimization/MonogonEnergy.h"
#include "optimization/OptimizationDrivers.h"
#include "optimization/EnergyPlan.h"
#include "optimization/OptimizationVariables.h"
#include "optimization/OrderTerms.h"
#include "optimization/PairSwap.h"
#include "optimization/RunAnimation.h"
#include "optimization/SwapJudge.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using kova::bench::denseSet;
using kova::bench::fixProposedVertices;
using kova::bench::firstJointRun;
using kova::bench::genreSet;
using kova::bench::linkedDual;
using kova::bench::hubSet;
using kova::bench::mutationSet;
using kova::bench::resetResidentPeak;
using kova::bench::statusKB;
using kova::bench::neighbourhoodSet;
using kova::bench::randomHypergraph;
using kova::bench::repeatedSets;
using kova::bench::squareGrid;
using kova::bench::latticeSet;
using kova::bench::wideSet;

int g_budget = 1000;

// The generated sets with their shapes built.
std::unique_ptr<ERData> withShapes(std::unique_ptr<ERData> data)
{
    data->refreshRelationships();
    return data;
}

// Counts what an animated run asks of the window, and the longest time without an event pass.
class CountingHost : public Host
{
public:
    void refreshVisWidgets() override { ++refreshes; }
    void onOptimizationIteration() override { ++iterations; }
    void processEvents() override
    {
        ++eventPasses;
        const double now = clockMs();
        longestGapMs = std::max(longestGapMs, now - lastEventsMs);
        lastEventsMs = now;
    }
    void start() { lastEventsMs = clockMs(); }
    int refreshes = 0;
    int iterations = 0;
    int eventPasses = 0;
    double lastEventsMs = 0.0;
    double longestGapMs = 0.0;
};

// Swallows the console and counts the driver's swap passes ("Swap (%d)") and kept swaps.
class CountingSink : public LogSink
{
public:
    void appendColored(const std::string& text, const QColor&) override
    {
        int swaps = 0;
        if (std::sscanf(text.c_str(), "Swap (%d)", &swaps) == 1) {
            ++passes;
            kept += swaps;
        }
    }
    int passes = 0;
    int kept = 0;
};

// A run's settings at their defaults, animation as given, and the counting host and log sink
// installed for as long as it lives.
struct Instruments
{
    explicit Instruments(bool animated)
    {
        mainSettings().resetToDefaults();
        resetOptionGlobals();
        g_animateOptimization = animated;
        installHost(&host);
        installLogSink(&sink);
    }
    ~Instruments()
    {
        installLogSink(nullptr);
        installHost(nullptr);
    }
    Instruments(const Instruments&) = delete;
    Instruments& operator=(const Instruments&) = delete;

    CountingHost host;
    CountingSink sink;
};

// The counters of a whole run (below); frames, events and gapMs with the host of an animated one.
void runCounters(benchmark::State& state, const CountingHost* animated, const CountingSink& sink, int runs,
                 int evaluations, double peakKB)
{
    if (animated) {
        state.counters["frames"] = animated->refreshes;
        state.counters["events"] = animated->eventPasses;
        state.counters["gapMs"] = animated->longestGapMs;
    }
    state.counters["runs"] = runs;
    state.counters["iters"] = g_optIterationCount;
    state.counters["evals"] = evaluations;
    state.counters["energy"] = g_lastEnergyTerms.Energy;
    state.counters["passes"] = sink.passes;
    state.counters["kept"] = sink.kept;
    state.counters["peakMB"] = peakKB / 1024.0;
}

enum class Run
{
    Budgeted,  // iteration budget, animation off
    Default,   // the program's defaults
    Frameless, // the defaults, animation off
};

void runOptimization(benchmark::State& state, const std::function<std::unique_ptr<ERData>()>& make, bool reorder,
                     Run kind = Run::Budgeted)
{
    mainSettings().resetToDefaults();
    resetOptionGlobals();
    CountingHost countingHost;
    const bool defaults = kind != Run::Budgeted;
    if (defaults) {
        installHost(&countingHost);
        g_animateOptimization = kind == Run::Default;
    } else {
        mainSettings().optimizeIterationMax = g_budget;
        g_animateOptimization = false;
        g_optimizeWithReordering = reorder;
    }

    CountingSink sink;
    installLogSink(&sink);
    int runs = 0;
    int evaluations = 0;
    double peakKB = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<ERData> data = make();
        sink = CountingSink();
        host().evaluationCount = 0;
        resetResidentPeak();
        countingHost.start();
        state.ResumeTiming();

        resetOptimizationData(runs);
        hlbfgsOptimize(runs, data.get());
        clearOptimizationData();

        evaluations = host().evaluationCount;
        peakKB = std::max(peakKB, statusKB("VmHWM"));
        benchmark::DoNotOptimize(data->entityX(0));
    }
    installLogSink(nullptr);
    installHost(nullptr);

    runCounters(state, defaults ? &countingHost : nullptr, sink, runs, evaluations, peakKB);
}

// The real-shaped monogon set as read (its loops on one another).
std::unique_ptr<ERData> monogonSet()
{
    return withShapes(hubSet(17, 2070, 1300, 500));
}

// Its loops turned apart as the monogon run turns them first.
std::unique_ptr<ERData> spreadMonogonSet()
{
    auto data = monogonSet();
    data->updateMonogonAnglesAround(entitiesWithStackedLoops(*data));
    return data;
}

void monogonEvaluation(benchmark::State& state, bool recorded)
{
    mainSettings().resetToDefaults();
    resetOptionGlobals();
    const auto data = spreadMonogonSet();
    const std::vector<double> angles = data->monogonRotationList();
    const int k = static_cast<int>(angles.size());
    std::vector<double> g(angles.size());
    const MonogonPlanScope plan(*data);
    double energy = 0.0;
    for (auto _ : state) {
        if (recorded)
            energy = recordMonogonEnergy(*data, k, angles.data(), g.data(), false).value;
        else
            energy = evalMonogonEnergy(*data, k, angles.data(), g.data(), false);
        benchmark::DoNotOptimize(g.data());
    }
    const MonogonPlan counted(*data);
    state.counters["loops"] = k;
    state.counters["terms"] = static_cast<double>(counted.neighbours.size());
    state.counters["energy"] = energy;
}

void monogonRun(benchmark::State& state)
{
    Instruments run(false);
    CountingHost& countingHost = run.host;
    double energy = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<ERData> data = monogonSet();
        countingHost = CountingHost();
        state.ResumeTiming();

        int runs = 0;
        resetOptimizationData(runs);
        hlbfgsOptimizeMonogons(runs, data.get(), false);
        clearOptimizationData();

        const std::vector<double> angles = data->monogonRotationList();
        energy = monogonEnergy(*data, static_cast<int>(angles.size()), angles.data());
    }
    state.counters["iters"] = countingHost.iterations;
    state.counters["evals"] = countingHost.evaluationCount;
    state.counters["energy"] = energy;
}

void jointRun(benchmark::State& state, const std::function<std::unique_ptr<ERData>()>& make, bool animated)
{
    Instruments run(animated);
    CountingHost& countingHost = run.host;
    CountingSink& sink = run.sink;
    int runs = 0;
    int evaluations = 0;
    int dualCard = 0;
    double peakKB = 0.0;
    double stage2 = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<ERData> data = withShapes(make());
        fixProposedVertices(*data);
        std::unique_ptr<ERData> dual = linkedDual(*data);
        dualCard = 0;
        for (const Relationship* r : dual->relationshipList)
            dualCard = std::max(dualCard, r->getCardinality());
        sink = CountingSink();
        host().evaluationCount = 0;
        resetResidentPeak();
        countingHost.start();
        state.ResumeTiming();

        resetOptimizationData(runs);
        hlbfgsOptimizeDual(runs, data.get(), dual.get());
        clearOptimizationData();

        state.PauseTiming();
        evaluations = host().evaluationCount;
        peakKB = std::max(peakKB, statusKB("VmHWM"));
        const auto start = std::chrono::steady_clock::now();
        int monogonRuns = 0;
        for (ERData* set : {data.get(), dual.get()}) {
            resetOptimizationData(monogonRuns);
            hlbfgsOptimizeMonogons(monogonRuns, set, true);
            clearOptimizationData();
        }
        stage2 = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.ResumeTiming();
    }
    runCounters(state, animated ? &countingHost : nullptr, sink, runs, evaluations, peakKB);
    state.counters["dualCard"] = dualCard;
    state.counters["stage2s"] = stage2;
}

void writeBack(benchmark::State& state, const std::function<std::unique_ptr<ERData>()>& make, bool whole)
{
    std::unique_ptr<ERData> data = make();
    const int n = data->freeVariableCount();
    std::vector<double> x(static_cast<std::size_t>(n));
    fillPrimeVariables(*data, x.data());
    for (auto _ : state) {
        if (whole) {
            RunLayouts layouts(*data);
            layouts.write([&] { showFreePositions(*data, n, x.data()); });
        } else {
            showFreePositions(*data, n, x.data());
        }
    }
}

void swapSearch(benchmark::State& state, const std::function<std::unique_ptr<ERData>()>& make, bool joint)
{
    const Instruments run(false);
    int kept = 0;
    int evaluations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<ERData> data = withShapes(make());
        std::unique_ptr<ERData> dual = joint ? linkedDual(*data) : nullptr;
        host().evaluationCount = 0;
        state.ResumeTiming();
        kept = joint ? pairSwapOptimizeDual(data.get(), dual.get()) : pairSwapOptimize(data.get());
        state.PauseTiming();
        evaluations = host().evaluationCount;
        state.ResumeTiming();
    }
    state.counters["kept"] = kept;
    state.counters["evals"] = evaluations;
    state.counters["energy"] = g_lastSwapEnergyTerms.Energy;
}

// The joint pair's vector after the first minimiser run of a joint run (30 iterations).
struct JointState
{
    std::unique_ptr<ERData> data, dual;
    int n = 0, m = 0;
    std::vector<double> x;
};

JointState jointState(const std::function<std::unique_ptr<ERData>()>& make)
{
    JointState s;
    s.data = make();
    s.dual = firstJointRun(*s.data);
    s.n = s.data->freeVariableCount();
    s.m = 2 * s.dual->entityCount();
    s.x.assign(static_cast<std::size_t>(s.n + s.m), 0.0);
    fillPrimeVariables(*s.data, s.x.data());
    for (int i = 0; i < s.dual->entityCount(); ++i) {
        s.x[static_cast<std::size_t>(s.n + 2 * i)] = s.dual->entityX(i);
        s.x[static_cast<std::size_t>(s.n + 2 * i + 1)] = s.dual->entityY(i);
    }
    return s;
}

void judgeCandidates(benchmark::State& state, const std::function<std::unique_ptr<ERData>()>& make, bool primeSide)
{
    const Instruments run(false);
    JointState s = jointState(make);
    const EnergyPlanScope plans(*s.data, *s.dual);
    SwapSide prime(*s.data, s.n, s.x.data());
    SwapSide dual(*s.dual, s.m, s.x.data() + s.n);
    SwapJudge judge(primeSide ? prime : dual, primeSide ? &dual : &prime, primeSide);
    const double current = judge.rebase().Energy;
    // As the passes judge: a prime pass keeps a drop of more than 1e-8, a dual pass any drop.
    const SwapJudge::Verdict verdict = [&](const SwapJudge::Judged& j) {
        return SwapJudge::verdictOf(j, current, primeSide ? 1e-8 : 0.0);
    };
    ERData& set = primeSide ? *s.data : *s.dual;
    const int count = primeSide ? s.n : s.m;
    const double* values = primeSide ? s.x.data() : s.x.data() + s.n;
    const std::vector<int> fixed = set.sortedFixedVariables();
    std::vector<std::pair<int, int>> pairs;
    for (const Relationship* r : set.relationshipList) {
        const std::vector<int> order = relationshipOrderFromVariables(set, *r, count, values);
        for (std::size_t i = 0; i < order.size() && pairs.size() < 20000; ++i)
            for (std::size_t k = i + 1; k < order.size() && pairs.size() < 20000; ++k) {
                Places p;
                if (swapPlaces(order[i], order[k], count, fixed, p) &&
                    !(set.entityDegree(order[i]) == 1 && set.entityDegree(order[k]) == 1))
                    pairs.emplace_back(order[i], order[k]);
            }
    }
    double sum = 0.0;
    int estimated = 0;
    for (auto _ : state) {
        for (const auto& [a, b] : pairs) {
            if (judge.touchesMost(a, b))
                continue;
            const SwapJudge::Judged j = judge.judgeOne(a, b, verdict);
            estimated += j.estimated ? 1 : 0;
            sum += j.terms.Energy;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["estimated"] = estimated;
    state.counters["candidates"] = static_cast<double>(pairs.size());
    state.counters["usPerCandidate"] =
        benchmark::Counter(static_cast<double>(pairs.size()) * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                                         benchmark::Counter::kInvert);
}

void registerAll()
{
    struct Joint
    {
        const char* name;
        std::function<std::unique_ptr<ERData>()> make;
    };
    const Joint joints[] = {{"Hub/17/3881", [] { return hubSet(17, 2070, 1300, 511); }},
                            {"Mutations/100/280", [] { return mutationSet(100, 280); }},
                            {"Neighbourhood/100/280", [] { return neighbourhoodSet(100, 280); }},
                            {"Genres/300/17", [] { return genreSet(300, 17); }}};
    for (const Joint& joint : joints)
        for (bool primeSide : {true, false})
            benchmark::RegisterBenchmark((std::string("Judge/") + joint.name + (primeSide ? "/prime" : "/dual")).c_str(),
                                         [make = joint.make, primeSide](benchmark::State& s) {
                                             judgeCandidates(s, make, primeSide);
                                         })
                ->Iterations(1)
                ->Unit(benchmark::kSecond);
    for (const Joint& joint : joints)
        for (bool animated : {false, true})
            benchmark::RegisterBenchmark(
                (std::string("Joint/") + joint.name + (animated ? "/animated" : "/silent")).c_str(),
                [make = joint.make, animated](benchmark::State& s) { jointRun(s, make, animated); })
                ->Iterations(1)
                ->MeasureProcessCPUTime()
                ->UseRealTime()
                ->Unit(benchmark::kSecond);

    const Joint tied[] = {{"Lattice/60", [] { return latticeSet(60, 8); }},
                          {"Line/60", [] {
                               auto data = latticeSet(60, 8);
                               data->lineLayout(mainSettings().expectedLength * mainSettings().circleRadiusRatio);
                               return data;
                           }}};
    for (const Joint& layout : tied)
        for (bool joint : {false, true})
            benchmark::RegisterBenchmark(
                (std::string("Swap/") + layout.name + (joint ? "/joint" : "/vertex")).c_str(),
                [make = layout.make, joint](benchmark::State& s) { swapSearch(s, make, joint); })
                ->Iterations(1)
                ->MeasureProcessCPUTime()
                ->UseRealTime()
                ->Unit(benchmark::kSecond);

    const Joint written[] = {{"Hub/17/3870", spreadMonogonSet},
                             {"Wide/10000/5000", [] { return withShapes(wideSet(10000, 5000)); }}};
    for (const Joint& set : written)
        for (bool whole : {false, true})
            benchmark::RegisterBenchmark((std::string("WriteBack/") + set.name + (whole ? "/whole" : "/plain")).c_str(),
                                         [make = set.make, whole](benchmark::State& s) { writeBack(s, make, whole); })
                ->Unit(benchmark::kMillisecond);

    benchmark::RegisterBenchmark("Monogons/Evaluation/plain", [](benchmark::State& s) { monogonEvaluation(s, false); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Monogons/Evaluation/recorded", [](benchmark::State& s) { monogonEvaluation(s, true); })
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Monogons/Run/silent", monogonRun)
        ->Iterations(1)
        ->MeasureProcessCPUTime()
        ->UseRealTime()
        ->Unit(benchmark::kSecond);

    for (bool reorder : {false, true}) {
        const std::string suffix = reorder ? "/swaps" : "/noswaps";
        for (int w : {5, 10, 20, 30})
            benchmark::RegisterBenchmark(("Grid/" + std::to_string(w) + suffix).c_str(),
                                         [w, reorder](benchmark::State& s) {
                                             runOptimization(s, [w] { return withShapes(squareGrid(w)); }, reorder);
                                         })
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        for (auto [e, r] : {std::pair{100, 50}, std::pair{1000, 500}})
            benchmark::RegisterBenchmark(("Random/" + std::to_string(e) + "/" + std::to_string(r) + suffix).c_str(),
                                         [e = e, r = r, reorder](benchmark::State& s) {
                                             runOptimization(s, [e, r] { return withShapes(randomHypergraph(e, r)); }, reorder);
                                         })
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
    }
    struct Shaped
    {
        const char* name;
        std::unique_ptr<ERData> (*make)(int, int);
        int entities;
        int relationships;
    };
    const Shaped sets[] = {{"Random", randomHypergraph, 1000, 500},    {"Random", randomHypergraph, 10000, 5000},
                           {"Neighbourhood", neighbourhoodSet, 100, 280}, {"Repeated", repeatedSets, 17, 3900},
                           {"Dense", denseSet, 20, 4000},             {"Wide", wideSet, 10000, 5000}};
    for (Run kind : {Run::Default, Run::Frameless})
        for (const Shaped& set : sets)
            benchmark::RegisterBenchmark((std::string(kind == Run::Default ? "Default/" : "Frameless/") + set.name + "/" +
                                          std::to_string(set.entities) + "/" + std::to_string(set.relationships))
                                             .c_str(),
                                         [set, kind](benchmark::State& s) {
                                             runOptimization(
                                                 s, [set] { return withShapes(set.make(set.entities, set.relationships)); },
                                                 true, kind);
                                         })
                ->Iterations(1)
                ->MeasureProcessCPUTime()
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv)
{
    // --budget=<iterations>: the iteration budget of every run.
    if (const char* budget = kova::bench::takeOption(argc, argv, "--budget="))
        g_budget = std::max(1, std::atoi(budget));
    kova::bench::takeEnergyThreadsOption(argc, argv);
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
