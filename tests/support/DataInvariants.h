#pragma once
// What must hold for a data set whatever an edit did to it, also one that stopped part way:
// indices equal positions; the lists hold no repeats and point only into the set (a pointer
// outside it is never followed, it may be freed); membership is mutual; adjacency and neighbour
// lists are mutual and equal what the members give (two relationships sharing an entity, two
// entities sharing a relationship); a relationship has one scaffold per side; and every dual
// link goes into the partner set and comes back. And for a set that a layout was written into:
// every relationship drawn as its positions give it. Needs the erdata library.

#include "Fixtures.h"

#include "elements/Entity.h"
#include "elements/Relationship.h"
#include "erdata/ERData.h"

#include <algorithm>
#include <cmath>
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

namespace detail {

// What a relationship's drawing is made of: its member order, then its centre, observer and every
// scaffold's control point and points.
struct DrawnShape
{
    std::vector<int> members;
    std::vector<Point3> points;
};

inline std::vector<DrawnShape> drawnShapes(const ERData& data)
{
    std::vector<DrawnShape> shapes;
    for (const Relationship* r : data.relationshipList) {
        DrawnShape s{r->getEntityIndices(), {r->center, r->observer}};
        for (const Scaffold& side : r->scaffolds) {
            s.points.push_back(side.controlPoint);
            s.points.insert(s.points.end(), side.points.begin(), side.points.end());
        }
        shapes.push_back(std::move(s));
    }
    return shapes;
}

// Equal but for rounding (a centre summed in another member order); two NaNs match.
inline bool nearlySame(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

} // namespace detail

// The relationships whose member order, centre or shape is not what the positions and loop
// rotations the set holds give them, one line each (empty when there is none). Finds it by
// refreshing them: the set is left refreshed.
inline std::string staleShapes(ERData& data)
{
    const std::vector<detail::DrawnShape> held = detail::drawnShapes(data);
    data.refreshRelationships();
    const std::vector<detail::DrawnShape> fresh = detail::drawnShapes(data);
    std::string faults;
    for (std::size_t k = 0; k < held.size(); ++k) {
        const detail::DrawnShape& a = held[k];
        const detail::DrawnShape& b = fresh[k];
        bool same = a.members == b.members && a.points.size() == b.points.size();
        for (std::size_t i = 0; same && i < a.points.size(); ++i)
            same = detail::nearlySame(a.points[i].x, b.points[i].x) && detail::nearlySame(a.points[i].y, b.points[i].y);
        if (!same)
            faults += "relationship " + detail::nameOf(data.relationshipList[k]) +
                      " is not drawn where its members and loop are\n";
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
