#include "erdata/ElementRemoval.h"

#include "elements/Bipartite.h"
#include "elements/Entity.h"
#include "elements/Log.h"
#include "elements/Relationship.h"
#include "elements/Topology.h"
#include "erdata/ERData.h"

namespace {

// Takes the gone elements out of the lists that held any of `removed`: each list once.
template <typename T, typename Lists>
void sweep(const std::vector<T*>& removed, IndexMarks& marks, Lists listsOf)
{
    marks.next();
    auto gone = [](const T* e) { return ElementRemoval::gone(e); };
    for (T* r : removed)
        for (T* held : listsOf(r)) {
            if (gone(held))
                continue;
            // Every element of the set that holds a removed one was in it when that one went,
            // and indices only fall since then, so the marks cover it. One of no set is swept
            // each time.
            const int i = held->getIndex();
            if (i >= 0 && marks.covers(static_cast<size_t>(i)) && !marks.mark(static_cast<size_t>(i)))
                continue;
            auto& list = listsOf(held);
            list.erase(std::remove_if(list.begin(), list.end(), gone), list.end());
        }
}

// The most room that the departure of any of these relationships takes.
size_t mostDepartureRoom(const std::vector<Relationship*>& list)
{
    size_t room = 0;
    for (const Relationship* r : list)
        room = std::max(room, r->departureRoom());
    return room;
}

} // namespace

void releaseCounterparts(Relationship* r)
{
    if (Entity* d = r->getDualElement(); d && d->getDualElement() == r)
        d->clearDualElement();
    if (r->bipartiteNode && r->bipartiteNode->represented == r)
        r->bipartiteNode->clearRepresented();
}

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

ElementRemoval::ElementRemoval(ERData& data)
    : data(data)
    , marks(data.editMarks())
{
}

ElementRemoval::~ElementRemoval()
{
    end();
}

void ElementRemoval::willDelete(const std::vector<Entity*>& list)
{
    goingList.reserve(goingList.size() + list.size());
    for (Entity* e : list)
        if (e && isListed(e, data.entityList) && going.insert(e).second)
            goingList.push_back(e);
}

void ElementRemoval::promise(size_t moreRelationships, size_t moreEntities, size_t fellowsRoom)
{
    marks.relationships.reserve(data.relationshipList.size());
    marks.entities.reserve(data.entityList.size());
    promisedRelationships += moreRelationships;
    promisedEntities += moreEntities;
    reserveFor(relationships, promisedRelationships);
    reserveFor(entities, promisedEntities);
    if (fellowsRoom > fellows.capacity())
        fellows.reserve(fellowsRoom);
}

void ElementRemoval::makeRoomFor(const Relationship* r)
{
    promise(1, 0, r->departureRoom());
}

void ElementRemoval::makeRoomFor(const std::vector<Relationship*>& list)
{
    promise(list.size(), 0, mostDepartureRoom(list));
}

void ElementRemoval::makeRoomFor(const std::vector<Entity*>& list)
{
    size_t count = 0;
    size_t room = 0;
    // A large relationship of many listed entities is sized once.
    std::unordered_set<const Relationship*> sized;
    for (const Entity* e : list) {
        count += e->relationships.size();
        for (const Relationship* r : e->relationships)
            if (!sized.count(r))
                if (const size_t needs = r->departureRoom()) {
                    sized.insert(r);
                    room = std::max(room, needs);
                }
    }
    promise(count, list.size(), room);
}

void ElementRemoval::makeRoomForAll()
{
    size_t room = 0;
    for (const Entity* e : data.entityList)
        room = std::max(room, Relationship::departureRoomAt(e));
    promise(data.relationshipList.size(), data.entityList.size(), room);
}

void ElementRemoval::makeRoomForNew(const std::vector<Entity*>& members)
{
    // The new one takes a place in the list, and its members' fellows grow by its members.
    marks.relationships.reserve(data.relationshipList.size() + 1);
    promise(1, 0, Relationship::departureRoomOver(members));
}

bool ElementRemoval::remove(Relationship* r)
{
    if (!r || gone(r) || !isListed(r, data.relationshipList))
        return false;
    // Everything that needs memory first: running out of it changes nothing.
    marks.relationships.reserve(data.relationshipList.size());
    reserveFor(relationships, std::max<size_t>(promisedRelationships, 1));
    Relationship::Departure departure =
        r->prepareDeparture(going.empty() ? nullptr : &going, std::move(fellows));

    data.removeRelationshipFromList(r);
    r->setIndex(kGoneIndex);
    r->leaveMembers(departure);
    fellows = std::move(departure.fellows);
    releaseCounterparts(r);
    relationships.push_back(r);
    if (promisedRelationships > 0)
        --promisedRelationships;
    return true;
}

namespace {

// r no longer holds e: the scaffolds of its other members are made first, so that nothing
// changes unless all of it can.
void dropMember(Relationship* r, Entity* e)
{
    if (!containsPointer(e, r->entities))
        return;
    std::vector<Scaffold> sides(r->entities.size() - 1);
    std::vector<Scaffold> backups(r->entities.size() - 1);
    r->removeEntity(e);
    r->scaffolds.swap(sides);
    r->backupScaffolds.swap(backups);
}

} // namespace

bool ElementRemoval::remove(Entity* e)
{
    if (!e || gone(e) || !isListed(e, data.entityList))
        return false;
    // The room for e and every relationship it is in first: running out of memory then
    // changes nothing, and e is never left out of a relationship that still names it.
    const size_t room = mostDepartureRoom(e->relationships);
    marks.relationships.reserve(data.relationshipList.size());
    marks.entities.reserve(data.entityList.size());
    reserveFor(relationships, std::max(promisedRelationships, e->relationships.size()));
    reserveFor(entities, std::max<size_t>(promisedEntities, 1));
    if (room > fellows.capacity())
        fellows.reserve(room);

    while (!e->relationships.empty()) {
        Relationship* r = e->relationships.front();
        if (!remove(r)) {
            // Not one of ours: it stays, but must not keep a member that is about to be freed.
            printWarning("relationship %s is not in this data set; only the deleted entity leaves it",
                         r->label.c_str());
            dropMember(r, e);
        }
        // One that left its members has left e's list; one of no set (or not naming e) is
        // taken out of it here, so that the loop ends.
        if (!e->relationships.empty() && e->relationships.front() == r)
            e->relationships.erase(e->relationships.begin());
    }
    data.removeEntityFromList(e);
    e->setIndex(kGoneIndex);
    releaseCounterparts(e);
    entities.push_back(e);
    if (promisedEntities > 0)
        --promisedEntities;
    return true;
}

namespace {

// The listed elements that are in the set, found by their pointers alone: one that is not may
// have been freed already.
template <typename T>
std::vector<T*> inSet(const std::vector<T*>& list, const std::vector<T*>& set)
{
    const std::unordered_set<const T*> members(set.begin(), set.end());
    std::vector<T*> out;
    out.reserve(list.size());
    for (T* p : list)
        if (members.count(p))
            out.push_back(p);
    return out;
}

} // namespace

void ElementRemoval::removeAll(const std::vector<Relationship*>& list)
{
    const std::vector<Relationship*> listed = inSet(list, data.relationshipList);
    makeRoomFor(listed);
    for (Relationship* r : listed)
        remove(r);
}

void ElementRemoval::removeAll(const std::vector<Entity*>& list)
{
    const std::vector<Entity*> listed = inSet(list, data.entityList);
    willDelete(listed);
    makeRoomFor(listed);
    for (Entity* e : listed)
        remove(e);
}

void ElementRemoval::end()
{
    if (!relationships.empty() || !entities.empty()) {
        sweep(relationships, marks.relationships,
              [](Relationship* r) -> std::vector<Relationship*>& { return r->adjacentRelationships; });
        sweep(entities, marks.entities, [](Entity* e) -> std::vector<Entity*>& { return e->neighbors; });
    }
    // Also when nothing went through this removal: a collapse takes the relationships off its
    // entities by itself.
    for (Entity* e : goingList) {
        if (gone(e))
            continue;
        for (size_t k = 0; k < e->neighbors.size();)
            if (shareRelationship(e, e->neighbors[k]))
                ++k;
            else
                e->removeNeighbor(e->neighbors[k]);
    }
    for (Relationship* r : relationships)
        delete r;
    for (Entity* e : entities)
        delete e;
    relationships.clear();
    entities.clear();
    // Each entity named was freed above or has its links as they should be: none is going now.
    going.clear();
    goingList.clear();
}

MadeRelationships::~MadeRelationships()
{
    // The room for this was taken when each was made (ElementRemoval::makeRoomForNew).
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        removal.remove(*it);
}

Relationship* MadeRelationships::make(const std::vector<Entity*>& members)
{
    ERData& data = removal.dataSet();
    removal.makeRoomForNew(members);
    reserveFor(data.relationshipList, 1);
    reserveFor(made, 1);
    // Registered with its members at once; the list has room for it, so it is the set's as
    // soon as it is linked.
    auto* r = new Relationship(members);
    data.appendRelationship(r);
    made.push_back(r);
    r->update(true, true);
    return r;
}

bool ElementRemoval::hasAdjacent(const Relationship* r)
{
    return std::any_of(r->adjacentRelationships.begin(), r->adjacentRelationships.end(),
                       [](const Relationship* s) { return !gone(s); });
}

void appendMembersOnce(ERData& data, std::vector<Entity*>& members, const std::vector<Relationship*>& relationships)
{
    IndexMarks& marks = data.editMarks().entities;
    marks.reserve(data.entityList.size());
    marks.next();
    // An entity of no set (or another) is looked for among those listed.
    const size_t given = members.size();
    for (size_t i = 0; i < given; ++i)
        meetsFirst(marks, members[i], data.entityList, members);
    for (const Relationship* r : relationships)
        for (Entity* e : r->entities)
            if (meetsFirst(marks, e, data.entityList, members))
                members.push_back(e);
}
