#pragma once
// Builds the triangles of a frame's scene in world coordinates, coloured per vertex. The lit
// shapes (spheres, cylinders, tubes, lit fans) are lit here with the fixed-function lighting
// equation of the view's two lights, so lit and flat shapes share one stream and keep their
// drawing order; closed shapes leave out the faces turned away from the viewer, which is what
// the depth test did inside one shape. Lines become quads of their width in pixels, as
// multisampled GL lines are. Round shapes are cut by their size on screen, and shapes wholly
// outside the view are skipped. Plain code: no GL.
//
// The passes record shapes; their triangles are made when the scene is taken: in parts, over
// the scene's threads, each part handed over in drawing order as soon as it is built. A shape
// is built the same way whichever part it falls in, so the stream is the same for any number
// of parts and threads. Points and pipes a shape refers to must stay as they are until then.

#include "elements/ValueTypes.h"
#include "elements/VectorMath.h"
#include "vis/SceneCoverage.h"
#include "vis/ViewTypes.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Threads the scene's parts are built on, the calling thread included: until set, the
// processors this process may run on; 0 goes back to that.
unsigned sceneThreadCount();
void setSceneThreadCount(unsigned threads);

// The triangles of a part of a scene: three floats and four colour bytes (r, g, b, a) per
// vertex, three vertices per triangle.
struct ScenePart
{
    const float* positions = nullptr;
    const unsigned char* colours = nullptr;
    int vertices = 0;
};

class SceneBuilder
{
public:
    SceneBuilder();
    ~SceneBuilder();
    SceneBuilder(const SceneBuilder&) = delete;
    SceneBuilder& operator=(const SceneBuilder&) = delete;

    // --- frame set-up ------------------------------------------------------------------------
    void setLights(const LightSource& light0, const LightSource& light1);
    // The view's rotation (column-major 4x4); normals are turned by it before lighting.
    void setRotation(const float m[16]);
    // World length of one pixel.
    void setPixelSize(double worldPerPixel);
    // Shapes wholly outside the box (world x, y) are skipped; off keeps everything.
    void setViewBox(bool on, double minX, double minY, double maxX, double maxY);
    // The heights (world z) GL keeps when the scene is taken; what lies wholly outside is left
    // out. Unset: everything.
    void setDepthRange(double low, double high);

    // While a factor other than 1 is set, every shape grows by it about the pivot (x, y): its
    // points move away from the pivot, while radii, tube cross-sections, line widths and
    // heights stay. The highlight pulse draws the shapes it grows this way.
    void setShapeScale(double factor, double pivotX, double pivotY);
    double shapeScale() const { return growth; }
    // Where the shape scale puts a point.
    Point3 placed(const Point3& p) const;

    // Whether shapes wholly covered by what is drawn over them may be left out (not while
    // picking, where every shape must answer): an opaque ring over a disc, and any shape that
    // opaque discs, spheres and cylinders drawn after it in the same take cover whole, within
    // the view box (the scene is not shown beyond it).
    void setSkipHidden(bool on) { frame.skipHidden = on; }
    // Off: shapes later ones cover are kept (the reference the picture without them must match);
    // the ring over a disc still goes while shapes may be skipped.
    void setLeaveOutCovered(bool on) { frame.leaveOutCovered = on; }
    // Whether an opaque ring of `width` pixels round a disc of the radius covers it whole.
    bool ringCoversDisc(double radius, double width, double alpha) const;

    // --- output ------------------------------------------------------------------------------
    // Builds the shapes recorded since the last take in parts of about partVertices vertices
    // and hands each to take() on the calling thread, in drawing order; the builder is then
    // empty. An exception of a part's building comes out here, after the other parts.
    void takeParts(int partVertices, const std::function<void(const ScenePart&)>& take);
    // The triangles of everything recorded, built as one part on the calling thread (kept until
    // the next shape or clear): three floats per vertex.
    const std::vector<float>& positions();
    // Four bytes (r, g, b, a) per vertex.
    const std::vector<unsigned char>& colors();
    int vertexCount() { return static_cast<int>(positions().size() / 3); }
    // Nothing recorded.
    bool empty() const { return shapes.empty(); }
    void clear();

    // --- shapes ------------------------------------------------------------------------------
    // Flat-coloured triangle.
    void triangle(const Point3& a, const Point3& b, const Point3& c, const ColorRGBA& colour);
    // Lit triangle with a normal per corner (as given, not normalised), drawn from both sides.
    void litTriangle(const Point3 p[3], const Point3 n[3], const ColorRGBA& colour, double shininess);
    // Triangles from the apex to consecutive on-screen points of the rim, all at z 0; lit ones
    // have the normal (0, 0, 1) at the apex and the unit vector from the apex at a rim point.
    void fan(const Point3& apex, const std::vector<Point3>& rim, const ColorRGBA& colour);
    void litFan(const Point3& apex, const std::vector<Point3>& rim, const ColorRGBA& colour, double shininess);
    // Lit sphere (poles on z).
    void sphere(const Point3& centre, const ColorRGBA& colour, double radius, double shininess);
    // Lit closed cylinder from a to b; nothing for a segment of no length.
    void cylinder(const Point3& a, const Point3& b, const ColorRGBA& colour, double radius, double shininess);
    // Cylinders between consecutive on-screen points of a polyline, each point at height z.
    void tubes(const std::vector<Point3>& points, double z, const ColorRGBA& colour, double radius,
               double shininess);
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

    // What every shape of a frame is built in.
    struct Light
    {
        bool enabled = false;
        double ambient[3] = {0, 0, 0};
        double diffuse[3] = {0, 0, 0};
        double specular[3] = {0, 0, 0};
        double direction[3] = {0, 0, 1};
        double half[3] = {0, 0, 1};
    };
    struct Frame
    {
        Light lights[2];
        double rot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        bool turned = false;
        double worldPerPixel = 1.0;
        bool boxOn = false;
        bool skipHidden = false;
        bool leaveOutCovered = true;
        double box[4] = {0, 0, 0, 0};
        bool depthOn = false;
        double depth[2] = {0, 0};
        // Counts changes of the lights and rotation: shading kept from before no longer holds.
        unsigned long long lighting = 0;
    };
    // A shape recorded for building.
    struct Shape
    {
        enum Kind : unsigned char
        {
            Triangle,
            LitTriangle,
            Fan,
            LitFan,
            Sphere,
            Cylinder,
            Tubes,
            Pipe,
            Disc,
            Circle,
            Line,
            Quad
        };
        Kind kind = Triangle;
        // Left out: covered whole by opaque shapes drawn after it.
        bool hidden = false;
        ColorRGBA colour;
        // Corners (placed), the centre or ends, a pipe's origin.
        Point3 p[3];
        // Radius, half size, a pipe's reach from its origin.
        double size = 0.0;
        double shininess = 0.0;
        // Line width in pixels, a pipe's angle, the height of tubes.
        double width = 0.0;
        // A pipe's height, its cross-section radius.
        double z = 0.0, tube = 0.0;
        // The shape scale in force when a fan, tubes or pipe was recorded.
        double growth = 1.0, pivot[2] = {0.0, 0.0};
        // The rim or points of a fan or tubes, or the pipe.
        const void* source = nullptr;
        // A lit triangle's first normal in the normal list.
        std::size_t normal = 0;
    };

private:
    class Maker;
    static bool sameLight(const Light& a, const Light& b);
    bool outside(double x, double y, double reach) const;
    Shape& record(Shape::Kind kind, const ColorRGBA& colour);
    // Records a shape from a to b, unless it has no length or lies wholly outside the view box
    // however far `reach` beyond its ends and sides it goes.
    Shape* recordSegment(Shape::Kind kind, const Point3& a, const Point3& b, double length, double reach,
                         const ColorRGBA& colour);
    // Marks the shapes GL would clip whole, and those that opaque ones drawn after them cover
    // whole.
    void hideUnseen();
    // Builds shapes [from, to) into a part with a maker of the pool.
    void buildInto(std::size_t from, std::size_t to, std::vector<float>& pos, std::vector<unsigned char>& col);
    void buildWhole();

    // The shapes recorded, in blocks kept from take to take: a scene of hundreds of thousands
    // of shapes is recorded without moving the ones before.
    class ShapeList
    {
    public:
        Shape& add();
        Shape& operator[](std::size_t i) { return blocks[i / kBlock][i % kBlock]; }
        const Shape& operator[](std::size_t i) const { return blocks[i / kBlock][i % kBlock]; }
        Shape& back() { return (*this)[count - 1]; }
        std::size_t size() const { return count; }
        bool empty() const { return count == 0; }
        void clear() { count = 0; }

    private:
        static constexpr std::size_t kBlock = 4096;
        std::vector<std::unique_ptr<Shape[]>> blocks;
        std::size_t count = 0;
    };

    Frame frame;
    double growth = 1.0;
    double pivot[2] = {0, 0};
    ShapeList shapes;
    std::vector<Point3> normals;
    // The last pipe recorded, with its reach and cross-section radius.
    const ::Pipe* lastPipe = nullptr;
    const void* lastPipePath = nullptr;
    double lastReach = 0.0, lastTube = 0.0;
    // What opaque shapes cover, kept from take to take for its storage: above the ground and on
    // it (see hideUnseen).
    CoverageGrid coverAbove, coverZero;
    // The parts of the last take, kept for their storage. Each on a cache line of its own:
    // threads filling neighbouring parts would otherwise contend for their vectors' ends.
    struct alignas(64) Part
    {
        std::vector<float> pos;
        std::vector<unsigned char> col;
    };
    std::vector<Part> parts;
    // Everything as one part, for positions() and colors().
    std::vector<float> wholePos;
    std::vector<unsigned char> wholeCol;
    bool wholeBuilt = true;
    // Makers not in use, with what they keep.
    std::vector<std::unique_ptr<Maker>> makers;
    std::mutex makersMutex;
};
