// The line search on one-dimensional functions: strong Wolfe points, every result code and
// its message, and the safeguarded step on cases with a known answer.

#include "TestSupport.h"

#include "optimization/lbfgs/LineSearch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using kova::test::log;

namespace {

// A function of one variable and its derivative, evaluated on request by search.
struct Phi
{
    std::function<double(double)> f;
    std::function<double(double)> df;
};

// Defaults are the line-search settings the reference comparison uses; each test changes only what
// it needs.
struct Search
{
    double ftol = 1e-4, xtol = 1e-16, gtol = 0.9, stpmin = 1e-20, stpmax = 1e20;
    int limit = 20;
    double direction = 1.0;
    double start = 0.0;
    double step = 1.0;
};

struct Outcome
{
    // -99 marks a result that was never written.
    int result = -99;
    int evaluations = 0;
    double x = 0.0;
    double stp = 0.0;
};

// Runs one search along `direction` from `start`, evaluating phi whenever asked.
Outcome search(const Phi& phi, const Search& s)
{
    // lineSearch takes its tolerances and step bounds in this order: ftol, xtol, gtol, stpmin,
    // stpmax.
    const double settings[5] = {s.ftol, s.xtol, s.gtol, s.stpmin, s.stpmax};
    double x = s.start;
    double f = phi.f(x);
    double g = phi.df(x);
    double saved = 0.0;
    // The state carries the search between calls and must be the same object for the whole search.
    LineSearchState state;
    Outcome out;
    out.stp = s.step;
    int result = 0;
    // lineSearch answers -1 when it wants phi at the new x; the loop evaluates and calls again,
    // any other code ends the search, and the guard bounds a search that never ends.
    for (int guard = 0; guard < 200; ++guard) {
        lineSearch(1, &x, f, &g, &s.direction, out.stp, nullptr, settings, s.limit, &saved, state, result);
        if (result != -1)
            break;
        f = phi.f(x);
        g = phi.df(x);
        // Counts requested evaluations only, not the evaluation at the start.
        ++out.evaluations;
    }
    out.result = result;
    out.x = x;
    return out;
}

const Phi bowl{[](double t) { return (t - 3.0) * (t - 3.0); }, [](double t) { return 2.0 * (t - 3.0); }};
const Phi far{[](double t) { return (t - 10.0) * (t - 10.0); }, [](double t) { return 2.0 * (t - 10.0); }};
// Decreasing values with a gradient that claims the opposite beyond t = 0.
const Phi liar{[](double t) { return -t; }, [](double t) { return t > 0.0 ? 1.0 : -1.0; }};
// A wiggly function on which tight conditions need many trials.
const Phi wiggle{[](double t) { return -2.0 * t + 0.2 * std::sin(8.0 * t) + 0.05 * t * t; },
                 [](double t) { return -2.0 + 1.6 * std::cos(8.0 * t) + 0.1 * t; }};

} // namespace

// Strong Wolfe: f(stp) <= f0 + ftol*stp*d0 and |phi'(stp)| <= gtol*|d0|; on bowl f0 = 9 and d0 =
// -6, so the exact step 3 gives 0 <= 9 - 0.0018 and a zero slope.
TEST(LineSearch, SuccessMeetsTheStrongWolfeConditions)
{
    struct Case
    {
        const char* what;
        const Phi* phi;
        double gtol, step;
    };
    const Case cases[] = {
        {"quadratic, short first step", &bowl, 0.1, 0.5},
        {"quadratic, long first step", &bowl, 0.1, 20.0},
        {"quadratic, loose curvature", &bowl, 0.9, 1.0},
        {"wiggly", &wiggle, 0.5, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Search s;
        s.gtol = c.gtol;
        s.step = c.step;
        const Outcome o = search(*c.phi, s);
        ASSERT_EQ(o.result, 1);
        const double f0 = c.phi->f(0.0), d0 = c.phi->df(0.0);
        // Start 0 and direction 1 make x equal to the step.
        EXPECT_EQ(o.x, o.stp);
        EXPECT_LE(c.phi->f(o.x), f0 + s.ftol * o.stp * d0);
        EXPECT_LE(std::fabs(c.phi->df(o.x)), -s.gtol * d0);
    }
}

TEST(LineSearch, ResultCodes)
{
    struct Case
    {
        const char* what;
        const Phi* phi;
        Search s;
        int result;
    };
    // Builds a default Search with one change applied, so each case differs from the defaults in
    // just that change.
    auto with = [](auto change) {
        Search s;
        change(s);
        return s;
    };
    // On bowl with direction -1 the slope along the direction is +6, an ascent; stpmin 10 lies
    // beyond bowl's minimum at 3, and stpmax 1 stops short of far's minimum at 10.
    const Case cases[] = {
        {"ascent direction", &bowl, with([](Search& s) { s.direction = -1.0; }), 0},
        {"no step", &bowl, with([](Search& s) { s.step = 0.0; }), 0},
        {"negative ftol", &bowl, with([](Search& s) { s.ftol = -1.0; }), 0},
        {"negative gtol", &bowl, with([](Search& s) { s.gtol = -1.0; }), 0},
        {"negative xtol", &bowl, with([](Search& s) { s.xtol = -1.0; }), 0},
        {"negative stpmin", &bowl, with([](Search& s) { s.stpmin = -1.0; }), 0},
        {"stpmax below stpmin", &bowl, with([](Search& s) { s.stpmax = 1e-30; }), 0},
        {"no evaluations", &bowl, with([](Search& s) { s.limit = 0; }), 0},
        {"NaN step", &bowl, with([](Search& s) { s.step = NAN; }), 0},
        {"bracket too small", &wiggle, with([](Search& s) { s.gtol = 1e-4; s.xtol = 0.5; }), 2},
        {"out of evaluations", &wiggle, with([](Search& s) { s.gtol = 1e-4; s.limit = 3; }), 3},
        {"smallest step", &bowl, with([](Search& s) { s.stpmin = 10.0; s.step = 20.0; }), 4},
        {"biggest step", &far, with([](Search& s) { s.stpmax = 1.0; s.gtol = 0.5; }), 5},
        {"inconsistent gradient", &liar, with([](Search& s) { s.gtol = 0.1; }), 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = search(*c.phi, c.s);
        EXPECT_EQ(o.result, c.result);
        // Code 0 means the input was refused before any trial, so it evaluates nothing.
        EXPECT_LE(o.evaluations, std::max(c.s.limit, 0));
        if (c.result == 0) {
            EXPECT_EQ(o.evaluations, 0);
        }
    }
}

TEST(LineSearch, ALimitOfOneEvaluatesOnlyTheStart)
{
    Search s;
    s.limit = 1;
    // Starting at 0.5 shows x returns to the start rather than to 0.
    s.start = 0.5;
    const Outcome o = search(bowl, s);
    // The one trial is evaluated and rejected; x returns to the start and the step to 0.
    EXPECT_EQ(o.result, 3);
    EXPECT_EQ(o.evaluations, 1);
    EXPECT_EQ(o.x, 0.5);
    EXPECT_EQ(o.stp, 0.0);
}

TEST(LineSearch, FailMessages)
{
    const std::pair<int, const char*> cases[] = {
        {2, "[LSearch fail 2!] too small bracket(7)"},
        {3, "[LSearch fail 3!] exceed linesearch IterMax(7)"},
        {4, "[LSearch fail 4!] get smallest step(7)"},
        {5, "[LSearch fail 5!] get biggest step(7)"},
        {6, "[LSearch fail 6!] too small step(7)"},
        {0, "[ERROR!]invalid linesearch return 0(7)"},
        {9, "[ERROR!]invalid linesearch return 9(7)"},
    };
    for (const auto& [code, text] : cases) {
        log().clear();
        // 7 is the iteration number, echoed in each message.
        lineSearchFailMessage(code, 7);
        ASSERT_EQ(log().lines.size(), 1u);
        EXPECT_EQ(log().lines[0].text, text);
    }
    // The last line is the one for code 9; it is checked for pure red.
    EXPECT_EQ(log().lines[0].color, QColor(255, 0, 0));
}

// On f = (t - 1)^2 every interpolation lands on the minimiser t = 1.
TEST(LineSearch, StepInterpolatesAQuadraticExactly)
{
    struct Case
    {
        const char* what;
        double stx, stp; // values and slopes come from f
        bool bracketAfter;
    };
    const Case cases[] = {
        {"higher value beyond the minimum", 0.0, 3.0, true},
        {"slopes of opposite sign", 0.0, 2.0, true},
        {"from the right", 4.0, 1.5, false},
    };
    auto f = [](double t) { return (t - 1.0) * (t - 1.0); };
    auto d = [](double t) { return 2.0 * (t - 1.0); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        double stx = c.stx, fx = f(c.stx), dx = d(c.stx);
        // sty starts equal to stx, so no interval has been found yet.
        double sty = c.stx, fy = fx, dy = dx;
        double stp = c.stp;
        bool bracket = false;
        // For the first case, (0, 1, -2) and (3, 4, 4) lie on (t - 1)^2, and the fitted minimiser
        // is exactly 1; a higher trial value or slopes of opposite sign set bracket.
        ASSERT_TRUE(lineSearchStep(stx, fx, dx, sty, fy, dy, stp, f(c.stp), d(c.stp), bracket, -100.0, 100.0));
        EXPECT_DOUBLE_EQ(stp, 1.0);
        EXPECT_EQ(bracket, c.bracketAfter);
    }
}

TEST(LineSearch, StepExtrapolatesToTheIntervalEndWhileDescending)
{
    // Lower value, slope still steeply negative: go to the upper end of the interval.
    double stx = 0.0, fx = 0.0, dx = -1.0, sty = 0.0, fy = 0.0, dy = -1.0;
    double stp = 1.0;
    bool bracket = false;
    // The trial value -2 is below fx 0 and the slope -2 is steeper than -1, so the step jumps to
    // the upper end 5 and the old trial 1 becomes the best point stx.
    ASSERT_TRUE(lineSearchStep(stx, fx, dx, sty, fy, dy, stp, -2.0, -2.0, bracket, 0.0, 5.0));
    EXPECT_EQ(stp, 5.0);
    EXPECT_EQ(stx, 1.0);
    EXPECT_FALSE(bracket);
}

TEST(LineSearch, StepRefusesInconsistentInput)
{
    struct Case
    {
        const char* what;
        double stx, dx, sty, stp;
        bool bracket;
        double lower, upper;
    };
    // The first case has bracket [0, 2] but trial 3; the second has slope +1 pointing away from
    // the trial at +1; the third has lower 5 above upper 0.
    const Case cases[] = {
        {"trial outside the bracket", 0.0, -1.0, 2.0, 3.0, true, 0.0, 5.0},
        {"slope not pointing at the trial", 0.0, 1.0, 0.0, 1.0, false, 0.0, 5.0},
        {"empty interval", 0.0, -1.0, 0.0, 1.0, false, 5.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        double stx = c.stx, fx = 0.0, dx = c.dx, sty = c.sty, fy = 0.0, dy = 0.0, stp = c.stp;
        bool bracket = c.bracket;
        // A refused step must return false and leave every in-out argument as it was.
        EXPECT_FALSE(lineSearchStep(stx, fx, dx, sty, fy, dy, stp, -1.0, -0.5, bracket, c.lower, c.upper));
        EXPECT_EQ(stp, c.stp);
        EXPECT_EQ(stx, c.stx);
        EXPECT_EQ(sty, c.sty);
        EXPECT_EQ(bracket, c.bracket);
    }
}
