/*
 * Tests the edge-list import: readCSVGraph reads edges.csv into a Graph, and toERData turns it
 * into entities and relationships. Words split at whitespace, and each word names a pair by its
 * first two comma fields. Each new name becomes an entity in order of first appearance, and each
 * accepted word becomes a relationship labelled "NULL". Some malformed words are skipped with a
 * warning. A missing file still yields a graph, empty, together with an error line.
 */
#include "TestSupport.h"

#include "elements/Entity.h"
#include "elements/Relationship.h"
#include "erdata/ERData.h"
#include "io/CSVGraph.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sstream>

using kova::test::log;
using kova::test::writeFile;

namespace {

// Owns both the graph and the data made from it, so both are freed when a case ends.
struct Imported
{
    std::unique_ptr<Graph> graph;
    std::unique_ptr<ERData> data;
};

// Every call rewrites the same file, so each case replaces the last one's input; the graph is
// dereferenced, so readCSVGraph must return one.
Imported import(const std::string& text)
{
    writeFile("edges.csv", text);
    Imported result;
    result.graph.reset(readCSVGraph("edges.csv"));
    result.data.reset(result.graph->toERData());
    return result;
}

std::vector<std::string> entityLabels(const ERData& data)
{
    std::vector<std::string> labels;
    for (const Entity* e : data.entityList)
        labels.push_back(e->label);
    return labels;
}

// Each relationship as its entities' labels joined by '-'.
std::vector<std::string> relationshipMembers(const ERData& data)
{
    std::vector<std::string> list;
    for (const Relationship* r : data.relationshipList) {
        std::string text;
        // A one-member relationship prints as its single label, as in the x,x case.
        for (size_t k = 0; k < r->entityList().size(); ++k)
            text += (k == 0 ? "" : "-") + r->entityList()[k]->label;
        list.push_back(text);
    }
    return list;
}

} // namespace

TEST(EdgeList, WordsBecomeEntitiesAndRelationships)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> entities;
        std::vector<std::string> relationships;
        bool skippedWords;
    };
    // Entities are listed in order of first appearance and relationships in file order. A repeated
    // pair gives a second relationship, and a third field is ignored. In "lone a, A,a" the words
    // "lone" and "a," are skipped with a warning, leaving only A,a.
    const std::vector<Case> cases = {
        {"a,b\nb,c\na,b\n", {"a", "b", "c"}, {"a-b", "b-c", "a-b"}, false},
        {"a,b b,c\ta,b", {"a", "b", "c"}, {"a-b", "b-c", "a-b"}, false},
        {"x,x", {"x"}, {"x"}, false},
        {"p,q,r", {"p", "q"}, {"p-q"}, false},
        {"a, b", {}, {}, true},
        {"lone a, A,a", {"A", "a"}, {"A-a"}, true},
        // An empty field is still a name.
        {",b", {"", "b"}, {"-b"}, false},
        {"\r\n  \n", {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        log().clear();
        Imported in = import(c.text);
        EXPECT_EQ(entityLabels(*in.data), c.entities);
        EXPECT_EQ(relationshipMembers(*in.data), c.relationships);
        for (const Relationship* r : in.data->relationshipList)
            EXPECT_EQ(r->label, "NULL");
        in.data->checkIndices();
        EXPECT_EQ(log().contains("[Warning!]"), c.skippedWords) << log().dump();
    }
}

TEST(EdgeList, GraphAndDataSetDetails)
{
    Imported in = import("b,a a,c");
    ASSERT_EQ(in.graph->nodes.size(), 3u);
    ASSERT_EQ(in.graph->links.size(), 2u);
    EXPECT_EQ(in.graph->links[0]->label, "NULL");
    for (size_t i = 0; i < in.graph->nodes.size(); ++i)
        EXPECT_EQ(in.graph->nodes[i]->getIndex(), static_cast<int>(i));
    for (const Entity* e : in.data->entityList) {
        // Imported entities are placed within -1..1 in x and lie flat at z = 0.
        EXPECT_GE(e->x, -1.0);
        EXPECT_LE(e->x, 1.0);
        EXPECT_EQ(e->z, 0.0);
    }

    log().clear();
    std::unique_ptr<Graph> missing(readCSVGraph("missing.csv"));
    EXPECT_TRUE(missing->nodes.empty());
    EXPECT_TRUE(log().contains("[ERROR!]cannot open the edge list missing.csv")) << log().dump();
    std::unique_ptr<ERData> empty(missing->toERData());
    EXPECT_EQ(empty->entityCount(), 0);
}

TEST(EdgeList, GraphListsAreThoseOfLinkingOneByOne)
{
    // Repeated pairs both ways, a loop, a hub and a chain: the reader, which knows the pairs it
    // has met, gives every node the links and neighbours that linking word by word gives.
    const std::string text = "a,b b,a a,b c,c hub,a hub,b hub,c hub,d d,e e,f f,d c,hub";
    Imported in = import(text);
    Graph expected;
    std::map<std::string, Node*> byName;
    // Creates a node the first time a name appears and returns the same node afterwards, so nodes
    // come in order of first appearance, as the reader is expected to give them.
    auto node = [&](const std::string& name) {
        Node*& n = byName[name];
        if (!n) {
            expected.nodes.push_back(n = new Node());
            n->setLabel(name);
        }
        return n;
    };
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        const size_t comma = word.find(',');
        Node* a = node(word.substr(0, comma));
        Node* b = node(word.substr(comma + 1));
        expected.links.push_back(new Link(a, b));
    }
    // Both graphs are reindexed before the comparison, because it prints link indices, which must
    // be counted the same way in both.
    in.graph->reindex();
    expected.reindex();
    // Prints every node on its own line: its label, its link indices each prefixed with l, then
    // its neighbours' labels.
    auto lists = [](const Graph& g) {
        std::string text;
        for (const Node* n : g.nodes) {
            text += n->label + ":";
            for (const Link* l : n->links)
                text += " l" + std::to_string(l->getIndex());
            for (const Node* m : n->neighbors)
                text += " " + m->label;
            text += "\n";
        }
        return text;
    };
    EXPECT_EQ(lists(*in.graph), lists(expected));
}
