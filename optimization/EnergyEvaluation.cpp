/*
 * Turns a vector of layout variables into an EnergyTerms record. The counted entry points call the
 * uncounted ones. Those reject a vector of the wrong length or with a non-finite value, fetch the
 * data set's plan, let a per-thread SetEnergy compute the terms, weigh them through recordOfTerms
 * and scatter the gradient into g by the plan's places. The dual path runs the prime set on x and
 * the dual set on x + n in two separate workspaces, then adds DD. Every failure passes through
 * markFailed, so a failed record carries NaN totals and, when g is given, a gradient filled with
 * NaN.
 */
#include "optimization/EnergyEvaluation.h"

#include "elements/Host.h"
#include "elements/Log.h"
#include "elements/Settings.h"
#include "elements/ThreadWorkspaces.h"
#include "erdata/ERData.h"
#include "optimization/EnergyEngine.h"
#include "optimization/EnergyPlan.h"
#include "optimization/SeparationTerms.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

ERData* g_optPrimeData = nullptr;
ERData* g_optDualData = nullptr;
int g_optIterationCount = 0;
bool g_monogonWithDual = false;
EnergyTerms g_lastEnergyTerms;

// k must lie in 0 to fieldCount - 1, since it indexes the table directly.
double EnergyTerms::field(int k) const
{
    // The table follows the declaration order of EnergyTerms, reserved slots included, so k = 14
    // reads GeoEny and k = 16 reads gradientNorm.
    const double EnergyTerms::*fields[fieldCount] = {
        &EnergyTerms::AR,  &EnergyTerms::LD,         &EnergyTerms::PS,  &EnergyTerms::reserved1,
        &EnergyTerms::DD,  &EnergyTerms::reserved2,  &EnergyTerms::TO,  &EnergyTerms::wAR,
        &EnergyTerms::wLD, &EnergyTerms::wPS,        &EnergyTerms::wReserved1, &EnergyTerms::wDD,
        &EnergyTerms::wReserved2, &EnergyTerms::wTO, &EnergyTerms::GeoEny, &EnergyTerms::Energy,
        &EnergyTerms::gradientNorm};
    return this->*fields[k];
}

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// An empty or negative n has nothing to reject and gives true.
bool allFinite(int n, const double* x)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(x[i]))
            return false;
    return true;
}

// No usable energy or gradient: NaN in both totals and in every gradient entry.
void markFailed(EnergyTerms& t, int n, double* g)
{
    t.failed = true;
    t.GeoEny = kNaN;
    t.Energy = kNaN;
    if (g)
        std::fill(g, g + std::max(n, 0), kNaN);
}

// All term values and weights stay 0; only failed, GeoEny and Energy are set.
EnergyTerms failedRecord(int n, double* g)
{
    EnergyTerms t;
    markFailed(t, n, g);
    return t;
}

// The gradient of one set into g at its places.
void writeGradient(const EnergyPlan& plan, const SetEnergy& set, double* g)
{
    // A coordinate with place -1 is fixed and has no entry in g. Every other coordinate writes the
    // set's gradient for that entity at its place, so g must hold the plan's free variables.
    for (int e = 0; e < plan.entityCount; ++e) {
        const std::size_t slot = static_cast<std::size_t>(e);
        if (plan.xPlace[slot] >= 0)
            g[plan.xPlace[slot]] = set.gx[slot];
        if (plan.yPlace[slot] >= 0)
            g[plan.yPlace[slot]] = set.gy[slot];
    }
}

// Evaluations reuse their working storage, each thread its own.
struct PrimeEvaluation
{
    SetEnergy set;
};

// This is a type of its own, so threadWorkspace<DualEvaluation> is a different call from
// threadWorkspace<PrimeEvaluation>. The dual evaluation uses both sets side by side.
struct DualEvaluation
{
    SetEnergy set;
};

SetEnergy& primeEvaluation()
{
    return threadWorkspace<PrimeEvaluation>().set;
}

SetEnergy& dualEvaluation()
{
    return threadWorkspace<DualEvaluation>().set;
}

} // namespace

EnergyTerms recordOfTerms(const EvaluationSettings& s, double AR, double LD, double PS, double TO, double DD, bool dual)
{
    EnergyTerms t;
    t.AR = AR;
    t.LD = LD;
    t.PS = PS;
    t.DD = DD;
    t.TO = TO;
    t.wAR = s.wAR;
    t.wLD = s.wLD;
    t.wPS = s.wPS;
    t.wTO = s.wTO;
    t.wDD = s.wDD;
    // Example: wAR = 1, AR = 2, wLD = 0.5, LD = 4, wPS = 0, wTO = 2 and TO = 3 give GeoEny = 2 + 2
    // = 4 and Energy = 4 + 6 = 10. A single-set record stores DD and wDD but leaves them out of
    // GeoEny.
    t.GeoEny = dual ? s.wDD * DD + s.wPS * PS + s.wAR * AR + s.wLD * LD : s.wPS * PS + s.wAR * AR + s.wLD * LD;
    t.Energy = t.GeoEny + s.wTO * TO;
    // An infinite or NaN Energy marks the record failed here, but the gradient is left to the
    // caller.
    if (!std::isfinite(t.Energy))
        markFailed(t, 0, nullptr);
    return t;
}

EnergyTerms evalEnergy(ERData& data, int n, const double* x, double* g, bool includeTO)
{
    host().countEnergyEvaluation();
    return evalEnergyUncounted(data, n, x, g, includeTO);
}

EnergyTerms evalEnergyUncounted(ERData& data, int n, const double* x, double* g, bool includeTO)
{
    // The layout is saved before any check, so a rejected vector is saved as well.
    if (mainSettings().saveEvaluatedLayouts)
        data.saveEvaluatedLayout(n, x);
    if (n != data.freeVariableCount()) {
        printError("wrong input x");
        // The failure record still fills all n entries of g with NaN.
        return failedRecord(n, g);
    }
    if (!allFinite(n, x)) {
        printMessage("[NOTE]nan x value");
        return failedRecord(n, g);
    }
    const std::shared_ptr<const EnergyPlan> plan = energyPlanOf(data);
    const EvaluationSettings s = EvaluationSettings::current(includeTO, false, plan->maxCardinality);
    SetEnergy& set = primeEvaluation();
    // The gradient is only worked out when there is a g to receive it.
    set.evaluate(*plan, x, s, g != nullptr, false);
    EnergyTerms t = recordOfTerms(s, set.AR(), set.LD(), set.PS(), set.TO(), 0.0, false);
    if (g) {
        writeGradient(*plan, set, g);
        // recordOfTerms never touches g, so a non-finite Energy is marked again here to fill the
        // gradient with NaN as well.
        if (t.failed || !allFinite(n, g))
            markFailed(t, n, g);
    }
    return t;
}

EnergyTerms evalDualEnergy(ERData& prime, ERData& dual, int n, int m, const double* x, double* g, bool includeTO)
{
    host().countEnergyEvaluation();
    return evalDualEnergyUncounted(prime, dual, n, m, x, g, includeTO);
}

EnergyTerms evalDualEnergyUncounted(ERData& prime, ERData& dual, int n, int m, const double* x, double* g,
                                    bool includeTO)
{
    if (n != prime.freeVariableCount() || m != dual.freeVariableCount()) {
        printError("wrong input x");
        return failedRecord(n + m, g);
    }
    if (!allFinite(n + m, x)) {
        printError("[NOTE]nan x value");
        return failedRecord(n + m, g);
    }
    const std::shared_ptr<const DualPlan> plan = dualPlanOf(prime, dual);
    const EvaluationSettings s =
        EvaluationSettings::current(includeTO, true, std::max(plan->prime->maxCardinality, plan->dual->maxCardinality));
    SetEnergy& first = primeEvaluation();
    SetEnergy& second = dualEvaluation();
    first.evaluate(*plan->prime, x, s, g != nullptr, false);
    // The dual set's m variables follow the prime's n in x, and its gradient is later written from
    // g + n.
    second.evaluate(*plan->dual, x + n, s, g != nullptr, false);
    double DD = 0.0;
    bool ok = true;
    // With wDD not above 0, DD stays 0 and ok stays true, so only the two sets' own terms decide.
    if (s.wDD > 0.0) {
        static DualDistance distance;
        ok = distance.evaluate(*plan, first, second, s.wDD, g != nullptr, &first, &second);
        // A refused DD makes DD NaN, which also makes GeoEny and Energy NaN once recordOfTerms
        // weighs it.
        DD = ok ? distance.value() : kNaN;
    }
    EnergyTerms t = recordOfTerms(s, first.AR() + second.AR(), first.LD() + second.LD(), first.PS() + second.PS(),
                                  first.TO() + second.TO(), DD, true);
    if (g) {
        writeGradient(*plan->prime, first, g);
        writeGradient(*plan->dual, second, g + n);
        // Any of the three failures poisons the whole gradient, both halves.
        if (!ok || t.failed || !allFinite(n + m, g))
            markFailed(t, n + m, g);
    } else if (!ok) {
        markFailed(t, 0, nullptr);
    }
    return t;
}

bool dualOutOfStep(const ERData& prime, const ERData& dual, bool quietly)
{
    // The negated test also returns false for a NaN weight.
    if (!(mainSettings().wDD > 0.0))
        return false;
    const std::shared_ptr<const DualPlan> plan = dualPlanOf(prime, dual);
    // missingEntity is the first out-of-step entity found by the DualPlan constructor, which
    // searches the prime side first.
    if (plan->missingEntity < 0)
        return false;
    if (!quietly)
        reportMissingCounterpart(plan->missingEntity, plan->missingOnPrimeSide ? "prime" : "dual");
    return true;
}

void printEnergyTerms(const EnergyTerms& t, bool compact)
{
    // The edge-length term is named after the measure in force.
    const char* lengthName = mainSettings().useLengthDiff ? "LD" : "AD";
    struct Line
    {
        const char* name;
        double weight;
        double value;
    };
    const Line lines[] = {{"AR", t.wAR, t.AR},
                          {lengthName, t.wLD, t.LD},
                          {"PS", t.wPS, t.PS},
                          {"TO", t.wTO, t.TO},
                          {"DD", t.wDD, t.DD}};
    for (const Line& line : lines) {
        // The same negated test means zero, negative and NaN weights print no line.
        if (!(line.weight > 0.0))
            continue;
        if (compact)
            printMessage("%s:%.8e", line.name, line.weight * line.value);
        else
            printMessage("%s:[%f]*[%.8f]=%.8e", line.name, line.weight, line.value, line.weight * line.value);
    }
    printMessage("[Energy] %.8e", t.Energy);
    printMessage("[GeoEny] %.8e", t.GeoEny);
}
