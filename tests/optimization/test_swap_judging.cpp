// The swap search judges candidates by the change in the terms a swap touches. These tests hold
// it to the full-evaluation search (SwapReference.h): the same swaps in the same order, the same
// final vector and evaluation count, and every judged candidate's record exactly that of a full
// evaluation.

#include "DataFixtures.h"
#include "EnergyFixtures.h"
#include "FailingAllocation.h"
#include "SwapReference.h"
#include "TestSupport.h"

#include "bench/support/GeneratedData.h"
#include "bench/support/JointStart.h"
#include "elements/Entity.h"
#include "elements/Random.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"
#include "optimization/EnergyEvaluation.h"
#include "optimization/EnergyPlan.h"
#include "optimization/EnergyThreads.h"
#include "optimization/OptimizationDrivers.h"
#include "optimization/OptimizationVariables.h"
#include "optimization/PairSwap.h"
#include "optimization/SeparationTerms.h"
#include "optimization/SwapJudge.h"
#include "optimization/SwapPolygons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <ostream>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

using kova::test::candidatesOf;
using kova::test::forEachSwapped;
using kova::test::HostScope;
using kova::test::jointVariablesOf;
using kova::test::judgedOf;
using kova::test::log;
using kova::test::makeData;
using kova::test::makeSquareGrid;
using kova::test::Pair;
using kova::test::positionsOf;
using kova::test::printedSwaps;
using kova::test::Reference;
using kova::test::referenceDualSearch;
using kova::test::referenceSearch;
using kova::test::sameRecord;
using kova::test::variablesOf;

namespace {

// Sets the stop flag at a given evaluation, as a stop command arriving mid-search would.
class StoppingHost : public Host
{
public:
    void countEnergyEvaluation() override
    {
        if (++evaluationCount == stopAt)
            mainSettings().stopRequested = true;
    }
    int stopAt = -1;
};

// The grid with the members of every third square rotated by one place: many swaps to find, and
// passes that keep finding them after the first.
std::unique_ptr<ERData> shuffledGrid()
{
    auto data = makeSquareGrid(5, 5, 0.08);
    for (std::size_t r = 0; r < data->relationshipList.size(); r += 3) {
        const std::vector<Entity*>& members = data->relationshipList[r]->entityList();
        const Point3 first = members[0]->getLoc();
        for (std::size_t k = 0; k + 1 < members.size(); ++k)
            members[k]->setLoc(members[k + 1]->getLoc());
        members.back()->setLoc(first);
    }
    return data;
}

// Three relationships of 110 members sharing 60 to 80 of them two by two, with lenses and a
// triangle: shared sets far larger than those made anew when their change cannot be
// estimated. At scattered positions, or at lattice points (angular ties).
std::unique_ptr<ERData> largeSharedSets(bool lattice)
{
    kovaSrand(43);
    std::vector<Point3> points = kova::bench::latticePoints(160, 13);
    if (!lattice)
        for (Point3& p : points)
            p = Point3{kova::bench::uniform(0.0, 12.0), kova::bench::uniform(0.0, 12.0), 0.0};
    std::vector<int> first, second, third;
    for (int i = 0; i < 160; ++i) {
        if (i < 110)
            first.push_back(i);
        if (i >= 30 && i < 140)
            second.push_back(i);
        if (i >= 60 || i < 10)
            third.push_back(i);
    }
    auto data = kova::bench::withLensesAndATriangle(points, {first, second, third}, 5);
    data->refreshRelationships();
    return data;
}

struct OneSetCase
{
    const char* name;
    std::function<std::unique_ptr<ERData>()> make;
    int stopAt; // evaluation at which a stop arrives (-1: none)
};

class SwapJudging : public kova::test::SmallLoopsTest
{
};

} // namespace

TEST_F(SwapJudging, OneSetSearchMatchesFullEvaluations)
{
    const OneSetCase cases[] = {
        {"random 100/50", [] { return kova::bench::randomHypergraph(100, 50); }, -1},
        {"shuffled grid", shuffledGrid, -1},
        {"mixed", kova::test::makeMixedData, -1},
        // Large enough for the screening grid to matter; stopped early to stay quick.
        {"random 1000/500", [] { return kova::bench::randomHypergraph(1000, 500); }, 150},
        // Too many polygons for a table of the entities they share: found member by member.
        {"random 2400/1200", [] { return kova::bench::randomHypergraph(2400, 1200); }, 100},
        // Every swap touches most relationships, so each candidate is one full evaluation.
        {"dense 8/512", [] { return kova::bench::denseSet(8, 512); }, 12},
        // Sub-polygons of 60 to 80 shared members, at scattered positions and at lattice points.
        {"large shared sets", [] { return largeSharedSets(false); }, 1500},
        {"large shared sets on a lattice", [] { return largeSharedSets(true); }, 1500},
    };
    for (const OneSetCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto data = c.make();
        const std::vector<double> start = variablesOf(*data);

        StoppingHost referenceHost;
        referenceHost.stopAt = c.stopAt;
        Reference expected;
        {
            HostScope scope(&referenceHost);
            expected = referenceSearch(*data, start);
        }
        mainSettings().stopRequested = false;
        EXPECT_GT(expected.checked, 0);

        // One thread judges candidate by candidate; several judge ahead.
        for (unsigned threads : {1u, 4u}) {
            SCOPED_TRACE(threads);
            setEnergyThreadCount(threads);
            StoppingHost host;
            host.stopAt = c.stopAt;
            log().clear();
            std::vector<double> x = start;
            int total = 0;
            {
                HostScope scope(&host);
                total = pairSwapSearch(*data, static_cast<int>(x.size()), x.data(), false);
            }
            mainSettings().stopRequested = false;
            EXPECT_EQ(printedSwaps(), expected.kept);
            EXPECT_EQ(total, static_cast<int>(expected.kept.size()));
            EXPECT_EQ(x, expected.x);
            EXPECT_EQ(host.evaluationCount, referenceHost.evaluationCount);
            // The record after the search is the full one of the final vector.
            const EnergyTerms final = evalEnergy(*data, static_cast<int>(x.size()), x.data(), nullptr, true);
            EXPECT_TRUE(sameRecord(g_lastSwapEnergyTerms, final));
        }
        setEnergyThreadCount(0);
    }
}

TEST_F(SwapJudging, PassesAfterAPassThatKeptSwapsAreTheSame)
{
    auto data = shuffledGrid();
    const Reference expected = referenceSearch(*data, variablesOf(*data));
    ASSERT_GE(expected.passKept.size(), 2u);
    ASSERT_GT(expected.passKept[0], 0);

    log().clear();
    std::vector<double> x = variablesOf(*data);
    pairSwapSearch(*data, static_cast<int>(x.size()), x.data(), false);
    EXPECT_EQ(printedSwaps(), expected.kept);
    EXPECT_EQ(x, expected.x);
}

TEST_F(SwapJudging, OtherJudgedEnergiesMatchFullEvaluations)
{
    // Judging by TO alone and by the geometry alone, and the other separation forms.
    struct Case
    {
        const char* name;
        std::function<void()> set;
    };
    const Case cases[] = {
        {"only TO", [] { g_swapEnergyType = ReorderWithOnlyTO; }},
        {"only geometry", [] { g_swapEnergyType = ReorderWithOnlyGeometry; }},
        {"exponential separation", [] { g_psType = PS_Expect_Exponential_DiffOfSq; }},
        {"digons skipped", [] { mainSettings().skipDigons = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mainSettings().resetToDefaults();
        resetOptionGlobals();
        c.set();
        auto data = kova::bench::randomHypergraph(60, 30);
        const std::vector<double> start = variablesOf(*data);
        const Reference expected = referenceSearch(*data, start);
        EXPECT_GT(expected.checked, 0);
        std::vector<double> x = start;
        log().clear();
        pairSwapSearch(*data, static_cast<int>(x.size()), x.data(), false);
        EXPECT_EQ(printedSwaps(), expected.kept);
        EXPECT_EQ(x, expected.x);
    }
}

TEST_F(SwapJudging, DualSearchMatchesFullEvaluationsAndItsDualPassesKeepSwaps)
{
    auto prime = makeSquareGrid(3, 3, 0.1);
    prime->refreshRelationships();
    prime->computeBoundingBox(false, true);
    std::unique_ptr<ERData> dual(prime->buildDualData());
    ASSERT_TRUE(dual);
    // Exchange two dual entities of one dual relationship, so that a dual pass has work.
    const Relationship* busy = nullptr;
    for (const Relationship* r : dual->relationshipList)
        if (r->getCardinality() >= 4)
            busy = r;
    ASSERT_NE(busy, nullptr);
    Entity* a = busy->entityList()[0];
    Entity* b = busy->entityList()[2];
    const Point3 pa = a->getLoc();
    a->setLoc(b->getLoc());
    b->setLoc(pa);

    const int n = prime->freeVariableCount();
    const int m = 2 * dual->entityCount();
    std::vector<double> start(static_cast<std::size_t>(n + m));
    fillPrimeVariables(*prime, start.data());
    for (int i = 0; i < dual->entityCount(); ++i) {
        start[static_cast<std::size_t>(n + 2 * i)] = dual->entityX(i);
        start[static_cast<std::size_t>(n + 2 * i + 1)] = dual->entityY(i);
    }

    kova::test::RecordingHost referenceHost;
    Reference expected;
    {
        HostScope scope(&referenceHost);
        expected = referenceDualSearch(*prime, *dual, n, m, start);
    }
    EXPECT_GT(expected.checked, 0);
    int dualKept = 0;
    for (int k : expected.dualPassKept)
        dualKept += k;
    ASSERT_GT(dualKept, 0);

    // One thread judges candidate by candidate; several judge ahead.
    for (unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        setEnergyThreadCount(threads);
        kova::test::RecordingHost host;
        std::vector<double> x = start;
        int total = 0;
        {
            HostScope scope(&host);
            total = pairSwapSearchDual(*prime, *dual, n, m, x.data(), false);
        }
        EXPECT_EQ(total, static_cast<int>(expected.kept.size()));
        EXPECT_EQ(x, expected.x);
        EXPECT_EQ(host.evaluationCount, referenceHost.evaluationCount);
    }
    setEnergyThreadCount(0);
}

TEST_F(SwapJudging, DualSearchWithALoneEntityMatchesFullEvaluations)
{
    // An entity in no relationship (its dual relationship has no members), which DD draws towards
    // nothing, beside squares with swaps to find.
    auto prime = shuffledGrid();
    Entity* lone = prime->addEntityAt(Point3{2.4, 2.6, 0});
    prime->refreshRelationships();
    prime->computeBoundingBox(false, true);
    std::unique_ptr<ERData> dual(prime->buildDualData());
    ASSERT_TRUE(dual);
    const std::vector<double> start = jointVariablesOf(*prime, *dual);
    const int n = prime->freeVariableCount();
    const int m = dual->freeVariableCount();

    kova::test::RecordingHost referenceHost;
    Reference expected;
    {
        HostScope scope(&referenceHost);
        expected = referenceDualSearch(*prime, *dual, n, m, start);
    }
    EXPECT_GT(expected.checked, 0);
    ASSERT_FALSE(expected.kept.empty());
    std::vector<double> x = start;
    kova::test::RecordingHost host;
    {
        HostScope scope(&host);
        EXPECT_EQ(pairSwapSearchDual(*prime, *dual, n, m, x.data(), false), static_cast<int>(expected.kept.size()));
    }
    EXPECT_EQ(x, expected.x);
    EXPECT_EQ(host.evaluationCount, referenceHost.evaluationCount);
    const std::size_t at = static_cast<std::size_t>(2 * lone->getIndex());
    EXPECT_EQ(x[at], start[at]);
    EXPECT_EQ(x[at + 1], start[at + 1]);
}

TEST_F(SwapJudging, AnimationDoesNotChangeTheRun)
{
    // Showing the run re-sorts the stored member lists of the relationships; the run itself
    // must compute the same with and without it.
    std::vector<Point3> ends[2];
    for (bool animate : {false, true}) {
        mainSettings().resetToDefaults();
        resetOptionGlobals();
        mainSettings().optimizeIterationMax = 60;
        g_animateOptimization = animate;
        auto data = kova::bench::randomHypergraph(100, 50);
        data->refreshRelationships();
        int runs = 0;
        resetOptimizationData(runs);
        hlbfgsOptimize(runs, data.get());
        clearOptimizationData();
        ends[animate ? 1 : 0] = positionsOf(*data);
    }
    EXPECT_TRUE(kova::test::samePositions(ends[0], ends[1]));
}

TEST_F(SwapJudging, SeparationScreeningFindsThePairsOfAllPairsWithLargePolygonsAmongSmallOnes)
{
    // Many small triangles on a lattice, a few polygons of many members whose reach spans much
    // of it, and long digons across it: pairs between a large polygon and a far small one, and
    // between a digon and a triangle near its segment but far from its centre, are easy to miss.
    kovaSrand(3);
    std::vector<Point3> points;
    std::vector<std::vector<int>> lists;
    for (int j = 0; j < 14; ++j)
        for (int i = 0; i < 14; ++i) {
            const int base = static_cast<int>(points.size());
            const double x = 1.6 * i, y = 1.6 * j;
            points.push_back({x, y});
            points.push_back({x + 0.5, y + 0.1});
            points.push_back({x + 0.2, y + 0.45});
            lists.push_back({base, base + 1, base + 2});
        }
    // The first two large polygons lie closer than their expected distance but farther apart
    // than one reach and half a cell: only a window of both reaches finds them.
    const double centres[3][2] = {{4.0, 18.0}, {7.2, 18.0}, {18.0, 6.0}};
    for (int big = 0; big < 3; ++big) {
        const int members = 24 + 6 * big;
        const double cx = centres[big][0], cy = centres[big][1];
        std::vector<int> list;
        for (int k = 0; k < members; ++k) {
            const double t = 2.0 * M_PI * k / members;
            list.push_back(static_cast<int>(points.size()));
            points.push_back({cx + 1.5 * std::cos(t), cy + 1.5 * std::sin(t)});
        }
        lists.push_back(list);
    }
    const double digons[3][4] = {{0.3, 0.8, 20.5, 12.0}, {2.0, 20.0, 21.0, 1.5}, {10.0, 0.2, 10.4, 21.0}};
    for (const auto& d : digons) {
        lists.push_back({static_cast<int>(points.size()), static_cast<int>(points.size()) + 1});
        points.push_back({d[0], d[1]});
        points.push_back({d[2], d[3]});
    }
    auto data = makeData(points, lists);
    const std::vector<double> x = variablesOf(*data);
    const int n = static_cast<int>(x.size());
    const auto screened = contributingSeparationPairs(*data, n, x.data(), true);
    const auto all = contributingSeparationPairs(*data, n, x.data(), false);
    EXPECT_EQ(screened, all);
    // Pairs of a large polygon with small triangles away from it are among them.
    const int firstLarge = 14 * 14;
    EXPECT_GT(std::count_if(all.begin(), all.end(), [&](const Pair& p) { return p.second >= firstLarge && p.first < firstLarge; }),
              10);
    EXPECT_NE(std::find(all.begin(), all.end(), Pair(firstLarge, firstLarge + 1)), all.end());
    const int firstDigon = firstLarge + 3;
    EXPECT_GT(std::count_if(all.begin(), all.end(), [&](const Pair& p) { return p.second >= firstDigon && p.first < firstLarge; }),
              20);
    // The planned evaluation screens its own way and finds the same.
    EXPECT_EQ(evalEnergy(*data, n, x.data(), nullptr, true).PS, calcEnergyPS(*data, n, x.data()));

    // Judging a swap finds the same pairs: swaps of members of large and small polygons, judged
    // locally, give exactly the full evaluation's record.
    SwapSide side(*data, n, x.data());
    SwapJudge judge(side, nullptr, true);
    judge.rebase();
    ASSERT_TRUE(judge.local());
    // Entities: three per triangle, then the large polygons' members (24, 30 and 36 of them),
    // then the digons' ends.
    const int big0 = 3 * firstLarge, big1 = big0 + 24, big2 = big1 + 30, ends = big2 + 36;
    const Pair swaps[] = {{0, big0 + 5},          {301, big1 + 3},        {big0 + 2, big1 + 7},
                          {big1 + 10, big2 + 20}, {big0 + 1, big0 + 13}, {5, 400},
                          {ends, 250},            {ends + 1, ends + 2},   {ends + 4, ends + 5},
                          {ends + 3, big1 + 4}};
    const std::vector<int> fixed = data->sortedFixedVariables();
    for (const Pair& ab : swaps) {
        SCOPED_TRACE(std::to_string(ab.first) + ", " + std::to_string(ab.second));
        Places p;
        ASSERT_TRUE(swapPlaces(ab.first, ab.second, n, fixed, p));
        std::vector<double> swapped = x;
        swapAt(swapped.data(), p);
        EXPECT_TRUE(sameRecord(judge.candidate(ab.first, ab.second), evalEnergy(*data, n, swapped.data(), nullptr, true)));
    }
}

TEST_F(SwapJudging, EveryCandidateAtTheStartIsJudgedAsAFullEvaluation)
{
    // Every candidate of every relationship, judged at the start vector, against a full
    // evaluation of the swapped vector: digons that turn round, polygons holding both entities
    // (their centres stay), repeated member sets.
    const OneSetCase cases[] = {
        {"repeated digons", kova::test::makeRepeatedDigons, -1},
        {"repeated sets 17/200", [] { return kova::bench::repeatedSets(17, 200); }, -1},
        {"mixed", kova::test::makeMixedData, -1},
        {"neighbourhoods 40/60", [] { return kova::bench::neighbourhoodSet(40, 60); }, -1},
    };
    for (const OneSetCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto data = c.make();
        const std::vector<double> x = variablesOf(*data);
        const int n = static_cast<int>(x.size());
        const EnergyPlanScope plans(*data);
        SwapSide side(*data, n, x.data());
        SwapJudge judge(side, nullptr, true);
        EXPECT_TRUE(sameRecord(judge.rebase(), evalEnergy(*data, n, x.data(), nullptr, true)));
        ASSERT_TRUE(judge.local());
        int judged = 0;
        forEachSwapped(*data, x, [&](const Pair& ab, const std::vector<double>& swapped) {
            const EnergyTerms full = evalEnergy(*data, n, swapped.data(), nullptr, true);
            const EnergyTerms local = judge.candidate(ab.first, ab.second);
            EXPECT_TRUE(sameRecord(local, full)) << ab.first << ", " << ab.second << ": " << local.PS << " vs " << full.PS;
            ++judged;
        });
        EXPECT_GT(judged, 20);
    }
}

namespace {

// Small polygons scattered over a square, some holding a member of a polygon near them, and long
// digons between members of polygons far apart. Swapping a digon's ends moves the polygons
// holding them a long way (some past the edge of the screening grid, which the start vector's
// centres and digon ends bound), and the long segments cross the grid's cells at every angle.
std::unique_ptr<ERData> longDigonSet(unsigned seed)
{
    kovaSrand(seed);
    const double side = 10.0;
    std::vector<Point3> points;
    std::vector<std::vector<int>> lists;
    for (int p = 0; p < 24; ++p) {
        const int c = 3 + kovaRand() % 4;
        const double cx = kova::bench::uniform(0.0, side), cy = kova::bench::uniform(0.0, side);
        std::vector<int> members;
        for (int e = 0; e < static_cast<int>(points.size()) && members.empty(); ++e)
            if (std::hypot(points[static_cast<std::size_t>(e)].x - cx, points[static_cast<std::size_t>(e)].y - cy) < 1.2 &&
                kovaRand() % 2 == 0)
                members.push_back(e);
        const double turn = kova::bench::uniform(0.0, 2.0 * M_PI);
        const double radius = kova::bench::uniform(0.4, 0.9);
        for (int k = static_cast<int>(members.size()); k < c; ++k) {
            const double t = turn + 2.0 * M_PI * k / c;
            members.push_back(static_cast<int>(points.size()));
            points.push_back({cx + radius * std::cos(t), cy + radius * std::sin(t)});
        }
        lists.push_back(members);
    }
    for (int d = 0; d < 6; ++d) {
        const int count = static_cast<int>(points.size());
        int a = 0, b = 0;
        do {
            a = kovaRand() % count;
            b = kovaRand() % count;
        } while (std::hypot(points[static_cast<std::size_t>(a)].x - points[static_cast<std::size_t>(b)].x,
                            points[static_cast<std::size_t>(a)].y - points[static_cast<std::size_t>(b)].y) < 0.5 * side);
        lists.push_back({a, b});
    }
    return makeData(points, lists);
}

} // namespace

TEST_F(SwapJudging, LongDigonsAcrossTheScreeningGridAreJudgedAsAFullEvaluation)
{
    // Every candidate at the start of each set: its judged record against a full evaluation of
    // the swapped vector, that evaluation's PS against the plain term (which screens on its
    // own), and whether the swap is kept.
    int seedsWithGrid = 0;
    for (unsigned seed = 1; seed <= 150; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        auto data = longDigonSet(seed);
        const std::vector<double> x = variablesOf(*data);
        const int n = static_cast<int>(x.size());
        const EnergyPlanScope plans(*data);
        SwapSide side(*data, n, x.data());
        SwapJudge judge(side, nullptr, true);
        const EnergyTerms base = evalEnergy(*data, n, x.data(), nullptr, true);
        ASSERT_TRUE(sameRecord(judge.rebase(), base));
        ASSERT_TRUE(judge.local());
        EXPECT_EQ(base.PS, calcEnergyPS(*data, n, x.data()));
        if (side.energy.grid.usable())
            ++seedsWithGrid;
        const double current = judgedOf(base);
        int judged = 0;
        std::string firstMismatch;
        int mismatches = 0;
        forEachSwapped(*data, x, [&](const Pair& ab, const std::vector<double>& swapped) {
            const EnergyTerms full = evalEnergy(*data, n, swapped.data(), nullptr, true);
            const EnergyTerms local = judge.candidate(ab.first, ab.second);
            const double plain = calcEnergyPS(*data, n, swapped.data());
            const bool keptLocally = current - judgedOf(local) > 1e-8;
            const bool keptInFull = current - judgedOf(full) > 1e-8;
            ++judged;
            if (sameRecord(local, full) && full.PS == plain && keptLocally == keptInFull)
                return;
            if (mismatches++ == 0)
                firstMismatch = std::to_string(ab.first) + ", " + std::to_string(ab.second) + ": judged PS " +
                                std::to_string(local.PS) + ", full " + std::to_string(full.PS) + ", plain " +
                                std::to_string(plain);
        });
        EXPECT_EQ(mismatches, 0) << "first: " << firstMismatch;
        EXPECT_GT(judged, 50);
    }
    // The screening grid is what these sets are about.
    EXPECT_GT(seedsWithGrid, 140);
}

TEST_F(SwapJudging, PolygonsHoldingAnEntityTwiceAreJudgedAsAFullEvaluation)
{
    // No command builds a relationship that holds an entity twice, but the constructor takes
    // one. The centre of a polygon holding both swapped entities moves when it holds them a
    // different number of times. Every pair among the members, on a set of few entities and
    // on the same set with many more (where shared entities are counted without bit masks).
    const std::vector<Point3> points = {{0.0, 0.0},  {0.9, 0.1},  {0.3, 0.8},  {1.2, 0.9},  {-0.6, 0.5},
                                        {0.5, -0.7}, {1.6, -0.2}, {-0.4, -0.6}, {2.2, 0.6}, {-1.1, -0.1}};
    const std::vector<std::vector<int>> lists = {
        {0, 0, 1},    {0, 0, 2},   {1, 1, 2, 3}, {0, 1, 1, 0}, {0, 1, 2},  {3, 4, 5},
        {5, 6, 7, 1}, {2, 8},      {9, 9},       {4, 9, 7},    {6, 8, 3},  {0, 5},
    };
    for (int lone : {0, 300}) {
        SCOPED_TRACE(lone);
        std::vector<Point3> all = points;
        for (int k = 0; k < lone; ++k)
            all.push_back({40.0 + k, 40.0});
        auto data = makeData(all, lists);
        const std::vector<double> x = variablesOf(*data);
        const int n = static_cast<int>(x.size());
        const std::vector<int> fixed = data->sortedFixedVariables();
        const EnergyPlanScope plans(*data);
        SwapSide side(*data, n, x.data());
        SwapJudge judge(side, nullptr, true);
        ASSERT_TRUE(sameRecord(judge.rebase(), evalEnergy(*data, n, x.data(), nullptr, true)));
        ASSERT_TRUE(judge.local());
        for (int a = 0; a < static_cast<int>(points.size()); ++a)
            for (int b = a + 1; b < static_cast<int>(points.size()); ++b) {
                Places p;
                ASSERT_TRUE(swapPlaces(a, b, n, fixed, p));
                std::vector<double> swapped = x;
                swapAt(swapped.data(), p);
                const EnergyTerms full = evalEnergy(*data, n, swapped.data(), nullptr, true);
                const EnergyTerms local = judge.candidate(a, b);
                EXPECT_TRUE(sameRecord(local, full)) << a << ", " << b << ": " << local.PS << " vs " << full.PS;
            }
    }
}

namespace {

// Sets shaped like real ones, at the state a joint run's first minimiser run leaves (30
// iterations, two vertices fixed as the optimise command fixes them), with their duals.
struct JointState
{
    std::unique_ptr<ERData> prime, dual;
};

JointState jointStateOf(std::unique_ptr<ERData> data)
{
    JointState s;
    s.prime = std::move(data);
    s.dual = kova::bench::firstJointRun(*s.prime);
    return s;
}

} // namespace

namespace {

// How many polygons of 24 members or more were judged exactly, and how many of those were
// estimated; the same for polygons whose change reaches a set of more than 64 members they share
// with a neighbour (one of its members moves, or it gains one and loses one).
struct EstimateCounts
{
    int compared = 0, estimated = 0;
    int largeShared = 0, largeSharedEstimated = 0;
};

// Whether the swap of a and b reaches a shared set of polygon p of more than 64 members.
bool reachesLargeSharedSet(const EnergyPlan& plan, int p, int a, int b)
{
    const int* m = plan.membersOf(p);
    const int count = plan.memberCount(p);
    auto placeOf = [&](int e) {
        const int* at = std::lower_bound(m, m + count, e);
        return at != m + count && *at == e ? static_cast<int>(at - m) : -1;
    };
    const int pa = placeOf(a), pb = placeOf(b);
    const std::size_t slot = static_cast<std::size_t>(p);
    for (int g = plan.groupStart[slot]; g < plan.groupStart[slot + 1]; ++g) {
        const std::uint64_t* mask = plan.masks.data() + plan.groupMask[static_cast<std::size_t>(g)];
        auto holds = [&](int place) { return place >= 0 && ((mask[place / 64] >> (place % 64)) & 1u) != 0; };
        int shared = 0;
        for (int w = 0; w < plan.maskWords(p); ++w)
            shared += __builtin_popcountll(mask[w]);
        // Holding both, the two exchange places: the set changes when it holds one of them.
        const bool reached = pa >= 0 && pb >= 0 ? holds(pa) != holds(pb) : holds(pa) || holds(pb);
        if (shared > 64 && reached)
            return true;
    }
    return false;
}

// Each polygon the candidates of the set at its positions touch (every `every`-th candidate),
// estimated and judged exactly from what it keeps: the shares within their bounds, the sums for
// DD within theirs, the PS measures the same.
EstimateCounts expectEstimatesWithinBounds(ERData& set, int every)
{
    const std::vector<double> x = variablesOf(set);
    const int n = static_cast<int>(x.size());
    const EnergyPlanScope plans(set);
    const std::shared_ptr<const EnergyPlan> plan = energyPlanOf(set);
    const EvaluationSettings settings = EvaluationSettings::current(true, false, plan->maxCardinality);
    SetEnergy energy;
    energy.evaluate(*plan, x.data(), settings, false, true);
    SwapPolygons polygons;
    polygons.reset(*plan, energy, settings);
    SwapPolygons::Scratch scratch;
    EstimateCounts counts;
    int seen = 0;
    for (const Relationship* r : set.relationshipList)
        for (const Pair& ab : candidatesOf(set, *r, n, x.data())) {
            if (seen++ % every != 0)
                continue;
            const auto [a, b] = ab;
            const std::size_t sa = static_cast<std::size_t>(a), sb = static_cast<std::size_t>(b);
            // Positions after the swap.
            const double ax = energy.ex[sb], ay = energy.ey[sb], bx = energy.ex[sa], by = energy.ey[sa];
            std::vector<int> touched;
            for (int e : {a, b})
                for (int i = plan->incidenceStart[static_cast<std::size_t>(e)];
                     i < plan->incidenceStart[static_cast<std::size_t>(e) + 1]; ++i)
                    touched.push_back(plan->incidence[static_cast<std::size_t>(i)]);
            std::sort(touched.begin(), touched.end());
            touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
            for (int p : touched) {
                const int* m = plan->membersOf(p);
                const int count = plan->memberCount(p);
                const int holds = (std::binary_search(m, m + count, a) ? 1 : 0) | (std::binary_search(m, m + count, b) ? 2 : 0);
                polygons.prepare(p);
                SwapPolygons::Result exact;
                if (!polygons.judge(p, a, b, holds, ax, ay, bx, by, scratch, exact))
                    continue;
                const bool large = count >= 24, largeShared = reachesLargeSharedSet(*plan, p, a, b);
                counts.compared += large ? 1 : 0;
                counts.largeShared += largeShared ? 1 : 0;
                SwapPolygons::Estimate e;
                if (!polygons.estimate(p, a, b, holds, ax, ay, bx, by, scratch, e))
                    continue;
                counts.estimated += large ? 1 : 0;
                counts.largeSharedEstimated += largeShared ? 1 : 0;
                const std::string where = std::to_string(a) + ", " + std::to_string(b) + " polygon " +
                                          std::to_string(p) + " holds " + std::to_string(holds);
                EXPECT_LE(std::fabs(e.ar - exact.ar), e.arBound) << where;
                EXPECT_LE(std::fabs(e.ld - exact.ld), e.ldBound) << where;
                EXPECT_LE(std::fabs(e.to - exact.to), e.toBound) << where << ": " << e.to << " vs " << exact.to;
                EXPECT_LE(std::fabs(e.sumX - exact.sumX), e.sumsBound) << where;
                EXPECT_LE(std::fabs(e.sumY - exact.sumY), e.sumsBound) << where;
                if (holds != 3 && settings.separation) {
                    EXPECT_EQ(e.sizes.cx, exact.sizes.cx) << where;
                    EXPECT_EQ(e.sizes.cy, exact.sizes.cy) << where;
                }
                if (::testing::Test::HasFailure())
                    return counts;
            }
        }
    return counts;
}

} // namespace

TEST_F(SwapJudging, EveryEstimatedPolygonStaysWithinItsBoundsOfTheExactShares)
{
    // Sets shaped like real ones where a joint run's first minimiser run leaves them.
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<ERData>()> make;
    };
    const Case cases[] = {
        {"neighbourhoods 60/150", [] { return kova::bench::neighbourhoodSet(60, 150); }},
        {"genres 150/12", [] { return kova::bench::genreSet(150, 12); }},
        {"hub 17/300", [] { return kova::bench::hubSet(17, 160, 100, 40); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JointState state = jointStateOf(c.make());
        for (ERData* set : {state.prime.get(), state.dual.get()}) {
            SCOPED_TRACE(set == state.prime.get() ? "prime" : "dual");
            // Every third candidate: enough of every kind, in a test of seconds.
            const EstimateCounts counts = expectEstimatesWithinBounds(*set, 3);
            // Large polygons are what estimates are for (a small one judged exactly costs little):
            // they must nearly always be estimated.
            EXPECT_GE(counts.estimated, counts.compared * 8 / 10);
        }
    }
}

TEST_F(SwapJudging, LargeSharedSetsAreEstimatedWithinTheirBoundsOrJudgedExactly)
{
    // A change that reaches a large shared set has that set's sub-polygon estimated before the
    // rest of the polygon; where it cannot be told, the whole polygon is judged exactly. Both
    // happen here, and the searches are the full evaluations' (OneSetSearchMatchesFullEvaluations).
    for (bool lattice : {false, true}) {
        SCOPED_TRACE(lattice ? "lattice" : "scattered");
        auto data = largeSharedSets(lattice);
        const EstimateCounts counts = expectEstimatesWithinBounds(*data, 2);
        EXPECT_GT(counts.largeSharedEstimated, 0);
        EXPECT_GT(counts.largeShared, counts.largeSharedEstimated);
    }
}

TEST_F(SwapJudging, JointSearchFromARunsStateMatchesFullEvaluations)
{
    // A real-shaped dense set where a minimiser run left it, with the optimise command's fixed
    // vertices: its busiest dual relationships hold some sixty members, so candidates are settled
    // by estimates, by exact judging from the kept loops and by the plain functions, and kept
    // swaps change what is kept between them. Judged with the program's loops and with a loop
    // for every polygon that can have one.
    for (int smallest : {programSmallest, 4}) {
        SCOPED_TRACE(smallest);
        SwapPolygons::smallest = smallest;
        JointState state = jointStateOf(kova::bench::hubSet(17, 60, 40, 15));
        ERData& prime = *state.prime;
        ERData& dual = *state.dual;
        int largest = 0;
        for (const Relationship* r : dual.relationshipList)
            largest = std::max(largest, r->getCardinality());
        ASSERT_GE(largest, programSmallest);
        const std::vector<double> start = jointVariablesOf(prime, dual);
        const int n = prime.freeVariableCount();
        const int m = dual.freeVariableCount();

        kova::test::RecordingHost referenceHost;
        Reference expected;
        {
            HostScope scope(&referenceHost);
            expected = referenceDualSearch(prime, dual, n, m, start);
        }
        EXPECT_GT(expected.checked, 0);
        ASSERT_GE(expected.dualPassKept.size(), 2u);
        ASSERT_GT(expected.dualPassKept[0], 0);

        for (unsigned threads : {1u, 4u}) {
            SCOPED_TRACE(threads);
            setEnergyThreadCount(threads);
            kova::test::RecordingHost host;
            std::vector<double> x = start;
            {
                HostScope scope(&host);
                EXPECT_EQ(pairSwapSearchDual(prime, dual, n, m, x.data(), false),
                          static_cast<int>(expected.kept.size()));
            }
            EXPECT_EQ(x, expected.x);
            EXPECT_EQ(host.evaluationCount, referenceHost.evaluationCount);
        }
        setEnergyThreadCount(0);
    }
}

namespace {

using kova::bench::latticePoints;
using kova::bench::shuffledSubset;
using kova::bench::withLensesAndATriangle;

// Layouts full of ties, as a person reaches them: positions as data files hold them (integer
// lattice points), the line layout, members in symmetric pairs about a polygon's centre or
// several to a ray from it, members in one place; and such layouts after a minimiser run and
// after edits. Most hold a relationship of 48 members or more, where the program keeps loops;
// every case is judged with loops for polygons of four members or more too.
std::vector<int> range(int from, int to)
{
    std::vector<int> out;
    for (int i = from; i < to; ++i)
        out.push_back(i);
    return out;
}

std::unique_ptr<ERData> latticeInIndexOrder()
{
    return kova::bench::latticeSet(60, 8);
}

// Lattice points as a file writes them with one decimal (0.3 and 0.7 apart): their sums round,
// so a centroid moves by a rounding step when its members are added in another order, and
// points in line with it are tied or nearly tied by turns.
std::unique_ptr<ERData> decimalLattice()
{
    std::vector<Point3> points;
    for (const Point3& p : latticePoints(60, 8))
        points.push_back(Point3{3.0 * p.x / 10.0, 7.0 * p.y / 10.0, 0.0});
    kovaSrand(23);
    return withLensesAndATriangle(points, {range(0, 60), shuffledSubset(range(0, 60), 50)}, 23);
}

std::unique_ptr<ERData> latticeSharedSubsets()
{
    kovaSrand(5);
    const std::vector<int> first = shuffledSubset(range(0, 100), 56);
    const std::vector<int> second = shuffledSubset(range(0, 100), 50);
    return withLensesAndATriangle(latticePoints(100, 10), {first, second}, 5);
}

std::unique_ptr<ERData> smallLatticeShuffled()
{
    kovaSrand(9);
    return withLensesAndATriangle(latticePoints(49, 7), {shuffledSubset(range(0, 49), 49), shuffledSubset(range(0, 49), 48)}, 9);
}

std::unique_ptr<ERData> lineLayoutSet()
{
    auto data = latticeInIndexOrder();
    data->lineLayout(mainSettings().expectedLength * mainSettings().circleRadiusRatio);
    return data;
}

// Pairs of members at c + d and c - d, so that the centroid is c itself.
std::unique_ptr<ERData> symmetricPairs()
{
    kovaSrand(13);
    std::vector<Point3> points;
    for (int k = 0; k < 30; ++k) {
        const double dx = kovaRand() % 11 - 5, dy = kovaRand() % 11 - 5;
        points.push_back(Point3{4.0 + dx, 3.0 + dy, 0.0});
        points.push_back(Point3{4.0 - dx, 3.0 - dy, 0.0});
    }
    return withLensesAndATriangle(points, {range(0, 60)}, 13);
}

// Three members to a ray from the centre, at one, two and three steps along it.
std::unique_ptr<ERData> threeToARay()
{
    const int directions[][2] = {{1, 0},  {1, 1},  {0, 1},   {-1, 1}, {-1, 0}, {-1, -1}, {0, -1},
                                 {1, -1}, {2, 1},  {1, 2},   {-1, 2}, {-2, 1}, {-2, -1}, {-1, -2},
                                 {1, -2}, {2, -1}, {3, 1},   {-3, -1}, {1, 3}, {-1, -3}};
    std::vector<Point3> points;
    for (const auto& d : directions)
        for (int step = 1; step <= 3; ++step)
            points.push_back(Point3{2.0 + step * d[0], -1.0 + step * d[1], 0.0});
    return withLensesAndATriangle(points, {range(0, 60)}, 17);
}

// Two members at each of thirty lattice points.
std::unique_ptr<ERData> coincidentPairs()
{
    std::vector<Point3> points;
    for (const Point3& p : latticePoints(30, 6)) {
        points.push_back(p);
        points.push_back(p);
    }
    return withLensesAndATriangle(points, {range(0, 60)}, 19);
}

// Generic members round a polygon's centre, four of which, shared with a second relationship,
// are tied among themselves: two lie on one ray from the centroid of the four. The polygon's
// centre lies near the line through those two, so a swap that moves it turns them past each
// other in the polygon's order, which lists the four anew and breaks their tie the other way.
// Lenses from its members to entities outside give the swaps that move it.
std::unique_ptr<ERData> tiedSharedSubset()
{
    kovaSrand(29);
    std::vector<Point3> points = {{1.0, 0.0}, {4.0, 0.0}, {-2.0, 3.0}, {-3.0, -3.0}};
    std::vector<int> polygon = range(0, 4);
    for (int k = 0; k < 8; ++k) {
        const double t = 2.0 * M_PI * (k + 0.37) / 8.0;
        polygon.push_back(static_cast<int>(points.size()));
        points.push_back({0.4 + 2.6 * std::cos(t) + 0.01 * (kovaRand() % 7), 2.6 * std::sin(t) - 0.003 * (kovaRand() % 5)});
    }
    std::vector<std::vector<int>> lists = {polygon, {0, 1, 2, 3, static_cast<int>(points.size())}};
    points.push_back({4.0, 3.0});
    for (int k = 4; k < 12; ++k) {
        lists.push_back({k, static_cast<int>(points.size())});
        points.push_back({0.3 * (kovaRand() % 21) - 3.0, 0.3 * (kovaRand() % 21) - 3.0});
    }
    return makeData(points, lists);
}

// A set shaped like a real dense one (loops and lenses on a few entities) at lattice points: its
// dual holds relationships of some sixty members, many of them in one place.
std::unique_ptr<ERData> hubOnLattice()
{
    auto data = kova::bench::hubSet(17, 60, 40, 15);
    const std::vector<Point3> points = latticePoints(17, 5);
    for (std::size_t i = 0; i < points.size(); ++i)
        data->entityList[i]->setLoc(points[i]);
    return data;
}

// The lattice set after a minimiser run without swap passes, from the layout as read.
std::unique_ptr<ERData> latticeAfterARun()
{
    auto data = latticeInIndexOrder();
    mainSettings().optimizeIterationMax = 20;
    g_optimizeWithReordering = false;
    int runs = 0;
    resetOptimizationData(runs);
    hlbfgsOptimize(runs, data.get());
    clearOptimizationData();
    mainSettings().resetToDefaults();
    resetOptionGlobals();
    return data;
}

// The shared-subsets lattice after edits: an entity of neither large relationship deleted (with
// its lenses; indices shift), a member taken out of one, and a merge of the other with a lens and
// an entity added at a lattice point another entity holds already.
std::unique_ptr<ERData> latticeAfterEdits()
{
    auto data = latticeSharedSubsets();
    Relationship* first = data->relationshipList[0];
    Relationship* second = data->relationshipList[1];
    auto holds = [](const Relationship* r, const Entity* e) {
        return std::find(r->entityList().begin(), r->entityList().end(), e) != r->entityList().end();
    };
    for (Entity* e : data->entityList)
        if (!holds(first, e) && !holds(second, e) && e->getDegree() > 0) {
            data->deleteEntity(e);
            break;
        }
    data->removeEntityFromRelationship(first->entityList()[5], first);
    Entity* added = data->addEntityAt(Point3{3.0, 4.0, 0.0});
    added->resetLabel();
    Relationship* lens = nullptr;
    for (Relationship* r : data->relationshipList)
        if (r->getCardinality() == 2)
            lens = r;
    data->mergeRelationships({added}, {second, lens}, "", nullptr);
    data->refreshRelationships();
    return data;
}

struct TieCase
{
    const char* name;
    std::unique_ptr<ERData> (*make)();
};

void PrintTo(const TieCase& c, std::ostream* os)
{
    *os << c.name;
}

const TieCase kTieCases[] = {
    {"LatticeInIndexOrder", latticeInIndexOrder},
    {"LatticeSharedSubsets", latticeSharedSubsets},
    {"DecimalLattice", decimalLattice},
    {"SmallLatticeShuffled", smallLatticeShuffled},
    {"LineLayout", lineLayoutSet},
    {"SymmetricPairs", symmetricPairs},
    {"ThreeToARay", threeToARay},
    {"CoincidentPairs", coincidentPairs},
    {"TiedSharedSubset", tiedSharedSubset},
    {"HubOnLattice", hubOnLattice},
    {"LatticeAfterARun", latticeAfterARun},
    {"LatticeAfterEdits", latticeAfterEdits},
};

class SwapJudgingOnTies : public ::testing::TestWithParam<TieCase>
{
protected:
    void SetUp() override
    {
        mainSettings().resetToDefaults();
        resetOptionGlobals();
        g_animateOptimization = false;
    }
    void TearDown() override
    {
        SwapPolygons::smallest = programSmallest;
        setEnergyThreadCount(0);
        mainSettings().stopRequested = false;
    }
    const int programSmallest = SwapPolygons::smallest;
};

// A judged search that strays from the reference can keep swapping for ever: it is stopped one
// evaluation after the reference's last.
void expectSameSearch(const Reference& expected, int referenceEvaluations, bool printsSwaps,
                      const std::function<int()>& search, const std::vector<double>& x)
{
    StoppingHost host;
    host.stopAt = referenceEvaluations + 1;
    log().clear();
    int total = 0;
    {
        HostScope scope(&host);
        total = search();
    }
    mainSettings().stopRequested = false;
    EXPECT_EQ(total, static_cast<int>(expected.kept.size()));
    if (printsSwaps) {
        EXPECT_EQ(printedSwaps(), expected.kept);
    }
    EXPECT_TRUE(x == expected.x);
    EXPECT_EQ(host.evaluationCount, referenceEvaluations);
}

} // namespace

TEST_P(SwapJudgingOnTies, SearchesMatchFullEvaluations)
{
    // The one-set search, and the prime and dual passes of the joint search, judged against the
    // search that evaluates every candidate in full: every judged record, the kept swaps, the
    // final vector, bit for bit; judged candidate by candidate and ahead on several threads, with
    // the program's loops and with a loop for every polygon of four members or more.
    for (int smallest : {programSmallest, 4}) {
        SCOPED_TRACE(smallest);
        SwapPolygons::smallest = smallest;

        auto data = GetParam().make();
        const std::vector<double> start = variablesOf(*data);
        const int n = static_cast<int>(start.size());
        kova::test::RecordingHost referenceHost;
        Reference expected;
        {
            HostScope scope(&referenceHost);
            expected = referenceSearch(*data, start);
        }
        EXPECT_GT(expected.checked, 0);
        EXPECT_FALSE(expected.kept.empty());
        for (unsigned threads : {1u, 4u}) {
            SCOPED_TRACE(threads);
            setEnergyThreadCount(threads);
            std::vector<double> x = start;
            expectSameSearch(expected, referenceHost.evaluationCount, true,
                             [&] { return pairSwapSearch(*data, n, x.data(), false); }, x);
        }

        data->refreshRelationships();
        std::unique_ptr<ERData> dual = kova::bench::linkedDual(*data);
        const std::vector<double> joint = jointVariablesOf(*data, *dual);
        const int m = dual->freeVariableCount();
        kova::test::RecordingHost dualReferenceHost;
        Reference dualExpected;
        {
            HostScope scope(&dualReferenceHost);
            dualExpected = referenceDualSearch(*data, *dual, n, m, joint);
        }
        EXPECT_FALSE(dualExpected.kept.empty());
        for (unsigned threads : {1u, 4u}) {
            SCOPED_TRACE(threads);
            setEnergyThreadCount(threads);
            std::vector<double> x = joint;
            expectSameSearch(dualExpected, dualReferenceHost.evaluationCount, false,
                             [&] { return pairSwapSearchDual(*data, *dual, n, m, x.data(), false); }, x);
        }
        setEnergyThreadCount(0);
    }
}

TEST_P(SwapJudgingOnTies, EstimatesStayWithinTheirBounds)
{
    // Verdicts settled by estimates rest on their bounds: every polygon every candidate touches,
    // of the set and of its dual, estimated against its exact judgement.
    SwapPolygons::smallest = 4;
    auto data = GetParam().make();
    data->refreshRelationships();
    std::unique_ptr<ERData> dual = kova::bench::linkedDual(*data);
    for (ERData* set : {data.get(), dual.get()}) {
        SCOPED_TRACE(set == data.get() ? "prime" : "dual");
        expectEstimatesWithinBounds(*set, 1);
    }
}

namespace {

// A set's kept separation records, polygon by polygon: the pairs it takes part in (the other
// polygon, the count, the penalty's bits) in a fixed order, and the bits of their sum.
struct PolygonRecords
{
    std::vector<std::tuple<int, std::int64_t, std::uint64_t>> pairs;
    std::uint64_t sum = 0;
    bool operator==(const PolygonRecords& o) const { return pairs == o.pairs && sum == o.sum; }
};

std::uint64_t bitsOf(double v)
{
    std::uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

std::vector<PolygonRecords> keptRecordsOf(const SetEnergy& e)
{
    std::vector<PolygonRecords> out(static_cast<std::size_t>(e.plan->polygonCount));
    for (std::size_t p = 0; p < out.size(); ++p) {
        for (std::size_t i = e.pairStart[p]; i < e.pairStart[p + 1]; ++i)
            out[p].pairs.emplace_back(e.pairShares[i].other, e.pairShares[i].count, bitsOf(e.pairShares[i].penalty));
        std::sort(out[p].pairs.begin(), out[p].pairs.end());
        out[p].sum = bitsOf(e.pairSums[p].value());
    }
    return out;
}

// A judge keeps each polygon's separation records, and their sum, from swap to kept swap: those
// of the polygons a kept swap moves are made anew, their partners' replaced. After swaps kept one
// after another, in the set alone and in its dual beside it, the kept records are those a fresh
// evaluation of the vector keeps, each polygon's sums to twice PS with the others' (every pair
// under both its polygons), the record is a full evaluation's, and so is every candidate judged
// after them in the reverse of the pass's order (after other candidates' lists). With the
// polygons' sharers kept, and found anew at every judgement.
void expectKeptRecordsFollowKeptSwaps(ERData& data, std::size_t judgedAfter = 300)
{
    data.refreshRelationships();
    std::unique_ptr<ERData> dual = kova::bench::linkedDual(data);
    const int n = data.freeVariableCount(), m = dual->freeVariableCount();
    const std::size_t keptSharers = SwapJudge::mostSharers;
    for (std::size_t sharers : {keptSharers, std::size_t(0)})
        for (bool dualSide : {false, true}) {
            SCOPED_TRACE(std::string(dualSide ? "dual beside the prime" : "prime alone") +
                         (sharers ? ", sharers kept" : ", sharers found anew"));
            SwapJudge::mostSharers = sharers;
            std::vector<double> x = jointVariablesOf(data, *dual);
            ERData& set = dualSide ? *dual : data;
            const int count = dualSide ? m : n;
            double* values = x.data() + (dualSide ? n : 0);
            const EnergyPlanScope plans(data, *dual);
            SwapSide prime(data, n, x.data());
            SwapSide other(*dual, m, x.data() + n);
            SwapSide& judged = dualSide ? other : prime;
            SwapJudge judge(judged, dualSide ? &prime : nullptr, !dualSide);
            auto full = [&](const std::vector<double>& v) {
                return dualSide ? evalDualEnergy(data, *dual, n, m, v.data(), nullptr, true)
                                : evalEnergy(data, n, v.data(), nullptr, true);
            };
            EXPECT_TRUE(sameRecord(judge.rebase(), full(x)));
            ASSERT_TRUE(judge.local());

            std::vector<Pair> candidates;
            for (const Relationship* r : set.relationshipList)
                for (const Pair& ab : candidatesOf(set, *r, count, values))
                    candidates.push_back(ab);
            ASSERT_FALSE(candidates.empty());
            const std::vector<int> fixed = set.sortedFixedVariables();
            const std::size_t stride = std::max<std::size_t>(1, candidates.size() / 12);
            const int cardinality = std::max(prime.plan->maxCardinality, other.plan->maxCardinality);
            const EvaluationSettings settings = EvaluationSettings::current(true, dualSide, cardinality);
            for (std::size_t k = 0; k < candidates.size(); k += stride) {
                const auto [a, b] = candidates[k];
                SCOPED_TRACE(std::to_string(a) + ", " + std::to_string(b));
                Places p;
                ASSERT_TRUE(swapPlaces(a, b, count, fixed, p));
                swapAt(values, p);
                EXPECT_TRUE(sameRecord(judge.rebaseAfterSwap(a, b), full(x)));
                ASSERT_TRUE(judge.local());
                SetEnergy fresh;
                fresh.evaluate(*judged.plan, values, settings, false, true);
                EXPECT_TRUE(keptRecordsOf(judged.energy) == keptRecordsOf(fresh));
                ExactSum all;
                for (const ExactSum& sum : judged.energy.pairSums)
                    all.merge(sum);
                EXPECT_EQ(all.value(), 2.0 * fresh.PS());
            }

            const std::size_t every = std::max<std::size_t>(1, candidates.size() / judgedAfter);
            for (std::size_t k = candidates.size(); k-- > 0;) {
                if (k % every != 0)
                    continue;
                const auto [a, b] = candidates[k];
                Places p;
                ASSERT_TRUE(swapPlaces(a, b, count, fixed, p));
                std::vector<double> swapped = x;
                swapAt(swapped.data() + (dualSide ? n : 0), p);
                EXPECT_TRUE(sameRecord(judge.candidate(a, b), full(swapped))) << a << ", " << b;
            }
        }
    SwapJudge::mostSharers = keptSharers;
}

} // namespace

TEST_P(SwapJudgingOnTies, KeptRecordsFollowEveryKeptSwap)
{
    auto data = GetParam().make();
    expectKeptRecordsFollowKeptSwaps(*data);
}

TEST_F(SwapJudging, KeptRecordsFollowEveryKeptSwapAmongManyEntities)
{
    // Over 256 entities, the pairs sharing one find it without the entity masks, among polygons
    // that share with many (a set shaped like gene mutations and its dual) and with few.
    for (auto make : {+[] { return kova::bench::mutationSet(60, 260); }, +[] { return kova::bench::randomHypergraph(300, 100); }}) {
        auto data = make();
        expectKeptRecordsFollowKeptSwaps(*data, 30);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, SwapJudgingOnTies, ::testing::ValuesIn(kTieCases),
                         [](const ::testing::TestParamInfo<TieCase>& info) { return std::string(info.param.name); });

TEST_F(SwapJudging, SearchesKeepTheSameSwapsOnAnyNumberOfThreads)
{
    // Several threads judge candidates ahead in batches and begin none after one the pass keeps:
    // how many are judged ahead and which are thrown away depend on the threads and their timing,
    // the search does not. On one thread (candidate by candidate) and on several, the one-set
    // and the joint search keep the same swaps, end at the same vector after as many
    // evaluations, and leave the same record; the sets keep swaps often, so that many batches
    // meet a kept swap.
    struct Case
    {
        const char* name;
        std::unique_ptr<ERData> (*make)();
    };
    const Case cases[] = {{"shuffled grid", shuffledGrid}, {"coincident pairs", coincidentPairs},
                          {"lattice after a run", latticeAfterARun}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto data = c.make();
        data->refreshRelationships();
        std::unique_ptr<ERData> dual = kova::bench::linkedDual(*data);
        const int n = data->freeVariableCount(), m = dual->freeVariableCount();
        for (bool joint : {false, true}) {
            SCOPED_TRACE(joint ? "joint" : "one set");
            struct Outcome
            {
                std::vector<double> x;
                int kept = 0;
                int evaluations = 0;
                EnergyTerms record;
            };
            auto search = [&](unsigned threads) {
                setEnergyThreadCount(threads);
                Outcome o;
                o.x = joint ? jointVariablesOf(*data, *dual) : variablesOf(*data);
                kova::test::RecordingHost host;
                HostScope scope(&host);
                o.kept = joint ? pairSwapSearchDual(*data, *dual, n, m, o.x.data(), false)
                               : pairSwapSearch(*data, n, o.x.data(), false);
                o.evaluations = host.evaluationCount;
                o.record = g_lastSwapEnergyTerms;
                return o;
            };
            const Outcome one = search(1);
            EXPECT_GT(one.kept, 3);
            for (unsigned threads : {2u, 3u, 8u}) {
                SCOPED_TRACE(threads);
                const Outcome several = search(threads);
                EXPECT_EQ(several.kept, one.kept);
                EXPECT_TRUE(several.x == one.x);
                EXPECT_EQ(several.evaluations, one.evaluations);
                EXPECT_TRUE(sameRecord(several.record, one.record));
            }
        }
    }
    setEnergyThreadCount(0);
}

// Memory running out at each allocation in turn (through the C library's functions, the thread's
// registrations included) as a judge of a set shaped like films by genre judges candidates, on a
// new thread each time: one that never judged, and one that judged a smaller set before (what it
// keeps for judging grows). Nothing but std::bad_alloc ends the judging, and a new judge on that
// thread judges as a fresh program's judge does, to the last bit, a candidate alone and in a
// batch.
TEST_F(SwapJudging, AJudgeAfterOneThatMemoryEndedOnItsThreadJudgesAsAFreshProgramsJudge)
{
    setEnergyThreadCount(1);
    auto films = kova::bench::genreSet(300, 17);
    auto fewer = kova::bench::genreSet(40, 5);
    const std::vector<std::pair<int, int>> pairs{{0, 1}, {17, 32}};
    // The sets' plans are made once: the judges share them.
    const EnergyPlanScope plans(*films), smallPlans(*fewer);
    // A judge's records of a set: its rebase, then each pair judged alone and in a batch. With
    // a failing allocation (from 1; 0 none) counted from the rebase on, whether it came.
    auto judged = [&](ERData& data, long failing, bool& failed) {
        const std::vector<double> x = variablesOf(data);
        const int n = static_cast<int>(x.size());
        SwapSide side(data, n, x.data());
        SwapJudge judge(side, nullptr, true);
        std::vector<EnergyTerms> records{judge.rebase()};
        std::optional<kova::test::FailingAllocation> failure;
        if (failing > 0)
            failure.emplace(failing, kova::test::Counted::TestThread, kova::test::Outage::Once,
                            kova::test::Through::CLibrary);
        try {
            for (const auto& [a, b] : pairs)
                records.push_back(judge.candidate(a, b));
            std::vector<SwapJudge::Judged> together;
            std::vector<char> made;
            judge.judgeAll(pairs, together, made, [](const SwapJudge::Judged&) { return 0; },
                           [](const SwapJudge::Judged&) { return false; });
            for (const SwapJudge::Judged& j : together)
                records.push_back(j.terms);
        } catch (const std::bad_alloc&) {
        }
        failed = failure && failure->failed();
        return records;
    };
    bool none = false;
    const std::vector<EnergyTerms> fresh = judged(*films, 0, none);
    const std::vector<double> x = variablesOf(*films);
    ASSERT_TRUE(sameRecord(fresh[0], evalEnergy(*films, static_cast<int>(x.size()), x.data(), nullptr, true)));
    for (bool judgedBefore : {false, true}) {
        SCOPED_TRACE(judgedBefore ? "on a thread that judged a smaller set" : "on a thread that never judged");
        long failures = 0;
        for (long k = 1; k < 100000; ++k) {
            bool failed = false;
            std::vector<EnergyTerms> next;
            std::thread([&] {
                if (judgedBefore)
                    judged(*fewer, 0, none);
                judged(*films, k, failed);
                next = judged(*films, 0, none);
            }).join();
            SCOPED_TRACE("allocation " + std::to_string(k));
            ASSERT_EQ(next.size(), fresh.size());
            for (std::size_t r = 0; r < fresh.size(); ++r)
                EXPECT_TRUE(sameRecord(next[r], fresh[r])) << "record " << r;
            if (!failed || HasFailure())
                break;
            ++failures;
        }
        EXPECT_GT(failures, 0);
    }
    setEnergyThreadCount(0);
}

namespace {

// Every polygon the candidates of the set at x touch (every third candidate), judged exactly and
// estimated by `kept` and by polygons made from nothing at x with settings s: the same, bit for bit.
void expectPolygonsAsMadeFresh(ERData& set, const std::vector<double>& x, const EvaluationSettings& s,
                               const SwapPolygons& kept)
{
    const int n = static_cast<int>(x.size());
    const std::shared_ptr<const EnergyPlan> plan = energyPlanOf(set);
    SetEnergy energy;
    energy.evaluate(*plan, x.data(), s, false, true);
    SwapPolygons fresh;
    fresh.reset(*plan, energy, s);
    for (int p = 0; p < plan->polygonCount; ++p)
        fresh.prepare(p);
    SwapPolygons::Scratch scratch;
    auto bitsOfResult = [](bool made, double ar, double ld, double to, double sx, double sy, const RelationshipSizes& r) {
        return std::vector<std::uint64_t>{made,        bitsOf(ar),   bitsOf(ld),   bitsOf(to),      bitsOf(sx),
                                          bitsOf(sy),  bitsOf(r.cx), bitsOf(r.cy), bitsOf(r.L),     bitsOf(r.R),
                                          bitsOf(r.reach), static_cast<std::uint64_t>(r.n)};
    };
    int seen = 0, compared = 0;
    for (const Relationship* r : set.relationshipList)
        for (const Pair& ab : candidatesOf(set, *r, n, x.data())) {
            if (seen++ % 3 != 0)
                continue;
            const auto [a, b] = ab;
            const std::size_t sa = static_cast<std::size_t>(a), sb = static_cast<std::size_t>(b);
            const double ax = energy.ex[sb], ay = energy.ey[sb], bx = energy.ex[sa], by = energy.ey[sa];
            for (int p = 0; p < plan->polygonCount; ++p) {
                const int* m = plan->membersOf(p);
                const int count = plan->memberCount(p);
                const int holds =
                    (std::binary_search(m, m + count, a) ? 1 : 0) | (std::binary_search(m, m + count, b) ? 2 : 0);
                if (holds == 0)
                    continue;
                const std::string where = std::to_string(a) + ", " + std::to_string(b) + " polygon " + std::to_string(p);
                SwapPolygons::Result one, other;
                const bool judged = kept.judge(p, a, b, holds, ax, ay, bx, by, scratch, one);
                const bool judgedFresh = fresh.judge(p, a, b, holds, ax, ay, bx, by, scratch, other);
                ASSERT_EQ(bitsOfResult(judged, one.ar, one.ld, one.to, one.sumX, one.sumY, one.sizes),
                          bitsOfResult(judgedFresh, other.ar, other.ld, other.to, other.sumX, other.sumY, other.sizes))
                    << where;
                SwapPolygons::Estimate e, f;
                const bool estimated = kept.estimate(p, a, b, holds, ax, ay, bx, by, scratch, e);
                const bool estimatedFresh = fresh.estimate(p, a, b, holds, ax, ay, bx, by, scratch, f);
                ASSERT_EQ(bitsOfResult(estimated, e.ar, e.ld, e.to, e.sumX, e.sumY, e.sizes),
                          bitsOfResult(estimatedFresh, f.ar, f.ld, f.to, f.sumX, f.sumY, f.sizes))
                    << where;
                ASSERT_EQ(bitsOfResult(estimated, e.arBound, e.ldBound, e.toBound, e.sumsBound, 0.0, {}),
                          bitsOfResult(estimatedFresh, f.arBound, f.ldBound, f.toBound, f.sumsBound, 0.0, {}))
                    << where;
                compared += judged ? 1 : 0;
            }
        }
    EXPECT_GT(compared, 100);
}

} // namespace

TEST_F(SwapJudging, PolygonsMadeAnewAfterSwapsOrNewSettingsAreThoseMadeFromNothing)
{
    // After a kept swap the polygons holding either entity are made anew in parts on the team,
    // each keeping the sub-polygons of its groups whose members stayed in place; after the
    // settings change (a person at the window) every polygon is. Large shared sets give groups
    // of many members, some kept across a swap and some not; a threshold that floors many edges
    // changes every sub-polygon built from the same points.
    auto data = largeSharedSets(false);
    std::vector<double> x = variablesOf(*data);
    const int n = static_cast<int>(x.size());
    const EnergyPlanScope plans(*data);
    const std::shared_ptr<const EnergyPlan> plan = energyPlanOf(*data);
    EvaluationSettings settings = EvaluationSettings::current(true, false, plan->maxCardinality);
    ASSERT_TRUE(settings.withTO);
    SetEnergy energy;
    energy.evaluate(*plan, x.data(), settings, false, true);
    SwapPolygons kept;
    kept.reset(*plan, energy, settings);
    for (int p = 0; p < plan->polygonCount; ++p)
        kept.prepare(p);
    setEnergyThreadCount(4);
    // Swaps within one large polygon, within another, and across the two.
    std::vector<const Relationship*> large;
    for (const Relationship* r : data->relationshipList)
        if (r->getCardinality() >= 100)
            large.push_back(r);
    ASSERT_GE(large.size(), 2u);
    const std::vector<Pair> one = candidatesOf(*data, *large[0], n, x.data());
    const std::vector<Pair> two = candidatesOf(*data, *large[1], n, x.data());
    ASSERT_GT(one.size(), 100u);
    ASSERT_GT(two.size(), 100u);
    const std::vector<Pair> swaps = {one[5], two[two.size() / 2], {one[40].first, two[3].second}};
    const std::vector<int> fixed = data->sortedFixedVariables();
    for (const auto& [a, b] : swaps) {
        SCOPED_TRACE(std::to_string(a) + ", " + std::to_string(b));
        Places places;
        ASSERT_TRUE(swapPlaces(a, b, n, fixed, places));
        swapAt(x.data(), places);
        energy.evaluate(*plan, x.data(), settings, false, true);
        kept.forgetAround(a);
        kept.forgetAround(b);
        std::vector<int> moved;
        for (int p = 0; p < plan->polygonCount; ++p)
            if (!kept.prepared(p))
                moved.push_back(p);
        ASSERT_FALSE(moved.empty());
        kept.prepareAll(moved);
        expectPolygonsAsMadeFresh(*data, x, settings, kept);
    }
    EvaluationSettings floored = settings;
    floored.threshold = 0.3;
    energy.evaluate(*plan, x.data(), floored, false, true);
    kept.reset(*plan, energy, floored);
    for (int p = 0; p < plan->polygonCount; ++p)
        kept.prepare(p);
    expectPolygonsAsMadeFresh(*data, x, floored, kept);
    setEnergyThreadCount(0);
}
