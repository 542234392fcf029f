/*
 * Implements the node, link and graph types. Nodes keep mutual neighbour lists and the links that
 * touch them; a link registers itself with both ends when built and withdraws when destroyed, and
 * the graph owns and deletes both. reindex must run before node indices are read, so
 * topologicalSort and writeDataFile call it first. writeGraphText serves both the whole-graph
 * writer and the subgraph writer, which differ only in how a link end is numbered.
 */
#include "elements/Graph.h"

#include "elements/Log.h"
#include "elements/NumberFormat.h"
#include "elements/Random.h"
#include "elements/Relationship.h"
#include "elements/TextFile.h"
#include "elements/Topology.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <unordered_map>

namespace {

constexpr ColorRGBA kNodeColor{0.0, 0.0, 1.0, 1.0};
constexpr ColorRGBA kLinkColor{0.0, 0.0, 0.0, 1.0};

// Cardinality 1 is a monogon, drawn at its observer. This is shared by Node(Relationship*) and
// getRelationshipLoc so that the two agree.
Point3 drawnLocation(const Relationship* r)
{
    return r->getCardinality() == 1 ? r->getObserver() : r->getCenter();
}

// Whether some link of a's joins a and b, in either direction.
bool stillJoined(const Node* a, const Node* b)
{
    // Scanning only a's list is enough, because a live link is listed at a whenever a is one of
    // its ends.
    for (const Link* l : a->links)
        if ((l->first == a && l->second == b) || (l->first == b && l->second == a))
            return true;
    return false;
}

// The text of a graph file. nodeNumber gives the number a link end is written with.
bool writeGraphText(const std::string& path, const std::vector<Node*>& nodes, const std::vector<Link*>& links,
                    const std::function<int(const Node*)>& nodeNumber)
{
    SafeTextWriter writer(path);
    // When open fails, nothing is appended and commit below decides the result, so both failures
    // reach the same error line.
    if (writer.open()) {
        std::string& out = writer.text();
        out += "#Kova Relationship Data\n";
        // The counts line, e.g. "3 2" for three nodes and two links, followed by one line per node
        // (index, label, x y z) and one per link (index, label, kind, end numbers).
        out += formatCLocale("%d %d\n", static_cast<int>(nodes.size()), static_cast<int>(links.size()));
        for (size_t i = 0; i < nodes.size(); ++i) {
            const Node* n = nodes[i];
            out += formatCLocale("%d %s %f %f %f \n", static_cast<int>(i), n->label.c_str(), n->location.x,
                                 n->location.y, n->location.z);
            writer.flushIfLarge();
        }
        for (size_t i = 0; i < links.size(); ++i) {
            const Link* l = links[i];
            out += formatCLocale("%d %s %d %d %d\n", static_cast<int>(i), l->label.c_str(), l->elementKind(),
                                 nodeNumber(l->first), nodeNumber(l->second));
            writer.flushIfLarge();
        }
    }
    if (!writer.commit()) {
        printError("fail to write the data to %s: %s", path.c_str(), writer.errorString().c_str());
        return false;
    }
    return true;
}

} // namespace

// --- Node ---

Node::Node()
{
    location.x = kovaRandUnitCoordinate();
    location.y = kovaRandUnitCoordinate();
    color = kNodeColor;
}

Node::Node(const Point3& loc)
    : location(loc)
{
    color = kNodeColor;
}

Node::Node(Relationship* r)
    : relationship(r)
{
    // A null relationship leaves location at its default.
    if (r)
        location = drawnLocation(r);
    color = kNodeColor;
}

Node::~Node() = default;

void Node::connectNodes(Node* other)
{
    // The second check matters for a self-connection: with other == this, the push above already
    // put this into other's list, so it is not added twice.
    if (containsPointer(other, neighbors))
        return;
    neighbors.push_back(other);
    if (!containsPointer(this, other->neighbors))
        other->neighbors.push_back(this);
}

bool Node::removeNeighbor(Node* other)
{
    // The other side is erased only when this side held the entry. For a self-neighbour the first
    // erase removes the single entry and the second finds nothing.
    if (!eraseFirst(neighbors, other))
        return false;
    eraseFirst(other->neighbors, this);
    return true;
}

void Node::addLink(Link* link)
{
    if (!containsPointer(link, links))
        links.push_back(link);
}

bool Node::removeLink(Link* link)
{
    return eraseFirst(links, link);
}

bool Node::hasLink(const Link* link) const
{
    return containsPointer(link, links);
}

Link* Node::getLinkTo(const Node* other) const
{
    for (Link* l : links)
        if (l->first == other || l->second == other)
            return l;
    return nullptr;
}

bool Node::isInList(std::vector<Node*> list) const
{
    return containsPointer(this, list);
}

Point3 Node::getRelationshipLoc() const
{
    return relationship ? drawnLocation(relationship) : location;
}

// --- Link ---

Link::Link(Node* a, Node* b)
    : Link(a, b, containsPointer(b, a->neighbors))
{
}

Link::Link(Node* a, Node* b, bool alreadyNeighbours)
    : first(a)
    , second(b)
{
    // Room first: running out of memory must leave no node naming a link never made.
    for (Node* n : {a, b}) {
        // Reserving for both ends before any push means a failed allocation throws before either
        // list changes.
        reserveFor(n->links, 1);
        reserveFor(n->neighbors, 1);
    }
    // A new link is in no list yet; a link from a node to itself is listed once.
    a->links.push_back(this);
    if (b != a)
        b->links.push_back(this);
    // Passing false for a pair that is already neighbours would list each in the other twice.
    if (!alreadyNeighbours) {
        a->neighbors.push_back(b);
        if (b != a)
            b->neighbors.push_back(a);
    }
    color = kLinkColor;
}

Link::~Link()
{
    // For a loop, first == second and the link is listed once, so the second removeLink finds
    // nothing.
    first->removeLink(this);
    second->removeLink(this);
    // A parallel link still makes the two ends neighbours.
    if (!stillJoined(first, second)) {
        first->removeNeighbor(second);
        second->removeNeighbor(first);
    }
}

// True when each end of l1 is an end of l2, whatever the direction.
bool sameLinkEnds(const Link* l1, const Link* l2)
{
    return (l1->first == l2->first || l1->first == l2->second) && (l1->second == l2->first || l1->second == l2->second);
}

// --- Graph ---

Graph::~Graph()
{
    // The nodes go too, so their lists are dropped whole first: links taking themselves out
    // one by one would cost the square of a node's degree. A link to a node outside the graph
    // still takes itself out of that node.
    for (Node* n : nodes) {
        std::vector<Link*>().swap(n->links);
        std::vector<Node*>().swap(n->neighbors);
    }
    // Links must go before nodes, because ~Link reads first and second.
    for (Link* l : links)
        delete l;
    for (Node* n : nodes)
        delete n;
    links.clear();
    nodes.clear();
}

void Graph::reindex()
{
    for (size_t i = 0; i < nodes.size(); ++i)
        nodes[i]->setIndex(static_cast<int>(i));
    for (size_t i = 0; i < links.size(); ++i)
        links[i]->setIndex(static_cast<int>(i));
}

bool Graph::hasLink(const Node* a, const Node* b) const
{
    for (const Link* l : links)
        if (l->joins(a, b))
            return true;
    return false;
}

bool Graph::topologicalSort(std::vector<int>& order)
{
    order.clear();
    reindex();
    const size_t n = nodes.size();
    // Returns -1 unless the node sits at its own index in this graph's list, which marks a link
    // end that belongs to another graph.
    auto position = [&](const Node* node) {
        int i = node->getIndex();
        return i >= 0 && static_cast<size_t>(i) < n && nodes[i] == node ? i : -1;
    };
    std::vector<std::vector<int>> adjacency(n);
    std::vector<int> inDegree(n, 0);
    // Parallel links add repeated adjacency entries and in-degree counts, and each is decremented
    // once, so they stay consistent.
    for (const Link* l : links) {
        int from = position(l->first);
        int to = position(l->second);
        // A link to a node outside this graph cannot order it.
        if (from < 0 || to < 0)
            continue;
        adjacency[from].push_back(to);
        ++inDegree[to];
    }
    // Sources enter in node order and the queue is FIFO, which keeps ties in node order. E.g.
    // three nodes with one link 2→0: in-degrees 1, 0, 0, so the queue starts 1, 2 and the order is
    // 1, 2, 0.
    std::deque<int> queue;
    for (size_t v = 0; v < n; ++v)
        if (inDegree[v] == 0)
            queue.push_back(static_cast<int>(v));
    while (!queue.empty()) {
        int v = queue.front();
        queue.pop_front();
        order.push_back(v);
        for (int w : adjacency[v])
            if (--inDegree[w] == 0)
                queue.push_back(w);
    }
    // A node on a cycle, including one with a loop, never reaches in-degree 0 and so is never
    // output.
    if (order.size() != n)
        return true;
    std::vector<Node*> sorted;
    sorted.reserve(n);
    for (int i : order)
        sorted.push_back(nodes[i]);
    // order holds old positions; sorted maps them to nodes before reindex renumbers them.
    nodes = std::move(sorted);
    reindex();
    return false;
}

bool Graph::writeDataFile(const std::string& path)
{
    reindex();
    return writeGraphText(path, nodes, links, [](const Node* n) { return n->getIndex(); });
}

void Graph::collectPaths(Node* from, Node* to, std::vector<std::vector<int>>& paths)
{
    std::vector<int> path;
    // Marks are set on entry and cleared on return, so a node can reappear on later paths but
    // never twice on one. Reaching `to` records the path without walking past it; from == to
    // yields the single path [from].
    std::function<void(Node*)> walk = [&](Node* node) {
        node->visited = true;
        path.push_back(node->getIndex());
        if (node == to) {
            paths.push_back(path);
        } else {
            for (Node* next : node->neighbors)
                if (!next->visited)
                    walk(next);
        }
        path.pop_back();
        node->visited = false;
    };
    walk(from);
}

bool writeNodeSubgraph(std::vector<Node*> nodes, const std::string& path)
{
    std::vector<Node*> listed;
    std::unordered_map<const Node*, int> number;
    // A node listed twice keeps the number of its first appearance.
    for (Node* n : nodes)
        if (number.emplace(n, static_cast<int>(listed.size())).second)
            listed.push_back(n);
    std::vector<Link*> links;
    // A link between two listed nodes is met from both ends; the containsPointer check keeps it
    // once. number.at below cannot throw, because both ends were checked.
    for (Node* n : listed)
        for (Link* l : n->links)
            if (number.count(l->first) && number.count(l->second) && !containsPointer(l, links))
                links.push_back(l);
    return writeGraphText(path, listed, links, [&](const Node* n) { return number.at(n); });
}
