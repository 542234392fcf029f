/*
 * Tests the free geometry functions: point types and helpers, orientation and angles, angle
 * wrapping, single-precision distances, convex hull, segment intersection, point in polygon,
 * Chaikin smoothing, arcs and Bezier curves, random points, scaling, extrusion, keyed quicksort,
 * circle, line, ray and plane intersections, closest points and point-to-triangle distance. Most
 * tests are case tables checked exactly or within a tolerance. Chaikin smoothing and
 * point-triangle distance are also checked against reference versions written here: a plain loop
 * and bruteClosest. Shared state read here is the kovaSrand seed, the global hullPivot and the
 * captured log().
 */
#include "TestSupport.h"

#include "elements/Constants.h"
#include "elements/Geometry.h"
#include "elements/Random.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

using kova::test::log;

namespace {

const double pi = 3.14159265358979323846;

using Points = std::vector<Point3>;

// Formats a point for failure messages; std::to_string prints six decimals.
std::string str(const Point3& p)
{
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z) + ")";
}

std::string str(const Points& ps)
{
    std::string s = "[";
    for (const Point3& p : ps)
        s += str(p) + " ";
    return s + "]";
}

// Exact equality on all three coordinates, with no tolerance.
bool same(const Point3& a, const Point3& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Lists match only with equal sizes and equal points in the same order.
bool same(const Points& a, const Points& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const Point3& p, const Point3& q) {
               return same(p, q);
           });
}

void expectNear(const Point3& a, const Point3& b, double tol, const std::string& what = "")
{
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

// square runs counter-clockwise from the origin. diamond runs clockwise from its top vertex: top,
// right, bottom, left.
const Points square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
const Points diamond = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};

} // namespace

TEST(Geometry, PointConstructorsAndSmallHelpers)
{
    const Point3 p3(Point2(1, 2), 3);
    EXPECT_TRUE(same(p3, Point3(1, 2, 3)));
    const Point4 p4(Point2(1, 2), 3, 4);
    EXPECT_EQ(p4.z, 3.0);
    EXPECT_EQ(p4.w, 4.0);
    // Building a Point5 from a Point2 or a Point3 must fill the same fields.
    const Point5 a(Point2(1, 2), 3, 4, 5), b(Point3(1, 2, 3), 4, 5);
    EXPECT_EQ(a.a, b.a);
    EXPECT_EQ(a.c, b.c);
    EXPECT_EQ(a.e, b.e);
    // All five components count: sqrt(1+1+1+1+0) = 2.
    EXPECT_EQ(Point5(1, 1, 1, 1, 0).length(), 2.0);

    // colorWithAlpha keeps red, green and blue and replaces only alpha.
    const ColorRGBA c = colorWithAlpha(ColorRGBA{0.1, 0.2, 0.3, 1.0}, 0.25);
    EXPECT_EQ(c.g, 0.2);
    EXPECT_EQ(c.a, 0.25);

    // The 2×2 goes into the upper-left corner, with 1 at [2][2] and zeros elsewhere.
    const double m2[2][2] = {{1, 2}, {3, 4}};
    const Matrix3x3d e = embed2x2In3x3(m2);
    const Matrix3x3d want = {{{1, 2, 0}, {3, 4, 0}, {0, 0, 1}}};
    EXPECT_EQ(e, want);
    EXPECT_EQ(embed2x2In3x3(identity2x2)[1][1], 1.0);
    double m4[4][4];
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col)
            m4[r][col] = r * 4 + col;
    // Rows and columns 0..2 of the 4×4 are kept, so [2][1] is 2·4+1 = 9 and [0][2] is 2.
    const Matrix3x3d u = upperLeft3x3(m4);
    EXPECT_EQ(u[2][1], 9.0);
    EXPECT_EQ(u[0][2], 2.0);

    // Heron's formula in 3D; a 3-4-5 triangle standing in the x-z plane.
    EXPECT_NEAR(triangleArea({0, 0, 0}, {3, 0, 0}, {3, 0, 4}), 6.0, 1e-12);
    // Heron's formula on collinear points can take the square root of a tiny negative, so either 0
    // or NaN passes.
    const double flat = triangleArea({0, 0}, {1, 1}, {3, 3});
    EXPECT_TRUE(std::isnan(flat) || std::fabs(flat) < 1e-7); // collinear: 0 or NaN
    // A counter-clockwise triangle in the plane z = 5 gives the unit normal +z. Three equal points
    // give the zero vector.
    expectNear(triangleNormal({0, 0, 5}, {2, 0, 5}, {0, 3, 5}), {0, 0, 1}, 1e-15);
    EXPECT_TRUE(same(triangleNormal({1, 1, 1}, {1, 1, 1}, {1, 1, 1}), Point3(0, 0, 0)));

    // 1.5² + 1.5² = 4.5 truncates to 4. In the next call 1.9² = 3.61 truncates to 3.
    EXPECT_EQ(squaredDistance2DInt({0, 0, 7}, {1.5, 1.5, 0}), 4); // 4.5 truncated; z ignored
    EXPECT_EQ(squaredDistance2DInt({0, 0}, {-1.9, 0}), 3);

    // The mean of the three points is (6/3, 6/3, 6/3).
    const Point3 c3 = centroidOfPoints({{0, 0, 0}, {2, 4, 6}, {4, 2, 0}});
    EXPECT_TRUE(same(c3, Point3(2, 2, 2)));
    const Point3 none = centroidOfPoints({});
    EXPECT_TRUE(std::isnan(none.x) && std::isnan(none.y) && std::isnan(none.z));

    // normalize3 returns the old length and scales the vector in place: (3, 0, 4) has length 5. A
    // zero vector returns 0 and is left as it was. normalize2 behaves the same way.
    Point3 v(3, 0, 4);
    EXPECT_EQ(normalize3(v), 5.0);
    expectNear(v, {0.6, 0, 0.8}, 1e-15);
    Point3 zero;
    EXPECT_EQ(normalize3(zero), 0.0);
    EXPECT_TRUE(same(zero, Point3()));
    Point2 v2(0, -2), zero2;
    EXPECT_EQ(normalize2(v2), 2.0);
    EXPECT_EQ(v2.y, -1.0);
    EXPECT_EQ(normalize2(zero2), 0.0);
    EXPECT_EQ(zero2.x, 0.0);

    // Rotation is about the origin, and the result has z 0, not the input's 9.
    expectNear(rotate2D({1, 0, 9}, pi / 2), {0, 1, 0}, 1e-15);

    // These cases fit A bounding the first argument and B the second by the sum of the other two,
    // with equality allowed (1 ≤ 0.5 + 0.5).
    EXPECT_TRUE(triangleInequalityA(1, 0.5, 0.5));
    EXPECT_FALSE(triangleInequalityA(1.1, 0.5, 0.5));
    EXPECT_TRUE(triangleInequalityB(0.5, 1, 0.5));
    EXPECT_FALSE(triangleInequalityC(0, 1, 1)); // strict
    EXPECT_TRUE(triangleInequalityC(0.5, 1, 1));
}

TEST(Geometry, OrientationAndAngleHelpers)
{
    // orientation2D returns 0 for collinear, 1 for clockwise and 2 for counter-clockwise. A NaN
    // coordinate gives 2, not 0.
    EXPECT_EQ(orientation2D({0, 0}, {1, 1}, {2, 2}), 0);
    EXPECT_EQ(orientation2D({0, 0}, {0, 1}, {1, 1}), 1); // clockwise
    EXPECT_EQ(orientation2D({0, 0}, {1, 0}, {1, 1}), 2); // counter-clockwise
    EXPECT_EQ(orientation2D({0, 0}, {NAN, 0}, {1, 1}), 2);

    struct Case
    {
        const char* what;
        double got, want;
    };
    // angleBetween2D and vectorAngle2D measure counter-clockwise in [0, 2π), so (1,0) to (0,-1) is
    // 3π/2. angleDifference wraps a − b near zero: 0.1 − 6.2 = −6.1 becomes −6.1 + 2π ≈ 0.183.
    // unsignedAngle2D and angleBetween3D stay in [0, π], and arcCotangent(−1) is −π/4.
    const Case cases[] = {
        {"angleBetween2D quarter turn back", angleBetween2D({1, 0}, {0, -1}), 3 * pi / 2},
        {"angleBetween2D quarter turn", angleBetween2D({2, 0}, {0, 5}), pi / 2},
        {"angleBetween2D same", angleBetween2D({1, 1}, {2, 2}), 0},
        {"angleDifference across 0", angleDifference(0.1, 6.2), 0.1 + 2 * pi - 6.2},
        {"angleDifference backward", angleDifference(6.2, 0.1), 6.2 - 0.1 - 2 * pi},
        {"angleDifference plain", angleDifference(1.0, 0.5), 0.5},
        {"arcCotangent 0", arcCotangent(0), pi / 2},
        {"arcCotangent 1", arcCotangent(1), pi / 4},
        {"arcCotangent -1", arcCotangent(-1), -pi / 4},
        {"vectorAngle2D down", vectorAngle2D({0, -1}), 3 * pi / 2},
        {"vectorAngle2D left", vectorAngle2D({-1, 0}), pi},
        {"radiansToDegrees", radiansToDegrees(pi / 4), 45},
        {"unsignedAngle2D clockwise", unsignedAngle2D({1, 0}, {0, -3}), pi / 2},
        {"unsignedAngle2D opposite", unsignedAngle2D({2, 2}, {-1, -1}), pi},
        {"angleBetween3D parallel", angleBetween3D({1, 0, 0}, {2, 0, 0}), 0},
        {"angleBetween3D opposite", angleBetween3D({0, 0, 1}, {0, 0, -7}), pi},
        {"angleBetween3D oblique", angleBetween3D({1, 0, 0}, {1, 1, 0}), pi / 4},
        {"angleBetween3D right", angleBetween3D({0, 1, 0}, {0, 0, -2}), pi / 2},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.got, c.want, 1e-12) << c.what;
    // A zero vector makes the angle undefined, and the NaN is returned as is.
    EXPECT_TRUE(std::isnan(unsignedAngle2D({0, 0}, {1, 0}))); // degenerate stays NaN
}

TEST(Geometry, WrapAngleTerminatesForEveryInput)
{
    const double twoPi = 2 * pi;
    struct Case
    {
        double in, want;
    };
    // wrapAngle maps into [0, 2π], and 2π itself stays 2π. So 7 becomes 7 − 2π and −1 becomes 2π −
    // 1. For 1e10 the expected value is fmod(1e10, 2π).
    const Case cases[] = {
        {1.0, 1.0},           {7.0, 7.0 - twoPi},   {-1.0, twoPi - 1.0}, {twoPi, twoPi},
        {0.0, 0.0},           {3 * twoPi + 0.5, 0.5}, {-5 * twoPi - 0.5, twoPi - 0.5},
        {1e10, std::fmod(1e10, twoPi)}, {-1e10, twoPi + std::fmod(-1e10, twoPi)},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(wrapAngle(c.in), c.want, 1e-9) << c.in;
    // Too large to step by 2*pi at all: still in range.
    for (double huge : {1e300, -1e300, 1.7e308}) {
        const double w = wrapAngle(huge);
        EXPECT_GE(w, 0.0) << huge;
        EXPECT_LE(w, twoPi) << huge;
    }
    // Infinities and NaN give NaN from both wrapAngle and angleDifference.
    for (double bad : {INFINITY, -INFINITY, NAN}) {
        EXPECT_TRUE(std::isnan(wrapAngle(bad))) << bad;
        EXPECT_TRUE(std::isnan(angleDifference(bad, 1.0))) << bad;
    }
}

TEST(Geometry, DistancesAreSinglePrecision)
{
    // The return types are checked at compile time: both distances are float.
    static_assert(std::is_same_v<decltype(distancePointToLine({}, {}, {})), float>);
    static_assert(std::is_same_v<decltype(distancePointToSegment({}, {}, {})), float>);
    // Distance to the infinite line through a and b: (3, −4) lies 4 from the x-axis. When a equals
    // b the result is not finite.
    EXPECT_FLOAT_EQ(distancePointToLine({0, 0}, {10, 0}, {3, -4}), 4.0f);
    EXPECT_FLOAT_EQ(distancePointToLine({1, 1}, {2, 2}, {0, 2}), static_cast<float>(std::sqrt(2.0)));
    EXPECT_FALSE(std::isfinite(distancePointToLine({1, 1}, {1, 1}, {0, 2})));

    struct Case
    {
        Point3 a, b, p;
        float want;
    };
    // Each case is segment a–b, point p and the expected float distance. (13, 4) lies beyond b: 3²
    // + 4² gives 5.
    const Case cases[] = {
        {{0, 0}, {10, 0}, {4, 3}, 3.0f},              // beside the middle
        {{0, 0}, {10, 0}, {13, 4}, 5.0f},             // beyond b
        {{0, 0}, {10, 0}, {-3, -4}, 5.0f},            // beyond a
        {{0, 0}, {10, 0}, {6, 9}, std::sqrt(97.0f)},  // farther from a than the length: distance to b
        {{0, 0, 0}, {10, 0, 0}, {4, 3, 50}, 3.0f},    // planar: z ignored
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(distancePointToSegment(c.a, c.b, c.p), c.want) << str(c.p);
}

TEST(Geometry, ConvexHull)
{
    struct Case
    {
        const char* what;
        Points in, want;
    };
    // The hull is clockwise with the pivot (lowest y, then smallest x) last. Points on sides and
    // collinear with the pivot are dropped, and duplicates appear once. Each point keeps its z.
    // Inputs with fewer than three non-collinear points give an empty hull.
    const Case cases[] = {
        {"square plus centre: clockwise, pivot last",
         {{0, 0}, {1, 0}, {0.5, 0.5}, {1, 1}, {0, 1}},
         {{0, 1}, {1, 1}, {1, 0}, {0, 0}}},
        {"points on the sides and collinear with the pivot",
         {{0.5, 0}, {1, 0.5}, {1, 1}, {0, 0.5}, {0, 0}, {0, 1}, {1, 0}, {0.5, 1}},
         {{0, 1}, {1, 1}, {1, 0}, {0, 0}}},
        {"duplicates appear once",
         {{1, 1}, {0, 0}, {1, 1}, {0, 0}, {1, 0}, {0, 1}, {1, 0}},
         {{0, 1}, {1, 1}, {1, 0}, {0, 0}}},
        {"pivot: lowest, then smallest x; z travels",
         {{3, 0, 7}, {1, 0, 8}, {2, 2, 9}},
         {{2, 2, 9}, {3, 0, 7}, {1, 0, 8}}},
        {"three collinear points", {{0, 0}, {1, 1}, {2, 2}}, {}},
        {"collinear with repeats", {{0, 0}, {2, 2}, {1, 1}, {2, 2}, {0, 0}}, {}},
        {"two points", {{0, 0}, {1, 0}}, {}},
        {"nothing", {}, {}},
        {"triangle with an inner point",
         {{0, 0}, {4, 0}, {1, 1}, {2, 3}},
         {{2, 3}, {4, 0}, {0, 0}}},
    };
    for (const Case& c : cases) {
        const Points hull = convexHull(c.in);
        EXPECT_TRUE(same(hull, c.want)) << c.what << ": " << str(hull);
    }
    // The pivot of the last hull is kept for the comparator.
    convexHull({{5, 5}, {3, 2}, {4, 9}});
    // Of (5,5), (3,2) and (4,9), the lowest is (3,2). That point stays in the global hullPivot
    // after the call.
    EXPECT_TRUE(same(hullPivot, Point3(3, 2)));

    // A larger cloud: every input point is inside or on the hull, and the hull turns clockwise.
    kovaSrand(7);
    Points cloud;
    for (int i = 0; i < 200; ++i)
        cloud.push_back(randomPointInBox(-5, 5, -3, 3));
    const Points hull = convexHull(cloud);
    ASSERT_GE(hull.size(), 3u);
    // Every consecutive triple of hull points turns clockwise (1), which also rules out collinear
    // hull points.
    for (size_t i = 0; i < hull.size(); ++i)
        EXPECT_EQ(orientation2D(hull[i], hull[(i + 1) % hull.size()], hull[(i + 2) % hull.size()]), 1);
    // No cloud point lies counter-clockwise of any hull edge, so every point is inside or on the
    // hull.
    for (const Point3& p : cloud)
        for (size_t i = 0; i < hull.size(); ++i)
            EXPECT_NE(orientation2D(hull[i], hull[(i + 1) % hull.size()], p), 2) << str(p);
}

TEST(Geometry, SegmentIntersection)
{
    struct Case
    {
        const char* what;
        Point3 a, b, c, d;
        int want;
    };
    // The codes are: 1 for a crossing at interior points and for collinear overlaps listed as 1; 2
    // when an end point lies on the other segment or within tolerance of it (1e-16 off still
    // counts); 0 otherwise.
    const Case cases[] = {
        {"crossing in the middles", {0, 0}, {2, 2}, {0, 2}, {2, 0}, 1},
        {"meeting at end points", {0, 0}, {1, 1}, {1, 1}, {2, 0}, 2},
        {"end point on the other's interior", {0, 0}, {2, 0}, {1, 0}, {1, 5}, 2},
        {"within the tolerance of an end", {0, 0}, {2, 0}, {1, 1e-16}, {1, 5}, 2},
        {"collinear, an end of cd on ab", {0, 0}, {2, 0}, {1, 0}, {3, 0}, 1},
        {"collinear, cd inside ab", {0, 0}, {4, 0}, {1, 0}, {2, 0}, 1},
        {"collinear, cd covers ab with both ends outside", {1, 0}, {2, 0}, {0, 0}, {3, 0}, 0},
        {"collinear and apart", {0, 0}, {1, 0}, {2, 0}, {3, 0}, 0},
        {"parallel and apart", {0, 0}, {1, 0}, {0, 1}, {1, 1}, 0},
        {"lines cross beyond the segments", {0, 0}, {1, 0}, {2, -1}, {2, 1}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(segmentIntersection(c.a, c.b, c.c, c.d), c.want) << c.what;
}

TEST(Geometry, PointInPolygon)
{
    // Rising and falling sides make an L-shape with horizontal sides on the ray at y = 1.
    const Points step = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
    struct Case
    {
        const char* what;
        Points polygon;
        Point3 p;
        bool want;
    };
    // The ray runs towards +x. A grazed vertex counts twice and leaves the point outside. Passing
    // through a side vertex (1, 0) from (−0.5, 0) leaves it inside. A ray along a horizontal side
    // adds no crossing. A point on a left side counts as inside and one on a right side as
    // outside. An empty polygon is false.
    const Case cases[] = {
        {"inside the square", square, {0.5, 0.5}, true},
        {"left of the square", square, {-1, 0.5}, false},
        {"right of the square", square, {2, 0.5}, false},
        {"ray grazes the diamond's top vertex", diamond, {-2, 1}, false},
        {"ray grazes the diamond's bottom vertex", diamond, {-2, -1}, false},
        {"ray passes through the diamond's side vertices", diamond, {-2, 0}, false},
        {"ray passes through a vertex to the right", diamond, {-0.5, 0}, true},
        {"ray along a bottom side", square, {-1, 0}, false},
        {"ray along a top side", square, {-1, 1}, false},
        {"ray along a side of an L", step, {-1, 1}, false},
        {"inside an L on the line of a side", step, {0.5, 1}, true},
        {"inside an L below a side", step, {1.5, 0.5}, true},
        {"outside an L beside a side", step, {1.5, 1.5}, false},
        {"on the left side", square, {0, 0.5}, true},
        {"on the right side", square, {1, 0.5}, false},
        {"empty polygon", {}, {0, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isPointInPolygon(c.p, c.polygon), c.want) << c.what;
}

TEST(Geometry, PointInPolygonReportsOddTouches)
{
    // A grazed vertex is two touches: no report.
    isPointInPolygon({-2, 1}, diamond);
    EXPECT_TRUE(log().lines.empty()) << log().dump();
    // A point on a side touches that side once.
    EXPECT_TRUE(isPointInPolygon({0, 0.5}, square));
    ASSERT_EQ(log().lines.size(), 1u);
    EXPECT_EQ(log().lines[0].text, "[ERROR!]There is no way we get odd number of end intersections");
}

TEST(Geometry, ChaikinCornerCutting)
{
    struct Case
    {
        Points in;
        size_t count;
    };
    // Each pass maps n ≥ 2 points to 2n − 2. Three points give 3→4→6→10→18→34 over five passes.
    // Two points give 2→3→4→6→10→18. One point is doubled first: 1→2→3→4→6→10. End points stay
    // fixed.
    const Case cases[] = {
        {{{0, 0, 1}, {1, 2, 1}, {2, 0, 1}}, 34},
        {{{0, 0}, {4, 4}}, 18},
        {{{3, 4, 5}}, 10},
    };
    for (const Case& c : cases) {
        Points pts = c.in;
        smoothPolylineChaikin(pts);
        ASSERT_EQ(pts.size(), c.count);
        EXPECT_TRUE(same(pts.front(), c.in.front()));
        EXPECT_TRUE(same(pts.back(), c.in.back()));
    }
    // A straight line stays on itself, in order.
    Points line = {{0, 0}, {4, 4}};
    smoothPolylineChaikin(line);
    for (size_t i = 1; i < line.size(); ++i) {
        EXPECT_DOUBLE_EQ(line[i].x, line[i].y);
        EXPECT_GT(line[i].x, line[i - 1].x);
    }
    // Each pass puts the second point 0.75 of the way to the old second point.
    Points bend = {{0, 0}, {4, 0}, {4, 4}};
    smoothPolylineChaikin(bend);
    // After five passes the second point is at 0.75⁵ · 4 ≈ 0.949 on the x-axis, because the first
    // segment never leaves it.
    EXPECT_TRUE(same(bend[1], Point3(0.75 * 0.75 * 0.75 * 0.75 * 0.75 * 4, 0)));
    Points empty;
    // An empty list stays empty. The plain lambda below is only run on lists of one to seven
    // points.
    smoothPolylineChaikin(empty);
    EXPECT_TRUE(empty.empty());
}

TEST(Geometry, ChaikinCornerCuttingAsPlainlyWritten)
{
    // Five passes, each a new list of the first point, a cut three quarters of the way along the
    // first segment, cuts a quarter and three quarters of the way along the middle ones, a cut
    // a quarter of the way along the last one, and the last point.
    auto plain = [](Points points) {
        for (int pass = 0; pass < 5; ++pass) {
            const size_t n = points.size();
            Points next{points[0]};
            // The n >= 2 guard skips the segment loop for one point, so that pass yields the point
            // twice.
            for (size_t j = 0; n >= 2 && j + 1 < n; ++j) {
                const Point3& p = points[j];
                const Point3& q = points[j + 1];
                const Point3 Q(p.x + 0.25 * (q.x - p.x), p.y + 0.25 * (q.y - p.y), p.z + 0.25 * (q.z - p.z));
                const Point3 R(p.x + 0.75 * (q.x - p.x), p.y + 0.75 * (q.y - p.y), p.z + 0.75 * (q.z - p.z));
                // j == 0 is tested before j == n − 2, so a two-point list gets only the
                // three-quarter cut on its single segment.
                if (j == 0) {
                    next.push_back(R);
                } else if (j == n - 2) {
                    next.push_back(Q);
                } else {
                    next.push_back(Q);
                    next.push_back(R);
                }
            }
            next.push_back(points[n - 1]);
            points = next;
        }
        return points;
    };
    // Exact equality with the plain version needs the same operations in the same order. A fixed
    // seed keeps the 140 random inputs reproducible.
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> coordinate(-5.0, 5.0);
    for (size_t n = 1; n <= 7; ++n)
        for (int round = 0; round < 20; ++round) {
            Points points;
            for (size_t i = 0; i < n; ++i)
                points.emplace_back(coordinate(gen), coordinate(gen), coordinate(gen));
            const Points expected = plain(points);
            smoothPolylineChaikin(points);
            ASSERT_EQ(points.size(), expected.size()) << n;
            for (size_t i = 0; i < points.size(); ++i)
                EXPECT_TRUE(points[i].x == expected[i].x && points[i].y == expected[i].y && points[i].z == expected[i].z)
                    << n << " points, at " << i;
        }
}

TEST(Geometry, ArcsAndBezierCurves)
{
    struct Case
    {
        double cx, cy, r, start, sweep;
    };
    // Each case gives centre, radius, start and sweep. A negative sweep and a full turn from −π
    // are both included.
    const Case cases[] = {{0, 0, 1, 0, pi / 2}, {2, -1, 3, 1.0, -2.5}, {0, 0, 0.5, -pi, 2 * pi}};
    for (const Case& c : cases) {
        // The first point is at the start angle and the last at start + sweep. Every point lies on
        // the circle.
        const Points arc = arcPoints(c.cx, c.cy, c.r, c.start, c.sweep, 10);
        ASSERT_EQ(arc.size(), 10u);
        expectNear(arc.front(), {c.cx + c.r * std::cos(c.start), c.cy + c.r * std::sin(c.start), 0}, 1e-12);
        const double end = c.start + c.sweep;
        expectNear(arc.back(), {c.cx + c.r * std::cos(end), c.cy + c.r * std::sin(end), 0}, 1e-9);
        for (const Point3& p : arc)
            EXPECT_NEAR(std::hypot(p.x - c.cx, p.y - c.cy), c.r, 1e-9);
    }
    // Counter-clockwise for a positive sweep.
    const Points quarter = arcPoints(0, 0, 1, 0, pi / 2, 10);
    EXPECT_GT(quarter[1].y, 0.0);
    // The count is a double and the loop runs while i < count, so 10.5 gives i = 0..10: 11 points.
    EXPECT_EQ(arcPoints(0, 0, 1, 0, 1, 10.5).size(), 11u); // a real count: i < count

    // Eleven samples at t = 0, 0.1, …, 1, each with z 0. At t = 0.5 the weights are 1/8, 3/8, 3/8
    // and 1/8. That gives x = (9 + 3)/8 = 1.5 and y = (9 + 9)/8 = 2.25.
    const Points bez = cubicBezierPoints({0, 0, 5}, {0, 3, 5}, {3, 3, 5}, {3, 0, 5});
    ASSERT_EQ(bez.size(), 11u);
    EXPECT_TRUE(same(bez.front(), Point3(0, 0, 0)));
    EXPECT_TRUE(same(bez.back(), Point3(3, 0, 0)));
    expectNear(bez[5], {1.5, 2.25, 0}, 1e-15);
}

TEST(Geometry, RandomPoints)
{
    kovaSrand(42);
    // The two draws give x = rx/32767 · (3 − (−1)) + (−1) and then y = ry/32767 · 10 + 10.
    const int rx = kovaRand(), ry = kovaRand();
    kovaSrand(42);
    const Point3 p = randomPointInBox(-1, 3, 10, 20);
    EXPECT_EQ(p.x, rx / 32767.0 * 4 + -1); // x drawn first
    EXPECT_EQ(p.y, ry / 32767.0 * 10 + 10);
    EXPECT_EQ(p.z, 0.0);

    const Points triangle = {{0, 0, 4}, {10, 0, 4}, {0, 1, 4}};
    // Every sampled point lies inside the triangle with z 0, whatever the vertices' z, and no
    // warning is logged.
    for (int i = 0; i < 50; ++i) {
        const Point3 q = randomPointInPolygon(triangle);
        EXPECT_TRUE(isPointInPolygon(q, triangle)) << str(q);
        EXPECT_EQ(q.z, 0.0);
    }
    EXPECT_TRUE(log().lines.empty()) << log().dump();
}

TEST(Geometry, RandomPointInPolygonWithoutInteriorFallsBackToTheCentre)
{
    struct Case
    {
        const char* what;
        Points polygon;
        Point3 want;
    };
    // A polygon without interior gives the mean of its vertices, or the origin when empty, with z
    // 0 and one warning. For the vertical case y is (0+1+5)/3 = 2.
    const Case cases[] = {
        {"vertical", {{1, 0, 3}, {1, 1, 3}, {1, 5, 3}}, {1, 2, 0}},
        {"horizontal", {{0, 2}, {4, 2}}, {2, 2, 0}},
        {"repeated point", {{5, 6}, {5, 6}, {5, 6}}, {5, 6, 0}},
        {"empty", {}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        log().clear();
        const Point3 q = randomPointInPolygon(c.polygon);
        expectNear(q, c.want, 1e-12, c.what);
        ASSERT_EQ(log().lines.size(), 1u) << c.what;
        EXPECT_NE(log().lines[0].text.find("[Warning!]"), std::string::npos);
    }
    // On a slanted line rounding may let a draw through; either way the answer is on the line.
    const Point3 q = randomPointInPolygon({{0, 0}, {1, 1}, {2, 2}});
    EXPECT_NEAR(q.x, q.y, 1e-12);
    EXPECT_GE(q.x, 0.0);
    EXPECT_LE(q.x, 2.0);
}

TEST(Geometry, ScalingAndExtrusion)
{
    Points pts = {{1, 2, 3}, {-1, 0, 1}};
    const Points original = pts;
    // A factor of 1 changes nothing. −2 is used as 2 about (1,1,1), so (1,2,3) becomes (1,3,5).
    scalePointsAbout(pts, {1, 1, 1}, 1.0);
    EXPECT_TRUE(same(pts, original));
    scalePointsAbout(pts, {1, 1, 1}, -2.0); // the absolute value
    EXPECT_TRUE(same(pts, Points{{1, 3, 5}, {-3, -1, 1}}));

    // The factor read from the point (1, 0, 0) scaled about the origin.
    struct Case
    {
        const char* what;
        int mode, value, maximum, middle, minimum;
        double factor;
    };
    // The factor is 1 with mode 0, an unknown mode, or max equal to min. Mode 1 falls linearly
    // from 1 at min to 0.2 at max: value 5 of 0..10 gives 1 − 0.8·0.5 = 0.6. Mode 2 is 1 at middle
    // and 0.2 at both ends: 2, halfway from 0 to middle 4, gives 0.6. Mode 3 is the reverse: 6,
    // halfway from middle 4 to 8, gives 0.6.
    const Case cases[] = {
        {"mode 0", 0, 10, 10, 5, 0, 1.0},
        {"unknown mode", 7, 10, 10, 5, 0, 1.0},
        {"max equals min", 1, 3, 3, 3, 3, 1.0},
        {"linear at max", 1, 10, 10, 5, 0, 0.2},
        {"linear at min", 1, 0, 10, 5, 0, 1.0},
        {"linear between", 1, 5, 10, 5, 0, 0.6},
        {"V at middle", 2, 5, 10, 5, 0, 1.0},
        {"V at max", 2, 10, 10, 5, 0, 0.2},
        {"V at min", 2, 0, 10, 5, 0, 0.2},
        {"V below middle", 2, 2, 10, 4, 0, 0.6},
        {"inverted V at middle", 3, 5, 10, 5, 0, 0.2},
        {"inverted V at max", 3, 10, 10, 5, 0, 1.0},
        {"inverted V at min", 3, 0, 10, 5, 0, 1.0},
        {"inverted V above middle", 3, 6, 8, 4, 0, 0.6},
    };
    const Points unit = {{1, 0, 0}, {0, 2, 0}};
    for (const Case& c : cases) {
        const Points scaled = scalePolygonByMode({0, 0, 0}, unit, c.mode, 0.2, c.value, c.maximum, c.middle, c.minimum);
        ASSERT_EQ(scaled.size(), 2u);
        EXPECT_NEAR(scaled[0].x, c.factor, 1e-15) << c.what;
        EXPECT_NEAR(scaled[1].y, 2 * c.factor, 1e-15) << c.what;
    }

    // Counter-clockwise (normal +z): b and c are exchanged so the base faces -z.
    const Point3 a(0, 0, 1), b(1, 0, 1), c(0, 1, 1);
    // A thickness of 0.5 puts the low triangle at z − 0.25 (0.75) and the high one at z + 0.25
    // (1.25). Each face is three points followed by its normal as a fourth entry.
    const auto faces = extrudedTriangleFaces(a, b, c, 0.5);
    ASSERT_EQ(faces.size(), 4u);
    for (const Points& f : faces)
        ASSERT_EQ(f.size(), 4u);
    const Point3 aLow(0, 0, 0.75), bLow(0, 1, 0.75), cLow(1, 0, 0.75);
    const Point3 aHigh(0, 0, 1.25), bHigh(0, 1, 1.25), cHigh(1, 0, 1.25);
    // The base uses the exchanged order and faces −z, and the top (faces[3]) faces +z.
    EXPECT_TRUE(same(faces[0], Points{aLow, bLow, cLow, triangleNormal(aLow, bLow, cLow)}));
    EXPECT_NEAR(faces[0][3].z, -1.0, 1e-15);
    EXPECT_TRUE(same(faces[1], Points{bLow, cLow, bHigh, triangleNormal(bLow, cLow, bHigh)}));
    EXPECT_TRUE(same(faces[2], Points{cLow, cHigh, bHigh, triangleNormal(cLow, cHigh, bHigh)}));
    EXPECT_TRUE(same(faces[3], Points{aHigh, cHigh, bHigh, triangleNormal(aHigh, cHigh, bHigh)}));
    EXPECT_NEAR(faces[3][3].z, 1.0, 1e-15);
    // Already facing -z: kept as given.
    EXPECT_TRUE(same(extrudedTriangleFaces(a, c, b, 0.5)[0][1], bLow));
}

TEST(Geometry, KeyedQuicksort)
{
    // 300 keys from 0..49 guarantee many equal keys. Each payload is the pair's original index.
    kovaSrand(3);
    std::vector<KeyedPair> pairs;
    for (int i = 0; i < 300; ++i)
        pairs.push_back({static_cast<double>(kovaRand() % 50), i});
    const std::vector<KeyedPair> original = pairs;
    quickSortKeyed(pairs.data(), 0, static_cast<int>(pairs.size()) - 1);
    for (size_t i = 1; i < pairs.size(); ++i)
        EXPECT_LE(pairs[i - 1].key, pairs[i].key);
    for (const KeyedPair& p : pairs) // payloads travel with their keys
        EXPECT_EQ(p.key, original[static_cast<size_t>(p.payload)].key);

    // Only first..last is touched.
    std::vector<KeyedPair> part = {{9, 0}, {5, 1}, {3, 2}, {4, 3}, {0, 4}};
    // The range is inclusive: positions 1..3 go from 5, 3, 4 to 3, 4, 5 while 9 and 0 stay put.
    quickSortKeyed(part.data(), 1, 3);
    const double want[] = {9, 3, 4, 5, 0};
    for (size_t i = 0; i < part.size(); ++i)
        EXPECT_EQ(part[i].key, want[i]);
    std::vector<KeyedPair> single = {{1, 0}};
    quickSortKeyed(single.data(), 0, 0);
    EXPECT_EQ(single[0].key, 1.0);
}

TEST(Geometry, CircleAndLineIntersections)
{
    Point2 mid, p, q;
    // Unit circles at (0,0) and (1,0) meet at x 0.5 and y = ±√0.75, with p the lower point. mid is
    // the midpoint on the line of centres.
    ASSERT_TRUE(circleIntersection({0, 0}, {1, 0}, 1, 1, mid, p, q));
    EXPECT_DOUBLE_EQ(mid.x, 0.5);
    EXPECT_DOUBLE_EQ(p.x, 0.5);
    EXPECT_DOUBLE_EQ(p.y, -std::sqrt(0.75));
    EXPECT_DOUBLE_EQ(q.y, std::sqrt(0.75));
    // The centres are 3 apart with radii 1 and 2, so the circles touch once at (0, 1) and p equals
    // q.
    ASSERT_TRUE(circleIntersection({0, 0}, {0, 3}, 1, 2, mid, p, q)); // touching
    EXPECT_EQ(p.x, q.x);
    EXPECT_EQ(p.y, q.y);
    EXPECT_EQ(p.y, 1.0);
    Point2 untouched(7, 7);
    // Apart or nested circles give false and leave all outputs unwritten.
    EXPECT_FALSE(circleIntersection({0, 0}, {5, 0}, 1, 1, untouched, untouched, untouched)); // apart
    EXPECT_FALSE(circleIntersection({0, 0}, {0.5, 0}, 3, 1, untouched, untouched, untouched)); // nested
    EXPECT_EQ(untouched.x, 7.0);
    EXPECT_TRUE(circleIntersection({1, 1}, {1, 1}, 2, 2, mid, p, q)); // coincident: NaN points
    EXPECT_TRUE(std::isnan(mid.x));

    Point2 at;
    double ta = 0, tb = 0;
    // (1, 0) is 1/4 of the way from (0,0) to (4,0) and halfway from (1,−1) to (1,1).
    ASSERT_TRUE(lineIntersection2D({0, 0}, {4, 0}, {1, -1}, {1, 1}, at, &ta, &tb));
    EXPECT_EQ(at.x, 1.0);
    EXPECT_EQ(at.y, 0.0);
    EXPECT_EQ(ta, 0.25);
    EXPECT_EQ(tb, 0.5);
    EXPECT_TRUE(lineIntersection2D({0, 0}, {1, 1}, {0, 2}, {1, 1}, at)); // outputs may be absent
    EXPECT_EQ(at.x, 1.0);
    at = Point2(5, 5);
    // Parallel lines give false and set the point to (0, 0).
    EXPECT_FALSE(lineIntersection2D({0, 0}, {1, 1}, {0, 1}, {1, 2}, at, &ta, &tb));
    EXPECT_EQ(at.x, 0.0);
    EXPECT_EQ(at.y, 0.0);

    double t = 0, s = 0;
    // Each ray is an origin plus t times a direction: (0,0) + 1.5·(2,0) and (3,−2) + 2·(0,1) both
    // reach (3, 0).
    ASSERT_TRUE(rayIntersection2D({0, 0}, {2, 0}, {3, -2}, {0, 1}, at, &t, &s));
    EXPECT_EQ(at.x, 3.0);
    EXPECT_EQ(at.y, 0.0);
    EXPECT_EQ(t, 1.5);
    EXPECT_EQ(s, 2.0);
    EXPECT_TRUE(rayIntersection2D({0, 0}, {1, 1}, {2, 0}, {-1, 1}, at));
    EXPECT_EQ(at.x, 1.0);
    // Parallel rays give false and zero the point.
    EXPECT_FALSE(rayIntersection2D({0, 0}, {1, 1}, {2, 0}, {2, 2}, at, &t, &s));
    EXPECT_EQ(at.x, 0.0);

    struct PlaneCase
    {
        Point3 a, b;
        bool want;
        double t;
    };
    // The plane is z = 0 through (7,7,0) with normal (0,0,2). From z −1 to 3 it is crossed at t =
    // 1/4. From z 1 to 3 the parameter −0.5 lies off the segment, giving false while t is still
    // written. A segment in the plane gives 0/0.
    const PlaneCase planeCases[] = {
        {{0, 0, -1}, {0, 0, 3}, true, 0.25},
        {{0, 0, 1}, {0, 0, 3}, false, -0.5},
        {{0, 0, 0}, {5, 5, 0}, false, NAN}, // in the plane: 0 / 0
    };
    for (const PlaneCase& c : planeCases) {
        double pt = 99;
        EXPECT_EQ(segmentPlaneParameter(c.a, c.b, {7, 7, 0}, {0, 0, 2}, pt), c.want);
        if (std::isnan(c.t))
            EXPECT_TRUE(std::isnan(pt));
        else
            EXPECT_DOUBLE_EQ(pt, c.t);
    }
}

TEST(Geometry, ClosestPointOnSegment)
{
    struct Case
    {
        Point3 p, closest;
    };
    const Point3 a(1, 1, 1), b(5, 1, 1);
    // The projection onto a–b is clamped to its ends.
    const Case cases[] = {
        {{0, 3, 1}, a},        // before a
        {{9, -2, 1}, b},       // after b
        {{2, 4, 1}, {2, 1, 1}}, // beside the middle
    };
    for (const Case& c : cases) {
        Point2 out2;
        const double d2 = closestPointOnSegment2D({a.x, a.y}, {b.x, b.y}, {c.p.x, c.p.y}, out2);
        EXPECT_EQ(out2.x, c.closest.x);
        EXPECT_EQ(out2.y, c.closest.y);
        EXPECT_DOUBLE_EQ(d2, std::hypot(c.p.x - c.closest.x, c.p.y - c.closest.y));
        Point3 out3;
        // Lifting p to z 3 puts it 2 off the segment's plane, adding 4 to the squared distance.
        const Point3 lifted(c.p.x, c.p.y, 3);
        const double d3 = closestPointOnSegment3D(a, b, lifted, out3);
        EXPECT_TRUE(same(out3, c.closest)) << str(out3);
        EXPECT_DOUBLE_EQ(d3, std::sqrt(std::pow(c.p.x - c.closest.x, 2) + std::pow(c.p.y - c.closest.y, 2) + 4));
    }
    Point3 out;
    // A zero-length segment gives its point a. The distance from (1,1,1) is √(9 + 16) = 5.
    EXPECT_DOUBLE_EQ(closestPointOnSegment3D(a, a, {1, 4, 5}, out), 5.0); // zero-length segment
    EXPECT_TRUE(same(out, a));
}

namespace {

// Independent answer: the projection when it falls inside, else the nearest edge point.
Point3 bruteClosest(const Point3& p, const Point3& v0, const Point3& v1, const Point3& v2)
{
    Point3 best;
    double bestD = INFINITY;
    // Finds the nearest point on each of the three edges and keeps the closest.
    const Point3 edges[3][2] = {{v0, v1}, {v1, v2}, {v2, v0}};
    for (const auto& e : edges) {
        Point3 q;
        const double d = closestPointOnSegment3D(e[0], e[1], p, q);
        if (d < bestD) {
            bestD = d;
            best = q;
        }
    }
    Point3 n = triangleNormal(v0, v1, v2);
    // h is p's signed height along the unit normal, and foot is p projected into the triangle's
    // plane.
    const double h = (p.x - v0.x) * n.x + (p.y - v0.y) * n.y + (p.z - v0.z) * n.z;
    const Point3 foot(p.x - h * n.x, p.y - h * n.y, p.z - h * n.z);
    const Points tri = {v0, v1, v2};
    // Containment by the signs of the three sub-triangle normals along n.
    auto side = [&](const Point3& a, const Point3& b) {
        const Point3 m = triangleNormal(a, b, foot);
        return m.x * n.x + m.y * n.y + m.z * n.z;
    };
    // The foot is used only when all three sub-triangle normals point along n, so it lies strictly
    // inside. It must also be nearer than the best edge point.
    if (side(v0, v1) > 0 && side(v1, v2) > 0 && side(v2, v0) > 0 && std::fabs(h) < bestD)
        best = foot;
    return best;
}

} // namespace

TEST(Geometry, PointTriangleDistance)
{
    // s runs along x, t along y; every region of the (s, t) plane once.
    const Point3 v0(0, 0, 0), v1(1, 0, 0), v2(0, 1, 0);
    struct Case
    {
        const char* region;
        Point3 p, closest;
        double squared;
    };
    // One point per region. From (1, 1) the closest point is (0.5, 0.5), squared distance 0.25 +
    // 0.25 = 0.5. From (−1, 2) it is v2, squared distance 1 + 1 = 2.
    const Case cases[] = {
        {"0 inside", {0.25, 0.25, 1}, {0.25, 0.25, 0}, 1},
        {"1 beyond the far side", {1, 1, 0}, {0.5, 0.5, 0}, 0.5},
        {"2 beyond v2", {-1, 2, 0}, v2, 2},
        {"3 beyond side v0 v2", {-1, 0.5, 0}, {0, 0.5, 0}, 1},
        {"4 beyond v0", {-1, -1, 0}, v0, 2},
        {"5 beyond side v0 v1", {0.5, -1, 0}, {0.5, 0, 0}, 1},
        {"6 beyond v1", {2, -1, 0}, v1, 2},
    };
    for (const Case& c : cases) {
        Point3 closest;
        EXPECT_NEAR(pointTriangleDistanceSquared(c.p, v0, v1, v2, closest), c.squared, 1e-15) << c.region;
        expectNear(closest, c.closest, 1e-15, c.region);
        EXPECT_NEAR(pointTriangleDistance(c.p, v0, v1, v2, closest), std::sqrt(c.squared), 1e-15) << c.region;
    }

    // Obtuse and tilted triangles over a grid of points agree with the independent answer.
    const Point3 triangles[][3] = {
        {{0, 0, 0}, {4, 0, 0}, {5, 1, 0}},
        {{0, 0, 0}, {1, 0, 2}, {-1, 3, 1}},
        {{2, 1, 0}, {0, 0, 0}, {0.2, 3, -1}},
    };
    // Each triangle is checked at 17 × 13 × 3 = 663 grid points.
    for (const auto& t : triangles)
        for (double x = -2; x <= 6; x += 0.5)
            for (double y = -2; y <= 4; y += 0.5)
                for (double z : {-1.0, 0.0, 1.5}) {
                    const Point3 p(x, y, z);
                    Point3 closest;
                    const double sq = pointTriangleDistanceSquared(p, t[0], t[1], t[2], closest);
                    const Point3 want = bruteClosest(p, t[0], t[1], t[2]);
                    expectNear(closest, want, 1e-9, str(p));
                    const double d2 = std::pow(p.x - want.x, 2) + std::pow(p.y - want.y, 2) + std::pow(p.z - want.z, 2);
                    EXPECT_NEAR(sq, d2, 1e-9) << str(p);
                }
}
