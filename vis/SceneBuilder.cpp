#include "vis/SceneBuilder.h"

#include "vis/SceneRules.h"

#include <algorithm>
#include <cmath>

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

void unit3(const float v[3], double out[3])
{
    const double l = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
    for (int i = 0; i < 3; ++i)
        out[i] = l > 0.0 ? v[i] / l : 0.0;
}

double clamp01(double v)
{
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

// GL's conversion of a colour component to 8 bits: rounded half away from zero, as lround
// does, without the library call (the value is never negative here).
unsigned char toByte(double v)
{
    const double x = clamp01(v) * 255.0;
    int i = static_cast<int>(x);
    if (x - i >= 0.5)
        ++i;
    return static_cast<unsigned char>(i);
}

// The rotation of `degrees` about an axis (glRotate's matrix, row-major 3x3).
void rotationMatrix(double degrees, const double axis[3], double m[9])
{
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

void SceneBuilder::setLights(const LightSource& light0, const LightSource& light1)
{
    const LightSource* src[2] = {&light0, &light1};
    const Light before[2] = {lights[0], lights[1]};
    for (int i = 0; i < 2; ++i) {
        Light& l = lights[i];
        l.enabled = src[i]->enabled;
        for (int k = 0; k < 3; ++k) {
            l.ambient[k] = src[i]->ambient[k];
            l.diffuse[k] = src[i]->diffuse[k];
            l.specular[k] = src[i]->specular[k];
        }
        unit3(src[i]->position, l.direction);
        const float h[3] = {static_cast<float>(l.direction[0]), static_cast<float>(l.direction[1]),
                            static_cast<float>(l.direction[2] + 1.0)};
        unit3(h, l.half);
    }
    for (int i = 0; i < 2; ++i)
        if (!sameLight(before[i], lights[i]))
            forgetShading();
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

void SceneBuilder::forgetShading()
{
    sphereLight.clear();
    recentCount = 0;
    recentNext = 0;
}

void SceneBuilder::setRotation(const float m[16])
{
    bool changed = false;
    turned = false;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const double v = m[4 * c + r];
            if (rot[3 * r + c] != v)
                changed = true;
            rot[3 * r + c] = v;
            if (v != (r == c ? 1.0 : 0.0))
                turned = true;
        }
    if (changed)
        forgetShading();
}

void SceneBuilder::setPixelSize(double size)
{
    worldPerPixel = size > 0.0 && std::isfinite(size) ? size : 1.0;
}

void SceneBuilder::setViewBox(bool on, double minX, double minY, double maxX, double maxY)
{
    boxOn = on;
    box[0] = minX;
    box[1] = minY;
    box[2] = maxX;
    box[3] = maxY;
}

void SceneBuilder::setShapeScale(double factor, double pivotX, double pivotY)
{
    growth = factor > 0.0 && std::isfinite(factor) ? factor : 1.0;
    pivot[0] = pivotX;
    pivot[1] = pivotY;
}

Point3 SceneBuilder::placed(const Point3& p) const
{
    if (growth == 1.0)
        return p;
    return Point3{pivot[0] + growth * (p.x - pivot[0]), pivot[1] + growth * (p.y - pivot[1]), p.z};
}

bool SceneBuilder::ringCoversDisc(double radius, double width, double alpha) const
{
    return skipHidden && alpha >= 1.0 && 0.5 * width * worldPerPixel >= std::abs(radius);
}

void SceneBuilder::clear()
{
    pos.clear();
    col.clear();
}

bool SceneBuilder::outside(double x, double y, double reach) const
{
    // A turned view shows the plane at a slant: keep everything.
    if (!boxOn || turned)
        return false;
    return x + reach < box[0] || x - reach > box[2] || y + reach < box[1] || y - reach > box[3];
}

Point3 SceneBuilder::eyeNormal(const Point3& n) const
{
    return turned ? apply(rot, n.x, n.y, n.z) : n;
}

SceneBuilder::LightTerms SceneBuilder::lightTerms(const Point3& normal, double shininess) const
{
    const Point3 n = eyeNormal(normal);
    LightTerms t;
    for (int i = 0; i < 2; ++i) {
        const Light& l = lights[i];
        if (!l.enabled)
            continue;
        const double nl = n.x * l.direction[0] + n.y * l.direction[1] + n.z * l.direction[2];
        const double nh = n.x * l.half[0] + n.y * l.half[1] + n.z * l.half[2];
        t.nl[i] = nl;
        t.spec[i] = nl > 0.0 && nh > 0.0 ? std::pow(nh, shininess) : 0.0;
    }
    return t;
}

ColorRGBA SceneBuilder::applyLight(const ColorRGBA& colour, const LightTerms& t) const
{
    const double base[3] = {colour.r, colour.g, colour.b};
    double out[3];
    for (int k = 0; k < 3; ++k)
        out[k] = kModelAmbient * base[k];
    for (int i = 0; i < 2; ++i) {
        const Light& l = lights[i];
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

ColorRGBA SceneBuilder::shade(const ColorRGBA& colour, const Point3& normal, double shininess) const
{
    return applyLight(colour, lightTerms(normal, shininess));
}

void SceneBuilder::shadeInto(const ColorRGBA& colour, const Point3& normal, double shininess, unsigned char out[4])
{
    // Neighbouring triangles of a fan or tube share corners: the last few answers are kept.
    for (int i = 0; i < recentCount; ++i) {
        const Recent& r = recent[i];
        if (r.normal.x == normal.x && r.normal.y == normal.y && r.normal.z == normal.z &&
            r.shininess == shininess && r.colour.r == colour.r && r.colour.g == colour.g &&
            r.colour.b == colour.b && r.colour.a == colour.a) {
            std::copy(r.bytes, r.bytes + 4, out);
            return;
        }
    }
    toBytes(shade(colour, normal, shininess), out);
    Recent& r = recent[recentNext];
    recentNext = (recentNext + 1) % kRecent;
    recentCount = std::min(recentCount + 1, kRecent);
    r.normal = normal;
    r.shininess = shininess;
    r.colour = colour;
    std::copy(out, out + 4, r.bytes);
}

void SceneBuilder::toBytes(const ColorRGBA& c, unsigned char out[4])
{
    out[0] = toByte(c.r);
    out[1] = toByte(c.g);
    out[2] = toByte(c.b);
    out[3] = toByte(c.a);
}

void SceneBuilder::pushVertex(const Point3& p, const unsigned char c[4])
{
    pos.push_back(static_cast<float>(p.x));
    pos.push_back(static_cast<float>(p.y));
    pos.push_back(static_cast<float>(p.z));
    for (int k = 0; k < 4; ++k)
        col.push_back(c[k]);
}

void SceneBuilder::triangle(const Point3& a, const Point3& b, const Point3& c, const ColorRGBA& colour)
{
    placedTriangle(placed(a), placed(b), placed(c), colour);
}

void SceneBuilder::placedTriangle(const Point3& a, const Point3& b, const Point3& c, const ColorRGBA& colour)
{
    unsigned char bytes[4];
    toBytes(colour, bytes);
    pushVertex(a, bytes);
    pushVertex(b, bytes);
    pushVertex(c, bytes);
}

void SceneBuilder::litTriangle(const Point3 p[3], const Point3 n[3], const ColorRGBA& colour, double shininess)
{
    const Point3 q[3] = {placed(p[0]), placed(p[1]), placed(p[2])};
    placedLitTriangle(q, n, colour, shininess);
}

void SceneBuilder::placedLitTriangle(const Point3 p[3], const Point3 n[3], const ColorRGBA& colour,
                                     double shininess)
{
    for (int i = 0; i < 3; ++i) {
        unsigned char bytes[4];
        shadeInto(colour, n[i], shininess, bytes);
        pushVertex(p[i], bytes);
    }
}

bool SceneBuilder::facesViewer(const Point3 n[3]) const
{
    return eyeNormal(add(add(n[0], n[1]), n[2])).z >= 0.0;
}

void SceneBuilder::closedTriangle(const Point3 p[3], const Point3 n[3], const ColorRGBA& colour, double shininess)
{
    if (facesViewer(n))
        placedLitTriangle(p, n, colour, shininess);
}

const std::vector<Point3>& SceneBuilder::unitSphere(int slices, int stacks)
{
    std::vector<Point3>& grid = sphereCache[{slices, stacks}];
    if (grid.empty()) {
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

const SceneBuilder::SphereLight& SceneBuilder::sphereLighting(int slices, int stacks, double shininess)
{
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
            const int a = i * row + j, b = i * row + j + 1, c = (i + 1) * row + j + 1, d = (i + 1) * row + j;
            // The rows at the poles are fans: one of the two triangles has no area there.
            const int tris[2][3] = {{a, d, c}, {a, c, b}};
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

void SceneBuilder::sphere(const Point3& at, const ColorRGBA& colour, double radius, double shininess)
{
    const Point3 centre = placed(at);
    if (!(radius > 0.0) || outside(centre.x, centre.y, radius))
        return;
    const int slices = roundSegments(radius / worldPerPixel, 4, 50);
    const int stacks = slices >= 50 ? 50 : std::max(2, (slices + 1) / 2);
    // The faces turned to the viewer and their light depend only on the cut and the shininess.
    const SphereLight& lit = sphereLighting(slices, stacks, shininess);
    pos.reserve(pos.size() + 3 * lit.corners.size());
    col.reserve(col.size() + 4 * lit.corners.size());
    for (size_t k = 0; k < lit.corners.size(); ++k) {
        unsigned char bytes[4];
        toBytes(applyLight(colour, lit.terms[k]), bytes);
        pushVertex(add(centre, scale(lit.corners[k], radius)), bytes);
    }
}

void SceneBuilder::cylinder(const Point3& from, const Point3& to, const ColorRGBA& colour, double radius,
                            double shininess)
{
    const Point3 a = placed(from), b = placed(to);
    const CylinderTurn turn = cylinderTurn(a, b);
    if (!turn.valid || !(radius > 0.0))
        return;
    if (outside(0.5 * (a.x + b.x), 0.5 * (a.y + b.y), 0.5 * turn.length + radius))
        return;
    if (radius < 0.5 * worldPerPixel && !turned) {
        // Thinner than a pixel: its outline seen from above, in the light of its top line.
        const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
        const double d2 = dx * dx + dy * dy + dz * dz;
        Point3 n{-dz * dx / d2, -dz * dy / d2, 1.0 - dz * dz / d2};
        const double nl = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        if (nl > 1e-9) {
            n = scale(n, 1.0 / nl);
            const ColorRGBA lit = shade(colour, n, shininess);
            const double l = std::hypot(dx, dy);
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
    const int slices = roundSegments(radius / worldPerPixel, 3, 50);
    const double L = turn.length;
    const Point3 up = apply(m, 0, 0, 1);
    const Point3 down = scale(up, -1.0);
    const Point3 top = add(a, scale(up, L));
    Point3 prevN, prevA, prevB;
    for (int j = 0; j <= slices; ++j) {
        const double t = 2.0 * M_PI * (j == slices ? 0 : j) / slices;
        const Point3 n = apply(m, std::cos(t), std::sin(t), 0.0);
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

void SceneBuilder::pipe(const Pipe& pipe, double x, double y, double angle, const ColorRGBA& colour,
                        double zOffset, double shininess)
{
    const auto& rings = pipe.getContours();
    const auto& normals = pipe.getNormals();
    if (rings.size() < 2 || normals.size() != rings.size())
        return;
    const double c = std::cos(angle), s = std::sin(angle);
    const auto& path = pipe.getPath();
    // The shape scale moves the origin and stretches the path; each ring keeps its size
    // around its path point.
    const Point3 origin = placed(Point3{x, y, 0.0});
    const bool grown = growth != 1.0 && path.size() == rings.size();
    auto place = [&](const Vector3& v, size_t ring) {
        double vx = v.x, vy = v.y;
        if (grown) {
            vx += (growth - 1.0) * path[ring].x;
            vy += (growth - 1.0) * path[ring].y;
        }
        return Point3{origin.x + c * vx - s * vy, origin.y + s * vx + c * vy, zOffset + v.z};
    };
    auto turnN = [&](const Vector3& v) { return Point3{c * v.x - s * v.y, s * v.x + c * v.y, v.z}; };

    // Reach of the tube from its origin, and its cross-section radius.
    double reach = 0.0, tube = 0.0;
    for (const Vector3& p : path)
        reach = std::max(reach, std::hypot(double(p.x), double(p.y)));
    for (const Vector3& p : pipe.getCrossSection())
        tube = std::max(tube, std::hypot(double(p.x), double(p.y)));
    if (outside(origin.x, origin.y, growth * reach + tube))
        return;

    // Around the tube: the fewest contour points that keep it round on screen; along it: rings
    // at least half a pixel apart (the first and last kept).
    const size_t ringSize = rings.front().size();
    if (ringSize < 2)
        return;
    const int segments = static_cast<int>(ringSize) - 1;
    const int wanted = roundSegments(tube / worldPerPixel, 3, segments);
    int stride = std::max(1, segments / std::max(1, wanted));
    while (stride > 1 && segments % stride != 0)
        --stride;
    std::vector<size_t> keep{0};
    const double minStep = 0.5 * worldPerPixel / growth;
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
        const size_t count = std::min({r0.size(), r1.size(), n0.size(), n1.size()});
        for (size_t j = 0; j + static_cast<size_t>(stride) < count; j += static_cast<size_t>(stride)) {
            const size_t jn = j + static_cast<size_t>(stride);
            const Point3 p[4] = {place(r1[j], keep[k + 1]), place(r0[j], keep[k]), place(r1[jn], keep[k + 1]),
                                 place(r0[jn], keep[k])};
            const Point3 n[4] = {turnN(n1[j]), turnN(n0[j]), turnN(n1[jn]), turnN(n0[jn])};
            const Point3 t1[3] = {p[0], p[1], p[2]};
            const Point3 tn1[3] = {n[0], n[1], n[2]};
            closedTriangle(t1, tn1, colour, shininess);
            const Point3 t2[3] = {p[2], p[1], p[3]};
            const Point3 tn2[3] = {n[2], n[1], n[3]};
            closedTriangle(t2, tn2, colour, shininess);
        }
    }
}

void SceneBuilder::disc(const Point3& at, double radius, const ColorRGBA& colour)
{
    const Point3 centre = placed(at);
    if (outside(centre.x, centre.y, std::abs(radius)))
        return;
    const int n = roundSegments(std::abs(radius) / worldPerPixel, 6, 50);
    const Point3 mid{centre.x, centre.y, 0.0};
    Point3 prev{centre.x + radius, centre.y, centre.z};
    for (int i = 1; i <= n; ++i) {
        const double t = 2.0 * M_PI * (i == n ? 0 : i) / n;
        const Point3 p{centre.x + radius * std::cos(t), centre.y + radius * std::sin(t), centre.z};
        placedTriangle(mid, prev, p, colour);
        prev = p;
    }
}

void SceneBuilder::circleOutline(const Point3& at, double radius, const ColorRGBA& colour, double width)
{
    const Point3 centre = placed(at);
    const double reach = std::abs(radius) + width * worldPerPixel;
    if (outside(centre.x, centre.y, reach))
        return;
    if (0.5 * width * worldPerPixel >= std::abs(radius)) {
        // The ring closes over its centre: it is a disc.
        const double outer = std::abs(radius) + 0.5 * width * worldPerPixel;
        const int n = roundSegments(outer / worldPerPixel, 6, 50);
        Point3 prev{centre.x + outer, centre.y, centre.z};
        for (int i = 1; i <= n; ++i) {
            const double t = 2.0 * M_PI * (i == n ? 0 : i) / n;
            const Point3 p{centre.x + outer * std::cos(t), centre.y + outer * std::sin(t), centre.z};
            placedTriangle(centre, prev, p, colour);
            prev = p;
        }
        return;
    }
    const int n = roundSegments(std::abs(radius) / worldPerPixel, 4, 50);
    std::vector<Point3> points;
    points.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = 2.0 * M_PI * i / n;
        points.push_back(Point3{centre.x + radius * std::cos(t), centre.y + radius * std::sin(t), centre.z});
    }
    for (int i = 0; i < n; ++i)
        placedLine(points[size_t(i)], points[size_t((i + 1) % n)], colour, width);
}

void SceneBuilder::line(const Point3& a, const Point3& b, const ColorRGBA& colour, double width)
{
    placedLine(placed(a), placed(b), colour, width);
}

void SceneBuilder::placedLine(const Point3& a, const Point3& b, const ColorRGBA& colour, double width)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double l = std::hypot(dx, dy);
    if (!(l > 0.0) || !std::isfinite(l))
        return;
    const double half = 0.5 * std::max(width, 1.0) * worldPerPixel;
    if (outside(0.5 * (a.x + b.x), 0.5 * (a.y + b.y), 0.5 * l + half))
        return;
    const double px = -dy / l * half, py = dx / l * half;
    const Point3 a0{a.x + px, a.y + py, a.z}, a1{a.x - px, a.y - py, a.z};
    const Point3 b0{b.x + px, b.y + py, b.z}, b1{b.x - px, b.y - py, b.z};
    placedTriangle(a0, a1, b1, colour);
    placedTriangle(a0, b1, b0, colour);
}

void SceneBuilder::polyline(const std::vector<Point3>& points, bool closed, const ColorRGBA& colour, double width)
{
    for (size_t i = 0; i + 1 < points.size(); ++i)
        line(points[i], points[i + 1], colour, width);
    if (closed && points.size() > 2)
        line(points.back(), points.front(), colour, width);
}

std::vector<Point3> SceneBuilder::onScreenPoints(const std::vector<Point3>& points) const
{
    if (points.size() < 3)
        return points;
    const double step = 0.5 * worldPerPixel / growth;
    std::vector<Point3> out{points.front()};
    for (size_t i = 1; i + 1 < points.size(); ++i)
        if (std::abs(points[i].x - out.back().x) >= step || std::abs(points[i].y - out.back().y) >= step)
            out.push_back(points[i]);
    out.push_back(points.back());
    return out;
}

void SceneBuilder::quad(double cx, double cy, double h, const ColorRGBA& colour)
{
    const Point3 centre = placed(Point3{cx, cy, 0});
    const double x = centre.x, y = centre.y;
    if (outside(x, y, std::abs(h) * 1.5))
        return;
    const Point3 a{x - h, y - h, 0}, b{x + h, y - h, 0}, c{x + h, y + h, 0}, d{x - h, y + h, 0};
    placedTriangle(a, b, c, colour);
    placedTriangle(a, c, d, colour);
}
