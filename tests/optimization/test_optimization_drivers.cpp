#include "DataFixtures.h"
#include "DataInvariants.h"
#include "EnergyFixtures.h"
#include "FailingAllocation.h"
#include "TestSupport.h"
#include "bench/support/GeneratedData.h"

#include "elements/Entity.h"
#include "elements/Random.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "elements/ThreadWorkspaces.h"
#include "erdata/ERData.h"
#include "optimization/EnergyThreads.h"
#include "optimization/EnergyEvaluation.h"
#include "optimization/MonogonEnergy.h"
#include "optimization/OptimizationDrivers.h"
#include "optimization/OptimizationVariables.h"
#include "optimization/OrderTerms.h"
#include "optimization/PairSwap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using kova::test::centresFollowPositions;
using kova::test::log;
using kova::test::makeData;
using kova::test::makeMixedData;
using kova::test::makeSquareGrid;
using kova::test::positionsOf;
using kova::test::RecordingHost;
using kova::test::sameRecord;
using kova::test::samePositions;
using kova::test::jointVariablesOf;
using kova::test::variablesOf;

namespace {

const double kInf = std::numeric_limits<double>::infinity();

bool allFinite(const std::vector<Point3>& p)
{
    for (const Point3& q : p)
        if (!std::isfinite(q.x) || !std::isfinite(q.y))
            return false;
    return true;
}

// The record of the set's layout as an evaluation callback of a run gives it.
EnergyTerms freshRecord(ERData& data, bool includeTO = true)
{
    const std::vector<double> x = variablesOf(data);
    return evalEnergy(data, static_cast<int>(x.size()), x.data(), nullptr, includeTO);
}

// The same for a prime set with its dual, when there is one: the dual's free variables follow
// the prime's.
EnergyTerms freshRecord(ERData& prime, ERData* dual, bool includeTO = true)
{
    if (!dual)
        return freshRecord(prime, includeTO);
    const std::vector<double> x = jointVariablesOf(prime, *dual);
    const int n = prime.freeVariableCount();
    return evalDualEnergy(prime, *dual, n, static_cast<int>(x.size()) - n, x.data(), nullptr, includeTO);
}

double freshEnergy(ERData& data)
{
    return freshRecord(data).Energy;
}

bool logHas(const std::string& fragment)
{
    return log().contains(fragment);
}

int fixVertices(ERData& data, const std::vector<int>& vertices)
{
    for (int v : vertices) {
        data.fixedVariables.push_back(2 * v);
        data.fixedVariables.push_back(2 * v + 1);
    }
    return data.freeVariableCount();
}

// A 2 x 2 grid of squares whose centre entity (4) and the middle of its lower side (1) have
// exchanged places: the minimiser alone ends in a tangle that one swap undoes.
std::unique_ptr<ERData> tangledGrid()
{
    auto grid = makeSquareGrid(2, 2, 0.1);
    const Point3 a = grid->entityList[4]->getLoc();
    grid->entityList[4]->setLoc(grid->entityList[1]->getLoc());
    grid->entityList[1]->setLoc(a);
    return grid;
}

// The mixed set with its shapes; its two monogons on one entity start apart (on top of each
// other their energy is infinite).
std::unique_ptr<ERData> monogonData()
{
    auto data = makeMixedData();
    data->relationshipList[6]->setMonogonRotation(0.3);
    data->relationshipList[7]->setMonogonRotation(2.5);
    data->refreshRelationships();
    return data;
}

// Entities a and b; ten monogons on a, read without a rotation, so their loops lie on one
// another; a digon a-b; one monogon on b.
std::unique_ptr<ERData> stackedLoops()
{
    std::vector<std::vector<int>> members(10, std::vector<int>{0});
    members.push_back({0, 1});
    members.push_back({1});
    auto data = makeData({{0, 0}, {1, 0}}, members);
    data->refreshRelationships();
    return data;
}

// Shows what the animated runs show (and counts the frames whose relationship centres are not
// those of the positions shown), and can request a stop or spoil an evaluation when a given
// evaluation (counted from 1) starts. It tells the events the swap passes let through
// (paced events) from those of a driver's iteration callbacks, which come right after an
// iteration is reported, and from those of a minimiser run between its evaluations (line-search
// events), and can request a stop at a paced or a line-search event. The views' frames are due
// at every frameEvery-th ask, and a frame costs frameMs of the clock. Its failAtFrame-th frame
// runs out of memory.
class RunHost : public RecordingHost
{
public:
    explicit RunHost(ERData* prime = nullptr, ERData* dual = nullptr) : prime(prime), dual(dual) { installHost(this); }
    ~RunHost() override { installHost(nullptr); }

    void countEnergyEvaluation() override
    {
        // A driver's run starts with g_optIterationCount at 0.
        if (!driverRun && g_optPrimeData) {
            driverRun = true;
            iterationsAtReport = 0;
        }
        RecordingHost::countEnergyEvaluation();
        if (evaluationCount == stopAtEvaluation)
            mainSettings().stopRequested = true;
        if (evaluationCount == spoilAtEvaluation && spoil)
            spoil();
        if (prime && !samePositions(positionsOf(*prime), startPrime))
            movedDuringRun = true;
    }
    void refreshVisWidgets() override
    {
        RecordingHost::refreshVisWidgets();
        nowMs += frameMs;
        if (prime) {
            shownPrime.push_back(positionsOf(*prime));
            shownRotations.push_back(prime->monogonRotationList());
        }
        if (dual)
            shownDual.push_back(positionsOf(*dual));
        if ((prime && !centresFollowPositions(*prime)) || (dual && !centresFollowPositions(*dual)))
            ++framesWithCentresBehind;
        evaluationsAtShow.push_back(evaluationCount);
        if (firstFrameAfterSwaps < 0 && pacedEvents > 0) {
            firstFrameAfterSwaps = static_cast<int>(shownPrime.size()) - 1;
            pacedEventsOfFirstSwaps = pacedEvents;
        }
        // The views run out of memory drawing it, after the layout was noted.
        if (refreshes == failAtFrame)
            throw std::bad_alloc();
    }
    bool viewFrameDue() override { return ++frameAsks % frameEvery == 0; }
    void onOptimizationIteration() override
    {
        RecordingHost::onOptimizationIteration();
        // A swap command's kept swaps let no events through of their own.
        iterationReported = driverRun;
        iterationsAtReport = g_optIterationCount;
    }
    void processEvents() override
    {
        if (std::this_thread::get_id() != guiThread)
            offGuiThread = true;
        // The layouts the window has while its events run are those it was last shown.
        if (prime && !samePositions(positionsOf(*prime), shownPrime.empty() ? startPrime : shownPrime.back()))
            eventsSawUnshownLayout = true;
        if (dual && !samePositions(positionsOf(*dual), shownDual.empty() ? startDual : shownDual.back()))
            eventsSawUnshownLayout = true;
        evaluationsAtEvents.push_back(evaluationCount);
        // A driver adds a minimiser run's iterations to g_optIterationCount when the run ends.
        const bool inMinimiserRun = driverRun && g_optIterationCount == iterationsAtReport;
        if (!iterationReported && inMinimiserRun) {
            ++lineSearchEvents;
            evaluationsAtLineSearchEvent.push_back(evaluationCount);
            framesAtLineSearchEvent.push_back(refreshes);
            if (lineSearchEvents == stopAtLineSearchEvent)
                mainSettings().stopRequested = true;
        } else if (!iterationReported) {
            ++pacedEvents;
            evaluationsAtPacedEvent.push_back(evaluationCount);
            if (pacedEvents == stopAtPacedEvent)
                mainSettings().stopRequested = true;
            if (atPacedEvent)
                atPacedEvent();
        }
        iterationReported = false;
        RecordingHost::processEvents();
    }

    ERData* prime;
    ERData* dual;
    std::vector<Point3> startPrime = prime ? positionsOf(*prime) : std::vector<Point3>();
    std::vector<Point3> startDual = dual ? positionsOf(*dual) : std::vector<Point3>();
    int stopAtEvaluation = -1;
    int spoilAtEvaluation = -1;
    int failAtFrame = -1;
    std::function<void()> spoil;
    bool movedDuringRun = false;
    std::vector<std::vector<Point3>> shownPrime;
    std::vector<std::vector<Point3>> shownDual;
    std::vector<std::vector<double>> shownRotations;
    int framesWithCentresBehind = 0;
    std::vector<int> evaluationsAtShow;
    int stopAtPacedEvent = -1;
    std::function<void()> atPacedEvent;
    int pacedEvents = 0;
    std::vector<int> evaluationsAtPacedEvent;
    // The frame shown after the first swap search (-1 before one) and the paced events until then.
    int firstFrameAfterSwaps = -1;
    int pacedEventsOfFirstSwaps = 0;
    bool offGuiThread = false;
    bool eventsSawUnshownLayout = false;
    int frameEvery = 1;
    int frameAsks = 0;
    double frameMs = 0.0;
    std::vector<int> evaluationsAtEvents;
    int lineSearchEvents = 0;
    int stopAtLineSearchEvent = -1;
    std::vector<int> evaluationsAtLineSearchEvent;
    std::vector<int> framesAtLineSearchEvent;

private:
    std::thread::id guiThread = std::this_thread::get_id();
    bool iterationReported = false;
    bool driverRun = false;
    int iterationsAtReport = 0;
};

// The fewest and the most evaluations between one event pass and the next (the first counted
// from the start), given the evaluation count at each pass.
std::pair<int, int> fewestAndMostBetween(const std::vector<int>& at)
{
    int fewest = at[0];
    int most = at[0];
    for (std::size_t k = 1; k < at.size(); ++k) {
        fewest = std::min(fewest, at[k] - at[k - 1]);
        most = std::max(most, at[k] - at[k - 1]);
    }
    return {fewest, most};
}

// The ways a position evaluation is spoilt: a weight that is not a number, or one that makes the
// energy infinite.
struct Spoiler
{
    const char* name;
    std::function<void()> spoil;
};

const Spoiler kSpoilers[] = {
    {"weight not a number", [] { mainSettings().wAR = std::nan(""); }},
    {"infinite energy", [] { mainSettings().wAR = kInf; }},
};

} // namespace

// --- runs that converge ---------------------------------------------------------------------------

TEST(OptimizationDrivers, TriangleWithTwoFixedVerticesBecomesEquilateral)
{
    auto data = makeData({{0, 0}, {1, 0}, {0.3, 0.4}}, {{0, 1, 2}});
    fixVertices(*data, {0, 1});
    int runs = -1;
    hlbfgsOptimize(runs, data.get());

    EXPECT_NEAR(data->entityX(2), 0.5, 1e-5);
    EXPECT_NEAR(data->entityY(2), std::sqrt(3.0) / 2.0, 1e-5);
    EXPECT_EQ(data->entityX(0), 0.0);
    EXPECT_EQ(data->entityY(1), 0.0);
    // No pair has a free partner: one run and one empty swap pass.
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(logHas("Swap (0)"));
    EXPECT_TRUE(logHas("----Energy After Opt (HLBFGS times 1, iter " + std::to_string(g_optIterationCount) + ")"));
    EXPECT_LT(g_lastEnergyTerms.Energy, 1e-10);
    EXPECT_EQ(g_optPrimeData, nullptr);
}

TEST(OptimizationDrivers, JitteredGridOfSquaresEndsBelowOneMillionth)
{
    auto grid = makeSquareGrid(3, 3, 0.2);
    const double start = freshEnergy(*grid);
    int runs = 0;
    hlbfgsOptimize(runs, grid.get());
    EXPECT_GT(start, 0.1);
    EXPECT_FALSE(g_lastEnergyTerms.failed);
    EXPECT_LT(g_lastEnergyTerms.Energy, 1e-6);
    // The reported record is the written-back layout's.
    EXPECT_NEAR(freshEnergy(*grid), g_lastEnergyTerms.Energy, 1e-15);
    // Shapes follow the positions.
    double cx = 0.0;
    for (int i : grid->relationshipEntityIndices(4))
        cx += grid->entityX(i) / 4.0;
    EXPECT_NEAR(grid->relationshipList[4]->getCenter().x, cx, 1e-12);
}

TEST(OptimizationDrivers, SwapPassesRestartTheMinimiserUntilNoSwapIsKept)
{
    g_optimizeWithReordering = false;
    auto alone = tangledGrid();
    int runs = 0;
    hlbfgsOptimize(runs, alone.get());
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(logHas("Swap ("));
    EXPECT_GT(g_lastEnergyTerms.Energy, 0.1);

    log().clear();
    g_optimizeWithReordering = true;
    auto grid = tangledGrid();
    hlbfgsOptimize(runs, grid.get());
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(logHas("swap 4, 1"));
    EXPECT_TRUE(logHas("Swap (1)"));
    EXPECT_TRUE(logHas("Swap (0)"));
    EXPECT_LT(g_lastEnergyTerms.Energy, 1e-6);
}

// Every vertex fixed: the minimiser would refuse its input and the swap passes find no pair, so
// nothing runs. One line says so (no minimiser line, no settings echo), nothing is evaluated or
// moved, and the record is of nothing, not an earlier run's.
TEST(OptimizationDrivers, EveryVertexFixedIsNoDataToOptimize)
{
    auto grid = makeSquareGrid(1, 1, 0.2);
    EXPECT_EQ(fixVertices(*grid, {0, 1, 2, 3}), 0);
    const std::vector<Point3> before = positionsOf(*grid);
    RunHost host(grid.get());
    g_lastEnergyTerms.Energy = 12345.0;
    int runs = 3;
    EXPECT_EQ(hlbfgsOptimize(runs, grid.get()), RunResult::NothingToRun);
    ASSERT_EQ(log().lines.size(), 1u) << log().dump();
    EXPECT_EQ(log().lines[0].text, "[ERROR!]No data to optimize");
    EXPECT_TRUE(samePositions(positionsOf(*grid), before));
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(g_optIterationCount, 0);
    EXPECT_EQ(host.evaluationCount, 0);
    EXPECT_TRUE(sameRecord(g_lastEnergyTerms, EnergyTerms()));
}

TEST(OptimizationDrivers, DualRunMovesBothSetsAndLowersTheJointEnergy)
{
    auto prime = makeSquareGrid(2, 2, 0.2);
    fixVertices(*prime, {0, 2});
    std::unique_ptr<ERData> dual(prime->buildDualData());
    kovaSrand(3);
    for (Entity* e : dual->entityList)
        e->setLocXYZ(e->x + 0.4 * kovaRand() / KOVA_RAND_MAX, e->y, 0.0);
    const int n = prime->freeVariableCount();
    const int m = 2 * dual->entityCount();
    auto jointEnergy = [&] {
        std::vector<double> x = variablesOf(*prime);
        for (const Entity* e : dual->entityList) {
            x.push_back(e->x);
            x.push_back(e->y);
        }
        return evalDualEnergy(*prime, *dual, n, m, x.data(), nullptr, true).Energy;
    };
    const double start = jointEnergy();
    const std::vector<Point3> primeBefore = positionsOf(*prime);
    const std::vector<Point3> dualBefore = positionsOf(*dual);

    int runs = 0;
    hlbfgsOptimizeDual(runs, prime.get(), dual.get());
    EXPECT_GE(runs, 1);
    EXPECT_FALSE(samePositions(positionsOf(*prime), primeBefore));
    EXPECT_FALSE(samePositions(positionsOf(*dual), dualBefore));
    EXPECT_EQ(prime->entityX(0), primeBefore[0].x);
    EXPECT_LT(jointEnergy(), 0.5 * start);
    EXPECT_NEAR(jointEnergy(), g_lastEnergyTerms.Energy, 1e-12);
    EXPECT_TRUE(logHas("----Energy After Opt (HLBFGS times"));
    EXPECT_EQ(g_optPrimeData, nullptr);
    EXPECT_EQ(g_optDualData, nullptr);
}

namespace {

// A tangled grid with one prime vertex fixed, and its dual with entities off their counterparts'
// centres.
struct JointPair
{
    std::unique_ptr<ERData> prime, dual;
};

JointPair tangledPair()
{
    JointPair p;
    p.prime = tangledGrid();
    fixVertices(*p.prime, {0});
    p.dual = kova::test::jitteredDual(*p.prime);
    p.dual->refreshRelationships();
    return p;
}

// The joint roads of the window: the joint run, Joint Pair Swap and the dual energy report.
struct JointRoad
{
    const char* name;
    std::function<RunResult(ERData&, ERData&)> run;
    // The record the road leaves.
    const EnergyTerms& record;
    // It moves the layout.
    bool moves;
};

const JointRoad kJointRoads[] = {
    {"joint run",
     [](ERData& prime, ERData& dual) {
         int runs = 0;
         return hlbfgsOptimizeDual(runs, &prime, &dual);
     },
     g_lastEnergyTerms, true},
    {"Joint Pair Swap", [](ERData& prime, ERData& dual) { return pairSwapOptimizeDualInStep(&prime, &dual); },
     g_lastSwapEnergyTerms, true},
    {"dual energy",
     [](ERData& prime, ERData& dual) {
         int runs = 0;
         return computeDualEnergy(runs, &prime, &dual);
     },
     g_lastEnergyTerms, false},
};

} // namespace

// Fixed vertices of the dual set, as Fix two Verts leaves them with the dual view focused: the
// dual part of the vector holds the dual set's free coordinates, so the fixed dual vertices stay
// where they are, height included, as the prime set's fixed vertex does (in every frame of an
// animated run too), the rest of both sets is optimised, every value is finite, and the next run
// goes as well. With every dual vertex fixed only the prime set moves.
TEST(OptimizationDrivers, FixedDualVerticesStayWhereTheyAreAndTheRestIsOptimised)
{
    struct Fixing
    {
        const char* name;
        std::vector<int> vertices;
    };
    const Fixing fixings[] = {{"two dual vertices", {1, 2}}, {"every dual vertex", {0, 1, 2, 3}}};
    for (const Fixing& fixing : fixings) {
        for (const JointRoad& road : kJointRoads) {
            for (bool animate : {true, false}) {
                SCOPED_TRACE(std::string(fixing.name) + ", " + road.name + (animate ? ", animated" : ", silent"));
                log().clear();
                g_animateOptimization = animate;
                JointPair pair = tangledPair();
                ERData& prime = *pair.prime;
                ERData& dual = *pair.dual;
                RunHost host(&prime, &dual);
                ASSERT_EQ(dual.entityCount(), 4);
                fixVertices(dual, fixing.vertices);
                // Fixed vertices have a height of their own, which they keep.
                prime.entityList[0]->z = 0.25;
                for (int v : fixing.vertices)
                    dual.entityList[std::size_t(v)]->z = 0.5;
                const bool everyDualVertex = dual.freeVariableCount() == 0;
                const std::vector<Point3> primeBefore = positionsOf(prime);
                const std::vector<Point3> dualBefore = positionsOf(dual);
                const double start = freshRecord(prime, &dual).Energy;

                EXPECT_EQ(road.run(prime, dual), RunResult::Ran);
                EXPECT_EQ(log().errorLines(), 0) << log().dump();
                const std::vector<Point3> primeAfter = positionsOf(prime);
                const std::vector<Point3> dualAfter = positionsOf(dual);
                EXPECT_TRUE(allFinite(primeAfter));
                EXPECT_TRUE(allFinite(dualAfter));
                EXPECT_EQ(host.shownDual.empty(), !(animate && road.moves));
                host.shownDual.push_back(dualAfter);
                for (const std::vector<Point3>& shown : host.shownDual) {
                    EXPECT_TRUE(allFinite(shown));
                    for (int v : fixing.vertices) {
                        EXPECT_EQ(shown[std::size_t(v)].x, dualBefore[std::size_t(v)].x) << v;
                        EXPECT_EQ(shown[std::size_t(v)].y, dualBefore[std::size_t(v)].y) << v;
                        EXPECT_EQ(shown[std::size_t(v)].z, dualBefore[std::size_t(v)].z) << v;
                    }
                }
                host.shownPrime.push_back(primeAfter);
                for (const std::vector<Point3>& shown : host.shownPrime) {
                    EXPECT_EQ(shown[0].x, primeBefore[0].x);
                    EXPECT_EQ(shown[0].y, primeBefore[0].y);
                    EXPECT_EQ(shown[0].z, primeBefore[0].z);
                }
                // The record is finite and that of the layout left.
                EXPECT_FALSE(road.record.failed);
                EXPECT_TRUE(std::isfinite(road.record.Energy));
                EXPECT_TRUE(std::isfinite(road.record.gradientNorm));
                EnergyTerms reported = road.record;
                reported.gradientNorm = 0.0;
                EXPECT_TRUE(sameRecord(reported, freshRecord(prime, &dual)));
                if (road.moves) {
                    EXPECT_FALSE(samePositions(primeAfter, primeBefore));
                    EXPECT_LT(road.record.Energy, start);
                    // The free dual vertices move with the prime ones.
                    if (std::string(road.name) == "joint run") {
                        EXPECT_EQ(samePositions(dualAfter, dualBefore), everyDualVertex);
                    }
                } else {
                    EXPECT_TRUE(samePositions(primeAfter, primeBefore));
                    EXPECT_TRUE(samePositions(dualAfter, dualBefore));
                }
                if (everyDualVertex) {
                    EXPECT_TRUE(samePositions(dualAfter, dualBefore));
                }

                // The next run goes as well.
                log().clear();
                int runs = 0;
                EXPECT_EQ(hlbfgsOptimizeDual(runs, &prime, &dual), RunResult::Ran);
                EXPECT_EQ(log().errorLines(), 0) << log().dump();
                EXPECT_FALSE(g_lastEnergyTerms.failed);
            }
        }
    }
}

// With no dual vertex fixed the joint roads compute what they computed when the dual part of the
// vector held every dual entity's x and y: worked out here from that vector, by the minimiser on
// the joint energy (swap passes off), by the swap search, and by one evaluation.
TEST(OptimizationDrivers, WithNoDualVertexFixedTheJointRoadsComputeAsWithEveryDualCoordinate)
{
    g_optimizeWithReordering = false;
    mainSettings().optimizeIterationMax = 40;
    // The prime set's free variables, then x and y of every dual entity in list order.
    auto everyDualCoordinate = [](const ERData& prime, const ERData& dual) {
        std::vector<double> x = variablesOf(prime);
        for (const Entity* e : dual.entityList) {
            x.push_back(e->x);
            x.push_back(e->y);
        }
        return x;
    };
    struct Expected
    {
        std::vector<double> x;
        EnergyTerms record;
    };
    // What each road computed from that vector.
    const std::function<Expected(ERData&, ERData&)> references[] = {
        [&](ERData& prime, ERData& dual) {
            std::vector<double> x = everyDualCoordinate(prime, dual);
            const int n = prime.freeVariableCount();
            const int m = int(x.size()) - n;
            double parameter[7];
            int info[14];
            hlbfgsParametersFromSettings(parameter, info);
            auto evaluate = [&](int, const double* point, const double*, double* f, double* g) {
                *f = evalDualEnergy(prime, dual, n, m, point, g, true).Energy;
                return HLBFGSEvaluation::Done;
            };
            HLBFGS(n + m, mainSettings().hlbfgsUpdateNum, x.data(), evaluate, nullptr, updateHessianScaling, nullptr,
                   parameter, info);
            return Expected{x, evalDualEnergy(prime, dual, n, m, x.data(), nullptr, true)};
        },
        [&](ERData& prime, ERData& dual) {
            std::vector<double> x = everyDualCoordinate(prime, dual);
            const int n = prime.freeVariableCount();
            pairSwapSearchDual(prime, dual, n, int(x.size()) - n, x.data(), true);
            return Expected{x, g_lastSwapEnergyTerms};
        },
        [&](ERData& prime, ERData& dual) {
            std::vector<double> x = everyDualCoordinate(prime, dual);
            const int n = prime.freeVariableCount();
            std::vector<double> g(x.size());
            Expected e{x, evalDualEnergy(prime, dual, n, int(x.size()) - n, x.data(), g.data(), true)};
            double sum = 0.0;
            for (double v : g)
                sum += v * v;
            e.record.gradientNorm = std::sqrt(sum);
            return e;
        },
    };
    for (std::size_t k = 0; k < std::size(kJointRoads); ++k) {
        const JointRoad& road = kJointRoads[k];
        SCOPED_TRACE(road.name);
        JointPair reference = tangledPair();
        const Expected expected = references[k](*reference.prime, *reference.dual);

        JointPair pair = tangledPair();
        ASSERT_TRUE(pair.dual->fixedVariables.empty());
        EXPECT_EQ(road.run(*pair.prime, *pair.dual), RunResult::Ran);
        EXPECT_EQ(everyDualCoordinate(*pair.prime, *pair.dual), expected.x);
        EXPECT_TRUE(sameRecord(road.record, expected.record));
    }
}

TEST(OptimizationDrivers, MonogonRunTurnsTheLoopsAway)
{
    auto data = monogonData();
    const std::vector<double> before = data->monogonRotationList();
    const int k = static_cast<int>(before.size());
    const double start = monogonEnergy(*data, k, before.data());
    ASSERT_TRUE(std::isfinite(start));
    int runs = 7;
    hlbfgsOptimizeMonogons(runs, data.get(), false);
    const std::vector<double> after = data->monogonRotationList();
    EXPECT_LT(monogonEnergy(*data, k, after.data()), start);
    EXPECT_EQ(runs, 7);
    EXPECT_TRUE(logHas("Max iter:50000, min|G|:0.000001"));
    EXPECT_TRUE(logHas("----Energy After OPT"));
    EXPECT_EQ(g_optPrimeData, nullptr);
}

TEST(OptimizationDrivers, StackedLoopsTakeTheirInitialOrientationsBeforeTheMonogonRun)
{
    auto data = stackedLoops();
    std::vector<double> start = data->monogonRotationList();
    const int k = static_cast<int>(start.size());
    ASSERT_FALSE(std::isfinite(monogonEnergy(*data, k, start.data())));
    EXPECT_EQ(entitiesWithStackedLoops(*data), std::vector<Entity*>{data->entityList[0]});
    // What "Initialize Monogon Orientations" gives the loops on a; b's loop keeps its angle.
    auto initialized = stackedLoops();
    initialized->updateMonogonAnglesAround({initialized->entityList[0]});
    const std::vector<double> given = initialized->monogonRotationList();
    ASSERT_EQ(given.back(), start.back());

    {
        // Stopped at its first evaluation, the run ends where it started.
        RunHost host(data.get());
        host.stopAtEvaluation = 1;
        int runs = 0;
        hlbfgsOptimizeMonogons(runs, data.get(), false);
        EXPECT_EQ(data->monogonRotationList(), given);
    }
    const std::string line = "Monogon loops lay on one another at 1 entity: their orientations are initialized";
    EXPECT_EQ(std::count_if(log().lines.begin(), log().lines.end(), [&](const auto& l) { return l.text == line; }),
              1);

    log().clear();
    mainSettings().stopRequested = false;
    mainSettings().optimizeIterationMax = 200;
    auto full = stackedLoops();
    int runs = 0;
    hlbfgsOptimizeMonogons(runs, full.get(), false);
    EXPECT_EQ(log().errorLines(), 0) << log().dump();
    EXPECT_TRUE(logHas("----Energy After OPT"));
    const std::vector<double> after = full->monogonRotationList();
    EXPECT_TRUE(std::isfinite(monogonEnergy(*full, k, after.data())));
    EXPECT_LT(monogonEnergy(*full, k, after.data()), monogonEnergy(*full, k, given.data()));
    EXPECT_TRUE(entitiesWithStackedLoops(*full).empty());

    // Loops already apart are left to the minimiser alone.
    log().clear();
    auto apart = monogonData();
    hlbfgsOptimizeMonogons(runs, apart.get(), false);
    EXPECT_FALSE(logHas("Monogon loops lay on one another"));
}

TEST(OptimizationDrivers, MonogonRunWhoseEnergyStaysInfiniteIsRefusedUnchanged)
{
    // The loop on e lies on the centre of the digon e-f, and the initial orientation turns it
    // away from the mean of the digon centres, which is e itself: it stays there.
    const double l = g_monogonLength;
    auto data = makeData({{0, 0}, {2 * l, 0}, {-2 * l, 0}}, {{0}, {0, 1}, {0, 2}});
    data->refreshRelationships();
    const std::vector<double> start = data->monogonRotationList();
    ASSERT_FALSE(std::isfinite(monogonEnergy(*data, 1, start.data())));
    RunHost host(data.get());
    int runs = 0;
    hlbfgsOptimizeMonogons(runs, data.get(), false);
    EXPECT_EQ(log().lines.back().text,
              "[ERROR!]Evaluation failed (1): no finite energy and gradient, the last accepted point is kept");
    EXPECT_FALSE(logHas("Monogon loops lay on one another"));
    EXPECT_FALSE(logHas("----Energy After OPT"));
    EXPECT_EQ(data->monogonRotationList(), start);
    EXPECT_EQ(host.evaluationCount, 0);
    EXPECT_EQ(g_optPrimeData, nullptr);
}

// Loops drawn towards dual elements on their own entities, as a dual just built places them: no
// turn changes their energy (its gradient is 0), and the run says so instead of failing its line
// search. With one of them moved off its entity, the loops turn.
TEST(OptimizationDrivers, MonogonLoopsThatNoTurnImprovesAreLeftWithOneLine)
{
    const std::string line = "Nothing to optimize: turning the monogon loops does not lower their energy";
    // A digon a-b with a monogon on each end.
    auto data = makeData({{0, 0}, {1, 0}}, {{0, 1}, {0}, {1}});
    data->refreshRelationships();
    std::unique_ptr<ERData> dual(data->buildDualData());
    const std::vector<double> start = data->monogonRotationList();
    std::vector<double> g(start.size());
    evalMonogonEnergy(*data, int(start.size()), start.data(), g.data(), true);
    ASSERT_EQ(g, std::vector<double>(start.size(), 0.0));

    int runs = 0;
    EXPECT_EQ(hlbfgsOptimizeMonogons(runs, data.get(), true), RunResult::NothingToRun);
    EXPECT_EQ(log().lines.back().text, line);
    EXPECT_EQ(log().errorLines(), 0) << log().dump();
    EXPECT_FALSE(logHas("----Energy After OPT"));
    EXPECT_EQ(data->monogonRotationList(), start);
    EXPECT_EQ(g_optPrimeData, nullptr);

    log().clear();
    dual->entityList[1]->setLocXYZ(dual->entityList[1]->x, dual->entityList[1]->y + 0.2, 0.0);
    EXPECT_EQ(hlbfgsOptimizeMonogons(runs, data.get(), true), RunResult::Ran);
    EXPECT_FALSE(logHas(line));
    EXPECT_EQ(log().errorLines(), 0) << log().dump();
    EXPECT_TRUE(logHas("----Energy After OPT"));
    EXPECT_NE(data->monogonRotationList(), start);
}

// A level start (the gradient 0) may be the least energy or the most: loops at rotation 0 with
// every point they meet on their entity's line, ahead or behind. At the most energy the run turns
// the loop and its energy drops; at the least, and where turning changes nothing, one line says
// there is nothing to turn and no loop moves. A loop no turn changes, beside one at its most,
// stays.
TEST(OptimizationDrivers, ALevelStartIsTurnedOffItsMostEnergyAndLeftAtItsLeast)
{
    const std::string nothing = "Nothing to optimize: turning the monogon loops does not lower their energy";
    struct Case
    {
        const char* name;
        std::vector<Point3> entities;
        std::vector<std::vector<int>> relationships;
        // Towards the dual, the first loop's dual element put straight behind it; the other's
        // stays where the dual places it, on its entity.
        bool towardsDual;
        // Per loop.
        std::vector<bool> turns;
    };
    const Case cases[] = {
        {"the one neighbour straight ahead", {{0, 0}, {1, 0}}, {{0, 1}, {0}}, false, {true}},
        {"the one neighbour straight behind", {{0, 0}, {-1, 0}}, {{0, 1}, {0}}, false, {false}},
        {"no neighbour", {{0, 0}}, {{0}}, false, {false}},
        {"one dual element straight behind", {{0, 0}, {1, 0}}, {{0, 1}, {0}, {1}}, true, {true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log().clear();
        auto data = makeData(c.entities, c.relationships);
        data->refreshRelationships();
        std::unique_ptr<ERData> dual(c.towardsDual ? data->buildDualData() : nullptr);
        if (c.towardsDual)
            data->monogons().front()->getDualElement()->setLocXYZ(-1.0, 0.0, 0.0);
        const std::vector<double> start = data->monogonRotationList();
        ASSERT_EQ(start, std::vector<double>(c.turns.size(), 0.0));
        const int k = static_cast<int>(start.size());
        std::vector<double> g(start.size());
        const double before = evalMonogonEnergy(*data, k, start.data(), g.data(), c.towardsDual);
        ASSERT_EQ(g, std::vector<double>(start.size(), 0.0));

        int runs = 0;
        const bool turns = std::find(c.turns.begin(), c.turns.end(), true) != c.turns.end();
        EXPECT_EQ(hlbfgsOptimizeMonogons(runs, data.get(), c.towardsDual),
                  turns ? RunResult::Ran : RunResult::NothingToRun);
        EXPECT_EQ(log().errorLines(), 0) << log().dump();
        EXPECT_EQ(logHas(nothing), !turns);
        EXPECT_EQ(logHas("----Energy After OPT"), turns);
        const std::vector<double> after = data->monogonRotationList();
        for (std::size_t o = 0; o < after.size(); ++o)
            EXPECT_EQ(after[o] != start[o], c.turns[o]) << o;
        const double end = evalMonogonEnergy(*data, k, after.data(), nullptr, c.towardsDual);
        if (turns) {
            EXPECT_LT(end, before);
        } else {
            EXPECT_EQ(end, before);
        }
        EXPECT_EQ(g_optPrimeData, nullptr);
    }
}

// --- budget, limits and missing data -----------------------------------------------------------------

TEST(OptimizationDrivers, IterationBudgetIsSharedAndNeverOverrun)
{
    // The first run uses up the budget: no swap pass.
    mainSettings().optimizeIterationMax = 3;
    auto grid = makeSquareGrid(3, 3, 0.2);
    int runs = 0;
    hlbfgsOptimize(runs, grid.get());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(g_optIterationCount, 3);
    EXPECT_TRUE(logHas("Exceed Iter Max 3"));
    EXPECT_FALSE(logHas("Swap ("));

    // The swap pass takes the last unit of the budget and keeps a swap: the restart would have
    // no budget, so it is not made, not counted, and adds no iterations.
    mainSettings().optimizeIterationMax = 50000;
    g_optimizeWithReordering = false;
    auto reference = tangledGrid();
    hlbfgsOptimize(runs, reference.get());
    const int firstRun = g_optIterationCount;

    log().clear();
    g_optimizeWithReordering = true;
    mainSettings().optimizeIterationMax = firstRun + 1;
    auto tangled = tangledGrid();
    hlbfgsOptimize(runs, tangled.get());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(g_optIterationCount, firstRun + 1);
    EXPECT_TRUE(logHas("Swap (1)"));
    EXPECT_TRUE(logHas("Exceed Iter Max " + std::to_string(firstRun + 1)));
    EXPECT_FALSE(logHas("Please check your input parameters"));
    // The kept swap is written back, and the record is that of the written-back layout.
    EXPECT_EQ(tangled->entityX(4), reference->entityX(1));
    EXPECT_EQ(tangled->entityY(1), reference->entityY(4));
    EXPECT_TRUE(sameRecord(g_lastEnergyTerms, freshRecord(*tangled)));
}

TEST(OptimizationDrivers, MissingDataIsReportedAndNothingChanges)
{
    int runs = 5;
    ERData empty;
    hlbfgsOptimize(runs, &empty);
    EXPECT_EQ(log().lines.back().text, "[ERROR!]No data to optimize");
    EXPECT_EQ(runs, 0);

    auto prime = makeSquareGrid(1, 1);
    const std::vector<Point3> before = positionsOf(*prime);
    hlbfgsOptimizeDual(runs, prime.get(), nullptr);
    EXPECT_EQ(log().lines.back().text, "[ERROR!]No Dual Data to optimize");
    hlbfgsOptimizeDual(runs, prime.get(), &empty);
    EXPECT_EQ(log().lines.back().text, "[ERROR!]No Dual Data to optimize");
    computeDualEnergy(runs, prime.get(), &empty);
    EXPECT_EQ(log().lines.back().text, "[ERROR!]No Dual Data to optimize");

    hlbfgsOptimizeMonogons(runs, prime.get(), false);
    EXPECT_EQ(log().lines.back().text, "[ERROR!]No monogon to optimize");

    // Monogon 6 of the mixed set has no dual element: no angle changes.
    auto mixed = makeMixedData();
    mixed->refreshRelationships();
    const std::vector<double> angles = mixed->monogonRotationList();
    hlbfgsOptimizeMonogons(runs, mixed.get(), true);
    EXPECT_EQ(log().lines.back().text, "[ERROR!]monogon 6 has no dual element");
    EXPECT_EQ(mixed->monogonRotationList(), angles);

    EXPECT_TRUE(samePositions(positionsOf(*prime), before));
    clearOptimizationData();
    EXPECT_EQ(g_optPrimeData, nullptr);
    EXPECT_EQ(g_optDualData, nullptr);
}

TEST(OptimizationDrivers, ParametersComeFromTheSettings)
{
    MainWindowSettings& s = mainSettings();
    s.lineSearchFtol = 1e-3;
    s.lineSearchXtol = 2e-3;
    s.lineSearchGtol = 0.5;
    s.lineSearchStepMin = 4e-3;
    s.lineSearchStepMax = 5e3;
    s.minRelativeGradientNorm = 6e-3;
    s.minGradientNorm = 7e-3;
    s.lineSearchIterMax = 8;
    s.optimizeIterationMax = 9;
    double parameter[7];
    int info[14];
    hlbfgsParametersFromSettings(parameter, info);
    const double expected[7] = {1e-3, 2e-3, 0.5, 4e-3, 5e3, 6e-3, 7e-3};
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(parameter[k], expected[k]) << k;
    double defaults[7];
    int defaultInfo[14];
    hlbfgsDefaults(defaults, defaultInfo);
    defaultInfo[0] = 8;
    defaultInfo[3] = 0;
    defaultInfo[4] = 9;
    defaultInfo[7] = 0;
    defaultInfo[10] = 0;
    for (int k = 0; k < 14; ++k)
        EXPECT_EQ(info[k], defaultInfo[k]) << k;
}

// --- stops and failures --------------------------------------------------------------------------

TEST(OptimizationDrivers, StopFromTheHostEndsTheRunAtTheShownPoint)
{
    auto grid = makeSquareGrid(3, 3, 0.2);
    RunHost host(grid.get());
    host.stopAtEventPass = 3;
    int runs = 0;
    hlbfgsOptimize(runs, grid.get());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(g_optIterationCount, 3);
    EXPECT_FALSE(logHas("Swap ("));
    ASSERT_EQ(host.shownPrime.size(), 3u);
    EXPECT_TRUE(samePositions(positionsOf(*grid), host.shownPrime.back()));
    EXPECT_NEAR(freshEnergy(*grid), g_lastEnergyTerms.Energy, 1e-12);
}

TEST(OptimizationDrivers, StopInsideALineSearchWritesBackTheLastAcceptedIterate)
{
    int insideLineSearch = 0;
    for (int k = 1; k <= 12; ++k) {
        SCOPED_TRACE("stop requested at evaluation " + std::to_string(k));
        mainSettings().stopRequested = false;
        auto grid = makeSquareGrid(3, 3, 0.2);
        const std::vector<Point3> start = positionsOf(*grid);
        RunHost host(grid.get());
        host.stopAtEvaluation = k;
        int runs = 0;
        hlbfgsOptimize(runs, grid.get());

        // The evaluation after the request is refused, not counted.
        EXPECT_EQ(host.evaluationCount, k);
        EXPECT_EQ(runs, 1);
        const std::vector<Point3> accepted = host.shownPrime.empty() ? start : host.shownPrime.back();
        EXPECT_TRUE(samePositions(positionsOf(*grid), accepted));
        EXPECT_TRUE(allFinite(positionsOf(*grid)));
        mainSettings().stopRequested = false;
        EXPECT_NEAR(freshEnergy(*grid), g_lastEnergyTerms.Energy, 1e-12);
        // Evaluation k was a trial point that no iteration accepted.
        if (host.evaluationsAtShow.empty() || host.evaluationsAtShow.back() < k)
            ++insideLineSearch;
    }
    EXPECT_GT(insideLineSearch, 1);
}

TEST(OptimizationDrivers, FailedEvaluationEndsTheRunAtTheLastAcceptedPoint)
{
    for (const Spoiler& spoiler : kSpoilers) {
        for (int k : {1, 6}) {
            SCOPED_TRACE(std::string(spoiler.name) + " at evaluation " + std::to_string(k));
            log().clear();
            auto grid = tangledGrid();
            const std::vector<Point3> start = positionsOf(*grid);
            RunHost host(grid.get());
            host.spoilAtEvaluation = k;
            host.spoil = spoiler.spoil;
            int runs = 0;
            EXPECT_NO_THROW(hlbfgsOptimize(runs, grid.get()));
            mainSettings().wAR = 0.3;

            EXPECT_TRUE(logHas("Evaluation failed"));
            EXPECT_FALSE(logHas("Swap (")) << "no swap pass on a layout that cannot be evaluated";
            EXPECT_EQ(runs, 1);
            EXPECT_EQ(host.evaluationCount, k);
            EXPECT_TRUE(allFinite(positionsOf(*grid)));
            const std::vector<Point3> accepted = host.shownPrime.empty() ? start : host.shownPrime.back();
            EXPECT_TRUE(samePositions(positionsOf(*grid), accepted));
            if (k > 1) {
                // The reported record is the accepted point's, not the failed evaluation's.
                EXPECT_FALSE(g_lastEnergyTerms.failed);
                EXPECT_NEAR(freshEnergy(*grid), g_lastEnergyTerms.Energy, 1e-12);
            }
        }
    }
}

TEST(OptimizationDrivers, FailedDualEvaluationWritesBackBothSetsAtTheLastAcceptedPoint)
{
    auto prime = makeSquareGrid(2, 2, 0.2);
    std::unique_ptr<ERData> dual(prime->buildDualData());
    RunHost host(prime.get(), dual.get());
    host.spoilAtEvaluation = 5;
    host.spoil = [] { mainSettings().wDD = kInf; };
    int runs = 0;
    hlbfgsOptimizeDual(runs, prime.get(), dual.get());
    EXPECT_TRUE(logHas("Evaluation failed"));
    EXPECT_EQ(runs, 1);
    ASSERT_FALSE(host.shownPrime.empty());
    EXPECT_TRUE(samePositions(positionsOf(*prime), host.shownPrime.back()));
    EXPECT_TRUE(samePositions(positionsOf(*dual), host.shownDual.back()));
    EXPECT_FALSE(g_lastEnergyTerms.failed);
}

TEST(OptimizationDrivers, MonogonRunSurvivesAFailedEvaluation)
{
    const double length = g_monogonLength;
    for (int k : {1, 4}) {
        SCOPED_TRACE("loop length not a number from evaluation " + std::to_string(k));
        log().clear();
        g_monogonLength = length;
        auto data = monogonData();
        const std::vector<double> start = data->monogonRotationList();
        RunHost host(data.get());
        host.spoilAtEvaluation = k;
        host.spoil = [] { g_monogonLength = std::nan(""); };
        int runs = 0;
        EXPECT_NO_THROW(hlbfgsOptimizeMonogons(runs, data.get(), false));
        EXPECT_TRUE(logHas("Evaluation failed"));
        const std::vector<double> accepted = host.shownRotations.empty() ? start : host.shownRotations.back();
        EXPECT_EQ(data->monogonRotationList(), accepted);
        for (double a : data->monogonRotationList())
            EXPECT_TRUE(std::isfinite(a));
    }
    g_monogonLength = length;
}

// Line searches whose least step already takes the layout (or the loops) beyond what a data file
// holds: each run ends at its start, the last point within that range, says so in one line, and
// reports no energy as a result ("Energy After" is not printed). The start was evaluated: the
// record is the start's.
TEST(OptimizationDrivers, ARunWhoseNextPointLeavesTheFileRangeEndsAtItsLastPointWithin)
{
    const std::string line = "[ERROR!]the run's next point leaves the range a data file holds (finite "
                             "single-precision numbers): it ends at its last point within it";
    struct Case
    {
        const char* name;
        std::function<RunResult(int&, ERData&, ERData&)> run;
        // The record is the prime or joint run's.
        bool prime, joint;
    };
    const Case cases[] = {
        {"one-set run", [](int& runs, ERData& p, ERData&) { return hlbfgsOptimize(runs, &p); }, true, false},
        {"joint run", [](int& runs, ERData& p, ERData& d) { return hlbfgsOptimizeDual(runs, &p, &d); }, true, true},
        {"monogons", [](int& runs, ERData& p, ERData&) { return hlbfgsOptimizeMonogons(runs, &p, false); }, false,
         false},
        {"monogons with the dual",
         [](int& runs, ERData& p, ERData&) { return hlbfgsOptimizeMonogons(runs, &p, true); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log().clear();
        mainSettings().lineSearchStepMin = 1e60;
        mainSettings().lineSearchStepMax = 1e61;
        auto prime = monogonData();
        const std::unique_ptr<ERData> dual = kova::test::jitteredDual(*prime);
        const std::vector<Point3> primeBefore = positionsOf(*prime);
        const std::vector<Point3> dualBefore = positionsOf(*dual);
        const std::vector<double> rotationsBefore = prime->monogonRotationList();
        const EnergyTerms start = freshRecord(*prime, c.joint ? dual.get() : nullptr);
        int runs = 0;
        EXPECT_EQ(c.run(runs, *prime, *dual), RunResult::OutOfRange);
        EXPECT_EQ(log().lines.back().text, line);
        EXPECT_EQ(log().errorLines(), 1) << log().dump();
        EXPECT_FALSE(logHas("Energy After"));
        EXPECT_FALSE(logHas("Swap ("));
        EXPECT_TRUE(samePositions(positionsOf(*prime), primeBefore));
        EXPECT_TRUE(samePositions(positionsOf(*dual), dualBefore));
        EXPECT_EQ(prime->monogonRotationList(), rotationsBefore);
        if (c.prime) {
            EXPECT_TRUE(sameRecord(g_lastEnergyTerms, start));
        }
        EXPECT_EQ(g_optPrimeData, nullptr);
    }
}

// The range's edge: a coordinate or loop angle of exactly the largest single-precision value is
// one a data file holds, and a run starting there evaluates its start rather than refusing it.
// (An entity of no relationship far out at that value: the run's first point already meets the
// gradient bound relative to its size, and ends there.)
TEST(OptimizationDrivers, ARunStartingAtTheLargestSingleFloatIsWithinTheFileRange)
{
    const double edge = std::numeric_limits<float>::max();
    struct Case
    {
        const char* name;
        std::function<RunResult(ERData&)> run;
        const char* finished;
    };
    const Case cases[] = {
        {"one-set run",
         [](ERData& data) {
             int runs = 0;
             return hlbfgsOptimize(runs, &data);
         },
         "----Energy After Opt"},
        {"monogons",
         [](ERData& data) {
             int runs = 0;
             return hlbfgsOptimizeMonogons(runs, &data, false);
         },
         "----Energy After OPT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log().clear();
        auto data = makeData({{0, 0}, {1, 0}, {0.5, 0.9}, {edge, -edge}}, {{0, 1, 2}, {0}});
        data->relationshipList[1]->setMonogonRotation(edge);
        data->refreshRelationships();
        RecordingHost host;
        kova::test::HostScope scope(&host);
        EXPECT_EQ(c.run(*data), RunResult::Ran);
        EXPECT_EQ(log().errorLines(), 0) << log().dump();
        EXPECT_TRUE(logHas(c.finished)) << log().dump();
        EXPECT_GT(host.evaluationCount, 0);
        EXPECT_EQ(data->entityList[3]->x, edge);
        EXPECT_EQ(data->entityList[3]->y, -edge);
    }
}

TEST(OptimizationDrivers, EnergyComputedAfterAStoppedRunIsFresh)
{
    auto prime = makeSquareGrid(2, 2, 0.2);
    std::unique_ptr<ERData> dual(prime->buildDualData());
    const int n = prime->freeVariableCount();
    const int m = 2 * dual->entityCount();
    std::vector<double> x = variablesOf(*prime);
    for (const Entity* e : dual->entityList) {
        x.push_back(e->x);
        x.push_back(e->y);
    }
    std::vector<double> g(x.size());
    const EnergyTerms expected = evalDualEnergy(*prime, *dual, n, m, x.data(), g.data(), true);
    double norm = 0.0;
    for (double v : g)
        norm += v * v;

    g_lastEnergyTerms = EnergyTerms();
    g_lastEnergyTerms.Energy = 12345.0;
    mainSettings().stopRequested = true; // left over from a stopped run
    int runs = 3;
    computeDualEnergy(runs, prime.get(), dual.get());
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(g_lastEnergyTerms.Energy, expected.Energy);
    EXPECT_EQ(g_lastEnergyTerms.DD, expected.DD);
    EXPECT_GT(g_lastEnergyTerms.gradientNorm, 0.0);
    EXPECT_DOUBLE_EQ(g_lastEnergyTerms.gradientNorm, std::sqrt(norm));
    // The command clears the pointers itself.
    EXPECT_EQ(g_optPrimeData, prime.get());
    EXPECT_EQ(g_optDualData, dual.get());
}

TEST(OptimizationDrivers, ReportedGradientSkipsFixedEntities)
{
    auto grid = makeSquareGrid(2, 1, 0.2);
    fixVertices(*grid, {3});
    const std::vector<double> x = variablesOf(*grid);
    std::vector<double> g(x.size());
    evalEnergy(*grid, static_cast<int>(x.size()), x.data(), g.data(), true);
    double norm = 0.0;
    for (double v : g)
        norm += v * v;

    LayoutArray reported = reportEnergyGradient(grid.get());
    ASSERT_EQ(reported.size, static_cast<int>(g.size()));
    for (std::size_t i = 0; i < g.size(); ++i)
        EXPECT_EQ(reported.values[i], g[i]);
    EXPECT_TRUE(logHas("g[3]_x:0.0000000000000000e+00"));
    EXPECT_TRUE(logHas("g[3]_y:0.0000000000000000e+00"));
    char line[64];
    std::snprintf(line, sizeof line, "gnorm:%.16e", std::sqrt(norm));
    EXPECT_EQ(log().lines.back().text, line);
    EXPECT_EQ(g_optPrimeData, nullptr);

    // The first search direction is the steepest descent.
    mainSettings().showSearchDirections = true;
    reported = reportEnergyGradient(grid.get());
    for (std::size_t i = 0; i < g.size(); ++i)
        EXPECT_EQ(reported.values[i], -g[i]);

    // A failed evaluation is flagged line by line.
    mainSettings().wAR = kInf;
    reportEnergyGradient(grid.get());
    EXPECT_TRUE(logHas("[!]g[0]_x:nan"));
    EXPECT_TRUE(logHas("g[3]_y:0.0000000000000000e+00"));
    EXPECT_TRUE(g_lastEnergyTerms.failed);

    ERData empty;
    EXPECT_EQ(reportEnergyGradient(&empty).size, 0);
    EXPECT_EQ(log().lines.back().text, "[ERROR!]No data to optimize");
}

// --- what the callbacks ask of the host ----------------------------------------------------------

TEST(OptimizationDrivers, AnimatedRunsShowEveryIterationThroughTheHost)
{
    MainWindowSettings& s = mainSettings();
    s.autoAdjustViewpoint = true;
    s.automaticSaveAnimation = true;
    s.showDescentDirections = true;

    auto grid = makeSquareGrid(2, 2, 0.2);
    {
        RunHost host(grid.get());
        int runs = 0;
        hlbfgsOptimize(runs, grid.get());
        const int shown = g_optIterationCount; // every iteration and the swap pass
        EXPECT_EQ(host.refreshes, shown);
        EXPECT_EQ(host.eventPasses, shown);
        EXPECT_EQ(host.iterations, shown);
        EXPECT_EQ(host.fits, shown);
        EXPECT_EQ(host.screenshots, std::vector<HostView>(static_cast<std::size_t>(shown), HostView::Focused));
        EXPECT_EQ(host.screenshotFolderResets, 0);
        // The swap pass has no gradient to show.
        EXPECT_EQ(host.directionCalls, shown - 1);
        EXPECT_EQ(host.lastDirections.size(), static_cast<std::size_t>(grid->freeVariableCount()));
    }
    {
        auto prime = makeSquareGrid(2, 2, 0.2);
        std::unique_ptr<ERData> dual(prime->buildDualData());
        RunHost host(prime.get(), dual.get());
        int runs = 0;
        hlbfgsOptimizeDual(runs, prime.get(), dual.get());
        const int shown = g_optIterationCount;
        EXPECT_EQ(host.refreshes, shown);
        EXPECT_EQ(host.fits, 2 * shown);
        ASSERT_EQ(host.screenshots.size(), static_cast<std::size_t>(2 * shown));
        EXPECT_EQ(host.screenshots[0], HostView::Prime);
        EXPECT_EQ(host.screenshots[1], HostView::Dual);
        EXPECT_EQ(host.lastDirections.size(), static_cast<std::size_t>(prime->freeVariableCount()));
    }
    {
        // Monogon runs show the loops at every frame due (here every iteration); their events
        // wait for 50 ms of work, and no time passes here.
        auto data = monogonData();
        RunHost host(data.get());
        int runs = 0;
        hlbfgsOptimizeMonogons(runs, data.get(), false);
        EXPECT_GT(host.refreshes, 0);
        EXPECT_EQ(host.iterations, host.refreshes);
        EXPECT_EQ(host.eventPasses, 0);
        EXPECT_EQ(host.screenshots.size(), static_cast<std::size_t>(host.refreshes));
    }
}

TEST(OptimizationDrivers, WithoutAnimationTheDataMovesOnlyAtTheEnd)
{
    g_animateOptimization = false;
    mainSettings().autoAdjustViewpoint = true;
    auto grid = tangledGrid();
    RunHost host(grid.get());
    int runs = 0;
    hlbfgsOptimize(runs, grid.get());
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(host.movedDuringRun);
    EXPECT_FALSE(samePositions(positionsOf(*grid), host.startPrime));
    EXPECT_EQ(host.refreshes, 0);
    EXPECT_EQ(host.eventPasses, 0);
    EXPECT_EQ(host.fits, 0);
    EXPECT_EQ(host.iterations, g_optIterationCount);
}

// --- the window during swap passes ----------------------------------------------------------------

namespace {

// The set with its shapes, and its dual.
std::unique_ptr<ERData> dualOf(ERData& prime)
{
    prime.refreshRelationships();
    prime.computeBoundingBox(false, true);
    return std::unique_ptr<ERData>(prime.buildDualData());
}

struct SwapRunCase
{
    const char* name;
    std::function<std::unique_ptr<ERData>()> make;
    bool dual;
};

// Runs whose first swap search keeps swaps (the dual ones in their dual passes too).
const SwapRunCase kSwapRunCases[] = {
    {"one set, tangled grid", tangledGrid, false},
    {"one set, random 100/50", [] { return kova::bench::randomHypergraph(100, 50); }, false},
    {"dual, random 20/20", [] { return kova::bench::randomHypergraph(20, 20); }, true},
    {"dual, random 24/24", [] { return kova::bench::randomHypergraph(24, 24); }, true},
};

// One driver run on the case's data sets (dual null: the one-set driver); returns the run count.
int runDriver(ERData& prime, ERData* dual)
{
    int runs = 0;
    resetOptimizationData(runs);
    if (dual)
        hlbfgsOptimizeDual(runs, &prime, dual);
    else
        hlbfgsOptimize(runs, &prime);
    clearOptimizationData();
    return runs;
}

// The runs that swap: a driver's (its swap passes between minimiser runs show nothing) and a
// swap command's (Vertex Pair Swap, Joint Pair Swap: the search alone, every kept swap offered
// to the views).
enum class Road
{
    Driver,
    SwapCommand
};

// One run of the road on the case's data sets (dual null: the one-set run); returns the
// driver's run count, 0 for a swap command.
int runRoad(Road road, ERData& prime, ERData* dual)
{
    if (road == Road::Driver)
        return runDriver(prime, dual);
    if (dual)
        pairSwapOptimizeDual(&prime, dual);
    else
        pairSwapOptimize(&prime);
    return 0;
}

// The swap counts the run printed, in order: "Swap (%d)" after a driver's swap passes, "Swap %d
// pairs" after a swap command's search.
std::vector<int> swapCounts(Road road = Road::Driver)
{
    const char* format = road == Road::Driver ? "Swap (%d)" : "Swap %d pairs";
    std::vector<int> out;
    for (const auto& line : log().lines) {
        int swaps = 0;
        if (std::sscanf(line.text.c_str(), format, &swaps) == 1)
            out.push_back(swaps);
    }
    return out;
}

// What a driver's run ended on: its console lines, evaluations, record and both layouts.
struct RunOutcome
{
    std::vector<std::string> lines;
    int evaluations = 0;
    EnergyTerms terms;
    std::vector<Point3> prime;
    std::vector<Point3> dual;
    int runs = 0;
};

RunOutcome outcomeOf(const RunHost& host, ERData& prime, ERData* dual, Road road)
{
    RunOutcome o;
    for (const auto& line : log().lines)
        o.lines.push_back(line.text);
    o.evaluations = host.evaluationCount;
    o.terms = road == Road::Driver ? g_lastEnergyTerms : g_lastSwapEnergyTerms;
    o.prime = positionsOf(prime);
    if (dual)
        o.dual = positionsOf(*dual);
    return o;
}

// One run of the case by the road (a driver's unless said), animated or silent, on a host that
// setUp prepares and check then looks at.
RunOutcome runCase(const SwapRunCase& c, bool animate, const std::function<void(RunHost&)>& setUp,
                   const std::function<void(const RunHost&)>& check, Road road = Road::Driver)
{
    g_animateOptimization = animate;
    log().clear();
    auto prime = c.make();
    std::unique_ptr<ERData> dual = c.dual ? dualOf(*prime) : nullptr;
    RunHost host(prime.get(), dual.get());
    setUp(host);
    const int runs = runRoad(road, *prime, dual.get());
    check(host);
    RunOutcome o = outcomeOf(host, *prime, dual.get(), road);
    o.runs = runs;
    return o;
}

// An animated run computes what the silent one computes, bit for bit.
void expectSameRun(const RunOutcome& animated, const RunOutcome& silent)
{
    EXPECT_EQ(animated.lines, silent.lines);
    EXPECT_EQ(animated.evaluations, silent.evaluations);
    EXPECT_TRUE(sameRecord(animated.terms, silent.terms));
    EXPECT_TRUE(samePositions(animated.prime, silent.prime));
    EXPECT_TRUE(samePositions(animated.dual, silent.dual));
}

} // namespace

TEST(OptimizationDrivers, AnimatedSwapPassesLetEventsThroughAndComputeWhatSilentRunsCompute)
{
    // Every evaluation is 50 ms of work, so an animated run's swap passes let the events run
    // after every candidate: a driver's, whose passes show nothing, and a swap command's, which
    // shows every swap it keeps (every frame is due here), the centres of both sets with it. The
    // minimisers stop early, so that the drivers' runs are mostly swap passes.
    mainSettings().minRelativeGradientNorm = 1e-2;
    for (const SwapRunCase& c : kSwapRunCases) {
        for (Road road : {Road::Driver, Road::SwapCommand}) {
            for (unsigned threads : {1u, 4u}) {
                SCOPED_TRACE(std::string(c.name) + (road == Road::Driver ? ", driver" : ", swap command") +
                             ", threads " + std::to_string(threads));
                setEnergyThreadCount(threads);
                RunOutcome outcomes[2];
                for (bool animate : {false, true}) {
                    auto setUp = [](RunHost& host) { host.evaluationMs = 50.0; };
                    auto check = [&](const RunHost& host) {
                        if (!animate) {
                            EXPECT_EQ(host.eventPasses, 0);
                            return;
                        }
                        EXPECT_GT(host.pacedEvents, 0);
                        EXPECT_FALSE(host.offGuiThread);
                        EXPECT_FALSE(host.eventsSawUnshownLayout) << "the events saw a layout the views were not shown";
                        EXPECT_EQ(host.framesWithCentresBehind, 0);
                        if (road == Road::SwapCommand) {
                            EXPECT_EQ(host.refreshes, host.iterations);
                        }
                    };
                    outcomes[animate ? 1 : 0] = runCase(c, animate, setUp, check, road);
                }
                const std::vector<int> counts = swapCounts(road);
                ASSERT_FALSE(counts.empty());
                EXPECT_GT(counts.front(), 0) << "the case keeps no swap";
                // The kept swaps in order ("swap a, b"), the passes, runs and iterations.
                expectSameRun(outcomes[1], outcomes[0]);
            }
        }
    }
    setEnergyThreadCount(0);
}

TEST(OptimizationDrivers, SwapPassesLetEventsRunAfterEvery50MsOfWork)
{
    // Every evaluation is 10 ms of work and every event pass takes 500 ms, which is not work.
    struct Case
    {
        const char* name;
        bool animate;
        bool callbackOnAccept;
    };
    const Case cases[] = {
        {"a driver's animated search", true, false},
        {"a silent search", false, false},
        {"a search that shows its swaps", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_animateOptimization = c.animate;
        auto data = kova::bench::randomHypergraph(100, 50);
        std::vector<double> x = variablesOf(*data);
        RunHost host(data.get());
        host.evaluationMs = 10.0;
        host.eventMs = 500.0;
        const int kept = pairSwapSearch(*data, static_cast<int>(x.size()), x.data(), c.callbackOnAccept);
        ASSERT_GT(kept, 0);
        if (!c.animate) {
            EXPECT_EQ(host.eventPasses, 0);
            continue;
        }
        // A search that shows its swaps lets no more events through than one that does not.
        ASSERT_GE(host.evaluationsAtPacedEvent.size(), 3u);
        EXPECT_EQ(host.eventPasses, host.pacedEvents);
        // One evaluation per candidate; a pass boundary adds the record of the pass's end and of
        // the next pass's start.
        const auto [fewest, most] = fewestAndMostBetween(host.evaluationsAtPacedEvent);
        EXPECT_EQ(fewest, 5);
        EXPECT_LE(most, 7);
    }
}

TEST(OptimizationDrivers, AnimatedMinimiserRunsLetEventsThroughBetweenEvaluationsAndComputeWhatSilentRunsCompute)
{
    // Every evaluation is 30 ms of work: between two event passes of a line search there are two
    // evaluations, and with the iteration callbacks' and the swap passes' events at most four
    // anywhere (a swap pass's boundary adds the records of its end and of the next start). A
    // frame that costs 200 ms is followed by events before the next evaluation.
    mainSettings().minRelativeGradientNorm = 1e-2;
    struct Timing
    {
        const char* name;
        double evaluationMs;
        double frameMs;
    };
    const Timing timings[] = {{"30 ms evaluations", 30.0, 0.0}, {"200 ms frames", 1.0, 200.0}};
    for (const SwapRunCase& c : {kSwapRunCases[0], kSwapRunCases[2]}) {
        for (const Timing& t : timings) {
            SCOPED_TRACE(std::string(c.name) + ", " + t.name);
            RunOutcome outcomes[2];
            for (bool animate : {false, true}) {
                auto setUp = [&t](RunHost& host) {
                    host.evaluationMs = t.evaluationMs;
                    host.frameMs = t.frameMs;
                };
                outcomes[animate ? 1 : 0] = runCase(c, animate, setUp, [&](const RunHost& host) {
                    if (!animate) {
                        EXPECT_EQ(host.eventPasses, 0);
                        return;
                    }
                    ASSERT_GT(host.lineSearchEvents, 0);
                    EXPECT_FALSE(host.eventsSawUnshownLayout);
                    if (t.frameMs == 0.0) {
                        const std::vector<int>& at = host.evaluationsAtEvents;
                        EXPECT_LE(fewestAndMostBetween(at).second, 4);
                        for (int now : host.evaluationsAtLineSearchEvent) {
                            const auto before = std::lower_bound(at.begin(), at.end(), now);
                            EXPECT_EQ(now - (before == at.begin() ? 0 : *(before - 1)), 2);
                        }
                    } else {
                        // Events after the frames, none between two of them (the evaluations take
                        // too little): a frame of every iteration but the last of a run is followed
                        // by one.
                        const std::vector<int>& frames = host.framesAtLineSearchEvent;
                        for (std::size_t k = 1; k < frames.size(); ++k)
                            EXPECT_GT(frames[k], frames[k - 1]);
                        EXPECT_GE(2 * host.lineSearchEvents, host.iterations);
                    }
                });
            }
            expectSameRun(outcomes[1], outcomes[0]);
        }
    }
}

TEST(OptimizationDrivers, AStopAtALineSearchEventEndsTheRunAtItsLastAcceptedPoint)
{
    // The first line-search event of the tangled grid comes in its second minimiser run, after a
    // swap pass; that of the dual case in its first.
    for (const SwapRunCase& c : {kSwapRunCases[0], kSwapRunCases[2]}) {
        SCOPED_TRACE(c.name);
        mainSettings().stopRequested = false;
        auto setUp = [](RunHost& host) {
            host.evaluationMs = 30.0;
            host.stopAtLineSearchEvent = 1;
        };
        const RunOutcome outcome = runCase(c, true, setUp, [&](const RunHost& host) {
            ASSERT_EQ(host.lineSearchEvents, 1);
            // The evaluation after the events is refused: none is counted after them, and no
            // swap pass follows.
            EXPECT_EQ(host.evaluationCount, host.evaluationsAtLineSearchEvent.back());
            EXPECT_EQ(static_cast<int>(swapCounts().size()), c.dual ? 0 : 1);
            // Every iteration before the stop was shown, and the swaps of a swap pass; the last
            // of them (or the start, before the first) is written back.
            EXPECT_EQ(static_cast<int>(host.shownPrime.size()), host.iterations);
            const bool started = host.shownPrime.empty();
            EXPECT_TRUE(samePositions(positionsOf(*host.prime), started ? host.startPrime : host.shownPrime.back()));
            if (host.dual) {
                EXPECT_TRUE(samePositions(positionsOf(*host.dual), started ? host.startDual : host.shownDual.back()));
            }
            mainSettings().stopRequested = false;
            EXPECT_TRUE(sameRecord(freshRecord(*host.prime, host.dual), g_lastEnergyTerms));
        });
        EXPECT_EQ(outcome.runs, c.dual ? 1 : 2);
    }
}

TEST(OptimizationDrivers, StopDuringASwapPassEndsItAfterTheCandidateAndWritesBackItsSwaps)
{
    // The stop arrives at the first paced event (after the first candidate of the one-set search
    // or of the dual search's prime passes, whose dual passes are then left out), or at the last
    // but one of the first search (in its last pass, which keeps nothing: the one-set search's,
    // or the dual search's last dual pass).
    mainSettings().minRelativeGradientNorm = 1e-2;
    for (const SwapRunCase& c : {kSwapRunCases[0], kSwapRunCases[2]}) {
        SCOPED_TRACE(c.name);
        mainSettings().stopRequested = false;
        auto referencePrime = c.make();
        std::unique_ptr<ERData> referenceDual = c.dual ? dualOf(*referencePrime) : nullptr;
        RunHost reference(referencePrime.get(), referenceDual.get());
        reference.evaluationMs = 50.0;
        log().clear();
        runDriver(*referencePrime, referenceDual.get());
        const std::vector<int> referenceCounts = swapCounts();
        const int paced = reference.pacedEventsOfFirstSwaps;
        const int frame = reference.firstFrameAfterSwaps;
        ASSERT_GE(referenceCounts.size(), 2u) << "the case's first swap pass keeps no swap";
        ASSERT_GT(referenceCounts.front(), 0);
        ASSERT_GE(paced, 3);
        ASSERT_GE(frame, 1);
        if (c.dual) {
            ASSERT_FALSE(samePositions(reference.shownDual[frame], reference.shownDual[frame - 1]))
                << "the dual passes keep no swap";
        }

        for (int stopAt : {1, paced - 1}) {
            SCOPED_TRACE("stop at paced event " + std::to_string(stopAt));
            mainSettings().stopRequested = false;
            log().clear();
            auto prime = c.make();
            std::unique_ptr<ERData> dual = c.dual ? dualOf(*prime) : nullptr;
            RunHost host(prime.get(), dual.get());
            host.evaluationMs = 50.0;
            host.stopAtPacedEvent = stopAt;
            EXPECT_EQ(runDriver(*prime, dual.get()), 1);

            // After the candidate, one record of the final vector; no restart, no later pass.
            ASSERT_EQ(host.pacedEvents, stopAt);
            EXPECT_EQ(host.evaluationCount, host.evaluationsAtPacedEvent.back() + 1);
            const std::vector<int> counts = swapCounts();
            ASSERT_EQ(counts.size(), 1u);
            // No frame after the stop: the command draws the layout written back.
            EXPECT_EQ(host.firstFrameAfterSwaps, -1);
            // The swaps kept so far are written back.
            if (stopAt == paced - 1) {
                EXPECT_EQ(counts.front(), referenceCounts.front());
                EXPECT_TRUE(samePositions(positionsOf(*prime), reference.shownPrime[frame]));
                if (dual) {
                    EXPECT_TRUE(samePositions(positionsOf(*dual), reference.shownDual[frame]));
                }
            }
        }
    }
}

// A run whose first swap pass keeps swaps restarts the minimiser, and the restart ends after two
// iterations: stopped, or at the iteration limit. The record the window then prints is that of
// the layout written back, not that of the swapped layout the restart began from.
TEST(OptimizationDrivers, ARestartEndedEarlyReportsTheLayoutWrittenBack)
{
    mainSettings().minRelativeGradientNorm = 1e-2;
    for (const SwapRunCase& c : {kSwapRunCases[0], kSwapRunCases[2]}) {
        // The first minimiser run alone, for its iteration count.
        mainSettings().stopRequested = false;
        mainSettings().optimizeIterationMax = 50000;
        g_optimizeWithReordering = false;
        {
            auto prime = c.make();
            std::unique_ptr<ERData> dual = c.dual ? dualOf(*prime) : nullptr;
            runDriver(*prime, dual.get());
        }
        g_optimizeWithReordering = true;
        // Its iterations, the swap pass and two iterations of the restart.
        const int restartEnd = g_optIterationCount + 1 + 2;
        for (bool stop : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (stop ? ", stopped" : ", at the iteration limit"));
            mainSettings().stopRequested = false;
            mainSettings().optimizeIterationMax = stop ? 50000 : restartEnd;
            log().clear();
            auto prime = c.make();
            std::unique_ptr<ERData> dual = c.dual ? dualOf(*prime) : nullptr;
            RunHost host(prime.get(), dual.get());
            // One event pass per iteration and one after the swap pass.
            if (stop)
                host.stopAtEventPass = restartEnd;
            EXPECT_EQ(runDriver(*prime, dual.get()), 2);
            EXPECT_EQ(g_optIterationCount, restartEnd);
            const std::vector<int> counts = swapCounts();
            ASSERT_EQ(counts.size(), 1u) << log().dump();
            ASSERT_GT(counts.front(), 0);
            EXPECT_EQ(logHas("Exceed Iter"), !stop);

            const EnergyTerms written = freshRecord(*prime, dual.get());
            EXPECT_TRUE(sameRecord(g_lastEnergyTerms, written))
                << "reported " << g_lastEnergyTerms.Energy << ", written back " << written.Energy;
        }
    }
}

// --- the window during monogon runs --------------------------------------------------------------

namespace {

// A run host that notes the iterations and evaluations at every event pass and whether the
// events ever saw loops turned to angles not yet shown.
class MonogonRunHost : public RunHost
{
public:
    using RunHost::RunHost;

    void processEvents() override
    {
        const std::vector<double> shown = shownRotations.empty() ? startRotations : shownRotations.back();
        if (prime->monogonRotationList() != shown)
            eventsSawUnshownLoops = true;
        iterationsAtEvents.push_back(iterations);
        evaluationsAtEvents.push_back(evaluationCount);
        RunHost::processEvents();
    }

    std::vector<double> startRotations = prime->monogonRotationList();
    std::vector<int> iterationsAtEvents;
    std::vector<int> evaluationsAtEvents;
    bool eventsSawUnshownLoops = false;
};

// Loops piled on a few entities, turned apart as the monogon run turns them first.
std::unique_ptr<ERData> pileOfLoops()
{
    auto data = kova::bench::hubSet(17, 60, 36, 12);
    data->refreshRelationships();
    data->updateMonogonAnglesAround({});
    return data;
}

} // namespace

TEST(OptimizationDrivers, AnimatedMonogonRunsTakeEventsEvery50MsOfWorkAndComputeWhatSilentRunsCompute)
{
    // Every evaluation is 10 ms of work; the views' frames are due at every third iteration.
    mainSettings().optimizeIterationMax = 300;
    for (bool towardsDual : {false, true}) {
        SCOPED_TRACE(towardsDual ? "towards the dual" : "one set");
        struct Outcome
        {
            std::vector<std::string> lines;
            int evaluations = 0;
            int iterations = 0;
            std::vector<double> angles;
        };
        Outcome outcomes[2];
        for (bool animate : {false, true}) {
            g_animateOptimization = animate;
            log().clear();
            auto data = pileOfLoops();
            std::unique_ptr<ERData> dual(towardsDual ? kova::test::jitteredDual(*data) : nullptr);
            MonogonRunHost host(data.get());
            host.evaluationMs = 10.0;
            host.frameEvery = 3;
            int runs = 0;
            hlbfgsOptimizeMonogons(runs, data.get(), towardsDual);

            Outcome& o = outcomes[animate ? 1 : 0];
            for (const auto& line : log().lines)
                o.lines.push_back(line.text);
            o.evaluations = host.evaluationCount;
            o.iterations = host.iterations;
            o.angles = data->monogonRotationList();
            if (!animate) {
                EXPECT_EQ(host.eventPasses, 0);
                EXPECT_EQ(host.refreshes, 0);
                continue;
            }
            ASSERT_GT(host.iterations, 15);
            EXPECT_EQ(host.refreshes, host.iterations / 3);
            EXPECT_FALSE(host.eventsSawUnshownLoops);
            ASSERT_GE(host.evaluationsAtEvents.size(), 3u);
            const auto [fewest, most] = fewestAndMostBetween(host.evaluationsAtEvents);
            // 50 ms of work, and at most one line search more.
            EXPECT_GE(fewest, 5);
            EXPECT_LE(most, 5 + mainSettings().lineSearchIterMax);
        }
        EXPECT_EQ(outcomes[1].lines, outcomes[0].lines);
        EXPECT_EQ(outcomes[1].evaluations, outcomes[0].evaluations);
        EXPECT_EQ(outcomes[1].iterations, outcomes[0].iterations);
        EXPECT_EQ(outcomes[1].angles, outcomes[0].angles);
    }
}

TEST(OptimizationDrivers, AStopDuringAnAnimatedMonogonRunEndsItAtTheIterationThatTookIt)
{
    auto data = pileOfLoops();
    MonogonRunHost host(data.get());
    host.evaluationMs = 10.0;
    host.stopAtEventPass = 2;
    int runs = 0;
    hlbfgsOptimizeMonogons(runs, data.get(), false);
    ASSERT_EQ(host.eventPasses, 2);
    EXPECT_EQ(host.iterations, host.iterationsAtEvents[1]);
    // The loops are written back as the last frame showed them.
    ASSERT_FALSE(host.shownRotations.empty());
    EXPECT_EQ(data->monogonRotationList(), host.shownRotations.back());
    EXPECT_TRUE(logHas("----Energy After OPT"));
}

TEST(OptimizationDrivers, AnimatedPositionRunsShowTheLayoutOnlyAtTheFramesDue)
{
    // The frames are due at every third ask, one ask an iteration (a driver's swap pass asks
    // once at its end) or a kept swap of a swap command; every evaluation is 50 ms of work, so
    // the events run between the swaps tried. The data moves only when a frame shows it, the
    // centres of both sets with it, and the run computes what a silent run computes: the kept
    // swaps, the layouts written back and the record.
    mainSettings().autoAdjustViewpoint = true;
    struct Case
    {
        const char* name;
        const SwapRunCase& run;
        Road road;
    };
    const Case cases[] = {{"L-BFGS Optimize", kSwapRunCases[0], Road::Driver},
                          {"joint run", kSwapRunCases[2], Road::Driver},
                          {"Vertex Pair Swap", kSwapRunCases[1], Road::SwapCommand},
                          {"Joint Pair Swap", kSwapRunCases[3], Road::SwapCommand}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOutcome outcomes[2];
        for (bool animate : {false, true}) {
            auto setUp = [](RunHost& host) {
                host.frameEvery = 3;
                host.evaluationMs = 50.0;
            };
            auto check = [&](const RunHost& host) {
                if (!animate) {
                    EXPECT_EQ(host.refreshes, 0);
                    return;
                }
                ASSERT_GT(host.iterations, 6);
                EXPECT_EQ(host.frameAsks, host.iterations);
                EXPECT_EQ(host.refreshes, host.frameAsks / 3);
                EXPECT_EQ(host.fits, (c.run.dual ? 2 : 1) * host.refreshes);
                EXPECT_GT(host.eventPasses, 0);
                EXPECT_FALSE(host.eventsSawUnshownLayout);
                EXPECT_EQ(host.framesWithCentresBehind, 0);
                if (host.dual) {
                    // The dual moves in a frame shown, or its centres are not put to the test.
                    EXPECT_TRUE(std::any_of(host.shownDual.begin(), host.shownDual.end(),
                                            [&](const auto& shown) { return !samePositions(shown, host.startDual); }));
                }
            };
            outcomes[animate ? 1 : 0] = runCase(c.run, animate, setUp, check, c.road);
        }
        expectSameRun(outcomes[1], outcomes[0]);
    }
}

// --- the record after a run that ends on kept swaps ----------------------------------------------

TEST(OptimizationDrivers, ARunStoppedAfterKeptSwapsReportsTheEnergyOfTheWrittenBackLayout)
{
    // Events after every candidate of the first swap search; the stop comes after k kept swaps
    // (the one-set search names every swap it keeps), or for the dual search at the first paced
    // event by which it has kept a swap.
    mainSettings().minRelativeGradientNorm = 1e-2;
    auto keptSwaps = [] {
        return std::count_if(log().lines.begin(), log().lines.end(),
                             [](const auto& line) { return line.text.rfind("swap ", 0) == 0; });
    };
    struct Case
    {
        const SwapRunCase& run;
        int k; // kept swaps before the stop; 0 for the dual search
        bool toInLineSearch;
    };
    const Case cases[] = {{kSwapRunCases[0], 1, true},  {kSwapRunCases[1], 1, true}, {kSwapRunCases[1], 3, true},
                          {kSwapRunCases[1], 2, false}, {kSwapRunCases[2], 0, true}, {kSwapRunCases[2], 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.run.name) + (c.toInLineSearch ? ", TO in the line search" : ", no TO") + ", k " +
                     std::to_string(c.k));
        g_toInLineSearch = c.toInLineSearch;
        bool keptAndStopped = false;
        for (int stopAt = 1; stopAt <= 60 && !keptAndStopped; ++stopAt) {
            mainSettings().stopRequested = false;
            log().clear();
            auto prime = c.run.make();
            std::unique_ptr<ERData> dual = c.run.dual ? dualOf(*prime) : nullptr;
            RunHost host(prime.get(), dual.get());
            host.evaluationMs = 50.0;
            if (c.run.dual) {
                host.stopAtPacedEvent = stopAt;
            } else {
                host.atPacedEvent = [&] {
                    if (keptSwaps() >= c.k)
                        mainSettings().stopRequested = true;
                };
            }
            runDriver(*prime, dual.get());
            ASSERT_TRUE(mainSettings().stopRequested);
            // The layout written back is not the minimiser's last point, the last one shown, when
            // the search kept swaps; no frame follows the stop.
            ASSERT_EQ(host.firstFrameAfterSwaps, -1);
            ASSERT_FALSE(host.shownPrime.empty());
            keptAndStopped = !samePositions(positionsOf(*prime), host.shownPrime.back()) ||
                             (dual && !samePositions(positionsOf(*dual), host.shownDual.back()));
            if (!c.run.dual) {
                ASSERT_EQ(keptSwaps(), c.k);
                ASSERT_TRUE(keptAndStopped);
            }
            if (!keptAndStopped)
                continue;

            mainSettings().stopRequested = false;
            const EnergyTerms fresh = freshRecord(*prime, dual.get(), c.toInLineSearch);
            EXPECT_TRUE(sameRecord(g_lastEnergyTerms, fresh))
                << g_lastEnergyTerms.Energy << " against " << fresh.Energy;
        }
        EXPECT_TRUE(keptAndStopped);
    }
}

// --- memory running out -----------------------------------------------------------------------------

// The one-set and joint runs running out of memory at each of their allocations in turn, on a set
// whose run restarts after a swap pass keeps a swap: whatever layout the run left (its result, a
// point it accepted, or where it started), g_lastEnergyTerms is that layout's record as the run's
// evaluations give it; a run cut before it accepted a point leaves where it started and a record
// of nothing, never an earlier run's.
TEST(OptimizationDrivers, MemoryEndingARunLeavesTheRecordOfTheLayoutWrittenBack)
{
    // Short runs: the first minimiser run ends early, and the restart after the swap pass makes
    // two iterations.
    mainSettings().minRelativeGradientNorm = 1e-2;
    // The console loses the lines it has no memory for, to standard error.
    ::testing::internal::CaptureStderr();
    for (bool joint : {false, true}) {
        SCOPED_TRACE(joint ? "joint run" : "one-set run");
        g_optimizeWithReordering = false;
        {
            auto grid = tangledGrid();
            runDriver(*grid, joint ? kova::test::jitteredDual(*grid).get() : nullptr);
        }
        g_optimizeWithReordering = true;
        mainSettings().optimizeIterationMax = g_optIterationCount + 1 + 2;
        std::unique_ptr<ERData> prime, dual;
        std::vector<Point3> primeStart, dualStart;
        long nothing = 0, moved = 0;
        const long failures = kova::test::failEachAllocation(
            [&] {
                prime = tangledGrid();
                dual = joint ? kova::test::jitteredDual(*prime) : nullptr;
                primeStart = positionsOf(*prime);
                dualStart = dual ? positionsOf(*dual) : std::vector<Point3>();
                g_lastEnergyTerms.Energy = 12345.678;
                log().clear();
            },
            [&] {
                try {
                    runDriver(*prime, dual.get());
                } catch (const std::bad_alloc&) {
                    // Before the run, or while its result was written back.
                }
            },
            [&] {
                const bool asStarted = samePositions(positionsOf(*prime), primeStart) &&
                                       (!dual || samePositions(positionsOf(*dual), dualStart));
                if (sameRecord(g_lastEnergyTerms, EnergyTerms())) {
                    ++nothing;
                    EXPECT_TRUE(asStarted);
                } else {
                    EXPECT_TRUE(sameRecord(g_lastEnergyTerms, freshRecord(*prime, dual.get())));
                }
                moved += asStarted ? 0 : 1;
            });
        EXPECT_GT(failures, 0);
        EXPECT_GT(nothing, 0);
        EXPECT_GT(moved, 0);
        // The run that got through kept a swap and restarted.
        EXPECT_TRUE(logHas("Swap (1)")) << log().dump();
    }
    ::testing::internal::GetCapturedStderr();
}

// Every run that writes back, animated, with memory running out for good at each of its
// allocations in turn (every allocation from that one on fails): nothing but std::bad_alloc
// leaves the run, and every set holds one layout whole, as it was or (memory having run out
// after the write-back) at the run's result: positions and loop rotations, every relationship
// drawn where its members and loops are. The frames move the sets as the run goes: a frame cut
// part way must not be what the run falls back on.
TEST(OptimizationDrivers, MemoryOutForGoodLeavesEverySetWhole)
{
    mainSettings().optimizeIterationMax = 5;
    struct Case
    {
        const char* name;
        std::function<JointPair()> make;
        std::function<void(ERData&, ERData*)> run;
    };
    auto alone = [](std::unique_ptr<ERData> data) { return JointPair{std::move(data), nullptr}; };
    const Case cases[] = {
        {"one-set run", [&] { return alone(tangledGrid()); },
         [](ERData& data, ERData*) {
             int runs = 0;
             hlbfgsOptimize(runs, &data);
         }},
        {"joint run", tangledPair,
         [](ERData& prime, ERData* dual) {
             int runs = 0;
             hlbfgsOptimizeDual(runs, &prime, dual);
         }},
        {"monogons", [&] { return alone(monogonData()); },
         [](ERData& data, ERData*) {
             int runs = 0;
             hlbfgsOptimizeMonogons(runs, &data, false);
         }},
        {"monogons from stacked loops", [&] { return alone(stackedLoops()); },
         [](ERData& data, ERData*) {
             int runs = 0;
             hlbfgsOptimizeMonogons(runs, &data, false);
         }},
        {"Vertex Pair Swap", [&] { return alone(tangledGrid()); },
         [](ERData& data, ERData*) { pairSwapOptimize(&data); }},
        {"Joint Pair Swap", tangledPair, [](ERData& prime, ERData* dual) { pairSwapOptimizeDual(&prime, dual); }},
    };
    // Positions and loop rotations of a set.
    struct Layout
    {
        std::vector<Point3> at;
        std::vector<double> loops;
        bool operator==(const Layout& o) const { return samePositions(at, o.at) && loops == o.loops; }
    };
    auto layoutOf = [](const ERData* set) {
        return set ? Layout{positionsOf(*set), set->monogonRotationList()} : Layout();
    };
    // The case's sets, drawn.
    auto drawn = [](const Case& c) {
        JointPair sets = c.make();
        for (ERData* set : {sets.prime.get(), sets.dual.get()})
            if (set)
                set->refreshRelationships();
        return sets;
    };
    ::testing::internal::CaptureStderr();
    g_animateOptimization = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JointPair result = drawn(c);
        {
            RunHost host(result.prime.get(), result.dual.get());
            c.run(*result.prime, result.dual.get());
        }
        JointPair sets;
        std::unique_ptr<RunHost> host;
        Layout primeBefore, dualBefore;
        long atResult = 0;
        const long failures = kova::test::failEachAllocation(
            [&] {
                host.reset();
                sets = drawn(c);
                host = std::make_unique<RunHost>(sets.prime.get(), sets.dual.get());
                primeBefore = layoutOf(sets.prime.get());
                dualBefore = layoutOf(sets.dual.get());
                mainSettings().stopRequested = false;
            },
            [&] {
                try {
                    c.run(*sets.prime, sets.dual.get());
                } catch (const std::bad_alloc&) {
                    // Before the run, in a swap search, or while the result was written back.
                }
            },
            [&] {
                for (ERData* set : {sets.prime.get(), sets.dual.get()})
                    if (set) {
                        EXPECT_EQ(kova::test::staleShapes(*set), "");
                    }
                const bool asBefore =
                    layoutOf(sets.prime.get()) == primeBefore && layoutOf(sets.dual.get()) == dualBefore;
                const bool done = layoutOf(sets.prime.get()) == layoutOf(result.prime.get()) &&
                                  layoutOf(sets.dual.get()) == layoutOf(result.dual.get());
                EXPECT_TRUE(asBefore || done);
                atResult += done ? 1 : 0;
            },
            kova::test::Counted::TestThread, kova::test::Outage::ForGood);
        host.reset();
        EXPECT_GT(failures, atResult);
    }
    g_animateOptimization = false;
    ::testing::internal::GetCapturedStderr();
}

// An evaluation with its gradient of 36 squares (whose separation scan counts the entities each
// pair shares) running out of memory at each of its allocations in turn, through the C
// library's functions (their registrations for a thread included), on a new thread each time:
// one that never evaluated, and one that evaluated only 4 squares before (what it keeps grows in
// the scan). Nothing but std::bad_alloc ends it, and the next evaluation on that thread gives
// what a fresh program's gives, to the last bit.
TEST(OptimizationDrivers, AnEvaluationAfterOneThatMemoryEndedIsAFreshProgramsOne)
{
    setEnergyThreadCount(1);
    auto set = kova::bench::squareGrid(6);
    auto small = kova::bench::squareGrid(2);
    struct Evaluation
    {
        EnergyTerms record;
        std::vector<double> gradient;
    };
    auto evaluate = [](ERData& data) {
        const std::vector<double> x = variablesOf(data);
        Evaluation e{EnergyTerms(), std::vector<double>(x.size())};
        e.record = evalEnergy(data, static_cast<int>(x.size()), x.data(), e.gradient.data(), true);
        return e;
    };
    const Evaluation fresh = evaluate(*set);
    ASSERT_GT(fresh.record.PS, 0.0);
    ::testing::internal::CaptureStderr();
    for (bool evaluatedBefore : {false, true}) {
        SCOPED_TRACE(evaluatedBefore ? "on a thread that evaluated 4 squares" : "on a thread that never evaluated");
        long failures = 0;
        for (long k = 1; k < 20000; ++k) {
            bool failed = false;
            Evaluation next;
            std::thread([&] {
                if (evaluatedBefore)
                    evaluate(*small);
                {
                    kova::test::FailingAllocation failing(k, kova::test::Counted::TestThread,
                                                          kova::test::Outage::Once, kova::test::Through::CLibrary);
                    try {
                        evaluate(*set);
                    } catch (const std::bad_alloc&) {
                    }
                    failed = failing.failed();
                }
                next = evaluate(*set);
            }).join();
            SCOPED_TRACE("allocation " + std::to_string(k));
            EXPECT_TRUE(sameRecord(next.record, fresh.record));
            ASSERT_EQ(next.gradient.size(), fresh.gradient.size());
            EXPECT_TRUE(std::memcmp(next.gradient.data(), fresh.gradient.data(),
                                    fresh.gradient.size() * sizeof(double)) == 0);
            if (!failed || HasFailure())
                break;
            ++failures;
        }
        EXPECT_GT(failures, 0);
    }
    ::testing::internal::GetCapturedStderr();
    setEnergyThreadCount(0);
}

// Runs that memory ends on a thread that never ran one (its workspaces made in the run), at each
// of their allocations in turn through the C library's functions (the thread's registrations
// included): nothing but the memory result or std::bad_alloc ends the run, every thread's
// workspaces are given back, and the next run on that thread computes what a fresh program
// computes, to the last bit: the same swaps, positions and record. Joint Pair Swap on a small set
// and L-BFGS Optimize with its swap passes. (The swap judge on a set shaped like films by genre:
// test_swap_judging.)
TEST(OptimizationDrivers, ARunAfterOneThatMemoryEndedComputesWhatAFreshProgramComputes)
{
    // How a run ended: a count (kept swaps, minimiser runs), and whether memory ended it.
    struct Ran
    {
        int count = 0;
        bool memoryEnded = false;
    };
    auto swapCommand = [](ERData& prime, ERData* dual) {
        Ran ran;
        try {
            ran.count = dual ? pairSwapOptimizeDual(&prime, dual) : pairSwapOptimize(&prime);
        } catch (const std::bad_alloc&) {
            ran.memoryEnded = true;
        }
        return ran;
    };
    auto lbfgs = [](ERData& prime, ERData*) {
        Ran ran;
        resetOptimizationData(ran.count);
        try {
            ran.memoryEnded = hlbfgsOptimize(ran.count, &prime) == RunResult::OutOfMemory;
        } catch (const std::bad_alloc&) {
            ran.memoryEnded = true;
        }
        clearOptimizationData();
        return ran;
    };
    struct Case
    {
        const char* name;
        std::function<JointPair()> make;
        std::function<Ran(ERData&, ERData*)> run;
        const EnergyTerms& record;
    };
    const Case cases[] = {
        {"Joint Pair Swap", tangledPair, swapCommand, g_lastSwapEnergyTerms},
        {"L-BFGS Optimize with swap passes", [] { return JointPair{tangledGrid(), nullptr}; }, lbfgs,
         g_lastEnergyTerms},
    };
    struct Outcome
    {
        Ran ran;
        std::vector<Point3> prime, dual;
        EnergyTerms record;
    };
    auto outcome = [](const Case& c, JointPair sets) {
        Outcome o;
        o.ran = c.run(*sets.prime, sets.dual.get());
        o.prime = positionsOf(*sets.prime);
        if (sets.dual)
            o.dual = positionsOf(*sets.dual);
        o.record = c.record;
        return o;
    };
    const MainWindowSettings settings = mainSettings();
    const bool reordering = g_optimizeWithReordering;
    mainSettings().minRelativeGradientNorm = 1e-2;
    mainSettings().optimizeIterationMax = 5;
    g_optimizeWithReordering = true;
    // Every task on the run's own thread.
    setEnergyThreadCount(1);
    ::testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome fresh;
        long allocations = 0;
        std::thread([&] {
            JointPair sets = c.make();
            kova::test::FailingAllocation counting(std::numeric_limits<long>::max(), kova::test::Counted::TestThread,
                                                   kova::test::Outage::Once, kova::test::Through::CLibrary);
            fresh = outcome(c, std::move(sets));
            allocations = counting.counted();
        }).join();
        ASSERT_FALSE(fresh.ran.memoryEnded);
        ASSERT_GT(fresh.ran.count, 0);
        long ended = 0;
        for (long k = 1; k <= allocations; ++k) {
            SCOPED_TRACE("allocation " + std::to_string(k));
            Outcome next;
            std::thread([&] {
                JointPair cut = c.make();
                {
                    kova::test::FailingAllocation failing(k, kova::test::Counted::TestThread,
                                                          kova::test::Outage::Once, kova::test::Through::CLibrary);
                    if (c.run(*cut.prime, cut.dual.get()).memoryEnded) {
                        ++ended;
                        EXPECT_EQ(madeThreadWorkspaces(), 0u);
                    }
                }
                next = outcome(c, c.make());
            }).join();
            EXPECT_EQ(next.ran.count, fresh.ran.count);
            EXPECT_TRUE(samePositions(next.prime, fresh.prime));
            EXPECT_TRUE(samePositions(next.dual, fresh.dual));
            EXPECT_TRUE(sameRecord(next.record, fresh.record));
            if (HasFailure())
                break;
        }
        EXPECT_GT(ended, 0);
    }
    ::testing::internal::GetCapturedStderr();
    setEnergyThreadCount(0);
    mainSettings() = settings;
    g_optimizeWithReordering = reordering;
}

// Memory running out as the views draw a frame of an animated run ends the run at that frame's
// iteration, a point the minimiser accepted, with the memory result: the run's progress is
// written back, not thrown away by putting the layout back where the run started.
TEST(OptimizationDrivers, MemoryRunningOutInAFrameKeepsTheRunsProgress)
{
    struct Case
    {
        const char* name;
        std::function<JointPair()> make;
        std::function<RunResult(ERData&, ERData*)> run;
        bool loops;
    };
    auto alone = [](std::unique_ptr<ERData> data) { return JointPair{std::move(data), nullptr}; };
    const Case cases[] = {
        {"one-set run", [&] { return alone(tangledGrid()); },
         [](ERData& data, ERData*) {
             int runs = 0;
             return hlbfgsOptimize(runs, &data);
         },
         false},
        {"joint run", tangledPair,
         [](ERData& prime, ERData* dual) {
             int runs = 0;
             return hlbfgsOptimizeDual(runs, &prime, dual);
         },
         false},
        {"monogons", [&] { return alone(monogonData()); },
         [](ERData& data, ERData*) {
             int runs = 0;
             return hlbfgsOptimizeMonogons(runs, &data, false);
         },
         true},
    };
    constexpr int kFailingFrame = 3;
    g_animateOptimization = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JointPair sets = c.make();
        ERData& prime = *sets.prime;
        const std::vector<double> loopsBefore = prime.monogonRotationList();
        RunHost host(&prime, sets.dual.get());
        host.failAtFrame = kFailingFrame;
        RunResult result = RunResult::Ran;
        try {
            result = c.run(prime, sets.dual.get());
        } catch (const std::bad_alloc&) {
            ADD_FAILURE() << "memory running out in a frame left the run";
        }
        EXPECT_EQ(result, RunResult::OutOfMemory);
        ASSERT_EQ(host.refreshes, kFailingFrame);
        if (c.loops) {
            EXPECT_NE(prime.monogonRotationList(), loopsBefore);
            EXPECT_EQ(prime.monogonRotationList(), host.shownRotations.back());
        } else {
            EXPECT_FALSE(samePositions(positionsOf(prime), host.startPrime));
            EXPECT_TRUE(samePositions(positionsOf(prime), host.shownPrime.back()));
        }
        if (sets.dual) {
            EXPECT_TRUE(samePositions(positionsOf(*sets.dual), host.shownDual.back()));
        }
        for (ERData* set : {sets.prime.get(), sets.dual.get()})
            if (set) {
                EXPECT_EQ(kova::test::staleShapes(*set), "");
            }
    }
    g_animateOptimization = false;
}
