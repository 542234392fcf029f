#include "io/CSVGraph.h"

#include "elements/Entity.h"
#include "elements/Log.h"
#include "elements/Relationship.h"
#include "erdata/ERData.h"
#include "io/TextIO.h"

#include <QFile>
#include <memory>
#include <new>
#include <unordered_map>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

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
        Node* a = node(fields[0]);
        Node* b = node(fields[1]);
        auto link = std::make_unique<Link>(a, b);
        graph.links.push_back(link.get());
        link.release();
    }

    int skipped = 0;

private:
    Node* node(std::string_view name)
    {
        auto [it, added] = byName.try_emplace(std::string(name), nullptr);
        if (added) {
            auto n = std::make_unique<Node>();
            n->setLabel(it->first);
            graph.nodes.push_back(n.get());
            it->second = n.release();
        }
        return it->second;
    }

    Graph& graph;
    std::unordered_map<std::string, Node*> byName;
    std::vector<std::string_view> fields;
};

void readWords(QFile& file, Graph& graph, const std::string& path)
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
    if (reader.failed())
        printError("the edge list %s cannot be read to its end", path.c_str());
    if (builder.skipped > 0)
        printWarning("%d words of the edge list name no pair of entities and are skipped", builder.skipped);
}

} // namespace

Graph* readCSVGraph(const std::string& path)
{
    auto graph = std::make_unique<Graph>();
    QFile file(QString::fromUtf8(path.data(), static_cast<int>(path.size())));
    if (!file.open(QIODevice::ReadOnly)) {
        printError("cannot open the edge list %s", path.c_str());
        return graph.release();
    }
    try {
        readWords(file, *graph, path);
    } catch (const std::bad_alloc&) {
        printError("not enough memory to read %s", path.c_str());
        graph = std::make_unique<Graph>();
    }
    return graph.release();
}

ERData* Graph::toERData()
{
    auto data = std::make_unique<ERData>();
    data->entityList.reserve(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        nodes[i]->setIndex(static_cast<int>(i));
        auto* e = new Entity();
        data->appendEntity(e);
        e->setLabel(nodes[i]->getLabel());
    }
    // A link to a node outside this graph has no entity to stand on and is passed over.
    auto entityOf = [&](const Node* n) -> Entity* {
        const int i = n->getIndex();
        return i >= 0 && static_cast<size_t>(i) < nodes.size() && nodes[static_cast<size_t>(i)] == n
                   ? data->entityList[static_cast<size_t>(i)]
                   : nullptr;
    };
    for (const Link* link : links) {
        Entity* a = entityOf(link->first);
        Entity* b = entityOf(link->second);
        if (!a || !b)
            continue;
        std::vector<Entity*> members{a};
        if (b != a)
            members.push_back(b);
        auto* r = new Relationship(members);
        data->appendRelationship(r);
        r->setLabel(link->getLabel());
    }
    return data.release();
}
