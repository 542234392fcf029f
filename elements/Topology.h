#pragma once
// Queries about the incidence structure (which entities two relationships share, which
// relationships two entities share, sibling ranks) and the comparators that order elements
// by their attributes. Membership is identity of pointers; every search is linear.

#include "elements/Element.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

class Entity;
class Relationship;
class Link;

// --- lists of pointers ---

// Position of the first occurrence; -1 when absent.
template <typename T>
int indexOfElement(const T* element, const std::vector<T*>& list)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == element)
            return static_cast<int>(i);
    return -1;
}
int indexOfElement(const void* element, const std::vector<void*>& list);

// Position of the first occurrence; 0 when absent.
template <typename T>
int indexOrZero(const T* element, const std::vector<T*>& list)
{
    return std::max(0, indexOfElement(element, list));
}

template <typename T>
bool containsPointer(const T* element, const std::vector<T*>& list)
{
    return std::find(list.begin(), list.end(), element) != list.end();
}

// Removes the first occurrence; false when there is none.
template <typename T>
bool eraseFirst(std::vector<T*>& list, const T* p)
{
    auto it = std::find(list.begin(), list.end(), p);
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

// Room for `extra` more entries without a reallocation, growing as push_back would: taken
// before a list is linked to, so that running out of memory leaves it as it was.
template <typename T>
void reserveFor(std::vector<T*>& list, size_t extra)
{
    const size_t needed = list.size() + extra;
    if (needed > list.capacity())
        list.reserve(std::max(needed, 2 * list.capacity()));
}

// Every pointer of a occurs in b (false at once when a is longer).
template <typename T>
bool isSubsetOf(const std::vector<T*>& a, const std::vector<T*>& b)
{
    if (a.size() > b.size())
        return false;
    for (const T* p : a)
        if (!containsPointer(p, b))
            return false;
    return true;
}

// Equal lengths and every pointer of a in b; repeats are not counted. Two empty lists hold
// the same elements.
template <typename T>
bool sameElements(const std::vector<T*>& a, const std::vector<T*>& b)
{
    return a.size() == b.size() && isSubsetOf(a, b);
}

template <typename T>
std::vector<int> indicesOfElements(const std::vector<T*>& list)
{
    std::vector<int> out;
    out.reserve(list.size());
    for (const T* e : list)
        out.push_back(e->getIndex());
    return out;
}

bool compareElementByIndex(const Element* a, const Element* b);

// a before b as sort keys, NaN after every number (two NaN tie).
bool sortKeyBefore(double a, double b);

// Ascending index; equal indices keep their order.
template <typename T>
void sortElementsByIndex(std::vector<T*>& list)
{
    auto before = [](const T* a, const T* b) { return compareElementByIndex(a, b); };
    // A short list is sorted in place: a stable sort takes a buffer.
    if (list.size() > 16) {
        std::stable_sort(list.begin(), list.end(), before);
        return;
    }
    for (size_t i = 1; i < list.size(); ++i)
        for (size_t j = i; j > 0 && before(list[j], list[j - 1]); --j)
            std::swap(list[j], list[j - 1]);
}

// --- entities and relationships ---

using EntityPair = std::pair<Entity*, Entity*>;

bool shareRelationship(const Entity* e1, const Entity* e2);
int countSharedRelationships(const Entity* e1, const Entity* e2);
// These append to out (in e1's relationship order) and return the number appended.
int sharedDigons(const Entity* e1, const Entity* e2, std::vector<Relationship*>& out);
int monogonsOfEntity(const Entity* e, std::vector<Relationship*>& out);
int sharedEdgeRelationships(const Entity* e1, const Entity* e2, std::vector<Relationship*>& out);

// Whether e1 and e2 are consecutive members of r, as Relationship::areConsecutive tells, with
// the members of a large relationship placed once: the sides of a relationship of m members
// would otherwise search its m members for each of them. Holds while no member list changes.
class ConsecutiveMembers
{
public:
    // Asked about the sides of `own`, whose consecutive members need no looking up.
    explicit ConsecutiveMembers(const Relationship* own = nullptr)
        : own(own)
    {
    }
    bool operator()(const Relationship* r, const Entity* e1, const Entity* e2);

private:
    const Relationship* own;
    // By large relationship: its members with their positions, ordered by address.
    std::unordered_map<const Relationship*, std::vector<std::pair<const Entity*, int>>> positions;
};

// sharedEdgeRelationships asking `consecutive`.
int sharedEdgeRelationships(const Entity* e1, const Entity* e2, std::vector<Relationship*>& out,
                            ConsecutiveMembers& consecutive);

// The relationships with e1 and e2 as consecutive members, in index order, looked up once per
// pair while many shapes are rebuilt together: the sides of relationships repeating one member
// set would each search the same long lists again. Holds while no relationship is added,
// removed or renumbered.
class SideSharers
{
public:
    const std::vector<Relationship*>& of(Entity* e1, Entity* e2);

private:
    ConsecutiveMembers consecutive;
    struct PairHash
    {
        size_t operator()(const std::pair<const Entity*, const Entity*>& p) const
        {
            return std::hash<const void*>()(p.first) * 31 + std::hash<const void*>()(p.second);
        }
    };
    std::unordered_map<std::pair<const Entity*, const Entity*>, std::vector<Relationship*>, PairHash> table;
};
bool neighbourInRelationship(const Entity* e, const Relationship* r);
bool digonNeighbourInRelationship(const Entity* e, const Relationship* r);
bool isClique(std::vector<Entity*> entities);
bool relationshipsIntersect(const Relationship* r1, const Relationship* r2);
// The entities of r1 that are also in r2, in r1's vertex order.
std::vector<Entity*> sharedEntities(const Relationship* r1, const Relationship* r2);
bool relationshipInRelationship(const Relationship* r1, const Relationship* r2);
bool relationshipInList(const Relationship* r, std::vector<Entity*> entities);
bool entitiesInRelationship(const Relationship* r, std::vector<Entity*> entities);
bool sameEntitySet(const Relationship* r1, const Relationship* r2);
// Without repeats, in order of first appearance.
std::vector<Entity*> entitiesOfRelationships(const std::vector<Relationship*>& relationships);
// Every relationship holding all the entities, each once (in order of first discovery).
std::vector<Relationship*> commonRelationships(std::vector<Entity*> entities);
std::vector<EntityPair> sharedEdgesAtEntity(const Relationship* r, const Entity* e);
// The relationships sharing exactly two entities with r, one of them e.
std::vector<Relationship*> edgeAdjacentRelationships(const Relationship* r, const Entity* e);
int maxCardinalityAbove2(const std::vector<Relationship*>& relationships);
int minCardinalityAbove2(const std::vector<Relationship*>& relationships);
std::vector<Relationship*> relationshipsOfCardinality(const std::vector<Relationship*>& relationships, int n);
// Position of r among the list sorted by ascending index; -1 when absent.
int rankByIndex(const Relationship* r, const std::vector<Relationship*>& relationships);
int rankAmongNonDigons(const Relationship* r, std::vector<Relationship*> relationships);
// Defined with Link.
bool sameLinkEnds(const Link* l1, const Link* l2);

// --- comparators: true when a goes before b; sortAscending turns the attribute orders round.
// A NaN key sorts after every number in ascending order.

bool compareRelationshipByDegree(const Relationship* a, const Relationship* b);
bool compareRelationshipByArea(const Relationship* a, const Relationship* b);
bool compareRelationshipByCard(const Relationship* a, const Relationship* b);
bool compareRelationshipBySumEntityDegree(const Relationship* a, const Relationship* b);
bool compareRelationshipByEntangleCoefficient(const Relationship* a, const Relationship* b);
bool compareEntityByCard(const Entity* a, const Entity* b);
bool compareEntityByDegree(const Entity* a, const Entity* b);
// Attribute type 0 to 4 in the given direction; another type compares cardinalities.
bool compareRelationshipByType(const Relationship* r1, const Relationship* r2, int type, bool ascending);

// The key of attribute type 0 to 4 (degree, area, cardinality, sum of entity degrees,
// entanglement coefficient); the cardinality for any other type. Prints nothing.
double relationshipAttribute(const Relationship* r, int type);
