// The run guard, the optimisation dispatcher and the optimisation commands.

#include "ui/MainWindow.h"

#include "elements/Entity.h"
#include "elements/Log.h"
#include "elements/ThreadWorkspaces.h"
#include "erdata/ERData.h"
#include "optimization/EnergyEvaluation.h"
#include "optimization/OptimizationDrivers.h"
#include "optimization/PairSwap.h"
#include "ui/DockControl.h"
#include "ui/DockTextEdit.h"
#include "ui/OptimizationReports.h"
#include "ui_dockcontrol.h"
#include "ui_mainwindow.h"
#include "vis/OGLWidget.h"

#include <QCloseEvent>
#include <QProgressBar>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <new>

// --- run guard -------------------------------------------------------------------------------

bool MainWindow::refuseWhileRunning(const char* command)
{
    if (!isRunning())
        return false;
    printError("%s is refused while an optimization is running", command);
    return true;
}

namespace {

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const char* const kRunOutOfMemory = "not enough memory to finish the optimization";

} // namespace

MainWindow::RunFrame::RunFrame(MainWindow& w) : window(w)
{
    if (window.runDepth++ > 0)
        return;
    window.runFrames.startRun(window.frameClock(), window.viewFrameMs);
    window.dockControl->toggleOptimizationButtons(false);
    window.progressBar->setRange(0, 0);
    window.progressBar->show();
}

MainWindow::RunFrame::~RunFrame()
{
    if (--window.runDepth > 0)
        return;
    window.dockControl->toggleOptimizationButtons(true);
    window.progressBar->hide();
    window.progressBar->setRange(0, 100);
    window.runFrameTimer->stop();
    // Drawn now, as the run's frames are: a repaint would wait for the next event pass when the
    // window was composed moments before, after the command has returned.
    if (window.runFrames.endRun())
        window.paintViewsNow();
    if (window.closeAfterRun) {
        window.closeAfterRun = false;
        QTimer::singleShot(0, &window, &QWidget::close);
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (isRunning()) {
        stopRequested = true;
        closeAfterRun = true;
        printMessage("Optimization is stopped");
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

// --- stop ------------------------------------------------------------------------------------

void MainWindow::on_actionstopOptimization_triggered()
{
    requestStop();
}

void MainWindow::on_pushButton_StopOptimization_clicked()
{
    requestStop();
}

void MainWindow::requestStop()
{
    stopRequested = true;
    // During a run the groups come back when the run has returned, not before: a second run
    // must not start while the first is still unwinding.
    if (!isRunning())
        dockControl->toggleOptimizationButtons(true);
    printMessage("Optimization is stopped");
}

// --- dispatcher ------------------------------------------------------------------------------

bool MainWindow::OptimizeLayout(ERData* data, double& elapsedSeconds, double& finalEnergy, int& iterations,
                                int& runs, std::string method, ERData* dual)
try {
    // The selection's positions and energies as the run leaves them.
    const SelectionInfoScope info(*this);
    elapsedSeconds = 0.0;
    stopRequested = false;
    evaluationCount = 0;
    if (automaticSaveAnimation && !startAutoScreenshots())
        return true;
    RunFrame frame(*this);

    // The console's lines so far: the run's own come after them. (The console may drop older
    // lines during the run, so its text then is no prefix of its text afterwards.)
    long long consoleMark = 0;
    if (autoShowHLBFGSInfoOnScreen) {
        primeVis->captionLines.clear();
        refreshVisWidgets();
        if (g_consoleDock)
            consoleMark = g_consoleDock->text().appendedLines();
    }
    if (data && saveEvaluatedLayouts)
        data->clearEvaluatedLayouts();
    showFixedVertInfo(data);
    if (data)
        data->saveBackupLayout();
    printMessage("------Start %s------", method.c_str());

    EnergyTerms terms;
    bool haveRecord = true;
    reportedRecord.reset();
    const auto start = std::chrono::steady_clock::now();
    int localRuns = 0;
    RunResult result = RunResult::Ran;
    const bool lbfgs = method == "HLBFGS" || method == "DualHLBFGS" || method == "MonogonHLBFGS" ||
                       method == "MonogonHLBFGSDual";
    const bool monogons = method == "MonogonHLBFGS" || method == "MonogonHLBFGSDual";
    if (lbfgs)
        resetOptimizationData(localRuns);
    try {
        if (method == "HLBFGS") {
            result = hlbfgsOptimize(localRuns, data);
            elapsedSeconds = secondsSince(start);
            terms = g_lastEnergyTerms;
            finalEnergy = terms.Energy;
            iterations = g_optIterationCount;
            runs = localRuns;
        } else if (method == "Reordering") {
            // A set without entities is refused by the search, in its own line.
            if (data->entityCount() == 0)
                result = RunResult::NothingToRun;
            pairSwapOptimize(data);
            elapsedSeconds = secondsSince(start);
            terms = g_lastSwapEnergyTerms;
        } else if (method == "DualReordering") {
            result = pairSwapOptimizeDualInStep(data, dual);
            elapsedSeconds = secondsSince(start);
            terms = g_lastSwapEnergyTerms;
        } else if (method == "DualHLBFGS") {
            result = hlbfgsOptimizeDual(localRuns, data, dual);
            elapsedSeconds = secondsSince(start);
            terms = g_lastEnergyTerms;
        } else if (monogons) {
            const bool jointly = method == "MonogonHLBFGSDual";
            // Turning loops leaves the entities' record as it is: it is made first, so that memory
            // running out for it comes before anything turns, and it is not timed as the run.
            const auto recordStart = std::chrono::steady_clock::now();
            haveRecord = data && !data->monogons().empty() && monogonRunRecord(data, jointly, terms);
            const double recordSeconds = secondsSince(recordStart);
            result = hlbfgsOptimizeMonogons(localRuns, data, jointly);
            elapsedSeconds = secondsSince(start) - recordSeconds;
        }
    } catch (const std::bad_alloc&) {
        // Before the run, in it or while its result was written back: the drivers leave a set
        // and its dual in step.
        result = RunResult::OutOfMemory;
        elapsedSeconds = secondsSince(start);
    }
    if (lbfgs)
        clearOptimizationData();

    if (result == RunResult::OutOfMemory) {
        releaseThreadWorkspaces();
        printError("%s", kRunOutOfMemory);
    }
    // A run that did nothing has no energy to report, nor has one that memory or the range a
    // data file holds ended before it finished (its record may not be of the layout it left).
    if (result == RunResult::Ran && haveRecord) {
        printEnergyTerms(terms, false);
        reportedRecord = terms;
    }
    printMessage("Optimization costs: %.3lf sec.", elapsedSeconds);
    printMessage("Evaluation Times: %d.", evaluationCount);
    printEnergySettings();
    printMessage("--------END--------");
    if (data)
        data->saveBackupLayout();

    if (autoShowHLBFGSInfoOnScreen && g_consoleDock)
        primeVis->captionLines.push_back(g_consoleDock->text().linesSince(consoleMark).toUtf8().toStdString());
    // The run's result on screen: at once, or when the run's frames are paced, at its end.
    refreshVisWidgets();
    return result != RunResult::OutOfStep && result != RunResult::OutOfMemory;
} catch (const std::bad_alloc&) {
    // In the run's frame or report: the data as the run left it, a set and its dual in step.
    releaseThreadWorkspaces();
    printError("%s", kRunOutOfMemory);
    return false;
}

bool MainWindow::monogonRunRecord(ERData* data, bool jointly, EnergyTerms& record)
{
    if (entityRunRecord) {
        record = *entityRunRecord;
        return true;
    }
    if (!jointly)
        return currentLayoutRecord(*data, nullptr, record);
    // The loops are drawn to the elements of the other set of the window's pair.
    if (data != primeERdata && data != dualERdata)
        return false;
    return currentLayoutRecord(*primeERdata, dualERdata, record);
}

bool MainWindow::runOptimization(ERData* data, const char* method, ERData* dual)
try {
    double seconds = 0.0, energy = 0.0;
    int iterations = 0, runs = 0;
    return OptimizeLayout(data, seconds, energy, iterations, runs, method, dual);
} catch (const std::bad_alloc&) {
    // The method's name, a longer one, did not fit: nothing ran.
    printError("%s", kRunOutOfMemory);
    return false;
}

// --- reports and hooks -----------------------------------------------------------------------

void MainWindow::showFixedVertInfo(ERData* data)
{
    if (!data)
        return;
    for (const std::string& line : fixedVertInfoLines(data->fixedVariables))
        printMessage("%s", line.c_str());
}

void MainWindow::printEnergySettings()
{
    printSeparator();
    for (const std::string& line : energySettingsLines(*this))
        printMessage("%s", line.c_str());
}

void MainWindow::computeGradientDirections(ERData* data, int n, const double* v)
{
    gradientDirectionList.clear();
    if (!data || !v)
        return;
    GradientArrows a = gradientArrows(data->fixedVariables, data->entityCount(), n, v, showDescentDirections);
    gradientDirectionList = std::move(a.arrows);
    minGradientDirNorm = a.minNorm;
    maxGradientDirNorm = a.maxNorm;
}

void MainWindow::fitVisToData(OGLWidget* view)
{
    if (!view)
        view = focusedVis;
    if (!view || !view->erData)
        return;
    ERData* data = view->erData;
    data->computeBoundingBox(false, true);
    view->fitViewToBox(data->minX, data->minY, data->maxX, data->maxY);
}

void MainWindow::showOptimizationTiming(double seconds, OGLWidget* target)
{
    const std::vector<std::string> lines = timingCaptionLines(seconds, *this);
    for (OGLWidget* view : {primeVis, dualVis})
        if (!target || target == view)
            view->captionLines.insert(view->captionLines.end(), lines.begin(), lines.end());
    updateVisWidgets();
}

// --- fixed vertices --------------------------------------------------------------------------

void MainWindow::fix_verts(ERData* data, std::vector<int> vertices)
{
    if (!data)
        return;
    for (Entity* e : data->entityList)
        e->optimizable = true;
    data->fixedVariables.clear();
    for (int v : vertices) {
        // An index naming no entity would fix nothing and poison every later run.
        if (v < 0 || v >= data->entityCount()) {
            printError("vert %d does not exist", v);
            continue;
        }
        data->fixedVariables.push_back(2 * v);
        data->fixedVariables.push_back(2 * v + 1);
    }
    showFixedVertInfo(data);
    for (int k : data->fixedVariables)
        data->entityList[k / 2]->optimizable = false;
    if (updateExpectedLengthWhenFixVerts && data->fixedVariables.size() == 4) {
        const Point3 a = data->entityList[data->fixedVariables[0] / 2]->getLoc();
        const Point3 b = data->entityList[data->fixedVariables[2] / 2]->getLoc();
        const double d = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
        dockControl->ui->doubleSpinBox_ExpectedLength->setValue(d);
        expectedLength = d;
        printMessage("expected length:%f", d);
    }
}

void MainWindow::on_pushButton_FixVerts_clicked()
{
    if (!hasFocusedVisData() || refuseWhileRunning("Fix two Verts"))
        return;
    fixFocusedVerts();
    primeVis->update();
    dualVis->update();
}

void MainWindow::fixFocusedVerts()
{
    ERData* data = focusedVis->erData;
    for (Entity* e : data->entityList)
        e->optimizable = true;
    data->fixedVariables.clear();
    std::vector<int> list;
    const std::vector<Entity*>& selected = focusedVis->selectedEntityList;
    if (selected.size() == 2 && confirmWarning("Fix selected verts?"))
        list = {selected[0]->index, selected[1]->index};
    else
        list = data->findFixedVertices();
    fix_verts(data, list);
}

void MainWindow::on_pushButton_ClearFixedVert_clicked()
{
    if (!hasFocusedVisData() || refuseWhileRunning("Clear Fixed"))
        return;
    ERData* data = focusedVis->erData;
    data->fixedVariables.clear();
    for (Entity* e : data->entityList)
        e->optimizable = true;
    printMessage("no fixed verts");
    primeVis->update();
    dualVis->update();
}

// --- optimisation commands -------------------------------------------------------------------

namespace {

// The record the optimise command's entity run printed serves its monogon runs and no later
// command, however they end.
class EntityRunRecord
{
public:
    EntityRunRecord(std::optional<EnergyTerms>& held, const std::optional<EnergyTerms>& record) : held(held)
    {
        held = record;
    }
    ~EntityRunRecord() { held.reset(); }
    EntityRunRecord(const EntityRunRecord&) = delete;
    EntityRunRecord& operator=(const EntityRunRecord&) = delete;

private:
    std::optional<EnergyTerms>& held;
};

} // namespace

void MainWindow::on_action_optimize_layout_triggered()
{
    if (!hasFocusedVisData() || refuseWhileRunning("Optimize"))
        return;
    // The run's frames show the fixed entities: a frame of them now would be drawn unpaced at
    // the run's first step.
    if (g_optimizeWithFixedVerts)
        fixFocusedVerts();
    if (dualVisVisible() && !g_onlyDoIndividualOptimization) {
        if (!dualVis->erData) {
            printError("No dual ERdata");
            return;
        }
        // One frame over the three calls: nothing may slip in between them. The loops are drawn
        // to the dual elements, which a refused joint run found out of step: they wait too, as
        // they do when memory ran out. A joint run refused for want of a free vertex leaves the
        // loops their run.
        RunFrame frame(*this);
        if (runOptimization(primeVis->erData, "DualHLBFGS", dualVis->erData)) {
            const EntityRunRecord held(entityRunRecord, reportedRecord);
            runOptimization(primeVis->erData, "MonogonHLBFGSDual");
            runOptimization(dualVis->erData, "MonogonHLBFGSDual");
        }
    } else {
        RunFrame frame(*this);
        ERData* data = focusedVis->erData;
        if (runOptimization(data, "HLBFGS")) {
            const EntityRunRecord held(entityRunRecord, reportedRecord);
            runOptimization(data, "MonogonHLBFGS");
        }
    }
    updateVisWidgets();
}

bool MainWindow::startFocusedRun(const char* command)
{
    return hasFocusedVisData() && !refuseWhileRunning(command);
}

void MainWindow::on_pushButton_HLBFGS_ArithOpt_clicked()
{
    if (startFocusedRun("L-BFGS Optimize"))
        runOptimization(focusedVis->erData, "HLBFGS");
}

void MainWindow::on_pushButton_HLBFGS_ArithOpt_WithDual_clicked()
{
    if (refuseWhileRunning("Optimize"))
        return;
    if (!primeVis->erData) {
        printError("No prime ERdata");
        return;
    }
    if (!dualVis->erData) {
        printError("No dual ERdata");
        return;
    }
    runOptimization(primeVis->erData, "DualHLBFGS", dualVis->erData);
    updateVisWidgets();
}

void MainWindow::on_pushButton_HLBFGS_Monogon_clicked()
{
    if (!startFocusedRun("Optimize"))
        return;
    runOptimization(focusedVis->erData, "MonogonHLBFGS");
    updateVisWidgets();
}

void MainWindow::on_pushButton_HLBFGS_Monogon_Dual_clicked()
{
    if (!startFocusedRun("Optimize"))
        return;
    runOptimization(focusedVis->erData, "MonogonHLBFGSDual");
    updateVisWidgets();
}

void MainWindow::optimizeOrdering()
{
    if (!startFocusedRun("Vertex Pair Swap"))
        return;
    runOptimization(focusedVis->erData, "Reordering");
    updateVisWidgets();
}

void MainWindow::optimizeDualOrdering()
{
    if (!startFocusedRun("Joint Pair Swap"))
        return;
    // The data with its dual whichever view has the focus, as every joint run: the dual view's
    // data paired with itself has no counterparts to match.
    runOptimization(primeVis->erData, "DualReordering", dualVis->erData);
    updateVisWidgets();
}

// --- switches --------------------------------------------------------------------------------

void MainWindow::on_actionAnimate_Optimization_triggered(bool on)
{
    g_animateOptimization = on;
}

void MainWindow::on_actionAuto_Adjust_Viewpoint_triggered(bool on)
{
    autoAdjustViewpoint = on;
}

void MainWindow::on_actionOnly_Do_Individual_Optimization_triggered(bool on)
{
    g_onlyDoIndividualOptimization = on;
}

void MainWindow::on_actionOptimzie_With_Fixed_Verts_triggered(bool on)
{
    g_optimizeWithFixedVerts = on;
}

void MainWindow::on_spinBox_OptimizeIterationMax_valueChanged(int value)
{
    optimizeIterationMax = value;
}

// --- one-shot evaluations --------------------------------------------------------------------

void MainWindow::calculateEnergyGradient()
{
    // The evaluation resets the optimiser's run state, which a running optimiser still uses.
    if (!hasFocusedVisData() || refuseWhileRunning("Energy gradient"))
        return;
    stopRequested = false;
    const auto start = std::chrono::steady_clock::now();
    int runs = 0;
    resetOptimizationData(runs);
    ERData* data = focusedVis->erData;
    LayoutArray v = reportEnergyGradient(data);
    if (showDescentDirections || showSearchDirections) {
        computeGradientDirections(data, v.values ? v.size : 0, v.values);
        printMessage("max gradient dir norm: %f", maxGradientDirNorm);
        printMessage("min gradient dir norm: %f", minGradientDirNorm);
    }
    printMessage("Energy calculation costs: %.3lf sec.", secondsSince(start));
    EnergyTerms terms = g_lastEnergyTerms;
    printEnergyTerms(terms, false);
    updateVisWidgets();
    clearOptimizationData();
}

void MainWindow::calc_dualEnergy()
{
    if (refuseWhileRunning("Dual energy"))
        return;
    int runs = 0;
    resetOptimizationData(runs);
    // A refused evaluation has no energy to print.
    if (computeDualEnergy(runs, primeVis->erData, dualVis->erData) == RunResult::Ran) {
        EnergyTerms terms = g_lastEnergyTerms;
        printEnergyTerms(terms, false);
    }
    clearOptimizationData();
}

void MainWindow::on_actionClear_Gradient_Directions_triggered()
{
    gradientDirectionList.clear();
    printMessage("gradient directions debug is cleared");
    updateVisWidgets();
}
