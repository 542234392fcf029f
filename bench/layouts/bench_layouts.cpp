// Cost of the force-directed layout and of the all-pairs shortest paths on random sparse
// graphs (a random spanning tree plus n/2 random edges, one two-entity relationship per
// edge), and the whole layout against Graphviz neato and sfdp on the same graph.
//
// Counters: per_pair (seconds of one force-directed iteration / n^2), table_MB (the two path
// tables), peak_RSS_MB (of the process so far), fd_iterations (of one whole layout), threads
// (that the layout used).
// The Graphviz lines time the whole `neato`/`sfdp` process on a .dot file written from the
// same graph (they are skipped when the program is missing).

#include "elements/Entity.h"
#include "elements/Log.h"
#include "elements/Relationship.h"
#include "erdata/ERData.h"
#include "erdata/RepulsionKernel.h"
#include "erdata/TaskTeam.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Keeps the console lines away from the benchmark output; remembers the last iteration count.
class QuietSink : public LogSink
{
public:
    void appendColored(const std::string& text, const QColor&) override
    {
        if (text.rfind("FD times: ", 0) == 0)
            fdTimes = std::atoi(text.c_str() + 10);
    }
    int fdTimes = 0;
};

QuietSink& quiet()
{
    static QuietSink sink;
    installLogSink(&sink);
    return sink;
}

struct Graph
{
    std::vector<std::pair<int, int>> edges;
    std::vector<Point3> positions;
};

const Graph& randomSparseGraph(int n)
{
    static std::map<int, Graph> cache;
    auto found = cache.find(n);
    if (found != cache.end())
        return found->second;
    Graph g;
    std::mt19937 random(12345u + static_cast<unsigned>(n));
    std::uniform_real_distribution<double> coordinate(-1.0, 1.0);
    std::set<std::pair<int, int>> seen;
    auto add = [&](int a, int b) {
        if (a == b)
            return;
        const auto key = std::minmax(a, b);
        if (seen.insert(key).second)
            g.edges.push_back(key);
    };
    for (int i = 1; i < n; ++i)
        add(i, std::uniform_int_distribution<int>(0, i - 1)(random));
    std::uniform_int_distribution<int> any(0, n - 1);
    while (static_cast<int>(g.edges.size()) < n - 1 + n / 2)
        add(any(random), any(random));
    for (int i = 0; i < n; ++i)
        g.positions.emplace_back(coordinate(random), coordinate(random), 0.0);
    return cache.emplace(n, std::move(g)).first->second;
}

std::unique_ptr<ERData> makeData(const Graph& g)
{
    auto data = std::make_unique<ERData>();
    for (const Point3& p : g.positions)
        data->addEntityAt(p);
    for (const auto& edge : g.edges) {
        auto* r = new Relationship(data->entityList[size_t(edge.first)], data->entityList[size_t(edge.second)]);
        data->appendRelationship(r);
    }
    return data;
}

void resetPositions(ERData& data, const Graph& g)
{
    for (size_t i = 0; i < g.positions.size(); ++i)
        data.entityList[i]->setLoc(g.positions[i]);
}

double peakRssMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_AllPairsShortestPaths(benchmark::State& state)
{
    quiet();
    const int n = static_cast<int>(state.range(0));
    auto data = makeData(randomSparseGraph(n));
    for (auto _ : state) {
        data->computeEntityPaths();
        benchmark::DoNotOptimize(data->entityPathLengths.at(0, n - 1));
    }
    state.counters["table_MB"] = double(data->entityPathLengths.byteSize() + data->entityPaths.byteSize()) / 1e6;
    state.counters["peak_RSS_MB"] = peakRssMB();
    int length = 0;
    state.counters["path_0_to_last"] = double(data->entityPath(0, n - 1, length).size());
}
BENCHMARK(BM_AllPairsShortestPaths)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

// One iteration of the layout (limit 0), which ends with one refresh of the shapes; the
// refresh alone is timed below.
void BM_ForceDirectedIteration(benchmark::State& state)
{
    quiet();
    const int n = static_cast<int>(state.range(0));
    auto data = makeData(randomSparseGraph(n));
    for (auto _ : state)
        data->forceDirectedLayout(data->entityList, 0, false, {});
    state.counters["per_pair"] = benchmark::Counter(double(n) * double(n), benchmark::Counter::kIsIterationInvariantRate |
                                                                            benchmark::Counter::kInvert);
    state.counters["peak_RSS_MB"] = peakRssMB();
}
BENCHMARK(BM_ForceDirectedIteration)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The repulsion loop alone, one entity against n positions, per instruction-set variant
// (0 portable, 1 AVX2, 2 AVX-512) and for the library's pow in a plain loop (-1).
void BM_RepulsionPairs(benchmark::State& state)
{
    const int variant = static_cast<int>(state.range(0));
    const int n = 1000;
    const Graph& g = randomSparseGraph(n);
    std::vector<double> x, y, z;
    for (const Point3& p : g.positions) {
        x.push_back(p.x);
        y.push_back(p.y);
        z.push_back(p.z);
    }
    if (variant >= 0) {
        const auto supported = supportedRepulsionKernelVariants();
        if (variant >= static_cast<int>(supported.size())) {
            state.SkipWithError("not supported by this processor");
            return;
        }
    }
    size_t k = 0;
    for (auto _ : state) {
        const Point3 at(x[k % n], y[k % n], 0.0);
        ++k;
        Point3 f;
        if (variant >= 0) {
            f = repulsionSumWith(static_cast<RepulsionKernelVariant>(variant), x.data(), y.data(), z.data(),
                                 size_t(n), at, -0.2, 2.8);
        } else {
            for (int j = 0; j < n; ++j) {
                const double dx = x[size_t(j)] - at.x, dy = y[size_t(j)] - at.y;
                const double d = std::sqrt(dx * dx + dy * dy);
                if (d == 0.0)
                    continue;
                const double m = -0.2 / std::pow(d, 2.8);
                f.x += dx / d * m;
                f.y += dy / d * m;
            }
        }
        benchmark::DoNotOptimize(f);
    }
    state.counters["per_pair"] = benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
}
BENCHMARK(BM_RepulsionPairs)->Arg(-1)->Arg(0)->Arg(1)->Arg(2);

void BM_RefreshRelationships(benchmark::State& state)
{
    quiet();
    auto data = makeData(randomSparseGraph(static_cast<int>(state.range(0))));
    for (auto _ : state)
        data->refreshRelationships();
}
BENCHMARK(BM_RefreshRelationships)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The whole layout as the main window runs it: fdIterations as the limit, from the same start,
// on one thread or on as many as the processor has (second argument 0).
void BM_ForceDirectedWholeLayout(benchmark::State& state)
{
    QuietSink& sink = quiet();
    const Graph& g = randomSparseGraph(static_cast<int>(state.range(0)));
    auto data = makeData(g);
    setLayoutThreadCount(static_cast<unsigned>(state.range(1)));
    state.counters["threads"] = layoutThreadCount();
    for (auto _ : state) {
        state.PauseTiming();
        resetPositions(*data, g);
        state.ResumeTiming();
        data->forceDirectedLayout(data->entityList, static_cast<int>(data->fdIterations), false, {});
    }
    setLayoutThreadCount(0);
    state.counters["fd_iterations"] = sink.fdTimes;
}
BENCHMARK(BM_ForceDirectedWholeLayout)
    ->ArgNames({"n", "threads"})
    ->Args({1000, 1})
    ->Args({1000, 0})
    ->Args({3000, 1})
    ->Args({3000, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

std::string writeDot(int n)
{
    const Graph& g = randomSparseGraph(n);
    const std::string path = "bench_layouts_" + std::to_string(n) + ".dot";
    std::ofstream out(path);
    out << "graph G {\n";
    for (int i = 0; i < n; ++i)
        out << "  " << i << ";\n";
    for (const auto& edge : g.edges)
        out << "  " << edge.first << " -- " << edge.second << ";\n";
    out << "}\n";
    return path;
}

void graphvizLayout(benchmark::State& state, const char* program)
{
    const std::string probe = std::string("command -v ") + program + " >/dev/null 2>&1";
    if (std::system(probe.c_str()) != 0) {
        state.SkipWithError("Graphviz is not installed (scripts/setup --bench)");
        return;
    }
    const std::string dot = writeDot(static_cast<int>(state.range(0)));
    const std::string command = std::string(program) + " -Tplain -o /dev/null " + dot;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("Graphviz failed");
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::remove(dot.c_str());
}

void BM_Neato(benchmark::State& state)
{
    graphvizLayout(state, "neato");
}
BENCHMARK(BM_Neato)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_Sfdp(benchmark::State& state)
{
    graphvizLayout(state, "sfdp");
}
BENCHMARK(BM_Sfdp)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
