/*
 * Point and vector helpers for the layout code: distances, a Graham-scan convex hull, segment and
 * polygon tests, curve sampling, Chaikin smoothing, random sampling by rejection, scaling, a keyed
 * quicksort and angle utilities. convexHull writes the global hullPivot before sorting, because
 * qsort passes grahamCompare only the two elements it compares. Smoothing reuses two per-thread
 * lists from threadWorkspace, and random points consume kovaRand draws, so they follow its
 * sequence.
 */
#include "elements/Geometry.h"

#include "elements/Constants.h"
#include "elements/Log.h"
#include "elements/Random.h"
#include "elements/ThreadWorkspaces.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <limits>
#include <utility>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
// Returned by wrapAngle for infinite or NaN input.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

Point3 sub3(const Point3& a, const Point3& b)
{
    return Point3(a.x - b.x, a.y - b.y, a.z - b.z);
}

double dot3(const Point3& a, const Point3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Point3 cross3(const Point3& a, const Point3& b)
{
    return Point3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

double length3(const Point3& v)
{
    return std::sqrt(dot3(v, v));
}

double length2(double x, double y)
{
    return std::sqrt(x * x + y * y);
}

// Even-odd rule with half-open sides: a side counts when exactly one of its ends lies above
// the ray, so a vertex on the ray is counted once when the boundary passes through it and not
// at all when it only touches the ray from one side.
bool insideByHalfOpenRule(const Point3& p, const std::vector<Point3>& polygon)
{
    bool inside = false;
    const size_t n = polygon.size();
    for (size_t i = 0; i < n; ++i) {
        const Point3& a = polygon[i];
        const Point3& b = polygon[(i + 1) % n];
        // Horizontal sides never pass this test, so the division below never divides by zero.
        if ((a.y > p.y) != (b.y > p.y)) {
            const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
            // Toggles for each crossing strictly right of p. E.g. square (0,0),(2,0),(2,2),(0,2)
            // with p = (1,1): only the side at x = 2 crosses right of p, so one toggle and p is
            // inside.
            if (p.x < x)
                inside = !inside;
        }
    }
    return inside;
}

// Enough for any polygon with an interior that is not vanishingly thin in its box.
constexpr int kMaxPolygonDraws = 100000;

} // namespace

// ---------------------------------------------------------------------------------------------
// Points, vectors and triangles

double Point5::length() const
{
    return std::sqrt(a * a + b * b + c * c + d * d + e * e);
}

Point3 centroidOfPoints(const std::vector<Point3>& points)
{
    double x = 0.0, y = 0.0, z = 0.0;
    for (const Point3& p : points) {
        x += p.x;
        y += p.y;
        z += p.z;
    }
    // An empty list divides 0 by 0, giving NaN in every coordinate.
    const double n = static_cast<double>(points.size());
    return Point3(x / n, y / n, z / n);
}

double normalize3(Point3& v)
{
    const double len = length3(v);
    // A zero vector is left as it is and 0 returned, which callers can test.
    if (len != 0.0) {
        const double inv = 1.0 / len;
        v.x *= inv;
        v.y *= inv;
        v.z *= inv;
    }
    return len;
}

Point3 rotate2D(const Point3& v, double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // z is dropped, so the result always lies in the plane.
    return Point3(v.x * c - v.y * s, v.x * s + v.y * c, 0.0);
}

double angleBetween2D(const Point3& u, const Point3& v)
{
    // Counter-clockwise angle from u to v in [0, 2π); e.g. u = (1,0), v = (0,-1) gives atan2(-1,
    // 0) = -π/2, wrapped to 3π/2.
    double a = std::atan2(u.x * v.y - v.x * u.y, u.x * v.x + u.y * v.y);
    if (a < 0.0)
        a += kTwoPi;
    return a;
}

int orientation2D(const Point3& p, const Point3& q, const Point3& r)
{
    // 0 for collinear, 1 for a clockwise turn, 2 for a counter-clockwise one: p = (0,0), q =
    // (1,0), r = (1,1) gives val = -1, so 2.
    const double val = (q.y - p.y) * (r.x - q.x) - (r.y - q.y) * (q.x - p.x);
    if (val == 0.0)
        return 0;
    return val > 0.0 ? 1 : 2;
}

double triangleArea(const Point3& a, const Point3& b, const Point3& c)
{
    // Heron's formula on the three side lengths, so it works in 3D and ignores winding.
    const double A = length3(sub3(a, b));
    const double B = length3(sub3(a, c));
    const double C = length3(sub3(b, c));
    const double s = (A + B + C) / 2.0;
    return std::sqrt(s * (s - A) * (s - B) * (s - C));
}

Point3 triangleNormal(const Point3& a, const Point3& b, const Point3& c)
{
    Point3 e1 = sub3(b, a);
    Point3 e2 = sub3(c, a);
    // With both edges at unit length, n is the right-hand normal of a→b→c; a zero edge leaves n
    // zero.
    normalize3(e1);
    normalize3(e2);
    Point3 n = cross3(e1, e2);
    normalize3(n);
    return n;
}

int squaredDistance2DInt(const Point3& a, const Point3& b)
{
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    // The cast truncates toward zero.
    return static_cast<int>(dx * dx + dy * dy);
}

// ---------------------------------------------------------------------------------------------
// Distances

float distancePointToLine(const Point3& a, const Point3& b, const Point3& p)
{
    // Twice the area of a, b, p over the length of ab: the distance to the infinite line through a
    // and b, with x and y in the numerator.
    const double num = std::fabs((b.y - a.y) * p.x - (b.x - a.x) * p.y + b.x * a.y - b.y * a.x);
    return static_cast<float>(num / length3(sub3(b, a)));
}

float distancePointToSegment(const Point3& a, const Point3& b, const Point3& p)
{
    const float dA = static_cast<float>(length2(p.x - a.x, p.y - a.y));
    const float dB = static_cast<float>(length2(p.x - b.x, p.y - b.y));
    const float L = static_cast<float>(length2(a.x - b.x, a.y - b.y));
    // Beyond either end the other end's distance is taken, otherwise the distance to the line.
    // E.g. a = (0,0), b = (1,0), p = (3,0): dA = 3 > L = 1, so dB = 2 is returned.
    if (dA > L)
        return dB;
    if (dB > L)
        return dA;
    return distancePointToLine(a, b, p);
}

// ---------------------------------------------------------------------------------------------
// Convex hull

int grahamCompare(const void* v1, const void* v2)
{
    const Point3& p1 = *static_cast<const Point3*>(v1);
    const Point3& p2 = *static_cast<const Point3*>(v2);
    const Point3& o = hullPivot;
    // val is minus the cross product of p1 - o and p2 - o, so points sort by increasing
    // counter-clockwise angle around the pivot: with o = (0,0), p1 = (0,1), p2 = (1,0), val = 1
    // and p1 goes after p2. Collinear points sort nearer first.
    const double val = (p2.x - p1.x) * (p1.y - o.y) - (p2.y - p1.y) * (p1.x - o.x);
    if (val > 0.0)
        return 1;
    if (val == 0.0) {
        const double d1 = (p1.x - o.x) * (p1.x - o.x) + (p1.y - o.y) * (p1.y - o.y);
        const double d2 = (p2.x - o.x) * (p2.x - o.x) + (p2.y - o.y) * (p2.y - o.y);
        if (d1 < d2)
            return -1;
        return d1 > d2 ? 1 : 0;
    }
    return -1; // val < 0 or NaN
}

Point3 nextToTop(const std::deque<Point3>& stack)
{
    // Needs two elements; the hull loop keeps the stack at two or more.
    return stack[stack.size() - 2];
}

std::vector<Point3> convexHull(std::vector<Point3> points)
{
    const size_t n = points.size();
    if (n == 0)
        return {};

    size_t lowest = 0;
    for (size_t i = 1; i < n; ++i) {
        const Point3& p = points[i];
        const Point3& best = points[lowest];
        if (p.y < best.y || (p.y == best.y && p.x < best.x))
            lowest = i;
    }
    // The pivot, lowest y then lowest x, moves to the front and is stored in hullPivot for
    // grahamCompare to read.
    std::swap(points[0], points[lowest]);
    hullPivot = points[0];

    std::qsort(points.data() + 1, n - 1, sizeof(Point3), grahamCompare);

    // Of the points on one ray from the pivot only the farthest stays.
    size_t kept = 1;
    for (size_t i = 1; i < n; ++i) {
        // Nearer points on a ray sort first, so skipping to the last of a collinear run keeps the
        // farthest.
        while (i < n - 1 && orientation2D(hullPivot, points[i], points[i + 1]) == 0)
            ++i;
        points[kept++] = points[i];
    }
    // Fewer than three directions from the pivot means every point is collinear with it or
    // coincides, and no hull is returned.
    if (kept < 3)
        return {};

    std::deque<Point3> stack{points[0], points[1], points[2]};
    for (size_t i = 3; i < kept; ++i) {
        // Sorting and orientation round differently; never pop below two points.
        while (stack.size() > 2 && orientation2D(nextToTop(stack), stack.back(), points[i]) != 2)
            stack.pop_back();
        stack.push_back(points[i]);
    }
    // The stack holds the hull counter-clockwise from the pivot; reversing returns it clockwise
    // ending at the pivot, e.g. (0,1),(1,1),(1,0),(0,0) for the unit square.
    return std::vector<Point3>(stack.rbegin(), stack.rend());
}

// ---------------------------------------------------------------------------------------------
// Intersections and containment

int segmentIntersection(const Point3& a, const Point3& b, const Point3& c, const Point3& d)
{
    const double tol = 1e-15;
    const double rx = b.x - a.x, ry = b.y - a.y;
    const double sx = d.x - c.x, sy = d.y - c.y;
    // Returns 0 for no contact, 1 for a crossing and 2 when they meet within tol of an end of
    // either segment; t runs along ab and u along cd, from a + t(b - a) = c + u(d - c).
    const double den = rx * sy - ry * sx;

    if (std::fabs(den) >= tol) {
        const double u = ((a.y - c.y) * rx - (a.x - c.x) * ry) / den;
        const double t = ((a.y - c.y) * sx - (a.x - c.x) * sy) / den;
        if (u < -tol || u > 1.0 + tol || t < -tol || t > 1.0 + tol)
            return 0;
        // Inside both ranges but within tol of 0 or 1 on either parameter counts as touching at an
        // end.
        if (u <= tol || t <= tol || u >= 1.0 - tol || t >= 1.0 - tol)
            return 2;
        return 1;
    }

    if (std::fabs((c.x - a.x) * ry - (c.y - a.y) * rx) >= tol)
        return 0; // parallel, on different lines
    const double rr = rx * rx + ry * ry;
    // Collinear: c and d are projected onto ab as t0 and t1, and contact is reported when either
    // lies in [0, 1]; this branch never returns 2.
    const double t0 = ((c.x - a.x) * rx + (c.y - a.y) * ry) / rr;
    const double t1 = t0 + (sx * rx + sy * ry) / rr;
    const double lo = std::fmin(t0, t1);
    const double hi = std::fmax(t0, t1);
    return ((lo >= 0.0 && lo <= 1.0) || (hi >= 0.0 && hi <= 1.0)) ? 1 : 0;
}

bool isPointInPolygon(const Point3& p, const std::vector<Point3>& polygon)
{
    const size_t n = polygon.size();
    // The horizontal ray from p rightwards to x = 1e10.
    const Point3 far(1e10, p.y, 0.0);
    int touches = 0;
    for (size_t i = 0; i < n; ++i)
        if (segmentIntersection(polygon[i], polygon[(i + 1) % n], p, far) == 2)
            ++touches;
    // The touch count only feeds this message; the answer comes from the half-open rule below,
    // which needs no special case for vertices on the ray.
    if (touches % 2 == 1)
        printError("There is no way we get odd number of end intersections");
    return insideByHalfOpenRule(p, polygon);
}

// ---------------------------------------------------------------------------------------------
// Curves

namespace {

// The lists a smoothing goes back and forth between, kept by each thread.
struct SmoothingLists
{
    std::vector<Point3> lists[2];
};

} // namespace

void smoothPolylineChaikin(std::vector<Point3>& points)
{
    if (points.empty())
        return;
    // E.g. four points grow through 6, 10, 18 and 34 to 66 over the five passes; both lists are
    // resized to that size so the writes below stay within them, and resize only ever grows them.
    constexpr int kPasses = 5;
    // A pass turns n >= 3 points into 2n - 2, two into three and one into two. The passes go
    // back and forth between two lists kept from call to call: a shape refresh smooths
    // thousands of sides.
    size_t most = points.size();
    for (int pass = 0; pass < kPasses; ++pass)
        most = most == 1 ? 2 : most == 2 ? 3 : 2 * most - 2;
    std::vector<Point3>* const lists = threadWorkspace<SmoothingLists>().lists;
    for (int k = 0; k < 2; ++k)
        if (lists[k].size() < most)
            lists[k].resize(most);
    const Point3* p = points.data();
    size_t n = points.size();
    for (int pass = 0; pass < kPasses; ++pass) {
        // Each pass writes list pass % 2 while reading the previous pass's output, so source and
        // destination never alias; the first pass reads the caller's vector.
        Point3* const first = lists[pass % 2].data();
        Point3* out = first;
        *out++ = p[0];
        // The first segment keeps only its cut three quarters of the way along, the last only
        // its cut a quarter of the way.
        if (n >= 2)
            *out++ = Point3(p[0].x + 0.75 * (p[1].x - p[0].x), p[0].y + 0.75 * (p[1].y - p[0].y),
                            p[0].z + 0.75 * (p[1].z - p[0].z));
        // Interior segments get both cuts, at a quarter and at three quarters; the two end points
        // of the polyline are copied unchanged in every pass.
        for (size_t j = 1; j + 2 < n; ++j) {
            const Point3& a = p[j];
            const Point3& b = p[j + 1];
            *out++ = Point3(a.x + 0.25 * (b.x - a.x), a.y + 0.25 * (b.y - a.y), a.z + 0.25 * (b.z - a.z));
            *out++ = Point3(a.x + 0.75 * (b.x - a.x), a.y + 0.75 * (b.y - a.y), a.z + 0.75 * (b.z - a.z));
        }
        if (n >= 3)
            *out++ = Point3(p[n - 2].x + 0.25 * (p[n - 1].x - p[n - 2].x), p[n - 2].y + 0.25 * (p[n - 1].y - p[n - 2].y),
                            p[n - 2].z + 0.25 * (p[n - 1].z - p[n - 2].z));
        *out++ = p[n - 1];
        p = first;
        n = static_cast<size_t>(out - first);
    }
    // Copies the last pass back; the two lists keep their size for the next call on this thread.
    points.assign(p, p + n);
}

std::vector<Point3> arcPoints(double cx, double cy, double radius, double startAngle, double sweepAngle,
                              double count)
{
    // count points including both ends, so the step is sweep / (count - 1): count 3, sweep π from
    // angle 0, radius 1 gives (1,0), (0,1), (-1,0) about the centre.
    const double step = sweepAngle / static_cast<float>(count - 1.0);
    const double tanStep = std::tan(step);
    const double cosStep = std::cos(step);
    double x = radius * std::cos(startAngle);
    double y = radius * std::sin(startAngle);
    std::vector<Point3> points;
    for (int i = 0; i < count; ++i) {
        points.emplace_back(cx + x, cy + y, 0.0);
        // (x - y tan)cos = x cos - y sin, and likewise for y: a rotation by step applied point
        // after point instead of recomputing cos and sin for each.
        const double nx = (x - y * tanStep) * cosStep;
        const double ny = (x * tanStep + y) * cosStep;
        x = nx;
        y = ny;
    }
    return points;
}

std::vector<Point3> cubicBezierPoints(const Point3& p0, const Point3& p1, const Point3& p2, const Point3& p3)
{
    std::vector<Point3> points;
    points.reserve(11);
    for (int i = 0; i <= 10; ++i) {
        // Eleven samples at t = 0, 0.1, ..., 1 with Bernstein weights, so the first is p0 and the
        // last p3; z is always 0.
        const double t = i / 10.0;
        const double u = 1.0 - t;
        const double w0 = u * u * u, w1 = 3.0 * u * u * t, w2 = 3.0 * u * t * t, w3 = t * t * t;
        points.emplace_back(w0 * p0.x + w1 * p1.x + w2 * p2.x + w3 * p3.x, w0 * p0.y + w1 * p1.y + w2 * p2.y + w3 * p3.y,
                            0.0);
    }
    return points;
}

// ---------------------------------------------------------------------------------------------
// Random points

Point3 randomPointInBox(double xmin, double xmax, double ymin, double ymax)
{
    // Each coordinate is one kovaRand draw scaled across the box span, x drawn before y.
    const double x = kovaRand() / 32767.0 * (xmax - xmin) + xmin;
    const double y = kovaRand() / 32767.0 * (ymax - ymin) + ymin;
    return Point3(x, y, 0.0);
}

Point3 randomPointInPolygon(const std::vector<Point3>& polygon)
{
    if (polygon.empty()) {
        printWarning("no random point in an empty polygon, using the origin");
        return Point3();
    }
    // Rejection sampling within the bounding box of the vertices.
    double xmin = polygon[0].x, xmax = polygon[0].x, ymin = polygon[0].y, ymax = polygon[0].y;
    for (const Point3& p : polygon) {
        xmin = std::fmin(xmin, p.x);
        xmax = std::fmax(xmax, p.x);
        ymin = std::fmin(ymin, p.y);
        ymax = std::fmax(ymax, p.y);
    }
    // The quiet test: a draw that lands on a side is simply drawn again.
    for (int draw = 0; draw < kMaxPolygonDraws; ++draw) {
        const Point3 p = randomPointInBox(xmin, xmax, ymin, ymax);
        if (insideByHalfOpenRule(p, polygon))
            return p;
    }
    printWarning("no random point inside the polygon after %d draws, using its centre", kMaxPolygonDraws);
    Point3 centre = centroidOfPoints(polygon);
    // The fallback centre is flattened to z = 0 like every drawn point.
    centre.z = 0.0;
    return centre;
}

// ---------------------------------------------------------------------------------------------
// Transforms and sorting

void scalePointsAbout(std::vector<Point3>& points, const Point3& centre, double factor)
{
    if (factor == 1.0 || points.empty())
        return;
    // The magnitude is used, so a negative factor scales without mirroring; z is scaled too.
    const double f = std::fabs(factor);
    for (Point3& p : points) {
        p.x = centre.x + (p.x - centre.x) * f;
        p.y = centre.y + (p.y - centre.y) * f;
        p.z = centre.z + (p.z - centre.z) * f;
    }
}

std::vector<Point3> scalePolygonByMode(const Point3& centre, const std::vector<Point3>& polygon, int mode,
                                       double minScale, int value, int maximum, int middle, int minimum)
{
    std::vector<Point3> result = polygon;
    // Other modes, or an empty range, return an unchanged copy.
    if (mode < 1 || mode > 3 || maximum == minimum)
        return result;

    const double f = minScale;
    double factor = 1.0;
    if (mode == 1) {
        // Mode 1 falls linearly from 1 at minimum to minScale at maximum: minScale 0.5, range
        // 0..10, value 4 gives 1 - 0.4 * 0.5 = 0.8. Mode 2 gives 1 at middle and minScale at both
        // ends; mode 3 the reverse.
        factor = 1.0 - static_cast<double>(value - minimum) / static_cast<double>(maximum - minimum) * (1.0 - f);
    } else if (mode == 2) {
        if (value > middle)
            factor = 1.0 - static_cast<double>(value - middle) / static_cast<double>(maximum - middle) * (1.0 - f);
        else if (value < middle)
            factor = 1.0 - static_cast<double>(middle - value) / static_cast<double>(middle - minimum) * (1.0 - f);
    } else {
        factor = f;
        if (value > middle)
            factor = f + static_cast<double>(value - middle) / static_cast<double>(maximum - middle) * (1.0 - f);
        else if (value < middle)
            factor = f + static_cast<double>(middle - value) / static_cast<double>(middle - minimum) * (1.0 - f);
    }
    scalePointsAbout(result, centre, factor);
    return result;
}

std::vector<std::vector<Point3>> extrudedTriangleFaces(Point3 a, Point3 b, Point3 c, double thickness)
{
    // The base triangle faces -z.
    if (triangleNormal(a, b, c).z > 0.0)
        std::swap(b, c);
    const double h = thickness / 2.0;
    const Point3 aLow(a.x, a.y, a.z - h), bLow(b.x, b.y, b.z - h), cLow(c.x, c.y, c.z - h);
    const Point3 aHigh(a.x, a.y, a.z + h), bHigh(b.x, b.y, b.z + h), cHigh(c.x, c.y, c.z + h);
    auto face = [](const Point3& p, const Point3& q, const Point3& r) {
        return std::vector<Point3>{p, q, r, triangleNormal(p, q, r)};
    };
    // Each face is its three corners followed by its unit normal as a fourth entry: the base, two
    // triangles of the side wall between b and c, and the top, whose reversed winding turns its
    // normal to +z.
    return {face(aLow, bLow, cLow), face(bLow, cLow, bHigh), face(cLow, cHigh, bHigh), face(aHigh, cHigh, bHigh)};
}

void quickSortKeyed(KeyedPair* array, int first, int last)
{
    while (true) {
        int i = first;
        int j = last;
        // Hoare partition around the middle element's key over the inclusive range first..last,
        // ascending.
        const double pivot = array[(first + last) / 2].key;
        while (i <= j) {
            while (array[i].key < pivot)
                ++i;
            while (array[j].key > pivot)
                --j;
            if (i <= j) {
                std::swap(array[i], array[j]);
                ++i;
                --j;
            }
        }
        // The left part recurses and the right part loops, so each partition makes at most one
        // recursive call.
        if (first < j)
            quickSortKeyed(array, first, j);
        if (i >= last)
            return;
        first = i;
    }
}

// ---------------------------------------------------------------------------------------------
// Angles and small helpers

double arcCotangent(double x)
{
    // Result in (-π/2, π/2] with the sign of x: arcCotangent(1) = π/4, arcCotangent(-1) = -π/4.
    return x >= 0.0 ? kPi / 2.0 - std::atan(x) : -kPi / 2.0 - std::atan(x);
}

double vectorAngle2D(const Point2& v)
{
    double a = std::atan2(v.y, v.x);
    // atan2 gives (-π, π], so one addition brings it into [0, 2π).
    while (a < 0.0)
        a += kTwoPi;
    return a;
}

double wrapAngle(double a)
{
    if (!std::isfinite(a))
        return kNaN;
    // Stepping by 2*pi from far away would take too long, or forever once a step is lost in
    // rounding.
    if (std::fabs(a) > 1024.0 * kTwoPi)
        a = std::fmod(a, kTwoPi);
    // Leaves a in [0, 2π], with 2π itself kept; e.g. -π/2 becomes 3π/2.
    while (a > kTwoPi)
        a -= kTwoPi;
    while (a < 0.0)
        a += kTwoPi;
    return a;
}

double angleDifference(double a, double b)
{
    // Signed shortest difference in [-π, π]: a = 0.1, b = 2π - 0.1 gives 0.1 - 6.183 = -6.083,
    // plus 2π = 0.2.
    double d = wrapAngle(a) - wrapAngle(b);
    if (d > kPi)
        d -= kTwoPi;
    if (d < -kPi)
        d += kTwoPi;
    return d;
}

double radiansToDegrees(double a)
{
    return a * 180.0 / kPi;
}

double unsignedAngle2D(Point2 u, Point2 v)
{
    std::complex<double> cu(u.x, u.y);
    std::complex<double> cv(v.x, v.y);
    cu /= std::abs(cu);
    cv /= std::abs(cv);
    // Both are unit complex numbers, so w is the rotation from u to v, and its argument made
    // positive is the angle in [0, π].
    std::complex<double> w = cv * std::conj(cu);
    w /= std::abs(w);
    return std::fabs(std::atan2(w.imag(), w.real()));
}

double angleBetween3D(Point3 u, Point3 v)
{
    normalize3(u);
    normalize3(v);
    const double c = dot3(u, v);
    // Near-parallel cases return directly, since w below would be close to zero there.
    if (std::fabs(c - 1.0) < 1e-13)
        return 0.0;
    if (std::fabs(c + 1.0) < 1e-13)
        return kPi;
    // w lies in the plane of u and v, perpendicular to u, with v · w = -sin θ, so |atan2(s, c)| is
    // θ in [0, π].
    Point3 w = cross3(u, cross3(u, v));
    normalize3(w);
    const double s = dot3(v, w);
    return std::fabs(std::atan2(s, c));
}

double normalize2(Point2& v)
{
    const double len = length2(v.x, v.y);
    if (len != 0.0) {
        v.x /= len;
        v.y /= len;
    }
    return len;
}

bool triangleInequalityA(double a, double b, double c)
{
    return a <= b + c;
}

bool triangleInequalityB(double a, double b, double c)
{
    return b <= a + c;
}

bool triangleInequalityC(double a, double b, double c)
{
    return c > std::fabs(a - b);
}

bool circleIntersection(const Point2& c0, const Point2& c1, double r0, double r1, Point2& mid, Point2& p, Point2& q)
{
    const double dx = c1.x - c0.x;
    const double dy = c1.y - c0.y;
    const double d = length2(dx, dy);
    // False when the circles are apart or one lies within the other.
    if (d > r0 + r1 || d < std::fabs(r1 - r0))
        return false;
    // a is the distance from c0 to the chord's midpoint along the centre line and h the half
    // chord. E.g. centres (0,0) and (2,0), both radius 2: a = 1, h = √3, mid = (1,0), p = (1,-√3),
    // q = (1,√3).
    const double a = (r0 * r0 - r1 * r1 + d * d) / (2.0 * d);
    const double h = std::sqrt(r0 * r0 - a * a);
    mid = Point2(c0.x + dx * a / d, c0.y + dy * a / d);
    p = Point2(mid.x + dy * h / d, mid.y - dx * h / d);
    q = Point2(mid.x - dy * h / d, mid.y + dx * h / d);
    return true;
}

bool lineIntersection2D(const Point2& p1, const Point2& p2, const Point2& p3, const Point2& p4, Point2& point,
                        double* ta, double* tb)
{
    const double den = (p4.y - p3.y) * (p2.x - p1.x) - (p4.x - p3.x) * (p2.y - p1.y);
    // Parallel or collinear lines give false with point set to the origin.
    if (den == 0.0) {
        point = Point2(0.0, 0.0);
        return false;
    }
    const double a = ((p3.x - p1.x) * (p4.y - p3.y) - (p3.y - p1.y) * (p4.x - p3.x)) / den;
    const double b = ((p3.x - p1.x) * (p2.y - p1.y) - (p3.y - p1.y) * (p2.x - p1.x)) / den;
    if (ta)
        *ta = a;
    if (tb)
        *tb = b;
    // ta and tb are positions along p1p2 and p3p4 on the infinite lines; a segment test needs both
    // in [0, 1], which is left to the caller.
    point = Point2(p1.x + a * (p2.x - p1.x), p1.y + a * (p2.y - p1.y));
    return true;
}

bool rayIntersection2D(const Point2& p, const Point2& dp, const Point2& q, const Point2& dq, Point2& point, double* t,
                       double* s)
{
    const double den = dq.y * dp.x - dq.x * dp.y;
    if (den == 0.0) {
        point = Point2(0.0, 0.0);
        return false;
    }
    const double tv = ((q.x - p.x) * dq.y - (q.y - p.y) * dq.x) / den;
    const double sv = ((q.x - p.x) * dp.y - (q.y - p.y) * dp.x) / den;
    if (t)
        *t = tv;
    if (s)
        *s = sv;
    // t runs along dp and s along dq; either may be negative, since only den == 0 fails.
    point = Point2(p.x + tv * dp.x, p.y + tv * dp.y);
    return true;
}

bool segmentPlaneParameter(const Point3& a, const Point3& b, const Point3& q, const Point3& n, double& t)
{
    // Plane through q with normal n. A segment parallel to it gives an infinite or NaN t, and both
    // fail the range test.
    t = -dot3(n, sub3(a, q)) / dot3(n, sub3(b, a));
    return t >= 0.0 && t <= 1.0;
}

double closestPointOnSegment2D(const Point2& a, const Point2& b, const Point2& p, Point2& out)
{
    Point2 u(b.x - a.x, b.y - a.y);
    const double len = normalize2(u);
    // Projection of p onto the unit direction, clamped to the segment; for a = b, u stays zero, s
    // is 0 and out is a.
    const double s = u.x * (p.x - a.x) + u.y * (p.y - a.y);
    if (s < 0.0)
        out = a;
    else if (s > len)
        out = b;
    else
        out = Point2(a.x + u.x * s, a.y + u.y * s);
    return length2(p.x - out.x, p.y - out.y);
}

double closestPointOnSegment3D(const Point3& a, const Point3& b, const Point3& p, Point3& out)
{
    Point3 u = sub3(b, a);
    const double len = normalize3(u);
    const double s = dot3(u, sub3(p, a));
    if (s < 0.0)
        out = a;
    else if (s > len)
        out = b;
    else
        out = Point3(a.x + u.x * s, a.y + u.y * s, a.z + u.z * s);
    return length3(sub3(p, out));
}

double pointTriangleDistanceSquared(const Point3& p, const Point3& v0, const Point3& v1, const Point3& v2,
                                    Point3& closest)
{
    // Eberly's region method: minimise |v0 + s*e0 + t*e1 - p|^2 over the triangle s, t >= 0,
    // s + t <= 1, by the region of the unconstrained minimum in the (s, t) plane.
    const Point3 e0 = sub3(v1, v0);
    const Point3 e1 = sub3(v2, v0);
    const Point3 k = sub3(v0, p);
    const double a = dot3(e0, e0);
    const double b = dot3(e0, e1);
    const double c = dot3(e1, e1);
    const double d = dot3(e0, k);
    const double e = dot3(e1, k);
    const double f = dot3(k, k);
    // s and t stay scaled by det until region 0 divides, so the test s + t <= det stands for s + t
    // <= 1.
    const double det = std::fabs(a * c - b * b);
    double s = b * e - c * d;
    double t = b * d - a * e;
    double sq;

    auto interior = [&] { return s * (a * s + b * t + 2.0 * d) + t * (b * s + c * t + 2.0 * e) + f; };
    // Both edges from v0, and both vertices beyond which the minimum can lie, are one case
    // mirrored (s <-> t, a <-> c, d <-> e): the helpers take the side's own parameters.
    // Minimum on the edge zero = 0, along which u runs.
    auto onEdgeFromV0 = [&](double& zero, double& u, double cu, double eu) {
        zero = 0.0;
        if (eu >= 0.0) {
            u = 0.0;
            sq = f;
        } else if (-eu >= cu) {
            u = 1.0;
            sq = cu + 2.0 * eu + f;
        } else {
            u = -eu / cu;
            sq = eu * u + f;
        }
    };
    // Minimum on the edge s + t = 1, numer > 0 measured from the end where u = 0.
    auto onFarEdge = [&](double& u, double& v, double au, double du, double numer) {
        const double denom = a - 2.0 * b + c;
        if (numer >= denom) {
            u = 1.0;
            v = 0.0;
            sq = au + 2.0 * du + f;
        } else {
            u = numer / denom;
            v = 1.0 - u;
            sq = interior();
        }
    };
    // Unconstrained minimum beyond the vertex where v = 1: on the far edge or the edge u = 0.
    auto beyondVertex = [&](double& u, double& v, double au, double av, double du, double dv) {
        const double tmp0 = b + du;
        const double tmp1 = av + dv;
        // When tmp1 > tmp0 the minimum lies on the far edge; otherwise it is on the edge u = 0,
        // clamped to that edge's ends.
        if (tmp1 > tmp0) {
            onFarEdge(u, v, au, du, tmp1 - tmp0);
            return;
        }
        u = 0.0;
        if (tmp1 <= 0.0) {
            v = 1.0;
            sq = av + 2.0 * dv + f;
        } else if (dv >= 0.0) {
            v = 0.0;
            sq = f;
        } else {
            v = -dv / av;
            sq = dv * v + f;
        }
    };
    auto edgeS0 = [&] { onEdgeFromV0(s, t, c, e); };
    auto edgeT0 = [&] { onEdgeFromV0(t, s, a, d); };

    if (s + t <= det) {
        if (s < 0.0) {
            if (t < 0.0) { // region 4: beyond v0
                if (d < 0.0)
                    edgeT0();
                else
                    edgeS0();
            } else { // region 3: beyond edge s = 0
                edgeS0();
            }
        } else if (t < 0.0) { // region 5: beyond edge t = 0
            edgeT0();
        } else { // region 0: inside
            const double inv = 1.0 / det;
            s *= inv;
            t *= inv;
            sq = interior();
        }
    } else if (s < 0.0) { // region 2: beyond v2
        beyondVertex(s, t, a, c, d, e);
    } else if (t < 0.0) { // region 6: beyond v1
        beyondVertex(t, s, c, a, e, d);
    } else { // region 1: beyond edge s + t = 1
        const double numer = c + e - b - d;
        if (numer <= 0.0) {
            s = 0.0;
            t = 1.0;
            sq = c + 2.0 * e + f;
        } else {
            onFarEdge(s, t, a, d, numer);
        }
    }

    // Rounding in the quadratic can leave a tiny negative value for a point on the triangle.
    if (sq < 0.0)
        sq = 0.0;
    closest = Point3(v0.x + s * e0.x + t * e1.x, v0.y + s * e0.y + t * e1.y, v0.z + s * e0.z + t * e1.z);
    return sq;
}

double pointTriangleDistance(const Point3& p, const Point3& v0, const Point3& v1, const Point3& v2, Point3& closest)
{
    return std::sqrt(pointTriangleDistanceSquared(p, v0, v1, v2, closest));
}

Matrix3x3d embed2x2In3x3(const double m[2][2])
{
    // Zero-initialised, so the third row and column are zero apart from the 1 in the corner.
    Matrix3x3d r{};
    r[0][0] = m[0][0];
    r[0][1] = m[0][1];
    r[1][0] = m[1][0];
    r[1][1] = m[1][1];
    r[2][2] = 1.0;
    return r;
}

Matrix3x3d upperLeft3x3(const double m[4][4])
{
    // Keeps the top-left 3x3 block of a 4x4 matrix and drops the fourth row and column.
    Matrix3x3d r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = m[i][j];
    return r;
}

ColorRGBA colorWithAlpha(const ColorRGBA& color, double alpha)
{
    return ColorRGBA{color.r, color.g, color.b, alpha};
}
