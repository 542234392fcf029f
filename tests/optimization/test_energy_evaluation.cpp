/*
 * Checks the evaluation of one set and of a prime set joined with its dual. Each term function,
 * and both totals, are held against central differences, with and without fixed vertices.
 * Value-only passes must match gradient passes, and evaluations must fail on non-finite points,
 * wrong vector lengths, overflowing terms and duals out of step with their prime. Further tests
 * cover where TO sits in the record and in the gradient, the dual sum, fully fixed sets, and the
 * counting, saving and printing of records. Helpers build the joint vector and compare records
 * field by field; several tests change global settings or read the log's last line right after the
 * call they check.
 */
#include "DataFixtures.h"
#include "EnergyFixtures.h"
#include "TestSupport.h"

#include "elements/Entity.h"
#include "elements/Host.h"
#include "elements/Random.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"
#include "optimization/AutoDiff.h"
#include "optimization/EnergyEvaluation.h"
#include "optimization/LengthTerms.h"
#include "optimization/OptimizationVariables.h"
#include "optimization/OrderTerms.h"
#include "optimization/SeparationTerms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <tuple>

using kova::test::log;
using kova::test::jitteredDual;
using kova::test::makeData;
using kova::test::makeMixedData;
using kova::test::makeSquareGrid;
using kova::test::variablesOf;

namespace {

// The prime vector followed by every dual entity.
std::vector<double> dualVariablesOf(const ERData& prime, const ERData& dual)
{
    // Every dual entity adds its x and y, fixed or not, so the length matches the dual's free
    // count only when none of its variables is fixed; WrongVectorLengthFails relies on this.
    std::vector<double> x = variablesOf(prime);
    for (const Entity* e : dual.entityList) {
        x.push_back(e->x);
        x.push_back(e->y);
    }
    return x;
}

// Compares fields with ==, so a NaN in any field makes two records differ, even a record compared
// with itself; the failed flags must also agree.
bool sameRecord(const EnergyTerms& a, const EnergyTerms& b)
{
    for (int k = 0; k < EnergyTerms::fieldCount; ++k)
        if (!(a.field(k) == b.field(k)))
            return false;
    return a.failed == b.failed;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

} // namespace

// --- gradients against central differences ----------------------------------------------------------

enum class Term
{
    // Each value selects the function that is differentiated: the four PS values set g_psType, and
    // Total and DualTotal check the whole evaluations.
    AR,
    LD,
    PSSqOfDiff,
    PSDiffOfSq,
    PSExpSqOfDiff,
    PSExpDiffOfSq,
    ARSubTO,
    ConTO,
    DD,
    Monogon,
    MonogonDual,
    Total,
    DualTotal
};

// Indexed by the enum's value, so the array order must follow the enum's.
std::string termName(Term t)
{
    const char* names[] = {"AR",      "LD",    "PSSqOfDiff", "PSDiffOfSq", "PSExpSqOfDiff", "PSExpDiffOfSq", "ARSubTO",
                           "ConTO",   "DD",    "Monogon",    "MonogonDual", "Total",        "DualTotal"};
    return names[static_cast<int>(t)];
}

// Parameters: the term to check, and whether the prime set has fixed vertices.
class EnergyGradient : public ::testing::TestWithParam<std::tuple<Term, bool>>
{
};

TEST_P(EnergyGradient, MatchesCentralDifferences)
{
    const Term term = std::get<0>(GetParam());
    auto prime = makeMixedData();
    if (std::get<1>(GetParam()))
        prime->fixedVariables = {13, 0, 12, 1}; // entities 0 and 6
    std::unique_ptr<ERData> dual = jitteredDual(*prime);
    // Free-variable counts, so with fixed vertices the vectors are shorter than the sets'
    // coordinates.
    const int n = prime->freeVariableCount();
    const int m = dual->freeVariableCount();

    // The term as a function of a vector, on plain numbers and recorded.
    std::vector<double> x = variablesOf(*prime);
    std::function<double(const std::vector<double>&)> value;
    std::function<bool(const std::vector<double>&, std::vector<double>&)> gradient;
    // Takes one generic function and uses it twice: on plain doubles for the value, and on a
    // recording spanning the whole vector for the gradient.
    auto single = [&](auto f) {
        value = [f](const std::vector<double>& v) { return f(v.data()); };
        gradient = [f](const std::vector<double>& v, std::vector<double>& g) {
            AutoDiffRecording recording(static_cast<int>(v.size()), v.data());
            ActiveReal y = f(recording.variables());
            // finish writes the derivatives into g; the lambda returns whether it succeeded.
            return recording.finish(y, g.data()).ok();
        };
    };
    switch (term) {
    case Term::AR:
        single([&](const auto* v) { return calcEnergyAR(*prime, n, v); });
        break;
    case Term::LD:
        single([&](const auto* v) { return calcEnergyLD(*prime, n, v); });
        break;
    case Term::PSSqOfDiff:
    case Term::PSDiffOfSq:
    case Term::PSExpSqOfDiff:
    case Term::PSExpDiffOfSq:
        g_psType = term == Term::PSSqOfDiff      ? PS_Expect_SqOfDiff
                   : term == Term::PSDiffOfSq    ? PS_Expect_DiffOfSq
                   : term == Term::PSExpSqOfDiff ? PS_Expect_Exponential_SqOfDiff
                                                 : PS_Expect_Exponential_DiffOfSq;
        single([&](const auto* v) { return calcEnergyPS(*prime, n, v); });
        break;
    case Term::ARSubTO:
        single([&](const auto* v) { return calcARSubTO(*prime, n, v); });
        break;
    case Term::ConTO:
        single([&](const auto* v) { return calcConTO(*prime, n, v); });
        break;
    case Term::DD:
        // DD needs the joint vector: the n prime variables, then the m dual ones.
        x = dualVariablesOf(*prime, *dual);
        single([&](const auto* v) { return calcEnergyDD(*prime, *dual, n, v, m, v + n); });
        break;
    case Term::Monogon:
    case Term::MonogonDual:
        // The monogon terms run on a two-variable vector of their own, with count 2.
        x = {0.7, 2.9};
        if (term == Term::Monogon)
            single([&](const auto* v) { return monogonEnergy(*prime, 2, v); });
        else
            single([&](const auto* v) { return monogonEnergyDual(*prime, 2, v); });
        break;
    case Term::Total:
        value = [&](const std::vector<double>& v) { return evalEnergy(*prime, n, v.data(), nullptr, true).Energy; };
        gradient = [&](const std::vector<double>& v, std::vector<double>& g) {
            // The full evaluation reports a failure through its failed flag, so success is its
            // negation.
            return !evalEnergy(*prime, n, v.data(), g.data(), true).failed;
        };
        break;
    case Term::DualTotal:
        x = dualVariablesOf(*prime, *dual);
        value = [&](const std::vector<double>& v) {
            return evalDualEnergy(*prime, *dual, n, m, v.data(), nullptr, true).Energy;
        };
        gradient = [&](const std::vector<double>& v, std::vector<double>& g) {
            return !evalDualEnergy(*prime, *dual, n, m, v.data(), g.data(), true).failed;
        };
        break;
    }

    // Filled with NaN, so any entry the gradient never writes fails EXPECT_NEAR.
    std::vector<double> g(x.size(), kNaN);
    ASSERT_TRUE(gradient(x, g));
    double norm = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        // The step grows with the coordinate: x = 2.9 gives h = 2.9e-6, while x = 0.3 gives 1e-6.
        const double h = 1e-6 * std::max(1.0, std::fabs(x[i]));
        std::vector<double> up = x, down = x;
        up[i] += h;
        down[i] -= h;
        const double difference = (value(up) - value(down)) / (2 * h);
        // The tolerance is relative once the difference exceeds 1: a difference of 40 allows 4e-4.
        EXPECT_NEAR(g[i], difference, 1e-5 * std::max(1.0, std::fabs(difference))) << "variable " << i;
        norm += g[i] * g[i];
    }
    // The layout gives every term something to differentiate.
    EXPECT_GT(std::sqrt(norm), 1e-3);
    EXPECT_GT(std::fabs(value(x)), 1e-4);
}

// 13 terms times 2 fixed settings give 26 cases, named for example "DD_WithFixedVertices".
INSTANTIATE_TEST_SUITE_P(EveryTerm, EnergyGradient,
                         ::testing::Combine(::testing::Values(Term::AR, Term::LD, Term::PSSqOfDiff, Term::PSDiffOfSq,
                                                              Term::PSExpSqOfDiff, Term::PSExpDiffOfSq, Term::ARSubTO,
                                                              Term::ConTO, Term::DD, Term::Monogon, Term::MonogonDual,
                                                              Term::Total, Term::DualTotal),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<EnergyGradient::ParamType>& info) {
                             return termName(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "_WithFixedVertices" : "_AllFree");
                         });

// --- evaluations ----------------------------------------------------------------------------------------

TEST(EnergyEvaluation, ExactGridOfUnitSquaresHasNoEnergy)
{
    auto grid = makeSquareGrid(5, 4);
    const std::vector<double> x = variablesOf(*grid);
    const int n = static_cast<int>(x.size());
    // NaN-filled, so an entry left unwritten fails the check near zero below.
    std::vector<double> g(x.size(), kNaN);
    const EnergyTerms t = evalEnergy(*grid, n, x.data(), g.data(), true);
    ASSERT_FALSE(t.failed);
    EXPECT_NEAR(t.Energy, 0.0, 1e-12);
    for (double term : {t.AR, t.LD, t.PS, t.TO})
        EXPECT_NEAR(term, 0.0, 1e-12);
    for (double gi : g)
        EXPECT_NEAR(gi, 0.0, 1e-9);
    // The record carries the weights it used, compared exactly; a single-set evaluation records
    // wDD as 0.
    EXPECT_EQ(t.wAR, 0.3);
    EXPECT_EQ(t.wLD, 0.16);
    EXPECT_EQ(t.wPS, 0.36);
    EXPECT_EQ(t.wTO, 0.18);
    EXPECT_EQ(t.wDD, 0.0);

    auto shaken = makeSquareGrid(5, 4, 0.2);
    const std::vector<double> y = variablesOf(*shaken);
    // The shaken grid has the same size, so the n of the exact grid fits its vector.
    EXPECT_GT(evalEnergy(*shaken, n, y.data(), nullptr, true).Energy, 1e-3);
}

TEST(EnergyEvaluation, ValueAloneEqualsTheValueOfTheGradientEvaluation)
{
    auto grid = makeSquareGrid(6, 5, 0.3);
    auto mixed = makeMixedData();
    mixed->fixedVariables = {4, 5};
    for (ERData* data : {grid.get(), mixed.get()}) {
        const std::vector<double> x = variablesOf(*data);
        const int n = static_cast<int>(x.size());
        std::vector<double> g(x.size());
        // With and without a gradient the records must agree bit for bit.
        EXPECT_TRUE(sameRecord(evalEnergy(*data, n, x.data(), nullptr, true), evalEnergy(*data, n, x.data(), g.data(), true)));
    }
    std::unique_ptr<ERData> dual = jitteredDual(*mixed);
    const std::vector<double> x = dualVariablesOf(*mixed, *dual);
    const int n = mixed->freeVariableCount(), m = dual->freeVariableCount();
    std::vector<double> g(x.size());
    const EnergyTerms plain = evalDualEnergy(*mixed, *dual, n, m, x.data(), nullptr, true);
    EXPECT_TRUE(sameRecord(plain, evalDualEnergy(*mixed, *dual, n, m, x.data(), g.data(), true)));
    EXPECT_GT(plain.DD, 0.0);
}

TEST(EnergyEvaluation, NonFinitePointFailsAndNeverScoresBetter)
{
    auto grid = makeSquareGrid(2, 2, 0.2);
    std::vector<double> x = variablesOf(*grid);
    const int n = static_cast<int>(x.size());
    // The energy at the finite point, which a failed point must never beat.
    const double current = evalEnergy(*grid, n, x.data(), nullptr, true).Energy;
    for (double bad : {kNaN, kInf, -kInf}) {
        std::vector<double> y = x;
        y[3] = bad;
        // Filled with 5.0, so the NaN check below shows the failure overwrote every entry.
        std::vector<double> g(x.size(), 5.0);
        const EnergyTerms t = evalEnergy(*grid, n, y.data(), g.data(), true);
        EXPECT_TRUE(t.failed);
        EXPECT_TRUE(std::isnan(t.Energy));
        // Any comparison with NaN is false, so a caller testing current - Energy > 1e-8 never
        // takes the failed point as better.
        EXPECT_FALSE(current - t.Energy > 1e-8) << "a swap would accept it";
        for (double gi : g)
            EXPECT_TRUE(std::isnan(gi));
        EXPECT_EQ(log().lines.back().text, "[NOTE]nan x value");
        // The value-only pass fails on the same point.
        EXPECT_TRUE(evalEnergy(*grid, n, y.data(), nullptr, true).failed);
    }

    auto mixed = makeMixedData();
    std::unique_ptr<ERData> dual(mixed->buildDualData());
    std::vector<double> z = dualVariablesOf(*mixed, *dual);
    z.back() = kNaN;
    EXPECT_TRUE(evalDualEnergy(*mixed, *dual, mixed->freeVariableCount(), dual->freeVariableCount(), z.data(), nullptr,
                               true)
                    .failed);
    // The dual evaluation's line carries the [ERROR!] prefix before the note.
    EXPECT_EQ(log().lines.back().text, "[ERROR!][NOTE]nan x value");
}

TEST(EnergyEvaluation, WrongVectorLengthFails)
{
    auto grid = makeSquareGrid(2, 1);
    const std::vector<double> x = variablesOf(*grid);
    EXPECT_TRUE(evalEnergy(*grid, static_cast<int>(x.size()) - 1, x.data(), nullptr, true).failed);
    EXPECT_EQ(log().lines.back().text, "[ERROR!]wrong input x");

    // The dual part is the dual set's own free vector: a fixed dual vertex makes the usual
    // length wrong.
    std::unique_ptr<ERData> dual(grid->buildDualData());
    // Fixes two dual variables, yet m is passed as twice the entity count, the length
    // dualVariablesOf builds; that no longer matches the dual's free count, so the evaluation
    // fails.
    dual->fixedVariables = {0, 1};
    const std::vector<double> y = dualVariablesOf(*grid, *dual);
    EXPECT_TRUE(evalDualEnergy(*grid, *dual, static_cast<int>(x.size()), 2 * dual->entityCount(), y.data(), nullptr,
                               true)
                    .failed);
    EXPECT_EQ(log().lines.back().text, "[ERROR!]wrong input x");
}

TEST(EnergyEvaluation, GradientNeedsNoRecording)
{
    // The gradient is worked out by hand: a recording left open elsewhere changes nothing.
    auto grid = makeSquareGrid(2, 2, 0.2);
    const std::vector<double> x = variablesOf(*grid);
    const int n = static_cast<int>(x.size());
    std::vector<double> alone(x.size()), beside(x.size());
    const EnergyTerms first = evalEnergy(*grid, n, x.data(), alone.data(), true);
    EnergyTerms second;
    {
        // A one-variable recording stays open while the evaluation runs and closes at the end of
        // the block.
        AutoDiffRecording outer(1, x.data());
        second = evalEnergy(*grid, n, x.data(), beside.data(), true);
    }
    EXPECT_FALSE(second.failed);
    EXPECT_TRUE(sameRecord(first, second));
    // Exact equality: the open recording must not change a single bit of the gradient.
    EXPECT_EQ(alone, beside);
}

TEST(EnergyEvaluation, InvalidTermsFailTheEvaluation)
{
    // A pair penalty that overflows: the stop flag is set and the point is not usable.
    auto mixed = makeMixedData();
    g_psType = PS_Expect_Exponential_SqOfDiff;
    mainSettings().psExpectExpK = 1e6;
    const std::vector<double> x = variablesOf(*mixed);
    std::vector<double> g(x.size());
    EXPECT_TRUE(evalEnergy(*mixed, static_cast<int>(x.size()), x.data(), g.data(), true).failed);
    // The failure also sets the stop flag in the settings.
    EXPECT_TRUE(mainSettings().stopRequested);
    EXPECT_TRUE(evalEnergy(*mixed, static_cast<int>(x.size()), x.data(), nullptr, true).failed);

    // A lone entity (entity 3, in no relationship) does not fail DD; a dual out of step (entity
    // 4, made after the dual) does.
    mainSettings().psExpectExpK = 0.1;
    auto prime = makeData({{0, 0}, {1, 0}, {0, 1}, {5, 5}}, {{0, 1, 2}});
    std::unique_ptr<ERData> dual(prime->buildDualData());
    EXPECT_FALSE(evalDualEnergy(*prime, *dual, prime->freeVariableCount(), dual->freeVariableCount(),
                                dualVariablesOf(*prime, *dual).data(), nullptr, true)
                     .failed);
    // Added after the dual was built, so this entity has no dual counterpart.
    prime->addEntityAt(Point3{4, 4, 0});
    const std::vector<double> y = dualVariablesOf(*prime, *dual);
    const int n = prime->freeVariableCount(), m = dual->freeVariableCount();
    std::vector<double> h(y.size());
    EXPECT_TRUE(evalDualEnergy(*prime, *dual, n, m, y.data(), h.data(), true).failed);
    EXPECT_TRUE(log().contains("Entity 4 of the prime data has no matching counterpart"));
    mainSettings().wDD = 0.0;
    // With a zero weight DD is left out, and with it the failure.
    EXPECT_FALSE(evalDualEnergy(*prime, *dual, n, m, y.data(), h.data(), true).failed);
}

TEST(EnergyEvaluation, TOInTheRecordAndInTheGradient)
{
    auto mixed = makeMixedData();
    const std::vector<double> x = variablesOf(*mixed);
    const int n = static_cast<int>(x.size());
    std::vector<double> withTO(x.size()), outside(x.size()), withoutTO(x.size());

    const EnergyTerms full = evalEnergy(*mixed, n, x.data(), withTO.data(), true);
    ASSERT_GT(full.TO, 1e-3);
    // 0.18 is the default TO weight that the grid test reads from the record.
    EXPECT_DOUBLE_EQ(full.Energy, full.GeoEny + 0.18 * full.TO);

    // Out of the gradient, still in the record.
    g_toInGradient = false;
    const EnergyTerms left = evalEnergy(*mixed, n, x.data(), outside.data(), true);
    EXPECT_EQ(left.TO, full.TO);
    EXPECT_EQ(left.Energy, full.Energy);
    g_toInGradient = true;
    mainSettings().wTO = 0.0;
    evalEnergy(*mixed, n, x.data(), withoutTO.data(), true);
    bool differs = false;
    for (std::size_t i = 0; i < x.size(); ++i) {
        // Taking TO out of the gradient gives the same gradient as a zero TO weight.
        EXPECT_DOUBLE_EQ(outside[i], withoutTO[i]);
        differs = differs || withTO[i] != outside[i];
    }
    // At this point TO changes at least one gradient entry, so the check above is not vacuous.
    EXPECT_TRUE(differs);

    // Not asked for, or another variant: no TO at all.
    mainSettings().wTO = 0.18;
    // The final argument false leaves TO out even with its weight restored.
    EXPECT_EQ(evalEnergy(*mixed, n, x.data(), nullptr, false).TO, 0.0);
    g_toType = UseARSubTO;
    const EnergyTerms other = evalEnergy(*mixed, n, x.data(), nullptr, true);
    EXPECT_EQ(other.TO, 0.0);
    EXPECT_EQ(other.Energy, other.GeoEny);
    // Under UseARSubTO there is no TO term, but its weight is still recorded.
    EXPECT_EQ(other.wTO, 0.18);
}

TEST(EnergyEvaluation, DualEvaluationSumsBothSets)
{
    auto prime = makeMixedData();
    std::unique_ptr<ERData> dual = jitteredDual(*prime);
    const int n = prime->freeVariableCount(), m = dual->freeVariableCount();
    const std::vector<double> x = dualVariablesOf(*prime, *dual);
    mainSettings().wDD = 0.0;
    const EnergyTerms both = evalDualEnergy(*prime, *dual, n, m, x.data(), nullptr, true);
    // Each half is evaluated alone on its own slice of the joint vector.
    const EnergyTerms first = evalEnergy(*prime, n, x.data(), nullptr, true);
    const EnergyTerms second = evalEnergy(*dual, m, x.data() + n, nullptr, true);
    EXPECT_EQ(both.DD, 0.0);
    EXPECT_EQ(both.wDD, 0.0);
    // A relative bound of 1e-12 rather than equality, since the joint sum may add in a different
    // order.
    EXPECT_NEAR(both.GeoEny, first.GeoEny + second.GeoEny, 1e-12 * both.GeoEny);
    EXPECT_NEAR(both.AR, first.AR + second.AR, 1e-12 * both.AR);
    EXPECT_NEAR(both.Energy, first.Energy + second.Energy, 1e-12 * both.Energy);

    mainSettings().wDD = 1.0;
    const EnergyTerms joined = evalDualEnergy(*prime, *dual, n, m, x.data(), nullptr, true);
    EXPECT_GT(joined.DD, 0.0);
    // With weight 1, DD enters GeoEny exactly as it was recorded.
    EXPECT_DOUBLE_EQ(joined.GeoEny, both.GeoEny + joined.DD);
}

TEST(EnergyEvaluation, EveryEntityFixedEvaluatesConstants)
{
    auto rectangle = makeData({{0, 0}, {2, 0}, {2, 0.5}, {0, 0.5}}, {{0, 1, 2, 3}});
    // All eight coordinates are fixed, so the call gets n = 0 and no vector.
    rectangle->fixedVariables = {0, 1, 2, 3, 4, 5, 6, 7};
    // With no free variables nothing is written, so the sentinel 42 must survive.
    double g = 42.0;
    const EnergyTerms t = evalEnergy(*rectangle, 0, nullptr, &g, true);
    EXPECT_FALSE(t.failed);
    EXPECT_NEAR(t.AR, 9.0, 1e-12);
    EXPECT_EQ(g, 42.0);
}

TEST(EnergyEvaluation, CountsRecordsAndPrints)
{
    kova::test::RecordingHost recorder;
    // The recording host counts evaluations; it is removed again before the printing part.
    installHost(&recorder);
    auto grid = makeSquareGrid(1, 1, 0.1);
    grid->fixedVariables = {0, 1};
    const std::vector<double> x = variablesOf(*grid);
    // With saving on, each evaluation adds a layout to the set, so two calls give two.
    mainSettings().saveEvaluatedLayouts = true;
    const EnergyTerms t = evalEnergy(*grid, static_cast<int>(x.size()), x.data(), nullptr, true);
    evalEnergy(*grid, static_cast<int>(x.size()), x.data(), nullptr, true);
    EXPECT_EQ(recorder.evaluationCount, 2);
    ASSERT_EQ(grid->evaluatedLayouts.size(), 2u);
    EXPECT_EQ(grid->evaluatedLayouts[0].size, 8);
    installHost(nullptr);

    EnergyTerms r;
    r.AR = 2;
    r.LD = 3;
    r.PS = 4;
    r.TO = 5;
    r.DD = 6;
    r.wAR = 0.5;
    r.wLD = 1;
    r.wPS = 0;
    r.wTO = 2;
    r.wDD = 3;
    r.GeoEny = 7;
    r.Energy = 8;
    log().clear();
    // PS is not printed because wPS is 0; each line shows weight, value and product, such as 3 × 6
    // = 18 for DD. Energy and GeoEny print as stored (8 and 7), not as the sum of the products,
    // 32.
    printEnergyTerms(r);
    std::vector<std::string> lines;
    for (const auto& line : log().lines)
        lines.push_back(line.text);
    EXPECT_EQ(lines, (std::vector<std::string>{"AR:[0.500000]*[2.00000000]=1.00000000e+00",
                                               "LD:[1.000000]*[3.00000000]=3.00000000e+00",
                                               "TO:[2.000000]*[5.00000000]=1.00000000e+01",
                                               "DD:[3.000000]*[6.00000000]=1.80000000e+01", "[Energy] 8.00000000e+00",
                                               "[GeoEny] 7.00000000e+00"}));
    // Compact: products only; the edge-length term is named after the measure in force.
    mainSettings().useLengthDiff = false;
    log().clear();
    printEnergyTerms(r, true);
    lines.clear();
    for (const auto& line : log().lines)
        lines.push_back(line.text);
    EXPECT_EQ(lines, (std::vector<std::string>{"AR:1.00000000e+00", "AD:3.00000000e+00", "TO:1.00000000e+01",
                                               "DD:1.80000000e+01", "[Energy] 8.00000000e+00",
                                               "[GeoEny] 7.00000000e+00"}));
    // The record's fields in their order.
    EXPECT_EQ(r.field(0), 2);
    EXPECT_EQ(r.field(4), 6);
    EXPECT_EQ(r.field(6), 5);
    EXPECT_EQ(r.field(8), 1);
    // sameRecord walks these same indices, so index 15 holding Energy's 8 puts Energy among the
    // compared fields.
    EXPECT_EQ(r.field(15), 8);
    // The jittered grid evaluated above has positive energy.
    EXPECT_GT(t.Energy, 0.0);
}
