// Cost of one energy evaluation, value alone and value with gradient, term by term and in total,
// on generated layouts:
//   Grid/<w>: a jittered w x w grid of unit squares;
//   Random/<entities>/<relationships>: entities on a jittered unit lattice, relationships of 1 to
//     8 entities drawn near a random seed entity (every entity in at least one relationship);
//   Dense/<entities>/<relationships>: relationships of 1 to 6 entities over a few entities;
//   Neighbourhood, Repeated, Wide: the shaped sets of bench/support/GeneratedData.h.
// Each set is planned once, as a run plans it (EnergyPlanScope). Terms: each alone (its weight
// only), Total (default weights, TO included), DD and DualTotal (the set with its dual). Counters: evals/s, us/rel (time of one evaluation per relationship);
// on the gradient runs ratio = (value and gradient time) / (value time on plain doubles), both
// measured in the same run; on PS runs pairs = the relationship pairs whose penalty is not 0.
// Memory/...: one evaluation with gradient (default weights) after a few to warm up: faults/eval =
// page faults per evaluation, peakMB = resident peak during one evaluation, growMB = how far that
// peak rises above the resident size before it.

#include "bench/support/GeneratedData.h"
#include "bench/support/Options.h"
#include "bench/support/ProcessMemory.h"
#include "elements/Entity.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"
#include "optimization/EnergyEvaluation.h"
#include "optimization/EnergyPlan.h"
#include "optimization/OptimizationVariables.h"
#include "optimization/SeparationTerms.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using kova::bench::denseSet;
using kova::bench::resetResidentPeak;
using kova::bench::statusKB;
using kova::bench::neighbourhoodSet;
using kova::bench::randomHypergraph;
using kova::bench::repeatedSets;
using kova::bench::squareGrid;
using kova::bench::wideSet;

enum Term
{
    AR,
    LD,
    PS,
    TO,
    Total,
    DD,
    DualTotal
};
const char* const kTermNames[] = {"AR", "LD", "PS", "TO", "Total", "DD", "DualTotal"};

// The weights that leave only the term on.
void useTerm(Term term)
{
    MainWindowSettings& s = mainSettings();
    s.resetToDefaults();
    resetOptionGlobals();
    if (term == Total || term == DualTotal)
        return;
    s.wAR = term == AR ? 0.3 : 0.0;
    s.wAD = term == LD ? 0.16 : 0.0;
    s.wPS = term == PS ? 0.36 : 0.0;
    s.wTO = term == TO ? 0.18 : 0.0;
    s.wDD = term == DD ? 1.0 : 0.0;
}

struct Problem
{
    std::unique_ptr<ERData> prime;
    std::unique_ptr<ERData> dual;
    std::vector<double> x;
    int n = 0;
    int m = 0;
    bool withDual = false;
    // What a run holds for its evaluations: the set's plan, made once.
    std::unique_ptr<EnergyPlanScope> plans;

    EnergyTerms evaluate(double* g)
    {
        if (withDual)
            return evalDualEnergy(*prime, *dual, n, m, x.data(), g, true);
        return evalEnergy(*prime, n, x.data(), g, true);
    }
};

Problem makeProblem(std::unique_ptr<ERData> data, Term term)
{
    Problem p;
    p.prime = std::move(data);
    p.n = p.prime->freeVariableCount();
    p.x.resize(static_cast<std::size_t>(p.n));
    fillPrimeVariables(*p.prime, p.x.data());
    p.withDual = term == DD || term == DualTotal;
    if (p.withDual) {
        p.prime->computeBoundingBox(false, true);
        p.dual.reset(p.prime->buildDualData());
        p.m = p.dual->freeVariableCount();
        for (const Entity* e : p.dual->entityList) {
            p.x.push_back(e->x);
            p.x.push_back(e->y);
        }
        p.plans = std::make_unique<EnergyPlanScope>(*p.prime, *p.dual);
    } else {
        p.plans = std::make_unique<EnergyPlanScope>(*p.prime);
    }
    return p;
}

// Mean seconds of one evaluation, over at least a tenth of a second.
double secondsPerEvaluation(Problem& p, double* g)
{
    using Clock = std::chrono::steady_clock;
    int count = 0;
    const Clock::time_point start = Clock::now();
    double elapsed = 0.0;
    do {
        benchmark::DoNotOptimize(p.evaluate(g));
        ++count;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < 0.1);
    return elapsed / count;
}

void runEvaluation(benchmark::State& state, std::unique_ptr<ERData> (*make)(int, int), int a, int b, Term term,
                   bool gradient)
{
    useTerm(term);
    Problem p = makeProblem(make(a, b), term);
    std::vector<double> g(p.x.size());
    double* out = gradient ? g.data() : nullptr;
    if (p.evaluate(out).failed) {
        state.SkipWithError("evaluation failed");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(p.evaluate(out));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["evals/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["us/rel"] = 1e6 * seconds / static_cast<double>(state.iterations()) / p.prime->relationshipCount();
    if (gradient) {
        // The quickest of three alternating rounds of each, against load from elsewhere.
        double withGradient = 0.0, valueOnly = 0.0;
        for (int round = 0; round < 3; ++round) {
            const double a = secondsPerEvaluation(p, g.data());
            const double b = secondsPerEvaluation(p, nullptr);
            withGradient = round == 0 ? a : std::min(withGradient, a);
            valueOnly = round == 0 ? b : std::min(valueOnly, b);
        }
        state.counters["ratio"] = withGradient / valueOnly;
    }
    if (term == PS)
        state.counters["pairs"] =
            static_cast<double>(contributingSeparationPairs(*p.prime, p.n, p.x.data()).size());
}

long minorAndMajorFaults()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt + u.ru_majflt;
}

void runEvaluationMemory(benchmark::State& state, std::unique_ptr<ERData> (*make)(int, int), int entities,
                         int relationships)
{
    useTerm(Total);
    Problem p = makeProblem(make(entities, relationships), Total);
    std::vector<double> g(p.x.size());
    for (int k = 0; k < 3; ++k)
        if (p.evaluate(g.data()).failed) {
            state.SkipWithError("evaluation failed");
            return;
        }
    long faults = 0;
    double peakKB = 0.0;
    double growKB = 0.0;
    for (auto _ : state) {
        const double before = statusKB("VmRSS");
        const bool peakKnown = resetResidentPeak();
        const long start = minorAndMajorFaults();
        benchmark::DoNotOptimize(p.evaluate(g.data()));
        faults += minorAndMajorFaults() - start;
        const double peak = peakKnown ? statusKB("VmHWM") : statusKB("VmRSS");
        peakKB = std::max(peakKB, peak);
        growKB = std::max(growKB, peak - before);
    }
    state.counters["faults/eval"] = static_cast<double>(faults) / static_cast<double>(state.iterations());
    state.counters["peakMB"] = peakKB / 1024.0;
    state.counters["growMB"] = growKB / 1024.0;
}

std::unique_ptr<ERData> gridOf(int w, int)
{
    return squareGrid(w);
}

// Smaller sets first: a recording costs at least in proportion to the most active numbers ever
// alive at once (the library's store only grows), so a small set measured after a large one
// would carry the large one's cost. Within a set the dual runs come last for the same reason.
void registerAll()
{
    struct Set
    {
        std::string name;
        std::unique_ptr<ERData> (*make)(int, int);
        int a;
        int b;
    };
    const Set sets[] = {{"Grid/w:5", gridOf, 5, 0},          {"Random/E:100/R:50", randomHypergraph, 100, 50},
                        {"Grid/w:10", gridOf, 10, 0},        {"Grid/w:20", gridOf, 20, 0},
                        {"Grid/w:30", gridOf, 30, 0},        {"Random/E:1000/R:500", randomHypergraph, 1000, 500},
                        {"Random/E:4000/R:2000", randomHypergraph, 4000, 2000}};
    for (const Set& set : sets)
        for (Term term : {Total, AR, LD, PS, TO, DD, DualTotal})
            for (bool gradient : {false, true}) {
                const std::string name = std::string(gradient ? "Gradient/" : "Value/") + kTermNames[term] + "/" + set.name;
                auto make = set.make;
                const int a = set.a, b = set.b;
                benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) {
                    runEvaluation(s, make, a, b, term, gradient);
                })->Unit(benchmark::kMicrosecond);
            }
    // Growth with size, past the sets above: the value alone (us/rel), and the gradient's cost
    // over it (ratio).
    for (int e : {8000, 16000})
        for (bool gradient : {false, true})
            benchmark::RegisterBenchmark((std::string(gradient ? "Gradient" : "Value") + "/Total/Random/E:" +
                                          std::to_string(e) + "/R:" + std::to_string(e / 2))
                                             .c_str(),
                                         [e, gradient](benchmark::State& s) {
                                             runEvaluation(s, randomHypergraph, e, e / 2, Total, gradient);
                                         })
                ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Memory/Gradient/Total/Random/E:10000/R:5000",
                                 [](benchmark::State& s) { runEvaluationMemory(s, randomHypergraph, 10000, 5000); })
        ->Iterations(20)
        ->Unit(benchmark::kMillisecond);
    // The shaped sets; nearly every pair of relationships overlapping last, being the largest.
    const Set shaped[] = {{"Neighbourhood/E:100/R:280", neighbourhoodSet, 100, 280},
                          {"Wide/E:10000/R:5000", wideSet, 10000, 5000},
                          {"Repeated/E:17/R:3900", repeatedSets, 17, 3900},
                          {"Dense/E:20/R:4000", denseSet, 20, 4000}};
    for (const Set& set : shaped) {
        for (Term term : {PS, TO, Total})
            for (bool gradient : {false, true}) {
                auto make = set.make;
                const int a = set.a, b = set.b;
                benchmark::RegisterBenchmark(
                    (std::string(gradient ? "Gradient/" : "Value/") + kTermNames[term] + "/" + set.name).c_str(),
                    [=](benchmark::State& s) { runEvaluation(s, make, a, b, term, gradient); })
                    ->Unit(benchmark::kMillisecond);
            }
        auto make = set.make;
        const int a = set.a, b = set.b;
        benchmark::RegisterBenchmark(("Memory/Gradient/Total/" + set.name).c_str(),
                                     [=](benchmark::State& s) { runEvaluationMemory(s, make, a, b); })
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    }
}

} // namespace

int main(int argc, char** argv)
{
    kova::bench::takeEnergyThreadsOption(argc, argv);
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
