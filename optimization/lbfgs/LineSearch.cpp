/*
 * Runs one line search along q as a series of calls. A call with result other than -1 checks the
 * input, resets the LineSearchState, copies x into savedX and writes the first trial point into x.
 * Each later call with result -1 takes f and g at that point, tests the stopping codes, lets
 * lineSearchStep pick the next step from the interval kept in the state, and writes the new trial
 * into x. nextTrial is the one place that turns a step into a point, always as savedX + stp * q,
 * so the start point must stay untouched in savedX for the whole search.
 */
#include "optimization/lbfgs/LineSearch.h"

#include "elements/Log.h"
#include "optimization/lbfgs/VectorOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Without a bracket the next trial may lie up to four times the last advance beyond stp: with stx
// = 0 and stp = 1 the interval becomes [0, 5].
constexpr double kExtrapolation = 4.0;
// Used twice: to force a bisection when the bracket has not shrunk below this fraction of its
// width two steps earlier, and in lineSearchStep to keep bounded steps within this fraction of the
// way from stx to sty.
constexpr double kBisectionTrigger = 0.66;

// Interval for the next trial, the safeguards on stp, and the trial point itself.
void nextTrial(int n, double* x, const double* q, double& stp, const double settings[5], int evaluationLimit,
               const double* savedX, LineSearchState& s)
{
    // With a bracket the trial range is the bracket itself, ordered because sty may lie on either
    // side of stx.
    if (s.bracket) {
        s.stmin = std::min(s.stx, s.sty);
        s.stmax = std::max(s.stx, s.sty);
    } else {
        s.stmin = s.stx;
        s.stmax = stp + kExtrapolation * (stp - s.stx);
    }
    // Clamping happens after the interval is chosen, so stmax may exceed stpmax while stp itself
    // never does.
    stp = std::max(stp, settings[LS_STPMIN]);
    stp = std::min(stp, settings[LS_STPMAX]);
    // No progress is possible from here: go back to the best step so far, so the last point
    // the caller evaluates is the best one.
    if ((s.bracket && (stp <= s.stmin || stp >= s.stmax)) || s.evaluations >= evaluationLimit - 1 || s.stepFailed ||
        (s.bracket && s.stmax - s.stmin <= settings[LS_XTOL] * s.stmax))
        stp = s.stx;
    for (int i = 0; i < n; ++i)
        x[i] = savedX[i] + stp * q[i];
}

// Computes s * sqrt((theta/s)^2 - (a/s)(b/s)), dividing every term by the largest magnitude s
// first so the squares do not overflow; a negative radicand gives NaN, which lineSearchStep
// rejects.
double cubicGamma(double s, double theta, double a, double b)
{
    return s * std::sqrt((theta / s) * (theta / s) - (a / s) * (b / s));
}

} // namespace

void lineSearch(int n, double* x, double f, const double* g, const double* q, double& stp, const double* slope,
                const double settings[5], int evaluationLimit, double* savedX, LineSearchState& s, int& result)
{
    const double ftol = settings[LS_FTOL];
    const double xtol = settings[LS_XTOL];
    const double gtol = settings[LS_GTOL];
    const double stpmin = settings[LS_STPMIN];
    const double stpmax = settings[LS_STPMAX];

    // Any result other than -1 starts a fresh search, so a caller that does not pass back -1
    // restarts instead of continuing.
    if (result != -1) {
        // Written so that NaN settings count as bad input too.
        if (n <= 0 || !(stp > 0.0) || !(ftol >= 0.0) || !(gtol >= 0.0) || !(xtol >= 0.0) || !(stpmin >= 0.0) ||
            !(stpmax >= stpmin) || evaluationLimit <= 0) {
            result = 0;
            return;
        }
        const double dginit = slope ? *slope : vectorDot(n, g, q);
        // q must be a descent direction; a zero or NaN slope fails this test as well as a positive
        // one, and 0 is returned before x is touched.
        if (!(dginit < 0.0)) {
            result = 0;
            return;
        }
        s = LineSearchState();
        s.stage1 = true;
        s.finit = f;
        s.dginit = dginit;
        // With dginit = -2 and ftol = 1e-4, dgtest is -2e-4, the slope of the sufficient-decrease
        // line.
        s.dgtest = ftol * dginit;
        s.width = stpmax - stpmin;
        // width1 starts at twice the full step range, so the first bisection test compares against
        // 0.66 * 2 = 1.32 times that range.
        s.width1 = 2.0 * s.width;
        std::memcpy(savedX, x, sizeof(double) * size_t(n));
        s.stx = s.sty = 0.0;
        s.fx = s.fy = f;
        s.dgx = s.dgy = dginit;
        nextTrial(n, x, q, stp, settings, evaluationLimit, savedX, s);
        result = -1;
        return;
    }

    // Each call with result -1 counts one evaluation, the one the caller just made at the current
    // x.
    s.evaluations += 1;
    const double dg = vectorDot(n, g, q);
    // Sufficient-decrease bound at this step: finit = 10, dgtest = -2e-4 and stp = 1 give ftest =
    // 9.9998.
    const double ftest = s.finit + stp * s.dgtest;

    // Later tests overwrite earlier ones, so when several hold, success (1) wins, then 2, 3, 4, 5
    // and finally 6.
    int code = 0;
    if ((s.bracket && (stp <= s.stmin || stp >= s.stmax)) || s.stepFailed)
        code = 6;
    if (stp == stpmax && f <= ftest && dg <= s.dgtest)
        code = 5;
    if (stp == stpmin && (f > ftest || dg >= s.dgtest))
        code = 4;
    if (s.evaluations >= evaluationLimit)
        code = 3;
    if (s.bracket && s.stmax - s.stmin <= xtol * s.stmax)
        code = 2;
    // With a given start slope, the curvature test accepts slopes of at least gtol * dginit or at
    // most (2 - gtol) * dginit; otherwise it is the strong Wolfe test, which with gtol = 0.9 and
    // dginit = -2 needs |dg| <= 1.8.
    if (slope) {
        if (f <= ftest && (dg >= gtol * s.dginit || dg <= (2.0 - gtol) * s.dginit))
            code = 1;
    } else if (f <= ftest && std::fabs(dg) <= -gtol * s.dginit) {
        code = 1;
    }
    // Any nonzero code ends the search with x still at the point just evaluated, matching the f
    // and g the caller holds.
    if (code != 0) {
        result = code;
        return;
    }

    // Stage one ends for good once a step meets sufficient decrease with a slope no more negative
    // than min(ftol, gtol) * dginit.
    if (s.stage1 && f <= ftest && dg >= std::min(ftol, gtol) * s.dginit)
        s.stage1 = false;

    bool moved;
    if (s.stage1 && f <= s.fx && f > ftest) {
        // Work on f less the sufficient-decrease line until a step satisfies it.
        double fm = f - stp * s.dgtest;
        double fxm = s.fx - s.stx * s.dgtest;
        double fym = s.fy - s.sty * s.dgtest;
        double dgm = dg - s.dgtest;
        double dgxm = s.dgx - s.dgtest;
        double dgym = s.dgy - s.dgtest;
        moved = lineSearchStep(s.stx, fxm, dgxm, s.sty, fym, dgym, stp, fm, dgm, s.bracket, s.stmin, s.stmax);
        // Shifting the updated ends back keeps the state holding true values and slopes whichever
        // branch ran.
        s.fx = fxm + s.stx * s.dgtest;
        s.fy = fym + s.sty * s.dgtest;
        s.dgx = dgxm + s.dgtest;
        s.dgy = dgym + s.dgtest;
    } else {
        moved = lineSearchStep(s.stx, s.fx, s.dgx, s.sty, s.fy, s.dgy, stp, f, dg, s.bracket, s.stmin, s.stmax);
    }
    // A refused step is remembered so that nextTrial returns to stx and the next call reports code
    // 6.
    s.stepFailed = !moved;

    if (s.bracket) {
        // Bisect when the bracket is still at least 0.66 of its width two steps ago; width1 and
        // width then move along by one step.
        if (std::fabs(s.sty - s.stx) >= kBisectionTrigger * s.width1)
            stp = s.stx + 0.5 * (s.sty - s.stx);
        s.width1 = s.width;
        s.width = std::fabs(s.sty - s.stx);
    }

    nextTrial(n, x, q, stp, settings, evaluationLimit, savedX, s);
    result = -1;
}

bool lineSearchStep(double& stx, double& fx, double& dx, double& sty, double& fy, double& dy, double& stp, double fp,
                    double dp, bool& bracket, double lower, double upper)
{
    // Rejects a trial outside the current bracket, a step from stx that does not go downhill (dx *
    // (stp - stx) must be negative) and an empty interval, before anything is written.
    if ((bracket && (stp <= std::min(stx, sty) || stp >= std::max(stx, sty))) || dx * (stp - stx) >= 0.0 ||
        upper < lower)
        return false;

    // dp with the sign of dx: negative means the slopes at stx and stp have opposite signs; dx is
    // nonzero here because a zero dx fails the test above.
    const double sgnd = dp * (dx / std::fabs(dx));
    bool bound;
    bool newBracket = bracket;
    double stpf;
    if (fp > fx) {
        // Higher value: the minimum is bracketed. Cubic step, or halfway towards the quadratic one.
        const double theta = 3.0 * (fx - fp) / (stp - stx) + dx + dp;
        const double s = std::max({std::fabs(theta), std::fabs(dx), std::fabs(dp)});
        double gamma = cubicGamma(s, theta, dx, dp);
        if (stp < stx)
            gamma = -gamma;
        const double p = (gamma - dx) + theta;
        const double qq = ((gamma - dx) + gamma) + dp;
        const double r = p / qq;
        const double stpc = stx + r * (stp - stx);
        const double stpq = stx + ((dx / ((fx - fp) / (stp - stx) + dx)) / 2.0) * (stp - stx);
        if (std::fabs(stpc - stx) < std::fabs(stpq - stx))
            stpf = stpc;
        else
            stpf = stpc + (stpq - stpc) / 2.0;
        // Keeps the new step at least a thousandth of the way from stx to stp, so a trial never
        // collapses onto stx.
        const double nearest = stx + 0.001 * (stp - stx);
        stpf = stx < stp ? std::max(stpf, nearest) : std::min(stpf, nearest);
        newBracket = true;
        bound = true;
    } else if (sgnd < 0.0) {
        // Slopes of opposite sign: bracketed. Cubic or secant step, whichever is farther.
        const double theta = 3.0 * (fx - fp) / (stp - stx) + dx + dp;
        const double s = std::max({std::fabs(theta), std::fabs(dx), std::fabs(dp)});
        double gamma = cubicGamma(s, theta, dx, dp);
        if (stp > stx)
            gamma = -gamma;
        const double p = (gamma - dp) + theta;
        const double qq = ((gamma - dp) + gamma) + dx;
        const double r = p / qq;
        const double stpc = stp + r * (stx - stp);
        const double stpq = stp + (dp / (dp - dx)) * (stx - stp);
        // Of the cubic and secant steps, the one farther from stp is kept.
        stpf = std::fabs(stpc - stp) > std::fabs(stpq - stp) ? stpc : stpq;
        newBracket = true;
        bound = false;
    } else if (std::fabs(dp) < std::fabs(dx)) {
        // Lower value, same slope sign, slope decreasing in magnitude.
        const double theta = 3.0 * (fx - fp) / (stp - stx) + dx + dp;
        const double s = std::max({std::fabs(theta), std::fabs(dx), std::fabs(dp)});
        // The radicand is clamped at zero here, so a cubic without a real minimiser gives gamma =
        // 0 and the step falls back to the interval end.
        double gamma = s * std::sqrt(std::max(0.0, (theta / s) * (theta / s) - (dx / s) * (dp / s)));
        if (stp > stx)
            gamma = -gamma;
        const double p = (gamma - dp) + theta;
        const double qq = (gamma + (dx - dp)) + gamma;
        const double r = p / qq;
        double stpc;
        // The cubic step is used only when it lies past stp on the side away from stx (r < 0) and
        // gamma is nonzero; otherwise the step goes to the interval end in the direction of
        // travel.
        if (r < 0.0 && gamma != 0.0)
            stpc = stp + r * (stx - stp);
        else if (stp > stx)
            stpc = upper;
        else
            stpc = lower;
        const double stpq = stp + (dp / (dp - dx)) * (stx - stp);
        // With a bracket the step nearer stp is taken; without one the farther, to extrapolate.
        if (bracket)
            stpf = std::fabs(stp - stpc) < std::fabs(stp - stpq) ? stpc : stpq;
        else
            stpf = std::fabs(stp - stpc) > std::fabs(stp - stpq) ? stpc : stpq;
        bound = true;
    } else {
        // Lower value, same slope sign, slope not decreasing.
        if (bracket) {
            const double theta = 3.0 * (fp - fy) / (sty - stp) + dy + dp;
            const double s = std::max({std::fabs(theta), std::fabs(dy), std::fabs(dp)});
            double gamma = cubicGamma(s, theta, dy, dp);
            if (stp > sty)
                gamma = -gamma;
            const double p = (gamma - dp) + theta;
            const double qq = ((gamma - dp) + gamma) + dy;
            const double r = p / qq;
            stpf = stp + r * (sty - stp);
        } else {
            // Without a bracket the step jumps to the interval end in the direction of travel.
            stpf = stp > stx ? upper : lower;
        }
        bound = false;
    }
    // A degenerate interpolation (0/0, square root of a negative) must not become a trial.
    if (std::isnan(stpf))
        return false;

    // Only now, after the NaN check, are the bracket and ends updated, so a false return leaves
    // every argument as it was.
    bracket = newBracket;
    // A higher value makes stp the new far end; otherwise stp becomes the best step, and the old
    // stx becomes the far end when the slope at stp points back towards it.
    if (fp > fx) {
        sty = stp;
        fy = fp;
        dy = dp;
    } else {
        if (dp * (stx - stp) < 0.0) {
            sty = stx;
            fy = fx;
            dy = dx;
        }
        stx = stp;
        fx = fp;
        dx = dp;
    }

    stpf = std::min(upper, stpf);
    stpf = std::max(lower, stpf);
    stp = stpf;
    // Bounded steps in a bracket stay within 0.66 of the way from stx to sty: with stx = 1 and sty
    // = 2 the step is at most 1.66.
    if (bracket && bound) {
        const double limit = stx + kBisectionTrigger * (sty - stx);
        stp = sty > stx ? std::min(limit, stp) : std::max(limit, stp);
    }
    return true;
}

void lineSearchFailMessage(int code, int iteration)
{
    // Codes 2 to 6 have a text; any other code, including 0 and 1, prints an error line.
    switch (code) {
    case 2:
        printMessage("[LSearch fail %d!] too small bracket(%d)", code, iteration);
        break;
    case 3:
        printMessage("[LSearch fail %d!] exceed linesearch IterMax(%d)", code, iteration);
        break;
    case 4:
        printMessage("[LSearch fail %d!] get smallest step(%d)", code, iteration);
        break;
    case 5:
        printMessage("[LSearch fail %d!] get biggest step(%d)", code, iteration);
        break;
    case 6:
        printMessage("[LSearch fail %d!] too small step(%d)", code, iteration);
        break;
    default:
        printError("invalid linesearch return %d(%d)", code, iteration);
        break;
    }
}
