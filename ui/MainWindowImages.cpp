// Image, viewpoint and colour-scheme commands: screen and high-resolution images, viewpoint
// files, the console and timing outputs, colour schemes, numbered screenshots and batch
// rendering of data files.

#include "ui/MainWindow.h"

#include "elements/ColorFile.h"
#include "elements/Constants.h"
#include "elements/Log.h"
#include "elements/Palette.h"
#include "elements/Prompt.h"
#include "elements/TextFile.h"
#include "erdata/ERData.h"
#include "io/ERDataFile.h"
#include "io/TextIO.h"
#include "ui/DockTextEdit.h"
#include "vis/OGLWidget.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <algorithm>
#include <cstdio>

namespace {

const QString kImageFilter = QStringLiteral("Image Files (*.png *.jpg *.bmp)");
const QString kViewFilter = QStringLiteral("view files (*.view *.txt)");
const QString kSchemeFilter = QStringLiteral("Polygon Colors Scheme (*.PolyColors)");
const QString kDataFilter = QStringLiteral("Kova Relationship files (*.er);; ALL(*.*)");
// Every high-resolution save passes this as its size argument, so single, per-scheme and batch
// images all come out at one size.
constexpr int kImageSide = 1920;

// Dialogs start in the folder held in lastOpenDir, which setOpenDir updates from the last chosen
// path.
QString startDir()
{
    return QString::fromStdString(lastOpenDir);
}

// Names a written image; the writer has named one that failed, with its reason.
bool reportImage(bool saved, const QString& path, const char* savedFormat)
{
    // The format string receives the path as its only argument, so each savedFormat must carry
    // exactly one %s. The result is passed back so callers can count written images.
    if (saved)
        printMessage(savedFormat, path.toUtf8().constData());
    return saved;
}

} // namespace

// --- images ----------------------------------------------------------------------------------

void MainWindow::on_actionSave_Visualization_triggered()
{
    if (!hasFocusedVisData())
        return;
    // The proposal is the last folder plus the open file's name, e.g. lastOpenDir "/data" and
    // currentFileName "graph" give "/data/graph.png".
    const QString proposed = startDir() + "/" + QString::fromStdString(currentFileName) + ".png";
    const std::optional<QString> path = prompt().saveFileName(this, "Save Image", proposed, kImageFilter);
    // A cancelled dialog gives no value and nothing is saved.
    if (!path)
        return;
    // The folder is remembered before the save, so it sticks even if writing the image fails.
    setOpenDir(*path);
    reportImage(focusedVis->saveScreenshot(path->toUtf8().constData()), *path, "Image saved %s");
}

void MainWindow::on_actionSave_High_Res_Image_triggered()
{
    if (!hasFocusedVisData())
        return;
    const QString proposed = startDir() + "/" + QString::fromStdString(currentFileName) + ".png";
    const std::optional<QString> path =
        prompt().saveFileName(this, "Save Image", proposed, QStringLiteral("Image Files (*.png)"));
    if (!path)
        return;
    setOpenDir(*path);
    reportImage(focusedVis->saveHighResImage(path->toUtf8().constData(), kImageSide), *path, "Image saved %s");
}

void MainWindow::on_actionSave_Dual_Visualization_triggered()
{
    // Only the last folder is proposed here, with no file name.
    const std::optional<QString> path = prompt().saveFileName(this, "Save Image", startDir(), kImageFilter);
    if (!path)
        return;
    setOpenDir(*path);
    reportImage(dualVis->saveScreenshot(path->toUtf8().constData()), *path, "Image (%s) saved");
}

void MainWindow::on_actionSave_Both_Visualization_triggered()
{
    const std::optional<QString> path = prompt().saveFileName(this, "Save Images", startDir(), kImageFilter);
    if (!path)
        return;
    setOpenDir(*path);
    reportImage(primeVis->saveScreenshot(path->toUtf8().constData()), *path, "Image (%s) saved");
    const QFileInfo info(*path);
    // baseName stops at the first dot and completeSuffix keeps everything after it, so
    // "/out/pic.png" gives "/out/pic_dual.png" and "/out/a.b.png" gives "/out/a_dual.b.png".
    const QString dual = info.absolutePath() + "/" + info.baseName() + "_dual." + info.completeSuffix();
    reportImage(dualVis->saveScreenshot(dual.toUtf8().constData()), dual, "Image (%s) saved");
}

// --- viewpoints, console, timing ---------------------------------------------------------------

void MainWindow::on_actionSave_ViewPoint_triggered()
{
    if (!focusedVis)
        return;
    // Viewpoint dialogs do not call setOpenDir, so they leave the remembered folder as it was.
    const std::optional<QString> path = prompt().saveFileName(nullptr, "Save View Point", startDir(), kViewFilter);
    if (!path)
        return;
    if (focusedVis->saveViewpoint(path->toUtf8().constData()))
        printMessage("view point is saved");
}

void MainWindow::on_actionLoad_ViewPoint_triggered()
{
    if (!focusedVis)
        return;
    const std::optional<QString> path =
        prompt().openFileName(this, "Select a View Point file", startDir(), kViewFilter);
    if (!path)
        return;
    if (focusedVis->loadViewpoint(path->toUtf8().constData()))
        printMessage("view point is loaded");
    // The widgets are refreshed whether or not the viewpoint was loaded.
    updateVisWidgets();
}

void MainWindow::on_actionSave_Console_triggered()
{
    const std::optional<QString> path =
        prompt().saveFileName(nullptr, "Save Console", startDir(), QStringLiteral("Text files (*.txt)"));
    if (!path)
        return;
    g_consoleDock->saveToFile(*path);
}

void MainWindow::on_actionOutputEvaluationTiming_triggered()
{
    const std::optional<QString> path = prompt().saveFileName(this, "Save energies to a txt...", startDir(),
                                                              QStringLiteral("Text files (*.txt)"));
    if (!path)
        return;
    setOpenDir(*path);
    const std::string file = path->toStdString();
    // Text is built in memory through text() and written only by commit(). The commit check is the
    // one error report and is reached whether or not open() succeeded.
    SafeTextWriter writer(file);
    if (writer.open()) {
        std::string& out = writer.text();
        out += "[\n";
        for (std::int64_t t : evaluationTimings)
            out += std::to_string(int(t)) + ";\n";
        out += "];\n";
    }
    if (!writer.commit()) {
        printError("cannot write %s: %s", file.c_str(), writer.errorString().c_str());
        return;
    }
    printMessage("Energies are saved");
}

// --- colour schemes ------------------------------------------------------------------------------

bool MainWindow::OpenColorSchemeFile(const std::string& path)
{
    if (!hasFocusedVisData())
        return false;
    QFile file;
    std::string failure;
    // Only a NotRegular result carries its own failure text; any other result that is not Opened
    // is reported as a missing file.
    if (const OpenResult opened = openRegularFile(file, path, failure); opened != OpenResult::Opened) {
        printError("%s", opened == OpenResult::NotRegular ? failure.c_str() : "File does not exist.");
        return false;
    }
    // Line n sets colour n; a shorter file leaves the later colours, a longer one is read to
    // the eleventh line. A line that is not four numbers spoils the whole file.
    const std::vector<ColorRGBA> colors = readColorFile(path);
    if (colors.empty())
        return false;
    // At most 11 colours are copied, the size createDualERdata also gives the palette. A four-line
    // file sets colours 0 to 3 and leaves the rest.
    setPolygonPalette(colors.data(), int(std::min<std::size_t>(colors.size(), 11)));
    // Only the data of the focused view is recoloured here.
    focusedVis->erData->colorRelationshipsByCardPalette();
    updateVisWidgets();
    return true;
}

bool MainWindow::loadDroppedLocations(const std::string& path, OGLWidget* view)
{
    const SelectionInfoScope info(*this);
    // Fails when an optimisation is running or when there is no view or no data in it.
    if (refuseWhileRunning("Load Kova Locations") || !view || !view->erData)
        return false;
    // The global loader is called. Unlike loadLocationsInto, this path does not recompute degree
    // and cardinality and does not refit or refresh the view.
    return ::loadERDataLocations(path, view->erData);
}

void MainWindow::on_actionLoad_Color_Scheme_triggered()
{
    const std::optional<QString> path =
        prompt().openFileName(nullptr, "Open Color Scheme file", startDir(), kSchemeFilter);
    if (!path)
        return;
    setOpenDir(*path);
    OpenColorSchemeFile(path->toStdString());
}

void MainWindow::on_actionOutput_Color_Scheme_triggered()
{
    const std::optional<QString> path =
        prompt().saveFileName(this, "Save Color Scheme to a txt...", startDir(), kSchemeFilter);
    if (!path)
        return;
    setOpenDir(*path);
    const std::string file = path->toStdString();
    SafeTextWriter writer(file);
    if (writer.open()) {
        char line[512];
        for (const ColorRGBA& c : polygonPalette) {
            // Each palette entry becomes one line of four fixed-point numbers ending in ';', e.g.
            // opaque red gives "1.000000 0.000000 0.000000 1.000000;".
            std::snprintf(line, sizeof line, "%f %f %f %f;\n", c.r, c.g, c.b, c.a);
            writer.text() += line;
        }
    }
    if (!writer.commit()) {
        printError("cannot write %s: %s", file.c_str(), writer.errorString().c_str());
        return;
    }
    printMessage("colour scheme saved: %s", file.c_str());
}

void MainWindow::on_actionSave_All_Color_Schemes_Results_triggered()
{
    const std::optional<QStringList> schemes =
        prompt().openFileNames(nullptr, "Select Color Schemes", startDir(),
                               QStringLiteral("Polygon Color Schemes (*.PolyColors);; ALL(*.*)"));
    if (!schemes || schemes->isEmpty())
        return;
    const std::optional<QString> folder =
        prompt().existingDirectory(nullptr, "Select one folder save results", startDir());
    if (!folder)
        return;
    // A scheme that cannot be opened is skipped without an image. The others are named
    // folder/file_scheme.png, e.g. folder "/r", file "g" and "warm.PolyColors" give
    // "/r/g_warm.png".
    for (const QString& scheme : *schemes) {
        if (!OpenColorSchemeFile(scheme.toStdString()))
            continue;
        const QString image = *folder + "/" + QString::fromStdString(currentFileName) + "_" +
                              QFileInfo(scheme).completeBaseName() + ".png";
        reportImage(primeVis->saveHighResImage(image.toUtf8().constData(), kImageSide), image,
                    "output one image:%s");
    }
    printMessage("THE RENDERING IS FINISHED");
}

// --- batch rendering ---------------------------------------------------------------------------

bool MainWindow::saveERImage(const std::string& path)
{
    const QFileInfo info(QString::fromStdString(path));
    // The image is written beside the data file under its complete base name, so "/d/a.b.er" gives
    // "/d/a.b.png".
    const QString image = info.absolutePath() + "/" + info.completeBaseName() + ".png";
    return reportImage(primeVis->saveHighResImage(image.toUtf8().constData(), kImageSide), image,
                       "output one image:%s");
}

bool MainWindow::renderERFileToImage(const std::string& path)
{
    // OpenERFile reports its own failures and refuses while an optimisation runs. The view is then
    // reset, fitted and sized before the capture.
    if (!OpenERFile(path, primeVis))
        return false;
    primeVis->resetSelections();
    if (loadDataWithCenterIt)
        primeVis->fitViewToData(false);
    if (adjustNodeSizeWhileLoading)
        adjustNodeSizeToData();
    // repaint() draws at once, unlike update(), so the image taken next shows the new data.
    primeVis->repaint();
    return saveERImage(path);
}

int MainWindow::renderERFiles(const QStringList& paths)
{
    // Each file replaces the prime data set, which a running optimisation is working on.
    if (refuseWhileRunning("Rendering data files"))
        return 0;
    // The range covers one step per file. A zero minimum duration shows the dialog at once, and
    // window modality blocks the rest of the window while rendering.
    QProgressDialog progress("Rendering...", "Cancel", 0, paths.size(), this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    int written = 0;
    for (int i = 0; i < paths.size(); ++i) {
        progress.setLabelText(QString("Rendering file %1 of %2").arg(i + 1).arg(paths.size()));
        progress.setValue(i);
        // Pending events are processed so that a Cancel click is seen before the next file starts.
        QApplication::processEvents();
        if (progress.wasCanceled()) {
            // i counts the files already attempted, written or not.
            printWarning("rendering cancelled after %d of %d files", i, int(paths.size()));
            break;
        }
        // The remembered folder follows each file, so after a batch it is the folder of the last
        // file.
        setOpenDir(paths[i]);
        written += renderERFileToImage(paths[i].toStdString()) ? 1 : 0;
    }
    // Setting the maximum finishes the dialog, also after a cancel.
    progress.setValue(paths.size());
    return written;
}

void MainWindow::on_actionCreate_One_Rendering_triggered()
{
    if (refuseWhileRunning("Rendering a data file"))
        return;
    const std::optional<QString> path = prompt().openFileName(nullptr, "Open Kova Data file", startDir(), kDataFilter);
    if (!path)
        return;
    setOpenDir(*path);
    renderERFileToImage(path->toStdString());
}

void MainWindow::on_actionRenderERs_triggered()
{
    if (refuseWhileRunning("Render ERs"))
        return;
    const std::optional<QStringList> paths =
        prompt().openFileNames(nullptr, "Select Kova Data files", startDir(), kDataFilter);
    if (!paths || paths->isEmpty())
        return;
    renderERFiles(*paths);
}

void MainWindow::on_actionCreate_Batch_Rendering_triggered()
{
    if (refuseWhileRunning("Render ERs in a Directory"))
        return;
    const std::optional<QString> folder =
        prompt().existingDirectory(nullptr, "Select one folder for auto saved screenshots", startDir());
    if (!folder)
        return;
    setOpenDir(*folder);
    // The chosen folder also becomes the folder for numbered screenshots.
    screenshotFolder = folder->toStdString();
    QStringList paths;
    // The walk is recursive. suffix() takes the text after the last dot, compared without case, so
    // "x.backup.ER" matches. Sorting makes the render order independent of the directory order.
    QDirIterator it(*folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileInfo().suffix().compare("er", Qt::CaseInsensitive) == 0)
            paths.push_back(it.filePath());
    }
    paths.sort();
    renderERFiles(paths);
    printMessage("THE RENDERING IS FINISHED");
}

// --- numbered screenshots ------------------------------------------------------------------------

bool MainWindow::saveScreenshot(bool resetFolder, OGLWidget* view)
{
    if (!view)
        view = focusedVis;
    if (!view)
        return false;
    // The reset folder is relative to the working directory.
    if (resetFolder)
        screenshotFolder = "..//outputs//";
    char number[32];
    // The counter is padded to five digits, e.g. count 7 on the dual view gives
    // "screenshot_00007_dual.png". It is appended to the folder after "//".
    std::snprintf(number, sizeof number, view == dualVis ? "screenshot_%05d_dual.png" : "screenshot_%05d.png",
                  screenshotCount);
    const std::string name = screenshotFolder + "//" + number;
    const bool saved = view->saveScreenshot(name.c_str());
    // The counter advances even when the save fails, so a failure skips a number rather than
    // reusing it.
    screenshotCount += 1;
    return saved;
}

void MainWindow::saveScreenshot(bool resetFolder, HostView view)
{
    // Any HostView other than Prime or Dual passes null, which selects the focused view.
    saveScreenshot(resetFolder, view == HostView::Prime ? primeVis : view == HostView::Dual ? dualVis : nullptr);
}

bool MainWindow::startAutoScreenshots()
{
    const std::optional<QString> folder =
        prompt().existingDirectory(nullptr, "Select one folder for auto saved screenshots", startDir());
    // Numbering restarts before the cancel check, so a cancelled dialog still resets the counter
    // when restartScreenshotIds is set.
    if (restartScreenshotIds)
        screenshotCount = 0;
    if (!folder)
        return false;
    screenshotFolder = folder->toStdString();
    // The cast picks the OGLWidget* overload, and null takes the focused view. The first numbered
    // screenshot is written at once into the new folder.
    saveScreenshot(false, static_cast<OGLWidget*>(nullptr));
    return true;
}
