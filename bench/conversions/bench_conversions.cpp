// Cost of the clique searches (also on a lattice of 55,112 triangles, where a search steps
// through almost 28,000 entities at its top), and on one relationship of 40 entities (a single
// clique, which a search without cuts would take exponential time to confirm); of
// convertToLinear on the generated random hypergraph of 1,000 entities and 500 relationships,
// on chains of triangles that merge one by one into one relationship, on a set shaped like a
// real dense one and on 10,000 entities (mergeData), also with the dual data built, where each
// merge collapses entities of the dual; and of the edit commands, Conver to Simple among them,
// on the last two (Merge Elements also with the dual data).
// Counters: cliques (found per search), relationships (after the conversion).
//
// Refused/<case>: conversions that need far more links than a limit of 50 million (set here:
// the program's own follows the machine's memory), each refused with the one error line; the
// data set is built outside the timing.
// Counters: dataMB (resident with the data set, before), peakMB (resident peak during the
// conversion), residueMB (resident after it, above dataMB), cliqueLines ("Found one clique"
// lines before the refusal), refused (1 when the last line is the link refusal).
//   0: Create Cliques on one relationship of 7,000 entities;
//   1: Create Re. From Cliques on it;
//   2: K-cliques, K = 2, on it;
//   3: K-clans, K = 2, on it;
//   4: K-cliques, K = 1000, on a path of 20,000 entities;
//   5: the power graph, K = 1000, on that path;
//   6: Create Re. From Cliques on 14 triples of entities, every two entities of different
//      triples joined by a digon (42 entities, 819 digons, 4,782,969 cliques of 14).

#include "support/GeneratedData.h"
#include "support/ProcessMemory.h"

#include "elements/Entity.h"
#include "elements/Log.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <numeric>
#include <string>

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

class CountingSink : public LogSink
{
public:
    void appendColored(const std::string& text, const QColor&) override
    {
        cliqueLines += text == "Found one clique" ? 1 : 0;
        last = text;
    }
    long cliqueLines = 0;
    std::string last;
};

std::unique_ptr<ERData> oneLargeRelationship(int n)
{
    std::vector<Point3> points;
    for (int i = 0; i < n; ++i)
        points.push_back(Point3{static_cast<double>(i), 0.0, 0.0});
    std::vector<int> all(static_cast<size_t>(n));
    std::iota(all.begin(), all.end(), 0);
    return kova::bench::build(points, {all});
}

// A side x side lattice with each cell cut into two triangles: 2 (side - 1)^2 triangles.
std::unique_ptr<ERData> triangleLattice(int side)
{
    std::vector<Point3> points;
    std::vector<std::vector<int>> triangles;
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i)
            points.push_back(Point3{static_cast<double>(i), static_cast<double>(j), 0.0});
    for (int j = 0; j + 1 < side; ++j)
        for (int i = 0; i + 1 < side; ++i) {
            const int a = j * side + i;
            triangles.push_back({a, a + 1, a + side});
            triangles.push_back({a + 1, a + side + 1, a + side});
        }
    return kova::bench::build(points, triangles);
}

std::unique_ptr<ERData> dataFor(int which)
{
    switch (which) {
    case 0:
        return kova::bench::randomHypergraph(1000, 500);
    case 1:
        return oneLargeRelationship(40);
    default:
        return triangleLattice(167);
    }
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

// The whole of Create Re. From Cliques on the lattice: the search, the new relationships and
// their geometry. The data set is built outside the timing.
void BM_CreateRelationshipsFromCliques(benchmark::State& state)
{
    quiet();
    int made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto data = triangleLattice(167);
        data->refreshRelationships();
        state.ResumeTiming();
        made = data->createRelationshipsFromCliques(data->entityList);
        data->refreshRelationships();
        state.PauseTiming();
        data.reset();
        state.ResumeTiming();
    }
    state.counters["relationships"] = made;
}

// n triangles in a chain, each sharing two entities with the next: Convert to Linear merges
// them one at a time into one relationship of n + 2 entities.
std::unique_ptr<ERData> triangleChain(int n)
{
    std::vector<Point3> points;
    std::vector<std::vector<int>> triangles;
    for (int i = 0; i < n + 2; ++i)
        points.push_back(Point3{static_cast<double>(i), static_cast<double>(i % 3), 0.0});
    for (int i = 0; i < n; ++i)
        triangles.push_back({i, i + 1, i + 2});
    return kova::bench::build(points, triangles);
}

// Counts the merges of a conversion by their lines, and keeps the last line.
class MergeSink : public LogSink
{
public:
    void appendColored(const std::string& text, const QColor&) override
    {
        merges += text.rfind("To merged to:", 0) == 0 ? 1 : 0;
        last = text;
    }
    long merges = 0;
    std::string last;
};

// The data sets the merging conversions and the edits run on: 0 the random hypergraph, 1 to 4
// chains of 298, 1,000, 2,000 and 20,000 triangles, 5 the real-shaped dense set (17 entities,
// 2,070 monogons stacked on them, 1,300 digons and 511 larger relationships: every
// relationship is adjacent to nearly every other), 6 a random hypergraph of 10,000 entities and
// 5,000 relationships.
std::unique_ptr<ERData> mergeData(int which)
{
    switch (which) {
    case 6:
        return kova::bench::randomHypergraph(10000, 5000);
    case 0:
        return kova::bench::randomHypergraph(1000, 500);
    case 1:
        return triangleChain(298);
    case 2:
        return triangleChain(1000);
    case 3:
        return triangleChain(2000);
    case 4:
        return triangleChain(20000);
    default:
        return kova::bench::hubSet(17, 2070, 1300, 511);
    }
}

// The dual data as the window's Create Dual Vis builds it: every monogon turned, the shapes
// refreshed.
std::unique_ptr<ERData> dualOf(ERData& data)
{
    data.computeBoundingBox(false, true);
    std::unique_ptr<ERData> dual(data.buildDualData());
    dual->updateMonogonAngles({});
    dual->refreshRelationships();
    return dual;
}

// range(0) is k; range(1) the data (mergeData); range(2) the link limit, 0 for the program's own;
// range(3) 1 to run with the dual data built (each merge then collapses the dual entities of
// the merged relationships on the dual side), 0 without.
// The merges are tried on a copy first only when the data set could pass the limit: the chain
// of 298 ends with 90,300 links and could need up to 270,874, so a limit of 100,000 has it
// tried; the chain of 2,000 at a limit of 1,000,000 and the chain of 20,000 at the program's
// own limit are refused.
// Counters: relationships (after the conversion), merges ("To merged to" lines, on both sides),
// refused (1 when the last line is the link refusal).
void BM_ConvertToLinear(benchmark::State& state)
{
    MergeSink sink;
    installLogSink(&sink);
    if (state.range(2) > 0)
        g_linkLimit = state.range(2);
    int left = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto data = mergeData(static_cast<int>(state.range(1)));
        data->refreshRelationships();
        std::unique_ptr<ERData> dual = state.range(3) ? dualOf(*data) : nullptr;
        sink.merges = 0;
        state.ResumeTiming();
        data->convertToLinear(static_cast<int>(state.range(0)));
        left = data->relationshipCount();
        state.PauseTiming();
        data.reset();
        dual.reset();
        state.ResumeTiming();
    }
    installLogSink(nullptr);
    state.counters["relationships"] = left;
    state.counters["merges"] = static_cast<double>(sink.merges);
    state.counters["refused"] = sink.last.find("links, more than the limit") != std::string::npos;
    g_linkLimit = kDefaultLinkLimit;
}

std::unique_ptr<ERData> path(int n)
{
    std::vector<Point3> points;
    std::vector<std::vector<int>> edges;
    for (int i = 0; i < n; ++i) {
        points.push_back(Point3{static_cast<double>(i), 0.0, 0.0});
        if (i + 1 < n)
            edges.push_back({i, i + 1});
    }
    return kova::bench::build(points, edges);
}

std::unique_ptr<ERData> joinedTriples(int t)
{
    std::vector<Point3> points;
    std::vector<std::vector<int>> digons;
    for (int i = 0; i < 3 * t; ++i) {
        points.push_back(Point3{static_cast<double>(i), 0.0, 0.0});
        for (int j = i + 1; j < 3 * t; ++j)
            if (i / 3 != j / 3)
                digons.push_back({i, j});
    }
    return kova::bench::build(points, digons);
}

struct RefusedCase
{
    std::function<std::unique_ptr<ERData>()> make;
    std::function<void(ERData&)> convert;
};

const RefusedCase& refusedCase(int which)
{
    static const std::vector<RefusedCase> cases = {
        {[] { return oneLargeRelationship(7000); }, [](ERData& d) { d.convertToCliques(); }},
        {[] { return oneLargeRelationship(7000); }, [](ERData& d) { d.createRelationshipsFromCliques(d.entityList); }},
        {[] { return oneLargeRelationship(7000); }, [](ERData& d) { d.createRelationshipsFromKCliques(2); }},
        {[] { return oneLargeRelationship(7000); }, [](ERData& d) { d.createRelationshipsFromKClans(2); }},
        {[] { return path(20000); }, [](ERData& d) { d.createRelationshipsFromKCliques(1000); }},
        {[] { return path(20000); }, [](ERData& d) { d.addPowerGraphEdges(1000); }},
        {[] { return joinedTriples(14); }, [](ERData& d) { d.createRelationshipsFromCliques(d.entityList); }},
    };
    return cases[static_cast<size_t>(which)];
}

void BM_Refused(benchmark::State& state)
{
    CountingSink sink;
    installLogSink(&sink);
    g_linkLimit = 50000000;
    const RefusedCase& c = refusedCase(static_cast<int>(state.range(0)));
    double dataKB = 0;
    double peakKB = 0;
    double afterKB = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<ERData> data = c.make();
        sink.cliqueLines = 0;
        dataKB = kova::bench::statusKB("VmRSS");
        const bool peakKnown = kova::bench::resetResidentPeak();
        state.ResumeTiming();
        c.convert(*data);
        state.PauseTiming();
        peakKB = peakKnown ? kova::bench::statusKB("VmHWM") : 0.0;
        afterKB = kova::bench::statusKB("VmRSS");
        data.reset();
        state.ResumeTiming();
    }
    installLogSink(nullptr);
    g_linkLimit = kDefaultLinkLimit;
    state.counters["dataMB"] = dataKB / 1024.0;
    state.counters["peakMB"] = peakKB / 1024.0;
    state.counters["residueMB"] = (afterKB - dataKB) / 1024.0;
    state.counters["cliqueLines"] = static_cast<double>(sink.cliqueLines);
    state.counters["refused"] = sink.last.find("neighbour and adjacency links, more than the limit") != std::string::npos;
}

// The edit commands as the window runs them, shapes rebuilt afterwards; range(0) the edit:
//   0 Delete Selected Elements on every fifth entity (with its relationships);
//   1 Remove Re. By Card with 2;
//   2 the removal of every monogon;
//   3 Merge Elements on the first two relationships;
//   4 Conver to Simple;
// range(1) the data (mergeData); range(2) 1 with the dual data built.
void BM_Edit(benchmark::State& state)
{
    quiet();
    int left = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto data = mergeData(static_cast<int>(state.range(1)));
        data->refreshRelationships();
        std::unique_ptr<ERData> dual = state.range(2) ? dualOf(*data) : nullptr;
        state.ResumeTiming();
        switch (state.range(0)) {
        case 0: {
            std::vector<Entity*> selected;
            for (size_t i = 0; i < data->entityList.size(); i += 5)
                selected.push_back(data->entityList[i]);
            data->deleteEntities(selected);
            break;
        }
        case 1:
            data->removeRelationshipsOfCardinality(2);
            break;
        case 2:
            data->removeMonogons();
            break;
        case 3:
            data->mergeRelationships({}, {data->relationshipList[0], data->relationshipList[1]}, "merged", nullptr);
            break;
        default:
            data->convertToSimple();
            break;
        }
        data->refreshRelationships();
        left = data->relationshipCount();
        state.PauseTiming();
        data.reset();
        dual.reset();
        state.ResumeTiming();
    }
    state.counters["relationships"] = left;
}

} // namespace

// Argument 0: random hypergraph (1000, 500); 1: one relationship of 40 entities; 2: a lattice
// of 167 x 167 entities cut into 55,112 triangles.
BENCHMARK(BM_FindCliques)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindCliquesWithSets)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateRelationshipsFromCliques)->Iterations(1)->Unit(benchmark::kMillisecond);
// Arguments: k, data, limit, dual.
BENCHMARK(BM_ConvertToLinear)
    ->Args({1, 0, 0, 0})
    ->Args({2, 0, 0, 0})
    ->Args({1, 1, 0, 0})
    ->Args({1, 1, 100000, 0})
    ->Args({1, 2, 0, 0})
    ->Args({1, 5, 0, 0})
    ->Args({2, 5, 0, 0})
    ->Args({1, 3, 1000000, 0})
    ->Args({1, 4, 0, 0})
    ->Args({1, 6, 0, 0})
    ->Unit(benchmark::kMillisecond);
// With the dual data built: the random hypergraph, the chains of 298, 1,000 and 2,000
// triangles, the real-shaped dense set.
BENCHMARK(BM_ConvertToLinear)
    ->Args({1, 0, 0, 1})
    ->Args({1, 1, 0, 1})
    ->Args({1, 2, 0, 1})
    ->Args({1, 3, 0, 1})
    ->Args({1, 5, 0, 1})
    ->Unit(benchmark::kMillisecond);
// Arguments: edit, data, dual.
BENCHMARK(BM_Edit)->ArgsProduct({{0, 1, 2, 3, 4}, {5, 6}, {0}})->Unit(benchmark::kMillisecond);
// Merge Elements with the dual data built.
BENCHMARK(BM_Edit)->Args({3, 5, 1})->Args({3, 6, 1})->Unit(benchmark::kMillisecond);

BENCHMARK(BM_Refused)->DenseRange(0, 6)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
