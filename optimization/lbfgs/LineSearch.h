#pragma once
// More-Thuente line search: finds a step along a descent direction that satisfies the strong
// Wolfe conditions, driven by reverse communication (the caller evaluates f and g whenever
// the search asks for it).

// Everything the search keeps between two calls of one search.
struct LineSearchState
{
    double stx = 0.0, fx = 0.0, dgx = 0.0; // best step so far, its value and slope
    double sty = 0.0, fy = 0.0, dgy = 0.0; // other end of the interval
    double stmin = 0.0, stmax = 0.0;       // current interval of trial steps
    double width = 0.0, width1 = 0.0;
    double finit = 0.0, dginit = 0.0, dgtest = 0.0;
    bool bracket = false;
    bool stage1 = false;
    bool stepFailed = false; // the last lineSearchStep refused to move
    int evaluations = 0;
};

// Indices into the settings array the search reads (the first five minimiser parameters).
enum LineSearchSetting { LS_FTOL = 0, LS_XTOL = 1, LS_GTOL = 2, LS_STPMIN = 3, LS_STPMAX = 4 };

// One call of the search along q from x.
//   result (in/out): 0 on entry starts a new search, -1 on entry continues it with f and g
//     evaluated at the x the previous call produced. On exit: -1 = evaluate f and g at the
//     new x and call again; 1 = success; 0 = bad input or q is no descent direction;
//     2..6 = failure (see lineSearchFailMessage).
//   stp: the trial step (the initial step on the first call).
//   slope: the directional derivative at the start to use instead of g.q, or null.
//   savedX: n doubles; the start point is kept there during the search.
void lineSearch(int n, double* x, double f, const double* g, const double* q, double& stp, const double* slope,
                const double settings[5], int evaluationLimit, double* savedX, LineSearchState& state, int& result);

// Safeguarded step of the search: (stx, fx, dx) is the best step with its value and slope,
// (sty, fy, dy) the other end, (stp, fp, dp) the last trial and [lower, upper] the allowed
// interval. Updates the interval and writes the next step into stp. Returns false, changing
// nothing, when the input is inconsistent or no finite step results.
bool lineSearchStep(double& stx, double& fx, double& dx, double& sty, double& fy, double& dy, double& stp, double fp,
                    double dp, bool& bracket, double lower, double upper);

// Prints the console line for a line-search result that is not a success.
void lineSearchFailMessage(int code, int iteration);
