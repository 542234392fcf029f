#include "erdata/ERData.h"

#include "elements/Entity.h"
#include "elements/LinkBudget.h"
#include "elements/Log.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "elements/Topology.h"
#include "erdata/ElementRemoval.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <queue>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

// ---------------------------------------------------------------------------------------------
// Clique searches
//
// Both searches are Bron-Kerbosch without a pivot, so cliques come out in the order the plain
// search finds them. A branch is cut as soon as some excluded entity is adjacent to every
// candidate: every clique the branch could still report would extend by that entity, so the
// branch reports nothing and the output is unchanged. Without the cut a single relationship
// of 25 members takes millions of calls; with it, a clique of n members takes about n^2.
//
// A search hands each clique to a sink as soon as it finds it, and the sink may end the
// search there: the conversions count the links of what they found and stop at the link
// limit, so a search that would find millions of cliques holds no more than the limit.

bool EntityIndexLess::operator()(const Entity* a, const Entity* b) const
{
    if (a->getIndex() != b->getIndex())
        return a->getIndex() < b->getIndex();
    // Entities outside a data set share index -1; keep them apart all the same.
    return std::less<const Entity*>()(a, b);
}

namespace {

// The graph a search runs on: the entities' neighbours and, for the power graph, each
// entity's partners at distance 2..k (by entity position), which are never neighbours.
class CliqueGraph
{
public:
    CliqueGraph() = default;
    CliqueGraph(const std::vector<Entity*>& entities, const std::vector<std::vector<Entity*>>& partners)
        : entities(&entities)
        , partners(&partners)
    {
    }

    template <typename Visit>
    void forEachNeighbour(const Entity* v, Visit visit) const
    {
        for (Entity* n : v->neighbors)
            visit(n);
        if (const std::vector<Entity*>* more = partnersOf(v))
            for (Entity* n : *more)
                visit(n);
    }

    // Some entity of X is adjacent to every entity of P from `first` on.
    bool dominated(const std::vector<Entity*>& X, const std::vector<Entity*>& P, size_t first)
    {
        const size_t left = P.size() - first;
        for (const Entity* x : X) {
            // Fewer neighbours than entities left cannot cover them all: at the top of a
            // search over thousands of entities this keeps each step from walking all of X.
            if (neighbourBound(x) < left)
                continue;
            bool all = true;
            for (size_t i = first; i < P.size() && all; ++i)
                all = adjacent(x, P[i]);
            if (all)
                return true;
        }
        return false;
    }

    // The neighbours of v among P[first..] and among X, each in v's neighbour order and once.
    void neighboursAmong(const Entity* v, const std::vector<Entity*>& P, size_t first, const std::vector<Entity*>& X,
                         std::vector<Entity*>& P2, std::vector<Entity*>& X2) const
    {
        std::vector<std::pair<const Entity*, long>> places;
        forEachNeighbour(v, [&](const Entity* n) { places.emplace_back(n, static_cast<long>(places.size())); });
        std::sort(places.begin(), places.end());
        auto pick = [&](const std::vector<Entity*>& list, size_t from, std::vector<Entity*>& out) {
            std::vector<std::pair<long, Entity*>> found;
            for (size_t i = from; i < list.size(); ++i) {
                const std::pair<const Entity*, long> key(list[i], -1);
                const auto at = std::lower_bound(places.begin(), places.end(), key);
                if (at != places.end() && at->first == list[i])
                    found.emplace_back(at->second, list[i]);
            }
            std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            for (size_t i = 0; i < found.size(); ++i)
                if (i == 0 || found[i].first != found[i - 1].first)
                    out.push_back(found[i].second);
        };
        pick(P, first, P2);
        pick(X, 0, X2);
    }

private:
    // Never less than the number of distinct neighbours of v (one may be listed twice).
    size_t neighbourBound(const Entity* v) const
    {
        const std::vector<Entity*>* more = partnersOf(v);
        return v->neighbors.size() + (more ? more->size() : 0);
    }

    const std::vector<Entity*>* partnersOf(const Entity* v) const
    {
        if (!partners)
            return nullptr;
        const int i = v->getIndex();
        if (i < 0 || static_cast<size_t>(i) >= partners->size() || (*entities)[static_cast<size_t>(i)] != v)
            return nullptr;
        return &(*partners)[static_cast<size_t>(i)];
    }

    // Sorted neighbour lists, made for the entities that get excluded: a pointer each, no
    // more than the neighbour lists themselves hold.
    bool adjacent(const Entity* x, const Entity* p)
    {
        auto found = sorted.find(x);
        if (found == sorted.end()) {
            std::vector<const Entity*> list;
            forEachNeighbour(x, [&](const Entity* n) { list.push_back(n); });
            std::sort(list.begin(), list.end(), std::less<const Entity*>());
            found = sorted.emplace(x, std::move(list)).first;
        }
        return std::binary_search(found->second.begin(), found->second.end(), p, std::less<const Entity*>());
    }

    const std::vector<Entity*>* entities = nullptr;
    const std::vector<std::vector<Entity*>>* partners = nullptr;
    std::unordered_map<const Entity*, std::vector<const Entity*>> sorted;
};

class CliqueSink
{
public:
    virtual ~CliqueSink() = default;
    // A clique as the search reports it; false ends the search.
    virtual bool found(std::vector<Entity*> clique) = 0;
    // The search is building a clique of at least these members (in report order), and of
    // at least watchFrom of them; false ends the search.
    virtual bool building(const std::vector<Entity*>&) { return true; }

    size_t watchFrom = std::numeric_limits<size_t>::max();
};

class CollectingSink : public CliqueSink
{
public:
    explicit CollectingSink(CliqueList& out)
        : out(out)
    {
    }
    bool found(std::vector<Entity*> clique) override
    {
        out.push_back(std::move(clique));
        return true;
    }

private:
    CliqueList& out;
};

// R is shared by the whole search: each branch adds its entity and takes it away again.
bool pushUnlessHeld(std::vector<Entity*>& R, Entity* v)
{
    if (std::find(R.begin(), R.end(), v) != R.end())
        return false;
    R.push_back(v);
    return true;
}

// A search's step at R: reports R when nothing extends it (a clique of three or more), and
// shows the sink what is being built; false when the sink ends the search. inOrder(R) gives R
// as the search reports it.
template <typename InOrder>
bool visit(CliqueSink& sink, const std::vector<Entity*>& R, const std::vector<Entity*>& P,
           const std::vector<Entity*>& X, InOrder inOrder)
{
    if (P.empty() && X.empty() && R.size() >= 3) {
        printMessage("Found one clique");
        if (!sink.found(inOrder(R)))
            return false;
    }
    return R.size() < sink.watchFrom || P.empty() || sink.building(inOrder(R));
}

const std::vector<Entity*>& asBuilt(const std::vector<Entity*>& R)
{
    return R;
}

bool searchLists(CliqueGraph& graph, std::vector<Entity*>& R, std::vector<Entity*> P, std::vector<Entity*> X,
                 CliqueSink& sink)
{
    if (!visit(sink, R, P, X, asBuilt))
        return false;
    // P[first..] is what is left of P.
    for (size_t first = 0; first < P.size(); ++first) {
        if (graph.dominated(X, P, first))
            return true;
        Entity* v = P[first];
        std::vector<Entity*> P2;
        std::vector<Entity*> X2;
        graph.neighboursAmong(v, P, first, X, P2, X2);
        const bool pushed = pushUnlessHeld(R, v);
        const bool go = searchLists(graph, R, std::move(P2), std::move(X2), sink);
        if (pushed)
            R.pop_back();
        if (!go)
            return false;
        if (std::find(X.begin(), X.end(), v) == X.end())
            X.push_back(v);
    }
    return true;
}

std::vector<Entity*> inSetOrder(std::vector<Entity*> members)
{
    std::sort(members.begin(), members.end(), EntityIndexLess());
    return members;
}

// The set search with each set a vector kept in set order.
bool searchSets(CliqueGraph& graph, std::vector<Entity*>& R, std::vector<Entity*> P, std::vector<Entity*> X,
                CliqueSink& sink)
{
    const EntityIndexLess less;
    if (!visit(sink, R, P, X, inSetOrder))
        return false;
    for (size_t first = 0; first < P.size(); ++first) {
        if (graph.dominated(X, P, first))
            return true;
        Entity* v = P[first];
        std::vector<Entity*> P2;
        std::vector<Entity*> X2;
        graph.forEachNeighbour(v, [&](Entity* n) {
            if (std::binary_search(P.begin() + static_cast<std::ptrdiff_t>(first), P.end(), n, less))
                P2.push_back(n);
            if (std::binary_search(X.begin(), X.end(), n, less))
                X2.push_back(n);
        });
        for (std::vector<Entity*>* set : {&P2, &X2}) {
            std::sort(set->begin(), set->end(), less);
            set->erase(std::unique(set->begin(), set->end()), set->end());
        }
        const bool pushed = pushUnlessHeld(R, v);
        const bool go = searchSets(graph, R, std::move(P2), std::move(X2), sink);
        if (pushed)
            R.pop_back();
        if (!go)
            return false;
        const auto at = std::lower_bound(X.begin(), X.end(), v, less);
        if (at == X.end() || *at != v)
            X.insert(at, v);
    }
    return true;
}

bool searchSets(CliqueGraph& graph, const EntitySet& P, CliqueSink& sink)
{
    std::vector<Entity*> R;
    return searchSets(graph, R, std::vector<Entity*>(P.begin(), P.end()), {}, sink);
}

} // namespace

int findCliques(std::vector<Entity*> R, std::vector<Entity*> P, std::vector<Entity*> X, CliqueList& out)
{
    CliqueGraph graph;
    CollectingSink sink(out);
    searchLists(graph, R, std::move(P), std::move(X), sink);
    return 0;
}

void findCliquesWithSets(EntitySet R, EntitySet P, EntitySet X, CliqueList& out)
{
    CliqueGraph graph;
    CollectingSink sink(out);
    std::vector<Entity*> members(R.begin(), R.end());
    searchSets(graph, members, std::vector<Entity*>(P.begin(), P.end()), std::vector<Entity*>(X.begin(), X.end()),
               sink);
}

// ---------------------------------------------------------------------------------------------
// Counting links
//
// The links of withinLinkLimit: m^2 over the relationships and d^2 over the entities' degrees.
// Adding a relationship only adds to them, so a conversion can count what it finds one piece
// at a time and stop as soon as the count passes the limit: whatever else it would find could
// only add more.

namespace {

using ull = unsigned long long;

// The entity's position in the data set, or the entity count for one outside it.
size_t positionIn(const ERData& data, const Entity* e)
{
    const int i = e->getIndex();
    return i >= 0 && static_cast<size_t>(i) < data.entityList.size() && data.entityList[static_cast<size_t>(i)] == e
               ? static_cast<size_t>(i)
               : data.entityList.size();
}

template <typename Members>
std::vector<Entity*> memberVector(const Members& members)
{
    return std::vector<Entity*>(members.begin(), members.end());
}

// A relationship still to be made, named by its first members.
template <typename Members>
std::string newRelationshipName(const Members& list)
{
    const std::vector<Entity*> members = memberVector(list);
    std::string name = "(new) over";
    for (size_t m = 0; m < members.size() && m < 3; ++m)
        name += (m == 0 ? " " : ", ") + members[m]->label;
    if (members.size() > 3)
        name += ", ...";
    return name;
}

// The links of the data set without the removed relationships and with each added member
// list, counted as the lists come.
class LinkTally
{
public:
    LinkTally(const ERData& data, const std::vector<Relationship*>& removed)
        : data(data)
        , gone(removed.begin(), removed.end())
        , degree(data.entityList.size(), 0)
    {
        for (size_t i = 0; i < data.entityList.size(); ++i)
            degree[i] = data.entityList[i]->relationships.size();
        for (const Relationship* r : data.relationshipList) {
            if (gone.count(r) == 0) {
                sum = linkSum(sum, linkSquare(r->entities.size()));
                continue;
            }
            for (const Entity* e : r->entities)
                if (const size_t i = positionIn(data, e); i < data.entityList.size() && degree[i] > 0)
                    --degree[i];
        }
        for (size_t i = 0; i < data.entityList.size(); ++i) {
            sum = linkSum(sum, linkSquare(degree[i]));
            largestDegree = std::max(largestDegree, degree[i]);
        }
        base = sum;
    }

    template <typename Members>
    void add(const Members& members)
    {
        sum = linkSum(sum, linkSquare(members.size()));
        for (const Entity* e : members)
            raise(positionIn(data, e), 1);
    }

    // The entity ends up in at least `count` relationships.
    void atLeast(const Entity* e, ull count)
    {
        const size_t i = positionIn(data, e);
        if (i < data.entityList.size() && degree[i] < count)
            raise(i, count - degree[i]);
    }

    bool over() const { return !linksWithinLimit(sum); }
    ull count() const { return sum; }

    // What the count would be with one more list of these members, each of them counted.
    template <typename Members>
    ull sumWith(const Members& members) const
    {
        ull with = linkSum(sum, linkSquare(members.size()));
        for (const Entity* e : members)
            if (const size_t i = positionIn(data, e); i < data.entityList.size())
                with = grown(with, degree[i], 1);
        return with;
    }

    // Counts the last of `added`: false, after the error line, once the count passes the limit.
    template <typename Lists>
    bool countLast(const Lists& added, const char* action)
    {
        add(added.back());
        if (!over())
            return true;
        refuse(added, action, true);
        return false;
    }

    // The fewest members (3 or more) a new relationship needs before it could take the data set
    // as it was counted first past the limit: each member adds at most what joining one more
    // relationship adds to the entity of the largest degree.
    size_t passingSize() const
    {
        const ull most = linkSum(linkSum(largestDegree, largestDegree), 1);
        auto passes = [&](ull m) {
            return !linksWithinLimit(linkSum(base, linkSum(linkSquare(m), linkProduct(m, most))));
        };
        ull low = 3;
        if (passes(low))
            return static_cast<size_t>(low);
        // passes(high) holds: its square alone is past any limit.
        ull high = 1ULL << 32;
        while (high - low > 1) {
            const ull middle = low + (high - low) / 2;
            (passes(middle) ? high : low) = middle;
        }
        return static_cast<size_t>(high);
    }

    // One error line "cannot <action>: <why>", naming the relationship or entity with the
    // largest share as LinkEstimate does; `added` are the lists counted, in order. A count
    // that stopped as soon as it passed the limit is a lower bound (lowerBound).
    template <typename Lists>
    void refuse(const Lists& added, const char* action, bool lowerBound = false) const
    {
        LinkEstimate estimate;
        const std::vector<Relationship*>& relationships = data.relationshipList;
        for (size_t j = 0; j < relationships.size(); ++j)
            if (gone.count(relationships[j]) == 0)
                estimate.addRelationship(j, relationships[j]->entities.size());
        size_t k = 0;
        for (const auto& members : added)
            estimate.addRelationship(relationships.size() + k++, members.size());
        for (size_t i = 0; i < data.entityList.size(); ++i)
            estimate.addEntity(i, degree[i]);

        const size_t at = estimate.largestPosition();
        std::string name;
        if (estimate.largestIsEntity())
            name = data.entityList[at]->label;
        else if (at < relationships.size())
            name = relationships[at]->label;
        else
            name = newRelationshipName(added[at - relationships.size()]);
        printError("cannot %s: %s", action, estimate.refusal(name, lowerBound).c_str());
    }

    // Within the limit, or refused (the error line) with `added` counted.
    template <typename Lists>
    bool check(const Lists& added, const char* action, bool lowerBound = false) const
    {
        if (!over())
            return true;
        refuse(added, action, lowerBound);
        return false;
    }

private:
    // sum with an entity's degree grown from `before` by `by`: (d + by)^2 - d^2 more, held at
    // the largest value as the sum is.
    static ull grown(ull sum, ull before, ull by)
    {
        const ull after = linkSquare(linkSum(before, by));
        return after == kMostLinks || linkSquare(before) == kMostLinks ? kMostLinks
                                                                        : linkSum(sum, after - linkSquare(before));
    }

    void raise(size_t i, ull by)
    {
        if (i >= data.entityList.size())
            return;
        sum = grown(sum, degree[i], by);
        degree[i] = linkSum(degree[i], by);
    }

    const ERData& data;
    std::unordered_set<const Relationship*> gone;
    std::vector<ull> degree;
    ull largestDegree = 0;
    ull base = 0;
    ull sum = 0;
};

// Counts the cliques a search finds, keeping those keep() accepts (all by default), and ends
// the search as soon as the kept ones would take the data set past the limit, or once it is
// building a clique that would on its own (one error line either way).
class CountingSink : public CliqueSink
{
public:
    CountingSink(const ERData& data, const char* action, std::function<bool(const std::vector<Entity*>&)> keep = {})
        : tally(data, {})
        , alone(data, {})
        , action(action)
        , keep(std::move(keep))
    {
        // A clique that is kept contains what is being built; one that may not be cannot cut
        // the search short.
        if (!this->keep)
            watchFrom = alone.passingSize();
    }

    bool found(std::vector<Entity*> clique) override
    {
        ++count;
        if (keep && !keep(clique))
            return true;
        kept.push_back(std::move(clique));
        if (tally.countLast(kept, action))
            return true;
        refused = true;
        return false;
    }

    bool building(const std::vector<Entity*>& partial) override
    {
        // Counted alone: the clique holding it may be among those kept already. Every member
        // is counted as it joins, so the search ends at the one that passes the limit.
        if (linksWithinLimit(alone.sumWith(partial)))
            return true;
        alone.add(partial);
        alone.refuse(CliqueList{partial}, action, true);
        refused = true;
        return false;
    }

    // What was kept when the search is over: no value when it was refused, or when the whole
    // of it passes the limit (the error line).
    std::optional<CliqueList> result()
    {
        if (refused || !tally.check(kept, action))
            return std::nullopt;
        return std::move(kept);
    }

    CliqueList kept;
    size_t count = 0;

private:
    LinkTally tally;
    // The data set as it was, for what is being built.
    LinkTally alone;
    const char* action;
    std::function<bool(const std::vector<Entity*>&)> keep;
    bool refused = false;
};

} // namespace

bool ERData::withinLinkLimit(const std::vector<std::vector<Entity*>>& added, const std::vector<Relationship*>& removed,
                             const char* action) const
{
    LinkTally tally(*this, removed);
    for (const std::vector<Entity*>& members : added)
        tally.add(members);
    return tally.check(added, action);
}

// ---------------------------------------------------------------------------------------------
// Conversions
//
// Each conversion first finds what it would add, counting the links as it goes and changing
// nothing; only what is within the limit is built.

namespace {

using PairList = std::vector<std::array<Entity*, 2>>;

Relationship* appendUpdatedRelationship(ERData& data, const std::vector<Entity*>& members)
{
    auto* r = new Relationship(members);
    data.appendRelationship(r);
    r->update(true, true);
    return r;
}

template <typename Lists>
std::vector<Relationship*> appendUpdatedRelationships(ERData& data, const Lists& lists)
{
    std::vector<Relationship*> added;
    added.reserve(lists.size());
    data.relationshipList.reserve(data.relationshipList.size() + lists.size());
    for (const auto& members : lists)
        added.push_back(appendUpdatedRelationship(data, memberVector(members)));
    return added;
}

// The links of a data set as a conversion finds them, kept to be put back when it runs out of
// memory halfway: the relationship list, every element's lists and every relationship's
// index. Lists never give back their capacity, so putting them back needs no memory.
class LinkSnapshot
{
public:
    explicit LinkSnapshot(ERData& data)
        : data(data)
        , relationships(data.relationshipList)
        , known(data.relationshipList.begin(), data.relationshipList.end())
    {
        for (const Entity* e : data.entityList) {
            neighbours.push_back(e->neighbors);
            incident.push_back(e->relationships);
        }
        for (const Relationship* r : data.relationshipList)
            adjacent.push_back(r->adjacentRelationships);
    }
    LinkSnapshot(const LinkSnapshot&) = delete;
    LinkSnapshot& operator=(const LinkSnapshot&) = delete;

    // Takes a relationship of the data set out of it as deleteRelationship would, but keeps it
    // until commit(), so that restore() can bring it back.
    void setAside(Relationship* r)
    {
        data.removeRelationshipFromList(r);
        r->detach();
        asideList.push_back(r);
    }

    // The conversion went through: what was set aside is deleted.
    void commit()
    {
        for (Relationship* r : asideList) {
            releaseCounterparts(r);
            delete r;
        }
        asideList.clear();
    }

    void restore()
    {
        for (Relationship* r : data.relationshipList)
            if (known.count(r) == 0)
                delete r;
        data.relationshipList.assign(relationships.begin(), relationships.end());
        for (size_t i = 0; i < data.entityList.size() && i < neighbours.size(); ++i) {
            data.entityList[i]->neighbors.assign(neighbours[i].begin(), neighbours[i].end());
            data.entityList[i]->relationships.assign(incident[i].begin(), incident[i].end());
        }
        for (size_t j = 0; j < relationships.size(); ++j) {
            relationships[j]->adjacentRelationships.assign(adjacent[j].begin(), adjacent[j].end());
            relationships[j]->setIndex(static_cast<int>(j));
        }
        asideList.clear();
    }

private:
    ERData& data;
    std::vector<Relationship*> relationships;
    std::unordered_set<const Relationship*> known;
    std::vector<std::vector<Entity*>> neighbours;
    std::vector<std::vector<Relationship*>> incident;
    std::vector<std::vector<Relationship*>> adjacent;
    std::vector<Relationship*> asideList;
};

// Hands what a conversion freed back to the system when it is over, however it ends.
class ReturnFreedMemory
{
public:
    ReturnFreedMemory() = default;
    ReturnFreedMemory(const ReturnFreedMemory&) = delete;
    ReturnFreedMemory& operator=(const ReturnFreedMemory&) = delete;
    ~ReturnFreedMemory() { returnFreedMemory(); }
};

// Runs a conversion in two steps: plan() finds what it would add and changes nothing (no value
// when it is refused, with its line); build() makes it. When memory runs out in either, the
// data set is left as it was (one error line, `failed`).
template <typename Result, typename Plan, typename Build>
Result convertSafely(ERData& data, const char* action, Result failed, Plan plan, Build build)
{
    const ReturnFreedMemory returnFreed;
    try {
        auto planned = plan();
        if (!planned)
            return failed;
        LinkSnapshot snapshot(data);
        try {
            Result result = build(*planned, snapshot);
            snapshot.commit();
            return result;
        } catch (const std::bad_alloc&) {
            snapshot.restore();
            throw;
        }
    } catch (const std::bad_alloc&) {
        printError("cannot %s: not enough memory", action);
    }
    return failed;
}

// A relationship over exactly these entities; it is incident to the first of them, so
// looking there is enough.
bool relationshipExists(const std::vector<Entity*>& members)
{
    return !members.empty() && members.front()->findRelationshipWithEntities(members) != nullptr;
}

// The cliques of P (a set search) that `sink` counts; no value when it refused them.
std::optional<CliqueList> countedCliques(CliqueGraph& graph, const EntitySet& P, CountingSink& sink)
{
    searchSets(graph, P, sink);
    return sink.result();
}

// The pairs at distance 2..k, row-major by entity position: from each entity a breadth-first
// search that goes no deeper than k and ends once it reached the entity's whole component.
// Counted as they are found; no value (one error line) as soon as they would take the data
// set past the limit.
std::optional<PairList> powerGraphPairs(const ERData& data, int k, const char* action)
{
    const std::vector<Entity*>& entities = data.entityList;
    const int n = static_cast<int>(entities.size());
    auto position = [&](const Entity* e) {
        const size_t i = positionIn(data, e);
        return i < entities.size() ? static_cast<int>(i) : -1;
    };

    // Component sizes, for the searches to stop early in dense data.
    std::vector<int> component(static_cast<size_t>(n), -1);
    std::vector<size_t> componentSize;
    std::vector<int> queue;
    queue.reserve(static_cast<size_t>(n));
    for (int s = 0; s < n; ++s) {
        if (component[static_cast<size_t>(s)] >= 0)
            continue;
        const int c = static_cast<int>(componentSize.size());
        queue.assign(1, s);
        component[static_cast<size_t>(s)] = c;
        for (size_t head = 0; head < queue.size(); ++head)
            for (const Entity* f : entities[static_cast<size_t>(queue[head])]->neighbors)
                if (const int w = position(f); w >= 0 && component[static_cast<size_t>(w)] < 0) {
                    component[static_cast<size_t>(w)] = c;
                    queue.push_back(w);
                }
        componentSize.push_back(queue.size());
    }

    LinkTally tally(data, {});
    PairList pairs;
    std::vector<int> depth(static_cast<size_t>(n), -1);
    std::vector<int> far;
    for (int i = 0; i < n; ++i) {
        const size_t whole = componentSize[static_cast<size_t>(component[static_cast<size_t>(i)])];
        queue.assign(1, i);
        depth[static_cast<size_t>(i)] = 0;
        for (size_t head = 0; head < queue.size() && queue.size() < whole; ++head) {
            const int u = queue[head];
            if (depth[static_cast<size_t>(u)] >= k)
                break;
            for (const Entity* f : entities[static_cast<size_t>(u)]->neighbors)
                if (const int w = position(f); w >= 0 && depth[static_cast<size_t>(w)] < 0) {
                    depth[static_cast<size_t>(w)] = depth[static_cast<size_t>(u)] + 1;
                    queue.push_back(w);
                }
        }
        far.clear();
        for (int w : queue) {
            if (w > i && depth[static_cast<size_t>(w)] >= 2)
                far.push_back(w);
            depth[static_cast<size_t>(w)] = -1;
        }
        std::sort(far.begin(), far.end());
        for (int j : far) {
            pairs.push_back({entities[static_cast<size_t>(i)], entities[static_cast<size_t>(j)]});
            if (!tally.countLast(pairs, action))
                return std::nullopt;
        }
    }
    if (!tally.check(pairs, action))
        return std::nullopt;
    return pairs;
}

// Each entity's partners in the power graph, by position.
std::vector<std::vector<Entity*>> partnersOf(const ERData& data, const PairList& pairs)
{
    std::vector<std::vector<Entity*>> partners(data.entityList.size());
    for (const std::array<Entity*, 2>& pair : pairs) {
        partners[positionIn(data, pair[0])].push_back(pair[1]);
        partners[positionIn(data, pair[1])].push_back(pair[0]);
    }
    return partners;
}

// Whether the subgraph a clique of the data set induces has a diameter of 1 to k, as
// subgraphDiameter measures it, without its tables: from each member a breadth-first search
// over the members that goes no deeper than k and ends once it reached them all.
class DiameterCheck
{
public:
    explicit DiameterCheck(const ERData& data)
        : data(data)
        , slot(data.entityList.size() + 1, -1)
    {
    }

    bool within(const std::vector<Entity*>& members, int k)
    {
        const size_t c = members.size();
        if (c < 2 || k < 1)
            return false;
        for (size_t p = 0; p < c; ++p)
            slot[positionIn(data, members[p])] = static_cast<int>(p);
        // An entity outside the data set has no slot of its own.
        slot[data.entityList.size()] = -1;
        std::vector<int> depth(c);
        std::vector<int> queue;
        queue.reserve(c);
        bool reachedAll = true;
        for (size_t s = 0; s < c && reachedAll; ++s) {
            std::fill(depth.begin(), depth.end(), -1);
            depth[s] = 0;
            queue.assign(1, static_cast<int>(s));
            for (size_t head = 0; head < queue.size() && queue.size() < c; ++head) {
                const int u = queue[head];
                if (depth[static_cast<size_t>(u)] >= k)
                    break;
                for (const Entity* f : members[static_cast<size_t>(u)]->neighbors)
                    if (const int w = slot[positionIn(data, f)]; w >= 0 && depth[static_cast<size_t>(w)] < 0) {
                        depth[static_cast<size_t>(w)] = depth[static_cast<size_t>(u)] + 1;
                        queue.push_back(w);
                    }
            }
            reachedAll = queue.size() == c;
        }
        for (const Entity* e : members)
            slot[positionIn(data, e)] = -1;
        return reachedAll;
    }

private:
    const ERData& data;
    std::vector<int> slot;
};

} // namespace

bool ERData::createRelationshipsFromAllCliques()
{
    const char* action = "create relationships from cliques";
    return convertSafely(
        *this, action, false,
        [&]() -> std::optional<CliqueList> {
            CliqueGraph graph;
            CountingSink sink(*this, action);
            std::vector<Entity*> R;
            searchLists(graph, R, entityList, {}, sink);
            return sink.result();
        },
        [&](const CliqueList& cliques, LinkSnapshot&) {
            appendUpdatedRelationships(*this, cliques);
            return true;
        });
}

int ERData::createRelationshipsFromCliques(std::vector<Entity*> entities)
{
    const char* action = "create relationships from cliques";
    return convertSafely(
        *this, action, 0,
        [&] {
            CliqueGraph graph;
            CountingSink sink(*this, action);
            return countedCliques(graph, EntitySet(entities.begin(), entities.end()), sink);
        },
        [&](const CliqueList& cliques, LinkSnapshot&) {
            appendUpdatedRelationships(*this, cliques);
            return static_cast<int>(cliques.size());
        });
}

void ERData::reportClique(std::vector<Entity*> entities)
{
    if (isClique(std::move(entities)))
        printMessage("this is a clique");
}

std::vector<Relationship*> ERData::addPowerGraphEdges(int k)
{
    const char* action = "add the power graph edges";
    return convertSafely(
        *this, action, std::vector<Relationship*>{}, [&] { return powerGraphPairs(*this, k, action); },
        [&](const PairList& pairs, LinkSnapshot&) { return appendUpdatedRelationships(*this, pairs); });
}

namespace {

// What the k-clique and k-clan conversions build: the power graph's digons, which are there
// only while the cliques are made, and the cliques; `found` counts every clique found.
struct PowerGraphCliques
{
    PairList pairs;
    CliqueList cliques;
    int found = 0;
};

// The cliques of the k-th power graph, searched beside the data set (its neighbours and the
// pairs' partners), so that nothing is built before they are counted. keep() picks those that
// become relationships (all by default).
std::optional<PowerGraphCliques> planPowerGraphCliques(const ERData& data, int k, const char* action,
                                                       std::function<bool(const std::vector<Entity*>&)> keep = {})
{
    std::optional<PairList> pairs = powerGraphPairs(data, k, action);
    if (!pairs)
        return std::nullopt;
    const std::vector<std::vector<Entity*>> partners = partnersOf(data, *pairs);
    CliqueGraph graph(data.entityList, partners);
    CountingSink sink(data, action, std::move(keep));
    std::optional<CliqueList> cliques =
        countedCliques(graph, EntitySet(data.entityList.begin(), data.entityList.end()), sink);
    if (!cliques)
        return std::nullopt;
    return PowerGraphCliques{std::move(*pairs), std::move(*cliques), static_cast<int>(sink.count)};
}

} // namespace

int ERData::createRelationshipsFromKCliques(int k)
{
    const char* action = "create relationships from k-cliques";
    return convertSafely(
        *this, action, 0, [&] { return planPowerGraphCliques(*this, k, action); },
        [&](const PowerGraphCliques& plan, LinkSnapshot&) {
            // The cliques join while the power graph's digons are there; those go afterwards.
            const std::vector<Relationship*> edges = appendUpdatedRelationships(*this, plan.pairs);
            appendUpdatedRelationships(*this, plan.cliques);
            ElementRemoval(*this).removeAll(edges);
            return static_cast<int>(plan.cliques.size());
        });
}

int ERData::createRelationshipsFromKClans(int k)
{
    const char* action = "create relationships from k-clans";
    return convertSafely(
        *this, action, 0,
        [&] {
            // Every diameter is measured in the data as it was: the relationships made here add
            // neighbours, and would otherwise let a later clique pass that does not.
            DiameterCheck diameter(*this);
            return planPowerGraphCliques(*this, k, action, [&](const std::vector<Entity*>& clique) {
                return diameter.within(clique, k);
            });
        },
        [&](const PowerGraphCliques& plan, LinkSnapshot&) {
            ElementRemoval(*this).removeAll(appendUpdatedRelationships(*this, plan.pairs));
            appendUpdatedRelationships(*this, plan.cliques);
            return plan.found;
        });
}

bool ERData::convertToCliques()
{
    const char* action = "convert relationships to cliques";
    std::vector<Relationship*> larger;
    return convertSafely(
        *this, action, false,
        [&]() -> std::optional<size_t> {
            for (Relationship* r : relationshipList)
                if (r->getCardinality() > 2)
                    larger.push_back(r);
            // Every member of a relationship of m entities ends up in a digon with each of the
            // other m - 1, made here or there before: when that alone passes the limit, the
            // conversion is refused before a single pair is listed.
            LinkTally least(*this, larger);
            std::vector<Entity*> members;
            for (const Relationship* r : larger) {
                members = r->entityList();
                std::sort(members.begin(), members.end());
                members.erase(std::unique(members.begin(), members.end()), members.end());
                for (const Entity* e : members)
                    least.atLeast(e, members.size() - 1);
            }
            if (!least.check(PairList{}, action, true))
                return std::nullopt;

            // The digons to make, in the order they are made: a pair gets one unless a digon
            // over it exists or was made for an earlier relationship.
            LinkTally tally(*this, larger);
            PairList pairs;
            std::set<std::pair<const Entity*, const Entity*>> planned;
            for (const Relationship* r : larger) {
                const std::vector<Entity*>& list = r->entityList();
                for (size_t p = 0; p < list.size(); ++p)
                    for (size_t q = p + 1; q < list.size(); ++q) {
                        if (!planned.insert(std::minmax<const Entity*>(list[p], list[q])).second ||
                            relationshipExists({list[p], list[q]}))
                            continue;
                        pairs.push_back({list[p], list[q]});
                        if (!tally.countLast(pairs, action))
                            return std::nullopt;
                    }
            }
            if (!tally.check(pairs, action))
                return std::nullopt;
            return pairs.size();
        },
        [&](size_t count, LinkSnapshot& snapshot) {
            relationshipList.reserve(relationshipList.size() + count);
            int created = 0;
            for (Relationship* r : larger) {
                const std::vector<Entity*> members = r->entityList();
                for (size_t p = 0; p < members.size(); ++p)
                    for (size_t q = p + 1; q < members.size(); ++q) {
                        const std::vector<Entity*> pair{members[p], members[q]};
                        if (relationshipExists(pair))
                            continue;
                        appendUpdatedRelationship(*this, pair);
                        ++created;
                    }
                // Deleted once the whole conversion went through.
                snapshot.setAside(r);
            }
            updateMonogonAngles({});
            printMessage("binary relationships:%d", created);
            return true;
        });
}

namespace {

// The entities a and b share, as countSharedEntities counts them, for relationships of the
// set: each member of the smaller one is looked for in the larger one, or the larger one in
// its list, whichever is shorter. A merged relationship of thousands of entities is then not
// searched once per member of each of its neighbours.
int sharedInSet(const Relationship* a, const Relationship* b)
{
    const Relationship* small = a->entities.size() <= b->entities.size() ? a : b;
    const Relationship* large = small == a ? b : a;
    int shared = 0;
    for (const Entity* e : small->entities)
        shared += e->relationships.size() < large->entities.size() ? containsPointer(large, e->relationships)
                                                                    : containsPointer(e, large->entities);
    return shared;
}

// The relationships convertToLinear merges with r, r first: those sharing more than k of its
// entities, and those it lies in or that lie in it.
std::vector<Relationship*> linearGroup(Relationship* r, int k)
{
    std::vector<Relationship*> group{r};
    for (Relationship* s : r->copyAdjacentRelationships()) {
        const int shared = sharedInSet(r, s);
        if (shared > k || shared == r->getCardinality() || shared == s->getCardinality())
            group.push_back(s);
    }
    return group;
}

// The scan of convertToLinear: each group of two or more relationships is handed to merge(),
// which merges it and returns the merged relationship, or null to end the scan.
//
// The scan goes through the positions in order and, after a merge, resumes at the second
// position. What it would look at again is known: a relationship that kept its members and
// gained no adjacent relationship still has no group, and a merge changes only the positions
// it freed (another relationship moved there), the merged relationship's and those of its
// adjacent relationships. So only those are looked at again, in order, before the positions
// the scan has not reached yet: the same merges in the same order, without a pass over every
// position after each of them.
template <typename Merge>
void scanForLinear(ERData& data, int k, Merge merge)
{
    const std::vector<Relationship*>& list = data.relationshipList;
    // The first position not looked at yet, and the positions before it to look at again.
    size_t reached = 0;
    std::priority_queue<size_t, std::vector<size_t>, std::greater<size_t>> again;
    std::vector<char> queued;
    auto lookAgain = [&](size_t p) {
        if (p == 0 || p >= reached || p >= list.size())
            return;
        if (queued.size() <= p)
            queued.resize(list.size(), 0);
        if (!queued[p]) {
            queued[p] = 1;
            again.push(p);
        }
    };
    while (true) {
        while (!again.empty() && (again.top() >= list.size() || !queued[again.top()]))
            again.pop();
        size_t position = reached;
        if (!again.empty() && again.top() < reached) {
            position = again.top();
            again.pop();
            queued[position] = 0;
        } else {
            ++reached;
        }
        if (position >= list.size())
            return;
        const std::vector<Relationship*> group = linearGroup(list[position], k);
        if (group.size() < 2)
            continue;
        std::vector<size_t> freed;
        for (const Relationship* g : group)
            freed.push_back(static_cast<size_t>(g->getIndex()));
        const Relationship* merged = merge(group);
        if (!merged)
            return;
        for (size_t p : freed)
            lookAgain(p);
        lookAgain(static_cast<size_t>(merged->getIndex()));
        for (const Relationship* a : merged->adjacentRelationships)
            lookAgain(static_cast<size_t>(a->getIndex()));
    }
}

// Whether no merge of convertToLinear can take the links past the limit, told without trying:
// a merged relationship lies within one connected part of the data set and holds no more
// entities than the part, nor more than the relationships it merged held together, and no
// entity ends up in more relationships than it was in. So the links never exceed the sum of
// |part| x (the members of the part's relationships) over the parts and of d^2 over the
// entities.
bool linearCannotPassLimit(const ERData& data)
{
    const size_t n = data.entityList.size();
    std::vector<size_t> parent(n);
    for (size_t i = 0; i < n; ++i)
        parent[i] = i;
    auto root = [&](size_t i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    for (const Relationship* r : data.relationshipList)
        for (const Entity* e : r->entities) {
            // A member outside the data set belongs to no part that can be told.
            const size_t i = positionIn(data, e);
            if (i == n)
                return false;
            parent[root(i)] = root(positionIn(data, r->entities.front()));
        }
    std::vector<ull> entities(n, 0);
    std::vector<ull> members(n, 0);
    ull bound = 0;
    for (size_t i = 0; i < n; ++i) {
        ++entities[root(i)];
        bound = linkSum(bound, linkSquare(data.entityList[i]->relationships.size()));
    }
    for (const Relationship* r : data.relationshipList)
        if (!r->entities.empty())
            members[root(positionIn(data, r->entities.front()))] += r->entities.size();
    for (size_t c = 0; c < n; ++c)
        if (members[c] > 0)
            bound = linkSum(bound, linkProduct(entities[c], members[c]));
    return linksWithinLimit(bound);
}

// Whether convertToLinear stays within the link limit all the way: the same scan runs on a
// copy of the data set, whose merges build the lists of the merged relationship and remove
// the group as mergeRelationships does. Each merge is counted before it is made: false, with
// one error line, at the first that would take the links past the limit.
bool linearWithinLimit(const ERData& data, int k, const char* action)
{
    const std::unique_ptr<ERData> trial = data.trialCopy();
    ull links = LinkTally(*trial, {}).count();
    // How many relationships of the group each entity is in; entities keep their positions.
    std::vector<ull> inGroup(trial->entityList.size() + 1, 0);
    bool within = true;
    scanForLinear(*trial, k, [&](const std::vector<Relationship*>& group) -> Relationship* {
        std::vector<Entity*> members;
        appendMembersOnce(*trial, members, group);
        // The group and its entities' degrees give way to the merged relationship, in which
        // each of them is instead. The links of a data set in memory are far from the value
        // a count is held at, so each term taken away is in the count whole.
        ull after = links;
        for (const Relationship* g : group) {
            after -= linkSquare(g->entities.size());
            for (const Entity* e : g->entities)
                ++inGroup[positionIn(*trial, e)];
        }
        after = linkSum(after, linkSquare(members.size()));
        for (const Entity* e : members) {
            const ull d = e->relationships.size();
            ull& in = inGroup[positionIn(*trial, e)];
            after = linkSum(after - linkSquare(d), linkSquare(d - std::min(in, d) + 1));
            in = 0;
        }
        if (!linksWithinLimit(after)) {
            LinkTally refused(*trial, group);
            refused.add(members);
            refused.refuse(CliqueList{members}, action, true);
            within = false;
            return nullptr;
        }
        links = after;
        // Room first: a relationship made is then always in the list that frees it.
        trial->relationshipList.reserve(trial->relationshipList.size() + 1);
        // The trial counts links rather than keeps them: the neighbour lists, which grow as
        // the square of a merged relationship, are left out, and so are the shapes (as in the
        // trial copy's own relationships).
        auto made = std::make_unique<Relationship>(std::vector<Entity*>{}, Relationship::Unregistered{});
        made->registerEntityList(members, false);
        Relationship* merged = made.release();
        trial->appendRelationship(merged);
        merged->update(true, false);
        merged->label = newRelationshipName(members);
        ElementRemoval removal(*trial);
        for (Relationship* g : group)
            removal.remove(g);
        return merged;
    });
    return within;
}

} // namespace

void ERData::convertToLinear(int k)
{
    // Named without allocating, so that running out of memory can be said with it too.
    char kind[24];
    if (k == 1)
        std::snprintf(kind, sizeof kind, "linear");
    else
        std::snprintf(kind, sizeof kind, "%d-linear", k);
    char action[40];
    std::snprintf(action, sizeof action, "convert to %s", kind);
    const ReturnFreedMemory returnFreed;
    try {
        if (!linearCannotPassLimit(*this) && !linearWithinLimit(*this, k, action))
            return;
    } catch (const std::bad_alloc&) {
        printError("cannot %s: not enough memory", action);
        return;
    }
    // The merges change the data between allocations: running out of memory stops the pass
    // after the merges made, which stay, the data consistent (mergeOrThrow).
    int merges = 0;
    try {
        scanForLinear(*this, k, [&](const std::vector<Relationship*>& group) {
            Relationship* merged = mergeOrThrow({}, group, "", nullptr);
            ++merges;
            return merged;
        });
    } catch (const std::bad_alloc&) {
        printError("cannot finish converting to %s: not enough memory after %d merges", kind, merges);
    }
}

void ERData::convertToSimple()
{
    // The room for deleting any of them is taken first, and the choice needs no memory:
    // running out of it leaves the set as it was.
    unlessOutOfMemory("convert to simple", false, [&] {
        std::vector<Relationship*> order = relationshipList;
        std::stable_sort(order.begin(), order.end(), [](const Relationship* a, const Relationship* b) {
            return a->getCardinality() < b->getCardinality();
        });
        ElementRemoval removal(*this);
        removal.makeRoomForAll();
        int removed = 0;
        for (Relationship* r : order) {
            if (ElementRemoval::gone(r))
                continue;
            bool remove = false;
            if (r->getCardinality() == 1) {
                remove = ElementRemoval::hasAdjacent(r);
            } else {
                for (const Relationship* s : r->adjacentRelationships)
                    if (!ElementRemoval::gone(s) && sharedInSet(r, s) == r->getCardinality()) {
                        remove = true;
                        break;
                    }
            }
            if (remove && removal.remove(r))
                ++removed;
        }
        printMessage("%d relationships are removed", removed);
        return true;
    });
}

void ERData::addRandomRelationships(int cardinality, int count)
{
    const int n = entityCount();
    if (cardinality < 1 || cardinality > n) {
        printError("cannot draw %d different entities out of %d", cardinality, n);
        return;
    }
    const char* action = "add random relationships";
    convertSafely(
        *this, action, false,
        [&]() -> std::optional<CliqueList> {
            // Every draw is made before anything is built, so that the links they need are
            // counted first; a draw repeating an earlier one of the same call is skipped, as it
            // would be once that one was built.
            CliqueList drawnSets;
            std::set<std::vector<int>> drawnKeys;
            for (int attempt = 0; attempt < count; ++attempt) {
                std::vector<char> drawn(static_cast<size_t>(n), 0);
                std::vector<Entity*> members;
                while (static_cast<int>(members.size()) < cardinality) {
                    const int i = randomIndex(n);
                    if (drawn[static_cast<size_t>(i)])
                        continue;
                    drawn[static_cast<size_t>(i)] = 1;
                    members.push_back(entityList[static_cast<size_t>(i)]);
                }
                if (relationshipExists(members))
                    continue;
                std::vector<int> key;
                key.reserve(members.size());
                for (int i = 0; i < n; ++i)
                    if (drawn[static_cast<size_t>(i)])
                        key.push_back(i);
                if (drawnKeys.insert(std::move(key)).second)
                    drawnSets.push_back(std::move(members));
            }
            if (!withinLinkLimit(drawnSets, {}, action))
                return std::nullopt;
            return drawnSets;
        },
        [&](const CliqueList& drawnSets, LinkSnapshot&) {
            relationshipList.reserve(relationshipList.size() + drawnSets.size());
            for (const std::vector<Entity*>& members : drawnSets) {
                auto* r = new Relationship(members);
                appendRelationship(r);
                r->refreshNearbyMonogons();
                r->update(true, true);
            }
            return true;
        });
}

void ERData::straightenDigonCurves()
{
    for (Relationship* r : relationshipList) {
        if (r->getCardinality() != 2) {
            printError("This is not a bipartite data");
            return;
        }
        Scaffold straight;
        straight.flag = true;
        straight.points = {r->getEntity(0)->getLoc(), r->getEntity(1)->getLoc()};
        std::vector<Scaffold>& scaffolds = r->getScaffolds();
        scaffolds.clear();
        scaffolds.push_back(std::move(straight));
    }
}
