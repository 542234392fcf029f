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

    // Entity p's lists, which must be empty, as registration gives them. Registering
    // relationship j appends to each member the other members, in member order, that it does
    // not list yet: so an entity lists the members of its relationships, in the order of its
    // relationships and then of their members, each once.
    void linkEntity(size_t p, Entity* e, const std::vector<Entity*>& entities,
                    const std::vector<Relationship*>& built)
    {
        e->relationships.reserve(incident.size(p));
        size_t most = 0;
        for (size_t k = incident.starts[p]; k < incident.starts[p + 1]; ++k) {
            e->relationships.push_back(built[incident.items[k]]);
            most += lists.size(incident.items[k]);
        }
        e->neighbors.reserve(most);
        const Position mark = static_cast<Position>(p + 1);
        seen[p] = mark;
        for (size_t k = incident.starts[p]; k < incident.starts[p + 1]; ++k) {
            const size_t j = incident.items[k];
            for (const int* q = lists.begin(j); q != lists.end(j); ++q)
                if (seen[static_cast<size_t>(*q)] != mark) {
                    seen[static_cast<size_t>(*q)] = mark;
                    e->neighbors.push_back(entities[static_cast<size_t>(*q)]);
                }
        }
    }

    // Relationship j's adjacency list, which must be empty: the earlier relationships, with
    // room for the later ones, which laterLinks() appends.
    void linkRelationship(size_t j, const std::vector<Relationship*>& built) const
    {
        std::vector<Relationship*>& list = built[j]->adjacentRelationships;
        list.reserve(earlier.size(j) + laterCount[j]);
        for (size_t k = earlier.starts[j]; k < earlier.starts[j + 1]; ++k)
            list.push_back(built[earlier.items[k]]);
    }

    // Registering j appends j to each relationship it meets: in list order, into the room
    // linkRelationship() made, so that nothing fails here.
    void linkLater(const std::vector<Relationship*>& built) const
    {
        for (size_t j = 0; j < built.size(); ++j)
            for (size_t k = earlier.starts[j]; k < earlier.starts[j + 1]; ++k)
                built[earlier.items[k]]->adjacentRelationships.push_back(built[j]);
    }

private:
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
        laterCount.assign(count, 0);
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

    }

    size_t n;
    const MemberLists& lists;
    FlatLists incident;
    // Relationship j's adjacent relationships before it, in the order registering j meets
    // them; and how many after it share a member with it.
    FlatLists earlier;
    std::vector<size_t> laterCount;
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

std::vector<Relationship*> buildRelationships(const std::vector<Entity*>& entities, const MemberLists& lists)
{
    // Checks the positions, before anything is made.
    FreshLinks links(entities.size(), lists);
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
            if (p + kAhead < n)
                __builtin_prefetch(&entities[p + kAhead]->neighbors);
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
                links.linkEntity(p, e, entities, built);
            }
        }
        // Centroids summed in member order, as computeCentroid sums them.
        for (size_t j = 0; j < count; ++j) {
            if (j + kAhead < count) {
                __builtin_prefetch(&built[j + kAhead]->adjacentRelationships);
                __builtin_prefetch(&built[j + kAhead]->center);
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
        if (fresh)
            links.linkLater(built);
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
