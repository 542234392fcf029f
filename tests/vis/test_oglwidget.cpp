// The view rendered for real (Mesa under Xvfb): frames, modes, life cycle and the view's
// wiring of its plain camera maths.

#include "DataFixtures.h"
#include "GLTestSupport.h"
#include "TestSupport.h"
#include "ViewFixtures.h"
#include "ViewTestSupport.h"

#include "Vexor/OGLShader.h"
#include "Vexor/PrimitiveBuffers.h"
#include "elements/Settings.h"
#include "graphics/T3DFont.h"
#include "vis/OGLWidget.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QOpenGLContext>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using kova::test::countLines;
using kova::test::linkResources;
using kova::test::log;
using kova::test::makeData;
using kova::test::shownView;

namespace {

// Pixels inside the frame (a 2-pixel border left out) that differ from c by more than tol in
// some channel.
int pixelsOff(const QImage& image, const QColor& c, int tol = 2)
{
    // Only the inner rectangle is scanned: the loops start at 2 and stop 2 short of each edge, so
    // a 160x120 frame checks 156 by 116, or 18096 pixels. Alpha is never compared.
    int off = 0;
    for (int y = 2; y < image.height() - 2; ++y)
        for (int x = 2; x < image.width() - 2; ++x) {
            const QColor p = image.pixelColor(x, y);
            // Each channel is judged on its own absolute difference, so one channel off by more
            // than tol counts the pixel. With tol 2 against 51, a red of 53 passes and 54 does
            // not.
            if (std::abs(p.red() - c.red()) > tol || std::abs(p.green() - c.green()) > tol ||
                std::abs(p.blue() - c.blue()) > tol)
                ++off;
        }
    return off;
}

// Whether some pixel of the rectangle is dominated by one channel (0 red, 1 green, 2 blue).
bool hasTint(const QImage& image, int x0, int y0, int x1, int y1, int channel)
{
    // Both bounds are inclusive, so x 140..160 and y 95..105 cover 21 by 11 pixels. Nothing clamps
    // them: callers must keep the rectangle inside the image.
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const QColor p = image.pixelColor(x, y);
            const int c[3] = {p.red(), p.green(), p.blue()};
            // The other two channels are (channel+1)%3 and (channel+2)%3, so for blue (2) they are
            // red and green. The chosen channel must beat both by more than 60: (200,130,100)
            // counts as red, but (200,150,100) does not, since 200 is not above 210.
            if (c[channel] > c[(channel + 1) % 3] + 60 && c[channel] > c[(channel + 2) % 3] + 60)
                return true;
        }
    return false;
}

void setBackground(OGLWidget& view, double r, double g, double b)
{
    // All four components are written and alpha is pinned to 1, so the frame is drawn fully opaque
    // over this colour.
    view.backgroundColor[0] = r;
    view.backgroundColor[1] = g;
    view.backgroundColor[2] = b;
    view.backgroundColor[3] = 1.0;
}

// This is setBackground(0.2, 0.4, 0.6) in 8-bit terms: 0.2*255=51, 0.4*255=102, 0.6*255=153.
// pixelsOff's default tolerance of 2 absorbs rounding in the driver.
const QColor kBackground(51, 102, 153);

} // namespace

TEST(OGLWidgetRender, FittedEmptyViewShowsTheBackgroundOnly)
{
    linkResources();
    ERData empty;
    auto view = shownView(160, 120);
    ASSERT_TRUE(view->glReady());
    setBackground(*view, 0.2, 0.4, 0.6);
    view->erData = &empty;
    // Fitting to data with no entities leaves zoom at 1, as the next line checks, rather than
    // dividing by an empty extent.
    view->fitViewToData(false);
    EXPECT_FLOAT_EQ(view->zoom, 1.0f);
    const QImage frame = view->grabFramebuffer();
    ASSERT_EQ(frame.width(), 160);
    EXPECT_EQ(pixelsOff(frame, kBackground), 0);
    // The shader manager, both programs and the tube mesh exist although nothing but the
    // background is drawn.
    EXPECT_NE(view->shaderManager, nullptr);
    EXPECT_NE(view->streamTubeProgram, nullptr);
    EXPECT_NE(view->phongProgram, nullptr);
    EXPECT_NE(view->tubeMesh, nullptr);
    EXPECT_EQ(countLines(log(), "[ERROR"), 0) << log().dump();
    EXPECT_EQ(countLines(log(), "GL Error"), 0) << log().dump();
}

TEST(OGLWidgetRender, AxesInEveryModeWithShowCoordinates)
{
    linkResources();
    auto view = shownView(200, 200);
    ASSERT_TRUE(view->glReady());
    for (int mode : {VIS_OPT, VIS_2D, VIS_TRACKBALL}) {
        view->visMode = mode;
        // The axes are drawn from the global settings, not from the view, so each mode is drawn
        // once without them and once with them.
        mainSettings().showCoordinates = false;
        QImage frame = view->grabFramebuffer();
        EXPECT_EQ(pixelsOff(frame, Qt::white), 0) << mode;
        mainSettings().showCoordinates = true;
        frame = view->grabFramebuffer();
        // The origin is the centre: x axis red to the right, y axis green upwards.
        EXPECT_TRUE(hasTint(frame, 140, 95, 160, 105, 0)) << mode;
        EXPECT_TRUE(hasTint(frame, 95, 40, 105, 60, 1)) << mode;
        // The same window mirrored to the left of the centre must show no red, so the red axis
        // does not run to negative x.
        EXPECT_FALSE(hasTint(frame, 40, 95, 60, 105, 0)) << mode;
        // The frame is written to a fixed path, one file per mode number, and is overwritten on
        // each run.
        frame.save(QString("/tmp/view_axes_%1.png").arg(mode));
    }
    EXPECT_EQ(countLines(log(), "GL Error"), 0) << log().dump();
}

TEST(OGLWidgetLifeCycle, TwoViewsDestroyedInEitherOrder)
{
    linkResources();
    // The counts are taken first, so the checks below hold whatever other views are alive in the
    // process.
    const int users = primitiveBufferUsers();
    const int fontUsers = T3DFont::users();
    for (int first : {0, 1}) {
        std::unique_ptr<OGLWidget> views[2] = {shownView(80, 60), shownView(90, 70)};
        for (auto& v : views) {
            setBackground(*v, 0.2, 0.4, 0.6);
            ASSERT_EQ(pixelsOff(v->grabFramebuffer(), kBackground), 0);
        }
        // Each view adds exactly one user of the shared primitive buffers.
        EXPECT_EQ(primitiveBufferUsers(), users + 2);
        // Index 0 or index 1 goes first, so both destruction orders are tried.
        views[first].reset();
        // The survivor still draws, with its own table.
        OGLWidget& other = *views[1 - first];
        EXPECT_EQ(pixelsOff(other.grabFramebuffer(), kBackground), 0) << first;
        // The global function table now points at the survivor's own table, not at that of the
        // destroyed view.
        EXPECT_EQ(g_glFunctions, other.glFunctions);
        views[1 - first].reset();
        // Once the last view is gone the global table is cleared, and buffer and font users are
        // back where they started.
        EXPECT_EQ(g_glFunctions, nullptr);
        EXPECT_EQ(primitiveBufferUsers(), users);
        EXPECT_EQ(T3DFont::users(), fontUsers);
    }
    EXPECT_EQ(countLines(log(), "GL Error"), 0) << log().dump();
}

TEST(OGLWidgetLifeCycle, ReparentingIntoANewWindowKeepsAWorkingView)
{
    linkResources();
    const int users = primitiveBufferUsers();
    // The attribute is process-wide, so it is saved here and restored after the loop.
    const bool sharedAtStart = QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts);
    // With shared contexts the view keeps its context; without, Qt gives it a new one and
    // the view releases and builds its GL objects again.
    for (bool shared : {true, false}) {
        // The attribute is set before either window or context is made in this pass.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, shared);
        auto first = std::make_unique<QWidget>();
        auto second = std::make_unique<QWidget>();
        auto* view = new OGLWidget(first.get());
        (new QVBoxLayout(first.get()))->addWidget(view);
        first->resize(120, 100);
        first->show();
        QCoreApplication::processEvents();
            setBackground(*view, 0.2, 0.4, 0.6);
        ASSERT_EQ(pixelsOff(view->grabFramebuffer(), kBackground), 0);
        bool contextLost = false;
        // The lambda holds contextLost by reference, so it must not fire after this pass's scope
        // ends.
        QObject::connect(view->context(), &QOpenGLContext::aboutToBeDestroyed, [&] { contextLost = true; });

        (new QVBoxLayout(second.get()))->addWidget(view);
        second->resize(140, 110);
        second->show();
        QCoreApplication::processEvents();
        // The context is destroyed only when contexts are not shared.
        EXPECT_EQ(contextLost, !shared);
        EXPECT_EQ(pixelsOff(view->grabFramebuffer(), kBackground), 0) << shared;
        EXPECT_TRUE(view->glReady());
        EXPECT_NE(view->shaderManager, nullptr);
        EXPECT_NE(view->tubeMesh, nullptr);
        // Whether or not the GL objects were rebuilt, the view still counts as one user: releasing
        // and building again stays balanced.
        EXPECT_EQ(primitiveBufferUsers(), users + 1);

        // The old window no longer owns the view, so deleting it leaves the view drawing.
        first.reset();
        EXPECT_EQ(pixelsOff(view->grabFramebuffer(), kBackground), 0) << shared;
        second.reset(); // deletes the view
        EXPECT_EQ(primitiveBufferUsers(), users);
    }
    // The attribute is restored, so later tests in the process see it as it was at the start.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, sharedAtStart);
    EXPECT_EQ(countLines(log(), "GL Error"), 0) << log().dump();
}

// As a floated dock does: one of two views moves into a window of its own while the other
// keeps the unit shapes alive. The process's application (made as the program makes its own)
// puts every context in one share group, so the moved view still draws its entity with them.
TEST(OGLWidgetLifeCycle, AViewMovedIntoANewWindowStillDrawsItsEntities)
{
    linkResources();
    // The test relies on the application sharing contexts, as stated above. It asserts this
    // instead of setting it.
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
    mainSettings().drawNodesAsSphere = false;
    // The entity takes the shader-sphere path, so the moved view needs the phong program and the
    // unit shapes kept alive by the other view.
    mainSettings().drawNodeSphereShader = true;
    auto data = makeData({{0.0, 0.0}});
    // A half-size entity at the origin covers the centre pixel in both window sizes.
    data->entityList[0]->size = 0.5;
    data->entityList[0]->setColor(ColorRGBA{0.0, 1.0, 0.0, 1.0});
    auto first = std::make_unique<QWidget>();
    auto second = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(first.get());
    auto* staying = new OGLWidget(first.get());
    auto* moving = new OGLWidget(first.get());
    layout->addWidget(staying);
    layout->addWidget(moving);
    moving->erData = data.get();
    first->resize(120, 240);
    first->show();
    QCoreApplication::processEvents();
    // Without a phong program the green centre would come from a fallback, so the test stops here.
    ASSERT_TRUE(moving->glReady() && moving->phongProgram);
    const auto centre = [](const QImage& image) { return image.pixelColor(image.width() / 2, image.height() / 2); };
    const QColor before = centre(moving->grabFramebuffer());
    // Green must beat red by more than 100, so the background or an unlit shape does not pass.
    EXPECT_GT(before.green(), before.red() + 100) << before.name().toStdString();

    (new QVBoxLayout(second.get()))->addWidget(moving);
    second->resize(140, 140);
    second->show();
    QCoreApplication::processEvents();
    const QColor drawn = centre(moving->grabFramebuffer());
    EXPECT_GT(drawn.green(), drawn.red() + 100) << drawn.name().toStdString();
    EXPECT_EQ(countLines(log(), "GL Error"), 0) << log().dump();
    moving->erData = nullptr;
}

TEST(OGLWidgetLifeCycle, MissingShadersAndCharsetLeaveAWorkingViewWithOneLineEach)
{
    // With the Resources entry gone from the scratch root, no shader or charset file can be found.
    QFile::remove(QString::fromStdString(kova::test::scratchRoot()) + "/Resources");
    auto view = shownView(100, 80);
    ASSERT_TRUE(view->glReady());
    setBackground(*view, 0.2, 0.4, 0.6);
    EXPECT_EQ(pixelsOff(view->grabFramebuffer(), kBackground), 0);
    EXPECT_EQ(view->streamTubeProgram, nullptr);
    EXPECT_EQ(view->phongProgram, nullptr);
    // Each missing item is reported by exactly one line naming it.
    EXPECT_EQ(countLines(log(), "streamtubeDegenNew"), 1) << log().dump();
    EXPECT_EQ(countLines(log(), "phongColor"), 1) << log().dump();
    EXPECT_EQ(countLines(log(), "charset"), 1) << log().dump();
    const size_t lines = log().lines.size();
    view->grabFramebuffer();
    // Later frames add no lines, so the failures are reported once and not once per frame.
    EXPECT_EQ(log().lines.size(), lines) << log().dump();

    // Once the files are there, the next view builds both programs.
    linkResources();
    auto next = shownView(100, 80);
    EXPECT_NE(next->streamTubeProgram, nullptr);
    EXPECT_NE(next->phongProgram, nullptr);
    EXPECT_EQ(pixelsOff(view->grabFramebuffer(), kBackground), 0);
}

// A program that failed at start-up, its files missing or not compiling: the shapes it would
// draw take their fallback (where they belong, without a line per frame), and once the files
// are mended Reload Shaders brings the program back.
TEST(OGLWidgetLifeCycle, ProgramsThatDoNotLinkFallBackUntilReloaded)
{
    const QString root = QString::fromStdString(kova::test::scratchRoot()) + "/Resources";
    const QString shaders[] = {"streamtubeDegenNew.vert", "streamtubeDegenNew.frag", "phongColor.vert",
                               "phongColor.frag"};
    // Two failure forms are tried in turn: files that are absent, and files that are present but
    // do not compile.
    for (bool missing : {true, false}) {
        SCOPED_TRACE(missing ? "missing files" : "files that do not compile");
        // Resources may be a link left by linkResources or a directory left by the previous pass,
        // so both kinds of removal run.
        QFile::remove(root);
        QDir(root).removeRecursively();
        QDir().mkpath(root + "/shaders");
        // The real charset is linked in, so only the shaders fail.
        QFile::link(QStringLiteral(KOVA_SOURCE_DIR "/Resources/charset"), root + "/charset");
        if (!missing)
            for (const QString& name : shaders)
                kova::test::writeFile((root + "/shaders/" + name).toStdString(), "#version 120\nvoid main() { no }\n");

        // A green entity drawn as a shader sphere and a triangle outlined by shader tubes, all
        // away from the origin.
        mainSettings().drawNodesAsSphere = false;
        mainSettings().drawNodeSphereShader = true;
        mainSettings().drawCylinders = false;
        mainSettings().drawEdgeCylinderShader = true;
        mainSettings().drawPolygonFills = false;
        auto data = makeData({{0.2, 0.2}, {0.8, 0.2}, {0.5, 0.8}, {-0.5, -0.5}}, {{0, 1, 2}});
        data->refreshRelationships();
        data->relationshipList[0]->setColor(ColorRGBA{0.0, 0.0, 1.0, 0.5});
        for (Entity* e : data->entityList)
            e->setVisible(e->getIndex() == 3);
        data->entityList[3]->size = 0.2;
        data->entityList[3]->setColor(ColorRGBA{0.0, 1.0, 0.0, 1.0});
        auto view = shownView(200, 200);
        ASSERT_TRUE(view->glReady());
        view->erData = data.get();
        view->polygonBoundaryWidth = 20.0; // tubes 0.05 thick
        // Each check runs over two frames, so a fallback that works only once, or logs every
        // frame, is caught.
        auto expectDrawn = [&](const char* when) {
            SCOPED_TRACE(when);
            log().clear();
            for (int frame = 0; frame < 2; ++frame) {
                const QImage image = view->grabFramebuffer();
                // At zoom 1 the entity at (-0.5,-0.5) lands at pixel (100-50, 100+50) = (50,150).
                // The bottom side's midpoint (0.5,0.2) lands at (150,80). The origin copy spans
                // 90..109, and pixelsOff checks only its inner 92..107.
                EXPECT_TRUE(hasTint(image, 45, 145, 55, 155, 1)) << "the entity";
                EXPECT_TRUE(hasTint(image, 145, 75, 155, 85, 2)) << "the bottom side";
                EXPECT_EQ(pixelsOff(image.copy(90, 90, 20, 20), Qt::white), 0) << "nothing at the origin";
            }
            // Lines about uniforms would come from setting values on a program that did not link.
            EXPECT_EQ(countLines(log(), "uniform"), 0) << log().dump();
            EXPECT_EQ(countLines(log(), "GL Error"), 0) << log().dump();
        };
        // A program counts as failed whether it is null or merely unlinked.
        EXPECT_FALSE(view->streamTubeProgram && view->streamTubeProgram->isLinked());
        EXPECT_FALSE(view->phongProgram && view->phongProgram->isLinked());
        expectDrawn("fallback");

        QFile::remove(root + "/shaders");
        QDir(root + "/shaders").removeRecursively();
        // The broken shaders directory is replaced by a link to the source shaders before
        // reloading.
        QFile::link(QStringLiteral(KOVA_SOURCE_DIR "/Resources/shaders"), root + "/shaders");
        view->reloadShaders();
        ASSERT_TRUE(view->streamTubeProgram && view->phongProgram);
        EXPECT_TRUE(view->streamTubeProgram->isLinked());
        EXPECT_TRUE(view->phongProgram->isLinked());
        // The shapes leave their fallback: the frame after the reload is built anew.
        view->grabFramebuffer();
        // The frame was built, not taken from a recording made with the fallback shapes.
        EXPECT_EQ(view->lastSceneSource, OGLWidget::SceneSource::Built);
        expectDrawn("reloaded");
    }
}

TEST(OGLWidgetView, WheelFitResizeAndFocusOnTheWidget)
{
    linkResources();
    kova::test::RecordingViewHost host;
    auto view = shownView(300, 150);
    double reportedW = 0, reportedH = 0;
    QObject::connect(view.get(), &OGLWidget::visSizeChanged, [&](double w, double h) {
        reportedW = w;
        reportedH = h;
    });
    view->resize(320, 160);
    // The new size reaches the view only when a frame is drawn, which is why the signal and the
    // viewport width are checked after the grab.
    view->grabFramebuffer();
    EXPECT_EQ(reportedW, 320.0);
    EXPECT_EQ(reportedH, 160.0);
    EXPECT_EQ(view->viewportWidth, 320);

    auto data = makeData({{1.0, 1.0}});
    view->erData = data.get();
    view->fitViewToData(false);
    EXPECT_NEAR(view->zoom, g_vertexSize, 1e-7); // aspect 2: the height decides

    const float before = view->zoom;
    // Each notch of 120 multiplies zoom by exp(-1/30), so after 1000 notches it is about
    // exp(-33.3) of the start. It must still be above zero.
    for (int i = 0; i < 1000; ++i) {
        QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view.get(), &wheel);
        if (i == 0) {
            EXPECT_NEAR(view->zoom, before * std::exp(-1.0 / 30.0), 1e-9);
        }
    }
    EXPECT_GT(view->zoom, 0.0f);

    view->visType = DUAL_VIS;
    int focused = -1;
    QObject::connect(view.get(), &OGLWidget::changeFocusedVis, [&](VISTYPE t) { focused = t; });
    QFocusEvent focusIn(QEvent::FocusIn);
    // On focus-in the view reports its visType through changeFocusedVis.
    QCoreApplication::sendEvent(view.get(), &focusIn);
    EXPECT_EQ(focused, DUAL_VIS);
    view->erData = nullptr;
}

TEST(OGLWidgetView, LightsAppliedOutsideAPaintReachTheContext)
{
    linkResources();
    OGLWidget hidden;
    hidden.setDefaultLights(); // no context yet: nothing to do, nothing breaks
    hidden.applyLights();

    auto view = shownView(60, 60);
    ASSERT_TRUE(view->glReady());
    view->light0.diffuse[1] = 0.75f;
    view->light1.enabled = false;
    // The lights are changed and applied outside any paint. The values read back below show they
    // reached the context.
    view->applyLights();
    // The context must be current before GL state can be read back.
    view->makeCurrent();
    float diffuse[4] = {};
    view->glFunctions->glGetLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    EXPECT_FLOAT_EQ(diffuse[1], 0.75f);
    EXPECT_FALSE(view->glFunctions->glIsEnabled(GL_LIGHT1));
    view->doneCurrent();
}

TEST(OGLWidgetView, AutoRotateEndsWhenTheStopFlagIsSet)
{
    OGLWidget view;
    // With the flag already set, autoRotate returns without turning, so rotation[0] stays 1.
    mainSettings().stopAutoRotation = true;
    view.autoRotate();
    EXPECT_EQ(view.rotation[0], 1.0f);
    // Set by an event that runs inside the loop: the loop ends before it turns.
    mainSettings().stopAutoRotation = false;
    // The zero-delay timer fires only once autoRotate processes events, so the flag is set from
    // inside its loop.
    QTimer::singleShot(0, [] { mainSettings().stopAutoRotation = true; });
    view.autoRotate();
    EXPECT_EQ(view.rotation[0], 1.0f);
}

TEST(OGLWidgetView, RightDragPansAndTrackballModeTurns)
{
    OGLWidget view;
    view.resize(200, 100);
    // The view is never shown or painted, so the viewport size is set by hand for the drag maths.
    view.viewportWidth = 200;
    view.viewportHeight = 100;
    auto send = [&](QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, p, button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &e);
    };
    send(QEvent::MouseButtonPress, {100, 50}, Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(view.pressMousePos, QPoint(100, 50));
    send(QEvent::MouseMove, {150, 50}, Qt::NoButton, Qt::RightButton);
    // A 50-pixel drag against a half-width of 100 gives 50/100 = 0.5 at zoom 1.
    EXPECT_FLOAT_EQ(view.panX, 0.5f); // half a half-width, by zoom 1
    EXPECT_FLOAT_EQ(view.panY, 0.0f);
    // Panning leaves the rotation untouched.
    EXPECT_EQ(view.rotation[0], 1.0f);

    view.visMode = VIS_TRACKBALL;
    send(QEvent::MouseButtonPress, {100, 50}, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, {120, 50}, Qt::NoButton, Qt::LeftButton);
    // In trackball mode a 20-pixel left drag turns the view and lowers rotation[0] below 1. The
    // earlier pan is kept.
    EXPECT_LT(view.rotation[0], 1.0f);
    EXPECT_FLOAT_EQ(view.panX, 0.5f);
}
