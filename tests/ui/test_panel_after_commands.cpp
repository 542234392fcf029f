// The Selection panel after the commands that change the data or a selection: it shows what the
// focused view selects as the command left it, the text a fresh selection of those elements
// gives, and nothing when nothing is selected. A closed panel is written when it is opened.

#include "DataFixtures.h"
#include "ElementByElementPanel.h"
#include "FailingAllocation.h"
#include "TestSupport.h"
#include "WindowSystem.h"

#include "elements/Entity.h"
#include "elements/Relationship.h"
#include "erdata/ERData.h"
#include "io/ERDataFile.h"
#include "ui/DockSelectElement.h"
#include "ui/DockTextEdit.h"
#include "ui/MainWindow.h"
#include "ui/ModifyElementDialog.h"
#include "ui_DockSelectElement.h"
#include "ui_ModifyElementDialog.h"
#include "ui_dockcontrol.h"
#include "ui_mainwindow.h"
#include "vis/OGLWidget.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using kova::test::makeData;
using kova::test::writtenElementByElement;

namespace {

// Entities 0-3 on a square: triangle P0 (0 1 2), digon P1 (2 3) and quad P2 (0 1 2 3) inside
// it; a monogon P3 at 4, digons P4 (1 4) and P5 (4 5); P6 (6 7) touches nothing else; P7 is
// P0 again; entity 8 belongs to nothing.
std::unique_ptr<ERData> sampleData()
{
    auto data = makeData({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0.5, 0}, {3, 0.5, 0}, {5, 5, 0},
                          {6, 5, 0}, {4, 4, 0}},
                         {{0, 1, 2}, {2, 3}, {0, 1, 2, 3}, {4}, {1, 4}, {4, 5}, {6, 7}, {0, 1, 2}});
    for (Entity* e : data->entityList)
        e->size = 0.05;
    return data;
}

const char* const kOtherData = "Kova Relationship Data 2D\n"
                               "Comma Delimiter\n"
                               "3,2\n"
                               "0,x,0.0,0.0\n"
                               "1,y,2.0,0.0\n"
                               "2,z,1.0,2.0\n"
                               "0,xy,2,0,1\n"
                               "1,xyz,3,0,1,2\n";

class PanelAfterCommands : public ::testing::Test
{
public:
    void SetUp() override
    {
        w = std::make_unique<MainWindow>();
        w->ui->dockWidget_Information->show();
        install();
    }
    // Fresh data (the sample data unless given) with its dual, nothing selected, the prime
    // view focused.
    void install(std::unique_ptr<ERData> data = sampleData())
    {
        w->focusedVis = w->primeVis;
        w->primeVis->resetSelections();
        w->dualVis->resetSelections();
        data->refreshRelationships();
        w->set_ERdata(data.release(), w->primeVis, true);
        w->createDualERdata();
        kova::test::prompt().script.clear();
    }
    ERData& prime() { return *w->primeERdata; }
    ERData& dual() { return *w->dualERdata; }
    // Selects in a view as clicks do, the view writing the panel.
    void select(OGLWidget* view, std::vector<int> entities, std::vector<int> relationships,
                std::vector<int> picked = {})
    {
        for (int i : entities)
            view->toggleEntitySelection(view->erData->entityList.at(size_t(i)));
        for (int i : relationships)
            view->toggleRelationshipSelection(view->erData->relationshipList.at(size_t(i)));
        for (int i : picked)
            view->selectEntityInRelationship(view->erData->entityList.at(size_t(i)));
        view->showSelectedElementInfo();
    }
    QTextEdit* shown() { return w->ui->dockWidgetContents_Information->ui->textEdit; }
    std::string shownText() { return shown()->toPlainText().toStdString(); }
    // The panel shows what the focused view selects, as a fresh selection writes it.
    void expectFreshText()
    {
        const auto reference = writtenElementByElement(w->focusedVis);
        EXPECT_EQ(shown()->toPlainText().toStdString(), reference->ui->textEdit->toPlainText().toStdString());
        EXPECT_EQ(shown()->toHtml().toStdString(), reference->ui->textEdit->toHtml().toStdString());
    }
    std::string scratchFile(const std::string& name, const std::string& contents)
    {
        QDir().mkpath(QString::fromStdString(kova::test::scratchRoot() + "/files"));
        return kova::test::writeFile(kova::test::scratchRoot() + "/files/" + name, contents);
    }

    std::unique_ptr<MainWindow> w;
};

using Answers = std::vector<kova::test::ScriptedPrompt::Answer>;

struct Case
{
    const char* name;
    // Selects (and sets up whatever else the command needs) on fresh data.
    std::function<void(PanelAfterCommands&)> prepare;
    Answers answers;
    std::function<void(MainWindow&)> command;
    // The selected elements' text differs afterwards; false where it may stay as it was.
    bool changes;
    // Nothing is selected afterwards.
    bool empties;
};

void runCases(PanelAfterCommands& t, const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.install();
        c.prepare(t);
        const std::string before = t.shownText();
        ASSERT_FALSE(before.empty()) << "the case selects nothing";
        for (const auto& a : c.answers)
            kova::test::prompt().answer(a);
        c.command(*t.w);
        EXPECT_TRUE(kova::test::prompt().script.empty()) << "a scripted answer was left unasked";
        t.expectFreshText();
        const OGLWidget* view = t.w->focusedVis;
        EXPECT_EQ(view->selectedEntityList.empty() && view->selectedRelationshipList.empty(), c.empties);
        EXPECT_EQ(t.shownText().empty(), c.empties);
        if (c.changes) {
            EXPECT_NE(t.shownText(), before);
        }
    }
}

} // namespace

// Every edit command with the prime view focused, on a selection whose text the edit changes
// (counts, indices, neighbours, positions, labels) or empties.
TEST_F(PanelAfterCommands, EveryEditCommandLeavesTheSelectionsFreshText)
{
    using W = MainWindow;
    auto slot = [](void (W::*s)()) { return [s](W& w) { (w.*s)(); }; };
    auto sel = [](std::vector<int> e, std::vector<int> r, std::vector<int> picked = {}) {
        return [=](PanelAfterCommands& t) { t.select(t.w->primeVis, e, r, picked); };
    };
    const std::vector<Case> cases = {
        {"Conver to Simple", sel({1}, {2}), {}, slot(&W::on_actionConver_to_Simple_triggered), true, false},
        {"Convert to Linear", sel({1}, {}), {true}, slot(&W::on_actionConvert_to_Linear_triggered), true, false},
        {"Remove Binary Re.", sel({2}, {}), {true}, slot(&W::on_actionRemoveBinaryRelationshipsOfKova_triggered), true,
         false},
        {"Remove Unvisible En. and Re.",
         [](PanelAfterCommands& t) {
             t.prime().relationshipList[4]->setVisible(false);
             t.select(t.w->primeVis, {1}, {});
         },
         {true}, slot(&W::on_actionRemoveUnvisibleElements_triggered), true, false},
        {"Remove Re. By Card", sel({4}, {}), {1}, slot(&W::on_actionRemove_PolygonsOfCard_triggered), true, false},
        {"Remove Dangling En.", sel({1}, {}), {}, slot(&W::on_actionRemove_Dangling_Entities_triggered), true, false},
        {"Remove Dangling Re.", sel({1}, {}), {}, slot(&W::on_actionRemove_Dangling_Relationships_triggered), true,
         false},
        {"Create Re. From Cliques", sel({1}, {}), {false},
         slot(&W::on_actionCreate_Relationships_From_Cliques_triggered), true, false},
        {"Create Re. From K-cliques", sel({1}, {}), {2},
         slot(&W::on_actionCreate_Relationships_From_KCliques_triggered), true, false},
        {"Create Re. From K-clans", sel({1}, {}), {2}, slot(&W::on_actionCreate_Relationships_From_KClans_triggered),
         true, false},
        {"Create Cliques", sel({1}, {}), {}, slot(&W::on_actionCreate_Cliques_from_Relationships_triggered), true,
         false},
        {"Clear all data", sel({1}, {2}), {true}, slot(&W::on_actionClear_all_data_triggered), true, true},
        {"addRandomEntities", sel({1}, {}), {2, QString()}, slot(&W::on_actionaddRandomEntities_triggered), true,
         false},
        {"addRelationship", sel({1}, {}), {3, QString("R9")}, slot(&W::on_actionaddRelationship_triggered), true,
         false},
        {"Delete Selected Elements", sel({1}, {5}), {}, slot(&W::on_actionDeleteSelectedElements_triggered), true,
         true},
        {"Delete key", sel({0}, {}), {}, [](W& w) { QTest::keyClick(&w, Qt::Key_Delete); }, true, true},
        {"Delete Relationship", sel({4}, {5}), {}, slot(&W::on_actionDeleteRelationships_triggered), true, false},
        {"Merge Elements", sel({}, {0, 1}), {QString("M")}, slot(&W::on_actionMergeElements_triggered), true, true},
        // Cancelled at the label: the entities of the typed relationship stay toggled.
        {"Merge Elements cancelled",
         [](PanelAfterCommands& t) {
             t.select(t.w->primeVis, {1}, {});
             t.w->ui->dockWidgetContents_Information->ui->lineEdit_SelectInput->setText("4");
         },
         {}, slot(&W::on_actionMergeElements_triggered), true, false},
        {"Divide Relationship", sel({1}, {2}, {3}), {}, slot(&W::on_actionDivideRelationship_triggered), true, false},
        {"Remove Entities From Relationship", sel({1}, {2}, {3}), {},
         slot(&W::on_actionRemoveElementsFromRelationship_triggered), true, false},
        {"Swap", sel({}, {2}, {0, 2}), {}, slot(&W::on_actionSwap_triggered), true, false},
        {"BringReToFront", sel({}, {0}), {}, slot(&W::on_actionBringReToFront_triggered), true, false},
        {"BringReToBack", sel({}, {5}), {}, slot(&W::on_actionBringReToBack_triggered), true, false},
        {"Rotate CCW", sel({}, {0}), {}, slot(&W::rotateSelectedPolygons), true, false},
        {"Rotate Aro. Incident", sel({}, {0}, {0}), {}, slot(&W::rotateSelectedPolygonAlongIncidentVertex), true,
         false},
        {"Scale", sel({}, {0}), {}, slot(&W::scaleSelectedPolygons), true, false},
        {"Reflection", sel({}, {0}, {0, 1}), {}, slot(&W::flipSelectedPolygonAroundTwoVertices), true, false},
        {"Rotate CW", sel({}, {0}), {}, slot(&W::rotateSelectedPolygonsCW), true, false},
        // A random observer: the order it gives may be the one there was.
        {"Reorder", sel({}, {2}), {}, slot(&W::reorderSelectedPolygons), false, false},
        {"Convert to 2-Linear", sel({1}, {}), {true}, slot(&W::on_actionConvert_to_2_Linear_triggered), true, false},
        {"Remove Multiple Relationships", sel({1}, {}), {true}, slot(&W::on_actionRemove_Multiple_Diagon_triggered),
         true, false},
        {"Remove Non-repeated Relationships", sel({1}, {}), {true},
         slot(&W::on_actionRemove_Non_repeated_Relationships_triggered), true, false},
        {"Construct kth-Power Graph", sel({1}, {}), {2}, slot(&W::on_actionConstruct_Power_Graph_triggered), true,
         false},
        {"Create Kova Re.", sel({1}, {}), {}, slot(&W::on_actionCreate_ER_Vis_triggered), true, false},
        {"Assign Entity Labels With Indices",
         [](PanelAfterCommands& t) {
             t.prime().entityList[1]->label = "one";
             t.select(t.w->primeVis, {1}, {});
         },
         {}, slot(&W::on_actionAssign_Entity_Labels_With_Indices_triggered), true, false},
        {"Assign Relationship Labels With Indices",
         [](PanelAfterCommands& t) {
             t.prime().relationshipList[0]->label = "triangle";
             t.select(t.w->primeVis, {}, {0});
         },
         {}, slot(&W::on_actionAssign_Relationship_Labels_With_Indices_triggered), true, false},
        {"MergeEnclosedPolygon", sel({0, 1, 2, 3}, {}), {}, slot(&W::on_actionMergeEnclosedPolygon_triggered), true,
         true},
        {"Separete Relationship from Enclosing", sel({1}, {0}), {},
         slot(&W::on_actionSepareteEnclosingRelationship_triggered), true, false},
        {"deleteEnclosingRelationships", sel({1}, {0}), {}, slot(&W::on_actiondeleteEnclosingRelationships_triggered),
         true, false},
        {"Remove monogons in prime", sel({4}, {}), {}, slot(&W::removeMonogonsInPrimeVis), true, false},
        {"Remove monogons in dual", sel({4}, {}), {}, slot(&W::removeMonogonsInDualVis), true, false},
        // The element dialog writes the label when Save is pressed.
        {"renameElement",
         [](PanelAfterCommands& t) { t.select(t.w->primeVis, {1}, {}); }, {},
         [](W& w) {
             w.on_actionEditElement_triggered();
             w.modifyElementDialog->ui->lineEdit_Label->setText("renamed");
             w.modifyElementDialog->ui->pushButton_Save->click();
         },
         true, false},
    };
    w->dockControl->ui->doubleSpinBox_rotateAngle->setValue(30.0);
    w->dockControl->ui->doubleSpinBox_scaleRatio->setValue(1.5);
    runCases(*this, cases);
}

// Commands on the prime data with the dual view focused, and commands on the focused (dual)
// data: the panel shows the dual view's selection as they left it.
TEST_F(PanelAfterCommands, WithTheDualViewFocusedThePanelShowsItsSelection)
{
    using W = MainWindow;
    auto slot = [](void (W::*s)()) { return [s](W& w) { (w.*s)(); }; };
    // The dual entity of the quad and the dual relationship of entity 1.
    auto sel = [](PanelAfterCommands& t) {
        t.w->focusedVis = t.w->dualVis;
        t.select(t.w->dualVis, {2}, {1});
    };
    const std::string csv = scratchFile("edges.csv", "a,b b,c c,a c,d\n");
    const std::vector<Case> cases = {
        {"Conver to Simple", sel, {}, slot(&W::on_actionConver_to_Simple_triggered), true, false},
        {"Remove Unvisible En. and Re.",
         [&](PanelAfterCommands& t) {
             t.prime().relationshipList[4]->setVisible(false);
             sel(t);
         },
         {true}, slot(&W::on_actionRemoveUnvisibleElements_triggered), true, false},
        {"Remove Re. By Card", sel, {1}, slot(&W::on_actionRemove_PolygonsOfCard_triggered), true, false},
        {"Create Cliques", sel, {}, slot(&W::on_actionCreate_Cliques_from_Relationships_triggered), true, false},
        {"Remove monogons in dual", sel, {}, slot(&W::removeMonogonsInDualVis), true, false},
        {"Delete Selected Elements (refused)", sel, {}, slot(&W::on_actionDeleteSelectedElements_triggered), false,
         false},
        {"Clear all data", sel, {true}, slot(&W::on_actionClear_all_data_triggered), true, true},
        {"Open CSV File", sel, {QString::fromStdString(csv)}, slot(&W::on_actionOpen_CSV_File_triggered), true, true},
        {"Create Dual Vis", sel, {}, slot(&W::createDualERdata), true, true},
        {"Switch PrimVis and DualVis", sel, {}, slot(&W::on_actionSwitch_PrimVis_and_DualVis_triggered), true, true},
        {"Focus on the prime view", sel, {}, [](W& w) { w.set_PrimeVisWidget_focused(true); }, true, true},
    };
    runCases(*this, cases);
}

// Opening and importing, loading locations, building the dual data and dropping files.
TEST_F(PanelAfterCommands, DataFileCommandsAndDroppedFiles)
{
    using W = MainWindow;
    auto slot = [](void (W::*s)()) { return [s](W& w) { (w.*s)(); }; };
    auto sel = [](PanelAfterCommands& t) { t.select(t.w->primeVis, {1}, {2}); };
    const QString other = QString::fromStdString(scratchFile("other.er", kOtherData));
    const QString csv = QString::fromStdString(scratchFile("edges.csv", "a,b b,c c,a\n"));
    const QString missing = QString::fromStdString(kova::test::scratchRoot() + "/files/missing.er");
    // The sample data and its dual, each moved by one unit, as location files.
    auto moved = [this](ERData& data, const char* name) {
        for (Entity* e : data.entityList)
            e->x += 1.0;
        const std::string path = kova::test::scratchRoot() + "/files/" + name;
        EXPECT_TRUE(saveERDataFile(path, &data));
        for (Entity* e : data.entityList)
            e->x -= 1.0;
        return QString::fromStdString(path);
    };
    const QString primeLocations = moved(prime(), "prime-moved.er");
    const QString dualLocations = moved(dual(), "dual-moved.er");
    // As in a real drag, the drop goes to the view that took the drag when it entered.
    auto drop = [](OGLWidget* view, const QString& path) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &enter);
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
        EXPECT_TRUE(event.isAccepted());
    };
    const std::vector<Case> cases = {
        {"Open Kova Data", sel, {other}, slot(&W::on_actionOpen_Kova_Data_triggered), true, true},
        {"Open Kova Data, unreadable", sel, {missing}, slot(&W::on_actionOpen_Kova_Data_triggered), false, false},
        // The prime view keeps its selection, whose dual elements went.
        {"Open Dual Kova Data", sel, {other}, slot(&W::on_actionOpen_Dual_Kova_Data_triggered), true, false},
        {"Load Kova Locations", sel, {primeLocations}, slot(&W::on_actionLoad_Kova_Locations_triggered), true, true},
        {"Load Dual Kova Locations", sel, {dualLocations}, slot(&W::on_actionLoad_Dual_Kova_Locations_triggered),
         false, false},
        {"Open CSV File", sel, {csv}, slot(&W::on_actionOpen_CSV_File_triggered), true, true},
        // The prime view's selection stays; the dual it names is built anew.
        {"Create Dual Vis", sel, {}, slot(&W::createDualERdata), false, false},
        // The triangles go: the dual relationship of entity 1 is at last as small as its degree.
        {"Create Dual Vis after a removal",
         [](PanelAfterCommands& t) {
             kova::test::prompt().answer(3);
             t.w->on_actionRemove_PolygonsOfCard_triggered();
             t.select(t.w->primeVis, {1}, {1});
         },
         {}, slot(&W::createDualERdata), true, false},
        {"Data file dropped on the prime view", sel, {}, [&](W& w) { drop(w.primeVis, other); }, true, true},
        {"Locations dropped on the focused dual view",
         [](PanelAfterCommands& t) {
             t.w->focusedVis = t.w->dualVis;
             t.select(t.w->dualVis, {2}, {1});
         },
         {}, [&](W& w) { drop(w.dualVis, dualLocations); }, true, false},
    };
    runCases(*this, cases);
}

// Searches, merges, sorts, an entity added with the mouse and a double click in move mode.
TEST_F(PanelAfterCommands, SelectionSearchAndSortCommands)
{
    using W = MainWindow;
    auto slot = [](void (W::*s)()) { return [s](W& w) { (w.*s)(); }; };
    auto sel = [](std::vector<int> e, std::vector<int> r) {
        return [=](PanelAfterCommands& t) { t.select(t.w->primeVis, e, r); };
    };
    // Entity 0 of a quad is shared by three triangles that meet the quad in two entities each.
    auto threeAdjacent = [](std::vector<int> e) {
        return [=](PanelAfterCommands& t) {
            t.install(makeData({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {-1, 1, 0}, {2, 2, 0}},
                               {{0, 1, 2, 3}, {0, 1, 4}, {0, 3, 5}, {0, 2, 6}}));
            t.select(t.w->primeVis, e, {});
        };
    };
    // Three triangles on sides and a diagonal of a pentagon close a loop inside it.
    auto loop = [](std::vector<int> e) {
        return [=](PanelAfterCommands& t) {
            t.install(makeData({{0, 0, 0}, {1, 0, 0}, {1.5, 1, 0}, {0.5, 2, 0}, {-0.5, 1, 0}, {0.5, -1, 0},
                                {2, 0, 0}, {0.5, 0.5, 0}},
                               {{0, 1, 2, 3, 4}, {0, 1, 5}, {1, 2, 6}, {2, 0, 7}}));
            t.select(t.w->primeVis, e, {});
        };
    };
    const std::vector<Case> cases = {
        {"FindNextResWithThreeEdgelyAdjacentNodes", threeAdjacent({6}), {},
         slot(&W::FindNextResWithThreeEdgelyAdjacentNodes), true, false},
        {"FindNextResWithUnavoidableLoop", loop({7}), {}, slot(&W::FindNextResWithUnavoidableLoop), true, false},
        {"FindNextTwoResSharingMoreThanTwoEns", sel({8}, {}), {}, slot(&W::FindNextTwoResSharingMoreThanTwoEns), true,
         false},
        {"MergeNextResWithThreeEdgelyAdjacentNodes", threeAdjacent({1}), {},
         slot(&W::MergeNextResWithThreeEdgelyAdjacentNodes), true, false},
        {"MergeNextReAndFirstLoopRe", loop({1}), {}, slot(&W::MergeNextReAndFirstLoopRe), true, false},
        {"MergeNextTwoResSharingMoreThanTwoEns", sel({1}, {}), {}, slot(&W::MergeNextTwoResSharingMoreThanTwoEns), true,
         false},
        {"selectEnclosingRelationships", sel({0, 1, 2}, {}), {}, slot(&W::on_actionselectEnclosingRelationships_triggered),
         true, false},
        {"sortEntityByCard", sel({8}, {}), {}, slot(&W::sortEntityByCard), true, false},
        {"sortEntityByDegree", sel({8}, {}), {}, slot(&W::sortEntityByDegree), true, false},
        {"sortRelationships", sel({}, {6}), {}, slot(&W::sortRelationships), true, false},
        {"topologySortRelationships", sel({}, {6}), {}, slot(&W::topologySortRelationships), true, false},
        {"Entity added with the mouse", sel({1}, {}), {},
         [](W& w) {
             w.primeERdata->addEntityAt({7, 7, 0})->resetLabel();
             w.ERDataChanged(true);
         },
         true, false},
        {"Double click in move mode", sel({1}, {2}), {},
         [](W& w) {
             w.primeVis->mouseAction = ACTION_MOVE;
             QTest::mouseDClick(w.primeVis, Qt::LeftButton);
         },
         true, true},
        // It clears the selection; the lasso may never be closed.
        {"The first corner of a lasso", sel({1}, {2}), {},
         [](W& w) {
             w.primeVis->mouseAction = ACTION_SELECT;
             w.primeVis->selectionMode = SELECT_LASSO;
             QTest::mouseClick(w.primeVis, Qt::LeftButton);
         },
         true, true},
    };
    runCases(*this, cases);
}

// The layouts, the layout transforms and the runs move the selected elements: the panel shows
// the positions they leave.
TEST_F(PanelAfterCommands, LayoutsAndRunsLeaveTheSelectionsFreshText)
{
    using W = MainWindow;
    auto slot = [](void (W::*s)()) { return [s](W& w) { (w.*s)(); }; };
    // Entity 4 carries the monogon P3.
    auto sel = [](PanelAfterCommands& t) { t.select(t.w->primeVis, {1, 4}, {3}); };
    const std::vector<Case> cases = {
        {"Grid", sel, {}, slot(&W::on_pushButton_GridLayout_clicked), true, false},
        {"Circular", sel, {}, slot(&W::on_pushButton_GridLayoutCircle_clicked), true, false},
        {"Random", sel, {}, slot(&W::on_pushButton_RandomLayout_clicked), true, false},
        {"Line", sel, {}, slot(&W::lineLayout), true, false},
        {"Grid Separated", sel, {3, false}, slot(&W::on_pushButton_GridSeparated_clicked), true, false},
        {"3D Random", sel, {}, slot(&W::on_pushButton_3D_RandomDistributed_clicked), true, false},
        {"Force-directed", sel, {}, slot(&W::on_pushButton_FDMaxent_FixVerts_clicked), true, false},
        {"Force-directed (linear)", sel, {}, slot(&W::on_pushButton_ForceDirect_clicked), true, false},
        {"Rotate Layout", sel, {}, slot(&W::rotateLayout), true, false},
        {"Scale Layout", sel, {}, slot(&W::scaleLayout), true, false},
        {"Reflect Layout", sel, {}, slot(&W::hreflectLayout), true, false},
        {"Initialize Monogon Orientations",
         [](PanelAfterCommands& t) {
             t.prime().relationshipList[3]->setMonogonRotation(1.0);
             t.select(t.w->primeVis, {4}, {3});
         },
         {}, slot(&W::ResetMonogonsAngles), true, false},
        {"L-BFGS Optimize", sel, {}, slot(&W::on_pushButton_HLBFGS_ArithOpt_clicked), true, false},
    };
    w->dockControl->ui->doubleSpinBox_RotateEntitesAngle->setValue(30.0);
    w->dockControl->ui->doubleSpinBox_ScaleEntitiesScalar->setValue(1.5);
    runCases(*this, cases);
}

// Select En and Select Re pressed while a run or a layout goes on (at its first event pass):
// the panel shows the new selection at once, as outside a run, and when the run ends, the
// positions it left.
TEST_F(PanelAfterCommands, SelectEnAndSelectReDuringARunWriteThePanelAtOnce)
{
    using W = MainWindow;
    const struct
    {
        const char* name;
        bool shown; // the window shown: optimize runs the joint run with the dual view
        void (W::*command)();
    } cases[] = {
        {"optimize, jointly", true, &W::on_action_optimize_layout_triggered},
        {"optimize", false, &W::on_action_optimize_layout_triggered},
        {"L-BFGS Optimize", false, &W::on_pushButton_HLBFGS_ArithOpt_clicked},
        {"Force-directed", false, &W::on_pushButton_FDMaxent_FixVerts_clicked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w.reset();
        w = std::make_unique<MainWindow>();
        w->ui->dockWidget_Information->show();
        if (c.shown)
            w->show();
        Ui::DockSelectElement* form = w->ui->dockWidgetContents_Information->ui;
        install();
        ASSERT_EQ(w->dualVisVisible(), c.shown);
        g_animateOptimization = true;
        g_optimizeWithFixedVerts = false;
        w->optimizeIterationMax = 40;
        select(w->primeVis, {1}, {});
        bool fired = false;
        std::string duringRun;
        QTimer::singleShot(0, w.get(), [&] {
            fired = true;
            ASSERT_TRUE(w->isRunning());
            form->lineEdit_SelectInput->setText("4");
            form->pushButton_SelectEntities->click();
            expectFreshText();
            EXPECT_NE(shownText().find("Entity: 4"), std::string::npos);
            form->lineEdit_SelectInput->setText("5");
            form->pushButton_SelectRelationships->click();
            expectFreshText();
            EXPECT_NE(shownText().find("Relationship:5"), std::string::npos);
            duringRun = shownText();
        });
        (w.get()->*c.command)();
        ASSERT_TRUE(fired);
        EXPECT_FALSE(w->isRunning());
        EXPECT_EQ(w->primeVis->selectedEntityList,
                  (std::vector<Entity*>{prime().entityList[1], prime().entityList[4]}));
        EXPECT_EQ(w->primeVis->selectedRelationshipList, std::vector<Relationship*>{prime().relationshipList[5]});
        // The run's own positions, written at its end.
        expectFreshText();
        EXPECT_NE(shownText(), duringRun);
    }
}

// A closed panel is left as it was; opened, it shows the selection as it is then.
TEST_F(PanelAfterCommands, AClosedPanelIsWrittenWhenItIsOpened)
{
    w->show();
    ASSERT_TRUE(kova::test::waitExposed(w.get()));
    select(w->primeVis, {1}, {2});
    w->ui->dockWidget_Information->hide();
    const std::string before = shownText();
    const QPointer<QTextDocument> document = shown()->document();
    w->on_actionDeleteRelationships_triggered();
    // Not written while closed: the same document, with the same text.
    EXPECT_EQ(shown()->document(), document.data());
    EXPECT_EQ(shownText(), before);
    w->ui->dockWidget_Information->show();
    expectFreshText();
    EXPECT_NE(shownText().find("Entity: 1"), std::string::npos);
    EXPECT_EQ(shownText().find("Relationship:"), std::string::npos);
}

namespace {

// A panel without a text document: what the views write, kept as blocks.
class PlainPanel : public InfoPanel
{
public:
    void clearInfo() override
    {
        blocks.clear();
        open.clear();
    }
    void appendInfo(const std::string& text) override { open.push_back(text); }
    void appendInfoSeparator() override
    {
        blocks.push_back(open);
        open.clear();
    }
    void showInfo(const InfoText& text) override
    {
        std::vector<std::vector<std::string>> copy = text.blocks;
        blocks.swap(copy);
        open.clear();
        ++writes;
    }
    InfoBound infoBound() const override { return {1000000, 100000000}; }

    std::vector<std::vector<std::string>> blocks;
    std::vector<std::string> open;
    int writes = 0;
};

} // namespace

// Commands made of others write the panel once, at their end: on dense data a selection's text
// is the dearest part of a small edit.
TEST_F(PanelAfterCommands, ACommandMadeOfOthersWritesThePanelOnce)
{
    using W = MainWindow;
    auto slot = [](void (W::*s)()) { return [s](W& w) { (w.*s)(); }; };
    const QString other = QString::fromStdString(scratchFile("other.er", kOtherData));
    const QString csv = QString::fromStdString(scratchFile("edges.csv", "a,b b,c c,a\n"));
    const struct
    {
        const char* name;
        Answers answers;
        std::function<void(W&)> command;
    } cases[] = {
        {"Delete Selected Elements", {}, slot(&W::on_actionDeleteSelectedElements_triggered)},
        {"Delete key", {}, [](W& w) { QTest::keyClick(&w, Qt::Key_Delete); }},
        {"Open Kova Data", {other}, slot(&W::on_actionOpen_Kova_Data_triggered)},
        {"Open CSV File", {csv}, slot(&W::on_actionOpen_CSV_File_triggered)},
        {"Create Dual Vis", {}, slot(&W::createDualERdata)},
        {"Clear all data", {true}, slot(&W::on_actionClear_all_data_triggered)},
        {"MergeNextTwoResSharingMoreThanTwoEns", {}, slot(&W::MergeNextTwoResSharingMoreThanTwoEns)},
    };
    PlainPanel panel;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        install();
        w->primeVis->infoPanel = &panel;
        w->dualVis->infoPanel = &panel;
        select(w->primeVis, {1, 4}, {0, 5});
        panel.writes = 0;
        for (const auto& a : c.answers)
            kova::test::prompt().answer(a);
        c.command(*w);
        EXPECT_EQ(panel.writes, 1);
        w->primeVis->infoPanel = w->ui->dockWidgetContents_Information;
        w->dualVis->infoPanel = w->ui->dockWidgetContents_Information;
    }
}

// "Select En" running out of memory at each of its allocations in turn, after toggling some of
// the named entities: nothing escapes, the selection lists and flags agree, and the panel shows
// the entities that were toggled, or, when what ran out was the panel's own text, nothing and
// one line saying so.
TEST_F(PanelAfterCommands, ASelectionThatStopsPartWayLeavesThePanelShowingWhatItSelected)
{
    PlainPanel panel;
    w->primeVis->infoPanel = &panel;
    w->dualVis->infoPanel = &panel;
    OGLWidget* view = w->primeVis;
    size_t partial = 0;
    const long failures = kova::test::failEachAllocation(
        [&] {
            installLogSink(g_consoleDock);
            install();
            select(view, {8}, {});
            // The list grows as a fresh one does, not into room an earlier run left.
            std::vector<Entity*>(view->selectedEntityList).swap(view->selectedEntityList);
            w->ui->dockWidgetContents_Information->ui->lineEdit_SelectInput->setText("1 8 4 5 2 6 7");
            installLogSink(&kova::test::log());
            kova::test::log().clear();
        },
        [&] { w->select_entities_fromInput(); },
        [&] {
            installLogSink(g_consoleDock);
            int flagged = 0;
            for (const Entity* e : prime().entityList)
                flagged += e->isSelected();
            EXPECT_EQ(flagged, int(view->selectedEntityList.size()));
            PlainPanel reference;
            for (Entity* e : view->selectedEntityList) {
                view->infoPanel = &reference;
                view->printEntityInfo(e);
                reference.appendInfoSeparator();
                view->infoPanel = &panel;
            }
            const bool panelFailed = kova::test::log().contains("not enough memory to show the details");
            if (panelFailed)
                EXPECT_TRUE(panel.blocks.empty());
            else
                EXPECT_EQ(panel.blocks, reference.blocks);
            EXPECT_LE(kova::test::log().errorLines(), 1) << kova::test::log().dump();
            partial += view->selectedEntityList.size() > 1 && view->selectedEntityList.size() < 7;
        });
    installLogSink(g_consoleDock);
    EXPECT_GT(failures, 0);
    EXPECT_GT(partial, 0u) << "no run stopped between the toggles";
    EXPECT_EQ(view->selectedEntityList.size(), 6u); // entity 8 named again: unselected
    w->primeVis->infoPanel = w->ui->dockWidgetContents_Information;
    w->dualVis->infoPanel = w->ui->dockWidgetContents_Information;
}
