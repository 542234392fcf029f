// Frames that reuse what an earlier frame built: after every kind of change the picture is the
// one a view that builds every frame draws, pixel for pixel, and a change that affects the
// picture is seen in the very next frame.

#include "DataFixtures.h"
#include "GLTestSupport.h"
#include "TestSupport.h"
#include "ViewFixtures.h"

#include "elements/Entity.h"
#include "elements/Random.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "vis/OGLWidget.h"

#include <QImage>
#include <algorithm>
#include <climits>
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

using Source = OGLWidget::SceneSource;

// A shown view of w x 200 pixels and zoom 1 on white: world (x, y) is pixel
// (w / 2 + 100 x, 100 (1 - y)).
std::unique_ptr<OGLWidget> viewOf(ERData* data, int w = 200)
{
    kova::test::linkResources();
    auto view = kova::test::shownView(w, 200);
    view->erData = data;
    view->zoom = 1.0f;
    view->panX = 0.0f;
    view->panY = 0.0f;
    return view;
}

// Frames enough for the view to keep its scene and then its picture.
void settle(OGLWidget& view)
{
    for (int i = 0; i < 3; ++i)
        view.grabFramebuffer();
}

// The frame a view that builds every frame, sends each scene pass to GL whole and draws every
// shape, covered or not, draws now; the view keeps what it had kept.
QImage builtFrame(OGLWidget& view)
{
    const int parts = view.sceneChunkVertices;
    view.sceneCaching = false;
    view.sceneHiding = false;
    view.sceneChunkVertices = INT_MAX;
    QImage frame = view.grabFramebuffer();
    view.sceneCaching = true;
    view.sceneHiding = true;
    view.sceneChunkVertices = parts;
    return frame;
}

const ColorRGBA kBlue{0.2, 0.4, 0.8, 0.5};

} // namespace

// One flat triangle, the view settled on it, then one change: the next frame shows it.
TEST(FrameCache, AChangeIsSeenInTheNextFrame)
{
    struct Case
    {
        std::string name;
        std::function<void(ERData&, OGLWidget&)> change;
        int px, py;  // pixel read before and after
        int r, g, b; // its colour after
    };
    const ColorRGBA t = selectedTint(kBlue, 0.6);
    const std::vector<Case> cases = {
        {"colour", [](ERData& d, OGLWidget&) { d.relationshipList[0]->setColor({0.1, 0.9, 0.2, 0.5}); }, 100, 110,
         overWhite(0.1, 0.5), overWhite(0.9, 0.5), overWhite(0.2, 0.5)},
        {"filter",
         [](ERData&, OGLWidget& v) {
             v.showRelationships = false;
             v.applyFilters();
         },
         100, 110, 255, 255, 255},
        {"selection", [](ERData& d, OGLWidget&) { d.relationshipList[0]->setSelected(true); }, 100, 110,
         overWhite(t.r, 0.6), overWhite(t.g, 0.6), overWhite(t.b, 0.6)},
        // Wider by half: under pixel (60, 130) lies (-0.9, -0.3), no longer (-0.4, -0.3), which
        // is outside the triangle.
        {"resize", [](ERData&, OGLWidget& v) { v.resize(300, 200); }, 60, 130, 255, 255, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mainSettings().drawPolygonBoundaries = false;
        mainSettings().drawPolygonWithPlaneShading = false;
        auto data = makeData({{-0.8, -0.6}, {0.8, -0.6}, {0.0, 0.8}}, {{0, 1, 2}});
        data->refreshRelationships();
        for (Entity* e : data->entityList)
            e->setVisible(false);
        data->relationshipList[0]->setColor(kBlue);
        auto view = viewOf(data.get());
        ASSERT_TRUE(view->glReady());
        settle(*view);
        ASSERT_EQ(view->lastSceneSource, Source::Picture);
        const QColor before = view->grabFramebuffer().pixelColor(c.px, c.py);

        c.change(*data, *view);
        QCoreApplication::processEvents();
        const QImage frame = view->grabFramebuffer();
        const QColor got = frame.pixelColor(c.px, c.py);
        EXPECT_NE(got, before);
        EXPECT_NEAR(got.red(), c.r, 3) << got.name().toStdString();
        EXPECT_NEAR(got.green(), c.g, 3) << got.name().toStdString();
        EXPECT_NEAR(got.blue(), c.b, 3) << got.name().toStdString();
        EXPECT_EQ(frame, builtFrame(*view));
        EXPECT_EQ(countLines(log(), "GL Error"), 0) << log().dump();
        mainSettings().resetToDefaults();
    }
}

// The default look with every kind of shape, then a run of changes: after each one the first,
// second and third frames (built or kept scene, then the kept picture) equal the frame a view
// that builds every frame, whole, draws.
TEST(FrameCache, KeptFramesEqualBuiltFramesThroughEveryChange)
{
    auto data = makeData({{-0.6, -0.5}, {0.6, -0.5}, {0.0, 0.6}, {0.7, 0.5}}, {{0, 1, 2}, {1, 3}, {3}, {2}});
    data->refreshRelationships();
    for (Entity* e : data->entityList)
        e->size = 0.08;
    data->relationshipList[0]->setColor(kBlue);
    data->entityList[3]->optimizable = false;
    auto view = viewOf(data.get(), 240);
    ASSERT_TRUE(view->glReady());
    view->panX = 0.1f;

    struct Step
    {
        std::string name;
        std::function<void()> change;
        Source first; // how the first frame after it gets its scene
    };
    const std::vector<Step> steps = {
        {"start", [] {}, Source::Built},
        {"scene sent in parts of a few elements", [&] { view->sceneChunkVertices = 60; }, Source::Picture},
        {"pan by three pixels", [&] { view->panX += 0.03f; }, Source::Kept},
        {"zoom", [&] { view->zoom = 0.8f; }, Source::Built},
        {"entity moved", [&] {
             data->entityList[2]->setLocXYZ(0.1, 0.7, 0.0);
             data->refreshRelationships();
         }, Source::Built},
        {"relationship selected", [&] { data->relationshipList[0]->setSelected(true); }, Source::Built},
        {"entity selected", [&] { data->entityList[1]->setSelected(true); }, Source::Built},
        {"entity colour", [&] { data->entityList[0]->setColor({0.1, 0.8, 0.1, 1.0}); }, Source::Built},
        {"light", [&] { view->light0.diffuse[0] = 0.9f; }, Source::Built},
        {"outline width", [&] {
             view->polygonBoundaryWidth = 9.0;
             view->setTubeWidth(9.0);
         }, Source::Built},
        {"node boundary", [&] { view->nodeBoundaryWidth = 4.0; }, Source::Built},
        {"monogons hidden", [&] { view->hideMonogons = true; }, Source::Built},
        {"outlines as lines", [&] { mainSettings().drawCylinders = false; }, Source::Built},
        {"shader tubes and spheres", [&] {
             mainSettings().drawEdgeCylinderShader = true;
             mainSettings().drawNodesAsSphere = false;
             mainSettings().drawNodeSphereShader = true;
         }, Source::Built},
        {"fixed marks off", [] { g_showUnoptimizableElements = false; }, Source::Built},
        {"background", [&] { view->backgroundColor[1] = 0.8; }, Source::Kept},
        {"pulse", [&] { view->highlightFactor = 1.3; }, Source::Built},
        {"pulse over", [&] { view->highlightFactor = 1.0; }, Source::Picture},
        {"composed scene", [&] { view->composedDualVis = true; }, Source::Built},
        {"built again in parts", [&] { view->composedDualVis = false; }, Source::Built},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.change();
        std::vector<QImage> frames;
        std::vector<Source> sources;
        for (int i = 0; i < 3; ++i) {
            frames.push_back(view->grabFramebuffer());
            sources.push_back(view->lastSceneSource);
        }
        EXPECT_EQ(sources[0], s.first);
        if (view->highlightFactor == 1.0) {
            EXPECT_EQ(sources[2], Source::Picture);
        }
        const QImage reference = builtFrame(*view);
        for (size_t i = 0; i < frames.size(); ++i)
            EXPECT_EQ(frames[i], reference) << "frame " << i;
    }
    EXPECT_EQ(countLines(log(), "GL Error"), 0) << log().dump();
}

// The kept scene is drawn again only for the view it was built for: after a pan beyond the area
// it covers, a turn of the view (which lights and culls the round shapes anew) or a new camera
// distance (which moves the far plane), the frame is the one a view that builds every frame
// draws. A triangle lies wholly right of that area at the start, and an entity lies 30 above
// the plane, inside a camera distance of 100, not of 10.
TEST(FrameCache, TheKeptSceneIsNotDrawnForAnotherView)
{
    struct Case
    {
        std::string name;
        std::function<void(OGLWidget&)> change;
    };
    const auto turned = [](OGLWidget& v, float degrees, bool aboutX) {
        const float c = std::cos(degrees * 3.14159265f / 180.0f), s = std::sin(degrees * 3.14159265f / 180.0f);
        const float aboutXm[16] = {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
        const float aboutZm[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        std::copy(aboutX ? aboutXm : aboutZm, (aboutX ? aboutXm : aboutZm) + 16, v.rotation);
    };
    const std::vector<Case> cases = {
        {"pan beyond the area built for", [](OGLWidget& v) { v.panX = -3.0f; }},
        {"tilt", [&](OGLWidget& v) { turned(v, 35.0f, true); }},
        {"turn in the plane", [&](OGLWidget& v) { turned(v, 90.0f, false); }},
        {"camera distance", [](OGLWidget& v) { v.cameraDistance = 10.0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mainSettings().drawNodesAsSphere = true;
        mainSettings().drawEdgeCylindersWithoutCrossing = false;
        auto data = makeData({{-0.6, -0.5, 0.0},
                              {0.6, -0.5, 0.0},
                              {0.0, 0.6, 0.0},
                              {2.6, -0.4, 0.0},
                              {3.4, -0.4, 0.0},
                              {3.0, 0.5, 0.0},
                              {0.5, 0.5, 30.0}},
                             {{0, 1, 2}, {3, 4, 5}});
        data->refreshRelationships();
        for (Entity* e : data->entityList)
            e->size = 0.15;
        data->relationshipList[0]->setColor(kBlue);
        data->relationshipList[1]->setColor({0.9, 0.3, 0.1, 0.8});
        auto view = viewOf(data.get());
        ASSERT_TRUE(view->glReady());
        settle(*view);
        ASSERT_EQ(view->lastSceneSource, Source::Picture);

        c.change(*view);
        const QImage frame = view->grabFramebuffer();
        EXPECT_EQ(view->lastSceneSource, Source::Built);
        EXPECT_EQ(frame, builtFrame(*view));
        EXPECT_EQ(countLines(log(), "GL Error"), 0) << log().dump();
        mainSettings().resetToDefaults();
    }
}

// Shapes that opaque ones drawn after them paint over are left out, and the picture stays the
// one of every shape drawn: spheres or discs over lenses and over one another, in the frame that
// builds the scene and in those that draw it again after pans of fractions of a pixel.
TEST(FrameCache, CoveredShapesLeftOutLeaveThePictureAsItWas)
{
    struct Case
    {
        std::string name;
        std::function<void()> settings;
    };
    const std::vector<Case> cases = {
        {"spheres", [] {}},
        {"discs and lines", [] {
             mainSettings().drawNodesAsSphere = false;
             mainSettings().drawCylinders = false;
             mainSettings().drawPolygonWithPlaneShading = false;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mainSettings().resetToDefaults();
        c.settings();
        // Crowded entities and lenses between them, as an edge list opens.
        kovaSrand(3);
        std::vector<Point3> points;
        for (int i = 0; i < 800; ++i)
            points.push_back(Point3{(kovaRand() % 1000) / 1000.0 - 0.5, (kovaRand() % 1000) / 1000.0 - 0.5, 0.0});
        std::vector<std::vector<int>> lenses;
        for (int i = 0; i + 1 < 800; i += 2)
            lenses.push_back({i, i + 1});
        auto data = makeData(points, lenses);
        data->refreshRelationships();
        for (Entity* e : data->entityList)
            e->size = 0.15;
        for (Relationship* r : data->relationshipList)
            r->setColor(ColorRGBA{0.1 * (r->getIndex() % 10), 0.5, 0.9, 0.6});
        auto view = viewOf(data.get());
        ASSERT_TRUE(view->glReady());

        OGLWidget::SceneCapture hidden, all;
        view->captureScene(hidden, 200, 200);
        view->sceneHiding = false;
        view->captureScene(all, 200, 200);
        view->sceneHiding = true;
        EXPECT_LT(hidden.positions.size() * 2, all.positions.size()) << "most shapes are covered";

        for (int step = 0; step < 3; ++step) {
            SCOPED_TRACE(step);
            view->panX += static_cast<float>(step * 0.37 * 2.0 / 200.0);
            view->panY -= static_cast<float>(step * 0.29 * 2.0 / 200.0);
            const QImage frame = view->grabFramebuffer();
            EXPECT_EQ(view->lastSceneSource, step == 0 ? Source::Built : Source::Kept);
            EXPECT_EQ(frame, builtFrame(*view));
        }
    }
}
