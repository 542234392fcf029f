/*
 * Tests the geometry an ERData keeps on its entities and relationships: refreshing member orders
 * and shapes, monogon loop angles, the bounding box and circle, degree and cardinality ranges,
 * edge and Euler statistics, principal axes, angle fits around an entity, and the printed reports.
 * Each test builds a set with makeData from entity points and member index lists, calls the
 * methods under test in the order a caller would, and reads back fields or the captured log lines.
 */
#include "DataFixtures.h"
#include "TestSupport.h"

#include "elements/Entity.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "elements/Topology.h"
#include "erdata/ERData.h"

#include <climits>
#include <cmath>
#include <gtest/gtest.h>

using kova::test::log;
using kova::test::makeData;

// --- refresh ---------------------------------------------------------------------------------------

TEST(ERDataGeometry, RefreshBringsEveryOrderUpToDateBeforeAnyShape)
{
    // R0 and R1 are triangles on the side (0, 1); R2 is a square on the same side whose
    // members are listed out of angular order, so (0, 1) becomes one of its sides only when
    // its order is refreshed. R1 is refreshed before R2 in list order, yet its shared side
    // must be built knowing R2's new order.
    auto data = makeData({{0, 0}, {1, 0}, {0.5, -1}, {0.5, 0.3}, {1, 1}, {0, 1}},
                         {{0, 1, 2}, {0, 1, 3}, {0, 4, 1, 5}});
    Relationship* r1 = data->relationshipList[1];
    Relationship* r2 = data->relationshipList[2];

    // The refresh reorders R2's members {0, 4, 1, 5} into {0, 1, 4, 5}, the angular order of the
    // square (0,0), (1,0), (1,1), (0,1).
    data->refreshRelationships();
    EXPECT_EQ(indicesOfElements(r2->entities), (std::vector<int>{0, 1, 4, 5}));
    // A fixed point: a second shape pass sees the same orders and observers.
    const std::vector<Point3> built = r1->scaffolds[0].points;
    const Point3 control = r1->scaffolds[0].controlPoint;
    // -1 rebuilds shapes of every cardinality; the checks below use exact equality, so the rebuilt
    // points must match bit for bit.
    data->updateRelationshipShapes(-1);
    ASSERT_EQ(r1->scaffolds[0].points.size(), built.size());
    for (size_t k = 0; k < built.size(); ++k) {
        EXPECT_EQ(r1->scaffolds[0].points[k].x, built[k].x);
        EXPECT_EQ(r1->scaffolds[0].points[k].y, built[k].y);
    }
    EXPECT_EQ(r1->scaffolds[0].controlPoint.y, control.y);
}

TEST(ERDataGeometry, ShapeRefreshByCardinalityLeavesOthersAlone)
{
    // Cardinalities 1, 2 and 3, one relationship each, so a refresh by cardinality can be seen to
    // touch exactly one of them.
    auto data = makeData({{0, 0}, {1, 0}, {0, 1}}, {{0}, {0, 1}, {0, 1, 2}});
    data->refreshRelationships();
    // The marker overwrites every scaffold, so any scaffold still holding 42 afterwards was not
    // rebuilt.
    const Point3 marker{42, 42, 42};
    for (Relationship* r : data->relationshipList)
        for (Scaffold& s : r->scaffolds)
            s.points = {marker};
    for (Entity* e : data->entityList)
        e->x += 0.5;
    // The centre is read after the entities moved but before any update, so it still holds the
    // unmoved value.
    const Point3 staleCentre = data->relationshipList[2]->getCenter();

    // Only the digon R1 (cardinality 2) is rebuilt; the monogon and the triangle keep the marker.
    data->updateRelationshipShapes(2);
    EXPECT_EQ(data->relationshipList[0]->scaffolds[0].points.front().x, 42);
    EXPECT_NE(data->relationshipList[1]->scaffolds[0].points.front().x, 42);
    EXPECT_EQ(data->relationshipList[2]->scaffolds[0].points.front().x, 42);
    // A shape refresh leaves the stored centre as it was.
    EXPECT_EQ(data->relationshipList[2]->getCenter().x, staleCentre.x);

    data->updateRelationshipShapes(-1);
    for (const Relationship* r : data->relationshipList)
        EXPECT_NE(r->scaffolds[0].points.front().x, 42);
    EXPECT_EQ(data->relationshipList[2]->getCenter().x, staleCentre.x);
    // Centres are recomputed only here, so R2's centre now follows the 0.5 shift exactly.
    data->updateRelationshipCenters();
    EXPECT_DOUBLE_EQ(data->relationshipList[2]->getCenter().x, staleCentre.x + 0.5);
}

TEST(ERDataGeometry, MonogonAnglesForAllOrTheListed)
{
    // R0 is a monogon on entity 0, R1 a digon, and R2 and R3 are two monogons on entity 1.
    auto data = makeData({{0, 0}, {1, 0}}, {{0}, {0, 1}, {1}, {1}});
    const std::vector<Relationship*> all = data->relationshipList;
    // 9.0 is a sentinel rotation; a monogon still at 9.0 after an update was not touched.
    auto scramble = [&] {
        for (Relationship* r : all)
            r->monogonRotation = 9.0f;
    };
    auto turned = [&](size_t k) {
        return all[k]->monogonRotation == static_cast<float>(all[k]->computeMonogonInclination());
    };

    scramble();
    // An empty list updates every monogon and never the digon.
    data->updateMonogonAngles({});
    EXPECT_TRUE(turned(0) && turned(2) && turned(3));
    EXPECT_EQ(all[1]->monogonRotation, 9.0f); // not a monogon

    scramble();
    // A listed monogon is updated alone, even when it shares its entity with another monogon.
    data->updateMonogonAngles({all[2]});
    EXPECT_TRUE(turned(2));
    EXPECT_EQ(all[0]->monogonRotation, 9.0f);
    // Nor the other monogon of the same entity.
    EXPECT_EQ(all[3]->monogonRotation, 9.0f);

    scramble();
    // Around entity 1 both of its monogons turn, and entity 0's monogon is left alone.
    data->updateMonogonAnglesAround({data->entityList[1]});
    EXPECT_TRUE(turned(2) && turned(3));
    EXPECT_EQ(all[0]->monogonRotation, 9.0f);
    scramble();
    // An empty entity list updates every monogon.
    data->updateMonogonAnglesAround({});
    EXPECT_TRUE(turned(0) && turned(2) && turned(3));
}

// Every refresh takes the centroids of the relationships beside a monogon anew: the angles
// follow members that moved since the last one, for large relationships too (their centroids
// are taken once per refresh).
TEST(ERDataGeometry, MonogonAnglesFollowMembersMovedSinceTheLastRefresh)
{
    for (int members : {5, 17, 40})
        for (bool listed : {false, true}) {
            SCOPED_TRACE(std::to_string(members) + (listed ? " members, the monogon listed" : " members, all"));
            // Entity 0 carries two monogons and lies on a circle of the others about (3, 0).
            std::vector<Point3> points{{0, 0, 0}};
            std::vector<int> large{0};
            for (int i = 1; i < members; ++i) {
                // Point i lies at (3 - 3 cos a, 3 sin a); at a = 0 this would be (0, 0), so entity
                // 0 sits on the same circle.
                const double a = 2.0 * M_PI * i / members;
                points.push_back({3.0 - 3.0 * std::cos(a), 3.0 * std::sin(a), 0.0});
                large.push_back(i);
            }
            // Two monogons on entity 0, the large relationship on all entities, and a digon on
            // entities 0 and 1.
            auto data = makeData(points, {{0}, large, {0}, {0, 1}});
            Relationship* monogon = data->relationshipList[0];
            auto refresh = [&] {
                data->updateMonogonAngles(listed ? std::vector<Relationship*>{monogon} : std::vector<Relationship*>{});
            };
            refresh();
            const float before = monogon->monogonRotation;
            EXPECT_EQ(before, static_cast<float>(monogon->computeMonogonInclination()));

            // The others go round to the far side of entity 0.
            for (size_t i = 1; i < data->entityList.size(); ++i)
                data->entityList[i]->x -= 6.0;
            refresh();
            EXPECT_EQ(monogon->monogonRotation, static_cast<float>(monogon->computeMonogonInclination()));
            // A change of more than one radian shows the angle was taken from the moved centroids
            // and not from earlier ones.
            EXPECT_GT(std::fabs(monogon->monogonRotation - before), 1.0);
        }
}

// --- extent -----------------------------------------------------------------------------------------

TEST(ERDataGeometry, BoundingBoxOfOneEntity)
{
    auto data = makeData({{2, 3, 5}});
    // With the first argument false the radius is 5, the entity's distance from the centre (2, 3,
    // 0).
    data->computeBoundingBox(false, false);
    EXPECT_EQ(data->minX, 2.0);
    EXPECT_EQ(data->maxX, 2.0);
    EXPECT_EQ(data->minY, 3.0);
    EXPECT_EQ(data->maxY, 3.0);
    EXPECT_EQ(data->boundingCircleCenter.x, 2.0);
    EXPECT_EQ(data->boundingCircleCenter.y, 3.0);
    EXPECT_EQ(data->boundingCircleCenter.z, 0.0);
    EXPECT_EQ(data->boundingCircleRadius, 5.0);
    // With the first argument true the same entity gives a radius of 0.
    data->computeBoundingBox(true, false);
    EXPECT_EQ(data->boundingCircleRadius, 0.0);

    // Monogons widen the box by the vertex size on every side, even when there are none.
    data->computeBoundingBox(true, true);
    EXPECT_DOUBLE_EQ(data->minX, 2.0 - g_vertexSize);
    EXPECT_DOUBLE_EQ(data->maxY, 3.0 + g_vertexSize);
    EXPECT_EQ(data->centerX, 2.0);
    EXPECT_EQ(data->boundingCircleRadius, 0.0);
}

TEST(ERDataGeometry, BoundingBoxTakesMonogonLoopsButNotTheirRadius)
{
    // Entity 1 at (2, 1) carries a monogon whose loop point is then set by hand to (5, -3).
    auto data = makeData({{0, 0}, {2, 1}}, {{1}});
    data->refreshRelationships();
    data->relationshipList[0]->scaffolds[0].points = {Point3{5, -3, 0}};

    // Without the monogon flag the loop point is ignored, so the box spans only the two entities.
    data->computeBoundingBox(true, false);
    EXPECT_EQ(data->maxX, 2.0);
    EXPECT_EQ(data->minY, 0.0);

    data->computeBoundingBox(true, true);
    EXPECT_DOUBLE_EQ(data->maxX, 5.0 + g_vertexSize);
    EXPECT_DOUBLE_EQ(data->minY, -3.0 - g_vertexSize);
    EXPECT_DOUBLE_EQ(data->maxY, 1.0 + g_vertexSize);
    // The centre is the box midpoint: x ((0 - v) + (5 + v)) / 2 = 2.5 and y ((-3 - v) + (1 + v)) /
    // 2 = -1, with v the vertex size.
    EXPECT_DOUBLE_EQ(data->centerX, 2.5);
    EXPECT_DOUBLE_EQ(data->centerY, -1.0);
    // Only entities enter the radius: the farther of (0, 0) and (2, 1) from (2.5, -1).
    EXPECT_DOUBLE_EQ(data->boundingCircleRadius, std::sqrt(2.5 * 2.5 + 1.0));
}

TEST(ERDataGeometry, EmptySetKeepsItsBoxAndHasFixedRanges)
{
    ERData data;
    EXPECT_EQ(data.boundingCircleRadius, 0.0);
    // On an empty set the box is left as it was: the preset maxX stays 7 and minX keeps its
    // initial 0.
    data.maxX = 7.0;
    data.computeBoundingBox(false, true);
    EXPECT_EQ(data.maxX, 7.0);
    EXPECT_EQ(data.minX, 0.0);
    EXPECT_EQ(data.boundingCircleRadius, 0.0);

    data.computeEntityDegreeRange();
    data.computeEntityCardRange();
    data.computeRelationshipDegreeRange();
    data.computeRelationshipCardRange();
    EXPECT_EQ(data.maxEntityDegree, 0);
    EXPECT_EQ(data.minEntityDegree, 0);
    EXPECT_EQ(data.maxEntityCard, 0);
    EXPECT_EQ(data.minEntityCard, 0);
    EXPECT_EQ(data.maxRelationshipDegree, 0);
    // Unlike the other ranges, the minimum relationship degree of an empty set stays at INT_MAX.
    EXPECT_EQ(data.minRelationshipDegree, INT_MAX);
    EXPECT_EQ(data.maxRelationshipCardinality, 0);
    EXPECT_EQ(data.minRelationshipCardinality, 0);
    EXPECT_EQ(log().lines.back().text, "Relationships cardinalities are calculated");

    EXPECT_EQ(data.averageEdgeLength(), 0.0);
    data.computePrincipalAxes();
    EXPECT_EQ(data.centroid.x, 0.0);
    // The axes of an empty set must come out as numbers, not NaN.
    EXPECT_FALSE(std::isnan(data.axis1Max));
}

TEST(ERDataGeometry, RangesOverElements)
{
    // Entities 1 and 2 lie in R0 and R1, entity 0 only in R0, and entity 3 only in the isolated
    // monogon R2.
    auto data = makeData({{0, 0}, {1, 0}, {0, 1}, {5, 5}}, {{0, 1, 2}, {1, 2}, {3}});
    data->computeEntityDegreeRange();
    data->computeEntityCardRange();
    data->computeRelationshipDegreeRange();
    data->computeRelationshipCardRange();
    EXPECT_EQ(data->maxEntityDegree, 2);
    EXPECT_EQ(data->minEntityDegree, 1);
    EXPECT_EQ(data->maxEntityCard, 2);
    EXPECT_EQ(data->minEntityCard, 0);
    // R0 and R1 share entities and so have degree 1; R2 shares nothing and has degree 0.
    EXPECT_EQ(data->maxRelationshipDegree, 1);
    EXPECT_EQ(data->minRelationshipDegree, 0);
    EXPECT_EQ(data->maxRelationshipCardinality, 3);
    EXPECT_EQ(data->minRelationshipCardinality, 1);
    // The values show that argument 2 returns the entity degree range and argument 3 the
    // relationship degree range.
    EXPECT_EQ(data->maxDegree(2), 2);
    EXPECT_EQ(data->minDegree(2), 1);
    EXPECT_EQ(data->maxDegree(3), 1);
    EXPECT_EQ(data->minDegree(3), 0);
}

// --- statistics -------------------------------------------------------------------------------------

TEST(ERDataGeometry, AverageEdgeLengthSkipsMonogons)
{
    // A 3-4-5 triangle (perimeter 12 over 3 sides) and a monogon.
    auto data = makeData({{0, 0}, {3, 0}, {0, 4}}, {{0, 1, 2}, {0}});
    EXPECT_DOUBLE_EQ(data->averageEdgeLength(), 4.0);

    // A digon adds one arc and two sides.
    auto digon = makeData({{0, 0}, {2, 0}}, {{0, 1}});
    // A digon's two sides give its perimeter over 2 as the average.
    EXPECT_DOUBLE_EQ(digon->averageEdgeLength(), digon->relationshipList[0]->getPerimeter() / 2.0);

    auto monogonsOnly = makeData({{0, 0}}, {{0}, {0}});
    // With only monogons no side is counted, and the average is 0 instead of a division by zero.
    EXPECT_EQ(monogonsOnly->averageEdgeLength(), 0.0);
}

TEST(ERDataGeometry, UnsharedEdgesAndEulerCharacteristic)
{
    struct Case
    {
        const char* name;
        std::vector<std::vector<int>> relationships;
        int unshared;
    };
    const Case cases[] = {
        {"square alone", {{0, 1, 2, 3}}, 4},
        {"two triangles on one side", {{0, 1, 2}, {0, 2, 3}}, 5},
        {"digon on a triangle side", {{0, 1}, {0, 1, 2}}, 4},
        {"lone digon", {{0, 1}}, 2},
        {"monogons count their member", {{0}, {1}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto data = makeData({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, c.relationships);
        EXPECT_EQ(countUnsharedPolygonEdges(*data), c.unshared);
        // The characteristic is entities plus relationships minus unshared edges; for the square
        // alone it is 4 + 1 - 4 = 1.
        EXPECT_EQ(data->eulerCharacteristic(), 4 + static_cast<int>(c.relationships.size()) - c.unshared);
    }

    auto square = makeData({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{0, 1, 2, 3}});
    EXPECT_EQ(square->eulerCharacteristic(), 1);
}

TEST(ERDataGeometry, PrincipalAxesFollowTheSpread)
{
    // The z values 3 and -3 cancel in the centroid, and the x, y spread lies along the diagonal.
    auto data = makeData({{0, 0, 3}, {1, 1}, {2, 2}, {3, 3, -3}});
    data->computePrincipalAxes();
    EXPECT_DOUBLE_EQ(data->centroid.x, 1.5);
    EXPECT_DOUBLE_EQ(data->centroid.z, 0.0);
    // The first axis is the unit diagonal, so each of its planar components is sqrt(0.5), with
    // either sign.
    EXPECT_NEAR(std::fabs(data->principalAxis1.x), std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(data->principalAxis1.x, data->principalAxis1.y, 1e-6);
    EXPECT_EQ(data->principalAxis1.z, 0.0);
    EXPECT_NEAR(data->principalAxis1.x * data->principalAxis2.x + data->principalAxis1.y * data->principalAxis2.y,
                0.0, 1e-6);
    // (0, 0) and (3, 3) lie 1.5 sqrt 2 from the centroid (1.5, 1.5), at opposite ends of the first
    // axis.
    const double reach = 1.5 * std::sqrt(2.0);
    EXPECT_NEAR(std::max(data->axis1Max, -data->axis1Min), reach, 1e-5);
    EXPECT_NEAR(data->axis1Max - data->axis1Min, 2 * reach, 1e-5);
}

TEST(ERDataGeometry, RegularPolygonsFitAroundAnEntity)
{
    // Entity 0 is a corner of six triangles: exactly 2 pi.
    std::vector<Point3> points{{0, 0}};
    std::vector<std::vector<int>> triangles;
    for (int k = 0; k < 6; ++k) {
        const double a = k * M_PI / 3.0;
        points.push_back(Point3{std::cos(a), std::sin(a)});
        triangles.push_back({0, 1 + k, 1 + (k + 1) % 6});
    }
    triangles.push_back({1});    // a monogon on entity 1
    triangles.push_back({2, 3}); // a digon
    points.push_back(Point3{5, 5});
    // Entity 7 at (5, 5) belongs to no relationship.
    auto data = makeData(points, triangles);

    // The six angles add up to 2 pi up to rounding.
    EXPECT_TRUE(data->regularPolygonsFitAt(0, -1e-9));
    // The angles leave no slack, so any positive margin makes the fit fail.
    EXPECT_FALSE(data->regularPolygonsFitAt(0, 0.01));
    EXPECT_TRUE(data->regularPolygonsFitAt(7, 1.0)); // no relationships
    // Each triangle about entity 0 is equilateral, so its largest angle there is pi / 3.
    EXPECT_NEAR(data->maxInteriorAngleAt(0), M_PI / 3.0, 1e-15);
    EXPECT_EQ(data->maxInteriorAngleAt(7), 0.0);
    // Entity 1: two triangles and a monogon (-pi) leave room.
    EXPECT_TRUE(data->regularPolygonsFitAt(1, 1.0));
    // Triangles 0 and 1 share entities 0 and 2; entity 0 fails first with a margin.
    EXPECT_TRUE(data->sharedEntitiesFit(0, 1, -1e-9));
    EXPECT_FALSE(data->sharedEntitiesFit(0, 1, 0.01));
    // Relationships 6 and 7, the monogon and the digon, share no entity, so any margin fits.
    EXPECT_TRUE(data->sharedEntitiesFit(6, 7, 5.0)); // share nothing
}

TEST(ERDataGeometry, Reports)
{
    // R0 is the unit square and R1 a digon on one of its sides.
    auto data = makeData({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{0, 1, 2, 3}, {0, 1}});
    data->printAreaEnergies(0.0);
    // An expected area of 0 is refused with an error line.
    EXPECT_EQ(log().lines.back().text, "[ERROR!]cannot set expected area as 0");
    data->printAreaEnergies(2.0);
    EXPECT_TRUE(log().contains("R0 uniform area energy: 1.000000"));
    EXPECT_EQ(log().lines.back().text, "average area is 1.000000");

    auto digonsOnly = makeData({{0, 0}, {1, 0}}, {{0, 1}});
    digonsOnly->printAreaEnergies(1.0);
    // A set holding only a digon prints an average area of 0.
    EXPECT_EQ(log().lines.back().text, "average area is 0.000000");

    log().clear();
    data->printGeometryInfo();
    ASSERT_FALSE(log().lines.empty());
    EXPECT_EQ(log().lines.front().text, "-------GEOMETRY INFO--------");
    EXPECT_EQ(log().lines.back().text, "-------END--------");
    EXPECT_TRUE(log().contains("R0 card(4)"));
    // For the unit square, with perimeter 4 and area 1, the printed value is 0.
    EXPECT_TRUE(log().contains("R0 P^2 - C*area: 0.000000"));
    EXPECT_TRUE(log().contains("R0 center: 0.500000, 0.500000, 0.000000"));
    EXPECT_TRUE(log().contains("R1 card(2)"));
}
