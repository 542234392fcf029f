// The run guard, the optimisation dispatcher and the optimisation commands.

#include "ui/MainWindow.h"

#include "elements/Log.h"
#include "ui/DockControl.h"
#include "ui_mainwindow.h"

#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QTimer>
#include <QToolBar>

// --- run guard -------------------------------------------------------------------------------

bool MainWindow::refuseWhileRunning(const char* command)
{
    if (!isRunning())
        return false;
    printError("%s is refused while an optimization is running", command);
    return true;
}

namespace {

void collectActions(const QList<QAction*>& actions, std::vector<QAction*>& out)
{
    for (QAction* a : actions) {
        out.push_back(a);
        if (QMenu* sub = a->menu())
            collectActions(sub->actions(), out);
    }
}

} // namespace

MainWindow::RunFrame::RunFrame(MainWindow& w) : window(w)
{
    if (window.runDepth++ > 0)
        return;
    window.dockControl->toggleOptimizationButtons(false);
    window.progressBar->setRange(0, 0);
    window.progressBar->show();
    std::vector<QAction*> actions;
    collectActions(window.ui->menuBar->actions(), actions);
    collectActions(window.ui->toolBar->actions(), actions);
    for (QAction* a : actions) {
        if (a == window.ui->actionstopOptimization || !a->isEnabled())
            continue;
        a->setEnabled(false);
        window.runDisabledActions.emplace_back(a);
    }
}

MainWindow::RunFrame::~RunFrame()
{
    if (--window.runDepth > 0)
        return;
    for (const QPointer<QAction>& a : window.runDisabledActions)
        if (a)
            a->setEnabled(true);
    window.runDisabledActions.clear();
    window.dockControl->toggleOptimizationButtons(true);
    window.progressBar->hide();
    window.progressBar->setRange(0, 100);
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
