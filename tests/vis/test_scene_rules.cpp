// The look rules of the scene and the triangle builder, without GL.

#include "TestSupport.h"

#include "elements/ColorGradient.h"
#include "elements/Relationship.h"
#include "vis/SceneBuilder.h"
#include "vis/SceneRules.h"

#include <array>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Light parameters are floats.
void expectColor(const ColorRGBA& got, double r, double g, double b, double a)
{
    EXPECT_NEAR(got.r, r, 1e-6);
    EXPECT_NEAR(got.g, g, 1e-6);
    EXPECT_NEAR(got.b, b, 1e-6);
    EXPECT_NEAR(got.a, a, 1e-6);
}

const ColorRGBA kColour{0.5, 0.4, 0.2, 0.3};

ColorGradient heatMap()
{
    ColorGradient g;
    g.setHeatMap();
    return g;
}

} // namespace

TEST(SceneRules, PolygonColours)
{
    struct Case
    {
        bool selected, red, fillOnly;
        ColorRGBA fill;
    };
    const ColorRGBA tint{0.85, 0.12, 0.06, 0.6};
    const Case cases[] = {
        {false, true, false, kColour},
        {true, true, false, tint},
        {true, false, false, kColour},
        {true, true, true, kColour},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.selected << c.red << c.fillOnly);
        expectColor(polygonFillColor(kColour, c.selected, c.red, c.fillOnly), c.fill.r, c.fill.g, c.fill.b, c.fill.a);
    }
    // The tint saturates at 1.
    expectColor(selectedTint(ColorRGBA{1.0, 1.0, 1.0, 1.0}, 0.6), 1.0, 0.3, 0.3, 0.6);
    expectColor(polygonOutlineColor(kColour, false, true), 0.4, 0.32, 0.16, 1.0);
    expectColor(polygonOutlineColor(kColour, true, true), 1.0, 0.0, 0.0, 1.0);
    expectColor(polygonOutlineColor(kColour, true, false), 0.4, 0.32, 0.16, 1.0);
}

TEST(SceneRules, OutlineWidthAndHeight)
{
    EXPECT_EQ(polygonOutlineWidth(5.0, false), 5);
    EXPECT_EQ(polygonOutlineWidth(5.0, true), 7);
    EXPECT_EQ(polygonOutlineWidth(5.9, true), 7);
    EXPECT_EQ(polygonOutlineWidth(3.0, true), 4);
    // index x width x 0.05 x vertex size: 0.0125 per index at the defaults.
    EXPECT_DOUBLE_EQ(outlineHeight(4, 5.0, 0.05, true), 4 * 0.0125);
    EXPECT_DOUBLE_EQ(outlineHeight(4, 5.0, 0.05, false), 0.0);
}

TEST(SceneRules, EntityLook)
{
    const ColorRGBA c{0.2, 0.5, 1.0, 0.9};
    EntityLook plain = entityLook(c, 0.1, false, false);
    expectColor(plain.color, 0.2, 0.5, 1.0, 0.9);
    EXPECT_DOUBLE_EQ(plain.radius, 0.1);
    EntityLook selected = entityLook(c, 0.1, true, true);
    expectColor(selected.color, 0.76, 0.15, 0.3, 0.9);
    EXPECT_DOUBLE_EQ(selected.radius, 0.15000000000000002);
    EntityLook sub = entityLook(c, 0.1, false, true);
    expectColor(sub.color, 0.0, 1.0, 0.0, 1.0);
    EXPECT_DOUBLE_EQ(sub.radius, 0.1);
}

// The turn must carry +z onto the segment's direction.
TEST(SceneRules, CylinderTurnPointsAlongTheSegment)
{
    auto rotateZ = [](const CylinderTurn& t) {
        double x = t.axis[0], y = t.axis[1], z = t.axis[2];
        const double l = std::sqrt(x * x + y * y + z * z);
        x /= l;
        y /= l;
        z /= l;
        const double a = t.angle * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
        // Rodrigues' formula applied to (0, 0, 1).
        return Point3{x * z * (1 - c) + y * s, y * z * (1 - c) - x * s, c + z * z * (1 - c)};
    };
    const Point3 a{1.0, 2.0, 0.5};
    const Point3 ends[] = {{2.0, 3.0, 1.5}, {2.0, 3.0, -0.5}, {3.0, 2.0, 0.5}, {1.0, 2.0, 3.0}, {1.0, 2.0, -1.0}};
    for (const Point3& b : ends) {
        const CylinderTurn t = cylinderTurn(a, b);
        ASSERT_TRUE(t.valid);
        const double L = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
        EXPECT_DOUBLE_EQ(t.length, L);
        const Point3 d = rotateZ(t);
        SCOPED_TRACE(testing::Message() << b.x << " " << b.y << " " << b.z);
        // A flat segment leans by the 0.0001 that stands in for dz.
        EXPECT_NEAR(d.x, (b.x - a.x) / L, 1e-3);
        EXPECT_NEAR(d.y, (b.y - a.y) / L, 1e-3);
        EXPECT_NEAR(d.z, (b.z - a.z) / L, 1e-3);
    }
    // dz < 0 gives a negative angle about the flipped axis.
    const CylinderTurn down = cylinderTurn(a, Point3{2.0, 2.0, -0.5});
    EXPECT_LT(down.angle, 0.0);
    EXPECT_NEAR(down.angle, -135.0, 1e-6);

    EXPECT_FALSE(cylinderTurn(a, a).valid);
    EXPECT_FALSE(cylinderTurn(a, Point3{NAN, 0.0, 0.0}).valid);
    // Shorter than the stand-in dz: still a finite turn.
    const CylinderTurn tiny = cylinderTurn(Point3{0, 0, 0}, Point3{0.00001, 0, 0});
    EXPECT_TRUE(tiny.valid);
    EXPECT_TRUE(std::isfinite(tiny.angle));
}

TEST(SceneRules, ComposedColourValue)
{
    EXPECT_DOUBLE_EQ(composedColorValue(3, 2, 6), 0.75);
    // One cardinality only: beyond every stop, so the gradient's last colour.
    for (int value : {4, 0}) {
        const ColorRGBA c = heatMap().colorAt(static_cast<float>(composedColorValue(value, value, value)), 0.8);
        const ColorStop last = heatMap().getStops().back();
        EXPECT_EQ(c.r, last.r) << value;
        EXPECT_EQ(c.g, last.g) << value;
        EXPECT_EQ(c.b, last.b) << value;
    }
}

TEST(SceneRules, RoundSegmentsFollowTheScreenSize)
{
    EXPECT_EQ(roundSegments(0.0, 4, 50), 4);
    EXPECT_EQ(roundSegments(0.8, 4, 50), 4);
    EXPECT_EQ(roundSegments(10.0, 4, 50), 10);
    EXPECT_EQ(roundSegments(1000.0, 4, 50), 50);
    EXPECT_EQ(roundSegments(NAN, 4, 50), 4);
    // The chord never strays more than half a pixel.
    for (double r : {2.0, 7.5, 30.0, 120.0}) {
        const int n = roundSegments(r, 3, 1000);
        EXPECT_LE(r * (1.0 - std::cos(M_PI / n)), 0.5 + 1e-9) << r;
    }
}

TEST(SceneRules, OnceReporterSpeaksOncePerChange)
{
    OnceReporter reports;
    int owner = 0, other = 0;
    reports.beginFrame(&owner);
    EXPECT_TRUE(reports.note(3));
    EXPECT_FALSE(reports.note(3));
    reports.beginFrame(&owner);
    EXPECT_FALSE(reports.note(3));
    EXPECT_TRUE(reports.note(5));
    // 3 mended for a frame, then broken again.
    reports.beginFrame(&owner);
    reports.beginFrame(&owner);
    EXPECT_TRUE(reports.note(3));
    // Another data set starts afresh.
    reports.beginFrame(&other);
    EXPECT_TRUE(reports.note(3));
}

TEST(SceneBuilder, LightingFollowsTheFixedFunctionEquation)
{
    LightSource l0, l1;
    l0.enabled = true;
    for (int i = 0; i < 3; ++i) {
        l0.ambient[i] = 0.3f;
        l0.diffuse[i] = 0.3f;
        l0.specular[i] = 0.65f;
    }
    l0.position[0] = 0.0f;
    l0.position[1] = 0.0f;
    l0.position[2] = 10.0f;
    l1.enabled = false;
    SceneBuilder b;
    b.setLights(l0, l1);
    // Facing the light and the viewer: 0.2 c + 0.3 c + 0.3 c + 0.65.
    const ColorRGBA c{0.5, 0.25, 0.0, 0.7};
    const ColorRGBA lit = b.shade(c, Point3{0, 0, 1}, 10.0);
    expectColor(lit, 1.0, 0.85, 0.65, 0.7);
    // Turned away: ambient only.
    expectColor(b.shade(c, Point3{0, 0, -1}, 10.0), 0.25, 0.125, 0.0, 0.7);
}

TEST(SceneBuilder, ShapesSkippedOutsideTheViewAndCutByScreenSize)
{
    SceneBuilder b;
    b.setPixelSize(0.01);
    b.setViewBox(true, -1, -1, 1, 1);
    b.disc(Point3{5, 5, 0}, 0.1, ColorRGBA{1, 0, 0, 1});
    b.sphere(Point3{-5, 0, 0}, ColorRGBA{1, 0, 0, 1}, 0.1, 10);
    EXPECT_TRUE(b.empty());
    // A disc reaching into the view is kept.
    b.disc(Point3{1.05, 0, 0}, 0.1, ColorRGBA{1, 0, 0, 1});
    EXPECT_FALSE(b.empty());

    // A small disc takes fewer triangles than a large one, at most 50.
    b.clear();
    b.disc(Point3{0, 0, 0}, 0.02, ColorRGBA{1, 0, 0, 1});
    const int small = b.vertexCount();
    b.clear();
    b.disc(Point3{0, 0, 0}, 10.0, ColorRGBA{1, 0, 0, 1});
    EXPECT_LT(small, b.vertexCount());
    EXPECT_EQ(b.vertexCount(), 3 * 50);

    // Only the faces turned to the viewer of a sphere are kept.
    b.clear();
    b.sphere(Point3{0, 0, 0}, ColorRGBA{1, 0, 0, 1}, 0.5, 10);
    const std::vector<float>& p = b.positions();
    for (size_t i = 0; i < p.size(); i += 9)
        EXPECT_GE(p[i + 2] + p[i + 5] + p[i + 8], -1e-6);

    // Polyline points closer than half a pixel are merged; the ends stay.
    const std::vector<Point3> fine{{0, 0, 0}, {0.001, 0, 0}, {0.002, 0, 0}, {0.5, 0, 0}, {0.501, 0, 0}};
    const std::vector<Point3> kept = b.onScreenPoints(fine);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_DOUBLE_EQ(kept[1].x, 0.5);
    EXPECT_DOUBLE_EQ(kept[2].x, 0.501);

    // A segment of no length and a zero-length cylinder add nothing.
    b.clear();
    b.line(Point3{0.2, 0.2, 0}, Point3{0.2, 0.2, 0}, ColorRGBA{0, 0, 0, 1}, 3.0);
    b.cylinder(Point3{0.2, 0.2, 0}, Point3{0.2, 0.2, 0}, ColorRGBA{0, 0, 0, 1}, 0.1, 10);
    EXPECT_TRUE(b.empty());
}

// The extent of the builder's vertices: min x, min y, max x, max y.
std::array<double, 4> extent(SceneBuilder& b)
{
    std::array<double, 4> e{1e9, 1e9, -1e9, -1e9};
    const std::vector<float>& p = b.positions();
    for (size_t i = 0; i < p.size(); i += 3) {
        e[0] = std::min(e[0], double(p[i]));
        e[1] = std::min(e[1], double(p[i + 1]));
        e[2] = std::max(e[2], double(p[i]));
        e[3] = std::max(e[3], double(p[i + 1]));
    }
    return e;
}

TEST(SceneBuilder, ShapeScaleMovesPointsAndKeepsTubesAndWidths)
{
    // Shapes along x, drawn plain, then grown 3 times about (1, 1): their ends move away from
    // the pivot, while their thickness across (the cylinder's radius, the pipe's cross-section,
    // the line's width in pixels, the disc's radius) and their heights stay.
    const ColorRGBA red{1, 0, 0, 1};
    Pipe loop;
    loop.set({Vector3{0, 0, 0}, Vector3{0.5f, 0, 0}, Vector3{1, 0, 0}}, circleContour(0.05f, 8));
    struct Case
    {
        const char* name;
        std::function<void(SceneBuilder&)> draw;
        double left, right, middle;                  // plain: x from left to right, centred on y = middle
        double grownLeft, grownRight, grownMiddle; // grown
    };
    const Case cases[] = {
        {"cylinder", [&](SceneBuilder& b) { b.cylinder(Point3{1, 1, 0.5}, Point3{2, 1, 0.5}, red, 0.1, 10); }, 1, 2,
         1, 1, 4, 1},
        {"pipe", [&](SceneBuilder& b) { b.pipe(loop, 2, 1, 0.0, red, 0.5, 10); }, 2, 3, 1, 4, 7, 1},
        {"line of 20 pixels", [&](SceneBuilder& b) { b.line(Point3{1, 2, 0.5}, Point3{2, 2, 0.5}, red, 20); }, 1, 2,
         2, 1, 4, 4},
        {"disc", [&](SceneBuilder& b) { b.disc(Point3{2, 2, 0.5}, 0.25, red); }, 1.75, 2.25, 2, 3.75, 4.25, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneBuilder b;
        b.setPixelSize(0.01);
        c.draw(b);
        const auto plain = extent(b);
        const std::vector<float> before = b.positions();
        b.clear();
        b.setShapeScale(3.0, 1.0, 1.0);
        c.draw(b);
        const auto grown = extent(b);
        // A cylinder lying flat is tilted a little (its dz of 0 counts as 0.0001).
        EXPECT_NEAR(plain[0], c.left, 1e-4);
        EXPECT_NEAR(plain[2], c.right, 1e-4);
        EXPECT_NEAR((plain[1] + plain[3]) / 2, c.middle, 1e-5);
        EXPECT_NEAR(grown[0], c.grownLeft, 1e-4);
        EXPECT_NEAR(grown[2], c.grownRight, 1e-4);
        EXPECT_NEAR((grown[1] + grown[3]) / 2, c.grownMiddle, 1e-5);
        EXPECT_NEAR(grown[3] - grown[1], plain[3] - plain[1], 1e-5) << "as thick as before";
        EXPECT_GT(plain[3] - plain[1], 0.05);
        // The same vertices at the same heights.
        const std::vector<float>& after = b.positions();
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 2; i < after.size(); i += 3)
            EXPECT_NEAR(after[i], before[i], 1e-5) << i;
    }
    SceneBuilder b;
    b.setShapeScale(2.0, 1.0, -1.0);
    const Point3 q = b.placed(Point3{2, 0, 7});
    EXPECT_DOUBLE_EQ(q.x, 3.0);
    EXPECT_DOUBLE_EQ(q.y, 1.0);
    EXPECT_DOUBLE_EQ(q.z, 7.0);
}

TEST(SceneBuilder, KeptLightingFollowsChangedLightsAndRotation)
{
    // Shapes drawn after a change of the lights or the view's rotation are lit as by a
    // builder that never saw the old ones.
    LightSource front, side, off;
    front.enabled = true;
    side.enabled = true;
    off.enabled = false;
    for (int i = 0; i < 3; ++i) {
        front.ambient[i] = side.ambient[i] = 0.1f;
        front.diffuse[i] = side.diffuse[i] = 0.6f;
        front.specular[i] = side.specular[i] = 0.5f;
    }
    front.position[0] = 0.0f;
    front.position[1] = 0.0f;
    front.position[2] = 1.0f;
    side.position[0] = 1.0f;
    side.position[1] = 0.0f;
    side.position[2] = 0.2f;
    float turned[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const ColorRGBA c{0.4, 0.6, 0.2, 1.0};
    const Point3 fan[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const Point3 normals[3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
    auto draw = [&](SceneBuilder& b) {
        b.clear();
        b.setPixelSize(0.01);
        b.sphere(Point3{0, 0, 0}, c, 0.3, 20.0);
        b.litTriangle(fan, normals, c, 20.0);
        return b.colors();
    };
    struct Case
    {
        const LightSource* first;
        const LightSource* second;
        const float* rotation;
    };
    // Each step changes one of the three; the last two change only the second light.
    const Case cases[] = {{&front, &off, identity}, {&side, &off, identity}, {&side, &off, turned},
                          {&front, &off, identity}, {&front, &side, identity}, {&front, &off, identity}};
    SceneBuilder kept;
    int index = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(index++);
        kept.setLights(*k.first, *k.second);
        kept.setRotation(k.rotation);
        SceneBuilder fresh;
        fresh.setLights(*k.first, *k.second);
        fresh.setRotation(k.rotation);
        const std::vector<unsigned char> got = draw(kept);
        EXPECT_FALSE(got.empty());
        EXPECT_EQ(got, draw(fresh));
    }
    // Both lights reach the colours: each changes the spheres.
    SceneBuilder a, b, twoLights;
    a.setLights(front, off);
    b.setLights(side, off);
    twoLights.setLights(front, side);
    const std::vector<unsigned char> frontOnly = draw(a);
    EXPECT_NE(frontOnly, draw(b));
    EXPECT_NE(frontOnly, draw(twoLights));
}

TEST(SceneBuilder, EachShapeShowsTheHighlightOfItsOwnShininess)
{
    // Two like shapes, the first dull and the second shiny, at the same place, in the same
    // colour and one part: the second is lit as it is when drawn alone.
    LightSource light, off;
    light.enabled = true;
    off.enabled = false;
    for (int i = 0; i < 3; ++i) {
        light.ambient[i] = 0.1f;
        light.diffuse[i] = 0.4f;
        light.specular[i] = 0.8f;
    }
    // Slanted, so that no normal of the shapes lies halfway to the viewer (a highlight of 1
    // whatever the shininess).
    light.position[0] = 1.0f;
    light.position[1] = 0.0f;
    light.position[2] = 1.0f;
    const ColorRGBA c{0.2, 0.3, 0.6, 1.0};
    const Point3 corners[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const Point3 normals[3] = {{0, 0, 1}, {1, 0, 0.2}, {0.3, 0.3, 1}};
    const std::vector<Point3> rim{{1, -1, 0}, {1, 0, 0}, {1, 1, 0}};
    struct Case
    {
        const char* name;
        std::function<void(SceneBuilder&, double shininess)> draw;
    };
    const Case cases[] = {
        {"lit triangle", [&](SceneBuilder& b, double s) { b.litTriangle(corners, normals, c, s); }},
        {"lit fan", [&](SceneBuilder& b, double s) { b.litFan(Point3{0, 0, 0}, rim, c, s); }},
        {"cylinder", [&](SceneBuilder& b, double s) { b.cylinder(Point3{0, 0, 0}, Point3{1, 0, 0}, c, 0.2, s); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto colours = [&](std::initializer_list<double> shininess) {
            SceneBuilder b;
            b.setPixelSize(0.01);
            b.setLights(light, off);
            for (double s : shininess)
                k.draw(b, s);
            return b.colors();
        };
        const std::vector<unsigned char> dull = colours({5.0}), shiny = colours({60.0});
        ASSERT_NE(dull, shiny) << "the shininess shows";
        const std::vector<unsigned char> both = colours({5.0, 60.0});
        ASSERT_EQ(both.size(), dull.size() + shiny.size());
        const std::vector<unsigned char> second(both.begin() + static_cast<std::ptrdiff_t>(dull.size()), both.end());
        EXPECT_EQ(second, shiny);
    }
}
