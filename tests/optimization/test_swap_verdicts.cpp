// Where the judged swap search decides: the pass's rule on a judgement near the least drop, a
// search whose kept swaps that rule decides, the record a kept swap leaves (both sides of a
// joint search, DD included) and relationships left out of the regularity term.

#include "EnergyFixtures.h"
#include "SwapReference.h"
#include "TestSupport.h"

#include "elements/Entity.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"
#include "optimization/EnergyEvaluation.h"
#include "optimization/EnergyPlan.h"
#include "optimization/EnergyThreads.h"
#include "optimization/PairSwap.h"
#include "optimization/SwapJudge.h"
#include "optimization/SwapPolygons.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using kova::test::candidatesOf;
using kova::test::forEachSwapped;
using kova::test::HostScope;
using kova::test::judgedOf;
using kova::test::log;
using kova::test::makeSquareGrid;
using kova::test::Pair;
using kova::test::printedSwaps;
using kova::test::Reference;
using kova::test::referenceDualSearch;
using kova::test::referenceSearch;
using kova::test::sameRecord;
using kova::test::variablesOf;

namespace {

class SwapVerdicts : public kova::test::SmallLoopsTest
{
};

constexpr double kLeastDrop = 1e-8;

// A judgement whose judged energy (every kind of it) is `energy`, within `bound` (0: exact).
SwapJudge::Judged judgementOf(double energy, double bound)
{
    SwapJudge::Judged j;
    j.terms.Energy = j.terms.GeoEny = j.terms.TO = energy;
    j.estimated = bound > 0.0;
    j.bound = bound;
    return j;
}

void exchangePositions(ERData& data, int a, int b)
{
    Entity* ea = data.entityList[static_cast<std::size_t>(a)];
    Entity* eb = data.entityList[static_cast<std::size_t>(b)];
    const Point3 pa = ea->getLoc();
    ea->setLoc(eb->getLoc());
    eb->setLoc(pa);
}

// The prime vector of a set followed by its dual's coordinates.
std::vector<double> jointVariablesOf(const ERData& prime, const ERData& dual)
{
    std::vector<double> x = variablesOf(prime);
    const std::vector<double> d = variablesOf(dual);
    x.insert(x.end(), d.begin(), d.end());
    return x;
}

} // namespace

TEST(SwapVerdictRule, KeepsOnlyWhatEveryEnergyWithinTheBoundWouldKeep)
{
    // current - energy against the least drop (one-set search and prime passes) or any drop (dual
    // passes). A verdict of 1 or -1 must be the full evaluation's for every energy within the
    // bound; where the bound straddles the rule's edge it is 0 (judged again exactly). At the edge
    // itself rounding may leave a verdict open that exact arithmetic would settle.
    const double current = 10.0, b = 1e-9;
    struct Row
    {
        const char* name;
        double minimumDrop;
        double drop; // current - energy
        double bound;
        int verdict;
        bool mayBeOpen;
    };
    const Row rows[] = {
        // The least drop, settled from estimates.
        {"least: estimate beyond the margin, above", kLeastDrop, kLeastDrop + 3 * b, b, 1, false},
        {"least: estimate within the margin, above", kLeastDrop, kLeastDrop + 0.5 * b, b, 0, false},
        {"least: estimate whose worst case is the least drop", kLeastDrop, kLeastDrop + b, b, 0, false},
        {"least: estimate within the margin, below", kLeastDrop, kLeastDrop - 0.5 * b, b, 0, false},
        {"least: estimate whose best case is the least drop", kLeastDrop, kLeastDrop - b, b, -1, true},
        {"least: estimate beyond the margin, below", kLeastDrop, kLeastDrop - 3 * b, b, -1, false},
        {"least: estimate of a drop smaller than the least", kLeastDrop, 0.5 * kLeastDrop, 0.1 * b, -1, false},
        {"least: estimate of a rise", kLeastDrop, -3 * b, b, -1, false},
        // The least drop, exact.
        {"least: exact, above", kLeastDrop, 2 * kLeastDrop, 0.0, 1, false},
        {"least: exact, at", kLeastDrop, kLeastDrop, 0.0, -1, true},
        {"least: exact drop smaller than the least", kLeastDrop, 0.5 * kLeastDrop, 0.0, -1, false},
        {"least: exact rise", kLeastDrop, -kLeastDrop, 0.0, -1, false},
        // Any drop, settled from estimates.
        {"any: estimate beyond the margin, below current", 0.0, 3 * b, b, 1, false},
        {"any: estimate within the margin, below current", 0.0, 0.5 * b, b, 0, false},
        {"any: estimate whose worst case is current", 0.0, b, b, 0, false},
        {"any: estimate within the margin, above current", 0.0, -0.5 * b, b, 0, false},
        {"any: estimate whose best case is current", 0.0, -b, b, -1, true},
        {"any: estimate beyond the margin, above current", 0.0, -3 * b, b, -1, false},
        {"any: estimate of a drop smaller than the least", 0.0, 0.5 * kLeastDrop, 0.1 * b, 1, false},
        // Any drop, exact.
        {"any: exact drop", 0.0, b, 0.0, 1, false},
        {"any: exact, at current", 0.0, 0.0, 0.0, -1, true},
        {"any: exact rise", 0.0, -b, 0.0, -1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int verdict = SwapJudge::verdictOf(judgementOf(current - row.drop, row.bound), current, row.minimumDrop);
        if (row.mayBeOpen && verdict == 0)
            continue;
        EXPECT_EQ(verdict, row.verdict);
    }

    // The judged energy is the one the search judges by; a failed judgement settles nothing.
    const struct
    {
        int type;
        double EnergyTerms::*field;
    } kinds[] = {{ReorderWithTotalEnergy, &EnergyTerms::Energy},
                 {ReorderWithOnlyTO, &EnergyTerms::TO},
                 {ReorderWithOnlyGeometry, &EnergyTerms::GeoEny}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.type);
        g_swapEnergyType = kind.type;
        SwapJudge::Judged j = judgementOf(current + 1.0, b);
        j.terms.*kind.field = current - 2 * kLeastDrop;
        EXPECT_EQ(SwapJudge::verdictOf(j, current, kLeastDrop), 1);
        j.terms.failed = true;
        EXPECT_EQ(SwapJudge::verdictOf(j, current, 0.0), 0);
    }
}

namespace {

// A 4 x 4 grid of unit squares, jittered a little, and its dual (its entities on the squares'
// centres), with the positions of two entities of one set exchanged: swapping them back lowers
// the energy. Entity (i, j) of the grid is 5j + i, square (i, j) 4j + i;
// dual entity k stands for square k, dual relationship k for entity k.
struct DisplacedGrid
{
    std::unique_ptr<ERData> prime, dual;
};

DisplacedGrid displacedGrid(bool withDual, bool inDual, Pair displaced)
{
    DisplacedGrid g;
    g.prime = makeSquareGrid(4, 4, 0.05);
    if (withDual) {
        g.prime->refreshRelationships();
        g.prime->computeBoundingBox(false, true);
        g.dual.reset(g.prime->buildDualData());
    }
    exchangePositions(inDual ? *g.dual : *g.prime, displaced.first, displaced.second);
    return g;
}

// Every weight times `scale`: the energy and every drop scale with it.
void scaleWeights(double scale)
{
    MainWindowSettings& s = mainSettings();
    s.wAR *= scale;
    s.wAD *= scale;
    s.wPS *= scale;
    s.wTO *= scale;
    s.wDD *= scale;
}

} // namespace

TEST_F(SwapVerdicts, TheRuleDecidesTheKeptSwapsWhereTheOnlyDropIsNearTheLeast)
{
    // The weights are scaled so that the swap back lowers the judged energy by `drop`: kept by a
    // one-set search and a prime pass only above the least drop (1e-8), by a dual pass whenever
    // it is a drop, and no other swap is kept. The swap's verdict is settled from an estimate, so
    // the rule the search hands the judge decides what is kept.
    enum Search { OneSet, PrimePasses, DualPasses };
    struct Case
    {
        const char* name;
        Search search;
        double drop;
        int kept;
    };
    const Case cases[] = {
        {"one-set search, drop below the least", OneSet, 0.5 * kLeastDrop, 0},
        {"one-set search, drop above the least", OneSet, 2.0 * kLeastDrop, 1},
        {"prime passes, drop below the least", PrimePasses, 0.5 * kLeastDrop, 0},
        {"prime passes, drop above the least", PrimePasses, 2.0 * kLeastDrop, 1},
        {"dual passes, drop below the least", DualPasses, 0.5 * kLeastDrop, 1},
    };
    const Pair primePair{6, 12}, dualPair{0, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mainSettings().resetToDefaults();
        const bool joint = c.search != OneSet;
        const Pair displaced = c.search == DualPasses ? dualPair : primePair;
        DisplacedGrid g = displacedGrid(joint, c.search == DualPasses, displaced);
        const std::vector<double> start = joint ? jointVariablesOf(*g.prime, *g.dual) : variablesOf(*g.prime);
        const int n = g.prime->freeVariableCount();
        const int m = joint ? 2 * g.dual->entityCount() : 0;
        auto full = [&](const std::vector<double>& v) {
            return judgedOf(joint ? evalDualEnergy(*g.prime, *g.dual, n, m, v.data(), nullptr, true)
                                  : evalEnergy(*g.prime, n, v.data(), nullptr, true));
        };
        const int offset = c.search == DualPasses ? n : 0;
        std::vector<double> back = start;
        std::swap(back[offset + 2 * displaced.first], back[offset + 2 * displaced.second]);
        std::swap(back[offset + 2 * displaced.first + 1], back[offset + 2 * displaced.second + 1]);
        const double unscaled = full(start) - full(back);
        ASSERT_GT(unscaled, 0.0);
        scaleWeights(c.drop / unscaled);
        const double current = full(start);
        EXPECT_NEAR(current - full(back), c.drop, 1e-3 * c.drop);

        // The swap back is judged from an estimate.
        {
            const EnergyPlanScope plans = joint ? EnergyPlanScope(*g.prime, *g.dual) : EnergyPlanScope(*g.prime);
            SwapSide primeSide(*g.prime, n, start.data());
            std::unique_ptr<SwapSide> dualSide;
            if (joint)
                dualSide = std::make_unique<SwapSide>(*g.dual, m, start.data() + n);
            SwapSide& side = c.search == DualPasses ? *dualSide : primeSide;
            SwapSide* other = c.search == DualPasses ? &primeSide : dualSide.get();
            SwapJudge judge(side, other, c.search != DualPasses);
            EXPECT_EQ(judgedOf(judge.rebase()), current);
            ASSERT_TRUE(judge.local());
            const double minimumDrop = c.search == DualPasses ? 0.0 : kLeastDrop;
            const SwapJudge::Verdict verdict = [&](const SwapJudge::Judged& k) {
                return SwapJudge::verdictOf(k, current, minimumDrop);
            };
            EXPECT_TRUE(judge.judgeOne(displaced.first, displaced.second, verdict).estimated);
        }

        Reference expected;
        {
            kova::test::RecordingHost host;
            HostScope scope(&host);
            expected = joint ? referenceDualSearch(*g.prime, *g.dual, n, m, start) : referenceSearch(*g.prime, start);
        }
        EXPECT_EQ(static_cast<int>(expected.kept.size()), c.kept);
        // One thread judges candidate by candidate; several judge ahead.
        for (unsigned threads : {1u, 4u}) {
            SCOPED_TRACE(threads);
            setEnergyThreadCount(threads);
            log().clear();
            std::vector<double> x = start;
            const int kept = joint ? pairSwapSearchDual(*g.prime, *g.dual, n, m, x.data(), false)
                                   : pairSwapSearch(*g.prime, n, x.data(), false);
            EXPECT_EQ(kept, c.kept);
            EXPECT_EQ(x, expected.x);
            if (!joint) {
                EXPECT_EQ(printedSwaps(), expected.kept);
            }
        }
        setEnergyThreadCount(0);
    }
}

TEST_F(SwapVerdicts, TheRecordAfterAKeptSwapIsAFullEvaluationOnBothSides)
{
    // One pass of each side of a joint search from a state with swaps to find, every candidate
    // judged against a full evaluation of the swapped vector; a candidate that lowers the energy
    // is kept, and the record the judge takes on from it (rebaseAfterSwap) is compared with a full
    // evaluation of the new vector. The judgements after it start from that record: stale DD
    // shares show there. Judged from kept loops and with the plain functions; the first record
    // that differs ends the test, as every later one builds on it.
    for (int smallest : {4, programSmallest}) {
        SwapPolygons::smallest = smallest;
        for (bool primeSide : {true, false}) {
            SCOPED_TRACE(std::string(primeSide ? "prime" : "dual") + " side, loops from " + std::to_string(smallest));
            auto prime = makeSquareGrid(3, 3, 0.1);
            prime->refreshRelationships();
            prime->computeBoundingBox(false, true);
            std::unique_ptr<ERData> dual(prime->buildDualData());
            ASSERT_TRUE(dual);
            // Entity (i, j) of the grid is 4j + i; dual entity k stands for square k.
            exchangePositions(*prime, 5, 10);
            exchangePositions(*prime, 1, 6);
            exchangePositions(*dual, 0, 4);
            exchangePositions(*dual, 2, 7);
            std::vector<double> x = jointVariablesOf(*prime, *dual);
            const int n = prime->freeVariableCount();
            const int m = 2 * dual->entityCount();
            auto full = [&](const std::vector<double>& v) {
                return evalDualEnergy(*prime, *dual, n, m, v.data(), nullptr, true);
            };

            const EnergyPlanScope plans(*prime, *dual);
            // The sides read x's storage, which is only ever swapped in place.
            SwapSide primeValues(*prime, n, x.data());
            SwapSide dualValues(*dual, m, x.data() + n);
            SwapJudge judge(primeSide ? primeValues : dualValues, primeSide ? &dualValues : &primeValues, primeSide);
            ERData& set = primeSide ? *prime : *dual;
            const int offset = primeSide ? 0 : n;
            const int count = primeSide ? n : m;
            const std::vector<int> fixed = set.sortedFixedVariables();
            double current = judgedOf(judge.rebase());
            ASSERT_TRUE(judge.local());
            int kept = 0;
            for (const Relationship* r : set.relationshipList)
                for (const Pair& ab : candidatesOf(set, *r, count, x.data() + offset)) {
                    const std::string where = std::to_string(ab.first) + ", " + std::to_string(ab.second) +
                                              " after " + std::to_string(kept) + " kept";
                    Places p;
                    ASSERT_TRUE(swapPlaces(ab.first, ab.second, count, fixed, p));
                    std::vector<double> swapped = x;
                    swapAt(swapped.data() + offset, p);
                    const EnergyTerms candidate = full(swapped);
                    ASSERT_TRUE(sameRecord(judge.candidate(ab.first, ab.second), candidate)) << where;
                    if (!(judgedOf(candidate) < current))
                        continue;
                    swapAt(x.data() + offset, p);
                    ++kept;
                    const EnergyTerms rebased = judge.rebaseAfterSwap(ab.first, ab.second);
                    ASSERT_TRUE(sameRecord(rebased, full(x))) << "kept " << where;
                    current = judgedOf(rebased);
                }
            EXPECT_GE(kept, 2);
        }
    }
}

TEST_F(SwapVerdicts, RelationshipsLeftOutOfTheRegularityAreJudgedAsAFullEvaluation)
{
    // A relationship that is not optimizable adds no AR. The pentagon and the overlapping
    // polygon (five members each, so judged from kept loops) are such here: every candidate
    // touching them, judged exactly and, where an estimate is made, within its bound.
    auto data = kova::test::makeMixedData();
    const std::vector<double> x = variablesOf(*data);
    const int n = static_cast<int>(x.size());
    const double everyAR = evalEnergy(*data, n, x.data(), nullptr, true).AR;
    const Relationship* pentagon = data->relationshipList[0];
    const Relationship* overlapping = data->relationshipList[8];
    data->relationshipList[0]->optimizable = false;
    data->relationshipList[8]->optimizable = false;
    ASSERT_LT(evalEnergy(*data, n, x.data(), nullptr, true).AR, everyAR);

    const EnergyPlanScope plans(*data);
    SwapSide side(*data, n, x.data());
    SwapJudge judge(side, nullptr, true);
    const double current = judgedOf(judge.rebase());
    ASSERT_TRUE(judge.local());
    const SwapJudge::Verdict verdict = [&](const SwapJudge::Judged& j) {
        return SwapJudge::verdictOf(j, current, kLeastDrop);
    };
    auto holds = [](const Relationship* r, int e) {
        for (const Entity* member : r->entityList())
            if (member->getIndex() == e)
                return true;
        return false;
    };
    int touching = 0, estimated = 0;
    forEachSwapped(*data, x, [&](const Pair& ab, const std::vector<double>& swapped) {
        const auto [a, b] = ab;
        if (!holds(pentagon, a) && !holds(pentagon, b) && !holds(overlapping, a) && !holds(overlapping, b))
            return;
        ++touching;
        const std::string where = std::to_string(a) + ", " + std::to_string(b);
        const EnergyTerms full = evalEnergy(*data, n, swapped.data(), nullptr, true);
        EXPECT_TRUE(sameRecord(judge.candidate(a, b), full)) << where;
        const SwapJudge::Judged j = judge.judgeOne(a, b, verdict);
        if (j.estimated) {
            ++estimated;
            EXPECT_LE(std::fabs(judgedOf(j.terms) - judgedOf(full)), j.bound) << where;
        } else {
            EXPECT_TRUE(sameRecord(j.terms, full)) << where;
        }
    });
    EXPECT_GT(touching, 20);
    EXPECT_GT(estimated, 0);
}
