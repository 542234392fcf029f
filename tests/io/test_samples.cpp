// The sample data files of the repository read, save and read again with only the losses
// the data file documents.

#include "IoTestSupport.h"
#include "TestSupport.h"

#include "elements/Entity.h"
#include "elements/NumberFormat.h"
#include "elements/NumberParse.h"
#include "elements/Relationship.h"
#include "io/CSVGraph.h"

#include <QDir>
#include <cmath>
#include <gtest/gtest.h>

using kova::test::expectRelationshipAsWritten;
using kova::test::log;
using kova::test::readData;
using kova::test::readFile;

namespace {

// What a coordinate becomes in the file: 16 decimals.
double asWritten(double v)
{
    // The value is formatted in the C locale with 16 decimals, then parsed back: it is the double
    // a reader gets from the saved file.
    return *parseDoublePrefix(formatCLocale("%.16f", v));
}

} // namespace

TEST(Samples, EverySampleRoundTripsWithOnlyTheDocumentedLosses)
{
    // Only regular files ending in .er, sorted by name; requiring at least four makes a wrong or
    // empty folder fail instead of passing with nothing checked.
    const QStringList samples = QDir(KOVA_DATA_DIR).entryList({"*.er"}, QDir::Files, QDir::Name);
    ASSERT_GE(samples.size(), 4);
    for (const QString& name : samples) {
        SCOPED_TRACE(name.toStdString());
        log().clear();
        std::unique_ptr<ERData> original = readData(std::string(KOVA_DATA_DIR) + "/" + name.toStdString());
        ASSERT_TRUE(original);
        EXPECT_TRUE(log().lines.empty()) << log().dump();
        EXPECT_GT(original->relationshipCount(), 0);

        // The first save may lose precision. Saving the reread data must then give the same bytes,
        // so a second round trip loses nothing more.
        ASSERT_TRUE(saveERDataFile("first.er", original.get()));
        std::unique_ptr<ERData> back = readData("first.er");
        ASSERT_TRUE(back);
        ASSERT_TRUE(saveERDataFile("second.er", back.get()));
        EXPECT_EQ(readFile("second.er"), readFile("first.er"));
        EXPECT_TRUE(log().lines.empty()) << log().dump();

        // Labels and info must survive as they are; x and y only as rounded to 16 decimals.
        EXPECT_EQ(back->info, original->info);
        ASSERT_EQ(back->entityCount(), original->entityCount());
        for (int i = 0; i < original->entityCount(); ++i) {
            const Entity* was = original->entityList[static_cast<size_t>(i)];
            const Entity* is = back->entityList[static_cast<size_t>(i)];
            EXPECT_EQ(is->label, was->label);
            EXPECT_EQ(is->x, asWritten(was->x));
            EXPECT_EQ(is->y, asWritten(was->y));
            // z is not kept: every entity reads back at 0.
            EXPECT_EQ(is->z, 0.0);
        }
        ASSERT_EQ(back->relationshipCount(), original->relationshipCount());
        for (int i = 0; i < original->relationshipCount(); ++i) {
            SCOPED_TRACE(i);
            const Relationship* was = original->relationshipList[static_cast<size_t>(i)];
            const Relationship* is = back->relationshipList[static_cast<size_t>(i)];
            // The monogon rotation is compared exactly, apart from the rest of the relationship.
            expectRelationshipAsWritten(is, was);
            EXPECT_EQ(is->getMonogonRotation(), was->getMonogonRotation());
        }
    }
}

TEST(Samples, TheEdgeListSampleReads)
{
    // The sample edge list is expected to give 5 entities and 6 relationships without a logged
    // line; the graph is used without a null check.
    std::unique_ptr<Graph> graph(readCSVGraph(std::string(KOVA_DATA_DIR) + "/edges.csv"));
    std::unique_ptr<ERData> data(graph->toERData());
    EXPECT_EQ(data->entityCount(), 5);
    EXPECT_EQ(data->relationshipCount(), 6);
    EXPECT_TRUE(log().lines.empty()) << log().dump();
}
