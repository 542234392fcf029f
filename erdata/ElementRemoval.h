#pragma once
// Many elements of a data set deleted one after another, each exactly as
// ERData::deleteRelationship and ERData::deleteEntity delete it, but without a search of the
// lists of the elements that stay for every deletion. A relationship leaves its adjacent
// relationships' lists, and an entity its neighbours' lists, when the removal ends: one pass
// over each list that held any of them. Until then a removed element is still in those lists,
// as gone (its index says so), and it is freed at the end; what reads adjacency or neighbour
// lists in between skips the gone ones. Taking elements out of a list keeps the order of the
// rest, so the lists end as the deletions one by one leave them.
//
// Entities named as going (willDelete) keep their neighbour links until they are deleted
// themselves: a relationship that goes before them leaves the pairs that include them to that
// deletion, whose one pass takes them out of their neighbours' lists.

#include "elements/Element.h"

#include <algorithm>
#include <climits>
#include <unordered_set>
#include <vector>

class ERData;
class Entity;
class Relationship;

// Marks by element index that a data set keeps from one edit to the next, so that a small edit
// of a large set neither allocates nor clears a table over the whole set.
class IndexMarks
{
public:
    // Room for the indices below n; the marks of this round stay.
    void reserve(size_t n)
    {
        if (n > stamps.size())
            stamps.resize(n, 0);
    }
    // A new round, in which nothing is marked; needs no memory.
    void next()
    {
        if (++round == 0) {
            std::fill(stamps.begin(), stamps.end(), 0);
            round = 1;
        }
    }
    bool covers(size_t i) const { return i < stamps.size(); }
    bool marked(size_t i) const { return stamps[i] == round; }
    // Marks i; false when it was marked already.
    bool mark(size_t i)
    {
        if (stamps[i] == round)
            return false;
        stamps[i] = round;
        return true;
    }

private:
    std::vector<unsigned> stamps;
    unsigned round = 1;
};

// The marks the editing operations of a data set keep.
struct EditMarks
{
    IndexMarks relationships;
    IndexMarks entities;
};

class ElementRemoval
{
public:
    explicit ElementRemoval(ERData& data);
    ElementRemoval(const ElementRemoval&) = delete;
    ElementRemoval& operator=(const ElementRemoval&) = delete;
    ~ElementRemoval();

    // Entities of the set that this removal deletes before it ends.
    void willDelete(const std::vector<Entity*>& entities);
    // As ERData::deleteRelationship: false, with nothing changed, when r is not in the set.
    bool remove(Relationship* r);
    // As ERData::deleteEntity, its relationships first: false when e is not in the set.
    bool remove(Entity* e);
    // Takes the removed elements out of the lists that still hold them, and frees them.
    // Needs no memory.
    void end();

    static bool gone(const Element* e) { return e->getIndex() == kGoneIndex; }
    // The adjacent relationships of r that are still in the set, in order.
    static std::vector<Relationship*> adjacent(const Relationship* r);
    static bool hasAdjacent(const Relationship* r);

private:
    // The index of a removed element: no element of a set has it, nor one of none (-1).
    static constexpr int kGoneIndex = INT_MIN;

    ERData& data;
    EditMarks& marks;
    std::vector<Relationship*> relationships;
    std::vector<Entity*> entities;
    std::unordered_set<const Entity*> going;
};
