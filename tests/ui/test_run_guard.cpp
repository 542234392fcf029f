// The run guard: while a run is in progress, commands that change data are refused, every
// menu and tool-bar action stays enabled, the busy bar shows, and a close waits for the run.

#include "DataFixtures.h"
#include "TestSupport.h"

#include "ui/DockControl.h"
#include "ui/DockTextEdit.h"
#include "elements/Relationship.h"
#include "ui/MainWindow.h"
#include "ui_dockcontrol.h"
#include "ui_mainwindow.h"
#include "vis/OGLWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QTimer>
#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>

using kova::test::makeData;

namespace {

std::vector<std::array<double, 3>> places(const ERData& data)
{
    std::vector<std::array<double, 3>> out;
    for (const Entity* e : data.entityList)
        out.push_back({e->x, e->y, e->z});
    return out;
}

bool consoleHas(const char* fragment)
{
    return g_consoleDock && g_consoleDock->toPlainText().contains(QString::fromUtf8(fragment));
}

// Every action a user can trigger from the menus (at any depth) and the tool bar.
std::vector<QAction*> placedActions(Ui::MainWindow* ui)
{
    std::vector<QAction*> out;
    std::vector<QMenu*> menus;
    for (QAction* a : ui->menuBar->actions())
        if (a->menu())
            menus.push_back(a->menu());
    while (!menus.empty()) {
        QMenu* menu = menus.back();
        menus.pop_back();
        for (QAction* a : menu->actions()) {
            if (a->menu())
                menus.push_back(a->menu());
            else if (!a->isSeparator())
                out.push_back(a);
        }
    }
    for (QAction* a : ui->toolBar->actions())
        if (!a->isSeparator())
            out.push_back(a);
    return out;
}

enum class DuringRun { Live, Refused };

struct GuardRow
{
    const char* text; // as the menu or the tool bar shows it
    DuringRun duringRun;
};

// What each placed action does while a run holds the window. Refused: whatever edits, replaces
// or lays out the data, changes the fixed vertices or starts a run. Live: the rest, which only
// reads the data, changes the picture, a setting or a dock, or shows a dialog.
const GuardRow kGuardRows[] = {
    // Files
    {"Open Kova Data...", DuringRun::Refused},
    {"Save Kova Data...", DuringRun::Live},
    {"Open CSV File...", DuringRun::Refused},
    {"Save Visualization...", DuringRun::Live},
    {"Load Kova Locations...", DuringRun::Refused},
    {"Save Visualization (HQ)...", DuringRun::Live},
    {"Save ViewPoint...", DuringRun::Live},
    {"Load ViewPoint...", DuringRun::Live},
    {"Save Console...", DuringRun::Live},
    {"Clear Console...", DuringRun::Live},
    // Edits
    {"Create Dual Vis", DuringRun::Refused},
    {"Conver to Simple", DuringRun::Refused},
    {"Convert to Linear", DuringRun::Refused},
    {"Remove Binary Re. of  Kova Re.", DuringRun::Refused},
    {"Remove Unvisible En. and Re.", DuringRun::Refused},
    {"Remove Re. By Card", DuringRun::Refused},
    {"Remove Dangling En.", DuringRun::Refused},
    {"Remove Dangling Re.", DuringRun::Refused},
    {"Create Re. From Cliques", DuringRun::Refused},
    {"Create Re. From K-cliques...", DuringRun::Refused},
    {"Create Re. From K-clans...", DuringRun::Refused},
    {"Create Cliques", DuringRun::Refused},
    {"Clear all data", DuringRun::Refused},
    // Settings
    {"Fonts Settings...", DuringRun::Live},
    {"Lights Settings...", DuringRun::Live},
    {"Set Polygon Boundary Width...", DuringRun::Live},
    {"Set Nodes Boundary Width...", DuringRun::Live},
    {"Assign Relationships Color...", DuringRun::Live},
    {"Assign Entities Color...", DuringRun::Live},
    {"Animate Optimization Procedure", DuringRun::Live},
    {"Auto Adjust Viewpoint", DuringRun::Live},
    {"Only Do Individual Optimization", DuringRun::Live},
    {"Optimzie With Fixed Verts", DuringRun::Live},
    // Windows
    {"Manual", DuringRun::Live},
    {"Show Selection window", DuringRun::Live},
    {"Show Console window", DuringRun::Live},
    {"Show Dual Vis window", DuringRun::Live},
    {"Show Control window", DuringRun::Live},
    {"Show Primal Vis window", DuringRun::Live},
    // Tool bar
    {"Select Entity", DuringRun::Live},
    {"Select Relationship", DuringRun::Live},
    {"SelectEntities", DuringRun::Live},
    {"MoveSelect", DuringRun::Live},
    {"addEntity", DuringRun::Live},
    {"addRandomEntities", DuringRun::Refused},
    {"addRelationship", DuringRun::Refused},
    {"Delete Selected Elements", DuringRun::Refused},
    {"renameElement", DuringRun::Refused},
    {"Merge Elements", DuringRun::Refused},
    {"Divide Relationship", DuringRun::Refused},
    {"Remove Entities From Relationship", DuringRun::Refused},
    {"Swap", DuringRun::Refused},
    {"BringReToFront", DuringRun::Refused},
    {"BringReToBack", DuringRun::Refused},
    {"optimize", DuringRun::Refused},
    {"stopOptimization", DuringRun::Live},
};

// The Vis tab's controls while a run holds the window. Refused: the element settings, which
// rewrite sizes and shapes in both data sets and feed the energy (the monogon length is read
// on every evaluation). Live: what changes only the picture (filters, colours, display).
struct PanelRow
{
    const char* name; // as the console names it
    DuringRun duringRun;
    // An element setting: its spin box, stepped up one step, and the value in force.
    QDoubleSpinBox* Ui::DockControl::*setting;
    const double* inForce;
    // Any other control: what a person does with it.
    std::function<void(Ui::DockControl&)> use = {};
};

const PanelRow kPanelRows[] = {
    {"Vertex Radius", DuringRun::Refused, &Ui::DockControl::doubleSpinBox_VertexSize, &g_vertexSize},
    {"Digon Angle", DuringRun::Refused, &Ui::DockControl::doubleSpinBox_LensAngle, &g_lensAngle},
    {"Monogon Length", DuringRun::Refused, &Ui::DockControl::doubleSpinBox_MonogonAspectRatio, &g_monogonLength},
    {"Monogon Radius", DuringRun::Refused, &Ui::DockControl::doubleSpinBox_MonogonSize, &g_monogonSize},
    {"entity degree filter", DuringRun::Live, nullptr, nullptr,
     [](Ui::DockControl& p) { p.checkBox_EntityDegreeFilter->click(); }},
    {"entity minimum degree", DuringRun::Live, nullptr, nullptr,
     [](Ui::DockControl& p) { p.spinBox_VertexMinDegree->stepBy(1); }},
    {"relationship index filter", DuringRun::Live, nullptr, nullptr,
     [](Ui::DockControl& p) { p.checkBox_RelationshipIndexFilter->click(); }},
    {"relationship colours by degree", DuringRun::Live, nullptr, nullptr,
     [](Ui::DockControl& p) { p.pushButton_assignColorByDegree->click(); }},
    {"entity colours by index", DuringRun::Live, nullptr, nullptr,
     [](Ui::DockControl& p) { p.pushButton_AssignEntitiesColorsByIndex->click(); }},
    {"sync with alpha", DuringRun::Live, nullptr, nullptr,
     [](Ui::DockControl& p) { p.checkBox_SyncWithAlpha->click(); }},
    {"entity labels", DuringRun::Live, nullptr, nullptr,
     [](Ui::DockControl& p) { p.checkBox_ShowEntityLabels->click(); }},
};

void usePanelRow(const PanelRow& row, Ui::DockControl& panel)
{
    if (row.setting)
        (panel.*row.setting)->stepBy(1);
    else
        row.use(panel);
}

// Entity sizes, then the loop length and radius of every monogon.
std::vector<double> elementSizes(const ERData& data)
{
    std::vector<double> out;
    for (const Entity* e : data.entityList)
        out.push_back(e->size);
    for (const Relationship* m : data.monogons()) {
        out.push_back(m->getMonogonSize());
        out.push_back(m->monogonLength);
    }
    return out;
}

} // namespace

TEST(RunGuard, ARunShowsTheBusyBarAndDisablesOnlyThePanelsOptimisationGroups)
{
    MainWindow w;
    Ui::MainWindow* ui = w.ui;
    for (OGLWidget* view : {w.primeVis, w.dualVis})
        w.set_ERdata(makeData({{0, 0, 0}}).release(), view, true);
    // An action that was off before the run stays off, and nothing else is turned off.
    ui->actionManual->setEnabled(false);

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
        for (QAction* a : placedActions(ui))
            EXPECT_EQ(a->isEnabled(), a != ui->actionManual) << a->text().toStdString();
        for (QAction* menu : ui->menuBar->actions())
            EXPECT_TRUE(menu->isEnabled()) << menu->text().toStdString();

        EXPECT_TRUE(w.refuseWhileRunning("Open"));
        EXPECT_TRUE(consoleHas("Open is refused while an optimization is running"));

        // The Delete key reaches the delete commands directly, not through an action.
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QApplication::sendEvent(&w, &del);
        EXPECT_TRUE(consoleHas("Delete is refused"));

        // Data files dropped on a view reach the data without an action.
        const std::string file = kova::test::writeFile(kova::test::scratchRoot() + "/dropped.er",
                                                       "Kova Relationship Data 2D\nComma Delimiter\n1,0\n0,a,5,5\n");
        for (OGLWidget* view : {w.primeVis, w.dualVis}) {
            g_consoleDock->clear();
            EXPECT_FALSE(view->openDroppedFile(QString::fromStdString(file)));
            EXPECT_TRUE(consoleHas("is refused while an optimization is running"));
            EXPECT_EQ(view->erData->entityList[0]->x, 0.0);
        }

        // Stop during a run leaves the groups off: the run is still returning.
        w.on_pushButton_StopOptimization_clicked();
        EXPECT_TRUE(w.stopRequested);
        EXPECT_FALSE(w.dockControl->ui->groupBox_BFGS_Solvers->isEnabled());
    }
    EXPECT_FALSE(w.isRunning());
    EXPECT_TRUE(w.progressBar->isHidden());
    EXPECT_TRUE(w.dockControl->ui->groupBox_BFGS_Solvers->isEnabled());
    EXPECT_FALSE(ui->actionManual->isEnabled());
    EXPECT_FALSE(w.refuseWhileRunning("Delete"));
}

TEST(RunGuard, EveryMenuAndToolBarCommandIsLiveOrRefusedDuringARun)
{
    MainWindow w;
    w.set_ERdata(makeData({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 2, 0}}, {{0, 1, 2}, {1, 2, 3}, {3, 4}})
                     .release(),
                 w.primeVis, true);
    // Something for every edit to act on, were it not refused.
    w.primeVis->selectOnlyEntity(w.primeERdata->entityList[0]);
    w.primeVis->toggleRelationshipSelection(w.primeERdata->relationshipList[1]);
    const ERData* data = w.primeERdata;
    const auto positions = places(*data);

    std::map<std::string, QAction*> placed;
    for (QAction* a : placedActions(w.ui))
        placed[a->text().toStdString()] = a;
    std::set<std::string> classified;
    for (const GuardRow& row : kGuardRows)
        classified.insert(row.text);
    // A new entry of a menu or the tool bar needs its row here.
    std::set<std::string> placedTexts;
    for (const auto& entry : placed)
        placedTexts.insert(entry.first);
    EXPECT_EQ(placedTexts, classified);

    MainWindow::RunFrame frame(w);
    for (const GuardRow& row : kGuardRows) {
        SCOPED_TRACE(row.text);
        QAction* action = placed[row.text];
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(action->isEnabled());
        g_consoleDock->clear();
        // A dialog the command opens is closed at once, as its Cancel or close button would.
        QTimer::singleShot(0, [] {
            if (QWidget* dialog = QApplication::activeModalWidget())
                dialog->close();
        });
        action->trigger();
        QApplication::processEvents();
        EXPECT_EQ(consoleHas("is refused while an optimization is running"), row.duringRun == DuringRun::Refused)
            << g_consoleDock->toPlainText().toStdString();
        EXPECT_TRUE(w.isRunning());
        EXPECT_EQ(w.primeERdata, data);
        EXPECT_EQ(data->entityCount(), 5);
        EXPECT_EQ(data->relationshipCount(), 3);
        EXPECT_EQ(places(*data), positions);
    }
}

TEST(RunGuard, CommandsWithoutAControlThatReorderOrReplaceTheDataAreRefusedToo)
{
    MainWindow w;
    // Entities out of degree order and two relationships that merge, were they not refused.
    w.set_ERdata(makeData({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2, 3}, {1, 2, 3}, {3, 2}}).release(),
                 w.primeVis, true);
    w.createDualERdata();
    const ERData* prime = w.primeERdata;
    const auto positions = places(*prime);
    struct Row
    {
        const char* command;
        void (MainWindow::*run)();
    };
    const Row rows[] = {
        {"Switch PrimVis and DualVis", &MainWindow::on_actionSwitch_PrimVis_and_DualVis_triggered},
        {"merge three edge-adjacent", &MainWindow::MergeNextResWithThreeEdgelyAdjacentNodes},
        {"merge loop", &MainWindow::MergeNextReAndFirstLoopRe},
        {"merge sharing more than two", &MainWindow::MergeNextTwoResSharingMoreThanTwoEns},
        {"sort entities by cardinality", &MainWindow::sortEntityByCard},
        {"sort entities by degree", &MainWindow::sortEntityByDegree},
        {"sort relationships", &MainWindow::sortRelationships},
        {"sort relationships topologically", &MainWindow::topologySortRelationships},
    };
    MainWindow::RunFrame frame(w);
    for (const Row& row : rows) {
        g_consoleDock->clear();
        (w.*row.run)();
        EXPECT_TRUE(consoleHas("is refused while an optimization is running")) << row.command;
        EXPECT_EQ(w.primeERdata, prime) << row.command;
        EXPECT_EQ(prime->relationshipCount(), 3) << row.command;
        EXPECT_EQ(places(*prime), positions) << row.command;
    }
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

TEST(RunGuard, ElementSettingsAreRefusedDuringARunAndPictureSettingsStayLive)
{
    MainWindow w;
    // A digon and a monogon, for the digon angle and the monogon settings to reshape.
    w.set_ERdata(makeData({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {1, 2}, {0}}).release(), w.primeVis, true);
    w.createDualERdata();
    Ui::DockControl& panel = *w.dockControl->ui;
    const ERData* prime = w.primeERdata;
    const ERData* dual = w.dualERdata;
    const auto positions = places(*prime);
    const std::vector<double> primeSizes = elementSizes(*prime);
    const std::vector<double> dualSizes = elementSizes(*dual);
    {
        MainWindow::RunFrame frame(w);
        for (const PanelRow& row : kPanelRows) {
            SCOPED_TRACE(row.name);
            g_consoleDock->clear();
            const double before = row.inForce ? *row.inForce : 0.0;
            usePanelRow(row, panel);
            QApplication::processEvents();
            const std::string refusal = std::string(row.name) + " is refused while an optimization is running";
            EXPECT_EQ(consoleHas(refusal.c_str()), row.duringRun == DuringRun::Refused)
                << g_consoleDock->toPlainText().toStdString();
            if (row.duringRun == DuringRun::Live) {
                EXPECT_FALSE(consoleHas("is refused while an optimization is running"));
            }
            if (row.setting) {
                EXPECT_EQ(*row.inForce, before);
                EXPECT_EQ((panel.*row.setting)->value(), before);
            }
            EXPECT_EQ(places(*prime), positions);
        }
        EXPECT_EQ(elementSizes(*prime), primeSizes);
        EXPECT_EQ(elementSizes(*dual), dualSizes);
    }
    // After the run the same step is taken: the setting and both data sets follow it.
    for (const PanelRow& row : kPanelRows) {
        if (!row.setting)
            continue;
        SCOPED_TRACE(row.name);
        g_consoleDock->clear();
        const double before = *row.inForce;
        usePanelRow(row, panel);
        EXPECT_FALSE(consoleHas("is refused"));
        EXPECT_NE(*row.inForce, before);
        EXPECT_EQ((panel.*row.setting)->value(), *row.inForce);
    }
    EXPECT_NE(elementSizes(*prime), primeSizes);
    EXPECT_NE(elementSizes(*dual), dualSizes);
}
