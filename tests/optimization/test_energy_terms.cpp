#include "DataFixtures.h"
#include "EnergyFixtures.h"
#include "TestSupport.h"

#include "elements/Entity.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"
#include "erdata/ExpectedLength.h"
#include "optimization/AutoDiff.h"
#include "optimization/LengthTerms.h"
#include "optimization/OptimizationVariables.h"
#include "optimization/OrderTerms.h"
#include "optimization/SeparationTerms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

using kova::test::log;
using kova::test::makeData;
using kova::test::variablesOf;

namespace {

template <class Term>
double plainTerm(const ERData& data, Term term)
{
    const std::vector<double> x = variablesOf(data);
    return term(data, static_cast<int>(x.size()), x.data());
}

double ps(const ERData& data)
{
    return plainTerm(data, [](const ERData& d, int n, const double* x) { return calcEnergyPS(d, n, x); });
}

// n vertices of a regular polygon with circumradius r about (cx, cy), turned by phase.
std::vector<Point3> regularPolygon(int n, double r, double cx, double cy, double phase)
{
    std::vector<Point3> points;
    for (int k = 0; k < n; ++k)
        points.push_back(Point3{cx + r * std::cos(phase + 2 * M_PI * k / n), cy + r * std::sin(phase + 2 * M_PI * k / n), 0});
    return points;
}

// Two polygons without a shared entity, the second's list following the first's.
std::unique_ptr<ERData> twoPolygons(const std::vector<Point3>& a, const std::vector<Point3>& b)
{
    std::vector<Point3> points = a;
    points.insert(points.end(), b.begin(), b.end());
    std::vector<int> first, second;
    for (int i = 0; i < static_cast<int>(a.size()); ++i)
        first.push_back(i);
    for (int i = 0; i < static_cast<int>(b.size()); ++i)
        second.push_back(static_cast<int>(a.size()) + i);
    return makeData(points, {first, second});
}

const double kTriangleR = 1.0 / std::sqrt(3.0); // circumradius of the unit triangle

} // namespace

// --- expected length -----------------------------------------------------------------------------------

TEST(EnergyTerms, ExpectedEdgeLengthByCardinality)
{
    struct Case
    {
        int n;
        double length;
    };
    for (const Case& c : {Case{1, 0.32}, Case{2, 1.0}, Case{3, 1.0}, Case{12, 1.0}, Case{13, 0.921471},
                          Case{20, 0.595533}})
        EXPECT_NEAR(expectedEdgeLength(c.n), c.length, 1e-6) << c.n;

    mainSettings().expectedLength = 2.0;
    mainSettings().digonLengthScale = 1.5;
    EXPECT_NEAR(expectedEdgeLength(13), 2 * 0.921471, 2e-6);
    EXPECT_DOUBLE_EQ(expectedEdgeLength(2), 3.0);

    // A cut-off below three would leave no area to keep; the rule then cuts off at three.
    for (int cut : {0, 1, 2}) {
        mainSettings().maxAreaCard = cut;
        EXPECT_TRUE(std::isfinite(expectedEdgeLength(5))) << cut;
        EXPECT_DOUBLE_EQ(expectedEdgeLength(3), 2.0);
    }

    auto data = makeData({{0, 0}, {1, 0}, {2, 0}}, {{0, 1, 2}, {0, 1}});
    mainSettings().maxAreaCard = 12;
    EXPECT_DOUBLE_EQ(data->expectedEdgeLength(0), 2.0);
    EXPECT_DOUBLE_EQ(data->expectedEdgeLength(1), 3.0);
}

// --- regularity, AR and LD -------------------------------------------------------------------------------

TEST(EnergyTerms, RegularityMeasuresDepartureFromTheRegularPolygon)
{
    struct Case
    {
        const char* name;
        std::vector<Point3> points;
        double value;
    };
    const Case cases[] = {
        {"unit square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.0},
        {"2 x 0.5 rectangle", {{0, 0}, {2, 0}, {2, 0.5}, {0, 0.5}}, 9.0},
        {"clockwise rectangle", {{0, 0}, {0, 0.5}, {2, 0.5}, {2, 0}}, 9.0},
        {"collinear", {{0, 0}, {1, 0}, {3, 0}}, 36.0},
        // Coincident vertices: the edge is floored at sqrt(1e-16).
        {"coincident", {{0, 0}, {0, 0}, {1, 0}}, (2.0 + 1e-8) * (2.0 + 1e-8)},
    };
    for (const Case& c : cases) {
        std::vector<int> loop;
        for (int i = 0; i < static_cast<int>(c.points.size()); ++i)
            loop.push_back(i);
        auto data = makeData(c.points);
        const std::vector<double> x = variablesOf(*data);
        EXPECT_NEAR(calcPolygonRegularity(*data, loop, x.data()), c.value, 1e-12) << c.name;
    }

    // Regular polygons of any cardinality, size, turn and place.
    for (int n = 3; n <= 14; ++n)
        for (double r : {0.01, 1.0, 250.0}) {
            auto data = makeData(regularPolygon(n, r, 3.0 * r, -7.0, 0.3 * n));
            std::vector<int> loop;
            for (int i = 0; i < n; ++i)
                loop.push_back(i);
            const std::vector<double> x = variablesOf(*data);
            EXPECT_NEAR(calcPolygonRegularity(*data, loop, x.data()), 0.0, 1e-12 * r * r * n * n) << n << " " << r;
        }
}

TEST(EnergyTerms, ARTakesPolygonsWhoseFlagIsSetAndLDEveryEdge)
{
    // A 2 x 0.5 rectangle (regularity 9), a unit triangle (0), a digon, a monogon, and a
    // 2 x 0.5 rectangle whose optimizable flag is clear.
    auto data = makeData({{0, 0}, {2, 0}, {2, 0.5}, {0, 0.5}, {5, 0}, {6, 0}, {5.5, std::sqrt(0.75)}, {9, 0}, {9, 3},
                          {20, 0}, {22, 0}, {22, 0.5}, {20, 0.5}},
                         {{0, 1, 2, 3}, {4, 5, 6}, {7, 8}, {8}, {9, 10, 11, 12}});
    data->relationshipList[4]->optimizable = false;
    auto ar = [](const ERData& d, int n, const double* x) { return calcEnergyAR(d, n, x); };
    auto ld = [](const ERData& d, int n, const double* x) { return calcEnergyLD(d, n, x); };
    EXPECT_NEAR(plainTerm(*data, ar), 9.0, 1e-12);

    // Each rectangle: 2 (2 - 1)^2 + 2 (0.5 - 1)^2 = 2.5; the triangle 0; the digon of length 3:
    // S = 2 (3 - 1)^2 = 8, then S^2 = 64.
    EXPECT_NEAR(plainTerm(*data, ld), 2.5 + 2.5 + 64.0, 1e-12);
    mainSettings().digonWeight = 0.5;
    EXPECT_NEAR(plainTerm(*data, ld), 2.5 + 2.5 + 32.0, 1e-12);
    mainSettings().skipDigons = true;
    EXPECT_NEAR(plainTerm(*data, ld), 5.0, 1e-12);

    // A vector of the wrong length is refused and never scores.
    const std::vector<double> x = variablesOf(*data);
    EXPECT_TRUE(std::isnan(calcEnergyAR(*data, 3, x.data())));
    EXPECT_EQ(log().lines.back().text, "[ERROR!]wrong input x");
}

// --- PS -----------------------------------------------------------------------------------------------------

TEST(EnergyTerms, PSOfTwoTrianglesByForm)
{
    // Unit triangles with their centres 0.5 apart: R = 0.577350, D = 1.254701.
    auto close = twoPolygons(regularPolygon(3, kTriangleR, 0, 0, 0.1), regularPolygon(3, kTriangleR, 0.5, 0, 0.7));
    auto apart = twoPolygons(regularPolygon(3, kTriangleR, 0, 0, 0.1), regularPolygon(3, kTriangleR, 1.3, 0, 0.7));
    const double D = 0.1 + 2 * kTriangleR;
    ASSERT_NEAR(D, 1.254701, 1e-6);
    struct Case
    {
        int type;
        double value;
    };
    for (const Case& c : {Case{PS_Expect_SqOfDiff, 0.569573}, Case{PS_Expect_DiffOfSq, 1.324273},
                          Case{PS_Expect_Exponential_SqOfDiff, 0.058611},
                          Case{PS_Expect_Exponential_DiffOfSq, std::exp(0.1 * (D * D - 0.25)) - 1.0},
                          Case{PS_Expect_Divison, 0.0}, Case{PS_Expect_Exponential_Global, 0.0}, Case{PS_Spring, 0.0},
                          Case{PS_Spring_Skeleton, 0.0}}) {
        g_psType = c.type;
        EXPECT_NEAR(ps(*close), c.value, 1e-6) << c.type;
        EXPECT_EQ(ps(*apart), 0.0) << c.type;
    }
}

TEST(EnergyTerms, PSPairsByWhatTheyShare)
{
    const double beta = 0.1;
    struct Case
    {
        const char* name;
        std::vector<Point3> points;
        std::vector<std::vector<int>> relationships;
        double value;
    };
    // Two triangles sharing entity 0: with gamma 30 the opening angle is a right angle, so
    // D^2 = ri^2 + rj^2 for the distances ri, rj from the centres to the shared entity.
    const std::vector<Point3> sharedOne = {{0, 0}, {1, 0}, {0.5, std::sqrt(0.75)}, {0.3, 0.1}, {0.1, 0.3}};
    const double cix = 0.5, ciy = std::sqrt(0.75) / 3, cjx = 0.4 / 3, cjy = 0.4 / 3;
    const double ri2 = cix * cix + ciy * ciy, rj2 = cjx * cjx + cjy * cjy;
    const double q1 = (cix - cjx) * (cix - cjx) + (ciy - cjy) * (ciy - cjy);
    const double D1 = std::sqrt(ri2 + rj2);
    // A digon from (0, 0) to (2, 0) and a unit triangle centred 0.4 above its middle.
    const std::vector<Point3> digonTriangle = {{0, 0}, {2, 0}, {1, 0.4 + kTriangleR}, {1 - 0.5, 0.4 - kTriangleR / 2},
                                               {1 + 0.5, 0.4 - kTriangleR / 2}};
    const double Dd = beta * 1.0 + kTriangleR;
    const Case cases[] = {
        {"one shared entity", sharedOne, {{0, 1, 2}, {0, 3, 4}}, (D1 - std::sqrt(q1)) * (D1 - std::sqrt(q1))},
        {"digon against triangle", digonTriangle, {{0, 1}, {2, 3, 4}}, (Dd - 0.4) * (Dd - 0.4)},
        {"triangle against digon", digonTriangle, {{2, 3, 4}, {0, 1}}, (Dd - 0.4) * (Dd - 0.4)},
        {"unit squares sharing a side", {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 0}, {2, 1}}, {{0, 1, 2, 3}, {1, 4, 5, 2}}, 0.0},
        {"with a monogon", {{0, 0}, {0.1, 0}, {0, 0.1}}, {{0}, {0, 1, 2}}, 0.0},
        {"over one entity set", {{0, 0}, {0.1, 0}, {0, 0.1}}, {{0, 1, 2}, {2, 1, 0}}, 0.0},
        {"digon on two entities of a triangle", {{0, 0}, {1, 0}, {0, 1}}, {{0, 1, 2}, {0, 1}}, 0.0},
        {"three shared", {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5, 0.2}}, {{0, 1, 2, 3}, {0, 1, 2, 4}}, 0.0},
    };
    for (const Case& c : cases) {
        auto data = makeData(c.points, c.relationships);
        EXPECT_NEAR(ps(*data), c.value, 1e-12) << c.name;
    }
    EXPECT_GT(ps(*makeData(sharedOne, {{0, 1, 2}, {0, 3, 4}})), 0.01);
}

TEST(EnergyTerms, PSFloorsCoincidentCentresWithoutDerivative)
{
    auto data = twoPolygons(regularPolygon(3, kTriangleR, 1, 2, 0.0), regularPolygon(3, kTriangleR, 1, 2, 1.0));
    const double D = 0.1 + 2 * kTriangleR;
    const std::vector<double> x = variablesOf(*data);
    EXPECT_NEAR(ps(*data), 1e-16 + D * D - 2 * D * 1e-8, 1e-15);

    AutoDiffRecording recording(static_cast<int>(x.size()), x.data());
    ActiveReal value = calcEnergyPS(*data, static_cast<int>(x.size()), recording.variables());
    std::vector<double> g(x.size(), 1.0);
    ASSERT_TRUE(recording.finish(value, g.data()).ok());
    for (double gi : g)
        EXPECT_EQ(gi, 0.0);
}

TEST(EnergyTerms, InvalidPSPenaltyRequestsAStop)
{
    auto data = twoPolygons(regularPolygon(3, kTriangleR, 0, 0, 0.1), regularPolygon(3, kTriangleR, 0.5, 0, 0.7));
    g_psType = PS_Expect_Exponential_SqOfDiff;
    mainSettings().psExpectExpK = 1e6;
    EXPECT_TRUE(std::isinf(ps(*data)));
    EXPECT_TRUE(mainSettings().stopRequested);
    EXPECT_EQ(log().lines.back().text, "[ERROR!]energy invalid");
}

TEST(EnergyTerms, PSScreeningKeepsEveryContributingPair)
{
    // Random layouts of random relationships, with long digons and coincident centres among
    // them: the screened pairs are exactly those of the scan over every pair.
    for (unsigned seed : {1u, 2u, 3u}) {
        kovaSrand(seed);
        auto uniform = [](double a, double b) { return a + (b - a) * kovaRand() / KOVA_RAND_MAX; };
        std::vector<Point3> points;
        for (int i = 0; i < 120; ++i)
            points.push_back(Point3{uniform(0, 12), uniform(0, 12), 0});
        std::vector<std::vector<int>> relationships;
        for (int r = 0; r < 80; ++r) {
            const int c = 1 + kovaRand() % 7;
            std::vector<int> members;
            while (static_cast<int>(members.size()) < c) {
                const int e = kovaRand() % 120;
                if (std::find(members.begin(), members.end(), e) == members.end())
                    members.push_back(e);
            }
            relationships.push_back(members);
        }
        relationships.push_back({0, 1});
        relationships.push_back({0, 1, 2, 3});
        relationships.push_back({3, 2, 1, 0, 4});
        auto data = makeData(points, relationships);
        // A very long digon and two centres on one point.
        data->entityList[0]->x = -40;
        data->entityList[1]->x = 60;
        const std::vector<double> x = variablesOf(*data);
        const auto screened = contributingSeparationPairs(*data, static_cast<int>(x.size()), x.data(), true);
        const auto every = contributingSeparationPairs(*data, static_cast<int>(x.size()), x.data(), false);
        EXPECT_EQ(screened, every) << seed;
        EXPECT_GT(every.size(), 20u) << seed;
    }
}

// --- DD -----------------------------------------------------------------------------------------------------

TEST(EnergyTerms, DDDrawsEveryElementToItsCounterpartsCentre)
{
    auto prime = makeData({{0, 0}, {2, 0}}, {{0, 1}});
    std::unique_ptr<ERData> dual(prime->buildDualData());
    dual->entityList[0]->setLocXYZ(1, 1, 0);
    auto dd = [&] {
        const std::vector<double> xp = variablesOf(*prime);
        const std::vector<double> xd = variablesOf(*dual);
        return calcEnergyDD(*prime, *dual, static_cast<int>(xp.size()), xp.data(), static_cast<int>(xd.size()),
                            xd.data());
    };
    // Both entities 2 from the dual entity, which is 1 from the middle of the digon.
    EXPECT_DOUBLE_EQ(dd(), 5.0);

    // Every element at its counterpart's centre.
    for (Entity* e : prime->entityList)
        e->setLocXYZ(1, 1, 0);
    EXPECT_EQ(dd(), 0.0);
}

TEST(EnergyTerms, DDDrawsALoneEntityTowardsNothingAndRefusesADualOutOfStep)
{
    // A digon of entities 0 and 1, entity 2 far off; the dual entity of the digon sits at its
    // middle, (1, 0).
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    const std::string outOfStep = " has no matching counterpart in the other data set: the dual data is out of step "
                                  "with the data; rebuild it with Edits > Create Dual Vis";
    struct Case
    {
        const char* name;
        bool inRelationship; // entity 2 belongs to a relationship when the dual is built
        // Made after the dual was built; may give DD another dual set.
        std::function<ERData*(ERData& prime, ERData& dual)> edit;
        double expected; // NaN: refused with the error
        std::string error;
    };
    std::unique_ptr<ERData> newer;
    const Case cases[] = {
        // Entity 2 belongs to no relationship: its counterpart has no members. Both ends of the
        // digon are 1 from the dual entity, which is at the digon's centre; entity 2 adds 0.
        {"lone entity", false, nullptr, 2.0, ""},
        // Entity 2 joined a relationship after the build: its counterpart should have a member.
        {"an entity's relationship made after the build", false,
         [](ERData& prime, ERData& dual) {
             prime.appendRelationship(new Relationship(prime.entityList[1], prime.entityList[2]));
             return &dual;
         },
         kNaN, "[ERROR!]Entity 2 of the prime data" + outOfStep},
        // A dual entity added after the build has no counterpart at all.
        {"an entity added after the build", true,
         [](ERData&, ERData& dual) {
             dual.addEntityAt(Point3{3, 3, 0});
             return &dual;
         },
         kNaN, "[ERROR!]Entity 2 of the dual data" + outOfStep},
        // The prime's counterparts are those of a dual built since: the first one's is not in the
        // dual set DD is given.
        {"a dual replaced by a newer one", true,
         [&newer](ERData& prime, ERData& dual) {
             newer.reset(prime.buildDualData());
             return &dual;
         },
         kNaN, "[ERROR!]Entity 0 of the prime data" + outOfStep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto prime = c.inRelationship ? makeData({{0, 0}, {2, 0}, {5, 5}}, {{0, 1}, {2}})
                                      : makeData({{0, 0}, {2, 0}, {5, 5}}, {{0, 1}});
        std::unique_ptr<ERData> dual(prime->buildDualData());
        ASSERT_TRUE(dual);
        ERData* given = c.edit ? c.edit(*prime, *dual) : dual.get();
        log().lines.clear();
        auto dd = [&] {
            const std::vector<double> xp = variablesOf(*prime), xd = variablesOf(*given);
            return calcEnergyDD(*prime, *given, static_cast<int>(xp.size()), xp.data(), static_cast<int>(xd.size()),
                                xd.data());
        };
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(dd()));
            ASSERT_EQ(log().lines.size(), 1u);
            EXPECT_EQ(log().lines.back().text, c.error);
            continue;
        }
        EXPECT_EQ(dd(), c.expected);
        // Wherever the lone entity goes.
        prime->entityList[2]->setLocXYZ(-7, 3, 0);
        EXPECT_EQ(dd(), c.expected);
        EXPECT_TRUE(log().lines.empty());
    }
}

// --- TO -----------------------------------------------------------------------------------------------------

TEST(EnergyTerms, GapSeriesWalksOnceRoundTheCycle)
{
    EXPECT_EQ(gapSeries({5, 7}, {3, 5, 9, 7, 2}), (std::vector<std::vector<int>>{{5, 9, 7}, {7, 2, 3, 5}}));
    EXPECT_EQ(gapSizes({5, 7}, {3, 5, 9, 7, 2}), (std::vector<int>{1, 2}));
    EXPECT_EQ(gapSeries({2, 3, 5}, {2, 3, 4, 5}), (std::vector<std::vector<int>>{{2, 3}, {3, 4, 5}, {5, 2}}));
    EXPECT_EQ(sharedInOrder({4, 1, 7, 2}, {2, 9, 4}), (std::vector<int>{4, 2}));

    EXPECT_TRUE(gapSeries({5, 8}, {3, 5, 9, 7, 2}).empty());
    EXPECT_EQ(log().lines.back().text, "[ERROR!]wrong gap series input");
    EXPECT_TRUE(gapSizes({8, 5}, {3, 5, 9, 7, 2}).empty());
}

TEST(EnergyTerms, ConTOAndGapPenaltyOfSharedPairs)
{
    auto conTO = [](const ERData& d, int n, const double* x) { return calcConTO(d, n, x); };
    auto subTO = [](const ERData& d, int n, const double* x) { return calcARSubTO(d, n, x); };
    auto gaps = [](const ERData& d, int n, const double* x) { return gapPenalty(d, n, x); };

    // Unit squares sharing a side: runs of length 1 and 3 from either side.
    auto side = makeData({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 0}, {2, 1}}, {{0, 1, 2, 3}, {1, 4, 5, 2}});
    EXPECT_NEAR(plainTerm(*side, conTO), 0.0, 1e-12);
    EXPECT_EQ(plainTerm(*side, gaps), 0.0);
    EXPECT_EQ(plainTerm(*side, subTO), 0.0);

    // A digon over opposite corners of a unit square: the square's runs are 2 and 2 against 1
    // and 3; the digon's are its single edge twice, against the square's length.
    auto corners = makeData({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{0, 1, 2, 3}, {0, 2}});
    const double d = std::sqrt(2.0);
    EXPECT_NEAR(plainTerm(*corners, conTO), 2.0 + 2 * (d - 1) * (d - 1), 1e-12);
    EXPECT_EQ(plainTerm(*corners, gaps), 2.0);

    // Sharing one entity adds nothing.
    auto one = makeData({{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}}, {{0, 1, 2}, {2, 3, 4}});
    EXPECT_EQ(plainTerm(*one, conTO), 0.0);

    // Two triangles over the same entities: the shared triangle's regularity, once per side.
    auto same = makeData({{0, 0}, {2, 0}, {2, 0.5}}, {{0, 1, 2}, {2, 1, 0}});
    const std::vector<double> x = variablesOf(*same);
    const double regularity = calcPolygonRegularity(*same, {0, 1, 2}, x.data());
    EXPECT_GT(regularity, 1.0);
    EXPECT_NEAR(plainTerm(*same, subTO), 2 * regularity, 1e-12);
}

// --- monogons -----------------------------------------------------------------------------------------------

TEST(EnergyTerms, MonogonLoopsArePushedFromTheirNeighbours)
{
    // A monogon on (0, 0) turned to angle 0 has its loop centre at (0.27, 0); the triangle's
    // centre is 2 further along.
    auto data = makeData({{0, 0}, {3.405, 1}, {3.405, -1}}, {{0}, {0, 1, 2}});
    const double angles[] = {0.0};
    EXPECT_NEAR(monogonEnergy(*data, 1, angles), 0.25, 1e-12);

    // Two monogons on one entity with loops 2 apart: 0.1 / 4 from each side.
    g_monogonLength = 1.0;
    auto pair = makeData({{0, 0}}, {{0}, {0}});
    const double opposite[] = {0.0, M_PI};
    EXPECT_NEAR(monogonEnergy(*pair, 2, opposite), 2 * 0.025, 1e-12);

    // One angle for two monogons is refused.
    EXPECT_TRUE(std::isnan(monogonEnergy(*pair, 1, opposite)));
}

TEST(EnergyTerms, MonogonLoopsAreDrawnToTheirDualCounterparts)
{
    auto data = makeData({{0, 0}, {4, 0}, {4, 1}}, {{0}, {0, 1, 2}});
    std::unique_ptr<ERData> dual(data->buildDualData());
    const double angle[] = {0.5};
    dual->entityList[0]->setLocXYZ(0.27 * std::cos(0.5), 0.27 * std::sin(0.5), 0);
    EXPECT_NEAR(monogonEnergyDual(*data, 1, angle), 0.0, 1e-15);
    dual->entityList[0]->setLocXYZ(0.27 * std::cos(0.5) + 3, 0.27 * std::sin(0.5), 0);
    EXPECT_NEAR(monogonEnergyDual(*data, 1, angle), 9.0, 1e-12);

    data->relationshipList[0]->clearDualElement();
    EXPECT_TRUE(std::isnan(monogonEnergyDual(*data, 1, angle)));
    EXPECT_EQ(log().lines.back().text, "[ERROR!]monogon 0 has no dual element");
}
