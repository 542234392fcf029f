#pragma once
// What the scene builder and its makers share: a maker builds recorded shapes into triangles,
// and the helpers both use to place and cut them the same way. Plain code: no GL.

#include "vis/SceneBuilder.h"
#include "vis/SceneRules.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

namespace scene {

inline Point3 flat(const Point3& p)
{
    return Point3{p.x, p.y, 0.0};
}

inline double clamp01(double v)
{
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

// GL's conversion of a colour component to 8 bits: rounded half away from zero, as lround
// does, without the library call (the value is never negative here).
inline unsigned char toByte(double v)
{
    const double x = clamp01(v) * 255.0;
    int i = static_cast<int>(x);
    if (x - i >= 0.5)
        ++i;
    return static_cast<unsigned char>(i);
}

// Where a shape scale of `growth` about the pivot puts a point.
inline Point3 placedBy(const Point3& p, double growth, const double pivot[2])
{
    if (growth == 1.0)
        return p;
    return Point3{pivot[0] + growth * (p.x - pivot[0]), pivot[1] + growth * (p.y - pivot[1]), p.z};
}

// The first and last points of a polyline and those at least half a pixel (in x or y) from the
// point kept before, at a shape scale of `growth`.
inline std::vector<Point3> onScreen(const std::vector<Point3>& points, double worldPerPixel, double growth)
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

// How finely a sphere of the radius is cut: slices around, stacks from pole to pole.
inline int sphereSlices(double radius, double worldPerPixel)
{
    return roundSegments(radius / worldPerPixel, 4, 50);
}

inline int sphereStacks(int slices)
{
    return slices >= 50 ? 50 : std::max(2, (slices + 1) / 2);
}

} // namespace scene

// Building recorded shapes into triangles. A maker keeps what it learnt of shading and cut
// shapes from shape to shape; none of it changes what a shape gives.

class SceneBuilder::Maker
{
public:
    void build(const Frame& frame, const ShapeList& shapes, std::size_t from, std::size_t to,
               const Point3* normalList, std::vector<float>& positions, std::vector<unsigned char>& colours);
    ColorRGBA shade(const ColorRGBA& colour, const Point3& normal, double shininess) const;

private:
    struct LightTerms
    {
        double nl[2] = {0.0, 0.0};
        double spec[2] = {0.0, 0.0};
    };
    // The faces of a cut sphere turned to the viewer (unit corners, three per face) with the
    // light of each corner.
    struct SphereLight
    {
        std::vector<Point3> corners;
        std::vector<LightTerms> terms;
    };
    struct Recent
    {
        Point3 normal;
        double shininess = 0.0;
        ColorRGBA colour;
        unsigned char bytes[4] = {0, 0, 0, 0};
    };
    static constexpr int kRecent = 4;
    // cos and sin of 2 pi j / n for j = 0 .. n, the last equal to the first.
    struct Circle
    {
        std::vector<double> c, s;
    };

    void shapeOf(const Shape& s, const Point3* normalList);
    const std::vector<Point3>& unitSphere(int slices, int stacks);
    const SphereLight& sphereLighting(int slices, int stacks, double shininess);
    const Circle& circle(int n);
    LightTerms lightTerms(const Point3& normal, double shininess) const;
    ColorRGBA applyLight(const ColorRGBA& colour, const LightTerms& t) const;
    void shadeInto(const ColorRGBA& colour, const Point3& normal, double shininess, unsigned char out[4]);
    static void toBytes(const ColorRGBA& c, unsigned char out[4]);
    bool facesViewer(const Point3 n[3]) const;
    bool outside(double x, double y, double reach) const;
    Point3 eyeNormal(const Point3& n) const;
    void pushVertex(const Point3& p, const unsigned char c[4]);
    void closedTriangle(const Point3 p[3], const Point3 n[3], const ColorRGBA& colour, double shininess);
    void placedTriangle(const Point3& a, const Point3& b, const Point3& c, const ColorRGBA& colour);
    void placedLitTriangle(const Point3 p[3], const Point3 n[3], const ColorRGBA& colour, double shininess);
    void placedLine(const Point3& a, const Point3& b, const ColorRGBA& colour, double width);
    void fan(const Shape& s);
    void sphere(const Shape& s);
    void cylinder(const Point3& a, const Point3& b, const ColorRGBA& colour, double radius, double shininess);
    void tubes(const Shape& s);
    void pipe(const Shape& s);
    void disc(const Shape& s);
    // Triangles from the apex to the sides of the circle of the radius about the centre (at the
    // centre's height), cut by its size on screen.
    void circleFan(const Point3& apex, const Point3& centre, double radius, const ColorRGBA& colour);
    void circleOutline(const Shape& s);
    void quad(const Shape& s);

    const Frame* f = nullptr;
    std::vector<float>* pos = nullptr;
    std::vector<unsigned char>* col = nullptr;
    unsigned long long lighting = ~0ull;
    std::map<std::pair<int, int>, std::vector<Point3>> sphereCache;
    std::map<std::tuple<int, int, double>, SphereLight> sphereLight;
    std::map<int, Circle> circles;
    Recent recent[kRecent];
    int recentCount = 0;
    int recentNext = 0;
};

