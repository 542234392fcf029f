#pragma once
// Test functions and a recording wrapper around the minimiser.

#include "optimization/lbfgs/HLBFGS.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace kova::test {

// f and its gradient at x.
using ValueAndGradient = std::function<double(const double* x, double* g)>;

struct Problem
{
    std::string name;
    int n = 0;
    ValueAndGradient fg;
    std::vector<double> start;
    std::vector<double> minimum;
};

// Extended Rosenbrock: sum over pairs of 100 (x1 - x0^2)^2 + (1 - x0)^2, from (-1.2, 1, ...).
inline Problem rosenbrock(int n)
{
    Problem p;
    p.name = "rosenbrock" + std::to_string(n);
    p.n = n;
    p.fg = [n](const double* x, double* g) {
        double f = 0.0;
        for (int i = 0; i + 1 < n; i += 2) {
            const double t1 = 1.0 - x[i];
            const double t2 = 10.0 * (x[i + 1] - x[i] * x[i]);
            g[i + 1] = 20.0 * t2;
            g[i] = -2.0 * (x[i] * g[i + 1] + t1);
            f += t1 * t1 + t2 * t2;
        }
        return f;
    };
    for (int i = 0; i < n; ++i)
        p.start.push_back(i % 2 == 0 ? -1.2 : 1.0);
    p.minimum.assign(size_t(n), 1.0);
    return p;
}

// A coupled, unevenly scaled convex quadratic:
// sum c_i (x_i - a_i)^2 + 0.5 sum (x_i - x_{i+1})^2 with c_i = 1 + i / 4, a_i = sin(i + 1).
inline Problem quadratic(int n)
{
    Problem p;
    p.name = "quadratic" + std::to_string(n);
    p.n = n;
    p.fg = [n](const double* x, double* g) {
        double f = 0.0;
        for (int i = 0; i < n; ++i) {
            const double c = 1.0 + i / 4.0;
            const double d = x[i] - std::sin(i + 1.0);
            f += c * d * d;
            g[i] = 2.0 * c * d;
        }
        for (int i = 0; i + 1 < n; ++i) {
            const double d = x[i] - x[i + 1];
            f += 0.5 * d * d;
            g[i] += d;
            g[i + 1] -= d;
        }
        return f;
    };
    p.start.assign(size_t(n), 0.0);
    return p;
}

// Parameters of a quiet run that stops only on |g| / max(1, |x|) <= relativeBound.
inline HLBFGSParameters quietParameters(double relativeBound = 1e-9)
{
    HLBFGSParameters p;
    hlbfgsDefaults(p);
    p.parameter[5] = relativeBound;
    p.parameter[6] = 0.0;
    p.info[5] = 0;
    return p;
}

// What a run saw.
struct MinimiserRun
{
    int result = -1;
    std::vector<double> x;
    std::vector<std::vector<double>> iterates; // x after each iteration
    std::vector<double> values;                // f after each iteration
    std::vector<std::vector<double>> evaluated; // every point handed to the evaluation
    std::vector<int> evaluationsAtIteration;
};

// Runs the minimiser on a problem with the library's own update callback. `evaluation`
// (optional) replaces the plain evaluation, e.g. to inject failures; `goOn` decides the
// callback's answer from the iteration number.
inline MinimiserRun runMinimiser(const Problem& problem, int m, HLBFGSParameters& params,
                        std::function<HLBFGSEvaluation(int call, const double* x, double* f, double* g)> evaluation = {},
                        std::function<bool(int iteration)> goOn = {})
{
    MinimiserRun run;
    run.x = problem.start;
    int calls = 0;
    HLBFGSEvaluate evaluate = [&](int n, const double* x, const double*, double* f, double* g) {
        run.evaluated.emplace_back(x, x + n);
        ++calls;
        if (evaluation)
            return evaluation(calls, x, f, g);
        *f = problem.fg(x, g);
        return HLBFGSEvaluation::Done;
    };
    HLBFGSNewIteration newIteration = [&](int iteration, int evaluations, const double* x, double* f, double*,
                                          double*, double*) {
        run.iterates.emplace_back(x, x + problem.n);
        run.values.push_back(*f);
        run.evaluationsAtIteration.push_back(evaluations);
        return goOn ? goOn(iteration) : true;
    };
    run.result = HLBFGS(problem.n, m, run.x.data(), evaluate, nullptr, updateHessianScaling, newIteration,
                        params.parameter, params.info);
    return run;
}

inline double maxDifference(const std::vector<double>& a, const std::vector<double>& b)
{
    double d = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        d = std::max(d, std::fabs(a[i] - b[i]));
    return a.size() == b.size() ? d : INFINITY;
}

} // namespace kova::test
