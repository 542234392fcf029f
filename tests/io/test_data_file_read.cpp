/*
 * Tests readERDataFile, through readData, on small files written to the working directory,
 * checking both the data built and the lines left in the shared log. A file holds optional header
 * lines, '#' information lines and a counts line of entities and relationships. Then comes one
 * line per entity (index, label, x, y and, in three dimensions, z) and one per relationship
 * (index, colour channels when saved, label, member count, members and, for a single member, an
 * angle). A file is either refused as a whole, giving null, or loaded as far as it goes with
 * warnings.
 */
#include "DataFixtures.h"
#include "IoTestSupport.h"
#include "TestSupport.h"

#include "elements/Entity.h"
#include "elements/Graph.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "elements/Topology.h"
#include "io/CSVGraph.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using kova::test::kHead2D;
using kova::test::log;
using kova::test::readData;
using kova::test::writeFile;

namespace {

// One file and its expected outcome; the two counts are checked only when loads is true.
struct ReadCase
{
    const char* name;
    std::string text;
    bool loads;
    // With these counts, when it loads.
    int entities;
    int relationships;
    // Lines the log must hold; none at all when empty.
    std::vector<std::string> messages;
};

} // namespace

// A header line with a trailing blank is not taken as a header, so it is parsed as a counts line
// and fails. A '#' line that resembles a header is only information. Coordinates must fit single
// precision, so x = 1e300 is refused while the largest single-precision value loads, written in
// full or shortest. A member count of 2000000000 fails as too few fields.
TEST(DataFileReader, AcceptsOrRefusesEachFileAsAWhole)
{
    // The 2D header without its colours line, so relationship lines hold no colour fields.
    const std::string noColors = "Kova Relationship Data 2D\nComma Delimiter\n";
    const std::vector<ReadCase> cases = {
        {"header with a trailing blank is a counts line", "Kova Relationship Data 2D \n1 0\n", false, 0, 0,
         {"is not a number"}},
        {"information line that looks like a header", "#Kova Relationship Data\n2 0\n0 a 1 2 3\n1 b 4 5 6\n", true, 2,
         0, {}},
        {"counts line with a third field", "3 2 9\n0 a 0 0 0\n1 b 1 0 0\n2 c 2 0 0\n0 r 2 0 1\n1 s 2 1 2\n", true, 3,
         2, {}},
        {"Windows line ends and a byte-order mark",
         "\xEF\xBB\xBFKova Relationship Data 2D\r\nComma Delimiter\r\n1,0\r\n0,a,1,2\r\n", true, 1, 0, {}},
        {"label that is a number", kHead2D + "1,0\n0,12,1,2\n", true, 1, 0, {}},
        {"no entities, no relationships", kHead2D + "0,0\n", true, 0, 0, {}},
        // Missing fields.
        {"three dimensions need five fields", "1 0\n0 a 1 2\n", false, 0, 0, {"There is no enough elements!"}},
        {"three dimensions take no sixth field", "1 0\n0 a b 1 2 3\n", false, 0, 0, {"There is no enough elements!"}},
        {"a line of blanks", "1 0\n    \n", false, 0, 0, {"There is no enough elements!"}},
        {"y missing after the label", kHead2D + "1,0\n0,a,b,1\n", false, 0, 0, {"There is no enough elements!"}},
        {"blank after a comma", kHead2D + "1,0\n0,a, 1,2\n", false, 0, 0, {"There is no enough elements!"}},
        {"counts line of one field", kHead2D + "3\n", false, 0, 0, {"There is no enough elements!"}},
        {"colours missing", kHead2D + "1,1\n0,a,0,0\n0,1,2\n", false, 0, 0, {"There is no enough elements!"}},
        {"label that no count ends", kHead2D + "1,1\n0,a,0,0\n0,1,2,3,r,s\n", false, 0, 0,
         {"There is no enough elements!"}},
        {"fewer members than the count", kHead2D + "2,1\n0,a,0,0\n1,b,1,0\n0,1,2,3,r,3,0,1\n", false, 0, 0,
         {"There is no enough elements!"}},
        // Bad numbers, named by line and field.
        {"counts not numbers", kHead2D + "x,1\n", false, 0, 0, {"line 4, field 1: \"x\" is not a number"}},
        {"count beyond 32 bits", kHead2D + "99999999999,0\n", false, 0, 0, {"is not a number"}},
        {"negative count", kHead2D + "-1,0\n", false, 0, 0, {"must not be negative"}},
        {"entity index not a number", kHead2D + "1,0\nq,a,0,0\n", false, 0, 0, {"is not a number"}},
        {"y not a number", kHead2D + "1,0\n0,a,1,nan\n", false, 0, 0, {"line 5, field 4: \"nan\" is not a number"}},
        {"x not a number", kHead2D + "1,0\n0,a,nan,1\n", false, 0, 0, {"line 5, field 3: \"nan\" is no coordinate"}},
        {"x infinite", kHead2D + "2,0\n0,a,1,2\n1,b,-inf,1\n", false, 0, 0, {"line 6, field 3: \"-inf\" is no coordinate"}},
        {"x beyond single precision", kHead2D + "1,0\n0,a,1e300,1\n", false, 0, 0,
         {"line 5, field 3: \"1e300\" is no coordinate"}},
        {"x beyond double precision, three dimensions", "1 0\n0 a 1e400 1 2\n", false, 0, 0,
         {"line 2, field 3: \"1e400\" is no coordinate"}},
        {"coordinates at the largest single-precision value, as written and shortest",
         kHead2D + "2,0\n0,a,340282346638528859811704183484516925440.0000000000000000,1\n1,b,-3.4028234663852886e+38,"
                   "3.4028234663852886e38\n",
         true, 2, 0, {}},
        {"colour not a number", kHead2D + "1,1\n0,a,0,0\n0,red,0,0,r,1,0\n", false, 0, 0,
         {"line 6, field 2: \"red\" is not a number"}},
        {"member count beyond 32 bits", kHead2D + "1,1\n0,a,0,0\n0,1,2,3,r,99999999999,0\n", false, 0, 0,
         {"is not a number"}},
        {"huge member count", kHead2D + "1,1\n0,a,0,0\n0,1,2,3,r,2000000000,0\n", false, 0, 0,
         {"There is no enough elements!"}},
        {"monogon angle not a number", kHead2D + "1,1\n0,a,0,0\n0,1,2,3,r,1,0,x\n", false, 0, 0,
         {"line 6, field 8: \"x\" is not a number"}},
        {"monogon angle beyond single precision", kHead2D + "1,1\n0,a,0,0\n0,1,2,3,r,1,0,1e300\n", false, 0, 0,
         {"line 6, field 8: \"1e300\" is not a number"}},
        {"monogon angle at the largest single-precision value",
         kHead2D + "1,1\n0,a,0,0\n0,1,2,3,r,1,0,-3.4028234663852886e+38\n", true, 1, 1, {}},
        // Members.
        {"member out of scope", kHead2D + "1,1\n0,a,0,0\n7,1,2,3,r,1,1\n", false, 0, 0,
         {"Relationship 7 includes entity out of scope!"}},
        {"negative member", kHead2D + "1,1\n0,a,0,0\n0,1,2,3,r,1,-1\n", false, 0, 0, {"out of range entity index"}},
        {"member never read", kHead2D + "2,1\n0,a,0,0\n#note\n0,1,2,3,r,1,1\n", false, 0, 0,
         {"out of range entity index", "line 6: a header, comment or empty line inside the entity block"}},
        // Lines left out, the read goes on.
        {"'#' and empty lines inside the blocks, said once per block",
         kHead2D + "3,3\n0,a,0,0\n#note\n\n0,1,2,3,r,1,0\n#x\nComma Delimiter\n1,1,2,3,s,1,0\n", true, 1, 1,
         {"[Warning!]line 6: a header, comment or empty line inside the entity block takes the place of an entity",
          "[Warning!]line 9: a header, comment or empty line inside the relationship block takes the place of a "
          "relationship"}},
        {"relationship without members", kHead2D + "1,2\n0,a,0,0\n0,1,2,3,empty,0\n1,1,2,3,r,1,0\n", true, 1, 1,
         {"relationship 0 has no entities and is left out"}},
        {"duplicated member", noColors + "4,2\n0,a,0,0\n1,b,1,0\n2,c,2,0\n3,d,3,0\n0,p,2,3,3\n1,q,2,0,1\n", true, 4, 1,
         {"polygon has duplicated nodes is not allowed"}},
        // Files that hold less than they promise read as far as they go, with a warning.
        {"empty file", "", true, 0, 0, {"[Warning!]the file is empty"}},
        {"headers and information only", kHead2D + "#nothing here\n", true, 0, 0,
         {"[Warning!]the file has no counts line"}},
        {"file cut inside the entity block", kHead2D + "3,0\n0,a,0,0\n", true, 1, 0,
         {"[Warning!]the file ends after 1 of 3 entities"}},
        {"huge counts", kHead2D + "2000000000,2000000000\n0,a,0,0\n", true, 1, 0,
         {"[Warning!]the file ends after 1 of 2000000000 entities"}},
        {"file cut inside the relationship block",
         kHead2D + "3,280\n0,a,0,0\n1,b,1,0\n2,c,0,1\n0,1,2,3,r,2,0,1\n1,1,2,3,s,3,0,1,2\n", true, 3, 2,
         {"[Warning!]the file ends after 2 of 280 relationships"}},
        {"file cut right after the entity block", kHead2D + "1,2\n0,a,0,0\n", true, 1, 0,
         {"[Warning!]the file ends after 0 of 2 relationships"}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        log().clear();
        writeFile("case.er", c.text);
        std::unique_ptr<ERData> data = readData("case.er");
        if (c.loads) {
            ASSERT_TRUE(data) << log().dump();
            EXPECT_EQ(data->entityCount(), c.entities);
            EXPECT_EQ(data->relationshipCount(), c.relationships);
            data->checkIndices();
        } else {
            EXPECT_FALSE(data);
        }
        // Every listed message must appear. With none listed the log must stay empty, and a loaded
        // file must log exactly its listed lines, each once. A refused file may log more.
        for (const std::string& m : c.messages)
            EXPECT_TRUE(log().contains(m)) << m << "\n" << log().dump();
        if (c.messages.empty()) {
            EXPECT_TRUE(log().lines.empty()) << log().dump();
        } else if (c.loads) {
            EXPECT_EQ(log().lines.size(), c.messages.size()) << "said once" << log().dump();
        }
    }
}

TEST(DataFileReader, ReadsLabelsNumbersColoursAndInformation)
{
    // Three dimensions, blank delimited, no colours: the monogon carries its angle.
    writeFile("space.er", "Kova Relationship Data\n#one\n5 2\n0 A0 1 2 3\n1 B 4 5 6\n2 C 0 0 0\n3 D 0 0 0\n"
                          "4 E 7 8.5 -9\n0 P0 1 4 0.5\n1 tri 3 0 2 1\n#two\n");
    // The '#' lines before the counts and after the last relationship both go into info, each
    // ending in a newline. P0 has one member, entity 4, and keeps the trailing 0.5 as its monogon
    // angle. tri keeps its members in file order: 0, 2, 1.
    std::unique_ptr<ERData> space = readData("space.er");
    ASSERT_TRUE(space);
    EXPECT_EQ(space->info, "#one\n#two\n");
    const Entity* e = space->entityList[4];
    EXPECT_EQ(e->label, "E");
    EXPECT_EQ(e->x, 7.0);
    EXPECT_EQ(e->y, 8.5);
    EXPECT_EQ(e->z, -9.0);
    const Relationship* monogon = space->relationshipList[0];
    EXPECT_EQ(monogon->label, "P0");
    ASSERT_EQ(monogon->getCardinality(), 1);
    EXPECT_EQ(monogon->getEntity(0), e);
    EXPECT_EQ(monogon->getMonogonRotation(), 0.5);
    const Relationship* tri = space->relationshipList[1];
    EXPECT_EQ(tri->getEntity(0), space->entityList[0]);
    EXPECT_EQ(tri->getEntity(1), space->entityList[2]);
    EXPECT_EQ(tri->getEntity(2), space->entityList[1]);

    // Two dimensions, comma delimited, colours: labels gather the fields that are no number.
    writeFile("comma.er", kHead2D + "2,2\n5,a,b c,1e1,2.5,99\n9,x,0,0\n0,10,20,300,r,s,2,0,1\n1,0,0,0,m,1,1\n");
    // "a" and "b c" are not numbers, so they join as the label "a,b c"; 1e1 gives x = 10 and 2.5
    // gives y, with z 0 in two dimensions.
    std::unique_ptr<ERData> comma = readData("comma.er");
    ASSERT_TRUE(comma);
    const Entity* a = comma->entityList[0];
    EXPECT_EQ(a->label, "a,b c");
    EXPECT_EQ(a->x, 10.0);
    EXPECT_EQ(a->y, 2.5);
    EXPECT_EQ(a->z, 0.0);
    EXPECT_EQ(a->getIndex(), 0) << "the index field does not number the entities";
    const Relationship* r = comma->relationshipList[0];
    EXPECT_EQ(r->label, "r,s");
    // Channels are divided by 255, so 10 gives 10/255 and 300, held to 255, gives 1.0; alpha is
    // 0.5 since the file holds none.
    const ColorRGBA c = r->getColor();
    EXPECT_DOUBLE_EQ(c.r, 10 / 255.0);
    EXPECT_DOUBLE_EQ(c.g, 20 / 255.0);
    EXPECT_DOUBLE_EQ(c.b, 1.0) << "a component above 255 is held to 255";
    EXPECT_EQ(c.a, 0.5);
    EXPECT_EQ(comma->relationshipList[1]->getMonogonRotation(), 0.0) << "a monogon without an angle field";
}

TEST(DataFileReader, MissingFileAndNonAsciiLabels)
{
    EXPECT_FALSE(readData("missing.er"));
    EXPECT_TRUE(log().contains("[ERROR!]File does not exist."));

    log().clear();
    // The label is cut at its first byte outside ASCII, keeping "caf", and the cut is logged while
    // the entity still loads.
    writeFile("utf8.er", kHead2D + "1,0\n0,caf\xC3\xA9,1,2\n");
    std::unique_ptr<ERData> data = readData("utf8.er");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->entityList[0]->label, "caf");
    EXPECT_TRUE(log().contains("trimmed label caf"));
}

TEST(FieldTests, RealAndIntegerFields)
{
    // isFloatNumber takes a whole field with optional sign, fraction and exponent while the value
    // fits single precision. Long fractions pass, and so does the negative of the largest
    // single-precision value.
    for (const char* yes : {"1", "-2.5", "3e4", "+7", "0.1000000000000000", "12345678.1234567890123456",
                            "-340282346638528859811704183484516925440"})
        EXPECT_TRUE(isFloatNumber(yes)) << yes;
    // Refused fields are empty ones, blanks at either end, letters, a comma for the point, a bare
    // exponent or sign, nan, inf, and magnitudes past single precision such as 1e50 or the last
    // long number.
    for (const char* no : {"", " 1", "1 ", "x1", "1e50", "nan", "inf", "1,5", "1e", "-",
                           "340282366920938463463374607431768211456"})
        EXPECT_FALSE(isFloatNumber(no)) << no;
    // isIntegerNumber takes only unsigned digit strings, leading zeros included.
    for (const char* yes : {"0", "12", "007"})
        EXPECT_TRUE(isIntegerNumber(yes)) << yes;
    for (const char* no : {"", "-1", "+3", "1.0", " 1", "1a"})
        EXPECT_FALSE(isIntegerNumber(no)) << no;
}

TEST(DataFileReader, OneRelationshipOfThousandsOfMembersReadsAndRefreshes)
{
    // Places 3000 entities evenly on the unit circle. One relationship line of 3006 fields names
    // all of them: index, three colours, label, count and 3000 members.
    const int m = 3000;
    std::string text = kHead2D + std::to_string(m) + ",1\n";
    for (int i = 0; i < m; ++i) {
        const double a = 2.0 * M_PI * i / m;
        text += std::to_string(i) + ",A" + std::to_string(i) + "," + std::to_string(std::cos(a)) + "," +
                std::to_string(std::sin(a)) + "\n";
    }
    text += "0,0,0,0,P0," + std::to_string(m);
    for (int i = 0; i < m; ++i)
        text += "," + std::to_string(i);
    writeFile("large.er", text + "\n");

    std::unique_ptr<ERData> data = readData("large.er");
    ASSERT_TRUE(data);
    // After refreshing, each entity must have the other 2999 as sorted neighbours, excluding
    // itself, and a card of 2999. The relationship must have 3000 sides of two points each, and
    // nothing is logged.
    data->refreshRelationships();
    EXPECT_TRUE(log().lines.empty()) << log().dump();
    // Pairs are added in member order, so every entity lists all others in ascending order.
    for (int i : {0, 1, 1234, m - 1}) {
        const std::vector<int> neighbours = indicesOfElements(data->entityList[static_cast<size_t>(i)]->neighbors);
        ASSERT_EQ(neighbours.size(), static_cast<size_t>(m - 1)) << i;
        EXPECT_TRUE(std::is_sorted(neighbours.begin(), neighbours.end())) << i;
        EXPECT_EQ(std::count(neighbours.begin(), neighbours.end(), i), 0) << i;
    }
    for (const Entity* e : data->entityList)
        EXPECT_EQ(e->getCard(), m - 1);
    const Relationship* r = data->relationshipList[0];
    ASSERT_EQ(r->scaffolds.size(), static_cast<size_t>(m));
    for (const Scaffold& side : r->scaffolds)
        EXPECT_EQ(side.points.size(), 2u) << "no other relationship shares a side";
    // The members spread evenly round a circle about the origin, so the centre's x stays within
    // 1e-6 of zero.
    EXPECT_NEAR(r->getCenter().x, 0.0, 1e-6);
}

TEST(DataFileReader, ThousandsOfDigonsOnOnePairReadAndRefresh)
{
    // The edge list names one pair k times: k digons stacked on it, lens angles growing with
    // their index; then locations move the pair and every lens follows.
    const int k = 3000;
    // 3000 identical lines a,b give two entities and 3000 digons on the same pair.
    std::string csv;
    for (int i = 0; i < k; ++i)
        csv += "a,b\n";
    writeFile("stacked.csv", csv);
    std::unique_ptr<Graph> graph(readCSVGraph("stacked.csv"));
    std::unique_ptr<ERData> data(graph->toERData());
    ASSERT_EQ(data->entityCount(), 2);
    ASSERT_EQ(data->relationshipCount(), k);
    data->refreshRelationships();

    // For lens i the half-angle h is half of g_lensAngle + i × g_multipleDigonAngleOffset, in
    // radians. The control point lies tan(h)·L/2 from the pair's midpoint along the unit normal
    // (-(y0 - y1), x0 - x1)/L. The tolerance grows with the size of that offset.
    auto expectLenses = [&] {
        const Point3 p0 = data->entityList[0]->getLoc();
        const Point3 p1 = data->entityList[1]->getLoc();
        const double L = std::hypot(p0.x - p1.x, p0.y - p1.y);
        const double nx = -(p0.y - p1.y) / L, ny = (p0.x - p1.x) / L;
        for (int i : {0, 1, 2, 1500, k - 1}) {
            SCOPED_TRACE(i);
            const double h = (g_lensAngle + g_multipleDigonAngleOffset * i) * M_PI / 180.0 / 2.0;
            const double off = std::tan(h) * L / 2.0;
            const Point3 c = data->relationshipList[static_cast<size_t>(i)]->scaffolds[0].controlPoint;
            EXPECT_NEAR(c.x, (p0.x + p1.x) / 2 + off * nx, 1e-9 * (1 + std::fabs(off)));
            EXPECT_NEAR(c.y, (p0.y + p1.y) / 2 + off * ny, 1e-9 * (1 + std::fabs(off)));
        }
    };
    expectLenses();

    // Moves a to (3, 1) and b to (5, 2), so L becomes √5, and every lens must follow the new
    // locations.
    writeFile("moved.er", kHead2D + "2,0\n0,a,3,1\n1,b,5,2\n");
    ASSERT_TRUE(loadERDataLocations("moved.er", data.get()));
    EXPECT_EQ(data->entityList[1]->getLoc().x, 5.0);
    expectLenses();
    // The first digon's degree is k - 1 = 2999, one less than the number of digons on the pair.
    EXPECT_EQ(data->relationshipList[0]->getDegree(), k - 1);
}
