// Per-iteration overhead of the minimiser (everything but the evaluations: two-loop
// recursion, line search, bookkeeping) against Debian's liblbfgs with the same settings on
// the same functions and the same number of iterations.
//
// Counters: overhead_us = (run time - time inside evaluations) / iterations, and the
// iteration and evaluation counts of one run. Compare the overhead_us of the Kova and
// liblbfgs lines of one function and size.

#include "optimization/lbfgs/HLBFGS.h"

#include <benchmark/benchmark.h>
#include <lbfgs.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Both minimisers keep this many correction pairs, so the two sides of each comparison use the
// same memory.
constexpr int kMemory = 7;

enum class Function { IllConditionedQuadratic, Rosenbrock };

// f = 1/2 sum c_i x_i^2 with c_i spread logarithmically over [1, 1e6]: never converges in
// the iterations run, so every run does the same amount of work.
double quadratic(int n, const double* x, double* g, const std::vector<double>& c)
{
    // With c from curvatures, for example n = 1000 puts c[500] at 10^(3000/999), about 1007, so
    // the condition number is 1e6 and the gradient is c_i x_i.
    double f = 0.0;
    for (int i = 0; i < n; ++i) {
        g[i] = c[size_t(i)] * x[i];
        f += 0.5 * c[size_t(i)] * x[i] * x[i];
    }
    return f;
}

// Spreads c_i from 1 at i = 0 to 1e6 at i = n-1 on a log scale; max(1, n-1) keeps n = 1 from
// dividing by zero and gives c = {1}.
std::vector<double> curvatures(int n)
{
    std::vector<double> c(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        c[size_t(i)] = std::pow(10.0, 6.0 * i / std::max(1, n - 1));
    return c;
}

// Sums independent pairs (x_i, x_{i+1}) of 100(x_{i+1}-x_i^2)^2 + (1-x_i)^2; g[i+1] is written
// first because g[i] reuses it, and every n run here is even.
double rosenbrock(int n, const double* x, double* g)
{
    double f = 0.0;
    for (int i = 0; i + 1 < n; i += 2) {
        const double t1 = 1.0 - x[i];
        const double t2 = 10.0 * (x[i + 1] - x[i] * x[i]);
        g[i + 1] = 20.0 * t2;
        g[i] = -2.0 * (x[i] * g[i + 1] + t1);
        f += t1 * t1 + t2 * t2;
    }
    return f;
}

// Wraps the chosen function so each call adds its own time and count; c must outlive it, and
// iterationLimit and iterations are used only by the liblbfgs callbacks.
struct Timed
{
    Function function;
    const std::vector<double>* c;
    double evaluationSeconds = 0.0;
    int evaluations = 0;
    int iterations = 0;
    int iterationLimit = 0;

    double operator()(int n, const double* x, double* g)
    {
        const auto start = Clock::now();
        const double f = function == Function::Rosenbrock ? rosenbrock(n, x, g) : quadratic(n, x, g, *c);
        evaluationSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        ++evaluations;
        return f;
    }
};

// Rosenbrock starts from the usual (-1.2, 1) in every pair; the quadratic starts from all ones.
std::vector<double> startPoint(Function function, int n)
{
    std::vector<double> x(size_t(n), 1.0);
    if (function == Function::Rosenbrock) {
        for (int i = 0; i < n; i += 2)
            x[size_t(i)] = -1.2;
    }
    return x;
}

int iterationsFor(Function function)
{
    return function == Function::Rosenbrock ? 30 : 100;
}

void report(benchmark::State& state, double seconds, double evaluationSeconds, long iterations, long evaluations,
            long runs)
{
    // Example: 0.05 s in all, 0.03 s in evaluations and 100 iterations give 200 us; the max(…, 1)
    // guards against dividing by zero.
    state.counters["overhead_us"] = 1e6 * (seconds - evaluationSeconds) / double(std::max(iterations, 1L));
    state.counters["iterations"] = double(iterations) / double(std::max(runs, 1L));
    state.counters["evaluations"] = double(evaluations) / double(std::max(runs, 1L));
}

void BM_Kova(benchmark::State& state, Function function)
{
    const int n = int(state.range(0));
    const std::vector<double> c = curvatures(n);
    double seconds = 0.0, evaluationSeconds = 0.0;
    long iterations = 0, evaluations = 0, runs = 0;
    for (auto _ : state) {
        std::vector<double> x = startPoint(function, n);
        Timed timed{function, &c};
        // The array sizes and the indices set below follow HLBFGS's parameter and info layout;
        // info[2] and info[1] are read back afterwards as the run's iteration and evaluation
        // counts.
        double parameter[7];
        int info[14];
        hlbfgsDefaults(parameter, info);
        parameter[5] = 0.0;
        parameter[6] = 0.0;
        info[4] = iterationsFor(function);
        info[5] = 0;
        // The third argument is ignored, and each evaluation reports Done at once.
        HLBFGSEvaluate evaluate = [&timed](int size, const double* at, const double*, double* f, double* g) {
            *f = timed(size, at, g);
            return HLBFGSEvaluation::Done;
        };
        // The clock starts after the start point and settings are built, so only the minimiser and
        // its evaluations are timed.
        const auto start = Clock::now();
        HLBFGS(n, kMemory, x.data(), evaluate, nullptr, updateHessianScaling, nullptr, parameter, info);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        evaluationSeconds += timed.evaluationSeconds;
        iterations += info[2];
        evaluations += info[1];
        ++runs;
        benchmark::DoNotOptimize(x.data());
    }
    report(state, seconds, evaluationSeconds, iterations, evaluations, runs);
}

// Adapts liblbfgs's callback to Timed; the final step argument is ignored.
lbfgsfloatval_t referenceEvaluate(void* instance, const lbfgsfloatval_t* x, lbfgsfloatval_t* g, const int n,
                                  const lbfgsfloatval_t)
{
    return (*static_cast<Timed*>(instance))(n, x, g);
}

// liblbfgs calls this after each iteration with k iterations done; a nonzero return cancels the
// run, which caps it at iterationLimit the way info[4] caps HLBFGS.
int referenceProgress(void* instance, const lbfgsfloatval_t*, const lbfgsfloatval_t*, const lbfgsfloatval_t,
                      const lbfgsfloatval_t, const lbfgsfloatval_t, const lbfgsfloatval_t, int, int k, int)
{
    auto* timed = static_cast<Timed*>(instance);
    timed->iterations = k;
    return k >= timed->iterationLimit ? 1 : 0;
}

void BM_Liblbfgs(benchmark::State& state, Function function)
{
    const int n = int(state.range(0));
    const std::vector<double> c = curvatures(n);
    double seconds = 0.0, evaluationSeconds = 0.0;
    long iterations = 0, evaluations = 0, runs = 0;
    lbfgs_parameter_t param;
    lbfgs_parameter_init(&param);
    param.m = kMemory;
    // Zero epsilon turns off the gradient-norm stop, so only the progress callback ends the run;
    // the line-search settings follow.
    param.epsilon = 0.0;
    param.max_linesearch = 20;
    param.ftol = 1e-4;
    param.gtol = 0.9;
    param.xtol = 1e-16;
    for (auto _ : state) {
        std::vector<double> start = startPoint(function, n);
        // liblbfgs works on its own allocated vector, so the start point is copied in and the
        // buffer is freed after each run.
        lbfgsfloatval_t* x = lbfgs_malloc(n);
        std::copy(start.begin(), start.end(), x);
        Timed timed{function, &c};
        timed.iterationLimit = iterationsFor(function);
        lbfgsfloatval_t fx = 0.0;
        const auto begin = Clock::now();
        lbfgs(n, x, &fx, referenceEvaluate, referenceProgress, &timed, &param);
        seconds += std::chrono::duration<double>(Clock::now() - begin).count();
        evaluationSeconds += timed.evaluationSeconds;
        iterations += timed.iterations;
        evaluations += timed.evaluations;
        ++runs;
        benchmark::DoNotOptimize(x);
        lbfgs_free(x);
    }
    report(state, seconds, evaluationSeconds, iterations, evaluations, runs);
}

} // namespace

// Each function gets a Kova line and a liblbfgs line at the same sizes, and their overhead_us
// counters are read side by side.
BENCHMARK_CAPTURE(BM_Kova, quadratic, Function::IllConditionedQuadratic)
    ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Liblbfgs, quadratic, Function::IllConditionedQuadratic)
    ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Kova, rosenbrock, Function::Rosenbrock)
    ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Liblbfgs, rosenbrock, Function::Rosenbrock)
    ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
