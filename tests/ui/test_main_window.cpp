// The main window: start-up state, exclusive groups, focus, status labels, keys, host seams
// and a clean teardown.

#include "TestSupport.h"
#include "WindowSystem.h"

#include "elements/Entity.h"
#include "erdata/ERData.h"
#include "ui/DockControl.h"
#include "ui/DockTextEdit.h"
#include "ui/MainWindow.h"
#include "ui_dockcontrol.h"
#include "ui_mainwindow.h"
#include "vis/OGLWidget.h"

#include <QActionGroup>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using kova::test::log;

namespace {

// Returns the console text one line per entry, with empty lines dropped. The result is empty when
// no console exists.
std::vector<std::string> consoleLines()
{
    std::vector<std::string> out;
    if (!g_consoleDock)
        return out;
    for (const QString& line : g_consoleDock->toPlainText().split('\n', Qt::SkipEmptyParts))
        out.push_back(line.toStdString());
    return out;
}

// The message handler is a plain function pointer, so the lambda cannot capture. Warnings are
// collected in this global instead.
std::vector<std::string> qtWarnings;

// While it lives, every Qt message except debug and info is recorded. The destructor puts back the
// handler that was installed before.
struct WarningCatcher
{
    WarningCatcher()
    {
        qtWarnings.clear();
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type != QtDebugMsg && type != QtInfoMsg)
                qtWarnings.push_back(text.toStdString());
        });
    }
    ~WarningCatcher() { qInstallMessageHandler(previous); }
    QtMessageHandler previous;
};

} // namespace

TEST(MainWindow, StartsWithItsDocksLabelsGroupsAndCheckStates)
{
    std::unique_ptr<MainWindow> window;
    {
        // Only warnings raised while the window is being built are counted, because the catcher is
        // gone before the checks that follow.
        WarningCatcher warnings;
        window = std::make_unique<MainWindow>();
        // The streamed text is evaluated only when the expectation fails, so front() is read only
        // from a non-empty list.
        EXPECT_TRUE(qtWarnings.empty()) << qtWarnings.front();
    }
    MainWindow& w = *window;
    Ui::MainWindow* ui = w.ui;
    EXPECT_EQ(g_mainWindow, &w);
    EXPECT_EQ(g_consoleDock, ui->dockWidgetContents_Console);
    // The window itself serves as the process's main settings object.
    EXPECT_EQ(&mainSettings(), static_cast<MainWindowSettings*>(&w));
    EXPECT_EQ(w.focusedVis, w.primeVis);
    EXPECT_EQ(w.primeVis->erData, w.primeERdata);
    EXPECT_EQ(w.dualVis->erData, w.dualERdata);
    EXPECT_EQ(w.primeVis->visType, PRIME_VIS);
    EXPECT_EQ(w.dualVis->visType, DUAL_VIS);
    EXPECT_EQ(w.bipartiteERdata, nullptr);
    EXPECT_EQ(w.centralWidget(), ui->dockWidget_PrimeVis);

    // Status bar.
    EXPECT_EQ(w.erInfoLabel->text(), "#EN: 0, #RE: 0");
    EXPECT_EQ(w.mouseLocationLabel->text(), "OpenGL Coord(0.0000,0.0000)");
    EXPECT_EQ(w.focusedVisLabel->text(), "PRIME");
    EXPECT_EQ(w.focusedVisLabel->styleSheet(), "QLabel { color : red; }");
    EXPECT_TRUE(w.primeVisSizeLabel->text().isEmpty());
    EXPECT_TRUE(w.progressBar->isHidden());
    EXPECT_EQ(w.autoReorderLabel, nullptr);

    // Docks and the Windows menu.
    EXPECT_TRUE(ui->dockWidget_DualVis->isHidden());
    EXPECT_TRUE(ui->dockWidget_Console->isHidden());
    EXPECT_TRUE(ui->dockWidget_Information->isHidden());
    EXPECT_FALSE(ui->dockWidget_Control->isHidden());
    std::vector<std::string> windowsMenu;
    for (QAction* a : ui->menuWindows->actions())
        windowsMenu.push_back(a->isSeparator() ? "---" : a->text().toStdString());
    const std::vector<std::string> expectedMenu = {"Manual",
                                                   "---",
                                                   "Show Selection window",
                                                   "Show Console window",
                                                   "Show Dual Vis window",
                                                   "Show Control window",
                                                   "Show Primal Vis window"};
    EXPECT_EQ(windowsMenu, expectedMenu);
    // Entry 4, counting the separator at 1, is "Show Dual Vis window". Triggering it shows the
    // dual dock.
    ui->menuWindows->actions()[4]->trigger();
    EXPECT_FALSE(ui->dockWidget_DualVis->isHidden());

    // The control panel's start-up transcript, in order, on the console.
    const std::vector<std::string> transcript = {
        "wAR:0.300000", "wAD:0.160000", "wPS:0.360000", "wTO:0.180000", "wDD:1.000000",
        "Circle Ratio:5.000000", "OC Buffer scale: 0.100000", "PS expected gamma scale:30.000000", "MaxCard:12"};
    // The console must hold exactly these lines in this order. Any other start-up message fails
    // the check.
    EXPECT_EQ(consoleLines(), transcript);
    EXPECT_EQ(w.dockControl->ui->comboBox_ColorScheme->count(), 34);

    // Every exclusive group: checking one member unchecks the others.
    const std::vector<std::vector<QAction*>> groups = {
        {ui->actionSelectEntities, ui->actionSelectEntity, ui->actionMergeToVRe, ui->actionSelectRelationship,
         ui->actionSelectScaffolds, ui->actionMoveSelect, ui->actionaddEntity, ui->actionRuler,
         ui->actionmeasure_angle},
        {ui->actionDraw_Cylinders, ui->actionDraw_EdgeCylinderShader, ui->actionDraw_Edges_As_Lines},
        {ui->actionDraw_Nodes_as_Shpere, ui->actionDraw_NodeSphereShader, ui->actionDraw_Nodes_As_Disks},
        {ui->actionView_ER_Data, ui->actionView_Graph_Data},
        {ui->actionUseVertexLocalPrincipleDirectionOnce, ui->actionUseVertexLocalPrincipleDirectionThrice,
         ui->actionUseVertexRandomDirection}};
    EXPECT_TRUE(ui->actionSelectEntity->isChecked());
    EXPECT_EQ(w.interactionModeGroup->checkedAction(), ui->actionSelectEntity);
    // The last expectation also covers non-checkable members: they must stay unchecked whichever
    // sibling is chosen.
    for (const auto& group : groups) {
        for (QAction* chosen : group) {
            // "Merge to Virtual Relationship" is a plain command in the form: it cannot be checked.
            if (!chosen->isCheckable())
                continue;
            chosen->setChecked(true);
            for (QAction* other : group)
                EXPECT_EQ(other->isChecked(), other == chosen && other->isCheckable())
                    << chosen->objectName().toStdString() << " / " << other->objectName().toStdString();
        }
    }
}

TEST(MainWindow, InitActionStatesCopiesTheSettings)
{
    MainWindow w;
    Ui::MainWindow* ui = w.ui;
    const std::pair<QAction*, bool> after[] = {
        {ui->actionDraw_Polygon_Directed_Graph, false},
        {ui->actionAutomatic_Save_Animation, false},
        {ui->actionShow_Polygon_Graph, false},
        {ui->actionShow_Polygon_Linear_Graph, false},
        {ui->actionDraw_Polygon_Center, false},
        {ui->actionShow_Unoptimizable_Elements, true},
        {ui->actionShow_Ruler_Ends_Locations, false},
        {ui->actionAjust_Node_Size_While_Loading, false},
        {ui->actionDraw_Monogons_from_Opposite_Polygons, true},
        {ui->actionDraw_Cylinders, true},
        {ui->actionDraw_Nodes_as_Shpere, true},
        {ui->actionDraw_EdgeCylinderShader, false},
        {ui->actionDraw_NodeSphereShader, false},
        {ui->actionDraw_Edge_Cylinders_Without_Crossing, true},
        {ui->actionDraw_Polygon_With_Plane_Shading, true},
        {ui->actionSeperate_Overlapping_with_End_Points_Intersection, true},
        {ui->actionGradient_Transparent_3D_polygons, false},
        {ui->actionSwap_layers_to_minimize_length_of_sticks, false},
        {ui->actionAnimate_Optimization, true},
        {ui->actionShow_Each_Vertex_Principle_Directions, false},
        {ui->actionShow_Polygons_Bounding_Box, false},
        {ui->actionDraw_Layout_Bounding_Box, false},
        {ui->actionLoad_Data_With_Center_It, true},
        {ui->actionAuto_Adjust_Viewpoint, false},
        {ui->actionPlot_Optimization_Energy, false},
        {ui->actionSave_Historic_Layouts, false},
        {ui->actionShow_Optimization_Info, false},
        {ui->actionStop_HLBFGS_Until_Cannot_Optimized_Further, false},
        {ui->actionShow_Energy_Every_Movement, false},
        {ui->actionAuto_Show_HLBFGS_Info_on_Screen, false},
        {ui->actionAuto_Focused_Vis_Switch, true},
        {ui->actionAuto_Select_Elements_in_Other_Vis, false},
        {ui->actionAuto_Create_Dual_ERdata, true},
        {ui->actionAuto_Create_Bipartite_Graph, true},
        {ui->actionAnimate_Plot_Optimization_Energy, false},
        {ui->actionOnly_Do_Individual_Optimization, false},
        {ui->actionOptimzie_With_Fixed_Verts, true},
        {ui->actionDraw_Selected_Polygon_with_Red_Boundary, true},
    };
    // Each action's checked state after construction must equal the listed setting.
    for (const auto& [action, checked] : after)
        EXPECT_EQ(action->isChecked(), checked) << action->objectName().toStdString();
    // Spheres are checked in the same exclusive group, so disks are off.
    EXPECT_FALSE(ui->actionDraw_Nodes_As_Disks->isChecked());
}

TEST(MainWindow, FocusFollowsTheRadioButtonsAndRefusesAHiddenDual)
{
    MainWindow w;
    w.show();
    // Dock visibility is only meaningful once the window is actually exposed.
    ASSERT_TRUE(kova::test::waitExposed(&w));
    Ui::DockControl* panel = w.dockControl->ui;

    // Dual dock hidden: refused, the prime view stays focused.
    panel->radioButton_DualVisWidget->setChecked(true);
    EXPECT_EQ(w.focusedVis, w.primeVis);
    EXPECT_TRUE(panel->radioButton_PrimeVisWidget->isChecked());
    EXPECT_EQ(w.focusedVisLabel->text(), "PRIME");
    EXPECT_NE(g_consoleDock->toPlainText().indexOf("[ERROR!]please show the dual view first!"), -1);

    // Dual dock shown: the dual view takes the focus and keeps its selection.
    w.ui->dockWidget_DualVis->show();
    Entity* e = w.dualERdata->addEntity("d");
    e->selected = true;
    w.dualVis->selectedEntityList.push_back(e);
    Entity* p = w.primeERdata->addEntity("p");
    p->selected = true;
    w.primeVis->selectedEntityList.push_back(p);
    w.dualVis->showEntityLabels = true;
    // Switching focus clears the prime view's selection, both its list and the entity's flag. It
    // keeps the dual view's, moves entity selection mode to the newly focused view and copies the
    // dual view's label setting into the panel.
    panel->radioButton_DualVisWidget->setChecked(true);
    EXPECT_EQ(w.focusedVis, w.dualVis);
    EXPECT_EQ(w.focusedVisLabel->text(), "DUAL");
    EXPECT_EQ(w.dualVis->selectedEntityList.size(), 1u);
    EXPECT_TRUE(w.primeVis->selectedEntityList.empty());
    EXPECT_FALSE(p->selected);
    EXPECT_EQ(w.dualVis->selectionMode, SELECT_ENTITY);
    EXPECT_EQ(w.primeVis->selectionMode, SELECT_NONE);
    EXPECT_TRUE(panel->checkBox_ShowEntityLabels->isChecked());

    // A view gaining the focus switches back through its radio button; both selections go.
    w.focusedVisChanged(PRIME_VIS);
    EXPECT_EQ(w.focusedVis, w.primeVis);
    EXPECT_TRUE(panel->radioButton_PrimeVisWidget->isChecked());
    EXPECT_TRUE(w.dualVis->selectedEntityList.empty());
    EXPECT_FALSE(e->selected);
    EXPECT_FALSE(panel->checkBox_ShowEntityLabels->isChecked());
}

TEST(MainWindow, LabelsDataInstallationAndPreconditions)
{
    MainWindow w;
    struct LabelCase
    {
        std::function<void()> set;
        QLabel* label;
        const char* text;
    };
    const LabelCase labels[] = {
        {[&] { w.updateprimeVisSizeLabel(800, 600); }, w.primeVisSizeLabel, "PrimeVis:  800 X  600"},
        {[&] { w.updateprimeVisSizeLabel(12345, 7); }, w.primeVisSizeLabel, "PrimeVis: 12345 X    7"},
        {[&] { w.updatedualVisSizeLabel(1e6, 64.5); }, w.dualVisSizeLabel, "DualVis: 1e+06 X 64.5"},
        {[&] { w.updateBipartiteVisSizeLabel(3, 4); }, w.bipartiteVisSizeLabel, "Bipartite:    3 X    4"},
        {[&] { w.updateMouseLocationLabel(1.234567, -2); }, w.mouseLocationLabel, "OpenGL Coord(1.2346,-2.0000)"},
        {[&] { w.updatefocusVisLabel(BIPARTITE_VIS); }, w.focusedVisLabel, "BIPART"},
        {[&] { w.updatefocusVisLabel(VISTYPE(7)); }, w.focusedVisLabel, "BIPART"},
    };
    for (const LabelCase& c : labels) {
        c.set();
        EXPECT_EQ(c.label->text().toStdString(), c.text);
    }

    // Installing data: the prime count label follows; another view changes nothing.
    auto* data = new ERData();
    data->addEntity("a");
    // A null view installs the data as prime data and updates the count label.
    w.set_ERdata(data, nullptr, true);
    EXPECT_EQ(w.primeERdata, data);
    EXPECT_EQ(w.erInfoLabel->text(), "#EN: 1, #RE: 0");
    ERData other;
    OGLWidget stray;
    // A widget the window does not own is ignored: the prime data stays and the stray widget gets
    // no data.
    w.set_ERdata(&other, &stray, true);
    EXPECT_EQ(w.primeERdata, data);
    EXPECT_EQ(stray.erData, nullptr);
    ERData* oldDual = w.dualERdata;
    auto* dual = new ERData();
    w.set_ERdata(dual, w.dualVis, false);
    EXPECT_EQ(w.dualVis->erData, dual);
    delete oldDual; // kept alive by the caller's choice, freed by it

    EXPECT_TRUE(w.hasFocusedVisData(true));
    w.primeVis->erData = nullptr;
    // The test log is cleared, but the console is not. The checks below search the console for the
    // new error lines.
    log().clear();
    EXPECT_FALSE(w.hasFocusedVisData(true));
    EXPECT_NE(g_consoleDock->toPlainText().indexOf("[ERROR!]No focused E_R data"), -1);
    w.primeVis->erData = w.primeERdata;
    w.focusedVis = nullptr;
    EXPECT_FALSE(w.hasFocusedVisData(true));
    EXPECT_NE(g_consoleDock->toPlainText().indexOf("[ERROR!]No focused Vis"), -1);
    w.focusedVis = w.primeVis;

    std::vector<Entity*> list = {w.primeERdata->entities()[0]};
    EXPECT_EQ(MainWindow::indexOfElement(list[0], list), 0);
    // A null element and an empty list both give -1.
    EXPECT_EQ(MainWindow::indexOfElement(static_cast<Entity*>(nullptr), list), -1);
    EXPECT_EQ(MainWindow::indexOfElement(list[0], std::vector<Entity*>{}), -1);

    w.showProgressRange(true, 0);
    EXPECT_FALSE(w.progressBar->isHidden());
    // Showing with a range of 0 makes the bar visible with maximum 0.
    EXPECT_EQ(w.progressBar->maximum(), 0);
    w.showProgressRange(false, 0);
    EXPECT_TRUE(w.progressBar->isHidden());
}

TEST(MainWindow, KeysAreConsumed)
{
    MainWindow w;
    w.show();
    w.activateWindow();
    // Key events go to the active window, so the test waits until it is active.
    ASSERT_TRUE(kova::test::waitActive(&w));
    w.dockControl->ui->doubleSpinBox_AR->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), w.dockControl->ui->doubleSpinBox_AR);
    QTest::keyClick(&w, Qt::Key_Escape);
    // Escape takes the focus from the spin box and leaves no widget focused.
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
    const QString before = g_consoleDock->toPlainText();
    QTest::keyClick(&w, Qt::Key_Delete);
    QTest::keyClick(&w, Qt::Key_A);
    // The delete commands are not built: nothing claims that anything was deleted.
    EXPECT_EQ(g_consoleDock->toPlainText(), before);
}

TEST(MainWindow, TeardownDetachesTheConsoleAndCanBuildAgain)
{
    // A second round shows that a new window can be built after the first one's teardown has
    // cleared the globals.
    for (int round = 0; round < 2; ++round) {
        auto w = std::make_unique<MainWindow>();
        w->show();
        ASSERT_TRUE(kova::test::waitExposed(w.get()));
        QApplication::processEvents();
        w.reset();
        EXPECT_EQ(g_mainWindow, nullptr);
        EXPECT_EQ(g_consoleDock, nullptr);
        // Messages after the window is gone reach no freed console but where they went before.
        log().clear();
        printMessage("after teardown %d", round);
        EXPECT_TRUE(log().contains("after teardown")) << round;
        // The settings object is still reachable without a window.
        EXPECT_NE(&mainSettings(), nullptr);
    }
}
