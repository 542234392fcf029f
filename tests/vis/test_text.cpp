// The view's text rendered for real (Mesa under Xvfb): labels, caption, tool tip, the text
// primitives, the end-of-frame text pass, and the PNG decal.

#include "DataFixtures.h"
#include "GLTestSupport.h"
#include "TestSupport.h"
#include "ViewFixtures.h"

#include "elements/Graph.h"
#include "elements/Settings.h"
#include "vis/OGLWidget.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using kova::test::countLines;
using kova::test::linkResources;
using kova::test::log;
using kova::test::makeData;
using kova::test::shownView;

namespace {

bool differs(const QColor& a, const QColor& b, int tol = 8)
{
    return std::abs(a.red() - b.red()) > tol || std::abs(a.green() - b.green()) > tol ||
           std::abs(a.blue() - b.blue()) > tol;
}

// The bounding box of the pixels of an area where two frames differ (empty when none do).
QRect changedBox(const QImage& a, const QImage& b, QRect area = QRect())
{
    area = area.isNull() ? a.rect() : area.intersected(a.rect());
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (differs(a.pixelColor(x, y), b.pixelColor(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

// The bounding box of the pixels unlike the background.
QRect inkBox(const QImage& image, const QColor& background)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (differs(image.pixelColor(x, y), background))
                box |= QRect(x, y, 1, 1);
    return box;
}

bool anyPixel(const QImage& image, const QRect& area, const std::function<bool(const QColor&)>& test)
{
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (test(image.pixelColor(x, y)))
                return true;
    return false;
}

bool isRed(const QColor& c)
{
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

bool isDark(const QColor& c)
{
    return c.red() < 100 && c.green() < 100 && c.blue() < 100;
}

// One frame of the view into a new w x h frame buffer of its own context, then `after` (text
// drawn outside a frame) into the same buffer.
QImage renderOffscreen(OGLWidget& view, int w, int h, const std::function<void()>& after = {})
{
    view.makeCurrent();
    QOpenGLFramebufferObjectFormat format;
    format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
    QOpenGLFramebufferObject fbo(w, h, format);
    fbo.bind();
    view.drawScene(w, h);
    if (after)
        after();
    QImage image = fbo.toImage();
    fbo.release();
    view.doneCurrent();
    return image;
}

std::string writePng(const std::string& path, const QImage& image)
{
    EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    return path;
}

// 3 x 2 pixels: top row red, green, blue; bottom row (10,20,30), (40,50,60), (70,80,90).
QImage smallImage()
{
    QImage image(3, 2, QImage::Format_RGB888);
    image.setPixelColor(0, 0, QColor(255, 0, 0));
    image.setPixelColor(1, 0, QColor(0, 255, 0));
    image.setPixelColor(2, 0, QColor(0, 0, 255));
    image.setPixelColor(0, 1, QColor(10, 20, 30));
    image.setPixelColor(1, 1, QColor(40, 50, 60));
    image.setPixelColor(2, 1, QColor(70, 80, 90));
    return image;
}

const std::vector<unsigned char> kSmallRows{10, 20, 30, 40, 50, 60, 70, 80, 90, 255, 0, 0, 0, 255, 0, 0, 0, 255};

} // namespace

TEST(ViewLabels, EntityAndRelationshipLabelsLandAtTheirAnchors)
{
    linkResources();
    auto data = makeData({{0, 0, 0}, {-1.5, -0.5, 0}, {-0.5, -0.5, 0}}, {{1, 2}});
    data->entityList[0]->size = 0.2;
    data->relationshipList[0]->setObserver(Point3{-1.0, -0.5, 0.0});
    auto view = shownView(240, 180);
    ASSERT_TRUE(view->glReady());
    view->erData = data.get();
    // Only the first entity and the relationship show labels.
    data->entityList[1]->setShowLabel(false);
    data->entityList[2]->setShowLabel(false);

    const QImage plain = view->grabFramebuffer();
    view->showEntityLabels = true;
    const QImage entityLabel = view->grabFramebuffer();
    // Zoom 1 on 180 pixels: 90 pixels a unit. The anchor (0.24, 0) is pixel (141, 90); the
    // label starts there, vertically centred.
    const QRect e = changedBox(plain, entityLabel);
    ASSERT_FALSE(e.isEmpty());
    EXPECT_GE(e.left(), 139);
    EXPECT_LE(e.left(), 146);
    EXPECT_LE(e.right(), 200);
    EXPECT_LE(std::abs(e.center().y() - 90), 4) << e.top() << " " << e.bottom();
    // Black entity, so the label (its colour halved) is dark.
    EXPECT_TRUE(anyPixel(entityLabel, e, isDark));

    view->showEntityLabels = false;
    view->showRelationshipIndices = true;
    data->relationshipList[0]->setColor(ColorRGBA{1.0, 0.0, 0.0, 1.0});
    const QImage relationshipIndex = view->grabFramebuffer();
    // Observer (-1, -0.5) is pixel (30, 135); the index is centred on it.
    const QRect r = changedBox(plain, relationshipIndex);
    ASSERT_FALSE(r.isEmpty());
    EXPECT_LE(std::abs(r.center().x() - 30), 4) << r.left() << " " << r.right();
    EXPECT_LE(std::abs(r.center().y() - 135), 4) << r.top() << " " << r.bottom();
    // Half red: a dark red text.
    EXPECT_TRUE(anyPixel(relationshipIndex, r, [](const QColor& c) { return c.red() > c.green() + 40; }));
    EXPECT_EQ(countLines(log(), "GL Error"), 0) << log().dump();
}

TEST(ViewLabels, ManyLabelsInOneFrameWithAutoResizeAndHiddenOnes)
{
    linkResources();
    std::vector<Point3> points;
    for (int i = 0; i < 400; ++i)
        points.push_back(Point3{-1.0 + 0.1 * (i % 20), -0.9 + 0.09 * (i / 20), 0.0});
    auto data = makeData(points);
    for (Entity* e : data->entityList)
        e->size = 0.03;
    data->entityList[0]->size = 0.0; // no readable size: skipped without a warning
    auto view = shownView(300, 200);
    ASSERT_TRUE(view->glReady());
    view->erData = data.get();
    view->showEntityLabels = true;
    view->showEntityIndices = true;
    view->autoResizeEntityLabels = true;
    view->blackEntityLabel = true;
    kova::test::QtMessageCapture qt;
    const QImage frame = view->grabFramebuffer();
    EXPECT_FALSE(inkBox(frame, Qt::white).isEmpty());
    EXPECT_TRUE(qt.messages.empty()) << qt.messages.front();
    EXPECT_EQ(countLines(log(), "GL Error"), 0) << log().dump();
}

// The passes kept for the bipartite form and node graphs write their labels: nodes of the
// bipartite form right of the node, graph nodes below their right, links on their middle.
TEST(ViewLabels, BipartiteAndNodeGraphPassesDrawTheirLabels)
{
    linkResources();
    // Node 0 at world (-0.5, 0.2): pixel (60, 96) at 120 pixels a unit, 240 x 240 view.
    auto data = makeData({{-0.5, 0.2, 0}, {0.5, -0.5, 0}}, {{0, 1}});
    data->refreshRelationships();
    Graph graph;
    graph.nodes = {new Node(Point3{-0.5, 0.2, 0}), new Node(Point3{0.5, -0.5, 0})};
    graph.links = {new Link(graph.nodes[0], graph.nodes[1])};
    graph.nodes[0]->setLabel("N0");
    graph.nodes[1]->setLabel("N1");
    graph.links[0]->setLabel("L0");
    graph.nodes[0]->size = graph.nodes[1]->size = 0.1;
    auto view = shownView(240, 240);
    ASSERT_TRUE(view->glReady());
    view->erData = data.get();
    view->visType = BIPARTITE_VIS; // the frame itself draws no scene and no labels
    view->blackRelationshipLabel = true;

    struct Case
    {
        const char* name;
        std::function<void()> pass;
        bool OGLWidget::*flag;
        QRect area; // where the text lies
    };
    const Case cases[] = {
        // (x + 1.5 g_vertexSize, y): from pixel 69 rightwards, centred on row 96.
        {"bipartite label", [&] { view->drawBipartiteScene(); }, &OGLWidget::showEntityLabels, QRect(66, 82, 60, 28)},
        {"bipartite index", [&] { view->drawBipartiteScene(); }, &OGLWidget::showEntityIndices, QRect(66, 82, 60, 28)},
        {"flat bipartite label", [&] { view->drawBipartiteSceneFlat(); }, &OGLWidget::showEntityLabels,
         QRect(66, 82, 60, 28)},
        // Centred on (x + 1.2 size, y - size): pixel (74, 108).
        {"graph node", [&] { view->drawNodeGraph(&graph); }, &OGLWidget::showEntityLabels, QRect(50, 92, 50, 32)},
        // Centred on the middle (0, -0.15): pixel (120, 138).
        {"graph link", [&] { view->drawNodeGraph(&graph); }, &OGLWidget::showRelationshipLabels,
         QRect(100, 124, 40, 28)},
        {"graph node labels", [&] { view->drawNodeGraphNodeLabels(&graph); }, &OGLWidget::showEntityLabels,
         QRect(50, 92, 50, 32)},
        {"graph link labels", [&] { view->drawNodeGraphLinkLabels(&graph); }, &OGLWidget::showRelationshipLabels,
         QRect(100, 124, 40, 28)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->showEntityLabels = view->showEntityIndices = view->showRelationshipLabels = false;
        const QImage plain = renderOffscreen(*view, 240, 240, c.pass);
        (*view).*c.flag = true;
        const QImage labelled = renderOffscreen(*view, 240, 240, c.pass);
        // The other node's label lies far away, outside the area searched.
        const QRect text = changedBox(plain, labelled, c.area.adjusted(-20, -20, 20, 20));
        ASSERT_FALSE(text.isEmpty());
        EXPECT_TRUE(c.area.contains(text)) << text.left() << "," << text.top() << " " << text.width() << "x"
                                           << text.height();
        EXPECT_TRUE(anyPixel(labelled, text, isDark));
    }
    // With both switches on, each of the two label passes writes only its own kind.
    view->showEntityLabels = view->showRelationshipLabels = true;
    const QImage blank = renderOffscreen(*view, 240, 240, [] {});
    const QImage nodesOnly = renderOffscreen(*view, 240, 240, [&] { view->drawNodeGraphNodeLabels(&graph); });
    const QImage linksOnly = renderOffscreen(*view, 240, 240, [&] { view->drawNodeGraphLinkLabels(&graph); });
    EXPECT_TRUE(changedBox(blank, nodesOnly, QRect(100, 124, 40, 28)).isEmpty());
    EXPECT_TRUE(changedBox(blank, linksOnly, QRect(50, 92, 50, 32)).isEmpty());
    EXPECT_EQ(countLines(log(), "GL Error"), 0) << log().dump();
}

TEST(ViewCaption, StartsAtOnePercentInEveryModeAndReachesAnOffscreenTarget)
{
    linkResources();
    auto view = shownView(800, 600);
    ASSERT_TRUE(view->glReady());
    view->visMode = VIS_OPT;
    // A line beyond ASCII takes the ordinary text layout.
    view->addCaptionLine(QString::fromUtf8("\xc3\x89nergie: 12.5"));
    view->appendCaption("second line");
    const QImage frame = view->grabFramebuffer();
    const QRect ink = inkBox(frame, Qt::white);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.left(), 8);
    EXPECT_LE(ink.left(), 12);
    EXPECT_GE(ink.top(), 6);
    EXPECT_LE(ink.top(), 12);
    // Two lines of an 8-point font.
    EXPECT_GT(ink.height(), 15);
    EXPECT_LT(ink.bottom(), 45);

    // An image of the view drawn into another frame buffer carries the caption too.
    view->visMode = VIS_2D;
    const QImage image = renderOffscreen(*view, 320, 240);
    const QRect offscreenInk = inkBox(image, Qt::white);
    ASSERT_FALSE(offscreenInk.isEmpty());
    EXPECT_GE(offscreenInk.left(), 8);
    EXPECT_LE(offscreenInk.top(), 12);

    view->clearCaption();
    EXPECT_TRUE(inkBox(view->grabFramebuffer(), Qt::white).isEmpty());
}

TEST(ViewTextPass, LeavesTheGLStateAndFrameBufferAsItFoundThem)
{
    auto view = shownView(120, 90);
    ASSERT_TRUE(view->glReady());
    view->makeCurrent();
    QOpenGLFramebufferObject fbo(120, 90);
    fbo.bind();
    GLFunctions* gl = view->glFunctions;
    gl->glViewport(0, 0, 120, 90);
    gl->glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    gl->glEnable(GL_BLEND);
    gl->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl->glEnable(GL_DEPTH_TEST);
    gl->glShadeModel(GL_FLAT);
    gl->glMatrixMode(GL_MODELVIEW);
    gl->glLoadIdentity();
    gl->glTranslated(1.0, 2.0, 3.0);

    const int height = view->drawScreenText(10, 5, 5, QStringLiteral("state"), {0.0, 0.0, 0.0}, false);
    EXPECT_GT(height, 5);
    EXPECT_EQ(view->textFont.pointSize(), 10);
    EXPECT_EQ(view->textPen.color(), QColor(Qt::black));

    GLint binding = 0, src = 0, dst = 0, shade = 0;
    gl->glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &binding);
    gl->glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    gl->glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    gl->glGetIntegerv(GL_SHADE_MODEL, &shade);
    double m[16];
    gl->glGetDoublev(GL_MODELVIEW_MATRIX, m);
    EXPECT_EQ(static_cast<GLuint>(binding), fbo.handle());
    EXPECT_TRUE(gl->glIsEnabled(GL_BLEND));
    EXPECT_TRUE(gl->glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(shade, GL_FLAT);
    EXPECT_DOUBLE_EQ(m[12], 1.0);
    EXPECT_DOUBLE_EQ(m[14], 3.0);
    // The text itself went into the bound buffer.
    EXPECT_FALSE(inkBox(fbo.toImage(), Qt::white).isEmpty());
    fbo.release();
    view->doneCurrent();
    EXPECT_EQ(countLines(log(), "GL Error"), 0) << log().dump();
}

TEST(ViewTextPrimitives, OutlinedTextBackgroundTriangleAnd3DText)
{
    linkResources();
    auto view = shownView(200, 200);
    ASSERT_TRUE(view->glReady());
    const QImage blank = renderOffscreen(*view, 200, 200);
    const QImage drawn = renderOffscreen(*view, 200, 200, [&] {
        view->drawOutlinedTextAt(20, QPoint(20, 60), QStringLiteral("Out"), {0.0, 0.0, 1.0, 1.0},
                                 {0.0, 0.0, 0.0, 1.0}, true);
        view->drawTextWithBackground(12, 150, 180, QStringLiteral("bg"), {0.0, 0.0, 0.0}, false, 0x84);
        view->drawText3D(300.0, -0.9, -0.6, 0.0, "Hi", {0.0, 0.6, 0.0});
    });
    // The outlined text stands on its baseline at (20, 60), filled blue.
    const QRect outlined = changedBox(blank, drawn, QRect(0, 0, 99, 99));
    ASSERT_FALSE(outlined.isEmpty());
    EXPECT_GE(outlined.left(), 19);
    EXPECT_LE(outlined.bottom(), 62);
    EXPECT_GE(outlined.bottom(), 55);
    EXPECT_TRUE(anyPixel(drawn, outlined, [](const QColor& c) { return c.blue() > 150 && c.red() < 80; }));
    // The red triangle spans world (0,0)-(1,0)-(0,1): pixels right of and above the centre.
    EXPECT_TRUE(isRed(drawn.pixelColor(115, 85)));
    EXPECT_FALSE(isRed(drawn.pixelColor(85, 115)));
    // The background text is centred on (150, 180).
    EXPECT_TRUE(anyPixel(drawn, QRect(135, 170, 30, 20), isDark));
    // 3D text from (-0.9, -0.6) = pixel (10, 160) upwards and to the right.
    EXPECT_TRUE(anyPixel(drawn, QRect(8, 100, 80, 62), [](const QColor& c) { return c.green() > c.red() + 30; }));
    EXPECT_EQ(countLines(log(), "GL Error"), 0) << log().dump();
}

TEST(ViewTooltip, BoxAtItsPositionAndTimerRestartedByASecondShowing)
{
    linkResources();
    ERData empty;
    auto view = shownView(240, 160);
    ASSERT_TRUE(view->glReady());
    view->erData = &empty;
    view->showTooltip(QStringLiteral("Node:3\nLabel:A3\nDegree:1\nCard:2"), QPoint(30, 40));
    EXPECT_TRUE(view->tooltipVisible);
    ASSERT_TRUE(view->tooltipTimer->isActive());
    EXPECT_TRUE(view->tooltipTimer->isSingleShot());
    EXPECT_EQ(view->tooltipTimer->interval(), 3000);

    // Nearly run out, then shown again: a full 3 seconds from the second showing (the timer
    // started again with its whole interval; its remaining time would be a reading of the clock).
    view->tooltipTimer->start(5);
    view->showTooltip(QStringLiteral("Relationship:0"), QPoint(30, 40));
    ASSERT_TRUE(view->tooltipTimer->isActive());
    EXPECT_EQ(view->tooltipTimer->interval(), 3000);
    EXPECT_EQ(view->tooltipText, QStringLiteral("Relationship:0"));

    view->showTooltip(QStringLiteral("Node:3\nLabel:A3\nDegree:1\nCard:2"), QPoint(30, 40));
    const QImage shown = view->grabFramebuffer();
    // Red box from (27, 37) on, black text inside; nothing red above or left of it.
    EXPECT_TRUE(anyPixel(shown, QRect(28, 38, 4, 4), isRed));
    EXPECT_TRUE(anyPixel(shown, QRect(30, 40, 60, 60), isDark));
    EXPECT_FALSE(anyPixel(shown, QRect(0, 0, 240, 30), isRed));
    EXPECT_FALSE(anyPixel(shown, QRect(0, 0, 20, 160), isRed));

    view->turnoffToolTip();
    EXPECT_FALSE(view->tooltipVisible);
    EXPECT_FALSE(anyPixel(view->grabFramebuffer(), QRect(0, 0, 240, 160), isRed));

    auto data = makeData({{0, 0, 0}});
    EXPECT_TRUE(OGLWidget::entityTooltipText(data->entityList[0]).startsWith(QStringLiteral("Node:0\nLabel:A0\n")));
    EXPECT_TRUE(OGLWidget::entityTooltipText(nullptr).isEmpty());
}

TEST(ViewDecal, LoadPNGGivesRGBRowsBottomFirst)
{
    const std::string path = writePng(kova::test::scratchRoot() + "/small.png", smallImage());
    std::vector<unsigned char> pixels;
    unsigned w = 0, h = 0;
    ASSERT_TRUE(OGLWidget::loadPNG(path.c_str(), pixels, w, h));
    EXPECT_EQ(w, 3u);
    EXPECT_EQ(h, 2u);
    EXPECT_EQ(pixels, kSmallRows);
}

TEST(ViewDecal, UnreadablePNGGivesOneErrorLineAndNoPixels)
{
    const std::string root = kova::test::scratchRoot();
    // A real header whose image data is cut off.
    QByteArray png;
    {
        QFile f(QString::fromStdString(writePng(root + "/whole.png", smallImage())));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        png = f.readAll();
    }
    const std::string cut = kova::test::writeFile(root + "/cut.png", png.left(40).toStdString());
    struct Case
    {
        std::string path;
        const char* line;
    };
    const Case cases[] = {{root + "/missing.png", "[ERROR!]error 78: "}, {cut, "[ERROR!]error "}};
    for (const Case& c : cases) {
        log().clear();
        std::vector<unsigned char> pixels{1, 2, 3};
        unsigned w = 7, h = 7;
        EXPECT_FALSE(OGLWidget::loadPNG(c.path.c_str(), pixels, w, h)) << c.path;
        EXPECT_TRUE(pixels.empty());
        EXPECT_EQ(w, 0u);
        EXPECT_EQ(h, 0u);
        EXPECT_EQ(log().lines.size(), 1u) << log().dump();
        EXPECT_EQ(countLines(log(), c.line), 1) << log().dump();
    }
}

TEST(ViewDecal, UploadedWithPackedRowsAndReplacedOnReload)
{
    auto view = shownView(64, 48);
    ASSERT_TRUE(view->glReady());
    // A tree of its own, so the repository's decal is never touched.
    const QString root = QString::fromStdString(kova::test::scratchRoot()) + "/decal";
    QDir().mkpath(root + "/build");
    QDir().mkpath(root + "/Resources/textures");
    writePng((root + "/Resources/textures/friendship.png").toStdString(), smallImage());
    const QString previous = QDir::currentPath();
    QDir::setCurrent(root + "/build");
    const bool first = view->loadDecalTexture();
    const std::vector<GLuint> firstTextures = view->decalTextures;
    const bool second = view->loadDecalTexture();
    QDir::setCurrent(previous);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    ASSERT_EQ(firstTextures.size(), 1u);
    ASSERT_EQ(view->decalTextures.size(), 1u);

    view->makeCurrent();
    GLFunctions* gl = view->glFunctions;
    EXPECT_FALSE(gl->glIsTexture(firstTextures[0]) && firstTextures[0] != view->decalTextures[0]);
    gl->glBindTexture(GL_TEXTURE_2D, view->decalTextures[0]);
    GLint w = 0, h = 0;
    gl->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    gl->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    std::vector<unsigned char> back(18, 0);
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl->glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, back.data());
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    GLint unpack = 0;
    gl->glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
    view->doneCurrent();
    EXPECT_EQ(back, kSmallRows);
    EXPECT_EQ(unpack, 4);
    EXPECT_EQ(countLines(log(), "GL Error"), 0) << log().dump();
}
