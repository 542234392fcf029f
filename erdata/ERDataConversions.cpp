#include "erdata/ERData.h"

#include "elements/Entity.h"
#include "elements/LinkBudget.h"
#include "elements/Log.h"
#include "elements/Relationship.h"
#include "elements/Topology.h"

#include <algorithm>
#include <functional>
#include <new>
#include <optional>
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

bool EntityIndexLess::operator()(const Entity* a, const Entity* b) const
{
    if (a->getIndex() != b->getIndex())
        return a->getIndex() < b->getIndex();
    // Entities outside a data set share index -1; keep them apart all the same.
    return std::less<const Entity*>()(a, b);
}

namespace {

// Neighbour sets built once per search, for constant-time adjacency tests.
class NeighbourSets
{
public:
    bool adjacent(const Entity* x, const Entity* p)
    {
        auto found = sets.find(x);
        if (found == sets.end())
            found = sets.emplace(x, std::unordered_set<const Entity*>(x->neighbors.begin(), x->neighbors.end())).first;
        return found->second.count(p) > 0;
    }

    // Some entity of X is adjacent to every entity of P.
    template <typename Container>
    bool dominated(const Container& X, const Container& P)
    {
        for (const Entity* x : X) {
            bool all = true;
            for (const Entity* p : P)
                if (!adjacent(x, p)) {
                    all = false;
                    break;
                }
            if (all)
                return true;
        }
        return false;
    }

private:
    std::unordered_map<const Entity*, std::unordered_set<const Entity*>> sets;
};

template <typename T>
bool listHolds(const std::vector<T*>& list, const T* p)
{
    return std::find(list.begin(), list.end(), p) != list.end();
}

void searchLists(NeighbourSets& sets, std::vector<Entity*> R, std::vector<Entity*> P, std::vector<Entity*> X,
                 CliqueList& out)
{
    if (P.empty() && X.empty() && R.size() >= 3) {
        out.push_back(R);
        printMessage("Found one clique");
    }
    while (!P.empty()) {
        if (sets.dominated(X, P))
            return;
        Entity* v = P.front();
        std::vector<Entity*> R2 = R;
        if (!listHolds(R2, static_cast<const Entity*>(v)))
            R2.push_back(v);
        const std::unordered_set<const Entity*> inP(P.begin(), P.end());
        const std::unordered_set<const Entity*> inX(X.begin(), X.end());
        std::vector<Entity*> P2;
        std::vector<Entity*> X2;
        for (Entity* n : v->neighbors) {
            if (inP.count(n))
                P2.push_back(n);
            if (inX.count(n))
                X2.push_back(n);
        }
        searchLists(sets, std::move(R2), std::move(P2), std::move(X2), out);
        P.erase(P.begin());
        if (!listHolds(X, static_cast<const Entity*>(v)))
            X.push_back(v);
    }
}

void searchSets(NeighbourSets& sets, EntitySet R, EntitySet P, EntitySet X, CliqueList& out)
{
    if (P.empty() && X.empty() && R.size() >= 3) {
        out.emplace_back(R.begin(), R.end());
        printMessage("Found one clique");
    }
    while (!P.empty()) {
        if (sets.dominated(X, P))
            return;
        Entity* v = *P.begin();
        EntitySet R2 = R;
        R2.insert(v);
        EntitySet P2;
        EntitySet X2;
        for (Entity* n : v->neighbors) {
            if (P.count(n))
                P2.insert(n);
            if (X.count(n))
                X2.insert(n);
        }
        searchSets(sets, std::move(R2), std::move(P2), std::move(X2), out);
        P.erase(v);
        X.insert(v);
    }
}

} // namespace

int findCliques(std::vector<Entity*> R, std::vector<Entity*> P, std::vector<Entity*> X, CliqueList& out)
{
    NeighbourSets sets;
    searchLists(sets, std::move(R), std::move(P), std::move(X), out);
    return 0;
}

void findCliquesWithSets(EntitySet R, EntitySet P, EntitySet X, CliqueList& out)
{
    NeighbourSets sets;
    searchSets(sets, std::move(R), std::move(P), std::move(X), out);
}

// ---------------------------------------------------------------------------------------------
// Conversions

bool ERData::withinLinkLimit(const std::vector<std::vector<Entity*>>& added, const std::vector<Relationship*>& removed,
                             const char* action) const
{
    auto position = [&](const Entity* e) -> size_t {
        const int i = e->getIndex();
        return i >= 0 && static_cast<size_t>(i) < entityList.size() && entityList[static_cast<size_t>(i)] == e
                   ? static_cast<size_t>(i)
                   : entityList.size();
    };
    const std::unordered_set<const Relationship*> gone(removed.begin(), removed.end());
    std::vector<unsigned long long> degree(entityList.size() + 1, 0);
    for (size_t i = 0; i < entityList.size(); ++i)
        degree[i] = entityList[i]->relationships.size();
    LinkEstimate estimate;
    for (size_t j = 0; j < relationshipList.size(); ++j) {
        const Relationship* r = relationshipList[j];
        if (gone.count(r) == 0) {
            estimate.addRelationship(j, r->entities.size());
            continue;
        }
        for (const Entity* e : r->entities)
            if (const size_t i = position(e); i < entityList.size() && degree[i] > 0)
                --degree[i];
    }
    for (size_t k = 0; k < added.size(); ++k) {
        estimate.addRelationship(relationshipList.size() + k, added[k].size());
        for (const Entity* e : added[k])
            ++degree[position(e)];
    }
    for (size_t i = 0; i < entityList.size(); ++i)
        estimate.addEntity(i, degree[i]);
    if (estimate.withinLimit())
        return true;

    const size_t at = estimate.largestPosition();
    std::string name;
    if (estimate.largestIsEntity()) {
        name = entityList[at]->label;
    } else if (at < relationshipList.size()) {
        name = relationshipList[at]->label;
    } else {
        // A relationship still to be made: named by its first members.
        const std::vector<Entity*>& members = added[at - relationshipList.size()];
        name = "(new) over";
        for (size_t m = 0; m < members.size() && m < 3; ++m)
            name += (m == 0 ? " " : ", ") + members[m]->label;
        if (members.size() > 3)
            name += ", ...";
    }
    printError("cannot %s: %s", action, estimate.refusal(name).c_str());
    return false;
}

namespace {

Relationship* appendUpdatedRelationship(ERData& data, const std::vector<Entity*>& members)
{
    auto* r = new Relationship(members);
    data.appendRelationship(r);
    r->update(true, true);
    return r;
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

// Runs a conversion on the data set; when memory runs out, in the conversion or in keeping
// what it may have to put back, the data set is left as it was (one error line, `failed`).
template <typename Result, typename Convert>
Result convertSafely(ERData& data, const char* action, Result failed, Convert convert)
{
    try {
        LinkSnapshot snapshot(data);
        try {
            Result result = convert(snapshot);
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

// Appends a relationship over each clique when the data set, without the removed
// relationships, stays within the link limit; false (one error line) when it would not.
bool appendCliques(ERData& data, const CliqueList& cliques, const char* action,
                   const std::vector<Relationship*>& removed = {})
{
    if (!data.withinLinkLimit(cliques, removed, action))
        return false;
    data.relationshipList.reserve(data.relationshipList.size() + cliques.size());
    for (const std::vector<Entity*>& clique : cliques)
        appendUpdatedRelationship(data, clique);
    return true;
}

// A relationship over exactly these entities; it is incident to the first of them, so
// looking there is enough.
bool relationshipExists(const std::vector<Entity*>& members)
{
    return !members.empty() && members.front()->findRelationshipWithEntities(members) != nullptr;
}

CliqueList cliquesOfAllEntities(const ERData& data)
{
    CliqueList cliques;
    findCliquesWithSets({}, EntitySet(data.entityList.begin(), data.entityList.end()), {}, cliques);
    return cliques;
}

// The pairs at distance 2..k that are not neighbours, row-major by entity index.
CliqueList powerGraphPairs(ERData& data, int k)
{
    data.computeEntityPaths();
    CliqueList pairs;
    const int n = std::min(data.entityCount(), data.entityPathLengths.dimension());
    std::vector<char> isNeighbour(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        Entity* a = data.entityList[static_cast<size_t>(i)];
        for (const Entity* b : a->neighbors)
            if (b->getIndex() >= 0 && b->getIndex() < n)
                isNeighbour[static_cast<size_t>(b->getIndex())] = 1;
        for (int j = i + 1; j < n; ++j) {
            const int length = data.entityPathLengths.at(i, j);
            if (length <= 0 || length > k || isNeighbour[static_cast<size_t>(j)])
                continue;
            pairs.push_back({a, data.entityList[static_cast<size_t>(j)]});
        }
        for (const Entity* b : a->neighbors)
            if (b->getIndex() >= 0 && b->getIndex() < n)
                isNeighbour[static_cast<size_t>(b->getIndex())] = 0;
    }
    return pairs;
}

// The power graph's digons appended; nothing (one error line) beyond the link limit.
std::optional<std::vector<Relationship*>> appendPowerGraphEdges(ERData& data, int k, const char* action)
{
    const CliqueList pairs = powerGraphPairs(data, k);
    if (!data.withinLinkLimit(pairs, {}, action))
        return std::nullopt;
    std::vector<Relationship*> added;
    added.reserve(pairs.size());
    data.relationshipList.reserve(data.relationshipList.size() + pairs.size());
    for (const std::vector<Entity*>& pair : pairs)
        added.push_back(appendUpdatedRelationship(data, pair));
    return added;
}

} // namespace

bool ERData::createRelationshipsFromAllCliques()
{
    return convertSafely(*this, "create relationships from cliques", false, [&](LinkSnapshot&) {
        CliqueList cliques;
        findCliques({}, entityList, {}, cliques);
        return appendCliques(*this, cliques, "create relationships from cliques");
    });
}

int ERData::createRelationshipsFromCliques(std::vector<Entity*> entities)
{
    return convertSafely(*this, "create relationships from cliques", 0, [&](LinkSnapshot&) {
        CliqueList cliques;
        findCliquesWithSets({}, EntitySet(entities.begin(), entities.end()), {}, cliques);
        return appendCliques(*this, cliques, "create relationships from cliques") ? static_cast<int>(cliques.size())
                                                                                 : 0;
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
    return convertSafely(*this, action, std::vector<Relationship*>{}, [&](LinkSnapshot&) {
        return appendPowerGraphEdges(*this, k, action).value_or(std::vector<Relationship*>{});
    });
}

int ERData::createRelationshipsFromKCliques(int k)
{
    const char* action = "create relationships from k-cliques";
    return convertSafely(*this, action, 0, [&](LinkSnapshot&) {
        // The power graph's digons are there only for the search; when it fails halfway,
        // convertSafely takes them out with everything else.
        std::optional<std::vector<Relationship*>> edges = appendPowerGraphEdges(*this, k, action);
        if (!edges)
            return 0;
        const CliqueList cliques = cliquesOfAllEntities(*this);
        // The cliques join while the digons are there; those go afterwards.
        const bool added = appendCliques(*this, cliques, action, *edges);
        deleteRelationships(*edges);
        return added ? static_cast<int>(cliques.size()) : 0;
    });
}

int ERData::createRelationshipsFromKClans(int k)
{
    const char* action = "create relationships from k-clans";
    return convertSafely(*this, action, 0, [&](LinkSnapshot&) {
        std::optional<std::vector<Relationship*>> edges = appendPowerGraphEdges(*this, k, action);
        if (!edges)
            return 0;
        const CliqueList cliques = cliquesOfAllEntities(*this);
        deleteRelationships(*edges);
        // Every diameter is measured in the data as it was: the relationships made here add
        // neighbours, and would otherwise let a later clique pass that does not.
        CliqueList kept;
        for (const std::vector<Entity*>& clique : cliques) {
            const int d = subgraphDiameter(clique);
            if (d > 0 && d <= k)
                kept.push_back(clique);
        }
        return appendCliques(*this, kept, action) ? static_cast<int>(cliques.size()) : 0;
    });
}

bool ERData::convertToCliques()
{
    const char* action = "convert relationships to cliques";
    return convertSafely(*this, action, false, [&](LinkSnapshot& snapshot) {
        // The digons to make, in the order they are made: a pair gets one unless a digon over
        // it exists or was made for an earlier relationship.
        std::vector<Relationship*> larger;
        CliqueList pairs;
        std::set<std::pair<const Entity*, const Entity*>> planned;
        for (Relationship* r : relationshipList) {
            if (r->getCardinality() <= 2)
                continue;
            larger.push_back(r);
            const std::vector<Entity*>& members = r->entityList();
            for (size_t p = 0; p < members.size(); ++p)
                for (size_t q = p + 1; q < members.size(); ++q) {
                    std::vector<Entity*> pair{members[p], members[q]};
                    if (!planned.insert(std::minmax<const Entity*>(members[p], members[q])).second ||
                        relationshipExists(pair))
                        continue;
                    pairs.push_back(std::move(pair));
                }
        }
        if (!withinLinkLimit(pairs, larger, action))
            return false;

        relationshipList.reserve(relationshipList.size() + pairs.size());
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

void ERData::convertToLinear(int k)
{
    size_t position = 0;
    while (position < relationshipList.size()) {
        Relationship* r = relationshipList[position];
        std::vector<Relationship*> group{r};
        for (Relationship* s : r->copyAdjacentRelationships()) {
            const int shared = countSharedEntities(r, s);
            if (shared > k || shared == r->getCardinality() || shared == s->getCardinality())
                group.push_back(s);
        }
        if (group.size() < 2) {
            ++position;
            continue;
        }
        std::vector<int> freed;
        for (const Relationship* g : group)
            freed.push_back(g->getIndex());
        Relationship* merged = mergeRelationships({}, group, "", nullptr);
        if (!merged) {
            ++position;
            continue;
        }
        // The scan starts again from the first position that can hold a new group: one the
        // merge freed (another relationship moved there) or one of the merged relationship
        // and its neighbours. Every relationship before it kept its adjacency and had no
        // group, so this merges exactly what a scan from the first position would.
        size_t next = static_cast<size_t>(merged->getIndex());
        for (int i : freed)
            if (i >= 0 && static_cast<size_t>(i) < relationshipList.size())
                next = std::min(next, static_cast<size_t>(i));
        for (const Relationship* a : merged->adjacentRelationships)
            next = std::min(next, static_cast<size_t>(a->getIndex()));
        position = next;
    }
}

void ERData::convertToSimple()
{
    std::vector<Relationship*> order = relationshipList;
    std::stable_sort(order.begin(), order.end(), [](const Relationship* a, const Relationship* b) {
        return a->getCardinality() < b->getCardinality();
    });
    std::unordered_set<const Relationship*> deleted;
    int removed = 0;
    for (Relationship* r : order) {
        if (deleted.count(r))
            continue;
        bool remove = false;
        if (r->getCardinality() == 1) {
            remove = r->getDegree() > 0;
        } else {
            for (Relationship* s : r->copyAdjacentRelationships())
                if (countSharedEntities(r, s) == r->getCardinality()) {
                    remove = true;
                    break;
                }
        }
        if (remove) {
            deleted.insert(r);
            deleteRelationship(r);
            ++removed;
        }
    }
    printMessage("%d relationships are removed", removed);
}

void ERData::addRandomRelationships(int cardinality, int count)
{
    const int n = entityCount();
    if (cardinality < 1 || cardinality > n) {
        printError("cannot draw %d different entities out of %d", cardinality, n);
        return;
    }
    const char* action = "add random relationships";
    convertSafely(*this, action, false, [&](LinkSnapshot&) {
        // Every draw is made before anything is built, so that the links they need are counted
        // first; a draw repeating an earlier one of the same call is skipped, as it would be
        // once that one was built.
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
            return false;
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
