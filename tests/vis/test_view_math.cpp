#include "DataFixtures.h"
#include "TestSupport.h"
#include "ViewTestSupport.h"

#include "elements/Settings.h"
#include "vis/ViewMath.h"

#include <cmath>
#include <gtest/gtest.h>

using kova::test::makeData;

namespace {

ViewParameters viewOf(int w, int h)
{
    ViewParameters v;
    v.viewportWidth = w;
    v.viewportHeight = h;
    return v;
}

// A rotation about x by ax, then about z by az (radians), column-major.
void setRotation(ViewParameters& v, double ax, double az)
{
    ViewMatrix rx = identityMatrix(), rz = identityMatrix();
    rx[5] = std::cos(ax), rx[6] = std::sin(ax), rx[9] = -std::sin(ax), rx[10] = std::cos(ax);
    rz[0] = std::cos(az), rz[1] = std::sin(az), rz[4] = -std::sin(az), rz[5] = std::cos(az);
    const ViewMatrix m = multiply(rz, rx);
    for (int i = 0; i < 16; ++i)
        v.rotation[i] = static_cast<float>(m[static_cast<size_t>(i)]);
}

bool isIdentity(const float m[16])
{
    for (int i = 0; i < 16; ++i)
        if (m[i] != ((i % 5 == 0) ? 1.0f : 0.0f))
            return false;
    return true;
}

} // namespace

TEST(ViewFit, OneEntityGivesTheWidenedBoxForEveryAspect)
{
    struct Case
    {
        int w, h;
    };
    for (Case c : {Case{800, 600}, Case{600, 800}, Case{500, 500}, Case{1000, 0}}) {
        auto data = makeData({{2.0, -3.0}});
        ViewParameters v = viewOf(c.w, c.h);
        setRotation(v, 0.3, 0.2);
        ASSERT_TRUE(fitViewToData(v, data.get(), false));
        const double aspect = viewAspect(c.w, c.h);
        EXPECT_NEAR(v.zoom, g_vertexSize * std::max(1.0, 1.0 / aspect), 1e-7) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(v.panX, -2.0f);
        EXPECT_FLOAT_EQ(v.panY, 3.0f);
        EXPECT_TRUE(isIdentity(v.rotation));
    }
}

TEST(ViewFit, BoxFitsTheLongerSideAndAlignPutsItOnTheRightAndBottomBorders)
{
    auto data = makeData({{0.0, 0.0}, {4.0, 1.0}, {1.0, 3.0}});
    ViewParameters v = viewOf(800, 400);
    ASSERT_TRUE(fitViewToData(v, data.get(), false));
    // Box after widening: x in [-0.05, 4.05], y in [-0.05, 3.05]; aspect 2.
    EXPECT_NEAR(v.zoom, std::max(1.55, 2.05 / 2.0), 1e-6);
    EXPECT_NEAR(v.panX, -2.0, 1e-6);
    EXPECT_NEAR(v.panY, -1.5, 1e-6);

    ASSERT_TRUE(fitViewToData(v, data.get(), true));
    // The right border of the view is x = -panX + zoom aspect, the bottom y = -panY - zoom.
    EXPECT_NEAR(-v.panX + v.zoom * 2.0, 4.05, 1e-5);
    EXPECT_NEAR(-v.panY - v.zoom, -0.05, 1e-5);
    // The same borders through the view matrix: the box corner lands on the frame corner,
    // the lower left corner of the pixel beyond the last column in the last row.
    const Point2 corner = worldToPixel(v, Point3{4.05, -0.05, 0.0});
    EXPECT_NEAR(corner.x, 800.0, 1e-3);
    EXPECT_NEAR(corner.y, 399.0, 1e-3);
}

TEST(ViewFit, BoxWithMarginAndBoxesThatGiveNoZoomKeepTheView)
{
    ViewParameters v = viewOf(400, 400);
    ASSERT_TRUE(fitViewToBox(v, -1.0, -2.0, 3.0, 2.0, 2 * g_vertexSize));
    EXPECT_NEAR(v.zoom, 2.1, 1e-6);
    EXPECT_FLOAT_EQ(v.panX, -1.0f);
    EXPECT_FLOAT_EQ(v.panY, 0.0f);

    v.zoom = 0.7f;
    v.panX = 5.0f;
    const double nan = std::nan("");
    // A point box without margin, an inverted box and NaN coordinates give no usable zoom.
    EXPECT_FALSE(fitViewToBox(v, 1.0, 1.0, 1.0, 1.0, 0.0));
    EXPECT_FALSE(fitViewToBox(v, 3.0, 3.0, 1.0, 1.0, 0.0));
    EXPECT_FALSE(fitViewToBox(v, nan, 0.0, 1.0, 1.0, 0.1));
    EXPECT_FALSE(fitViewToLayoutBox(v, 0, 0, 0, 0, 0, 0, false));
    // A data set without entities (its box never computed) and no data at all.
    ERData empty;
    EXPECT_FALSE(fitViewToData(v, &empty, false));
    EXPECT_FALSE(fitViewToData(v, nullptr, true));
    EXPECT_FLOAT_EQ(v.zoom, 0.7f);
    EXPECT_FLOAT_EQ(v.panX, 5.0f);

    // A data set whose entities are gone keeps the box it had: the view fits to it.
    auto emptied = makeData({{1.0, 1.0}, {3.0, 2.0}});
    emptied->computeBoundingBox(false, true);
    while (emptied->entityCount() > 0)
        emptied->deleteEntity(emptied->entityList.back());
    ASSERT_TRUE(fitViewToData(v, emptied.get(), false));
    EXPECT_NEAR(v.panX, -2.0, 1e-6);
    EXPECT_NEAR(v.panY, -1.5, 1e-6);
    EXPECT_NEAR(v.zoom, 1.05, 1e-6);
}

TEST(ViewFit, BoxLiesInsideViewsOfEveryShapeAgainstItsLimitingSides)
{
    struct Case
    {
        int w, h;
        double xmin, ymin, xmax, ymax;
        bool widthLimits;
    };
    const double m = 2 * g_vertexSize;
    for (const Case c : {Case{800, 400, -1, -2, 3, 2, false}, Case{800, 400, -4, -0.5, 4, 0.5, true},
                         Case{400, 800, -1, -2, 3, 2, true}, Case{400, 800, -0.5, -3, 0.5, 3, false},
                         Case{300, 200, 10, 20, 13, 22, false}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " box " + std::to_string(c.xmin) + ".." +
                     std::to_string(c.xmax));
        ViewParameters v = viewOf(c.w, c.h);
        ASSERT_TRUE(fitViewToBox(v, c.xmin, c.ymin, c.xmax, c.ymax, m));
        // The widened box in GL window coordinates.
        const Point3 low = projectToWindow(v, c.w, c.h, Point3{c.xmin - m, c.ymin - m, 0});
        const Point3 high = projectToWindow(v, c.w, c.h, Point3{c.xmax + m, c.ymax + m, 0});
        EXPECT_GE(low.x, -1e-3);
        EXPECT_GE(low.y, -1e-3);
        EXPECT_LE(high.x, c.w + 1e-3);
        EXPECT_LE(high.y, c.h + 1e-3);
        if (c.widthLimits) {
            EXPECT_NEAR(low.x, 0.0, 1e-3);
            EXPECT_NEAR(high.x, c.w, 1e-3);
        } else {
            EXPECT_NEAR(low.y, 0.0, 1e-3);
            EXPECT_NEAR(high.y, c.h, 1e-3);
        }
    }
}

TEST(ViewSteps, WheelMultipliesZoomAndStaysPositive)
{
    ViewParameters v;
    wheelStep(v, 120);
    EXPECT_NEAR(v.zoom, std::exp(-1.0 / 30.0), 1e-6);
    v.zoom = 1.0f;
    wheelStep(v, -120);
    EXPECT_NEAR(v.zoom, std::exp(1.0 / 30.0), 1e-6);

    for (int notches : {1000, 100000}) {
        for (int sign : {1, -1}) {
            ViewParameters w;
            for (int i = 0; i < notches; ++i)
                wheelStep(w, sign * 120);
            EXPECT_TRUE(std::isfinite(w.zoom));
            EXPECT_GT(w.zoom, 0.0f);
            EXPECT_GE(w.zoom, static_cast<float>(kMinZoom));
            EXPECT_LE(w.zoom, static_cast<float>(kMaxZoom));
        }
    }
    // A single wheel of a million notches in one event.
    wheelStep(v, 120000000);
    EXPECT_GT(v.zoom, 0.0f);
    EXPECT_FALSE(setZoom(v, 0.0));
    EXPECT_FALSE(setZoom(v, -1.0));
    EXPECT_FALSE(setZoom(v, std::nan("")));
    EXPECT_GT(v.zoom, 0.0f);
}

TEST(ViewSteps, DragsMoveFromTheLastCursorAndIgnoreStillMice)
{
    ViewParameters v = viewOf(800, 400);
    v.zoom = 2.0f;
    const auto start = normalizedMouse(400, 200, 800, 400);
    EXPECT_FLOAT_EQ(start[0], 0.0f);
    EXPECT_FLOAT_EQ(start[1], 0.0f);
    v.lastNormalizedMouse[0] = start[0];
    v.lastNormalizedMouse[1] = start[1];
    EXPECT_FALSE(panStep(v, 400, 200));
    // Half a widget width to the right and a quarter height up: both axes by zoom.
    EXPECT_TRUE(panStep(v, 600, 100));
    EXPECT_FLOAT_EQ(v.panX, 0.5f * 2.0f);
    EXPECT_FLOAT_EQ(v.panY, 0.5f * 2.0f);
    EXPECT_FLOAT_EQ(v.lastNormalizedMouse[0], 0.5f);

    EXPECT_FALSE(zoomStep(v, 600, 100));
    EXPECT_TRUE(zoomStep(v, 600, 200)); // down by 0.5 in normalised y
    EXPECT_NEAR(v.zoom, 2.0 * std::exp(-1.0), 1e-6);
    // A view that was never sized maps the cursor without dividing by zero.
    const auto n = normalizedMouse(3, 4, 0, 0);
    EXPECT_TRUE(std::isfinite(n[0]) && std::isfinite(n[1]));
}

TEST(ViewMapping, PixelAndWorldRoundTripWithAndWithoutRotation)
{
    ViewParameters v = viewOf(800, 600);
    v.zoom = 3.0f;
    v.panX = 1.5f;
    v.panY = -0.5f;
    // Without a rotation the mapping is the plain formula of the view's extent.
    for (Point2 px : {Point2{0, 0}, Point2{400, 300}, Point2{799, 12}}) {
        const Point3 w = pixelToWorld(v, px.x, px.y);
        EXPECT_NEAR(w.x, (px.x / 800.0 - 0.5) * 2 * 3.0 * (800.0 / 600.0) - 1.5, 1e-5);
        EXPECT_NEAR(w.y, ((600.0 - 1.0 - px.y) / 600.0 - 0.5) * 2 * 3.0 + 0.5, 1e-5);
    }
    for (double ax : {0.0, 0.4, -1.0}) {
        setRotation(v, ax, 0.7);
        for (Point3 p : {Point3{0, 0, 0}, Point3{1.25, -2.0, 0}, Point3{-3.0, 0.5, 0}}) {
            const Point2 px = worldToPixel(v, p);
            const Point3 back = pixelToWorld(v, px.x, px.y);
            EXPECT_NEAR(back.x, p.x, 1e-4) << ax;
            EXPECT_NEAR(back.y, p.y, 1e-4) << ax;
            EXPECT_NEAR(back.z, 0.0, 1e-9);
        }
    }
    // The same projection for drawing: z = 0 is the far plane, 2 x cameraDistance the near.
    resetView(v);
    EXPECT_NEAR(projectToWindow(v, 800, 600, Point3{0, 0, 0}).z, 1.0, 1e-12);
    EXPECT_NEAR(projectToWindow(v, 800, 600, Point3{0, 0, 2 * v.cameraDistance}).z, 0.0, 1e-12);
}

TEST(ViewMapping, ProjectionVolumesAndScreenLengths)
{
    OrthoVolume o = orthoVolume(VIS_2D, 2.0, 1.5, 100.0);
    EXPECT_DOUBLE_EQ(o.right, 3.0);
    EXPECT_DOUBLE_EQ(o.top, 1.5);
    EXPECT_DOUBLE_EQ(o.nearPlane, -100.0);
    EXPECT_DOUBLE_EQ(orthoVolume(VIS_OPT, 1.0, 1.0, 50.0).farPlane, 50.0);
    EXPECT_DOUBLE_EQ(orthoVolume(VIS_TRACKBALL, 1.0, 1.0, 50.0).farPlane, 1000.0);
    EXPECT_DOUBLE_EQ(viewAspect(800, 0), 800.0);

    ViewParameters v = viewOf(800, 600);
    v.zoom = 3.0f;
    EXPECT_EQ(worldToPixels(v, 1.0), 100);
    EXPECT_EQ(worldToPoints(v, 1.0, 96.0), 75);
    EXPECT_EQ(pixelsToPoints(100, 96.0), 75);
    EXPECT_EQ(worldToPixels(viewOf(0, 0), 1.0), 0);
    EXPECT_EQ(worldToPixels(v, 1e300), INT_MAX);

    const Point3 n = normalized(Point3{3, 0, 4});
    EXPECT_DOUBLE_EQ(n.x, 0.6);
    EXPECT_DOUBLE_EQ(n.z, 0.8);
    const Point3 zero = normalized(Point3{0, 0, 0});
    EXPECT_EQ(zero.x, 0.0);
}

TEST(ViewSteps, TrackballTurnsAboutTheAxisAcrossTheDrag)
{
    ViewParameters v = viewOf(200, 200);
    const auto centre = normalizedMouse(100, 100, 200, 200);
    v.lastNormalizedMouse[0] = centre[0];
    v.lastNormalizedMouse[1] = centre[1];
    EXPECT_FALSE(trackballStep(v, 100, 100));
    EXPECT_TRUE(isIdentity(v.rotation));
    // A drag to the right turns about the vertical axis: y stays, x leaves the plane.
    EXPECT_TRUE(trackballStep(v, 120, 100));
    const float* m = v.rotation;
    EXPECT_NEAR(m[5], 1.0f, 1e-6);
    EXPECT_NEAR(m[1], 0.0f, 1e-6);
    EXPECT_NEAR(m[9], 0.0f, 1e-6);
    EXPECT_GT(std::abs(m[2]), 0.05f);
    // Several steps keep a rotation: orthonormal columns.
    for (int x : {130, 140, 140, 150})
        trackballStep(v, x, 90);
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            double dot = 0;
            for (int k = 0; k < 3; ++k)
                dot += m[4 * a + k] * m[4 * b + k];
            EXPECT_NEAR(dot, a == b ? 1.0 : 0.0, 1e-5) << a << b;
        }
    // The same steps as free turns from the same start give the same matrix.
    ViewParameters w = viewOf(200, 200);
    rotateStep(w, 0.0f, 0.0f, 0.2f, 0.0f);
    ViewParameters u = viewOf(200, 200);
    u.lastNormalizedMouse[0] = centre[0];
    u.lastNormalizedMouse[1] = centre[1];
    trackballStep(u, 120, 100);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(w.rotation[i], u.rotation[i]);
}
