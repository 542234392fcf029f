// Geometry of the measurement and diagnostic overlays.

#include "vis/OverlayGeometry.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// Length of the segment in the xy plane only; z plays no part. The tick checks halve it to get the
// distance from a tick's centre to either end.
double length(const OverlaySegment& s)
{
    return std::hypot(s.b.x - s.a.x, s.b.y - s.a.y);
}

// True only when all three coordinates are finite. The degenerate cases use it to show that no
// division by a zero length has produced NaN or infinity.
bool finite(const Point3& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

} // namespace

TEST(OverlayGeometry, RulerShowsItsLengthAtTheMiddleAndPerpendicularTicksAtBothEnds)
{
    // The 3-4-5 triangle reads "5", and its label sits at the midpoint (1.5, 2).
    const RulerShape r = rulerShape({0, 0}, {3, 4}, false);
    ASSERT_EQ(r.texts.size(), 1u);
    EXPECT_EQ(r.texts[0].text, "5");
    EXPECT_DOUBLE_EQ(r.texts[0].at.x, 1.5);
    EXPECT_DOUBLE_EQ(r.texts[0].at.y, 2.0);
    ASSERT_EQ(r.ticks.size(), 2u);
    const Point2 ends[2] = {{0, 0}, {3, 4}};
    for (int i = 0; i < 2; ++i) {
        const OverlaySegment& t = r.ticks[size_t(i)];
        // Each tick reaches 0.125 to either side of its centre, and that centre is the ruler end
        // it marks.
        EXPECT_NEAR(length(t) / 2, 0.125, 1e-12);
        EXPECT_NEAR((t.a.x + t.b.x) / 2, ends[i].x, 1e-12);
        EXPECT_NEAR((t.a.y + t.b.y) / 2, ends[i].y, 1e-12);
        // Dotting the tick direction with the ruler direction (3, 4) must give zero, which is the
        // test for a right angle.
        EXPECT_NEAR((t.b.x - t.a.x) * 3 + (t.b.y - t.a.y) * 4, 0.0, 1e-12) << "perpendicular";
    }

    // With the last argument true, two more texts give the end coordinates, printed without
    // trailing zeros. texts[2] is placed at the second end, so its y is -4.
    const RulerShape withEnds = rulerShape({0, 0}, {1.25, -4}, true);
    ASSERT_EQ(withEnds.texts.size(), 3u);
    EXPECT_EQ(withEnds.texts[1].text, "(0,0)");
    EXPECT_EQ(withEnds.texts[2].text, "(1.25,-4)");
    EXPECT_DOUBLE_EQ(withEnds.texts[2].at.y, -4.0);
}

TEST(OverlayGeometry, ZeroLengthRulerReadsZeroAndHasNoTicks)
{
    // A ruler from a point to itself has no direction to turn a tick from. It must still read "0"
    // and put its label at a finite place.
    const RulerShape r = rulerShape({2, 7}, {2, 7}, false);
    EXPECT_EQ(r.texts[0].text, "0");
    EXPECT_TRUE(finite(r.texts[0].at));
    EXPECT_TRUE(r.ticks.empty());
}

TEST(OverlayGeometry, AngleMarkerReadsTheAngleBetweenItsLegs)
{
    struct Case
    {
        Point2 a, v, b;
        const char* text;
    };
    // Each case is a vertex v with legs toward a and b. For example, (3,1) and (-1,1) about (1,1)
    // give the legs (2,0) and (-2,0), which are opposite, so the angle is 180. A zero leg gives a
    // dot product of 0, so it reads 90.
    const Case cases[] = {
        {{1, 0}, {0, 0}, {0, 1}, "90"},
        {{3, 1}, {1, 1}, {-1, 1}, "180"},
        {{2, 0}, {0, 0}, {1, 1}, "45"},
        // Unit legs whose dot product rounds to 1.0000000000000002: acos would give NaN.
        {{1, 5}, {0, 0}, {2, 10}, "0"},
        // A leg of zero length stays a zero vector.
        {{0, 0}, {0, 0}, {1, 0}, "90"},
    };
    for (const Case& c : cases) {
        // With 0.05 as the last argument, the right-angle case below expects a disc radius of
        // 0.025, an arc radius of 0.1 and the label 0.15 out.
        const AngleShape s = angleShape(c.a, c.v, c.b, 0.05);
        EXPECT_EQ(s.text.text, c.text) << c.text;
        EXPECT_TRUE(std::isfinite(s.degrees) && finite(s.text.at) && std::isfinite(s.arcFrom)) << c.text;
    }

    const AngleShape right = angleShape({1, 0}, {0, 0}, {0, 1}, 0.05);
    // The label lies on the bisector of (1,0) and (0,1), at 45 degrees, so it is 0.15 x (1/sqrt 2,
    // 1/sqrt 2).
    EXPECT_NEAR(right.text.at.x, 0.15 * M_SQRT1_2, 1e-12);
    EXPECT_NEAR(right.text.at.y, 0.15 * M_SQRT1_2, 1e-12);
    EXPECT_DOUBLE_EQ(right.discRadius, 0.025);
    EXPECT_DOUBLE_EQ(right.arcRadius, 0.1);
    // From the second leg's direction to the first's.
    EXPECT_DOUBLE_EQ(right.arcFrom, M_PI / 2);
    // The arc ends on the first leg's direction, at angle 0.
    EXPECT_DOUBLE_EQ(right.arcTo, 0.0);
}

TEST(OverlayGeometry, ArcTakesTheShortWayRound)
{
    // From 0 to 3/2 pi is a quarter turn clockwise.
    const std::vector<OverlaySegment> arc = arcSegments({1, 1}, 2, 0, 1.5 * M_PI, 4);
    // The arc has centre (1,1), radius 2, runs from angle 0 to 1.5 pi and uses four segments. It
    // starts at (3,1) and ends at (1,-1).
    ASSERT_EQ(arc.size(), 4u);
    EXPECT_NEAR(arc.front().a.x, 3, 1e-12);
    EXPECT_NEAR(arc.front().a.y, 1, 1e-12);
    EXPECT_NEAR(arc.back().b.x, 1, 1e-12);
    EXPECT_NEAR(arc.back().b.y, -1, 1e-12);
    // The first step goes below y = 1, so the arc turns clockwise and not the long way round
    // through the top.
    EXPECT_LT(arc.front().b.y, 1.0);
    // Each segment starts where the one before it ends, so the arc is unbroken.
    for (size_t i = 1; i < arc.size(); ++i)
        EXPECT_NEAR(arc[i].a.x, arc[i - 1].b.x, 1e-12);
}

TEST(OverlayGeometry, CrossTurnsWithItsAngle)
{
    // Centre (1,2), half-size 0.5, angle 0 degrees. Arm 0 runs along x from 0.5 to 1.5 at y = 2,
    // and arm 1 runs along y from 2.5 down to 1.5 at x = 1.
    const std::vector<OverlaySegment> flat = crossSegments(1, 2, 0.5, 0);
    EXPECT_NEAR(flat[0].a.x, 0.5, 1e-12);
    EXPECT_NEAR(flat[0].b.x, 1.5, 1e-12);
    EXPECT_NEAR(flat[0].a.y, 2.0, 1e-12);
    EXPECT_NEAR(flat[1].a.y, 2.5, 1e-12);
    EXPECT_NEAR(flat[1].b.y, 1.5, 1e-12);
    EXPECT_NEAR(flat[1].a.x, 1.0, 1e-12);
    // At 90 degrees, arm 0 of a unit cross about the origin turns from +x to +y, ending at (0,1).
    const std::vector<OverlaySegment> turned = crossSegments(0, 0, 1, 90);
    EXPECT_NEAR(turned[0].b.x, 0.0, 1e-12);
    EXPECT_NEAR(turned[0].b.y, 1.0, 1e-12);
}

TEST(OverlayGeometry, PrincipalBoxesColourTheirEdgesByAxis)
{
    // The centre is (1,1,0), axis1 is (2,0,0) and axis2 is (0,1,0). Going by the comment below,
    // axis1Max is 1 and axis2Max is 0.5.
    const PrincipalFrame f{{1, 1, 0}, {2, 0, 0}, {0, 1, 0}, 1, -1, 0.5, -0.5};
    auto isRed = [](const ColorRGBA& c) { return c.r == 1 && c.g == 0; };
    auto alongX = [](const OverlaySegment& s) { return s.a.y == s.b.y && s.a.x != s.b.x; };

    // The data box holds four edges followed by two half axes. Its x-direction edges are red.
    const std::vector<ColoredSegment> data = dataPrincipalBox(f);
    ASSERT_EQ(data.size(), 6u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(isRed(data[i].color), alongX(data[i].segment)) << i;
    // P(axis1Max, axis2Max) = c + 1 x (2, 0) + 0.5 x (0, 1).
    EXPECT_DOUBLE_EQ(data[0].segment.a.x, 3.0);
    EXPECT_DOUBLE_EQ(data[0].segment.a.y, 1.5);
    // The half axes use unit directions: axis1Max along (1, 0), axis2Max along (0, 1).
    EXPECT_TRUE(isRed(data[4].color));
    // The first half axis ends at c + 1 x unit(axis1) = (1,1) + (1,0) = (2,1). The second ends at
    // y = 1 + 0.5 = 1.5.
    EXPECT_DOUBLE_EQ(data[4].segment.b.x, 2.0);
    EXPECT_DOUBLE_EQ(data[5].segment.b.y, 1.5);

    // The entity box has the opposite colouring: its x-direction edges are not red.
    const std::vector<ColoredSegment> entity = entityPrincipalBox(f);
    ASSERT_EQ(entity.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NE(isRed(entity[i].color), alongX(entity[i].segment)) << i;

    // A zero axis2 cannot be normalised. The box must still have finite corners.
    PrincipalFrame flat = f;
    flat.axis2 = {0, 0, 0};
    for (const ColoredSegment& s : dataPrincipalBox(flat))
        EXPECT_TRUE(finite(s.segment.a) && finite(s.segment.b));
}

TEST(OverlayGeometry, PathsDrawOnlyFromTablesOfTheElementsShown)
{
    // Every call gets the same table {0, 2, 1}, whatever the pair asked for.
    auto table = [](int, int) { return std::vector<int>{0, 2, 1}; };
    struct Case
    {
        int source, target, tableSize, count;
        bool drawn;
        const char* what;
    };
    // A path is drawn only when the source and target differ, both lie in 0..count-1, and the
    // table size equals count. A size of 4 against 3 elements counts as tables of another data
    // set.
    const Case cases[] = {
        {0, 1, 3, 3, true, "a path"},
        {1, 1, 3, 3, false, "source is target"},
        {0, 1, 0, 3, false, "no tables"},
        {0, 1, 4, 3, false, "tables of another data set"},
        {0, 5, 3, 3, false, "target outside"},
        {-1, 1, 3, 3, false, "source outside"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!drawablePath(c.source, c.target, c.tableSize, c.count, table).empty(), c.drawn) << c.what;
    // The table names index 7 while there are only 2 elements, so nothing is drawn.
    EXPECT_TRUE(drawablePath(0, 1, 2, 2, [](int, int) { return std::vector<int>{0, 7}; }).empty()) << "stale index";
    EXPECT_TRUE(drawablePath(0, 1, 2, 2, [](int, int) { return std::vector<int>{0}; }).empty()) << "unreachable";
}

TEST(OverlayGeometry, GradientArrowsNeedOneDirectionPerEntity)
{
    const std::vector<Point3> positions = {{0, 0, 0}, {1, 1, 0}};
    // Each direction is scaled by 0.5. Arrow 1 starts at (1,1) and goes (0,-2) x 0.5 = (0,-1),
    // ending at (1,0).
    const std::vector<OverlaySegment> arrows = gradientArrows(positions, {{1, 0}, {0, -2}}, 0.5);
    ASSERT_EQ(arrows.size(), 2u);
    EXPECT_DOUBLE_EQ(arrows[1].b.x, 1.0);
    EXPECT_DOUBLE_EQ(arrows[1].b.y, 0.0);
    // One direction for two positions, or none at all, draws no arrows.
    EXPECT_TRUE(gradientArrows(positions, {{1, 0}}, 1).empty());
    EXPECT_TRUE(gradientArrows(positions, {}, 1).empty());
}
