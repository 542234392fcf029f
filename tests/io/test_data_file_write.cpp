/*
 * Checks the text that saveERDataFile and writeERDataFile2D write, how loadERDataLocations applies
 * positions and monogon angles from such a file, and the per-component files of
 * writeConnectedSubsets. Most tests build data with makeData and save it. They then either compare
 * the exact bytes from readFile or read the file back with readData and compare fields. Warnings
 * and errors go to the shared log(), so a test clears it before any check that counts its lines.
 * Files are named by relative paths, so the tests share one working folder and reuse names such as
 * info.er.
 */
#include "DataFixtures.h"
#include "IoTestSupport.h"
#include "TestSupport.h"

#include "elements/Entity.h"
#include "elements/NumberFormat.h"
#include "elements/Relationship.h"

#include <QDir>
#include <QFile>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using kova::test::expectRelationshipAsWritten;
using kova::test::kHead2D;
using kova::test::log;
using kova::test::makeData;
using kova::test::readData;
using kova::test::readFile;
using kova::test::writeFile;

namespace {

// Three entities, a coloured triangle and a turned monogon.
std::unique_ptr<ERData> smallSet()
{
    // Entity 2 has z = 7, which the expected text leaves out because only x and y are written. The
    // second relationship has the single member 2, so it is a monogon and its line ends with an
    // angle.
    auto data = makeData({{0, 0, 0}, {1, 0, 0}, {0.5, -0.25, 7}}, {{0, 1, 2}, {2}});
    data->relationshipList[0]->setColor({0.5, 0.25, 1.0, 0.3});
    data->relationshipList[1]->setColor({0.1, 0.2, 0.3, 0.5});
    data->relationshipList[1]->setMonogonRotation(0.5);
    data->info = "#hello\n";
    return data;
}

// Entity lines hold index, label, x and y. Relationship lines hold index, red, green, blue, label,
// member count and members. Colours are scaled by 255 and cut down, so 0.5, 0.25, 1.0 gives 127,
// 63, 255 and 0.1, 0.2, 0.3 gives 25, 51, 76; alpha is not written.
const char* const kSmallSetText = "Kova Relationship Data 2D\n"
                                  "Comma Delimiter\n"
                                  "Relationship Colors Saved\n"
                                  "#hello\n"
                                  "3,2\n"
                                  "0,A0,0.0000000000000000,0.0000000000000000\n"
                                  "1,A1,1.0000000000000000,0.0000000000000000\n"
                                  "2,A2,0.5000000000000000,-0.2500000000000000\n"
                                  "0,127,63,255,P0,3,0,1,2\n"
                                  "1,25,51,76,P1,1,2,0.500000\n";

} // namespace

TEST(DataFileWriter, WritesTheExactTextInAnyLocale)
{
    auto data = smallSet();
    // The save must log nothing when every label and number can be written as it is.
    ASSERT_TRUE(saveERDataFile("small.er", data.get()));
    EXPECT_EQ(readFile("small.er"), kSmallSetText);
    EXPECT_TRUE(log().lines.empty()) << log().dump();

    // The second half runs only if a locale with a comma decimal separator could be set. The bytes
    // must still use points, and reading them back under that locale must still give -0.25 and
    // 0.5.
    kova::test::CommaDecimalLocale comma;
    if (!comma.active())
        GTEST_SKIP() << "no comma-decimal locale on this machine";
    ASSERT_TRUE(saveERDataFile("comma.er", data.get()));
    EXPECT_EQ(readFile("comma.er"), kSmallSetText);
    std::unique_ptr<ERData> back = readData("comma.er");
    ASSERT_TRUE(back);
    // Both values are exact binary fractions, so exact equality holds after a round trip.
    EXPECT_EQ(back->entityList[2]->y, -0.25);
    EXPECT_EQ(back->relationshipList[1]->getMonogonRotation(), 0.5);
}

TEST(DataFileWriter, CoordinatesAreThoseOfPrintf)
{
    // These are negative zero, values too small to show at 16 decimals, values with more digits
    // than a double holds, and fractions with no exact binary form. Each coordinate must match
    // printf with %.16f in the C locale, so -0.0 is written as -0.0000000000000000.
    const std::vector<double> values = {0.1, -0.0, 1e-17, 5e-17, 2.5e-16, 123456789.123456789,
                                        -3.3333333333333335, 1e20, 0.30000000000000004, 1.0 / 3.0};
    std::vector<Point3> points;
    for (double v : values)
        points.push_back({v, -v, 0});
    auto data = makeData(points);
    ASSERT_TRUE(saveERDataFile("numbers.er", data.get()));
    // With no relationships the counts line ends in ,0 and no relationship lines follow.
    std::string expected = std::string(kHead2D) + std::to_string(values.size()) + ",0\n";
    for (size_t i = 0; i < values.size(); ++i)
        expected += formatCLocale("%d,A%d,%.16f,%.16f\n", static_cast<int>(i), static_cast<int>(i), values[i],
                                  -values[i]);
    EXPECT_EQ(readFile("numbers.er"), expected);
}

TEST(DataFileWriter, RoundTripLosesOnlyWhatTheFormatCannotHold)
{
    // A triangle, a monogon and a digon, with colours and an angle that the file keeps only in
    // part: 8-bit channels and six decimals.
    auto data = makeData({{0.125, -2, 5}, {3, 4, -1}, {0.1, 0.2, 0.3}}, {{0, 1, 2}, {1}, {0, 2}});
    data->relationshipList[0]->setColor({0.3, 0.71, 1.0 / 3.0, 0.9});
    data->relationshipList[1]->setMonogonRotation(1.23456789);
    data->relationshipList[2]->setColor({1.0, 0.0, 0.5, 0.5});
    data->info = "subset 3";
    ASSERT_TRUE(saveERDataFile("first.er", data.get()));
    std::unique_ptr<ERData> back = readData("first.er");
    ASSERT_TRUE(back);

    ASSERT_EQ(back->entityCount(), 3);
    for (int i = 0; i < 3; ++i) {
        const Entity* was = data->entityList[static_cast<size_t>(i)];
        const Entity* is = back->entityList[static_cast<size_t>(i)];
        EXPECT_EQ(is->label, was->label);
        EXPECT_EQ(is->x, was->x);
        EXPECT_EQ(is->y, was->y);
        EXPECT_EQ(is->z, 0.0) << "z is not written";
    }
    ASSERT_EQ(back->relationshipCount(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        expectRelationshipAsWritten(back->relationshipList[static_cast<size_t>(i)],
                                    data->relationshipList[static_cast<size_t>(i)]);
    }
    // The angle is written as 1.234568 and read back into single precision, hence the comparison
    // with that float rather than with 1.23456789.
    EXPECT_EQ(back->relationshipList[1]->getMonogonRotation(), static_cast<float>(1.234568));
    // The information text gains the leading '#' and the trailing newline that each saved
    // information line carries.
    EXPECT_EQ(back->info, "#subset 3\n");

    // From here on nothing changes: saving what was read gives the same bytes again.
    ASSERT_TRUE(saveERDataFile("second.er", back.get()));
    EXPECT_EQ(readFile("second.er"), readFile("first.er"));
}

TEST(DataFileWriter, InformationTextKeepsItsLinesOverRoundTrips)
{
    struct Case
    {
        std::string info;
        std::string lines;
    };
    // A line without '#' gets one, an empty line becomes a lone '#', a carriage return is dropped,
    // and the header phrase Comma Delimiter is written with an underscore.
    const std::vector<Case> cases = {
        {"#abc\n", "#abc\n"},
        {"#abc\n#def\n", "#abc\n#def\n"},
        {"plain", "#plain\n"},
        {"a\n\nb\n", "#a\n#\n#b\n"},
        {"#x\r\n", "#x\n"},
        {"#Comma Delimiter here\n", "#Comma_Delimiter here\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.info);
        auto data = makeData({{0, 0, 0}});
        data->info = c.info;
        ASSERT_TRUE(saveERDataFile("info.er", data.get()));
        const std::string first = readFile("info.er");
        EXPECT_EQ(first, std::string(kHead2D) + c.lines + "1,0\n0,A0,0.0000000000000000,0.0000000000000000\n");
        std::unique_ptr<ERData> back = readData("info.er");
        ASSERT_TRUE(back);
        // Reading must give back exactly the comment lines, and saving them again must reproduce
        // the first file byte for byte.
        EXPECT_EQ(back->info, c.lines);
        ASSERT_TRUE(saveERDataFile("info.er", back.get()));
        EXPECT_EQ(readFile("info.er"), first);
    }
}

TEST(DataFileWriter, ReplacesWhatALabelCannotCarryAndSaysSoOnce)
{
    struct Case
    {
        std::string label;
        bool entity;
        std::string written;
    };
    // For an entity, a comma before 2 or 3.5 becomes a semicolon, but not one before b, 1e50 or a
    // space. For a relationship, only the comma before the whole number 12 does, not before 1.5 or
    // -1. Line breaks become spaces and header phrases get underscores.
    const std::vector<Case> cases = {
        {"a,2", true, "a;2"},
        {"a,b", true, "a,b"},
        {"1,x", true, "1,x"},
        {"a,1e50", true, "a,1e50"},
        {"a, 2", true, "a, 2"},
        {"a,2,b,3.5", true, "a;2,b;3.5"},
        {"two\nlines\r", true, "two lines "},
        {"Comma Delimiter", true, "Comma_Delimiter"},
        {"Relationship Colors Saved", false, "Relationship_Colors_Saved"},
        {"r,12", false, "r;12"},
        {"r,1.5", false, "r,1.5"},
        {"r,-1", false, "r,-1"},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        log().clear();
        auto data = makeData({{1, 2, 0}}, {{0}});
        // The cast lets one pointer stand for whichever element, entity or relationship, gets the
        // label.
        Element* element = c.entity ? static_cast<Element*>(data->entityList[0])
                                    : static_cast<Element*>(data->relationshipList[0]);
        element->label = c.label;
        ASSERT_TRUE(saveERDataFile("label.er", data.get()));
        std::unique_ptr<ERData> back = readData("label.er");
        ASSERT_TRUE(back) << readFile("label.er");
        EXPECT_EQ(c.entity ? back->entityList[0]->label : back->relationshipList[0]->label, c.written);
        // A changed label must not shift fields, so the file still reads as one entity and one
        // relationship.
        EXPECT_EQ(back->entityCount(), 1);
        EXPECT_EQ(back->relationshipCount(), 1);
        // rfind with position 0 matches only at the start, so this counts lines beginning with
        // [Warning!]. The expected count is 1 exactly when the written label differs from the one
        // set.
        const int warnings = static_cast<int>(
            std::count_if(log().lines.begin(), log().lines.end(),
                          [](const kova::test::LogLine& l) { return l.text.rfind("[Warning!]", 0) == 0; }));
        EXPECT_EQ(warnings, c.written == c.label ? 0 : 1) << log().dump();
    }

    // Many bad labels still give one warning.
    log().clear();
    auto data = makeData({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    for (Entity* e : data->entityList)
        e->label = "x,1";
    ASSERT_TRUE(saveERDataFile("labels.er", data.get()));
    // Three entities each labelled x,1 must give a single log line that counts them as 3 labels.
    ASSERT_EQ(log().lines.size(), 1u) << log().dump();
    EXPECT_TRUE(log().contains("[Warning!]3 labels"));
}

TEST(DataFileWriter, NumbersThatAreNoNumbersAndLargeAngles)
{
    // The NaN x, the infinite y and the NaN angle of relationship 0 are the three values the
    // warning counts. The colour's NaN is not among them.
    auto data = makeData({{std::numeric_limits<double>::quiet_NaN(), 1, 0}, {2, INFINITY, 0}}, {{0}, {1}});
    data->relationshipList[0]->setMonogonRotation(NAN);
    // 4π + 0.5 is two whole turns plus 0.5, so after reading back it lies within 1e-5 of 0.5.
    data->relationshipList[1]->setMonogonRotation(4 * 3.14159265358979323846 + 0.5);
    // The channels NaN, -3 and 1e300 come back as 0, 0 and 1.0.
    data->relationshipList[1]->setColor({NAN, -3, 1e300, 1});
    ASSERT_TRUE(saveERDataFile("odd.er", data.get()));
    EXPECT_TRUE(log().contains("[Warning!]3 coordinates or angles were not numbers and are written as 0"));
    std::unique_ptr<ERData> back = readData("odd.er");
    ASSERT_TRUE(back) << readFile("odd.er");
    EXPECT_EQ(back->entityList[0]->x, 0.0);
    EXPECT_EQ(back->entityList[1]->y, 0.0);
    EXPECT_EQ(back->relationshipList[0]->getMonogonRotation(), 0.0);
    EXPECT_NEAR(back->relationshipList[1]->getMonogonRotation(), 0.5, 1e-5) << "whole turns are dropped";
    const ColorRGBA c = back->relationshipList[1]->getColor();
    EXPECT_EQ(c.r, 0.0);
    EXPECT_EQ(c.g, 0.0);
    EXPECT_EQ(c.b, 1.0);
}

TEST(DataFileWriter, SubsetsAreNumberedByTheirOwnList)
{
    // Relationships {3,1}, {1,0} and {2}. Black opaque colours make every colour field 0.
    auto data = makeData({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {{3, 1}, {1, 0}, {2}});
    for (Relationship* r : data->relationshipList)
        r->setColor({0, 0, 0, 1});
    // Entities 3 and 1 only: the digon 1-0 has a member outside and is left out.
    ASSERT_TRUE(writeERDataFile2D("part.er", {data->entityList[3], data->entityList[1]},
                                  {data->relationshipList[0], data->relationshipList[1]}, ""));
    // Entity 3 becomes index 0 and entity 1 becomes index 1, by their place in the given list. So
    // the digon {3,1} is written with members 0,1 and keeps its label P0.
    EXPECT_EQ(readFile("part.er"), std::string(kHead2D) +
                                       "2,2\n"
                                       "0,A3,3.0000000000000000,0.0000000000000000\n"
                                       "1,A1,1.0000000000000000,0.0000000000000000\n"
                                       "0,0,0,0,P0,2,0,1\n");
    // Leaving out the digon 1-0 is logged as an error, and reading the file back yields just the
    // one relationship.
    EXPECT_TRUE(log().contains("[ERROR!]incorrect relationship"));
    std::unique_ptr<ERData> back = readData("part.er");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->relationshipCount(), 1);
}

TEST(DataFileWriter, AFailedSaveLeavesTheOldFileAlone)
{
    QDir().mkpath("keep");
    auto data = smallSet();
    // This first good save fixes the bytes that the failed save must leave in place.
    ASSERT_TRUE(saveERDataFile("keep/data.er", data.get()));
    const std::string good = readFile("keep/data.er");

    // Fifty more entities make the new text differ from the old, so an unchanged file shows that
    // the old bytes were kept.
    for (int i = 0; i < 50; ++i)
        data->addEntityAt({double(i), 1, 0})->resetLabel();
    log().clear();
    {
        // The limit exists only inside this block, so it no longer applies when the file is read
        // back afterwards.
        kova::test::FileSizeLimit limit(64);
        EXPECT_FALSE(saveERDataFile("keep/data.er", data.get()));
    }
    EXPECT_EQ(readFile("keep/data.er"), good);
    EXPECT_EQ(kova::test::folderEntries("keep"), QStringList{"data.er"}) << "no temporary file is left behind";
    EXPECT_TRUE(log().contains("[ERROR!]fail to write the data to keep/data.er: ")) << log().dump();
    // The failure logs one error line that names the path, and nothing else.
    EXPECT_EQ(log().lines.size(), 1u) << log().dump();

    log().clear();
    // A missing folder fails with the same message form, and a null data pointer returns false.
    EXPECT_FALSE(saveERDataFile("no/such/folder/data.er", data.get()));
    EXPECT_TRUE(log().contains("[ERROR!]fail to write the data to no/such/folder/data.er: ")) << log().dump();
    EXPECT_FALSE(saveERDataFile("x.er", nullptr));
}

TEST(DataFileLocations, AppliesPositionsAndAnglesOnlyFromAFittingFile)
{
    auto data = makeData({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {2}});
    data->refreshRelationships();
    // The lambda captures every entity's x, y and z plus the monogon's angle, so each refused file
    // can be shown to change none of them.
    auto before = [&] {
        std::vector<double> v;
        for (const Entity* e : data->entityList)
            v.insert(v.end(), {e->x, e->y, e->z});
        v.push_back(data->relationshipList[1]->getMonogonRotation());
        return v;
    };
    const std::vector<double> original = before();

    struct Case
    {
        const char* name;
        std::string text;
        const char* message;
    };
    // Each refused file must return false, log its message and leave the snapshot unchanged. 1e39
    // is above the largest float, so it counts as no number for an angle.
    const std::vector<Case> refused = {
        {"size mismatch", kHead2D + "2,0\n0,a,5,5\n1,b,6,6\n",
         "Incorrect location ER Data, the number of entities are not same."},
        {"bad line after good ones", kHead2D + "3,0\n0,a,5,5\n1,b,6,6\n2,c,7\n", "There is no enough elements!"},
        {"bad angle after good positions", kHead2D + "3,2\n0,a,5,5\n1,b,6,6\n2,c,7,7\n0,1,1,1,t,3,0,1,2\n1,1,1,1,m,1,2,x\n",
         "is not a number"},
        {"cut inside the entity block", kHead2D + "3,0\n0,a,5,5\n", "[ERROR!]the file ends after 1 of 3 entities"},
        {"missing file", "", "File does not exist."},
        // Nothing to apply is no success.
        {"empty file", "", "[ERROR!]the file is empty"},
        {"counts and comments only", kHead2D + "#a\n3,0\n", "[ERROR!]the file ends after 0 of 3 entities"},
        {"no counts", kHead2D + "#a\n", "[ERROR!]the file has no counts line"},
        {"counts of nothing", "0 0\n", "Incorrect location ER Data, the number of entities are not same."},
        // A line that cannot be applied refuses the whole file, naming the line.
        {"entity index out of range", kHead2D + "3,0\n0,a,5,5\n1,b,6,6\n9,c,7,7\n",
         "[ERROR!]line 7: out of range entity index 9"},
        {"negative entity index", kHead2D + "3,0\n0,a,5,5\n-1,b,6,6\n2,c,7,7\n",
         "[ERROR!]line 6: out of range entity index -1"},
        {"entity placed twice", kHead2D + "3,0\n0,a,5,5\n1,b,6,6\n1,c,7,7\n",
         "[ERROR!]line 7: entity 1 was already placed on line 6"},
        {"relationship index out of range", kHead2D + "3,2\n0,a,5,5\n1,b,6,6\n2,c,7,7\n0,1,1,1,t,3,0,1,2\n5,1,1,1,m,1,2,1\n",
         "[ERROR!]line 9: out of range relationship index 5"},
        {"angle given twice", kHead2D + "3,2\n0,a,5,5\n1,b,6,6\n2,c,7,7\n1,1,1,1,m,1,2,1\n1,1,1,1,m,1,2,2\n",
         "[ERROR!]line 9: relationship 1 was already given an angle on line 8"},
        {"angle beyond single precision", kHead2D + "3,2\n0,a,5,5\n1,b,6,6\n2,c,7,7\n1,1,1,1,m,1,2,1e39\n",
         "[ERROR!]line 8, field 8: \"1e39\" is not a number"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        log().clear();
        // Only the missing-file case reads a path that is never written. Every other case, the
        // empty one included, writes its text to loc.er over the previous case's file.
        std::string path = "missing.er";
        if (std::string(c.name) != "missing file")
            path = writeFile("loc.er", c.text);
        EXPECT_FALSE(loadERDataLocations(path, data.get()));
        EXPECT_TRUE(log().contains(c.message)) << log().dump();
        EXPECT_EQ(before(), original);
    }

    log().clear();
    // A space-delimited file whose entity lines give x, y and z, listed in the order 2, 0, 1. The
    // angle line for relationship 0 names a triangle and causes the one warning, while the line
    // for relationship 1 sets the monogon.
    writeFile("good.er", "Kova Relationship Data\n#info lines are not stored\n3 2\n2 z 1 1 1\n0 x 5 6 7\n"
                         "1 y 8 9 10\n0 t 1 0 0.75\n1 m 1 2 0.25\n");
    ASSERT_TRUE(loadERDataLocations("good.er", data.get()));
    EXPECT_EQ(data->entityList[0]->getLoc().x, 5.0) << "the index field names the entity";
    EXPECT_EQ(data->entityList[1]->getLoc().z, 10.0);
    EXPECT_EQ(data->entityList[2]->getLoc().x, 1.0);
    EXPECT_EQ(data->entityList[0]->label, "A0") << "labels are not taken";
    EXPECT_EQ(data->relationshipList[1]->getMonogonRotation(), 0.25);
    EXPECT_EQ(data->relationshipList[0]->getMonogonRotation(), 0.0);
    EXPECT_EQ(log().lines.size(), 1u) << log().dump();
    EXPECT_TRUE(log().contains("[Warning!]line 7: relationship 0 is not a monogon; its angle is ignored"));
    // With the positions (5,6,7), (8,9,10) and (1,1,1), the triangle's centre x is (5 + 8 + 1) / 3
    // = 14/3.
    EXPECT_NEAR(data->relationshipList[0]->getCenter().x, 14.0 / 3.0, 1e-12) << "geometry was refreshed";
    EXPECT_TRUE(data->info.empty());

    // Cut in the relationship block: the positions are all there, the missing angle is said.
    log().clear();
    // The file ends after the triangle's line. Positions are applied, the monogon keeps its
    // earlier 0.25, and one warning reports 1 of 2 relationships.
    writeFile("short.er", kHead2D + "3,2\n0,a,1,1\n1,b,2,2\n2,c,3,3\n0,1,1,1,t,3,0,1,2\n");
    ASSERT_TRUE(loadERDataLocations("short.er", data.get()));
    EXPECT_EQ(data->entityList[2]->getLoc().x, 3.0);
    EXPECT_EQ(data->relationshipList[1]->getMonogonRotation(), 0.25);
    EXPECT_EQ(log().lines.size(), 1u) << log().dump();
    EXPECT_TRUE(log().contains("[Warning!]the file ends after 1 of 2 relationships"));

    // An empty ERData has no entities to place, so even a good file is refused.
    ERData none;
    log().clear();
    EXPECT_FALSE(loadERDataLocations("good.er", &none));
    EXPECT_TRUE(log().contains("No entities."));
}

TEST(DataFileSubsets, OneFilePerComponentWithItsOwnNumbering)
{
    // Component one: entities 0, 2, 4 (triangle and digon); two: 1, 3 (digon and monogon);
    // entity 5 alone.
    auto data = makeData({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}},
                         {{0, 2, 4}, {3, 1}, {2, 4}, {1}});
    for (Relationship* r : data->relationshipList)
        r->setColor({0, 0, 0, 1});
    QDir().mkpath("subsets");
    // Files are named sub_k.er by component, and each holds the information line #subset k.
    ASSERT_TRUE(data->writeConnectedSubsets("subsets"));
    EXPECT_EQ(kova::test::folderEntries("subsets"), (QStringList{"sub_0.er", "sub_1.er", "sub_2.er"}));
    // Component two renumbers entity 1 to 0 and entity 3 to 1. So the digon {3,1} becomes 1,0, and
    // the monogon {1} becomes member 0 with angle 0.000000. Labels A1, A3, P1 and P3 keep their
    // original numbers.
    EXPECT_EQ(readFile("subsets/sub_1.er"), std::string(kHead2D) +
                                                "#subset 1\n"
                                                "2,2\n"
                                                "0,A1,1.0000000000000000,0.0000000000000000\n"
                                                "1,A3,3.0000000000000000,0.0000000000000000\n"
                                                "0,0,0,0,P1,2,1,0\n"
                                                "1,0,0,0,P3,1,0,0.000000\n");
    std::unique_ptr<ERData> first = readData("subsets/sub_0.er");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->info, "#subset 0\n");
    EXPECT_EQ(first->entityCount(), 3);
    EXPECT_EQ(first->relationshipCount(), 2);
    // Entity 5 is in no relationship and still gets its own file with zero relationships.
    std::unique_ptr<ERData> alone = readData("subsets/sub_2.er");
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->entityCount(), 1);
    EXPECT_EQ(alone->relationshipCount(), 0);

    log().clear();
    // The first file cannot be created, so the call fails and the error names sub_0.er.
    EXPECT_FALSE(data->writeConnectedSubsets("no/such/folder"));
    EXPECT_TRUE(log().contains("[ERROR!]fail to write the data to no/such/folder/sub_0.er: ")) << log().dump();
}
