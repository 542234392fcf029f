/*
 * Turns a range of Shapes into flat triangle lists: three floats per vertex go into the positions
 * and four colour bytes per vertex into the colours. build stores the frame and outputs, then
 * dispatches each shape that is not hidden by its kind. Lit kinds get per-vertex colours on the
 * CPU from two lights, a global ambient of 0.2, diffuse and specular terms. Several caches live
 * across calls: unit circles per segment count, unit-sphere grids, sphere lighting per cut and
 * shininess (dropped when the frame's lighting changes) and a small ring of recent shading
 * answers. Faces of closed solids that turn away from the viewer are dropped.
 */
#include "vis/SceneShapes.h"

using namespace scene;

namespace {

// GL's default scene ambient.
constexpr double kModelAmbient = 0.2;

Point3 add(const Point3& a, const Point3& b)
{
    return Point3{a.x + b.x, a.y + b.y, a.z + b.z};
}

Point3 scale(const Point3& a, double s)
{
    return Point3{a.x * s, a.y * s, a.z * s};
}

// The rotation of `degrees` about an axis (glRotate's matrix, row-major 3x3).
void rotationMatrix(double degrees, const double axis[3], double m[9])
{
    // An axis of zero or NaN length gives the identity.
    double x = axis[0], y = axis[1], z = axis[2];
    const double l = std::sqrt(x * x + y * y + z * z);
    if (!(l > 0.0)) {
        const double id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::copy(id, id + 9, m);
        return;
    }
    x /= l;
    y /= l;
    z /= l;
    // For 90 degrees about z, c = 0, s = 1 and t = 1, which gives the rows (0,-1,0), (1,0,0),
    // (0,0,1); apply then maps (1,0,0) to (0,1,0).
    const double a = degrees * M_PI / 180.0;
    const double c = std::cos(a), s = std::sin(a), t = 1.0 - c;
    const double r[9] = {t * x * x + c,     t * x * y - s * z, t * x * z + s * y,
                         t * x * y + s * z, t * y * y + c,     t * y * z - s * x,
                         t * x * z - s * y, t * y * z + s * x, t * z * z + c};
    std::copy(r, r + 9, m);
}

Point3 apply(const double m[9], double x, double y, double z)
{
    return Point3{m[0] * x + m[1] * y + m[2] * z, m[3] * x + m[4] * y + m[5] * z, m[6] * x + m[7] * y + m[8] * z};
}

} // namespace

void SceneBuilder::Maker::build(const Frame& frame, const ShapeList& shapes, std::size_t from, std::size_t to,
                                const Point3* normalList, std::vector<float>& positions,
                                std::vector<unsigned char>& colours)
{
    // The helpers reach the frame and outputs through these pointers, so they hold only during
    // this call.
    f = &frame;
    pos = &positions;
    col = &colours;
    // Cached sphere lighting and recent shading answers were computed under the old lights, so
    // they are dropped when the lighting changes.
    if (lighting != frame.lighting) {
        sphereLight.clear();
        recentCount = 0;
        recentNext = 0;
        lighting = frame.lighting;
    }
    for (std::size_t i = from; i < to; ++i)
        if (!shapes[i].hidden)
            shapeOf(shapes[i], normalList);
}

void SceneBuilder::Maker::shapeOf(const Shape& s, const Point3* normalList)
{
    switch (s.kind) {
    case Shape::Triangle:
        placedTriangle(s.p[0], s.p[1], s.p[2], s.colour);
        break;
    case Shape::LitTriangle:
        // The three corner normals start at index s.normal of normalList.
        placedLitTriangle(s.p, normalList + s.normal, s.colour, s.shininess);
        break;
    case Shape::Fan:
    case Shape::LitFan:
        fan(s);
        break;
    case Shape::Sphere:
        sphere(s);
        break;
    case Shape::Cylinder:
        cylinder(s.p[0], s.p[1], s.colour, s.size, s.shininess);
        break;
    case Shape::Tubes:
        tubes(s);
        break;
    case Shape::Pipe:
        pipe(s);
        break;
    case Shape::Disc:
        disc(s);
        break;
    case Shape::Circle:
        circleOutline(s);
        break;
    case Shape::Line:
        placedLine(s.p[0], s.p[1], s.colour, s.width);
        break;
    case Shape::Quad:
        quad(s);
        break;
    }
}

bool SceneBuilder::Maker::outside(double x, double y, double reach) const
{
    // A turned view shows the plane at a slant: keep everything.
    if (!f->boxOn || f->turned)
        return false;
    // True when the square of half-size reach around (x, y) misses the box. With box (0,0,10,10),
    // x = 12 and reach = 1.5, 12 - 1.5 = 10.5 > 10, so it is outside.
    return x + reach < f->box[0] || x - reach > f->box[2] || y + reach < f->box[1] || y - reach > f->box[3];
}

Point3 SceneBuilder::Maker::eyeNormal(const Point3& n) const
{
    // A turned view rotates normals into eye space by f->rot; otherwise they are used as given.
    return f->turned ? apply(f->rot, n.x, n.y, n.z) : n;
}

SceneBuilder::Maker::LightTerms SceneBuilder::Maker::lightTerms(const Point3& normal, double shininess) const
{
    const Point3 n = eyeNormal(normal);
    LightTerms t;
    for (int i = 0; i < 2; ++i) {
        const Light& l = f->lights[i];
        if (!l.enabled)
            continue;
        const double nl = n.x * l.direction[0] + n.y * l.direction[1] + n.z * l.direction[2];
        const double nh = n.x * l.half[0] + n.y * l.half[1] + n.z * l.half[2];
        t.nl[i] = nl;
        // Specular counts only when the light reaches the front (nl > 0) and the half vector lies
        // on the same side. It is then nh raised to the shininess.
        t.spec[i] = nl > 0.0 && nh > 0.0 ? std::pow(nh, shininess) : 0.0;
    }
    return t;
}

ColorRGBA SceneBuilder::Maker::applyLight(const ColorRGBA& colour, const LightTerms& t) const
{
    const double base[3] = {colour.r, colour.g, colour.b};
    double out[3];
    // Each enabled light adds its ambient times the colour and, if lit from the front, diffuse
    // times nl times the colour plus an untinted specular. For base r = 0.5, a light with ambient
    // 0, diffuse 1, nl = 0.8 and no specular: 0.1 + 0.4 = 0.5. Channels are clamped to 0..1 and
    // alpha is kept.
    for (int k = 0; k < 3; ++k)
        out[k] = kModelAmbient * base[k];
    for (int i = 0; i < 2; ++i) {
        const Light& l = f->lights[i];
        if (!l.enabled)
            continue;
        for (int k = 0; k < 3; ++k) {
            out[k] += l.ambient[k] * base[k];
            if (t.nl[i] > 0.0)
                out[k] += t.nl[i] * l.diffuse[k] * base[k] + t.spec[i] * l.specular[k];
        }
    }
    return ColorRGBA{clamp01(out[0]), clamp01(out[1]), clamp01(out[2]), colour.a};
}

ColorRGBA SceneBuilder::Maker::shade(const ColorRGBA& colour, const Point3& normal, double shininess) const
{
    return applyLight(colour, lightTerms(normal, shininess));
}

void SceneBuilder::Maker::shadeInto(const ColorRGBA& colour, const Point3& normal, double shininess,
                                    unsigned char out[4])
{
    // Neighbouring triangles of a fan or tube share corners: the last few answers are kept.
    for (int i = 0; i < recentCount; ++i) {
        const Recent& r = recent[i];
        // A hit needs exact equality of the normal, shininess and colour, so only corners that are
        // truly shared reuse an answer.
        if (r.normal.x == normal.x && r.normal.y == normal.y && r.normal.z == normal.z &&
            r.shininess == shininess && r.colour.r == colour.r && r.colour.g == colour.g &&
            r.colour.b == colour.b && r.colour.a == colour.a) {
            std::copy(r.bytes, r.bytes + 4, out);
            return;
        }
    }
    toBytes(shade(colour, normal, shininess), out);
    // New answers overwrite the ring slot at recentNext, the oldest once kRecent are held; the
    // count stops at kRecent.
    Recent& r = recent[recentNext];
    recentNext = (recentNext + 1) % kRecent;
    recentCount = std::min(recentCount + 1, kRecent);
    r.normal = normal;
    r.shininess = shininess;
    r.colour = colour;
    std::copy(out, out + 4, r.bytes);
}

void SceneBuilder::Maker::toBytes(const ColorRGBA& c, unsigned char out[4])
{
    out[0] = toByte(c.r);
    out[1] = toByte(c.g);
    out[2] = toByte(c.b);
    out[3] = toByte(c.a);
}

void SceneBuilder::Maker::pushVertex(const Point3& p, const unsigned char c[4])
{
    // Each vertex appends 3 floats and 4 bytes, so the two outputs stay in step vertex for vertex.
    pos->push_back(static_cast<float>(p.x));
    pos->push_back(static_cast<float>(p.y));
    pos->push_back(static_cast<float>(p.z));
    col->insert(col->end(), c, c + 4);
}

void SceneBuilder::Maker::placedTriangle(const Point3& a, const Point3& b, const Point3& c, const ColorRGBA& colour)
{
    unsigned char bytes[4];
    toBytes(colour, bytes);
    pushVertex(a, bytes);
    pushVertex(b, bytes);
    pushVertex(c, bytes);
}

void SceneBuilder::Maker::placedLitTriangle(const Point3 p[3], const Point3 n[3], const ColorRGBA& colour,
                                            double shininess)
{
    for (int i = 0; i < 3; ++i) {
        unsigned char bytes[4];
        shadeInto(colour, n[i], shininess, bytes);
        pushVertex(p[i], bytes);
    }
}

bool SceneBuilder::Maker::facesViewer(const Point3 n[3]) const
{
    // The sum of the corner normals stands for the face direction; an eye-space z of 0 or more
    // faces the viewer, so edge-on faces are kept.
    return eyeNormal(add(add(n[0], n[1]), n[2])).z >= 0.0;
}

void SceneBuilder::Maker::closedTriangle(const Point3 p[3], const Point3 n[3], const ColorRGBA& colour,
                                         double shininess)
{
    if (facesViewer(n))
        placedLitTriangle(p, n, colour, shininess);
}

const SceneBuilder::Maker::Circle& SceneBuilder::Maker::circle(int n)
{
    // Built once per n: n + 1 points, the last made from angle 0, so the closing point equals the
    // first bit for bit.
    Circle& c = circles[n];
    if (c.c.empty())
        for (int j = 0; j <= n; ++j) {
            const double t = 2.0 * M_PI * (j == n ? 0 : j) / n;
            c.c.push_back(std::cos(t));
            c.s.push_back(std::sin(t));
        }
    return c;
}

void SceneBuilder::Maker::fan(const Shape& s)
{
    const std::vector<Point3> points =
        onScreen(*static_cast<const std::vector<Point3>*>(s.source), f->worldPerPixel, s.growth);
    const Point3& o = s.p[0];
    const Point3 up{0.0, 0.0, 1.0};
    // Each triangle joins the apex o to two consecutive points.
    for (size_t j = 0; j + 1 < points.size(); ++j) {
        const Point3 p[3] = {o, flat(points[j]), flat(points[j + 1])};
        const Point3 q[3] = {placedBy(p[0], s.growth, s.pivot), placedBy(p[1], s.growth, s.pivot),
                             placedBy(p[2], s.growth, s.pivot)};
        if (s.kind == Shape::LitFan) {
            // In the lit fan, the apex normal points up and each rim normal points horizontally
            // from the apex, made unit length unless it is zero. The normals come from the
            // unplaced points.
            Point3 n[3] = {up, Point3{p[1].x - o.x, p[1].y - o.y, 0.0}, Point3{p[2].x - o.x, p[2].y - o.y, 0.0}};
            for (int k = 1; k < 3; ++k) {
                const double l = std::sqrt(n[k].x * n[k].x + n[k].y * n[k].y + n[k].z * n[k].z);
                if (l > 0.0)
                    n[k] = Point3{n[k].x / l, n[k].y / l, 0.0};
            }
            placedLitTriangle(q, n, s.colour, s.shininess);
        } else {
            placedTriangle(q[0], q[1], q[2], s.colour);
        }
    }
}

const std::vector<Point3>& SceneBuilder::Maker::unitSphere(int slices, int stacks)
{
    std::vector<Point3>& grid = sphereCache[{slices, stacks}];
    if (grid.empty()) {
        // A grid of stacks + 1 rows (phi from 0 at z = +1 to pi) by slices + 1 columns; the last
        // column repeats the first exactly.
        grid.reserve(static_cast<size_t>((stacks + 1) * (slices + 1)));
        for (int i = 0; i <= stacks; ++i) {
            const double phi = M_PI * i / stacks;
            for (int j = 0; j <= slices; ++j) {
                const double theta = 2.0 * M_PI * (j == slices ? 0 : j) / slices;
                grid.push_back(
                    Point3{std::sin(phi) * std::cos(theta), std::sin(phi) * std::sin(theta), std::cos(phi)});
            }
        }
    }
    return grid;
}

const SceneBuilder::Maker::SphereLight& SceneBuilder::Maker::sphereLighting(int slices, int stacks, double shininess)
{
    // Shininess is part of the key because the specular term depends on it.
    SphereLight& lit = sphereLight[{slices, stacks, shininess}];
    if (!lit.corners.empty())
        return lit;
    const std::vector<Point3>& g = unitSphere(slices, stacks);
    std::vector<LightTerms> terms;
    terms.reserve(g.size());
    for (const Point3& n : g)
        terms.push_back(lightTerms(n, shininess));
    const int row = slices + 1;
    for (int i = 0; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            // These are the corners of one grid quad. With slices = 8, row = 9, and at i = 0, j =
            // 0 they are a = 0, b = 1, c = 10, d = 9.
            const int a = i * row + j, b = i * row + j + 1, c = (i + 1) * row + j + 1, d = (i + 1) * row + j;
            // The rows at the poles are fans: one of the two triangles has no area there.
            const int tris[2][3] = {{a, d, c}, {a, c, b}};
            // At i = 0, a and b are both the north pole, so {a, c, b} has no area; at the last
            // stack, d and c are both the south pole, so {a, d, c} has none.
            const bool wanted[2] = {i + 1 < stacks, i > 0};
            for (int t = 0; t < 2; ++t) {
                if (!wanted[t])
                    continue;
                const Point3 n[3] = {g[static_cast<size_t>(tris[t][0])], g[static_cast<size_t>(tris[t][1])],
                                     g[static_cast<size_t>(tris[t][2])]};
                if (!facesViewer(n))
                    continue;
                for (int k = 0; k < 3; ++k) {
                    lit.corners.push_back(n[k]);
                    lit.terms.push_back(terms[static_cast<size_t>(tris[t][k])]);
                }
            }
        }
    return lit;
}

void SceneBuilder::Maker::sphere(const Shape& s)
{
    const Point3& centre = s.p[0];
    const double radius = s.size;
    const int slices = sphereSlices(radius, f->worldPerPixel);
    const int stacks = sphereStacks(slices);
    // The faces turned to the viewer and their light depend only on the cut and the shininess.
    const SphereLight& lit = sphereLighting(slices, stacks, s.shininess);
    // Per sphere, only the colour and the scaling and moving of the cached corners remain to do.
    for (size_t k = 0; k < lit.corners.size(); ++k) {
        unsigned char bytes[4];
        toBytes(applyLight(s.colour, lit.terms[k]), bytes);
        pushVertex(add(centre, scale(lit.corners[k], radius)), bytes);
    }
}

void SceneBuilder::Maker::cylinder(const Point3& a, const Point3& b, const ColorRGBA& colour, double radius,
                                   double shininess)
{
    const CylinderTurn turn = cylinderTurn(a, b);
    if (!turn.valid || !(radius > 0.0))
        return;
    // The cull uses the midpoint, with half the length plus the radius as reach.
    if (outside(0.5 * (a.x + b.x), 0.5 * (a.y + b.y), 0.5 * turn.length + radius))
        return;
    if (radius < 0.5 * f->worldPerPixel && !f->turned) {
        // Thinner than a pixel: its outline seen from above, in the light of its top line.
        const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
        const double d2 = dx * dx + dy * dy + dz * dz;
        // n is the z axis minus its component along the axis d. A horizontal cylinder gives
        // (0,0,1); a vertical one gives a zero vector, fails the 1e-9 test and is built in full
        // below.
        Point3 n{-dz * dx / d2, -dz * dy / d2, 1.0 - dz * dz / d2};
        const double nl = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        if (nl > 1e-9) {
            n = scale(n, 1.0 / nl);
            const ColorRGBA lit = shade(colour, n, shininess);
            const double l = std::hypot(dx, dy);
            // The outline is a strip of half-width radius, perpendicular to the axis in the xy
            // plane.
            const double px = l > 0.0 ? -dy / l * radius : radius, py = l > 0.0 ? dx / l * radius : 0.0;
            const Point3 a0{a.x + px, a.y + py, a.z}, a1{a.x - px, a.y - py, a.z};
            const Point3 b0{b.x + px, b.y + py, b.z}, b1{b.x - px, b.y - py, b.z};
            placedTriangle(a0, a1, b1, lit);
            placedTriangle(a0, b1, b0, lit);
            return;
        }
    }
    double m[9];
    rotationMatrix(turn.angle, turn.axis, m);
    // There are 3 to 50 slices, chosen by the radius in pixels.
    const int slices = roundSegments(radius / f->worldPerPixel, 3, 50);
    const Circle& around = circle(slices);
    const double L = turn.length;
    const Point3 up = apply(m, 0, 0, 1);
    const Point3 down = scale(up, -1.0);
    const Point3 top = add(a, scale(up, L));
    Point3 prevN, prevA, prevB;
    // The first pass only records the previous rim points. Each later step emits the side quad as
    // two triangles, one bottom-cap triangle from a facing down and one top-cap triangle from top
    // facing up, each dropped if it faces away.
    for (int j = 0; j <= slices; ++j) {
        const Point3 n = apply(m, around.c[size_t(j)], around.s[size_t(j)], 0.0);
        const Point3 pa = add(a, scale(n, radius));
        const Point3 pb = add(pa, scale(up, L));
        if (j > 0) {
            const Point3 s1[3] = {prevA, pa, pb};
            const Point3 sn1[3] = {prevN, n, n};
            closedTriangle(s1, sn1, colour, shininess);
            const Point3 s2[3] = {prevA, pb, prevB};
            const Point3 sn2[3] = {prevN, n, prevN};
            closedTriangle(s2, sn2, colour, shininess);
            const Point3 c1[3] = {a, pa, prevA};
            const Point3 cn1[3] = {down, down, down};
            closedTriangle(c1, cn1, colour, shininess);
            const Point3 c2[3] = {top, prevB, pb};
            const Point3 cn2[3] = {up, up, up};
            closedTriangle(c2, cn2, colour, shininess);
        }
        prevN = n;
        prevA = pa;
        prevB = pb;
    }
}

void SceneBuilder::Maker::tubes(const Shape& s)
{
    const std::vector<Point3> p =
        onScreen(*static_cast<const std::vector<Point3>*>(s.source), f->worldPerPixel, s.growth);
    // Consecutive points are joined by cylinders of radius s.size, each at height s.width, placed
    // through growth and pivot.
    for (size_t i = 0; i + 1 < p.size(); ++i)
        cylinder(placedBy(Point3{p[i].x, p[i].y, s.width}, s.growth, s.pivot),
                 placedBy(Point3{p[i + 1].x, p[i + 1].y, s.width}, s.growth, s.pivot), s.colour, s.size, s.shininess);
}

void SceneBuilder::Maker::pipe(const Shape& s)
{
    const ::Pipe& pipe = *static_cast<const ::Pipe*>(s.source);
    const auto& rings = pipe.getContours();
    const auto& normals = pipe.getNormals();
    // Ring points and normals are turned about z by the angle s.width, then moved to the origin
    // and raised by s.z.
    const double c = std::cos(s.width), sn = std::sin(s.width);
    const auto& path = pipe.getPath();
    // The shape scale moves the origin and stretches the path; each ring keeps its size
    // around its path point.
    const Point3 origin = s.p[0];
    const double growth = s.growth;
    const double zOffset = s.z;
    // Growth stretches the tube only when each ring has its path point. Ring i then moves by
    // (growth - 1) times path[i] before turning, so its size stays. With growth 2 and path point
    // (3,0), that ring shifts by (3,0).
    const bool grown = growth != 1.0 && path.size() == rings.size();
    auto place = [&](const Vector3& v, size_t ring) {
        double vx = v.x, vy = v.y;
        if (grown) {
            vx += (growth - 1.0) * path[ring].x;
            vy += (growth - 1.0) * path[ring].y;
        }
        return Point3{origin.x + c * vx - sn * vy, origin.y + sn * vx + c * vy, zOffset + v.z};
    };
    // Normals are only turned, never moved.
    auto turnN = [&](const Vector3& v) { return Point3{c * v.x - sn * v.y, sn * v.x + c * v.y, v.z}; };

    // Around the tube: the fewest contour points that keep it round on screen; along it: rings
    // at least half a pixel apart (the first and last kept).
    const size_t ringSize = rings.front().size();
    if (ringSize < 2)
        return;
    const int segments = static_cast<int>(ringSize) - 1;
    const int wanted = roundSegments(s.tube / f->worldPerPixel, 3, segments);
    // The stride is lowered until it divides the segments, so steps end on the last contour point.
    // With 24 segments and 7 wanted, the stride is 3; with 20 segments and 6 wanted, 3 fails and 2
    // is used.
    int stride = std::max(1, segments / std::max(1, wanted));
    while (stride > 1 && segments % stride != 0)
        --stride;
    std::vector<size_t> keep{0};
    // The path is stretched by growth, so half a pixel is divided by it to get path units. The
    // last ring is always kept, and every ring is kept when path and rings differ in count.
    const double minStep = 0.5 * f->worldPerPixel / growth;
    for (size_t i = 1; i < rings.size(); ++i) {
        const bool last = i + 1 == rings.size();
        if (last || i >= path.size() || path.size() != rings.size()) {
            keep.push_back(i);
            continue;
        }
        const Vector3& p = path[i];
        const Vector3& q = path[keep.back()];
        if (std::hypot(double(p.x - q.x), double(p.y - q.y)) >= minStep)
            keep.push_back(i);
    }
    for (size_t k = 0; k + 1 < keep.size(); ++k) {
        const auto& r0 = rings[keep[k]];
        const auto& r1 = rings[keep[k + 1]];
        const auto& n0 = normals[keep[k]];
        const auto& n1 = normals[keep[k + 1]];
        // The shortest of the four lists bounds j, so no index runs past any of them.
        const size_t count = std::min({r0.size(), r1.size(), n0.size(), n1.size()});
        for (size_t j = 0; j + static_cast<size_t>(stride) < count; j += static_cast<size_t>(stride)) {
            const size_t jn = j + static_cast<size_t>(stride);
            const Point3 p[4] = {place(r1[j], keep[k + 1]), place(r0[j], keep[k]), place(r1[jn], keep[k + 1]),
                                 place(r0[jn], keep[k])};
            const Point3 n[4] = {turnN(n1[j]), turnN(n0[j]), turnN(n1[jn]), turnN(n0[jn])};
            const Point3 t1[3] = {p[0], p[1], p[2]};
            const Point3 tn1[3] = {n[0], n[1], n[2]};
            closedTriangle(t1, tn1, s.colour, s.shininess);
            const Point3 t2[3] = {p[2], p[1], p[3]};
            const Point3 tn2[3] = {n[2], n[1], n[3]};
            closedTriangle(t2, tn2, s.colour, s.shininess);
        }
    }
}

void SceneBuilder::Maker::circleFan(const Point3& apex, const Point3& centre, double radius, const ColorRGBA& colour)
{
    // There are 6 to 50 segments. Starting at angle 0 and ending at point n, which is angle 0
    // again, closes the fan exactly.
    const int n = roundSegments(std::abs(radius) / f->worldPerPixel, 6, 50);
    const Circle& around = circle(n);
    Point3 prev{centre.x + radius, centre.y, centre.z};
    for (int i = 1; i <= n; ++i) {
        const Point3 p{centre.x + radius * around.c[size_t(i)], centre.y + radius * around.s[size_t(i)], centre.z};
        placedTriangle(apex, prev, p, colour);
        prev = p;
    }
}

void SceneBuilder::Maker::disc(const Shape& s)
{
    const Point3& centre = s.p[0];
    // The apex sits at z = 0 under the centre, while the rim lies at the centre's height.
    circleFan(Point3{centre.x, centre.y, 0.0}, centre, s.size, s.colour);
}

void SceneBuilder::Maker::circleOutline(const Shape& s)
{
    const Point3& centre = s.p[0];
    const double radius = s.size, width = s.width;
    // The stroke is width pixels wide. With radius 1, 0.5 world units per pixel and width 4, the
    // half stroke is 1, which is not less than the radius, so a disc of radius 2 is drawn.
    if (0.5 * width * f->worldPerPixel >= std::abs(radius)) {
        // The ring closes over its centre: it is a disc.
        circleFan(centre, centre, std::abs(radius) + 0.5 * width * f->worldPerPixel, s.colour);
        return;
    }
    const int n = roundSegments(std::abs(radius) / f->worldPerPixel, 4, 50);
    const Circle& around = circle(n);
    Point3 points[51];
    for (int i = 0; i < n; ++i)
        points[i] = Point3{centre.x + radius * around.c[size_t(i)], centre.y + radius * around.s[size_t(i)], centre.z};
    for (int i = 0; i < n; ++i)
        placedLine(points[i], points[(i + 1) % n], s.colour, width);
}

void SceneBuilder::Maker::placedLine(const Point3& a, const Point3& b, const ColorRGBA& colour, double width)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double l = std::hypot(dx, dy);
    // Zero-length and non-finite segments give no quad.
    if (!(l > 0.0) || !std::isfinite(l))
        return;
    // The width is at least one pixel; half of it in world units offsets both ends perpendicular
    // to the segment. For 3 pixels at 0.01 world units per pixel, half is 0.015.
    const double half = 0.5 * std::max(width, 1.0) * f->worldPerPixel;
    if (outside(0.5 * (a.x + b.x), 0.5 * (a.y + b.y), 0.5 * l + half))
        return;
    const double px = -dy / l * half, py = dx / l * half;
    const Point3 a0{a.x + px, a.y + py, a.z}, a1{a.x - px, a.y - py, a.z};
    const Point3 b0{b.x + px, b.y + py, b.z}, b1{b.x - px, b.y - py, b.z};
    placedTriangle(a0, a1, b1, colour);
    placedTriangle(a0, b1, b0, colour);
}

void SceneBuilder::Maker::quad(const Shape& s)
{
    const double x = s.p[0].x, y = s.p[0].y, h = s.size;
    // An axis-aligned square of half-size s.size at z = 0 around p[0], made of two triangles.
    const Point3 a{x - h, y - h, 0}, b{x + h, y - h, 0}, c{x + h, y + h, 0}, d{x - h, y + h, 0};
    placedTriangle(a, b, c, s.colour);
    placedTriangle(a, c, d, s.colour);
}

