/*
 * Tests the positions and layout records an ERData keeps: full and free location setters, the
 * mapping of entities to layout variables when some are fixed, monogon rotations, moves of one
 * relationship's members or of whole relationships, proposals of fixed vertices, the capped undo
 * and redo list of backups, and evaluated and historic layouts. A layout vector holds x, y pairs
 * in entity order, so entity i owns variables 2i and 2i + 1; fixedVariables names variables left
 * out of the free vector. Failures are checked through the last line of the captured log.
 */
#include "DataFixtures.h"
#include "TestSupport.h"

#include "elements/Entity.h"
#include "elements/Host.h"
#include "elements/Relationship.h"
#include "erdata/ERData.h"
#include "erdata/VariableIndex.h"

#include <cfloat>
#include <gtest/gtest.h>

using kova::test::log;
using kova::test::makeData;

namespace {

// Collects the x of every entity in list order, for comparing whole layouts at once.
std::vector<double> xsOf(const ERData& data)
{
    std::vector<double> out;
    for (const Entity* e : data.entityList)
        out.push_back(e->x);
    return out;
}

// Builds a LayoutArray of the same length and copies the values into its buffer.
LayoutArray layoutOf(std::vector<double> values)
{
    LayoutArray out(static_cast<int>(values.size()));
    std::copy(values.begin(), values.end(), out.values);
    return out;
}

} // namespace

// --- location setters ---------------------------------------------------------------------------------

TEST(ERDataLayoutState, SettersRefuseAWrongLengthAndChangeNothing)
{
    auto data = makeData({{1, 2, 3}, {4, 5, 6}});
    // The preset maxX shows whether a refused call recomputed the box.
    data->maxX = 9.0;
    const double three[] = {0, 0, 0};
    // Two entities need four values, so three are refused.
    EXPECT_FALSE(data->setLocations(3, three));
    EXPECT_EQ(log().lines.back().text, "The input location list does not have same size as the entity list");
    EXPECT_FALSE(data->setLocationPoints({Point3{0, 0}}));
    EXPECT_FALSE(data->setFreeLocations(3, three));
    EXPECT_EQ(log().lines.back().text, "The input loc list does not have same size as the free entity list");
    auto other = makeData({{0, 0}});
    EXPECT_FALSE(data->copyPositionsFrom(*other));
    EXPECT_EQ(log().lines.back().text,
              "[ERROR!]The number of entities in graph version has been changed, please regenerate the graph.");
    // After every refusal the entities keep their positions, z included, and the box is not
    // recomputed.
    EXPECT_EQ(data->entityList[1]->getLoc().z, 6.0);
    EXPECT_EQ(data->maxX, 9.0);

    // An empty set takes an empty layout and leaves the box inverted.
    ERData empty;
    // An empty set accepts a null array of length 0, and the box is recomputed into its inverted
    // state.
    EXPECT_TRUE(empty.setLocations(0, nullptr));
    EXPECT_TRUE(empty.setFreeLocations(0, nullptr));
    EXPECT_EQ(empty.maxX, -DBL_MAX);
    EXPECT_EQ(empty.minY, DBL_MAX);
}

TEST(ERDataLayoutState, FullAndFreeLayoutsWriteTheEntities)
{
    auto data = makeData({{0, 0, 1}, {0, 0, 2}, {0, 0, 3}});
    // Values go in x, y pairs: x becomes 1, 3, -5 and entity 2's y becomes 6, while z is reset to
    // 0.
    EXPECT_TRUE(data->setLocationsFrom(layoutOf({1, 2, 3, 4, -5, 6})));
    EXPECT_EQ(xsOf(*data), (std::vector<double>{1, 3, -5}));
    EXPECT_EQ(data->entityList[2]->y, 6.0);
    EXPECT_EQ(data->entityList[0]->z, 0.0);
    EXPECT_EQ(data->minX, -5.0);
    EXPECT_EQ(data->maxY, 6.0);

    // Entity 1 fixed in x only: it keeps x, y and z; the others take the free values.
    data->entityList[1]->setLocXYZ(7, 8, 9);
    // Variable 2 is entity 1's x, so the free vector has 6 - 1 = 5 places.
    data->fixedVariables = {2};
    EXPECT_EQ(data->freeVariableCount(), 5);
    // Entity 1's y place takes 99 but is skipped: an entity with any fixed variable keeps all of
    // its coordinates, and entity 2 takes 12 and 13.
    EXPECT_TRUE(data->setFreeLocationsFrom(layoutOf({10, 11, 99, 12, 13})));
    EXPECT_EQ(data->entityList[0]->getLoc().x, 10.0);
    EXPECT_EQ(data->entityList[0]->getLoc().y, 11.0);
    EXPECT_EQ(data->entityList[1]->getLoc().x, 7.0);
    EXPECT_EQ(data->entityList[1]->getLoc().y, 8.0);
    EXPECT_EQ(data->entityList[1]->getLoc().z, 9.0);
    EXPECT_EQ(data->entityList[2]->getLoc().x, 12.0);
    EXPECT_EQ(data->entityList[2]->getLoc().y, 13.0);
    EXPECT_EQ(data->maxY, 13.0);
    EXPECT_EQ(data->minX, 7.0); // the fixed entity widens the box too

    // Points go by list position, z included.
    EXPECT_TRUE(data->setLocationPoints({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}));
    EXPECT_EQ(data->entityList[2]->z, 3.0);
    EXPECT_EQ(data->maxX, 3.0);

    auto other = makeData({{5, 6, 7}, {0, 0}, {0, 0}});
    // Copying from a set of equal size copies z as well.
    EXPECT_TRUE(data->copyPositionsFrom(*other));
    EXPECT_EQ(data->entityList[0]->z, 7.0);
}

TEST(ERDataLayoutState, FixedEntriesOutsideTheEntitiesReadNothingOutside)
{
    // A list naming entity 50 of a set of two: the free vector has 3 places, and no entity
    // may read a fourth one.
    auto data = makeData({{0, 0}, {0, 0}});
    // Variable 100 belongs to entity 50, outside the set, so four variables less one fixed leave
    // three places.
    data->fixedVariables = {100};
    const double values[] = {1, 2, 3};
    EXPECT_TRUE(data->setFreeLocations(3, values));
    EXPECT_EQ(data->entityList[0]->x, 1.0);
    EXPECT_EQ(data->entityList[0]->y, 2.0);
    // Entity 1 is written only when both of its places exist, so its x stays 0.
    EXPECT_EQ(data->entityList[1]->x, 0.0); // its y has no place left
    data->saveEvaluatedLayout(3, values);
    // The evaluated layout is stored even with a fixed entry outside the entities.
    ASSERT_EQ(data->evaluatedLayouts.size(), 1u);
}

TEST(ERDataLayoutState, FreeVariablePlaces)
{
    struct Case
    {
        int v;
        std::vector<int> fixed;
        int place;
    };
    const Case cases[] = {
        {5, {}, 5}, {0, {0, 1}, -1}, {2, {1, 0}, 0}, {7, {4, 5, 0, 1}, 3}, {3, {4, 5}, 3}, {4, {5, 4}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(freeVariableIndex(c.v, c.fixed), c.place) << c.v;
    EXPECT_EQ(xVariableIndex(3, {}), 6);
    EXPECT_EQ(yVariableIndex(3, {}), 7);
    // Entity 3's x, variable 6, is fixed; its y, variable 7, has three fixed variables below it
    // and lands at place 4.
    EXPECT_EQ(xVariableIndex(3, {0, 1, 6}), -1);
    EXPECT_EQ(yVariableIndex(3, {0, 1, 6}), 4);

    auto data = makeData({{0, 0}, {0, 0}});
    data->fixedVariables = {3, 0, 2};
    EXPECT_EQ(data->sortedFixedVariables(), (std::vector<int>{0, 2, 3}));
    // Two entities give four variables; three are fixed, so one stays free.
    EXPECT_EQ(data->freeVariableCount(), 1);
    EXPECT_TRUE(isEntityFree(*makeData({{0, 0}, {0, 0}}), 1));
    data->fixedVariables = {3};
    // Fixing variable 3, entity 1's y, makes entity 1 not free, while entity 0 stays free.
    EXPECT_FALSE(isEntityFree(*data, 1));
    EXPECT_TRUE(isEntityFree(*data, 0));
}

TEST(ERDataLayoutState, MonogonRotationsAndRelationshipMoves)
{
    auto data = makeData({{0, 0}, {2, 0}, {0, 2}}, {{0}, {0, 1, 2}, {1}, {2}});
    data->refreshRelationships();
    const Point3 before = data->relationshipList[0]->scaffolds[0].points[1];
    // Angles go to the monogons in list order, skipping the triangle: 1.25 to R0, 2.5 to R2, and
    // R3 gets none.
    data->setMonogonRotationList({1.25, 2.5});
    EXPECT_EQ(data->relationshipList[0]->monogonRotation, 1.25f);
    EXPECT_EQ(data->relationshipList[2]->monogonRotation, 2.5f);
    EXPECT_EQ(data->relationshipList[3]->monogonRotation, 0.0f); // no angle given
    // Setting a rotation rebuilds the loop, so its shape points move.
    EXPECT_NE(data->relationshipList[0]->scaffolds[0].points[1].y, before.y);
    data->setMonogonRotationsFrom(layoutOf({0.5, 0.5, 0.5, 0.5}));
    EXPECT_EQ(data->relationshipList[3]->monogonRotation, 0.5f);

    kova::test::RecordingHost recorder;
    installHost(&recorder);
    // One position for a triangle's three members is refused without asking the host to refresh.
    data->setRelationshipMemberPositions(1, {{0, 0}}); // too few
    EXPECT_EQ(recorder.refreshes, 0);
    // Three positions move the members in order, so entity 1 goes to (3, 1), and the host
    // refreshes once.
    data->setRelationshipMemberPositions(1, {{1, 1}, {3, 1}, {1, 3}});
    EXPECT_EQ(recorder.refreshes, 1);
    EXPECT_EQ(data->entityList[1]->x, 3.0);
    data->setRelationshipMemberPositions(9, {});
    EXPECT_EQ(log().lines.back().text, "[ERROR!]out of range relationship index");
    installHost(nullptr);

    data->setRelationshipPositions({{0, 0}});
    // One point for two relationships is refused with an error line.
    EXPECT_EQ(log().lines.back().text, "[ERROR!]update relationships get errors");

    // Each relationship's centroid goes to its point.
    auto apart = makeData({{0, 0}, {3, 0}, {0, 3}, {5, 5}}, {{0, 1, 2}, {3}});
    // The triangle's centroid (1, 1) moves to (10, 20), so each member shifts by (9, 20): entity 1
    // goes to (12, 20) and entity 2 to (9, 23); the monogon takes entity 3 to (-1, -2).
    apart->setRelationshipPositions({{10, 20}, {-1, -2}});
    EXPECT_DOUBLE_EQ(apart->relationshipList[0]->getCenter().x, 10.0);
    EXPECT_DOUBLE_EQ(apart->entityList[1]->x, 12.0);
    EXPECT_DOUBLE_EQ(apart->entityList[2]->y, 22.0);
    EXPECT_DOUBLE_EQ(apart->entityList[3]->y, -2.0);
}

// --- proposing fixed vertices -----------------------------------------------------------------------

TEST(ERDataLayoutState, FixedVertexProposals)
{
    struct Case
    {
        const char* rule;
        std::vector<std::vector<int>> relationships;
        std::vector<int> proposed;
    };
    const Case cases[] = {
        {"first digon", {{0, 1, 2}, {3}, {4, 2}, {0, 5}}, {4, 2}},
        {"first triangle", {{0, 1, 2, 3}, {5, 4, 3}, {0, 1, 5}}, {5, 4}},
        {"single square: adjacent lonely members", {{0, 1, 2, 3}}, {0, 1}},
        {"lonely members two apart, then next to each other", {{0, 1, 2, 3}, {1, 3, 4, 5}}, {4, 5}},
        {"last and first do not count", {{0, 1, 2, 3}, {1, 2, 4, 5, 6, 7}}, {4, 5}},
        {"no lonely pair: first polygon", {{0, 1, 2, 3}, {1, 4, 3, 5}}, {0, 1}},
        {"only monogons", {{0}, {1}}, {}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        log().clear();
        // Eight entities, all at the origin, give every case the same indices to name.
        auto data = makeData(std::vector<Point3>(8), c.relationships);
        EXPECT_EQ(data->findFixedVertices(), c.proposed);
        // The error line appears exactly when nothing is proposed.
        EXPECT_EQ(log().contains("error when finding fixed verts"), c.proposed.empty());
    }
}

// --- backups ----------------------------------------------------------------------------------------

TEST(ERDataLayoutState, ElevenBackupsKeepTenAndASaveAfterUndoDropsTheNewer)
{
    auto data = makeData({{0, 0}, {0, 0}}, {{0, 1}});
    for (int k = 0; k < 11; ++k) {
        data->entityList[0]->x = k;
        // The index returned grows up to 9 and then stays there, since only ten backups are kept.
        EXPECT_EQ(data->saveBackupLayout(), std::min(k, 9));
    }
    EXPECT_EQ(data->backupLayoutCount(), 10);
    EXPECT_EQ(data->getCurrentBackupIndex(), 9);
    // Backup i now holds x = i + 1, so undoing to index 7 gives x = 8.
    EXPECT_EQ(data->backupLayouts.front()[0].x, 1.0); // the first one was dropped

    EXPECT_EQ(data->undoBackupLayout(), 8);
    EXPECT_EQ(data->undoBackupLayout(), 7);
    EXPECT_EQ(data->entityList[0]->x, 8.0);
    EXPECT_EQ(data->redoBackupLayout(), 8);
    EXPECT_EQ(data->entityList[0]->x, 9.0);
    EXPECT_EQ(data->undoBackupLayout(), 7);

    data->entityList[0]->x = 42;
    // Saving after two undos puts the new backup at index 8 and drops the newer one that was at
    // index 9.
    EXPECT_EQ(data->saveBackupLayout(), 8);
    EXPECT_EQ(data->backupLayoutCount(), 9);
    EXPECT_EQ(data->backupLayouts.back()[0].x, 42.0);
    log().clear();
    // Nothing newer remains, so redo logs an error and stays at 8.
    EXPECT_EQ(data->redoBackupLayout(), 8);
    EXPECT_EQ(log().lines.back().text, "[ERROR!]Invalid backup layout index!");

    data->clearBackupLayouts();
    // Clearing resets the current index to -1.
    EXPECT_EQ(data->getCurrentBackupIndex(), -1);
    EXPECT_FALSE(data->restoreBackupLayout(0));
    EXPECT_EQ(log().lines.back().text, "No saved backup layout");
}

TEST(ERDataLayoutState, UndoAtTheFirstBackupStaysThere)
{
    auto data = makeData({{1, 1}});
    data->saveBackupLayout();
    // Undo from the only backup logs an error and keeps index 0.
    EXPECT_EQ(data->undoBackupLayout(), 0);
    EXPECT_EQ(log().lines.back().text, "[ERROR!]Invalid backup layout index!");
    EXPECT_EQ(data->getCurrentBackupIndex(), 0);
}

TEST(ERDataLayoutState, ABackupThatNoLongerFitsIsNotReportedAsRestored)
{
    auto data = makeData({{0, 0}, {1, 0}, {2, 0}});
    data->saveBackupLayout();
    data->entityList[0]->x = 5;
    data->saveBackupLayout();
    data->entityList[0]->x = 6;

    // One entity joins the set: both backups hold three points for four entities. (Removing
    // one would clear the backups, since indices change.)
    data->addEntityAt({3, 0});

    EXPECT_FALSE(data->restoreBackupLayout(0));
    // The backups hold three points for four entities, so undo keeps index 1 and entity 0 keeps x
    // = 6.
    EXPECT_EQ(data->undoBackupLayout(), 1);
    EXPECT_EQ(data->getCurrentBackupIndex(), 1);
    EXPECT_EQ(data->entityList[0]->x, 6.0);
}

// --- evaluated and historic layouts -----------------------------------------------------------------

TEST(ERDataLayoutState, RecordedLayoutsExpandFreeVectorsAndKeepOneLength)
{
    auto data = makeData({{1, 2}, {3, 4}, {5, 6}}, {{0, 1, 2}});
    // Variables 2 and 3 are both of entity 1's coordinates.
    data->fixedVariables = {2, 3}; // entity 1 fixed
    const double free[] = {10, 11, 12, 13};
    data->saveEvaluatedLayout(4, free);
    data->saveHistoricLayout(7.0, 4, free);
    ASSERT_EQ(data->evaluatedLayouts.size(), 1u);
    const LayoutArray full = data->evaluatedLayouts[0];
    // The four free values are expanded to six, with entity 1's current (3, 4) in its places.
    EXPECT_EQ(std::vector<double>(full.values, full.values + full.size), (std::vector<double>{10, 11, 3, 4, 12, 13}));
    EXPECT_EQ(data->historicLayoutKey(0), 7.0);

    data->saveEvaluatedLayout(5, free);
    EXPECT_EQ(log().lines.back().text, "[ERROR!]Inconsistent layout to be saved");
    // The copying form refuses the same four-value free vector that the plain form accepted above.
    data->saveEvaluatedLayoutCopy(4, free);
    EXPECT_EQ(log().lines.back().text, "[ERROR!]Inconsistent size of layout");
    // The wrong length emptied the list before it was refused.
    EXPECT_TRUE(data->evaluatedLayouts.empty());

    data->fixedVariables.clear();
    // With nothing fixed, full six-value layouts are stored as they are.
    data->saveEvaluatedLayoutFrom(layoutOf({0, 0, 1, 1, 2, 2}));
    data->appendEvaluatedLayout(layoutOf({9, 9, 9, 9, 9, 9}));
    ASSERT_EQ(data->evaluatedLayouts.size(), 2u);
    EXPECT_TRUE(data->restoreEvaluatedLayout(0));
    EXPECT_EQ(xsOf(*data), (std::vector<double>{0, 1, 2}));
    EXPECT_FALSE(data->restoreEvaluatedLayout(2));
    EXPECT_EQ(log().lines.back().text, "[ERROR!]Invalid evaluated layout index");
    data->clearEvaluatedLayouts();
    EXPECT_TRUE(data->evaluatedLayouts.empty());

    // Historic layouts: restore by position and key, then the entity count changes.
    data->saveHistoricLayoutCopy(3.0, 6, full.values);
    data->saveHistoricLayoutFrom(3.0, layoutOf({1, 1, 1, 1, 1, 1}));
    data->appendHistoricLayout(5.0, layoutOf({2, 2, 2, 2, 2, 2}));
    EXPECT_EQ(data->historicLayoutCount(), 4);
    // Index 1 is the copy of the expanded layout, so xs become 10, 3 and 12.
    EXPECT_TRUE(data->restoreHistoricLayout(1));
    EXPECT_EQ(xsOf(*data), (std::vector<double>{10, 3, 12}));
    // Key 3.0 matches the first layout with that key, which is again the copy.
    EXPECT_TRUE(data->restoreHistoricLayoutByKey(3.0));
    EXPECT_EQ(xsOf(*data), (std::vector<double>{10, 3, 12}));
    log().clear();
    // A missing key is refused silently, with no log line.
    EXPECT_FALSE(data->restoreHistoricLayoutByKey(4.0));
    EXPECT_TRUE(log().lines.empty());
    EXPECT_FALSE(data->restoreHistoricLayout(-1));
    // An out-of-range index gives key 0 and logs the error line.
    EXPECT_EQ(data->historicLayoutKey(4), 0.0);
    EXPECT_EQ(log().lines.back().text, "[ERROR!]Invalid historic layout index");

    data->addEntityAt(Point3{0, 0});
    // Once the entity count has changed, appending an eight-value layout leaves it as the only
    // historic layout.
    data->appendHistoricLayout(9.0, layoutOf({0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(data->historicLayoutCount(), 1);
    EXPECT_EQ(data->historicLayoutKey(0), 9.0);
    data->clearHistoricLayouts();
    EXPECT_EQ(data->historicLayoutCount(), 0);
}

TEST(ERDataLayoutState, NearestHistoricLayoutKeepsTheFirstOfEqualDistances)
{
    auto data = makeData({{0, 0}});
    // With no historic layouts the nearest index is -1.
    EXPECT_EQ(data->nearestHistoricLayoutIndex(3.0), -1);
    for (double key : {1.0, 3.0, 3.0})
        data->appendHistoricLayout(key, layoutOf({0, 0}));
    EXPECT_EQ(data->nearestHistoricLayoutIndex(3.0), 1);
    // Key 2.0 is 1 away from both key 1 and key 3; the tie keeps the first, index 0.
    EXPECT_EQ(data->nearestHistoricLayoutIndex(2.0), 0);
    EXPECT_EQ(data->nearestHistoricLayoutIndex(-10.0), 0);
}
