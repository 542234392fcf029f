#pragma once
// What must hold for a data set whatever an edit did to it, also one that stopped part way:
// indices equal positions; the lists hold no repeats and point only into the set (a pointer
// outside it is never followed, it may be freed); membership is mutual; adjacency and neighbour
// lists are mutual and equal what the members give (two relationships sharing an entity, two
// entities sharing a relationship); a relationship has one scaffold per side; and every dual
// link goes into the partner set and comes back. Needs the erdata library.

#include "Fixtures.h"

#include "elements/Entity.h"
#include "elements/Relationship.h"
#include "erdata/ERData.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace kova::test {

namespace detail {

template <typename T>
std::string nameOf(const T* element)
{
    return element->label + "#" + std::to_string(element->getIndex());
}

// The list's elements as a set; a repeat is reported.
template <typename T>
std::set<const T*> distinct(const std::vector<T*>& list, const std::string& what, std::string& faults)
{
    std::set<const T*> out;
    for (const T* p : list)
        if (!out.insert(p).second)
            faults += what + " holds an element twice\n";
    return out;
}

template <typename T>
bool holds(const std::vector<T*>& list, const void* p)
{
    return std::find(list.begin(), list.end(), p) != list.end();
}

} // namespace detail

// Every fault of the set's links, one line each; empty when there is none.
inline std::string linkFaults(const ERData& data)
{
    using detail::distinct;
    using detail::holds;
    using detail::nameOf;
    std::string faults;
    const std::set<const Entity*> entities = distinct(data.entityList, "the entity list", faults);
    const std::set<const Relationship*> relationships = distinct(data.relationshipList, "the relationship list", faults);
    for (size_t i = 0; i < data.entityList.size(); ++i)
        if (data.entityList[i]->getIndex() != static_cast<int>(i))
            faults += "entity at " + std::to_string(i) + " has index " +
                      std::to_string(data.entityList[i]->getIndex()) + "\n";
    for (size_t i = 0; i < data.relationshipList.size(); ++i)
        if (data.relationshipList[i]->getIndex() != static_cast<int>(i))
            faults += "relationship at " + std::to_string(i) + " has index " +
                      std::to_string(data.relationshipList[i]->getIndex()) + "\n";

    for (const Relationship* r : data.relationshipList) {
        const std::string name = "relationship " + nameOf(r);
        const std::set<const Entity*> members = distinct(r->entities, name + "'s members", faults);
        bool membersInSet = true;
        for (const Entity* e : members) {
            if (!entities.count(e)) {
                faults += name + " names an entity outside the set\n";
                membersInSet = false;
            } else if (!holds(e->relationships, r)) {
                faults += name + " has member " + nameOf(e) + ", which does not list it\n";
            }
        }
        if (r->scaffolds.size() != r->entities.size() || r->backupScaffolds.size() != r->entities.size())
            faults += name + " has " + std::to_string(r->scaffolds.size()) + " scaffolds\n";
        const std::set<const Relationship*> adjacent = distinct(r->adjacentRelationships, name + "'s adjacency", faults);
        for (const Relationship* s : adjacent)
            if (!relationships.count(s))
                faults += name + " lists an adjacent relationship outside the set\n";
            else if (s == r)
                faults += name + " is adjacent to itself\n";
            else if (!holds(s->adjacentRelationships, r))
                faults += name + " lists " + nameOf(s) + " as adjacent, which does not list it\n";
        if (!membersInSet)
            continue;
        std::set<const Relationship*> sharing;
        for (const Entity* e : members)
            for (const Relationship* s : e->relationships)
                if (s != r && relationships.count(s))
                    sharing.insert(s);
        if (sharing != adjacent)
            faults += name + "'s adjacency differs from the relationships sharing its members\n";
    }

    for (const Entity* e : data.entityList) {
        const std::string name = "entity " + nameOf(e);
        const std::set<const Relationship*> incident = distinct(e->relationships, name + "'s relationships", faults);
        bool incidentInSet = true;
        for (const Relationship* r : incident) {
            if (!relationships.count(r)) {
                faults += name + " lists a relationship outside the set\n";
                incidentInSet = false;
            } else if (!holds(r->entities, e)) {
                faults += name + " lists " + nameOf(r) + ", which does not hold it\n";
            }
        }
        const std::set<const Entity*> neighbours = distinct(e->neighbors, name + "'s neighbours", faults);
        for (const Entity* f : neighbours)
            if (!entities.count(f))
                faults += name + " lists a neighbour outside the set\n";
            else if (f == e)
                faults += name + " is its own neighbour\n";
            else if (!holds(f->neighbors, e))
                faults += name + " lists " + nameOf(f) + " as neighbour, which does not list it\n";
        if (!incidentInSet)
            continue;
        std::set<const Entity*> sharing;
        for (const Relationship* r : incident)
            for (const Entity* f : r->entities)
                if (f != e && entities.count(f))
                    sharing.insert(f);
        if (sharing != neighbours)
            faults += name + "'s neighbours differ from the entities sharing its relationships\n";
    }

    // Dual links go into the partner set and come back.
    const ERData* partner = data.dualData;
    for (const Entity* e : data.entityList)
        if (const Relationship* d = e->getDualElement()) {
            if (!partner || !holds(partner->relationshipList, d))
                faults += "entity " + nameOf(e) + "'s dual element is not in the partner set\n";
            else if (d->getDualElement() != e)
                faults += "entity " + nameOf(e) + "'s dual element does not link back\n";
        }
    for (const Relationship* r : data.relationshipList)
        if (const Entity* d = r->getDualElement()) {
            if (!partner || !holds(partner->entityList, d))
                faults += "relationship " + nameOf(r) + "'s dual element is not in the partner set\n";
            else if (d->getDualElement() != r)
                faults += "relationship " + nameOf(r) + "'s dual element does not link back\n";
        }
    return faults;
}

// The set as describeLinks gives it, with the index of every element's dual element: what an
// edit that changed nothing must leave as it was.
inline std::string describeData(const ERData& data)
{
    std::string text = describeLinks(data.entityList, data.relationshipList);
    for (const Entity* e : data.entityList)
        text += e->getDualElement() ? std::to_string(e->getDualElement()->getIndex()) + " " : "- ";
    for (const Relationship* r : data.relationshipList)
        text += r->getDualElement() ? std::to_string(r->getDualElement()->getIndex()) + " " : "- ";
    return text + "\n";
}

} // namespace kova::test
