/*
 * Records drawing calls as Shape entries and turns them into float positions and byte colours
 * through Maker objects. Frame setters go first: recording already culls against the view box and
 * places points by the current shape scale, and any change to the lights or rotation raises
 * frame.lighting. Before building, hideUnseen marks shapes that the depth planes clip or that
 * later opaque shapes cover whole. positions and colors build the whole list once and cache it
 * until the next record or clear. takeParts builds parts of like estimated size on helper threads,
 * hands them to a callback in order, then clears.
 */
#include "vis/SceneBuilder.h"

#include "erdata/TaskTeam.h"
#include "vis/SceneCoverage.h"
#include "vis/SceneShapes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <thread>

using namespace scene;

namespace {

// A zero vector gives zeros rather than a division by zero.
void unit3(const float v[3], double out[3])
{
    const double l = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
    for (int i = 0; i < 3; ++i)
        out[i] = l > 0.0 ? v[i] / l : 0.0;
}

// The length cylinderTurn gives a segment, without its turn.
double segmentLength(const Point3& a, const Point3& b)
{
    const double vx = b.x - a.x, vy = b.y - a.y, vz = b.z - a.z;
    return std::sqrt(vx * vx + vy * vy + vz * vz);
}

ThreadChoice chosenThreads;

// The scene's helper threads.
TaskTeam& sceneTeam(unsigned threads)
{
    // Function-local static: made on first use and shared by every SceneBuilder.
    static KeptTaskTeam team;
    return team.forThreads(threads);
}

} // namespace

unsigned sceneThreadCount()
{
    return chosenThreads.count();
}

void setSceneThreadCount(unsigned threads)
{
    chosenThreads.set(threads);
}

// ---------------------------------------------------------------------------------------------
// Frame set-up and recording

SceneBuilder::SceneBuilder() = default;
SceneBuilder::~SceneBuilder() = default;

void SceneBuilder::setLights(const LightSource& light0, const LightSource& light1)
{
    const LightSource* src[2] = {&light0, &light1};
    // Copies of the old lights, so each can still be compared after it is overwritten.
    const Light before[2] = {frame.lights[0], frame.lights[1]};
    for (int i = 0; i < 2; ++i) {
        Light& l = frame.lights[i];
        l.enabled = src[i]->enabled;
        for (int k = 0; k < 3; ++k) {
            l.ambient[k] = src[i]->ambient[k];
            l.diffuse[k] = src[i]->diffuse[k];
            l.specular[k] = src[i]->specular[k];
        }
        // The direction is the normalised light position. half adds the view direction (0, 0, 1)
        // and normalises again, so a direction of (1, 0, 0) gives a half of (0.707, 0, 0.707).
        unit3(src[i]->position, l.direction);
        const float h[3] = {static_cast<float>(l.direction[0]), static_cast<float>(l.direction[1]),
                            static_cast<float>(l.direction[2] + 1.0)};
        unit3(h, l.half);
    }
    // frame.lighting goes up once for each light that changed, so an unchanged call leaves it as
    // it was.
    for (int i = 0; i < 2; ++i)
        if (!sameLight(before[i], frame.lights[i]))
            ++frame.lighting;
}

bool SceneBuilder::sameLight(const Light& a, const Light& b)
{
    if (a.enabled != b.enabled)
        return false;
    for (int k = 0; k < 3; ++k)
        if (a.ambient[k] != b.ambient[k] || a.diffuse[k] != b.diffuse[k] || a.specular[k] != b.specular[k] ||
            a.direction[k] != b.direction[k] || a.half[k] != b.half[k])
            return false;
    return true;
}

// Takes the upper 3 x 3 of a column-major 4 x 4 into row-major rot. turned stays false only for an
// exact identity, which outside and hideUnseen require before they read x, y as screen axes and z
// as depth. A changed rotation also raises lighting.
void SceneBuilder::setRotation(const float m[16])
{
    bool changed = false;
    frame.turned = false;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const double v = m[4 * c + r];
            if (frame.rot[3 * r + c] != v)
                changed = true;
            frame.rot[3 * r + c] = v;
            if (v != (r == c ? 1.0 : 0.0))
                frame.turned = true;
        }
    if (changed)
        ++frame.lighting;
}

void SceneBuilder::setPixelSize(double size)
{
    // A zero, negative, infinite or NaN size falls back to 1 world unit per pixel.
    frame.worldPerPixel = size > 0.0 && std::isfinite(size) ? size : 1.0;
}

void SceneBuilder::setViewBox(bool on, double minX, double minY, double maxX, double maxY)
{
    frame.boxOn = on;
    frame.box[0] = minX;
    frame.box[1] = minY;
    frame.box[2] = maxX;
    frame.box[3] = maxY;
}

void SceneBuilder::setDepthRange(double low, double high)
{
    frame.depthOn = true;
    frame.depth[0] = low;
    frame.depth[1] = high;
}

void SceneBuilder::setShapeScale(double factor, double pivotX, double pivotY)
{
    growth = factor > 0.0 && std::isfinite(factor) ? factor : 1.0;
    pivot[0] = pivotX;
    pivot[1] = pivotY;
}

Point3 SceneBuilder::placed(const Point3& p) const
{
    return placedBy(p, growth, pivot);
}

bool SceneBuilder::ringCoversDisc(double radius, double width, double alpha) const
{
    // A ring half as wide as the disc's radius covers the disc: 4 pixels at 0.5 world units per
    // pixel gives a half width of 1, which covers any radius up to 1.
    return frame.skipHidden && alpha >= 1.0 && 0.5 * width * frame.worldPerPixel >= std::abs(radius);
}

bool SceneBuilder::outside(double x, double y, double reach) const
{
    // There is no culling without a view box, or under rotation, where x and y are not screen
    // positions.
    if (!frame.boxOn || frame.turned)
        return false;
    return x + reach < frame.box[0] || x - reach > frame.box[2] || y + reach < frame.box[1] ||
           y - reach > frame.box[3];
}

SceneBuilder::Shape& SceneBuilder::ShapeList::add()
{
    // A block is added only when every slot is taken; existing blocks never move, so a Shape
    // reference stays valid while more shapes are added.
    if (count == blocks.size() * kBlock)
        blocks.emplace_back(new Shape[kBlock]);
    Shape& s = (*this)[count++];
    // Resets the slot so that the new shape starts from defaults, whatever the slot held.
    s = Shape{};
    return s;
}

SceneBuilder::Shape& SceneBuilder::record(Shape::Kind kind, const ColorRGBA& colour)
{
    // Any new shape makes the cached whole arrays stale.
    wholeBuilt = false;
    Shape& s = shapes.add();
    s.kind = kind;
    s.colour = colour;
    return s;
}

SceneBuilder::Shape* SceneBuilder::recordSegment(Shape::Kind kind, const Point3& a, const Point3& b, double length,
                                                 double reach, const ColorRGBA& colour)
{
    // Drops segments of zero, negative or non-finite length. The cull circle sits on the midpoint
    // with a radius of half the length plus reach, so it holds the whole segment.
    if (!(length > 0.0) || !std::isfinite(length) || outside(0.5 * (a.x + b.x), 0.5 * (a.y + b.y), 0.5 * length + reach))
        return nullptr;
    Shape& s = record(kind, colour);
    s.p[0] = a;
    s.p[1] = b;
    return &s;
}

void SceneBuilder::clear()
{
    // An empty list counts as built, with empty arrays; lastPipe is forgotten so the next pipe
    // rescans its reach.
    shapes.clear();
    normals.clear();
    lastPipe = nullptr;
    wholePos.clear();
    wholeCol.clear();
    wholeBuilt = true;
}

void SceneBuilder::triangle(const Point3& a, const Point3& b, const Point3& c, const ColorRGBA& colour)
{
    Shape& s = record(Shape::Triangle, colour);
    s.p[0] = placed(a);
    s.p[1] = placed(b);
    s.p[2] = placed(c);
}

void SceneBuilder::litTriangle(const Point3 p[3], const Point3 n[3], const ColorRGBA& colour, double shininess)
{
    Shape& s = record(Shape::LitTriangle, colour);
    for (int i = 0; i < 3; ++i)
        s.p[i] = placed(p[i]);
    s.shininess = shininess;
    // The normals go into the shared normals array and the shape keeps the index of the first;
    // unlike the points, they are not placed.
    s.normal = normals.size();
    normals.insert(normals.end(), n, n + 3);
}

void SceneBuilder::fan(const Point3& apex, const std::vector<Point3>& rim, const ColorRGBA& colour)
{
    if (rim.size() < 2)
        return;
    // The rim is kept by pointer and placed at build time with the scale and pivot saved here. The
    // caller's vector must therefore live until the build, and a later setShapeScale does not
    // change this fan.
    Shape& s = record(Shape::Fan, colour);
    s.p[0] = flat(apex);
    s.source = &rim;
    s.growth = growth;
    s.pivot[0] = pivot[0];
    s.pivot[1] = pivot[1];
}

void SceneBuilder::litFan(const Point3& apex, const std::vector<Point3>& rim, const ColorRGBA& colour,
                          double shininess)
{
    if (rim.size() < 2)
        return;
    // The size check matches fan's, so fan always records here and shapes.back() is this fan.
    fan(apex, rim, colour);
    shapes.back().kind = Shape::LitFan;
    shapes.back().shininess = shininess;
}

void SceneBuilder::sphere(const Point3& at, const ColorRGBA& colour, double radius, double shininess)
{
    const Point3 centre = placed(at);
    // A zero, negative or NaN radius draws nothing.
    if (!(radius > 0.0) || outside(centre.x, centre.y, radius))
        return;
    Shape& s = record(Shape::Sphere, colour);
    s.p[0] = centre;
    s.size = radius;
    s.shininess = shininess;
}

void SceneBuilder::cylinder(const Point3& from, const Point3& to, const ColorRGBA& colour, double radius,
                            double shininess)
{
    const Point3 a = placed(from), b = placed(to);
    if (!(radius > 0.0))
        return;
    if (Shape* s = recordSegment(Shape::Cylinder, a, b, segmentLength(a, b), radius, colour)) {
        s->size = radius;
        s->shininess = shininess;
    }
}

void SceneBuilder::tubes(const std::vector<Point3>& points, double z, const ColorRGBA& colour, double radius,
                         double shininess)
{
    if (points.size() < 2 || !(radius > 0.0))
        return;
    Shape& s = record(Shape::Tubes, colour);
    s.source = &points;
    // width holds the tubes' height, which heightsOf and addCover read back.
    s.width = z;
    s.size = radius;
    s.shininess = shininess;
    s.growth = growth;
    s.pivot[0] = pivot[0];
    s.pivot[1] = pivot[1];
}

void SceneBuilder::pipe(const ::Pipe& pipe, double x, double y, double angle, const ColorRGBA& colour,
                        double zOffset, double shininess)
{
    const auto& rings = pipe.getContours();
    if (rings.size() < 2 || pipe.getNormals().size() != rings.size())
        return;
    const Point3 origin = placed(Point3{x, y, 0.0});
    // Reach of the tube from its origin, and its cross-section radius: the same for the many
    // loops drawn with one template.
    const auto& path = pipe.getPath();
    // Reach and tube radius are cached by pipe address and path storage, so loops drawn from one
    // template skip the scans. A path reallocated inside the same pipe changes data() and forces a
    // rescan.
    if (&pipe != lastPipe || path.data() != lastPipePath) {
        double reach = 0.0, tube = 0.0;
        // Reach is the largest x, y distance of a path point from the origin; tube is the same for
        // the cross-section.
        for (const Vector3& p : path)
            reach = std::max(reach, std::hypot(double(p.x), double(p.y)));
        for (const Vector3& p : pipe.getCrossSection())
            tube = std::max(tube, std::hypot(double(p.x), double(p.y)));
        lastPipe = &pipe;
        lastPipePath = path.data();
        lastReach = reach;
        lastTube = tube;
    }
    // Culls with the scaled reach plus the unscaled tube radius.
    if (outside(origin.x, origin.y, growth * lastReach + lastTube))
        return;
    Shape& s = record(Shape::Pipe, colour);
    s.p[0] = origin;
    s.source = &pipe;
    // width holds the turn angle and z the height offset; ringCentre reads them back.
    s.width = angle;
    s.z = zOffset;
    s.size = growth * lastReach;
    s.tube = lastTube;
    s.shininess = shininess;
    s.growth = growth;
}

void SceneBuilder::disc(const Point3& at, double radius, const ColorRGBA& colour)
{
    const Point3 centre = placed(at);
    if (outside(centre.x, centre.y, std::abs(radius)))
        return;
    Shape& s = record(Shape::Disc, colour);
    s.p[0] = centre;
    s.size = radius;
}

void SceneBuilder::circleOutline(const Point3& at, double radius, const ColorRGBA& colour, double width)
{
    const Point3 centre = placed(at);
    // Adds the full outline width, converted from pixels to world units, to the radius.
    const double reach = std::abs(radius) + width * frame.worldPerPixel;
    if (outside(centre.x, centre.y, reach))
        return;
    Shape& s = record(Shape::Circle, colour);
    s.p[0] = centre;
    s.size = radius;
    s.width = width;
}

void SceneBuilder::line(const Point3& from, const Point3& to, const ColorRGBA& colour, double width)
{
    const Point3 a = placed(from), b = placed(to);
    // The line is at least one pixel wide. Culling uses the x, y length, so a segment that runs
    // only along z is dropped.
    const double half = 0.5 * std::max(width, 1.0) * frame.worldPerPixel;
    if (Shape* s = recordSegment(Shape::Line, a, b, std::hypot(b.x - a.x, b.y - a.y), half, colour))
        s->width = width;
}

void SceneBuilder::polyline(const std::vector<Point3>& points, bool closed, const ColorRGBA& colour, double width)
{
    for (size_t i = 0; i + 1 < points.size(); ++i)
        line(points[i], points[i + 1], colour, width);
    // Closing two points would draw the same segment again, so closing needs at least three.
    if (closed && points.size() > 2)
        line(points.back(), points.front(), colour, width);
}

std::vector<Point3> SceneBuilder::onScreenPoints(const std::vector<Point3>& points) const
{
    return onScreen(points, frame.worldPerPixel, growth);
}

void SceneBuilder::quad(double cx, double cy, double h, const ColorRGBA& colour)
{
    const Point3 centre = placed(Point3{cx, cy, 0});
    if (outside(centre.x, centre.y, std::abs(h) * 1.5))
        return;
    Shape& s = record(Shape::Quad, colour);
    s.p[0] = centre;
    s.size = h;
}

ColorRGBA SceneBuilder::shade(const ColorRGBA& colour, const Point3& normal, double shininess) const
{
    Maker maker;
    std::vector<float> p;
    std::vector<unsigned char> c;
    // Builds over an empty range (0 to 0), so no vertices are made before shading.
    maker.build(frame, shapes, 0, 0, nullptr, p, c);
    return maker.shade(colour, normal, shininess);
}

// ---------------------------------------------------------------------------------------------
// Shapes covered by later ones

namespace {

using Shape = SceneBuilder::Shape;
using Frame = SceneBuilder::Frame;

// Slack for heights near a depth plane: the projection rounds them in single precision.
double depthSlack(const Frame& f)
{
    // Planes at -100 and 100 give a slack of 0.002; the 1e-12 keeps the slack above zero when both
    // planes are 0.
    return 1e-5 * (std::abs(f.depth[0]) + std::abs(f.depth[1])) + 1e-12;
}

// Whether heights low .. high lie wholly between the depth planes, away from both.
bool withinDepth(const Frame& f, double low, double high)
{
    if (!f.depthOn)
        return true;
    const double slack = depthSlack(f);
    // The test is strict, with slack inward from both planes, so a shape touching a plane is not
    // within.
    return low > f.depth[0] + slack && high < f.depth[1] - slack;
}

// The rectangle along a to b (x, y) reaching `across` to either side, and `along` beyond both
// ends; counter-clockwise.
void stripAround(const Point3& a, const Point3& b, double across, double along, Point2 out[4])
{
    // A zero-length segment takes x as its direction, so it still gets a rectangle. From a (0, 0)
    // to b (10, 0), with across 1 and along 2, the corners are (-2, -1), (12, -1), (12, 1) and
    // (-2, 1). A negative along shortens the strip.
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double l = std::hypot(dx, dy);
    const double ux = l > 0.0 ? dx / l : 1.0, uy = l > 0.0 ? dy / l : 0.0;
    const double nx = -uy * across, ny = ux * across;
    const double ex = ux * along, ey = uy * along;
    out[0] = Point2{a.x - ex - nx, a.y - ey - ny};
    out[1] = Point2{b.x + ex - nx, b.y + ey - ny};
    out[2] = Point2{b.x + ex + nx, b.y + ey + ny};
    out[3] = Point2{a.x - ex + nx, a.y - ey + ny};
}

bool boxCovered(const CoverageGrid& g, const Point3& c, double reach, double margin)
{
    return g.covers(c.x - reach - margin, c.y - reach - margin, c.x + reach + margin, c.y + reach + margin);
}

bool stripCovered(const CoverageGrid& g, const Point3& a, const Point3& b, double reach, double margin)
{
    Point2 q[4];
    // Extending by reach beyond both ends takes in whatever the segment draws past its end points.
    stripAround(a, b, reach, reach, q);
    return g.coversConvex(q, 4, margin);
}

const std::vector<Point3>& pointsOf(const Shape& s)
{
    return *static_cast<const std::vector<Point3>*>(s.source);
}

// The centres of a pipe's rings where its drawing puts them.
Point3 ringCentre(const Shape& s, const Vector3& p)
{
    // Scales the path point by growth, turns it by the angle held in width about the origin in
    // p[0], and lifts it by the offset held in z.
    const double c = std::cos(s.width), sn = std::sin(s.width);
    const double x = s.growth * p.x, y = s.growth * p.y;
    return Point3{s.p[0].x + c * x - sn * y, s.p[0].y + sn * x + c * y, s.z + p.z};
}

// Whether the box around the points (and the apex, if any), placed by the shape's scale and
// grown by reach, is covered: a quick answer for a shape of many parts.
bool placedBoxCovered(const CoverageGrid& g, const Shape& s, const std::vector<Point3>& points, const Point3* apex,
                      double reach)
{
    double box[4] = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    auto take = [&](const Point3& q) {
        box[0] = std::min(box[0], q.x);
        box[1] = std::min(box[1], q.y);
        box[2] = std::max(box[2], q.x);
        box[3] = std::max(box[3], q.y);
    };
    if (apex)
        take(*apex);
    for (const Point3& p : points)
        take(placedBy(p, s.growth, s.pivot));
    // If the box around all parts is covered, every part is; otherwise callers test the parts one
    // by one.
    return g.covers(box[0] - reach, box[1] - reach, box[2] + reach, box[3] + reach);
}

// Whether everything the shape may draw lies on covered cells (with the margin around it).
bool coveredWhole(const Shape& s, const CoverageGrid& g, double margin, double worldPerPixel)
{
    switch (s.kind) {
    case Shape::Triangle:
    case Shape::LitTriangle: {
        const Point2 q[3] = {{s.p[0].x, s.p[0].y}, {s.p[1].x, s.p[1].y}, {s.p[2].x, s.p[2].y}};
        return g.coversConvex(q, 3, margin);
    }
    case Shape::Fan:
    case Shape::LitFan: {
        // Every triangle over the whole rim: the drawn ones, over points half a pixel apart,
        // stray less than the margin from them.
        const Point3 o = placedBy(s.p[0], s.growth, s.pivot);
        const std::vector<Point3>& rim = pointsOf(s);
        if (placedBoxCovered(g, s, rim, &o, margin))
            return true;
        for (std::size_t j = 0; j + 1 < rim.size(); ++j) {
            const Point3 a = placedBy(flat(rim[j]), s.growth, s.pivot), b = placedBy(flat(rim[j + 1]), s.growth, s.pivot);
            const Point2 q[3] = {{o.x, o.y}, {a.x, a.y}, {b.x, b.y}};
            if (!g.coversConvex(q, 3, margin))
                return false;
        }
        return true;
    }
    case Shape::Sphere:
    case Shape::Disc:
    case Shape::Quad:
        return boxCovered(g, s.p[0], std::abs(s.size), margin);
    case Shape::Circle:
        return boxCovered(g, s.p[0], std::abs(s.size) + s.width * worldPerPixel, margin);
    case Shape::Cylinder:
        return stripCovered(g, s.p[0], s.p[1], s.size, margin);
    case Shape::Line:
        return stripCovered(g, s.p[0], s.p[1], 0.5 * std::max(s.width, 1.0) * worldPerPixel, margin);
    case Shape::Tubes: {
        const std::vector<Point3>& p = pointsOf(s);
        if (placedBoxCovered(g, s, p, nullptr, s.size + margin))
            return true;
        for (std::size_t i = 0; i + 1 < p.size(); ++i)
            if (!stripCovered(g, placedBy(p[i], s.growth, s.pivot), placedBy(p[i + 1], s.growth, s.pivot), s.size,
                              margin))
                return false;
        return true;
    }
    case Shape::Pipe: {
        const std::vector<Vector3>& path = static_cast<const ::Pipe*>(s.source)->getPath();
        // A growing pipe may not stretch its path with its rings: never left out.
        if (s.growth != 1.0)
            return false;
        if (path.size() < 2)
            return boxCovered(g, s.p[0], s.size + s.tube, margin);
        for (std::size_t i = 0; i + 1 < path.size(); ++i)
            if (!stripCovered(g, ringCentre(s, path[i]), ringCentre(s, path[i + 1]), s.tube, margin))
                return false;
        return true;
    }
    }
    // A kind the switch does not name is never reported as covered.
    return false;
}

// Whether a shape lies on z = 0 whole (it then shares the fate of the others there, should GL
// clip that plane).
bool atZero(const Shape& s)
{
    switch (s.kind) {
    case Shape::Triangle:
    case Shape::LitTriangle:
        return s.p[0].z == 0.0 && s.p[1].z == 0.0 && s.p[2].z == 0.0;
    case Shape::Fan:
    case Shape::LitFan:
    case Shape::Quad:
        // Fans and quads count as lying on z = 0, whatever their stored points.
        return true;
    case Shape::Disc:
    case Shape::Circle:
        return s.p[0].z == 0.0;
    case Shape::Line:
        return s.p[0].z == 0.0 && s.p[1].z == 0.0;
    default:
        return false;
    }
}

// The part of a flat lit cylinder of the radius from a to b that its faces turned up cover
// whole: the strip between the ends, as wide as its faces reach to either side.
void addCylinderCover(CoverageGrid& g, CoverageGrid& twin, const Point3& a, const Point3& b, double radius,
                      const Frame& f, double margin)
{
    // Only level cylinders at least half a pixel in radius and wholly between the depth planes add
    // cover. Their faces form a polygon of slices sides, so only radius cos(2 pi / slices) less
    // the margin is sure to be covered. The strip also stops a margin short of each end, which
    // needs a length over twice the margin.
    if (a.z != b.z || radius < 0.5 * f.worldPerPixel || !withinDepth(f, a.z - radius, a.z + radius))
        return;
    const int slices = roundSegments(radius / f.worldPerPixel, 3, 50);
    const double across = radius * std::cos(2.0 * M_PI / slices) - margin;
    if (!(across > 0.0) || !(std::hypot(b.x - a.x, b.y - a.y) > 2.0 * margin))
        return;
    Point2 q[4];
    stripAround(a, b, across, -margin, q);
    g.addConvex(q, 4, &twin);
}

// Covers what an opaque shape covers whole.
void addCover(const Shape& s, CoverageGrid& above, CoverageGrid& zero, const Frame& f, double margin)
{
    // Only fully opaque colours hide what lies behind them.
    if (toByte(s.colour.a) != 255)
        return;
    const double wpp = f.worldPerPixel;
    switch (s.kind) {
    case Shape::Disc: {
        // A fan of n sides from the centre at z 0 to a rim at the centre's height.
        if (s.p[0].z != 0.0)
            return;
        const int n = roundSegments(std::abs(s.size) / wpp, 6, 50);
        // An n-sided polygon's inscribed radius is r cos(pi / n), so 6 sides cover 0.866 r, less
        // the margin. Disc cover goes only to the z = 0 grid.
        zero.addDisc(s.p[0].x, s.p[0].y, std::abs(s.size) * std::cos(M_PI / n) - margin);
        return;
    }
    case Shape::Sphere: {
        // Looking down z, the faces from the top pole to the ring of stack m cover that ring's
        // polygon; the ring must lie between the depth planes.
        const int slices = sphereSlices(s.size, wpp);
        const int stacks = sphereStacks(slices);
        // Starts at or just above the equator, the widest ring, and moves toward the pole. The
        // first ring whose cap lies within the depth planes gives the cover, so it is the widest
        // one allowed.
        for (int m = stacks / 2; m >= 1; --m) {
            const double phi = M_PI * m / stacks;
            if (withinDepth(f, s.p[0].z + s.size * std::cos(phi), s.p[0].z + s.size)) {
                const double r = s.size * std::sin(phi) * std::cos(M_PI / slices) - margin;
                above.addDisc(s.p[0].x, s.p[0].y, r, &zero);
                return;
            }
        }
        return;
    }
    case Shape::Cylinder:
        addCylinderCover(above, zero, s.p[0], s.p[1], s.size, f, margin);
        return;
    case Shape::Tubes: {
        // Covers along the on-screen points, each segment at the tubes' height.
        const std::vector<Point3> p = onScreen(pointsOf(s), wpp, s.growth);
        for (std::size_t i = 0; i + 1 < p.size(); ++i) {
            const Point3 a = placedBy(Point3{p[i].x, p[i].y, s.width}, s.growth, s.pivot);
            const Point3 b = placedBy(Point3{p[i + 1].x, p[i + 1].y, s.width}, s.growth, s.pivot);
            addCylinderCover(above, zero, a, b, s.size, f, margin);
        }
        return;
    }
    default:
        return;
    }
}

// Heights a shape reaches; false for shapes that stay on their plane (always kept).
bool heightsOf(const Shape& s, double& low, double& high)
{
    switch (s.kind) {
    case Shape::Sphere:
        low = s.p[0].z - s.size;
        high = s.p[0].z + s.size;
        return true;
    case Shape::Cylinder:
        low = std::min(s.p[0].z, s.p[1].z) - s.size;
        high = std::max(s.p[0].z, s.p[1].z) + s.size;
        return true;
    case Shape::Tubes:
        low = s.width - s.size;
        high = s.width + s.size;
        return true;
    case Shape::Pipe:
        low = s.z - s.tube;
        high = s.z + s.tube;
        return true;
    default:
        return false;
    }
}

} // namespace

void SceneBuilder::hideUnseen()
{
    // Shapes wholly beyond the depth planes: GL clips them whole, in a frame and in a pick alike.
    if (frame.depthOn && !frame.turned) {
        // Only shapes that heightsOf can bound are hidden here; flat shapes always stay.
        const double slack = depthSlack(frame);
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            Shape& s = shapes[i];
            double low, high;
            if (heightsOf(s, low, high) && (low > frame.depth[1] + slack || high < frame.depth[0] - slack))
                s.hidden = true;
        }
    }
    if (!frame.skipHidden || !frame.leaveOutCovered || !frame.boxOn || frame.turned || shapes.empty())
        return;
    const double wpp = frame.worldPerPixel;
    // Room for the rounding of positions to floats and for the raster's snapping.
    const double scale = std::max({std::abs(frame.box[0]), std::abs(frame.box[1]), std::abs(frame.box[2]),
                                   std::abs(frame.box[3]), 1.0});
    // At 0.5 world units per pixel, with a box reaching 1000, the margin is 1 + 0.01.
    const double margin = 2.0 * wpp + 1e-5 * scale;
    // Covered by shapes wholly between the depth planes, and by those or shapes on z = 0: a
    // shape on z = 0 shares the fate of others there, should that plane be clipped.
    CoverageGrid& above = coverAbove;
    CoverageGrid& zero = coverZero;
    bool made = false;
    // Works back to front: each shape is tested only against shapes recorded after it, and before
    // its own cover is added, so it never hides itself.
    for (std::size_t i = shapes.size(); i-- > 0;) {
        Shape& s = shapes[i];
        if (s.hidden)
            continue;
        // While made is false nothing covers anything yet, so the test is skipped.
        if (made && coveredWhole(s, atZero(s) ? zero : above, margin, wpp)) {
            s.hidden = true;
            continue;
        }
        // Translucent shapes can be hidden but add no cover.
        if (toByte(s.colour.a) != 255)
            continue;
        // The grids are members kept between frames and are reset only at the first opaque shape,
        // so a scene without one never touches them.
        if (!made) {
            above.reset(frame.box[0], frame.box[1], frame.box[2], frame.box[3], wpp);
            zero.reset(frame.box[0], frame.box[1], frame.box[2], frame.box[3], wpp);
            made = true;
        }
        addCover(s, above, zero, frame, margin);
    }
}

// ---------------------------------------------------------------------------------------------
// Building and taking

namespace {

// About how many vertices a shape makes, to cut the scene into parts of like size.
double estimate(const SceneBuilder::Shape& s, double worldPerPixel)
{
    using Shape = SceneBuilder::Shape;
    // Guesses the segments around a circle of that radius, capped at 50: radius 25 at 1 world unit
    // per pixel gives 3 + 3.2 x 5 = 19.
    auto around = [&](double radius) { return std::min(50.0, 3.0 + 3.2 * std::sqrt(std::abs(radius) / worldPerPixel)); };
    switch (s.kind) {
    case Shape::Triangle:
    case Shape::LitTriangle:
        return 3.0;
    case Shape::Fan:
    case Shape::LitFan:
        return 3.0 * static_cast<const std::vector<Point3>*>(s.source)->size();
    case Shape::Sphere: {
        const double n = around(s.size);
        return 1.5 * n * n;
    }
    case Shape::Cylinder:
        return 6.0 * around(s.size);
    case Shape::Tubes:
        return 6.0 * around(s.size) * static_cast<const std::vector<Point3>*>(s.source)->size();
    case Shape::Pipe:
        return 9.0 * around(s.tube) * static_cast<const ::Pipe*>(s.source)->getPath().size();
    case Shape::Disc:
        return 3.0 * around(s.size);
    case Shape::Circle:
        return 6.0 * around(s.size);
    case Shape::Line:
    case Shape::Quad:
        return 6.0;
    }
    return 3.0;
}

} // namespace

void SceneBuilder::buildInto(std::size_t from, std::size_t to, std::vector<float>& p, std::vector<unsigned char>& c)
{
    // A maker is taken from the pool under the lock, or made when none is free. It builds outside
    // the lock, so threads work in parallel, and then goes back to the pool.
    std::unique_ptr<Maker> maker;
    {
        std::lock_guard<std::mutex> lock(makersMutex);
        if (!makers.empty()) {
            maker = std::move(makers.back());
            makers.pop_back();
        }
    }
    if (!maker)
        maker = std::make_unique<Maker>();
    p.clear();
    c.clear();
    maker->build(frame, shapes, from, to, normals.data(), p, c);
    std::lock_guard<std::mutex> lock(makersMutex);
    makers.push_back(std::move(maker));
}

void SceneBuilder::buildWhole()
{
    // Stays cached until the next record or clear.
    if (wholeBuilt)
        return;
    hideUnseen();
    buildInto(0, shapes.size(), wholePos, wholeCol);
    wholeBuilt = true;
}

const std::vector<float>& SceneBuilder::positions()
{
    buildWhole();
    return wholePos;
}

const std::vector<unsigned char>& SceneBuilder::colors()
{
    buildWhole();
    return wholeCol;
}

void SceneBuilder::takeParts(int partVertices, const std::function<void(const ScenePart&)>& take)
{
    if (shapes.empty()) {
        clear();
        return;
    }
    // Hidden flags are set before cutting, so hidden shapes add nothing to a part's estimate.
    hideUnseen();
    // Parts end between shapes, each at about partVertices.
    std::vector<std::size_t> bounds{0};
    double sum = 0.0;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        if (!shapes[i].hidden)
            sum += estimate(shapes[i], frame.worldPerPixel);
        // A part ends after the shape that brings the running estimate to partVertices, but never
        // after the last shape. Estimates of 60, 60 and 60 with partVertices 100 give bounds 0, 2,
        // 3: two parts.
        if (sum >= partVertices && i + 1 < shapes.size()) {
            bounds.push_back(i + 1);
            sum = 0.0;
        }
    }
    bounds.push_back(shapes.size());
    const std::size_t count = bounds.size() - 1;
    // Part buffers only grow and are reused from call to call.
    if (parts.size() < count)
        parts.resize(count);
    auto hand = [&](std::size_t k) {
        const Part& part = parts[k];
        // Empty parts are not handed over; the vertex count is the number of floats divided by
        // three.
        if (!part.pos.empty())
            take(ScenePart{part.pos.data(), part.col.data(), static_cast<int>(part.pos.size() / 3)});
    };
    const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(sceneThreadCount(), count));
    if (threads <= 1) {
        for (std::size_t k = 0; k < count; ++k) {
            buildInto(bounds[k], bounds[k + 1], parts[k].pos, parts[k].col);
            hand(k);
        }
        clear();
        return;
    }

    // Helpers take the next part not yet taken; this thread hands the parts over in order and,
    // while the next is still being built, builds one of those left itself.
    std::atomic<std::size_t> next{0};
    std::atomic<bool> abandoned{false};
    std::unique_ptr<std::atomic<bool>[]> built(new std::atomic<bool>[count]);
    for (std::size_t k = 0; k < count; ++k)
        built[k].store(false, std::memory_order_relaxed);
    std::vector<std::exception_ptr> errors(count);
    auto buildNext = [&]() {
        if (abandoned.load(std::memory_order_acquire))
            return false;
        // The counter gives each part to exactly one thread, whichever claims it first.
        const std::size_t k = next.fetch_add(1, std::memory_order_acq_rel);
        if (k >= count)
            return false;
        try {
            buildInto(bounds[k], bounds[k + 1], parts[k].pos, parts[k].col);
        } catch (...) {
            // The exception is stored and the part is still marked built, so the waiting thread
            // goes on and throws it when that part's turn comes.
            errors[k] = std::current_exception();
        }
        // Release pairs with the acquire load below, so this thread sees the part's vectors
        // complete.
        built[k].store(true, std::memory_order_release);
        return true;
    };
    TaskTeam& team = sceneTeam(threads);
    // Starts one task per part; a task may find every part claimed and do nothing.
    team.start(count, [&](std::size_t) { buildNext(); });
    // However this ends, no helper may still be building when the parts go. The tasks keep
    // their exceptions for this thread to throw in order, and a destructor must not throw.
    struct Finish
    {
        TaskTeam& team;
        std::atomic<bool>& abandoned;
        // Runs on a normal end and on any throw, from rethrow or from the callback, so helpers
        // stop claiming parts.
        ~Finish()
        {
            abandoned.store(true, std::memory_order_release);
            team.abandon();
        }
    } finish{team, abandoned};
    for (std::size_t k = 0; k < count; ++k) {
        // While part k is pending, this thread builds another unclaimed part, or yields when none
        // is left.
        while (!built[k].load(std::memory_order_acquire))
            if (!buildNext())
                std::this_thread::yield();
        // Errors surface in part order, after every earlier part has been handed over.
        if (errors[k])
            std::rethrow_exception(errors[k]);
        hand(k);
    }
    // Runs before finish's destructor, when every part has been built and handed over.
    clear();
}
