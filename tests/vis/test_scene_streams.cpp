// The scene the passes build, vertex for vertex: its positions, colours and the places of its
// GL steps, as fingerprints recorded from the plain sequential builder that drew the program's
// frames before, on flat and lit scenes, labels, a turned view, the highlight pulse, pick
// passes, shader shapes, clique edges and both composed dual scenes.

#include "DataFixtures.h"
#include "GLTestSupport.h"
#include "TestSupport.h"
#include "ViewFixtures.h"

#include "elements/Entity.h"
#include "elements/Random.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"
#include "vis/OGLWidget.h"
#include "vis/SceneKey.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using kova::test::makeData;

namespace {

// Colours of their own: the tests' palette is empty.
void paint(ERData& data)
{
    // Each relationship gets a colour fixed by its index alone, so the recorded fingerprints rest
    // on neither a palette nor list order.
    for (Relationship* r : data.relationshipList) {
        const int i = r->getIndex();
        // The channels cycle with periods 5, 3 and 7 at a fixed alpha of 0.5; for example, index 7
        // gives r = 2/5 = 0.4, g = 1/3 and b = 0.
        r->setColor(ColorRGBA{(i % 5) / 5.0, (i % 3) / 3.0, (i % 7) / 7.0, 0.5});
    }
}

// Loops (stacked on one entity, one with a radius of its own), lenses (stacked on one pair),
// triangles, a pentagon; one relationship and one entity selected, one entity fixed.
std::unique_ptr<ERData> mixedSet()
{
    // The first list holds seven entity locations. Each inner list gives a relationship's members
    // as indices into it: three loops on entity 0, a loop on entity 2, three pairs on 0 and 1, the
    // pair 1 and 2, then the relationships of three, four and five members, and the pair 3 and 2.
    auto data = makeData({{0.0, 0.0}, {1.0, 0.1}, {0.5, 0.9}, {-0.6, 0.5}, {-0.4, -0.7}, {0.9, -0.8}, {1.6, 0.6}},
                         {{0}, {0}, {0}, {2}, {0, 1}, {0, 1}, {0, 1}, {1, 2}, {0, 1, 2}, {0, 3, 4}, {1, 5, 6, 2},
                          {0, 4, 5, 1, 3}, {3, 2}});
    paint(*data);
    // Relationship 3 is the loop on entity 2 (the list {2}), the one with its own radius.
    data->relationshipList[3]->monogonRadius = 0.08;
    // Relationship 9 is the triangle on entities 0, 3 and 4.
    data->relationshipList[9]->setSelected(true);
    data->entityList[2]->setSelected(true);
    data->entityList[5]->optimizable = false;
    // These two run after the radius and the flags are set, so the loop angles and relationship
    // shapes are computed with them in place.
    data->updateMonogonAngles({});
    data->refreshRelationships();
    return data;
}

// A few entities under many loops, lenses and larger relationships.
std::unique_ptr<ERData> crowdedSet()
{
    // A fixed seed makes the random set the same on every run, which the hard-coded fingerprints
    // depend on.
    kovaSrand(7);
    std::vector<Point3> points;
    for (int i = 0; i < 9; ++i)
        points.push_back(Point3{(kovaRand() % 1000) / 400.0, (kovaRand() % 1000) / 400.0, 0.0});
    std::vector<std::vector<int>> lists;
    for (int r = 0; r < 60; ++r)
        lists.push_back({kovaRand() % 9});
    for (int r = 0; r < 40; ++r) {
        const int a = kovaRand() % 9;
        // The partner is a + 1 to a + 8 modulo 9, so it never equals a; for example, a = 8 with a
        // draw of 0 gives entity 0.
        lists.push_back({a, (a + 1 + kovaRand() % 8) % 9});
    }
    for (int r = 0; r < 15; ++r) {
        std::vector<int> members;
        // Each larger relationship has 3 to 6 members.
        const int c = 3 + kovaRand() % 4;
        // Repeated draws are skipped until c distinct entities are found; since c is at most 6 of
        // 9, the loop always ends.
        for (int k = 0; static_cast<int>(members.size()) < c; ++k) {
            const int e = kovaRand() % 9;
            if (std::find(members.begin(), members.end(), e) == members.end())
                members.push_back(e);
        }
        lists.push_back(members);
    }
    auto data = makeData(points, lists);
    paint(*data);
    data->updateMonogonAngles({});
    data->refreshRelationships();
    return data;
}

// The order of the data is part of the hash: the float count first, then the raw position bytes,
// the colour bytes and every GL step's place. Any change to a vertex, a colour byte or where a
// step falls changes the result.
std::uint64_t fingerprint(const OGLWidget::SceneCapture& c)
{
    KeyHasher key;
    key.add(static_cast<std::uint64_t>(c.positions.size()));
    key.addBytes(c.positions.data(), c.positions.size() * sizeof(float));
    key.addBytes(c.colours.data(), c.colours.size());
    for (std::size_t step : c.glSteps)
        key.add(static_cast<std::uint64_t>(step));
    return key.value();
}

// The crowded flag chooses crowdedSet over mixedSet, and expected is the fingerprint both splits
// must reproduce.
struct Case
{
    std::string name;
    bool crowded;
    // Prepares the view (its set shown and fitted), then fills the capture.
    std::function<void(OGLWidget&, ERData&, OGLWidget::SceneCapture&)> run;
    std::uint64_t expected;
};

// The whole scene is captured at the view's own size. The unused data parameter keeps the
// signature of Case::run.
void frame(OGLWidget& view, ERData&, OGLWidget::SceneCapture& c)
{
    view.captureScene(c, view.viewportWidth, view.viewportHeight);
}

// Discs, lines and flat fills.
void flatShapes()
{
    // Spheres, cylinders and plane shading are turned off, so nodes, edges and polygons take their
    // flat forms.
    mainSettings().drawNodesAsSphere = false;
    mainSettings().drawCylinders = false;
    mainSettings().drawPolygonWithPlaneShading = false;
}

} // namespace

TEST(SceneStreams, TheScenesAreThoseThePlainBuilderMade)
{
    // The labels case expects the same fingerprint as lit, so labels add no positions, colours or
    // GL steps to the capture.
    const std::vector<Case> cases = {
        {"lit", false, frame, 0xfa7c0667a3bf00a8ull},
        {"lit crowded", true, frame, 0x4fda44bfbb60256dull},
        {"zoomed in and panned", true,
         [](OGLWidget& v, ERData& d, OGLWidget::SceneCapture& c) {
             // The pan is measured in units of the reduced zoom, so it scales with the view.
             v.zoom *= 0.2f;
             v.panX -= 0.7f * v.zoom;
             frame(v, d, c);
         },
         0x27b2aad61de2b41bull},
        {"flat", false,
         [](OGLWidget& v, ERData& d, OGLWidget::SceneCapture& c) {
             flatShapes();
             frame(v, d, c);
         },
         0x77117e58dd112099ull},
        {"flat crowded, edges as lines", true,
         [](OGLWidget& v, ERData& d, OGLWidget::SceneCapture& c) {
             flatShapes();
             mainSettings().visualizeBinaryRelationshipsWithDigon = false;
             frame(v, d, c);
         },
         0x4b01f5e42bd6fa0aull},
        {"labels", false,
         [](OGLWidget& v, ERData& d, OGLWidget::SceneCapture& c) {
             v.showEntityLabels = true;
             v.showRelationshipLabels = true;
             frame(v, d, c);
         },
         0xfa7c0667a3bf00a8ull},
        {"turned", true,
         [](OGLWidget& v, ERData& d, OGLWidget::SceneCapture& c) {
             // The drag starts from the normalized centre and ends at (270, 80) on the 360 by 240
             // view.
             v.lastNormalizedMouse[0] = 0.0f;
             v.lastNormalizedMouse[1] = 0.0f;
             v.trackballDrag(v.viewportWidth * 3 / 4, v.viewportHeight / 3);
             frame(v, d, c);
         },
         0x1ca5671ca51ff638ull},
        {"pulse", false,
         [](OGLWidget& v, ERData& d, OGLWidget::SceneCapture& c) {
             v.highlightFactor = 1.4;
             frame(v, d, c);
         },
         0x172038e42e52166dull},
        {"shader shapes", false,
         [](OGLWidget& v, ERData& d, OGLWidget::SceneCapture& c) {
             mainSettings().drawCylinders = false;
             mainSettings().drawEdgeCylinderShader = true;
             mainSettings().drawNodesAsSphere = false;
             mainSettings().drawNodeSphereShader = true;
             frame(v, d, c);
         },
         0x0b641bcd2e5dbccfull},
        {"clique edges", true,
         [](OGLWidget& v, ERData& d, OGLWidget::SceneCapture& c) {
             v.drawRelationshipOutlines = true;
             frame(v, d, c);
         },
         0xd218a2bcb3f01bd0ull},
        {"entity pick", false,
         [](OGLWidget& v, ERData& d, OGLWidget::SceneCapture& c) {
             // A pick pass fills the capture only while sceneCapture points at it. It is cleared
             // afterwards so the view keeps no pointer to this local capture.
             const Point2 at = v.worldToPixel(d.entityList[0]->getLoc());
             v.sceneCapture = &c;
             v.pickEntity(static_cast<int>(at.x), static_cast<int>(at.y), false);
             v.sceneCapture = nullptr;
         },
         0x9e4b98dcc88238caull},
        {"relationship pick", true,
         [](OGLWidget& v, ERData& d, OGLWidget::SceneCapture& c) {
             // The crowded set has 115 lists: 60 loops, then 40 pairs, then 15 larger
             // relationships.
             const Point2 at = v.worldToPixel(d.relationshipList[70]->getCenter());
             v.sceneCapture = &c;
             v.pickRelationship(static_cast<int>(at.x), static_cast<int>(at.y), false);
             v.sceneCapture = nullptr;
         },
         0x8f0c6a4b936b5ed6ull},
        {"composed dual", true,
         [](OGLWidget& v, ERData& d, OGLWidget::SceneCapture& c) {
             v.composedDualVis = true;
             frame(v, d, c);
         },
         0x04fac0636b791499ull},
        {"composed dual, regular style", false,
         [](OGLWidget& v, ERData& d, OGLWidget::SceneCapture& c) {
             v.composedDualVis = true;
             v.composedDualRegularStyle = true;
             frame(v, d, c);
         },
         0x87fc8901840fe535ull},
    };
    // One part on one thread, and many small parts over four threads.
    struct Split
    {
        int partVertices;
        unsigned threads;
    };
    // A part of 1 << 30 vertices holds any scene here whole. Both splits share one expected value,
    // so splitting into parts and threads must leave the stream unchanged.
    const Split splits[] = {{1 << 30, 1}, {300, 4}};
    kova::test::linkResources();
    for (const Case& c : cases)
        for (const Split& split : splits) {
            SCOPED_TRACE(c.name + ", parts of " + std::to_string(split.partVertices));
            // Cases change mainSettings and option globals, so both are reset before every run to
            // keep cases from leaking into each other.
            mainSettings().resetToDefaults();
            resetOptionGlobals();
            setSceneThreadCount(split.threads);
            std::unique_ptr<ERData> data = c.crowded ? crowdedSet() : mixedSet();
            // The bounding box is computed before fitViewToData, which fits the view to the data.
            data->computeBoundingBox(false, true);
            std::unique_ptr<ERData> dual(data->buildDualData());
            dual->refreshRelationships();
            auto view = kova::test::shownView(360, 240);
            ASSERT_TRUE(view->glReady());
            view->erData = data.get();
            view->fitViewToData(false);
            // The part size is set after the view is fitted and before the capture.
            view->sceneChunkVertices = split.partVertices;
            // What opaque shapes cover is left out since; its picture is tested on its own.
            view->sceneHiding = false;
            OGLWidget::SceneCapture capture;
            // The GL context is current only around the run, which draws or picks.
            view->makeCurrent();
            c.run(*view, *data, capture);
            view->doneCurrent();
            EXPECT_FALSE(capture.positions.empty());
            const std::uint64_t got = fingerprint(capture);
            EXPECT_EQ(got, c.expected) << std::hex << "0x" << got;
        }
    // The thread count is set back to 0 so the values used here do not carry into later tests.
    setSceneThreadCount(0);
}
