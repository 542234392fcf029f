/*
 * Builds adjacency rows for entities and relationships, runs breadth-first shortest paths from
 * every vertex into length and parent tables, and answers path, diameter, component and grouping
 * queries on ERData. Neighbour links are turned into rows, which AdjacencyTable::assign sorts and
 * deduplicates; computeAllPaths then fills the length and parent tables one source row at a time.
 * entityPath, relationshipPath and farthestRelationshipFrom read those tables, so the matching
 * compute method must run first, and the free methods release them. Component search shares the
 * visited flag stored on each entity. The merge searches scan relationshipList in order and report
 * only the first match.
 */
#include "erdata/ERData.h"

#include "elements/Entity.h"
#include "elements/Log.h"
#include "elements/Relationship.h"
#include "elements/Topology.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

// ---------------------------------------------------------------------------------------------
// Tables

void AdjacencyTable::assign(std::vector<std::vector<int>> rows)
{
    // Sorting and dropping repeats is required: at() relies on binary_search, and the builders
    // push each link from both ends, so a pair listed on both sides would otherwise appear twice.
    for (std::vector<int>& row : rows) {
        std::sort(row.begin(), row.end());
        row.erase(std::unique(row.begin(), row.end()), row.end());
    }
    neighbourRows = std::move(rows);
}

int AdjacencyTable::at(int i, int j) const
{
    if (i < 0 || i >= dimension())
        return 0;
    const std::vector<int>& row = neighbours(i);
    // A row index outside the table gives 0 above; a column index outside it is simply not found,
    // which also gives 0.
    return std::binary_search(row.begin(), row.end(), j) ? 1 : 0;
}

void CompactIndexMatrix::reset(int size)
{
    clear();
    // A negative size yields an empty matrix.
    n = std::max(0, size);
    const size_t count = static_cast<size_t>(n) * static_cast<size_t>(n);
    // Values run to n - 1, and the escape takes the top 16-bit value.
    if (n < narrowNone)
        narrow.assign(count, narrowNone);
    else
        wide.assign(count, noneValue);
}

void CompactIndexMatrix::clear()
{
    n = 0;
    // Give the memory back: these tables can be hundreds of megabytes.
    std::vector<uint16_t>().swap(narrow);
    std::vector<int32_t>().swap(wide);
}

int CompactIndexMatrix::at(int i, int j) const
{
    if (i < 0 || j < 0 || i >= n || j >= n)
        return noneValue;
    const size_t k = static_cast<size_t>(i) * static_cast<size_t>(n) + static_cast<size_t>(j);
    // The narrow sentinel is mapped back to noneValue, so callers see one "empty" value whichever
    // storage was chosen; out-of-range indices above give the same value.
    if (!narrow.empty()) {
        const uint16_t v = narrow[k];
        return v == narrowNone ? noneValue : v;
    }
    return wide[k];
}

void CompactIndexMatrix::setRow(int i, const int* values)
{
    // Expects i within [0, n) and values holding n entries; nothing is checked here.
    const size_t base = static_cast<size_t>(i) * static_cast<size_t>(n);
    if (!narrow.empty()) {
        for (int j = 0; j < n; ++j)
            narrow[base + static_cast<size_t>(j)] =
                values[j] == noneValue ? narrowNone : static_cast<uint16_t>(values[j]);
    } else {
        std::copy(values, values + n, wide.begin() + static_cast<std::ptrdiff_t>(base));
    }
}

std::vector<int> PathTable::path(int source, int target) const
{
    // Returns an empty path for equal endpoints or any index outside the table.
    if (source == target || source < 0 || target < 0 || source >= dimension() || target >= dimension())
        return {};
    // Walks parents back from the target. Example: parent(0,5)=2, parent(0,2)=0, parent(0,0)=-1
    // gives reversed {5,2} and the result {0,2,5}. An unreachable target has parent -1 at once, so
    // the result is just {source}.
    std::vector<int> reversed;
    // Parents form a tree rooted at the source; the bound only guards a corrupt row.
    for (int v = target; parent(source, v) != -1 && static_cast<int>(reversed.size()) < dimension();
         v = parent(source, v))
        reversed.push_back(v);
    std::vector<int> out{source};
    out.insert(out.end(), reversed.rbegin(), reversed.rend());
    return out;
}

void computeShortestPaths(const AdjacencyTable& adjacency, int n, int s, int* lengths, int* parents)
{
    // Every vertex starts unreachable with no parent; an invalid source leaves the rows in that
    // state.
    std::fill(lengths, lengths + n, unreachableLength);
    std::fill(parents, parents + n, -1);
    if (s < 0 || s >= n)
        return;
    // Breadth-first. A vertex first reached from u may be one step from a later vertex of
    // u's level too; the parent kept is the highest index among them.
    std::vector<int> queue;
    queue.reserve(static_cast<size_t>(n));
    lengths[s] = 0;
    queue.push_back(s);
    // The vector serves as the queue, with head moving forward instead of popping, so each vertex
    // is pushed once, when first reached.
    for (size_t head = 0; head < queue.size(); ++head) {
        const int u = queue[head];
        const int next = lengths[u] + 1;
        for (int v : adjacency.neighbours(u)) {
            // Neighbour indices outside [0, n) are ignored rather than written.
            if (v < 0 || v >= n)
                continue;
            if (lengths[v] == unreachableLength) {
                lengths[v] = next;
                parents[v] = u;
                queue.push_back(v);
            } else if (lengths[v] == next && u > parents[v]) {
                parents[v] = u;
            }
        }
    }
}

// Picks the unvisited vertex with the smallest length. Because the test is <=, ties go to the
// highest index, and a vertex still at unreachableLength can be chosen; -1 comes back only when no
// unvisited vertex has a length at most unreachableLength.
int minDistanceVertex(const int* lengths, const unsigned char* visited, int n)
{
    int best = unreachableLength;
    int found = -1;
    for (int v = 0; v < n; ++v)
        if (!visited[v] && lengths[v] <= best) {
            best = lengths[v];
            found = v;
        }
    return found;
}

// Compares by element count alone, so lists of equal size are equivalent in a sort.
bool vectorSizeLess(const std::vector<Entity*>& a, const std::vector<Entity*>& b)
{
    return a.size() < b.size();
}

// ---------------------------------------------------------------------------------------------
// Adjacency and paths

namespace {

// The defaults stand when no pair has a positive length, as with fewer than two vertices, giving
// "(-1 -> -1) = 0".
struct LongestPath
{
    int from = -1;
    int to = -1;
    int length = 0;
};

// Paths from every source in turn. The longest is the first pair i < j in row-major order
// whose length exceeds every earlier one; unreachable pairs count as the largest length.
LongestPath computeAllPaths(const AdjacencyTable& adjacency, PathLengthTable& lengths, PathTable& paths)
{
    const int n = adjacency.dimension();
    lengths.reset(n);
    paths.reset(n);
    std::vector<int> lengthRow(static_cast<size_t>(n));
    std::vector<int> parentRow(static_cast<size_t>(n));
    LongestPath longest;
    // Two scratch rows of n ints are reused for every source; each row is stored as soon as it is
    // computed.
    for (int i = 0; i < n; ++i) {
        computeShortestPaths(adjacency, n, i, lengthRow.data(), parentRow.data());
        lengths.setRow(i, lengthRow.data());
        paths.setRow(i, parentRow.data());
        // Only pairs with j > i are scanned, and the strict > keeps the first pair that reaches a
        // new maximum.
        for (int j = i + 1; j < n; ++j)
            if (lengthRow[static_cast<size_t>(j)] > longest.length)
                longest = {i, j, lengthRow[static_cast<size_t>(j)]};
    }
    return longest;
}

// Index within [0, n) or -1: links to elements of another set are not edges here.
int indexWithin(const Element* element, int n)
{
    const int i = element->getIndex();
    return i >= 0 && i < n ? i : -1;
}

} // namespace

void ERData::buildEntityAdjacencyMatrix()
{
    const int n = entityCount();
    std::vector<std::vector<int>> rows(static_cast<size_t>(n));
    // An entity whose own index lies outside [0, n) contributes no row, though it can still be
    // added as a neighbour by another entity's list.
    for (const Entity* e : entityList) {
        const int i = indexWithin(e, n);
        if (i < 0)
            continue;
        for (const Entity* f : e->neighbors) {
            const int j = indexWithin(f, n);
            if (j < 0)
                continue;
            // Both directions are pushed, so the table is symmetric even when only one side lists
            // the link; assign removes the resulting repeats.
            rows[static_cast<size_t>(i)].push_back(j);
            rows[static_cast<size_t>(j)].push_back(i);
        }
    }
    entityAdjacency.assign(std::move(rows));
    printAlert("Entity Adjacency Matrix Constructed.");
}

void ERData::buildRelationshipAdjacencyMatrix()
{
    const int m = relationshipCount();
    std::vector<std::vector<int>> rows(static_cast<size_t>(m));
    for (const Relationship* r : relationshipList) {
        const int i = indexWithin(r, m);
        if (i < 0)
            continue;
        // Neighbours are the getDegree() adjacent relationships; those with an index outside [0,
        // m) are skipped.
        for (int k = 0; k < r->getDegree(); ++k) {
            const int j = indexWithin(r->getAdjacentRelationship(k), m);
            if (j < 0)
                continue;
            rows[static_cast<size_t>(i)].push_back(j);
            rows[static_cast<size_t>(j)].push_back(i);
        }
    }
    relationshipAdjacency.assign(std::move(rows));
    printAlert("Relationship Adjacency Matrix Constructed.");
}

void ERData::computeEntityPaths()
{
    // The adjacency is rebuilt before every run, so the tables follow the current neighbour lists.
    buildEntityAdjacencyMatrix();
    const LongestPath longest = computeAllPaths(entityAdjacency, entityPathLengths, entityPaths);
    printAlert("En Paths Calcualted.");
    printAlert("Max path: (%d -> %d) = %d", longest.from, longest.to, longest.length);
}

void ERData::computeRelationshipPaths()
{
    buildRelationshipAdjacencyMatrix();
    const LongestPath longest = computeAllPaths(relationshipAdjacency, relationshipPathLengths, relationshipPaths);
    printAlert("Re Paths Extracted.");
    printAlert("Max path: (%d -> %d) = %d", longest.from, longest.to, longest.length);
}

void ERData::freeEntityPathLengths()
{
    entityPathLengths.clear();
}

void ERData::freeEntityPaths()
{
    entityPaths.clear();
}

void ERData::freeRelationshipPathLengths()
{
    relationshipPathLengths.clear();
}

void ERData::freeRelationshipPaths()
{
    relationshipPaths.clear();
}

std::vector<int> ERData::entityPath(int i, int j, int& length) const
{
    // An index pair outside the table gives noneValue as the length and an empty path.
    length = entityPathLengths.at(i, j);
    return entityPaths.path(i, j);
}

std::vector<int> ERData::relationshipPath(int i, int j, int& length) const
{
    length = relationshipPathLengths.at(i, j);
    return relationshipPaths.path(i, j);
}

std::vector<int> ERData::farthestRelationshipFrom(int row, int& position, int& length) const
{
    // Only lengths above 0 can win, and ties keep the lowest column. If none is positive, position
    // keeps the caller's value and the path is built from it, with length 0.
    int best = 0;
    for (int j = 0; j < relationshipPathLengths.dimension(); ++j) {
        const int l = relationshipPathLengths.at(row, j);
        if (l > best) {
            best = l;
            position = j;
        }
    }
    length = best;
    return relationshipPaths.path(row, position);
}

int ERData::subgraphDiameter(const std::vector<Entity*>& entities) const
{
    // The induced subgraph over list positions: an entity listed twice is two vertices
    // with the same neighbours and no edge between them.
    const int k = static_cast<int>(entities.size());
    // Each entity pointer maps to every position it holds in the list.
    std::unordered_map<const Entity*, std::vector<int>> positions;
    for (int p = 0; p < k; ++p)
        positions[entities[static_cast<size_t>(p)]].push_back(p);
    std::vector<std::vector<int>> rows(static_cast<size_t>(k));
    for (int l = 0; l < k; ++l)
        for (const Entity* f : entities[static_cast<size_t>(l)]->neighbors) {
            auto found = positions.find(f);
            if (found == positions.end())
                continue;
            // Self-edges are excluded by position, not by pointer. Example: {A, B, A} with A
            // linked to B gives edges 0-1 and 1-2 but none between 0 and 2, so the diameter is 2.
            // An empty list returns 0.
            for (int j : found->second)
                if (j != l) {
                    rows[static_cast<size_t>(j)].push_back(l);
                    rows[static_cast<size_t>(l)].push_back(j);
                }
        }
    AdjacencyTable adjacency;
    adjacency.assign(std::move(rows));

    std::vector<int> lengthRow(static_cast<size_t>(k));
    std::vector<int> parentRow(static_cast<size_t>(k));
    int diameter = 0;
    for (int s = 0; s < k; ++s) {
        computeShortestPaths(adjacency, k, s, lengthRow.data(), parentRow.data());
        for (int l : lengthRow)
            diameter = std::max(diameter, l);
        // Nothing is larger than an unreachable pair.
        if (diameter == unreachableLength)
            break;
    }
    return diameter;
}

int ERData::maxDegreeOfEntities() const
{
    // With no entities, the starting value is returned unchanged.
    int best = -10000;
    for (const Entity* e : entityList)
        best = std::max(best, e->getDegree());
    return best;
}

std::vector<Relationship*> ERData::collectIncidentRelationships(const std::vector<Entity*>& entities) const
{
    std::vector<Relationship*> out;
    // The set drops repeats while out keeps first-seen order.
    std::set<const Relationship*> seen;
    for (const Entity* e : entities)
        for (Relationship* r : e->relationships)
            if (seen.insert(r).second)
                out.push_back(r);
    return out;
}

std::vector<Entity*> ERData::selectLeafEntities(const std::vector<Entity*>& entities) const
{
    std::vector<Entity*> out;
    for (Entity* e : entities)
        if (e->getCard() <= 1)
            out.push_back(e);
    return out;
}

std::vector<Entity*> ERData::selectNonLeafEntities(const std::vector<Entity*>& entities) const
{
    std::vector<Entity*> out;
    for (Entity* e : entities)
        if (e->getCard() >= 2)
            out.push_back(e);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Components

std::vector<std::vector<Entity*>> ERData::findConnectedComponents(const std::vector<Entity*>& entities)
{
    // Flags left set by an earlier search would hide neighbours outside the list, so every
    // flag the walk can meet starts cleared.
    for (Entity* e : entityList)
        e->visited = false;
    // Entities in the list but not in entityList are cleared as well.
    for (Entity* e : entities)
        e->visited = false;

    std::vector<std::vector<Entity*>> components;
    for (Entity* s : entities) {
        // An entity already reached from an earlier seed is skipped, so each one lands in exactly
        // one component.
        if (s->visited)
            continue;
        s->visited = true;
        std::vector<Entity*> component{s};
        do {
            // Indexing by position lets the loop also cover entities pushed during the pass. The
            // walk follows neighbours outside the input list, so components can hold entities that
            // were never passed in. Flags stay set after return.
            for (size_t k = 0; k < component.size(); ++k)
                for (Entity* f : component[k]->neighbors)
                    if (!f->visited) {
                        f->visited = true;
                        component.push_back(f);
                    }
        } while (hasUnvisitedNeighbor(component));
        components.push_back(std::move(component));
    }
    return components;
}

bool ERData::hasUnvisitedNeighbor(const std::vector<Entity*>& entities) const
{
    for (const Entity* e : entities)
        for (const Entity* f : e->neighbors)
            if (!f->visited)
                return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Duplicates and the relationship table

void ERData::findDuplicateRelationships() const
{
    // Member lists are compared as stored, so the same entities in a different order do not count
    // as a duplicate. The first occurrence is never counted: three identical relationships report
    // 2.
    std::set<std::vector<Entity*>> seen;
    int count = 0;
    for (int i = 0; i < relationshipCount(); ++i) {
        const std::vector<Entity*>& members = relationshipList[static_cast<size_t>(i)]->entityList();
        if (seen.count(members)) {
            printMessage("Found Duplication for the Paper: %d", i);
            ++count;
        } else {
            seen.insert(members);
        }
    }
    printMessage("Total Duplication Found: %d", count);
}

void ERData::buildRelationshipInfo()
{
    // Two relationships have the same entity set exactly when their sorted member indices
    // are equal, so each relationship's flags are those of its group.
    const int m = relationshipCount();
    std::map<std::vector<int>, std::vector<int>> groups;
    // Pointers into the map's value lists stay valid while groups lives, which covers the loop
    // below.
    std::vector<const std::vector<int>*> groupOf(static_cast<size_t>(m));
    for (int i = 0; i < m; ++i) {
        std::vector<int> key = relationshipList[static_cast<size_t>(i)]->getEntityIndices();
        std::sort(key.begin(), key.end());
        groups[key].push_back(i);
    }
    for (const auto& group : groups)
        for (int i : group.second)
            groupOf[static_cast<size_t>(i)] = &group.second;

    // The table is rebuilt from scratch on each call.
    relationshipInfos.assign(static_cast<size_t>(m), RelationshipInfo{});
    int monogons = 0;
    for (int i = 0; i < m; ++i) {
        RelationshipInfo& info = relationshipInfos[static_cast<size_t>(i)];
        info.cardinality = relationshipList[static_cast<size_t>(i)]->getCardinality();
        // Relationships with cardinality 1 are numbered 0, 1, 2, … in list order; the others keep
        // the default index.
        if (info.cardinality == 1)
            info.monogonIndex = monogons++;
        // Each relationship stores m flags, m×m in total, and it marks itself. Example: if
        // relationships 0 and 3 both have sorted indices {2,5}, each marks positions 0 and 3.
        info.sameEntitySet.assign(static_cast<size_t>(m), false);
        for (int k : *groupOf[static_cast<size_t>(i)])
            info.sameEntitySet[static_cast<size_t>(k)] = true;
    }
}

// ---------------------------------------------------------------------------------------------
// Searches of the merge commands

bool ERData::findNextRelationshipWithThreeEdgeAdjacentNodes(std::vector<Entity*>& outEntities,
                                                            std::vector<Relationship*>& outRelationships) const
{
    // The first relationship–entity pair with more than two shared edges wins. Both are inserted
    // at the front of the outputs, ahead of any contents the caller left there, and the other
    // relationships of those edges are added without repeats. On no match, the outputs are left as
    // they were.
    for (Relationship* r : relationshipList)
        for (Entity* e : r->entityList()) {
            const std::vector<SharedEdge> edges = r->getSharedEdges(e);
            if (edges.size() <= 2)
                continue;
            outRelationships.insert(outRelationships.begin(), r);
            outEntities.insert(outEntities.begin(), e);
            for (const SharedEdge& edge : edges)
                pushUnique(outRelationships, edge.other);
            return true;
        }
    return false;
}

int ERData::findNextRelationshipWithUnavoidableLoop(std::vector<Entity*>& outEntities,
                                                    std::vector<Relationship*>& outRelationships) const
{
    for (Relationship* r : relationshipList) {
        // The outputs are cleared for each candidate, so on success they hold only what
        // findCycleClosingEdge wrote for the match.
        outEntities.clear();
        outRelationships.clear();
        const int g = r->findCycleClosingEdge(outEntities, outRelationships);
        // A result counts only when it is not -1 and is below the relationship's cardinality;
        // otherwise the search goes on.
        if (g != -1 && g < r->getCardinality()) {
            outRelationships.insert(outRelationships.begin(), r);
            return g;
        }
    }
    // When nothing matches, the outputs are emptied and -1 is returned.
    outEntities.clear();
    outRelationships.clear();
    return -1;
}

std::vector<Relationship*> ERData::findNextTwoRelationshipsSharingMoreThanTwoEntities() const
{
    for (Relationship* r : relationshipList) {
        Relationship* partner = nullptr;
        // Of the relationships adjacent to r that share more than two entities with it, the last
        // one found is kept. The result is the first such pair in list order, or an empty vector.
        for (int k = 0; k < r->getDegree(); ++k) {
            Relationship* s = r->getAdjacentRelationship(k);
            if (sharedEntities(r, s).size() > 2)
                partner = s;
        }
        if (partner)
            return {r, partner};
    }
    return {};
}
