// The minimiser against Debian's liblbfgs with the same settings: same iterates, same minimum.

#include "MinimiserTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <lbfgs.h>

using namespace kova::test;

namespace {

// Collects what liblbfgs produced for one problem: its return code, its final point and a copy of
// x at every progress report, in order.
struct Reference
{
    int result = 0;
    std::vector<double> x;
    // One entry per progress callback; the test compares entry k with the minimiser's own iterate
    // k.
    std::vector<std::vector<double>> iterates;
};

// Passed to lbfgs as the opaque instance pointer so both C callbacks can reach the problem and the
// output; both pointers are borrowed and only valid during runReference.
struct ReferenceContext
{
    const Problem* problem;
    Reference* out;
};

// Ignores the size and step arguments: the problem's fg fills g at x and returns f, which is
// exactly what lbfgs expects back.
lbfgsfloatval_t referenceEvaluate(void* instance, const lbfgsfloatval_t* x, lbfgsfloatval_t* g, const int,
                                  const lbfgsfloatval_t)
{
    auto* c = static_cast<ReferenceContext*>(instance);
    return c->problem->fg(x, g);
}

// Copies the n entries of the accepted x into iterates; returning 0 lets lbfgs continue, so the
// reference run is never cut short here.
int referenceProgress(void* instance, const lbfgsfloatval_t* x, const lbfgsfloatval_t*, const lbfgsfloatval_t,
                      const lbfgsfloatval_t, const lbfgsfloatval_t, const lbfgsfloatval_t, int n, int, int)
{
    auto* c = static_cast<ReferenceContext*>(instance);
    c->out->iterates.emplace_back(x, x + n);
    return 0;
}

// One row of settings applied identically to both minimisers: m stored correction pairs, ftol and
// gtol for the line search.
struct Settings
{
    const char* name;
    int m;
    double ftol;
    double gtol;
};

Reference runReference(const Problem& problem, const Settings& s, double relativeBound)
{
    Reference ref;
    lbfgs_parameter_t param;
    lbfgs_parameter_init(&param);
    param.m = s.m;
    // epsilon takes the same relative bound that quietParameters gives the minimiser, so both runs
    // stop on the same test.
    param.epsilon = relativeBound;
    // Line-search limits and xtol are fixed here for every settings row, so only m, ftol and gtol
    // vary between rows.
    param.max_linesearch = 20;
    param.min_step = 1e-20;
    param.max_step = 1e20;
    param.ftol = s.ftol;
    param.gtol = s.gtol;
    param.xtol = 1e-16;
    // lbfgs works on its own buffer, so the start point is copied in and the result copied out
    // into ref.x before the buffer is freed.
    lbfgsfloatval_t* x = lbfgs_malloc(problem.n);
    std::copy(problem.start.begin(), problem.start.end(), x);
    lbfgsfloatval_t fx = 0;
    ReferenceContext context{&problem, &ref};
    ref.result = lbfgs(problem.n, x, &fx, referenceEvaluate, referenceProgress, &context, &param);
    ref.x.assign(x, x + problem.n);
    lbfgs_free(x);
    return ref;
}

} // namespace

TEST(MinimiserReference, SameIteratesAndMinimumAsLiblbfgs)
{
    const Settings settings[] = {
        {"library defaults", 6, 1e-4, 0.9},
        {"program settings", 7, 1e-8, 0.9},
        {"short memory", 2, 1e-4, 0.9},
    };
    const Problem problems[] = {quadratic(10), quadratic(100), rosenbrock(2), rosenbrock(10), rosenbrock(100)};
    // Tight enough for a precise minimum, loose enough that f still resolves the last steps.
    const double relativeBound = 1e-7;
    for (const Settings& s : settings) {
        for (const Problem& problem : problems) {
            SCOPED_TRACE(std::string(s.name) + " " + problem.name);
            // parameter[0] and parameter[2] receive the same ftol and gtol that runReference sets
            // in param.ftol and param.gtol.
            HLBFGSParameters params = quietParameters(relativeBound);
            params.parameter[0] = s.ftol;
            params.parameter[2] = s.gtol;
            const MinimiserRun run = runMinimiser(problem, s.m, params);
            const Reference ref = runReference(problem, s, relativeBound);

            // Both runs must end by convergence; otherwise comparing their final points would
            // prove nothing.
            ASSERT_EQ(ref.result, LBFGS_SUCCESS);
            ASSERT_EQ(run.result, HLBFGS_CONVERGED_RELATIVE);
            // Rounding differences grow along a run; the first iterations must agree closely.
            const size_t early = std::min<size_t>(10, std::min(run.iterates.size(), ref.iterates.size()));
            // At least two iterates must be compared, so a run that stops at once cannot pass
            // vacuously.
            ASSERT_GE(early, 2u);
            for (size_t k = 0; k < early; ++k) {
                // Iterates are stored from index zero, so k + 1 is the iteration number shown on
                // failure.
                EXPECT_LE(maxDifference(run.iterates[k], ref.iterates[k]), 1e-10) << "iteration " << k + 1;
            }
            // The final points may drift further apart than the early iterates, hence the looser
            // bound.
            EXPECT_LE(maxDifference(run.x, ref.x), 1e-7);
            // Problems without a known minimum leave it empty and skip this check.
            if (!problem.minimum.empty()) {
                EXPECT_LE(maxDifference(run.x, problem.minimum), 1e-6);
            }
        }
    }
}
