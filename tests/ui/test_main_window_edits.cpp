// The data editing commands of the main window: preconditions and their exact messages,
// parameters asked, the operations' effects, and selections that never outlive the elements.

#include "DataFixtures.h"
#include "TestSupport.h"

#include "elements/Entity.h"
#include "elements/Relationship.h"
#include "erdata/ERData.h"
#include "ui/DockSelectElement.h"
#include "ui/DockTextEdit.h"
#include "ui/MainWindow.h"
#include "ui/ModifyElementDialog.h"
#include "ui_DockSelectElement.h"
#include "ui_dockcontrol.h"
#include "vis/OGLWidget.h"

#include <QApplication>
#include <QTest>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using kova::test::makeData;
using kova::test::positionsOf;

namespace {

// Splits the console text into lines and drops empty ones, so the tests can compare the exact
// messages, in order, without counting blank lines. It reads g_consoleDock, so it only works while
// a live window has published the console.
std::vector<std::string> consoleLines()
{
    std::vector<std::string> out;
    for (const QString& line : g_consoleDock->toPlainText().split('\n', Qt::SkipEmptyParts))
        out.push_back(line.toStdString());
    return out;
}

// Everything a command could change in a data set, to compare before and after.
std::string describe(const ERData& data)
{
    // Labels with coordinates, then each relationship's label and entity indices, all in list
    // order. A reorder, a move or a change of membership alters the string. Selection and
    // visibility flags are not part of it. std::to_string prints six decimals, so moves smaller
    // than that go unseen.
    std::string out;
    for (const Entity* e : data.entityList)
        out += e->getLabel() + "@" + std::to_string(e->x) + "," + std::to_string(e->y) + ";";
    out += "|";
    for (const Relationship* r : data.relationshipList) {
        out += r->getLabel() + ":";
        for (int i : r->getEntityIndices())
            out += std::to_string(i) + " ";
        out += ";";
    }
    return out;
}

// Integer questions with everything they offered, answered from a script.
class RecordingPrompt : public kova::test::ScriptedPrompt
{
public:
    // One integer question as it was put, so a test can check its title, label, proposed value,
    // range and step, not only the answer.
    struct IntQuestion
    {
        QString title, label;
        int value, min, max, step;
    };
    // Records the question first and then hands it to the scripted prompt, so the answer, or a
    // cancel when nothing is queued, is the same as without recording.
    std::optional<int> getInt(QWidget* owner, const QString& title, const QString& label, int value, int min,
                              int max, int step) override
    {
        ints.push_back({title, label, value, min, max, step});
        return ScriptedPrompt::getInt(owner, title, label, value, min, max, step);
    }
    // Questions in the order they were asked.
    std::vector<IntQuestion> ints;
};

// Installs a prompt for the lifetime of the scope and puts the shared test prompt back in the
// destructor. An ASSERT that leaves the test early still restores it.
struct PromptScope
{
    explicit PromptScope(Prompt* p) { installPrompt(p); }
    ~PromptScope() { installPrompt(&kova::test::prompt()); }
};

// A window whose prime data is four entities on a square with a triangle P0 (0 1 2), a
// digon P1 (2 3) and a quad P2 (0 1 2 3), geometry built.
class EditsTest : public ::testing::Test
{
protected:
    // Tests call this again to start over on a fresh window and fresh data. Each call replaces the
    // whole window, not just the data.
    void SetUp() override
    {
        // One window at a time: a window's teardown unpublishes the console.
        w.reset();
        w = std::make_unique<MainWindow>();
        // Points are given as x, y, z triples, and each relationship as a list of entity indices
        // into those points.
        install(makeData({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {2, 3}, {0, 1, 2, 3}}));
    }
    // Relationships are refreshed before the hand-over, so their geometry exists when the window
    // takes the data. release() gives ownership of the data to the window.
    void install(std::unique_ptr<ERData> data)
    {
        data->refreshRelationships();
        w->set_ERdata(data.release(), w->primeVis, true);
    }
    // Both accessors use at(), so a wrong index in a test throws and fails loudly instead of
    // reading past the list.
    ERData& prime() { return *w->primeERdata; }
    Entity* entity(int i) { return prime().entityList.at(size_t(i)); }
    Relationship* relationship(int i) { return prime().relationshipList.at(size_t(i)); }
    // Sets each element's flag and replaces the view's list, so the two agree as they would after
    // a click in the view. Earlier selections in the list are overwritten, not appended to.
    void selectEntities(OGLWidget* view, std::vector<Entity*> list)
    {
        for (Entity* e : list)
            e->setSelected(true);
        view->selectedEntityList = list;
    }
    void selectRelationships(OGLWidget* view, std::vector<Relationship*> list)
    {
        for (Relationship* r : list)
            r->setSelected(true);
        view->selectedRelationshipList = list;
    }
    // Marks the sub-selected entities, the right-click picks inside a relationship that several
    // commands require.
    void pickInside(OGLWidget* view, std::vector<Entity*> list)
    {
        for (Entity* e : list)
            e->setSubSelected(true);
        view->subSelectedEntityList = list;
    }

    // Held by pointer so SetUp can destroy the old window before it builds the next one.
    std::unique_ptr<MainWindow> w;
};

} // namespace

TEST_F(EditsTest, RefusedCommandsSayWhyAndChangeNothing)
{
    using Slot = void (MainWindow::*)();
    // Messages shared by several cases. The two dual-view forms differ in case and wording, and
    // the exact comparison tells them apart.
    const std::string dualModify = "[ERROR!]cannot modify data in the dual vis";
    const std::string dualMessage = "Cannot modify data in the dual vis";
    const std::string dualChange = "[ERROR!]cannot change data in the dual view";
    const std::string oneRelationship = "[ERROR!]please select one relationship";
    struct Case
    {
        const char* name;
        Slot slot;
        bool dualFocused;
        std::function<void()> select; // what is selected before the command
        std::vector<std::string> lines;
    };
    // No selection at all, for the cases whose precondition fails on an empty selection.
    auto none = [] {};
    // Each case names a slot, whether the dual view is focused, the selection to set first, and
    // the exact console lines expected. An empty line list means the command refuses silently.
    const Case cases[] = {
        // The dual view focused: the commands on the prime data refuse it in their own words.
        {"DeleteSelectedElements", &MainWindow::on_actionDeleteSelectedElements_triggered, true, none,
         {dualModify, dualMessage}},
        {"EditElement", &MainWindow::on_actionEditElement_triggered, true, none, {dualModify}},
        {"MergeElements", &MainWindow::on_actionMergeElements_triggered, true, none, {dualModify}},
        {"DivideRelationship", &MainWindow::on_actionDivideRelationship_triggered, true, none, {dualModify}},
        {"MergeEnclosedPolygon", &MainWindow::on_actionMergeEnclosedPolygon_triggered, true, none, {dualModify}},
        {"RemoveElementsFromRelationship", &MainWindow::on_actionRemoveElementsFromRelationship_triggered, true, none,
         {dualMessage}},
        {"Swap", &MainWindow::on_actionSwap_triggered, true, none, {dualMessage}},
        {"SepareteEnclosing", &MainWindow::on_actionSepareteEnclosingRelationship_triggered, true, none,
         {dualMessage}},
        {"deleteEnclosing", &MainWindow::on_actiondeleteEnclosingRelationships_triggered, true, none, {dualMessage}},
        {"addRandomEntities", &MainWindow::on_actionaddRandomEntities_triggered, true, none, {dualChange}},
        {"addRelationship", &MainWindow::on_actionaddRelationship_triggered, true, none, {dualChange}},
        // The prime view focused, the selection not what the command needs.
        {"DeleteSelectedElements nothing", &MainWindow::on_actionDeleteSelectedElements_triggered, false, none, {}},
        {"EditElement nothing", &MainWindow::on_actionEditElement_triggered, false, none,
         {"[ERROR!]Please select elements first!"}},
        {"Divide no relationship", &MainWindow::on_actionDivideRelationship_triggered, false, none, {oneRelationship}},
        {"Divide no pick", &MainWindow::on_actionDivideRelationship_triggered, false,
         [&] { selectRelationships(w->primeVis, {relationship(0)}); },
         {"[ERROR!]please use right click to select one entity"}},
        {"Remove from binary", &MainWindow::on_actionRemoveElementsFromRelationship_triggered, false,
         [&] {
             // The digon (2 3) with a pick inside it, so the only failing check is the ban on
             // binary relationships.
             selectRelationships(w->primeVis, {relationship(1)});
             pickInside(w->primeVis, {entity(2)});
         },
         {"[ERROR!]please do not remove elements from Binary relationship"}},
        {"Swap one pick", &MainWindow::on_actionSwap_triggered, false,
         [&] {
             // One pick where the swap needs two. Relationship and pick are otherwise valid, so
             // only the count fails.
             selectRelationships(w->primeVis, {relationship(0)});
             pickInside(w->primeVis, {entity(0)});
         },
         {"[ERROR!]please select two entities to swap"}},
        {"Separate binary", &MainWindow::on_actionSepareteEnclosingRelationship_triggered, false,
         [&] { selectRelationships(w->primeVis, {relationship(1)}); },
         {"[ERROR!]please do not remove elements from Binary relationship"}},
        {"deleteEnclosing none", &MainWindow::on_actiondeleteEnclosingRelationships_triggered, false, none,
         {"[ERROR!]please select at least one relationship"}},
        {"deleteEnclosing binary first", &MainWindow::on_actiondeleteEnclosingRelationships_triggered, false,
         [&] { selectRelationships(w->primeVis, {relationship(1), relationship(2)}); },
         {"[ERROR!]please do not remove elements from Binary relationship"}},
        {"MergeEnclosed none", &MainWindow::on_actionMergeEnclosedPolygon_triggered, false, none,
         {"[ERROR!]Please select entities at first"}},
        {"BringReToFront none", &MainWindow::on_actionBringReToFront_triggered, false, none,
         {"[ERROR!]No relationships are selected"}},
        {"BringReToBack none", &MainWindow::on_actionBringReToBack_triggered, false, none,
         {"[ERROR!]No relationships are selected"}},
        {"FindConvexHull two", &MainWindow::on_actionFindConvexHull_triggered, false,
         [&] { selectEntities(w->primeVis, {entity(0), entity(1)}); },
         {"[ERROR!]Not enough entities are selected to detect convex hull, please select at lease three vertices"}},
        {"Rotate none", &MainWindow::rotateSelectedPolygons, false, none, {oneRelationship}},
        {"Rotate around no pick", &MainWindow::rotateSelectedPolygonAlongIncidentVertex, false,
         [&] { selectRelationships(w->primeVis, {relationship(0)}); },
         {"[ERROR!]please use right click to select one entity"}},
        {"Scale binary", &MainWindow::scaleSelectedPolygons, false,
         [&] { selectRelationships(w->primeVis, {relationship(1)}); },
         {"[ERROR!]Could not increase Binary relationship"}},
        {"Flip one pick", &MainWindow::flipSelectedPolygonAroundTwoVertices, false,
         [&] {
             // One pick where the flip needs two, on the triangle, which is not binary.
             selectRelationships(w->primeVis, {relationship(0)});
             pickInside(w->primeVis, {entity(0)});
         },
         {"[ERROR!]please use right click to select two entity to flip"}},
        {"Rotate CW binary", &MainWindow::rotateSelectedPolygonsCW, false,
         [&] { selectRelationships(w->primeVis, {relationship(1)}); },
         {"[ERROR!]please do not rotate Binary relationship"}},
        {"Reorder none", &MainWindow::reorderSelectedPolygons, false, none,
         {"[ERROR!]No relationships are selected to reoder"}},
        {"Reorder binary", &MainWindow::reorderSelectedPolygons, false,
         [&] { selectRelationships(w->primeVis, {relationship(1)}); },
         {"[ERROR!]No way to reorder a binary relationship"}},
    };
    // Every case runs on a new window, so no selection or data left by one case leaks into the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The selection is set before the dual view takes focus, so the refusal is due to the
        // focus and not to an empty selection.
        c.select();
        if (c.dualFocused) {
            // Something selected in the prime view that the command would otherwise take.
            selectEntities(w->primeVis, {entity(0)});
            selectRelationships(w->primeVis, {relationship(0)});
            w->focusedVis = w->dualVis;
        }
        const std::string before = describe(prime());
        // Cleared so that only the lines of this command are compared.
        g_consoleDock->clear();
        (w.get()->*c.slot)();
        // Exact equality checks the number, order and wording of the lines. This is why
        // DeleteSelectedElements must print both dual messages, dualModify first.
        EXPECT_EQ(consoleLines(), c.lines);
        // The data must be unchanged: labels, positions and membership all match the snapshot.
        EXPECT_EQ(describe(prime()), before);
        // The shared prompt recorded no question, so every refusal happens before any dialog or
        // input request.
        EXPECT_TRUE(kova::test::prompt().asked.empty()) << "nothing is asked before the checks pass";
        // EditElement in particular must not open its dialog when it refuses.
        EXPECT_FALSE(w->modifyElementDialog->isVisible());
    }

    // Without a focused view: the commands on the focused data and those on one relationship.
    const std::pair<Slot, const char*> unfocused[] = {
        {&MainWindow::on_actionRemove_PolygonsOfCard_triggered, "[ERROR!]No focused Vis"},
        {&MainWindow::on_actionCreate_Relationships_From_Cliques_triggered, "[ERROR!]No focused Vis"},
        {&MainWindow::on_actionBringReToFront_triggered, "[ERROR!]No focused Vis"},
        {&MainWindow::on_actionAssign_Entity_Labels_With_Indices_triggered, "[ERROR!]No focused Vis"},
        {&MainWindow::rotateSelectedPolygons, "[ERROR!]No focused vis"},
        {&MainWindow::reorderSelectedPolygons, "[ERROR!]No focused vis"},
    };
    // Here the focused view is null rather than the dual one. The first four commands write "Vis"
    // and the last two "vis", and the exact comparison keeps that distinction.
    for (const auto& [slot, line] : unfocused) {
        SetUp();
        w->focusedVis = nullptr;
        const std::string before = describe(prime());
        g_consoleDock->clear();
        (w.get()->*slot)();
        EXPECT_EQ(consoleLines(), std::vector<std::string>{line});
        EXPECT_EQ(describe(prime()), before);
    }
    // The convex hull without a focused view says nothing at all.
    w->focusedVis = nullptr;
    g_consoleDock->clear();
    w->on_actionFindConvexHull_triggered();
    // The hull command writes no line at all, neither an error nor a result.
    EXPECT_TRUE(consoleLines().empty());
}

TEST_F(EditsTest, EveryEditIsRefusedWhileARunIsActive)
{
    using Slot = void (MainWindow::*)();
    // All the commands that change data or selections. Each must be refused while the run frame
    // below is alive.
    const Slot edits[] = {
        &MainWindow::on_actionConver_to_Simple_triggered,
        &MainWindow::on_actionConvert_to_Linear_triggered,
        &MainWindow::on_actionRemoveBinaryRelationshipsOfKova_triggered,
        &MainWindow::on_actionRemoveUnvisibleElements_triggered,
        &MainWindow::on_actionRemove_PolygonsOfCard_triggered,
        &MainWindow::on_actionRemove_Dangling_Entities_triggered,
        &MainWindow::on_actionRemove_Dangling_Relationships_triggered,
        &MainWindow::on_actionCreate_Relationships_From_Cliques_triggered,
        &MainWindow::on_actionCreate_Relationships_From_KCliques_triggered,
        &MainWindow::on_actionCreate_Relationships_From_KClans_triggered,
        &MainWindow::on_actionCreate_Cliques_from_Relationships_triggered,
        &MainWindow::on_actionClear_all_data_triggered,
        &MainWindow::on_actionaddRandomEntities_triggered,
        &MainWindow::on_actionaddRelationship_triggered,
        &MainWindow::on_actionEditElement_triggered,
        &MainWindow::on_actionMergeElements_triggered,
        &MainWindow::on_actionDivideRelationship_triggered,
        &MainWindow::on_actionRemoveElementsFromRelationship_triggered,
        &MainWindow::on_actionSwap_triggered,
        &MainWindow::on_actionBringReToFront_triggered,
        &MainWindow::on_actionBringReToBack_triggered,
        &MainWindow::on_actionDeleteEntities_triggered,
        &MainWindow::on_actionDeleteRelationships_triggered,
        &MainWindow::rotateSelectedPolygons,
        &MainWindow::rotateSelectedPolygonAlongIncidentVertex,
        &MainWindow::scaleSelectedPolygons,
        &MainWindow::flipSelectedPolygonAroundTwoVertices,
        &MainWindow::rotateSelectedPolygonsCW,
        &MainWindow::reorderSelectedPolygons,
        &MainWindow::on_actionConvert_to_2_Linear_triggered,
        &MainWindow::on_actionRemove_Multiple_Diagon_triggered,
        &MainWindow::on_actionRemove_Non_repeated_Relationships_triggered,
        &MainWindow::on_actionConstruct_Power_Graph_triggered,
        &MainWindow::on_actionCreate_ER_Vis_triggered,
        &MainWindow::on_actionAssign_Entity_Labels_With_Indices_triggered,
        &MainWindow::on_actionAssign_Relationship_Labels_With_Indices_triggered,
        &MainWindow::on_actionMergeEnclosedPolygon_triggered,
        &MainWindow::on_actionSepareteEnclosingRelationship_triggered,
        &MainWindow::on_actiondeleteEnclosingRelationships_triggered,
        &MainWindow::removeMonogonsInPrimeVis,
        &MainWindow::removeMonogonsInDualVis,
    };
    // Everything selected that any of them could take; every question would be answered yes.
    selectEntities(w->primeVis, {entity(0), entity(1), entity(2)});
    // Relationship 0 and the two picks inside it satisfy the selection checks of every command, so
    // the run is the only reason left to refuse.
    selectRelationships(w->primeVis, {relationship(0)});
    pickInside(w->primeVis, {entity(0), entity(1)});
    const std::string before = describe(prime());
    // The frame stays in scope until the end of the test, so every call below, including the
    // Delete key, happens during a run.
    MainWindow::RunFrame run(*w);
    for (Slot slot : edits) {
        // Three yes answers per command, so a command that got past the run check would be able to
        // confirm and change the data. The check on asked below catches that it did not.
        for (int i = 0; i < 3; ++i)
            kova::test::prompt().answer(true);
        g_consoleDock->clear();
        (w.get()->*slot)();
        const std::vector<std::string> lines = consoleLines();
        // Exactly one line per refused command. Only its common tail is matched below; the start
        // of the line is not checked.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("is refused while an optimization is running"), std::string::npos) << lines[0];
        EXPECT_EQ(describe(prime()), before) << lines[0];
        EXPECT_EQ(kova::test::prompt().asked.size(), 0u) << lines[0];
    }
    g_consoleDock->clear();
    // The Delete key goes through its own path and must be refused as well, with one line and no
    // change.
    QTest::keyClick(w.get(), Qt::Key_Delete);
    EXPECT_EQ(consoleLines().size(), 1u);
    EXPECT_EQ(describe(prime()), before);
    EXPECT_FALSE(w->modifyElementDialog->isVisible());
}

// Whatever a command does to the numbers of entities and relationships of the prime data, the
// status bar says afterwards what the data holds.
TEST_F(EditsTest, TheStatusBarCountsWhatEveryEditLeaves)
{
    using Slot = void (MainWindow::*)();
    using Answers = std::vector<kova::test::ScriptedPrompt::Answer>;
    // The unit square, shared by most of the data sets below.
    const std::vector<Point3> four = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // Triangle P0, digon P1, quad P2 over all four.
    const std::vector<std::vector<int>> square = {{0, 1, 2}, {2, 3}, {0, 1, 2, 3}};
    // Two triangles of digons; a path a-b-c-d of digons.
    auto triangles = [] {
        // Two triangles of digons, far apart, so their cliques cannot mix.
        return makeData({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {5, 5, 0}, {6, 5, 0}, {6, 6, 0}},
                        {{0, 1}, {1, 2}, {0, 2}, {3, 4}, {4, 5}, {3, 5}});
    };
    // Three digons over the four square corners: 0-1, 1-2, 2-3.
    auto path = [four] { return makeData(four, {{0, 1}, {1, 2}, {2, 3}}); };
    // Returns a factory rather than data, so each case builds a fresh set every time it runs.
    // Everything is captured by value, so the factory still works after this scope's locals are
    // out of reach.
    auto squareWith = [four, square](std::vector<std::vector<int>> more) {
        return [four, square, more] {
            std::vector<std::vector<int>> all = square;
            all.insert(all.end(), more.begin(), more.end());
            auto data = makeData(four, all);
            return data;
        };
    };
    // The square without additions: 4 entities and 3 relationships.
    auto plain = squareWith({});
    auto none = [] {};
    struct Case
    {
        const char* name;
        Slot slot;
        std::function<std::unique_ptr<ERData>()> data;
        std::function<void()> before; // selections, marks, a dual
        Answers answers;
        const char* counts;
    };
    // Each expected count follows from the data. Hiding entity 3 removes it along with the digon
    // and quad that contain it, giving 3 entities and 1 relationship. Cardinality 2 removes the
    // digon, 3 to 2. The six digons of the triangles become 8 relationships, and 7 when only the
    // first triangle's entities are selected. Path plus k=2 adds 0-2 and 1-3, 3 to 5. The square's
    // pairs are all six pairs of 4 entities. Adding 2 random entities gives 6. A 3-relationship
    // adds 3 entities and 1 relationship.
    const Case cases[] = {
        // Menu "Edits".
        {"Conver to Simple", &MainWindow::on_actionConver_to_Simple_triggered, plain, none, {}, "#EN: 4, #RE: 1"},
        {"Convert to Linear", &MainWindow::on_actionConvert_to_Linear_triggered, plain, none, {true},
         "#EN: 4, #RE: 1"},
        {"Remove Binary Re. of Kova Re.", &MainWindow::on_actionRemoveBinaryRelationshipsOfKova_triggered, plain,
         none, {true}, "#EN: 4, #RE: 2"},
        {"Remove Unvisible En. and Re.", &MainWindow::on_actionRemoveUnvisibleElements_triggered, plain,
         [&] { entity(3)->setVisible(false); }, {true}, "#EN: 3, #RE: 1"},
        {"Remove Re. By Card", &MainWindow::on_actionRemove_PolygonsOfCard_triggered, plain, none, {2},
         "#EN: 4, #RE: 2"},
        {"Remove Dangling En.", &MainWindow::on_actionRemove_Dangling_Entities_triggered,
         [] { return makeData({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {5, 5, 0}}, {{0, 1, 2}}); }, none, {},
         "#EN: 3, #RE: 1"},
        {"Remove Dangling Re.", &MainWindow::on_actionRemove_Dangling_Relationships_triggered,
         [four] { return makeData(four, {{0, 1}, {1, 2}, {3}}); }, none, {}, "#EN: 4, #RE: 2"},
        {"Create Re. From Cliques", &MainWindow::on_actionCreate_Relationships_From_Cliques_triggered, triangles,
         none, {}, "#EN: 6, #RE: 8"},
        {"Create Re. From Cliques of the selection", &MainWindow::on_actionCreate_Relationships_From_Cliques_triggered,
         triangles, [&] { selectEntities(w->primeVis, {entity(0), entity(1), entity(2)}); }, {true},
         "#EN: 6, #RE: 7"},
        {"Create Re. From K-cliques", &MainWindow::on_actionCreate_Relationships_From_KCliques_triggered, path, none,
         {2}, "#EN: 4, #RE: 5"},
        {"Create Re. From K-clans", &MainWindow::on_actionCreate_Relationships_From_KClans_triggered, path, none, {2},
         "#EN: 4, #RE: 5"},
        {"Create Cliques", &MainWindow::on_actionCreate_Cliques_from_Relationships_triggered, plain, none, {},
         "#EN: 4, #RE: 6"},
        {"Clear all data", &MainWindow::on_actionClear_all_data_triggered, plain, none, {true}, "#EN: 0, #RE: 0"},
        // Tool bar.
        {"addRandomEntities", &MainWindow::on_actionaddRandomEntities_triggered, plain, none, {2, QString()},
         "#EN: 6, #RE: 3"},
        {"addRelationship", &MainWindow::on_actionaddRelationship_triggered, plain, none, {3, QString("Q")},
         "#EN: 7, #RE: 4"},
        {"Delete Selected Elements", &MainWindow::on_actionDeleteSelectedElements_triggered, plain,
         [&] { selectEntities(w->primeVis, {entity(3)}); }, {}, "#EN: 3, #RE: 1"},
        {"Merge Elements", &MainWindow::on_actionMergeElements_triggered, plain,
         [&] { selectRelationships(w->primeVis, {relationship(0), relationship(1)}); }, {QString("M")},
         "#EN: 4, #RE: 2"},
        {"Divide Relationship", &MainWindow::on_actionDivideRelationship_triggered, plain,
         [&] {
             // Dividing the quad at entity 0 turns it into two relationships, 3 to 4.
             selectRelationships(w->primeVis, {relationship(2)});
             pickInside(w->primeVis, {entity(0)});
         },
         {}, "#EN: 4, #RE: 4"},
        // Without a control.
        {"Convert to 2-Linear", &MainWindow::on_actionConvert_to_2_Linear_triggered, plain, none, {true},
         "#EN: 4, #RE: 1"},
        {"Remove Multiple Relationships", &MainWindow::on_actionRemove_Multiple_Diagon_triggered,
         squareWith({{3, 2}}), none, {true}, "#EN: 4, #RE: 3"},
        {"Remove Non-repeated Relationships", &MainWindow::on_actionRemove_Non_repeated_Relationships_triggered,
         squareWith({{3, 2}}), none, {true}, "#EN: 4, #RE: 2"},
        {"Construct kth-Power Graph", &MainWindow::on_actionConstruct_Power_Graph_triggered, path, none, {2},
         "#EN: 4, #RE: 5"},
        {"Create Kova Re.", &MainWindow::on_actionCreate_ER_Vis_triggered, triangles, none, {}, "#EN: 6, #RE: 2"},
        {"MergeEnclosedPolygon", &MainWindow::on_actionMergeEnclosedPolygon_triggered, plain,
         [&] { selectEntities(w->primeVis, {entity(0), entity(1), entity(2), entity(3)}); }, {}, "#EN: 4, #RE: 1"},
        {"Separete Relationship from Enclosing", &MainWindow::on_actionSepareteEnclosingRelationship_triggered,
         squareWith({{3, 0, 1}}), [&] { selectRelationships(w->primeVis, {relationship(2)}); }, {},
         "#EN: 4, #RE: 3"},
        {"deleteEnclosingRelationships", &MainWindow::on_actiondeleteEnclosingRelationships_triggered, plain,
         [&] { selectRelationships(w->primeVis, {relationship(2)}); }, {}, "#EN: 4, #RE: 1"},
        {"Remove monogons in prime", &MainWindow::removeMonogonsInPrimeVis, squareWith({{3}}), none, {},
         "#EN: 4, #RE: 3"},
        // The path's ends have one relationship each: monogons in the dual, whose going takes
        // the ends out of the prime data (their digons stay, as monogons).
        {"Remove monogons in dual", &MainWindow::removeMonogonsInDualVis, path, [&] { w->createDualERdata(); }, {},
         "#EN: 2, #RE: 3"},
    };
    // SetUp gives a new window, then install replaces its data with this case's set.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        install(c.data());
        c.before();
        // Taken before the command, so the check below proves that the command rewrote the label
        // rather than finding it already right.
        const QString shownBefore = w->erInfoLabel->text();
        for (const auto& a : c.answers)
            kova::test::prompt().answer(a);
        (w.get()->*c.slot)();
        // Every queued answer was consumed. A leftover answer would be given to a later question
        // in another case.
        EXPECT_TRUE(kova::test::prompt().script.empty()) << "every answer was asked for";
        EXPECT_NE(shownBefore.toStdString(), c.counts);
        EXPECT_EQ(w->erInfoLabel->text().toStdString(), c.counts);
        // Checks the text against the data's own counts, not only against the literal.
        EXPECT_EQ(w->erInfoLabel->text(),
                  QString("#EN: %1, #RE: %2").arg(prime().entityCount()).arg(prime().relationshipCount()));
    }
}

TEST_F(EditsTest, AddRelationshipPlacesNeighboursTheExpectedLengthApart)
{
    // The side of the placed polygon. The numbers below hold for length 1.
    w->expectedLength = 1.0;
    install(makeData({}));
    // The count question comes first and the label question second.
    kova::test::prompt().answer(4);
    kova::test::prompt().answer(QString("Q"));
    w->on_actionaddRelationship_triggered();
    ASSERT_EQ(prime().relationshipCount(), 1);
    ASSERT_EQ(prime().entityCount(), 4);
    EXPECT_EQ(relationship(0)->getLabel(), "Q");
    for (const Point3& p : positionsOf(prime()))
        EXPECT_NEAR(std::hypot(p.x, p.y), 0.70710678, 1e-6);
    // Consecutive entities are one expected length apart.
    EXPECT_NEAR(std::hypot(entity(0)->x - entity(1)->x, entity(0)->y - entity(1)->y), 1.0, 1e-9);
    EXPECT_EQ(w->erInfoLabel->text(), "#EN: 4, #RE: 1");

    // One entity sits at the origin.
    kova::test::prompt().answer(1);
    kova::test::prompt().answer(QString("M"));
    w->on_actionaddRelationship_triggered();
    ASSERT_EQ(prime().entityCount(), 5);
    EXPECT_EQ(entity(4)->x, 0.0);
    EXPECT_EQ(entity(4)->y, 0.0);
    EXPECT_EQ(relationship(1)->getCardinality(), 1);

    // The label question proposes "R" and the count; an empty or cancelled answer adds nothing.
    kova::test::prompt().asked.clear();
    kova::test::prompt().answer(3);
    // An empty label: the count was asked and the label answered, yet nothing is added.
    kova::test::prompt().answer(QString());
    w->on_actionaddRelationship_triggered();
    // No label answer is queued, so the label question is cancelled. That makes four questions in
    // all, two per call.
    kova::test::prompt().answer(3);
    w->on_actionaddRelationship_triggered();
    EXPECT_EQ(prime().entityCount(), 5);
    EXPECT_EQ(kova::test::prompt().asked.size(), 4u);

    // Random entities: zero adds nothing, yet the counts are refreshed; an empty label gives
    // the default labels.
    w->erInfoLabel->clear();
    kova::test::prompt().answer(0);
    kova::test::prompt().answer(QString());
    w->on_actionaddRandomEntities_triggered();
    EXPECT_EQ(prime().entityCount(), 5);
    // Two relationships are still present from the two earlier additions.
    EXPECT_EQ(w->erInfoLabel->text(), "#EN: 5, #RE: 2");
    kova::test::prompt().answer(2);
    kova::test::prompt().answer(QString());
    w->on_actionaddRandomEntities_triggered();
    ASSERT_EQ(prime().entityCount(), 7);
    // The seventh entity has index 6, and its default label is "A" followed by that index.
    EXPECT_EQ(entity(6)->getLabel(), "A6");
}

TEST_F(EditsTest, RemoveByCardinalityAsksOneToHundredFromTwo)
{
    RecordingPrompt ask;
    PromptScope scope(&ask);
    const std::string before = describe(prime());
    // With nothing queued, the recording prompt passes on a cancel.
    w->on_actionRemove_PolygonsOfCard_triggered(); // unanswered: Cancel
    ASSERT_EQ(ask.ints.size(), 1u);
    const RecordingPrompt::IntQuestion& q = ask.ints[0];
    EXPECT_EQ(q.title, "Delete Polys");
    EXPECT_EQ(q.label, "Cardinality of:");
    // The question proposes 2 and allows 1 to 100 in steps of 1.
    EXPECT_EQ(q.value, 2);
    EXPECT_EQ(q.min, 1);
    EXPECT_EQ(q.max, 100);
    EXPECT_EQ(q.step, 1);
    EXPECT_EQ(describe(prime()), before);

    // The digon is selected; it goes, and with it its place in the selection.
    selectRelationships(w->primeVis, {relationship(1), relationship(0)});
    ask.answer(2);
    w->on_actionRemove_PolygonsOfCard_triggered();
    EXPECT_EQ(prime().relationshipCount(), 2);
    for (const Relationship* r : prime().relationshipList)
        EXPECT_NE(r->getCardinality(), 2);
    ASSERT_EQ(w->primeVis->selectedRelationshipList.size(), 1u);
    // The one entry left is the triangle, cardinality 3.
    EXPECT_EQ(w->primeVis->selectedRelationshipList[0]->getCardinality(), 3);
    EXPECT_EQ(w->erInfoLabel->text(), "#EN: 4, #RE: 2");
}

TEST_F(EditsTest, DeletingLeavesNoStaleSelectionBehind)
{
    // Entity 0 goes with the triangle and the quad; the digon, selected as well, goes in the
    // second half. Entity 3 is held fixed and takes entity 0's index.
    prime().fixedVariables = {6, 7};
    // The entity is flagged as not optimizable, to check later that the flag is reset when the
    // fixed list is released.
    entity(3)->optimizable = false;
    selectEntities(w->primeVis, {entity(0)});
    // Entity 0 belongs to the triangle and the quad, so deleting it takes both; the digon goes
    // because it is selected too. The result is 0 relationships.
    selectRelationships(w->primeVis, {relationship(1), relationship(2), relationship(0)});
    pickInside(w->primeVis, {entity(0)});
    g_consoleDock->clear();
    // The Delete key path, which handles entity, relationship and pick selections together.
    QTest::keyClick(w.get(), Qt::Key_Delete);
    EXPECT_EQ(prime().entityCount(), 3);
    EXPECT_EQ(prime().relationshipCount(), 0);
    EXPECT_TRUE(w->primeVis->selectedEntityList.empty());
    EXPECT_TRUE(w->primeVis->selectedRelationshipList.empty());
    EXPECT_TRUE(w->primeVis->subSelectedEntityList.empty());
    // The fixed entity changed its index: the list is let go, with a line, not left naming
    // another entity.
    EXPECT_TRUE(prime().fixedVariables.empty());
    // After the delete, index 0 holds what was entity 3. Releasing the fixed list makes it
    // optimizable again.
    EXPECT_TRUE(entity(0)->optimizable);
    EXPECT_NE(g_consoleDock->toPlainText().indexOf("fixed verts are released"), -1);
    EXPECT_NE(g_consoleDock->toPlainText().indexOf("Relationship and Entities are deleted"), -1);

    // Selected again after a partial delete: the commands that walk the selection find only
    // live elements (the sanitizers watch every access).
    SetUp();
    // Entities 3 and 0 are listed out of order, and relationships are selected too. Deleting the
    // entities must also clear the relationship selection, whose elements go with them.
    selectEntities(w->primeVis, {entity(3), entity(0)});
    selectRelationships(w->primeVis, {relationship(2), relationship(0)});
    w->on_actionDeleteEntities_triggered();
    EXPECT_TRUE(w->primeVis->selectedEntityList.empty());
    EXPECT_TRUE(w->primeVis->selectedRelationshipList.empty());
    // Two entities remain, and index 0 is now what was entity 1.
    selectEntities(w->primeVis, {entity(0)});
    // Walks the new selection once before the key presses.
    w->primeVis->Highlight_selectedElementsOnce();
    g_consoleDock->clear();
    // The first press deletes the selected entity, leaving 1. The second finds an empty selection.
    QTest::keyClick(w.get(), Qt::Key_Delete);
    QTest::keyClick(w.get(), Qt::Key_Delete);
    EXPECT_EQ(prime().entityCount(), 1);
    // The second press found nothing to delete and claims nothing.
    EXPECT_EQ(g_consoleDock->toPlainText().count("Relationship and Entities are deleted"), 1);

    // Refused in the dual view: the key says nothing was deleted.
    w->focusedVis = w->dualVis;
    g_consoleDock->clear();
    QTest::keyClick(w.get(), Qt::Key_Delete);
    // The key refuses with the same two lines as the toolbar command.
    EXPECT_EQ(consoleLines(), (std::vector<std::string>{"[ERROR!]cannot modify data in the dual vis",
                                                         "Cannot modify data in the dual vis"}));
}

TEST_F(EditsTest, DeleteEnclosingSkipsASelectedRelationshipDeletedByAnEarlierStep)
{
    // The quad encloses the triangle and the digon; the triangle is selected after it.
    selectRelationships(w->primeVis, {relationship(2), relationship(0)});
    Relationship* quad = relationship(2);
    w->on_actiondeleteEnclosingRelationships_triggered();
    ASSERT_EQ(prime().relationshipCount(), 1);
    // The quad survives and moves to index 0, as the only relationship left.
    EXPECT_EQ(relationship(0), quad);
    EXPECT_EQ(w->primeVis->selectedRelationshipList, std::vector<Relationship*>{quad});
    EXPECT_EQ(w->erInfoLabel->text(), "#EN: 4, #RE: 1");
}

TEST_F(EditsTest, MergeTakesTheTypedRelationshipsEntitiesAndTheSelection)
{
    // A triangle 0 1 2 and digons 2 3 and 3 4.
    install(makeData({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}}, {{0, 1, 2}, {2, 3}, {3, 4}}));
    // The information dock is found by its object name, and its text field names relationships to
    // merge.
    DockSelectElement* info = w->findChild<DockSelectElement*>("dockWidgetContents_Information");
    ASSERT_NE(info, nullptr);
    // Relationship 1's entities: 2 is selected already and is toggled off, 3 is toggled on.
    selectEntities(w->primeVis, {entity(2)});
    selectRelationships(w->primeVis, {relationship(0), relationship(1)});
    // Indices separated by spaces and padded with spaces. 1 toggles entities 2 and 3 of
    // relationship 1. The selected list ends up holding only entity 3, so 9 adds nothing.
    info->ui->lineEdit_SelectInput->setText("  1  9 ");

    // Cancelled at the label: the toggling stays, nothing is merged.
    w->on_actionMergeElements_triggered();
    EXPECT_EQ(w->primeVis->selectedEntityList, std::vector<Entity*>{entity(3)});
    EXPECT_FALSE(entity(2)->isSelected());
    EXPECT_EQ(prime().relationshipCount(), 3);
    // Only the label question, titled "Input", was put.
    EXPECT_EQ(kova::test::prompt().asked, std::vector<QString>{"Input"});

    // Cleared so this run toggles nothing and merges what is already selected.
    info->ui->lineEdit_SelectInput->clear();
    kova::test::prompt().answer(QString("M"));
    w->on_actionMergeElements_triggered();
    ASSERT_EQ(prime().relationshipCount(), 2);
    Relationship* merged = prime().findRelationshipByLabel("M");
    ASSERT_NE(merged, nullptr);
    // Triangle 0 1 2 and digon 2 3 together hold four distinct entities.
    EXPECT_EQ(merged->getCardinality(), 4);
    EXPECT_TRUE(w->primeVis->selectedEntityList.empty());
    EXPECT_TRUE(w->primeVis->selectedRelationshipList.empty());
    EXPECT_FALSE(entity(3)->isSelected());

    // Nothing selected to merge: the data set refuses and the command says so.
    kova::test::prompt().answer(QString("N"));
    g_consoleDock->clear();
    w->on_actionMergeElements_triggered();
    EXPECT_NE(g_consoleDock->toPlainText().indexOf("Merging fails"), -1);
    EXPECT_EQ(prime().relationshipCount(), 2);
}

// Merge Enclosed around a lone monogon leaves no monogon beside the merged one, so every
// monogon turns: the one beside the digon, left at 1.0 by a run, points away from the digon
// again and its loop is drawn there.
TEST_F(EditsTest, MergeEnclosedAroundALoneMonogonTurnsEveryMonogon)
{
    // Monogon P0 on entity 0, monogon P1 on entity 1, and a digon from entity 1 to entity 2.
    install(makeData({{0, 0, 0}, {3, 0, 0}, {4, 1, 0}}, {{0}, {1}, {1, 2}}));
    // A rotation that a run could have left, so the test sees whether the command turns this
    // monogon too.
    relationship(1)->monogonRotation = 1.0f;
    selectEntities(w->primeVis, {entity(0)});

    w->on_actionMergeEnclosedPolygon_triggered();
    ASSERT_EQ(prime().relationshipCount(), 3);
    // Found by label, since its index may change when the enclosed merge rebuilds the list.
    Relationship* beside = prime().findRelationshipByLabel("P1");
    ASSERT_NE(beside, nullptr);
    // The digon runs from (3,0) to (4,1), at angle pi/4. The opposite direction is pi/4 - pi =
    // -3pi/4.
    EXPECT_NEAR(beside->monogonRotation, -3.0 * M_PI / 4.0, 1e-6);
    // Rebuilds the geometry, so the observer reflects the new rotation.
    prime().refreshRelationships();
    const Point3 centre = beside->getObserver();
    // The loop's centre lies on the side facing away from the digon, as seen from entity 1.
    EXPECT_NEAR(std::atan2(centre.y - entity(1)->y, centre.x - entity(1)->x), -3.0 * M_PI / 4.0, 1e-5);
}

TEST_F(EditsTest, DivideSeparateAndMoveOneSelectedRelationship)
{
    // Divide the quad at entity 0: a relationship over {0} and one over the rest.
    selectRelationships(w->primeVis, {relationship(2)});
    pickInside(w->primeVis, {entity(0)});
    w->on_actionDivideRelationship_triggered();
    // The quad becomes two relationships, so the count goes from 3 to 4. Both selections and the
    // pick flag are cleared afterwards.
    EXPECT_EQ(prime().relationshipCount(), 4);
    EXPECT_TRUE(w->primeVis->selectedRelationshipList.empty());
    EXPECT_TRUE(w->primeVis->subSelectedEntityList.empty());
    EXPECT_FALSE(entity(0)->isSubSelected());

    // Rotate the triangle by 90 degrees about its centre: the centre stays.
    SetUp();
    // The angle is read from the control dock's spin box, in degrees.
    w->dockControl->ui->doubleSpinBox_rotateAngle->setValue(90);
    selectRelationships(w->primeVis, {relationship(0)});
    const Point3 c = relationship(0)->getCenter();
    const Point3 p = entity(0)->getLoc();
    w->rotateSelectedPolygons();
    EXPECT_NEAR(relationship(0)->getCenter().x, c.x, 1e-9);
    // A 90-degree turn about c maps the offset (dx, dy) to (-dy, dx), which gives these
    // coordinates for entity 0.
    EXPECT_NEAR(entity(0)->x, c.x - (p.y - c.y), 1e-9);
    EXPECT_NEAR(entity(0)->y, c.y + (p.x - c.x), 1e-9);

    // Reflect it in the line through entities 0 and 2: entity 1 lands on (0, 1).
    SetUp();
    selectRelationships(w->primeVis, {relationship(0)});
    // The two picks fix the mirror line, here the diagonal through (0,0) and (1,1). Reflecting
    // (1,0) across it gives (0,1).
    pickInside(w->primeVis, {entity(0), entity(2)});
    w->flipSelectedPolygonAroundTwoVertices();
    EXPECT_NEAR(entity(1)->x, 0.0, 1e-9);
    EXPECT_NEAR(entity(1)->y, 1.0, 1e-9);

    // Bring the triangle to the front: it is drawn last and indices follow.
    SetUp();
    Relationship* triangle = relationship(0);
    selectRelationships(w->primeVis, {triangle});
    w->on_actionBringReToFront_triggered();
    // The front is the end of the list, drawn last. With three relationships the triangle's index
    // becomes 2.
    EXPECT_EQ(prime().relationshipList.back(), triangle);
    EXPECT_EQ(triangle->getIndex(), 2);
}

TEST_F(EditsTest, ConversionsAndRemovalsAskFirstAndReport)
{
    // A confirmation answered Cancel changes nothing.
    const std::string before = describe(prime());
    // Nothing is queued, so each warning confirmation is cancelled.
    w->on_actionConvert_to_Linear_triggered();
    w->on_actionRemove_Multiple_Diagon_triggered();
    w->on_actionClear_all_data_triggered();
    EXPECT_EQ(describe(prime()), before);
    // Each of the three asked exactly one question, titled "Warning!".
    EXPECT_EQ(kova::test::prompt().asked, std::vector<QString>(3, "Warning!"));

    // Cliques of the selected entities only when the user says so, else of all.
    install(makeData({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {5, 5, 0}, {6, 5, 0}, {6, 6, 0}},
                     {{0, 1}, {1, 2}, {0, 2}, {3, 4}, {4, 5}, {3, 5}}));
    selectEntities(w->primeVis, {entity(0), entity(1), entity(2)});
    // Yes means only the cliques of the selection: the first triangle, so 6 becomes 7.
    kova::test::prompt().answer(true);
    w->on_actionCreate_Relationships_From_Cliques_triggered();
    EXPECT_EQ(prime().relationshipCount(), 7);
    // No means the cliques of all entities: two more, 7 becomes 9.
    kova::test::prompt().answer(false);
    w->on_actionCreate_Relationships_From_Cliques_triggered();
    EXPECT_EQ(prime().relationshipCount(), 9);
    EXPECT_NE(g_consoleDock->toPlainText().indexOf("start to find cliques"), -1);

    // Removing the digons inside the triangles: counted, selections pruned.
    selectRelationships(w->primeVis, {relationship(0), relationship(8)});
    kova::test::prompt().answer(true);
    g_consoleDock->clear();
    w->on_actionRemoveBinaryRelationshipsOfKova_triggered();
    // Each of the six digons lies inside a found triangle, so 9 - 6 = 3 relationships remain.
    EXPECT_NE(g_consoleDock->toPlainText().indexOf("Removed 6 binary relationships"), -1);
    EXPECT_EQ(prime().relationshipCount(), 3);
    // The digon at index 0 leaves the selection and the entry for index 8 stays.
    EXPECT_EQ(w->primeVis->selectedRelationshipList.size(), 1u);

    // Clear all: both sets replaced and empty, the selections gone.
    kova::test::prompt().answer(true);
    w->on_actionClear_all_data_triggered();
    EXPECT_EQ(w->primeERdata->entityCount(), 0);
    EXPECT_EQ(w->dualERdata->entityCount(), 0);
    // Each view must point at the new set and not at the one that was replaced.
    EXPECT_EQ(w->primeVis->erData, w->primeERdata);
    EXPECT_EQ(w->dualVis->erData, w->dualERdata);
    EXPECT_TRUE(w->primeVis->selectedEntityList.empty());
    EXPECT_TRUE(w->primeVis->selectedRelationshipList.empty());
    EXPECT_EQ(w->erInfoLabel->text(), "#EN: 0, #RE: 0");
}
