// Registering many new relationships at once, as a reader or a conversion builds them.
//
// Constructing relationships one after the other searches the neighbour and incidence lists
// of every member and touches every element it links, scattered over memory. For a data set
// being built, the lists that registration would make are known from the member positions
// alone: they are worked out here in flat arrays of positions, the entities are visited once,
// in list order, and every list is sized once and filled in one go.

#include "elements/Entity.h"
#include "elements/Relationship.h"

#include <algorithm>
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

// What registering the relationships one by one would give, when no member has any link yet.
// Relationship j's members are list j; positions are those in the entity list.
class FreshLinks
{
public:
    FreshLinks(size_t entityCount, const MemberLists& lists)
        : n(entityCount)
        , lists(lists)
    {
        incidence();
        adjacency();
        seen.assign(n, 0);
    }

    // The number of relationships of entity p.
    size_t degree(size_t p) const { return incident.size(p); }

    // The members of all lists as entities, in the order of their positions in the lists: a
    // relationship's members then lie side by side, where the entity list has them scattered.
    void takeMembers(std::vector<Entity*> members) { memberEntities = std::move(members); }

    // Asks for what linkEntity(p) will read.
    void prefetchEntity(size_t p) const
    {
        for (size_t k = incident.starts[p]; k < incident.starts[p + 1]; ++k) {
            const size_t j = incident.items[k];
            __builtin_prefetch(lists.begin(j));
            __builtin_prefetch(memberEntities.data() + (lists.begin(j) - lists.begin(0)));
        }
    }

    // Entity p's lists, which must be empty, as registration gives them. Registering
    // relationship j appends to each member the other members, in member order, that it does
    // not list yet: so an entity lists the members of its relationships, in the order of its
    // relationships and then of their members, each once.
    void linkEntity(size_t p, Entity* e, const std::vector<Relationship*>& built)
    {
        e->relationships.reserve(incident.size(p));
        size_t most = 0;
        for (size_t k = incident.starts[p]; k < incident.starts[p + 1]; ++k) {
            e->relationships.push_back(built[incident.items[k]]);
            most += lists.size(incident.items[k]);
        }
        e->neighbors.reserve(most);
        const int* const first = lists.begin(0);
        // A few neighbours are told apart by looking at those listed so far; many by a mark
        // per entity.
        if (most <= kFewNeighbours) {
            for (size_t k = incident.starts[p]; k < incident.starts[p + 1]; ++k) {
                const size_t j = incident.items[k];
                Entity* const* member = memberEntities.data() + (lists.begin(j) - first);
                for (size_t m = 0; m < lists.size(j); ++m)
                    if (member[m] != e &&
                        std::find(e->neighbors.begin(), e->neighbors.end(), member[m]) == e->neighbors.end())
                        e->neighbors.push_back(member[m]);
            }
            return;
        }
        const Position mark = static_cast<Position>(p + 1);
        seen[p] = mark;
        for (size_t k = incident.starts[p]; k < incident.starts[p + 1]; ++k) {
            const size_t j = incident.items[k];
            const int* q = lists.begin(j);
            Entity* const* member = memberEntities.data() + (q - first);
            for (size_t m = 0; m < lists.size(j); ++m)
                if (seen[static_cast<size_t>(q[m])] != mark) {
                    seen[static_cast<size_t>(q[m])] = mark;
                    e->neighbors.push_back(member[m]);
                }
        }
    }

    // Relationship j's adjacency list, which must be empty: registering j lists the earlier
    // relationships of its members as it meets them, and every later relationship that shares
    // a member appends itself when it is registered, so in list order.
    void linkRelationship(size_t j, const std::vector<Relationship*>& built) const
    {
        std::vector<Relationship*>& list = built[j]->adjacentRelationships;
        list.reserve(earlier.size(j) + later.size(j));
        for (size_t k = earlier.starts[j]; k < earlier.starts[j + 1]; ++k)
            list.push_back(built[earlier.items[k]]);
        for (size_t k = later.starts[j]; k < later.starts[j + 1]; ++k)
            list.push_back(built[later.items[k]]);
    }

private:
    static constexpr size_t kFewNeighbours = 16;

    // Each entity's relationships in list order; a member named twice counts once.
    void incidence()
    {
        const size_t count = lists.count();
        incident.starts.assign(n + 1, 0);
        std::vector<Position> last(n, 0);
        for (size_t j = 0; j < count; ++j)
            for (const int* p = lists.begin(j); p != lists.end(j); ++p) {
                if (*p < 0 || static_cast<size_t>(*p) >= n)
                    throw std::out_of_range("member position outside the entity list");
                if (last[static_cast<size_t>(*p)] != j + 1) {
                    last[static_cast<size_t>(*p)] = static_cast<Position>(j + 1);
                    ++incident.starts[static_cast<size_t>(*p) + 1];
                }
            }
        for (size_t p = 0; p < n; ++p)
            incident.starts[p + 1] += incident.starts[p];
        incident.items.resize(incident.starts[n]);
        std::vector<size_t> next(incident.starts.begin(), incident.starts.end() - 1);
        std::fill(last.begin(), last.end(), 0);
        for (size_t j = 0; j < count; ++j)
            for (const int* p = lists.begin(j); p != lists.end(j); ++p)
                if (last[static_cast<size_t>(*p)] != j + 1) {
                    last[static_cast<size_t>(*p)] = static_cast<Position>(j + 1);
                    incident.items[next[static_cast<size_t>(*p)]++] = static_cast<Position>(j);
                }
    }

    // Registering relationship j appends to it the earlier relationships of its members, member
    // by member, each once, and appends j to each of them. So j lists those first, then every
    // later relationship sharing a member, in list order.
    void adjacency()
    {
        const size_t count = lists.count();
        earlier.starts.assign(count + 1, 0);
        later.starts.assign(count + 1, 0);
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
                        ++later.starts[r + 1];
                    }
                }
            earlier.starts[j + 1] = earlier.items.size();
        }
        for (size_t j = 0; j < count; ++j)
            later.starts[j + 1] += later.starts[j];
        later.items.resize(later.starts[count]);
        std::vector<size_t> next(later.starts.begin(), later.starts.end() - 1);
        for (size_t j = 0; j < count; ++j)
            for (size_t k = earlier.starts[j]; k < earlier.starts[j + 1]; ++k)
                later.items[next[earlier.items[k]]++] = static_cast<Position>(j);
    }

    size_t n;
    const MemberLists& lists;
    FlatLists incident;
    // Relationship j's adjacent relationships before it, in the order registering j meets
    // them, and after it, in list order.
    FlatLists earlier;
    FlatLists later;
    std::vector<Entity*> memberEntities;
    // Marks of the neighbour lists being made: entity q is met for entity p when seen[q] is p + 1.
    std::vector<Position> seen;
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

std::vector<Relationship*> buildRelationships(const std::vector<Entity*>& entities, const MemberLists& lists,
                                              const std::function<void(size_t, Relationship&)>& fill)
{
    // Checks the positions, before anything is made.
    FreshLinks links(entities.size(), lists);
    const size_t count = lists.count();
    std::vector<std::unique_ptr<Relationship>> made;
    made.reserve(count);
    std::vector<Relationship*> built;
    built.reserve(count);
    std::vector<Entity*> memberEntities;
    memberEntities.reserve(count == 0 ? 0 : static_cast<size_t>(lists.end(count - 1) - lists.begin(0)));
    std::vector<Entity*> members;
    for (size_t j = 0; j < count; ++j) {
        members.clear();
        for (const int* p = lists.begin(j); p != lists.end(j); ++p)
            members.push_back(entities[static_cast<size_t>(*p)]);
        memberEntities.insert(memberEntities.end(), members.begin(), members.end());
        made.push_back(std::make_unique<Relationship>(members, Relationship::Unregistered{}));
        built.push_back(made.back().get());
        if (fill)
            fill(j, *built.back());
    }
    links.takeMembers(std::move(memberEntities));

    // Each entity is visited once, in list order: for its position and, while no entity met
    // has links yet, to be linked. Lists that were empty are emptied
    // again when that fails.
    bool fresh = true;
    size_t linkedUpTo = 0;
    auto unlinkEntities = [&] {
        for (size_t p = 0; p < linkedUpTo; ++p)
            if (links.degree(p) > 0) {
                entities[p]->relationships.clear();
                entities[p]->neighbors.clear();
            }
        linkedUpTo = 0;
    };
    // The members' positions, copied in list order, so that the centroids below read a
    // compact array instead of the entities scattered in memory.
    std::vector<Point3> location(entities.size());
    try {
        const size_t n = entities.size();
        for (size_t p = 0; p < n; ++p) {
            // The entities are far apart in memory: asking for one a little ahead in time
            // keeps the pass from waiting on each.
            if (p + kAhead < n) {
                __builtin_prefetch(&entities[p + kAhead]->neighbors);
                __builtin_prefetch(&entities[p + kAhead]->z);
                links.prefetchEntity(p + kAhead);
            }
            if (links.degree(p) == 0)
                continue;
            Entity* e = entities[p];
            if (fresh && !(e->neighbors.empty() && e->relationships.empty())) {
                fresh = false;
                unlinkEntities();
            }
            location[p] = e->getLoc();
            if (fresh) {
                linkedUpTo = p + 1;
                links.linkEntity(p, e, built);
            }
        }
        // Centroids summed in member order, as computeCentroid sums them.
        for (size_t j = 0; j < count; ++j) {
            if (j + kAhead < count) {
                __builtin_prefetch(&built[j + kAhead]->adjacentRelationships);
                __builtin_prefetch(&built[j + kAhead]->center);
                for (const int* p = lists.begin(j + kAhead); p != lists.end(j + kAhead); ++p)
                    __builtin_prefetch(&location[static_cast<size_t>(*p)]);
            }
            Point3 sum;
            for (const int* p = lists.begin(j); p != lists.end(j); ++p) {
                const Point3& at = location[static_cast<size_t>(*p)];
                sum.x += at.x;
                sum.y += at.y;
                sum.z += at.z;
            }
            const double n = static_cast<double>(lists.size(j));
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
