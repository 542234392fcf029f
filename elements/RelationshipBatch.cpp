// Registering many new relationships at once, as a reader or a conversion builds them.
//
// Constructing relationships one after the other searches the neighbour and incidence lists
// of every member and touches every element it links, scattered over memory. For a data set
// being built, the lists that registration would make are known from the member positions
// alone: they are worked out here in flat arrays of positions, the entities are visited once,
// in list order, and every list is sized once and filled in one go.

#include "elements/Entity.h"
#include "elements/Relationship.h"

#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>

namespace {

using Position = std::uint32_t;

// How many elements ahead the passes over them ask for the next one's memory.
constexpr size_t kAhead = 8;

// The lists of many elements in one array: list i runs from items[starts[i]] to
// items[starts[i + 1]].
struct FlatLists
{
    std::vector<size_t> starts;
    std::vector<Position> items;

    size_t size(size_t i) const { return starts[i + 1] - starts[i]; }
};

// Where each entity occurs among the members: for entity p, the member slots (positions in
// the concatenated member lists) naming it, in slot order.
class Occurrences
{
public:
    Occurrences(size_t entityCount, const MemberLists& lists)
    {
        const size_t count = lists.count();
        size_t slots = 0;
        for (size_t j = 0; j < count; ++j)
            slots += lists.size(j);
        of.starts.assign(entityCount + 1, 0);
        owner.resize(slots);
        size_t k = 0;
        for (size_t j = 0; j < count; ++j)
            for (const int* p = lists.begin(j); p != lists.end(j); ++p, ++k) {
                if (*p < 0 || static_cast<size_t>(*p) >= entityCount)
                    throw std::out_of_range("member position outside the entity list");
                ++of.starts[static_cast<size_t>(*p) + 1];
                owner[k] = static_cast<Position>(j);
            }
        for (size_t p = 0; p < entityCount; ++p)
            of.starts[p + 1] += of.starts[p];
        of.items.resize(slots);
        std::vector<size_t> next(of.starts.begin(), of.starts.end() - 1);
        k = 0;
        for (size_t j = 0; j < count; ++j)
            for (const int* p = lists.begin(j); p != lists.end(j); ++p, ++k)
                of.items[next[static_cast<size_t>(*p)]++] = static_cast<Position>(k);
    }

    FlatLists of;
    // The relationship each slot belongs to.
    std::vector<Position> owner;
};

// What registering the relationships one by one would give, when no member has any link yet.
// Relationship j's members are list j; positions are those in the entity list.
class FreshLinks
{
public:
    FreshLinks(const Occurrences& occurrences, const MemberLists& lists)
        : n(occurrences.of.starts.size() - 1)
        , lists(lists)
    {
        incidence(occurrences);
        neighbours();
        adjacency();
    }

    // Entity p's lists, which must be empty, as registration gives them.
    void linkEntity(size_t p, Entity* e, const std::vector<Entity*>& entities,
                    const std::vector<Relationship*>& built) const
    {
        e->relationships.reserve(incident.size(p));
        for (size_t k = incident.starts[p]; k < incident.starts[p + 1]; ++k)
            e->relationships.push_back(built[incident.items[k]]);
        e->neighbors.reserve(neighbour.size(p));
        for (size_t k = neighbour.starts[p]; k < neighbour.starts[p + 1]; ++k)
            e->neighbors.push_back(entities[neighbour.items[k]]);
    }

    // Relationship j's adjacency list, which must be empty.
    void linkRelationship(size_t j, const std::vector<Relationship*>& built) const
    {
        std::vector<Relationship*>& list = built[j]->adjacentRelationships;
        list.reserve(adjacent.size(j));
        for (size_t k = adjacent.starts[j]; k < adjacent.starts[j + 1]; ++k)
            list.push_back(built[adjacent.items[k]]);
    }

private:
    // Each entity's relationships in list order; a member named twice counts once.
    void incidence(const Occurrences& occurrences)
    {
        incident.starts.assign(n + 1, 0);
        incident.items.reserve(occurrences.of.items.size());
        for (size_t p = 0; p < n; ++p) {
            for (size_t k = occurrences.of.starts[p]; k < occurrences.of.starts[p + 1]; ++k) {
                const Position j = occurrences.owner[occurrences.of.items[k]];
                if (incident.items.size() == incident.starts[p] || incident.items.back() != j)
                    incident.items.push_back(j);
            }
            incident.starts[p + 1] = incident.items.size();
        }
    }

    // Registering relationship j appends to each member the other members, in member order,
    // that it does not list yet: so an entity lists the members of its relationships, in the
    // order of its relationships and then of their members, each once.
    void neighbours()
    {
        neighbour.starts.assign(n + 1, 0);
        // At most every member of each of its relationships: the sum of m^2.
        size_t most = 0;
        for (size_t j = 0; j < lists.count(); ++j)
            most += lists.size(j) * lists.size(j);
        neighbour.items.reserve(most);
        std::vector<Position> seen(n, 0);
        for (size_t p = 0; p < n; ++p) {
            const Position mark = static_cast<Position>(p + 1);
            seen[p] = mark;
            for (size_t k = incident.starts[p]; k < incident.starts[p + 1]; ++k) {
                const size_t j = incident.items[k];
                for (const int* q = lists.begin(j); q != lists.end(j); ++q)
                    if (seen[static_cast<size_t>(*q)] != mark) {
                        seen[static_cast<size_t>(*q)] = mark;
                        neighbour.items.push_back(static_cast<Position>(*q));
                    }
            }
            neighbour.starts[p + 1] = neighbour.items.size();
        }
    }

    // Registering relationship j appends to it the earlier relationships of its members, member
    // by member, each once, and appends j to each of them. So j lists those first, then every
    // later relationship sharing a member, in list order.
    void adjacency()
    {
        const size_t count = lists.count();
        FlatLists earlier;
        earlier.starts.assign(count + 1, 0);
        std::vector<size_t> laterCount(count, 0);
        std::vector<Position> met(count, 0);
        for (size_t j = 0; j < count; ++j) {
            const Position mark = static_cast<Position>(j + 1);
            for (const int* p = lists.begin(j); p != lists.end(j); ++p)
                for (size_t k = incident.starts[static_cast<size_t>(*p)]; k < incident.starts[static_cast<size_t>(*p) + 1];
                     ++k) {
                    const Position r = incident.items[k];
                    if (r >= j)
                        break;
                    if (met[r] != mark) {
                        met[r] = mark;
                        earlier.items.push_back(r);
                        ++laterCount[r];
                    }
                }
            earlier.starts[j + 1] = earlier.items.size();
        }

        adjacent.starts.assign(count + 1, 0);
        for (size_t j = 0; j < count; ++j)
            adjacent.starts[j + 1] = adjacent.starts[j] + earlier.size(j) + laterCount[j];
        adjacent.items.resize(adjacent.starts[count]);
        std::vector<size_t> later(count);
        for (size_t j = 0; j < count; ++j) {
            std::copy(earlier.items.begin() + static_cast<std::ptrdiff_t>(earlier.starts[j]),
                      earlier.items.begin() + static_cast<std::ptrdiff_t>(earlier.starts[j + 1]),
                      adjacent.items.begin() + static_cast<std::ptrdiff_t>(adjacent.starts[j]));
            later[j] = adjacent.starts[j] + earlier.size(j);
        }
        for (size_t j = 0; j < count; ++j)
            for (size_t k = earlier.starts[j]; k < earlier.starts[j + 1]; ++k)
                adjacent.items[later[earlier.items[k]]++] = static_cast<Position>(j);
    }

    size_t n;
    const MemberLists& lists;
    FlatLists incident;
    FlatLists neighbour;
    FlatLists adjacent;
};

// Registration only appends to lists: cutting every list it may touch back to its length
// before undoes it exactly, and needs no memory.
class ListLengths
{
public:
    explicit ListLengths(const std::vector<Relationship*>& built)
    {
        for (Relationship* r : built)
            for (Entity* e : r->entities) {
                entities.push_back({e, e->neighbors.size(), e->relationships.size()});
                for (Relationship* q : e->relationships)
                    relationships.push_back({q, q->adjacentRelationships.size()});
            }
        for (Relationship* r : built)
            relationships.push_back({r, 0});
    }

    void restore() const
    {
        for (const EntityLengths& l : entities) {
            l.entity->neighbors.resize(std::min(l.neighbours, l.entity->neighbors.size()));
            l.entity->relationships.resize(std::min(l.relationships, l.entity->relationships.size()));
        }
        for (const RelationshipLength& l : relationships)
            l.relationship->adjacentRelationships.resize(
                std::min(l.adjacent, l.relationship->adjacentRelationships.size()));
    }

private:
    struct EntityLengths
    {
        Entity* entity;
        size_t neighbours;
        size_t relationships;
    };
    struct RelationshipLength
    {
        Relationship* relationship;
        size_t adjacent;
    };
    std::vector<EntityLengths> entities;
    std::vector<RelationshipLength> relationships;
};

void registerOneByOne(const std::vector<Relationship*>& built)
{
    const ListLengths before(built);
    try {
        for (Relationship* r : built)
            r->registerEntityList(r->entities);
    } catch (...) {
        before.restore();
        throw;
    }
}

} // namespace

std::vector<Relationship*> buildRelationships(const std::vector<Entity*>& entities, const MemberLists& lists)
{
    const Occurrences occurrences(entities.size(), lists);
    const size_t count = lists.count();
    std::vector<std::unique_ptr<Relationship>> made;
    made.reserve(count);
    std::vector<Relationship*> built;
    built.reserve(count);
    std::vector<Entity*> members;
    for (size_t j = 0; j < count; ++j) {
        members.clear();
        for (const int* p = lists.begin(j); p != lists.end(j); ++p)
            members.push_back(entities[static_cast<size_t>(*p)]);
        made.push_back(std::make_unique<Relationship>(members, Relationship::Unregistered{}));
        built.push_back(made.back().get());
    }
    const FreshLinks links(occurrences, lists);

    // Each entity is visited once, in list order: for the locations of the member slots and,
    // while no entity met has links yet, to be linked. Lists that were empty are emptied
    // again when that fails.
    bool fresh = true;
    size_t linkedUpTo = 0;
    auto unlinkEntities = [&] {
        for (size_t p = 0; p < linkedUpTo; ++p)
            if (occurrences.of.size(p) > 0) {
                entities[p]->relationships.clear();
                entities[p]->neighbors.clear();
            }
        linkedUpTo = 0;
    };
    std::vector<Point3> location(occurrences.owner.size());
    try {
        const size_t n = entities.size();
        for (size_t p = 0; p < n; ++p) {
            // The entities are far apart in memory: asking for one a little ahead in time
            // keeps the pass from waiting on each.
            if (p + kAhead < n)
                __builtin_prefetch(&entities[p + kAhead]->neighbors);
            if (occurrences.of.size(p) == 0)
                continue;
            Entity* e = entities[p];
            if (fresh && !(e->neighbors.empty() && e->relationships.empty())) {
                fresh = false;
                unlinkEntities();
            }
            const Point3 at = e->getLoc();
            for (size_t k = occurrences.of.starts[p]; k < occurrences.of.starts[p + 1]; ++k)
                location[occurrences.of.items[k]] = at;
            if (fresh) {
                linkedUpTo = p + 1;
                links.linkEntity(p, e, entities, built);
            }
        }
        // Centroids summed in member order, as computeCentroid sums them.
        size_t slot = 0;
        for (size_t j = 0; j < count; ++j) {
            if (j + kAhead < count) {
                __builtin_prefetch(&built[j + kAhead]->adjacentRelationships);
                __builtin_prefetch(&built[j + kAhead]->center);
            }
            Point3 sum;
            const size_t size = lists.size(j);
            for (size_t i = 0; i < size; ++i, ++slot) {
                sum.x += location[slot].x;
                sum.y += location[slot].y;
                sum.z += location[slot].z;
            }
            const double n = static_cast<double>(size);
            const Point3 centroid{sum.x / n, sum.y / n, sum.z / n};
            built[j]->setCenter(centroid);
            built[j]->setObserver(centroid);
            if (fresh)
                links.linkRelationship(j, built);
        }
    } catch (...) {
        unlinkEntities();
        for (Relationship* r : built)
            r->adjacentRelationships.clear();
        throw;
    }
    if (!fresh)
        registerOneByOne(built);
    for (std::unique_ptr<Relationship>& r : made)
        r.release();
    return built;
}
