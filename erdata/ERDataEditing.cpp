#include "erdata/ERData.h"

#include "elements/Entity.h"
#include "elements/Graph.h"
#include "elements/Log.h"
#include "elements/Relationship.h"
#include "elements/Topology.h"
#include "erdata/CollapseReplacement.h"
#include "erdata/ElementRemoval.h"

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_set>
#include <utility>

namespace {

// Longer joined labels of a merge are cut to a short stem.
constexpr size_t maxMergedLabelLength = 100;
constexpr size_t mergedLabelStemLength = 10;

// Every element is set, belongs to `owned` and occurs once: what an edit needs before it
// builds anything over the elements.
template <typename T>
bool ownedWithoutRepeats(const std::vector<T*>& list, const std::vector<T*>& owned)
{
    std::unordered_set<const T*> seen;
    for (const T* p : list)
        if (!p || !isListed(p, owned) || !seen.insert(p).second)
            return false;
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
std::vector<Entity*> membersOutside(const Relationship* r, const std::unordered_set<const Entity*>& listed)
{
    std::vector<Entity*> out;
    for (Entity* e : r->entities)
        if (!listed.count(e))
            out.push_back(e);
    return out;
}

std::vector<Entity*> membersOutside(const Relationship* r, const std::vector<Entity*>& list)
{
    return membersOutside(r, std::unordered_set<const Entity*>(list.begin(), list.end()));
}

void linkDuals(Relationship* r, Entity* e)
{
    r->setDualElement(e);
    e->setDualElement(r);
}

// r gives way to a relationship over `members` that keeps its label and dual link. Without
// members, or (with `unlessPresent`) when a relationship over them exists, r just goes.
// Running out of memory leaves the set as it was.
void replaceRelationship(ElementRemoval& removal, Relationship* r, const std::vector<Entity*>& members,
                         bool unlessPresent)
{
    ERData& data = removal.dataSet();
    removal.makeRoomFor(r);
    MadeRelationships made(removal);
    Relationship* replacement = nullptr;
    if (!members.empty() && !(unlessPresent && data.hasRelationshipWithEntities(members))) {
        replacement = made.make(members);
        replacement->setLabel(r->label);
    }
    Entity* dual = r->getDualElement();
    removal.remove(r);
    made.commit();
    if (replacement && dual)
        linkDuals(replacement, dual);
}

bool removeEntityFrom(ElementRemoval& removal, Entity* e, Relationship* r)
{
    if (!r || ElementRemoval::gone(r) || !isListed(r, removal.dataSet().relationshipList) ||
        !containsPointer(e, r->entities))
        return false;
    replaceRelationship(removal, r, membersOutside(r, std::vector<Entity*>{e}), false);
    return true;
}

// e leaves each relationship it is in, one after the other; running out of memory stops it
// between two of them.
void detachFrom(ElementRemoval& removal, Entity* e)
{
    for (Relationship* r : std::vector<Relationship*>(e->relationships))
        removeEntityFrom(removal, e, r);
}

// The line of an edit that ran out of memory after it changed the data: what it did stays.
void cannotFinish(const char* action)
{
    printError("cannot finish %s: not enough memory", action);
}

// The monogons that the relationships adjacent to h reach (Relationship::adjacentMonogons),
// collected before h goes and turned after it went, as ERData::updateMonogonAngles turns them:
// every monogon of the set when none of them is left. They are found through the entities
// those relationships hold, each entity once. A relationship reaches the monogons of its
// entities but not itself, so a monogon that alone reaches its entity (the merged relationship,
// when it is a monogon on an entity without others) is not among them.
class NearbyMonogons
{
public:
    explicit NearbyMonogons(ERData& data)
        : data(data)
        , marks(data.editMarks().entities)
    {
    }

    void collect(const Relationship* h)
    {
        marks.reserve(data.entityList.size());
        marks.next();
        reached.clear();
        alone.clear();
        // From the back: the merged relationship, adjacent last, reaches every member of h
        // before the monogons of those members come.
        for (auto it = h->adjacentRelationships.rbegin(); it != h->adjacentRelationships.rend(); ++it) {
            const Relationship* r = *it;
            if (ElementRemoval::gone(r))
                continue;
            if (r->getCardinality() != 1) {
                for (Entity* e : r->entities)
                    reach(e, nullptr);
            } else if (!isReached(r->entities[0])) {
                alone.emplace_back(r->entities[0], r);
            }
        }
        // A monogon reaches the other monogons of its entity; what else reaches the entity
        // reaches them all.
        alone.erase(std::remove_if(alone.begin(), alone.end(), [this](const auto& p) { return isReached(p.first); }),
                    alone.end());
        std::sort(alone.begin(), alone.end(),
                  [](const auto& a, const auto& b) { return std::less<const Entity*>()(a.first, b.first); });
        for (size_t i = 0; i < alone.size();) {
            size_t j = i + 1;
            while (j < alone.size() && alone[j].first == alone[i].first)
                ++j;
            reach(alone[i].first, j - i == 1 ? alone[i].second : nullptr);
            i = j;
        }
    }

    void refresh()
    {
        std::vector<Relationship*> alive;
        for (const auto& [e, except] : reached)
            for (Relationship* m : e->relationships)
                if (m->getCardinality() == 1 && m != except)
                    alive.push_back(m);
        data.updateMonogonAngles(alive);
    }

private:
    // Marked by the place the list has it at, which its index gives only while indices hold.
    bool isReached(const Entity* e) const
    {
        if (const int at = listedAt(e, data.entityList); at >= 0)
            return marks.marked(static_cast<size_t>(at));
        return std::any_of(reached.begin(), reached.end(), [e](const auto& p) { return p.first == e; });
    }

    // The entity's monogons are turned, all but `except`.
    void reach(Entity* e, const Relationship* except)
    {
        const int at = listedAt(e, data.entityList);
        if (at >= 0 ? marks.mark(static_cast<size_t>(at)) : !isReached(e))
            reached.emplace_back(e, except);
    }

    ERData& data;
    IndexMarks& marks;
    std::vector<std::pair<Entity*, const Relationship*>> reached;
    // Entities reached by their monogons only, with each such monogon.
    std::vector<std::pair<Entity*, const Relationship*>> alone;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Deletion

// The elements handed to the deletions are looked for in the lists before they are read: an
// element that is not in the set may have been freed already.
bool ERData::deleteRelationship(Relationship* r)
{
    if (!containsPointer(r, relationshipList))
        return false;
    return unlessOutOfMemory("delete the relationship", false, [&] {
        ElementRemoval removal(*this);
        return removal.remove(r);
    });
}

bool ERData::deleteEntity(Entity* e)
{
    if (!containsPointer(e, entityList))
        return false;
    return unlessOutOfMemory("delete the entity", false, [&] {
        ElementRemoval removal(*this);
        return removal.remove(e);
    });
}

bool ERData::deleteEntities(std::vector<Entity*> list)
{
    if (list.empty()) {
        printError("Please select at lease one enity to delete.");
        return false;
    }
    return unlessOutOfMemory("delete the entities", false, [&] {
        ElementRemoval removal(*this);
        removal.removeAll(list);
        return true;
    });
}

bool ERData::deleteRelationships(std::vector<Relationship*> list)
{
    if (list.empty())
        return false;
    return unlessOutOfMemory("delete the relationships", false, [&] {
        ElementRemoval removal(*this);
        removal.removeAll(list);
        return true;
    });
}

// ---------------------------------------------------------------------------------------------
// Merging and collapsing

// Merges and collapses change the data between allocations (a merge with the dual data set
// collapses there, and each relationship that goes turns the monogons near it), so running out
// of memory stops them where they are. Every step leaves the data consistent: a new element is
// in its list before anything else needs memory, a removal needs none once begun, and the link
// to a partner given is made last, so that it is mutual or not made at all.
Relationship* ERData::mergeRelationships(std::vector<Entity*> extraEntities, std::vector<Relationship*> relationships,
                                         std::string label, Entity* dualPartner)
{
    try {
        return mergeOrThrow(std::move(extraEntities), std::move(relationships), std::move(label), dualPartner);
    } catch (const std::bad_alloc&) {
        cannotFinish("the merge");
    }
    return nullptr;
}

Entity* ERData::collapseEntities(std::vector<Entity*> entities, std::string label, Relationship* dualPartner)
{
    try {
        return collapseOrThrow(std::move(entities), std::move(label), dualPartner);
    } catch (const std::bad_alloc&) {
        cannotFinish("the collapse");
    }
    return nullptr;
}

Relationship* ERData::mergeOrThrow(std::vector<Entity*> extraEntities, std::vector<Relationship*> relationships,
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
    appendMembersOnce(*this, members, relationships);
    reserveFor(relationshipList, 1);
    auto* merged = new Relationship(members);
    appendRelationship(merged);
    merged->setLabel(label);
    merged->update(true, true);

    ERData* partner = dualData != this ? dualData : nullptr;
    if (!dualPartner && partner) {
        std::vector<Entity*> duals;
        for (const Relationship* h : relationships)
            if (Entity* d = h->getDualElement())
                duals.push_back(d);
        if (duals.size() == relationships.size()) {
            Entity* collapsed = partner->collapseOrThrow(duals, "", merged);
            if (collapsed)
                merged->setDualElement(collapsed);
            if (!collapsed || !collapsed->getDualElement())
                printError("bad!");
        } else {
            printError("bad dual data, cannot update dual elements!");
        }
    }

    // After each relationship goes, the monogons near it turn.
    ElementRemoval removal(*this);
    NearbyMonogons nearby(*this);
    for (Relationship* h : relationships) {
        nearby.collect(h);
        removal.remove(h);
        nearby.refresh();
    }
    if (dualPartner)
        merged->setDualElement(dualPartner);
    return merged;
}

Entity* ERData::collapseOrThrow(std::vector<Entity*> entities, std::string label, Relationship* dualPartner)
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
    IndexMarks& seen = editMarks().relationships;
    seen.reserve(relationshipList.size());
    seen.next();
    for (const Entity* e : entities)
        for (Relationship* r : e->relationships)
            if (meetsFirst(seen, r, relationshipList, incident))
                incident.push_back(r);

    std::unique_ptr<Entity> made = std::make_unique<Entity>(computeCentroid(entities));
    Entity* collapsed = made.get();
    collapsed->setLabel(label);
    CollapseReplacement replacing;
    const bool atOnce = replacing.prepare(*this, incident, entities, collapsed);
    // The given entities go at the end, so their links are left to that.
    ElementRemoval removal(*this);
    removal.willDelete(entities);
    reserveFor(entityList, 1);
    // One by one, each replacement is in the list as soon as it is linked.
    if (!atOnce)
        reserveFor(relationshipList, incident.size());
    appendEntity(made.release());

    if (atOnce) {
        replacing.apply();
    } else {
        const std::unordered_set<const Entity*> given(entities.begin(), entities.end());
        for (Relationship* r : incident) {
            std::vector<Entity*> members = membersOutside(r, given);
            members.push_back(collapsed);
            auto* replacement = new Relationship(members);
            appendRelationship(replacement);
            replacement->setLabel(r->label);
            Entity* dual = r->getDualElement();
            removal.remove(r);
            if (dual)
                linkDuals(replacement, dual);
            else
                printMessage("NULL dual elements");
        }
    }
    collapsed->refreshIncidentRelationshipShapes();

    ERData* partner = dualData != this ? dualData : nullptr;
    if (!dualPartner && partner) {
        std::vector<Relationship*> duals;
        for (const Entity* e : entities)
            if (Relationship* d = e->getDualElement())
                duals.push_back(d);
        if (duals.size() == entities.size()) {
            Relationship* merged = partner->mergeOrThrow({}, duals, "", collapsed);
            if (merged)
                collapsed->setDualElement(merged);
            if (!merged || !merged->getDualElement())
                printError("bad!");
        } else {
            printError("bad dual data, cannot update dual elements!");
        }
    }

    for (Entity* e : entities)
        removal.remove(e);
    if (dualPartner)
        collapsed->setDualElement(dualPartner);
    return collapsed;
}

// ---------------------------------------------------------------------------------------------
// Replacing one relationship

// These make their relationships before they delete the one replaced (MadeRelationships), so
// running out of memory takes back what they made: the set stays as it was.
bool ERData::divideRelationship(std::vector<Entity*> subset, Relationship* r)
{
    if (!r || !containsPointer(r, relationshipList))
        return false;
    return unlessOutOfMemory("divide the relationship", false, [&] {
        if (!ownedWithoutRepeats(subset, entityList))
            return false;
        const std::vector<Entity*> rest = membersOutside(r, subset);
        // Nothing of r or all of it: there is nothing to divide, and r must stay.
        if (rest.empty() || rest.size() == r->entities.size())
            return false;

        ElementRemoval removal(*this);
        removal.makeRoomFor(r);
        MadeRelationships made(removal);
        Relationship* remaining = nullptr;
        if (!hasRelationshipWithEntities(rest))
            remaining = made.make(rest);
        if (!hasRelationshipWithEntities(subset))
            made.make(subset);

        Entity* dual = r->getDualElement();
        removal.remove(r);
        made.commit();
        if (remaining)
            remaining->setDualElement(dual);
        else
            printError("Fail to create new relationship");
        if (dual)
            dual->setDualElement(remaining);
        return true;
    });
}

bool ERData::removeEntitiesFromRelationship(std::vector<Entity*> entities, Relationship* r)
{
    if (!r || !containsPointer(r, relationshipList))
        return false;
    return unlessOutOfMemory("remove the entities from the relationship", false, [&] {
        const std::vector<Entity*> rest = membersOutside(r, entities);
        // Removing none of the members, or all of them, is not an edit of r.
        if (rest.empty() || rest.size() == r->entities.size())
            return false;
        ElementRemoval removal(*this);
        replaceRelationship(removal, r, rest, true);
        return true;
    });
}

bool ERData::removeEntityFromRelationship(Entity* e, Relationship* r)
{
    return unlessOutOfMemory("remove the entity from the relationship", false, [&] {
        ElementRemoval removal(*this);
        return removeEntityFrom(removal, e, r);
    });
}

bool ERData::detachEntity(Entity* e)
{
    if (!e || !containsPointer(e, entityList))
        return false;
    try {
        ElementRemoval removal(*this);
        detachFrom(removal, e);
    } catch (const std::bad_alloc&) {
        cannotFinish("detaching the entity");
    }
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

    // q goes before its replacement is made: running out of memory after that leaves q gone.
    return unlessOutOfMemory("separate the relationship", false, [&] {
        std::vector<Entity*> members = membersOutside(q, enclosed->entities);
        members.push_back(enclosed->getEntity(0));
        members.push_back(enclosed->getEntity(1));
        ElementRemoval(*this).remove(q);
        try {
            if (members.size() >= 2 && !hasRelationshipWithEntities(members)) {
                ElementRemoval removal(*this);
                MadeRelationships made(removal);
                made.make(members);
                made.commit();
            }
        } catch (const std::bad_alloc&) {
            cannotFinish("separating the relationship");
            return false;
        }
        return true;
    });
}

// ---------------------------------------------------------------------------------------------
// Bulk removals

namespace {

// Deletes every element of the list that picks chooses, in one scan, and returns how many
// went. Where the scan deletes it looks at the same position again: the last element has
// moved there.
template <typename T, typename Picks>
int deleteWhere(ElementRemoval& removal, std::vector<T*>& list, Picks picks)
{
    int count = 0;
    for (size_t p = 0; p < list.size();) {
        if (picks(list[p]) && removal.remove(list[p]))
            ++count;
        else
            ++p;
    }
    return count;
}

} // namespace

// Each takes the room for all it may delete before it deletes anything: running out of memory
// leaves the set as it was. Those that choose as they go choose without memory.

void ERData::removeDanglingEntities()
{
    unlessOutOfMemory("remove the dangling entities", false, [&] {
        ElementRemoval removal(*this);
        removal.makeRoomForAll();
        const int count = deleteWhere(removal, entityList, [](const Entity* e) { return e->getDegree() == 0; });
        printMessage("removed entities:%d", count);
        return true;
    });
}

void ERData::removeDanglingRelationships()
{
    unlessOutOfMemory("remove the dangling relationships", false, [&] {
        ElementRemoval removal(*this);
        removal.makeRoomForAll();
        const int count = deleteWhere(removal, relationshipList,
                                      [](const Relationship* r) { return !ElementRemoval::hasAdjacent(r); });
        printMessage("removed relationships:%d", count);
        return true;
    });
}

void ERData::removeRelationshipsOfCardinality(int k)
{
    unlessOutOfMemory("remove the relationships", false, [&] {
        ElementRemoval removal(*this);
        removal.makeRoomForAll();
        const int count =
            deleteWhere(removal, relationshipList, [k](const Relationship* r) { return r->getCardinality() == k; });
        printMessage("removed relationships:%d", count);
        return true;
    });
}

void ERData::removeMonogons()
{
    unlessOutOfMemory("remove the monogons", false, [&] {
        std::vector<Relationship*> monogons;
        for (Relationship* r : relationshipList)
            if (r->getCardinality() == 1)
                monogons.push_back(r);
        ElementRemoval removal(*this);
        removal.makeRoomFor(monogons);
        int count = 0;
        for (Relationship* r : monogons)
            if (removal.remove(r))
                ++count;
        printMessage("removed %d monogons", count);
        return true;
    });
}

void ERData::removeEntitiesWithoutDual()
{
    // Each entity leaves its relationships one after the other, which are replaced: running out
    // of memory stops this between two replacements.
    int count = 0;
    try {
        std::vector<Entity*> without;
        for (Entity* e : entityList)
            if (!e->getDualElement())
                without.push_back(e);
        ElementRemoval removal(*this);
        removal.willDelete(without);
        for (Entity* e : without) {
            detachFrom(removal, e);
            if (removal.remove(e))
                ++count;
        }
    } catch (const std::bad_alloc&) {
        cannotFinish("removing the entities without dual elements");
        return;
    }
    printMessage("removed %d entities", count);
}

void ERData::removeInvisibleElements(int& removedEntities, int& removedRelationships)
{
    removedEntities = 0;
    removedRelationships = 0;
    unlessOutOfMemory("remove the invisible elements", false, [&] {
        std::vector<Entity*> invisible;
        for (Entity* e : entityList)
            if (!e->isVisible())
                invisible.push_back(e);
        ElementRemoval removal(*this);
        removal.willDelete(invisible);
        removal.makeRoomForAll();
        const int relationships =
            deleteWhere(removal, relationshipList, [](const Relationship* r) { return !r->isVisible(); });
        const int entities = deleteWhere(removal, entityList, [](const Entity* e) { return !e->isVisible(); });
        removedRelationships = relationships;
        removedEntities = entities;
        return true;
    });
}

int ERData::removeDigonsInsideLarger()
{
    return unlessOutOfMemory("remove the binary relationships", 0, [&] {
        ElementRemoval removal(*this);
        removal.makeRoomForAll();
        return deleteWhere(removal, relationshipList, [](const Relationship* r) {
            if (r->getCardinality() != 2)
                return false;
            for (const Relationship* s : r->adjacentRelationships)
                if (!ElementRemoval::gone(s) && s->getCardinality() != 2 && relationshipInRelationship(r, s))
                    return true;
            return false;
        });
    });
}

int ERData::removeDuplicateRelationships()
{
    return unlessOutOfMemory("remove the multiple relationships", 0, [&] {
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

        // One order-keeping pass: the survivors keep their drawing order, and the indices change
        // once.
        std::unordered_set<const Relationship*> gone(going.begin(), going.end());
        size_t kept = 0;
        for (size_t p = 0; p < relationshipList.size(); ++p)
            if (!gone.count(relationshipList[p]) && kept++ != p)
                changing.push_back(static_cast<int>(p));
        // Each one that goes has a twin that stays over the same members, so no two entities
        // stop being neighbours: only the relationship and adjacency lists lose them, each in
        // one pass. The lists to pass over are found before anything changes: from here on
        // nothing needs memory.
        auto isGone = [&gone](const Relationship* r) { return gone.count(r) > 0; };
        std::unordered_set<Entity*> members;
        std::unordered_set<Relationship*> adjacent;
        for (const Relationship* r : going) {
            members.insert(r->entities.begin(), r->entities.end());
            for (Relationship* a : r->adjacentRelationships)
                if (!isGone(a))
                    adjacent.insert(a);
        }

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
        for (Relationship* r : going)
            r->adjacentRelationships.clear();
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
    });
}

int ERData::removeNonRepeatedRelationships()
{
    return unlessOutOfMemory("remove the non-repeated relationships", 0, [&] {
        // Those with an identical sibling never go (the sibling would have to go first, for the
        // same reason), so which go is known before the first does.
        std::unordered_set<const Relationship*> repeated;
        for (const Relationship* r : relationshipList)
            for (const Relationship* s : r->adjacentRelationships)
                if (sameEntitySet(r, s)) {
                    repeated.insert(r);
                    break;
                }
        ElementRemoval removal(*this);
        removal.makeRoomForAll();
        return deleteWhere(removal, relationshipList, [&](const Relationship* r) { return !repeated.count(r); });
    });
}

bool ERData::removeEnclosingRelationships(Relationship* r)
{
    if (!r || !containsPointer(r, relationshipList))
        return false;
    return unlessOutOfMemory("remove the enclosed relationships", false, [&] {
        std::vector<Relationship*> enclosed;
        for (Relationship* s : r->adjacentRelationships)
            if (isSubsetOf(s->entities, r->entities))
                enclosed.push_back(s);
        if (enclosed.empty()) {
            printMessage("No enclosing relationships.");
            return false;
        }
        ElementRemoval(*this).removeAll(enclosed);
        return true;
    });
}
