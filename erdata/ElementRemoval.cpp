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
    for (const Entity* e : list)
        if (e && isListed(e, data.entityList))
            going.insert(e);
}

bool ElementRemoval::remove(Relationship* r)
{
    if (!r || gone(r) || !isListed(r, data.relationshipList))
        return false;
    // Everything that needs memory first: running out of it changes nothing.
    marks.relationships.reserve(data.relationshipList.size());
    relationships.reserve(relationships.size() + 1);
    Relationship::Departure departure = r->prepareDeparture(going.empty() ? nullptr : &going);

    data.removeRelationshipFromList(r);
    r->setIndex(kGoneIndex);
    r->leaveMembers(departure);
    releaseCounterparts(r);
    relationships.push_back(r);
    return true;
}

bool ElementRemoval::remove(Entity* e)
{
    if (!e || gone(e) || !isListed(e, data.entityList))
        return false;
    while (!e->relationships.empty()) {
        Relationship* r = e->relationships.front();
        // r leaves e's list before anything else, so this loop always ends.
        e->relationships.erase(e->relationships.begin());
        if (remove(r))
            continue;
        // Not one of ours: it stays, but must not keep a member that is about to be freed.
        printWarning("relationship %s is not in this data set; only the deleted entity leaves it", r->label.c_str());
        r->removeEntity(e);
        r->resetScaffolds();
    }
    marks.entities.reserve(data.entityList.size());
    entities.reserve(entities.size() + 1);
    data.removeEntityFromList(e);
    e->setIndex(kGoneIndex);
    releaseCounterparts(e);
    entities.push_back(e);
    return true;
}

void ElementRemoval::end()
{
    if (relationships.empty() && entities.empty())
        return;
    sweep(relationships, marks.relationships,
          [](Relationship* r) -> std::vector<Relationship*>& { return r->adjacentRelationships; });
    sweep(entities, marks.entities, [](Entity* e) -> std::vector<Entity*>& { return e->neighbors; });
    for (Relationship* r : relationships)
        delete r;
    for (Entity* e : entities)
        delete e;
    relationships.clear();
    entities.clear();
}

std::vector<Relationship*> ElementRemoval::adjacent(const Relationship* r)
{
    std::vector<Relationship*> out;
    out.reserve(r->adjacentRelationships.size());
    for (Relationship* s : r->adjacentRelationships)
        if (!gone(s))
            out.push_back(s);
    return out;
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
    auto met = [&](const Entity* e) {
        const int at = listedAt(e, data.entityList);
        return at >= 0 ? !marks.mark(static_cast<size_t>(at)) : containsPointer(e, members);
    };
    for (size_t i = 0; i < given; ++i)
        met(members[i]);
    for (const Relationship* r : relationships)
        for (Entity* e : r->entities)
            if (!met(e))
                members.push_back(e);
}
