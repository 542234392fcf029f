// Cost of the data set's colourings and orders on random hypergraphs (bench/support) with
// as many entities as relationships: the set-intersection colouring, the colour variation,
// the entanglement coefficients, the two-key sort and the topological order.
//
// Counters: peak_RSS_MB (of the process so far), meeting_pairs (pairs that share an entity
// or overlap), entangled (relationships with a coefficient above 0).

#include "../support/GeneratedData.h"

#include "elements/Constants.h"
#include "elements/Log.h"
#include "elements/Palette.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

class QuietSink : public LogSink
{
public:
    void appendColored(const std::string&, const QColor&) override {}
};

void quiet()
{
    static QuietSink sink;
    installLogSink(&sink);
    setPolygonPalette(colorBrewerQ10_1, 11);
}

double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

std::unique_ptr<ERData> data(benchmark::State& state)
{
    const int m = static_cast<int>(state.range(0));
    auto d = kova::bench::randomHypergraph(m, m);
    d->updateRelationshipBounds();
    return d;
}

void BM_SetIntersectionColouring(benchmark::State& state)
{
    quiet();
    auto d = data(state);
    for (auto _ : state)
        d->colorRelationshipsBySetIntersections();
    state.counters["peak_RSS_MB"] = peakRssMb();
}

void BM_ColourVariation(benchmark::State& state)
{
    quiet();
    auto d = data(state);
    for (auto _ : state) {
        state.PauseTiming();
        d->colorRelationshipsByCardPalette();
        state.ResumeTiming();
        d->distinguishAdjacentColors(0, 0.05);
    }
    state.counters["peak_RSS_MB"] = peakRssMb();
}

void BM_EntangleCoefficients(benchmark::State& state)
{
    quiet();
    auto d = data(state);
    for (auto _ : state)
        d->computeEntangleCoefficients();
    int entangled = 0;
    for (const Relationship* r : d->relationshipList)
        entangled += r->entangleCoefficient > 0 ? 1 : 0;
    state.counters["entangled"] = entangled;
    state.counters["peak_RSS_MB"] = peakRssMb();
}

void BM_SortRelationships(benchmark::State& state)
{
    quiet();
    auto d = data(state);
    for (auto _ : state) {
        sortAscending = !sortAscending;
        d->sortRelationships(1, 2);
    }
    sortAscending = true;
}

void BM_TopologicalSort(benchmark::State& state)
{
    quiet();
    auto d = data(state);
    for (auto _ : state)
        d->topologicalSortRelationships(2, 1);
    state.counters["peak_RSS_MB"] = peakRssMb();
}

} // namespace

BENCHMARK(BM_SetIntersectionColouring)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourVariation)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EntangleCoefficients)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortRelationships)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TopologicalSort)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
