// Selection and search commands: the interaction modes of the tool bar, selecting from the
// information panel's input line, the highlight pulse, the searches and merges of
// relationships, the subgraph diameter and the sorts.

#include "ui/MainWindow.h"

#include "elements/Constants.h"
#include "elements/Entity.h"
#include "elements/Log.h"
#include "elements/Relationship.h"
#include "elements/Topology.h"
#include "erdata/ERData.h"
#include "ui/DockSelectElement.h"
#include "ui/SelectionInput.h"
#include "ui_DockSelectElement.h"
#include "ui_mainwindow.h"
#include "vis/OGLWidget.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <new>
#include <optional>

namespace {

Ui::DockSelectElement* panelForm(Ui::MainWindow* ui)
{
    return ui->dockWidgetContents_Information->ui;
}

bool validSortAttribute(int a)
{
    return a >= 0 && a < int(sizeof(sortAttributeNames) / sizeof(sortAttributeNames[0]));
}

// Prints what a search found ("Re:", "En:" lines after the prefix) and, with a view, toggles
// it in that view's selection.
void reportFound(const std::vector<Relationship*>& relationships, const std::vector<Entity*>& entities,
                 const char* prefix, OGLWidget* toggleIn)
{
    for (Relationship* r : relationships) {
        if (toggleIn)
            toggleIn->toggleRelationshipSelection(r);
        printMessage("%sRe:%d(%s)", prefix, r->index, r->label.c_str());
    }
    for (Entity* e : entities) {
        if (toggleIn)
            toggleIn->toggleEntitySelection(e);
        printMessage("%sEn:%d(%s)", prefix, e->index, e->label.c_str());
    }
}

// What the merge searches find: relationships, their entities and, for a loop, its length.
struct Found
{
    std::vector<Entity*> entities;
    std::vector<Relationship*> relationships;
    int loop = -1;
};

// The next relationship with three edge-adjacent members; nothing (said on the status line)
// when there is none.
std::optional<Found> nextThreeEdgeAdjacent(const ERData& data)
{
    Found f;
    if (!data.findNextRelationshipWithThreeEdgeAdjacentNodes(f.entities, f.relationships)) {
        printStatus("no polys to merge");
        return std::nullopt;
    }
    return f;
}

// The next relationship on an unavoidable loop, the same way.
std::optional<Found> nextUnavoidableLoop(const ERData& data)
{
    Found f;
    f.loop = data.findNextRelationshipWithUnavoidableLoop(f.entities, f.relationships);
    if (f.loop == -1) {
        printStatus("no polys to merge");
        return std::nullopt;
    }
    return f;
}

void printPolys(const std::vector<Relationship*>& relationships, OGLWidget* toggleIn)
{
    for (Relationship* r : relationships) {
        if (toggleIn)
            toggleIn->toggleRelationshipSelection(r);
        printMessage("Poly:%d(%s); card:%d", r->index, r->label.c_str(), r->getCardinality());
    }
}

} // namespace

// --- interaction modes ------------------------------------------------------------------------

void MainWindow::setSelectionModeOf(OGLWidget* view, bool checked, int mode)
{
    if (!view)
        return;
    if (checked) {
        view->mouseAction = ACTION_SELECT;
        view->selectionMode = mode;
    } else {
        view->selectionMode = SELECT_NONE;
    }
    view->setCursor(Qt::CrossCursor);
    selectionActionsFresh(view);
}

void MainWindow::on_actionSelectEntity_triggered(bool checked)
{
    setVisSelectEntity(focusedVis, checked);
}

void MainWindow::on_actionSelectRelationship_triggered(bool checked)
{
    setSelectionModeOf(focusedVis, checked, SELECT_RELATIONSHIP);
}

void MainWindow::on_actionSelectEntities_triggered(bool checked)
{
    setSelectionModeOf(focusedVis, checked, SELECT_LASSO);
}

void MainWindow::on_actionMoveSelect_triggered(bool checked)
{
    OGLWidget* view = focusedVis;
    if (!view)
        return;
    view->mouseAction = checked ? ACTION_MOVE : ACTION_NONE;
    view->setCursor(checked ? Qt::SizeAllCursor : Qt::CrossCursor);
    view->clearLasso();
    view->dragState = 0;
    primeVis->update();
    dualVis->update();
}

void MainWindow::on_actionaddEntity_triggered(bool checked)
{
    if (!focusedVis)
        return;
    if (focusedVis != primeVis) {
        printError("cannot change data in the dual view");
        return;
    }
    primeVis->mouseAction = checked ? ACTION_ADD_ENTITY : ACTION_NONE;
    primeVis->setCursor(Qt::CrossCursor);
    selectionActionsFresh(primeVis);
}

// --- the information panel and selecting from it -----------------------------------------------

void MainWindow::showSelectionInfo() noexcept
{
    // A closed panel is written when it is opened again (the window connects that): commands
    // on dense data do not pay for text nobody sees.
    if (!ui || ui->dockWidget_Information->isHidden())
        return;
    OGLWidget* view = focusedVis;
    if (!view) {
        ui->dockWidgetContents_Information->showInfo(InfoText{});
        return;
    }
    // The text walks every selected element: none the command deleted may be left. Neither
    // step fails: without memory the panel is emptied and says so.
    view->pruneSelections(view->erData);
    view->showSelectedElementInfo();
}

MainWindow::SelectionInfoScope::SelectionInfoScope(MainWindow& window) : window(window)
{
    ++window.selectionInfoScopes;
}

MainWindow::SelectionInfoScope::~SelectionInfoScope()
{
    if (--window.selectionInfoScopes == 0)
        window.showSelectionInfo();
}

std::vector<int> MainWindow::getIndexListFromLineEdit()
{
    return parseIndexList(panelForm(ui)->lineEdit_SelectInput->text());
}

std::vector<std::string> MainWindow::getLabelListFromLineEdit()
{
    return parseLabelList(panelForm(ui)->lineEdit_SelectInput->text());
}

void MainWindow::select_entities_fromInput()
{
    selectFromInput(true);
}

void MainWindow::select_relationships_fromInput()
{
    selectFromInput(false);
}

void MainWindow::selectFromInput(bool entities)
try {
    // Written once, after the last toggle (or where the toggling stopped): the panel ends as a
    // rewrite after each would leave it.
    const SelectionInfoScope info(*this);
    if (!hasFocusedVisData())
        return;
    OGLWidget* view = focusedVis;
    ERData* data = view->erData;
    view->pruneSelections(data);
    const auto toggle = [&](Entity* e, Relationship* r) {
        if (entities)
            view->toggleEntitySelection(e);
        else
            view->toggleRelationshipSelection(r);
    };
    if (panelForm(ui)->radioButton_indices->isChecked()) {
        for (int i : getIndexListFromLineEdit())
            toggle(entities ? data->entityAt(i) : nullptr, entities ? nullptr : data->relationshipAt(i));
    } else if (panelForm(ui)->radioButton_Lables->isChecked()) {
        for (const std::string& label : getLabelListFromLineEdit())
            toggle(entities ? data->findEntityByLabel(label) : nullptr,
                   entities ? nullptr : data->findRelationshipByLabel(label));
    }
    primeVis->update();
    dualVis->update();
} catch (const std::bad_alloc&) {
    // The elements toggled so far stay toggled; the panel shows them.
    printError("not enough memory to finish %s", entities ? "Select En" : "Select Re");
    primeVis->update();
    dualVis->update();
}

// --- highlight pulse ------------------------------------------------------------------------------

void MainWindow::Highlight_selectedElements()
{
    // Precise: a coarse timer (Qt's choice from two seconds on) may be 5% late, and the last
    // pulse would end after the highlight's four seconds.
    for (int ms : {0, 1000, 2000, 3000})
        QTimer::singleShot(ms, Qt::PreciseTimer, this, SLOT(Highlight_selectedElementsOnce()));
}

void MainWindow::Highlight_selectedElementsOnce()
{
    // A pulse whose timer fires in the events between another's frames waits for that one:
    // run inside it, its frames would add to the other's time, and every pulse waiting would
    // draw its own slow frames.
    pulsesWaiting.push_back(frameClock());
    if (pulseRunning)
        return;
    pulseRunning = true;
    while (!pulsesWaiting.empty()) {
        pulseFrames.start(pulsesWaiting.front());
        pulsesWaiting.pop_front();
        if (!runPulse())
            return;
    }
    pulseRunning = false;
}

bool MainWindow::runPulse()
{
    // Events run between the frames and may close the window.
    QPointer<MainWindow> self(this);
    int step = 0;
    for (double factor : {1.25, 0.8})
        for (int frame = 0; frame < 5; ++frame) {
            QCoreApplication::processEvents();
            if (!self)
                return false;
            primeVis->Highlight_selectedElementsOneFrame(factor);
            dualVis->Highlight_selectedElementsOneFrame(factor);
            ++step;
            bool draw = false;
            if (step < 10) {
                draw = pulseFrames.ask(step, frameClock(), lastViewFrameMs());
            } else {
                // Back at rest: drawn where a view still shows a step of the pulse (its own or
                // one that other events drew), and only there.
                for (const OGLWidget* view : {primeVis, dualVis})
                    draw = draw || (view->isVisible() && view->shownHighlightFactor != view->highlightFactor);
            }
            if (draw)
                paintViewsNow();
        }
    return true;
}

// --- searches and merges ------------------------------------------------------------------------

bool MainWindow::prepareSearch()
{
    if (!hasFocusedVisData())
        return false;
    focusedVis->pruneSelections(focusedVis->erData);
    return true;
}

bool MainWindow::prepareEdit(const char* command)
{
    return !refuseWhileRunning(command) && prepareSearch();
}

void MainWindow::afterMerge()
{
    // The merged relationships (and their duals) are gone: no view may keep them.
    for (OGLWidget* view : {primeVis, dualVis})
        view->pruneSelections(view->erData);
    if (ERData* data = focusedVis->erData)
        mergeLoopRelationships.erase(
            std::remove_if(mergeLoopRelationships.begin(), mergeLoopRelationships.end(),
                           [data](Relationship* r) {
                               return std::find(data->relationshipList.begin(), data->relationshipList.end(), r) ==
                                      data->relationshipList.end();
                           }),
            mergeLoopRelationships.end());
    updateERdataInfo(primeERdata);
    focusedVis->erData->refreshRelationships();
    primeVis->update();
    dualVis->update();
}

void MainWindow::mergeFirstTwo(const std::vector<Relationship*>& found)
{
    if (found.size() < 2)
        return;
    focusedVis->erData->mergeRelationships({}, {found[0], found[1]}, "", nullptr);
    mergeLoopRelationships.clear();
}

void MainWindow::FindNextResWithThreeEdgelyAdjacentNodes()
{
    const SelectionInfoScope info(*this);
    if (!prepareSearch())
        return;
    const std::optional<Found> f = nextThreeEdgeAdjacent(*focusedVis->erData);
    if (!f)
        return;
    reportFound(f->relationships, f->entities, "", focusedVis);
    primeVis->update();
    dualVis->update();
}

void MainWindow::FindNextResWithUnavoidableLoop()
{
    const SelectionInfoScope info(*this);
    if (!prepareSearch())
        return;
    const std::optional<Found> f = nextUnavoidableLoop(*focusedVis->erData);
    if (!f)
        return;
    printMessage("Loop:%d", f->loop);
    reportFound(f->relationships, f->entities, "Loop ", focusedVis);
    primeVis->update();
    dualVis->update();
}

void MainWindow::FindNextTwoResSharingMoreThanTwoEns()
{
    const SelectionInfoScope info(*this);
    if (!prepareSearch())
        return;
    mergeLoopRelationships = focusedVis->erData->findNextTwoRelationshipsSharingMoreThanTwoEntities();
    printMessage("toMergeSize:%d", int(mergeLoopRelationships.size()));
    printPolys(mergeLoopRelationships, focusedVis);
    if (mergeLoopRelationships.size() == 2)
        printMessage("share:%d", int(sharedEntities(mergeLoopRelationships[0], mergeLoopRelationships[1]).size()));
    focusedVis->erData->refreshRelationships();
    primeVis->update();
    dualVis->update();
}

void MainWindow::MergeNextResWithThreeEdgelyAdjacentNodes()
try {
    const SelectionInfoScope info(*this);
    if (!prepareEdit("Merge"))
        return;
    if (const std::optional<Found> f = nextThreeEdgeAdjacent(*focusedVis->erData)) {
        reportFound(f->relationships, f->entities, "", nullptr);
        mergeFirstTwo(f->relationships);
    }
    afterMerge();
} catch (const std::bad_alloc&) {
    // The pair found may be among what the merge deleted.
    mergeLoopRelationships.clear();
    editRanOutOfMemory("Merge");
}

void MainWindow::MergeNextReAndFirstLoopRe()
try {
    const SelectionInfoScope info(*this);
    if (!prepareEdit("Merge"))
        return;
    if (const std::optional<Found> f = nextUnavoidableLoop(*focusedVis->erData)) {
        reportFound(f->relationships, f->entities, "Loop ", nullptr);
        printMessage("Loop:%d", f->loop);
        if (f->relationships.size() >= 2) {
            const int shared = int(sharedEntities(f->relationships[0], f->relationships[1]).size());
            if (shared > 2)
                printError("should not share:%d", shared);
        }
        mergeFirstTwo(f->relationships);
    }
    afterMerge();
} catch (const std::bad_alloc&) {
    // The pair found may be among what the merge deleted.
    mergeLoopRelationships.clear();
    editRanOutOfMemory("Merge");
}

void MainWindow::MergeNextTwoResSharingMoreThanTwoEns()
try {
    const SelectionInfoScope info(*this);
    if (!prepareEdit("Merge"))
        return;
    mergeLoopRelationships = focusedVis->erData->findNextTwoRelationshipsSharingMoreThanTwoEntities();
    printPolys(mergeLoopRelationships, nullptr);
    if (mergeLoopRelationships.empty())
        printStatus("no polys to merge");
    if (mergeLoopRelationships.size() == 2) {
        printStatus("share:%d", int(sharedEntities(mergeLoopRelationships[0], mergeLoopRelationships[1]).size()));
        mergeFirstTwo(mergeLoopRelationships);
    }
    afterMerge();
} catch (const std::bad_alloc&) {
    // The pair found may be among what the merge deleted.
    mergeLoopRelationships.clear();
    editRanOutOfMemory("Merge");
}

// --- other selection commands ---------------------------------------------------------------------

void MainWindow::on_actionselectEnclosingRelationships_triggered()
{
    const SelectionInfoScope info(*this);
    OGLWidget* view = primeVis;
    if (!view->erData)
        return;
    view->pruneSelections(view->erData);
    if (view->selectedEntityList.empty()) {
        confirmWarning("please select nodes first");
        return;
    }
    for (Relationship* r : view->erData->relationshipsWithin(view->selectedEntityList))
        view->toggleRelationshipSelection(r);
    view->erData->refreshRelationships();
    primeVis->update();
    dualVis->update();
    view->clearSelectedEntities();
    view->clearLasso();
}

void MainWindow::on_pushButton_findEdgelyAdjacentRelationshipIncidentOneEntity_clicked()
{
    OGLWidget* view = primeVis;
    view->pruneSelections(view->erData);
    if (view->selectedRelationshipList.size() != 1) {
        printError("please select one relationship");
        return;
    }
    if (view->subSelectedEntityList.empty()) {
        printError("please use right click to select one entity");
        return;
    }
    Entity* e = view->subSelectedEntityList.front();
    for (Relationship* r : edgeAdjacentRelationships(view->selectedRelationshipList.front(), e))
        printMessage("edgely index of adjacent polygon of entity %d is %d", e->index, r->index);
}

void MainWindow::CalcDiameterOfSubgraph()
{
    if (!prepareSearch())
        return;
    ERData* data = focusedVis->erData;
    const std::vector<Entity*> entities =
        focusedVis->selectedEntityList.empty() ? data->entityList : focusedVis->selectedEntityList;
    printMessage("diameter is %d", data->subgraphDiameter(entities));
}

// --- sorting --------------------------------------------------------------------------------------

void MainWindow::sortEntityByCard()
{
    const SelectionInfoScope info(*this);
    if (!prepareEdit("Sort"))
        return;
    focusedVis->erData->sortEntitiesByCard();
    primeVis->update();
    dualVis->update();
}

void MainWindow::sortEntityByDegree()
{
    const SelectionInfoScope info(*this);
    if (!prepareEdit("Sort"))
        return;
    focusedVis->erData->sortEntitiesByDegree();
    primeVis->update();
    dualVis->update();
}

bool MainWindow::sortAttributesUsable()
{
    if (primarySortAttribute == secondarySortAttribute) {
        printError("please do not use the same sorting types");
        return false;
    }
    if (!validSortAttribute(primarySortAttribute) || !validSortAttribute(secondarySortAttribute)) {
        printError("unknown sorting type %d or %d", primarySortAttribute, secondarySortAttribute);
        return false;
    }
    return true;
}

void MainWindow::sortRelationships()
{
    const SelectionInfoScope info(*this);
    if (!prepareEdit("Sort") || !sortAttributesUsable())
        return;
    focusedVis->erData->sortRelationships(primarySortAttribute, secondarySortAttribute);
    printNotice("relationships are sorted based on %s and %s", sortAttributeNames[primarySortAttribute],
                sortAttributeNames[secondarySortAttribute]);
    primeVis->update();
    dualVis->update();
}

void MainWindow::topologySortRelationships()
{
    const SelectionInfoScope info(*this);
    if (!prepareEdit("Sort") || !sortAttributesUsable())
        return;
    focusedVis->erData->topologicalSortRelationships(primarySortAttribute, secondarySortAttribute);
    printNotice("relationships are topologically sorted based on %s and %s", sortAttributeNames[primarySortAttribute],
                sortAttributeNames[secondarySortAttribute]);
}
