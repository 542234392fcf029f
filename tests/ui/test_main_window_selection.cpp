// Selection and search commands: the input line, the interaction modes, the pulse, searches,
// merges, the subgraph diameter and the sorts.

#include "DataFixtures.h"
#include "ElementByElementPanel.h"
#include "TestSupport.h"
#include "WindowSystem.h"

#include "elements/Entity.h"
#include "elements/Relationship.h"
#include "erdata/ERData.h"
#include "ui/DockSelectElement.h"
#include "ui/DockTextEdit.h"
#include "ui/MainWindow.h"
#include "ui/SelectionInput.h"
#include "ui_DockSelectElement.h"
#include "ui_mainwindow.h"
#include "vis/OGLWidget.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QEvent>
#include <QScrollBar>
#include <QTextEdit>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <functional>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using kova::test::log;
using kova::test::makeData;
using kova::test::writtenElementByElement;

namespace {

int linesStartingWith(const std::string& prefix)
{
    int n = 0;
    for (const auto& line : log().lines)
        n += line.text.rfind(prefix, 0) == 0;
    return n;
}

int linesWith(const std::string& fragment)
{
    int n = 0;
    for (const auto& line : log().lines)
        n += line.text.find(fragment) != std::string::npos;
    return n;
}

struct IndexCase
{
    const char* input;
    std::vector<int> indices;
    std::vector<const char*> rejected;
};

TEST(SelectionInput, IndicesSkipWhatIsNoIndexWithOneLineEach)
{
    const IndexCase cases[] = {
        {"3  7 x -2", {3, 7}, {"x", "-2"}},
        {"\t1\t\t2 \n", {1, 2}, {}},
        {"2 2", {2, 2}, {}},
        {"", {}, {}},
        {"   ", {}, {}},
        {"0 12a 99999999999 +4", {0, 4}, {"12a", "99999999999"}},
    };
    for (const IndexCase& c : cases) {
        log().clear();
        EXPECT_EQ(parseIndexList(QString::fromUtf8(c.input)), c.indices) << c.input;
        EXPECT_EQ(linesStartingWith("index: "), int(c.indices.size())) << c.input;
        EXPECT_EQ(linesWith("not an index"), int(c.rejected.size())) << log().dump();
        for (const char* part : c.rejected)
            EXPECT_TRUE(log().contains(std::string("not an index: ") + part)) << log().dump();
    }
}

TEST(SelectionInput, LabelsKeepRepeatsAndOrder)
{
    EXPECT_EQ(parseLabelList(" A1\tA1  P%s "), (std::vector<std::string>{"A1", "A1", "P%s"}));
    EXPECT_EQ(linesWith("label:"), 3);
    EXPECT_TRUE(log().contains("label:P%s"));
    EXPECT_TRUE(parseLabelList("").empty());
}

std::vector<std::string> consoleLines()
{
    std::vector<std::string> out;
    if (g_consoleDock)
        for (const QString& line : g_consoleDock->toPlainText().split('\n', Qt::SkipEmptyParts))
            out.push_back(line.toStdString());
    return out;
}

bool consoleHas(const std::string& text)
{
    for (const std::string& line : consoleLines())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

class SelectionCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<MainWindow>();
        // Open, as it is whenever its buttons are pressed.
        window->ui->dockWidget_Information->show();
    }
    void TearDown() override { window.reset(); }
    ERData* install(std::unique_ptr<ERData> data)
    {
        ERData* d = data.release();
        for (Entity* e : d->entityList)
            e->size = 0.05;
        d->refreshRelationships();
        window->set_ERdata(d, window->primeVis, true);
        return d;
    }
    void input(const char* text, bool indices)
    {
        Ui::DockSelectElement* form = window->ui->dockWidgetContents_Information->ui;
        form->lineEdit_SelectInput->setText(QString::fromUtf8(text));
        (indices ? form->radioButton_indices : form->radioButton_Lables)->setChecked(true);
    }
    std::unique_ptr<MainWindow> window;
};

TEST_F(SelectionCommands, SelectFromTheInputLineTogglesEachNamedElement)
{
    ERData* data = install(makeData({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1}, {1, 2}}));
    OGLWidget* view = window->primeVis;
    input("0 1 1 7 x", true);
    window->select_entities_fromInput();
    EXPECT_EQ(view->selectedEntityList, (std::vector<Entity*>{data->entityList[0]}));
    EXPECT_FALSE(data->entityList[1]->isSelected()) << "named twice: as it was";
    EXPECT_TRUE(consoleHas("out of range entity index"));
    EXPECT_TRUE(consoleHas("not an index: x"));
    EXPECT_NE(window->ui->dockWidgetContents_Information->ui->textEdit->toPlainText().indexOf("Entity: 0"), -1);

    input("P1 P1 P0 nothing", false);
    window->select_relationships_fromInput();
    EXPECT_EQ(view->selectedRelationshipList, (std::vector<Relationship*>{data->relationshipList[0]}));

    // "x" alone selects nothing; relationship 0 stays as it was.
    input("x", true);
    window->select_relationships_fromInput();
    EXPECT_EQ(view->selectedRelationshipList, (std::vector<Relationship*>{data->relationshipList[0]}));
}

// Select En and Select Re write the panel once, after their last toggle; it ends as writing
// the selection element by element leaves it: same lines, order, rules, formats, top in view.
TEST_F(SelectionCommands, ThePanelShowsWhatWritingElementByElementLeaves)
{
    ERData* data = install(makeData({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 2, 0}},
                                    {{0}, {0, 1}, {1, 2, 3}, {0, 2}, {3}, {3, 4}}));
    data->entityList[1]->label = "<b>A1</b> 50%s";
    data->entityList[2]->attributes = {"year 2001", "x&amp;y"};
    data->relationshipList[2]->label = "P<2>";
    OGLWidget* view = window->primeVis;
    QTextEdit* shown = window->ui->dockWidgetContents_Information->ui->textEdit;
    shown->resize(200, 120);
    // As a person leaves it: a relationship deleted, an entity dragged.
    view->toggleRelationshipSelection(data->relationshipList[5]);
    window->on_actionDeleteRelationships_triggered();
    data->entityList[3]->setLocXY(1.5, 1.25, true, true);

    struct Step
    {
        const char* input;
        bool indices, entities;
        std::vector<int> selectedEntities, selectedRelationships;
    };
    const Step steps[] = {
        {"2 0 3", true, true, {2, 0, 3}, {}},
        {"3 1 0 2 4", true, false, {2, 0, 3}, {3, 1, 0, 2, 4}},
        // Named again: unselected.
        {"P1 P0 P1", false, false, {2, 0, 3}, {3, 2, 4, 1}},
        {"0 A1", true, true, {2, 3}, {3, 2, 4, 1}},
        // Entity 4 has no relationship left.
        {"A0 A4 A2", false, true, {3, 0, 4}, {3, 2, 4, 1}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.input);
        input(step.input, step.indices);
        if (step.entities)
            window->select_entities_fromInput();
        else
            window->select_relationships_fromInput();
        std::vector<Entity*> entities;
        for (int i : step.selectedEntities)
            entities.push_back(data->entityList[size_t(i)]);
        std::vector<Relationship*> relationships;
        for (int i : step.selectedRelationships)
            relationships.push_back(data->relationshipList[size_t(i)]);
        EXPECT_EQ(view->selectedEntityList, entities);
        EXPECT_EQ(view->selectedRelationshipList, relationships);
        int flagged = 0;
        for (const Entity* e : data->entityList)
            flagged += e->isSelected();
        for (const Relationship* r : data->relationshipList)
            flagged += r->isSelected();
        EXPECT_EQ(flagged, int(entities.size() + relationships.size()));

        const auto reference = writtenElementByElement(view);
        EXPECT_EQ(shown->toHtml().toStdString(), reference->ui->textEdit->toHtml().toStdString());
        EXPECT_EQ(shown->toPlainText().toStdString(), reference->ui->textEdit->toPlainText().toStdString());
        EXPECT_EQ(shown->document()->blockCount(), reference->ui->textEdit->document()->blockCount());
        EXPECT_TRUE(shown->textCursor().atStart());
        EXPECT_EQ(shown->verticalScrollBar()->value(), 0);
    }
}

TEST_F(SelectionCommands, InteractionModes)
{
    OGLWidget* view = window->primeVis;
    Ui::MainWindow* ui = window->ui;
    view->lassoPoints.push_back({1, 1, 0});
    view->dragState = 1;

    struct ModeCase
    {
        QAction* action;
        int mouseAction;
        int selectionMode;
    };
    const ModeCase cases[] = {
        {ui->actionSelectRelationship, ACTION_SELECT, SELECT_RELATIONSHIP},
        {ui->actionSelectEntities, ACTION_SELECT, SELECT_LASSO},
        {ui->actionSelectEntity, ACTION_SELECT, SELECT_ENTITY},
        {ui->actionMoveSelect, ACTION_MOVE, SELECT_ENTITY},
        {ui->actionaddEntity, ACTION_ADD_ENTITY, SELECT_ENTITY},
    };
    for (const ModeCase& c : cases) {
        ASSERT_TRUE(c.action->isEnabled()) << c.action->objectName().toStdString();
        c.action->trigger();
        EXPECT_EQ(view->mouseAction, c.mouseAction) << c.action->objectName().toStdString();
        EXPECT_EQ(view->selectionMode, c.selectionMode) << c.action->objectName().toStdString();
        EXPECT_EQ(view->dragState, 0);
        EXPECT_TRUE(view->lassoPoints.empty());
    }
    EXPECT_EQ(view->cursor().shape(), Qt::CrossCursor);

    // Unchecked branches: "MoveSelect" keeps the selection mode.
    window->on_actionSelectRelationship_triggered(true);
    window->on_actionMoveSelect_triggered(true);
    EXPECT_EQ(view->cursor().shape(), Qt::SizeAllCursor);
    window->on_actionMoveSelect_triggered(false);
    EXPECT_EQ(view->mouseAction, ACTION_NONE);
    EXPECT_EQ(view->selectionMode, SELECT_RELATIONSHIP);
    EXPECT_EQ(view->cursor().shape(), Qt::CrossCursor);
    window->on_actionSelectRelationship_triggered(false);
    EXPECT_EQ(view->selectionMode, SELECT_NONE);

    // "addEntity" with the dual view focused changes nothing.
    window->focusedVis = window->dualVis;
    const int primeAction = view->mouseAction;
    const int dualAction = window->dualVis->mouseAction;
    window->on_actionaddEntity_triggered(true);
    EXPECT_TRUE(consoleHas("cannot change data in the dual view"));
    EXPECT_EQ(view->mouseAction, primeAction);
    EXPECT_EQ(window->dualVis->mouseAction, dualAction);
}

// The other view mirrors the current selection only: what was selected before goes.
TEST_F(SelectionCommands, TheOtherViewMirrorsOnlyTheCurrentSelection)
{
    ERData* data = install(makeData({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1}, {1, 2}}));
    window->show();
    window->createDualERdata(); // shows the dual view
    ASSERT_TRUE(window->dualVis->isVisible());
    g_autoSelectElementsInOtherVis = true;
    OGLWidget* prime = window->primeVis;
    OGLWidget* dual = window->dualVis;
    const struct
    {
        std::vector<int> entities, relationships;
    } steps[] = {{{0}, {}}, {{1}, {}}, {{}, {1}}, {{2}, {0}}};
    for (const auto& step : steps) {
        prime->clearSelectedEntities();
        prime->clearSelectedRelationships();
        for (int i : step.entities)
            prime->toggleEntitySelection(data->entityList[size_t(i)]);
        for (int i : step.relationships)
            prime->toggleRelationshipSelection(data->relationshipList[size_t(i)]);
        emit prime->selectedElementsChanged(PRIME_VIS);
        std::vector<Relationship*> relationships;
        for (int i : step.entities)
            relationships.push_back(data->entityList[size_t(i)]->getDualElement());
        std::vector<Entity*> entities;
        for (int i : step.relationships)
            entities.push_back(data->relationshipList[size_t(i)]->getDualElement());
        EXPECT_EQ(dual->selectedRelationshipList, relationships);
        EXPECT_EQ(dual->selectedEntityList, entities);
        int flagged = 0;
        for (const Relationship* r : window->dualERdata->relationshipList)
            flagged += r->isSelected();
        for (const Entity* e : window->dualERdata->entityList)
            flagged += e->isSelected();
        EXPECT_EQ(flagged, int(relationships.size() + entities.size()));
    }
}

// Calls `seen` when a view is about to draw a frame (the window's compositions that only show
// the view's last frame again are not its frames).
struct PaintWatch : QObject
{
    std::function<void()> seen;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && seen)
            seen();
        return false;
    }
};

// The pulse on a shown window whose frames cost what the test says: the window's clock runs
// only while a view builds a frame, `cost` milliseconds each (no test waits for it).
class PulseFrames : public SelectionCommands
{
protected:
    void SetUp() override
    {
        SelectionCommands::SetUp();
        data = install(makeData({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 2, 3}}));
        window->show();
        // A view repaints only once its window is on screen, which a loaded machine may take a while to do.
        ASSERT_TRUE(kova::test::waitExposed(window.get()));
        view = window->primeVis;
        window->frameClock = [this] { return offset + cost * view->builtFrames; };
        QCoreApplication::processEvents();
        view->installEventFilter(&paints);
        paints.seen = [this] {
            ++frames;
            largest = std::max(largest, view->highlightFactor);
        };
        for (const Entity* e : data->entityList)
            sizes.push_back(e->size);
        positions = kova::test::positionsOf(*data);
    }
    // The four pulses as their timers start them, one second apart, or as soon as the one
    // before has ended.
    void fourPulses()
    {
        const double begin = window->frameClock();
        for (int k = 0; k < 4; ++k) {
            offset += std::max(0.0, begin + 1000.0 * k - window->frameClock());
            window->Highlight_selectedElementsOnce();
        }
    }
    // Frames cost `ms` from now on, the window's last timed frame too.
    void frameCost(double ms)
    {
        cost = ms;
        window->viewFrameMs = ms;
        window->viewFrameCount = window->primeVis->builtFrames + window->dualVis->builtFrames;
    }
    // Runs `act` once, when a pulse asks for the time with the elements grown.
    void onceGrown(std::function<void()> act)
    {
        window->frameClock = [this, act, done = false]() mutable {
            if (!done && view->highlightFactor != 1.0) {
                done = true;
                act();
            }
            return offset + cost * view->builtFrames;
        };
    }
    void expectAtRest()
    {
        for (const OGLWidget* v : {window->primeVis, window->dualVis}) {
            EXPECT_EQ(v->highlightFactor, 1.0);
            EXPECT_EQ(v->shownHighlightFactor, 1.0) << "the picture is back at rest";
        }
        for (size_t i = 0; i < data->entityList.size(); ++i) {
            EXPECT_EQ(data->entityList[i]->x, positions[i].x);
            EXPECT_EQ(data->entityList[i]->y, positions[i].y);
            EXPECT_EQ(data->entityList[i]->size, sizes[i]);
        }
    }
    ERData* data = nullptr;
    OGLWidget* view = nullptr;
    double cost = 0.0, offset = 0.0, largest = 1.0;
    int frames = 0;
    PaintWatch paints;
    std::vector<double> sizes;
    std::vector<Point3> positions;
};

TEST_F(PulseFrames, FourPulsesKeepToTheirFourSecondsWhateverAFrameCosts)
{
    view->toggleRelationships(data->relationshipList);
    view->toggleEntitySelection(data->entityList[1]);
    struct Case
    {
        const char* name;
        double cost;
        double windowPass; // what the window's last pass that built a frame took
        bool drawnSince;   // a view has built a frame since, outside the window's passes
        int frames;
    };
    const Case cases[] = {
        {"a graphics card: every step of every pulse, as ever", 5.0, 5.0, false, 40},
        {"five grown steps of each pulse and the one back at rest", 150.0, 150.0, false, 24},
        {"no frame fits: the pulses run unseen", 3000.0, 3000.0, false, 0},
        {"nothing timed yet: the first frame tells, the next is back at rest", 3000.0, 0.0, false, 2},
        {"the window timed other data; the view, resized, drew this at its own cost", 3000.0, 5.0, true, 0},
        {"and the other way round", 5.0, 3000.0, true, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cost = c.cost;
        window->viewFrameMs = c.windowPass;
        window->viewFrameCount = window->primeVis->builtFrames + window->dualVis->builtFrames;
        if (c.drawnSince) {
            // A view resized draws at once, without the window.
            const int built = view->builtFrames;
            view->resize(view->width(), view->height() - 1);
            ASSERT_EQ(view->builtFrames, built + 1);
        }
        frames = 0;
        const double begin = window->frameClock();
        fourPulses();
        EXPECT_EQ(frames, c.frames);
        EXPECT_LE(window->frameClock() - begin, 4000.0 + 2.0 * c.cost) << "the highlight's time";
        expectAtRest();
    }
    // Nothing selected: still a frame for every step.
    view->resetSelections();
    frameCost(5.0);
    frames = 0;
    window->Highlight_selectedElementsOnce();
    EXPECT_EQ(frames, 10);
}

// Pulses whose timers fire between another's frames (HighLight pressed again, or a timer late
// behind slow frames) wait for it: the views never show more than one pulse's growth, and every
// pulse still runs. A pulse that waited keeps the time it was asked for: on cheap frames it is
// all drawn after the first; on costly ones its second is over when the first ends.
TEST_F(PulseFrames, APulseDueDuringAnotherWaitsForIt)
{
    view->toggleRelationships(data->relationshipList);
    const struct
    {
        double cost;
        int frames;
    } cases[] = {{5.0, 30}, {150.0, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cost);
        frameCost(c.cost);
        // Two timers fire at the next step, when the first pulse has grown the elements once.
        bool fired = false;
        onceGrown([&] {
            fired = true;
            for (int k = 0; k < 2; ++k)
                QTimer::singleShot(0, window.get(), SLOT(Highlight_selectedElementsOnce()));
        });
        frames = 0;
        largest = 1.0;
        window->Highlight_selectedElementsOnce();
        EXPECT_TRUE(fired);
        EXPECT_EQ(frames, c.frames);
        EXPECT_LE(largest, std::pow(1.25, 5) * (1.0 + 1e-12));
        EXPECT_TRUE(window->pulsesWaiting.empty());
        expectAtRest();
    }
}

// A frame that the pulse does not draw but other events do (a view changed in the middle of
// it) shows a grown picture: the pulse brings it back to rest.
TEST_F(PulseFrames, AGrownPictureDrawnByOtherEventsIsBroughtBackToRest)
{
    view->toggleRelationships(data->relationshipList);
    frameCost(3000.0);
    onceGrown([this] { view->update(); });
    window->Highlight_selectedElementsOnce();
    EXPECT_EQ(frames, 2);
    expectAtRest();
}

TEST_F(SelectionCommands, SearchesMergesDiameterAndSorts)
{
    // Two quadrilaterals sharing three entities: found, then merged into one.
    ERData* data = install(makeData({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 1, 0}},
                                    {{0, 1, 2, 3}, {1, 2, 4, 3}}));
    OGLWidget* view = window->primeVis;
    window->FindNextTwoResSharingMoreThanTwoEns();
    EXPECT_TRUE(consoleHas("toMergeSize:2"));
    EXPECT_TRUE(consoleHas("share:3"));
    EXPECT_EQ(view->selectedRelationshipList.size(), 2u);
    window->MergeNextTwoResSharingMoreThanTwoEns();
    EXPECT_EQ(data->relationshipCount(), 1);
    EXPECT_TRUE(window->mergeLoopRelationships.empty());
    EXPECT_TRUE(view->selectedRelationshipList.empty()) << "the merged relationships are gone";
    view->showSelectedElementInfo();
    window->MergeNextTwoResSharingMoreThanTwoEns();
    EXPECT_TRUE(consoleHas("no polys to merge"));

    // A triangle of digons shares no pair of entities: both searches find nothing, select
    // nothing and merge nothing.
    data = install(makeData({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1}, {1, 2}, {2, 0}}));
    view->resetSelections();
    g_consoleDock->clear();
    window->FindNextResWithUnavoidableLoop();
    window->FindNextResWithThreeEdgelyAdjacentNodes();
    window->MergeNextReAndFirstLoopRe();
    EXPECT_TRUE(consoleHas("no polys to merge"));
    EXPECT_TRUE(view->selectedRelationshipList.empty());
    EXPECT_EQ(data->relationshipCount(), 3);

    // Diameter: a path, then two components.
    data = install(makeData({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {9, 9, 0}}, {{0, 1}, {1, 2}, {2, 3}}));
    view->resetSelections();
    view->toggleEntities({data->entityList[0], data->entityList[1], data->entityList[2], data->entityList[3]});
    window->CalcDiameterOfSubgraph();
    EXPECT_TRUE(consoleHas("diameter is 3"));
    view->clearSelectedEntities();
    window->CalcDiameterOfSubgraph();
    EXPECT_TRUE(consoleHas("diameter is " + std::to_string(INT_MAX)));

    // Sorting with the same attribute twice is refused and changes nothing.
    const std::vector<Relationship*> order = data->relationshipList;
    window->primarySortAttribute = 2;
    window->secondarySortAttribute = 2;
    window->sortRelationships();
    EXPECT_TRUE(consoleHas("please do not use the same sorting types"));
    EXPECT_EQ(data->relationshipList, order);
    window->secondarySortAttribute = 1;
    window->sortRelationships();
    EXPECT_TRUE(consoleHas("relationships are sorted based on Cardinality and Area"));
}

} // namespace
