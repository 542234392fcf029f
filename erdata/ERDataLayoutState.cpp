/*
 * Moves entities and monogons to given positions and keeps three stores of whole layouts: a
 * bounded undo and redo list of backups, a list of evaluated layouts, and a list of historic
 * layouts tagged by a numeric key. Full layouts hold an x,y pair per entity index; free vectors
 * leave out the coordinates listed in fixedVariables and are mapped through xVariableIndex and
 * yVariableIndex with the sorted fixed list. The position setters rebuild the bounding box from
 * scratch, and every restore calls refreshRelationships after setting positions so shapes follow.
 * The evaluated and historic lists are cleared when a layout of a different size is appended.
 */
#include "erdata/ERData.h"

#include "elements/Entity.h"
#include "elements/Host.h"
#include "elements/Log.h"
#include "elements/Relationship.h"
#include "erdata/VariableIndex.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Once this many backups are held, saving another drops the oldest.
constexpr int maxBackupLayouts = 10;

// A place in a free vector of n values; fixed entries out of range must not push it past n.
bool hasPlace(int place, int n)
{
    // A negative place counts as no place.
    return place >= 0 && place < n;
}

template <typename T>
int listSize(const std::vector<T>& list)
{
    return static_cast<int>(list.size());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Location setters

namespace {

// The box starts inverted so that the first position sets it.
void resetBox(ERData& data)
{
    data.maxX = data.maxY = -DBL_MAX;
    data.minX = data.minY = DBL_MAX;
}

void widenBox(ERData& data, const Entity* e)
{
    data.maxX = std::max(data.maxX, e->x);
    data.minX = std::min(data.minX, e->x);
    data.maxY = std::max(data.maxY, e->y);
    data.minY = std::min(data.minY, e->y);
}

} // namespace

bool ERData::setLocations(int n, const double* values)
{
    // One x,y pair per entity: three entities need n = 6.
    if (n != 2 * entityCount()) {
        printMessage("The input location list does not have same size as the entity list");
        return false;
    }
    resetBox(*this);
    for (size_t p = 0; p < entityList.size(); ++p) {
        Entity* e = entityList[p];
        // Values go by index; the index equals the position unless the set is broken.
        const int i = e->getIndex() >= 0 && e->getIndex() < entityCount() ? e->getIndex() : static_cast<int>(p);
        // The entity with index 2 reads values[4] and values[5]; z is always set to 0.
        e->setLocXYZ(values[2 * i], values[2 * i + 1], 0.0);
        widenBox(*this, e);
    }
    return true;
}

bool ERData::setLocationsFrom(LayoutArray layout)
{
    return setLocations(layout.size, layout.values);
}

bool ERData::setFreeLocations(int n, const double* values)
{
    // Example: four entities with two fixed coordinates need n = 6.
    if (n != freeVariableCount()) {
        printMessage("The input loc list does not have same size as the free entity list");
        return false;
    }
    // The index functions get a sorted copy; fixedVariables itself keeps its order.
    const std::vector<int> fixed = sortedFixedVariables();
    resetBox(*this);
    for (Entity* e : entityList) {
        const int xp = xVariableIndex(e->getIndex(), fixed);
        const int yp = yVariableIndex(e->getIndex(), fixed);
        // An entity keeps its position unless both of its places lie in the vector, yet it still
        // widens the box.
        if (hasPlace(xp, n) && hasPlace(yp, n))
            e->setLocXYZ(values[xp], values[yp], 0.0);
        widenBox(*this, e);
    }
    return true;
}

bool ERData::setFreeLocationsFrom(LayoutArray layout)
{
    return setFreeLocations(layout.size, layout.values);
}

bool ERData::setLocationPoints(std::vector<Point3> points)
{
    // Points go by list position, not by entity index as in setLocations.
    if (listSize(points) != entityCount()) {
        printMessage("The input location list does not have same size as the entity list");
        return false;
    }
    resetBox(*this);
    for (size_t k = 0; k < entityList.size(); ++k) {
        entityList[k]->setLoc(points[k]);
        widenBox(*this, entityList[k]);
    }
    return true;
}

void ERData::setMonogonRotations(int n, const double* angles)
{
    // Angles go to monogons in their order in relationshipList, the same order monogonRotationList
    // gives; monogons beyond n keep their rotation and extra angles are ignored.
    int k = 0;
    for (Relationship* r : relationshipList) {
        if (r->getCardinality() != 1)
            continue;
        if (k >= n)
            break;
        r->setMonogonRotation(angles[k++]);
        r->updateGeometry();
    }
}

void ERData::setMonogonRotationsFrom(LayoutArray angles)
{
    setMonogonRotations(angles.size, angles.values);
}

void ERData::setMonogonRotationList(std::vector<double> angles)
{
    setMonogonRotations(listSize(angles), angles.data());
}

std::vector<double> ERData::monogonRotationList() const
{
    std::vector<double> angles;
    for (const Relationship* r : relationshipList)
        if (r->getCardinality() == 1)
            angles.push_back(r->getMonogonRotation());
    return angles;
}

bool ERData::copyPositionsFrom(const ERData& other)
{
    // Only the counts are compared; entities are paired by list position, and neither the box nor
    // the relationships are refreshed.
    if (entityCount() != other.entityCount()) {
        printError("The number of entities in graph version has been changed, please regenerate the graph.");
        return false;
    }
    for (size_t k = 0; k < entityList.size(); ++k)
        entityList[k]->setLoc(other.entityList[k]->getLoc());
    return true;
}

void ERData::setRelationshipMemberPositions(int r, std::vector<Point3> points)
{
    Relationship* rel = relationshipAt(r);
    if (!rel)
        return;
    // Placing only some members would leave the relationship half moved.
    if (listSize(points) < rel->getCardinality()) {
        printError("too few points for the relationship members");
        return;
    }
    // Points beyond the member count are ignored.
    for (int k = 0; k < rel->getCardinality(); ++k)
        rel->getEntity(k)->setLoc(points[static_cast<size_t>(k)]);
    host().refreshVisWidgets();
}

void ERData::setRelationshipPositions(std::vector<Point3> points)
{
    // On a size mismatch no relationship is moved.
    if (listSize(points) != relationshipCount()) {
        printError("update relationships get errors");
        return;
    }
    for (size_t i = 0; i < relationshipList.size(); ++i)
        relationshipList[i]->moveCenterTo(points[i].x, points[i].y, true, true);
}

// ---------------------------------------------------------------------------------------------
// Fixed variables

int ERData::freeVariableCount() const
{
    // Two coordinates per entity less the fixed ones: five entities with three fixed give 7.
    return 2 * entityCount() - listSize(fixedVariables);
}

std::vector<int> ERData::sortedFixedVariables() const
{
    std::vector<int> sorted = fixedVariables;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

std::vector<int> ERData::findFixedVertices() const
{
    auto firstTwo = [](const Relationship* r) {
        return std::vector<int>{r->getEntity(0)->getIndex(), r->getEntity(1)->getIndex()};
    };
    // The search prefers the first digon, then the first triangle, then two side-by-side members
    // of degree 1, then any relationship with at least two members; with none it logs an error and
    // returns an empty list.
    for (const Relationship* r : relationshipList)
        if (r->getCardinality() == 2)
            return firstTwo(r);
    for (const Relationship* r : relationshipList)
        if (r->getCardinality() == 3)
            return firstTwo(r);
    // Two entities that belong to this relationship alone and stand side by side in it.
    for (const Relationship* r : relationshipList) {
        const std::vector<Entity*> lonely = r->entitiesWithDegree(1);
        if (lonely.size() < 2)
            continue;
        // Only the first two such members are checked, and only positions one apart count, so the
        // last and first members are not taken as side by side.
        if (std::abs(r->indexOfEntity(lonely[0]) - r->indexOfEntity(lonely[1])) == 1)
            return {lonely[0]->getIndex(), lonely[1]->getIndex()};
    }
    for (const Relationship* r : relationshipList)
        if (r->getCardinality() >= 2)
            return firstTwo(r);
    printError("error when finding fixed verts");
    return {};
}

// ---------------------------------------------------------------------------------------------
// Backup layouts

int ERData::saveBackupLayout()
{
    // After undo steps the newer backups give way to this one.
    if (currentBackupIndex + 1 < backupLayoutCount())
        backupLayouts.erase(backupLayouts.begin() + std::max(0, currentBackupIndex + 1), backupLayouts.end());
    // Example: with five backups and current index 2 after two undos, indices 3 and 4 are erased
    // and the new backup becomes index 3.
    std::vector<Point3> layout;
    layout.reserve(entityList.size());
    for (const Entity* e : entityList)
        layout.push_back(e->getLoc());
    backupLayouts.push_back(std::move(layout));
    // The eleventh backup pushes out the oldest, leaving the current index at 9.
    if (backupLayoutCount() > maxBackupLayouts)
        backupLayouts.erase(backupLayouts.begin());
    currentBackupIndex = backupLayoutCount() - 1;
    return currentBackupIndex;
}

bool ERData::restoreBackupLayout(int i)
{
    if (backupLayouts.empty()) {
        printAlert("No saved backup layout");
        return false;
    }
    if (i < 0 || i >= backupLayoutCount()) {
        printError("Invalid backup layout index!");
        return false;
    }
    // A backup taken before entities were added or deleted no longer fits.
    if (!setLocationPoints(backupLayouts[static_cast<size_t>(i)]))
        return false;
    // Shapes are rebuilt only once the restore has succeeded.
    refreshRelationships();
    return true;
}

int ERData::undoBackupLayout()
{
    // A failed restore, such as an undo from index 0 to -1, puts the old index back; the index is
    // returned either way.
    const int previous = currentBackupIndex;
    currentBackupIndex = previous - 1;
    if (!restoreBackupLayout(currentBackupIndex))
        currentBackupIndex = previous;
    return currentBackupIndex;
}

int ERData::redoBackupLayout()
{
    // A redo past the newest backup fails and leaves the index where it was.
    const int previous = currentBackupIndex;
    currentBackupIndex = previous + 1;
    if (!restoreBackupLayout(currentBackupIndex))
        currentBackupIndex = previous;
    return currentBackupIndex;
}

void ERData::clearBackupLayouts()
{
    backupLayouts.clear();
    // -1 means no backup is current, so the next save becomes index 0.
    currentBackupIndex = -1;
}

// ---------------------------------------------------------------------------------------------
// Evaluated and historic layouts

namespace {

// The full layout of a free vector: fixed entities contribute their current position.
bool expandFreeVector(const ERData& data, int n, const double* values, LayoutArray& full)
{
    // Example: three entities with two fixed coordinates need n = 4.
    if (n + listSize(data.fixedVariables) != 2 * data.entityCount()) {
        printError("Inconsistent layout to be saved");
        return false;
    }
    full = LayoutArray(2 * data.entityCount());
    const std::vector<int> fixed = data.sortedFixedVariables();
    for (const Entity* e : data.entityList) {
        const int i = e->getIndex();
        // Entities with an out-of-range index are skipped, and their slots are not written here.
        if (i < 0 || i >= data.entityCount())
            continue;
        const int xp = xVariableIndex(i, fixed);
        const int yp = yVariableIndex(i, fixed);
        // Unless both of an entity's coordinates are free, both are taken from its current
        // position.
        const bool free = hasPlace(xp, n) && hasPlace(yp, n);
        full.values[2 * i] = free ? values[xp] : e->x;
        full.values[2 * i + 1] = free ? values[yp] : e->y;
    }
    return true;
}

LayoutArray copyOf(int n, const double* values)
{
    LayoutArray out(n);
    // For n of 0 or less nothing is copied.
    if (n > 0)
        std::copy(values, values + n, out.values);
    return out;
}

} // namespace

void ERData::saveEvaluatedLayout(int n, const double* values)
{
    LayoutArray full;
    if (expandFreeVector(*this, n, values, full))
        appendEvaluatedLayout(full);
}

void ERData::saveEvaluatedLayoutFrom(LayoutArray layout)
{
    saveEvaluatedLayout(layout.size, layout.values);
}

void ERData::saveEvaluatedLayoutCopy(int n, const double* values)
{
    // The copy is not expanded from a free vector, so it must already hold 2·entityCount values or
    // it is rejected.
    appendEvaluatedLayout(copyOf(n, values));
}

void ERData::appendEvaluatedLayout(LayoutArray layout)
{
    // A size change clears all earlier layouts even when the new one is then rejected.
    if (!evaluatedLayouts.empty() && evaluatedLayouts.back().size != layout.size)
        evaluatedLayouts.clear();
    if (layout.size != 2 * entityCount()) {
        printError("Inconsistent size of layout");
        return;
    }
    evaluatedLayouts.push_back(std::move(layout));
}

bool ERData::restoreEvaluatedLayout(int i)
{
    if (i < 0 || i >= listSize(evaluatedLayouts)) {
        printError("Invalid evaluated layout index");
        return false;
    }
    // setLocations checks the size against the current entity count, so a layout saved before
    // entities changed is refused.
    if (!setLocationsFrom(evaluatedLayouts[static_cast<size_t>(i)]))
        return false;
    refreshRelationships();
    return true;
}

void ERData::clearEvaluatedLayouts()
{
    evaluatedLayouts.clear();
}

void ERData::saveHistoricLayout(double key, int n, const double* values)
{
    LayoutArray full;
    if (expandFreeVector(*this, n, values, full))
        appendHistoricLayout(key, full);
}

void ERData::saveHistoricLayoutFrom(double key, LayoutArray layout)
{
    saveHistoricLayout(key, layout.size, layout.values);
}

void ERData::saveHistoricLayoutCopy(double key, int n, const double* values)
{
    appendHistoricLayout(key, copyOf(n, values));
}

void ERData::appendHistoricLayout(double key, LayoutArray layout)
{
    // As with evaluated layouts, a size change clears the list before the size check.
    if (!historicLayouts.empty() && historicLayouts.back().coordinates.size != layout.size)
        historicLayouts.clear();
    if (layout.size != 2 * entityCount()) {
        printError("Inconsistent size of layout");
        return;
    }
    historicLayouts.emplace_back(key, layout);
}

bool ERData::restoreHistoricLayout(int i)
{
    if (i < 0 || i >= historicLayoutCount()) {
        printError("Invalid historic layout index");
        return false;
    }
    if (!setLocationsFrom(historicLayouts[static_cast<size_t>(i)].coordinates))
        return false;
    refreshRelationships();
    return true;
}

// Keys must match exactly; the first match wins, and with none found nothing moves and false is
// returned.
bool ERData::restoreHistoricLayoutByKey(double key)
{
    for (const HistoricLayout& h : historicLayouts)
        if (h.key == key) {
            if (!setLocationsFrom(h.coordinates))
                return false;
            refreshRelationships();
            return true;
        }
    return false;
}

double ERData::historicLayoutKey(int i) const
{
    if (i < 0 || i >= historicLayoutCount()) {
        printError("Invalid historic layout index");
        return 0.0;
    }
    return historicLayouts[static_cast<size_t>(i)].key;
}

int ERData::nearestHistoricLayoutIndex(double key) const
{
    // On equal distances the earlier layout is kept; with no layouts the result is -1.
    int best = -1;
    double bestDistance = 0.0;
    for (int i = 0; i < historicLayoutCount(); ++i) {
        const double d = std::fabs(historicLayouts[static_cast<size_t>(i)].key - key);
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

void ERData::clearHistoricLayouts()
{
    historicLayouts.clear();
}
