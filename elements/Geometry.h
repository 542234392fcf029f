#pragma once
// Free geometry functions on double-precision points and point lists: convex hull,
// intersections, containment, distances, angles, curves, random points and polygon scaling.
// Planar functions read only x and y; z travels with copied points and is 0 in new ones.
// Degenerate input is not rejected: it yields NaN, false or an empty list as documented.

#include "elements/ValueTypes.h"

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

struct Point4
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 0.0;

    Point4() = default;
    Point4(double x, double y, double z, double w) : x(x), y(y), z(z), w(w) {}
    Point4(const Point2& p, double z, double w) : x(p.x), y(p.y), z(z), w(w) {}
};

struct Point5
{
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
    double d = 0.0;
    double e = 0.0;

    Point5() = default;
    Point5(double a, double b, double c, double d, double e) : a(a), b(b), c(c), d(d), e(e) {}
    Point5(const Point2& p, double c, double d, double e) : a(p.x), b(p.y), c(c), d(d), e(e) {}
    Point5(const Point3& p, double d, double e) : a(p.x), b(p.y), c(p.z), d(d), e(e) {}

    double length() const;
};

// One entry of the keyed quicksort: a key and eight bytes that travel with it.
struct KeyedPair
{
    double key = 0.0;
    std::int64_t payload = 0;
};

using Matrix3x3d = std::array<std::array<double, 3>, 3>; // [row][column]

// --- Points, vectors and triangles ---

// Component-wise mean; an empty list gives NaN.
Point3 centroidOfPoints(const std::vector<Point3>& points);
// Returns the length; a zero vector is left as it is.
double normalize3(Point3& v);
Point3 rotate2D(const Point3& v, double angle);
// Counter-clockwise angle from u to v in [0, 2*pi).
double angleBetween2D(const Point3& u, const Point3& v);
// 0 collinear, 1 clockwise, 2 counter-clockwise (and NaN).
int orientation2D(const Point3& p, const Point3& q, const Point3& r);
// Heron's formula in 3D; may be NaN for a degenerate triangle.
double triangleArea(const Point3& a, const Point3& b, const Point3& c);
Point3 triangleNormal(const Point3& a, const Point3& b, const Point3& c);
int squaredDistance2DInt(const Point3& a, const Point3& b);

// --- Distances ---

float distancePointToLine(const Point3& a, const Point3& b, const Point3& p);
// A point farther from one end than the segment is long gets the distance to the other end.
float distancePointToSegment(const Point3& a, const Point3& b, const Point3& p);

// --- Convex hull ---

// Graham scan: clockwise with y up, ending with the pivot (lowest, then leftmost point).
// Empty when fewer than three points remain after collinear points are dropped.
// Not re-entrant: the sort reads hullPivot.
std::vector<Point3> convexHull(std::vector<Point3> points);
// qsort comparator of Point3 by polar angle about hullPivot, nearer first when collinear.
int grahamCompare(const void* p1, const void* p2);
// The element below the top (the back) of the hull stack; needs two elements.
Point3 nextToTop(const std::deque<Point3>& stack);

// --- Intersections and containment ---

// 0 none, 1 a proper crossing, 2 a crossing at or within 1e-15 of an end point.
int segmentIntersection(const Point3& a, const Point3& b, const Point3& c, const Point3& d);
// Even-odd test with a horizontal ray toward +x. Vertices on the ray count by the half-open
// rule, so a ray grazing a top or bottom vertex does not flip the answer. Logs an error when
// the ray touches an odd number of side ends (p on a side).
bool isPointInPolygon(const Point3& p, const std::vector<Point3>& polygon);

// --- Curves ---

// Five passes of corner cutting; both end points stay where they are.
void smoothPolylineChaikin(std::vector<Point3>& points);
// count points from start to start + sweep (radians), z = 0.
std::vector<Point3> arcPoints(double cx, double cy, double radius, double startAngle, double sweepAngle,
                              double count);
// 11 points at t = 0, 0.1, ..., 1; z = 0.
std::vector<Point3> cubicBezierPoints(const Point3& p0, const Point3& p1, const Point3& p2, const Point3& p3);

// --- Random points (kovaRand; callers seed it) ---

Point3 randomPointInBox(double xmin, double xmax, double ymin, double ymax);
// A point drawn uniformly from the bounding box until it falls inside. A polygon without
// interior never yields one: after a bounded number of draws the vertices' centre (z = 0) is
// returned, and the origin for an empty polygon, each with a warning line.
Point3 randomPointInPolygon(const std::vector<Point3>& polygon);

// --- Transforms and sorting ---

// Every point becomes centre + (point - centre) * |factor|; nothing for factor 1.
void scalePointsAbout(std::vector<Point3>& points, const Point3& centre, double factor);
// A copy scaled about the centre by a factor from value's place in [minimum, maximum]:
// mode 1 linear (1 at minimum, minScale at maximum), mode 2 V-shaped (1 at middle),
// mode 3 inverted V (minScale at middle); any other mode, or maximum == minimum, unscaled.
std::vector<Point3> scalePolygonByMode(const Point3& centre, const std::vector<Point3>& polygon, int mode,
                                       double minScale, int value, int maximum, int middle, int minimum);
// Four faces (three corners then their normal each): bottom, two over edge bc, top.
std::vector<std::vector<Point3>> extrudedTriangleFaces(Point3 a, Point3 b, Point3 c, double thickness);
// Sorts entries first..last (inclusive) by ascending key; equal keys in no kept order.
void quickSortKeyed(KeyedPair* array, int first, int last);

// --- Angles and small helpers ---

double arcCotangent(double x);
// atan2 in [0, 2*pi].
double vectorAngle2D(const Point2& v);
// Into [0, 2*pi]; NaN for infinite or NaN input.
double wrapAngle(double a);
// Both wrapped; the difference brought into [-pi, pi].
double angleDifference(double a, double b);
double radiansToDegrees(double a);
// In [0, pi].
double unsignedAngle2D(Point2 u, Point2 v);
// In [0, pi].
double angleBetween3D(Point3 u, Point3 v);
// Returns the length; a zero vector is left as it is.
double normalize2(Point2& v);
bool triangleInequalityA(double a, double b, double c);
bool triangleInequalityB(double a, double b, double c);
bool triangleInequalityC(double a, double b, double c);

// False, writing nothing, when the circles do not meet; touching circles give p == q.
bool circleIntersection(const Point2& c0, const Point2& c1, double r0, double r1, Point2& mid, Point2& p,
                        Point2& q);
// Lines p1p2 and p3p4; ta and tb may be null. Parallel: false with point (0, 0).
bool lineIntersection2D(const Point2& p1, const Point2& p2, const Point2& p3, const Point2& p4, Point2& point,
                        double* ta = nullptr, double* tb = nullptr);
// Lines p + t*dp and q + s*dq; t and s may be null. Parallel: false with point (0, 0).
bool rayIntersection2D(const Point2& p, const Point2& dp, const Point2& q, const Point2& dq, Point2& point,
                       double* t = nullptr, double* s = nullptr);
// Parameter t of the plane (through q, normal n) along ab; true when 0 <= t <= 1.
bool segmentPlaneParameter(const Point3& a, const Point3& b, const Point3& q, const Point3& n, double& t);
// Returns the distance from p to the closest point of segment ab, written to out.
double closestPointOnSegment2D(const Point2& a, const Point2& b, const Point2& p, Point2& out);
double closestPointOnSegment3D(const Point3& a, const Point3& b, const Point3& p, Point3& out);
double pointTriangleDistanceSquared(const Point3& p, const Point3& v0, const Point3& v1, const Point3& v2,
                                    Point3& closest);
double pointTriangleDistance(const Point3& p, const Point3& v0, const Point3& v1, const Point3& v2,
                             Point3& closest);

// m is [row][column].
Matrix3x3d embed2x2In3x3(const double m[2][2]);
Matrix3x3d upperLeft3x3(const double m[4][4]);

ColorRGBA colorWithAlpha(const ColorRGBA& color, double alpha);
