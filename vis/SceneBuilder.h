#pragma once
// Builds the triangles of a frame's scene in world coordinates, coloured per vertex, for one
// draw call. The lit shapes (spheres, cylinders, tubes, lit fans) are lit here with the
// fixed-function lighting equation of the view's two lights, so lit and flat shapes share one
// stream and keep their drawing order; closed shapes leave out the faces turned away from the
// viewer, which is what the depth test did inside one shape. Lines become quads of their width
// in pixels, as multisampled GL lines are. Round shapes are cut by their size on screen, and
// shapes wholly outside the view are skipped. Plain code: no GL.

#include "elements/ValueTypes.h"
#include "elements/VectorMath.h"
#include "vis/ViewTypes.h"

#include <map>
#include <tuple>
#include <vector>

class SceneBuilder
{
public:
    // --- frame set-up ------------------------------------------------------------------------
    void setLights(const LightSource& light0, const LightSource& light1);
    // The view's rotation (column-major 4x4); normals are turned by it before lighting.
    void setRotation(const float m[16]);
    // World length of one pixel.
    void setPixelSize(double worldPerPixel);
    // Shapes wholly outside the box (world x, y) are skipped; off keeps everything.
    void setViewBox(bool on, double minX, double minY, double maxX, double maxY);

    // While a factor other than 1 is set, every shape grows by it about the pivot (x, y): its
    // points move away from the pivot, while radii, tube cross-sections, line widths and
    // heights stay. The highlight pulse draws the shapes it grows this way.
    void setShapeScale(double factor, double pivotX, double pivotY);
    double shapeScale() const { return growth; }
    // Where the shape scale puts a point.
    Point3 placed(const Point3& p) const;

    // Whether shapes wholly covered by what is drawn over them may be left out (not while
    // picking, where every shape must answer).
    void setSkipHidden(bool on) { skipHidden = on; }
    // Whether an opaque ring of `width` pixels round a disc of the radius covers it whole.
    bool ringCoversDisc(double radius, double width, double alpha) const;

    // --- output ------------------------------------------------------------------------------
    // Three floats per vertex, three vertices per triangle.
    const std::vector<float>& positions() const { return pos; }
    // Four bytes (r, g, b, a) per vertex.
    const std::vector<unsigned char>& colors() const { return col; }
    int vertexCount() const { return static_cast<int>(pos.size() / 3); }
    bool empty() const { return pos.empty(); }
    void clear();

    // --- shapes ------------------------------------------------------------------------------
    // Flat-coloured triangle.
    void triangle(const Point3& a, const Point3& b, const Point3& c, const ColorRGBA& colour);
    // Lit triangle with a normal per corner (as given, not normalised), drawn from both sides.
    void litTriangle(const Point3 p[3], const Point3 n[3], const ColorRGBA& colour, double shininess);
    // Lit sphere (poles on z).
    void sphere(const Point3& centre, const ColorRGBA& colour, double radius, double shininess);
    // Lit closed cylinder from a to b; nothing for a segment of no length.
    void cylinder(const Point3& a, const Point3& b, const ColorRGBA& colour, double radius, double shininess);
    // Lit tube of a pipe turned by angle (radians) about z and moved to (x, y, zOffset).
    void pipe(const Pipe& pipe, double x, double y, double angle, const ColorRGBA& colour, double zOffset,
              double shininess);
    // Filled disc: centre at z 0, rim at the centre's z.
    void disc(const Point3& centre, double radius, const ColorRGBA& colour);
    // Circle of line width `width` pixels.
    void circleOutline(const Point3& centre, double radius, const ColorRGBA& colour, double width);
    // A line of `width` pixels from a to b (at their own z).
    void line(const Point3& a, const Point3& b, const ColorRGBA& colour, double width);
    // Consecutive points joined; closed joins the last to the first.
    void polyline(const std::vector<Point3>& points, bool closed, const ColorRGBA& colour, double width);
    // The points of a polyline as far as the screen shows them: the first, the last and those
    // at least half a pixel (in x, y) from the point kept before.
    std::vector<Point3> onScreenPoints(const std::vector<Point3>& points) const;
    // Axis-aligned square of half size h at z 0.
    void quad(double x, double y, double h, const ColorRGBA& colour);

    // The fixed-function colour of a lit vertex (normal in world coordinates).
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
    struct Light
    {
        bool enabled = false;
        double ambient[3] = {0, 0, 0};
        double diffuse[3] = {0, 0, 0};
        double specular[3] = {0, 0, 0};
        double direction[3] = {0, 0, 1};
        double half[3] = {0, 0, 1};
    };
    // A unit sphere of given slices and stacks: rows of (stacks + 1) x (slices + 1) points.
    const std::vector<Point3>& unitSphere(int slices, int stacks);
    const SphereLight& sphereLighting(int slices, int stacks, double shininess);
    static bool sameLight(const Light& a, const Light& b);
    // Lights or rotation changed: kept shading no longer holds.
    void forgetShading();
    // The per-light factors of a normal, and the colour they give (shade is the two in turn).
    LightTerms lightTerms(const Point3& normal, double shininess) const;
    ColorRGBA applyLight(const ColorRGBA& colour, const LightTerms& t) const;
    void shadeInto(const ColorRGBA& colour, const Point3& normal, double shininess, unsigned char out[4]);
    static void toBytes(const ColorRGBA& c, unsigned char out[4]);
    bool facesViewer(const Point3 n[3]) const;
    bool outside(double x, double y, double reach) const;
    Point3 eyeNormal(const Point3& n) const;
    void pushVertex(const Point3& p, const unsigned char c[4]);
    // A lit triangle of a closed shape: left out when it faces away.
    void closedTriangle(const Point3 p[3], const Point3 n[3], const ColorRGBA& colour, double shininess);
    // The shapes at points the shape scale has placed already.
    void placedTriangle(const Point3& a, const Point3& b, const Point3& c, const ColorRGBA& colour);
    void placedLitTriangle(const Point3 p[3], const Point3 n[3], const ColorRGBA& colour, double shininess);
    void placedLine(const Point3& a, const Point3& b, const ColorRGBA& colour, double width);

    Light lights[2];
    double rot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    bool turned = false;
    double worldPerPixel = 1.0;
    bool boxOn = false;
    bool skipHidden = false;
    double box[4] = {0, 0, 0, 0};
    double growth = 1.0;
    double pivot[2] = {0, 0};
    std::vector<float> pos;
    std::vector<unsigned char> col;
    std::map<std::pair<int, int>, std::vector<Point3>> sphereCache;
    std::map<std::tuple<int, int, double>, SphereLight> sphereLight;
    Recent recent[kRecent];
    int recentCount = 0;
    int recentNext = 0;
};
