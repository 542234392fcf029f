#pragma once
// A plain directed graph of nodes and links: the data set orders its relationships along one
// (a node per relationship), and the edge-list reader builds one before it becomes a data
// set. Links are directed only for the topological sort; everything else treats them as
// undirected. The graph owns its nodes and links; all pointers between them are non-owning.

#include "elements/Element.h"
#include "elements/ValueTypes.h"

#include <string>
#include <vector>

class ERData;
class Link;
class Relationship;

class Node : public Element
{
public:
    // A random position in [-1, 1]^2 (two draws of kovaRand, x first), z = 0.
    Node();
    explicit Node(const Point3& loc);
    // Stands for r, placed where r is drawn (see getRelationshipLoc).
    explicit Node(Relationship* r);
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    // Empties both lists without touching the other side; the graph deletes links first.
    ~Node() override;

    // Mutual, no repeats; a node connected to itself is its own neighbour once.
    void connectNodes(Node* other);
    bool removeNeighbor(Node* other);
    int getNeighborCount() const { return static_cast<int>(neighbors.size()); }

    // This node's side only: the link keeps both ends in step.
    void addLink(Link* link);
    bool removeLink(Link* link);
    bool hasLink(const Link* link) const;
    // The first link with other at one of its ends; null when none.
    Link* getLinkTo(const Node* other) const;

    bool isInList(std::vector<Node*> list) const;

    Point3 getLoc() const { return location; }
    void setLoc(const Point3& p) { location = p; }
    // Where the node's relationship is drawn now: the observer of a monogon (its circle's
    // centre), else the centre. A node without a relationship answers its own location.
    Point3 getRelationshipLoc() const;

    std::vector<Node*> neighbors;
    std::vector<Link*> links;
    bool visited = false;
    Point3 location;
    double size = 0.01;
    Relationship* relationship = nullptr;
};

class Link : public Element
{
public:
    // From a to b; registers with both ends and makes them neighbours.
    Link(Node* a, Node* b);
    // The same when the caller knows whether a and b are neighbours already (neighbour lists
    // are mutual), which spares a search through them: a reader keeps the pairs it has met.
    Link(Node* a, Node* b, bool alreadyNeighbours);
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;
    // Takes itself out of both ends; they stay neighbours while another link joins them.
    ~Link() override;

    // Number of members, as the data file counts them.
    int elementKind() const { return 2; }
    bool joinsInOrder(const Node* a, const Node* b) const { return first == a && second == b; }
    bool joins(const Node* a, const Node* b) const
    {
        return (first == a || first == b) && (second == a || second == b);
    }

    Node* first = nullptr;
    Node* second = nullptr;
};

class Graph
{
public:
    Graph() = default;
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;
    // Deletes every link, then every node, in time linear in the size of the graph.
    ~Graph();

    // Every node's and link's index := its position in its list.
    void reindex();
    bool hasLink(const Node* a, const Node* b) const;

    // Kahn's order along the links (first to second), ties in node order, as positions in
    // the node list. On success the node list is put in that order and reindexed, and the
    // result is false. True means a cycle (a loop included): the node list is left as it
    // was and order holds the nodes output before the cycle blocked the sort.
    bool topologicalSort(std::vector<int>& order);

    // The graph as a three-dimensional data file: a "#Kova Relationship Data" line, the
    // counts, a line per node and a line per link. Reindexes first. Written through a
    // temporary file: false, with an error line naming the path and the reason, when it
    // cannot be written, and an existing file is then left as it was.
    bool writeDataFile(const std::string& path);

    // A new data set owned by the caller: entity i (at a random position) for node i, then
    // one relationship per link, a monogon for a link from a node to itself. Sets every
    // node's index to its position. Built with the file readers (io library). Null, after one
    // error line, when the data set would need more links than g_linkLimit (a name met
    // thousands of times) or memory runs out.
    ERData* toERData();

    // Every simple path from `from` to `to` over the neighbour relation, as lists of node
    // indices from `from` to `to`, appended to paths in depth-first order. Uses and clears
    // the nodes' visited marks.
    void collectPaths(Node* from, Node* to, std::vector<std::vector<int>>& paths);

    std::vector<Node*> nodes;
    std::vector<Link*> links;
};

// The given nodes and the links among them, written as Graph::writeDataFile writes a graph,
// numbered by their positions in the list and in the order the nodes hold them. Renumbers
// nothing: the nodes and links keep their own indices. False, with an error line, when the
// file cannot be opened or written.
bool writeNodeSubgraph(std::vector<Node*> nodes, const std::string& path);
