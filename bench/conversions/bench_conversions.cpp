// Cost of the clique searches and of convertToLinear on the generated random hypergraph of
// 1,000 entities and 500 relationships, and on one relationship of 40 entities (a single
// clique, which a search without cuts would take exponential time to confirm).
// Counters: cliques (found per search), relationships (after the conversion).

#include "support/GeneratedData.h"

#include "elements/Log.h"
#include "erdata/ERData.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <numeric>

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
}

std::unique_ptr<ERData> oneLargeRelationship(int n)
{
    std::vector<Point3> points;
    for (int i = 0; i < n; ++i)
        points.push_back(Point3{static_cast<double>(i), 0.0, 0.0});
    std::vector<int> all(static_cast<size_t>(n));
    std::iota(all.begin(), all.end(), 0);
    return kova::bench::build(points, {all});
}

std::unique_ptr<ERData> dataFor(int which)
{
    return which == 0 ? kova::bench::randomHypergraph(1000, 500) : oneLargeRelationship(40);
}

void BM_FindCliques(benchmark::State& state)
{
    quiet();
    auto data = dataFor(static_cast<int>(state.range(0)));
    size_t found = 0;
    for (auto _ : state) {
        CliqueList cliques;
        findCliques({}, data->entityList, {}, cliques);
        found = cliques.size();
        benchmark::DoNotOptimize(cliques.data());
    }
    state.counters["cliques"] = static_cast<double>(found);
}

void BM_FindCliquesWithSets(benchmark::State& state)
{
    quiet();
    auto data = dataFor(static_cast<int>(state.range(0)));
    size_t found = 0;
    for (auto _ : state) {
        CliqueList cliques;
        findCliquesWithSets({}, EntitySet(data->entityList.begin(), data->entityList.end()), {}, cliques);
        found = cliques.size();
        benchmark::DoNotOptimize(cliques.data());
    }
    state.counters["cliques"] = static_cast<double>(found);
}

void BM_ConvertToLinear(benchmark::State& state)
{
    quiet();
    int left = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto data = kova::bench::randomHypergraph(1000, 500);
        state.ResumeTiming();
        data->convertToLinear(static_cast<int>(state.range(0)));
        left = data->relationshipCount();
        state.PauseTiming();
        data.reset();
        state.ResumeTiming();
    }
    state.counters["relationships"] = left;
}

} // namespace

// Argument 0: random hypergraph (1000, 500); 1: one relationship of 40 entities.
BENCHMARK(BM_FindCliques)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindCliquesWithSets)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// Argument: k.
BENCHMARK(BM_ConvertToLinear)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
