// Whole layout optimisations (hlbfgsOptimize, animation off) on generated layouts, with the
// swap passes between minimiser runs off and on:
//   Grid/<w>: a jittered w x w grid of unit squares;
//   Random/<entities>/<relationships>: entities on a jittered unit lattice, relationships of 1 to
//     8 entities drawn near a random seed entity (every entity in at least one relationship).
// Each run starts from the same layout and is capped at an iteration budget (--budget, default
// 1000) so the whole program finishes in minutes. Counters: runs (minimiser runs), iters
// (iterations plus one per swap pass), evals (energy evaluations, swap candidates included),
// energy (final), passes (swap passes of the driver) and kept (swaps kept).

#include "elements/Entity.h"
#include "elements/Host.h"
#include "elements/Log.h"
#include "elements/Random.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"
#include "optimization/EnergyEvaluation.h"
#include "optimization/OptimizationDrivers.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

int g_budget = 1000;

double uniform(double a, double b)
{
    return a + (b - a) * kovaRand() / KOVA_RAND_MAX;
}

std::unique_ptr<ERData> build(const std::vector<Point3>& points, const std::vector<std::vector<int>>& lists)
{
    auto data = std::make_unique<ERData>();
    for (const Point3& p : points)
        data->addEntityAt(p);
    for (const std::vector<int>& members : lists) {
        std::vector<Entity*> list;
        for (int i : members)
            list.push_back(data->entityList[static_cast<std::size_t>(i)]);
        data->appendRelationship(new Relationship(list));
    }
    data->refreshRelationships();
    return data;
}

std::unique_ptr<ERData> squareGrid(int w)
{
    kovaSrand(5);
    std::vector<Point3> points;
    for (int j = 0; j <= w; ++j)
        for (int i = 0; i <= w; ++i)
            points.push_back(Point3{i + uniform(-0.15, 0.15), j + uniform(-0.15, 0.15), 0.0});
    std::vector<std::vector<int>> squares;
    for (int j = 0; j < w; ++j)
        for (int i = 0; i < w; ++i) {
            const int a = j * (w + 1) + i;
            squares.push_back({a, a + 1, a + w + 2, a + w + 1});
        }
    return build(points, squares);
}

std::unique_ptr<ERData> randomHypergraph(int entities, int relationships)
{
    kovaSrand(9);
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(entities))));
    std::vector<Point3> points;
    for (int i = 0; i < entities; ++i)
        points.push_back(Point3{i % side + uniform(-0.3, 0.3), i / side + uniform(-0.3, 0.3), 0.0});
    std::vector<std::vector<int>> lists;
    std::vector<int> seeds;
    std::vector<int> covered(static_cast<std::size_t>(entities), 0);
    for (int r = 0; r < relationships; ++r) {
        const int seed = kovaRand() % entities;
        const int c = 1 + kovaRand() % 8;
        std::vector<int> members{seed};
        for (int tries = 0; static_cast<int>(members.size()) < c && tries < 200; ++tries) {
            const int e = seed + (kovaRand() % 5 - 2) + side * (kovaRand() % 5 - 2);
            if (e >= 0 && e < entities && std::find(members.begin(), members.end(), e) == members.end())
                members.push_back(e);
        }
        for (int e : members)
            covered[static_cast<std::size_t>(e)] = 1;
        lists.push_back(members);
        seeds.push_back(seed);
    }
    // Every entity joins the relationship of the nearest seed that has room.
    for (int e = 0; e < entities; ++e) {
        if (covered[static_cast<std::size_t>(e)])
            continue;
        int best = -1;
        double bestDistance = 0.0;
        for (int r = 0; r < relationships; ++r) {
            if (lists[static_cast<std::size_t>(r)].size() >= 8)
                continue;
            const Point3& p = points[static_cast<std::size_t>(seeds[static_cast<std::size_t>(r)])];
            const double d =
                std::hypot(p.x - points[static_cast<std::size_t>(e)].x, p.y - points[static_cast<std::size_t>(e)].y);
            if (best < 0 || d < bestDistance) {
                best = r;
                bestDistance = d;
            }
        }
        if (best >= 0)
            lists[static_cast<std::size_t>(best)].push_back(e);
    }
    return build(points, lists);
}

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

void runOptimization(benchmark::State& state, const std::function<std::unique_ptr<ERData>()>& make, bool reorder)
{
    mainSettings().resetToDefaults();
    mainSettings().optimizeIterationMax = g_budget;
    resetOptionGlobals();
    g_animateOptimization = false;
    g_optimizeWithReordering = reorder;

    CountingSink sink;
    installLogSink(&sink);
    int runs = 0;
    int evaluations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<ERData> data = make();
        sink = CountingSink();
        host().evaluationCount = 0;
        state.ResumeTiming();

        resetOptimizationData(runs);
        hlbfgsOptimize(runs, data.get());
        clearOptimizationData();

        evaluations = host().evaluationCount;
        benchmark::DoNotOptimize(data->entityX(0));
    }
    installLogSink(nullptr);

    state.counters["runs"] = runs;
    state.counters["iters"] = g_optIterationCount;
    state.counters["evals"] = evaluations;
    state.counters["energy"] = g_lastEnergyTerms.Energy;
    state.counters["passes"] = sink.passes;
    state.counters["kept"] = sink.kept;
}

void registerAll()
{
    for (bool reorder : {false, true}) {
        const std::string suffix = reorder ? "/swaps" : "/noswaps";
        for (int w : {5, 10, 20, 30})
            benchmark::RegisterBenchmark(("Grid/" + std::to_string(w) + suffix).c_str(),
                                         [w, reorder](benchmark::State& s) {
                                             runOptimization(s, [w] { return squareGrid(w); }, reorder);
                                         })
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        for (auto [e, r] : {std::pair{100, 50}, std::pair{1000, 500}})
            benchmark::RegisterBenchmark(("Random/" + std::to_string(e) + "/" + std::to_string(r) + suffix).c_str(),
                                         [e = e, r = r, reorder](benchmark::State& s) {
                                             runOptimization(s, [e, r] { return randomHypergraph(e, r); }, reorder);
                                         })
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // --budget=<iterations>: the iteration budget of every run.
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--budget=", 9) == 0) {
            g_budget = std::max(1, std::atoi(argv[i] + 9));
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            --i;
        }
    }
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
