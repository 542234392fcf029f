// The view's files: viewpoint text, image sizes, off-screen images and dropped files.

#include "DataFixtures.h"
#include "GLTestSupport.h"
#include "TestSupport.h"
#include "ViewTestSupport.h"

#include "elements/Constants.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"
#include "vis/OGLWidget.h"
#include "vis/ViewFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <sys/stat.h>

using kova::test::log;
using kova::test::makeData;
using kova::test::readFile;
using kova::test::writeFile;

namespace {

// Builds a view with zoom, pan and rotation all away from their defaults, so a parse that skips or
// overwrites any field shows up when compared with a fresh copy.
ViewParameters turnedView()
{
    ViewParameters v;
    v.zoom = 2.5f;
    v.panX = -1.25f;
    v.panY = 3.0f;
    // The sixteen entries run from -0.7 up to 0.8 in steps of 0.1, so no two are equal and a
    // transposed or shifted matrix compares unequal.
    for (int k = 0; k < 16; ++k)
        v.rotation[k] = 0.1f * float(k) - 0.7f;
    return v;
}

// Compares exactly and only zoom, pan and the sixteen rotation entries; the viewport size is not
// looked at.
bool sameView(const ViewParameters& a, const ViewParameters& b)
{
    if (a.zoom != b.zoom || a.panX != b.panX || a.panY != b.panY)
        return false;
    for (int k = 0; k < 16; ++k)
        if (a.rotation[k] != b.rotation[k])
            return false;
    return true;
}

// Makes the source tree's Resources folder reachable as Resources under the scratch root before a
// view is shown; the result of the link is not checked, so a link left by an earlier test does no
// harm.
void linkResources()
{
    QFile::link(QStringLiteral(KOVA_SOURCE_DIR "/Resources"),
                QString::fromStdString(kova::test::scratchRoot()) + "/Resources");
}

// Processing the pending events after show() lets the widget actually appear before the caller
// asks glReady().
std::unique_ptr<OGLWidget> shownView(int w, int h)
{
    auto view = std::make_unique<OGLWidget>();
    view->resize(w, h);
    view->show();
    QCoreApplication::processEvents();
    return view;
}

// Drops the text (one URL a line) or the URLs on the view; whether the drop was accepted.
bool drop(OGLWidget& view, const QString& text, const QList<QUrl>& urls = {})
{
    // Text and URLs are exclusive here: with no URLs the text is set, so the view must split it
    // into one URL a line itself.
    QMimeData mime;
    if (urls.isEmpty())
        mime.setText(text);
    else
        mime.setUrls(urls);
    // As in a real drag, the drop goes to the widget that took the drag when it entered.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers synchronously, so the enter event's accepted flag is final on return.
    QCoreApplication::sendEvent(&view, &enter);
    // A refused enter means no drop is sent at all, and the helper reports the drop as refused.
    if (!enter.isAccepted())
        return false;
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &event);
    return event.isAccepted();
}

} // namespace

// Six decimals are why the round trip is checked with a 1e-6 tolerance instead of equality.
TEST(ViewpointFile, RoundTripsToSixDecimalsAndWritesTheIdentityAsFourColumns)
{
    const ViewParameters turned = turnedView();
    ViewParameters back;
    ASSERT_TRUE(parseViewpoint(formatViewpoint(turned), back));
    EXPECT_NEAR(back.zoom, 2.5f, 1e-6);
    EXPECT_NEAR(back.panX, -1.25f, 1e-6);
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(back.rotation[k], turned.rotation[k], 1e-6) << k;

    // A default view is zoom 1, pan 0 0 and the identity rotation, written as one line for zoom,
    // one for the pan pair and four rows of four.
    EXPECT_EQ(formatViewpoint(ViewParameters{}), "1.000000\n"
                                                 "0.000000 0.000000\n"
                                                 "1.000000 0.000000 0.000000 0.000000\n"
                                                 "0.000000 1.000000 0.000000 0.000000\n"
                                                 "0.000000 0.000000 1.000000 0.000000\n"
                                                 "0.000000 0.000000 0.000000 1.000000\n");
}

TEST(ViewpointFile, MalformedFilesLeaveTheViewAsItWas)
{
    const std::string good = formatViewpoint(ViewParameters{});
    // Skips the zoom and pan lines, keeping the four rotation rows, so each case below can spoil
    // only its first lines while the rest stays valid.
    const std::string rotation = good.substr(good.find('\n', good.find('\n') + 1) + 1);
    const struct
    {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"short", "1.0\n0 0\n1 0 0 0\n"},
        {"a missing pan", "1.0\n0\n" + rotation},
        {"letters", "1.0\n0 zero\n" + rotation},
        {"a number with trailing text", "1.0x\n0 0\n" + rotation},
        {"nan", "nan\n0 0\n" + rotation},
        {"huge", "1e40\n0 0\n" + rotation},
        {"zero zoom", "0\n0 0\n" + rotation},
        {"negative zoom", "-2\n0 0\n" + rotation},
        {"an extra line", good + "1 2 3 4\n"},
        {"a carriage return that ends no line", "1.0\r\r\n0 0\n" + rotation},
    };
    // Each case starts from the turned view so a parse that wrote some fields before failing would
    // be caught by sameView.
    for (const auto& c : cases) {
        ViewParameters view = turnedView();
        EXPECT_FALSE(parseViewpoint(c.text, view)) << c.what;
        EXPECT_TRUE(sameView(view, turnedView())) << c.what;
    }
    // Blank lines after the last rotation row are accepted, and the successful parse then replaces
    // every compared field with the default values.
    ViewParameters view = turnedView();
    EXPECT_TRUE(parseViewpoint(good + "\n\n", view)) << "trailing blank lines are harmless";
    EXPECT_TRUE(sameView(view, ViewParameters{}));
}

TEST(ViewpointFile, CrlfLineEndsLoadAsTheyWouldWithout)
{
    std::string crlf;
    // Turns every \n into \r\n, so the two files differ only in their line ends.
    for (char c : formatViewpoint(turnedView()))
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    writeFile("crlf.view", crlf);
    writeFile("lf.view", formatViewpoint(turnedView()));
    ViewParameters fromCrlf, fromLf;
    std::string failure;
    ASSERT_TRUE(readViewpointFile("crlf.view", fromCrlf, failure)) << failure;
    ASSERT_TRUE(readViewpointFile("lf.view", fromLf, failure)) << failure;
    EXPECT_TRUE(sameView(fromCrlf, fromLf));

    // rfind at position 0 checks that the message starts with the prefix; the text after it is
    // left free.
    ViewParameters view = turnedView();
    EXPECT_FALSE(readViewpointFile("missing.view", view, failure));
    EXPECT_EQ(failure.rfind("cannot open missing.view: ", 0), 0u) << failure;
    // A file with only a zoom line, even with CRLF ends, is refused with the exact message below,
    // and the view is untouched.
    writeFile("bad.view", "1.0\r\n");
    EXPECT_FALSE(readViewpointFile("bad.view", view, failure));
    EXPECT_EQ(failure, "bad.view is not a view point file");
    EXPECT_TRUE(sameView(view, turnedView()));
}

// Worked cases with a short side n of 1920: 1.25 x 1 gives 2400; 1.26 x 1 gives 2419.2, cut down
// to the multiple of 8 below, 2416. At 100 x 1 the long side stops at 16384 and the short one
// shrinks to 163.84, cut to 160.
TEST(HighResImageSize, ShortSideIsNAndTheLongSideFollowsWithinTheDriverLimit)
{
    const struct
    {
        double width, height;
        int n, w, h;
    } cases[] = {
        {2.0, 1.0, 1920, 3840, 1920},
        {1.0, 2.0, 1920, 1920, 3840},
        {1.25, 1.0, 1920, 2400, 1920},
        {1.26, 1.0, 1920, 2416, 1920},
        {0.0, 0.0, 1920, 1920, 1920},  // never had entities
        {1.0, 1.0, 1921, 1920, 1920},  // cut to a multiple of 8
        {100.0, 1.0, 1920, 16384, 160}, // longer than the driver allows: both sides shrink
        {1e9, 1.0, 1920, 16384, 8},     // near-flat: never below 8
        {5.0, 0.0, 1920, 16384, 8},     // flat row: the limit of the near-flat one
        {0.0, 5.0, 1920, 8, 16384},     // flat column
        {NAN, 1.0, 1920, 1920, 1920},   // no usable box
        {1.0, 1.0, 40000, 16384, 16384},
    };
    for (const auto& c : cases) {
        int w = -1, h = -1;
        // Every case in the table succeeds, including empty, flat and NaN boxes.
        EXPECT_TRUE(highResImageSize(0.0, c.width, 0.0, c.height, c.n, kMaxImageSide, w, h));
        EXPECT_EQ(w, c.w) << c.width << " x " << c.height;
        EXPECT_EQ(h, c.h) << c.width << " x " << c.height;
    }
    // A short side of 4 is refused, and the width is reset to 0 from its -1.
    int w = -1, h = -1;
    // The expected 0 proves the output is written even when the call fails.
    EXPECT_FALSE(highResImageSize(0, 1, 0, 1, 4, kMaxImageSide, w, h));
    EXPECT_EQ(w, 0);
}

// The kind comes from the suffix of the last path part, ignoring case; ".view" still counts when
// ".txt" follows it, while "a.er.png" and a file inside a folder named "x.er" do not count as
// data.
TEST(DroppedFiles, KindsGoBySuffixInAnyCase)
{
    const struct
    {
        const char* name;
        DropKind kind;
    } cases[] = {
        {"/d/a.er", DropKind::Data},          {"/d/a.ER", DropKind::Data},
        {"/d/x.er/readme", DropKind::Unknown}, {"/d/a.view", DropKind::Viewpoint},
        {"a.view.txt", DropKind::Viewpoint},  {"s.polycolors", DropKind::ColorScheme},
        {"a.er.png", DropKind::Unknown},      {"a.v1.er", DropKind::Data},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dropKindOf(c.name), c.kind) << c.name;
}

TEST(DroppedFiles, LocalFilesReachTheirHandlerOnceEachInOrder)
{
    // Installing the recording host for the test's scope makes the view's open requests land in
    // its lists instead of the default host.
    kova::test::RecordingViewHost host;
    OGLWidget view;
    // On the PRIME_VIS view a dropped data file is opened through the host, with the view itself
    // passed along.
    view.visType = PRIME_VIS;
    // A file URL dropped as text reaches the host as the plain local path, its suffix case kept.
    EXPECT_TRUE(drop(view, "file:///data/d/a.ER\n"));
    ASSERT_EQ(host.openedFiles, (std::vector<std::string>{"/data/d/a.ER"}));
    EXPECT_EQ(host.openedIn.front(), &view);

    writeFile("v.view.txt", formatViewpoint(turnedView()));
    const QString here = QDir::currentPath();
    // Cleared so the count below sees only the lines from this drop.
    log().clear();
    // One drop with three kinds: the viewpoint is loaded into the view (zoom 2.5 from the turned
    // view), the colour scheme and the data file go to the host, and the lists keep the drop's
    // order.
    EXPECT_TRUE(drop(view, "", {QUrl::fromLocalFile(here + "/v.view.txt"), QUrl::fromLocalFile(here + "/s.PolyColors"),
                                QUrl::fromLocalFile(here + "/b.er")}));
    EXPECT_EQ(kova::test::countLines(log(), "view point is loaded"), 1) << log().dump();
    EXPECT_EQ(view.zoom, 2.5f);
    EXPECT_EQ(host.colorSchemes, (std::vector<std::string>{(here + "/s.PolyColors").toStdString()}));
    EXPECT_EQ(host.openedFiles.back(), (here + "/b.er").toStdString());
    // The folder of the dropped files becomes lastOpenDir.
    EXPECT_EQ(lastOpenDir, here.toStdString());

    // Refused: a folder named like data, unknown kinds, URLs that are not local files, and a
    // viewpoint that does not read.
    QDir().mkpath("x.er");
    writeFile("bad.view", "1\n");
    log().clear();
    // Remembered so the check below shows that no refused entry was opened.
    const size_t opened = host.openedFiles.size();
    // Every entry here is refused, so the whole drop reports false; each refusal logs one error
    // line, four in all, and the bad viewpoint leaves zoom at 2.5.
    EXPECT_FALSE(drop(view, "", {QUrl::fromLocalFile(here + "/x.er"), QUrl::fromLocalFile(here + "/a.png"),
                                 QUrl("http://example.org/a.er"), QUrl::fromLocalFile(here + "/bad.view")}));
    EXPECT_EQ(host.openedFiles.size(), opened);
    EXPECT_EQ(kova::test::countLines(log(), "[ERROR!]"), 4) << log().dump();
    EXPECT_FALSE(log().contains("view point is loaded"));
    EXPECT_EQ(view.zoom, 2.5f);
}

TEST(DroppedFiles, DataOnTheDualViewOnlyLoadsPositions)
{
    kova::test::RecordingViewHost host;
    OGLWidget view;
    // On the DUAL_VIS view a data file only loads positions into that view; nothing is opened as
    // new data.
    view.visType = DUAL_VIS;
    // The path need not exist, since the recording host answers in its place.
    EXPECT_TRUE(drop(view, "file:///tmp/none/a.er"));
    EXPECT_TRUE(host.openedFiles.empty());
    EXPECT_EQ(host.locationFiles, (std::vector<std::string>{"/tmp/none/a.er"}));
    EXPECT_EQ(host.locationViews, (std::vector<OGLWidget*>{&view}));
    // With the host reporting failure, the drop itself is reported as refused.
    host.openSucceeds = false;
    EXPECT_FALSE(drop(view, "file:///tmp/none/b.er")) << "positions that did not load";
}

TEST(HighResImage, HasItsSizeShowsTheWorldWhereExpectedAndRestoresTheView)
{
    linkResources();
    auto view = shownView(160, 120);
    ASSERT_TRUE(view->glReady());
    auto data = makeData({{-1.0, -1.0, 0.0}, {3.0, 1.0, 0.0}});
    // erData is a raw pointer to data the test owns; it is cleared further down so the view never
    // points at destroyed data.
    view->erData = data.get();
    // Odd pan and zoom values that the saved image must not change, checked after the save.
    view->panX = 7.0f;
    view->zoom = 3.0f;
    // showCoordinates is a global setting, so it is switched back off once the axis check is done.
    mainSettings().showCoordinates = true;

    ASSERT_TRUE(view->saveHighResImage("image.png", 64));
    // The size and the fit follow the box the view computed (the entities widened by their size).
    const ERData& box = *data;
    // The box the view computed is wider than the entities' centres, since it is widened by their
    // size.
    ASSERT_LT(box.minX, -1.0);
    ASSERT_GT(box.maxX, 3.0);
    int w = 0, h = 0;
    // The same function with the same box and n must give the file's size; the box is wider than
    // tall, so 64 is the height.
    ASSERT_TRUE(highResImageSize(box.minX, box.maxX, box.minY, box.maxY, 64, kMaxImageSide, w, h));
    ASSERT_EQ(h, 64);
    ASSERT_GT(w, 100);
    const QImage image("image.png");
    ASSERT_EQ(image.width(), w);
    ASSERT_EQ(image.height(), h);
    EXPECT_EQ(view->panX, 7.0f);
    EXPECT_EQ(view->zoom, 3.0f);
    EXPECT_EQ(view->viewportWidth, 160);

    // The box fills the image: the world origin lies where the box puts it, and the red x axis
    // runs from there to the right, not to the left.
    const double cx = 0.5 * (box.minX + box.maxX), cy = 0.5 * (box.minY + box.maxY);
    // The fit keeps the larger half extent, with the half width scaled by h / w, so the whole box
    // fits in the image.
    const double halfHeight = std::max((box.maxX - cx) * h / w, box.maxY - cy);
    // With 0.5 * h / halfHeight pixels a world unit, the world origin lands at the image centre
    // less cx of those units across, and y is added because image rows count down.
    const int ox = int(std::lround(0.5 * w - cx * 0.5 * h / halfHeight));
    const int oy = int(std::lround(0.5 * h + cy * 0.5 * h / halfHeight));
    // A pixel counts as red when its red channel beats green and blue by more than 60; the rows
    // above and below are also tried to allow a one-pixel offset of the axis line.
    auto red = [&image](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy) {
            const QColor p = image.pixelColor(x, y + dy);
            if (p.red() > p.green() + 60 && p.red() > p.blue() + 60)
                return true;
        }
        return false;
    };
    // Red just right of the origin and near the right edge, but none to its left or 20 rows above,
    // show the axis points right and lies on the origin's row.
    EXPECT_TRUE(red(ox + 8, oy));
    EXPECT_TRUE(red(w - 8, oy));
    EXPECT_FALSE(red(ox - 8, oy));
    EXPECT_FALSE(red(ox + 8, oy - 20));
    mainSettings().showCoordinates = false;
    view->erData = nullptr;

    // Captions are part of the image.
    auto darkPixels = [](const QImage& frame) {
        int dark = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                dark += qGray(frame.pixel(x, y)) < 128 ? 1 : 0;
        return dark;
    };
    ASSERT_TRUE(view->saveHighResImage("plain.png", 256));
    // With no data and no caption the image has no dark pixel at all, so any dark pixel below
    // comes from the caption.
    EXPECT_EQ(darkPixels(QImage("plain.png")), 0);
    view->captionLines = {"CAPTION"};
    ASSERT_TRUE(view->saveHighResImage("caption.png", 256));
    EXPECT_GT(darkPixels(QImage("caption.png")), 20);
    view->captionLines.clear();

    log().clear();
    // A path in a missing folder fails and logs an error naming the path.
    EXPECT_FALSE(view->saveHighResImage("no/such/folder/image.png", 64));
    EXPECT_TRUE(log().contains("[ERROR!]cannot write the image no/such/folder/image.png")) << log().dump();
}

namespace {
// One triangle filled with the colour, flat and without outlines, so the fill is all there is to see.
std::unique_ptr<ERData> halfTransparentTriangle(const ColorRGBA& color)
{
    // Three entities and one relationship joining all of them make a single triangle from x 0 to 2
    // and y 0 to 1.8.
    auto data = makeData({{0.0, 0.0, 0.0}, {2.0, 0.0, 0.0}, {1.0, 1.8, 0.0}}, {{0, 1, 2}});
    // Relationships are refreshed before the colour is set on the first one.
    data->refreshRelationships();
    data->relationshipList[0]->setColor(color);
    // Both settings are global and stay switched off after the helper returns.
    mainSettings().drawPolygonBoundaries = false;
    mainSettings().drawPolygonWithPlaneShading = false;
    return data;
}
} // namespace

TEST(HighResImage, HalfTransparentFillsKeepTheirDrawnColour)
{
    linkResources();
    auto view = shownView(200, 200);
    ASSERT_TRUE(view->glReady());
    const ColorRGBA blue{0.2, 0.4, 0.8, 0.5};
    auto data = halfTransparentTriangle(blue);
    view->erData = data.get();
    ASSERT_TRUE(view->saveHighResImage("fill.png", 200));
    const QImage image("fill.png");
    // Blue at half strength over white, in the middle of the triangle (the middle column).
    const double cy = 0.5 * (data->minY + data->maxY);
    const double halfHeight = std::max((data->maxX - 1.0) * image.height() / image.width(), data->maxY - cy);
    // Reads the middle column at world y 0.6, well inside the triangle, mapped to a row with the
    // same fit as the box test above.
    const QColor fill = image.pixelColor(image.width() / 2, int(0.5 * image.height() * (1.0 - (0.6 - cy) / halfHeight)));
    // Half alpha over white: 0.2, 0.4 and 0.8 give 153, 179 and 230.
    auto overWhite = [](double c) { return int(std::lround(255.0 * (0.5 * c + 0.5))); };
    EXPECT_NEAR(fill.red(), overWhite(blue.r), 3) << fill.name().toStdString();
    EXPECT_NEAR(fill.green(), overWhite(blue.g), 3) << fill.name().toStdString();
    EXPECT_NEAR(fill.blue(), overWhite(blue.b), 3) << fill.name().toStdString();
    view->erData = nullptr;
}

TEST(HighResImage, ScreenshotsKeepHalfTransparentFillsInTheirDrawnColour)
{
    linkResources();
    auto view = shownView(200, 200);
    ASSERT_TRUE(view->glReady());
    const ColorRGBA blue{0.2, 0.4, 0.8, 0.5};
    auto data = halfTransparentTriangle(blue);
    view->erData = data.get();
    // Fitting first puts the triangle on the screen, since a screenshot shows the current view,
    // not the data box.
    view->fitViewToData(false);
    ASSERT_TRUE(view->saveScreenshot("shot.png"));
    const QImage image("shot.png");
    ASSERT_FALSE(image.isNull());
    // The frame's alpha is not a coverage: read as one, it turns the fill into other hues.
    auto overWhite = [](double c) { return int(std::lround(255.0 * (0.5 * c + 0.5))); };
    const QColor expected(overWhite(blue.r), overWhite(blue.g), overWhite(blue.b));
    int asDrawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            asDrawn += std::abs(c.red() - expected.red()) <= 3 && std::abs(c.green() - expected.green()) <= 3 &&
                       std::abs(c.blue() - expected.blue()) <= 3;
        }
    // More than a tenth of all pixels must match the blended colour within 3 per channel.
    EXPECT_GT(asDrawn, image.width() * image.height() / 10);
    view->erData = nullptr;
}

TEST(HighResImage, PngFromRawPixels)
{
    // Four RGBA pixels, row by row: red, green, blue, then gray 9.
    const unsigned char pixels[2 * 2 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 255};
    ASSERT_TRUE(OGLWidget::savePNG("raw.png", pixels, 2, 2));
    const QImage image("raw.png");
    // The last pixel lands at (1, 1), so the rows are written in the order given.
    EXPECT_EQ(image.pixelColor(1, 1), QColor(9, 9, 9));
    log().clear();
    EXPECT_FALSE(OGLWidget::savePNG("no/such/folder/raw.png", pixels, 2, 2));
    // The message ends in a colon and a reason after the path.
    EXPECT_TRUE(log().contains("[ERROR!]cannot write the image no/such/folder/raw.png: ")) << log().dump();
}

TEST(ImageFiles, AnImageThatCannotBeEncodedWritesNothing)
{
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    const struct
    {
        const char* what;
        QImage image;
        std::string path;
        const char* reason;
    } cases[] = {
        {"a format nothing writes", red, "out/old.xyz", "Unsupported image format"},
        {"no image", QImage(), "out/old.png", "no image"},
    };
    // The folder must exist so the failure comes from the encoding, not the path.
    QDir().mkpath("out");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Old content at the target proves a failed write leaves it as it was.
        writeFile(c.path, "old bytes");
        log().clear();
        EXPECT_FALSE(saveImageFile(c.image, c.path));
        // Exactly one log line, carrying the reason after the path.
        ASSERT_EQ(log().lines.size(), 1u) << log().dump();
        EXPECT_EQ(log().lines[0].text, "[ERROR!]cannot write the image " + c.path + ": " + c.reason);
        EXPECT_EQ(readFile(c.path), "old bytes");
        // Only the target's own file may remain in the folder.
        EXPECT_EQ(QDir("out").entryList(QDir::Files), QStringList{QFileInfo(c.path.c_str()).fileName()})
            << "no temporary is left";
        QFile::remove(c.path.c_str());
    }
}

TEST(ImageFiles, WritersFailWithoutTouchingWhatWasThere)
{
    linkResources();
    auto view = shownView(64, 64);
    ASSERT_TRUE(view->glReady());
    auto data = makeData({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    view->erData = data.get();
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    // A single opaque RGBA pixel for the encoder.
    const unsigned char pixels[4] = {1, 2, 3, 255};
    // Five writers, from a plain image to a viewpoint, must all fail and succeed in the same way.
    const std::vector<std::pair<const char*, std::function<bool(const std::string&)>>> writers = {
        {"image", [&](const std::string& p) { return saveImageFile(image, p); }},
        {"encoded image", [&](const std::string& p) { return OGLWidget::savePNG(p.c_str(), pixels, 1, 1); }},
        {"screen image", [&](const std::string& p) { return view->saveScreenshot(p.c_str()); }},
        {"high-resolution image", [&](const std::string& p) { return view->saveHighResImage(p.c_str(), 64); }},
        {"viewpoint", [&](const std::string& p) { return view->saveViewpoint(p.c_str()); }},
    };
    // A folder named like an image and a file named "plain" used as a parent give two failing
    // paths.
    QDir().mkpath("out/folder.png");
    writeFile("plain", "a regular file");
    // mkfifo makes a named pipe as the target, which must be refused as not a regular file.
    ASSERT_EQ(mkfifo("out/pipe.png", 0600), 0);
    const struct
    {
        const char* name;
        std::string path;
        const char* reason;
    } failures[] = {
        {"no such folder", "out/none/x.png", "No such file or directory"},
        {"parent is a file", "plain/x.png", "Not a directory"},
        {"target is a folder", "out/folder.png", "directory"},
        {"target is a FIFO", "out/pipe.png", "not a regular file"},
    };
    // Each failure is tried with each writer; old.png, "plain" and the folder must be untouched
    // and no temporary may remain in out.
    for (const auto& f : failures)
        for (const auto& [name, write] : writers) {
            SCOPED_TRACE(std::string(f.name) + ", " + name);
            writeFile("out/old.png", "old bytes");
            log().clear();
            EXPECT_FALSE(write(f.path));
            EXPECT_TRUE(log().contains(f.path + ": ")) << log().dump();
            EXPECT_TRUE(log().contains(f.reason)) << log().dump();
            EXPECT_EQ(readFile("out/old.png"), "old bytes");
            EXPECT_EQ(readFile("plain"), "a regular file");
            EXPECT_TRUE(QFileInfo("out/folder.png").isDir());
            EXPECT_EQ(QDir("out").entryList(QDir::Files), QStringList{"old.png"}) << "no temporary is left";
        }
    // A file in place is replaced whole.
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        writeFile("out/old.png", "old bytes");
        // Writing over an existing file succeeds and its old content is gone.
        ASSERT_TRUE(write("out/old.png")) << log().dump();
        EXPECT_NE(readFile("out/old.png"), "old bytes");
    }
    // The pipe is removed by hand, since nothing else in the test deletes it.
    QFile::remove("out/pipe.png");
    view->erData = nullptr;
}
