/*
 * Tests the ordering and structure methods of ERData: attribute sorts of relationships and
 * entities, the directed graph and topological order built from those sorts, entanglement
 * coefficients with their text dump, and the split of a group by modularity. Helpers in the
 * anonymous namespace build seeded random sets and recompute the coefficients and the dump from
 * full matrices, so the results are checked against a plain formula. Several tests switch the
 * global sortAscending and set it back to true at the end, because the sorts and comparators read
 * it. Files written to the parent directory are read back and compared.
 */
#include "DataFixtures.h"
#include "Fixtures.h"
#include "TestSupport.h"

#include "elements/Constants.h"
#include "elements/Entity.h"
#include "elements/Graph.h"
#include "elements/Relationship.h"
#include "elements/Topology.h"
#include "erdata/ERData.h"

#include <Eigen/Dense>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>

using kova::test::log;
using kova::test::makeData;

namespace {

// Labels in list order, so an order can be compared as a vector of strings.
std::vector<std::string> labelsOf(const std::vector<Relationship*>& list)
{
    std::vector<std::string> out;
    for (const Relationship* r : list)
        out.push_back(r->getLabel());
    return out;
}

// After any sort or reindexing, each relationship's and each entity's stored index must equal its
// position in its list.
void expectIndicesArePositions(const ERData& data)
{
    for (size_t i = 0; i < data.relationshipList.size(); ++i)
        EXPECT_EQ(data.relationshipList[i]->getIndex(), static_cast<int>(i));
    for (size_t i = 0; i < data.entityList.size(); ++i)
        EXPECT_EQ(data.entityList[i]->getIndex(), static_cast<int>(i));
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Relationships of 2 to 5 members over a few entities, so that many pairs share two or more.
std::unique_ptr<ERData> randomData(unsigned seed, int entities, int relationships)
{
    // A fixed seed gives the same random set on every run, so a failure can be reproduced from the
    // seed in its message.
    std::mt19937 gen(seed);
    const std::vector<std::vector<int>> members = kova::test::randomMemberLists(gen, entities, relationships, 2, 5);
    std::vector<Point3> points;
    // Coordinates depend only on i, so only the membership changes from seed to seed.
    for (int i = 0; i < entities; ++i)
        points.emplace_back(std::cos(i), std::sin(i * 1.3));
    return makeData(points, members);
}

// The coefficients by the plain rule: a full matrix over every ordered pair.
std::vector<double> directEntangleCoefficients(const ERData& data)
{
    const auto& list = data.relationshipList;
    const size_t m = list.size();
    std::vector<std::vector<double>> w(m, std::vector<double>(m, 0.0));
    for (size_t i = 0; i < m; ++i)
        for (size_t j = 0; j < m; ++j) {
            const std::vector<Entity*> s = sharedEntities(list[i], list[j]);
            int n = static_cast<int>(s.size());
            // Fewer than two shared entities counts as nothing. Exactly two counts as nothing when
            // that pair shares at most two relationships and list[i] meets at most two
            // edge-adjacent relationships at each of them. Example: {0,1,2,3} and {2,3,4} share A2
            // and A3, which lie in just those two relationships, so both coefficients are 0.
            if (n < 2)
                n = 0;
            else if (n == 2 && countSharedRelationships(s[0], s[1]) <= 2 &&
                     edgeAdjacentRelationships(list[i], s[0]).size() <= 2 &&
                     edgeAdjacentRelationships(list[i], s[1]).size() <= 2)
                n = 0;
            // Each entry divides the shared count by the cardinality of its row's relationship, so
            // the matrix is not symmetric.
            w[i][j] = static_cast<double>(n) / list[i]->getCardinality();
            w[j][i] = static_cast<double>(n) / list[j]->getCardinality();
            // A relationship shares all its entities with itself, so the diagonal is cleared.
            if (i == j)
                w[i][i] = 0.0;
        }
    std::vector<double> out(m, 0.0);
    for (size_t i = 0; i < m; ++i)
        for (size_t j = 0; j < m; ++j)
            out[i] += w[j][i];
    return out;
}

// The entanglement dump from a full matrix, formatted with printf.
std::string directEntanglementDump(const ERData& data)
{
    const auto& list = data.relationshipList;
    const size_t m = list.size();
    // Unlike the coefficients, this matrix keeps every shared count and the diagonal, which is 1
    // for any nonempty relationship.
    std::vector<std::vector<double>> a(m, std::vector<double>(m));
    for (size_t i = 0; i < m; ++i)
        for (size_t j = 0; j < m; ++j)
            a[i][j] = static_cast<double>(sharedEntities(list[i], list[j]).size()) / list[i]->getCardinality();
    std::string out;
    char buf[64];
    // %8f prints six decimals in a field at least eight wide, each value followed by a tab.
    auto f8 = [&](double v) {
        std::snprintf(buf, sizeof buf, "%8f\t", v);
        out += buf;
    };
    auto name = [&](size_t k) { out += "p" + std::to_string(k) + "(" + list[k]->getLabel() + ")\t"; };
    out += "card\tdegree\tsumEntityDegree\t \t";
    for (size_t k = 0; k < m; ++k)
        name(k);
    out += "rowsum\tadjacency\n\t \t \t \t";
    // The second header row holds the column sums of A.
    for (size_t k = 0; k < m; ++k) {
        double sum = 0;
        for (size_t i = 0; i < m; ++i)
            sum += a[i][k];
        f8(sum);
    }
    out += "\n\n";
    // Two blocks, one row per relationship: first the mean of A and its transpose, then their
    // elementwise maximum.
    for (int section = 0; section < 2; ++section) {
        out += section == 0 ? "The A+A^T\n" : "\nThe A+A^T -infinite p\n";
        for (size_t i = 0; i < m; ++i) {
            out += std::to_string(list[i]->getCardinality()) + "\t" + std::to_string(list[i]->getDegree()) + "\t" +
                   std::to_string(list[i]->sumEntityDegree()) + "\t";
            name(i);
            double sum = 0;
            int positive = 0;
            for (size_t j = 0; j < m; ++j) {
                const double v = section == 0 ? (a[j][i] + a[i][j]) * 0.5 : std::max(a[j][i], a[i][j]);
                f8(v);
                sum += v;
                positive += v > 0 ? 1 : 0;
            }
            // The semicolon divides the matrix row from its sum and its count of positive entries.
            out += ";\t";
            f8(sum);
            out += std::to_string(positive) + "\n";
        }
    }
    return out;
}

} // namespace

TEST(ERDataOrdering, SortByTwoAttributes)
{
    // Cardinalities 3, 2, 3 with areas 5, 9 (a wide lens) and 1.
    auto data = makeData({{0, 0}, {10, 0}, {0, 1}, {20, 0}, {23, 0}, {30, 0}, {32, 0}, {30, 1}},
                         {{0, 1, 2}, {3, 4}, {5, 6, 7}});
    // Each case pairs a direction with the order the sort must produce.
    struct Case
    {
        bool ascending;
        std::vector<std::string> order;
    } cases[] = {{true, {"P1", "P2", "P0"}}, {false, {"P0", "P2", "P1"}}};
    for (const Case& c : cases) {
        // sortAscending is global, so it must be set before sorting and restored after the loop.
        sortAscending = c.ascending;
        data->sortRelationships(2, 1);
        EXPECT_EQ(labelsOf(data->relationshipList), c.order) << (c.ascending ? "ascending" : "descending");
        expectIndicesArePositions(*data);
        // Back to the labelled order for the next case.
        std::sort(data->relationshipList.begin(), data->relationshipList.end(),
                  [](const Relationship* x, const Relationship* y) { return x->getLabel() < y->getLabel(); });
        // The relabelled order needs fresh indices, or the next case's index check would fail.
        data->reindexElements();
    }
    sortAscending = true;
}

TEST(ERDataOrdering, FullTiesKeepIndexOrderAndDescendingReversesIt)
{
    // Three congruent triangles tie on both keys, so only the index decides their order.
    auto data = makeData({{0, 0}, {1, 0}, {0, 1}, {5, 0}, {6, 0}, {5, 1}, {9, 0}, {10, 0}, {9, 1}},
                         {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}});
    data->sortRelationships(2, 1);
    EXPECT_EQ(labelsOf(data->relationshipList), (std::vector<std::string>{"P0", "P1", "P2"}));
    sortAscending = false;
    data->sortRelationships(2, 1);
    EXPECT_EQ(labelsOf(data->relationshipList), (std::vector<std::string>{"P2", "P1", "P0"}));

    // The comparator is strict in both directions, also for NaN keys.
    for (bool ascending : {true, false}) {
        sortAscending = ascending;
        // Irreflexive, and for distinct tied elements exactly one direction is true, in both sort
        // directions.
        const RelationshipAttributeLess less(2, 1);
        const Relationship* r = data->relationshipList[0];
        EXPECT_FALSE(less(r, r));
        EXPECT_NE(less(data->relationshipList[0], data->relationshipList[1]),
                  less(data->relationshipList[1], data->relationshipList[0]));
        data->relationshipList[0]->entangleCoefficient = std::nan("");
        const RelationshipAttributeLess byEntanglement(4, 2);
        // With a NaN key on the left, the answer is false ascending and true descending, and a NaN
        // element is still never less than itself.
        EXPECT_EQ(byEntanglement(data->relationshipList[0], data->relationshipList[1]), !ascending);
        EXPECT_FALSE(byEntanglement(data->relationshipList[0], data->relationshipList[0]));
    }
    sortAscending = true;
}

TEST(ERDataOrdering, SingleKeySortsAndEntitySorts)
{
    // Relationship degrees 1, 1, 0; entity 0 has the largest degree and card.
    auto data = makeData({{0, 0}, {1, 0}, {0, 1}, {2, 0}, {3, 0}}, {{0, 1, 2}, {0, 3}, {4}});
    data->sortRelationshipsBy(0);
    EXPECT_EQ(data->relationshipList.front()->getLabel(), "P2");
    data->sortRelationshipsByType2();
    EXPECT_EQ(data->relationshipList.back()->getLabel(), "P0");
    const auto before = labelsOf(data->relationshipList);
    // Key 9 must leave the order exactly as it was.
    data->sortRelationshipsBy(9);
    EXPECT_EQ(labelsOf(data->relationshipList), before);
    expectIndicesArePositions(*data);

    // A0 is in two relationships, so descending degree puts it first and ascending card puts it
    // last.
    sortAscending = false;
    data->sortEntitiesByDegree();
    EXPECT_EQ(data->entityList.front()->getLabel(), "A0");
    sortAscending = true;
    data->sortEntitiesByCard();
    EXPECT_EQ(data->entityList.back()->getLabel(), "A0");
    expectIndicesArePositions(*data);
}

TEST(ERDataOrdering, DirectedGraphAndTopologicalOrder)
{
    // Nothing shared: a node per relationship and no link.
    auto apart = makeData({{0, 0}, {1, 0}, {5, 0}, {6, 0}}, {{0, 1}, {2, 3}});
    // Unrelated relationships still get a node each, but no link.
    apart->buildRelationshipDirectedGraph(2, 1);
    ASSERT_NE(apart->relationshipGraph, nullptr);
    EXPECT_EQ(apart->relationshipGraph->nodes.size(), 2u);
    EXPECT_TRUE(apart->relationshipGraph->links.empty());

    // A chain of cardinalities 4, 3, 2 sharing one entity along it; P3 stands alone.
    auto chain = makeData({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 0}, {2, 1}, {3, 0}, {9, 9}, {9, 8}},
                          {{0, 1, 2, 3}, {3, 4, 5}, {5, 6}, {7, 8}});
    chain->buildRelationshipDirectedGraph(2, 1);
    const Graph* g = chain->relationshipGraph;
    ASSERT_EQ(g->links.size(), 2u);
    // Ascending cardinality: every link runs from the smaller relationship to the larger.
    EXPECT_TRUE(g->links[0]->joinsInOrder(g->nodes[1], g->nodes[0]));
    EXPECT_TRUE(g->links[1]->joinsInOrder(g->nodes[2], g->nodes[1]));

    // Ascending starts from the smallest: P2, then the unlinked P3, then up the chain.
    chain->topologicalSortRelationships(2, 1);
    EXPECT_EQ(labelsOf(chain->relationshipList), (std::vector<std::string>{"P2", "P3", "P1", "P0"}));
    expectIndicesArePositions(*chain);
    sortAscending = false;
    chain->topologicalSortRelationships(2, 1);
    // Kahn's order takes the unlinked P3 (now at position 1) before P0 frees P1.
    EXPECT_EQ(labelsOf(chain->relationshipList), (std::vector<std::string>{"P3", "P0", "P1", "P2"}));
    sortAscending = true;
}

TEST(ERDataOrdering, EntanglementOfSimplePairs)
{
    struct Case
    {
        const char* what;
        std::vector<std::vector<int>> relationships;
        std::vector<double> expected;
    } cases[] = {
        {"one shared entity", {{0, 1, 2}, {2, 3, 4}}, {0, 0}},
        {"all three shared", {{0, 1, 2}, {0, 1, 2}}, {1, 1}},
        {"a plain shared side", {{0, 1, 2, 3}, {2, 3, 4}}, {0, 0}},
        {"three of four shared", {{0, 1, 2, 3}, {1, 2, 3}}, {1, 0.75}},
    };
    for (const Case& c : cases) {
        auto data = makeData(std::vector<Point3>(5), c.relationships);
        data->computeEntangleCoefficients();
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_DOUBLE_EQ(data->relationshipList[i]->entangleCoefficient, c.expected[i]) << c.what << " " << i;
    }

    // An empty relationship (as the dual data has) shares nothing and spoils no sum.
    auto data = makeData(std::vector<Point3>(3), {{0, 1, 2}, {0, 1, 2}});
    // Its cardinality is zero, and its coefficient must come out 0 rather than a quotient by zero.
    data->appendRelationship(new Relationship(std::vector<Entity*>{}));
    data->computeEntangleCoefficients();
    EXPECT_EQ(data->relationshipList[0]->entangleCoefficient, 1.0);
    EXPECT_EQ(data->relationshipList[2]->entangleCoefficient, 0.0);
}

TEST(ERDataOrdering, EntanglementMatchesTheFullMatrix)
{
    // Three seeded sets of 9 entities and 25 relationships, so many pairs share two or more
    // entities.
    for (unsigned seed : {1u, 2u, 3u}) {
        auto data = randomData(seed, 9, 25);
        const std::vector<double> expected = directEntangleCoefficients(*data);
        data->computeEntangleCoefficients();
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(data->relationshipList[i]->entangleCoefficient, expected[i]) << "seed " << seed << " " << i;

        // The sort by entanglement reads the same coefficients.
        data->sortRelationships(4, 2);
        // sortAscending is true here, so the coefficients must not decrease along the list.
        for (size_t i = 1; i < data->relationshipList.size(); ++i)
            EXPECT_LE(data->relationshipList[i - 1]->entangleCoefficient, data->relationshipList[i]->entangleCoefficient);
    }
}

TEST(ERDataOrdering, EntanglementDump)
{
    auto data = randomData(7, 8, 12);
    ASSERT_TRUE(data->writeEntanglementMatrix());
    // The dump is compared byte for byte with the printf formatting above.
    EXPECT_EQ(readAll("../entanglementMatrix.txt"), directEntanglementDump(*data));
    // Nothing is left beside the file.
    EXPECT_EQ(QDir("..").entryList({"entanglementMatrix.txt*"}, QDir::Files).size(), 1);

    // A target that cannot be written: reported, and nothing claims success.
    ASSERT_TRUE(QFile::remove("../entanglementMatrix.txt"));
    // A directory under the file's name makes the write fail. The call must return false and log
    // the path.
    ASSERT_TRUE(QDir("..").mkdir("entanglementMatrix.txt"));
    log().clear();
    EXPECT_FALSE(data->writeEntanglementMatrix());
    EXPECT_TRUE(log().contains("entanglementMatrix.txt")) << log().dump();
    // Removing the directory lets a later run write the file again.
    ASSERT_TRUE(QDir("..").rmdir("entanglementMatrix.txt"));
}

TEST(ERDataOrdering, ModularitySplitsTwoCommunities)
{
    // Two groups of three triangles over shared entities, joined by one digon.
    auto data = makeData(std::vector<Point3>(8), {{0, 1, 2}, {0, 1, 3}, {1, 2, 3}, {4, 5, 6}, {4, 5, 7}, {5, 6, 7}, {3, 4}});
    std::vector<Relationship*> a, b;
    const std::vector<Relationship*> group(data->relationshipList.begin(), data->relationshipList.begin() + 6);
    ASSERT_TRUE(data->splitByModularity(group, a, b, true));
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(b.size(), 3u);
    // Either side may come first: the eigenvector's sign is the solver's choice.
    const bool firstInA = a[0] == group[0];
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(containsPointer(group[static_cast<size_t>(i)], firstInA ? a : b), true) << i;
        EXPECT_EQ(containsPointer(group[static_cast<size_t>(i + 3)], firstInA ? b : a), true) << i + 3;
    }
    EXPECT_TRUE(log().contains("saved file to ../ModualityMatrix.txt"));

    // The dump holds the matrix and the eigenvector: they must satisfy B v = lambda v.
    std::ifstream in("../ModualityMatrix.txt");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line.rfind("card\tdegree\tsumEntityDegree\t \tp0(P0)\t", 0), 0u);
    Eigen::MatrixXd bm(6, 6);
    Eigen::VectorXd v(6);
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(std::getline(in, line));
        std::stringstream row(line);
        std::string field;
        // Skip the four leading fields: card, degree, sumEntityDegree and the name.
        for (int k = 0; k < 4; ++k)
            std::getline(row, field, '\t');
        for (int j = 0; j < 6; ++j) {
            std::getline(row, field, '\t');
            bm(i, j) = std::stod(field);
        }
        // After the six matrix entries come the ";" divider and then this row's eigenvector entry.
        std::getline(row, field, '\t');
        EXPECT_EQ(field, ";");
        std::getline(row, field, '\t');
        v(i) = std::stod(field);
        // The sign of each eigenvector entry must match the side its relationship was put on.
        EXPECT_EQ(v(i) > 0, containsPointer(group[static_cast<size_t>(i)], a)) << i;
    }
    // The matrix must be symmetric up to the dump's printed precision.
    EXPECT_TRUE((bm - bm.transpose()).cwiseAbs().maxCoeff() < 1e-5);
    // The Rayleigh quotient recovers the eigenvalue that belongs to the dumped vector.
    const double lambda = v.dot(bm * v) / v.dot(v);
    EXPECT_GT(lambda, 0.0);
    EXPECT_LT((bm * v - lambda * v).norm(), 1e-4);
    // It is the largest eigenvalue.
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(bm);
    // SelfAdjointEigenSolver lists eigenvalues in increasing order, so entry 5 is the largest of
    // six.
    EXPECT_NEAR(solver.eigenvalues()(5), lambda, 1e-4);
}

TEST(ERDataOrdering, ModularityRefusalsAndNonPositiveEigenvalue)
{
    auto data = makeData(std::vector<Point3>(4), {{0, 1, 2}, {1, 2, 3}});
    Relationship* keep = data->relationshipList[0];
    std::vector<Relationship*> a{keep}, b{keep};
    // An empty group is refused and leaves a and b as they were, one element each.
    EXPECT_FALSE(data->splitByModularity({}, a, b, false));
    EXPECT_EQ(a.size(), 1u);
    EXPECT_EQ(b.size(), 1u);
    EXPECT_TRUE(log().contains("empty"));

    // No relationship shares an entity: 2M is 0.
    auto apart = makeData(std::vector<Point3>(4), {{0, 1}, {2, 3}});
    log().clear();
    EXPECT_FALSE(apart->splitByModularity(apart->relationshipList, a, b, false));
    EXPECT_EQ(a.size(), 1u);
    EXPECT_EQ(b.size(), 1u);
    EXPECT_FALSE(log().lines.empty());

    // A group of one relationship without entities: its matrix is 0, so the leading
    // eigenvalue is not positive, and the member is still placed.
    auto* hollow = new Relationship(std::vector<Entity*>{});
    data->appendRelationship(hollow);
    a.clear();
    b.clear();
    EXPECT_FALSE(data->splitByModularity({hollow}, a, b, false));
    // Even when the split reports false, the lone member lands in exactly one of the two lists.
    EXPECT_EQ(a.size() + b.size(), 1u);
}
