#pragma once
// The swap search with every candidate evaluated in full, which the search judging candidates by
// difference is held to, and what the tests of both walk over: a relationship's candidate pairs,
// every swappable candidate of a set, the swaps a search printed.

#include "EnergyFixtures.h"
#include "TestSupport.h"

#include "elements/Host.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"
#include "erdata/VariableIndex.h"
#include "optimization/EnergyEvaluation.h"
#include "optimization/EnergyPlan.h"
#include "optimization/OptimizationVariables.h"
#include "optimization/PairSwap.h"
#include "optimization/SwapJudge.h"
#include "optimization/SwapPolygons.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace kova::test {

using Pair = std::pair<int, int>;

// The energy the search judges a record by; a failed record has none.
inline double judgedOf(const EnergyTerms& t)
{
    if (t.failed)
        return std::nan("");
    switch (g_swapEnergyType) {
    case ReorderWithOnlyTO:
        return t.TO;
    case ReorderWithOnlyGeometry:
        return t.GeoEny;
    default:
        return t.Energy;
    }
}

// The candidate pairs of relationship r at x, in the order the search tries them.
inline std::vector<Pair> candidatesOf(const ERData& data, const Relationship& r, int n, const double* x)
{
    const std::vector<int> fixed = data.sortedFixedVariables();
    auto isFree = [&](int e) { return xVariableIndex(e, fixed) != -1 && yVariableIndex(e, fixed) != -1; };
    const std::vector<int> order = relationshipOrderFromVariables(data, r, n, x);
    std::vector<Pair> out;
    if (order.size() <= 1)
        return out;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (!isFree(order[i]))
            continue;
        for (std::size_t k = i + 1; k < order.size(); ++k)
            if (isFree(order[k]) && !(data.entityDegree(order[i]) == 1 && data.entityDegree(order[k]) == 1))
                out.emplace_back(order[i], order[k]);
    }
    return out;
}

// Every candidate of the data set's relationships at x that can be swapped, with x swapped.
template <typename Visit>
inline void forEachSwapped(const ERData& data, const std::vector<double>& x, Visit visit)
{
    const int n = static_cast<int>(x.size());
    const std::vector<int> fixed = data.sortedFixedVariables();
    for (const Relationship* r : data.relationshipList)
        for (const Pair& ab : candidatesOf(data, *r, n, x.data())) {
            Places p;
            if (!swapPlaces(ab.first, ab.second, n, fixed, p))
                continue;
            std::vector<double> swapped = x;
            swapAt(swapped.data(), p);
            visit(ab, swapped);
        }
}

// What a reference search did: the kept swaps in order (prime side, then dual side), the kept
// count of every pass, the final vector, and how many candidates were checked against the
// local judgement.
struct Reference
{
    std::vector<Pair> kept;
    std::vector<int> passKept;
    std::vector<int> dualPassKept;
    std::vector<double> x;
    int checked = 0;
};

// One side's passes of the full-evaluation search on x (the one-set search, or the prime or dual
// passes of the dual search). evaluate(v) is one full evaluation; every candidate is also judged
// locally at the same vector and compared with it.
inline void referencePasses(ERData& set, int offset, int count, std::vector<double>& x, double minimumDrop,
                            bool honourStop, const std::function<EnergyTerms(const double*)>& evaluate,
                            SwapJudge& judge, Reference& out, std::vector<int>& passKept)
{
    const std::vector<int> fixed = set.sortedFixedVariables();
    for (;;) {
        EnergyTerms base = evaluate(x.data());
        double current = judgedOf(base);
        EXPECT_TRUE(sameRecord(judge.rebase(), base));
        int kept = 0;
        bool stopped = false;
        for (std::size_t ri = 0; ri < set.relationshipList.size() && !stopped; ++ri) {
            for (const Pair& ab : candidatesOf(set, *set.relationshipList[ri], count, x.data() + offset)) {
                Places p;
                if (!swapPlaces(ab.first, ab.second, count, fixed, p))
                    continue;
                std::vector<double> s = x;
                swapAt(s.data() + offset, p);
                const EnergyTerms full = evaluate(s.data());
                if (judge.local()) {
                    // Judged aside, so that the reference counts full evaluations only.
                    Host& counting = host();
                    Host aside;
                    installHost(&aside);
                    const EnergyTerms local = judge.candidate(ab.first, ab.second);
                    installHost(&counting);
                    EXPECT_TRUE(sameRecord(local, full)) << "candidate " << ab.first << ", " << ab.second << ": "
                                                          << local.Energy << " vs " << full.Energy;
                    ++out.checked;
                }
                const double energy = judgedOf(full);
                if (minimumDrop > 0.0 ? current - energy > minimumDrop : current > energy) {
                    x = s;
                    ++kept;
                    out.kept.push_back(ab);
                    current = energy;
                    EXPECT_TRUE(sameRecord(judge.rebase(), full));
                }
                if (honourStop && mainSettings().stopRequested) {
                    stopped = true;
                    break;
                }
            }
        }
        evaluate(x.data());
        passKept.push_back(kept);
        if (kept == 0 || (honourStop && mainSettings().stopRequested))
            return;
    }
}

inline Reference referenceSearch(ERData& data, std::vector<double> x)
{
    const int n = static_cast<int>(x.size());
    const EnergyPlanScope plans(data);
    Reference out;
    SwapSide side(data, n, x.data());
    SwapJudge judge(side, nullptr, true);
    auto evaluate = [&](const double* v) { return evalEnergy(data, n, v, nullptr, true); };
    referencePasses(data, 0, n, x, 1e-8, true, evaluate, judge, out, out.passKept);
    out.x = x;
    return out;
}

inline Reference referenceDualSearch(ERData& prime, ERData& dual, int n, int m, std::vector<double> x)
{
    const EnergyPlanScope plans(prime, dual);
    Reference out;
    // The sides stay bound to x's storage, which no assignment below reallocates.
    SwapSide primeSide(prime, n, x.data());
    SwapSide dualSide(dual, m, x.data() + n);
    auto evaluate = [&](const double* v) { return evalDualEnergy(prime, dual, n, m, v, nullptr, true); };
    SwapJudge primeJudge(primeSide, &dualSide, true);
    referencePasses(prime, 0, n, x, 1e-8, true, evaluate, primeJudge, out, out.passKept);
    SwapJudge dualJudge(dualSide, &primeSide, false);
    referencePasses(dual, n, m, x, 0.0, false, evaluate, dualJudge, out, out.dualPassKept);
    out.x = x;
    return out;
}

// The kept swaps the search printed ("swap a, b"), in order.
inline std::vector<Pair> printedSwaps()
{
    std::vector<Pair> out;
    for (const auto& line : log().lines) {
        int a = 0, b = 0;
        if (std::sscanf(line.text.c_str(), "swap %d, %d", &a, &b) == 2)
            out.emplace_back(a, b);
    }
    return out;
}

// The program keeps loops only for polygons of many members; the small fixtures of these tests
// reach them with every polygon of four members or more kept.
class SmallLoopsTest : public ::testing::Test
{
protected:
    void SetUp() override { SwapPolygons::smallest = 4; }
    void TearDown() override { SwapPolygons::smallest = programSmallest; }
    const int programSmallest = SwapPolygons::smallest;
};

} // namespace kova::test
