// How a minimiser run ends: input checks, convergence, limits, callback stops, and runs that
// meet evaluations without a usable value.

#include "MinimiserTestSupport.h"
#include "TestSupport.h"

#include "optimization/lbfgs/VectorOps.h"

#include <gtest/gtest.h>

#include <limits>
#include <new>
#include <stdexcept>

using namespace kova::test;

namespace {

// A separable bowl f = sum (i+1)(x_i - 1)^2 with its minimum at all ones; from the zero start with
// n = 2, f = 1 + 2 = 3 and g = (-2, -4).
Problem shiftedBowl(int n)
{
    Problem p;
    p.name = "bowl";
    p.n = n;
    p.fg = [n](const double* x, double* g) {
        double f = 0.0;
        for (int i = 0; i < n; ++i) {
            f += (i + 1.0) * (x[i] - 1.0) * (x[i] - 1.0);
            g[i] = 2.0 * (i + 1.0) * (x[i] - 1.0);
        }
        return f;
    };
    p.start.assign(size_t(n), 0.0);
    p.minimum.assign(size_t(n), 1.0);
    return p;
}

// True for an empty vector; false at the first NaN or infinity.
bool allFinite(const std::vector<double>& v)
{
    for (double d : v) {
        if (!std::isfinite(d))
            return false;
    }
    return true;
}

} // namespace

// Each case breaks exactly one input; the run must refuse it without calling back, counting,
// touching x or printing more than one line.
TEST(MinimiserStops, BadInputIsRefusedBeforeAnyCallback)
{
    struct Case
    {
        const char* what;
        int n, m, interval, iterationLimit, preconditioned;
    };
    const Case cases[] = {
        {"no variables", 0, 7, 10, 100, 0},   {"negative memory", 2, -1, 10, 100, 0},
        {"negative interval", 2, 7, -1, 100, 0}, {"no iterations", 2, 7, 10, 0, 0},
        {"preconditioned without Hessian", 2, 7, 10, 100, 1},
    };
    for (const Case& c : cases) {
        // Verbose runs must print exactly the one input message and quiet runs nothing.
        for (int verbose : {1, 0}) {
            SCOPED_TRACE(std::string(c.what) + (verbose ? " verbose" : " quiet"));
            log().clear();
            HLBFGSParameters params;
            hlbfgsDefaults(params);
            // info[1] and info[2] start at 41 and 42 so the checks below show the counters were
            // never reset or advanced.
            params.info[1] = 41;
            params.info[2] = 42;
            // info[4] is the iteration limit, info[5] verbosity, info[6] the interval and info[7]
            // the preconditioned flag; each case writes its bad value into one of them.
            params.info[4] = c.iterationLimit;
            params.info[5] = verbose;
            params.info[6] = c.interval;
            params.info[7] = c.preconditioned;
            double x[2] = {3.0, 4.0};
            int calls = 0;
            // Both callbacks bump the same counter, so any call at all fails the test.
            auto evaluate = [&](int, const double*, const double*, double*, double*) {
                ++calls;
                return HLBFGSEvaluation::Done;
            };
            auto iteration = [&](int, int, const double*, double*, double*, double*, double*) {
                ++calls;
                return true;
            };
            // The same null argument is passed in every case; only the preconditioned case sets
            // info[7].
            EXPECT_EQ(HLBFGS(c.n, c.m, x, evaluate, nullptr, updateHessianScaling, iteration, params.parameter,
                             params.info),
                      HLBFGS_INPUT_ERROR);
            EXPECT_EQ(calls, 0);
            EXPECT_EQ(params.info[1], 41);
            EXPECT_EQ(params.info[2], 42);
            EXPECT_EQ(x[0], 3.0);
            if (verbose) {
                ASSERT_EQ(log().lines.size(), 1u);
                EXPECT_EQ(log().lines[0].text, "Please check your input parameters (0)!");
            } else {
                EXPECT_TRUE(log().lines.empty());
            }
        }
    }
}

TEST(MinimiserStops, ZeroGradientStartEndsAfterOneReportedIteration)
{
    Problem p = shiftedBowl(3);
    // Starting at the minimum gives a zero gradient, so the first direction offers no descent and
    // the line search rejects it with code 0.
    p.start = p.minimum;
    HLBFGSParameters params = quietParameters();
    const MinimiserRun run = runMinimiser(p, 7, params);
    EXPECT_EQ(run.result, HLBFGS_LINESEARCH_FAILED);
    ASSERT_EQ(run.iterates.size(), 1u);
    // Only the start was evaluated and one iteration reported; the "(1)" in the message is that
    // iteration.
    EXPECT_EQ(params.info[1], 1);
    EXPECT_EQ(params.info[2], 1);
    EXPECT_EQ(run.x, p.minimum);
    ASSERT_EQ(log().lines.size(), 1u) << log().dump();
    EXPECT_EQ(log().lines[0].text, "[ERROR!]invalid linesearch return 0(1)");
}

TEST(MinimiserStops, EvaluationLimitOfOneStaysAtTheStart)
{
    const Problem p = rosenbrock(4);
    HLBFGSParameters params = quietParameters();
    // info[0] limits the evaluations of each line search; with 1, the single trial is spent and
    // the search gives up with code 3.
    params.info[0] = 1;
    const MinimiserRun run = runMinimiser(p, 7, params);
    EXPECT_EQ(run.result, HLBFGS_LINESEARCH_FAILED);
    // Two evaluations: the start and the one rejected trial; x is still the start.
    EXPECT_EQ(params.info[1], 2);
    EXPECT_EQ(params.info[2], 1);
    EXPECT_EQ(run.x, p.start);
    ASSERT_EQ(log().lines.size(), 1u) << log().dump();
    EXPECT_EQ(log().lines[0].text, "[LSearch fail 3!] exceed linesearch IterMax(1)");
}

TEST(MinimiserStops, LimitsConvergenceAndCallbackEndTheRunWithTheirMessages)
{
    struct Case
    {
        const char* what;
        double relativeBound, gradientBound;
        int iterationLimit;
        // Iterations are counted from 1, so stopAt 0 never matches and the callback always answers
        // true.
        int stopAt; // iteration at which the callback answers false, 0 for never
        int result;
        const char* message; // expected console line when verbose, null for none
    };
    const Case cases[] = {
        {"iteration limit", 0.0, 0.0, 3, 0, HLBFGS_ITERATION_LIMIT, "Exceeds max iteration (3)"},
        {"callback stop", 0.0, 0.0, 100, 2, HLBFGS_STOPPED, nullptr},
        {"relative gradient", 1e-6, 0.0, 1000, 0, HLBFGS_CONVERGED_RELATIVE,
         "||g||/max(1,||x||) <= 0.0000010000000000"},
        {"gradient", 0.0, 1e-6, 1000, 0, HLBFGS_CONVERGED_GRADIENT, "||g|| <= 1.000e-06"},
    };
    const Problem p = rosenbrock(10);
    for (const Case& c : cases) {
        for (int verbose : {1, 0}) {
            SCOPED_TRACE(std::string(c.what) + (verbose ? " verbose" : " quiet"));
            log().clear();
            // Zero bounds keep the convergence tests from ending the first two cases, so only the
            // limit or the callback ends them.
            HLBFGSParameters params = quietParameters(c.relativeBound);
            params.parameter[6] = c.gradientBound;
            params.info[4] = c.iterationLimit;
            params.info[5] = verbose;
            const MinimiserRun run = runMinimiser(p, 7, params, {}, [&](int it) { return it != c.stopAt; });
            EXPECT_EQ(run.result, c.result);
            // Each reported iteration appears once in iterates, so their count equals the
            // iteration counter in info[2].
            EXPECT_EQ(int(run.iterates.size()), params.info[2]);
            if (c.stopAt) {
                EXPECT_EQ(params.info[2], c.stopAt);
            }
            if (c.result == HLBFGS_ITERATION_LIMIT) {
                EXPECT_EQ(params.info[2], c.iterationLimit);
            }
            // x is the point the last report showed.
            EXPECT_EQ(run.x, run.iterates.back());
            // The message is matched as a substring because the console line holds more text; a
            // callback stop prints nothing even when verbose.
            if (verbose && c.message) {
                ASSERT_EQ(log().lines.size(), 1u) << log().dump();
                EXPECT_NE(log().lines[0].text.find(c.message), std::string::npos) << log().dump();
            } else {
                EXPECT_TRUE(log().lines.empty()) << log().dump();
            }
        }
    }
}

TEST(MinimiserStops, FirstTrialHasUnitLengthAndNoMemoryMeansSteepestDescent)
{
    const Problem p = shiftedBowl(4);
    HLBFGSParameters params = quietParameters(1e-8);
    // gradients[0] is the start gradient, so gradients[k] and directions[k] refer to the same
    // point.
    std::vector<std::vector<double>> gradients;    // gradient at each accepted point
    std::vector<std::vector<double>> directions;   // direction used from it
    // The previous-iterate pointer each evaluation receives, recorded to check that the first one
    // is null.
    std::vector<const double*> previous;
    std::vector<std::vector<double>> trials;
    std::vector<double> x = p.start;
    auto evaluate = [&](int n, const double* at, const double* prev, double* f, double* g) {
        trials.emplace_back(at, at + n);
        previous.push_back(prev);
        *f = p.fg(at, g);
        return HLBFGSEvaluation::Done;
    };
    {
        // The start gradient is computed separately because the iteration callback only sees
        // points after they are accepted.
        std::vector<double> g0(4);
        p.fg(p.start.data(), g0.data());
        gradients.push_back(g0);
    }
    auto iteration = [&](int, int, const double*, double*, double* g, double*, double* d) {
        directions.emplace_back(d, d + 4);
        gradients.emplace_back(g, g + 4);
        return true;
    };
    // Memory 0 stores no correction pairs, so every direction must be plain steepest descent.
    const int result = HLBFGS(4, 0, x.data(), evaluate, nullptr, updateHessianScaling, iteration, params.parameter,
                              params.info);
    EXPECT_EQ(result, HLBFGS_CONVERGED_RELATIVE);
    EXPECT_LE(maxDifference(x, p.minimum), 1e-7);

    // The first evaluation has no previous iterate; the first trial is one unit along -g.
    ASSERT_GE(trials.size(), 2u);
    EXPECT_EQ(previous[0], nullptr);
    EXPECT_NE(previous[1], nullptr);
    // From the zero start g = (-2, -4, -6, -8) and norm(g) = sqrt(120), about 10.95, so trials[1]
    // is about (0.183, 0.365, 0.548, 0.730).
    const double gnorm = vectorNorm(4, gradients[0].data());
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(trials[1][size_t(i)] - p.start[size_t(i)], -gradients[0][size_t(i)] / gnorm, 1e-15);

    // Without stored pairs every direction is the negated gradient of its start point.
    ASSERT_GE(directions.size(), 3u);
    // Exact equality: the direction must be the negated gradient without any scaling or rounding.
    for (size_t k = 0; k < directions.size(); ++k) {
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(directions[k][size_t(i)], -gradients[k][size_t(i)]) << "iteration " << k + 1;
    }
}

TEST(MinimiserStops, DirectionOnlyEvaluatesOnceAndLeavesXAlone)
{
    const Problem p = rosenbrock(6);
    HLBFGSParameters params = quietParameters();
    std::vector<double> x = p.start;
    std::vector<double> direction(6, 0.0);
    int iterations = 0;
    auto evaluate = [&](int, const double* at, const double*, double* f, double* g) {
        *f = p.fg(at, g);
        return HLBFGSEvaluation::Done;
    };
    auto iteration = [&](int, int, const double*, double*, double*, double*, double*) { return ++iterations, true; };
    // Passing a direction buffer makes the call compute one direction and return
    // HLBFGS_DIRECTION_ONLY instead of minimising.
    EXPECT_EQ(HLBFGS(6, 7, x.data(), evaluate, nullptr, updateHessianScaling, iteration, params.parameter, params.info,
                     direction.data()),
              HLBFGS_DIRECTION_ONLY);
    // Exactly one evaluation, at the start, and no iteration callback.
    EXPECT_EQ(params.info[1], 1);
    EXPECT_EQ(params.info[2], 0);
    EXPECT_EQ(iterations, 0);
    EXPECT_EQ(x, p.start);
    std::vector<double> g(6);
    p.fg(p.start.data(), g.data());
    // No pairs are stored yet, so even with memory 7 the direction is exactly the negated start
    // gradient.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(direction[size_t(i)], -g[size_t(i)]);
}

// An evaluation without a usable value is never accepted: the run ends, says so, and leaves
// the last accepted point (never NaN) in x. One that runs out of memory ends the run the same
// way, silently: the caller has the memory line to say.
TEST(MinimiserStops, FailedEvaluationEndsWithTheLastAcceptedPoint)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Kind
    {
        const char* what;
        double f;      // value reported (NaN: keep the true one)
        double g0;     // first gradient entry reported (NaN: keep the true one)
        bool badF, badG;
        HLBFGSEvaluation status;
        bool throws = false;
        bool outOfMemory = false;
    };
    const Kind kinds[] = {
        {"NaN value", nan, 0.0, true, false, HLBFGSEvaluation::Done},
        {"infinite value", inf, 0.0, true, false, HLBFGSEvaluation::Done},
        {"value minus infinity", -inf, 0.0, true, false, HLBFGSEvaluation::Done},
        {"NaN gradient", 0.0, nan, false, true, HLBFGSEvaluation::Done},
        {"infinite gradient", 0.0, -inf, false, true, HLBFGSEvaluation::Done},
        {"reported failure", 0.0, 0.0, false, false, HLBFGSEvaluation::Failed},
        {"exception", 0.0, 0.0, false, false, HLBFGSEvaluation::Done, true},
        {"out of memory", 0.0, 0.0, false, false, HLBFGSEvaluation::Done, false, true},
    };
    const Problem p = rosenbrock(10);
    // Call 1 is the start, calls 2.. are line-search trials (call 9 lies inside a search).
    for (int failingCall : {1, 2, 9, 30}) {
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(std::string(kind.what) + " at call " + std::to_string(failingCall));
            log().clear();
            HLBFGSParameters params = quietParameters();
            int callsAfterFailure = 0;
            // call is numbered from 1; the true value and gradient are computed first and
            // overwritten only on the failing call.
            auto evaluation = [&](int call, const double* x, double* f, double* g) {
                // Any call after the failing one counts here; the test requires none.
                if (call > failingCall)
                    ++callsAfterFailure;
                *f = p.fg(x, g);
                if (call != failingCall)
                    return HLBFGSEvaluation::Done;
                if (kind.badF)
                    *f = kind.f;
                if (kind.badG)
                    g[3] = kind.g0;
                // Both throws happen inside the callback; the run must turn them into a result
                // code, not let them reach the test.
                if (kind.throws)
                    throw std::runtime_error("differentiation failed");
                if (kind.outOfMemory)
                    throw std::bad_alloc();
                return kind.status;
            };
            const MinimiserRun run = runMinimiser(p, 7, params, evaluation);
            // Out of memory has its own code; every other kind ends as a failed evaluation.
            EXPECT_EQ(run.result, kind.outOfMemory ? HLBFGS_OUT_OF_MEMORY : HLBFGS_EVALUATION_FAILED);
            EXPECT_EQ(callsAfterFailure, 0);
            // The evaluation counter includes the failing call itself.
            EXPECT_EQ(params.info[1], failingCall);
            EXPECT_TRUE(allFinite(run.x));
            // A failure before the first report leaves no iterates, so the kept point is the
            // start.
            const std::vector<double>& lastAccepted = run.iterates.empty() ? p.start : run.iterates.back();
            EXPECT_EQ(run.x, lastAccepted);
            if (failingCall > 1) {
                EXPECT_NE(run.x, run.evaluated.back()); // the failing trial point is not kept
            }
            if (kind.outOfMemory) {
                EXPECT_TRUE(log().lines.empty()) << log().dump();
                continue;
            }
            // The number in the message is info[2] + 1, the iteration that was under way; a
            // failure on call 1 reports iteration 1.
            ASSERT_EQ(log().lines.size(), 1u) << log().dump();
            EXPECT_EQ(log().lines[0].text,
                      "[ERROR!]Evaluation failed (" + std::to_string(params.info[2] + 1) +
                          "): no finite energy and gradient, the last accepted point is kept");
        }
    }
}

// A stop requested while a line search runs ends the run quietly at the last accepted
// iterate, not at the trial point that was not evaluated.
TEST(MinimiserStops, StopInsideALineSearchKeepsTheLastAcceptedIterate)
{
    const Problem p = rosenbrock(10);
    for (int stoppingCall : {1, 2, 9, 30}) {
        SCOPED_TRACE("stop at call " + std::to_string(stoppingCall));
        log().clear();
        HLBFGSParameters params = quietParameters();
        auto evaluation = [&](int call, const double* x, double* f, double* g) {
            // Every call from stoppingCall on answers Stopped, but the counter check below
            // requires that only the first of them is made.
            if (call >= stoppingCall)
                return HLBFGSEvaluation::Stopped;
            *f = p.fg(x, g);
            return HLBFGSEvaluation::Done;
        };
        const MinimiserRun run = runMinimiser(p, 7, params, evaluation);
        EXPECT_EQ(run.result, HLBFGS_STOPPED);
        // The stopping call is counted as an evaluation even though it produced no value.
        EXPECT_EQ(params.info[1], stoppingCall);
        EXPECT_EQ(int(run.iterates.size()), params.info[2]);
        // Before any report the run ends at the start point.
        EXPECT_EQ(run.x, run.iterates.empty() ? p.start : run.iterates.back());
        EXPECT_TRUE(log().lines.empty()) << log().dump();
    }
}

// A line search that runs out of evaluations leaves x at a point it evaluated, and the
// report of that iteration shows the same point with its true value.
TEST(MinimiserStops, LineSearchOutOfEvaluationsLeavesAnEvaluatedPoint)
{
    const Problem p = rosenbrock(2);
    HLBFGSParameters params = quietParameters();
    params.parameter[2] = 0.01; // hard curvature condition: searches need several trials
    // Two evaluations per search with the hard curvature condition make some search run out before
    // it meets the conditions.
    params.info[0] = 2;
    const MinimiserRun run = runMinimiser(p, 7, params);
    ASSERT_EQ(run.result, HLBFGS_LINESEARCH_FAILED);
    EXPECT_TRUE(log().contains("exceed linesearch IterMax")) << log().dump();
    // The final x is both the last point evaluated and the last one reported.
    EXPECT_EQ(run.x, run.evaluated.back());
    EXPECT_EQ(run.x, run.iterates.back());
    std::vector<double> g(2);
    // Exact equality: the reported value must be the true value at x, not one left from another
    // trial.
    EXPECT_EQ(run.values.back(), p.fg(run.x.data(), g.data()));
    // The value before the last report, or the start value when only one report exists; the last
    // step must not increase f.
    const double before = run.values.size() > 1 ? run.values[run.values.size() - 2] : p.fg(p.start.data(), g.data());
    EXPECT_LE(run.values.back(), before);
}
