/*
 * Writes an entity–relationship data set in several export formats (GraphML, a relationship list,
 * JSON, Tulip TLP, a plain data file, integer and real matrices) and builds a clique graph from it
 * in memory. Each writer first checks its input, then hands writeThrough a lambda that appends
 * text to writer.text() and calls flushIfLarge after each record; writeThrough's result is the
 * writer's result. Real numbers for JSON and TLP go through appendReal, which counts non-finite
 * values in the file-wide g_nonFinite. reportNonFinite prints that count and resets it, so it must
 * run after each such write.
 */
#include "io/ExportWriters.h"

#include "elements/Entity.h"
#include "elements/Graph.h"
#include "elements/Log.h"
#include "elements/Relationship.h"
#include "erdata/ERData.h"
#include "io/TextIO.h"
#include "io/WriteSupport.h"

#include <QDate>
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <unordered_map>
#include <unordered_set>

namespace {

bool hasData(const ERData* data)
{
    // A null pointer and an empty entity list get the same error, so none of the writers that
    // start with this check produce a file for a data set that has relationships but no entities.
    if (!data || data->entityList.empty()) {
        printError("no data to write");
        return false;
    }
    return true;
}

// Numbers that are not finite have no form in these formats; they are written as 0 and
// counted, to be reported once per file.
int g_nonFinite = 0;

double finiteOrZero(double v)
{
    if (std::isfinite(v))
        return v;
    // This counter is shared by every writer that uses appendReal, and only reportNonFinite resets
    // it. A writer that uses appendReal without then calling reportNonFinite would carry its count
    // into the next report.
    ++g_nonFinite;
    return 0.0;
}

void reportNonFinite(const std::string& path)
{
    if (g_nonFinite > 0)
        printWarning("%d numbers written to %s were not finite and are written as 0", g_nonFinite, path.c_str());
    // The reset runs whether or not anything was reported, so each file's count starts from zero.
    g_nonFinite = 0;
}

void appendReal(std::string& out, double v, int decimals = 6)
{
    // Six decimals is the default, and it is what the JSON and TLP writers use.
    appendFixed(out, finiteOrZero(v), decimals);
}

// ---------------------------------------------------------------------------------------------
// GraphML

// XML 1.0 cannot carry these control characters, not even as references.
bool isForbiddenInXml(unsigned char c)
{
    // For example, 0x01 and 0x1F are refused, while tab (0x09), line feed and carriage return are
    // allowed.
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

void appendXmlEscaped(std::string& out, const std::string& text)
{
    // Other control characters are copied through unchanged here. Node ids reach this function
    // only after uniqueNodeIds has turned them into '?'.
    for (char ch : text) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        // Attribute values would turn these into blanks.
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default: out += ch;
        }
    }
}

// Node ids: the labels, with characters XML cannot hold replaced by '?', and every repeat of
// an earlier id given the first suffix "_<n>" that no entity's label takes.
std::vector<std::string> uniqueNodeIds(const std::vector<Entity*>& entities, const std::string& path)
{
    std::vector<std::string> ids;
    ids.reserve(entities.size());
    // This counts labels, not characters: a label holding three control characters adds one.
    int replaced = 0;
    for (const Entity* e : entities) {
        std::string id = e->label;
        bool changed = false;
        for (char& c : id)
            if (isForbiddenInXml(static_cast<unsigned char>(c))) {
                c = '?';
                changed = true;
            }
        replaced += changed ? 1 : 0;
        ids.push_back(std::move(id));
    }
    // The set holds every id after the '?' replacement. A suffixed name that another entity
    // already uses as its plain label is therefore never picked, even when that entity comes later
    // in the list. For example, the labels "a", "a", "a_2" become "a", "a_3", "a_2".
    const std::unordered_set<std::string> labels(ids.begin(), ids.end());
    std::unordered_set<std::string> used;
    std::unordered_map<std::string, int> nextSuffix;
    int renamed = 0;
    for (std::string& id : ids) {
        if (used.insert(id).second)
            continue;
        // The counter starts at 2 the first time an id repeats, and later repeats go on from where
        // the last search stopped. For example, "a", "a", "a" becomes "a", "a_2", "a_3" without
        // trying "a_2" twice.
        int& n = nextSuffix.try_emplace(id, 2).first->second;
        std::string candidate;
        do
            candidate = id + "_" + std::to_string(n++);
        while (labels.count(candidate) > 0 || !used.insert(candidate).second);
        id = std::move(candidate);
        ++renamed;
    }
    if (replaced > 0)
        printWarning("%d labels written to %s held control characters; they are written as '?'", replaced,
                     path.c_str());
    if (renamed > 0)
        printWarning("%d entities share a label with an earlier entity; in %s their node ids carry a suffix",
                     renamed, path.c_str());
    return ids;
}

// ---------------------------------------------------------------------------------------------
// JSON

void appendJsonEscaped(std::string& out, const std::string& text)
{
    static const char* const hex = "0123456789abcdef";
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (ch) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            } else {
                out += ch;
            }
        }
    }
}

void jsonKey(std::string& out, const std::string& key)
{
    out += '"';
    appendJsonEscaped(out, key);
    out += "\":";
}

void jsonLineEnd(std::string& out, bool comma)
{
    // Callers pass false for the last member of an object or array, so no comma comes before a
    // closing bracket.
    if (comma)
        out += ',';
    out += '\n';
}

// ---------------------------------------------------------------------------------------------
// Plain data file

const std::vector<Relationship*>& relatedOf(const Entity* e)
{
    // These two overloads let writePlain walk from entities to their relationships, or from
    // relationships to their members, with one template.
    return e->relationships;
}

const std::vector<Entity*>& relatedOf(const Relationship* r)
{
    return r->entityList();
}

template <typename First, typename Second>
bool writePlain(const std::vector<First*>& first, const std::vector<Second*>& second, const std::string& path)
{
    // Layout: a title line, then the counts (second list first), then one line per element of
    // second with its position, label and three zeros. After that comes one line per element of
    // first whose related elements memberPositions accepts, giving its label, a member count and
    // the members' positions. Rejected elements are skipped, and the running number `written`
    // leaves no gap for them.
    return writeThrough(path, [&](SafeTextWriter& writer) {
        std::string& out = writer.text();
        out += "Kova Relationship Data\n";
        appendInt(out, static_cast<long long>(second.size()));
        out += ' ';
        appendInt(out, static_cast<long long>(first.size()));
        out += '\n';
        for (size_t i = 0; i < second.size(); ++i) {
            appendInt(out, static_cast<long long>(i));
            out += ' ';
            out += second[i]->label;
            out += " 0.000000 0.000000 0.000000 \n";
            writer.flushIfLarge();
        }
        // Members are written as positions in the second list printed above, not as their getIndex
        // values.
        const std::unordered_map<const Second*, int> position = positionsOf(second);
        std::vector<int> members;
        int written = 0;
        for (const First* element : first) {
            if (!memberPositions(relatedOf(element), position, members))
                continue;
            appendInt(out, written++);
            out += ' ';
            out += element->label;
            out += ' ';
            appendInt(out, static_cast<long long>(members.size()));
            for (int m : members) {
                out += ' ';
                appendInt(out, m);
            }
            out += '\n';
            writer.flushIfLarge();
        }
    });
}

template <typename T>
bool matrixFits(const std::vector<std::vector<T>>& matrix, int rows, int columns)
{
    // A matrix fits if it has at least `rows` rows and each of those rows has at least `columns`
    // entries; extra rows or columns are ignored. For example, a 3x2 matrix with rows=3, columns=3
    // is refused before any file is opened.
    bool fits = rows >= 0 && columns >= 0 && static_cast<size_t>(rows) <= matrix.size();
    for (int i = 0; fits && i < rows; ++i)
        fits = static_cast<size_t>(columns) <= matrix[static_cast<size_t>(i)].size();
    if (!fits)
        printError("the matrix does not hold %d x %d entries", rows, columns);
    return fits;
}

} // namespace

// ---------------------------------------------------------------------------------------------

bool writeGraphML(const std::string& path, ERData* data)
{
    if (!hasData(data))
        return false;
    return writeThrough(path, [&](SafeTextWriter& writer) {
        const std::vector<Entity*>& entities = data->entityList;
        // The ids are built inside the lambda, so their warnings name the target path and are
        // printed once per write.
        const std::vector<std::string> ids = uniqueNodeIds(entities, path);
        std::unordered_map<const Entity*, size_t> idOf;
        idOf.reserve(entities.size());
        for (size_t i = 0; i < entities.size(); ++i)
            idOf.emplace(entities[i], i);

        std::string& out = writer.text();
        out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        out += "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n";
        out += "<key id=\"clusterID\" for=\"node\" attr.name=\"clusterID\" attr.type=\"int\"/>\n";
        out += "<key id=\"color\" for=\"node\" attr.name=\"color\" attr.type=\"string\"/>\n";
        out += "<graph id=\"G\" edgedefault=\"undirected\">\n";
        for (size_t i = 0; i < entities.size(); ++i) {
            const Entity* e = entities[i];
            // A node keeps cluster -1 and its own colour unless it belongs to a relationship with
            // more than two members. The first such relationship in e->relationships then supplies
            // both the cluster index and the colour.
            int cluster = -1;
            ColorRGBA color = e->getColor();
            for (const Relationship* r : e->relationships)
                if (r->getCardinality() > 2) {
                    cluster = r->getIndex();
                    color = r->getColor();
                    break;
                }
            out += "<node id=\"";
            appendXmlEscaped(out, ids[i]);
            out += "\">\n<data key=\"clusterID\">";
            appendInt(out, cluster);
            out += "</data>\n<data key=\"color\">";
            appendInt(out, colorByte(color.r));
            out += ' ';
            appendInt(out, colorByte(color.g));
            out += ' ';
            appendInt(out, colorByte(color.b));
            out += "</data>\n</node>\n";
            writer.flushIfLarge();
        }
        int outside = 0;
        for (const Relationship* r : data->relationshipList) {
            // Only two-member relationships become edges; larger ones show up only as the
            // clusterID of their nodes. An edge whose endpoint is not in the entity list is
            // skipped, and all such cases share one error message.
            if (r->getCardinality() != 2)
                continue;
            auto source = idOf.find(r->getEntity(0));
            auto target = idOf.find(r->getEntity(1));
            if (source == idOf.end() || target == idOf.end()) {
                ++outside;
                continue;
            }
            out += "<edge source=\"";
            appendXmlEscaped(out, ids[source->second]);
            out += "\" target=\"";
            appendXmlEscaped(out, ids[target->second]);
            out += "\"/>\n";
            writer.flushIfLarge();
        }
        if (outside > 0)
            printError("incorrect relationship");
        // The closing tag is written without a trailing newline.
        out += "</graph>\n</graphml>";
    });
}

bool writeRelationshipList(const std::string& path, ERData* data)
{
    if (!hasData(data))
        return false;
    return writeThrough(path, [&](SafeTextWriter& writer) {
        std::string& out = writer.text();
        for (const Relationship* r : data->relationshipList) {
            const std::vector<Entity*>& members = r->entityList();
            // Members are written by getIndex, not by list position. A relationship with no
            // members produces an empty line.
            for (size_t k = 0; k < members.size(); ++k) {
                if (k > 0)
                    out += ',';
                appendInt(out, members[k]->getIndex());
            }
            out += '\n';
            writer.flushIfLarge();
        }
    });
}

void writeJSONInt(std::string& out, const std::string& key, long long value, bool comma)
{
    jsonKey(out, key);
    appendInt(out, value);
    jsonLineEnd(out, comma);
}

void writeJSONDouble(std::string& out, const std::string& key, double value, bool comma)
{
    jsonKey(out, key);
    appendReal(out, value);
    jsonLineEnd(out, comma);
}

void writeJSONString(std::string& out, const std::string& key, const std::string& text, bool comma)
{
    jsonKey(out, key);
    out += '"';
    appendJsonEscaped(out, text);
    out += '"';
    jsonLineEnd(out, comma);
}

void writeJSONIntArray(std::string& out, const std::string& key, const std::vector<int>& values, bool comma)
{
    jsonKey(out, key);
    out += '[';
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            out += ',';
        appendInt(out, values[i]);
    }
    out += ']';
    jsonLineEnd(out, comma);
}

bool writeJSON(const std::string& path, ERData* data)
{
    if (!hasData(data))
        return false;
    // The result is kept so that reportNonFinite can run first, whatever the outcome of the write.
    const bool written = writeThrough(path, [&](SafeTextWriter& writer) {
        const std::vector<Entity*>& entities = data->entityList;
        std::string& out = writer.text();
        out += "{\n";
        writeJSONInt(out, "EnNum", static_cast<long long>(entities.size()), true);
        writeJSONInt(out, "ReNum", static_cast<long long>(data->relationshipList.size()), true);
        out += "\"enlist\": [\n";
        for (size_t i = 0; i < entities.size(); ++i) {
            const Entity* e = entities[i];
            const ColorRGBA c = e->getColor();
            out += "{\n";
            writeJSONDouble(out, "x", e->x, true);
            writeJSONDouble(out, "y", e->y, true);
            writeJSONInt(out, "index", e->getIndex(), true);
            writeJSONString(out, "lable", e->label, true);
            writeJSONDouble(out, "R", c.r, true);
            writeJSONDouble(out, "G", c.g, true);
            writeJSONDouble(out, "B", c.b, false);
            out += '}';
            jsonLineEnd(out, i + 1 < entities.size());
            writer.flushIfLarge();
        }
        out += "],\n";
        out += "\"relist\": [\n";

        // Left-out relationships are known first, so that no comma is left dangling.
        const std::unordered_map<const Entity*, int> position = positionsOf(entities);
        // Each kept relationship stores its own copy of the positions, because `members` is reused
        // for the next relationship.
        std::vector<std::pair<Relationship*, std::vector<int>>> kept;
        std::vector<int> members;
        int leftOut = 0;
        for (Relationship* r : data->relationshipList) {
            if (memberPositions(r->entityList(), position, members))
                kept.emplace_back(r, members);
            else
                ++leftOut;
        }
        // One error line is printed for each relationship that is left out.
        for (int k = 0; k < leftOut; ++k)
            printError("incorrect relationship");

        for (size_t i = 0; i < kept.size(); ++i) {
            Relationship* r = kept[i].first;
            const Point3 observer = r->getObserver();
            const ColorRGBA c = r->getColor();
            out += "{\n";
            writeJSONDouble(out, "cx", observer.x, true);
            writeJSONDouble(out, "cy", observer.y, true);
            writeJSONInt(out, "index", r->getIndex(), true);
            writeJSONString(out, "lable", r->label, true);
            writeJSONIntArray(out, "vlist", kept[i].second, true);
            writeJSONDouble(out, "R", c.r, true);
            writeJSONDouble(out, "G", c.g, true);
            writeJSONDouble(out, "B", c.b, true);
            writeJSONDouble(out, "A", c.a, true);
            // Only a relationship with exactly one member takes its monogon rotation; all others
            // write 0.
            writeJSONDouble(out, "monogonRot", r->getCardinality() == 1 ? r->getMonogonRotation() : 0.0, true);
            // Each scaffold is written as an array of {x, y} objects; z is not written.
            out += "\"scaffolds\": [\n";
            const std::vector<Scaffold>& scaffolds = r->getScaffolds();
            for (size_t s = 0; s < scaffolds.size(); ++s) {
                out += "[\n";
                const std::vector<Point3>& points = scaffolds[s].points;
                for (size_t p = 0; p < points.size(); ++p) {
                    out += "{\n";
                    writeJSONDouble(out, "x", points[p].x, true);
                    writeJSONDouble(out, "y", points[p].y, false);
                    out += '}';
                    jsonLineEnd(out, p + 1 < points.size());
                }
                out += ']';
                jsonLineEnd(out, s + 1 < scaffolds.size());
                writer.flushIfLarge();
            }
            out += "]\n";
            out += '}';
            jsonLineEnd(out, i + 1 < kept.size());
        }
        out += "]\n}";
    });
    reportNonFinite(path);
    return written;
}

bool writeTLP(const std::string& path, ERData* data)
{
    if (!hasData(data))
        return false;
    const bool written = writeThrough(path, [&](SafeTextWriter& writer) {
        const std::vector<Entity*>& entities = data->entityList;
        // The bounds start at plus and minus infinity. hasData has already refused an empty list,
        // so at least one entity replaces them.
        double minX = std::numeric_limits<double>::infinity();
        double minY = minX;
        double maxX = -minX;
        double maxY = -minX;
        for (const Entity* e : entities) {
            minX = std::min(minX, e->x);
            maxX = std::max(maxX, e->x);
            minY = std::min(minY, e->y);
            maxY = std::max(maxY, e->y);
        }
        // Positions are scaled by 100 about the centre of the bounding box. For example, with minX
        // 0 and maxX 2, cx is 1, and an entity at x=2 is written at 1 + 100·1 = 101. z is scaled
        // about 0 instead.
        const double cx = (minX + maxX) / 2.0;
        const double cy = (minY + maxY) / 2.0;

        std::string& out = writer.text();
        out += "(tlp \"2.2\"\n";
        out += "(date \"" + QDate::currentDate().toString(QStringLiteral("MM-dd-yyyy")).toStdString() + "\")\n";
        out += "(comments \"This file is generated by Lumetra.\")\n";
        out += "(nb_nodes ";
        appendInt(out, static_cast<long long>(entities.size()));
        out += ")\n;(nodes <node_id> <node_id> ...)\n(nodes";
        for (const Entity* e : entities) {
            out += ' ';
            appendInt(out, e->getIndex());
        }
        // The edge count is 0 because relationships become clusters here, not edges.
        out += ")\n(nb_edges 0)\n;(edge <edge_id> <source_id> <target_id>)\n";
        // Cluster ids are shifted past the node ids. With 5 entities, the relationship with index
        // 3 gets cluster id 8 and the name "3".
        const long long entityCount = static_cast<long long>(entities.size());
        for (const Relationship* r : data->relationshipList) {
            out += "(cluster ";
            appendInt(out, entityCount + r->getIndex());
            out += " \"";
            appendInt(out, r->getIndex());
            out += "\"\n(nodes";
            for (const Entity* e : r->entityList()) {
                out += ' ';
                appendInt(out, e->getIndex());
            }
            out += ")\n)\n";
            writer.flushIfLarge();
        }
        out += "(property  0 layout \"viewLayout\"\n(default \"(0,0,0)\" \"()\")\n";
        for (const Entity* e : entities) {
            out += "(node ";
            appendInt(out, e->getIndex());
            out += " \"(";
            appendReal(out, cx + 100.0 * (e->x - cx));
            out += ',';
            appendReal(out, cy + 100.0 * (e->y - cy));
            out += ',';
            appendReal(out, 100.0 * e->z);
            out += ")\")\n";
            writer.flushIfLarge();
        }
        out += ")\n";
        out += "(property  0 int \"viewShape\"\n(default \"4\" \"0\")\n)\n";
        out += "(property  0 size \"viewSize\"\n(default \"(4,4,1)\" \"(1,1,8)\")\n)\n";
        out += ")\n";
    });
    reportNonFinite(path);
    return written;
}

bool writePlainDataFile(const std::vector<Entity*>& first, const std::vector<Relationship*>& second,
                        const std::string& path)
{
    // Entities become the lines with member lists, and relationships become the listed elements
    // they point to.
    return writePlain(first, second, path);
}

bool writePlainDataFile(const std::vector<Relationship*>& first, const std::vector<Entity*>& second,
                        const std::string& path)
{
    // Here the roles are swapped: relationships carry the member lists, and entities are the
    // listed elements.
    return writePlain(first, second, path);
}

bool writeIntMatrix(const std::string& path, const std::vector<std::vector<int>>& matrix, int rows, int columns)
{
    if (!matrixFits(matrix, rows, columns))
        return false;
    const bool written = writeThrough(
        path,
        [&](SafeTextWriter& writer) {
            std::string& out = writer.text();
            // The header is "n" followed by bar-wrapped column numbers, and each row starts with
            // its bar-wrapped row number. Every cell, the last included, is followed by a tab.
            out += "n\t";
            for (int j = 0; j < columns; ++j) {
                out += '|';
                appendInt(out, j);
                out += "|\t";
            }
            out += '\n';
            for (int i = 0; i < rows; ++i) {
                out += '|';
                appendInt(out, i);
                out += "|\t";
                for (int j = 0; j < columns; ++j) {
                    appendInt(out, matrix[static_cast<size_t>(i)][static_cast<size_t>(j)]);
                    out += '\t';
                }
                out += '\n';
                writer.flushIfLarge();
            }
        },
        "Error opening file %s: %s");
    if (written)
        printNotice("matrix saved to %s", path.c_str());
    return written;
}

bool writeDoubleMatrix(const std::string& path, const std::vector<std::vector<double>>& matrix, int rows,
                       int columns)
{
    if (!matrixFits(matrix, rows, columns))
        return false;
    const bool written = writeThrough(
        path,
        [&](SafeTextWriter& writer) {
            std::string& out = writer.text();
            for (int i = 0; i < rows; ++i) {
                for (int j = 0; j < columns; ++j) {
                    // Three decimals, no header row, and the values do not go through
                    // finiteOrZero, so g_nonFinite is untouched.
                    appendFixed(out, matrix[static_cast<size_t>(i)][static_cast<size_t>(j)], 3);
                    out += '\t';
                }
                out += '\n';
                writer.flushIfLarge();
            }
        },
        "Error opening file %s: %s");
    if (written)
        printNotice("matrix saved to %s", path.c_str());
    return written;
}

bool buildCliqueGraph(ERData* data, Graph*& graph)
{
    if (!data) {
        printError("No E_R data");
        return false;
    }
    // The caller's previous graph is deleted through the reference and replaced, so the pointer
    // passed in must be owned by the caller or be null.
    delete graph;
    graph = new Graph();
    const std::vector<Entity*>& entities = data->entityList;
    std::unordered_map<const Entity*, size_t> nodeOf;
    nodeOf.reserve(entities.size());
    graph->nodes.reserve(entities.size());
    for (size_t i = 0; i < entities.size(); ++i) {
        // Nodes are created in entity-list order, so nodeOf positions are also indices into
        // graph->nodes.
        auto* n = new Node(entities[i]->getLoc());
        graph->nodes.push_back(n);
        n->setLabel(entities[i]->label);
        nodeOf.emplace(entities[i], i);
    }
    // Pairs already linked, either way round, as (smaller, larger) node positions.
    std::unordered_set<unsigned long long> linked;
    int count = 0;
    for (const Relationship* r : data->relationshipList) {
        const std::vector<Entity*>& members = r->entityList();
        for (size_t i = 0; i < members.size(); ++i) {
            auto a = nodeOf.find(members[i]);
            if (a == nodeOf.end())
                continue;
            for (size_t j = i + 1; j < members.size(); ++j) {
                auto b = nodeOf.find(members[j]);
                // A member listed twice in one relationship maps to the same node and is skipped,
                // so no node is linked to itself.
                if (b == nodeOf.end() || a->second == b->second)
                    continue;
                const unsigned long long lo = std::min(a->second, b->second);
                const unsigned long long hi = std::max(a->second, b->second);
                // A pair already linked by an earlier relationship gets no second link, so `count`
                // is the number of distinct node pairs linked.
                if (!linked.insert((lo << 32) | hi).second)
                    continue;
                graph->links.push_back(new Link(graph->nodes[a->second], graph->nodes[b->second]));
                ++count;
            }
        }
    }
    printMessage("binary relationships:%d", count);
    return true;
}
