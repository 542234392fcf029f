#pragma once
// One energy evaluation of a layout: the weighted terms AR, LD, PS and TO of one data set
// (evalEnergy), or of a data set with its dual plus DD (evalDualEnergy), at a plain vector of
// variables (OptimizationVariables.h), with the gradient when asked for.
//
// The terms are those of LengthTerms.h, SeparationTerms.h and OrderTerms.h, worked out on the
// data set's plan (EnergyPlan.h, EnergyEngine.h): each term's value is theirs bit for bit, and the
// gradient is worked out by hand alongside, so a value with or without gradient is the same. A
// term whose weight is not above 0 is skipped. Every evaluation counts itself
// (host().countEnergyEvaluation()).
//
// A failed evaluation (EnergyTerms::failed) has no usable energy or gradient and must never be
// accepted: Energy and GeoEny are NaN and every gradient entry is NaN. It fails when the vector
// has the wrong length ("wrong input x"), holds a non-finite value ("[NOTE]nan x value"), or when
// the energy or a gradient entry is not finite (an invalid PS pair, a refused DD).

class ERData;
struct EvaluationSettings;

// The record of one evaluation: 17 values in this order, then the failure flag.
struct EnergyTerms
{
    double AR = 0.0;
    double LD = 0.0;
    double PS = 0.0;
    double reserved1 = 0.0;
    double DD = 0.0;
    double reserved2 = 0.0;
    double TO = 0.0;
    double wAR = 0.0;
    double wLD = 0.0;
    double wPS = 0.0;
    double wReserved1 = 0.0;
    double wDD = 0.0;
    double wReserved2 = 0.0;
    double wTO = 0.0;
    // wPS PS + wAR AR + wLD LD (+ wDD DD for a dual evaluation)
    double GeoEny = 0.0;
    // GeoEny + wTO TO: the value the minimiser sees
    double Energy = 0.0;
    // 0 from the evaluations; set by callers that report the gradient's norm
    double gradientNorm = 0.0;

    bool failed = false;

    static constexpr int fieldCount = 17;
    // Value k (0 to 16) in the order above.
    double field(int k) const;
};

// Run state of the optimiser (GUI thread only).
extern ERData* g_optPrimeData;
extern ERData* g_optDualData;
extern int g_optIterationCount;
extern bool g_monogonWithDual;
// The record of the last evaluation made for a run or a report.
extern EnergyTerms g_lastEnergyTerms;

// Energy of one data set at the prime vector x of its n free variables; the gradient (n
// values) into g unless g is null. When includeTO is set, g_toType is UseConTO_ARSubTO and wTO
// is above 0, TO = ARSubTO + ConTO is evaluated; it enters the gradient only while
// g_toInGradient is set, but Energy always holds wTO TO. Records the evaluated layout when
// saveEvaluatedLayouts is set.
EnergyTerms evalEnergy(ERData& data, int n, const double* x, double* g, bool includeTO);

// Energy of a data set and its dual at x: the prime set's n free variables, then x and y of
// every dual entity (m values). Each term value is the sum over both sets; DD joins them when
// wDD is above 0. The gradient has n + m values, prime first.
EnergyTerms evalDualEnergy(ERData& prime, ERData& dual, int n, int m, const double* x, double* g, bool includeTO);

// True when DD is weighed and the dual is out of step with its data (an entity's counterpart is
// missing, no longer in the other set, or does not match it): DD cannot be evaluated, which is
// said in one line naming the first such entity unless quietly. A run checks this before it
// starts. A lone entity (in no relationship, its counterpart without members) is no reason: DD
// draws it towards nothing.
bool dualOutOfStep(const ERData& prime, const ERData& dual, bool quietly = false);

// The same two without counting themselves, for a caller that has counted the evaluation
// already (the swap search recomputing a judged candidate in full).
EnergyTerms evalEnergyUncounted(ERData& data, int n, const double* x, double* g, bool includeTO);
EnergyTerms evalDualEnergyUncounted(ERData& prime, ERData& dual, int n, int m, const double* x, double* g,
                                    bool includeTO);

// The record of term values under the weights of s (GeoEny and Energy as the evaluations form
// them; failed when Energy is not finite).
EnergyTerms recordOfTerms(const EvaluationSettings& s, double AR, double LD, double PS, double TO, double DD, bool dual);

// One console line per term whose weight is above 0 (AR, LD, PS, TO, DD), then "[Energy]" and
// "[GeoEny]". A line gives weight, value and product, or the product alone when compact. The
// edge-length line reads "AD" instead of "LD" while useLengthDiff is clear.
void printEnergyTerms(const EnergyTerms& t, bool compact = false);
