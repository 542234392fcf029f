#include "DataFixtures.h"
#include "EnergyFixtures.h"
#include "TestSupport.h"

#include "elements/Entity.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"
#include "optimization/EnergyEvaluation.h"
#include "optimization/OptimizationVariables.h"
#include "optimization/PairSwap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using kova::test::log;
using kova::test::makeData;
using kova::test::makeSquareGrid;
using kova::test::positionsOf;
using kova::test::centresFollowPositions;
using kova::test::HostScope;
using kova::test::RecordingHost;
using kova::test::samePositions;
using kova::test::variablesOf;

namespace {

// Two unit squares: 0 1 2 3 and 0 2 4 5, with 4 and 5 to the right of the first square. The
// shared entities 0 and 2 sit on opposite corners of the first square; exchanging 0 and 1 makes
// them its right side and both squares regular.
std::unique_ptr<ERData> twoSquares()
{
    return makeData({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 1}, {2, 0}}, {{0, 1, 2, 3}, {0, 2, 4, 5}});
}

} // namespace

TEST(PairSwap, SharedEntitiesOnOppositeCornersAreFixedByOneSwap)
{
    auto data = twoSquares();
    const std::vector<Point3> before = positionsOf(*data);
    EXPECT_EQ(pairSwapOptimize(data.get()), 1);
    EXPECT_TRUE(log().contains("swap 0, 1"));
    EXPECT_EQ(log().lines.back().text, "Swap 1 pairs");
    EXPECT_EQ(data->entityList[0]->getLoc().x, before[1].x);
    EXPECT_EQ(data->entityList[1]->getLoc().x, before[0].x);
    EXPECT_EQ(data->entityList[2]->getLoc().x, before[2].x);

    // The record describes the final layout: two regular squares side by side.
    auto reference = makeSquareGrid(2, 1);
    const std::vector<double> x = variablesOf(*reference);
    const EnergyTerms regular = evalEnergy(*reference, static_cast<int>(x.size()), x.data(), nullptr, true);
    EXPECT_NEAR(g_lastSwapEnergyTerms.Energy, regular.Energy, 1e-12);
    EXPECT_EQ(g_swapPrimeData, nullptr);
    // Shapes follow: the first square's centre is still its own centroid.
    EXPECT_NEAR(data->relationshipList[1]->getCenter().x, 1.5, 1e-12);
}

TEST(PairSwap, CandidatesLeaveOutFixedMembersAndLonePairs)
{
    // A regular square: no swap helps, so the evaluations count the candidates (one energy of
    // the pass, one per candidate, one of the final vector). Monogons give the corners a second
    // relationship; without them every corner belongs to the square alone.
    const std::vector<Point3> square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const std::vector<std::vector<int>> withMonogons = {{0, 1, 2, 3}, {0}, {1}, {2}, {3}};
    struct Case
    {
        const char* name;
        std::vector<std::vector<int>> relationships;
        std::vector<int> fixed;
        int evaluations;
    };
    const Case cases[] = {
        {"every pair", withMonogons, {}, 1 + 6 + 1},
        {"corner 0 fixed", withMonogons, {0, 1}, 1 + 3 + 1},
        {"corners alone in the square", {{0, 1, 2, 3}}, {}, 1 + 0 + 1},
        {"digons of lone entities", {{0, 1}, {2, 3}}, {}, 1 + 0 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log().clear();
        host().evaluationCount = 0;
        auto data = makeData(square, c.relationships);
        data->fixedVariables = c.fixed;
        EXPECT_EQ(pairSwapOptimize(data.get()), 0);
        EXPECT_EQ(host().evaluationCount, c.evaluations);
        EXPECT_EQ(log().lines.back().text, "Swap 0 pairs");
    }
}

TEST(PairSwap, TheJudgedEnergyFollowsTheSwapEnergyType)
{
    struct Case
    {
        int swapType;
        int toType;
        int kept;
    };
    const Case cases[] = {
        {ReorderWithTotalEnergy, UseConTO_ARSubTO, 1},
        {ReorderWithOnlyGeometry, UseConTO_ARSubTO, 1},
        {ReorderWithOnlyTO, UseConTO_ARSubTO, 1},
        // TO not evaluated: every candidate scores 0.
        {ReorderWithOnlyTO, UseARSubTO, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("swap type " + std::to_string(c.swapType) + ", TO type " + std::to_string(c.toType));
        g_swapEnergyType = c.swapType;
        g_toType = c.toType;
        auto data = twoSquares();
        EXPECT_EQ(pairSwapOptimize(data.get()), c.kept);
    }

    // The current TO whatever the type judges by.
    g_swapEnergyType = ReorderWithOnlyGeometry;
    g_toType = UseConTO_ARSubTO;
    auto data = twoSquares();
    const std::vector<double> x = variablesOf(*data);
    const double to = evalEnergy(*data, static_cast<int>(x.size()), x.data(), nullptr, true).TO;
    EXPECT_GT(to, 0.0);
    EXPECT_EQ(currentTOEnergy(data.get()), to);
    EXPECT_EQ(currentTOEnergy(nullptr), 0.0);
}

TEST(PairSwap, StopRequestEndsTheSearchAfterTheCurrentCandidate)
{
    // Without a stop the search keeps several swaps.
    auto grid = makeSquareGrid(2, 2);
    auto scramble = [](ERData& data) {
        const Point3 a = data.entityList[4]->getLoc();
        data.entityList[4]->setLoc(data.entityList[0]->getLoc());
        data.entityList[0]->setLoc(a);
        const Point3 b = data.entityList[5]->getLoc();
        data.entityList[5]->setLoc(data.entityList[7]->getLoc());
        data.entityList[7]->setLoc(b);
    };
    scramble(*grid);
    const int unstopped = pairSwapOptimize(grid.get());
    ASSERT_GT(unstopped, 1);

    // Every candidate is 50 ms of work, so the events run after each one; the stop arrives at
    // the events after the first kept swap. That swap stays and is written back, and the search
    // evaluates only the record of its end after the stop.
    auto stopped = makeSquareGrid(2, 2);
    scramble(*stopped);
    const std::vector<Point3> start = positionsOf(*stopped);
    struct StopAfterAKeptSwap : RecordingHost
    {
        void processEvents() override
        {
            RecordingHost::processEvents();
            if (iterations > 0 && !mainSettings().stopRequested) {
                mainSettings().stopRequested = true;
                evaluationsAtStop = evaluationCount;
            }
        }
        int evaluationsAtStop = -1;
    } host;
    host.evaluationMs = 50.0;
    HostScope scope(&host);
    EXPECT_EQ(pairSwapOptimize(stopped.get()), 1);
    ASSERT_GT(host.evaluationsAtStop, 0);
    EXPECT_EQ(host.evaluationCount, host.evaluationsAtStop + 1);
    EXPECT_EQ(host.refreshes, 1);
    EXPECT_FALSE(samePositions(positionsOf(*stopped), start));
    EXPECT_FALSE(samePositions(positionsOf(*stopped), positionsOf(*makeSquareGrid(2, 2))));
}

TEST(PairSwap, DualSearchSwapsPrimeThenDualAndWritesBothBack)
{
    auto prime = twoSquares();
    std::unique_ptr<ERData> dual(prime->buildDualData());
    const std::vector<Point3> primeBefore = positionsOf(*prime);
    const int kept = pairSwapOptimizeDual(prime.get(), dual.get());
    EXPECT_GE(kept, 1);
    EXPECT_EQ(log().lines.back().text, "Swap " + std::to_string(kept) + " pairs");
    EXPECT_FALSE(samePositions(positionsOf(*prime), primeBefore));
    EXPECT_EQ(g_swapPrimeData, nullptr);
    EXPECT_EQ(g_swapDualData, nullptr);

    // The record describes the written-back pair of layouts.
    std::vector<double> x = variablesOf(*prime);
    for (const Entity* e : dual->entityList) {
        x.push_back(e->x);
        x.push_back(e->y);
    }
    const int n = prime->freeVariableCount();
    const int m = 2 * dual->entityCount();
    EXPECT_EQ(evalDualEnergy(*prime, *dual, n, m, x.data(), nullptr, true).Energy, g_lastSwapEnergyTerms.Energy);

    // A NaN anywhere refuses the search and leaves the vector alone.
    std::vector<double> y = x;
    y[n + 1] = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> copy = y;
    EXPECT_EQ(pairSwapSearchDual(*prime, *dual, n, m, y.data(), false), 0);
    EXPECT_EQ(log().lines.back().text, "[ERROR!][NOTE]nan x value");
    for (std::size_t i = 0; i < y.size(); ++i)
        EXPECT_TRUE(y[i] == copy[i] || (std::isnan(y[i]) && std::isnan(copy[i])));
}

TEST(PairSwap, MissingDataIsReportedAndNothingChanges)
{
    ERData empty;
    EXPECT_EQ(pairSwapOptimize(&empty), 0);
    EXPECT_EQ(log().lines.back().text, "[ERROR!]No data to optimize");
    EXPECT_EQ(pairSwapOptimize(nullptr), 0);

    auto prime = twoSquares();
    const std::vector<Point3> before = positionsOf(*prime);
    EXPECT_EQ(pairSwapOptimizeDual(prime.get(), &empty), 0);
    EXPECT_EQ(log().lines.back().text, "[ERROR!]No Dual Data to optimize");
    EXPECT_EQ(pairSwapOptimizeDual(prime.get(), nullptr), 0);
    EXPECT_EQ(log().lines.back().text, "[ERROR!]No Dual Data to optimize");
    EXPECT_TRUE(samePositions(positionsOf(*prime), before));

    prime->fixedVariables = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    EXPECT_EQ(pairSwapOptimizeDual(prime.get(), &empty), 0);
    EXPECT_EQ(log().lines.back().text, "[ERROR!]No data to optimize");
}

TEST(PairSwap, SwappedCoordinatesGoByTheFreePlaces)
{
    // Entity 1 fixed: entities 0, 2 and 3 sit at places (0, 1), (2, 3) and (4, 5).
    auto data = makeData({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{0, 1, 2, 3}});
    data->fixedVariables = {3, 2};
    const double x[6] = {10, 11, 12, 13, 14, 15};
    LayoutArray s = swappedCoordinates(*data, 0, 3, 6, x);
    const std::vector<double> expected = {14, 15, 12, 13, 10, 11};
    EXPECT_EQ(std::vector<double>(s.values, s.values + s.size), expected);
    EXPECT_EQ(x[0], 10.0);
    s = swappedCoordinatesFrom(*data, 0, 3, s);
    EXPECT_EQ(std::vector<double>(s.values, s.values + s.size), std::vector<double>(x, x + 6));
    // A fixed entity has no place to trade.
    s = swappedCoordinates(*data, 1, 2, 6, x);
    EXPECT_EQ(std::vector<double>(s.values, s.values + s.size), std::vector<double>(x, x + 6));

    double out[5];
    const double prime[2] = {1, 2};
    const double dual[3] = {3, 4, 5};
    concatenateVariables(out, 2, 3, prime, dual);
    EXPECT_EQ(std::vector<double>(out, out + 5), (std::vector<double>{1, 2, 3, 4, 5}));

    // Order positions follow the vector: with 0 and 3 exchanged 3 takes 0's place.
    const std::vector<double> v = variablesOf(*data);
    const Relationship& r = *data->relationshipList[0];
    Entity* first = entityAtOrderPosition(*data, 6, v.data(), r, 0);
    ASSERT_NE(first, nullptr);
    LayoutArray w = swappedCoordinates(*data, 0, 3, 6, v.data());
    const std::vector<int> order = relationshipOrderFromVariables(*data, r, 6, v.data());
    const std::vector<int> swappedOrder = relationshipOrderFromVariables(*data, r, 6, w.values);
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(first->getIndex(), order[0]);
    EXPECT_EQ(entityAtOrderPosition(*data, 6, w.values, r, 3)->getIndex(), swappedOrder[3]);
    EXPECT_EQ(entityAtOrderPosition(*data, 6, v.data(), r, 4), nullptr);
    EXPECT_EQ(entityAtOrderPosition(*data, 6, v.data(), r, -1), nullptr);
}

TEST(PairSwap, AKeptSwapIsShownOnlyWhenAFrameIsDueOrEveryFrameIsSaved)
{
    // The callbacks let no events through themselves (the search paces them); a swap not shown
    // leaves the data sets as the views last showed them.
    struct Case
    {
        const char* name;
        bool animate;
        bool frameDue;
        bool saveFrames;
        bool shown;
    };
    const Case cases[] = {
        {"frame due", true, true, false, true},
        {"every frame saved", true, false, true, true},
        {"frame not due", true, false, false, false},
        {"no animation", false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_animateOptimization = c.animate;
        mainSettings().autoAdjustViewpoint = true;
        mainSettings().automaticSaveAnimation = c.saveFrames;
        mainSettings().stopRequested = false;
        auto prime = twoSquares();
        prime->refreshRelationships();
        std::unique_ptr<ERData> dual(prime->buildDualData());
        const std::vector<Point3> primeStart = positionsOf(*prime);
        const std::vector<Point3> dualStart = positionsOf(*dual);
        std::vector<double> x = variablesOf(*prime);
        std::swap(x[0], x[2]);
        std::vector<double> xDual(static_cast<std::size_t>(2 * dual->entityCount()), 0.5);
        xDual[0] = 2.0;
        struct FrameDueHost : RecordingHost
        {
            bool due = true;
            bool viewFrameDue() override { return due; }
        } host;
        host.due = c.frameDue;
        HostScope scope(&host);

        EXPECT_TRUE(swapAcceptedCallback(*prime, 0, 1, x.data(), 0.0));
        EXPECT_TRUE(swapAcceptedDualCallback(*prime, *dual, 12, static_cast<int>(xDual.size()), x.data(), xDual.data(),
                                             0, 1, 0.0));
        EXPECT_EQ(host.iterations, 2);
        EXPECT_EQ(host.eventPasses, 0);
        if (c.shown) {
            EXPECT_EQ(prime->entityX(0), 1.0);
            EXPECT_EQ(dual->entityX(0), 2.0);
            EXPECT_TRUE(centresFollowPositions(*prime));
            EXPECT_TRUE(centresFollowPositions(*dual));
            EXPECT_EQ(host.refreshes, 2);
            EXPECT_EQ(host.fits, 3);
        } else {
            EXPECT_TRUE(samePositions(positionsOf(*prime), primeStart));
            EXPECT_TRUE(samePositions(positionsOf(*dual), dualStart));
            EXPECT_EQ(host.refreshes, 0);
            EXPECT_EQ(host.fits, 0);
        }
        const std::vector<HostView> saved = {HostView::Focused, HostView::Prime, HostView::Dual};
        EXPECT_EQ(host.screenshots, c.shown && c.saveFrames ? saved : std::vector<HostView>());

        // The answer reports a stop request.
        mainSettings().stopRequested = true;
        EXPECT_FALSE(swapAcceptedCallback(*prime, 0, 1, x.data(), 0.0));
        EXPECT_FALSE(swapAcceptedDualCallback(*prime, *dual, 12, static_cast<int>(xDual.size()), x.data(),
                                              xDual.data(), 0, 1, 0.0));
    }
}

namespace {

// Keeps what the views were given at every repaint of an animated run, and counts the frames
// whose relationship centres are not those of the positions shown.
class FrameHost : public Host
{
public:
    FrameHost(const ERData& prime, const ERData& dual) : prime_(prime), dual_(dual) {}
    void refreshVisWidgets() override
    {
        primeFrames.push_back(positionsOf(prime_));
        dualFrames.push_back(positionsOf(dual_));
        if (!centresFollowPositions(prime_) || !centresFollowPositions(dual_))
            ++framesWithCentresBehind;
    }
    std::vector<std::vector<Point3>> primeFrames;
    std::vector<std::vector<Point3>> dualFrames;
    int framesWithCentresBehind = 0;

private:
    const ERData& prime_;
    const ERData& dual_;
};

} // namespace

TEST(PairSwap, AnimatedDualSearchShowsEveryKeptSwapOnBothSets)
{
    // The search keeps its own copies of the prime and the dual part for the views and for the
    // candidates' orders; each must follow every kept swap of its side. With every frame due,
    // each kept swap is shown, the centres of both sets with it.
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<ERData>()> make;
        bool exchangeDualPair; // give the dual passes a swap to find
    };
    const Case cases[] = {{"prime passes keep a swap", twoSquares, false},
                          {"dual passes keep a swap", [] { return makeSquareGrid(3, 3, 0.1); }, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto prime = c.make();
        prime->refreshRelationships();
        prime->computeBoundingBox(false, true);
        std::unique_ptr<ERData> dual(prime->buildDualData());
        if (c.exchangeDualPair) {
            for (const Relationship* r : dual->relationshipList)
                if (r->getCardinality() >= 4) {
                    Entity* a = r->entityList()[0];
                    Entity* b = r->entityList()[2];
                    const Point3 pa = a->getLoc();
                    a->setLoc(b->getLoc());
                    b->setLoc(pa);
                    break;
                }
            dual->refreshRelationships();
        }
        g_animateOptimization = true;
        FrameHost host(*prime, *dual);
        int kept = 0;
        {
            HostScope scope(&host);
            kept = pairSwapOptimizeDual(prime.get(), dual.get());
        }
        ASSERT_GE(kept, 1);
        ASSERT_EQ(host.primeFrames.size(), static_cast<std::size_t>(kept));
        EXPECT_EQ(host.framesWithCentresBehind, 0);
        // The last kept swap's frame shows the layouts the search wrote back.
        EXPECT_TRUE(samePositions(host.primeFrames.back(), positionsOf(*prime)));
        EXPECT_TRUE(samePositions(host.dualFrames.back(), positionsOf(*dual)));
    }
}
