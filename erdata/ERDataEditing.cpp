#include "erdata/ERData.h"

#include "elements/Bipartite.h"
#include "elements/Entity.h"
#include "elements/Graph.h"
#include "elements/Log.h"
#include "elements/Relationship.h"
#include "elements/Topology.h"

#include <algorithm>
#include <map>
#include <unordered_set>

namespace {

// Longer joined labels of a merge are cut to a short stem.
constexpr size_t maxMergedLabelLength = 100;
constexpr size_t mergedLabelStemLength = 10;

// Every element is set, belongs to `owned` and occurs once: what an edit needs before it
// builds anything over the elements.
template <typename T>
bool ownedWithoutRepeats(const std::vector<T*>& list, const std::vector<T*>& owned)
{
    for (size_t i = 0; i < list.size(); ++i) {
        if (!list[i] || !containsPointer(list[i], owned))
            return false;
        for (size_t k = 0; k < i; ++k)
            if (list[k] == list[i])
                return false;
    }
    return true;
}

template <typename T>
std::string joinLabels(const std::vector<T*>& list)
{
    std::string out;
    for (size_t i = 0; i < list.size(); ++i) {
        out += list[i]->label;
        if (i + 1 < list.size())
            out += "-";
    }
    return out;
}

// The members of r that are not listed, in r's order.
std::vector<Entity*> membersOutside(const Relationship* r, const std::vector<Entity*>& list)
{
    std::vector<Entity*> out;
    for (Entity* e : r->entities)
        if (!containsPointer(e, list))
            out.push_back(e);
    return out;
}

void linkDuals(Relationship* r, Entity* e)
{
    r->setDualElement(e);
    e->setDualElement(r);
}

// A counterpart whose link still names the element that is going.
void releaseCounterparts(Entity* e)
{
    if (Relationship* d = e->getDualElement(); d && d->getDualElement() == e)
        d->clearDualElement();
    if (e->bipartiteNode && e->bipartiteNode->represented == e)
        e->bipartiteNode->clearRepresented();
    // In a bipartite set the entity may itself be the node standing for an element.
    if (auto* node = dynamic_cast<BipartiteNode*>(e); node && node->represented) {
        if (auto* en = dynamic_cast<Entity*>(node->represented); en && en->bipartiteNode == node)
            en->clearBipartiteNode();
        else if (auto* re = dynamic_cast<Relationship*>(node->represented); re && re->bipartiteNode == node)
            re->clearBipartiteNode();
    }
}

// A new relationship over the members, appended with its centre, order and shape.
Relationship* appendNewRelationship(ERData& data, const std::vector<Entity*>& members)
{
    auto* r = new Relationship(members);
    data.appendRelationship(r);
    r->update(true, true);
    return r;
}

// r gives way to a relationship over `members` that keeps its label and dual link. Without
// members, or (with `unlessPresent`) when a relationship over them exists, r just goes.
void replaceRelationship(ERData& data, Relationship* r, const std::vector<Entity*>& members, bool unlessPresent)
{
    Relationship* replacement = nullptr;
    if (!members.empty() && !(unlessPresent && data.hasRelationshipWithEntities(members))) {
        replacement = appendNewRelationship(data, members);
        replacement->setLabel(r->label);
    }
    Entity* dual = r->getDualElement();
    data.deleteRelationship(r);
    if (replacement && dual)
        linkDuals(replacement, dual);
}

bool deleteElement(ERData& data, Entity* e)
{
    return data.deleteEntity(e);
}

bool deleteElement(ERData& data, Relationship* r)
{
    return data.deleteRelationship(r);
}

// Deletes every element of the list that picks chooses, in one scan, and returns how many
// went. Where the scan deletes it looks at the same position again: the last element has
// moved there.
template <typename T, typename Picks>
int deleteWhere(ERData& data, std::vector<T*>& list, Picks picks)
{
    int count = 0;
    for (size_t p = 0; p < list.size();) {
        if (picks(list[p]) && deleteElement(data, list[p]))
            ++count;
        else
            ++p;
    }
    return count;
}

} // namespace

void releaseCounterparts(Relationship* r)
{
    if (Entity* d = r->getDualElement(); d && d->getDualElement() == r)
        d->clearDualElement();
    if (r->bipartiteNode && r->bipartiteNode->represented == r)
        r->bipartiteNode->clearRepresented();
}

// ---------------------------------------------------------------------------------------------
// Deletion

bool ERData::deleteRelationship(Relationship* r)
{
    if (!removeRelationshipFromList(r))
        return false;
    r->detach();
    releaseCounterparts(r);
    delete r;
    return true;
}

bool ERData::deleteEntity(Entity* e)
{
    if (!e || !containsPointer(e, entityList))
        return false;
    while (!e->relationships.empty()) {
        Relationship* r = e->relationships.front();
        // r leaves e's list before anything else, so this loop always ends.
        e->relationships.erase(std::remove(e->relationships.begin(), e->relationships.end(), r),
                               e->relationships.end());
        if (deleteRelationship(r))
            continue;
        // Not one of ours: it stays, but must not keep a member that is about to be freed.
        printWarning("relationship %s is not in this data set; only the deleted entity leaves it", r->label.c_str());
        r->removeEntity(e);
        r->resetScaffolds();
    }
    // Neighbours met only through such a relationship.
    while (!e->neighbors.empty())
        e->removeNeighbor(e->neighbors.front());
    removeEntityFromList(e);
    releaseCounterparts(e);
    delete e;
    return true;
}

bool ERData::deleteEntities(std::vector<Entity*> list)
{
    if (list.empty()) {
        printError("Please select at lease one enity to delete.");
        return false;
    }
    for (Entity* e : list)
        deleteEntity(e);
    return true;
}

bool ERData::deleteRelationships(std::vector<Relationship*> list)
{
    if (list.empty())
        return false;
    for (Relationship* r : list)
        deleteRelationship(r);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Merging and collapsing

Relationship* ERData::mergeRelationships(std::vector<Entity*> extraEntities, std::vector<Relationship*> relationships,
                                         std::string label, Entity* dualPartner)
{
    if (relationships.empty()) {
        printError("no relationship to merge");
        return nullptr;
    }
    if (!ownedWithoutRepeats(relationships, relationshipList) || !ownedWithoutRepeats(extraEntities, entityList)) {
        printError("the elements to merge must belong to this data set, each once");
        return nullptr;
    }

    if (label.empty()) {
        label = joinLabels(relationships);
        if (label.size() > maxMergedLabelLength)
            label = label.substr(0, mergedLabelStemLength) + "_merged...";
    }
    printMessage("To merged to:%s", label.c_str());

    std::vector<Entity*> members = extraEntities;
    for (const Relationship* h : relationships)
        for (Entity* e : h->entities)
            pushUnique(members, e);
    auto* merged = new Relationship(members);
    merged->setLabel(label);
    appendRelationship(merged);
    merged->update(true, true);

    ERData* partner = dualData != this ? dualData : nullptr;
    if (dualPartner) {
        merged->setDualElement(dualPartner);
    } else if (partner) {
        std::vector<Entity*> duals;
        for (const Relationship* h : relationships)
            if (Entity* d = h->getDualElement())
                duals.push_back(d);
        if (duals.size() == relationships.size()) {
            Entity* collapsed = partner->collapseEntities(duals, "", merged);
            if (collapsed)
                merged->setDualElement(collapsed);
            if (!collapsed || !collapsed->getDualElement())
                printError("bad!");
        } else {
            printError("bad dual data, cannot update dual elements!");
        }
    }

    for (Relationship* h : relationships) {
        std::vector<Relationship*> nearby = h->adjacentMonogons();
        nearby.erase(std::remove(nearby.begin(), nearby.end(), h), nearby.end());
        deleteRelationship(h);
        std::vector<Relationship*> alive;
        for (Relationship* m : nearby)
            if (containsPointer(m, relationshipList))
                alive.push_back(m);
        updateMonogonAngles(alive);
    }
    return merged;
}

Entity* ERData::collapseEntities(std::vector<Entity*> entities, std::string label, Relationship* dualPartner)
{
    if (entities.empty()) {
        printError("no entity to collapse");
        return nullptr;
    }
    if (!ownedWithoutRepeats(entities, entityList)) {
        printError("the entities to collapse must belong to this data set, each once");
        return nullptr;
    }

    if (label.empty())
        label = joinLabels(entities);
    printMessage("To collapse to:%s", label.c_str());

    std::vector<Relationship*> incident;
    for (const Entity* e : entities)
        for (Relationship* r : e->relationships)
            pushUnique(incident, r);

    auto* collapsed = new Entity(computeCentroid(entities));
    collapsed->setLabel(label);
    appendEntity(collapsed);

    for (Relationship* r : incident) {
        std::vector<Entity*> members = membersOutside(r, entities);
        members.push_back(collapsed);
        auto* replacement = new Relationship(members);
        replacement->setLabel(r->label);
        appendRelationship(replacement);
        Entity* dual = r->getDualElement();
        deleteRelationship(r);
        if (dual)
            linkDuals(replacement, dual);
        else
            printMessage("NULL dual elements");
    }
    collapsed->refreshIncidentRelationshipShapes();

    ERData* partner = dualData != this ? dualData : nullptr;
    if (dualPartner) {
        collapsed->setDualElement(dualPartner);
    } else if (partner) {
        std::vector<Relationship*> duals;
        for (const Entity* e : entities)
            if (Relationship* d = e->getDualElement())
                duals.push_back(d);
        if (duals.size() == entities.size()) {
            Relationship* merged = partner->mergeRelationships({}, duals, "", collapsed);
            if (merged)
                collapsed->setDualElement(merged);
            if (!merged || !merged->getDualElement())
                printError("bad!");
        } else {
            printError("bad dual data, cannot update dual elements!");
        }
    }

    deleteEntities(entities);
    return collapsed;
}

// ---------------------------------------------------------------------------------------------
// Replacing one relationship

bool ERData::divideRelationship(std::vector<Entity*> subset, Relationship* r)
{
    if (!r || !containsPointer(r, relationshipList) || !ownedWithoutRepeats(subset, entityList))
        return false;
    const std::vector<Entity*> rest = membersOutside(r, subset);
    // Nothing of r or all of it: there is nothing to divide, and r must stay.
    if (rest.empty() || rest.size() == r->entities.size())
        return false;

    Relationship* remaining = nullptr;
    if (!hasRelationshipWithEntities(rest))
        remaining = appendNewRelationship(*this, rest);
    if (!hasRelationshipWithEntities(subset))
        appendNewRelationship(*this, subset);

    Entity* dual = r->getDualElement();
    deleteRelationship(r);
    if (remaining)
        remaining->setDualElement(dual);
    else
        printError("Fail to create new relationship");
    if (dual)
        dual->setDualElement(remaining);
    return true;
}

bool ERData::removeEntitiesFromRelationship(std::vector<Entity*> entities, Relationship* r)
{
    if (!r || !containsPointer(r, relationshipList))
        return false;
    const std::vector<Entity*> rest = membersOutside(r, entities);
    // Removing none of the members, or all of them, is not an edit of r.
    if (rest.empty() || rest.size() == r->entities.size())
        return false;
    replaceRelationship(*this, r, rest, true);
    return true;
}

bool ERData::removeEntityFromRelationship(Entity* e, Relationship* r)
{
    if (!r || !containsPointer(r, relationshipList) || !containsPointer(e, r->entities))
        return false;
    replaceRelationship(*this, r, membersOutside(r, {e}), false);
    return true;
}

bool ERData::detachEntity(Entity* e)
{
    if (!e || !containsPointer(e, entityList))
        return false;
    for (Relationship* r : std::vector<Relationship*>(e->relationships))
        removeEntityFromRelationship(e, r);
    return e->relationships.empty();
}

bool ERData::separateFromEnclosing(Relationship* q)
{
    if (!q || !containsPointer(q, relationshipList))
        return false;
    Relationship* enclosed = nullptr;
    for (Relationship* s : q->adjacentRelationships)
        if (isSubsetOf(s->entities, q->entities)) {
            enclosed = s;
            break;
        }
    if (!enclosed) {
        printError("No enclosing relationships.");
        return false;
    }
    if (enclosed->getCardinality() <= 2) {
        printError("the enclosing relationship is a binary relationship, they are already separated");
        return false;
    }

    std::vector<Entity*> members = membersOutside(q, enclosed->entities);
    members.push_back(enclosed->getEntity(0));
    members.push_back(enclosed->getEntity(1));
    deleteRelationship(q);
    if (members.size() >= 2 && !hasRelationshipWithEntities(members))
        appendNewRelationship(*this, members);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Bulk removals

void ERData::removeDanglingEntities()
{
    const int count = deleteWhere(*this, entityList, [](const Entity* e) { return e->getDegree() == 0; });
    printMessage("removed entities:%d", count);
}

void ERData::removeDanglingRelationships()
{
    const int count = deleteWhere(*this, relationshipList, [](const Relationship* r) { return r->getDegree() == 0; });
    printMessage("removed relationships:%d", count);
}

void ERData::removeRelationshipsOfCardinality(int k)
{
    const int count =
        deleteWhere(*this, relationshipList, [k](const Relationship* r) { return r->getCardinality() == k; });
    printMessage("removed relationships:%d", count);
}

void ERData::removeMonogons()
{
    int count = 0;
    for (Relationship* r : relationships())
        if (r->getCardinality() == 1 && deleteRelationship(r))
            ++count;
    printMessage("removed %d monogons", count);
}

void ERData::removeEntitiesWithoutDual()
{
    int count = 0;
    for (Entity* e : entities()) {
        if (e->getDualElement())
            continue;
        detachEntity(e);
        if (deleteEntity(e))
            ++count;
    }
    printMessage("removed %d entities", count);
}

void ERData::removeInvisibleElements(int& removedEntities, int& removedRelationships)
{
    removedRelationships = deleteWhere(*this, relationshipList, [](const Relationship* r) { return !r->isVisible(); });
    removedEntities = deleteWhere(*this, entityList, [](const Entity* e) { return !e->isVisible(); });
}

int ERData::removeDigonsInsideLarger()
{
    return deleteWhere(*this, relationshipList, [](const Relationship* r) {
        if (r->getCardinality() != 2)
            return false;
        for (const Relationship* s : r->copyAdjacentRelationships())
            if (s->getCardinality() != 2 && relationshipInRelationship(r, s))
                return true;
        return false;
    });
}

int ERData::removeDuplicateRelationships()
{
    // Groups by sorted member indices (what sameEntitySet compares); the earliest stays.
    std::map<std::vector<int>, size_t> firstOfGroup;
    std::vector<Relationship*> going;
    std::vector<int> changing;
    for (size_t p = 0; p < relationshipList.size(); ++p) {
        std::vector<int> key = relationshipList[p]->getEntityIndices();
        std::sort(key.begin(), key.end());
        if (!firstOfGroup.emplace(std::move(key), p).second) {
            going.push_back(relationshipList[p]);
            changing.push_back(static_cast<int>(p));
        }
    }
    if (going.empty())
        return 0;

    // One order-keeping pass: the survivors keep their drawing order, and the indices change once.
    std::unordered_set<const Relationship*> gone(going.begin(), going.end());
    size_t kept = 0;
    for (size_t p = 0; p < relationshipList.size(); ++p)
        if (!gone.count(relationshipList[p]) && kept++ != p)
            changing.push_back(static_cast<int>(p));
    relationshipIndicesChanging(changing);
    delete relationshipGraph;
    relationshipGraph = nullptr;
    kept = 0;
    for (Relationship* r : relationshipList)
        if (!gone.count(r)) {
            r->setIndex(static_cast<int>(kept));
            relationshipList[kept++] = r;
        }
    relationshipList.resize(kept);

    // Each one that goes has a twin that stays over the same members, so no two entities stop
    // being neighbours: only the relationship and adjacency lists lose them, each in one pass.
    auto isGone = [&gone](const Relationship* r) { return gone.count(r) > 0; };
    std::unordered_set<Entity*> members;
    std::unordered_set<Relationship*> adjacent;
    for (Relationship* r : going) {
        members.insert(r->entities.begin(), r->entities.end());
        for (Relationship* a : r->adjacentRelationships)
            if (!isGone(a))
                adjacent.insert(a);
        r->adjacentRelationships.clear();
    }
    for (Entity* e : members)
        e->relationships.erase(std::remove_if(e->relationships.begin(), e->relationships.end(), isGone),
                               e->relationships.end());
    for (Relationship* a : adjacent)
        a->adjacentRelationships.erase(
            std::remove_if(a->adjacentRelationships.begin(), a->adjacentRelationships.end(), isGone),
            a->adjacentRelationships.end());
    for (Relationship* r : going) {
        releaseCounterparts(r);
        delete r;
    }
    return static_cast<int>(going.size());
}

int ERData::removeNonRepeatedRelationships()
{
    int count = 0;
    for (size_t p = 0; p < relationshipList.size();) {
        Relationship* r = relationshipList[p];
        bool repeated = false;
        for (const Relationship* s : r->adjacentRelationships)
            if (sameEntitySet(r, s)) {
                repeated = true;
                break;
            }
        if (!repeated && deleteRelationship(r))
            ++count;
        else
            ++p;
    }
    return count;
}

bool ERData::removeEnclosingRelationships(Relationship* r)
{
    if (!r || !containsPointer(r, relationshipList))
        return false;
    std::vector<Relationship*> enclosed;
    for (Relationship* s : r->adjacentRelationships)
        if (isSubsetOf(s->entities, r->entities))
            enclosed.push_back(s);
    if (enclosed.empty()) {
        printMessage("No enclosing relationships.");
        return false;
    }
    for (Relationship* s : enclosed)
        deleteRelationship(s);
    return true;
}
