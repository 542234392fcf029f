#include "io/CSVGraph.h"

#include "elements/Entity.h"
#include "elements/LinkBudget.h"
#include "elements/Log.h"
#include "elements/Relationship.h"
#include "erdata/ERData.h"
#include "io/TextIO.h"

#include <QFile>
#include <memory>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Nodes by name and the pairs already joined, kept while the file is read, so that neither a
// name nor a pair is searched for in a list.
class GraphBuilder
{
public:
    explicit GraphBuilder(Graph& graph)
        : graph(graph)
    {
    }

    void addWord(std::string_view word)
    {
        splitFields(word, ',', fields);
        if (fields.size() < 2) {
            ++skipped;
            return;
        }
        const size_t a = node(fields[0]);
        const size_t b = node(fields[1]);
        const bool joined = !pairs.insert(std::minmax(a, b)).second;
        auto link = std::make_unique<Link>(graph.nodes[a], graph.nodes[b], joined);
        graph.links.push_back(link.get());
        link.release();
    }

    int skipped = 0;

private:
    struct PairHash
    {
        size_t operator()(const std::pair<size_t, size_t>& p) const
        {
            return std::hash<size_t>()(p.first * 0x9E3779B97F4A7C15ULL ^ p.second);
        }
    };

    // The position of the named node in the graph, made when the name is new.
    size_t node(std::string_view name)
    {
        auto [it, added] = byName.try_emplace(std::string(name), graph.nodes.size());
        if (added) {
            try {
                auto n = std::make_unique<Node>();
                n->setLabel(it->first);
                graph.nodes.push_back(n.get());
                n.release();
            } catch (...) {
                byName.erase(it);
                throw;
            }
        }
        return it->second;
    }

    Graph& graph;
    std::unordered_map<std::string, size_t> byName;
    std::unordered_set<std::pair<size_t, size_t>, PairHash> pairs;
    std::vector<std::string_view> fields;
};

// False, after one error line, when a line is too long: the edge list is then refused whole.
bool readWords(QFile& file, Graph& graph, const std::string& path)
{
    GraphBuilder builder(graph);
    LineReader reader(file);
    std::string_view line;
    // Words never span lines, so the file is taken a line at a time.
    while (reader.next(line)) {
        size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && isBlank(line[i]))
                ++i;
            const size_t start = i;
            while (i < line.size() && !isBlank(line[i]))
                ++i;
            if (i > start)
                builder.addWord(line.substr(start, i - start));
        }
    }
    if (reader.lineTooLong()) {
        printError("cannot read %s: %s", path.c_str(), reader.failure().c_str());
        return false;
    }
    if (reader.failed())
        printError("the edge list %s cannot be read to its end", path.c_str());
    if (builder.skipped > 0)
        printWarning("%d words of the edge list name no pair of entities and are skipped", builder.skipped);
    return true;
}

} // namespace

Graph* readCSVGraph(const std::string& path)
{
    try {
        auto graph = std::make_unique<Graph>();
        QFile file;
        std::string failure;
        if (const OpenResult opened = openRegularFile(file, path, failure); opened != OpenResult::Opened) {
            printError("%s", opened == OpenResult::NotRegular ? failure.c_str()
                                                             : ("cannot open the edge list " + path).c_str());
            return graph.release();
        }
        if (!readWords(file, *graph, path))
            graph = std::make_unique<Graph>();
        return graph.release();
    } catch (const std::bad_alloc&) {
        printError("not enough memory to read %s", path.c_str());
    }
    // Empty, as for a file that cannot be read; null only when not even that can be had.
    return new (std::nothrow) Graph();
}

ERData* Graph::toERData()
{
    try {
        for (size_t i = 0; i < nodes.size(); ++i)
            nodes[i]->setIndex(static_cast<int>(i));
        // A link to a node outside this graph has no entity to stand on and is passed over.
        auto positionOf = [&](const Node* n) -> int {
            const int i = n->getIndex();
            return i >= 0 && static_cast<size_t>(i) < nodes.size() && nodes[static_cast<size_t>(i)] == n ? i : -1;
        };
        MemberLists members;
        std::vector<const Link*> kept;
        for (const Link* link : links) {
            const int a = positionOf(link->first);
            const int b = positionOf(link->second);
            if (a < 0 || b < 0)
                continue;
            members.add(a);
            if (b != a)
                members.add(b);
            members.close();
            kept.push_back(link);
        }
        LinkEstimate estimate;
        estimate.addEntities(estimate.addMemberLists(members, nodes.size()));
        if (!estimate.withinLimit()) {
            const size_t at = estimate.largestPosition();
            printError("cannot make a data set of the edge list: %s",
                       estimate.refusal(estimate.largestIsEntity() ? nodes[at]->label : kept[at]->label).c_str());
            return nullptr;
        }

        auto data = std::make_unique<ERData>();
        data->entityList.reserve(nodes.size());
        data->relationshipList.reserve(kept.size());
        for (const Node* node : nodes) {
            auto* e = new Entity();
            data->appendEntity(e);
            e->setLabel(node->getLabel());
        }
        for (Relationship* r : buildRelationships(data->entityList, members))
            data->appendRelationship(r);
        for (size_t j = 0; j < kept.size(); ++j)
            data->relationshipList[j]->setLabel(kept[j]->getLabel());
        return data.release();
    } catch (const std::bad_alloc&) {
        printError("not enough memory to make a data set of the edge list");
    }
    return nullptr;
}
