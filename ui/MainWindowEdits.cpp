// The data editing commands: adding, deleting, merging, dividing and reshaping elements,
// conversions, removals of classes of elements, drawing order, moving one selected
// relationship in place, clearing everything, and the element-editing dialog.
//
// Every edit that can delete or re-index elements ends in structureChanged(), which takes the
// elements that are gone out of both views' selections and out of the element dialog, so no
// later command walks a freed pointer.
//
// The data operations report running out of memory themselves and leave the data consistent.
// Each command catches std::bad_alloc around its whole body (a function try block) for the rest
// (lists, refresh, counts): editRanOutOfMemory() says so and still lets the views drop what is
// gone. Nothing an edit runs out of reaches the event loop.
//
// Every command holds a SelectionInfoScope: however it ends, the Selection panel then shows the
// focused view's selection as the command left it.

#include "ui/MainWindow.h"

#include "elements/ElementGeometry.h"
#include "elements/Entity.h"
#include "elements/Log.h"
#include "elements/MemoryReserve.h"
#include "elements/Prompt.h"
#include "elements/Relationship.h"
#include "erdata/ERData.h"
#include "ui/DockSelectElement.h"
#include "ui/ModifyElementDialog.h"
#include "ui_DockSelectElement.h"
#include "ui_dockcontrol.h"
#include "vis/OGLWidget.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <new>

namespace {

// The three wordings refusesDual can use. The two error kinds go through printError and
// ModifyMessage goes through printMessage, so the wording also decides the channel.
enum class DualRefusal { ModifyError, ModifyMessage, ChangeError };

// The commands that may edit only the prime data refuse any other view, each in its words.
bool refusesDual(const MainWindow& w, DualRefusal kind)
{
    // A command passes only when a view has focus and that view is the prime one. With no focused
    // view at all, the command is also refused, in the dual wording.
    if (w.focusedVis && w.focusedVis == w.primeVis)
        return false;
    // Each kind prints exactly one line and then refuses, so the caller only has to return.
    switch (kind) {
    case DualRefusal::ModifyError:
        printError("cannot modify data in the dual vis");
        break;
    case DualRefusal::ModifyMessage:
        printMessage("Cannot modify data in the dual vis");
        break;
    case DualRefusal::ChangeError:
        printError("cannot change data in the dual view");
        break;
    }
    return true;
}

// The one selected relationship of the view, or null after saying so.
Relationship* oneSelectedRelationship(const OGLWidget* view)
{
    // Zero selected relationships and several selected relationships are refused alike. With two
    // selected, for example, this prints the error and the caller gets null.
    if (view->selectedRelationshipList.size() != 1) {
        printError("please select one relationship");
        return nullptr;
    }
    return view->selectedRelationshipList.front();
}

// The information panel's input line as indices; what is no index is skipped with an error line.
std::vector<int> inputIndices(MainWindow& w)
{
    return w.getIndexListFromLineEdit();
}

} // namespace

// --- shared steps ----------------------------------------------------------------------------

void MainWindow::structureChanged()
{
    // Both views are visited even when only one view's data was edited. Either view may be null
    // and is then skipped.
    for (OGLWidget* view : {primeVis, dualVis}) {
        if (!view)
            continue;
        // Each view is pruned against its own data, so a pointer that its data no longer lists
        // leaves that view's selection.
        view->pruneSelections(view->erData);
        // Scaffolds live inside relationship shapes, which the edit's refresh rebuilds.
        view->clearScaffoldList();
    }
    // The dialog is checked only against the prime data, because the edit-element command refuses
    // any view but the prime one.
    if (!modifyElementDialog || !primeERdata)
        return;
    // Without the memory to tell, the dialog lets go of all it holds; it empties its element
    // lists before anything there needs memory, so what it shows may lag but names nothing gone.
    try {
        // One element outside the lists is enough to make the dialog forget everything it holds,
        // not just the gone element.
        if (modifyElementDialog->listsAnyOutside(primeERdata->entityList, primeERdata->relationshipList))
            modifyElementDialog->forgetElements();
    } catch (const std::bad_alloc&) {
        // This runs inside editRanOutOfMemory's catch handler too, so a second bad_alloc is
        // swallowed here rather than escaping the handler.
        try {
            modifyElementDialog->forgetElements();
        } catch (const std::bad_alloc&) {
        }
    }
}

void MainWindow::editRanOutOfMemory(const char* command)
{
    // The data operations leave the data consistent and say so; what ran out here is the rest
    // of the command. The views must still let go of whatever the operation deleted.
    structureChanged();
    // structureChanged has already run by this point, so the views no longer hold deleted elements
    // when the message and the refresh below run.
    printError("not enough memory to finish %s", command);
    memoryRanOut();
    // The counts and redraw are a best effort. A second failure here is dropped, not rethrown out
    // of a catch handler.
    try {
        updateERdataInfo(primeERdata);
        updateVisWidgets();
    } catch (const std::bad_alloc&) {
        // The counts and the views catch up with the next refresh.
    }
}

void MainWindow::deleteSelectionByKey()
{
    // The scope spans both deletions, so the panel reflects the state after both of them rather
    // than after the first.
    const SelectionInfoScope info(*this);
    // Entities are deleted before relationships. Each call returns -1 when refused or failed, 0
    // when nothing of its kind was selected, and 1 when it deleted.
    const int entities = deleteSelectedEntities();
    const int relationships = deleteSelectedRelationships();
    // Says so only when something went and nothing failed.
    if (entities >= 0 && relationships >= 0 && entities + relationships > 0)
        printMessage("Relationship and Entities are deleted");
}

int MainWindow::deleteSelectedEntities()
try {
    const SelectionInfoScope info(*this);
    // The running check comes first, so a running job refuses before the dual-view wording is ever
    // printed.
    if (refuseWhileRunning("Delete Entities") || refusesDual(*this, DualRefusal::ModifyError))
        return -1;
    // An empty selection is not a failure: it returns 0 without touching data or refreshing.
    if (primeVis->selectedEntityList.empty())
        return 0;
    const bool ok = primeERdata->deleteEntities(primeVis->selectedEntityList);
    // structureChanged runs on failure as well as success, so anything the operation did remove
    // still leaves the selections and the dialog.
    structureChanged();
    // Only a success empties the remaining entity selection. On failure, what survived stays
    // selected.
    if (ok)
        primeVis->clearSelectedEntityList();
    else
        printError("Deleting entities fails");
    // The refresh and the counts run on both outcomes, after the views have dropped the deleted
    // entities.
    primeERdata->refreshRelationships();
    updateERdataInfo(primeERdata);
    updateVisWidgets();
    return ok ? 1 : -1;
} catch (const std::bad_alloc&) {
    editRanOutOfMemory("Delete Entities");
    return -1;
}

int MainWindow::deleteSelectedRelationships()
try {
    const SelectionInfoScope info(*this);
    if (refuseWhileRunning("Delete Relationships") || refusesDual(*this, DualRefusal::ModifyMessage))
        return -1;
    // As with entities, an empty selection returns 0 and leaves everything untouched.
    if (primeVis->selectedRelationshipList.empty())
        return 0;
    const bool ok = primeERdata->deleteRelationships(primeVis->selectedRelationshipList);
    // The pruning runs before the selected-relationship list is cleared, so the list never holds a
    // deleted relationship in between.
    structureChanged();
    if (ok)
        primeVis->clearSelectedRelationshipList();
    else
        printError("Something wrong with deleting entities");
    primeERdata->refreshRelationships();
    updateERdataInfo(primeERdata);
    updateVisWidgets();
    return ok ? 1 : -1;
} catch (const std::bad_alloc&) {
    editRanOutOfMemory("Delete Relationships");
    return -1;
}

// --- menu "Edits" ----------------------------------------------------------------------------

void MainWindow::on_actionConver_to_Simple_triggered()
try {
    const SelectionInfoScope info(*this);
    if (refuseWhileRunning("Conver to Simple"))
        return;
    // This always converts the prime data, whichever view has focus, and no dual-view refusal
    // applies here.
    primeERdata->convertToSimple();
    structureChanged();
    updateERdataInfo(primeERdata);
    primeERdata->refreshRelationships();
    updateVisWidgets();
} catch (const std::bad_alloc&) {
    editRanOutOfMemory("Conver to Simple");
}

void MainWindow::on_actionConvert_to_Linear_triggered()
try {
    const SelectionInfoScope info(*this);
    if (refuseWhileRunning("Convert to Linear"))
        return;
    // The process is refused while running and asks only after that, so declining leaves the data
    // untouched.
    if (!confirmWarning("Converting to linear hypergraph is an irreversible process, do you still want to preceed?"))
        return;
    // The argument 1 is what separates this from the 2-linear command, which passes 2 to the same
    // operation.
    primeERdata->convertToLinear(1);
    structureChanged();
    updateERdataInfo(primeERdata);
    updateVisWidgets();
    primeERdata->refreshRelationships();
} catch (const std::bad_alloc&) {
    editRanOutOfMemory("Convert to Linear");
}

void MainWindow::on_actionRemoveBinaryRelationshipsOfKova_triggered()
try {
    const SelectionInfoScope info(*this);
    if (refuseWhileRunning("Remove Binary Re."))
        return;
    if (!confirmWarning("Removing binary relationships inside each N-ary relationship is an irreversible process, "
                        "do you still want to preceed?"))
        return;
    // The returned count is only printed. The views learn of the removal through structureChanged.
    const int n = primeERdata->removeDigonsInsideLarger();
    structureChanged();
    printMessage("Removed %d binary relationships", n);
    updateERdataInfo(primeERdata);
    updateVisWidgets();
} catch (const std::bad_alloc&) {
    editRanOutOfMemory("Remove Binary Re.");
}

void MainWindow::on_actionRemoveUnvisibleElements_triggered()
try {
    const SelectionInfoScope info(*this);
    if (refuseWhileRunning("Remove Unvisible En. and Re."))
        return;
    if (!confirmWarning("Removing elements is an irreversible process, do you still want to preceed?"))
        return;
    // Both counters start at 0 so the printed numbers are defined even if the operation leaves one
    // untouched.
    int entities = 0;
    int relationships = 0;
    // The two counts come back through the reference parameters.
    primeERdata->removeInvisibleElements(entities, relationships);
    structureChanged();
    printMessage("removed entities:%d", entities);
    printMessage("removed relationships:%d", relationships);
    updateERdataInfo(primeERdata);
    updateVisWidgets();
} catch (const std::bad_alloc&) {
    editRanOutOfMemory("Remove Unvisible En. and Re.");
}

void MainWindow::on_actionRemove_PolygonsOfCard_triggered()
try {
    const SelectionInfoScope info(*this);
    // hasFocusedVisData gates the command, and the edit then works on the focused view's data,
    // which may be the dual. The counts shown are still the prime data's.
    if (refuseWhileRunning("Remove Re. By Card") || !hasFocusedVisData())
        return;
    // The default is 2 with a range of 1 to 100, and cancelling yields an empty optional, so
    // nothing changes.
    const std::optional<int> k = prompt().getInt(nullptr, "Delete Polys", "Cardinality of:", 2, 1, 100, 1);
    if (!k)
        return;
    focusedVis->erData->removeRelationshipsOfCardinality(*k);
    structureChanged();
    updateERdataInfo(primeERdata);
    updateVisWidgets();
} catch (const std::bad_alloc&) {
    editRanOutOfMemory("Remove Re. By Card");
}

void MainWindow::on_actionRemove_Dangling_Entities_triggered()
try {
    const SelectionInfoScope info(*this);
    if (refuseWhileRunning("Remove Dangling En.") || !hasFocusedVisData())
        return;
    focusedVis->erData->removeDanglingEntities();
    structureChanged();
    updateERdataInfo(primeERdata);
    updateVisWidgets();
} catch (const std::bad_alloc&) {
    editRanOutOfMemory("Remove Dangling En.");
}

void MainWindow::on_actionRemove_Dangling_Relationships_triggered()
try {
    const SelectionInfoScope info(*this);
    if (refuseWhileRunning("Remove Dangling Re.") || !hasFocusedVisData())
        return;
    focusedVis->erData->removeDanglingRelationships();
    structureChanged();
    updateERdataInfo(primeERdata);
    updateVisWidgets();
} catch (const std::bad_alloc&) {
    editRanOutOfMemory("Remove Dangling Re.");
}

void MainWindow::on_actionCreate_Relationships_From_Cliques_triggered()
try {
    const SelectionInfoScope info(*this);
    if (refuseWhileRunning("Create Re. From Cliques") || !hasFocusedVisData())
        return;
    ERData* data = focusedVis->erData;
    // The search input is a copy of the whole entity list. It is replaced by a copy of the
    // selection only when something is selected and the user agrees.
    std::vector<Entity*> entities = data->entityList;
    if (!focusedVis->selectedEntityList.empty() &&
        confirmWarning("Do you want only find cliques from the selected elements?"))
        entities = focusedVis->selectedEntityList;
    printMessage("start to find cliques");
    // The clique search reads the snapshot taken above, not the live lists.
    data->createRelationshipsFromCliques(entities);
    data->refreshRelationships();
    updateERdataInfo(primeERdata);
    updateVisWidgets();
} catch (const std::bad_alloc&) {
    editRanOutOfMemory("Create Re. From Cliques");
}

// The k of the k-clique, k-clan and power-graph commands.
static std::optional<int> askK(QWidget* owner)
{
    // The default is 2 with a range of 1 to 1000. A cancelled dialog gives an empty optional and
    // each caller then returns.
    return prompt().getInt(owner, "Get K value", "K:", 2, 1, 1000, 1);
}

// Adds the relationships create() makes for an asked k and says how many (of what) it added.
static void createRelationshipsForK(MainWindow& w, const char* command, int (ERData::*create)(int),
                                    const char* what)
try {
    const MainWindow::SelectionInfoScope info(w);
    if (w.refuseWhileRunning(command) || !w.hasFocusedVisData())
        return;
    const std::optional<int> k = askK(&w);
    if (!k)
        return;
    ERData* data = w.focusedVis->erData;
    // The operation runs through the member pointer, and its int result is printed as the count.
    // The k-clans caller labels that count "edges".
    printNotice("added %d %s", (data->*create)(*k), what);
    w.structureChanged();
    data->refreshRelationships();
    w.updateERdataInfo(w.primeERdata);
    w.updateVisWidgets();
} catch (const std::bad_alloc&) {
    w.editRanOutOfMemory(command);
}

void MainWindow::on_actionCreate_Relationships_From_KCliques_triggered()
{
    // The shared helper does the refusal, the prompt, the count and the refresh.
    createRelationshipsForK(*this, "Create Re. From K-cliques", &ERData::createRelationshipsFromKCliques,
                            "relationships");
}

void MainWindow::on_actionCreate_Relationships_From_KClans_triggered()
{
    createRelationshipsForK(*this, "Create Re. From K-clans", &ERData::createRelationshipsFromKClans, "edges");
}

void MainWindow::on_actionCreate_Cliques_from_Relationships_triggered()
try {
    const SelectionInfoScope info(*this);
    if (refuseWhileRunning("Create Cliques") || !hasFocusedVisData())
        return;
    // This edits the focused view's data, then structureChanged runs before that data's
    // relationships are refreshed.
    focusedVis->erData->convertToCliques();
    structureChanged();
    focusedVis->erData->refreshRelationships();
    updateERdataInfo(primeERdata);
    updateVisWidgets();
} catch (const std::bad_alloc&) {
    editRanOutOfMemory("Create Cliques");
}

void MainWindow::on_actionClear_all_data_triggered()
try {
    const SelectionInfoScope info(*this);
    if (refuseWhileRunning("Clear all data"))
        return;
    if (!confirmWarning("Are you sure to delete the ER data in the prime vis and dual vis?"))
        return;
    // Nothing may keep pointing into the sets about to go.
    if (modifyElementDialog)
        modifyElementDialog->forgetElements();
    primeVis->resetSelections();
    dualVis->resetSelections();
    // Each view gets its own new empty ERData object. No structureChanged follows, because the
    // selections were already reset above.
    set_ERdata(new ERData(), primeVis, true);
    set_ERdata(new ERData(), dualVis, true);
    updateVisWidgets();
} catch (const std::bad_alloc&) {
    editRanOutOfMemory("Clear all data");
}

// --- tool bar --------------------------------------------------------------------------------

void MainWindow::on_actionaddRandomEntities_triggered()
try {
    const SelectionInfoScope info(*this);
    if (refuseWhileRunning("addRandomEntities") || refusesDual(*this, DualRefusal::ChangeError))
        return;
    // The default is 1 with a range of 0 to 1000, so 0 is accepted as an answer.
    const std::optional<int> n = prompt().getInt(nullptr, "Input", "Entity Num:", 1, 0, 1000, 1);
    if (!n)
        return;
    // Only cancelling stops here. An empty label is passed on as it is.
    const std::optional<QString> label = prompt().getText(nullptr, "Input", "Entity Label:", QString());
    if (!label)
        return;
    // The Qt string goes to the data layer as UTF-8 bytes in a std::string.
    primeERdata->addEntities(*n, label->toUtf8().toStdString());
    updateERdataInfo(primeERdata);
    updateVisWidgets();
} catch (const std::bad_alloc&) {
    editRanOutOfMemory("addRandomEntities");
}

void MainWindow::on_actionaddRelationship_triggered()
try {
    const SelectionInfoScope info(*this);
    if (refuseWhileRunning("addRelationship") || refusesDual(*this, DualRefusal::ChangeError))
        return;
    // The cardinality defaults to 3, within 1 to 100.
    const std::optional<int> k = prompt().getInt(this, "Input", "Relationship Cardinality:", 3, 1, 100, 1);
    if (!k)
        return;
    // The suggested label is "R" followed by the current relationship count; with 5 relationships
    // it offers "R5".
    const std::optional<QString> label = prompt().getText(this, "Input", "Relationship Label:",
                                                          QString("R%1").arg(primeERdata->relationshipCount()));
    // Unlike the entity label, an empty relationship label aborts the command.
    if (!label || label->isEmpty())
        return;
    // Neighbours on the circle lie the expected length apart; one entity sits at the centre.
    const double radius = *k > 1 ? expectedLength / (2.0 * std::sin(M_PI / *k)) : 0.0;
    primeERdata->addPolygonRelationship(*k, label->toUtf8().toStdString(), radius);
    updateERdataInfo(primeERdata);
    updateVisWidgets();
} catch (const std::bad_alloc&) {
    editRanOutOfMemory("addRelationship");
}

void MainWindow::on_actionDeleteSelectedElements_triggered()
{
    const SelectionInfoScope info(*this);
    // This goes through the two action handlers, so each one refuses or reports on its own and
    // their return codes are dropped.
    on_actionDeleteEntities_triggered();
    on_actionDeleteRelationships_triggered();
}

void MainWindow::on_actionDeleteEntities_triggered()
{
    deleteSelectedEntities();
}

void MainWindow::on_actionDeleteRelationships_triggered()
{
    deleteSelectedRelationships();
}

void MainWindow::on_actionEditElement_triggered()
try {
    if (refuseWhileRunning("renameElement") || refusesDual(*this, DualRefusal::ModifyError))
        return;
    const auto& entities = primeVis->selectedEntityList;
    const auto& relationships = primeVis->selectedRelationshipList;
    // Confirmation is asked only when either kind has more than one selected element. One entity
    // together with one relationship proceeds without asking.
    if (entities.size() > 1 || relationships.size() > 1) {
        if (!confirmWarning("More than one elements is selected, all of them will be modified to the same. Do you "
                            "want to proceed?"))
            return;
    } else if (entities.empty() && relationships.empty()) {
        printError("Please select elements first!");
        return;
    }
    // Window-modal: nothing in the window can delete what the dialog shows while it is open.
    modifyElementDialog->setWindowModality(Qt::WindowModal);
    // The dialog receives the current selection. structureChanged later compares what the dialog
    // holds against the prime lists.
    modifyElementDialog->setElements(entities, relationships);
    modifyElementDialog->show();
} catch (const std::bad_alloc&) {
    editRanOutOfMemory("renameElement");
}

void MainWindow::on_actionMergeElements_triggered()
try {
    const SelectionInfoScope info(*this);
    if (refuseWhileRunning("Merge Elements") || refusesDual(*this, DualRefusal::ModifyError))
        return;
    // An empty index list leaves the selection as it is.
    const std::vector<int> indices = inputIndices(*this);
    if (!indices.empty())
        for (int i : primeERdata->entityIndicesOfRelationships(indices))
            primeVis->toggleEntitySelection(primeERdata->entityAt(i));
    const std::optional<QString> label = prompt().getText(nullptr, "Input", "Relationship Label:",
                                                          QString("R%1").arg(primeERdata->relationshipCount()));
    if (!label || label->isEmpty())
        return;
    // Both selection lists go into the merge as they stand after the toggling. A null result means
    // the merge failed.
    Relationship* merged = primeERdata->mergeRelationships(primeVis->selectedEntityList,
                                                           primeVis->selectedRelationshipList,
                                                           label->toUtf8().toStdString(), nullptr);
    // The pruning runs before clearMergeSelections, so no list holds a merged-away element while
    // it is being cleared.
    structureChanged();
    if (merged)
        clearMergeSelections();
    else
        printMessage("Merging fails");
    updateERdataInfo(primeERdata);
    primeERdata->refreshRelationships();
    updateVisWidgets();
} catch (const std::bad_alloc&) {
    editRanOutOfMemory("Merge Elements");
}

// Both merge commands use this after a success. Besides the two selections, it clears the lasso
// and resets dragState to 0.
void MainWindow::clearMergeSelections()
{
    primeVis->clearSelectedRelationships();
    primeVis->clearSelectedEntities();
    primeVis->clearLasso();
    primeVis->dragState = 0;
}

void MainWindow::on_actionDivideRelationship_triggered()
try {
    const SelectionInfoScope info(*this);
    if (refuseWhileRunning("Divide Relationship") || refusesDual(*this, DualRefusal::ModifyError))
        return;
    // refusesDual has passed, so primeVis is the focused view here.
    Relationship* r = oneSelectedRelationship(primeVis);
    if (!r)
        return;
    // The sub-selection is the right-clicked entities, as the error line tells the user.
    if (primeVis->subSelectedEntityList.empty()) {
        printError("please use right click to select one entity");
        return;
    }
    // The sub-selected entities and the one relationship go to the prime data. Selections are
    // cleared only if the division succeeds.
    const bool ok = primeERdata->divideRelationship(primeVis->subSelectedEntityList, r);
    structureChanged();
    if (ok) {
        primeVis->clearSelectedRelationships();
        primeVis->clearSubSelectedEntities();
    } else {
        printError("Something wrong with dividing entities");
    }
    updateERdataInfo(primeERdata);
    updateVisWidgets();
} catch (const std::bad_alloc&) {
    editRanOutOfMemory("Divide Relationship");
}

void MainWindow::on_actionRemoveElementsFromRelationship_triggered()
try {
    const SelectionInfoScope info(*this);
    if (refuseWhileRunning("Remove Entities From Relationship") ||
        refusesDual(*this, DualRefusal::ModifyMessage))
        return;
    // Because refusesDual passed, focusedVis is primeVis. The selection read here therefore
    // belongs to the prime data edited below.
    Relationship* r = oneSelectedRelationship(focusedVis);
    if (!r)
        return;
    if (focusedVis->subSelectedEntityList.empty()) {
        printError("please use right click to select one entity");
        return;
    }
    // Only cardinality exactly 2 is refused, so a relationship of any other size goes on.
    if (r->getCardinality() == 2) {
        printError("please do not remove elements from Binary relationship");
        return;
    }
    const bool ok = primeERdata->removeEntitiesFromRelationship(focusedVis->subSelectedEntityList, r);
    structureChanged();
    if (ok) {
        focusedVis->clearSelectedRelationships();
        focusedVis->clearSubSelectedEntities();
    } else {
        printError("Something wrong with removing entities");
    }
    updateERdataInfo(primeERdata);
    updateVisWidgets();
} catch (const std::bad_alloc&) {
    editRanOutOfMemory("Remove Entities From Relationship");
}

void MainWindow::on_actionSwap_triggered()
try {
    const SelectionInfoScope info(*this);
    if (refuseWhileRunning("Swap") || refusesDual(*this, DualRefusal::ModifyMessage))
        return;
    Relationship* r = oneSelectedRelationship(focusedVis);
    if (!r)
        return;
    // Exactly two sub-selected entities are needed, and the relationship is edited directly
    // without going through ERData.
    if (focusedVis->subSelectedEntityList.size() != 2) {
        printError("please select two entities to swap");
        return;
    }
    // The sub-selection is kept when the swap reports failure, so the user can see what was
    // picked.
    if (r->swapEntities(focusedVis->subSelectedEntityList, true, true))
        focusedVis->clearSubSelectedEntities();
    updateVisWidgets();
} catch (const std::bad_alloc&) {
    editRanOutOfMemory("Swap");
}

// Moves the first selected relationship to one end of the drawing order.
static void moveInDrawingOrder(MainWindow& w, const char* command, void (ERData::*move)(Relationship*))
try {
    const MainWindow::SelectionInfoScope info(w);
    if (w.refuseWhileRunning(command) || !w.hasFocusedVisData())
        return;
    const std::vector<Relationship*>& selected = w.focusedVis->selectedRelationshipList;
    if (selected.empty()) {
        printError("No relationships are selected");
        return;
    }
    ERData* data = w.focusedVis->erData;
    (data->*move)(selected.front());
    // The move changes positions in the order, so the elements are re-indexed, and
    // structureChanged follows as it does for every re-indexing edit.
    data->reindexElements();
    w.structureChanged();
    w.updateVisWidgets();
} catch (const std::bad_alloc&) {
    w.editRanOutOfMemory(command);
}

void MainWindow::on_actionBringReToFront_triggered()
{
    // The front and back commands differ only in the member function passed to the shared helper.
    moveInDrawingOrder(*this, "BringReToFront", &ERData::bringRelationshipToFront);
}

void MainWindow::on_actionBringReToBack_triggered()
{
    moveInDrawingOrder(*this, "BringReToBack", &ERData::sendRelationshipToBack);
}

// --- one selected relationship moved in place ------------------------------------------------

Relationship* MainWindow::selectedPolygonToMove(const char* command)
{
    // There is no dual-view refusal here, so the move commands work in whichever view has focus.
    if (refuseWhileRunning(command))
        return nullptr;
    if (!focusedVis) {
        printError("No focused vis");
        return nullptr;
    }
    // This returns null after one error line when no view has focus or when the count of selected
    // relationships is not one.
    return oneSelectedRelationship(focusedVis);
}

void MainWindow::rotateSelectedPolygons()
try {
    const SelectionInfoScope info(*this);
    Relationship* r = selectedPolygonToMove("Rotate CCW");
    if (!r)
        return;
    // The spin box holds degrees. For example, 90 becomes 90/180·π ≈ 1.5708 radians, and the
    // rotation turns about the relationship's own centre.
    const double radians = dockControl->ui->doubleSpinBox_rotateAngle->value() / 180.0 * M_PI;
    r->rotateAboutPoint(radians, r->getCenter(), true, true);
    updateVisWidgets();
} catch (const std::bad_alloc&) {
    editRanOutOfMemory("Rotate CCW");
}

void MainWindow::rotateSelectedPolygonAlongIncidentVertex()
try {
    const SelectionInfoScope info(*this);
    Relationship* r = selectedPolygonToMove("Rotate Aro. Incident");
    if (!r)
        return;
    // The pivot must be exactly one right-clicked entity.
    if (focusedVis->subSelectedEntityList.size() != 1) {
        printError("please use right click to select one entity");
        return;
    }
    const double radians = dockControl->ui->doubleSpinBox_rotateAngle->value() / 180.0 * M_PI;
    // The pivot is that entity's location, so the entity stays put while the rest of the
    // relationship turns around it.
    r->rotateAboutPoint(radians, focusedVis->subSelectedEntityList.front()->getLoc(), true, true);
    r->updateGeometry();
    updateVisWidgets();
} catch (const std::bad_alloc&) {
    editRanOutOfMemory("Rotate Aro. Incident");
}

void MainWindow::scaleSelectedPolygons()
try {
    const SelectionInfoScope info(*this);
    Relationship* r = selectedPolygonToMove("Scale");
    if (!r)
        return;
    // Binary relationships are refused. Every other size is scaled by the spin-box ratio.
    if (r->getCardinality() == 2) {
        printError("Could not increase Binary relationship");
        return;
    }
    r->scale(dockControl->ui->doubleSpinBox_scaleRatio->value(), true, true);
    updateVisWidgets();
} catch (const std::bad_alloc&) {
    editRanOutOfMemory("Scale");
}

void MainWindow::flipSelectedPolygonAroundTwoVertices()
try {
    const SelectionInfoScope info(*this);
    Relationship* r = selectedPolygonToMove("Reflection");
    if (!r)
        return;
    // The two picked entities' locations, in pick order, define the line of reflection.
    const auto& picked = focusedVis->subSelectedEntityList;
    if (picked.size() != 2) {
        printError("please use right click to select two entity to flip");
        return;
    }
    r->flipAroundTwoVertices(picked[0]->getLoc(), picked[1]->getLoc(), true, true);
    updateVisWidgets();
} catch (const std::bad_alloc&) {
    editRanOutOfMemory("Reflection");
}

void MainWindow::rotateSelectedPolygonsCW()
try {
    const SelectionInfoScope info(*this);
    Relationship* r = selectedPolygonToMove("Rotate CW");
    if (!r)
        return;
    if (r->getCardinality() == 2) {
        printError("please do not rotate Binary relationship");
        return;
    }
    // The spin-box value goes in unconverted, whereas the other rotation command converts it to
    // radians first.
    r->rotate(dockControl->ui->doubleSpinBox_rotateAngle->value(), true, true);
    updateVisWidgets();
} catch (const std::bad_alloc&) {
    editRanOutOfMemory("Rotate CW");
}

void MainWindow::reorderSelectedPolygons()
try {
    const SelectionInfoScope info(*this);
    if (refuseWhileRunning("Reorder"))
        return;
    if (!focusedVis) {
        printError("No focused vis");
        return;
    }
    if (focusedVis->selectedRelationshipList.empty()) {
        printError("No relationships are selected to reoder");
        return;
    }
    // Only the first selected relationship is used. Anything with fewer than three entities is
    // refused, which covers cardinality 1 as well as 2.
    Relationship* r = focusedVis->selectedRelationshipList.front();
    if (r->getCardinality() < 3) {
        printError("No way to reorder a binary relationship");
        return;
    }
    r->randomObserverInHull();
    updateVisWidgets();
} catch (const std::bad_alloc&) {
    editRanOutOfMemory("Reorder");
}

// --- commands without a control --------------------------------------------------------------

void MainWindow::on_actionConvert_to_2_Linear_triggered()
try {
    const SelectionInfoScope info(*this);
    if (refuseWhileRunning("Convert to 2-Linear"))
        return;
    if (!confirmWarning(
            "Converting to 2-linear hypergraph is an irreversible process, do you still want to preceed?"))
        return;
    primeERdata->convertToLinear(2);
    structureChanged();
    primeERdata->refreshRelationships();
    updateERdataInfo(primeERdata);
    updateVisWidgets();
} catch (const std::bad_alloc&) {
    editRanOutOfMemory("Convert to 2-Linear");
}

// One question is shared by the two repeated-relationship commands.
static const char* const kRemoveMultipleQuestion =
    "Removing Multiple relationships inside each N-ary relationship is an irreversible process, do you still want "
    "to preceed?";

void MainWindow::on_actionRemove_Multiple_Diagon_triggered()
try {
    const SelectionInfoScope info(*this);
    // The question goes in as a "%s" argument, so any characters in it are not read as format
    // directives.
    if (refuseWhileRunning("Remove Multiple Relationships") || !confirmWarning("%s", kRemoveMultipleQuestion))
        return;
    // The returned count is printed after the views have let go of the removed relationships.
    const int n = primeERdata->removeDuplicateRelationships();
    structureChanged();
    printMessage("Removed %d Multiple Relationships", n);
    updateERdataInfo(primeERdata);
    updateVisWidgets();
} catch (const std::bad_alloc&) {
    editRanOutOfMemory("Remove Multiple Relationships");
}

void MainWindow::on_actionRemove_Non_repeated_Relationships_triggered()
try {
    const SelectionInfoScope info(*this);
    if (refuseWhileRunning("Remove Non-repeated Relationships") ||
        !confirmWarning("%s", kRemoveMultipleQuestion))
        return;
    const int n = primeERdata->removeNonRepeatedRelationships();
    structureChanged();
    printMessage("Removed %d Multiple Relationships", n);
    updateERdataInfo(primeERdata);
    updateVisWidgets();
} catch (const std::bad_alloc&) {
    editRanOutOfMemory("Remove Non-repeated Relationships");
}

void MainWindow::on_actionConstruct_Power_Graph_triggered()
try {
    const SelectionInfoScope info(*this);
    if (refuseWhileRunning("Construct kth-Power Graph") || !hasFocusedVisData())
        return;
    const std::optional<int> k = askK(this);
    if (!k)
        return;
    ERData* data = focusedVis->erData;
    // The operation returns the added edges as a collection, and only its size is reported.
    printNotice("added %d edges", static_cast<int>(data->addPowerGraphEdges(*k).size()));
    data->refreshRelationships();
    updateERdataInfo(primeERdata);
    updateVisWidgets();
} catch (const std::bad_alloc&) {
    editRanOutOfMemory("Construct kth-Power Graph");
}

void MainWindow::on_actionCreate_ER_Vis_triggered()
try {
    const SelectionInfoScope info(*this);
    if (refuseWhileRunning("Create Kova Re.") || !hasFocusedVisData())
        return;
    ERData* data = focusedVis->erData;
    printMessage("start to find cliques");
    // Creation runs before removal, so binary relationships lying inside the newly created ones
    // are removed as well. Both counts refer to the focused view's data.
    const int added = data->createRelationshipsFromCliques(data->entityList);
    const int removed = data->removeDigonsInsideLarger();
    // One structureChanged call covers both steps, since only the removal can delete elements.
    structureChanged();
    printNotice("added %d relationships", added);
    printNotice("Removed %d binary relationships", removed);
    data->refreshRelationships();
    updateERdataInfo(primeERdata);
    updateVisWidgets();
} catch (const std::bad_alloc&) {
    editRanOutOfMemory("Create Kova Re.");
}

void MainWindow::on_actionAssign_Entity_Labels_With_Indices_triggered()
try {
    const SelectionInfoScope info(*this);
    if (refuseWhileRunning("Assign Entity Labels With Indices") || !hasFocusedVisData())
        return;
    // Only labels change here, so no structureChanged or count refresh follows.
    focusedVis->erData->assignEntityLabelsWithIndices();
    updateVisWidgets();
} catch (const std::bad_alloc&) {
    editRanOutOfMemory("Assign Entity Labels With Indices");
}

void MainWindow::on_actionAssign_Relationship_Labels_With_Indices_triggered()
try {
    const SelectionInfoScope info(*this);
    if (refuseWhileRunning("Assign Relationship Labels With Indices") || !hasFocusedVisData())
        return;
    focusedVis->erData->assignRelationshipLabelsWithIndices();
    updateVisWidgets();
} catch (const std::bad_alloc&) {
    editRanOutOfMemory("Assign Relationship Labels With Indices");
}

void MainWindow::on_actionMergeEnclosedPolygon_triggered()
try {
    const SelectionInfoScope info(*this);
    if (refuseWhileRunning("MergeEnclosedPolygon") || refusesDual(*this, DualRefusal::ModifyError))
        return;
    if (primeVis->selectedEntityList.empty()) {
        printError("Please select entities at first");
        return;
    }
    // The relationships found within the selected entities are merged with no extra entities and
    // an empty label.
    const std::vector<Relationship*> enclosed = primeERdata->relationshipsWithin(primeVis->selectedEntityList);
    Relationship* merged = primeERdata->mergeRelationships({}, enclosed, std::string(), nullptr);
    structureChanged();
    if (merged)
        clearMergeSelections();
    else
        printMessage("Merging fails");
    updateERdataInfo(primeERdata);
    updateVisWidgets();
} catch (const std::bad_alloc&) {
    editRanOutOfMemory("MergeEnclosedPolygon");
}

void MainWindow::on_actionSepareteEnclosingRelationship_triggered()
try {
    const SelectionInfoScope info(*this);
    if (refuseWhileRunning("Separete Relationship from Enclosing") ||
        refusesDual(*this, DualRefusal::ModifyMessage))
        return;
    // As with the other commands here, refusesDual makes focusedVis the prime view whose data is
    // edited.
    Relationship* r = oneSelectedRelationship(focusedVis);
    if (!r)
        return;
    if (r->getCardinality() == 2) {
        printError("please do not remove elements from Binary relationship");
        return;
    }
    const bool ok = primeERdata->separateFromEnclosing(r);
    structureChanged();
    if (ok) {
        focusedVis->clearSelectedRelationships();
        focusedVis->clearSubSelectedEntities();
    } else {
        printMessage("separate the enclosing relationship fails");
    }
    updateERdataInfo(primeERdata);
    updateVisWidgets();
} catch (const std::bad_alloc&) {
    editRanOutOfMemory("Separete Relationship from Enclosing");
}

void MainWindow::on_actiondeleteEnclosingRelationships_triggered()
try {
    const SelectionInfoScope info(*this);
    if (refuseWhileRunning("deleteEnclosingRelationships") ||
        refusesDual(*this, DualRefusal::ModifyMessage))
        return;
    // The selection is copied, so the loop walks a fixed list while the data changes underneath
    // it.
    const std::vector<Relationship*> selected = focusedVis->selectedRelationshipList;
    if (selected.empty()) {
        printError("please select at least one relationship");
        return;
    }
    // Only the first selected relationship's cardinality is checked before the loop.
    if (selected.front()->getCardinality() < 3) {
        printError("please do not remove elements from Binary relationship");
        return;
    }
    bool any = false;
    for (Relationship* r : selected) {
        // An earlier step may have deleted this one as enclosed by another selected one.
        const auto& live = primeERdata->relationshipList;
        if (std::find(live.begin(), live.end(), r) == live.end())
            continue;
        // The call is written before "|| any" so it still runs on every pass once something has
        // been removed; the other order would short-circuit.
        any = primeERdata->removeEnclosingRelationships(r) || any;
    }
    // structureChanged runs even when nothing was removed, but the counts and redraw follow only
    // when something was.
    structureChanged();
    if (any) {
        updateERdataInfo(primeERdata);
        updateVisWidgets();
    }
} catch (const std::bad_alloc&) {
    editRanOutOfMemory("deleteEnclosingRelationships");
}

void MainWindow::on_actionFindConvexHull_triggered()
try {
    if (!focusedVis)
        return;
    // Fewer than three entities cannot form a hull, so the command stops before computing
    // anything.
    if (focusedVis->selectedEntityList.size() < 3) {
        printError("Not enough entities are selected to detect convex hull, please select at lease three vertices");
        return;
    }
    std::vector<Point3> hull;
    // The hull is computed into a local list and only shown. The data itself is not edited.
    if (convexHullOfElements(focusedVis->selectedEntityList, hull))
        focusedVis->showConvexPolygon(hull);
    else
        printError("Something wrong when constructing convex hull");
    updateVisWidgets();
} catch (const std::bad_alloc&) {
    editRanOutOfMemory("FindConvexHull");
}

void MainWindow::removeMonogonsInPrimeVis()
try {
    const SelectionInfoScope info(*this);
    if (refuseWhileRunning("Remove Monogons"))
        return;
    // Monogons leave the prime data first. The dual data then drops entities left without a dual,
    // which keeps the two sides matched.
    if (primeVis->erData)
        primeVis->erData->removeMonogons();
    // Each side is skipped when its view has no data.
    if (dualVis->erData)
        dualVis->erData->removeEntitiesWithoutDual();
    structureChanged();
    updateERdataInfo(primeERdata);
    updateVisWidgets();
    printColoredF(0.0f, 0.0f, 1.0f, "Monogons in prime are removed");
} catch (const std::bad_alloc&) {
    editRanOutOfMemory("Remove Monogons");
}

void MainWindow::removeMonogonsInDualVis()
try {
    const SelectionInfoScope info(*this);
    if (refuseWhileRunning("Remove Monogons"))
        return;
    // This mirrors the prime-side command: the dual data loses its monogons, then the prime data
    // drops entities without a dual.
    if (dualVis->erData)
        dualVis->erData->removeMonogons();
    if (primeVis->erData)
        primeVis->erData->removeEntitiesWithoutDual();
    structureChanged();
    updateERdataInfo(primeERdata);
    updateVisWidgets();
    printColoredF(0.0f, 0.0f, 1.0f, "Monogons in dual are removed");
} catch (const std::bad_alloc&) {
    editRanOutOfMemory("Remove Monogons");
}
