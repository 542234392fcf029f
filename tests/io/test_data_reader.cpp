// The attribute table and the authorship XML reader.

#include "DataFixtures.h"
#include "TestSupport.h"

#include "elements/Entity.h"
#include "elements/Relationship.h"
#include "erdata/ERData.h"
#include "io/DataReader.h"

#include <gtest/gtest.h>
#include <libxml/tree.h>

using kova::test::log;
using kova::test::makeData;
using kova::test::writeFile;

namespace {

using Rows = AttributeTable;

// An authorship file of one "hits" element; each paper as (authors, title, year), where an
// empty year leaves the element out.
struct Paper
{
    std::vector<std::string> authors;
    std::string title;
    std::string year;
};

// Text is inserted without escaping, so a test's strings become markup as written. Every hit
// carries the same id attribute.
std::string authorshipXml(const std::vector<Paper>& papers)
{
    std::string xml = "<?xml version=\"1.0\"?>\n<result>\n<hits>\n";
    for (const Paper& p : papers) {
        xml += "<hit id=\"1\"><info><authors>";
        for (const std::string& a : p.authors)
            xml += "<author>" + a + "</author>";
        xml += "</authors><title>" + p.title + "</title>";
        if (!p.year.empty())
            xml += "<year>" + p.year + "</year>";
        xml += "</info></hit>\n";
    }
    return xml + "</hits>\n</result>\n";
}

std::vector<std::string> authorNames(const DataReader& reader)
{
    std::vector<std::string> names;
    // Names come out in the order in which the reader holds its authors.
    for (const AuthorRecord* a : reader.authorship->authors)
        names.push_back(a->name);
    return names;
}

// Each paper as its title, its year and its authors' names.
std::vector<std::string> paperLines(const DataReader& reader)
{
    std::vector<std::string> lines;
    for (const PaperRecord* p : reader.authorship->papers) {
        // A paper without a year shows -1 here, as in the expected line " -1: ".
        std::string line = p->title + " " + std::to_string(p->year) + ":";
        for (const AuthorRecord* a : p->authors)
            line += " " + a->name;
        lines.push_back(line);
    }
    return lines;
}

// readHits on the first "hits" element of a file.
void readHitsOf(DataReader& reader, const std::string& path, int first, int last)
{
    // On a parse failure, ASSERT_NE returns only from this helper, and the calling test goes on
    // with an empty reader.
    xmlDoc* doc = reader.parseXMLDocument(path);
    ASSERT_NE(doc, nullptr) << log().dump();
    // The newline after <result> is a text node, so the loop skips ahead to the first element
    // child, the hits element.
    xmlNode* hits = xmlDocGetRootElement(doc)->children;
    while (hits && hits->type != XML_ELEMENT_NODE)
        hits = hits->next;
    reader.readHits(doc, hits, first, last);
    // Titles and names are compared after this free, so they must live in the reader's own
    // strings.
    xmlFreeDoc(doc);
}

} // namespace

TEST(AttributeTable, RowsAndAssignment)
{
    struct Case
    {
        const char* text;
        Rows rows;
    };
    // A CRLF ending counts as a line break, and a last line without a newline is still a row.
    const std::vector<Case> cases = {
        {"a\t1\t2\n", {{"a", "1", "2"}}},
        {"a\t1\t2\r\nb\t3\t4\t5", {{"a", "1", "2"}, {"b", "3", "4", "5"}}},
        // An empty line is a row without cells; two tabs give an empty cell.
        {"a\t\t2\n\nb\t3\t4\n", {{"a", "", "2"}, {}, {"b", "3", "4"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        writeFile("t.tsv", c.text);
        DataReader reader;
        EXPECT_EQ(reader.readTabTable("t.tsv"), c.rows);
    }

    auto data = makeData({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    data->entityList[0]->label = "a";
    data->entityList[1]->label = "b";
    data->entityList[2]->setAttributes({"old"});
    // A later row with the same first cell wins; an entity without a row loses its old ones.
    ASSERT_TRUE(data->assignEntityAttributes({{"a", "1", "2"}, {"b", "x"}, {}, {"b", "y", "z"}}));
    EXPECT_EQ(data->entityList[0]->getAttributes(), (std::vector<std::string>{"a", "1", "2"}));
    EXPECT_EQ(data->entityList[1]->getAttributes(), (std::vector<std::string>{"b", "y", "z"}));
    EXPECT_TRUE(data->entityList[2]->getAttributes().empty());
}

TEST(AttributeTable, LineLimit)
{
    std::string text;
    for (int i = 0; i < 10; ++i)
        text += "e" + std::to_string(i) + "\tv\n";
    writeFile("t.tsv", text);
    // lineLimit caps the rows read, and -1 or a limit above the ten lines reads them all. Each
    // read also empties loopLines, whatever it held before.
    for (const auto& [limit, rows] : std::vector<std::pair<int, size_t>>{{3, 3}, {-1, 10}, {20, 10}, {1, 1}}) {
        DataReader reader;
        reader.lineLimit = limit;
        reader.loopLines = {7};
        EXPECT_EQ(reader.readTabTable("t.tsv").size(), rows) << limit;
        EXPECT_TRUE(reader.loopLines.empty());
    }
}

TEST(AttributeTable, BadFilesChangeNothing)
{
    auto data = makeData({{0, 0, 0}});
    data->entityList[0]->label = "a";
    data->entityList[0]->setAttributes({"a", "kept"});
    struct Case
    {
        const char* name;
        const char* text; // null: no file
        const char* message;
    };
    // Each case must yield no rows and a log message, after which assigning the empty table fails
    // and keeps the attributes. The file is named after its case, so the short-row message quotes
    // short row: row 2 has two cells where the first row set three.
    const std::vector<Case> cases = {
        {"missing", nullptr, "[ERROR!][Error] Unable to open file!"},
        {"empty", "", "holds no rows"},
        {"short row", "a\t1\t2\nb\t1\nc\t1\t2\n", "line 2 of the attribute table short row has 2 cells, fewer than the 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.text)
            writeFile(c.name, c.text);
        log().clear();
        DataReader reader;
        const Rows rows = reader.readTabTable(c.name);
        EXPECT_TRUE(rows.empty());
        EXPECT_TRUE(log().contains(c.message)) << log().dump();
        EXPECT_FALSE(data->assignEntityAttributes(rows));
        EXPECT_EQ(data->entityList[0]->getAttributes(), (std::vector<std::string>{"a", "kept"}));
    }
    // This message comes from the last case's refused assignment, logged after that case cleared
    // the log.
    EXPECT_TRUE(log().contains("no attributes to assign"));
}

TEST(Authorship, NamesWithAndWithoutCommasAreOneAuthor)
{
    // "Abc, D." and "Abc D." become one author because commas are dropped from names. The title
    // loses its comma the same way, and authors are listed in first-seen order.
    writeFile("a.xml", authorshipXml({{{"Abc, D.", "Eve"}, "First, paper", "2001"}, {{"Abc D."}, "Second", "2002"}}));
    DataReader reader;
    ASSERT_TRUE(reader.loadXML("a.xml"));
    EXPECT_EQ(authorNames(reader), (std::vector<std::string>{"Abc D.", "Eve"}));
    EXPECT_EQ(paperLines(reader), (std::vector<std::string>{"First paper 2001: Abc D. Eve", "Second 2002: Abc D."}));
    EXPECT_TRUE(log().contains("Document parsed successfully. \n"));
    EXPECT_TRUE(log().contains("Authors: 2"));
    EXPECT_TRUE(log().contains("Papers: 2"));
}

TEST(Authorship, YearWindow)
{
    // One year has spaces and a newline around it, one starts with the digits 20 before other
    // characters, and one does not fit in 32 bits.
    writeFile("a.xml", authorshipXml({{{"Old"}, "p1999", "1999"},
                                      {{"A"}, "p2000", "2000"},
                                      {{"B"}, "p2005", "  2005\n"},
                                      {{"C"}, "p2006", "2006"},
                                      {{"D"}, "none", ""},
                                      {{"E"}, "bad", "20x5"},
                                      {{"F"}, "huge", "99999999999"}}));
    struct Case
    {
        int first;
        int last;
        std::vector<std::string> titles;
    };
    // A window with first after last, or with first -1, keeps every paper. Otherwise both ends are
    // included, so 2000 to 2005 keeps p2000 and p2005 but not bad, whose year reads as 20, nor
    // papers without a usable year.
    const std::vector<Case> cases = {
        {2000, 2005, {"p2000", "p2005"}},
        {2005, 2000, {"p1999", "p2000", "p2005", "p2006", "none", "bad", "huge"}},
        {-1, 2005, {"p1999", "p2000", "p2005", "p2006", "none", "bad", "huge"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "-" + std::to_string(c.last));
        DataReader reader;
        readHitsOf(reader, "a.xml", c.first, c.last);
        std::vector<std::string> titles;
        for (const PaperRecord* p : reader.authorship->papers)
            titles.push_back(p->title);
        EXPECT_EQ(titles, c.titles);
        // Authors of papers left out by the window stay.
        EXPECT_EQ(authorNames(reader), (std::vector<std::string>{"Old", "A", "B", "C", "D", "E", "F"}));
    }
    DataReader reader;
    readHitsOf(reader, "a.xml", -1, -1);
    EXPECT_EQ(reader.authorship->papers[1]->year, 2000);
    // Surrounding white space is skipped, so this year reads as 2005.
    EXPECT_EQ(reader.authorship->papers[2]->year, 2005);
    EXPECT_EQ(reader.authorship->papers[5]->year, 20) << "digits before other characters are the year";
    EXPECT_EQ(reader.authorship->papers[6]->year, -1) << "a year beyond 32 bits is no year";
    EXPECT_TRUE(log().contains("no year!"));
}

TEST(Authorship, RepeatedAuthorsAndPapersWithoutAuthors)
{
    // The hits, in order: a paper naming X twice; an empty authors element; authors given only as
    // editor; an info without authors followed by a second info; and an empty author with an empty
    // title.
    writeFile("a.xml", "<r><hits>"
                       "<hit><info><authors><author>X</author><author>Y</author><author>X</author></authors>"
                       "<title>twice</title><year>2001</year></info></hit>"
                       "<hit><info><authors/><title>empty</title><year>2001</year></info></hit>"
                       "<hit><info><authors><editor>Z</editor></authors><title>editors</title></info></hit>"
                       "<hit><info><title>none</title></info><info><authors><author>W</author></authors>"
                       "<title>skipped</title></info></hit>"
                       "<hit><info><authors><author/></authors><title/></info></hit>"
                       "</hits></r>");
    DataReader reader;
    ASSERT_TRUE(reader.loadXML("a.xml"));
    // X is kept once per paper, and W from the fourth hit's second info is never read. The last
    // hit has an empty title, year -1 and one author with an empty name, so its line is a space,
    // -1, a colon, a space and nothing more.
    EXPECT_EQ(paperLines(reader), (std::vector<std::string>{"twice 2001: X Y", " -1: "}));
    EXPECT_EQ(authorNames(reader), (std::vector<std::string>{"X", "Y", ""}));
    // An empty "authors" element ends the reading of its paper, so that paper has no title.
    bool untitled = false;
    for (const auto& line : log().lines)
        untitled |= line.text == "[ERROR!]no authors for paper ";
    EXPECT_TRUE(untitled) << log().dump();
    // The editor-only paper and the author-less info each leave their paper out with a message.
    for (const char* message : {"No Author Found.", "no authors for paper editors",
                                "there is one paper has no authors", "no title!"})
        EXPECT_TRUE(log().contains(message)) << message << "\n" << log().dump();
}

TEST(Authorship, BecomesEntitiesAndRelationships)
{
    // Ann, Bob and Cy in first-seen order; the second paper lists Bob, Cy and Ann.
    writeFile("a.xml", authorshipXml({{{"Ann", "Bob"}, "Graphs, drawn", "2001"}, {{"Bob", "Cy", "Ann"}, "Sets", "2002"}}));
    DataReader reader;
    ASSERT_TRUE(reader.loadXML("a.xml"));
    auto data = makeData({{0, 0, 0}});
    // Conversion appends to the existing data, so the authors become entities 1 to 3 after the
    // entity already there. Each paper's members follow its author order, so Sets has Bob 2, Cy 3
    // and Ann 1.
    ASSERT_TRUE(reader.authorshipToERData(data.get()));
    ASSERT_EQ(data->entityCount(), 4);
    ASSERT_EQ(data->relationshipCount(), 2);
    EXPECT_EQ(data->entityList[1]->label, "Ann");
    EXPECT_EQ(data->entityList[3]->label, "Cy");
    // Each author record is linked to the entity made for it.
    EXPECT_EQ(reader.authorship->authors[2]->entity, data->entityList[3]);
    EXPECT_EQ(data->relationshipList[0]->label, "Graphs drawn");
    EXPECT_EQ(data->relationshipList[1]->label, "Sets");
    EXPECT_EQ(data->relationshipList[1]->getEntityIndices(), (std::vector<int>{2, 3, 1}));
    data->checkIndices();
}

TEST(Authorship, FailuresChangeNothing)
{
    auto data = makeData({{0, 0, 0}});
    DataReader reader;
    // With nothing loaded, the conversion fails and adds nothing.
    EXPECT_FALSE(reader.authorshipToERData(data.get()));
    EXPECT_EQ(data->entityCount(), 1);

    writeFile("a.xml", authorshipXml({{{"Ann"}, "T", "2001"}}));
    ASSERT_TRUE(reader.loadXML("a.xml"));
    // The loaded document's pointer is kept so the test can show that each failed load leaves it
    // in place.
    AuthorDocument* before = reader.authorship;
    // An unclosed element, an empty file, an undefined entity and a stray byte must each fail to
    // parse.
    for (const char* text : {"<r><hits></r>", "", "<r>&undefined;</r>", "<r>\x8clt</r>"}) {
        SCOPED_TRACE(text);
        writeFile("bad.xml", text);
        log().clear();
        EXPECT_FALSE(reader.loadXML("bad.xml"));
        EXPECT_TRUE(log().contains("Document not parsed successfully. \n")) << log().dump();
        EXPECT_EQ(reader.authorship, before);
    }
    // A missing file fails too, and its message names the path.
    EXPECT_FALSE(reader.loadXML("missing.xml"));
    EXPECT_TRUE(log().contains("missing.xml"));
    EXPECT_EQ(reader.authorship, before);
    EXPECT_EQ(reader.authorship->papers.size(), 1u);
}

TEST(Authorship, NoExternalEntityOrDtdIsRead)
{
    writeFile("secret.txt", "SECRET");
    writeFile("secret.dtd", "<!ENTITY leak \"LEAKED\">");
    // An external general entity, an external parameter entity, an external DTD and an absolute
    // file URL to the same secret text.
    const std::vector<std::string> documents = {
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"secret.txt\">]>"
        "<r><hits><hit><info><authors><author>A&x;</author></authors><title>t&x;</title></info></hit></hits></r>",
        "<!DOCTYPE r [<!ENTITY % p SYSTEM \"secret.dtd\"> %p;]>"
        "<r><hits><hit><info><authors><author>A&leak;</author></authors><title>t</title></info></hit></hits></r>",
        "<!DOCTYPE r SYSTEM \"secret.dtd\">"
        "<r><hits><hit><info><authors><author>A&leak;</author></authors><title>t</title></info></hit></hits></r>",
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + kova::test::scratchRoot() + "/build/secret.txt\">]>"
        "<r><hits><hit><info><authors><author>A&x;</author></authors><title>t</title></info></hit></hits></r>",
    };
    int parsed = 0;
    for (const std::string& xml : documents) {
        SCOPED_TRACE(xml);
        writeFile("x.xml", xml);
        DataReader reader;
        // The parameter entity's declarations are never read, so its document fails.
        if (!reader.loadXML("x.xml"))
            continue;
        ++parsed;
        ASSERT_NE(reader.authorship, nullptr);
        for (const AuthorRecord* a : reader.authorship->authors)
            EXPECT_EQ(a->name, "A");
        for (const PaperRecord* p : reader.authorship->papers)
            EXPECT_EQ(p->title.find("SECRET"), std::string::npos);
    }
    EXPECT_EQ(parsed, 3);
    // Internal entities are substituted.
    writeFile("x.xml", "<!DOCTYPE r [<!ENTITY n \"Ann\">]><r><hits><hit><info><authors><author>&n; &amp; co"
                       "</author></authors><title>t</title></info></hit></hits></r>");
    DataReader reader;
    ASSERT_TRUE(reader.loadXML("x.xml"));
    // The internal entity n and the predefined &amp; are expanded, giving Ann & co.
    EXPECT_EQ(authorNames(reader), (std::vector<std::string>{"Ann & co"}));
}

TEST(Authorship, EntityExpansionIsBounded)
{
    // Nested references a billionfold, and one large entity named many times.
    std::string laughs = "<!DOCTYPE r [<!ENTITY a0 \"lol\">";
    // Each level from a1 to a9 names the one below ten times, so a9 stands for 10^9 copies of lol.
    for (int i = 1; i < 10; ++i) {
        laughs += "<!ENTITY a" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k)
            laughs += "&a" + std::to_string(i - 1) + ";";
        laughs += "\">";
    }
    laughs += "]><r><hits><hit><info><authors><author>&a9;</author></authors><title>t</title></info></hit></hits></r>";
    // The wide document names a 10000-character entity 3000 times per author, which is 30 million
    // characters for each of three authors.
    std::string wide = "<!DOCTYPE r [<!ENTITY b \"" + std::string(10000, 'B') + "\">]><r><hits>";
    for (int hit = 0; hit < 3; ++hit) {
        wide += "<hit><info><authors><author>";
        for (int k = 0; k < 3000; ++k)
            wide += "&b;";
        wide += "</author></authors><title>t</title></info></hit>";
    }
    wide += "</hits></r>";
    for (const std::string& xml : {laughs, wide}) {
        writeFile("x.xml", xml);
        log().clear();
        DataReader reader;
        // A refused load is accepted. Since the checks below expect only B characters, the nested
        // document can pass only by being refused.
        if (!reader.loadXML("x.xml"))
            continue;
        ASSERT_NE(reader.authorship, nullptr);
        ASSERT_EQ(reader.authorship->authors.size(), 1u);
        // Each over-long author text is cut to 64 KiB. The three identical cut names merge into
        // one author, and the log counts the three long texts.
        EXPECT_EQ(reader.authorship->authors[0]->name, std::string(64 * 1024, 'B'));
        EXPECT_EQ(reader.authorship->papers.size(), 3u);
        EXPECT_TRUE(log().contains("3 texts of the authorship file were longer")) << log().dump();
    }
}
