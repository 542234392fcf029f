// The monogon energies worked out by hand in plain doubles, held to the term functions (the same
// value bit for bit) and to the recording of the differentiation library (the same gradient to
// rounding, and the same whole run).

#include "DataFixtures.h"
#include "EnergyFixtures.h"
#include "TestSupport.h"

#include "bench/support/GeneratedData.h"
#include "elements/Entity.h"
#include "elements/Host.h"
#include "elements/Random.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"
#include "optimization/EnergyThreads.h"
#include "optimization/MonogonEnergy.h"
#include "optimization/OptimizationDrivers.h"
#include "optimization/OrderTerms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ios>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using kova::test::jitteredDual;
using kova::test::log;
using kova::test::RecordingHost;

namespace {

// Every loop turned to an angle drawn from the seed.
void turnLoops(ERData& data, int seed)
{
    kovaSrand(seed);
    for (Relationship* r : data.monogons())
        r->setMonogonRotation(2.0 * M_PI * kovaRand() / KOVA_RAND_MAX);
}

// Loops piled on a few entities: read without a rotation (on one another), or turned apart as
// the monogon run turns them first.
std::unique_ptr<ERData> hub(int monogons, bool spread)
{
    auto data = kova::bench::hubSet(17, monogons, 3 * monogons / 5, monogons / 5);
    data->refreshRelationships();
    if (spread)
        data->updateMonogonAnglesAround({});
    return data;
}

struct MonogonSet
{
    const char* name;
    std::function<std::unique_ptr<ERData>()> make;
    bool finite; // the energy is finite (no loop lies on a neighbour's point)
};

const MonogonSet kSets[] = {
    {"stacked loops turned apart", [] { return hub(150, true); }, true},
    {"stacked loops", [] { return hub(150, false); }, false},
    {"random 100/80",
     [] {
         auto data = kova::bench::randomHypergraph(100, 80);
         turnLoops(*data, 3);
         return data;
     },
     true},
    {"dense 8/200",
     [] {
         auto data = kova::bench::denseSet(8, 200);
         turnLoops(*data, 5);
         return data;
     },
     true},
};

double termFunction(const ERData& data, const std::vector<double>& angles, bool towardsDual)
{
    const int k = static_cast<int>(angles.size());
    return towardsDual ? monogonEnergyDual(data, k, angles.data()) : monogonEnergy(data, k, angles.data());
}

bool allFinite(const std::vector<double>& v)
{
    return std::all_of(v.begin(), v.end(), [](double d) { return std::isfinite(d); });
}

} // namespace

TEST(MonogonEnergy, TheValueIsTheTermFunctionsAndTheGradientTheRecordedOne)
{
    for (const MonogonSet& set : kSets)
        for (bool towardsDual : {false, true}) {
            SCOPED_TRACE(std::string(set.name) + (towardsDual ? ", towards the dual" : ""));
            auto data = set.make();
            std::unique_ptr<ERData> dual(towardsDual ? jitteredDual(*data) : nullptr);
            const std::vector<double> angles = data->monogonRotationList();
            const int k = static_cast<int>(angles.size());
            ASSERT_GT(k, 5);

            std::vector<double> g(angles.size());
            const double value = evalMonogonEnergy(*data, k, angles.data(), g.data(), towardsDual);
            const double expected = termFunction(*data, angles, towardsDual);
            EXPECT_TRUE(value == expected || (std::isnan(value) && std::isnan(expected))) << value << " " << expected;
            EXPECT_TRUE(value == evalMonogonEnergy(*data, k, angles.data(), nullptr, towardsDual));

            std::vector<double> recorded(angles.size());
            const AutoDiffResult r = recordMonogonEnergy(*data, k, angles.data(), recorded.data(), towardsDual);
            // The dual energy is finite wherever the loops lie.
            if (!set.finite && !towardsDual) {
                EXPECT_FALSE(std::isfinite(value));
                EXPECT_FALSE(allFinite(g));
                EXPECT_EQ(r.status, AutoDiffResult::Status::NonFinite);
                continue;
            }
            ASSERT_TRUE(r.ok());
            EXPECT_EQ(value, r.value);
            double scale = 1.0;
            for (double v : recorded)
                scale = std::max(scale, std::fabs(v));
            for (int i = 0; i < k; ++i)
                EXPECT_NEAR(g[static_cast<std::size_t>(i)], recorded[static_cast<std::size_t>(i)], 1e-12 * scale)
                    << "angle " << i;
        }
}

// One loop alone: the energy is its share, so the order in which its terms are summed shows in
// the last bit (over many loops the exact sum of the shares rounds such a difference away). Six
// and seven neighbours fill the terms worked on four at once and leave two or three over.
TEST(MonogonEnergy, OneLoopsShareIsSummedAsTheTermFunctionSumsIt)
{
    for (int neighbours : {6, 7}) {
        kovaSrand(11 + neighbours);
        std::vector<Point3> points = {{0.13, -0.07, 0.0}};
        std::vector<std::vector<int>> members = {{0}};
        for (int k = 1; k <= neighbours; ++k) {
            points.push_back({2.0 * kovaRand() / KOVA_RAND_MAX - 1.0, 2.0 * kovaRand() / KOVA_RAND_MAX - 1.0, 0.0});
            // Digons and triangles, so that the centres are not the far ends alone.
            if (k % 2 == 0)
                members.push_back({0, k, k - 1});
            else
                members.push_back({0, k});
        }
        auto data = kova::test::makeData(points, members);
        data->refreshRelationships();
        const Relationship* loop = data->relationshipList[0];
        ASSERT_EQ(std::count_if(loop->adjacentRelationships.begin(), loop->adjacentRelationships.end(),
                                [&](const Relationship* h) { return h != loop; }),
                  neighbours);
        for (int turn = 0; turn < 24; ++turn) {
            const double angle = 0.1 + turn * M_PI / 12.0;
            SCOPED_TRACE(std::to_string(neighbours) + " neighbours, angle " + std::to_string(angle));
            const double expected = monogonEnergy(*data, 1, &angle);
            ASSERT_TRUE(std::isfinite(expected));
            double g = 0.0;
            const double withGradient = evalMonogonEnergy(*data, 1, &angle, &g, false);
            const double alone = evalMonogonEnergy(*data, 1, &angle, nullptr, false);
            EXPECT_EQ(withGradient, expected) << std::hexfloat << withGradient << " " << expected;
            EXPECT_EQ(alone, expected) << std::hexfloat << alone << " " << expected;
        }
    }
}

TEST(MonogonEnergy, RefusalsAreThoseOfTheTermFunctions)
{
    auto data = kova::test::makeMixedData(); // two monogons
    const std::vector<double> angles = {0.3, 2.5};
    std::vector<double> g = {1.0, 1.0, 1.0};
    // One angle for two monogons.
    EXPECT_TRUE(std::isnan(evalMonogonEnergy(*data, 1, angles.data(), g.data(), false)));
    EXPECT_EQ(log().lines.back().text, "[ERROR!]wrong input x");
    EXPECT_TRUE(std::isnan(g[0]));
    // No dual counterparts.
    EXPECT_TRUE(std::isnan(evalMonogonEnergy(*data, 2, angles.data(), g.data(), true)));
    EXPECT_EQ(log().lines.back().text, "[ERROR!]monogon 6 has no dual element");
    // An angle more than there are monogons has no derivative.
    const std::vector<double> three = {0.3, 2.5, 1.0};
    EXPECT_EQ(evalMonogonEnergy(*data, 3, three.data(), g.data(), false),
              monogonEnergy(*data, 3, three.data()));
    EXPECT_EQ(g[2], 0.0);
}

TEST(MonogonEnergy, ThreadsChangeNothing)
{
    auto data = hub(600, true);
    const std::vector<double> angles = data->monogonRotationList();
    const int k = static_cast<int>(angles.size());
    const MonogonPlanScope plan(*data);
    double first = 0.0;
    std::vector<double> firstGradient;
    for (unsigned threads : {1u, 2u, 3u, 8u}) {
        SCOPED_TRACE(threads);
        setEnergyThreadCount(threads);
        std::vector<double> g(angles.size());
        const double value = evalMonogonEnergy(*data, k, angles.data(), g.data(), false);
        ASSERT_TRUE(std::isfinite(value));
        if (threads == 1) {
            first = value;
            firstGradient = g;
            continue;
        }
        EXPECT_EQ(value, first);
        EXPECT_EQ(g, firstGradient);
    }
    setEnergyThreadCount(0);
}

// A monogon run of the driver against the same minimiser on the recorded energy: the same
// iterations and evaluations, and the same angles to rounding (the loops keep them in single
// precision; the two gradients' rounding, grown along a run of a hundred iterations, moves the
// end by a few units of that last place). Loops piled up do not settle: rounding grows along
// such a run without end, so it is held to 60 iterations; the others run to their end.
TEST(MonogonEnergy, AWholeRunEndsAsTheRecordedRunEnds)
{
    struct Run
    {
        MonogonSet set;
        int iterationMax;
    };
    const Run runs[] = {{kSets[0], 60}, {kSets[2], 50000}, {kSets[3], 50000}};
    for (const Run& run : runs)
        for (bool towardsDual : {false, true}) {
            const MonogonSet& set = run.set;
            SCOPED_TRACE(std::string(set.name) + (towardsDual ? ", towards the dual" : ""));
            mainSettings().optimizeIterationMax = run.iterationMax;
            g_animateOptimization = false;
            auto data = set.make();
            std::unique_ptr<ERData> dual(towardsDual ? jitteredDual(*data) : nullptr);
            std::vector<double> angles = data->monogonRotationList();
            const int k = static_cast<int>(angles.size());

            double parameter[7];
            int info[14];
            hlbfgsParametersFromSettings(parameter, info);
            auto recorded = [&](int n, const double* x, const double*, double* f, double* g) {
                const AutoDiffResult r = recordMonogonEnergy(*data, n, x, g, towardsDual);
                *f = r.value;
                return r.ok() ? HLBFGSEvaluation::Done : HLBFGSEvaluation::Failed;
            };
            HLBFGS(k, mainSettings().hlbfgsUpdateNum, angles.data(), recorded, nullptr, updateHessianScaling,
                   [](int, int, const double*, double*, double*, double*, double*) { return true; }, parameter, info);
            ASSERT_GE(info[2], 5);

            RecordingHost host;
            installHost(&host);
            int unused = 0;
            hlbfgsOptimizeMonogons(unused, data.get(), towardsDual);
            installHost(nullptr);
            EXPECT_EQ(host.iterations, info[2]);
            EXPECT_EQ(host.evaluationCount, info[1]);
            const std::vector<double> ended = data->monogonRotationList();
            ASSERT_EQ(ended.size(), angles.size());
            double worst = 0.0; // in units of the last place of the kept angle
            for (int i = 0; i < k; ++i) {
                const float kept = static_cast<float>(angles[static_cast<std::size_t>(i)]);
                const double step = std::nextafter(std::fabs(kept), std::numeric_limits<float>::max()) - std::fabs(kept);
                worst = std::max(worst, std::fabs(ended[static_cast<std::size_t>(i)] - kept) / step);
            }
            EXPECT_LE(worst, 16.0);
        }
}

// Loops turned one at a time where a small turn of their own lowers the energy: each turn judged
// by the whole energy of the term functions, before and after it, with the loops turned so far
// where they are. Sets with loops that share an entity (their term is in both shares) and loops
// alone; every set's energy ends lower.
TEST(MonogonEnergy, LoopsTurnDownhillOneAtATimeByTheWholeEnergy)
{
    const double turn = 0.01;
    for (const MonogonSet& set : kSets) {
        if (!set.finite)
            continue;
        for (bool towardsDual : {false, true}) {
            SCOPED_TRACE(std::string(set.name) + (towardsDual ? ", towards the dual" : ""));
            auto data = set.make();
            std::unique_ptr<ERData> dual(towardsDual ? jitteredDual(*data) : nullptr);
            const std::vector<double> start = data->monogonRotationList();
            std::vector<double> expected = start;
            int expectedTurns = 0;
            for (std::size_t o = 0; o < expected.size(); ++o) {
                const double now = termFunction(*data, expected, towardsDual);
                std::vector<double> ahead = expected, back = expected;
                ahead[o] += turn;
                back[o] -= turn;
                const double byAhead = termFunction(*data, ahead, towardsDual) - now;
                const double byBack = termFunction(*data, back, towardsDual) - now;
                if (std::min(byAhead, byBack) < 0.0) {
                    expected[o] = byBack < byAhead ? back[o] : ahead[o];
                    ++expectedTurns;
                }
            }
            ASSERT_GT(expectedTurns, 0);
            std::vector<double> angles = start;
            EXPECT_EQ(turnLoopsDownhill(*data, static_cast<int>(angles.size()), angles.data(), turn, towardsDual),
                      expectedTurns);
            EXPECT_EQ(angles, expected);
            EXPECT_LT(termFunction(*data, angles, towardsDual), termFunction(*data, start, towardsDual));
        }
    }
}
