// The minimiser's options: each changes the path and still reaches the minimum; the update
// and combination rules on small hand-checked cases; the preconditioned modes.

#include "MinimiserTestSupport.h"
#include "TestSupport.h"

#include "optimization/lbfgs/VectorOps.h"

#include <gtest/gtest.h>

using namespace kova::test;

namespace {

// One row of the option table: the info slot and value that switch the option on, the value
// written to parameter[2] for the option run and for the plain run it is compared with, and
// whether the first iterates must differ on the quadratic too.
struct Option
{
    const char* what;
    // A slot of -1 leaves info alone, so the row differs from its plain run only through gtol
    // against baselineGtol.
    int slot; // info slot set to value, -1 for none
    int value;
    double gtol;
    double baselineGtol;   // the plain run compared with
    // When false, the quadratic run must match the plain run's first five iterates to within
    // 1e-12, and differ from them otherwise.
    bool changesQuadratic; // false where the option is exact on quadratics
};

} // namespace

// Each option is checked against a plain run with the same bound of 1e-7. Both must converge on
// the relative bound, end within 1e-5 of each other, and part ways within their first five
// iterates, except where the row marks the option exact on quadratics.
TEST(MinimiserOptions, EachOptionChangesThePathAndReachesTheMinimum)
{
    // "tight curvature" sets no slot and changes only gtol, from the baseline 0.9 to 0.1; "early
    // acceptance" uses 0.01 on both sides, so its runs differ only in info[9].
    const Option options[] = {
        {"diagonal Hessian", 3, 1, 0.9, 0.9, true},
        {"early acceptance", 9, 1, 0.01, 0.01, true},
        {"conjugate gradient, rescaled", 10, 1, 0.9, 0.9, true},
        // The weighting factors are exactly 1 on a quadratic.
        {"pair weighting 1", 13, 1, 0.9, 0.9, false},
        {"pair weighting 2", 13, 2, 0.9, 0.9, false},
        {"pair weighting 3", 13, 3, 0.9, 0.9, false},
        {"tight curvature", -1, 0, 0.1, 0.9, true},
    };
    const Problem problems[] = {quadratic(20), rosenbrock(10)};
    for (const Problem& p : problems) {
        for (const Option& o : options) {
            SCOPED_TRACE(std::string(o.what) + " on " + p.name);
            // An ASSERT failure here returns from the whole test body, so it skips every remaining
            // problem and option.
            HLBFGSParameters plainParams = quietParameters(1e-7);
            plainParams.parameter[2] = o.baselineGtol;
            const MinimiserRun plain = runMinimiser(p, 7, plainParams);
            ASSERT_EQ(plain.result, HLBFGS_CONVERGED_RELATIVE);

            HLBFGSParameters params = quietParameters(1e-7);
            // info[4] is raised to 5000 for the option run only; the plain run keeps its default.
            params.info[4] = 5000;
            params.parameter[2] = o.gtol;
            if (o.slot >= 0)
                params.info[o.slot] = o.value;
            const MinimiserRun run = runMinimiser(p, 7, params);
            EXPECT_EQ(run.result, HLBFGS_CONVERGED_RELATIVE) << log().dump();
            EXPECT_LE(maxDifference(run.x, plain.x), 1e-5);
            // difference holds the largest coordinate gap over the first five iterates, or over
            // fewer when the option run is shorter. maxDifference gives INFINITY when the lengths
            // differ.
            double difference = 0.0;
            for (size_t k = 0; k < 5 && k < run.iterates.size(); ++k)
                difference = std::max(difference, maxDifference(run.iterates[k], plain.iterates[k]));
            // rfind("quadratic", 0) != 0 holds when the name does not start with "quadratic". So
            // on rosenbrock10 every option must move the path, and only the three pair-weighting
            // rows on quadratic20 take the else branch.
            if (o.changesQuadratic || p.name.rfind("quadratic", 0) != 0) {
                EXPECT_GT(difference, 1e-9);
            } else {
                EXPECT_LT(difference, 1e-12);
            }
        }
    }
}

// info[10] = 1 selects the conjugate-gradient method, as runPreconditioned's method argument does.
// info[11] = 0 turns off the rescaling that the combination test turns on with info[11] = 1.
TEST(MinimiserOptions, ConjugateGradientWithoutRescalingReachesTheMinimum)
{
    const Problem p = quadratic(20);
    HLBFGSParameters params = quietParameters(1e-7);
    params.info[10] = 1;
    params.info[11] = 0;
    params.info[4] = 5000;
    const MinimiserRun run = runMinimiser(p, 7, params);
    EXPECT_EQ(run.result, HLBFGS_CONVERGED_RELATIVE);
    // The conjugate-gradient mode hands the direction scaling back after each use.
    EXPECT_EQ(params.info[12], 1);
}

// With early acceptance every search ends at its first trial below the previous value;
// without it some search goes on past such a trial.
TEST(MinimiserOptions, EarlyAcceptanceTakesTheFirstLowerTrial)
{
    const Problem p = rosenbrock(10);
    for (int early : {0, 1}) {
        SCOPED_TRACE(early ? "early acceptance" : "Wolfe conditions");
        HLBFGSParameters params = quietParameters(1e-7);
        params.parameter[2] = 0.01;
        params.info[9] = early;
        const MinimiserRun run = runMinimiser(p, 7, params);
        ASSERT_EQ(run.result, HLBFGS_CONVERGED_RELATIVE);
        // g is scratch. f is recomputed at every evaluated point, so values[t] is f at the t-th
        // point the minimiser asked for, and values[0] is f at the start point.
        std::vector<double> g(size_t(p.n));
        std::vector<double> values;
        for (const std::vector<double>& at : run.evaluated)
            values.push_back(p.fg(at.data(), g.data()));
        bool wentOnPastALowerTrial = false;
        int first = 1; // index of the first trial of the current search
        double previous = values[0];
        for (size_t k = 0; k < run.iterates.size(); ++k) {
            // The count reported at iteration k covers all evaluations so far, so the accepted
            // trial is index count - 1. For example, a count of 3 makes trials 1 and 2 this
            // search, with 2 accepted and 1 checked against previous.
            const int last = run.evaluationsAtIteration[k] - 1;
            for (int t = first; t < last; ++t)
                wentOnPastALowerTrial = wentOnPastALowerTrial || values[size_t(t)] < previous;
            // Each accepted trial must lie strictly below the previous accepted value.
            EXPECT_LT(values[size_t(last)], previous);
            previous = values[size_t(last)];
            first = last + 1;
        }
        // Early acceptance must leave no skipped lower trial, while the Wolfe runs must show at
        // least one.
        EXPECT_EQ(wentOnPastALowerTrial, !early);
    }
}

// The pairs are stored slot after slot with n = 2: slot 0 is s = (9, 9), y = (5, 5), and slot 1 is
// s = (1, 2), y = (3, 1). The sixth argument names slot 1, and only that slot enters gamma: y·s =
// 5 and y·y = 10 give 0.5. info[2] carries the iteration.
TEST(MinimiserOptions, ScalarScalingUsesTheNewestPair)
{
    // Pairs in slots 0 and 1; slot 1 is the newest.
    const double s[] = {9.0, 9.0, 1.0, 2.0};
    const double y[] = {5.0, 5.0, 3.0, 1.0};
    const double gamma = (3.0 * 1.0 + 1.0 * 2.0) / (9.0 + 1.0); // ys / yy = 0.5
    int info[14];
    double parameter[7];
    hlbfgsDefaults(parameter, info);
    info[2] = 4;

    double q[] = {2.0, -4.0};
    // With no storage pointer and info[12] at its default, q is multiplied by gamma: (2, -4)
    // becomes (1, -2).
    updateHessianScaling(2, 2, q, s, y, 1, nullptr, info);
    EXPECT_DOUBLE_EQ(q[0], 2.0 * gamma);
    EXPECT_DOUBLE_EQ(q[1], -4.0 * gamma);

    // With info[12] = 0 and a pointer, the factor is written to stored and r is left unscaled.
    info[12] = 0;
    double stored = 0.0;
    double r[] = {2.0, -4.0};
    updateHessianScaling(2, 2, r, s, y, 1, &stored, info);
    EXPECT_DOUBLE_EQ(stored, gamma);
    EXPECT_EQ(r[0], 2.0);

    // Nothing at iteration 0 or without memory.
    for (auto [m, iteration] : {std::pair{2, 0}, std::pair{0, 4}}) {
        info[2] = iteration;
        info[12] = 1;
        double t[] = {2.0, -4.0};
        updateHessianScaling(2, m, t, s, y, 1, nullptr, info);
        EXPECT_EQ(t[0], 2.0);
        EXPECT_EQ(t[1], -4.0);
    }
}

// info[3] = 1 is the slot the "diagonal Hessian" row switches on. A q of ones makes the scaled q
// equal to the new diagonal. Worked through: d0 = 1 / (11/5 + 9/5 - 11/15) ≈ 0.306 and d1 = 1 /
// (11/10 + 1/5 - 11/15) ≈ 1.765.
TEST(MinimiserOptions, DiagonalScalingFollowsTheUpdateRule)
{
    const double s[] = {1.0, 2.0};
    const double y[] = {3.0, 1.0};
    int info[14];
    double parameter[7];
    hlbfgsDefaults(parameter, info);
    info[2] = 1;
    info[3] = 1;
    double d[] = {1.0, 2.0};
    double q[] = {1.0, 1.0};
    // ys = 5, A = 1*9 + 2*1 = 11, B = 1/1 + 4/2 = 3.
    const double ys = 5.0, A = 11.0, B = 3.0;
    const double d0 = 1.0 / (A / (1.0 * ys) + 9.0 / ys - A * 1.0 / (1.0 * ys * B));
    const double d1 = 1.0 / (A / (2.0 * ys) + 1.0 / ys - A * 4.0 / (4.0 * ys * B));
    updateHessianScaling(2, 1, q, s, y, 0, d, info);
    EXPECT_DOUBLE_EQ(d[0], d0);
    EXPECT_DOUBLE_EQ(d[1], d1);
    EXPECT_DOUBLE_EQ(q[0], d0);
    EXPECT_DOUBLE_EQ(q[1], d1);
}

TEST(MinimiserOptions, ConjugateGradientCombinationTakesTheLeastNormPoint)
{
    int info[14];
    double parameter[7];
    hlbfgsDefaults(parameter, info);

    // Iteration 0 only remembers the direction.
    info[2] = 0;
    // With rescaling off, p enters the combination unchanged.
    info[11] = 0;
    double q0[] = {3.0, 4.0};
    double p[] = {0.0, 0.0};
    conjugateGradientUpdate(2, q0, p, nullptr, info);
    EXPECT_EQ(p[0], 3.0);
    EXPECT_EQ(q0[1], 4.0);

    // From p = (1, 0) towards q = (0, 1) the least norm lies halfway.
    info[2] = 1;
    double q[] = {0.0, 1.0};
    double p1[] = {1.0, 0.0};
    conjugateGradientUpdate(2, q, p1, nullptr, info);
    EXPECT_DOUBLE_EQ(q[0], 0.5);
    EXPECT_DOUBLE_EQ(q[1], 0.5);
    // p is overwritten with the combined direction, ready for the next call.
    EXPECT_EQ(p1[0], q[0]);

    // A segment whose least norm is at an end takes that end.
    double q2[] = {2.0, 0.0};
    double p2[] = {1.0, 0.0};
    conjugateGradientUpdate(2, q2, p2, nullptr, info);
    EXPECT_EQ(q2[0], 1.0);

    // Rescaling: p is multiplied by |q|^2 / | |q|^2 - q.r | before the combination.
    info[11] = 1;
    double q3[] = {0.0, 2.0};
    double p3[] = {1.0, 0.0};
    double r3[] = {0.0, 1.0};                 // a = 4, b = 2, c = 2: p becomes (2, 0)
    conjugateGradientUpdate(2, q3, p3, r3, info); // least norm between (2, 0) and (0, 2)
    EXPECT_DOUBLE_EQ(q3[0], 1.0);
    EXPECT_DOUBLE_EQ(q3[1], 1.0);
    EXPECT_EQ(r3[1], 2.0); // r keeps the uncombined q
}

namespace {

// f = 1/2 x^T A x - b^T x with A tridiagonal and diagonally dominant, its diagonal about 1 in
// the first half and several hundred in the second: plain L-BFGS needs many iterations.
struct TridiagonalQuadratic
{
    int n;
    // For n = 40, rows 0 to 19 get diagonals 1.0 to 2.9 and rows 20 to 39 get 1200 to 1960. The
    // off-diagonals sum to at most 0.9 per row, below every diagonal.
    double diagonal(int i) const { return i < n / 2 ? 1.0 + 0.1 * i : 400.0 + 40.0 * i; }
    double off() const { return -0.45; }
    double fg(const double* x, double* g) const
    {
        double f = 0.0;
        for (int i = 0; i < n; ++i) {
            double ax = diagonal(i) * x[i];
            if (i > 0)
                ax += off() * x[i - 1];
            if (i + 1 < n)
                ax += off() * x[i + 1];
            const double b = 1.0 + (i % 3);
            // The right-hand side b cycles 1, 2, 3, so g = Ax - b and f = x·Ax/2 - b·x.
            g[i] = ax - b;
            f += 0.5 * x[i] * ax - b * x[i];
        }
        return f;
    }
    // Only the n - 1 entries below the diagonal are stored, with the diagonal kept apart. Column
    // j's single entry is written as row j + 2 and starts at position j + 1, so the indices
    // written are one-based. The last column is left empty, since colStart[n - 1] = colStart[n] =
    // n. h.diagonal and h.colStart are written by index, so they must already hold n and n + 1
    // entries.
    void hessian(SparseHessian& h) const
    {
        h.nnz = n - 1;
        h.values.assign(size_t(n - 1), off());
        h.rowIndex.clear();
        for (int j = 0; j < n; ++j) {
            h.diagonal[size_t(j)] = diagonal(j);
            h.colStart[size_t(j)] = std::min(j, n - 1) + 1;
            if (j + 1 < n)
                h.rowIndex.push_back(j + 2);
        }
        h.colStart[size_t(n)] = n;
    }
};

struct PreconditionedRun
{
    int result = -1;
    int iterations = 0;
    int evaluations = 0;
    int hessianCalls = 0;
    std::vector<int> hessianAtIteration;
    std::vector<double> x;
};

// info[6] carries the Hessian interval and info[10] the method. Iterations and evaluations are
// read back from info[2] and info[1] after the run.
PreconditionedRun runPreconditioned(const TridiagonalQuadratic& problem, int interval, int method)
{
    PreconditionedRun out;
    HLBFGSParameters params = quietParameters(1e-10);
    params.info[7] = 1;
    params.info[6] = interval;
    params.info[10] = method;
    out.x.assign(size_t(problem.n), 0.0);
    // iteration is updated by each newIteration call, so withHessian records the latest reported
    // iteration, or 0 before any is reported.
    int iteration = 0;
    auto evaluate = [&](int, const double* x, const double*, double* f, double* g) {
        *f = problem.fg(x, g);
        return HLBFGSEvaluation::Done;
    };
    auto withHessian = [&](int, const double* x, const double*, double* f, double* g, SparseHessian& h) {
        ++out.hessianCalls;
        out.hessianAtIteration.push_back(iteration);
        *f = problem.fg(x, g);
        problem.hessian(h);
        return HLBFGSEvaluation::Done;
    };
    auto newIteration = [&](int it, int, const double*, double*, double*, double*, double*) {
        iteration = it;
        return true;
    };
    out.result = HLBFGS(problem.n, 7, out.x.data(), evaluate, withHessian, updateHessianScaling, newIteration,
                        params.parameter, params.info);
    out.iterations = params.info[2];
    out.evaluations = params.info[1];
    return out;
}

} // namespace

// The plain run stops at the looser bound of 1e-6. The preconditioned runs at 1e-10 must still
// reach a gradient norm of 1e-9 within four iterations, and use at most a quarter of the plain
// run's iterations.
TEST(MinimiserOptions, ExactPreconditionerSolvesAQuadraticInAFewIterations)
{
    const TridiagonalQuadratic problem{40};
    HLBFGSParameters plainParams = quietParameters(1e-6);
    Problem plainProblem;
    plainProblem.n = problem.n;
    plainProblem.fg = [&](const double* x, double* g) { return problem.fg(x, g); };
    plainProblem.start.assign(size_t(problem.n), 0.0);
    const MinimiserRun plain = runMinimiser(plainProblem, 7, plainParams);
    ASSERT_EQ(plain.result, HLBFGS_CONVERGED_RELATIVE);

    for (int method : {0, 1}) {
        SCOPED_TRACE(method ? "conjugate gradient" : "L-BFGS");
        const PreconditionedRun run = runPreconditioned(problem, 10, method);
        EXPECT_EQ(run.result, HLBFGS_CONVERGED_RELATIVE);
        std::vector<double> g(size_t(problem.n));
        problem.fg(run.x.data(), g.data());
        EXPECT_LE(vectorNorm(problem.n, g.data()), 1e-9);
        EXPECT_LE(run.iterations, 4);
        EXPECT_LT(run.iterations * 4, int(plain.iterates.size()));
    }
}

// Interval 0 expects a Hessian at every iteration, and interval 2 expects one at iterations 0, 2,
// 4 and so on. Since withHessian calls are not added to info[1], evaluations can still be as few
// as the iterations.
TEST(MinimiserOptions, HessianIsAskedForEveryIntervalAndNotCounted)
{
    const TridiagonalQuadratic problem{40};
    for (int interval : {0, 1, 2}) {
        SCOPED_TRACE("interval " + std::to_string(interval));
        const PreconditionedRun run = runPreconditioned(problem, interval, 0);
        ASSERT_EQ(run.result, HLBFGS_CONVERGED_RELATIVE);
        std::vector<int> expected;
        for (int k = 0; k < run.iterations; ++k) {
            if (interval == 0 || k % interval == 0)
                expected.push_back(k);
        }
        EXPECT_EQ(run.hessianAtIteration, expected);
        // Only the line-search trials count as evaluations.
        EXPECT_GE(run.evaluations, run.iterations);
    }
}
