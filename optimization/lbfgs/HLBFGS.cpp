/*
 * Minimises a function of n variables by limited-memory BFGS, optionally preconditioned by an
 * incomplete Cholesky factor of a supplied sparse Hessian, or in a conjugate-gradient form. Each
 * pass of HLBFGS stores the newest correction pair (s, y) in a ring of m slots, turns -g into a
 * direction by the two-loop recursion with an initial-Hessian step between the loops, then calls
 * lineSearch until it stops asking for evaluations. info works as in and out state: info[1] counts
 * evaluations, info[2] counts iterations, and updateHessianScaling reads info[2], info[3] and
 * info[12].
 */
#include "optimization/lbfgs/HLBFGS.h"

#include "elements/Log.h"
#include "optimization/lbfgs/LineSearch.h"
#include "optimization/lbfgs/VectorOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <vector>

// parameter[0..4] go to the line search, with [3] and [4] also the bounds the accepted step must
// stay within; [5] and [6] are the relative and absolute gradient tolerances. info[0] is the
// evaluation limit per line search, info[4] the iteration limit, info[5] verbosity, info[6] the
// Hessian interval, info[7] preconditioning, info[8] the incompleteCholesky argument, info[9]
// early acceptance, info[10] the conjugate-gradient form and info[13] pair weighting.
void hlbfgsDefaults(double parameter[7], int info[14])
{
    parameter[0] = 1.0e-4;
    parameter[1] = 1.0e-16;
    parameter[2] = 0.9;
    parameter[3] = 1.0e-20;
    parameter[4] = 1.0e+20;
    parameter[5] = 1.0e-9;
    parameter[6] = 1.0e-10;
    info[0] = 20;
    info[1] = 0;
    info[2] = 0;
    info[3] = 0;
    info[4] = 100000;
    info[5] = 1;
    info[6] = 10;
    info[7] = 0;
    info[8] = 15;
    info[9] = 0;
    info[10] = 0;
    info[11] = 1;
    info[12] = 1;
    info[13] = 0;
}

void hlbfgsMessage(bool verbose, int code, int iteration, const double parameter[7])
{
    // A quiet run prints nothing here; endAfterFailure passes true, so its failure message shows
    // regardless.
    if (!verbose)
        return;
    switch (code) {
    case 0:
        printMessage("Please check your input parameters (%d)!", iteration);
        break;
    case 1:
        printMessage("Linesearch is failed (%d)!", iteration);
        break;
    case 2:
        printMessage("Convergence (%d): ||g||/max(1,||x||) <= %.16f", iteration, parameter[5]);
        break;
    case 3:
        printMessage("Convergence (%d): ||g|| <= %.3e", iteration, parameter[6]);
        break;
    case 4:
        printMessage("Convergence(%d): linesearch cannot improve anymore", iteration);
        break;
    case 5:
        printMessage("Exceeds max iteration (%d)", iteration);
        break;
    case 7:
        printError("Evaluation failed (%d): no finite energy and gradient, the last accepted point is kept",
                   iteration);
        break;
    default:
        break;
    }
}

// Does nothing before the first pair exists (info[2] == 0). In the scalar form, gamma = y·s / y·y;
// for example s=(1,0) and y=(2,0) give 2/4 = 0.5. It scales q when info[12] is 1, else it is
// written to d[0] for the caller. In the diagonal form, d is updated in place from the pair at
// slot newest.
void updateHessianScaling(int n, int m, double* q, const double* s, const double* y, int newest, double* d,
                          int* info)
{
    if (m <= 0 || info[2] == 0)
        return;
    const double* sk = s + size_t(newest) * size_t(n);
    const double* yk = y + size_t(newest) * size_t(n);
    const double ys = vectorDot(n, yk, sk);
    if (info[3] == 0) {
        const double gamma = ys / vectorDot(n, yk, yk);
        if (info[12] == 1)
            vectorScale(n, gamma, q);
        else if (d)
            d[0] = gamma;
    } else if (info[3] == 1 && d) {
        double a = 0.0;
        double b = 0.0;
        for (int j = 0; j < n; ++j) {
            a += d[j] * yk[j] * yk[j];
            b += sk[j] * sk[j] / d[j];
        }
        for (int i = 0; i < n; ++i) {
            const double di = d[i];
            d[i] = 1.0 / (a / (di * ys) + yk[i] * yk[i] / ys - a * sk[i] * sk[i] / (di * di * ys * b));
        }
        if (info[12] == 1) {
            for (int i = 0; i < n; ++i)
                q[i] *= d[i];
        }
    }
}

// With info[11] == 1, r keeps the previous first-stage q and p the previous result. On the first
// call both are seeded and q is returned unchanged.
void conjugateGradientUpdate(int n, double* q, double* p, double* r, const int* info)
{
    const size_t bytes = sizeof(double) * size_t(n);
    if (info[11] == 1) {
        if (info[2] == 0) {
            std::memcpy(r, q, bytes);
            std::memcpy(p, q, bytes);
            return;
        }
        const double a = vectorDot(n, q, q);
        const double b = vectorDot(n, q, r);
        std::memcpy(r, q, bytes);
        if (a != b) {
            // p is rescaled by |q|² / |q|q|² - q·r| before mixing; equal dots leave it as it is,
            // avoiding a division by zero.
            const double c = a / std::fabs(a - b);
            if (c != 1.0)
                vectorScale(n, c, p);
        }
    } else if (info[2] == 0) {
        std::memcpy(p, q, bytes);
        return;
    }
    double along = 0.0;
    double length2 = 0.0;
    for (int i = 0; i < n; ++i) {
        const double di = q[i] - p[i];
        along += di * p[i];
        length2 += di * di;
    }
    // e minimises |p + e(q - p)|² over [0, 1], so q becomes the shortest point on the segment from
    // p to q. For example p=(1,0) and q=(0,1) give e=0.5 and q=(0.5,0.5).
    const double e = length2 > 0.0 ? std::clamp(-along / length2, 0.0, 1.0) : 0.0;
    for (int i = 0; i < n; ++i) {
        q[i] = p[i] + e * (q[i] - p[i]);
        p[i] = q[i];
    }
}

namespace {

// True only when f and all n gradient entries are finite.
bool finiteResult(int n, double f, const double* g)
{
    if (!std::isfinite(f))
        return false;
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(g[i]))
            return false;
    }
    return true;
}

} // namespace

int HLBFGS(int n, int m, double* x, const HLBFGSEvaluate& evaluate, const HLBFGSEvaluateWithHessian& evaluateWithHessian,
           const HLBFGSUpdateHessian& updateHessian, const HLBFGSNewIteration& newIteration,
           const double parameter[7], int info[14], double* directionOut)
{
    const bool verbose = info[5] != 0;
    const bool preconditioned = info[7] == 1;
    const int hessianInterval = info[6];
    // Preconditioning needs evaluateWithHessian. A bad input returns before anything is allocated.
    if (n < 1 || m < 0 || hessianInterval < 0 || info[4] < 1 || !x || !evaluate ||
        (preconditioned && !evaluateWithHessian)) {
        hlbfgsMessage(verbose, HLBFGS_INPUT_ERROR, 0, parameter);
        return HLBFGS_INPUT_ERROR;
    }

    const size_t N = size_t(n);
    const size_t bytes = sizeof(double) * N;
    const bool diagonalForm = info[3] == 1;
    const bool conjugateGradient = info[10] == 1;
    const size_t M = size_t(m);
    // s and y hold m slots of n values each, used as a ring indexed by newest.
    std::vector<double> s(M * N), y(M * N), rho(M), alpha(M);
    std::vector<double> q(N), g(N), prevX(N), prevG(N), savedX(N);
    // Starts at all ones, so the first diagonal update starts from the identity.
    std::vector<double> diagonal(diagonalForm ? N : 0, 1.0);
    std::vector<double> cgPrevious(conjugateGradient ? N : 0);
    std::vector<double> cgFirstStage(conjugateGradient && info[11] == 1 ? N : 0);
    LineSearchState lineState;
    double scale = 0.0;
    SparseHessian hessian(preconditioned ? n : 0);

    // Both counters are reset, so after return they describe this run only.
    info[1] = 0;
    info[2] = 0;
    int newest = 0;
    double f = 0.0;
    double prevF = 0.0;
    double pairWeight = 1.0;
    double lineSettings[5];
    std::copy(parameter, parameter + 5, lineSettings);
    const int evaluationLimit = info[0];

    // Ends the run after an evaluation that gave nothing usable. x, f and g already hold the
    // last accepted point.
    bool outOfMemory = false;
    // A stop requested by the callback comes first, then running out of memory; otherwise the
    // failure is reported at iteration info[2] + 1.
    auto endAfterFailure = [&](HLBFGSEvaluation status) {
        if (status == HLBFGSEvaluation::Stopped)
            return int(HLBFGS_STOPPED);
        if (outOfMemory)
            return int(HLBFGS_OUT_OF_MEMORY);
        hlbfgsMessage(true, HLBFGS_EVALUATION_FAILED, info[2] + 1, parameter);
        return int(HLBFGS_EVALUATION_FAILED);
    };
    // Runs one evaluation; a throwing one or one with non-finite results counts as failed.
    auto attempt = [&](auto&& call) {
        HLBFGSEvaluation status;
        try {
            status = call();
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
            status = HLBFGSEvaluation::Failed;
        } catch (const std::exception&) {
            status = HLBFGSEvaluation::Failed;
        }
        // f and g are the shared variables the call wrote, so a Done with non-finite values is
        // turned into Failed.
        return status == HLBFGSEvaluation::Done && !finiteResult(n, f, g.data()) ? HLBFGSEvaluation::Failed : status;
    };

    for (;;) {
        const int k = info[2];

        // Value and gradient at the current point (later iterations get them from the
        // line search).
        if (preconditioned && (hessianInterval == 0 || k % hessianInterval == 0)) {
            // The Hessian is rebuilt every hessianInterval iterations (0: every one); an interval
            // of 10 rebuilds at k = 0, 10, 20. At k = 0 no previous point is passed.
            hessian.reset(n);
            HLBFGSEvaluation status = attempt(
                [&] { return evaluateWithHessian(n, x, k == 0 ? nullptr : prevX.data(), &f, g.data(), hessian); });
            // A factorisation that fails counts as a failed evaluation.
            if (status == HLBFGSEvaluation::Done && !incompleteCholesky(hessian, info[8]))
                status = HLBFGSEvaluation::Failed;
            if (status != HLBFGSEvaluation::Done)
                return endAfterFailure(status);
        } else if (k == 0) {
            const HLBFGSEvaluation status = attempt([&] { return evaluate(n, x, nullptr, &f, g.data()); });
            info[1] += 1;
            if (status != HLBFGSEvaluation::Done)
                return endAfterFailure(status);
        }

        // The newest correction pair.
        if (k > 0 && m > 0) {
            // Once the ring is full, this overwrites the oldest pair.
            double* sk = &s[size_t(newest) * N];
            double* yk = &y[size_t(newest) * N];
            for (size_t i = 0; i < N; ++i) {
                sk[i] = x[i] - prevX[i];
                yk[i] = g[i] - prevG[i];
            }
            rho[size_t(newest)] = 1.0 / vectorDot(n, yk, sk);
            // Values 1 to 3 recompute pairWeight from the drop in f and the two slopes along s,
            // clamped to [0.01, 100]. Any other nonzero value multiplies by the initial 1.
            if (info[13] != 0) {
                if (info[13] >= 1 && info[13] <= 3) {
                    const double ds = prevF - f;
                    const double gs = vectorDot(n, g.data(), sk);
                    const double ps = vectorDot(n, prevG.data(), sk);
                    const double r = rho[size_t(newest)];
                    double a;
                    if (info[13] == 1)
                        a = 1.0 / (6.0 * r * (ds + gs) - 2.0);
                    else if (info[13] == 2)
                        a = 1.0 / (2.0 * r * (ds + gs));
                    else
                        a = 1.0 / (r * (6.0 * ds + 3.0 * (gs + ps)) + 1.0);
                    pairWeight = std::clamp(a, 0.01, 100.0);
                }
                rho[size_t(newest)] *= pairWeight;
            }
        }

        // q = -g through the first loop, newest pair first.
        for (size_t i = 0; i < N; ++i)
            q[i] = -g[i];
        // bound is the number of stored pairs minus one. With m=3 and k=5, newest is 1 and the
        // loop visits slots 1, 0, 2.
        int bound = 0;
        if (k > 0 && m > 0) {
            bound = k > m ? m - 1 : k - 1;
            for (int t = 0; t <= bound; ++t) {
                const int slot = k > m ? ((newest - t) % m + m) % m : newest - t;
                const double a = rho[size_t(slot)] * vectorDot(n, &s[size_t(slot) * N], q.data());
                // Stored reversed, so the second loop, which walks oldest first with i, reads the
                // alpha of the same pair.
                alpha[size_t(bound - t)] = a;
                vectorAxpy(n, -a, &y[size_t(slot) * N], q.data());
            }
        }

        // Initial Hessian.
        double slope = 0.0;
        // Without the conjugate-gradient form, q gets either the updateHessian scaling or a solve
        // with the factor and its transpose.
        if (!conjugateGradient) {
            if (!preconditioned) {
                if (updateHessian)
                    updateHessian(n, m, q.data(), s.data(), y.data(), newest, diagonalForm ? diagonal.data() : nullptr,
                                  info);
            } else {
                solveWithFactor(hessian, q.data());
                solveWithFactorTransposed(hessian, q.data());
            }
        } else if (preconditioned) {
            solveWithFactor(hessian, q.data());
            conjugateGradientUpdate(n, q.data(), cgPrevious.data(), cgFirstStage.data(), info);
            slope = -vectorDot(n, q.data(), q.data());
            solveWithFactorTransposed(hessian, q.data());
        } else {
            // Setting info[12] to 0 makes the scaling land in diagonal or scale instead of q.
            // halfScale then applies its square root before and after the mix, so q is scaled
            // fully while slope is measured halfway.
            info[12] = 0;
            if (updateHessian)
                updateHessian(n, m, q.data(), s.data(), y.data(), newest, diagonalForm ? diagonal.data() : &scale, info);
            auto halfScale = [&] {
                // No scaling exists yet; scale is still 0 at k = 0.
                if (k == 0 || m == 0)
                    return;
                if (diagonalForm) {
                    for (size_t i = 0; i < N; ++i)
                        q[i] *= std::sqrt(diagonal[i]);
                } else if (scale != 1.0) {
                    vectorScale(n, std::sqrt(scale), q.data());
                }
            };
            halfScale();
            conjugateGradientUpdate(n, q.data(), cgPrevious.data(), cgFirstStage.data(), info);
            slope = -vectorDot(n, q.data(), q.data());
            halfScale();
            info[12] = 1;
        }

        // Second loop, oldest pair first.
        if (k > 0 && m > 0) {
            for (int i = 0; i <= bound; ++i) {
                // When the ring is full, the oldest pair sits in the slot after newest; otherwise
                // slots run from 0.
                const int slot = k > m ? (newest + i + 1) % m : i;
                const double beta = rho[size_t(slot)] * vectorDot(n, &y[size_t(slot) * N], q.data());
                vectorAxpy(n, alpha[size_t(i)] - beta, &s[size_t(slot) * N], q.data());
            }
            // The next pair goes into the following slot.
            newest = (newest + 1) % m;
        }

        // Remember the accepted point; first step.
        std::memcpy(prevX.data(), x, bytes);
        std::memcpy(prevG.data(), g.data(), bytes);
        prevF = f;
        double stp = 1.0;
        // The first trial step is 1/|g|; for example |g| = 4 gives 0.25. When q is -g, x moves by
        // length one. A zero gradient gives an infinite step, which the range test rejects.
        if (k == 0) {
            const double gnorm0 = vectorNorm(n, g.data());
            stp = gnorm0 > 0.0 ? 1.0 / gnorm0 : std::numeric_limits<double>::infinity();
        }

        // Returns on the first pass with the direction only; x is not moved.
        if (directionOut) {
            std::memcpy(directionOut, q.data(), bytes);
            return HLBFGS_DIRECTION_ONLY;
        }

        // Line search.
        int lineResult = 0;
        for (;;) {
            lineSearch(n, x, f, g.data(), q.data(), stp, conjugateGradient ? &slope : nullptr, lineSettings,
                       evaluationLimit, savedX.data(), lineState, lineResult);
            // -1 means lineSearch moved x and needs f and g there. A failed evaluation restores
            // the last accepted point before returning.
            if (lineResult == -1) {
                const HLBFGSEvaluation status =
                    attempt([&] { return evaluate(n, x, prevX.data(), &f, g.data()); });
                info[1] += 1;
                if (status != HLBFGSEvaluation::Done) {
                    // Never leave an unusable trial point behind.
                    std::memcpy(x, prevX.data(), bytes);
                    std::memcpy(g.data(), prevG.data(), bytes);
                    f = prevF;
                    return endAfterFailure(status);
                }
            }
            // With info[9] == 1, any trial below the last accepted f ends the search as a success.
            if (info[9] == 1 && f < prevF) {
                lineResult = 1;
                break;
            }
            if (lineResult != -1)
                break;
        }

        // Report the iteration.
        double gnorm = vectorNorm(n, g.data());
        // The iteration is counted before the callback and the stop tests.
        info[2] += 1;
        const bool goOn = newIteration ? newIteration(info[2], info[1], x, &f, g.data(), &gnorm, q.data()) : true;

        // Stop tests.
        if (lineResult != 1) {
            lineSearchFailMessage(lineResult, info[2]);
            return HLBFGS_LINESEARCH_FAILED;
        }
        const double xnorm = vectorNorm(n, x);
        // For example, |g| = 1e-10 with |x| = 100 gives 1e-12, which is within the default 1e-9.
        if (gnorm / std::max(1.0, xnorm) <= parameter[5]) {
            hlbfgsMessage(verbose, HLBFGS_CONVERGED_RELATIVE, info[2], parameter);
            return HLBFGS_CONVERGED_RELATIVE;
        }
        if (gnorm < parameter[6]) {
            hlbfgsMessage(verbose, HLBFGS_CONVERGED_GRADIENT, info[2], parameter);
            return HLBFGS_CONVERGED_GRADIENT;
        }
        if (stp < parameter[3] || stp > parameter[4]) {
            // Printed even in a quiet run.
            printMessage("stp:%f, stpmin:%f, stpmax:%f", stp, parameter[3], parameter[4]);
            hlbfgsMessage(verbose, HLBFGS_STEP_OUT_OF_RANGE, info[2], parameter);
            return HLBFGS_STEP_OUT_OF_RANGE;
        }
        if (info[2] >= info[4]) {
            hlbfgsMessage(verbose, HLBFGS_ITERATION_LIMIT, info[2], parameter);
            return HLBFGS_ITERATION_LIMIT;
        }
        // The callback's request to stop is honoured only after all the other tests.
        if (!goOn)
            return HLBFGS_STOPPED;
    }
}
