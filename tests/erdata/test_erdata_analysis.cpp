#include "DataFixtures.h"
#include "TestSupport.h"

#include "elements/Entity.h"
#include "elements/Relationship.h"
#include "elements/Topology.h"
#include "erdata/ERData.h"

#include <climits>
#include <gtest/gtest.h>
#include <random>

using kova::test::log;
using kova::test::makeData;

using Entities = std::vector<Entity*>;
using Indices = std::vector<int>;

namespace {

// n entities at the origin joined by two-entity relationships.
std::unique_ptr<ERData> graphData(int n, const std::vector<std::vector<int>>& edges)
{
    return makeData(std::vector<Point3>(static_cast<size_t>(n)), edges);
}

// The single-source search as first stated: quadratic vertex choice over a dense matrix,
// strict relaxation, parents followed back from each vertex.
void referenceShortestPaths(const AdjacencyTable& adjacency, int n, int s, std::vector<int>& lengths,
                            std::vector<int>& parents)
{
    lengths.assign(static_cast<size_t>(n), INT_MAX);
    parents.assign(static_cast<size_t>(n), -1);
    std::vector<unsigned char> visited(static_cast<size_t>(n), 0);
    lengths[static_cast<size_t>(s)] = 0;
    for (int round = 0; round < n - 1; ++round) {
        const int u = minDistanceVertex(lengths.data(), visited.data(), n);
        visited[static_cast<size_t>(u)] = 1;
        if (lengths[static_cast<size_t>(u)] == INT_MAX)
            continue;
        for (int v = 0; v < n; ++v)
            if (!visited[static_cast<size_t>(v)] && adjacency.at(u, v) &&
                lengths[static_cast<size_t>(u)] + 1 < lengths[static_cast<size_t>(v)]) {
                parents[static_cast<size_t>(v)] = u;
                lengths[static_cast<size_t>(v)] = lengths[static_cast<size_t>(u)] + 1;
            }
    }
}

} // namespace

// --- shortest paths ------------------------------------------------------------------------------------

TEST(ERDataAnalysis, PathsAcrossTwoComponents)
{
    // 0 - 1 - 2 and 3 - 4.
    auto data = graphData(5, {{0, 1}, {1, 2}, {3, 4}});
    data->computeEntityPaths();
    EXPECT_TRUE(log().contains("Entity Adjacency Matrix Constructed."));
    EXPECT_TRUE(log().contains("En Paths Calcualted."));
    // The first unreachable pair in row-major order is the longest.
    EXPECT_EQ(log().lines.back().text, "Max path: (0 -> 3) = 2147483647");

    struct Case
    {
        int from, to, length;
        Indices path;
    };
    const Case cases[] = {
        {0, 2, 2, {0, 1, 2}},      {2, 0, 2, {2, 1, 0}}, {0, 3, INT_MAX, {0}}, {4, 1, INT_MAX, {4}},
        {3, 4, 1, {3, 4}},         {1, 1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        int length = -5;
        EXPECT_EQ(data->entityPath(c.from, c.to, length), c.path);
        EXPECT_EQ(length, c.length);
    }
    EXPECT_EQ(data->entityAdjacency.at(0, 1), 1);
    EXPECT_EQ(data->entityAdjacency.at(1, 0), 1);
    EXPECT_EQ(data->entityAdjacency.at(0, 2), 0);
}

TEST(ERDataAnalysis, EqualPathsGoThroughTheHighestIndex)
{
    // A ring 0-1-2-3-0 and a chord-free hexagon 4..9: every opposite pair has two paths.
    auto data = graphData(10, {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 4}});
    data->computeEntityPaths();
    struct Case
    {
        int from, to;
        Indices path;
    };
    const Case cases[] = {
        {0, 2, {0, 3, 2}},       {2, 0, {2, 3, 0}},       {1, 3, {1, 2, 3}}, {3, 1, {3, 2, 1}},
        {4, 7, {4, 9, 8, 7}},    {7, 4, {7, 8, 9, 4}},
    };
    for (const Case& c : cases) {
        int length = 0;
        EXPECT_EQ(data->entityPath(c.from, c.to, length), c.path) << c.from << " -> " << c.to;
    }
}

TEST(ERDataAnalysis, BreadthFirstPathsMatchTheQuadraticSearch)
{
    // Random sparse graphs with many ties and several components: lengths, parents and so
    // paths agree with the search that picks the highest index among equal lengths.
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        std::mt19937 random(seed);
        const int n = 40;
        std::vector<std::vector<int>> edges;
        for (int k = 0; k < 45; ++k) {
            const int a = static_cast<int>(random() % n);
            const int b = static_cast<int>(random() % n);
            if (a != b)
                edges.push_back({a, b});
        }
        auto data = graphData(n, edges);
        data->computeEntityPaths();
        std::vector<int> lengths, parents;
        for (int s = 0; s < n; ++s) {
            referenceShortestPaths(data->entityAdjacency, n, s, lengths, parents);
            for (int v = 0; v < n; ++v) {
                ASSERT_EQ(data->entityPathLengths.at(s, v), lengths[static_cast<size_t>(v)]) << seed << ":" << s;
                ASSERT_EQ(data->entityPaths.parent(s, v), parents[static_cast<size_t>(v)]) << seed << ":" << s;
            }
        }
    }
}

TEST(ERDataAnalysis, PathTablesEdgeCases)
{
    auto one = graphData(1, {});
    one->computeEntityPaths();
    EXPECT_EQ(log().lines.back().text, "Max path: (-1 -> -1) = 0");

    // Reads outside the tables: before any build, and after the data set grew.
    auto data = graphData(3, {{0, 1}, {1, 2}});
    int length = 0;
    EXPECT_TRUE(data->entityPath(0, 2, length).empty());
    EXPECT_EQ(length, INT_MAX);
    data->computeEntityPaths();
    data->addEntityAt(Point3{});
    EXPECT_TRUE(data->entityPath(0, 3, length).empty());
    EXPECT_EQ(length, INT_MAX);
    EXPECT_EQ(data->entityPath(0, 2, length), (Indices{0, 1, 2}));

    // Freeing one table leaves the other readable.
    data->freeEntityPathLengths();
    EXPECT_TRUE(data->entityPathLengths.empty());
    EXPECT_EQ(data->entityPath(2, 0, length), (Indices{2, 1, 0}));
    EXPECT_EQ(length, INT_MAX);
    data->freeEntityPaths();
    EXPECT_TRUE(data->entityPath(2, 0, length).empty());
}

TEST(ERDataAnalysis, RelationshipPathsAndTheFarthestRelationship)
{
    // P0 {0,1}, P1 {1,2}, P2 {2,3}, P3 {3,4}: a chain of relationships; P4 {5,6} alone.
    auto data = graphData(7, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {5, 6}});
    data->computeRelationshipPaths();
    EXPECT_TRUE(log().contains("Relationship Adjacency Matrix Constructed."));
    EXPECT_TRUE(log().contains("Re Paths Extracted."));
    EXPECT_EQ(log().lines.back().text, "Max path: (0 -> 4) = 2147483647");
    int length = 0;
    EXPECT_EQ(data->relationshipPath(0, 3, length), (Indices{0, 1, 2, 3}));
    EXPECT_EQ(length, 3);

    // The unreachable P4 is the farthest from P0; P4 itself reaches nothing.
    int position = -1;
    EXPECT_EQ(data->farthestRelationshipFrom(0, position, length), (Indices{0}));
    EXPECT_EQ(position, 4);
    EXPECT_EQ(length, INT_MAX);
    auto chain = graphData(5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}});
    chain->computeRelationshipPaths();
    EXPECT_EQ(chain->farthestRelationshipFrom(1, position, length), (Indices{1, 2, 3}));
    EXPECT_EQ(position, 3);
    EXPECT_EQ(length, 2);
    // With no length above 0 the caller's position is kept.
    auto single = graphData(2, {{0, 1}});
    single->computeRelationshipPaths();
    position = 7;
    EXPECT_TRUE(single->farthestRelationshipFrom(0, position, length).empty());
    EXPECT_EQ(position, 7);
    EXPECT_EQ(length, 0);
}

TEST(ERDataAnalysis, SubgraphDiameter)
{
    // Triangle 0-1-2, path 3-4-5, isolated 6.
    auto data = graphData(7, {{0, 1, 2}, {3, 4}, {4, 5}});
    const Entities& e = data->entityList;
    struct Case
    {
        const char* name;
        Entities list;
        int diameter;
    };
    const Case cases[] = {
        {"empty", {}, 0},
        {"one", {e[6]}, 0},
        {"triangle", {e[0], e[1], e[2]}, 1},
        {"path of three", {e[3], e[4], e[5]}, 2},
        {"two apart", {e[3], e[5]}, INT_MAX}, // not joined inside the subgraph
        {"two components", {e[0], e[1], e[3]}, INT_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(data->subgraphDiameter(c.list), c.diameter) << c.name;
}

// --- components, leaves, degrees -----------------------------------------------------------------------

TEST(ERDataAnalysis, ConnectedComponentsWalkBreadthFirst)
{
    // Star: centre 0 with leaves 1, 2, 3 (neighbour order 1, 2, 3); a pair 4-5.
    auto data = graphData(6, {{0, 1}, {0, 2}, {0, 3}, {4, 5}});
    const Entities& e = data->entityList;
    struct Case
    {
        const char* name;
        Entities list;
        std::vector<Indices> components;
    };
    const Case cases[] = {
        {"centre first", {e[0], e[1], e[2], e[3]}, {{0, 1, 2, 3}}},
        {"leaf first", {e[2], e[0], e[1], e[3]}, {{2, 0, 1, 3}}},
        {"all", data->entityList, {{0, 1, 2, 3}, {4, 5}}},
        {"pair first", {e[5], e[1]}, {{5, 4}, {1, 0, 2, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Entities> found = data->findConnectedComponents(c.list);
        ASSERT_EQ(found.size(), c.components.size());
        for (size_t k = 0; k < found.size(); ++k)
            EXPECT_EQ(indicesOfElements(found[k]), c.components[k]);
    }
}

TEST(ERDataAnalysis, StaleVisitedFlagsDoNotHideNeighbours)
{
    // A search on a subset leaves flags set on entities outside it; the next search on
    // another subset must still walk through them.
    auto data = graphData(4, {{0, 1}, {1, 2}, {2, 3}});
    const Entities& e = data->entityList;
    data->findConnectedComponents({e[1]});
    for (Entity* x : e)
        x->visited = true;
    const std::vector<Entities> found = data->findConnectedComponents({e[0]});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(indicesOfElements(found[0]), (Indices{0, 1, 2, 3}));
    EXPECT_FALSE(data->hasUnvisitedNeighbor(found[0]));
}

TEST(ERDataAnalysis, LeavesDegreesAndIncidentRelationships)
{
    // 0 in P0 {0,1}, P1 {0,2} and P2 {0}; 3 alone.
    auto data = graphData(4, {{0, 1}, {0, 2}, {0}});
    const Entities& e = data->entityList;
    EXPECT_EQ(indicesOfElements(data->selectLeafEntities(e)), (Indices{1, 2, 3}));
    EXPECT_EQ(indicesOfElements(data->selectNonLeafEntities(e)), (Indices{0}));
    EXPECT_EQ(data->maxDegreeOfEntities(), 3);
    EXPECT_EQ(ERData().maxDegreeOfEntities(), -10000);

    const std::vector<Relationship*> incident = data->collectIncidentRelationships({e[1], e[0], e[2]});
    ASSERT_EQ(incident.size(), 3u);
    EXPECT_EQ(incident[0], data->relationshipList[0]);
    EXPECT_EQ(incident[1], data->relationshipList[1]);
    EXPECT_EQ(incident[2], data->relationshipList[2]);

    EXPECT_TRUE(vectorSizeLess({e[0]}, {e[0], e[1]}));
    EXPECT_FALSE(vectorSizeLess({e[0]}, {e[1]}));
}

// --- duplicates and the relationship table -------------------------------------------------------------

TEST(ERDataAnalysis, DuplicatesNeedTheSameOrder)
{
    // A-B-C, C-B-A, A-B-C, A-B-C: the third and fourth repeat the first; the reversed list does not.
    auto data = graphData(3, {{0, 1, 2}, {2, 1, 0}, {0, 1, 2}, {0, 1, 2}});
    data->findDuplicateRelationships();
    EXPECT_TRUE(log().contains("Found Duplication for the Paper: 2"));
    EXPECT_TRUE(log().contains("Found Duplication for the Paper: 3"));
    EXPECT_FALSE(log().contains("Found Duplication for the Paper: 1"));
    EXPECT_EQ(log().lines.back().text, "Total Duplication Found: 2");
}

TEST(ERDataAnalysis, RelationshipInfoGroupsEqualEntitySets)
{
    // P0 {0,1,2}, P1 {0}, P2 {2,1,0}, P3 {1}, P4 {0,1}.
    auto data = graphData(3, {{0, 1, 2}, {0}, {2, 1, 0}, {1}, {0, 1}});
    data->buildRelationshipInfo();
    ASSERT_EQ(data->relationshipInfos.size(), 5u);
    const std::vector<int> cardinalities{3, 1, 3, 1, 2};
    const std::vector<int> monogonIndices{-1, 0, -1, 1, -1};
    const std::vector<std::vector<bool>> same{
        {true, false, true, false, false}, {false, true, false, false, false}, {true, false, true, false, false},
        {false, false, false, true, false}, {false, false, false, false, true}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(data->relationshipInfos[i].cardinality, cardinalities[i]);
        EXPECT_EQ(data->relationshipInfos[i].monogonIndex, monogonIndices[i]);
        EXPECT_EQ(data->relationshipInfos[i].sameEntitySet, same[i]) << i;
    }
}

// --- searches of the merge commands --------------------------------------------------------------------

TEST(ERDataAnalysis, TwoRelationshipsSharingMoreThanTwoEntities)
{
    // P0 {0,1,2,3} shares three entities with P1 and with P2; the later adjacent one is kept.
    auto data = graphData(5, {{0, 1, 2, 3}, {0, 1, 2, 4}, {1, 2, 3}});
    const std::vector<Relationship*> found = data->findNextTwoRelationshipsSharingMoreThanTwoEntities();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], data->relationshipList[0]);
    EXPECT_EQ(found[1], data->relationshipList[2]);
    EXPECT_TRUE(graphData(3, {{0, 1}, {1, 2}})->findNextTwoRelationshipsSharingMoreThanTwoEntities().empty());
}

TEST(ERDataAnalysis, RelationshipWithThreeEdgeAdjacentNeighbours)
{
    // P0 {0,1,2,3} shares a pair at entity 0 with each of the digons P1, P2 and P3.
    auto data = graphData(4, {{0, 1, 2, 3}, {0, 1}, {0, 2}, {0, 3}});
    const std::vector<Relationship*>& r = data->relationshipList;
    Entities entities;
    std::vector<Relationship*> relationships;
    ASSERT_TRUE(data->findNextRelationshipWithThreeEdgeAdjacentNodes(entities, relationships));
    EXPECT_EQ(indicesOfElements(entities), (Indices{0}));
    EXPECT_EQ(relationships, (std::vector<Relationship*>{r[0], r[1], r[2], r[3]}));

    auto plain = graphData(4, {{0, 1, 2, 3}, {0, 1}, {0, 2}});
    Entities untouched{plain->entityList[3]};
    std::vector<Relationship*> none;
    EXPECT_FALSE(plain->findNextRelationshipWithThreeEdgeAdjacentNodes(untouched, none));
    EXPECT_EQ(untouched.size(), 1u);
    EXPECT_TRUE(none.empty());
}

TEST(ERDataAnalysis, RelationshipWithAnUnavoidableLoop)
{
    // The pairs P0 shares with the three digons close a triangle, shorter than P0's five sides.
    auto data = graphData(5, {{0, 1, 2, 3, 4}, {0, 1}, {1, 2}, {0, 2}});
    Entities entities;
    std::vector<Relationship*> relationships;
    EXPECT_EQ(data->findNextRelationshipWithUnavoidableLoop(entities, relationships), 3);
    ASSERT_EQ(relationships.size(), 2u);
    EXPECT_EQ(relationships[0], data->relationshipList[0]);
    EXPECT_EQ(entities.size(), 2u);

    // A triangle of pairs around a triangle is no shorter than it: nothing, and the lists emptied.
    auto none = graphData(3, {{0, 1, 2}, {0, 1}, {1, 2}, {0, 2}});
    entities = {none->entityList[0]};
    EXPECT_EQ(none->findNextRelationshipWithUnavoidableLoop(entities, relationships), -1);
    EXPECT_TRUE(entities.empty());
    EXPECT_TRUE(relationships.empty());
}
