// The overlays drawn by a real view (Mesa under Xvfb).

#include "GLTestSupport.h"
#include "TestSupport.h"
#include "ViewFixtures.h"

#include "elements/Settings.h"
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
