// The evaluation works the terms out on a plan of the data set (polygons counted with their
// multiplicity, exact sums, derivatives by hand). These tests hold it to the plain term
// functions walking every relationship and pair: the same term values bit for bit, and the
// gradient of the same objective recorded and swept by the differentiation library.

#include "DataFixtures.h"
#include "EnergyFixtures.h"
#include "FailingAllocation.h"
#include "TestSupport.h"

#include "bench/support/GeneratedData.h"
#include "elements/Entity.h"
#include "elements/Random.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"
#include "optimization/AutoDiff.h"
#include "optimization/EnergyEngine.h"
#include "optimization/EnergyEvaluation.h"
#include "optimization/EnergyPlan.h"
#include "optimization/EnergyThreads.h"
#include "optimization/OptimizationDrivers.h"
#include "optimization/LengthTerms.h"
#include "optimization/OrderTerms.h"
#include "optimization/SeparationTerms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

using kova::test::makeData;
using kova::test::sameRecord;
using kova::test::variablesOf;

namespace {

// Builds a one-line text of the six term values for failure messages; std::to_string prints six
// decimals, so two records that sameRecord finds different can print alike.
std::string describe(const EnergyTerms& t)
{
    return "AR " + std::to_string(t.AR) + " LD " + std::to_string(t.LD) + " PS " + std::to_string(t.PS) + " TO " +
           std::to_string(t.TO) + " DD " + std::to_string(t.DD) + " Energy " + std::to_string(t.Energy);
}

// A named maker of a fresh data set, called anew inside the loop, so no case sees a set left
// changed by an earlier run.
struct DataCase
{
    const char* name;
    std::function<std::unique_ptr<ERData>()> make;
};

// The sets each settings case runs on: small fixtures, one of them with fixed variables, and sets
// from the bench generators sized by their two arguments.
const DataCase kSets[] = {
    {"mixed", kova::test::makeMixedData},
    {"mixed with fixed vertices",
     [] {
         auto data = kova::test::makeMixedData();
         // Fixes four variable indices of the mixed set, so terms and gradient are also compared
         // when some coordinates are not free.
         data->fixedVariables = {13, 0, 12, 1};
         return data;
     }},
    {"jittered grid", [] { return kova::test::makeSquareGrid(4, 3, 0.2); }},
    {"random 100/50", [] { return kova::bench::randomHypergraph(100, 50); }},
    {"repeated sets 17/300", [] { return kova::bench::repeatedSets(17, 300); }},
    {"dense 8/200", [] { return kova::bench::denseSet(8, 200); }},
    {"repeated digons", kova::test::makeRepeatedDigons},
    {"neighbourhoods 60/120", [] { return kova::bench::neighbourhoodSet(60, 120); }},
    {"wide 600/150", [] { return kova::bench::wideSet(600, 150); }},
};

// A named change to global settings, applied only after both resets so that each case starts from
// defaults.
struct SettingsCase
{
    const char* name;
    std::function<void()> set;
};

// The cases switch the pair-separation variant, the digon handling, the TO variant or the place of
// TO in the gradient; "defaults" changes nothing after the resets.
const SettingsCase kSettings[] = {
    {"defaults", [] {}},
    {"difference of squares", [] { g_psType = PS_Expect_DiffOfSq; }},
    {"exponential square of difference", [] { g_psType = PS_Expect_Exponential_SqOfDiff; }},
    {"exponential difference of squares", [] { g_psType = PS_Expect_Exponential_DiffOfSq; }},
    {"digons skipped, TO out of the gradient",
     [] {
         mainSettings().skipDigons = true;
         // TO stays in the record, but plainObjective then leaves it out of the recorded
         // objective, so the evaluation's gradient must leave it out too.
         g_toInGradient = false;
     }},
    {"no TO, heavier digons",
     [] {
         // The evaluation records TO as zero under UseARSubTO, so this case also runs with no TO,
         // while the digon weight is raised to 3.0.
         g_toType = UseARSubTO;
         mainSettings().digonWeight = 3.0;
     }},
};

// The terms of one set by the plain functions, each only when its weight asks for it.
struct PlainTerms
{
    // A term whose weight is off stays 0.0, and that value is what recordOfTerms is given for it.
    double AR = 0.0, LD = 0.0, PS = 0.0, TO = 0.0;
};

PlainTerms plainTerms(const ERData& data, int n, const double* x)
{
    // Reads the settings with the same arguments the test uses for the expected record, so the
    // terms computed here are the ones that record weights.
    const EvaluationSettings s = EvaluationSettings::current(true, false, 1);
    BasicActiveGeometryContext<double> context(data, n, x);
    PlainTerms t;
    if (s.wPS > 0.0)
        t.PS = calcEnergyPS(context);
    if (s.wAR > 0.0)
        t.AR = calcEnergyAR(context);
    if (s.wLD > 0.0)
        t.LD = calcEnergyLD(context);
    if (s.withTO)
        t.TO = calcEnergyTO(context);
    return t;
}

// The weighted objective of one set recorded on active numbers.
template <class T>
T plainObjective(BasicActiveGeometryContext<T>& context, const EvaluationSettings& s)
{
    // Adds the weighted terms under the same conditions plainTerms uses, except that TO also needs
    // toInGradient; on ActiveReal each step is recorded, so finish can sweep the result.
    T objective = 0.0;
    if (s.wPS > 0.0)
        objective += s.wPS * calcEnergyPS(context);
    if (s.wAR > 0.0)
        objective += s.wAR * calcEnergyAR(context);
    if (s.wLD > 0.0)
        objective += s.wLD * calcEnergyLD(context);
    if (s.withTO && s.toInGradient)
        objective += s.wTO * calcEnergyTO(context);
    return objective;
}

// The tolerance scales with the largest recorded entry, but never drops below the 1 it starts
// from: a largest entry of 250 allows 2.5e-9 on every entry, so small entries are held to that
// absolute bound, not to one of their own size.
void expectGradientsAgree(const std::vector<double>& g, const std::vector<double>& recorded)
{
    // Stops the helper before the loop could index past the end of the shorter vector.
    ASSERT_EQ(g.size(), recorded.size());
    double scale = 1.0;
    for (double v : recorded)
        scale = std::max(scale, std::fabs(v));
    for (std::size_t i = 0; i < g.size(); ++i)
        EXPECT_NEAR(g[i], recorded[i], 1e-11 * scale) << "variable " << i;
}

} // namespace

// For every settings case on every data set, starting from reset settings, the evaluation's
// value-only record must equal, bit for bit, the record built from the plain term functions, and
// its gradient pass must give that same record. Its gradient must also match, within a tolerance,
// the one swept from the same weighted objective recorded on active numbers.
TEST(EnergyEngine, TermsAreThoseOfThePlainFunctionsAndTheGradientTheirs)
{
    for (const SettingsCase& settings : kSettings)
        for (const DataCase& set : kSets) {
            SCOPED_TRACE(std::string(set.name) + ", " + settings.name);
            // Both resets run before settings.set(), so the previous case's changes cannot carry
            // over into this one.
            mainSettings().resetToDefaults();
            resetOptionGlobals();
            settings.set();
            auto data = set.make();
            const std::vector<double> x = variablesOf(*data);
            const int n = static_cast<int>(x.size());

            const PlainTerms plain = plainTerms(*data, n, x.data());
            const EvaluationSettings s = EvaluationSettings::current(true, false, 1);
            // The expected record is built from the plain terms with zero DD and the final flag
            // false, the form this single-set test uses.
            const EnergyTerms expected = recordOfTerms(s, plain.AR, plain.LD, plain.PS, plain.TO, 0.0, false);
            // A null gradient asks for the value alone.
            const EnergyTerms value = evalEnergy(*data, n, x.data(), nullptr, true);
            EXPECT_TRUE(sameRecord(value, expected)) << describe(value) << "\n" << describe(expected);

            std::vector<double> g(x.size());
            // The gradient pass must not change any recorded value or the failed flag.
            const EnergyTerms withGradient = evalEnergy(*data, n, x.data(), g.data(), true);
            EXPECT_TRUE(sameRecord(withGradient, value));

            std::vector<double> recorded(x.size());
            // The recording starts from x, and the context reads its active variables, so every
            // term evaluated through it is taped.
            AutoDiffRecording recording(n, x.data());
            BasicActiveGeometryContext<ActiveReal> context(*data, n, recording.variables());
            const ActiveReal objective = plainObjective(context, s);
            // ASSERT stops the case if the sweep fails, so a gradient that was never written is
            // not compared.
            ASSERT_TRUE(recording.finish(objective, recorded.data()).ok());
            expectGradientsAgree(g, recorded);
        }
}

TEST(EnergyEngine, DualTermsAreThoseOfThePlainFunctionsAndTheGradientTheirs)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<ERData>()> make;
    };
    const Case cases[] = {{"mixed", kova::test::makeMixedData},
                          {"grid", [] { return kova::test::makeSquareGrid(3, 3, 0.15); }},
                          {"random 60/30", [] { return kova::bench::randomHypergraph(60, 30); }},
                          // Entities in no relationship, drawn towards nothing.
                          {"mixed with lone entities", [] {
                               auto data = kova::test::makeMixedData();
                               data->addEntityAt(Point3{-3, 2, 0});
                               data->addEntityAt(Point3{0.5, 0.5, 0});
                               return data;
                           }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mainSettings().resetToDefaults();
        resetOptionGlobals();
        // A nonzero DD weight, so the dual-to-dual term enters both the record and the gradient.
        mainSettings().wDD = 0.7;
        auto prime = c.make();
        // The prime set is refreshed and boxed before its dual is built from it.
        prime->refreshRelationships();
        prime->computeBoundingBox(false, true);
        std::unique_ptr<ERData> dual(prime->buildDualData());
        // A fixed seed, so the jitter below is the same on every run.
        kovaSrand(31);
        for (Entity* e : dual->entityList)
            e->setLocXYZ(e->x + 0.2 * kovaRand() / KOVA_RAND_MAX, e->y - 0.2 * kovaRand() / KOVA_RAND_MAX, 0);
        std::vector<double> x = variablesOf(*prime);
        const int n = static_cast<int>(x.size());
        for (const Entity* e : dual->entityList) {
            x.push_back(e->x);
            x.push_back(e->y);
        }
        // m counts the appended dual coordinates: five dual entities give m = 10, all treated as
        // free.
        const int m = static_cast<int>(x.size()) - n;

        const PlainTerms first = plainTerms(*prime, n, x.data());
        const PlainTerms second = plainTerms(*dual, m, x.data() + n);
        const double DD = calcEnergyDD(*prime, *dual, n, x.data(), m, x.data() + n);
        const EvaluationSettings s = EvaluationSettings::current(true, true, 1);
        // Each term is the sum over both sets; DD is passed in, with the final flag true for a
        // dual evaluation.
        const EnergyTerms expected = recordOfTerms(s, first.AR + second.AR, first.LD + second.LD, first.PS + second.PS,
                                                   first.TO + second.TO, DD, true);
        std::vector<double> g(x.size());
        const EnergyTerms t = evalDualEnergy(*prime, *dual, n, m, x.data(), g.data(), true);
        EXPECT_TRUE(sameRecord(t, expected)) << describe(t) << "\n" << describe(expected);
        // A DD of zero would let the comparison above pass without testing the dual term at all.
        EXPECT_GT(t.DD, 0.0);

        std::vector<double> recorded(x.size());
        // One recording spans all n + m variables, so both contexts write into the same gradient.
        AutoDiffRecording recording(n + m, x.data());
        BasicActiveGeometryContext<ActiveReal> primeContext(*prime, n, recording.variables());
        BasicActiveGeometryContext<ActiveReal> dualContext(*dual, m, recording.variables() + n);
        // The prime objective, the dual objective and the weighted DD are added in this order on
        // the recording.
        ActiveReal objective = plainObjective(primeContext, s);
        objective += plainObjective(dualContext, s);
        objective += s.wDD * calcEnergyDD(primeContext, dualContext);
        ASSERT_TRUE(recording.finish(objective, recorded.data()).ok());
        expectGradientsAgree(g, recorded);
    }
}

TEST(EnergyEngine, PolygonsGroupRelationshipsThatComputeAlike)
{
    // 0-3 a square listed three ways (one polygon: four or more members take their order from
    // the positions), a triangle listed twice alike and once in another order (two polygons: it
    // keeps its stored order), a digon twice, and one relationship not optimizable.
    auto data = makeData({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 0.5}, {2.5, 1.5}},
                         {{0, 1, 2, 3}, {3, 2, 1, 0}, {2, 0, 1, 3}, {1, 4, 5}, {1, 4, 5}, {4, 1, 5}, {4, 5}, {4, 5},
                          {0, 1, 2, 3}});
    // Taken out of optimization, this repeat of the square gets a polygon of its own (4) instead
    // of joining polygon 0.
    data->relationshipList[8]->optimizable = false;
    const EnergyPlan plan(*data);
    // Relationships 0 to 2 are one polygon with multiplicity 3, 3 and 4 give multiplicity 2,
    // relationship 5 gives 1, the digons 6 and 7 give 2, and relationship 8 gives 1.
    const std::vector<int> expected = {0, 0, 0, 1, 1, 2, 3, 3, 4};
    EXPECT_EQ(plan.polygonOf, expected);
    EXPECT_EQ(plan.multiplicity, (std::vector<int>{3, 2, 1, 2, 1}));
    // One member set for the square, the triangle and the digon each.
    EXPECT_EQ(plan.memberSet[0], plan.memberSet[4]);
    EXPECT_EQ(plan.memberSet[1], plan.memberSet[2]);
    EXPECT_NE(plan.memberSet[0], plan.memberSet[1]);
}

TEST(EnergyEngine, APlanScopeThatRunsOutOfMemoryHoldsNoPlan)
{
    // A hold left behind would outlive the set, and a set made later at its address would be
    // given its plan.
    auto prime = makeData({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}, {1, 2}, {2}});
    std::unique_ptr<ERData> dual(prime->buildDualData());
    // Looks up the set's plan twice and counts it as held when both lookups compare equal.
    const auto held = [](const ERData& data) { return energyPlanOf(data) == energyPlanOf(data); };
    bool made = false;
    // The first function runs with allocations failing and the second one checks afterwards; the
    // count returned must be above zero, so at least one allocation in the scope was made to fail.
    const long failures = kova::test::failEachAllocation(
        [&] {
            // Cleared before each run, so the final value of made comes only from the latest run.
            made = false;
            try {
                // Plans for both sets are taken in one scope; a bad_alloc thrown inside is
                // swallowed, so the check still runs after a failed build.
                const EnergyPlanScope plans(*prime, *dual);
                made = held(*prime) && held(*dual);
            } catch (const std::bad_alloc&) {
            }
        },
        [&] {
            EXPECT_FALSE(held(*prime));
            EXPECT_FALSE(held(*dual));
        });
    EXPECT_GT(failures, 0);
    // The latest run built the scope and held plans for both sets.
    EXPECT_TRUE(made);
    // Once the scope has ended, no plan is held for the set.
    EXPECT_FALSE(held(*prime));
}

TEST(EnergyEngine, ThreadsChangeNothing)
{
    // The work is cut by the size of the set alone: any count of threads gives the same record
    // and gradient to the last bit, and the same run.
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<ERData>()> make;
    };
    const Case cases[] = {{"random 4000/2000", [] { return kova::bench::randomHypergraph(4000, 2000); }},
                          {"wide 3000/1500", [] { return kova::bench::wideSet(3000, 1500); }},
                          {"dense 20/600", [] { return kova::bench::denseSet(20, 600); }},
                          {"repeated sets 17/300", [] { return kova::bench::repeatedSets(17, 300); }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto data = c.make();
        const std::vector<double> x = variablesOf(*data);
        const int n = static_cast<int>(x.size());
        // The scope lasts across all thread counts, so every count evaluates the same plan.
        const EnergyPlanScope plans(*data);
        EnergyTerms first;
        std::vector<double> firstGradient;
        // The single-thread run comes first and is kept as the reference for the later counts.
        for (unsigned threads : {1u, 2u, 3u, 8u}) {
            SCOPED_TRACE(threads);
            setEnergyThreadCount(threads);
            std::vector<double> g(x.size());
            const EnergyTerms t = evalEnergy(*data, n, x.data(), g.data(), true);
            if (threads == 1) {
                first = t;
                firstGradient = g;
                continue;
            }
            EXPECT_TRUE(sameRecord(t, first));
            // Vector equality is exact, entry by entry.
            EXPECT_EQ(g, firstGradient);
        }
    }

    std::vector<Point3> ends[2];
    // Two optimizer runs on the same generated set with the same settings, one with 1 thread and
    // one with 4, must end at the same positions.
    for (unsigned threads : {1u, 4u}) {
        setEnergyThreadCount(threads);
        mainSettings().resetToDefaults();
        resetOptionGlobals();
        mainSettings().optimizeIterationMax = 80;
        g_animateOptimization = false;
        auto data = kova::bench::randomHypergraph(300, 150);
        int runs = 0;
        // The optimizer run sits between resetOptimizationData and clearOptimizationData.
        resetOptimizationData(runs);
        hlbfgsOptimize(runs, data.get());
        clearOptimizationData();
        // Slot 0 holds the single-thread end, slot 1 the four-thread end.
        ends[threads == 1 ? 0 : 1] = kova::test::positionsOf(*data);
    }
    EXPECT_TRUE(kova::test::samePositions(ends[0], ends[1]));
    // Sets the count to 0, not leaving it at the 4 used last above.
    setEnergyThreadCount(0);
}
