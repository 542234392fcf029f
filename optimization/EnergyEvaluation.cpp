#include "optimization/EnergyEvaluation.h"

#include "elements/Host.h"
#include "elements/Log.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"
#include "optimization/AutoDiff.h"
#include "optimization/LengthTerms.h"
#include "optimization/OrderTerms.h"
#include "optimization/SeparationTerms.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <type_traits>

ERData* g_optPrimeData = nullptr;
ERData* g_optDualData = nullptr;
int g_optIterationCount = 0;
bool g_monogonWithDual = false;
EnergyTerms g_lastEnergyTerms;

double EnergyTerms::field(int k) const
{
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

struct Weights
{
    double AR = 0.0;
    double LD = 0.0;
    double PS = 0.0;
    double TO = 0.0;
    double DD = 0.0;
    bool withTO = false;
};

Weights currentWeights(bool includeTO, bool dual)
{
    const MainWindowSettings& s = mainSettings();
    Weights w;
    w.AR = s.wAR;
    w.LD = s.wAD;
    w.PS = s.wPS;
    w.TO = s.wTO;
    w.DD = dual ? s.wDD : 0.0;
    w.withTO = g_toType == UseConTO_ARSubTO && w.TO > 0.0 && includeTO;
    return w;
}

struct TermValues
{
    double AR = 0.0;
    double LD = 0.0;
    double PS = 0.0;
    double TO = 0.0;
    double DD = 0.0;
};

// The terms of one data set, in the order PS, AR, LD, TO; the weighted ones join the objective.
// plainX (n values) serves TO when it stays out of the gradient.
template <class T>
void addTermsOfSet(BasicActiveGeometryContext<T>& context, const Weights& w, int n, const double* plainX,
                   T& objective, TermValues& v)
{
    if (w.PS > 0.0) {
        T ps = calcEnergyPS(context);
        v.PS += valueOf(ps);
        objective += w.PS * ps;
    }
    if (w.AR > 0.0) {
        T ar = calcEnergyAR(context);
        v.AR += valueOf(ar);
        objective += w.AR * ar;
    }
    if (w.LD > 0.0) {
        T ld = calcEnergyLD(context);
        v.LD += valueOf(ld);
        objective += w.LD * ld;
    }
    if (!w.withTO)
        return;
    if (std::is_same_v<T, double> || g_toInGradient) {
        T subTO = 0.0;
        T conTO = 0.0;
        calcTOParts(context, subTO, conTO);
        T to = subTO + conTO;
        v.TO += valueOf(to);
        objective += w.TO * to;
    } else {
        BasicActiveGeometryContext<double> plain(context.data(), n, plainX);
        double subTO = 0.0;
        double conTO = 0.0;
        calcTOParts(plain, subTO, conTO);
        v.TO += subTO + conTO;
    }
}

bool allFinite(int n, const double* x)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(x[i]))
            return false;
    return true;
}

// Sizes the recording from the polygon sides it will hold.
std::size_t expectedOperations(const ERData& data)
{
    std::size_t sides = 0;
    for (const Relationship* r : data.relationshipList)
        sides += static_cast<std::size_t>(r->getCardinality());
    return 48 * sides + 16 * static_cast<std::size_t>(data.entityCount());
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

EnergyTerms failedRecord(int n, double* g)
{
    EnergyTerms t;
    markFailed(t, n, g);
    return t;
}

EnergyTerms recordOf(const Weights& w, const TermValues& v, bool dual, bool ok, int n, double* g)
{
    EnergyTerms t;
    t.AR = v.AR;
    t.LD = v.LD;
    t.PS = v.PS;
    t.DD = v.DD;
    t.TO = v.TO;
    t.wAR = w.AR;
    t.wLD = w.LD;
    t.wPS = w.PS;
    t.wTO = w.TO;
    t.wDD = w.DD;
    t.GeoEny = dual ? w.DD * v.DD + w.PS * v.PS + w.AR * v.AR + w.LD * v.LD : w.PS * v.PS + w.AR * v.AR + w.LD * v.LD;
    t.Energy = t.GeoEny + w.TO * v.TO;
    if (!ok || !std::isfinite(t.Energy))
        markFailed(t, n, g);
    return t;
}

// Records build(variables, objective) and writes its gradient into g; false when the result
// is not a finite value and gradient.
template <class Build>
bool recordGradient(int n, const double* x, double* g, std::size_t estimate, Build build)
{
    try {
        AutoDiffRecording recording(n, x, estimate);
        ActiveReal objective = 0.0;
        build(recording.variables(), objective);
        const AutoDiffResult result = recording.finish(objective, g);
        if (result.status == AutoDiffResult::Status::Failed)
            printError("Adept Gradient Calculation Error!: %s", result.error.c_str());
        return result.ok();
    } catch (const std::exception& e) {
        printError("Adept Gradient Calculation Error!: %s", e.what());
        return false;
    }
}

} // namespace

EnergyTerms evalEnergy(ERData& data, int n, const double* x, double* g, bool includeTO)
{
    host().countEnergyEvaluation();
    return evalEnergyUncounted(data, n, x, g, includeTO);
}

EnergyTerms evalEnergyUncounted(ERData& data, int n, const double* x, double* g, bool includeTO)
{
    if (mainSettings().saveEvaluatedLayouts)
        data.saveEvaluatedLayout(n, x);
    if (n != data.freeVariableCount()) {
        printError("wrong input x");
        return failedRecord(n, g);
    }
    if (!allFinite(n, x)) {
        printMessage("[NOTE]nan x value");
        return failedRecord(n, g);
    }
    const Weights w = currentWeights(includeTO, false);
    TermValues v;
    bool ok = true;
    if (!g) {
        BasicActiveGeometryContext<double> context(data, n, x);
        double objective = 0.0;
        addTermsOfSet(context, w, n, x, objective, v);
    } else {
        ok = recordGradient(n, x, g, expectedOperations(data), [&](const ActiveReal* variables, ActiveReal& objective) {
            BasicActiveGeometryContext<ActiveReal> context(data, n, variables);
            addTermsOfSet(context, w, n, x, objective, v);
        });
    }
    return recordOf(w, v, false, ok, n, g);
}

namespace {

template <class T>
void addDualTerms(const ERData& prime, const ERData& dual, int n, int m, const T* x, const double* plainX,
                  const Weights& w, T& objective, TermValues& v)
{
    BasicActiveGeometryContext<T> primeContext(prime, n, x);
    BasicActiveGeometryContext<T> dualContext(dual, m, x + n);
    addTermsOfSet(primeContext, w, n, plainX, objective, v);
    addTermsOfSet(dualContext, w, m, plainX + n, objective, v);
    if (w.DD > 0.0) {
        T dd = calcEnergyDD(primeContext, dualContext);
        v.DD = valueOf(dd);
        objective += w.DD * dd;
    }
}

} // namespace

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
    const Weights w = currentWeights(includeTO, true);
    TermValues v;
    bool ok = true;
    if (!g) {
        double objective = 0.0;
        addDualTerms(prime, dual, n, m, x, x, w, objective, v);
    } else {
        ok = recordGradient(n + m, x, g, expectedOperations(prime) + expectedOperations(dual),
                            [&](const ActiveReal* variables, ActiveReal& objective) {
                                addDualTerms(prime, dual, n, m, variables, x, w, objective, v);
                            });
    }
    return recordOf(w, v, true, ok, n + m, g);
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
