/*
 * Turns measurement inputs (two or three points, a principal frame, bounds, point and direction
 * lists) into segments and labels for the view to draw, with z set to 0 for the 2D inputs. The
 * anonymous helpers supply shared pieces: framePoint maps frame coordinates to a point, and
 * boxLoop builds the four-edge loop that both principal-box functions colour differently. The
 * public functions do not depend on each other, keep no state and return their results by value.
 */
#include "vis/OverlayGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

double norm(double x, double y)
{
    return std::sqrt(x * x + y * y);
}

// Gives centre + s·axis1 + t·axis2 with the axes as given, not normalised, so s and t are in units
// of each axis's length.
Point3 framePoint(const PrincipalFrame& f, double s, double t)
{
    return {f.centre.x + s * f.axis1.x + t * f.axis2.x, f.centre.y + s * f.axis1.y + t * f.axis2.y,
            f.centre.z + s * f.axis1.z + t * f.axis2.z};
}

// The box's corner loop P(1max,2max), P(1max,2min), P(1min,2min), P(1min,2max); its first and
// third edges run along axis 2, the others along axis 1.
std::vector<ColoredSegment> boxLoop(const PrincipalFrame& f, const ColorRGBA& alongAxis2, const ColorRGBA& alongAxis1)
{
    const Point3 c[4] = {framePoint(f, f.axis1Max, f.axis2Max), framePoint(f, f.axis1Max, f.axis2Min),
                         framePoint(f, f.axis1Min, f.axis2Min), framePoint(f, f.axis1Min, f.axis2Max)};
    std::vector<ColoredSegment> edges;
    // Even i gives edges c0→c1 and c2→c3, which keep axis1 fixed and change axis2, so they run
    // along axis 2; (i + 1) % 4 closes the loop back to c0.
    for (int i = 0; i < 4; ++i)
        edges.push_back({{c[i], c[(i + 1) % 4]}, i % 2 == 0 ? alongAxis2 : alongAxis1});
    return edges;
}

const ColorRGBA kRed{1, 0, 0, 1};
const ColorRGBA kGreen{0, 1, 0, 1};

} // namespace

RulerShape rulerShape(const Point2& start, const Point2& end, bool showEndLocations)
{
    RulerShape shape;
    const Point3 s(start, 0), e(end, 0);
    shape.line = {s, e};
    const double dx = end.x - start.x, dy = end.y - start.y;
    const double length = norm(dx, dy);
    // The label has 6 significant digits: for (0,0) to (3,4) it reads "5".
    shape.texts.push_back({Point3((start.x + end.x) / 2, (start.y + end.y) / 2, 0), QString::number(length, 'g', 6)});
    if (showEndLocations)
        for (const Point2& p : {start, end})
            shape.texts.push_back({Point3(p, 0), QString("(%1,%2)").arg(p.x).arg(p.y)});
    // A zero-length ruler gets no ticks, so the normal below never divides by zero.
    if (length > 0) {
        const double t = 0.025 * length;
        // (nx, ny) is the unit normal (-dy, dx)/length scaled to t; for (0,0) to (3,4), length 5
        // and t 0.125 give (-0.1, 0.075), and each tick spans p ± that.
        const double nx = -dy / length * t, ny = dx / length * t;
        for (const Point3& p : {s, e})
            shape.ticks.push_back({Point3(p.x - nx, p.y - ny, 0), Point3(p.x + nx, p.y + ny, 0)});
    }
    return shape;
}

std::vector<OverlaySegment> arcSegments(const Point2& centre, double radius, double from, double to, int n)
{
    // Wrapping picks the shorter way round: from 0 to 3π/2 gives a sweep of -π/2, so the arc runs
    // clockwise; a sweep of exactly ±π is kept.
    double sweep = to - from;
    if (sweep > M_PI)
        sweep -= 2 * M_PI;
    else if (sweep < -M_PI)
        sweep += 2 * M_PI;
    std::vector<OverlaySegment> segments;
    auto at = [&](int i) {
        const double a = from + i * sweep / n;
        return Point3(centre.x + radius * std::cos(a), centre.y + radius * std::sin(a), 0);
    };
    // n + 1 evenly spaced points give n joined segments; n ≤ 0 gives none.
    for (int i = 0; i < n; ++i)
        segments.push_back({at(i), at(i + 1)});
    return segments;
}

std::vector<OverlaySegment> crossSegments(double x, double y, double r, double angleDegrees)
{
    const double a = angleDegrees * M_PI / 180.0;
    // The first segment lies along the angle and the second at right angles to it, e.g. horizontal
    // and vertical at 0 degrees.
    const double c = r * std::cos(a), s = r * std::sin(a);
    return {{Point3(x - c, y - s, 0), Point3(x + c, y + s, 0)}, {Point3(x - s, y + c, 0), Point3(x + s, y - c, 0)}};
}

AngleShape angleShape(const Point2& first, const Point2& vertex, const Point2& second, double vertexSize)
{
    AngleShape shape;
    const Point3 a(first, 0), v(vertex, 0), b(second, 0);
    shape.legs[0] = {a, v};
    shape.legs[1] = {b, v};
    const double ux = first.x - vertex.x, uy = first.y - vertex.y;
    const double wx = second.x - vertex.x, wy = second.y - vertex.y;
    const double lu = norm(ux, uy), lw = norm(wx, wy);
    // A zero-length leg stays the zero vector, so the dot product is 0 and the angle reads 90.
    const Point2 u = lu > 0 ? Point2(ux / lu, uy / lu) : Point2(ux, uy);
    const Point2 w = lw > 0 ? Point2(wx / lw, wy / lw) : Point2(wx, wy);
    const double m = std::min(lu, lw);
    // Nearly collinear unit legs can give a dot product just beyond +-1, and acos of that is NaN.
    const double dot = std::clamp(u.x * w.x + u.y * w.y, -1.0, 1.0);
    shape.degrees = std::acos(dot) * 180.0 / M_PI;
    // The unnormalised leg sum points into the angle, leaning toward the longer leg; the label
    // sits 0.15 × the shorter leg along it, or on the vertex when opposite equal legs cancel.
    double sx = ux + wx, sy = uy + wy;
    const double ls = norm(sx, sy);
    if (ls > 0) {
        sx /= ls;
        sy /= ls;
    }
    shape.text = {Point3(vertex.x + 0.15 * m * sx, vertex.y + 0.15 * m * sy, 0), QString::number(shape.degrees, 'g', 6)};
    shape.discs[0] = a;
    shape.discs[1] = v;
    shape.discs[2] = b;
    shape.discRadius = 0.5 * vertexSize;
    shape.arcCentre = vertex;
    // The arc radius is 0.1 × the shorter leg, and its end angles come from atan2, in -π..π.
    shape.arcRadius = 0.1 * m;
    shape.arcFrom = std::atan2(w.y, w.x);
    shape.arcTo = std::atan2(u.y, u.x);
    return shape;
}

std::vector<ColoredSegment> dataPrincipalBox(const PrincipalFrame& f)
{
    std::vector<ColoredSegment> segments = boxLoop(f, kGreen, kRed);
    // Unlike framePoint, this normalises the axis, so the end lies extent units from the centre; a
    // zero axis gives the centre itself.
    auto halfAxis = [&](const Point3& axis, double extent) {
        const double l = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
        const double k = l > 0 ? extent / l : extent;
        return Point3(f.centre.x + k * axis.x, f.centre.y + k * axis.y, f.centre.z + k * axis.z);
    };
    segments.push_back({{f.centre, halfAxis(f.axis1, f.axis1Max)}, kRed});
    segments.push_back({{f.centre, halfAxis(f.axis2, f.axis2Max)}, kGreen});
    return segments;
}

std::vector<ColoredSegment> entityPrincipalBox(const PrincipalFrame& f)
{
    // Colours are swapped relative to dataPrincipalBox, and no half axes are added.
    return boxLoop(f, kRed, kGreen);
}

std::vector<OverlaySegment> layoutBoxSegments(double minX, double maxX, double minY, double maxY)
{
    const Point3 c[4] = {Point3(minX, minY), Point3(maxX, minY), Point3(maxX, maxY), Point3(minX, maxY)};
    // Edges go round from (minX, minY), then the diagonals c0–c2 and c1–c3.
    return {{c[0], c[1]}, {c[1], c[2]}, {c[2], c[3]}, {c[3], c[0]}, {c[0], c[2]}, {c[1], c[3]}};
}

std::vector<ColoredSegment> boundingBoxSegments(double minX, double maxX, double minY, double maxY)
{
    return {{{Point3(minX, minY), Point3(minX, maxY)}, kRed},
            {{Point3(maxX, minY), Point3(maxX, maxY)}, kRed},
            {{Point3(minX, minY), Point3(maxX, minY)}, kGreen},
            {{Point3(minX, maxY), Point3(maxX, maxY)}, kGreen}};
}

std::vector<OverlaySegment> gradientArrows(const std::vector<Point3>& positions, const std::vector<Point2>& directions,
                                           double scale)
{
    std::vector<OverlaySegment> arrows;
    // Empty or mismatched lists give no arrows, and each arrow starts at its position with z set
    // to 0.
    if (directions.empty() || directions.size() != positions.size())
        return arrows;
    for (size_t i = 0; i < positions.size(); ++i) {
        const Point3& p = positions[i];
        arrows.push_back({Point3(p.x, p.y, 0),
                          Point3(p.x + directions[i].x * scale, p.y + directions[i].y * scale, 0)});
    }
    return arrows;
}
