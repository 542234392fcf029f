// The scene passes rendered for real (Mesa under Xvfb, 4 samples): fills, tints, drawing
// order, digons as edges, fixed entities, the outline heights' depth range, the lines a
// broken shape prints and frames with covered shapes left out.

#include "DataFixtures.h"
#include "GLTestSupport.h"
#include "TestSupport.h"
#include "ViewFixtures.h"

#include "elements/Entity.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "vis/OGLWidget.h"

#include <QCoreApplication>
#include <QFile>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using kova::test::countLines;
using kova::test::log;
using kova::test::makeData;
using kova::test::overWhite;

namespace {

// A shown 200 x 200 view of the square [-1, 1]^2 on white: world (x, y) is pixel
// (100 (x + 1), 100 (1 - y)).
std::unique_ptr<OGLWidget> squareView(ERData* data)
{
    kova::test::linkResources();
    auto view = kova::test::shownView(200, 200);
    view->erData = data;
    view->zoom = 1.0f;
    view->panX = 0.0f;
    view->panY = 0.0f;
    return view;
}

QColor pixelAt(const QImage& frame, double x, double y)
{
    return frame.pixelColor(static_cast<int>(100.0 * (x + 1.0)), static_cast<int>(100.0 * (1.0 - y)));
}

void expectNear(const QColor& got, int r, int g, int b, int tolerance = 3)
{
    EXPECT_NEAR(got.red(), r, tolerance) << got.name().toStdString();
    EXPECT_NEAR(got.green(), g, tolerance) << got.name().toStdString();
    EXPECT_NEAR(got.blue(), b, tolerance) << got.name().toStdString();
}

void hideEntities(ERData& data)
{
    for (Entity* e : data.entityList)
        e->setVisible(false);
}

// Flat fills only: no outline, no lighting.
void plainFills()
{
    mainSettings().drawPolygonBoundaries = false;
    mainSettings().drawPolygonWithPlaneShading = false;
}

const ColorRGBA kBlue{0.2, 0.4, 0.8, 0.5};

} // namespace

TEST(SceneRender, TriangleFillAndSelectedTint)
{
    auto data = makeData({{-0.8, -0.6}, {0.8, -0.6}, {0.0, 0.8}}, {{0, 1, 2}});
    data->refreshRelationships();
    hideEntities(*data);
    Relationship* r = data->relationshipList[0];
    r->setColor(kBlue);
    plainFills();
    auto view = squareView(data.get());
    ASSERT_TRUE(view->glReady());

    QImage frame = view->grabFramebuffer();
    expectNear(pixelAt(frame, 0.0, -0.1), overWhite(0.2, 0.5), overWhite(0.4, 0.5), overWhite(0.8, 0.5));
    expectNear(pixelAt(frame, 0.0, 0.95), 255, 255, 255);

    r->setSelected(true);
    frame = view->grabFramebuffer();
    const ColorRGBA t = selectedTint(kBlue, 0.6);
    expectNear(pixelAt(frame, 0.0, -0.1), overWhite(t.r, 0.6), overWhite(t.g, 0.6), overWhite(t.b, 0.6));
    EXPECT_EQ(countLines(log(), "GL Error"), 0) << log().dump();
}

TEST(SceneRender, SelectedLowerIndexLiesOnTop)
{
    // Two triangles over the same place: P0 blue, P1 green; P0 selected.
    auto data = makeData({{-0.8, -0.6}, {0.8, -0.6}, {0.0, 0.8}, {-0.7, -0.5}, {0.7, -0.5}, {0.0, 0.7}},
                         {{0, 1, 2}, {3, 4, 5}});
    data->refreshRelationships();
    hideEntities(*data);
    const ColorRGBA green{0.1, 0.9, 0.2, 0.5};
    data->relationshipList[0]->setColor(kBlue);
    data->relationshipList[1]->setColor(green);
    data->relationshipList[0]->setSelected(true);
    plainFills();
    auto view = squareView(data.get());
    ASSERT_TRUE(view->glReady());

    const ColorRGBA t = selectedTint(kBlue, 0.6);
    auto channel = [&](double tint, double under) {
        const double below = under * 0.5 + 0.5; // green over white
        return static_cast<int>(std::lround(255.0 * (tint * 0.6 + below * 0.4)));
    };
    const QImage frame = view->grabFramebuffer();
    expectNear(pixelAt(frame, 0.0, -0.1), channel(t.r, green.r), channel(t.g, green.g), channel(t.b, green.b));

    // Without the rule the green one, drawn later, is on top.
    view->selectedRelationshipsLast = false;
    const QImage plain = view->grabFramebuffer();
    const double below[3] = {t.r * 0.6 + 0.4, t.g * 0.6 + 0.4, t.b * 0.6 + 0.4};
    expectNear(pixelAt(plain, 0.0, -0.1), static_cast<int>(std::lround(255 * (green.r * 0.5 + below[0] * 0.5))),
               static_cast<int>(std::lround(255 * (green.g * 0.5 + below[1] * 0.5))),
               static_cast<int>(std::lround(255 * (green.b * 0.5 + below[2] * 0.5))));
}

TEST(SceneRender, DigonAsEdgeGreyThenGreenAndWider)
{
    // On the middle of pixel row 99.
    auto data = makeData({{-0.8, 0.005}, {0.8, 0.005}}, {{0, 1}});
    data->refreshRelationships();
    hideEntities(*data);
    mainSettings().visualizeBinaryRelationshipsWithDigon = false;
    auto view = squareView(data.get());
    ASSERT_TRUE(view->glReady());

    // Rows of the column x = 0.3 that the line darkens or tints.
    auto rows = [](const QImage& frame, bool green) {
        int n = 0;
        for (int y = 60; y < 140; ++y) {
            const QColor p = frame.pixelColor(130, y);
            if (green ? (p.green() > p.red() + 60) : (p.red() < 200 && std::abs(p.red() - p.green()) < 4))
                ++n;
        }
        return n;
    };
    QImage frame = view->grabFramebuffer();
    expectNear(frame.pixelColor(130, 99), overWhite(0.0, 0.7), overWhite(0.0, 0.7), overWhite(0.0, 0.7));
    const int plainRows = rows(frame, false);
    EXPECT_GE(plainRows, 1);

    data->relationshipList[0]->setSelected(true);
    frame = view->grabFramebuffer();
    expectNear(frame.pixelColor(130, 99), 0, 255, 0);
    // polygonBoundaryWidth 5 + 3 pixels.
    EXPECT_GE(rows(frame, true), 7);
    EXPECT_GT(rows(frame, true), plainRows + 4);
}

TEST(SceneRender, FixedEntityShowsRedCross)
{
    auto data = makeData({{0.0, 0.0}});
    Entity* e = data->entityList[0];
    e->size = 0.3;
    e->setColor(ColorRGBA{0.2, 0.2, 0.2, 1.0});
    mainSettings().drawNodesAsSphere = false;
    auto view = squareView(data.get());
    ASSERT_TRUE(view->glReady());

    // Along the diagonal beyond the disc (radius 0.3) and inside the cross (0.45).
    auto reddish = [](const QColor& p) { return p.red() > 200 && p.green() < 120 && p.blue() < 120; };
    const double d = 0.38 / std::sqrt(2.0);
    QImage frame = view->grabFramebuffer();
    EXPECT_FALSE(reddish(pixelAt(frame, d, d)));

    e->optimizable = false;
    frame = view->grabFramebuffer();
    EXPECT_TRUE(reddish(pixelAt(frame, d, d)));
    EXPECT_TRUE(reddish(pixelAt(frame, -d, d)));
    EXPECT_FALSE(reddish(pixelAt(frame, 0.38, 0.0)));

    g_showUnoptimizableElements = false;
    frame = view->grabFramebuffer();
    EXPECT_FALSE(reddish(pixelAt(frame, d, d)));
}

TEST(SceneRender, HugeOutlineDoublesDepthRangeOnce)
{
    auto data = makeData({{-0.8, -0.6}, {0.8, -0.6}, {0.0, 0.8}}, {{0, 1, 2}, {0, 1, 2}});
    data->refreshRelationships();
    auto view = squareView(data.get());
    ASSERT_TRUE(view->glReady());
    // Relationship 1's outline at 1 x 50000 x 0.05 x 0.05 = 125 > 100.
    view->polygonBoundaryWidth = 50000.0;
    log().clear();
    view->grabFramebuffer();
    EXPECT_DOUBLE_EQ(view->cameraDistance, 200.0);
    EXPECT_EQ(countLines(log(), "out of z range, and z offset is changed 200"), 1) << log().dump();
    EXPECT_EQ(countLines(log(), "[ERROR"), 1) << log().dump();
    view->grabFramebuffer();
    EXPECT_DOUBLE_EQ(view->cameraDistance, 200.0);
    EXPECT_EQ(countLines(log(), "[ERROR"), 1) << log().dump();
}

// Entities lifted above the depth range that the frame's own outlines double show in that very
// frame, and the next frame draws the scene kept from it.
TEST(SceneRender, LiftedEntitiesShowInTheFrameThatRaisesTheDepthRange)
{
    auto data = makeData({{-0.8, -0.6}, {0.8, -0.6}, {0.0, 0.8}, {0.0, 0.0}}, {{0, 1, 2}, {0, 1, 2}});
    data->refreshRelationships();
    Entity* e = data->entityList[3];
    e->size = 0.2;
    e->setColor(ColorRGBA{0.9, 0.1, 0.1, 1.0});
    auto view = squareView(data.get());
    ASSERT_TRUE(view->glReady());
    // Outlines up to 125 and entities at 2 x 50000 x 0.05 x 0.05 = 250, beyond 2 x 100.
    view->polygonBoundaryWidth = 50000.0;
    log().clear();
    const QImage first = view->grabFramebuffer();
    EXPECT_DOUBLE_EQ(view->cameraDistance, 200.0);
    const QColor centre = pixelAt(first, 0.0, 0.0);
    EXPECT_GT(centre.red(), centre.green() + 40) << centre.name().toStdString();
    const QImage second = view->grabFramebuffer();
    EXPECT_NE(view->lastSceneSource, OGLWidget::SceneSource::Built);
    EXPECT_EQ(second, first);
    EXPECT_EQ(countLines(log(), "[ERROR"), 1) << log().dump();
}

TEST(SceneRender, BrokenHullReportedOncePerChange)
{
    auto data = makeData({{-0.8, -0.6}, {0.8, -0.6}, {0.0, 0.8}}, {{0, 1, 2}});
    data->refreshRelationships();
    Relationship* r = data->relationshipList[0];
    r->clearConvexHull();
    mainSettings().drawPolygonConvexHull = true;
    auto view = squareView(data.get());
    ASSERT_TRUE(view->glReady());
    log().clear();
    for (int i = 0; i < 3; ++i)
        view->grabFramebuffer();
    EXPECT_EQ(countLines(log(), "Wrong convex Hull of polygon 0"), 1) << log().dump();

    // Mended, then broken again: one more line.
    r->computeConvexHull();
    view->grabFramebuffer();
    r->clearConvexHull();
    view->grabFramebuffer();
    view->grabFramebuffer();
    EXPECT_EQ(countLines(log(), "Wrong convex Hull of polygon 0"), 2) << log().dump();
}

TEST(SceneRender, NullDataAndMissingDualDrawNothingExtra)
{
    auto view = squareView(nullptr);
    ASSERT_TRUE(view->glReady());
    QImage frame = view->grabFramebuffer();
    expectNear(pixelAt(frame, 0.0, 0.0), 255, 255, 255, 0);
    view->composedDualVis = true;
    frame = view->grabFramebuffer();
    expectNear(pixelAt(frame, 0.0, 0.0), 255, 255, 255, 0);

    // A composed scene of a set without its dual draws the prime part; all relationships of
    // one cardinality take the gradient's last colour (red for the heat map).
    auto data = makeData({{-0.8, -0.6}, {0.8, -0.6}, {0.0, 0.8}}, {{0, 1, 2}});
    data->refreshRelationships();
    hideEntities(*data);
    view->erData = data.get();
    frame = view->grabFramebuffer();
    expectNear(pixelAt(frame, 0.0, -0.1), overWhite(1.0, 0.8), overWhite(0.0, 0.8), overWhite(0.0, 0.8));
    EXPECT_EQ(countLines(log(), "GL Error"), 0) << log().dump();
}

TEST(SceneRender, DefaultLookOfATriangleWithItsEntities)
{
    // Lit fan, cylinder outline and lifted spheres with their boundaries: the fill is tinted
    // by the relationship colour, the entities show their colour and white rims.
    auto data = makeData({{-0.6, -0.5}, {0.6, -0.5}, {0.0, 0.6}}, {{0, 1, 2}});
    data->refreshRelationships();
    data->relationshipList[0]->setColor(kBlue);
    for (Entity* e : data->entityList) {
        e->size = 0.12;
        e->setColor(ColorRGBA{0.9, 0.1, 0.1, 1.0});
    }
    auto view = squareView(data.get());
    ASSERT_TRUE(view->glReady());
    const QImage frame = view->grabFramebuffer();
    frame.save("/tmp/scene_default_triangle.png");
    const QColor fill = pixelAt(frame, 0.0, -0.1);
    EXPECT_GT(fill.blue(), fill.red() + 20);
    const QColor body = pixelAt(frame, 0.0, 0.6);
    EXPECT_GT(body.red(), body.green() + 60);
    EXPECT_GT(body.red(), body.blue() + 60);
    EXPECT_EQ(countLines(log(), "GL Error"), 0) << log().dump();
}

TEST(SceneRender, NeighbouringLitFillsShowTheirOwnColourThroughout)
{
    // A square with a triangle on its top side and a pentagon on its right, in the default
    // look (lit fans, curved shared outlines): every point well inside a fill shows that fill's
    // hue, with no dark patch and no neighbour's colour.
    const double s3 = 1.8660254037844386, px = 1.9510565162951536, py = 0.3090169943749474;
    auto data = makeData(
        {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5, s3}, {px, -py}, {2.5388417685876268, 0.5}, {px, 1 + py}},
        {{0, 1, 2, 3}, {3, 2, 4}, {1, 5, 6, 7, 2}});
    data->refreshRelationships();
    struct Fill
    {
        ColorRGBA colour;
        int strong, weak; // channels (0 r, 1 g, 2 b) the hue keeps apart
    };
    const Fill fills[3] = {{{0.50, 0.69, 0.83, 0.5}, 2, 0},
                           {{0.98, 0.50, 0.45, 0.5}, 0, 2},
                           {{0.55, 0.83, 0.78, 0.5}, 1, 0}};
    for (int i = 0; i < 3; ++i)
        data->relationshipList[i]->setColor(fills[i].colour);
    kova::test::linkResources();
    auto view = kova::test::shownView(600, 600);
    view->erData = data.get();
    view->zoom = 1.5f; // world [-0.25, 2.75] x [-0.75, 2.25]
    view->panX = -1.25f;
    view->panY = -0.75f;
    ASSERT_TRUE(view->glReady());
    const QImage frame = view->grabFramebuffer();

    for (int i = 0; i < 3; ++i) {
        const auto& members = data->relationshipList[i]->entityList();
        Point3 c{0, 0, 0};
        for (const Entity* e : members)
            c = Point3{c.x + e->getLoc().x / members.size(), c.y + e->getLoc().y / members.size(), 0};
        // Points from the centre out to 60% of the way to every corner and side middle.
        for (size_t k = 0; k < members.size(); ++k) {
            const Point3 a = members[k]->getLoc(), b = members[(k + 1) % members.size()]->getLoc();
            for (const Point3& v : {a, Point3{(a.x + b.x) / 2, (a.y + b.y) / 2, 0}})
                for (double t = 0.0; t <= 0.61; t += 0.1) {
                    const double x = c.x + t * (v.x - c.x), y = c.y + t * (v.y - c.y);
                    const QColor got = frame.pixelColor(int(200 * (x + 0.25)), int(200 * (2.25 - y)));
                    const int ch[3] = {got.red(), got.green(), got.blue()};
                    EXPECT_GT(ch[fills[i].strong], ch[fills[i].weak] + 15)
                        << "fill " << i << " at (" << x << ", " << y << "): " << got.name().toStdString();
                    EXPECT_GT(got.lightness(), 120) << "fill " << i << " at (" << x << ", " << y << ")";
                }
        }
    }
    EXPECT_EQ(countLines(log(), "GL Error"), 0) << log().dump();
}

namespace {

// Pixels of the frame whose red channel exceeds the level: on a blue shape over black only
// the white specular light brings red.
int redderThan(const QImage& frame, int level)
{
    int n = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            n += frame.pixelColor(x, y).red() > level;
    return n;
}

} // namespace

TEST(SceneRender, ShaderShapesShowTheSpecularHighlightOfTheirShininess)
{
    // A blue shader sphere, and a blue triangle outlined by shader tubes whose long side runs
    // across the light (the tube's normals then take in the mirror direction).
    struct Case
    {
        const char* name;
        bool sphere;
        float OGLWidget::*shininess;
    };
    for (const Case c : {Case{"sphere", true, &OGLWidget::sphereShininess},
                         Case{"stream tube", false, &OGLWidget::cylinderShininess}}) {
        SCOPED_TRACE(c.name);
        mainSettings().drawNodesAsSphere = false;
        mainSettings().drawNodeSphereShader = true;
        mainSettings().drawCylinders = false;
        mainSettings().drawEdgeCylinderShader = true;
        mainSettings().drawPolygonFills = false;
        auto data = c.sphere ? makeData({{0.0, 0.0}}) : makeData({{-0.6, 0.6}, {0.6, -0.6}, {-0.6, -0.6}}, {{0, 1, 2}});
        data->refreshRelationships();
        for (Entity* e : data->entityList) {
            e->size = 0.6;
            e->setColor(ColorRGBA{0.0, 0.0, 1.0, 1.0});
            e->setVisible(c.sphere);
        }
        if (!c.sphere)
            data->relationshipList[0]->setColor(ColorRGBA{0.0, 0.0, 1.0, 0.5});
        auto view = squareView(data.get());
        ASSERT_TRUE(view->glReady());
        ASSERT_TRUE(view->streamTubeProgram && view->phongProgram);
        view->polygonBoundaryWidth = 40.0; // tubes 0.1 thick
        view->entityBoundaryColor[3] = 0.0;
        for (int i = 0; i < 3; ++i)
            view->backgroundColor[i] = 0.0;

        int highlight[2];
        const float shininess[2] = {5.0f, 60.0f};
        for (int k = 0; k < 2; ++k) {
            (*view).*c.shininess = shininess[k];
            const QImage frame = view->grabFramebuffer();
            highlight[k] = redderThan(frame, 90);
            // Lit from the upper right (the first light's direction), not from the opposite side.
            const int d = c.sphere ? 25 : 3;
            EXPECT_GT(frame.pixelColor(100 + d, 100 - d).blue(), frame.pixelColor(100 - d, 100 + d).blue() + 20);
        }
        EXPECT_GT(highlight[0], 20) << "a highlight";
        EXPECT_GT(highlight[0], 2 * highlight[1]) << "shininess narrows it";
        EXPECT_GT(highlight[1], 0);
        EXPECT_EQ(countLines(log(), "GL Error"), 0) << log().dump();
        EXPECT_EQ(countLines(log(), "[ERROR"), 0) << log().dump();
    }
}

namespace {

// The ink (far from white) along a run of pixels, and where its middle is.
struct Ink
{
    int count = 0;
    double middle = -1.0;
};

Ink inkAlong(const QImage& frame, QPoint from, QPoint step, int n)
{
    Ink ink;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const QPoint p = from + i * step;
        const QColor c = frame.pixelColor(p);
        if (c.red() + c.green() + c.blue() < 600) {
            ++ink.count;
            sum += i;
        }
    }
    if (ink.count > 0)
        ink.middle = sum / ink.count;
    return ink;
}

} // namespace

TEST(SceneRender, PulseGrowsTheShapesButNotTheirTubesAndLines)
{
    // A triangle (centre (-0.2, -0.2), bottom side at y = -0.3) and a monogon on the entity
    // (-0.2, 0.4) whose loop reaches x = -0.2 + 0.27 + 0.05; both selected, fills and entities
    // off, so only the outlines ink the frame.
    struct Case
    {
        const char* name;
        bool cylinders, shaderTubes;
    };
    for (const Case c : {Case{"cylinders", true, false}, Case{"shader tubes", false, true}, Case{"lines", false, false}}) {
        SCOPED_TRACE(c.name);
        mainSettings().drawCylinders = c.cylinders;
        mainSettings().drawEdgeCylinderShader = c.shaderTubes;
        mainSettings().drawPolygonFills = false;
        auto data = makeData({{-0.5, -0.3}, {0.1, -0.3}, {-0.2, 0.0}, {-0.2, 0.4}}, {{0, 1, 2}, {3}});
        data->refreshRelationships();
        hideEntities(*data);
        auto view = squareView(data.get());
        ASSERT_TRUE(view->glReady());
        view->toggleRelationships(data->relationshipList);

        // Down the column x = -0.2 through the bottom side, along the row y = 0.4 through the
        // far side of the loop.
        const auto measure = [&](const QImage& frame, double f) {
            const double side = -0.2 + f * (-0.3 + 0.2), loop = -0.2 + f * 0.32;
            const int row = int(100 * (1 - side)), column = int(100 * (loop + 1));
            return std::pair<Ink, Ink>{inkAlong(frame, QPoint(80, row - 15), QPoint(0, 1), 30),
                                       inkAlong(frame, QPoint(column - 15, 60), QPoint(1, 0), 30)};
        };
        const auto [sideBefore, loopBefore] = measure(view->grabFramebuffer(), 1.0);
        ASSERT_GT(sideBefore.count, 0);
        ASSERT_GT(loopBefore.count, 0);

        for (int frame = 0; frame < 4; ++frame)
            view->Highlight_selectedElementsOneFrame(1.25);
        const double f = std::pow(1.25, 4);
        const QImage pulsed = view->grabFramebuffer();
        const auto [side, loop] = measure(pulsed, f);
        // The shapes are where the grown shapes lie, and as thick as before.
        EXPECT_NEAR(side.middle, 15.0, 2.0);
        EXPECT_NEAR(loop.middle, 15.0, 2.0);
        EXPECT_LE(std::abs(side.count - sideBefore.count), 1) << side.count << " " << sideBefore.count;
        EXPECT_LE(std::abs(loop.count - loopBefore.count), 1) << loop.count << " " << loopBefore.count;
        EXPECT_EQ(countLines(log(), "GL Error"), 0) << log().dump();
    }
}

namespace {

// Where two frames of one size differ: how many pixels, and the first of them; empty when
// they are the same.
std::string differences(const QImage& a, const QImage& b)
{
    int n = 0;
    std::string first;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y) && n++ == 0)
                first = " (the first at " + std::to_string(x) + ", " + std::to_string(y) + ": " +
                        a.pixelColor(x, y).name().toStdString() + " against " +
                        b.pixelColor(x, y).name().toStdString() + ")";
    return n == 0 ? std::string() : std::to_string(n) + " pixels differ" + first;
}

} // namespace

// Shapes that opaque ones drawn after them nearly cover: each shows in the frame, which with
// covered shapes left out must be, to the pixel, the frame with every shape drawn.
TEST(SceneRender, LeavingOutCoveredShapesLeavesTheFrameAsItIs)
{
    // At the 200 x 200 view of [-1, 1]^2 a pixel is 0.01; (-0.2, 0) is the corner of pixel
    // column 80 and row 100 (counted up), and px gives the point dx, dy pixels from it.
    const auto px = [](double dx, double dy) { return Point3{-0.2 + 0.01 * dx, 0.01 * dy, 0.0}; };
    // The distance of the sides of a 50-sided disc (as large discs are drawn) from its centre.
    const double side = std::cos(M_PI / 50);
    struct Case
    {
        std::string name;
        std::function<std::unique_ptr<ERData>()> make;
        std::function<void(OGLWidget&)> tune;
        Point3 shows; // where the shape at risk shows
    };
    const std::vector<Case> cases = {
        {"a disc of 10,000 pixels covers its polygon, not its circle",
         [&] {
             // A small disc between a side of the large one drawn after it and its circle.
             auto data = makeData({{0.0, -0.1}, {0.0, -0.2 - 100.0 * side}});
             data->entityList[0]->size = 0.02;
             data->entityList[0]->setColor(ColorRGBA{0.9, 0.1, 0.1, 1.0});
             data->entityList[1]->size = 100.0;
             data->entityList[1]->setColor(ColorRGBA{0.1, 0.2, 0.5, 1.0});
             mainSettings().drawNodesAsSphere = false;
             return data;
         },
         [](OGLWidget&) {}, Point3{0.0, -0.1, 0.0}},
        {"a fan drawn over fewer points than it has reaches beyond them",
         [&] {
             // One fan from o over k0, d and k1: d lies within half a pixel of k0, so the fan is
             // drawn over k0 and k1, and reaches 0.4 pixel into row 100 where the fan over all
             // three stays below it. The discs drawn after it (a large one up to 0.06 pixel into
             // row 100, small ones about k0 and k1) cover whole every cell the fan over all
             // three meets, and none of pixels 82 .. 86 of row 100.
             const Point3 k0 = px(0.6, 0.4), d = px(0.9, -0.09), k1 = px(40.6, 0.4), o = px(-5, -15);
             auto data = makeData({k0, k1, o, px(18, 0.06 - 10000.0 * side), px(0.5, 0.5), px(24.5, 0.5)}, {{0, 1, 2}});
             data->refreshRelationships();
             Relationship* r = data->relationshipList[0];
             r->scaffolds.resize(1);
             r->scaffolds[0].points = {k0, d, k1};
             r->setObserver(o);
             r->setColor(ColorRGBA{0.1, 0.1, 0.1, 1.0});
             const double sizes[3] = {100.0, 0.009, 0.1744};
             for (int i = 0; i < 6; ++i) {
                 Entity* e = data->entityList[size_t(i)];
                 e->setVisible(i >= 3);
                 if (i >= 3) {
                     e->size = sizes[i - 3];
                     e->setColor(ColorRGBA{0.3, 0.6, 0.3, 1.0});
                 }
             }
             plainFills();
             mainSettings().drawNodesAsSphere = false;
             return data;
         },
         [](OGLWidget& view) { view.entityBoundaryColor[3] = 0.0; }, px(4.5, 0.2)},
        {"an outline tube clipped by the near plane covers nothing",
         [&] {
             // Tubes of radius 250 at height 0 reach beyond the near plane at 200: their middle
             // is cut away, and the fill under them shows.
             auto data = makeData({{-0.6, -0.5}, {0.6, -0.5}, {0.0, 0.6}}, {{0, 1, 2}});
             data->refreshRelationships();
             data->relationshipList[0]->setColor(kBlue);
             hideEntities(*data);
             return data;
         },
         [](OGLWidget& view) { view.polygonBoundaryWidth = 100000.0; }, Point3{0.0, -0.1, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mainSettings().resetToDefaults();
        auto data = c.make();
        auto view = squareView(data.get());
        ASSERT_TRUE(view->glReady());
        c.tune(*view);
        const QImage left = view->grabFramebuffer();
        view->sceneHiding = false;
        const QImage kept = view->grabFramebuffer();
        const QColor shape = pixelAt(kept, c.shows.x, c.shows.y);
        EXPECT_LT(shape.red() + shape.green() + shape.blue(), 3 * 255 - 60) << shape.name().toStdString();
        ASSERT_EQ(left.size(), kept.size());
        EXPECT_EQ(differences(left, kept), "");
        EXPECT_EQ(countLines(log(), "GL Error"), 0) << log().dump();
    }
}
