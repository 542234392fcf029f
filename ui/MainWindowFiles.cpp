// Data file commands: open, load locations, import CSV, save, write connected subsets, and
// building the dual data.

#include "ui/MainWindow.h"

#include "elements/Constants.h"
#include "elements/Entity.h"
#include "elements/Graph.h"
#include "elements/LinkBudget.h"
#include "elements/Log.h"
#include "elements/Palette.h"
#include "elements/Prompt.h"
#include "elements/Relationship.h"
#include "erdata/ERData.h"
#include "io/CSVGraph.h"
#include "io/ERDataFile.h"
#include "ui/FileCommands.h"
#include "ui_mainwindow.h"
#include "vis/OGLWidget.h"

#include <QFileInfo>
#include <chrono>
#include <memory>
#include <new>

namespace {

const char* const kDataFilter = "Kova Relationship files (*.er);; ALL(*.*)";
const char* const kSaveFilter = "Kova Data files (*.er);; ALL(*.*)";

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string bytes(const QString& s)
{
    return s.toUtf8().toStdString();
}

} // namespace

// --- supporting operations -------------------------------------------------------------------

QString MainWindow::getOpenDir()
{
    return QString::fromStdString(lastOpenDir);
}

void MainWindow::setOpenDir(QString path)
{
    if (!path.isEmpty())
        lastOpenDir = bytes(QFileInfo(path).path());
}

void MainWindow::resetViewSelections(OGLWidget* view)
{
    if (!view)
        return;
    // Called before the old set is freed: the flags of every element can still be cleared,
    // and those of a set that stays must be.
    view->clearSelectedEntities();
    view->clearSelectedRelationships();
    view->clearSubSelectedEntities();
    view->resetSelections();
}

void MainWindow::replaceERdata(ERData* data, OGLWidget* view)
{
    const SelectionInfoScope info(*this);
    // Nothing may keep pointing at the elements about to be freed: the selections of the view
    // that shows them and the window's own element lists. A new prime set also empties the dual
    // view's selection, a mirror of the old prime one; a new dual set leaves the prime view's,
    // which holds nothing of the dual set.
    resetViewSelections(view == dualVis ? dualVis : primeVis);
    if (view != dualVis)
        resetViewSelections(dualVis);
    cliqueEdgeSkipEntities.clear();
    mergeLoopRelationships.clear();
    relationshipClusters.clear();
    gradientDirectionList.clear();
    // The old set detaches itself from its partner as it is deleted.
    set_ERdata(data, view, true);
    for (ERData* d : {primeERdata, dualERdata})
        if (d && !fixedVariablesFit(d->fixedVariables, d->entityCount())) {
            d->fixedVariables.clear();
            for (Entity* e : d->entityList)
                e->optimizable = true;
        }
}

bool MainWindow::OpenERFile(const std::string& path, OGLWidget* view)
{
    const SelectionInfoScope info(*this);
    if (refuseWhileRunning("Open"))
        return false;
    if (view != dualVis)
        view = primeVis;
    ERData* data = readERDataFile(path);
    if (!data)
        return false;

    // Only a file that was read names the window.
    const QString baseName = QFileInfo(QString::fromStdString(path)).completeBaseName();
    currentFileName = bytes(baseName);
    setWindowTitle("Kova Visualization File: " + baseName);

    replaceERdata(data, view);
    currentFileData = data;
    data->refreshRelationships();

    const char* which = view->visType == DUAL_VIS ? "Dual Vis" : "Prime Vis";
    printMessage("%s", path.c_str());
    printStatus("[%s] Number of entities is: %d", which, data->entityCount());
    printStatus("[%s] Number of relationships is: %d", which, data->relationshipCount());
    printStatus("%s", data->info.c_str());
    calcDegreeAndCardinality();
    return true;
}

void MainWindow::openDataInto(OGLWidget* view, const char* caption)
{
    const SelectionInfoScope info(*this);
    const auto path = prompt().openFileName(nullptr, caption, getOpenDir(), kDataFilter);
    if (!path || path->isEmpty())
        return;
    setOpenDir(*path);
    if (!OpenERFile(bytes(*path), view))
        return;
    afterDataArrived(view);
}

void MainWindow::afterDataArrived(OGLWidget* view)
{
    resetViewSelections(view);
    if (adjustNodeSizeWhileLoading)
        adjustNodeSizeToData();
    if (loadDataWithCenterIt)
        view->fitViewToData(false);
    primeVis->update();
    dualVis->update();
}

void MainWindow::loadLocationsInto(OGLWidget* view, const char* caption)
{
    const SelectionInfoScope info(*this);
    const auto path = prompt().openFileName(nullptr, caption, getOpenDir(), kDataFilter);
    if (!path || path->isEmpty())
        return;
    setOpenDir(*path);
    if (refuseWhileRunning("Load Kova Locations"))
        return;
    if (!view->erData) {
        printError("No focused E_R data");
        return;
    }
    if (!loadERDataLocations(bytes(*path), view->erData))
        return;
    calcDegreeAndCardinality();
    afterDataArrived(view);
}

bool MainWindow::load_csv_file(const std::string& path)
{
    const SelectionInfoScope info(*this);
    if (refuseWhileRunning("Open CSV File"))
        return false;
    const auto readStart = std::chrono::steady_clock::now();
    Graph* graph = readCSVGraph(path);
    printMessage("reading costs: %.3lf sec.", secondsSince(readStart));

    const QString baseName = QFileInfo(QString::fromStdString(path)).completeBaseName();
    // A file that could not be read gives an empty graph, and a graph beyond the limits no data
    // set (said in one line): either way the data stays as it was.
    const bool hasNodes = graph && !graph->nodes.empty();
    const auto buildStart = std::chrono::steady_clock::now();
    ERData* data = hasNodes ? graph->toERData() : nullptr;
    const bool read = data != nullptr;
    if (read) {
        currentFileName = bytes(baseName);
        printMessage("CSV file: %s.txt is loaded\n", path.c_str());
        setWindowTitle("Kova Relationship Visualization File:" + baseName);
        replaceERdata(data, primeVis);
        currentFileData = data;
        printMessage("Creating Vis costs: %.3lf sec.", secondsSince(buildStart));
    } else if (!hasNodes) {
        printError("error! CSV file: %s.txt cannot be loaded", bytes(baseName).c_str());
    }
    delete graph;
    // The graph of a long edge list takes hundreds of megabytes in small pieces, refused or not.
    returnFreedMemory();
    // A refused or unreadable file leaves the open data as it was: nothing to refresh there.
    if (read)
        primeERdata->refreshRelationships();
    printMessage("number of entities is: %d", primeERdata->entityCount());
    printMessage("number of relationships is: %d", primeERdata->relationshipCount());
    primeVis->update();
    dualVis->update();
    return read;
}

void MainWindow::createDualERdata()
{
    const SelectionInfoScope info(*this);
    if (refuseWhileRunning("Create Dual Vis"))
        return;
    if (!primeERdata || primeERdata->entityCount() == 0) {
        printError("No data to process");
        return;
    }
    primeERdata->reindexEntities(0);
    primeERdata->reindexRelationships(0);
    primeERdata->computeBoundingBox(false, true);
    // The new dual is made whole before anything else changes: one that cannot be built or
    // refreshed (said in one line) is freed, and the old dual, its view and the palette stay
    // as they were. Its colours need no memory, so they come after the refresh.
    std::unique_ptr<ERData> dual(primeERdata->buildUnlinkedDual());
    if (!dual)
        return;
    try {
        dual->updateMonogonAngles({});
        dual->refreshRelationships();
    } catch (const std::bad_alloc&) {
        printError("not enough memory to build the dual data");
        return;
    }
    setPolygonPalette(colorBrewerQ10_2, 11);
    dual->colorRelationshipsByCardPalette();
    primeERdata->linkDual(*dual);
    dual->syncDualColors(g_syncWithAlpha);
    replaceERdata(dual.release(), dualVis);

    ui->actionAuto_Select_Elements_in_Other_Vis->setChecked(true);
    if (!ui->dockWidget_DualVis->isVisible()) {
        ui->dockWidget_DualVis->show();
        primeVis->fitViewToData(false);
    }
    dualVis->fitViewToData(false);
    primeVis->update();
    dualVis->update();
    printStatus("Dual Data created");
}

// --- commands --------------------------------------------------------------------------------

void MainWindow::on_actionOpen_Kova_Data_triggered()
{
    if (!hasFocusedVisData() || refuseWhileRunning("Open"))
        return;
    openDataInto(focusedVis, "Open Kova Data");
}

void MainWindow::on_actionOpen_Dual_Kova_Data_triggered()
{
    if (refuseWhileRunning("Open"))
        return;
    openDataInto(dualVis, "Open Dual Kova Data");
}

void MainWindow::on_actionLoad_Kova_Locations_triggered()
{
    if (!hasFocusedVisData(false) || refuseWhileRunning("Load Kova Locations"))
        return;
    loadLocationsInto(focusedVis, "Open Kova Data to set locations");
}

void MainWindow::on_actionLoad_Dual_Kova_Locations_triggered()
{
    if (refuseWhileRunning("Load Kova Locations"))
        return;
    loadLocationsInto(dualVis, "Open Kova Data to set DualVis locations");
}

void MainWindow::on_actionOpen_CSV_File_triggered()
{
    if (refuseWhileRunning("Open CSV File"))
        return;
    const auto path = prompt().openFileName(this, "Select a file...", getOpenDir(), "csv files (*.csv)");
    if (!path || path->isEmpty())
        return;
    setOpenDir(*path);
    load_csv_file(bytes(*path));
}

void MainWindow::on_actionSave_Kova_Data_triggered()
{
    if (!hasFocusedVisData(false))
        return;
    ERData* data = focusedVis->erData;
    const SaveNameCase which = data == currentFileData    ? SaveNameCase::OpenedData
                               : focusedVis == dualVis && currentFileData == primeERdata ? SaveNameCase::DualOfOpened
                                                                                        : SaveNameCase::Other;
    const QString proposal = QString::fromStdString(proposedSaveName(lastOpenDir, currentFileName, which));
    const auto path = prompt().saveFileName(nullptr, "Save Kova Data file", proposal, kSaveFilter);
    if (!path || path->isEmpty())
        return;
    setOpenDir(*path);
    if (saveDataFile(bytes(*path), data))
        printQString("save to " + *path);
}

void MainWindow::on_actionSave_Dual_Kova_Data_triggered()
{
    if (!dualERdata) {
        printError("No dual ERdata");
        return;
    }
    const SaveNameCase which = dualERdata == currentFileData    ? SaveNameCase::OpenedData
                               : currentFileData == primeERdata ? SaveNameCase::DualOfOpened
                                                                : SaveNameCase::Other;
    const QString proposal = QString::fromStdString(proposedSaveName(lastOpenDir, currentFileName, which));
    const auto path = prompt().saveFileName(nullptr, "Save Dual Kova Data file", proposal, kSaveFilter);
    if (!path || path->isEmpty())
        return;
    setOpenDir(*path);
    saveDataFile(bytes(*path), dualERdata);
}

bool MainWindow::saveDataFile(const std::string& path, ERData* data)
{
    if (hasNonZeroZ(data->entityList))
        printWarning("the data file is two-dimensional: z coordinates are saved as 0");
    // The writer names the file and the reason of a failure in its one line.
    return saveERDataFile(path, data);
}

void MainWindow::on_actionOutputSubdata_triggered()
{
    const auto folder = prompt().existingDirectory(nullptr, "Select one folder", getOpenDir());
    if (!folder || folder->isEmpty())
        return;
    // Each file that cannot be written is reported by the writer itself.
    if (!primeERdata)
        printError("fail to write the data");
    else
        primeERdata->writeConnectedSubsets(bytes(*folder));
}
