#include "DataFixtures.h"
#include "IoTestSupport.h"
#include "TestSupport.h"

#include "elements/Entity.h"
#include "elements/Relationship.h"

#include <gtest/gtest.h>

using kova::test::kHead2D;
using kova::test::log;
using kova::test::readData;
using kova::test::writeFile;

namespace {

struct ReadCase
{
    const char* name;
    std::string text;
    // Empty: the read succeeds with the counts below.
    const char* failure;
    int entities;
    int relationships;
};

} // namespace

TEST(DataFileReader, AcceptsOrRefusesEachFileAsAWhole)
{
    const std::string noColors = "Kova Relationship Data 2D\nComma Delimiter\n";
    const std::vector<ReadCase> cases = {
        {"empty file", "", "", 0, 0},
        {"headers and information only", kHead2D + "#nothing here\n", "", 0, 0},
        {"header with a trailing blank is a counts line", "Kova Relationship Data 2D \n1 0\n", "is not a number", 0, 0},
        {"information line that looks like a header", "#Kova Relationship Data\n2 0\n0 a 1 2 3\n1 b 4 5 6\n", "", 2,
         0},
        {"counts line with a third field", "3 2 9\n0 a 0 0 0\n1 b 1 0 0\n2 c 2 0 0\n0 r 2 0 1\n1 s 2 1 2\n", "", 3, 2},
        {"Windows line ends and a byte-order mark",
         "\xEF\xBB\xBFKova Relationship Data 2D\r\nComma Delimiter\r\n1,0\r\n0,a,1,2\r\n", "", 1, 0},
        {"label that is a number", kHead2D + "1,0\n0,12,1,2\n", "", 1, 0},
        // Missing fields.
        {"three dimensions need five fields", "1 0\n0 a 1 2\n", "There is no enough elements!", 0, 0},
        {"three dimensions take no sixth field", "1 0\n0 a b 1 2 3\n", "There is no enough elements!", 0, 0},
        {"a line of blanks", "1 0\n    \n", "There is no enough elements!", 0, 0},
        {"y missing after the label", kHead2D + "1,0\n0,a,b,1\n", "There is no enough elements!", 0, 0},
        {"blank after a comma", kHead2D + "1,0\n0,a, 1,2\n", "There is no enough elements!", 0, 0},
        {"counts line of one field", kHead2D + "3\n", "There is no enough elements!", 0, 0},
        {"colours missing", kHead2D + "1,1\n0,a,0,0\n0,1,2\n", "There is no enough elements!", 0, 0},
        {"label that no count ends", kHead2D + "1,1\n0,a,0,0\n0,1,2,3,r,s\n", "There is no enough elements!", 0, 0},
        {"fewer members than the count", kHead2D + "2,1\n0,a,0,0\n1,b,1,0\n0,1,2,3,r,3,0,1\n",
         "There is no enough elements!", 0, 0},
        // Bad numbers.
        {"counts not numbers", kHead2D + "x,1\n", "is not a number", 0, 0},
        {"count beyond 32 bits", kHead2D + "99999999999,0\n", "is not a number", 0, 0},
        {"negative count", kHead2D + "-1,0\n", "must not be negative", 0, 0},
        {"huge counts", kHead2D + "2000000000,2000000000\n0,a,0,0\n", "the file ends before its 2000000000 entities",
         0, 0},
        {"file cut inside the entity block", kHead2D + "3,0\n0,a,0,0\n", "the file ends before", 0, 0},
        {"entity index not a number", kHead2D + "1,0\nq,a,0,0\n", "is not a number", 0, 0},
        {"y not a number", kHead2D + "1,0\n0,a,1,nan\n", "is not a number", 0, 0},
        {"colour not a number", kHead2D + "1,1\n0,a,0,0\n0,red,0,0,r,1,0\n", "is not a number", 0, 0},
        {"member count beyond 32 bits", kHead2D + "1,1\n0,a,0,0\n0,1,2,3,r,99999999999,0\n", "is not a number", 0,
         0},
        {"huge member count", kHead2D + "1,1\n0,a,0,0\n0,1,2,3,r,2000000000,0\n", "There is no enough elements!", 0,
         0},
        {"monogon angle not a number", kHead2D + "1,1\n0,a,0,0\n0,1,2,3,r,1,0,x\n", "is not a number", 0, 0},
        // Members.
        {"member out of scope", kHead2D + "1,1\n0,a,0,0\n7,1,2,3,r,1,1\n",
         "Relationship 7 includes entity out of scope!", 0, 0},
        {"negative member", kHead2D + "1,1\n0,a,0,0\n0,1,2,3,r,1,-1\n", "out of range entity index", 0, 0},
        {"member never read", kHead2D + "2,1\n0,a,0,0\n#note\n0,1,2,3,r,1,1\n", "out of range entity index", 0, 0},
        // Lines left out, the read goes on.
        {"'#' and empty lines inside the blocks", kHead2D + "3,2\n0,a,0,0\n#note\n\n0,1,2,3,r,1,0\n#x\n1,1,2,3,s,1,0\n",
         "", 1, 1},
        {"relationship without members", kHead2D + "1,2\n0,a,0,0\n0,1,2,3,empty,0\n1,1,2,3,r,1,0\n",
         "relationship 0 has no entities and is left out", 1, 1},
        {"duplicated member", noColors + "4,2\n0,a,0,0\n1,b,1,0\n2,c,2,0\n3,d,3,0\n0,p,2,3,3\n1,q,2,0,1\n",
         "polygon has duplicated nodes is not allowed", 4, 1},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        log().clear();
        writeFile("case.er", c.text);
        std::unique_ptr<ERData> data = readData("case.er");
        if (std::string(c.failure).empty() || c.entities > 0) {
            ASSERT_TRUE(data) << log().dump();
            EXPECT_EQ(data->entityCount(), c.entities);
            EXPECT_EQ(data->relationshipCount(), c.relationships);
            data->checkIndices();
        } else {
            EXPECT_FALSE(data);
        }
        if (!std::string(c.failure).empty())
            EXPECT_TRUE(log().contains(c.failure)) << log().dump();
        else
            EXPECT_TRUE(log().lines.empty()) << log().dump();
    }
}

TEST(DataFileReader, ReadsLabelsNumbersColoursAndInformation)
{
    // Three dimensions, blank delimited, no colours: the monogon carries its angle.
    writeFile("space.er", "Kova Relationship Data\n#one\n5 2\n0 A0 1 2 3\n1 B 4 5 6\n2 C 0 0 0\n3 D 0 0 0\n"
                          "4 E 7 8.5 -9\n0 P0 1 4 0.5\n1 tri 3 0 2 1\n#two\n");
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
    writeFile("utf8.er", kHead2D + "1,0\n0,caf\xC3\xA9,1,2\n");
    std::unique_ptr<ERData> data = readData("utf8.er");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->entityList[0]->label, "caf");
    EXPECT_TRUE(log().contains("trimmed label caf"));
}

TEST(FieldTests, RealAndIntegerFields)
{
    for (const char* yes : {"1", "-2.5", "3e4", "+7", "0.1000000000000000", "12345678.1234567890123456"})
        EXPECT_TRUE(isFloatNumber(yes)) << yes;
    for (const char* no : {"", " 1", "1 ", "x1", "1e50", "nan", "inf", "1,5", "1e", "-"})
        EXPECT_FALSE(isFloatNumber(no)) << no;
    for (const char* yes : {"0", "12", "007"})
        EXPECT_TRUE(isIntegerNumber(yes)) << yes;
    for (const char* no : {"", "-1", "+3", "1.0", " 1", "1a"})
        EXPECT_FALSE(isIntegerNumber(no)) << no;
}
