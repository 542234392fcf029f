// Cost of a value and gradient through the differentiation seam against a value on plain
// doubles, for a sum of pair terms like the layout energy's: over the neighbour pairs of a
// jittered grid of points, (|pi - pj| - L)^2 + 0.1 exp(-|pi - pj|^2), with a floor on the squared
// distance. Counter "ratio" = (value + gradient time) / (plain value time), measured in the same
// run. The Adolc* families show which library settings matter.

#include "optimization/AutoDiff.h"

#include <adolc/drivers/drivers.h>
#include <adolc/interfaces.h>
#include <adolc/taping.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct PairProblem
{
    int variables = 0;
    std::vector<std::pair<int, int>> pairs; // entity indices
    std::vector<double> x;                  // x0, y0, x1, y1, ...
};

PairProblem makeProblem(int variables)
{
    PairProblem p;
    const int entities = variables / 2;
    p.variables = 2 * entities;
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(entities))));
    for (int i = 0; i < entities; ++i) {
        const int row = i / side, column = i % side;
        p.x.push_back(column + 0.2 * std::sin(1.7 * i));
        p.x.push_back(row + 0.2 * std::cos(2.3 * i));
        if (column + 1 < side && i + 1 < entities)
            p.pairs.push_back({i, i + 1});
        if (i + side < entities)
            p.pairs.push_back({i, i + side});
        if (column + 1 < side && i + side + 1 < entities)
            p.pairs.push_back({i, i + side + 1});
    }
    return p;
}

template <class T>
T pairEnergy(const PairProblem& p, const T* x)
{
    using std::exp;
    using std::sqrt;
    T energy = 0.0;
    for (const auto& [i, j] : p.pairs) {
        T dx = x[2 * i] - x[2 * j];
        T dy = x[2 * i + 1] - x[2 * j + 1];
        T d2 = dx * dx + dy * dy;
        if (1e-16 > valueOf(d2))
            d2 = 1e-16;
        T d = sqrt(d2);
        T stretch = d - 1.0;
        energy += stretch * stretch + 0.1 * exp(-d2);
    }
    return energy;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds per plain-double evaluation, measured for about 0.2 s.
double plainSeconds(const PairProblem& p)
{
    int runs = 0;
    const auto start = std::chrono::steady_clock::now();
    double elapsed = 0.0;
    do {
        double e = pairEnergy(p, p.x.data());
        benchmark::DoNotOptimize(e);
        ++runs;
        if (runs % 16 == 0)
            elapsed = secondsSince(start);
    } while (elapsed < 0.2);
    return secondsSince(start) / runs;
}

// Runs `evaluate` in the benchmark loop and reports its time against the plain evaluation.
template <class F>
void timeAgainstPlain(benchmark::State& state, const PairProblem& p, F evaluate)
{
    const double plain = plainSeconds(p);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        evaluate();
    const double perEvaluation = secondsSince(start) / static_cast<double>(state.iterations());
    state.counters["ratio"] = perEvaluation / plain;
    state.counters["plain_us"] = plain * 1e6;
    state.counters["evals_per_s"] = 1.0 / perEvaluation;
}

void BM_PlainValue(benchmark::State& state)
{
    const PairProblem p = makeProblem(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        double e = pairEnergy(p, p.x.data());
        benchmark::DoNotOptimize(e);
    }
    state.counters["pairs"] = static_cast<double>(p.pairs.size());
}

void BM_SeamValueAndGradient(benchmark::State& state)
{
    const PairProblem p = makeProblem(static_cast<int>(state.range(0)));
    std::vector<double> g(p.variables);
    AutoDiffResult last;
    timeAgainstPlain(state, p, [&] {
        AutoDiffRecording recording(p.variables, p.x.data());
        ActiveReal e = pairEnergy(p, recording.variables());
        last = recording.finish(e, g.data());
        benchmark::DoNotOptimize(g.data());
    });
    if (!last.ok())
        state.SkipWithError("evaluation failed");
    state.counters["operations"] = static_cast<double>(last.operations);
    state.counters["used_disk"] = last.usedDisk;
}

void BM_SeamValueOnly(benchmark::State& state)
{
    const PairProblem p = makeProblem(static_cast<int>(state.range(0)));
    timeAgainstPlain(state, p, [&] {
        AutoDiffRecording recording(p.variables, p.x.data());
        ActiveReal e = pairEnergy(p, recording.variables());
        AutoDiffResult r = recording.finish(e, nullptr);
        benchmark::DoNotOptimize(r.value);
    });
}

// The library without the seam, to show what each setting is worth:
// range(1): 1 = keep the recorded values and sweep once (fos_reverse), 0 = gradient() driver
//           (a second forward pass, then the sweep);
// range(2): 1 = single locations, 0 = location blocks (the library's default);
// range(3): 1 = buffers sized like the seam's, 0 = library defaults (2^19 entries; a larger
//           recording spills to files in the working directory).
constexpr short kRawTag = 7;

// Switches the location manager (allowed only while no active number exists). The seam chooses
// single locations at its first recording, so one is made first.
void useLocations(bool singles)
{
    static bool current = [] {
        const double x = 1.0;
        AutoDiffRecording recording(1, &x);
        recording.finish(recording[0], nullptr);
        return true;
    }();
    if (singles != current)
        setStoreManagerType(singles ? ADOLC_LOCATION_SINGLETONS : ADOLC_LOCATION_BLOCKS);
    current = singles;
}

void BM_AdolcSettings(benchmark::State& state)
{
    const PairProblem p = makeProblem(static_cast<int>(state.range(0)));
    const bool keep = state.range(1) != 0;
    const bool singles = state.range(2) != 0;
    const bool sized = state.range(3) != 0;
    useLocations(singles);
    std::vector<double> g(p.variables);
    const unsigned buffer = 1u << 22;
    timeAgainstPlain(state, p, [&] {
        if (sized)
            trace_on(kRawTag, keep ? 1 : 0, buffer, buffer, buffer, buffer);
        else
            trace_on(kRawTag, keep ? 1 : 0);
        {
            std::vector<adouble> x(p.variables);
            for (int i = 0; i < p.variables; ++i)
                x[i] <<= p.x[i];
            adouble e = pairEnergy<adouble>(p, x.data());
            double value;
            e >>= value;
        }
        trace_off();
        if (keep) {
            double weight = 1.0;
            fos_reverse(kRawTag, 1, p.variables, &weight, g.data());
        } else {
            gradient(kRawTag, p.variables, p.x.data(), g.data());
        }
        benchmark::DoNotOptimize(g.data());
    });
    size_t stats[STAT_SIZE];
    tapestats(kRawTag, stats);
    state.counters["used_disk"] = stats[OP_FILE_ACCESS] || stats[LOC_FILE_ACCESS] || stats[VAL_FILE_ACCESS];
    removeTape(kRawTag, ADOLC_REMOVE_COMPLETELY);
    std::remove(("./ADOLC-Taylors_" + std::to_string(kRawTag) + ".tap").c_str());
    // Leave the seam's choice in place for whatever runs next.
    useLocations(true);
}

} // namespace

BENCHMARK(BM_PlainValue)->Arg(1000)->Arg(10000);
BENCHMARK(BM_SeamValueAndGradient)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SeamValueOnly)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AdolcSettings)
    ->ArgNames({"n", "keep", "singles", "sized"})
    ->Args({1000, 1, 1, 1})
    ->Args({1000, 0, 1, 1})
    ->Args({1000, 1, 0, 1})
    ->Args({10000, 1, 1, 1})
    ->Args({10000, 0, 1, 1})
    ->Args({10000, 1, 0, 1})
    ->Args({10000, 1, 1, 0})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
