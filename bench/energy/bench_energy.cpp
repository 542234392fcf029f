// Cost of one energy evaluation, value alone (plain doubles) and value with gradient (one
// recording and one reverse sweep), term by term and in total, on generated layouts:
//   Grid/<w>: a jittered w x w grid of unit squares;
//   Random/<entities>/<relationships>: entities on a jittered unit lattice, relationships of 1 to
//     8 entities drawn near a random seed entity (every entity in at least one relationship).
// Terms: each alone (its weight only), Total (default weights, TO included), DD and DualTotal
// (the set with its dual). Counters: evals/s; on the gradient runs ratio = (value and gradient
// time) / (value time on plain doubles), both measured in the same run; on PS runs pairs = the
// relationship pairs whose penalty is not 0.

#include "elements/Entity.h"
#include "elements/Random.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"
#include "optimization/EnergyEvaluation.h"
#include "optimization/OptimizationVariables.h"
#include "optimization/SeparationTerms.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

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
            const double d = std::hypot(p.x - points[static_cast<std::size_t>(e)].x, p.y - points[static_cast<std::size_t>(e)].y);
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
    }
    return p;
}

// Mean seconds of one evaluation, over at least a fifth of a second.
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
    } while (elapsed < 0.2);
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
    for (auto _ : state)
        benchmark::DoNotOptimize(p.evaluate(out));
    state.counters["evals/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    if (gradient)
        state.counters["ratio"] = secondsPerEvaluation(p, g.data()) / secondsPerEvaluation(p, nullptr);
    if (term == PS)
        state.counters["pairs"] =
            static_cast<double>(contributingSeparationPairs(*p.prime, p.n, p.x.data()).size());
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
}

} // namespace

int main(int argc, char** argv)
{
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
