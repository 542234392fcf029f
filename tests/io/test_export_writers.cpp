// The export writers, each file checked by a reader that is not ours: networkx and xmllint
// for GraphML, Python's json module for JSON, and for tlp a grammar checker written here.

#include "DataFixtures.h"
#include "IoTestSupport.h"
#include "TestSupport.h"

#include "elements/Entity.h"
#include "elements/Graph.h"
#include "elements/Relationship.h"
#include "io/ExportWriters.h"

#include <QFile>
#include <QProcess>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>

using kova::test::log;
using kova::test::makeData;
using kova::test::readFile;
using kova::test::writeFile;

namespace {

// Result of one external program run. Tests compare exitCode with 0 and print output on failure,
// so a run that could not finish or start still gives a readable failure.
struct ToolRun
{
    // Stays -1 when the program did not finish within the wait or did not end normally (a crash),
    // so any check for 0 fails in those cases too.
    int exitCode = -1;
    std::string output;
};

// Debian's interpreter, whatever else PATH offers: the readers come from Debian's packages.
const QString kPython = "/usr/bin/python3";

// Starts the program and blocks for up to 60000 ms. If it fails to start or runs past the wait,
// waitForFinished returns false and the default run (-1, empty output) comes back.
ToolRun runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    // Merges stderr into stdout, so the messages of python3 or xmllint appear in output next to
    // their normal results.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ToolRun run;
    if (!process.waitForFinished(60000))
        return run;
    run.output = process.readAll().toStdString();
    // An abnormal exit is reported as -1, because the exit code of a crashed process does not mean
    // anything.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

// Bytes as hex, to compare labels through the tools' output whatever they hold.
std::string hexOf(const std::string& text)
{
    // Each byte becomes two lowercase digits, high nibble first. For example, "A0" (bytes 0x41
    // 0x30) gives "4130", the same text Python's bytes.hex() prints in the scripts.
    static const char* const digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 0xF];
    }
    return out;
}

// networkx's view of a GraphML file: "nodes N edges M", then per node (in file order)
// "node <id as hex> <clusterID> <color>", then per edge "edge <hex> <hex>".
ToolRun readWithNetworkx(const std::string& path)
{
    // Node ids are printed as hex of their UTF-8 bytes, so labels holding spaces, quotes or
    // newlines still fit on one line and compare byte for byte with hexOf. A missing attribute
    // prints as None.
    const char* script = R"(
import sys, networkx as nx
g = nx.read_graphml(sys.argv[1])
print("nodes", g.number_of_nodes(), "edges", g.number_of_edges())
for n, d in g.nodes(data=True):
    print("node", n.encode().hex(), d.get("clusterID"), d.get("color"))
for a, b in g.edges():
    print("edge", a.encode().hex(), b.encode().hex())
)";
    // The script goes in through -c and the file path arrives as sys.argv[1].
    return runTool(kPython, {"-c", script, QString::fromStdString(path)});
}

// Builds one expected line in exactly the form the networkx script prints, newline included, so
// whole outputs can be compared with EXPECT_EQ.
std::string nodeLine(const std::string& id, int cluster, const std::string& color)
{
    return "node " + hexOf(id) + " " + std::to_string(cluster) + " " + color + "\n";
}

// A colour as the GraphML writer gives it: components times 255, cut toward zero.
std::string colorText(const Element* e)
{
    // Worked example: (1.0, 0.5, 0.25) gives 255, 127.5 and 63.75, which int() cuts to "255 127
    // 63", the text the first GraphML test expects. Alpha is not part of the text.
    const ColorRGBA c = e->getColor();
    return std::to_string(int(c.r * 255)) + " " + std::to_string(int(c.g * 255)) + " " + std::to_string(int(c.b * 255));
}

void expectWellFormedXml(const std::string& path)
{
    // With --noout, xmllint prints nothing for a well-formed file and exits 0; parse errors go to
    // output. Unlike kPython, it is found through PATH.
    ToolRun lint = runTool("xmllint", {"--noout", QString::fromStdString(path)});
    EXPECT_EQ(lint.exitCode, 0) << lint.output;
}

// ---------------------------------------------------------------------------------------------
// A small reader of the tlp grammar: lists in parentheses, strings in double quotes, bare
// words, ';' comments to the line end.

struct Sexp
{
    // A node of the parse tree: a list keeps its children in items; a quoted string or a bare word
    // keeps its text in atom. isString tells the two atoms apart, so a quoted "tlp" never passes
    // as the header word.
    bool isList = false;
    bool isString = false;
    std::string atom;
    std::vector<Sexp> items;
};

// Recursive-descent reader over a borrowed string, with one cursor that moves forward only. Each
// call of parse reads from the current position.
class TlpParser
{
public:
    // Keeps a reference, not a copy; the text must outlive the parser, as it does for the
    // temporary built in checkTlp.
    explicit TlpParser(const std::string& text) : text(text) {}

    // The one top-level list; an error message when the text is not exactly that.
    bool parse(Sexp& out, std::string& error)
    {
        skip();
        // item also accepts a lone word or string; checkTlp is what checks that the result is a
        // list.
        if (!item(out, error))
            return false;
        skip();
        // Only whitespace and comments may follow the first item. For example, "(a) b" fails here
        // at position 4.
        if (pos != text.size()) {
            error = "text after the top-level list at " + std::to_string(pos);
            return false;
        }
        return true;
    }

private:
    void skip()
    {
        // Loops until neither whitespace nor a comment starts at pos. This way runs of blank lines
        // and several comment lines are all consumed; the newline ending a comment is eaten by the
        // next pass.
        for (;;) {
            while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
                ++pos;
            if (pos < text.size() && text[pos] == ';') {
                while (pos < text.size() && text[pos] != '\n')
                    ++pos;
                continue;
            }
            return;
        }
    }

    // Reads one item at pos, choosing the kind from its first character.
    bool item(Sexp& out, std::string& error)
    {
        if (pos >= text.size()) {
            error = "unexpected end";
            return false;
        }
        // A list reads children until ')'. Each child is appended first and then filled in place
        // through the recursive call.
        if (text[pos] == '(') {
            ++pos;
            out.isList = true;
            for (;;) {
                skip();
                // The text ended inside a list. The first broken case of the checker test, which
                // lacks its final ')', ends here.
                if (pos >= text.size()) {
                    error = "unbalanced parentheses";
                    return false;
                }
                if (text[pos] == ')') {
                    ++pos;
                    return true;
                }
                out.items.emplace_back();
                if (!item(out.items.back(), error))
                    return false;
            }
        }
        // Only reachable for the top-level item, since inside a list a ')' is taken as the list's
        // end before item is called.
        if (text[pos] == ')') {
            error = "unbalanced ')' at " + std::to_string(pos);
            return false;
        }
        if (text[pos] == '"') {
            out.isString = true;
            for (++pos; pos < text.size() && text[pos] != '"'; ++pos) {
                if (text[pos] == '\\' && pos + 1 < text.size())
                    ++pos;
                out.atom += text[pos];
            }
            if (pos >= text.size()) {
                error = "unterminated string";
                return false;
            }
            ++pos;
            return true;
        }
        // A bare word runs to the next whitespace, parenthesis, quote or ';'. After skip none of
        // those stop characters can start it, so a word has at least one character.
        while (pos < text.size() && !std::isspace(static_cast<unsigned char>(text[pos])) && text[pos] != '(' &&
               text[pos] != ')' && text[pos] != '"' && text[pos] != ';')
            out.atom += text[pos++];
        return true;
    }

    const std::string& text;
    // Offset of the next unread character, shared by all calls through the recursion.
    size_t pos = 0;
};

bool isWord(const Sexp& s, const char* word)
{
    // Matches only bare words, never quoted strings or lists.
    return !s.isList && !s.isString && s.atom == word;
}

// -?[0-9]+, and with decimals -?[0-9]+\.[0-9]+ (a decimal point, whatever the locale).
bool isNumber(const std::string& text, bool decimals)
{
    // A leading '-' is optional, but "-", "1.", "+1" and "1e5" all fail. For example, "-99.000000"
    // passes with decimals, and "1,5" fails at the comma.
    size_t i = text.size() > 0 && text[0] == '-' ? 1 : 0;
    auto digits = [&] {
        const size_t start = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i;
        return i > start;
    };
    if (!digits())
        return false;
    // The post-increment moves past whichever character is there, but a non-dot makes the check
    // fail anyway.
    if (decimals && !(i < text.size() && text[i++] == '.' && digits()))
        return false;
    return i == text.size();
}

bool toInt(const Sexp& s, long long& value)
{
    // The shape is checked first, so stoll only ever sees -?[0-9]+.
    if (s.isList || s.isString || !isNumber(s.atom, false))
        return false;
    value = std::stoll(s.atom);
    return true;
}

// "(x,y,z)" with three decimal numbers.
bool toPoint(const std::string& text, std::array<double, 3>& p)
{
    // Both parentheses are required. "(1.0,2.0,3.0)" leaves the inner part "1.0,2.0,3.0".
    if (text.size() < 2 || text.front() != '(' || text.back() != ')')
        return false;
    const std::string inner = text.substr(1, text.size() - 2);
    size_t start = 0;
    for (int k = 0; k < 3; ++k) {
        // The first two fields end at a comma and the third takes the rest. An extra comma
        // therefore lands in the third field and makes it fail isNumber.
        const size_t stop = k < 2 ? inner.find(',', start) : inner.size();
        if (stop == std::string::npos)
            return false;
        const std::string field = inner.substr(start, stop - start);
        if (!isNumber(field, true))
            return false;
        // Not strtod: the test also runs with a comma-decimal locale in force.
        std::from_chars(field.data(), field.data() + field.size(), p[static_cast<size_t>(k)]);
        // Steps past the comma just found.
        start = stop + 1;
    }
    return true;
}

// Node positions read from the viewLayout property, keyed by node id.
struct TlpLayout
{
    std::map<long long, std::array<double, 3>> positions;
};

// Checks a tlp file the way a reader of the format would need it; failures are returned as
// text. The node positions are handed back.
std::string checkTlp(const std::string& text, TlpLayout& layout)
{
    Sexp top;
    std::string error;
    if (!TlpParser(text).parse(top, error))
        return error;
    if (!top.isList || top.items.size() < 2 || !isWord(top.items[0], "tlp") || !top.items[1].isString ||
        top.items[1].atom != "2.2")
        return "no (tlp \"2.2\" header";
    // -1 can never equal a set size, so a file without nb_nodes always fails the count check at
    // the end.
    long long declared = -1;
    std::set<long long> nodes;
    std::set<long long> clusters;
    // Items after the header may come in any order, with one rule: nodes must be declared before
    // any cluster or property names them, since membership is checked against the ids seen so far.
    for (size_t i = 2; i < top.items.size(); ++i) {
        const Sexp& s = top.items[i];
        if (!s.isList || s.items.empty())
            return "a bare item at the top level";
        const Sexp& head = s.items[0];
        if (isWord(head, "nb_nodes")) {
            // Needs exactly one integer. A second nb_nodes would overwrite the first.
            if (s.items.size() != 2 || !toInt(s.items[1], declared))
                return "bad nb_nodes";
        } else if (isWord(head, "nodes")) {
            for (size_t k = 1; k < s.items.size(); ++k) {
                long long id = 0;
                // Ids must be unique across every nodes list in the file.
                if (!toInt(s.items[k], id) || !nodes.insert(id).second)
                    return "bad or repeated node id";
            }
        } else if (isWord(head, "cluster")) {
            long long id = 0;
            // Accepts only the form (cluster <id> "<name>" (nodes ...)) with exactly four items,
            // so a cluster with anything after its nodes list is rejected.
            if (s.items.size() != 4 || !toInt(s.items[1], id) || !s.items[2].isString || !s.items[3].isList ||
                s.items[3].items.empty() || !isWord(s.items[3].items[0], "nodes"))
                return "bad cluster";
            // Id 0 and repeated ids are refused; this is the "zero" case of the checker test.
            if (id == 0 || !clusters.insert(id).second)
                return "cluster id zero or repeated: " + std::to_string(id);
            for (size_t k = 1; k < s.items[3].items.size(); ++k) {
                long long member = 0;
                if (!toInt(s.items[3].items[k], member) || nodes.count(member) == 0)
                    return "cluster member that is no node";
            }
        } else if (isWord(head, "property")) {
            // At least: head, an id, a type word, a quoted name and one value list; items 1 and 2
            // are not checked. Example: (property 0 layout "viewLayout" (default ...) (node 0
            // ...)).
            if (s.items.size() < 5 || !s.items[3].isString)
                return "bad property";
            const bool isLayout = s.items[3].atom == "viewLayout";
            for (size_t k = 4; k < s.items.size(); ++k) {
                const Sexp& v = s.items[k];
                if (!v.isList || v.items.empty())
                    return "bad property value";
                // Default values are not checked at all, so (default "" "") passes and the
                // "position" case fails only on its node value.
                if (isWord(v.items[0], "default"))
                    continue;
                long long id = 0;
                if (!isWord(v.items[0], "node") || v.items.size() != 3 || !toInt(v.items[1], id) ||
                    nodes.count(id) == 0 || !v.items[2].isString)
                    return "bad node value";
                // Only viewLayout values are read as points. operator[] creates the map entry
                // before toPoint fills it.
                if (isLayout && !toPoint(v.items[2].atom, layout.positions[id]))
                    return "bad position " + v.items[2].atom;
            }
        } else if (!isWord(head, "date") && !isWord(head, "comments") && !isWord(head, "nb_edges")) {
            // Any other head fails, naming the word; for a list as head, atom is empty.
            return "unknown item " + head.atom;
        }
    }
    if (declared != static_cast<long long>(nodes.size()))
        return "nb_nodes differs from the node ids";
    // An empty string means the file passed; the tests compare the result with "".
    return "";
}

// A triangle P0 over A0 A1 A2 and a digon P1 over A1 A2.
std::unique_ptr<ERData> triangleAndDigon()
{
    // Points are positions and the second list gives each relationship as entity indices: P0 =
    // {0,1,2}, P1 = {1,2}. The tests expect the three entities to show this colour afterwards as
    // "255 127 63".
    auto data = makeData({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {1, 2}});
    data->relationshipList[0]->setColor({1.0, 0.5, 0.25, 0.5});
    data->refreshRelationships();
    return data;
}

} // namespace

TEST(GraphMLWriter, NetworkxReadsNodesClustersColoursAndEdges)
{
    auto data = triangleAndDigon();
    ASSERT_TRUE(writeGraphML("g.graphml", data.get()));
    expectWellFormedXml("g.graphml");
    ToolRun nx = readWithNetworkx("g.graphml");
    // The triangle is expected as cluster 0 on its three nodes and the digon A1–A2 as the one
    // edge.
    ASSERT_EQ(nx.exitCode, 0) << nx.output;
    EXPECT_EQ(nx.output, "nodes 3 edges 1\n" + nodeLine("A0", 0, "255 127 63") + nodeLine("A1", 0, "255 127 63") +
                             nodeLine("A2", 0, "255 127 63") + "edge " + hexOf("A1") + " " + hexOf("A2") + "\n");
    const std::string text = readFile("g.graphml");
    EXPECT_NE(text.find("<node id=\"A0\">\n<data key=\"clusterID\">0</data>\n<data key=\"color\">255 127 63</data>\n"
                        "</node>\n"),
              std::string::npos)
        << text;
    // 19 is the length of "</graph>\n</graphml>" (8 + 1 + 10), so the file is expected to end
    // without a final newline.
    EXPECT_EQ(text.substr(text.size() - 19), "</graph>\n</graphml>");
    // A clean export is expected to log nothing at all.
    EXPECT_TRUE(log().lines.empty()) << log().dump();
}

TEST(GraphMLWriter, EscapesLabelsAndMakesRepeatedIdsUnique)
{
    // A digon between the two entities sharing a label, and a third that already holds the
    // first suffix a repeat would get.
    auto data = makeData({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {{1, 3}, {0, 1}});
    // Holds all five XML special characters; xmllint and networkx must read it back unchanged.
    data->entityList[0]->label = "<&\"'>";
    data->entityList[1]->label = "same";
    data->entityList[2]->label = "same_2";
    data->entityList[3]->label = "same";
    ASSERT_TRUE(writeGraphML("g.graphml", data.get()));
    expectWellFormedXml("g.graphml");
    ToolRun nx = readWithNetworkx("g.graphml");
    ASSERT_EQ(nx.exitCode, 0) << nx.output;
    const std::string own = colorText(data->entityList[0]);
    // Entities joined only by two-entity relationships are expected with cluster -1. The second
    // "same" cannot take "same_2", which entity 2 holds as its label, so it becomes "same_3".
    EXPECT_EQ(nx.output, "nodes 4 edges 2\n" + nodeLine("<&\"'>", -1, own) + nodeLine("same", -1, own) +
                             nodeLine("same_2", -1, own) + nodeLine("same_3", -1, own) + "edge " +
                             hexOf("<&\"'>") + " " + hexOf("same") + "\n" + "edge " + hexOf("same") + " " +
                             hexOf("same_3") + "\n");
    int warnings = 0;
    for (const auto& line : log().lines)
        warnings += line.text.find("[Warning!]") == 0 ? 1 : 0;
    // Exactly one line may start with "[Warning!]", and the log must name the file.
    EXPECT_EQ(warnings, 1) << log().dump();
    EXPECT_TRUE(log().contains("g.graphml")) << log().dump();
}

TEST(GraphMLWriter, ALabelThatLooksLikeASuffixKeepsItsId)
{
    // Wherever the label a_2 stands, its entity keeps it as id and the repeated a gets
    // another; every id is unique.
    auto idsOf = [](const std::string& text) {
        std::vector<std::string> ids;
        // 10 is the length of `<node id="`, so start is the first character of the id.
        for (size_t at = text.find("<node id=\""); at != std::string::npos; at = text.find("<node id=\"", at + 1)) {
            const size_t start = at + 10;
            ids.push_back(text.substr(start, text.find('"', start) - start));
        }
        return ids;
    };
    const struct
    {
        std::vector<std::string> labels;
        std::vector<std::string> ids;
    } cases[] = {
        {{"a", "a", "a_2"}, {"a", "a_3", "a_2"}},
        {{"a", "a_2", "a"}, {"a", "a_2", "a_3"}},
        {{"a_2", "a", "a"}, {"a_2", "a", "a_3"}},
        {{"a", "a", "a", "a_2", "a_3"}, {"a", "a_4", "a_5", "a_2", "a_3"}},
        {{"a_2", "a_2", "a"}, {"a_2", "a_2_2", "a"}},
    };
    for (const auto& c : cases) {
        // Positions do not matter here. The relationship {0,1} only needs at least two entities to
        // exist.
        std::vector<Point3> points(c.labels.size());
        auto data = makeData(points, {{0, 1}});
        for (size_t i = 0; i < c.labels.size(); ++i)
            data->entityList[i]->label = c.labels[i];
        ASSERT_TRUE(writeGraphML("ids.graphml", data.get()));
        // The label count is streamed so a failure shows which case broke.
        EXPECT_EQ(idsOf(readFile("ids.graphml")), c.ids) << c.labels.size();
    }
}

TEST(GraphMLWriter, ControlCharactersStillGiveWellFormedXml)
{
    auto data = makeData({{0, 0, 0}, {1, 0, 0}}, {{0, 1}});
    data->entityList[0]->label = "tab\there\nnew";
    data->entityList[1]->label = std::string("bell\x07", 5);
    ASSERT_TRUE(writeGraphML("g.graphml", data.get()));
    expectWellFormedXml("g.graphml");
    ToolRun nx = readWithNetworkx("g.graphml");
    ASSERT_EQ(nx.exitCode, 0) << nx.output;
    const std::string own = colorText(data->entityList[0]);
    EXPECT_NE(nx.output.find(nodeLine("tab\there\nnew", -1, own)), std::string::npos) << nx.output;
    // Tab and newline are legal in XML and come back intact. The bell byte is not, and the
    // expected id shows it as '?'.
    EXPECT_NE(nx.output.find(nodeLine("bell?", -1, own)), std::string::npos) << nx.output;
}

TEST(RelationshipListWriter, OneLineOfIndicesPerRelationship)
{
    auto data = makeData({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}, {{4}});
    ASSERT_TRUE(writeRelationshipList("r.txt", data.get()));
    // A one-entity relationship gives a single index. Members are joined by commas, one line per
    // relationship.
    EXPECT_EQ(readFile("r.txt"), "4\n");
    data = triangleAndDigon();
    ASSERT_TRUE(writeRelationshipList("r.txt", data.get()));
    EXPECT_EQ(readFile("r.txt"), "0,1,2\n1,2\n");
}

TEST(JSONWriter, LineWritersAndEscaping)
{
    std::string out;
    // The last argument chooses ",\n" (true) or "\n" (false) after the pair. Doubles get six
    // decimals.
    writeJSONInt(out, "EnNum", 3, true);
    writeJSONDouble(out, "x", 1.0, true);
    writeJSONString(out, "lable", "A0", false);
    writeJSONIntArray(out, "vlist", {0, 1, 2}, true);
    writeJSONIntArray(out, "none", {}, false);
    writeJSONString(out, "s", std::string("q\"b\\n\n\x01", 7), false);
    EXPECT_EQ(out, "\"EnNum\":3,\n\"x\":1.000000,\n\"lable\":\"A0\"\n\"vlist\":[0,1,2],\n\"none\":[]\n"
                   "\"s\":\"q\\\"b\\\\n\\n\\u0001\"\n");
}

TEST(JSONWriter, PythonReadsEveryEntityAndKeptRelationship)
{
    // Outlives the data set, which holds a relationship over it.
    Entity stranger(Point3{9, 9, 0});
    auto data = makeData({{1, 2, 0}, {3, 0, 0}, {2, 3, 0}}, {{0, 1, 2}, {1}});
    data->entityList[2]->label = std::string("quote\" back\\ tab\t ctl\x02", 23);
    data->refreshRelationships();
    // A relationship over an entity of no list is left out; it is the last one, so nothing
    // may follow the comma before it.
    auto* r = new Relationship(std::vector<Entity*>{data->entityList[0], &stranger});
    data->appendRelationship(r);

    ASSERT_TRUE(writeJSON("d.json", data.get()));
    // The left-out relationship is expected to be reported in the log.
    EXPECT_TRUE(log().contains("incorrect relationship")) << log().dump();
    const std::string text = readFile("d.json");
    EXPECT_NE(text.find("{\n\"x\":1.000000,\n\"y\":2.000000,\n\"index\":0,\n\"lable\":\"A0\",\n"), std::string::npos)
        << text;

    // json.tool parses the whole file and exits nonzero on any syntax error, such as a comma with
    // nothing after it.
    ToolRun tool = runTool(kPython, {"-m", "json.tool", "d.json"});
    EXPECT_EQ(tool.exitCode, 0) << tool.output;
    const char* script = R"(
import sys, json
d = json.load(open(sys.argv[1]))
print(d["EnNum"], d["ReNum"], len(d["enlist"]), len(d["relist"]))
print(" ".join(e["lable"].encode().hex() for e in d["enlist"]))
for r in d["relist"]:
    print(r["lable"], r["vlist"], len(r["scaffolds"]), all(len(s) > 0 for s in r["scaffolds"]))
)";
    ToolRun read = runTool(kPython, {"-c", script, "d.json"});
    ASSERT_EQ(read.exitCode, 0) << read.output;
    // EnNum and ReNum count all three entities and all three relationships, while relist holds
    // only the two kept ones. Every scaffold list must be non-empty.
    EXPECT_EQ(read.output, "3 3 3 2\n" + hexOf("A0") + " " + hexOf("A1") + " " +
                               hexOf(data->entityList[2]->label) + "\nP0 [0, 1, 2] 3 True\nP1 [1] 1 True\n");
}

TEST(TLPWriter, ScaledPositionsPassTheGrammarInAnyLocale)
{
    auto data = makeData({{0, 0, 0}, {2, 0, 0.5}, {1, 1, 0}}, {{0, 1}, {0, 1, 2}, {2}});
    data->entityList[0]->label = "no \"labels\" (here)";
    // Runs the same write and check twice: once in the current locale and once with a
    // comma-decimal locale active for the whole pass.
    for (bool comma : {false, true}) {
        SCOPED_TRACE(comma ? "comma-decimal locale" : "C locale");
        std::unique_ptr<kova::test::CommaDecimalLocale> locale;
        if (comma) {
            locale = std::make_unique<kova::test::CommaDecimalLocale>();
            // GTEST_SKIP ends the test here, after the C-locale pass has already run.
            if (!locale->active())
                GTEST_SKIP() << "no comma-decimal locale on this machine";
        }
        ASSERT_TRUE(writeTLP("d.tlp", data.get()));
        const std::string text = readFile("d.tlp");
        TlpLayout layout;
        EXPECT_EQ(checkTlp(text, layout), "") << text;
        ASSERT_EQ(layout.positions.size(), 3u);
        // Centre (1, 0.5): x' = 1 + 100 (x - 1), y' = 0.5 + 100 (y - 0.5), z' = 100 z.
        EXPECT_EQ(layout.positions[0], (std::array<double, 3>{-99, -49.5, 0}));
        // Entity 1 at (2, 0, 0.5): 1 + 100·1 = 101, 0.5 + 100·(−0.5) = −49.5, 100·0.5 = 50.
        EXPECT_EQ(layout.positions[1], (std::array<double, 3>{101, -49.5, 50}));
        EXPECT_EQ(layout.positions[2], (std::array<double, 3>{1, 50.5, 0}));
        // The entity label, quotes and parentheses included, must not appear in the tlp text at
        // all.
        EXPECT_EQ(text.find("labels"), std::string::npos);
        // Only the three-entity relationship is expected as a cluster, with id 4 and name "1".
        EXPECT_NE(text.find("(cluster 4 \"1\"\n(nodes 0 1 2)\n)\n"), std::string::npos) << text;
    }
}

TEST(TLPWriter, TwoEntitiesOnALine)
{
    // No relationships. The centre is (1, 0), so x = 0 and x = 2 scale to −99 and 101, while y and
    // z stay 0.
    auto data = makeData({{0, 0, 0}, {2, 0, 0}});
    ASSERT_TRUE(writeTLP("d.tlp", data.get()));
    const std::string text = readFile("d.tlp");
    TlpLayout layout;
    EXPECT_EQ(checkTlp(text, layout), "") << text;
    EXPECT_NE(text.find("(node 0 \"(-99.000000,0.000000,0.000000)\")\n(node 1 \"(101.000000,0.000000,0.000000)\")\n"),
              std::string::npos)
        << text;
    // 11 is the length of "(tlp \"2.2\"\n": the parenthesis, three letters, a space, five quoted
    // characters and the newline.
    EXPECT_EQ(text.substr(0, 11), "(tlp \"2.2\"\n");
    EXPECT_NE(text.find("(comments \"This file is generated by Lumetra.\")\n(nb_nodes 2)\n"), std::string::npos);
}

TEST(TLPChecker, RejectsBrokenFiles)
{
    // The smallest file the checker accepts, used as a control before the broken ones.
    const std::string good = "(tlp \"2.2\"\n(nb_nodes 2)\n(nodes 0 1)\n(cluster 2 \"0\"\n(nodes 0 1)\n)\n"
                             "(property  0 layout \"viewLayout\"\n(default \"(0,0,0)\" \"()\")\n"
                             "(node 0 \"(1.0,2.0,3.0)\")\n)\n)\n";
    TlpLayout layout;
    EXPECT_EQ(checkTlp(good, layout), "");
    const std::vector<std::pair<std::string, std::string>> broken = {
        {"(tlp \"2.2\"\n(nb_nodes 2)\n(nodes 0 1)\n", "unbalanced"},
        {"(tlp \"2.1\"\n)", "header"},
        {"(tlp \"2.2\"\n(nb_nodes 3)\n(nodes 0 1)\n)", "nb_nodes"},
        {"(tlp \"2.2\"\n(nb_nodes 1)\n(nodes 0)\n(cluster 0 \"0\"\n(nodes 0)\n)\n)", "zero"},
        {"(tlp \"2.2\"\n(nb_nodes 1)\n(nodes 0)\n(cluster 1 \"0\"\n(nodes 5)\n)\n)", "member"},
        {"(tlp \"2.2\"\n(nb_nodes 1)\n(nodes 0)\n(property 0 layout \"viewLayout\"\n(default \"\" \"\")\n"
         "(node 0 \"(1,5,2.0,3.0)\")\n)\n)",
         "position"},
    };
    for (const auto& [text, reason] : broken)
        EXPECT_NE(checkTlp(text, layout).find(reason), std::string::npos) << text;
}

TEST(PlainDataFileWriter, EntitiesFirstGiveTheDual)
{
    auto data = triangleAndDigon();
    data->entityList[1]->label = "B";
    ASSERT_TRUE(writePlainDataFile(data->entityList, data->relationshipList, "dual.er"));
    // Header "2 3": two vertex lines (P0, P1, all at the origin) and three entity lines of the
    // form "<index> <label> <count> <members>". For example, B lies in both relationships: "1 B 2
    // 0 1".
    EXPECT_EQ(readFile("dual.er"), "Kova Relationship Data\n2 3\n"
                                   "0 P0 0.000000 0.000000 0.000000 \n1 P1 0.000000 0.000000 0.000000 \n"
                                   "0 A0 1 0\n1 B 2 0 1\n2 A2 2 0 1\n");
    // A relationship missing from the second list: its entities get no line and no number.
    std::vector<Relationship*> onlyDigon{data->relationshipList[1]};
    ASSERT_TRUE(writePlainDataFile(data->entityList, onlyDigon, "part.er"));
    EXPECT_EQ(readFile("part.er"), "Kova Relationship Data\n1 3\n0 P1 0.000000 0.000000 0.000000 \n");
    ASSERT_TRUE(writePlainDataFile(data->relationshipList, data->entityList, "same.er"));
    // With the lists the other way round, each relationship line lists its entity indices: P0 over
    // 0 1 2, P1 over 1 2.
    EXPECT_NE(readFile("same.er").find("0 P0 3 0 1 2\n1 P1 2 1 2\n"), std::string::npos);
}

TEST(MatrixWriters, ExactText)
{
    ASSERT_TRUE(writeIntMatrix("m.txt", {{1, 2}, {3, 4}}, 2, 2));
    // The int matrix gets a header row and row labels in |i| form, with a tab after every cell.
    EXPECT_EQ(readFile("m.txt"), "n\t|0|\t|1|\t\n|0|\t1\t2\t\n|1|\t3\t4\t\n");
    EXPECT_TRUE(log().contains("matrix saved to m.txt"));
    ASSERT_TRUE(writeDoubleMatrix("d.txt", {{1.5, -2.0, 0.0004}, {10, 0.0005, 3}}, 2, 2));
    // The real matrix has no headers and three decimals; only the first two columns are written,
    // so 0.0004 and 3 are dropped.
    EXPECT_EQ(readFile("d.txt"), "1.500\t-2.000\t\n10.000\t0.001\t\n");
    log().clear();
    // Too few rows, or a row shorter than the column count, must fail without creating the file.
    EXPECT_FALSE(writeIntMatrix("m2.txt", {{1, 2}}, 2, 2));
    EXPECT_FALSE(writeDoubleMatrix("m2.txt", {{1, 2}, {3}}, 2, 2));
    EXPECT_FALSE(QFile::exists("m2.txt"));
}

TEST(CliqueExpansion, LinksEachSharedPairOnce)
{
    // Pairs: {0,1,2} gives 0-1, 0-2, 1-2; {2,1,3} adds 1-3 and 2-3 (1-2 is already there); {3}
    // adds none. That makes five links.
    auto data = makeData({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {2, 1, 3}, {3}});
    Graph* graph = new Graph();
    // A node put in beforehand; the expected count of 4 shows it is not kept next to the four
    // entities.
    graph->nodes.push_back(new Node());
    ASSERT_TRUE(buildCliqueGraph(data.get(), graph));
    ASSERT_EQ(graph->nodes.size(), 4u);
    EXPECT_EQ(graph->nodes[2]->label, "A2");
    EXPECT_EQ(graph->nodes[2]->getLoc().x, 1.0);
    EXPECT_EQ(graph->links.size(), 5u);
    for (const auto& [a, b] : std::vector<std::pair<int, int>>{{0, 1}, {0, 2}, {1, 2}, {1, 3}, {2, 3}})
        EXPECT_TRUE(graph->hasLink(graph->nodes[a], graph->nodes[b])) << a << "-" << b;
    EXPECT_TRUE(log().contains("binary relationships:5")) << log().dump();
    // The graph is owned by the test and freed here.
    delete graph;
}

TEST(ExportWriters, FailuresLeaveExistingFilesAndSayWhere)
{
    auto data = triangleAndDigon();
    ERData empty;
    using Writer = std::function<bool(const std::string&, ERData*)>;
    const std::vector<std::pair<const char*, Writer>> writers = {
        {"graphml", writeGraphML},
        {"list", writeRelationshipList},
        {"json", writeJSON},
        {"tlp", writeTLP},
        {"plain",
         [](const std::string& p, ERData* d) { return writePlainDataFile(d->entityList, d->relationshipList, p); }},
        {"int matrix", [](const std::string& p, ERData*) { return writeIntMatrix(p, {{1, 2}, {3, 4}}, 2, 2); }},
        {"real matrix", [](const std::string& p, ERData*) { return writeDoubleMatrix(p, {{1, 2}, {3, 4}}, 2, 2); }},
    };
    QDir().mkpath("keep");
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        // 200 bytes, far above the 8-byte limit, so a partial write would show as a changed file.
        const std::string good(200, 'g');
        writeFile("keep/out", good);
        log().clear();
        {
            // The limit is scoped so it ends before the file is read back and checked.
            kova::test::FileSizeLimit limit(8);
            EXPECT_FALSE(write("keep/out", data.get()));
        }
        EXPECT_EQ(readFile("keep/out"), good);
        // The folder must hold only the original file, with no temporary left behind.
        EXPECT_EQ(kova::test::folderEntries("keep"), QStringList{"out"}) << "no temporary file is left";
        EXPECT_TRUE(log().contains("keep/out")) << log().dump();
        EXPECT_FALSE(log().contains("matrix saved")) << log().dump();

        log().clear();
        EXPECT_FALSE(write("no/such/folder/out", data.get()));
        EXPECT_TRUE(log().contains("[ERROR!]")) << log().dump();
        EXPECT_TRUE(log().contains("no/such/folder/out")) << log().dump();
    }
    for (const auto& [name, write] : writers) {
        // "matri" matches both matrix writers, which ignore the data argument. "plain" is skipped
        // because its lambda dereferences the pointer.
        if (std::string(name).find("matri") != std::string::npos || std::string(name) == "plain")
            continue;
        SCOPED_TRACE(name);
        log().clear();
        // Both empty data and a null pointer must fail with the same error, and neither may create
        // the file.
        EXPECT_FALSE(write("none.out", &empty));
        EXPECT_FALSE(write("none.out", nullptr));
        EXPECT_TRUE(log().contains("[ERROR!]no data to write")) << log().dump();
        EXPECT_FALSE(QFile::exists("none.out"));
    }
}
