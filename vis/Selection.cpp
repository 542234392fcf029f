/*
 * Keeps a view's selection lists in step with the elements' selected and sub-selected flags.
 * Toggles and the flag-clearing functions change list and flag together, while the list-only
 * clears and resetSelections empty lists without touching any element. pruneSelections filters the
 * lists against the data set by pointer lookups, and falls back to searching without tables when
 * memory runs out. Sub-selection needs exactly one selected relationship, and the scaffold index
 * points into scaffoldList or is -1.
 */
#include "vis/Selection.h"

#include "elements/Entity.h"
#include "elements/Geometry.h"
#include "elements/Log.h"
#include "elements/Relationship.h"
#include "erdata/ERData.h"

#include <algorithm>
#include <new>
#include <unordered_set>

namespace {

// Removes element from list (true) or flags and appends it (false).
template <typename T, typename Flag>
void toggleIn(std::vector<T*>& list, T* element, Flag setFlag)
{
    if (!element)
        return;
    // This is a linear search; since a list holds no repeats, removing the one match is enough.
    const auto it = std::find(list.begin(), list.end(), element);
    if (it != list.end()) {
        list.erase(it);
        setFlag(element, false);
    } else {
        // Listed first: an append that runs out of memory leaves no flag without its entry.
        list.push_back(element);
        setFlag(element, true);
    }
}

// Both element kinds go through the Element flag; the sub-selection has its own setter.
const auto setSelected = [](Element* e, bool on) { e->setSelected(on); };
const auto setSubSelected = [](Entity* e, bool on) { e->setSubSelected(on); };

template <typename T>
void clearFlagged(std::vector<T*>& list)
{
    // Each listed element is unflagged before the list is emptied, so the flags stay in step with
    // the list.
    for (T* e : list)
        e->setSelected(false);
    list.clear();
}

template <typename T, typename Keep>
void keepIf(std::vector<T*>& list, Keep keep)
{
    // remove_if keeps the surviving entries in their order.
    list.erase(std::remove_if(list.begin(), list.end(), [&](T* e) { return !keep(e); }), list.end());
}

} // namespace

void ViewSelection::toggleEntitySelection(Entity* e)
{
    toggleIn(selectedEntityList, e, setSelected);
}

void ViewSelection::toggleRelationshipSelection(Relationship* r)
{
    toggleIn(selectedRelationshipList, r, setSelected);
}

void ViewSelection::toggleEntities(const std::vector<Entity*>& list)
{
    for (Entity* e : list)
        toggleEntitySelection(e);
}

void ViewSelection::toggleRelationships(const std::vector<Relationship*>& list)
{
    for (Relationship* r : list)
        toggleRelationshipSelection(r);
}

void ViewSelection::selectOnlyEntity(Entity* e)
{
    // Clearing first means the toggle always appends, so e ends up selected rather than toggled
    // off.
    clearSelectedEntities();
    toggleEntitySelection(e);
}

void ViewSelection::selectOnlyRelationship(Relationship* r)
{
    clearSelectedRelationships();
    toggleRelationshipSelection(r);
}

void ViewSelection::clearSelectedEntities()
{
    clearFlagged(selectedEntityList);
}

void ViewSelection::clearSelectedRelationships()
{
    clearFlagged(selectedRelationshipList);
}

void ViewSelection::clearSubSelectedEntities()
{
    for (Entity* e : subSelectedEntityList)
        e->setSubSelected(false);
    subSelectedEntityList.clear();
}

void ViewSelection::clearSelectedEntityList()
{
    selectedEntityList.clear();
}

void ViewSelection::clearSelectedRelationshipList()
{
    selectedRelationshipList.clear();
}

void ViewSelection::clearLasso()
{
    lassoPoints.clear();
}

void ViewSelection::clearConvexPolygon()
{
    convexPolygon.clear();
}

void ViewSelection::clearScaffoldList()
{
    scaffoldList.clear();
}

void ViewSelection::resetSelections()
{
    // Flags are left alone and convexPolygon is kept; -1 marks that no scaffold is picked.
    selectedEntityList.clear();
    lassoPoints.clear();
    selectedRelationshipList.clear();
    subSelectedEntityList.clear();
    scaffoldList.clear();
    selectedScaffoldIndex = -1;
}

namespace {

// Keeps in the selection lists the elements that the tests find in the data set and that are
// still flagged; only those are dereferenced.
template <typename InEntities, typename InRelationships>
void keepListed(ViewSelection& s, InEntities inEntities, InRelationships inRelationships)
{
    // The && order matters: membership is tested first, so a flag is read only through pointers
    // the data set still holds.
    keepIf(s.selectedEntityList, [&](Entity* e) { return inEntities(e) && e->isSelected(); });
    keepIf(s.subSelectedEntityList, [&](Entity* e) { return inEntities(e) && e->isSubSelected(); });
    keepIf(s.selectedRelationshipList, [&](Relationship* r) { return inRelationships(r) && r->isSelected(); });
}

} // namespace

void ViewSelection::pruneSelections(const ERData* data)
{
    if (!data) {
        resetSelections();
        return;
    }
    try {
        // Membership is decided on the pointer values alone.
        const std::vector<Entity*> entities = data->entities();
        const std::vector<Relationship*> relationships = data->relationships();
        const std::unordered_set<const Entity*> entitySet(entities.begin(), entities.end());
        const std::unordered_set<const Relationship*> relationshipSet(relationships.begin(), relationships.end());
        keepListed(
            *this, [&](const Entity* e) { return entitySet.count(e) > 0; },
            [&](const Relationship* r) { return relationshipSet.count(r) > 0; });
        // With no scaffolds listed there is nothing to check, so no scaffold set is built.
        if (scaffoldList.empty())
            return;
        std::unordered_set<const Scaffold*> scaffoldSet;
        // Scaffold addresses are taken from each relationship's own container, which are the same
        // addresses collectScaffolds stores.
        for (Relationship* r : relationships)
            for (Scaffold& sc : r->scaffolds)
                scaffoldSet.insert(&sc);
        // The picked pointer is saved before filtering so its new position can be found; it is
        // only compared, never dereferenced. Example: [A, B, C] with index 2 and B gone becomes
        // [A, C] with index 1; if C were gone, the index becomes -1.
        const Scaffold* picked = selectedScaffoldIndex >= 0 && selectedScaffoldIndex < int(scaffoldList.size())
                                     ? scaffoldList[size_t(selectedScaffoldIndex)]
                                     : nullptr;
        keepIf(scaffoldList, [&](Scaffold* sc) { return scaffoldSet.count(sc) > 0; });
        const auto at = std::find(scaffoldList.begin(), scaffoldList.end(), picked);
        selectedScaffoldIndex = picked && at != scaffoldList.end() ? int(at - scaffoldList.begin()) : -1;
    } catch (const std::bad_alloc&) {
        // No memory for the tables: the data set's lists are looked through instead, and the
        // scaffolds offered for dragging let go (no control offers them). The same entries go
        // as with the tables, so the commands that prune need not say memory ran out here.
        auto in = [](const auto* p, const auto& list) { return std::find(list.begin(), list.end(), p) != list.end(); };
        // These are linear searches through data's lists; they are slower but build no tables.
        keepListed(
            *this, [&](const Entity* e) { return in(e, data->entityList); },
            [&](const Relationship* r) { return in(r, data->relationshipList); });
        // Resetting the index together with the list keeps it from pointing past the end.
        scaffoldList.clear();
        selectedScaffoldIndex = -1;
    }
}

void ViewSelection::addLassoPoint(const Point3& p)
{
    lassoPoints.push_back(p);
}

void ViewSelection::showConvexPolygon(const std::vector<Point3>& points)
{
    convexPolygon = points;
}

void ViewSelection::selectInLasso(const ERData* data)
{
    // Fewer than three points enclose no area. Each entity inside is toggled, so one that is
    // already selected gets deselected.
    if (!data || lassoPoints.size() < 3)
        return;
    for (Entity* e : data->entities())
        if (isPointInPolygon(e->getLoc(), lassoPoints))
            toggleEntitySelection(e);
}

void ViewSelection::selectEntityInRelationship(Entity* e)
{
    // This check runs before the null test, so a null e with no single selected relationship still
    // prints the message.
    if (selectedRelationshipList.size() != 1) {
        printMessage("please select one relationship at first");
        return;
    }
    if (!e)
        return;
    const Relationship* r = selectedRelationshipList.front();
    // An index at or past the cardinality counts as not a member.
    if (r->indexOfEntity(e) >= r->getCardinality()) {
        printMessage("can only select the entities inside the selected relationship");
        return;
    }
    toggleIn(subSelectedEntityList, e, setSubSelected);
}

void ViewSelection::collectScaffolds(const ERData* data)
{
    if (!data)
        return;
    // Hidden relationships contribute no scaffolds, and calling this twice lists every scaffold
    // twice.
    for (Relationship* r : data->relationships())
        if (r->isVisible())
            for (Scaffold& s : r->scaffolds)
                scaffoldList.push_back(&s);
}

Entity* ViewSelection::selectedEntityAt(int i) const
{
    // Both bounds are checked as int, so a negative i never wraps to a large size_t.
    return i >= 0 && i < int(selectedEntityList.size()) ? selectedEntityList[size_t(i)] : nullptr;
}

Relationship* ViewSelection::selectedRelationshipAt(int i) const
{
    return i >= 0 && i < int(selectedRelationshipList.size()) ? selectedRelationshipList[size_t(i)] : nullptr;
}
