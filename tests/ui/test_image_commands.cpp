// The window's image, viewpoint, colour-scheme, screenshot and batch commands.

#include "DataFixtures.h"
#include "TestSupport.h"

#include "elements/Constants.h"
#include "elements/Palette.h"
#include "erdata/ERData.h"
#include "io/ERDataFile.h"
#include "ui/DockTextEdit.h"
#include "ui/MainWindow.h"
#include "ui_mainwindow.h"
#include "vis/OGLWidget.h"

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>
#include <memory>

using kova::test::makeData;
using kova::test::readFile;
using kova::test::writeFile;

namespace {

// The tests queue answers here ahead of each command that opens a dialog. Where a test queues
// nothing, it expects the command to act as if the dialog was cancelled, as the cancel cases below
// show.
kova::test::ScriptedPrompt& answers()
{
    return kova::test::prompt();
}

// A window that records the data files it opens.
class TestWindow : public MainWindow
{
public:
    // Each path is recorded before the base class tries to open it. The list therefore counts
    // attempts in call order, whether or not the file then loads.
    bool OpenERFile(const std::string& path, OGLWidget* view) override
    {
        opened.push_back(path);
        return MainWindow::OpenERFile(path, view);
    }
    std::vector<std::string> opened;
};

struct ImageCommandsTest : ::testing::Test
{
    // Each test gets a fresh window at a fixed 800 by 600 size with the dual dock shown, so the
    // dual view has a visible surface to capture. processEvents lets the show and resize take
    // effect before a test renders anything.
    ImageCommandsTest()
    {
        window = std::make_unique<TestWindow>();
        // A normal window state lets resize decide the size. A maximized or full-screen state
        // would govern it instead.
        window->setWindowState(Qt::WindowNoState);
        window->resize(800, 600);
        window->ui->dockWidget_DualVis->show();
        window->show();
        QApplication::processEvents();
        // The polygon palette is process-wide, so each test starts from the same eleven entries,
        // whatever a previous test loaded.
        setPolygonPalette(colorBrewerQ10_2, 11);
    }
    std::string console() const { return g_consoleDock->toPlainText().toStdString(); }
    // This is a plain substring search over the whole console text. A test calls clearConsole
    // first when earlier messages could match.
    bool says(const std::string& text) const { return console().find(text) != std::string::npos; }
    void clearConsole() { g_consoleDock->clear(); }

    // Owned here so the window is destroyed at the end of each test, and no test sees another's
    // views.
    std::unique_ptr<TestWindow> window;
};

} // namespace

TEST_F(ImageCommandsTest, ScreenshotsAreNumberedIntoAnyFolder)
{
    // Two 120-character folder names give a long path. The test shows that the numbered names
    // still land inside it.
    const QString folder = QDir::currentPath() + "/shots/" + QString(120, 'd') + "/" + QString(120, 'e');
    ASSERT_TRUE(QDir().mkpath(folder));
    // Starting from 7 shows that starting a session resets the count: the first file is still
    // numbered 00000.
    window->screenshotCount = 7;
    answers().answer(folder);
    ASSERT_TRUE(window->startAutoScreenshots());
    EXPECT_TRUE(QFile::exists(folder + "//screenshot_00000.png"));
    // The dual view takes the next number and adds a "_dual" suffix: 7 is discarded, then 00000,
    // 00001 and 00002 follow in turn.
    EXPECT_TRUE(window->saveScreenshot(false, window->dualVis));
    EXPECT_TRUE(QFile::exists(folder + "//screenshot_00001_dual.png"));
    // The same save is reached through the Host base with HostView::Prime. It writes the third
    // file without a suffix, leaving the count at 3.
    static_cast<Host&>(*window).saveScreenshot(false, HostView::Prime);
    EXPECT_TRUE(QFile::exists(folder + "//screenshot_00002.png"));
    EXPECT_EQ(window->screenshotCount, 3);

    // A cancelled folder dialog starts the numbers again and writes nothing.
    EXPECT_FALSE(window->startAutoScreenshots());
    // No answer is queued, so the dialog counts as cancelled. The count drops to 0 and the folder
    // still holds exactly the three files written above.
    EXPECT_EQ(window->screenshotCount, 0);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 3);
}

TEST_F(ImageCommandsTest, AnAnimatedRunSavesItsFramesOnlyWhenAFolderWasChosen)
{
    // A square and a triangle that share the edge between entities 3 and 2, with relationships
    // rebuilt before the window takes the data.
    auto data = makeData({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 1.8, 0}}, {{0, 1, 2, 3}, {3, 2, 4}});
    data->refreshRelationships();
    window->replaceERdata(data.release(), window->primeVis);
    window->optimizeIterationMax = 5;
    window->automaticSaveAnimation = true;
    // The animation flag is global, so its old value is kept and restored at the end.
    const bool animate = g_animateOptimization;
    g_animateOptimization = true;
    const QString folder = QDir::currentPath() + "/frames";
    ASSERT_TRUE(QDir().mkpath(folder));
    double seconds = 0.0, energy = 0.0;
    int iterations = 0, runs = 0;

    // The queued folder is taken by the optimization run when it asks where to save its frames.
    answers().answer(folder);
    window->OptimizeLayout(window->primeERdata, seconds, energy, iterations, runs, "HLBFGS", nullptr);
    // Sorting by name puts the first frame first. The count must equal the number of files, one
    // number per frame.
    const QStringList frames = QDir(folder).entryList(QDir::Files, QDir::Name);
    ASSERT_GE(frames.size(), 2) << console();
    EXPECT_EQ(frames.front(), "screenshot_00000.png");
    EXPECT_EQ(window->screenshotCount, frames.size());
    EXPECT_FALSE(says("[Warning!]")) << console();
    EXPECT_TRUE(says("------Start HLBFGS------"));

    // Cancelling the folder dialog starts the numbers again and does not run.
    clearConsole();
    // With no queued answer the frame folder is not chosen. The optimizer never logs its start
    // banner, the count returns to 0 and no files are added.
    window->OptimizeLayout(window->primeERdata, seconds, energy, iterations, runs, "HLBFGS", nullptr);
    EXPECT_EQ(window->screenshotCount, 0);
    EXPECT_FALSE(says("------Start")) << console();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), frames.size());
    g_animateOptimization = animate;
}

TEST_F(ImageCommandsTest, ImagesReportWhetherTheyWereWritten)
{
    answers().answer(QString("pair.png"));
    window->on_actionSave_Both_Visualization_triggered();
    EXPECT_TRUE(QFile::exists("pair.png"));
    EXPECT_TRUE(QFile::exists("pair_dual.png"));
    // The dual image's path is reported in full, under the current directory, although the answer
    // was a relative name.
    EXPECT_TRUE(says("Image (" + QDir::currentPath().toStdString() + "/pair_dual.png) saved")) << console();

    clearConsole();
    answers().answer(QString("no/such/folder/x.png"));
    window->on_actionSave_Visualization_triggered();
    // The message names the path as it was given, followed by ": " and whatever reason comes
    // after. No success line is logged alongside it.
    EXPECT_TRUE(says("[ERROR!]cannot write the image no/such/folder/x.png: ")) << console();
    EXPECT_FALSE(says("Image saved"));

    clearConsole();
    answers().answer(QString("hq.png"));
    window->on_actionSave_High_Res_Image_triggered();
    EXPECT_TRUE(says("Image saved hq.png")) << console();
    // The high-resolution save is checked by the saved image's height of 1920 pixels.
    EXPECT_EQ(QImage("hq.png").height(), 1920);
}

TEST_F(ImageCommandsTest, ViewpointCommandsSaveLoadAndRefuse)
{
    OGLWidget* view = window->focusedVis;
    view->zoom = 4.0f;
    view->panY = -2.0f;
    answers().answer(QString("v.view"));
    window->on_actionSave_ViewPoint_triggered();
    EXPECT_TRUE(says("view point is saved"));
    view->zoom = 1.0f;
    view->panY = 0.0f;
    answers().answer(QString("v.view"));
    window->on_actionLoad_ViewPoint_triggered();
    EXPECT_EQ(view->zoom, 4.0f);
    EXPECT_EQ(view->panY, -2.0f);

    // This file is not accepted as a view point. The check afterwards shows that the refused load
    // left panY at the loaded -2.
    writeFile("bad.view", "4\n1 1\n");
    clearConsole();
    answers().answer(QString("bad.view"));
    window->on_actionLoad_ViewPoint_triggered();
    EXPECT_TRUE(says("[ERROR!]bad.view is not a view point file")) << console();
    EXPECT_FALSE(says("view point is loaded"));
    EXPECT_EQ(view->panY, -2.0f);
}

TEST_F(ImageCommandsTest, SchemeOutputReadsBackAndPartialSchemesSetTheirLines)
{
    window->set_ERdata(makeData({{0, 0, 0}, {1, 0, 0}}, {{0, 1}}).release(), window->primeVis, true);
    setPolygonPalette(colorBrewerQ10_1, 11);
    answers().answer(QString("out.PolyColors"));
    window->on_actionOutput_Color_Scheme_triggered();
    EXPECT_TRUE(says("colour scheme saved: out.PolyColors")) << console();
    // The first line written is palette entry 0 as four %f numbers ending in ";". It is compared
    // against the same formatting of the source palette.
    EXPECT_EQ(readFile("out.PolyColors").substr(0, readFile("out.PolyColors").find('\n')),
              QString::asprintf("%f %f %f %f;", colorBrewerQ10_1[0].r, colorBrewerQ10_1[0].g,
                                colorBrewerQ10_1[0].b, colorBrewerQ10_1[0].a)
                  .toStdString());

    setPolygonPalette(colorBrewerQ10_2, 11);
    answers().answer(QString("out.PolyColors"));
    window->on_actionLoad_Color_Scheme_triggered();
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(polygonPalette[i].g, colorBrewerQ10_1[i].g) << i;
    // Relationship 0 takes its colour from palette entry 1, scaled from 0–255 down to 0–1.
    EXPECT_DOUBLE_EQ(window->primeERdata->relationshipList[0]->getColor().r, colorBrewerQ10_1[1].r / 255.0);

    // A short file sets its own lines only; a long one stops at the palette's end.
    for (int lines : {5, 14}) {
        setPolygonPalette(colorBrewerQ10_1, 11);
        std::string text;
        for (int i = 0; i < lines; ++i)
            text += std::to_string(i) + " 2 3 4\n";
        writeFile("part.PolyColors", text);
        EXPECT_TRUE(window->OpenColorSchemeFile("part.PolyColors")) << lines;
        for (int i = 0; i < 11; ++i)
            EXPECT_EQ(polygonPalette[i].r, i < lines ? double(i) : colorBrewerQ10_1[i].r) << lines << " " << i;
    }
    // Refused with the palette unchanged: a missing file, an empty one, a line not four numbers.
    setPolygonPalette(colorBrewerQ10_1, 11);
    writeFile("empty.PolyColors", "");
    writeFile("bad.PolyColors", "1 2 3 4\n1 2 x 4\n");
    for (const char* file : {"missing.PolyColors", "empty.PolyColors", "bad.PolyColors"}) {
        clearConsole();
        EXPECT_FALSE(window->OpenColorSchemeFile(file)) << file;
        EXPECT_TRUE(says("[ERROR!]")) << file;
        EXPECT_EQ(polygonPalette[0].r, colorBrewerQ10_1[0].r) << file;
    }
    // Only the last file's messages remain, because the console is cleared on each pass. The line
    // number counts from 1.
    EXPECT_TRUE(says("[ERROR!]colour file line 2 does not hold four numbers"));

    clearConsole();
    answers().answer(QString("no/such/folder/out.PolyColors"));
    window->on_actionOutput_Color_Scheme_triggered();
    EXPECT_TRUE(says("[ERROR!]cannot write no/such/folder/out.PolyColors")) << console();
    EXPECT_FALSE(says("saved"));
}

TEST_F(ImageCommandsTest, BatchRenderingWritesOneImagePerDataFile)
{
    const QString folder = QDir::currentPath() + "/batch";
    // x.ER at the top and x.y.er in a subfolder show that both the extension's case and nesting
    // are accepted. notes.txt must be skipped.
    ASSERT_TRUE(QDir().mkpath(folder + "/sub"));
    auto data = makeData({{0, 0, 0}, {2, 1, 0}}, {{0, 1}});
    ASSERT_TRUE(saveERDataFile((folder + "/x.ER").toStdString(), data.get()));
    ASSERT_TRUE(saveERDataFile((folder + "/sub/x.y.er").toStdString(), data.get()));
    writeFile((folder + "/notes.txt").toStdString(), "not data\n");

    // A cancelled folder dialog runs nothing.
    window->on_actionCreate_Batch_Rendering_triggered();
    EXPECT_TRUE(window->opened.empty());
    EXPECT_FALSE(says("THE RENDERING IS FINISHED"));

    answers().answer(folder);
    window->on_actionCreate_Batch_Rendering_triggered();
    // Two opens: the text file is never tried.
    EXPECT_EQ(window->opened.size(), 2u);
    // Each image replaces only the last extension, so x.y.er becomes x.y.png. Its shorter side
    // must be 1920.
    for (const QString& image : {folder + "/x.png", folder + "/sub/x.y.png"}) {
        const QImage png(image);
        EXPECT_EQ(std::min(png.width(), png.height()), 1920) << image.toStdString();
    }
    EXPECT_EQ(window->screenshotFolder, folder.toStdString());
    EXPECT_TRUE(says("THE RENDERING IS FINISHED"));

    // Not while a run works on the data.
    MainWindow::RunFrame run(*window);
    window->on_actionCreate_Batch_Rendering_triggered();
    EXPECT_TRUE(says("[ERROR!]Render ERs in a Directory is refused while an optimization is running")) << console();
    EXPECT_EQ(window->opened.size(), 2u);
}
