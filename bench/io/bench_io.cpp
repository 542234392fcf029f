// Throughput of the data file reader and writer on a generated set (100,000 entities and
// 50,000 relationships of cardinality 1 to 8, labels and colours; 7.5 MB), against the floor
// of a plain sequential read that only counts the lines (what `wc -l` does). Bytes per second
// are those of the file. The Read and Write families take sets of 1/4, 1/2 and 1 times that
// size: the time per byte should stay flat (linear reading). Goal for BM_Read/4: 150 MiB/s
// and at most 1.1 times the time per byte of BM_Read/1.

#include "bench/support/ProcessMemory.h"
#include "elements/Entity.h"
#include "elements/Graph.h"
#include "elements/LinkBudget.h"
#include "elements/Log.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"
#include "io/CSVGraph.h"
#include "io/ERDataFile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <malloc.h>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>

namespace {

constexpr int kEntities = 100000;
constexpr int kRelationships = 50000;

// Keeps the console quiet: the reader and writer print nothing on success anyway.
class NullSink : public LogSink
{
public:
    void appendColored(const std::string&, const QColor&) override {}
};

// Members are drawn from all entities, or (local) from a window of 16 around the
// relationship's place in the entity list, which keeps the element links cache friendly.
std::unique_ptr<ERData> makeSet(int entities, int relationships, bool local = false)
{
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> place(-50.0, 50.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> pick(0, entities - 1);
    std::discrete_distribution<int> cardinality({0, 10, 40, 25, 15, 4, 3, 2, 1});
    auto data = std::make_unique<ERData>();
    for (int i = 0; i < entities; ++i)
        data->addEntityAt(Point3{place(random), place(random), 0.0})->resetLabel();
    std::vector<Entity*> members;
    std::unordered_set<int> chosen;
    for (int j = 0; j < relationships; ++j) {
        const int k = cardinality(random);
        members.clear();
        chosen.clear();
        while (static_cast<int>(members.size()) < k) {
            const int e = local ? (2 * j + pick(random) % 16) % entities : pick(random);
            if (chosen.insert(e).second)
                members.push_back(data->entityList[static_cast<size_t>(e)]);
        }
        auto* r = new Relationship(members);
        data->appendRelationship(r);
        r->resetLabel();
        r->setColor(ColorRGBA{unit(random), unit(random), unit(random), 0.5});
        if (k == 1)
            r->setMonogonRotation(unit(random) * 6.0);
    }
    data->info = "#generated for the file benchmark\n";
    return data;
}

std::string folder()
{
    static std::string path = [] {
        auto p = std::filesystem::temp_directory_path() / "kova_bench_io";
        std::filesystem::create_directories(p);
        return p.string();
    }();
    return path;
}

// The file of a set of scale/4 times the full size, written once.
const std::string& dataFile(int scale, bool local = false)
{
    static std::map<std::pair<int, bool>, std::string> files;
    auto it = files.find({scale, local});
    if (it != files.end())
        return it->second;
    const std::string path = folder() + "/set_" + std::to_string(scale) + (local ? "_local" : "") + ".er";
    auto data = makeSet(kEntities * scale / 4, kRelationships * scale / 4, local);
    if (!saveERDataFile(path, data.get()))
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return files.emplace(std::make_pair(scale, local), path).first->second;
}

int64_t fileSize(const std::string& path)
{
    return static_cast<int64_t>(std::filesystem::file_size(path));
}

void BM_LineCount(benchmark::State& state)
{
    const std::string& path = dataFile(4);
    std::vector<char> buffer(1 << 16);
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        long lines = 0;
        size_t got;
        while ((got = std::fread(buffer.data(), 1, buffer.size(), f)) > 0)
            for (size_t i = 0; i < got; ++i)
                lines += buffer[i] == '\n';
        std::fclose(f);
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * fileSize(path));
}
BENCHMARK(BM_LineCount)->Unit(benchmark::kMillisecond);

// Reads the file of a set of state.range(0)/4 times the full size over and over.
void readSet(benchmark::State& state, bool local)
{
    const std::string& path = dataFile(static_cast<int>(state.range(0)), local);
    for (auto _ : state) {
        std::unique_ptr<ERData> data(readERDataFile(path));
        benchmark::DoNotOptimize(data.get());
        if (!data)
            state.SkipWithError("read failed");
        // Freeing the set is not part of reading it.
        state.PauseTiming();
        data.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * fileSize(path));
    state.counters["bytes"] = static_cast<double>(fileSize(path));
}

void BM_Read(benchmark::State& state)
{
    readSet(state, false);
}
BENCHMARK(BM_Read)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

// The same sizes with members near each other in the entity list: the reader's own work
// without the cache misses of linking randomly scattered elements.
void BM_ReadLocal(benchmark::State& state)
{
    readSet(state, true);
}
BENCHMARK(BM_ReadLocal)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

// d digons that all share entity 0. Every pair of them is adjacent, so the set itself holds
// d^2 links; the time should grow as d^2, not faster.
void BM_ReadHub(benchmark::State& state)
{
    const int d = static_cast<int>(state.range(0));
    const std::string path = folder() + "/hub_" + std::to_string(d) + ".er";
    if (!std::filesystem::exists(path)) {
        auto data = std::make_unique<ERData>();
        for (int i = 0; i <= d; ++i)
            data->addEntityAt(Point3{double(i), 0.0, 0.0})->resetLabel();
        for (int j = 0; j < d; ++j) {
            auto* r = new Relationship(data->entityList[0], data->entityList[static_cast<size_t>(j + 1)]);
            data->appendRelationship(r);
            r->resetLabel();
        }
        saveERDataFile(path, data.get());
    }
    for (auto _ : state) {
        std::unique_ptr<ERData> data(readERDataFile(path));
        benchmark::DoNotOptimize(data.get());
        state.PauseTiming();
        data.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReadHub)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

// A data file of one relationship over all its m entities, written once.
std::string largeRelationshipFile(int m)
{
    const std::string path = folder() + "/large_relationship_" + std::to_string(m) + ".er";
    if (!std::filesystem::exists(path)) {
        auto data = std::make_unique<ERData>();
        std::vector<Entity*> members;
        for (int i = 0; i < m; ++i) {
            const double a = 2.0 * M_PI * i / m;
            members.push_back(data->addEntityAt(Point3{std::cos(a), std::sin(a), 0.0}));
            members.back()->resetLabel();
        }
        auto* r = new Relationship(members);
        data->appendRelationship(r);
        r->resetLabel();
        saveERDataFile(path, data.get());
    }
    return path;
}

// One relationship over all m entities of the file: building it makes every pair of members
// neighbours, m^2/2 pairs. Read and refreshed, as opening a file does; the time should grow
// as m^2.
void BM_ReadOneLargeRelationship(benchmark::State& state)
{
    const std::string path = largeRelationshipFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::unique_ptr<ERData> data(readERDataFile(path));
        if (!data) {
            state.SkipWithError("read failed");
            break;
        }
        data->refreshRelationships();
        benchmark::DoNotOptimize(data.get());
        state.PauseTiming();
        data.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReadOneLargeRelationship)->Arg(1000)->Arg(2000)->Arg(3000)->Unit(benchmark::kMillisecond);

// An edge list naming the pair a, b k times, written once.
std::string stackedEdgeList(int k)
{
    const std::string path = folder() + "/stacked_" + std::to_string(k) + ".csv";
    if (!std::filesystem::exists(path)) {
        std::ofstream out(path);
        for (int i = 0; i < k; ++i)
            out << "a,b\n";
    }
    return path;
}

// An edge list naming the same pair k times: k digons stacked on two entities, every one
// adjacent to every other (k^2 links). Read, turned into a data set and refreshed, as the
// edge-list command does; the time should grow as k^2.
void BM_ReadStackedDigons(benchmark::State& state)
{
    const int k = static_cast<int>(state.range(0));
    const std::string path = stackedEdgeList(k);
    for (auto _ : state) {
        std::unique_ptr<Graph> graph(readCSVGraph(path));
        std::unique_ptr<ERData> data(graph->toERData());
        data->refreshRelationships();
        benchmark::DoNotOptimize(data.get());
        state.PauseTiming();
        data.reset();
        graph.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReadStackedDigons)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

// An edge list of k lines, written once: a hub joined to k leaves, or one pair k times.
std::string edgeList(bool hub, int k)
{
    if (!hub)
        return stackedEdgeList(k);
    const std::string path = folder() + "/hub_" + std::to_string(k) + ".csv";
    if (!std::filesystem::exists(path)) {
        std::ofstream out(path);
        for (int i = 0; i < k; ++i)
            out << "hub,x" << i << "\n";
    }
    return path;
}

// An edge list far beyond the link limit (a name in k of its pairs needs k^2 links) refused as
// the edge-list command refuses it: read into a graph, refused after a count over the links,
// the graph deleted and the freed memory given back. Every step is linear in the lines, the
// deletion included (it was quadratic in the hub's degree: 32 s for the hub of 100,000);
// "teardown" is the deletion's share in seconds, "residueMB" what the process still holds
// afterwards above what it held before (without giving memory back: about 92 MB for the hub of
// 200,000 and 513 MB for the hub of 1,000,000). The limit is the one of a 16 GiB machine.
// Goal: the hub of 200,000 and the stack of 1,000,000 lines in a few seconds, every teardown
// well under one, a residue of a few megabytes.
void BM_RefuseEdgeList(benchmark::State& state, bool hub)
{
    const int k = static_cast<int>(state.range(0));
    const std::string path = edgeList(hub, k);
    g_linkLimit = linkLimitFor(MemoryFigures{16ULL << 30, MemoryFigures::kUnlimited});
    double teardown = 0.0;
    double residueKB = 0.0;
    for (auto _ : state) {
        returnFreedMemory();
        const double before = kova::bench::statusKB("VmRSS");
        std::unique_ptr<Graph> graph(readCSVGraph(path));
        std::unique_ptr<ERData> data(graph->toERData());
        if (data || graph->links.size() != static_cast<size_t>(k))
            state.SkipWithError("not refused");
        const auto start = std::chrono::steady_clock::now();
        graph.reset();
        teardown += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        returnFreedMemory();
        residueKB = kova::bench::statusKB("VmRSS") - before;
    }
    state.counters["teardown"] = benchmark::Counter(teardown, benchmark::Counter::kAvgIterations);
    state.counters["residueMB"] = residueKB / 1024.0;
    state.counters["lines"] = k;
    resetOptionGlobals();
}
BENCHMARK_CAPTURE(BM_RefuseEdgeList, hub, true)->Arg(100000)->Arg(200000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RefuseEdgeList, stack, false)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Deleting a graph of a star of n leaves, as a refused edge list leaves one: the time is the
// deletion's alone and should grow as n (8 times the leaves, 8 times the time; links taking
// themselves out of the hub one by one would make it 64 times). "perLeaf" is the time per leaf
// in nanoseconds.
void BM_GraphTeardown(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    double seconds = 0.0;
    for (auto _ : state) {
        auto graph = std::make_unique<Graph>();
        graph->nodes.reserve(static_cast<size_t>(n) + 1);
        graph->links.reserve(static_cast<size_t>(n));
        Node* hubNode = new Node(Point3{});
        graph->nodes.push_back(hubNode);
        for (int i = 0; i < n; ++i) {
            Node* leaf = new Node(Point3{double(i), 0.0, 0.0});
            graph->nodes.push_back(leaf);
            graph->links.push_back(new Link(hubNode, leaf, false));
        }
        const auto start = std::chrono::steady_clock::now();
        graph.reset();
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(elapsed);
        seconds += elapsed;
    }
    state.counters["leaves"] = n;
    state.counters["perLeaf"] = seconds * 1e9 / static_cast<double>(n) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_GraphTeardown)->Arg(10000)->Arg(80000)->UseManualTime()->Unit(benchmark::kMillisecond);

// What a neighbour or adjacency link costs, for the link limit (elements/LinkBudget.h): data
// sets made almost only of links, loaded as the commands load them, over the links LinkEstimate
// counts for them. "peak" is the resident peak above the start in bytes per link, "kept" what
// stays once loaded; "links" the count. Cases (state.range(0) the size, range(1) the case):
//   0: an edge list of a star of n leaves (n^2 + 5n links), read, made a data set, refreshed;
//   1: the same and its dual, built as Create Dual Vis builds it (the dual's links again);
//   2: an edge list naming one pair n times (2n^2 + 4n links);
//   3: a data file of one relationship over n entities (n^2 + n links), read and refreshed.
// One run each: a second would find the first one's pages.
void BM_LinkCost(benchmark::State& state)
{
    const unsigned long long n = static_cast<unsigned long long>(state.range(0));
    const int kind = static_cast<int>(state.range(1));
    g_linkLimit = std::numeric_limits<long long>::max();
    std::string path;
    unsigned long long links = 0;
    if (kind <= 1) {
        path = edgeList(true, static_cast<int>(n));
        links = n * n + 5 * n;
    } else if (kind == 2) {
        path = stackedEdgeList(static_cast<int>(n));
        links = 2 * n * n + 4 * n;
    } else {
        path = largeRelationshipFile(static_cast<int>(n));
        links = n * n + n;
    }
    double peak = 0.0;
    double kept = 0.0;
    for (auto _ : state) {
        malloc_trim(0);
        const double start = kova::bench::statusKB("VmRSS");
        const bool peakKnown = kova::bench::resetResidentPeak();
        std::unique_ptr<ERData> data;
        if (kind == 3) {
            data.reset(readERDataFile(path));
        } else {
            std::unique_ptr<Graph> graph(readCSVGraph(path));
            data.reset(graph->toERData());
        }
        if (!data) {
            state.SkipWithError("not loaded");
            break;
        }
        data->refreshRelationships();
        std::unique_ptr<ERData> dual(kind == 1 ? data->buildDualData() : nullptr);
        if (dual)
            dual->refreshRelationships();
        malloc_trim(0);
        const double now = kova::bench::statusKB("VmRSS");
        peak = ((peakKnown ? kova::bench::statusKB("VmHWM") : now) - start) * 1024.0;
        kept = (now - start) * 1024.0;
        state.PauseTiming();
        dual.reset();
        data.reset();
        state.ResumeTiming();
    }
    const double counted = static_cast<double>(kind == 1 ? 2 * links : links);
    state.counters["links"] = counted;
    state.counters["peak"] = peak / counted;
    state.counters["kept"] = kept / counted;
    resetOptionGlobals();
}
BENCHMARK(BM_LinkCost)
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({7000, 2})
    ->Args({10000, 3})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_Write(benchmark::State& state)
{
    const int scale = static_cast<int>(state.range(0));
    auto data = makeSet(kEntities * scale / 4, kRelationships * scale / 4);
    const std::string path = folder() + "/written_" + std::to_string(scale) + ".er";
    for (auto _ : state) {
        if (!saveERDataFile(path, data.get()))
            state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(state.iterations() * fileSize(path));
    state.counters["bytes"] = static_cast<double>(fileSize(path));
}
BENCHMARK(BM_Write)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    NullSink sink;
    installLogSink(&sink);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    installLogSink(nullptr);
    return 0;
}
