/*
 * Tests cover the graph elements: where nodes are placed, how links keep both end nodes' link and
 * neighbour lists in step as they are made and destroyed, the graph's topological sort, path
 * search and link lookup, and the text data file writers. The helpers build small graphs with
 * letter labels, so node order can be compared as a string such as "cba". File tests write into
 * the working directory and compare the exact text: a header line, a count line, one line per node
 * and one per link.
 */
#include "Fixtures.h"
#include "TestSupport.h"

#include "elements/Entity.h"
#include "elements/Graph.h"
#include "elements/NumberFormat.h"
#include "elements/Random.h"
#include "elements/Relationship.h"
#include "elements/Topology.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

using kova::test::log;
using kova::test::readFile;

namespace {

// A graph of n nodes labelled by letter, at (i, 0, 0), with links between node positions.
std::unique_ptr<Graph> makeGraph(int n, const std::vector<std::pair<int, int>>& links)
{
    auto g = std::make_unique<Graph>();
    for (int i = 0; i < n; ++i) {
        Node* node = new Node(Point3{static_cast<double>(i), 0.0, 0.0});
        node->setLabel(std::string(1, static_cast<char>('a' + i)));
        g->nodes.push_back(node);
    }
    for (auto [a, b] : links)
        g->links.push_back(new Link(g->nodes[a], g->nodes[b]));
    // Reindexing makes each index equal its list position; later tests rely on this, for example
    // to name links L0 to L4 and to expect link lines that refer to nodes by position.
    g->reindex();
    return g;
}

std::string labels(const std::vector<Node*>& list)
{
    std::string out;
    for (const Node* n : list)
        out += n->getLabel();
    return out;
}

} // namespace

TEST(Node, DefaultPositionDrawsTwoNumbersAsAnEntityDoes)
{
    // Both constructions start from the same seed, so matching x and y plus an equal next draw
    // show that a Node uses the same number of draws as an Entity and leaves z at zero.
    kovaSrand(7);
    Entity entity;
    int nextAfterEntity = kovaRand();
    kovaSrand(7);
    Node node;
    EXPECT_EQ(node.getLoc().x, entity.x);
    EXPECT_EQ(node.getLoc().y, entity.y);
    EXPECT_EQ(node.getLoc().z, 0.0);
    EXPECT_EQ(kovaRand(), nextAfterEntity);

    EXPECT_EQ(node.getLabel(), "NULL");
    EXPECT_EQ(node.size, 0.01);
    EXPECT_EQ(node.getColor().b, 1.0);
    EXPECT_EQ(node.getColor().r + node.getColor().g, 0.0);
    node.setIndex(12);
    // With index 12 set, resetting the label turns the index into the text "12".
    node.resetLabel();
    EXPECT_EQ(node.getLabel(), "12");
}

TEST(Node, StandsWhereItsRelationshipIsDrawn)
{
    kova::test::ElementSet set{{0, 0, 0}, {2, 0, 0}};
    // With one member the node takes the observer point (x 5); with two it takes the centre (x 1).
    Relationship* monogon = set.addRelationship({0});
    Relationship* digon = set.addRelationship({0, 1});
    for (Relationship* r : {monogon, digon}) {
        r->setCenter(Point3{1, 1, 0});
        r->setObserver(Point3{5, 5, 0});
    }
    Node onMonogon(monogon);
    Node onDigon(digon);
    EXPECT_EQ(onMonogon.getLoc().x, 5.0);
    EXPECT_EQ(onDigon.getLoc().x, 1.0);
    EXPECT_EQ(onDigon.relationship, digon);

    // The relationship's place is read again, the stored location is not.
    digon->setCenter(Point3{3, 4, 0});
    EXPECT_EQ(onDigon.getRelationshipLoc().y, 4.0);
    EXPECT_EQ(onDigon.getLoc().y, 1.0);
    Node plain(Point3{7, 8, 9});
    EXPECT_EQ(plain.getRelationshipLoc().z, 9.0);
}

TEST(Link, RegistersWithBothEndsAndMakesThemNeighbours)
{
    Node a(Point3{}), b(Point3{}), c(Point3{});
    {
        // The link lives in an inner scope, so its destructor runs before the checks that follow
        // the block.
        Link ab(&a, &b);
        EXPECT_EQ(a.links, std::vector<Link*>{&ab});
        EXPECT_EQ(b.links, std::vector<Link*>{&ab});
        EXPECT_EQ(a.neighbors, std::vector<Node*>{&b});
        EXPECT_EQ(b.neighbors, std::vector<Node*>{&a});
        EXPECT_EQ(ab.getColor().a, 1.0);
        EXPECT_EQ(ab.getColor().r + ab.getColor().g + ab.getColor().b, 0.0);
        EXPECT_EQ(ab.elementKind(), 2);

        EXPECT_TRUE(ab.joins(&a, &b));
        EXPECT_TRUE(ab.joins(&b, &a));
        EXPECT_TRUE(ab.joinsInOrder(&a, &b));
        EXPECT_FALSE(ab.joinsInOrder(&b, &a));
        EXPECT_FALSE(ab.joins(&a, &c));
        EXPECT_EQ(a.getLinkTo(&b), &ab);
        EXPECT_EQ(b.getLinkTo(&a), &ab);
        EXPECT_EQ(a.getLinkTo(&c), nullptr);
        EXPECT_TRUE(a.hasLink(&ab));
        EXPECT_FALSE(c.hasLink(&ab));
        EXPECT_TRUE(b.isInList({&c, &b}));
        EXPECT_FALSE(b.isInList({}));

        // Adding twice and connecting twice repeat nothing.
        a.addLink(&ab);
        a.connectNodes(&b);
        EXPECT_EQ(a.links.size(), 1u);
        EXPECT_EQ(a.getNeighborCount(), 1);
        EXPECT_EQ(b.getNeighborCount(), 1);
    }
    // Destroying the link removes it from both ends and drops the neighbour entries it created.
    EXPECT_TRUE(a.links.empty());
    EXPECT_TRUE(b.links.empty());
    EXPECT_EQ(a.getNeighborCount(), 0);
    EXPECT_EQ(b.getNeighborCount(), 0);
}

TEST(Link, ParallelLinkKeepsTheEndsNeighbours)
{
    Node a(Point3{}), b(Point3{});
    // Heap-allocated so it can be deleted while the reverse link is still alive; the two links
    // count as one neighbour.
    Link* first = new Link(&a, &b);
    Link back(&b, &a);
    EXPECT_EQ(a.links.size(), 2u);
    EXPECT_EQ(a.getNeighborCount(), 1);
    // Removing one of two parallel links must not remove the neighbour entry the other link still
    // needs.
    delete first;
    // Every remaining link still joins two neighbours.
    EXPECT_EQ(a.links, std::vector<Link*>{&back});
    EXPECT_EQ(a.neighbors, std::vector<Node*>{&b});
    EXPECT_EQ(b.neighbors, std::vector<Node*>{&a});
}

TEST(Link, LoopMakesTheNodeItsOwnNeighbourOnce)
{
    Node a(Point3{}), b(Point3{});
    Link ab(&a, &b);
    {
        // A loop is listed once in a's links and makes a its own neighbour once, after b.
        Link loop(&a, &a);
        EXPECT_EQ(a.links.size(), 2u);
        EXPECT_EQ(a.neighbors, (std::vector<Node*>{&b, &a}));
    }
    // Removing the loop leaves the link to b alone.
    EXPECT_EQ(a.links, std::vector<Link*>{&ab});
    EXPECT_EQ(a.neighbors, std::vector<Node*>{&b});
    EXPECT_EQ(b.neighbors, std::vector<Node*>{&a});
}

TEST(Link, SameLinkEnds)
{
    Node a(Point3{}), b(Point3{}), c(Point3{});
    Link ab(&a, &b), ba(&b, &a), ac(&a, &c), aa(&a, &a);
    struct Case
    {
        const Link* l1;
        const Link* l2;
        bool same;
    };
    // Each end of the first must be an end of the second, so a loop matches one way only.
    for (const Case& k : {Case{&ab, &ab, true}, Case{&ab, &ba, true}, Case{&ab, &ac, false}, Case{&aa, &ab, true},
                          Case{&ab, &aa, false}})
        EXPECT_EQ(sameLinkEnds(k.l1, k.l2), k.same) << k.l1 << " " << k.l2;
}

TEST(Graph, TopologicalSort)
{
    struct Case
    {
        const char* name;
        int nodes;
        std::vector<std::pair<int, int>> links;
        bool cycle;
        std::vector<int> order;
        std::string nodesAfter;
    };
    // cycle is the expected return value, order the positions emitted before sorting stops, and
    // nodesAfter the node order afterwards. Without a cycle the node list is rearranged into
    // sorted order: in "reversed chain" 2->1->0 gives order 2,1,0 and nodes "cba". With a cycle
    // the list keeps its order. In "loop", node 1 has no incoming link and is emitted, but node 0
    // still has its own loop coming in, so order stops at {1}.
    const Case cases[] = {
        {"two into one", 3, {{0, 2}, {1, 2}}, false, {0, 1, 2}, "abc"},
        {"reversed chain", 3, {{2, 1}, {1, 0}}, false, {2, 1, 0}, "cba"},
        {"parallel links", 2, {{1, 0}, {1, 0}}, false, {1, 0}, "ba"},
        {"no links", 2, {}, false, {0, 1}, "ab"},
        {"empty", 0, {}, false, {}, ""},
        {"two-cycle", 2, {{0, 1}, {1, 0}}, true, {}, "ab"},
        {"loop", 2, {{1, 0}, {0, 0}}, true, {1}, "ab"},
        {"cycle after a source", 3, {{2, 0}, {0, 1}, {1, 0}}, true, {2}, "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = makeGraph(c.nodes, c.links);
        std::vector<int> order;
        EXPECT_EQ(g->topologicalSort(order), c.cycle);
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(labels(g->nodes), c.nodesAfter);
        // Whichever way the sort ends, indices are renumbered to match the final positions.
        for (size_t i = 0; i < g->nodes.size(); ++i)
            EXPECT_EQ(g->nodes[i]->getIndex(), static_cast<int>(i));
    }
}

TEST(Graph, HasLinkEitherWay)
{
    auto g = makeGraph(3, {{0, 1}});
    // The lookup ignores direction: the single link 0->1 is found from either end.
    EXPECT_TRUE(g->hasLink(g->nodes[0], g->nodes[1]));
    EXPECT_TRUE(g->hasLink(g->nodes[1], g->nodes[0]));
    EXPECT_FALSE(g->hasLink(g->nodes[0], g->nodes[2]));
}

TEST(Graph, DeletingItLeavesNodesOutsideItAsTheyWere)
{
    // Hub, parallel links both ways and a loop inside the graph; links to an outside node from
    // either end, one of them doubled, and the outside node's own link to another.
    Node outside(Point3{}), other(Point3{});
    // This link joins two nodes outside the graph and must survive the graph's destruction.
    Link kept(&outside, &other);
    {
        auto g = makeGraph(4, {{0, 1}, {1, 0}, {0, 1}, {0, 2}, {0, 3}, {2, 2}});
        g->links.push_back(new Link(g->nodes[0], &outside));
        g->links.push_back(new Link(&outside, g->nodes[3]));
        g->links.push_back(new Link(g->nodes[3], &outside));
        // The outside node holds kept plus three graph links, but only three neighbours, because
        // the two links to d count once.
        EXPECT_EQ(outside.links.size(), 4u);
        EXPECT_EQ(outside.getNeighborCount(), 3);
    }
    // Destroying the graph removed every link it owned from the outside node, including the
    // doubled pair, and left the unrelated link alone.
    EXPECT_EQ(outside.links, std::vector<Link*>{&kept});
    EXPECT_EQ(outside.neighbors, std::vector<Node*>{&other});
    EXPECT_EQ(other.neighbors, std::vector<Node*>{&outside});
}

TEST(Graph, CollectPathsFindsEverySimplePath)
{
    // a square a-b-c-d-a with the diagonal b-d
    auto g = makeGraph(4, {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {1, 3}});
    std::vector<std::vector<int>> paths;
    g->collectPaths(g->nodes[0], g->nodes[2], paths);
    // Paths are lists of node positions found depth-first, following each node's neighbours in
    // link order: a reaches b before d, and b reaches c before d.
    EXPECT_EQ(paths, (std::vector<std::vector<int>>{{0, 1, 2}, {0, 1, 3, 2}, {0, 3, 2}, {0, 3, 1, 2}}));
    // The search must clear every visited flag it set, or a second search would skip nodes.
    for (const Node* n : g->nodes)
        EXPECT_FALSE(n->visited);

    paths.clear();
    // When start and end are the same node, the one path is that single node.
    g->collectPaths(g->nodes[1], g->nodes[1], paths);
    EXPECT_EQ(paths, std::vector<std::vector<int>>{{1}});
}

TEST(GraphFile, OneNodeText)
{
    Graph g;
    Node* n = new Node(Point3{1, 2, 3});
    n->setLabel("N");
    g.nodes.push_back(n);
    // Writing reindexes the nodes, so the node line starts with 0; coordinates use six decimals,
    // each followed by a space.
    ASSERT_TRUE(g.writeDataFile("one.txt"));
    EXPECT_EQ(readFile("one.txt"), "#Kova Relationship Data\n1 0\n0 N 1.000000 2.000000 3.000000 \n");
}

TEST(GraphFile, LinksAreWrittenByNodePosition)
{
    auto g = makeGraph(2, {{1, 0}});
    // 1e-7 prints as 0.000000 at six decimals.
    g->nodes[1]->setLoc(Point3{-0.5, 0.25, 1e-7});
    g->links[0]->setLabel("L");
    // Indices out of step with the lists are put right before writing.
    g->nodes[0]->setIndex(9);
    g->links[0]->setIndex(4);
    ASSERT_TRUE(g->writeDataFile("two.txt"));
    // The link line gives its index, its label, then the positions of its ends in link order, from
    // b (1) to a (0).
    EXPECT_EQ(readFile("two.txt"), "#Kova Relationship Data\n2 1\n"
                                   "0 a 0.000000 0.000000 0.000000 \n"
                                   "1 b -0.500000 0.250000 0.000000 \n"
                                   "0 L 2 1 0\n");
    EXPECT_EQ(g->nodes[0]->getIndex(), 0);
    EXPECT_EQ(g->links[0]->getIndex(), 0);
}

TEST(GraphFile, NumbersAreWrittenWithADecimalPointInAnyLocale)
{
    // The fixture switches to a decimal-comma locale for the test's lifetime; the probe shows that
    // plain printf formatting really changed.
    kova::test::CommaDecimalLocale comma;
    if (!comma.active())
        GTEST_SKIP() << "no locale with a decimal comma could be made";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5"); // the locale is really in force

    auto g = makeGraph(1, {});
    g->nodes[0]->setLoc(Point3{1.5, -2.25, 0});
    ASSERT_TRUE(g->writeDataFile("comma.txt"));
    // The writer still uses decimal points, and formatCLocale formats the same way regardless of
    // the active locale.
    EXPECT_EQ(readFile("comma.txt"), "#Kova Relationship Data\n1 0\n0 a 1.500000 -2.250000 0.000000 \n");
    EXPECT_EQ(formatCLocale("%.2f|%g", 0.5, 2.5e-8), "0.50|2.5e-08");
}

TEST(GraphFile, FailureIsReported)
{
    struct Case
    {
        const char* path;
        const char* why;
    };
    std::vector<Case> cases{{"no-such-folder/out.txt", "cannot be opened"}};
    // The device accepts the open and refuses the data, so only the checked close sees it.
    if (std::filesystem::exists("/dev/full"))
        cases.push_back({"/dev/full", "cannot be written"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The log is cleared before each write, so the checks see only that write's messages.
        log().clear();
        auto g = makeGraph(2, {{0, 1}});
        g->nodes[1]->setIndex(5);
        EXPECT_FALSE(g->writeDataFile(c.path));
        EXPECT_TRUE(log().contains("[ERROR!]")) << log().dump();
        EXPECT_TRUE(log().contains(c.path)) << log().dump();
        // The index was set to 5, and reindexing happens before the file is opened, so it is still
        // put right when writing fails.
        EXPECT_EQ(g->nodes[1]->getIndex(), 1); // reindexed all the same

        log().clear();
        EXPECT_FALSE(writeNodeSubgraph(g->nodes, c.path));
        EXPECT_TRUE(log().contains("[ERROR!]")) << log().dump();
    }
    // The writer must not create missing folders.
    EXPECT_FALSE(std::filesystem::exists("no-such-folder"));
}

TEST(GraphFile, SubgraphKeepsLiveNumbersAndOnlyInnerLinks)
{
    // a-b, b-c, c-d, d-a, and the loop c-c
    auto g = makeGraph(4, {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {2, 2}});
    // After makeGraph's reindex these labels are L0 to L4 in list order.
    for (Link* l : g->links)
        l->setLabel("L" + std::to_string(l->getIndex()));

    // c, b, c again: written once each, numbered by first appearance.
    ASSERT_TRUE(writeNodeSubgraph({g->nodes[2], g->nodes[1], g->nodes[2]}, "sub.txt"));
    // Duplicates are dropped and numbering follows first appearance: c 0, b 1. Only links with
    // both ends in the set are written: b-c (L1, from b 1 to c 0) and the loop on c (L4). a-b, c-d
    // and d-a each have one end outside the set.
    EXPECT_EQ(readFile("sub.txt"), "#Kova Relationship Data\n2 2\n"
                                   "0 c 2.000000 0.000000 0.000000 \n"
                                   "1 b 1.000000 0.000000 0.000000 \n"
                                   "0 L1 2 1 0\n"
                                   "1 L4 2 0 0\n");
    // The subgraph's own numbering is not written back into the nodes or links.
    for (size_t i = 0; i < g->nodes.size(); ++i)
        EXPECT_EQ(g->nodes[i]->getIndex(), static_cast<int>(i));
    for (size_t i = 0; i < g->links.size(); ++i)
        EXPECT_EQ(g->links[i]->getIndex(), static_cast<int>(i));

    // An empty node list still writes the header and a 0 0 count line.
    ASSERT_TRUE(writeNodeSubgraph({}, "none.txt"));
    EXPECT_EQ(readFile("none.txt"), "#Kova Relationship Data\n0 0\n");
}
