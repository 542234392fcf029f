// The run guard: while a run is in progress, commands that change data are refused, the
// menus and tool bar offer only stop, the busy bar shows, and a close waits for the run.

#include "TestSupport.h"

#include "ui/DockControl.h"
#include "ui/DockTextEdit.h"
#include "ui/MainWindow.h"
#include "ui_dockcontrol.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QProgressBar>
#include <gtest/gtest.h>
#include <optional>

namespace {

bool consoleHas(const char* fragment)
{
    return g_consoleDock && g_consoleDock->toPlainText().contains(QString::fromUtf8(fragment));
}

} // namespace

TEST(RunGuard, DisablesAllButStopAndRestoresWhatItDisabled)
{
    MainWindow w;
    Ui::MainWindow* ui = w.ui;
    // An action that was off before the run stays off after it.
    ui->actionManual->setEnabled(false);
    const bool saveWasEnabled = ui->actionSave_Kova_Data->isEnabled();

    EXPECT_FALSE(w.refuseWhileRunning("Delete"));
    {
        MainWindow::RunFrame frame(w);
        {
            MainWindow::RunFrame inner(w);
        }
        // The inner frame ending does not end the run.
        EXPECT_TRUE(w.isRunning());
        EXPECT_FALSE(w.progressBar->isHidden());
        EXPECT_EQ(w.progressBar->maximum(), 0);
        EXPECT_FALSE(w.dockControl->ui->groupBox_BFGS_Solvers->isEnabled());
        EXPECT_TRUE(ui->actionstopOptimization->isEnabled());
        EXPECT_FALSE(ui->action_optimize_layout->isEnabled());
        EXPECT_FALSE(ui->actionSave_Kova_Data->isEnabled());
        EXPECT_FALSE(ui->menuFile->menuAction()->isEnabled());

        EXPECT_TRUE(w.refuseWhileRunning("Open"));
        EXPECT_TRUE(consoleHas("Open is refused while an optimization is running"));

        // The Delete key reaches the delete commands directly, not through an action.
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QApplication::sendEvent(&w, &del);
        EXPECT_TRUE(consoleHas("Delete is refused"));

        // Stop during a run leaves the groups off: the run is still returning.
        w.on_pushButton_StopOptimization_clicked();
        EXPECT_TRUE(w.stopRequested);
        EXPECT_FALSE(w.dockControl->ui->groupBox_BFGS_Solvers->isEnabled());
    }
    EXPECT_FALSE(w.isRunning());
    EXPECT_TRUE(w.progressBar->isHidden());
    EXPECT_TRUE(w.dockControl->ui->groupBox_BFGS_Solvers->isEnabled());
    EXPECT_EQ(ui->actionSave_Kova_Data->isEnabled(), saveWasEnabled);
    EXPECT_TRUE(ui->menuFile->menuAction()->isEnabled());
    EXPECT_FALSE(ui->actionManual->isEnabled());
    EXPECT_FALSE(w.refuseWhileRunning("Delete"));
}

TEST(RunGuard, CloseDuringARunStopsItAndClosesAfterwards)
{
    MainWindow w;
    w.show();
    {
        MainWindow::RunFrame frame(w);
        w.stopRequested = false;
        EXPECT_FALSE(w.close());
        EXPECT_TRUE(w.stopRequested);
        EXPECT_TRUE(w.isVisible());
    }
    QApplication::processEvents();
    EXPECT_FALSE(w.isVisible());
}
