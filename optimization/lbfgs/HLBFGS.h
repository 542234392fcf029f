#pragma once
// Limited-memory BFGS minimiser of a smooth function of n doubles, with a More-Thuente line
// search (strong Wolfe conditions), optional diagonal Hessian scaling, conjugate-gradient
// combination of directions, incomplete-Cholesky preconditioning, early acceptance and
// weighting of the newest pair. It reports only through the console log helpers.
//
// Configuration: two arrays, `parameter` (7 doubles) and `info` (14 ints); hlbfgsDefaults
// writes the defaults.
//
//   parameter[0] ftol       1e-4   sufficient-decrease constant of the line search
//   parameter[1] xtol       1e-16  relative width under which a bracket counts as too small
//   parameter[2] gtol       0.9    curvature constant of the line search
//   parameter[3] stpmin     1e-20  smallest allowed step
//   parameter[4] stpmax     1e20   largest allowed step
//   parameter[5]            1e-9   stop when |g| / max(1, |x|) <= this
//   parameter[6]            1e-10  stop when |g| < this
//   info[0]                 20     most evaluations within one line search
//   info[1]  (result)       0      calls of the evaluation callback
//   info[2]  (result)       0      finished line searches (iterations)
//   info[3]                 0      Hessian form: 0 scalar scaling, 1 diagonal matrix
//   info[4]                 100000 iteration limit, at least 1
//   info[5]                 1      verbose: print the input, convergence and limit messages
//   info[6]                 10     Hessian interval T (>= 0), preconditioned mode only
//   info[7]                 0      1: incomplete-Cholesky preconditioner
//   info[8]                 15     extra entries per column of the incomplete factor
//   info[9]                 0      1: accept the first trial point below the previous value
//   info[10]                0      direction method: 0 L-BFGS, 1 conjugate-gradient combination
//   info[11]                1      conjugate-gradient mode: 1 rescales the previous direction
//   info[12]                1      1: the update callback applies its scaling to the direction,
//                                  0: it stores it (in the diagonal or the scale value)
//   info[13]                0      newest-pair weighting: 0 none, 1, 2 or 3 a rule
//
// A run ends with x at the last accepted iterate. Failed evaluations (see
// HLBFGSEvaluation) are never accepted: a run that meets one puts back the last accepted
// point, its value and gradient, and ends with HLBFGS_EVALUATION_FAILED or HLBFGS_STOPPED.
// An evaluation that runs out of memory (throws std::bad_alloc) ends the run the same way,
// with HLBFGS_OUT_OF_MEMORY and no message: the caller says so.

#include "optimization/lbfgs/Preconditioner.h"

#include <functional>

struct HLBFGSParameters
{
    double parameter[7];
    int info[14];
};

// What an evaluation callback reports about the point it was given.
enum class HLBFGSEvaluation {
    Done,    // f and g hold the value and gradient at x
    Failed,  // no usable value at x (non-finite point, value or gradient, a differentiation
             // error): the minimiser never accepts x and ends the run
    Stopped, // not evaluated because a stop was requested: the run ends quietly
};
// A Done whose f or g is not finite counts as Failed, and so does an evaluation that throws
// a std::exception (the exception goes no further; std::bad_alloc ends the run with
// HLBFGS_OUT_OF_MEMORY instead).

// Result of HLBFGS. Codes 0 to 5 are also the message codes of hlbfgsMessage.
enum HLBFGSResult {
    HLBFGS_INPUT_ERROR = 0,        // bad n, m, T, iteration limit or missing callback; nothing ran
    HLBFGS_LINESEARCH_FAILED = 1,  // the line search did not succeed (its message is printed)
    HLBFGS_CONVERGED_RELATIVE = 2, // |g| / max(1, |x|) <= parameter[5]
    HLBFGS_CONVERGED_GRADIENT = 3, // |g| < parameter[6]
    HLBFGS_STEP_OUT_OF_RANGE = 4,  // the step left [stpmin, stpmax]: no further improvement
    HLBFGS_ITERATION_LIMIT = 5,    // info[2] reached info[4]
    HLBFGS_STOPPED = 6,            // the new-iteration callback answered false, or an
                                   // evaluation reported Stopped
    HLBFGS_EVALUATION_FAILED = 7,  // an evaluation failed; x is the last accepted point
    HLBFGS_DIRECTION_ONLY = 8,     // direction-only call: the first direction is in directionOut
    HLBFGS_OUT_OF_MEMORY = 9,      // an evaluation ran out of memory; x is the last accepted point
};

// Value and gradient at x. previousX is the last accepted iterate, null at the very first
// evaluation. Write f and all n entries of g, or report Failed or Stopped.
using HLBFGSEvaluate =
    std::function<HLBFGSEvaluation(int n, const double* x, const double* previousX, double* f, double* g)>;

// The same, plus the Hessian (preconditioned mode only): fill the input part of `hessian`
// (its n is already set).
using HLBFGSEvaluateWithHessian = std::function<HLBFGSEvaluation(int n, const double* x, const double* previousX,
                                                                 double* f, double* g, SparseHessian& hessian)>;

// Scales the direction q (or stores the scaling) from the newest pair: s and y are the rings
// of m x n doubles (pair k at offset k * n), `newest` is the slot of the newest pair, d is
// the diagonal (n values), the scale value (1 value) or null.
using HLBFGSUpdateHessian = std::function<void(int n, int m, double* q, const double* s, const double* y, int newest,
                                               double* d, int* info)>;

// Called once after every line search, successful or not: the iteration number (info[2],
// from 1), the evaluation count (info[1]), the current point, its value, gradient and
// gradient norm, and the direction just used. Answer true to go on. The stop tests read f,
// the gradient norm and x after the call.
using HLBFGSNewIteration = std::function<bool(int iteration, int evaluations, const double* x, double* f, double* g,
                                              double* gnorm, double* direction)>;

// Writes the defaults listed above.
void hlbfgsDefaults(double parameter[7], int info[14]);
inline void hlbfgsDefaults(HLBFGSParameters& p)
{
    hlbfgsDefaults(p.parameter, p.info);
}

// Minimises from x (n values) in place with m stored pairs. evaluateWithHessian may be empty
// unless info[7] = 1; an empty updateHessian means no scaling; an empty newIteration always
// goes on. With a non-null directionOut (n values) the call only evaluates at x, writes the
// first search direction there and returns, leaving x alone.
// Returns an HLBFGSResult; x, info[1] and info[2] hold the outcome.
int HLBFGS(int n, int m, double* x, const HLBFGSEvaluate& evaluate, const HLBFGSEvaluateWithHessian& evaluateWithHessian,
           const HLBFGSUpdateHessian& updateHessian, const HLBFGSNewIteration& newIteration,
           const double parameter[7], int info[14], double* directionOut = nullptr);

// The update callback of the minimiser itself: scalar scaling ys / yy (info[3] = 0) or a
// diagonal BFGS update (info[3] = 1) from the newest pair, applied to q when info[12] = 1
// and stored otherwise. Does nothing when m <= 0 or at iteration 0.
void updateHessianScaling(int n, int m, double* q, const double* s, const double* y, int newest, double* d,
                          int* info);

// Conjugate-gradient combination: q becomes the point of least norm on the segment from the
// previous combined direction p to q, and p takes it. r is the previous first-stage direction
// (used when info[11] = 1 to rescale p).
void conjugateGradientUpdate(int n, double* q, double* p, double* r, const int* info);

// Prints the message of a result code (0 to 5, and 7) when verbose is true; `iteration` is
// the iteration it refers to.
void hlbfgsMessage(bool verbose, int code, int iteration, const double parameter[7]);
