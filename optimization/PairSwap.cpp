#include "optimization/PairSwap.h"

#include "elements/Entity.h"
#include "elements/Host.h"
#include "elements/Log.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"
#include "erdata/VariableIndex.h"
#include "optimization/EnergyPlan.h"
#include "optimization/OptimizationVariables.h"
#include "optimization/RunAnimation.h"
#include "optimization/SwapJudge.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

ERData* g_swapPrimeData = nullptr;
ERData* g_swapDualData = nullptr;
EnergyTerms g_lastSwapEnergyTerms;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// A one-set or prime-pass swap must lower the energy by more than this.
constexpr double kMinimumDrop = 1e-8;

double judged(const EnergyTerms& t)
{
    // A failed evaluation keeps TO at 0: judging it by TO would take it for a drop.
    if (t.failed)
        return kNaN;
    switch (g_swapEnergyType) {
    case ReorderWithOnlyTO:
        return t.TO;
    case ReorderWithOnlyGeometry:
        return t.GeoEny;
    default:
        return t.Energy;
    }
}

bool isFree(int e, const std::vector<int>& sortedFixed)
{
    return xVariableIndex(e, sortedFixed) != -1 && yVariableIndex(e, sortedFixed) != -1;
}

// The pairs to try in one relationship, from its order at the vector's positions. The order is
// taken once, so a kept swap does not change the pairs that follow it.
std::vector<std::pair<int, int>> candidatePairs(const ERData& data, const Relationship& r, int n, const double* x,
                                                const std::vector<int>& sortedFixed)
{
    std::vector<std::pair<int, int>> pairs;
    const std::vector<int> order = relationshipOrderFromVariables(data, r, n, x);
    if (order.size() <= 1)
        return pairs;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const int a = order[i];
        if (!isFree(a, sortedFixed))
            continue;
        const int degreeA = data.entityDegree(a);
        for (std::size_t k = i + 1; k < order.size(); ++k) {
            const int b = order[k];
            if (!isFree(b, sortedFixed))
                continue;
            // Two entities of this relationship alone: exchanging them changes nothing else.
            if (degreeA == 1 && data.entityDegree(b) == 1)
                continue;
            pairs.emplace_back(a, b);
        }
    }
    return pairs;
}

std::vector<double> vectorOf(int n, const double* x)
{
    return n > 0 ? std::vector<double>(x, x + n) : std::vector<double>();
}

} // namespace

double swapEnergy(ERData& data, int n, const double* x)
{
    g_lastSwapEnergyTerms = evalEnergy(data, n, x, nullptr, true);
    return judged(g_lastSwapEnergyTerms);
}

double swapEnergyDual(ERData& prime, ERData& dual, int n, int m, const double* x)
{
    g_lastSwapEnergyTerms = evalDualEnergy(prime, dual, n, m, x, nullptr, true);
    return judged(g_lastSwapEnergyTerms);
}

LayoutArray swappedCoordinates(const ERData& data, int a, int b, int n, const double* x)
{
    LayoutArray out(n);
    if (n > 0)
        std::copy(x, x + n, out.values);
    return swappedCoordinatesFrom(data, a, b, out);
}

LayoutArray swappedCoordinatesFrom(const ERData& data, int a, int b, LayoutArray source)
{
    Places p;
    if (swapPlaces(a, b, source.size, data.sortedFixedVariables(), p))
        swapAt(source.values, p);
    return source;
}

void concatenateVariables(double* out, int n, int m, const double* xPrime, const double* xDual)
{
    if (n > 0)
        std::copy(xPrime, xPrime + n, out);
    if (m > 0)
        std::copy(xDual, xDual + m, out + n);
}

namespace {

// The judged energy of the candidate (a, b) at places p of values: judged by difference, or by a
// full evaluation of a copy where that is cheaper or the judge cannot judge (evaluated layouts
// are saved, so every evaluation is made in full). A pair judged at the present vector already
// is not judged again, but counted.
template <class FullEnergy>
double judgeCandidate(SwapJudge& judge, int a, int b, const Places& p, double* values, std::size_t length,
                      std::vector<double>& copy, FullEnergy fullEnergy)
{
    auto inFull = [&] {
        copy.assign(values, values + length);
        swapAt(copy.data(), p);
        return fullEnergy(copy.data());
    };
    if (!judge.local())
        return inFull();
    double energy = kNaN;
    if (judge.knownJudgement(a, b, energy)) {
        host().countEnergyEvaluation();
        return energy;
    }
    if (judge.touchesMost(a, b)) {
        energy = inFull();
    } else {
        g_lastSwapEnergyTerms = judge.candidate(a, b);
        energy = judged(g_lastSwapEnergyTerms);
    }
    judge.rememberJudgement(a, b, energy);
    return energy;
}

// The record of the vector a pass starts from: a full evaluation, counted as one.
double passStart(SwapJudge& judge)
{
    host().countEnergyEvaluation();
    g_lastSwapEnergyTerms = judge.rebase();
    return judged(g_lastSwapEnergyTerms);
}

// After a kept swap: the record of the kept vector in full, as the next judgements start from
// it (a candidate evaluated in full is that record already).
double keptSwap(SwapJudge& judge, double energy)
{
    if (!judge.local())
        return energy;
    g_lastSwapEnergyTerms = judge.rebase();
    return judged(g_lastSwapEnergyTerms);
}

} // namespace

int pairSwapSearch(ERData& data, int n, double* x, bool callbackOnAccept)
{
    const EnergyPlanScope plans(data);
    const std::vector<int> fixed = data.sortedFixedVariables();
    const std::size_t length = static_cast<std::size_t>(std::max(n, 0));
    std::vector<double> copy;
    SwapSide side(data, n, x);
    SwapJudge judge(side, nullptr, true);
    auto full = [&](const double* v) { return swapEnergy(data, n, v); };
    int total = 0;
    int tried = 0;
    for (;;) {
        double current = passStart(judge);
        int kept = 0;
        bool stopped = false;
        for (std::size_t ri = 0; ri < data.relationshipList.size() && !stopped; ++ri) {
            const Relationship& r = *data.relationshipList[ri];
            for (const auto& [a, b] : candidatePairs(data, r, n, x, fixed)) {
                Places p;
                if (!swapPlaces(a, b, n, fixed, p))
                    continue;
                const double judgedEnergy = judgeCandidate(judge, a, b, p, x, length, copy, full);
                if (current - judgedEnergy > kMinimumDrop) {
                    swapAt(x, p);
                    ++kept;
                    printMessage("swap %d, %d", a, b);
                    const double energy = keptSwap(judge, judgedEnergy);
                    if (callbackOnAccept)
                        swapAcceptedCallback(data, tried, kept, x, energy);
                    current = energy;
                }
                ++tried;
                if (mainSettings().stopRequested) {
                    stopped = true;
                    break;
                }
            }
        }
        // Leaves g_lastSwapEnergyTerms describing the final vector.
        swapEnergy(data, n, x);
        total += kept;
        if (kept == 0 || mainSettings().stopRequested)
            return total;
    }
}

int pairSwapSearchDual(ERData& prime, ERData& dual, int n, int m, double* x, bool callbackOnAccept)
{
    std::vector<double> xPrime = vectorOf(n, x);
    std::vector<double> xDual = vectorOf(m, x + std::max(n, 0));
    auto hasNaN = [](const std::vector<double>& v) {
        return std::any_of(v.begin(), v.end(), [](double d) { return std::isnan(d); });
    };
    if (hasNaN(xPrime) || hasNaN(xDual)) {
        printError("[NOTE]nan x value");
        return 0;
    }
    const std::size_t length = static_cast<std::size_t>(std::max(n + m, 0));
    std::vector<double> copy;
    const EnergyPlanScope plans(prime, dual);
    // Swaps happen in x itself; xPrime and xDual follow every kept one.
    SwapSide primeSide(prime, n, x);
    SwapSide dualSide(dual, m, x + std::max(n, 0));
    auto full = [&](const double* v) { return swapEnergyDual(prime, dual, n, m, v); };
    int total = 0;
    int tried = 0;

    // Prime passes.
    {
        const std::vector<int> primeFixed = prime.sortedFixedVariables();
        SwapJudge judge(primeSide, &dualSide, true);
        for (;;) {
            double current = passStart(judge);
            int kept = 0;
            bool stopped = false;
            for (std::size_t ri = 0; ri < prime.relationshipList.size() && !stopped; ++ri) {
                const Relationship& r = *prime.relationshipList[ri];
                for (const auto& [a, b] : candidatePairs(prime, r, n, xPrime.data(), primeFixed)) {
                    Places p;
                    if (!swapPlaces(a, b, n, primeFixed, p))
                        continue;
                    const double judgedEnergy = judgeCandidate(judge, a, b, p, x, length, copy, full);
                    if (current - judgedEnergy > kMinimumDrop) {
                        swapAt(x, p);
                        swapAt(xPrime.data(), p);
                        ++kept;
                        const double energy = keptSwap(judge, judgedEnergy);
                        if (callbackOnAccept)
                            swapAcceptedDualCallback(prime, dual, n, m, xPrime.data(), xDual.data(), tried, kept,
                                                     energy);
                        current = energy;
                    }
                    ++tried;
                    if (mainSettings().stopRequested) {
                        stopped = true;
                        break;
                    }
                }
            }
            swapEnergyDual(prime, dual, n, m, x);
            total += kept;
            if (kept == 0 || mainSettings().stopRequested)
                break;
        }
    }

    // Dual passes: the dual part goes by the dual set's own fixed list and degrees.
    const std::vector<int> dualFixed = dual.sortedFixedVariables();
    SwapJudge judge(dualSide, &primeSide, false);
    double* xd = x + std::max(n, 0);
    for (;;) {
        double current = passStart(judge);
        int kept = 0;
        for (std::size_t ri = 0; ri < dual.relationshipList.size(); ++ri) {
            const Relationship& r = *dual.relationshipList[ri];
            for (const auto& [a, b] : candidatePairs(dual, r, m, xDual.data(), dualFixed)) {
                Places p;
                if (!swapPlaces(a, b, m, dualFixed, p))
                    continue;
                Places shifted = p;
                for (int* v : {&shifted.ax, &shifted.ay, &shifted.bx, &shifted.by})
                    *v += std::max(n, 0);
                const double judgedEnergy = judgeCandidate(judge, a, b, p, xd, static_cast<std::size_t>(std::max(m, 0)), copy,
                                                   [&](const double* candidateDual) {
                                                       // The full vector with the swapped dual part.
                                                       std::vector<double> whole(x, x + length);
                                                       std::copy(candidateDual, candidateDual + m,
                                                                 whole.begin() + std::max(n, 0));
                                                       return full(whole.data());
                                                   });
                if (current > judgedEnergy) {
                    swapAt(x, shifted);
                    swapAt(xDual.data(), p);
                    ++kept;
                    const double energy = keptSwap(judge, judgedEnergy);
                    if (callbackOnAccept)
                        swapAcceptedDualCallback(prime, dual, n, m, xPrime.data(), xDual.data(), tried, kept, energy);
                    current = energy;
                }
                ++tried;
            }
        }
        swapEnergyDual(prime, dual, n, m, x);
        total += kept;
        if (kept == 0)
            break;
    }
    return total;
}

int pairSwapOptimize(ERData* data)
{
    if (!data)
        return 0;
    g_swapPrimeData = data;
    if (data->entityCount() == 0) {
        printError("No data to optimize");
        return 0;
    }
    const int n = data->freeVariableCount();
    LayoutArray x(n);
    fillPrimeVariables(*data, x.values);
    const int pairs = pairSwapSearch(*data, n, x.values, true);
    printMessage("Swap %d pairs", pairs);
    data->setFreeLocationsFrom(x);
    data->updateRelationshipCenters();
    data->updateRelationshipShapes(-1);
    g_swapPrimeData = nullptr;
    return pairs;
}

int pairSwapOptimizeDual(ERData* prime, ERData* dual)
{
    if (!prime)
        return 0;
    g_swapPrimeData = prime;
    g_swapDualData = dual;
    const int n = prime->freeVariableCount();
    if (prime->entityCount() == 0 || n == 0) {
        printError("No data to optimize");
        return 0;
    }
    const int m = dual ? 2 * dual->entityCount() : 0;
    if (m == 0) {
        printError("No Dual Data to optimize");
        return 0;
    }
    LayoutArray x(n + m);
    fillPrimeVariables(*prime, x.values);
    for (int i = 0; i < dual->entityCount(); ++i) {
        x.values[n + 2 * i] = dual->entityX(i);
        x.values[n + 2 * i + 1] = dual->entityY(i);
    }
    const int pairs = pairSwapSearchDual(*prime, *dual, n, m, x.values, true);
    printMessage("Swap %d pairs", pairs);

    prime->setFreeLocations(n, x.values);
    prime->updateRelationshipCenters();
    prime->updateRelationshipShapes(-1);
    prime->refreshRelationships();
    std::vector<Point3> points;
    for (int i = 0; i < dual->entityCount(); ++i)
        points.push_back(Point3{x.values[n + 2 * i], x.values[n + 2 * i + 1], 0.0});
    dual->setLocationPoints(points);
    dual->updateRelationshipCenters();
    dual->updateRelationshipShapes(-1);
    dual->refreshRelationships();

    g_swapPrimeData = nullptr;
    g_swapDualData = nullptr;
    return pairs;
}

bool swapAcceptedCallback(ERData& data, int /*tried*/, int /*kept*/, const double* x, double /*energy*/)
{
    host().onOptimizationIteration();
    if (g_animateOptimization) {
        host().processEvents();
        showFreePositions(data, data.freeVariableCount(), x);
        showAnimationFrame({HostView::Focused});
    }
    return !mainSettings().stopRequested;
}

bool swapAcceptedDualCallback(ERData& prime, ERData& dual, int n, int m, const double* xPrime, const double* xDual,
                              int /*tried*/, int /*kept*/, double /*energy*/)
{
    host().onOptimizationIteration();
    if (g_animateOptimization) {
        host().processEvents();
        showFreePositions(prime, n, xPrime);
        dual.setLocations(m, xDual);
        dual.updateRelationshipCenters();
        dual.updateRelationshipShapes(-1);
        showAnimationFrame({HostView::Prime, HostView::Dual});
    }
    return !mainSettings().stopRequested;
}

double currentTOEnergy(ERData* data)
{
    if (!data)
        return 0.0;
    g_swapPrimeData = data;
    const int n = data->freeVariableCount();
    LayoutArray x(n);
    fillPrimeVariables(*data, x.values);
    swapEnergy(*data, n, x.values);
    return g_lastSwapEnergyTerms.TO;
}

Entity* entityAtOrderPosition(ERData& data, int n, const double* x, const Relationship& rel, int k)
{
    const std::vector<int> order = relationshipOrderFromVariables(data, rel, n, x);
    if (k < 0 || k >= static_cast<int>(order.size()))
        return nullptr;
    return data.entityAt(order[static_cast<std::size_t>(k)]);
}
