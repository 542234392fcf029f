// The overlays drawn by a real view (Mesa under Xvfb).

#include "GLTestSupport.h"
#include "TestSupport.h"
#include "ViewFixtures.h"

#include "elements/Settings.h"
#include "erdata/ERData.h"
#include "vis/OGLWidget.h"

#include <QCoreApplication>
#include <QFile>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using kova::test::countLines;
using kova::test::log;

namespace {

std::unique_ptr<OGLWidget> squareView()
{
    kova::test::linkResources();
    return kova::test::shownView(200, 200);
}

// The views are 200 x 200 at zoom 1, one pixel 0.01 wide: the lines of the tests run through
// pixel centres (0.505, ...), so they cover whole pixels.

// Whether a pixel within 2 pixels of the world point has the colour (within 40 per channel).
bool colourNear(OGLWidget& view, const QImage& frame, double x, double y, const QColor& c)
{
    const Point2 p = view.worldToPixel(Point3(x, y, 0));
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const int px = int(std::lround(p.x)) + dx, py = int(std::lround(p.y)) + dy;
            if (!frame.valid(px, py))
                continue;
            const QColor q = frame.pixelColor(px, py);
            if (std::abs(q.red() - c.red()) < 40 && std::abs(q.green() - c.green()) < 40 &&
                std::abs(q.blue() - c.blue()) < 40)
                return true;
        }
    return false;
}

const QColor kRulerGreen(0, 153, 51);

// The colour of the pixel at the world point.
QColor pixelAt(OGLWidget& view, const QImage& frame, double x, double y)
{
    const Point2 p = view.worldToPixel(Point3(x, y, 0));
    return frame.pixelColor(int(std::lround(p.x)), int(std::lround(p.y)));
}

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
           std::abs(a.blue() - b.blue()) < 40;
}

} // namespace

TEST(OverlayRender, RulersAreDrawnOnlyInRulerMode)
{
    auto view = squareView();
    ASSERT_TRUE(view->glReady());
    view->rulers.push_back({-0.805, -0.505, 0.805, -0.505});
    view->rulerStart[0] = -0.805;
    view->rulerStart[1] = 0.505;
    view->rulerEnd[0] = 0.805;
    view->rulerEnd[1] = 0.505;
    struct Case
    {
        int mode;
        int dragState;
        bool finished;
        bool beingDrawn;
    };
    for (const Case& c : {Case{SELECT_NONE, 1, false, false}, Case{SELECT_ANGLE, 1, false, false},
                          Case{SELECT_LASSO, 0, false, false}, Case{SELECT_RULER, 0, true, false},
                          Case{SELECT_RULER, 1, true, true}}) {
        view->selectionMode = c.mode;
        view->dragState = c.dragState;
        const QImage frame = view->grabFramebuffer();
        EXPECT_EQ(colourNear(*view, frame, -0.505, -0.505, kRulerGreen), c.finished) << c.mode << "/" << c.dragState;
        EXPECT_EQ(colourNear(*view, frame, -0.505, 0.505, Qt::blue), c.beingDrawn) << c.mode << "/" << c.dragState;
    }
    EXPECT_EQ(countLines(log(), "GL Error"), 0) << log().dump();
}

TEST(OverlayRender, TheLassoClosesOnlyOnceItIsDrawn)
{
    auto view = squareView();
    ASSERT_TRUE(view->glReady());
    view->selectionMode = SELECT_LASSO;
    view->lassoPoints = {{-0.505, -0.505, 0}, {0.505, -0.505, 0}, {0.505, 0.505, 0}, {-0.505, 0.505, 0}};
    struct Case
    {
        int dragState;
        QColor colour;
        bool open, closing;
    };
    // The closing segment runs from the last point back to the first: the left edge.
    for (const Case& c : {Case{1, QColor(128, 128, 128), true, false}, Case{0, Qt::black, true, true},
                          Case{2, Qt::black, false, false}}) {
        view->dragState = c.dragState;
        const QImage frame = view->grabFramebuffer();
        EXPECT_EQ(colourNear(*view, frame, 0.0, -0.505, c.colour), c.open) << c.dragState;
        EXPECT_EQ(colourNear(*view, frame, -0.505, 0.0, c.colour), c.closing) << c.dragState;
    }
    EXPECT_EQ(countLines(log(), "GL Error"), 0) << log().dump();
}

TEST(OverlayRender, AngleDiscsAndTheBoundingCircle)
{
    ERData data;
    data.boundingCircleCenter = Point3(0.3, 0.3, 0.0);
    data.boundingCircleRadius = 0.4;
    auto view = squareView();
    ASSERT_TRUE(view->glReady());
    view->erData = &data;
    const double vertexSize = g_vertexSize;
    g_vertexSize = 0.2; // discs 10 pixels across
    mainSettings().showBoundingCircle = true;
    view->selectionMode = SELECT_ANGLE;
    view->angles.push_back({Point2(-0.105, -0.505), Point2(-0.505, -0.505), Point2(-0.505, -0.105)});
    const QImage frame = view->grabFramebuffer();
    g_vertexSize = vertexSize;
    mainSettings().showBoundingCircle = false;

    // The three discs are filled, off the legs too; outside them the background shows.
    for (const Point2& at : {Point2(-0.105, -0.505), Point2(-0.505, -0.505), Point2(-0.505, -0.105)}) {
        EXPECT_TRUE(near(pixelAt(*view, frame, at.x - 0.06, at.y - 0.06), kRulerGreen)) << at.x << "," << at.y;
        EXPECT_FALSE(near(pixelAt(*view, frame, at.x - 0.15, at.y - 0.15), kRulerGreen)) << at.x << "," << at.y;
    }
    // The circle is a red ring: on it, red; at its centre and halfway out, none.
    for (const Point2& on : {Point2(0.7, 0.3), Point2(0.3, -0.1), Point2(-0.1, 0.3), Point2(0.3, 0.7)})
        EXPECT_TRUE(colourNear(*view, frame, on.x, on.y, Qt::red)) << on.x << "," << on.y;
    for (const Point2& off : {Point2(0.3, 0.3), Point2(0.5, 0.3)})
        EXPECT_FALSE(colourNear(*view, frame, off.x, off.y, Qt::red)) << off.x << "," << off.y;
    EXPECT_EQ(countLines(log(), "GL Error"), 0) << log().dump();
    view->erData = nullptr;
}
