/*
 * Owns the entities and relationships of one diagram in two lists of raw pointers, deleted by the
 * destructor, and keeps each element's stored index equal to its position. New elements go through
 * appendEntity and appendRelationship, which take room before adding and free the element when
 * that fails. Removal swaps the last element into the gap, and before indices change it clears
 * every cache keyed by them: layouts, path and adjacency tables, the relationship graph and fixed
 * variables. Copies pair elements by position and rebuild every link through the source elements'
 * indices. Most index accessors read the lists unchecked. Free helpers at the end compare
 * relationships and draw random indices.
 */
#include "erdata/ERData.h"

#include "elements/Bipartite.h"
#include "elements/ElementGeometry.h"
#include "elements/Entity.h"
#include "elements/Graph.h"
#include "elements/Log.h"
#include "elements/Prompt.h"
#include "elements/Random.h"
#include "elements/Relationship.h"
#include "elements/Topology.h"
#include "erdata/ElementRemoval.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <set>
#include <unordered_set>

namespace {

// Swap removal shared by both lists: the last element takes p's position and index.
template <typename T>
void swapRemoveAt(std::vector<T*>& list, size_t p)
{
    // The list must not be empty and p must be in range. Only the moved element gets a new index;
    // the removed one keeps its old one.
    const size_t last = list.size() - 1;
    if (p != last) {
        list[p] = list[last];
        list[p]->setIndex(static_cast<int>(p));
    }
    list.pop_back();
}

// The element exchanges places with the one at target; both take their new positions.
template <typename T>
void swapPositions(std::vector<T*>& list, size_t from, size_t target)
{
    // Moving from 2 to 5, for example, puts the elements at 5 and 2, and they take indices 5 and
    // 2.
    std::swap(list[from], list[target]);
    list[from]->setIndex(static_cast<int>(from));
    list[target]->setIndex(static_cast<int>(target));
}

// The indices of the elements from position start on whose index is not their position.
template <typename T>
std::vector<int> misplacedIndices(const std::vector<T*>& list, int start = 0)
{
    std::vector<int> out;
    for (int i = std::max(0, start); i < static_cast<int>(list.size()); ++i)
        if (list[static_cast<size_t>(i)]->getIndex() != i)
            out.push_back(list[static_cast<size_t>(i)]->getIndex());
    return out;
}

// The elements of mine at the indices of the source's elements, in the source's order. The
// source's indices equal its positions, but a broken source must not make us read outside:
// an index outside mine is left out.
template <typename T>
std::vector<T*> sameIndicesIn(const std::vector<T*>& source, const std::vector<T*>& mine)
{
    std::vector<T*> out;
    for (const T* s : source) {
        const int k = s->getIndex();
        if (k >= 0 && k < static_cast<int>(mine.size()))
            out.push_back(mine[static_cast<size_t>(k)]);
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction, copy, destruction

ERData::ERData() = default;

// The elements are copied in list order, so position k here pairs with position k in other;
// copyLinksFrom relies on this pairing.
ERData::ERData(const ERData& other)
    : centroid(other.centroid)
    , principalAxis1(other.principalAxis1)
    , principalAxis2(other.principalAxis2)
    , axis1Max(other.axis1Max)
    , axis1Min(other.axis1Min)
    , axis2Max(other.axis2Max)
    , axis2Min(other.axis2Min)
{
    for (const Entity* e : other.entityList)
        appendEntity(new Entity(*e));
    for (const Relationship* r : other.relationshipList)
        appendRelationship(new Relationship(*r));
    // The copies hold placeholders; point them at this set's elements instead.
    copyLinksFrom(other);
    updateMonogonAngles({});
}

// The copy keeps only each entity's location and label, each relationship's label and all the
// links. Relationships are made empty and unregistered, and their members are filled in by
// copyLinksFrom.
std::unique_ptr<ERData> ERData::trialCopy() const
{
    auto copy = std::make_unique<ERData>();
    copy->entityList.reserve(entityList.size());
    copy->relationshipList.reserve(relationshipList.size());
    for (const Entity* e : entityList) {
        auto* c = new Entity(e->getLoc());
        copy->appendEntity(c);
        c->label = e->label;
    }
    for (const Relationship* r : relationshipList) {
        auto* c = new Relationship(std::vector<Entity*>{}, Relationship::Unregistered{});
        copy->appendRelationship(c);
        c->label = r->label;
    }
    copy->copyLinksFrom(*this);
    return copy;
}

void ERData::copyLinksFrom(const ERData& other)
{
    // Elements are paired up to the shorter of the two lists, and each link is translated through
    // the source element's index.
    for (size_t k = 0; k < relationshipList.size() && k < other.relationshipList.size(); ++k) {
        const Relationship* source = other.relationshipList[k];
        relationshipList[k]->setEntityList(sameIndicesIn(source->entities, entityList));
        relationshipList[k]->setAdjacentList(sameIndicesIn(source->adjacentRelationships, relationshipList));
    }
    for (size_t k = 0; k < entityList.size() && k < other.entityList.size(); ++k) {
        const Entity* source = other.entityList[k];
        entityList[k]->setNeighbors(sameIndicesIn(source->neighbors, entityList));
        entityList[k]->setRelationships(sameIndicesIn(source->relationships, relationshipList));
    }
}

ERData::~ERData()
{
    // Both detach steps read our elements, so they run before anything is deleted. Relationships
    // are deleted before the entities they hold.
    detachPartner();
    detachBipartiteLinks();
    for (Relationship* r : relationshipList)
        delete r;
    for (Entity* e : entityList)
        delete e;
    delete relationshipGraph;
}

void ERData::detachPartner()
{
    ERData* partner = dualData;
    dualData = nullptr;
    // A missing partner or a self link needs nothing more. The partner's back pointer is cleared
    // only when it names this set.
    if (!partner || partner == this)
        return;
    if (partner->dualData == this)
        partner->dualData = nullptr;

    // Found by index, and by looking only when an index is out of step: this needs no memory,
    // so it runs in a destructor and on the way out of a failed build alike.
    auto mine = [](const auto* element, const auto& list) {
        const int i = element->getIndex();
        if (i >= 0 && static_cast<size_t>(i) < list.size() && list[static_cast<size_t>(i)] == element)
            return true;
        return std::find(list.begin(), list.end(), element) != list.end();
    };
    // Partner entities dual to one of our relationships, and partner relationships dual to one of
    // our entities, lose their dual pointer.
    for (Entity* e : partner->entityList)
        if (e->getDualElement() && mine(e->getDualElement(), relationshipList))
            e->clearDualElement();
    for (Relationship* r : partner->relationshipList)
        if (r->getDualElement() && mine(r->getDualElement(), entityList))
            r->clearDualElement();
}

void ERData::detachBipartiteLinks()
{
    // Our elements may stand behind nodes of a bipartite set, or this set may be that
    // bipartite set; either way the survivor must not keep a pointer into us.
    for (Entity* e : entityList) {
        // A back pointer is cleared only when it names this very node, so a link that has already
        // moved elsewhere is left alone.
        if (auto* node = dynamic_cast<BipartiteNode*>(e)) {
            if (node->represented) {
                if (auto* en = dynamic_cast<Entity*>(node->represented); en && en->bipartiteNode == node)
                    en->clearBipartiteNode();
                else if (auto* re = dynamic_cast<Relationship*>(node->represented); re && re->bipartiteNode == node)
                    re->clearBipartiteNode();
            }
        } else if (e->bipartiteNode && e->bipartiteNode->represented == e) {
            e->bipartiteNode->clearRepresented();
        }
    }
    for (Relationship* r : relationshipList)
        if (r->bipartiteNode && r->bipartiteNode->represented == r)
            r->bipartiteNode->clearRepresented();
}

// ---------------------------------------------------------------------------------------------
// Adding and appending

void ERData::addEntities(int n, const std::string& label)
{
    unlessOutOfMemory("add the entities", false, [&] {
        // All are made before the first is added: running out of memory adds none.
        std::vector<std::unique_ptr<Entity>> made;
        made.reserve(static_cast<size_t>(std::max(n, 0)));
        for (int k = 0; k < n; ++k) {
            made.push_back(std::make_unique<Entity>());
            Entity* e = made.back().get();
            e->setIndex(entityCount() + k);
            if (label.empty())
                e->resetLabel();
            else
                e->setLabel(label);
        }
        reserveFor(entityList, made.size());
        for (std::unique_ptr<Entity>& e : made)
            entityList.push_back(e.release());
        return true;
    });
}

Entity* ERData::addEntity(const std::string& label)
{
    // appendEntity frees e and rethrows when it runs out of room, so the pointer returned always
    // names an added entity.
    auto* e = new Entity();
    e->setLabel(label);
    appendEntity(e);
    return e;
}

Entity* ERData::addEntityAt(const Point3& p)
{
    auto* e = new Entity(p);
    appendEntity(e);
    return e;
}

void ERData::appendEntity(Entity* e)
{
    // Room is taken before the index is set, so a failure leaves the list unchanged and frees the
    // entity. The index given is the count, which is the position push_back gives it.
    try {
        reserveFor(entityList, 1);
    } catch (const std::bad_alloc&) {
        releaseCounterparts(e);
        delete e;
        throw;
    }
    e->setIndex(entityCount());
    entityList.push_back(e);
}

void ERData::appendRelationship(Relationship* r)
{
    try {
        reserveFor(relationshipList, 1);
    } catch (const std::bad_alloc&) {
        // It registered itself with its members when it was made.
        r->withdraw();
        releaseCounterparts(r);
        delete r;
        throw;
    }
    r->setIndex(relationshipCount());
    relationshipList.push_back(r);
}

Relationship* ERData::addPolygonRelationship(int n, const std::string& label, double r)
{
    // Fewer than one member is refused. The members stand on a circle of radius r in the z=0
    // plane, at angles 2*pi*i/n. For n=4 they are about (r,0), (0,r), (-r,0), (0,-r); a single
    // member stays at the default Point3.
    if (n < 1) {
        printError("a relationship needs at least one entity");
        return nullptr;
    }
    return unlessOutOfMemory("add the relationship", static_cast<Relationship*>(nullptr), [&] {
        // Everything is made before it is added: running out of memory adds nothing.
        std::vector<std::unique_ptr<Entity>> made;
        std::vector<Entity*> members;
        made.reserve(static_cast<size_t>(n));
        members.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            Point3 p;
            if (n > 1) {
                const double angle = 2.0 * M_PI * i / n;
                p = Point3{r * std::cos(angle), r * std::sin(angle), 0.0};
            }
            made.push_back(std::make_unique<Entity>(p));
            made.back()->setIndex(entityCount() + i);
            made.back()->resetLabel();
            members.push_back(made.back().get());
        }
        // Registered with the new entities only, which it frees with itself until they are
        // added; its shape involves no other relationship, so it is built here already.
        auto rel = std::make_unique<Relationship>(members);
        rel->setIndex(relationshipCount());
        if (label.empty())
            rel->resetLabel();
        else
            rel->setLabel(label);
        rel->update(true, true);
        // Room for every element is taken before the first append, so the appends that follow do
        // not run out midway with only some members added.
        reserveFor(entityList, made.size());
        reserveFor(relationshipList, 1);
        for (std::unique_ptr<Entity>& e : made)
            appendEntity(e.release());
        Relationship* added = rel.release();
        appendRelationship(added);
        return added;
    });
}

bool ERData::addRelationshipFromSelection(const std::vector<Entity*>& selection)
{
    // A relationship holds an entity once: one named twice in the selection counts once.
    std::vector<Entity*> entities;
    std::unordered_set<const Entity*> named;
    // The first occurrence keeps its place. Fewer than two distinct entities is refused before the
    // prompt.
    for (Entity* e : selection)
        if (named.insert(e).second)
            entities.push_back(e);
    if (entities.size() < 2) {
        printError("Please select more than one enities.");
        return false;
    }
    std::optional<QString> answer = prompt().getText(nullptr, "Input", "Relationship Label:", "NULL");
    // A cancelled prompt or an empty label adds nothing.
    if (!answer || answer->isEmpty())
        return false;
    return unlessOutOfMemory("add the relationship", false, [&] {
        std::string text = answer->toUtf8().toStdString();
        ElementRemoval removal(*this);
        MadeRelationships made(removal);
        // The label text is swapped in rather than copied.
        made.make(entities)->label.swap(text);
        made.commit();
        return true;
    });
}

// ---------------------------------------------------------------------------------------------
// Index maintenance and order

bool ERData::removeEntityFromList(Entity* e)
{
    // An entity not in the list changes nothing. The positions reported are p and the last one,
    // the two whose entity changes: removing position 1 of 5 reports 1 and 4.
    const int p = listedAt(e, entityList);
    if (p < 0)
        return false;
    // Named without a list: a deletion whose room was taken needs no memory here.
    const int changing[] = {p, entityCount() - 1};
    entityIndicesChanging(changing, 2);
    swapRemoveAt(entityList, static_cast<size_t>(p));
    return true;
}

bool ERData::removeRelationshipFromList(Relationship* r)
{
    const int p = listedAt(r, relationshipList);
    if (p < 0)
        return false;
    // Any removal, wherever it is, clears the relationship tables.
    clearRelationshipTables();
    // Its nodes point at relationships, one of which is about to go.
    delete relationshipGraph;
    relationshipGraph = nullptr;
    swapRemoveAt(relationshipList, static_cast<size_t>(p));
    return true;
}

void ERData::entityIndicesChanging(const std::vector<int>& oldIndices)
{
    entityIndicesChanging(oldIndices.data(), oldIndices.size());
}

void ERData::entityIndicesChanging(const int* oldIndices, size_t count)
{
    // Nothing is cleared for an empty list. Otherwise the layout caches and entity tables are
    // always dropped.
    if (count == 0)
        return;
    // Restoring any of these would put positions on other entities.
    clearBackupLayouts();
    evaluatedLayouts.clear();
    historicLayouts.clear();
    placedPairs.clear();
    entityAdjacency.clear();
    entityPathLengths.clear();
    entityPaths.clear();

    bool touched = false;
    // Each entity owns two fixed variables, 2i and 2i+1, so v/2 is its index. One touched entity
    // releases every fixed variable: for example, fixed {6,7} with index 3 changing sets entity 3
    // optimizable again and empties the list.
    for (int v : fixedVariables)
        if (std::find(oldIndices, oldIndices + count, v / 2) != oldIndices + count)
            touched = true;
    if (!touched)
        return;
    // Indices still name the fixed entities here, so their flags can be given back.
    for (int v : fixedVariables)
        for (Entity* e : entityList)
            if (e->getIndex() == v / 2)
                e->optimizable = true;
    fixedVariables.clear();
    printWarning("fixed verts are released since entity indices changed");
}

void ERData::relationshipIndicesChanging(const std::vector<int>& oldIndices)
{
    // With no index changing, the tables stay.
    if (!oldIndices.empty())
        clearRelationshipTables();
}

void ERData::clearRelationshipTables()
{
    relationshipInfos.clear();
    relationshipAdjacency.clear();
    relationshipPathLengths.clear();
    relationshipPaths.clear();
}

EditMarks& ERData::editMarks()
{
    // Made on first use and kept for the set's lifetime, so later edits reuse its memory.
    if (!marks)
        marks = std::make_unique<EditMarks>();
    return *marks;
}

void ERData::reindexElements()
{
    // The caches are told before the indices are rewritten, so the fixed-variable check still sees
    // the old indices.
    entityIndicesChanging(misplacedIndices(entityList));
    relationshipIndicesChanging(misplacedIndices(relationshipList));

    for (size_t i = 0; i < entityList.size(); ++i) {
        Entity* e = entityList[i];
        if (e->getIndex() != static_cast<int>(i)) {
            printMessage("En %d is changed to %d", e->getIndex(), static_cast<int>(i));
            e->setIndex(static_cast<int>(i));
        }
    }
    for (size_t i = 0; i < relationshipList.size(); ++i) {
        Relationship* r = relationshipList[i];
        if (r->getIndex() != static_cast<int>(i)) {
            printMessage("Re %d is changed to %d", r->getIndex(), static_cast<int>(i));
            r->setIndex(static_cast<int>(i));
        }
    }
}

void ERData::reindexEntities(int start)
{
    // Only positions from start on are checked; a negative start counts from 0.
    entityIndicesChanging(misplacedIndices(entityList, start));

    for (int i = std::max(0, start); i < entityCount(); ++i) {
        Entity* e = entityList[static_cast<size_t>(i)];
        if (e->getIndex() != i) {
            printAlert("change entity index %d to %d", e->getIndex(), i);
            e->setIndex(i);
        }
    }
}

void ERData::reindexRelationships(int start)
{
    relationshipIndicesChanging(misplacedIndices(relationshipList, start));

    for (int i = std::max(0, start); i < relationshipCount(); ++i) {
        Relationship* r = relationshipList[static_cast<size_t>(i)];
        if (r->getIndex() != i) {
            printAlert("change relationship index %d to %d", r->getIndex(), i);
            r->setIndex(i);
        }
    }
}

void ERData::assignEntityLabelsWithIndices()
{
    // Every index is rewritten and every label reset, but only the misplaced indices reach the
    // caches.
    entityIndicesChanging(misplacedIndices(entityList));

    for (size_t i = 0; i < entityList.size(); ++i) {
        entityList[i]->setIndex(static_cast<int>(i));
        entityList[i]->resetLabel();
    }
}

void ERData::assignRelationshipLabelsWithIndices()
{
    relationshipIndicesChanging(misplacedIndices(relationshipList));

    for (size_t i = 0; i < relationshipList.size(); ++i) {
        relationshipList[i]->setIndex(static_cast<int>(i));
        relationshipList[i]->resetLabel();
    }
}

void ERData::bringRelationshipToFront(Relationship* r)
{
    // An absent relationship, or one already last, only prints a message. Otherwise it swaps
    // places with the last one, after the tables are cleared.
    const int p = indexOfElement(r, relationshipList);
    if (p < 0) {
        printMessage("no such relationship in list");
        return;
    }
    const int last = relationshipCount() - 1;
    if (p == last) {
        printMessage("This relationship is the last one");
        return;
    }
    relationshipIndicesChanging({p, last});
    swapPositions(relationshipList, static_cast<size_t>(p), static_cast<size_t>(last));
    printMessage("Re %d %d swapped", p, last);
}

void ERData::sendRelationshipToBack(Relationship* r)
{
    // It swaps places with position 0, and only when it is not there already.
    const int p = indexOfElement(r, relationshipList);
    if (p < 0) {
        printMessage("no such relationship in list");
        return;
    }
    if (p == 0) {
        printMessage("This relationship is the first one");
        return;
    }
    relationshipIndicesChanging({p, 0});
    swapPositions(relationshipList, static_cast<size_t>(p), 0);
    printMessage("Re %d %d swapped", p, 0);
}

// ---------------------------------------------------------------------------------------------
// Lookups and accessors

Entity* ERData::entityAt(int i) const
{
    // Only this lookup and relationshipAt check the bounds. The accessors that follow index the
    // lists directly, so i must be in range.
    if (i < 0 || i >= entityCount()) {
        printError("out of range entity index");
        return nullptr;
    }
    return entityList[static_cast<size_t>(i)];
}

Relationship* ERData::relationshipAt(int i) const
{
    if (i < 0 || i >= relationshipCount()) {
        printError("out of range relationship index");
        return nullptr;
    }
    return relationshipList[static_cast<size_t>(i)];
}

double ERData::entityX(int i) const
{
    return entityList[static_cast<size_t>(i)]->x;
}

double ERData::entityY(int i) const
{
    return entityList[static_cast<size_t>(i)]->y;
}

double ERData::entitySize(int i) const
{
    return entityList[static_cast<size_t>(i)]->size;
}

int ERData::entityDegree(int i) const
{
    return entityList[static_cast<size_t>(i)]->getDegree();
}

// The caller gets a copy of the entity's list.
std::vector<Relationship*> ERData::incidentRelationshipsOf(int i) const
{
    return entityList[static_cast<size_t>(i)]->relationships;
}

int ERData::relationshipCardinality(int i) const
{
    return relationshipList[static_cast<size_t>(i)]->getCardinality();
}

int ERData::relationshipDegree(int i) const
{
    return relationshipList[static_cast<size_t>(i)]->getDegree();
}

std::vector<int> ERData::relationshipEntityIndices(int i) const
{
    return relationshipList[static_cast<size_t>(i)]->getEntityIndices();
}

std::vector<int> ERData::relationshipVertexOrder(int i, const std::vector<Point3>& locations) const
{
    return relationshipList[static_cast<size_t>(i)]->getVertexOrder(locations);
}

bool ERData::isRelationshipOptimizable(int i) const
{
    return relationshipList[static_cast<size_t>(i)]->optimizable;
}

Entity* ERData::findEntityByLabel(const std::string& label) const
{
    // It returns the first match in list order, or nullptr.
    for (Entity* e : entityList)
        if (e->label == label)
            return e;
    return nullptr;
}

Relationship* ERData::findRelationshipByLabel(const std::string& label) const
{
    for (Relationship* r : relationshipList)
        if (r->label == label)
            return r;
    return nullptr;
}

std::vector<Relationship*> ERData::findRelationshipsByLabels(const std::vector<std::string>& labels) const
{
    // A label with no match is skipped, so the result can be shorter than labels and misaligned
    // with it. A repeated label yields the same relationship twice.
    std::vector<Relationship*> out;
    for (const std::string& label : labels)
        if (Relationship* r = findRelationshipByLabel(label))
            out.push_back(r);
    return out;
}

std::vector<Relationship*> ERData::relationshipsWithin(const std::vector<Entity*>& entities) const
{
    std::vector<Relationship*> out;
    for (Relationship* r : relationshipList)
        if (relationshipInList(r, entities))
            out.push_back(r);
    return out;
}

std::vector<int> ERData::entityIndicesOfRelationships(const std::vector<int>& relationshipIndices) const
{
    // The set sorts and merges indices: the result is ascending, with each entity once, even when
    // relationships share members.
    std::set<int> found;
    for (int k : relationshipIndices) {
        // The indices come from the user; relationshipAt reports the bad ones.
        const Relationship* r = relationshipAt(k);
        if (!r)
            continue;
        for (const Entity* e : r->entities)
            found.insert(e->getIndex());
    }
    std::vector<int> out(found.begin(), found.end());
    for (int i : out)
        printMessage("entity:%d", i);
    return out;
}

std::vector<Relationship*> ERData::monogons() const
{
    std::vector<Relationship*> out;
    for (Relationship* r : relationshipList)
        if (r->getCardinality() == 1)
            out.push_back(r);
    return out;
}

int ERData::monogonIndexOf(const Relationship* r) const
{
    // The ordinal counts only cardinality-1 relationships in list order, matching the position in
    // monogons(). In [triangle, a, quad, b] with a and b monogons, b is 1. It is -1 for anything
    // else.
    int ordinal = 0;
    for (const Relationship* q : relationshipList) {
        if (q->getCardinality() != 1)
            continue;
        if (q == r)
            return ordinal;
        ++ordinal;
    }
    return -1;
}

int ERData::monogonCountAt(int i) const
{
    int count = 0;
    for (const Relationship* r : entityList[static_cast<size_t>(i)]->relationships)
        if (r->getCardinality() == 1)
            ++count;
    return count;
}

std::vector<Entity*> ERData::listElementsNotSingleLinked() const
{
    std::vector<Entity*> out;
    // Entities of degree 0 are included along with those above 1.
    for (Entity* e : entityList)
        if (e->getDegree() != 1)
            out.push_back(e);
    return out;
}

std::vector<int> ERData::sharedEntityIndices(int i, int j) const
{
    return indicesOfElements(sharedEntities(relationshipList[static_cast<size_t>(i)],
                                            relationshipList[static_cast<size_t>(j)]));
}

int ERData::sharedEntityCount(int i, int j) const
{
    return countSharedEntities(relationshipList[static_cast<size_t>(i)], relationshipList[static_cast<size_t>(j)]);
}

int ERData::sharedRelationshipCount(int i, int j) const
{
    return countSharedRelationships(entityList[static_cast<size_t>(i)], entityList[static_cast<size_t>(j)]);
}

bool ERData::entitiesShareRelationship(int i, int j) const
{
    return shareRelationship(entityList[static_cast<size_t>(i)], entityList[static_cast<size_t>(j)]);
}

bool ERData::haveSameEntities(int i, int j) const
{
    return sameEntitySet(relationshipList[static_cast<size_t>(i)], relationshipList[static_cast<size_t>(j)]);
}

bool ERData::hasRelationshipWithEntities(const std::vector<Entity*>& entities) const
{
    for (const Relationship* r : relationshipList)
        if (r->hasSameEntities(entities))
            return true;
    return false;
}

bool ERData::boundingBoxesOverlapAt(int i, int j) const
{
    return boundingBoxesOverlap(relationshipList[static_cast<size_t>(i)], relationshipList[static_cast<size_t>(j)]);
}

// ---------------------------------------------------------------------------------------------
// Bulk flags and sizes

void ERData::setEntityLabelFlags(const std::vector<Entity*>& entities)
{
    // An empty list shows every label. Otherwise only the listed elements show theirs.
    const bool all = entities.empty();
    for (Entity* e : entityList)
        e->setShowLabel(all);
    for (Entity* e : entities)
        e->setShowLabel(true);
}

void ERData::setRelationshipLabelFlags(const std::vector<Relationship*>& relationships)
{
    const bool all = relationships.empty();
    for (Relationship* r : relationshipList)
        r->setShowLabel(all);
    for (Relationship* r : relationships)
        r->setShowLabel(true);
}

void ERData::setOptimizableElements(const std::vector<Entity*>& entities,
                                    const std::vector<Relationship*>& relationships, bool value)
{
    // When something is listed, everything else gets the opposite value; with nothing listed,
    // everything gets value. For example, value false with one relationship listed freezes it and
    // its members and frees all the rest. A relationship's members follow it, overriding their
    // earlier setting.
    const bool listed = !entities.empty() || !relationships.empty();
    for (Entity* e : entityList)
        e->optimizable = listed ? !value : value;
    for (Relationship* r : relationshipList)
        r->optimizable = listed ? !value : value;
    for (Entity* e : entities)
        e->optimizable = value;
    for (Relationship* r : relationships) {
        r->optimizable = value;
        for (Entity* e : r->entities)
            e->optimizable = value;
    }
}

void ERData::setEntitySizes(double v)
{
    for (Entity* e : entityList)
        e->size = v;
}

// Only cardinality-1 relationships are changed; the length is narrowed to float.
void ERData::setMonogonLength(double v)
{
    for (Relationship* r : relationshipList)
        if (r->getCardinality() == 1)
            r->setMonogonLength(static_cast<float>(v));
}

void ERData::setMonogonSize(double v)
{
    for (Relationship* r : relationshipList)
        if (r->getCardinality() == 1)
            r->setMonogonSize(static_cast<float>(v));
}

// ---------------------------------------------------------------------------------------------
// Info text and consistency checks

void ERData::appendInfo(const std::string& text)
{
    info += text + "\n";
}

void ERData::clearInfo()
{
    info.clear();
}

void ERData::checkIndices() const
{
    // This only reports, whether a position and its index disagree or two indices are repeated,
    // and it changes nothing.
    std::set<int> seen;
    for (size_t i = 0; i < entityList.size(); ++i) {
        const int index = entityList[i]->getIndex();
        if (index != static_cast<int>(i))
            printError("entity %d index does not equal to its order in data", static_cast<int>(i));
        if (!seen.insert(index).second)
            printError("entity %d %d have same index", static_cast<int>(i), index);
    }
    seen.clear();
    for (size_t i = 0; i < relationshipList.size(); ++i) {
        const int index = relationshipList[i]->getIndex();
        if (index != static_cast<int>(i))
            printError("polygon %d index does not equal to its order in data", static_cast<int>(i));
        if (!seen.insert(index).second)
            printError("entity %d %d have same index", static_cast<int>(i), index);
    }
}

bool ERData::isExactCopyOf(const ERData& other) const
{
    auto fail = [] {
        printError("wrong copy");
        return false;
    };
    // Elements are compared by position: their own index and the index sequences of their links,
    // in order. Labels and geometry are not compared, and the first mismatch prints and fails.
    if (entityCount() != other.entityCount() || relationshipCount() != other.relationshipCount())
        return fail();
    for (size_t i = 0; i < entityList.size(); ++i) {
        const Entity* a = entityList[i];
        const Entity* b = other.entityList[i];
        if (a->getIndex() != b->getIndex() || indicesOfElements(a->neighbors) != indicesOfElements(b->neighbors) ||
            indicesOfElements(a->relationships) != indicesOfElements(b->relationships))
            return fail();
    }
    for (size_t i = 0; i < relationshipList.size(); ++i) {
        const Relationship* a = relationshipList[i];
        const Relationship* b = other.relationshipList[i];
        if (a->getIndex() != b->getIndex() || indicesOfElements(a->entities) != indicesOfElements(b->entities) ||
            indicesOfElements(a->adjacentRelationships) != indicesOfElements(b->adjacentRelationships))
            return fail();
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Free helpers

bool relationshipContains(const Relationship* a, const Relationship* b)
{
    const int shared = countSharedEntities(a, b);
    // True when every member of one is in the other. For example, a {1,2} and b {1,2,3} share 2,
    // which equals a's cardinality.
    return shared == a->getCardinality() || shared == b->getCardinality();
}

int countSharedEntities(const Relationship* a, const Relationship* b)
{
    int shared = 0;
    for (const Entity* e : a->entities)
        shared += containsPointer(e, b->entities);
    return shared;
}

bool boundingBoxesOverlap(const Relationship* a, const Relationship* b)
{
    return boxesOverlap(a, b);
}

bool containsIndex(int key, const std::vector<int>& list)
{
    return std::find(list.begin(), list.end(), key) != list.end();
}

bool isEntityFree(const ERData& data, int i)
{
    // Entity 3, for example, is free unless 6 or 7 is fixed.
    return !containsIndex(2 * i, data.fixedVariables) && !containsIndex(2 * i + 1, data.fixedVariables);
}

int randomIndex(int n)
{
    // The draw is scaled by n and truncated toward zero. The min keeps the top draw in range, and
    // n<1 always gives 0.
    const int k = static_cast<int>(static_cast<float>(kovaRand()) / 32767.0f * static_cast<float>(n));
    // The largest draw would give n itself.
    return n < 1 ? 0 : std::min(k, n - 1);
}
