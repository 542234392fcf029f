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
//
// Running out of memory never leaves a half-removed element: each removal takes what it needs
// before its first change, and the makeRoomFor() calls take it for many removals at once, before
// an edit changes anything.

#include "elements/Element.h"
#include "elements/Log.h"
#include "elements/Topology.h"
#include "erdata/ERData.h"

#include <algorithm>
#include <climits>
#include <new>
#include <unordered_set>
#include <vector>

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

// Whether x is met for the first time in this round of the marks: marked by the place `list`
// has it at, or, for one the list does not hold, looked for among those `met` so far.
template <typename T>
bool meetsFirst(IndexMarks& marks, const T* x, const std::vector<T*>& list, const std::vector<T*>& met)
{
    const int at = listedAt(x, list);
    return at >= 0 ? marks.mark(static_cast<size_t>(at)) : !containsPointer(x, met);
}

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
    // Room for removing the listed elements (an entity together with its relationships), so
    // that removing them afterwards needs no memory: an edit that runs out of memory does so
    // here, before its first change. The room adds up over the calls.
    void makeRoomFor(const Relationship* r);
    void makeRoomFor(const std::vector<Relationship*>& list);
    void makeRoomFor(const std::vector<Entity*>& list);
    // The same for every element of the set, for the removals that choose as they go.
    void makeRoomForAll();
    // Room for taking out again a relationship about to be made over these members.
    void makeRoomForNew(const std::vector<Entity*>& members);
    // As ERData::deleteRelationship: false, with nothing changed, when r is not in the set.
    // Running out of memory changes nothing either.
    bool remove(Relationship* r);
    // As ERData::deleteEntity, its relationships first: false when e is not in the set.
    // Running out of memory changes nothing.
    bool remove(Entity* e);
    // Every listed element that is in the set, the room for all of them taken first: all go,
    // or (running out of memory) none. The entities are named as going.
    void removeAll(const std::vector<Relationship*>& list);
    void removeAll(const std::vector<Entity*>& list);
    // Takes the removed elements out of the lists that still hold them, and frees them. An
    // entity named as going that is still in the set (memory ran out before its turn) drops
    // the neighbours it no longer shares a relationship with. Needs no memory.
    void end();

    ERData& dataSet() const { return data; }

    static bool gone(const Element* e) { return e->getIndex() == kGoneIndex; }
    static bool hasAdjacent(const Relationship* r);

private:
    // The index of a removed element: no element of a set has it, nor one of none (-1).
    static constexpr int kGoneIndex = INT_MIN;

    // Room for so many more removals beyond those promised before, and fellows room.
    void promise(size_t moreRelationships, size_t moreEntities, size_t fellowsRoom);

    ERData& data;
    EditMarks& marks;
    std::vector<Relationship*> relationships;
    std::vector<Entity*> entities;
    std::unordered_set<const Entity*> going;
    std::vector<Entity*> goingList;
    // Removals that the reserved room is kept for.
    size_t promisedRelationships = 0;
    size_t promisedEntities = 0;
    // What a large relationship's departure sorts, kept from one removal to the next.
    std::vector<const Entity*> fellows;
};

// The relationships an edit makes before it removes the one they replace. Until commit(),
// running out of memory takes them out again, the last first, as the removal takes out a
// relationship: the room for that is taken before each is made, so taking them out needs no
// memory, and every list ends as it was.
class MadeRelationships
{
public:
    explicit MadeRelationships(ElementRemoval& removal)
        : removal(removal)
    {
    }
    MadeRelationships(const MadeRelationships&) = delete;
    MadeRelationships& operator=(const MadeRelationships&) = delete;
    ~MadeRelationships();

    // A new relationship over the members, appended, with its centre, order and shape.
    Relationship* make(const std::vector<Entity*>& members);
    // The edit went through: what it made stays.
    void commit() { made.clear(); }

private:
    ElementRemoval& removal;
    std::vector<Relationship*> made;
};

// Runs an edit that changes nothing unless it goes through; running out of memory in it is
// said in one line ("cannot <action>: not enough memory") and gives `failed`.
template <typename Result, typename Edit>
Result unlessOutOfMemory(const char* action, Result failed, Edit edit)
{
    try {
        return edit();
    } catch (const std::bad_alloc&) {
        printError("cannot %s: not enough memory", action);
    }
    return failed;
}
