#pragma once
// The relationships of entities being collapsed, each replaced by one over its other members
// and the new entity, all at once: the same elements, lists, order, labels and dual links as
// replacing them one after the other (a new relationship built, then the old one deleted), but
// every list is written once.
//
// One after the other, the k replacements all share the new entity, so each is registered with
// all those made before it and appended to their lists, and each old one is searched for in
// every list that holds it: a collapse on an entity carrying k relationships touches k^2
// entries several times over, and scattered. Here the lists are worked out from what the
// replacement does to them:
// - a new relationship R_i lists, with repeats left out, for each of its members but the new
//   entity in order: the relationships that member keeps (in its list's order), then the new
//   ones made before R_i that hold it; then the other new ones made before R_i, then those
//   made after it, in order;
// - a relationship that stays loses the old ones and gains, in order, the new ones that share
//   a member with it;
// - a member that stays keeps its other relationships and gains the new ones holding it; it
//   gains the new entity as a neighbour (the pairs among the members of one relationship are
//   neighbours already);
// - the new entity holds every new relationship, and its neighbours are the members that stay,
//   in the order the replacements meet them;
// - the collapsed entities lose every relationship (they are deleted afterwards).
// Taking an old relationship out keeps no two members from being neighbours: its replacement
// holds every member that stays. A new adjacency list is written into the memory of the list
// of the relationship it replaces where that has room, and is otherwise given a quarter more
// than it needs: in a run of collapses on one entity (Convert to Linear with the dual data)
// the k^2 entries then rarely need new memory.

#include <cstdint>
#include <memory>
#include <vector>

class ERData;
class Entity;
class Relationship;

class CollapseReplacement
{
public:
    CollapseReplacement() = default;
    CollapseReplacement(const CollapseReplacement&) = delete;
    CollapseReplacement& operator=(const CollapseReplacement&) = delete;
    ~CollapseReplacement();

    // Works out the replacement of `incident` (every relationship of the given entities, each
    // once) and takes all the memory it needs; changes nothing. False, with nothing taken,
    // where this way does not apply: an element not at its index in the set, or a collapsed
    // entity that already has links. std::bad_alloc leaves everything as it was.
    bool prepare(ERData& data, const std::vector<Relationship*>& incident, const std::vector<Entity*>& given,
                 Entity* collapsed);
    // Makes it: the new relationships appended and the old ones deleted, in turn, the dual
    // links moved, "NULL dual elements" for each old one without. Needs no memory until the
    // lines are printed.
    void apply();

private:
    struct StayingRelationship
    {
        Relationship* relationship;
        std::vector<Relationship*> adjacent;
    };
    struct StayingMember
    {
        Entity* entity;
        std::vector<Relationship*> relationships;
    };

    ERData* data = nullptr;
    Entity* collapsed = nullptr;
    std::vector<Relationship*> old;
    std::vector<std::unique_ptr<Relationship>> made;
    // The relationships that stay, each with its new adjacency list.
    std::vector<StayingRelationship> staying;
    // The members that stay, each with its new relationship list.
    std::vector<StayingMember> members;
    // Per new relationship i, what its adjacency list holds before the new ones it follows:
    // reached[reachedStart[i]...], of which the new ones (by position) are
    // madeReached[madeReachedStart[i]...]; and whether it takes over the list of the one it
    // replaces.
    std::vector<Relationship*> reached;
    std::vector<size_t> reachedStart;
    std::vector<uint32_t> madeReached;
    std::vector<size_t> madeReachedStart;
    std::vector<char> takesOver;
    std::vector<uint32_t> seenMade;
    std::vector<Relationship*> collapsedRelationships;
    std::vector<Entity*> collapsedNeighbours;
    std::vector<Entity*> given;
};
