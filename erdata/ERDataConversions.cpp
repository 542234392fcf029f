#include "erdata/ERData.h"

#include "elements/Entity.h"
#include "elements/Log.h"
#include "elements/Relationship.h"
#include "elements/Topology.h"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <unordered_set>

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

namespace {

Relationship* appendUpdatedRelationship(ERData& data, const std::vector<Entity*>& members)
{
    auto* r = new Relationship(members);
    data.appendRelationship(r);
    r->update(true, true);
    return r;
}

void appendCliques(ERData& data, const CliqueList& cliques)
{
    for (const std::vector<Entity*>& clique : cliques)
        appendUpdatedRelationship(data, clique);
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

// Deletes the temporary digons of a power-graph search however the search ends.
class TemporaryRelationships
{
public:
    TemporaryRelationships(ERData& d, std::vector<Relationship*> list) : data(d), relationships(std::move(list)) {}
    ~TemporaryRelationships() { release(); }
    TemporaryRelationships(const TemporaryRelationships&) = delete;
    TemporaryRelationships& operator=(const TemporaryRelationships&) = delete;
    void release()
    {
        if (!relationships.empty())
            data.deleteRelationships(std::exchange(relationships, {}));
    }

private:
    ERData& data;
    std::vector<Relationship*> relationships;
};

} // namespace

bool ERData::createRelationshipsFromAllCliques()
{
    CliqueList cliques;
    findCliques({}, entityList, {}, cliques);
    appendCliques(*this, cliques);
    return true;
}

int ERData::createRelationshipsFromCliques(std::vector<Entity*> entities)
{
    CliqueList cliques;
    findCliquesWithSets({}, EntitySet(entities.begin(), entities.end()), {}, cliques);
    appendCliques(*this, cliques);
    return static_cast<int>(cliques.size());
}

void ERData::reportClique(std::vector<Entity*> entities)
{
    if (isClique(std::move(entities)))
        printMessage("this is a clique");
}

std::vector<Relationship*> ERData::addPowerGraphEdges(int k)
{
    computeEntityPaths();
    std::vector<Relationship*> added;
    const int n = std::min(entityCount(), entityPathLengths.dimension());
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const int length = entityPathLengths.at(i, j);
            if (length <= 0 || length > k)
                continue;
            Entity* a = entityList[static_cast<size_t>(i)];
            Entity* b = entityList[static_cast<size_t>(j)];
            if (std::find(b->neighbors.begin(), b->neighbors.end(), a) != b->neighbors.end())
                continue;
            added.push_back(appendUpdatedRelationship(*this, {a, b}));
        }
    return added;
}

int ERData::createRelationshipsFromKCliques(int k)
{
    TemporaryRelationships temporary(*this, addPowerGraphEdges(k));
    const CliqueList cliques = cliquesOfAllEntities(*this);
    appendCliques(*this, cliques);
    return static_cast<int>(cliques.size());
}

int ERData::createRelationshipsFromKClans(int k)
{
    TemporaryRelationships temporary(*this, addPowerGraphEdges(k));
    const CliqueList cliques = cliquesOfAllEntities(*this);
    temporary.release();
    // Every diameter is measured in the data as it was: the relationships made here add
    // neighbours, and would otherwise let a later clique pass that does not.
    std::vector<const std::vector<Entity*>*> kept;
    for (const std::vector<Entity*>& clique : cliques) {
        const int d = subgraphDiameter(clique);
        if (d > 0 && d <= k)
            kept.push_back(&clique);
    }
    for (const std::vector<Entity*>* clique : kept)
        appendUpdatedRelationship(*this, *clique);
    return static_cast<int>(cliques.size());
}

bool ERData::convertToCliques()
{
    const std::vector<Relationship*> original = relationshipList;
    int created = 0;
    for (Relationship* r : original) {
        if (r->getCardinality() <= 2)
            continue;
        const std::vector<Entity*> members = r->entityList();
        for (size_t p = 0; p < members.size(); ++p)
            for (size_t q = p + 1; q < members.size(); ++q) {
                const std::vector<Entity*> pair{members[p], members[q]};
                if (relationshipExists(pair))
                    continue;
                appendUpdatedRelationship(*this, pair);
                ++created;
            }
        deleteRelationship(r);
    }
    updateMonogonAngles({});
    printMessage("binary relationships:%d", created);
    return true;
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
        auto* r = new Relationship(members);
        appendRelationship(r);
        r->refreshNearbyMonogons();
        r->update(true, true);
    }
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
