// The selection table: lists and flags in step, toggles, clears, the lasso, the sub-selection
// and the prune after deletions.

#include "DataFixtures.h"
#include "FailingAllocation.h"
#include "TestSupport.h"
#include "elements/Entity.h"
#include "elements/Relationship.h"
#include "erdata/ERData.h"
#include "vis/Selection.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

using kova::test::log;
using kova::test::makeData;

namespace {

// Every listed element is flagged, no element is listed twice, and every flagged element of
// the data set is listed.
void expectInStep(const ViewSelection& s, const ERData& data)
{
    // Counting each entity in the list and comparing with 1 or 0 checks three things at once: a
    // flagged entity is listed, an unflagged one is not, and no entity is listed twice. The
    // sub-selection list gets the same check.
    for (const Entity* e : data.entityList) {
        const long listed = std::count(s.selectedEntityList.begin(), s.selectedEntityList.end(), e);
        EXPECT_EQ(listed, e->isSelected() ? 1 : 0) << "entity " << e->index;
        const long sub = std::count(s.subSelectedEntityList.begin(), s.subSelectedEntityList.end(), e);
        EXPECT_EQ(sub, e->isSubSelected() ? 1 : 0) << "entity " << e->index;
    }
    // Relationships are checked only against the selected list, since the tests give them no
    // sub-selection.
    for (const Relationship* r : data.relationshipList) {
        const long listed = std::count(s.selectedRelationshipList.begin(), s.selectedRelationshipList.end(), r);
        EXPECT_EQ(listed, r->isSelected() ? 1 : 0) << "relationship " << r->index;
    }
}

std::unique_ptr<ERData> square()
{
    // Four entities on the corners of the unit square and a fifth far off at (5, 5). Relationships
    // 0 (0 1 2) and 1 (0 2 3) share entities 0 and 2, and relationship 2 links entity 3 to the far
    // one.
    return makeData({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 5, 0}}, {{0, 1, 2}, {0, 2, 3}, {3, 4}});
}

} // namespace

TEST(Selection, TogglesSelectOnlyAndClearsKeepListsAndFlagsInStep)
{
    auto data = square();
    Entity* a = data->entityList[0];
    Entity* b = data->entityList[1];
    Relationship* p = data->relationshipList[0];
    ViewSelection s;

    s.toggleEntitySelection(a);
    s.toggleEntitySelection(b);
    // Toggling a null entity leaves the list unchanged, as the next check shows.
    s.toggleEntitySelection(nullptr);
    EXPECT_EQ(s.selectedEntityList, (std::vector<Entity*>{a, b}));
    expectInStep(s, *data);

    s.toggleEntities({a, a, b}); // a off, a on again (appended last), b off
    EXPECT_EQ(s.selectedEntityList, (std::vector<Entity*>{a}));
    expectInStep(s, *data);

    s.toggleRelationships({p, data->relationshipList[1]});
    // Both relationships are selected at this point, so selectOnlyRelationship must drop
    // relationship 1 from the list and also clear its flag.
    s.selectOnlyRelationship(p);
    EXPECT_EQ(s.selectedRelationshipList, (std::vector<Relationship*>{p}));
    EXPECT_FALSE(data->relationshipList[1]->isSelected());
    s.selectOnlyEntity(b);
    EXPECT_EQ(s.selectedEntityList, (std::vector<Entity*>{b}));
    expectInStep(s, *data);

    // The index lookups return null for any index outside the list, negative ones included,
    // instead of failing.
    EXPECT_EQ(s.selectedEntityAt(0), b);
    EXPECT_EQ(s.selectedEntityAt(1), nullptr);
    EXPECT_EQ(s.selectedEntityAt(-1), nullptr);
    EXPECT_EQ(s.selectedRelationshipAt(0), p);
    EXPECT_EQ(s.selectedRelationshipAt(7), nullptr);

    s.clearSelectedEntities();
    s.clearSelectedRelationships();
    EXPECT_TRUE(s.selectedEntityList.empty());
    EXPECT_TRUE(s.selectedRelationshipList.empty());
    expectInStep(s, *data);
}

// The list-only clears and resetSelections empty the lists, the lasso and the scaffolds and set
// the scaffold index to -1. They never clear the selected flags on the elements, so the flags and
// the lists fall out of step on purpose.
TEST(Selection, ListOnlyClearsAndResetLeaveTheFlags)
{
    auto data = square();
    ViewSelection s;
    s.toggleEntitySelection(data->entityList[0]);
    s.toggleRelationshipSelection(data->relationshipList[0]);
    s.addLassoPoint({1, 2, 0});
    // The scaffold is placed in the relationship's own scaffold container, so the listed pointer
    // refers to real storage while the test runs.
    s.scaffoldList.push_back(&data->relationshipList[0]->scaffolds.emplace_back());
    s.selectedScaffoldIndex = 0;

    s.clearSelectedEntityList();
    s.clearSelectedRelationshipList();
    EXPECT_TRUE(s.selectedEntityList.empty());
    EXPECT_TRUE(data->entityList[0]->isSelected());
    EXPECT_TRUE(data->relationshipList[0]->isSelected());

    s.toggleEntitySelection(data->entityList[1]);
    s.resetSelections();
    EXPECT_TRUE(s.selectedEntityList.empty());
    EXPECT_TRUE(s.lassoPoints.empty());
    EXPECT_TRUE(s.scaffoldList.empty());
    EXPECT_EQ(s.selectedScaffoldIndex, -1);
    EXPECT_TRUE(data->entityList[1]->isSelected());
}

// The inner scope frees the data set while the lists still hold its pointers, so resetSelections
// must empty the lists without dereferencing any entry.
TEST(Selection, ResetNeverTouchesElementsOfAReplacedDataSet)
{
    ViewSelection s;
    {
        auto data = square();
        s.toggleEntities(data->entityList);
        s.toggleRelationships(data->relationshipList);
    } // the data set is gone; the lists dangle
    s.resetSelections(); // the sanitizer fails the test on any touch
    EXPECT_TRUE(s.selectedEntityList.empty());
    EXPECT_TRUE(s.selectedRelationshipList.empty());
}

TEST(Selection, LassoTogglesEntitiesInsideVisibleOrHidden)
{
    auto data = square();
    data->entityList[1]->setVisible(false);
    ViewSelection s;
    s.toggleEntitySelection(data->entityList[0]); // inside: deselected by the lasso
    s.toggleEntitySelection(data->entityList[4]); // outside: stays
    // The lasso is the rectangle (-0.5, -0.5) to (1.5, 0.5). It encloses entities 0 at (0, 0) and
    // 1 at (1, 0). Entities 2 and 3 at y = 1 and entity 4 at (5, 5) lie outside it.
    for (const Point3& p : {Point3{-0.5, -0.5, 0}, Point3{1.5, -0.5, 0}, Point3{1.5, 0.5, 0}, Point3{-0.5, 0.5, 0}})
        s.addLassoPoint(p);

    s.selectInLasso(data.get());
    // Entity 0 was selected, so the lasso toggles it off. Entity 1 is hidden but still toggled on,
    // and it is appended after entity 4, which keeps its place.
    EXPECT_EQ(s.selectedEntityList, (std::vector<Entity*>{data->entityList[4], data->entityList[1]}));
    EXPECT_TRUE(data->entityList[1]->isSelected());
    EXPECT_TRUE(s.selectedRelationshipList.empty());
    expectInStep(s, *data);
}

// Sub-selection needs exactly one selected relationship. Entity 1 belongs to relationship 0 (0 1
// 2), and entity 4 does not.
TEST(Selection, SubSelectionOnlyInsideTheOneSelectedRelationship)
{
    auto data = square();
    Entity* inside = data->entityList[1];
    Entity* outside = data->entityList[4];
    ViewSelection s;

    s.selectEntityInRelationship(inside);
    EXPECT_TRUE(log().contains("please select one relationship at first"));
    EXPECT_TRUE(s.subSelectedEntityList.empty());

    s.toggleRelationships(data->relationshipList);
    s.selectEntityInRelationship(inside);
    // With three relationships selected the call sub-selects nothing. Only the count check guards
    // this case, not a log line.
    EXPECT_TRUE(s.subSelectedEntityList.empty()) << "three relationships are selected";

    s.selectOnlyRelationship(data->relationshipList[0]);
    log().clear();
    s.selectEntityInRelationship(outside);
    EXPECT_TRUE(log().contains("can only select the entities inside the selected relationship"));
    EXPECT_TRUE(s.subSelectedEntityList.empty());

    s.selectEntityInRelationship(inside);
    EXPECT_EQ(s.subSelectedEntityList, (std::vector<Entity*>{inside}));
    EXPECT_TRUE(inside->isSubSelected());
    // A second call on the same entity toggles its sub-selection off again.
    s.selectEntityInRelationship(inside);
    EXPECT_TRUE(s.subSelectedEntityList.empty());
    EXPECT_FALSE(inside->isSubSelected());

    s.selectEntityInRelationship(inside);
    s.clearSubSelectedEntities();
    EXPECT_FALSE(inside->isSubSelected());
    expectInStep(s, *data);
}

TEST(Selection, CollectScaffoldsAppendsThoseOfVisibleRelationships)
{
    auto data = square();
    data->refreshRelationships();
    data->relationshipList[1]->setVisible(false);
    ViewSelection s;
    s.collectScaffolds(data.get());
    // The test needs the refreshed relationships to carry scaffolds. Relationship 1 is hidden, so
    // only relationships 0 and 2 contribute.
    const size_t first = data->relationshipList[0]->scaffolds.size() + data->relationshipList[2]->scaffolds.size();
    ASSERT_GT(first, 0u);
    EXPECT_EQ(s.scaffoldList.size(), first);
    EXPECT_EQ(s.scaffoldList.front(), &data->relationshipList[0]->scaffolds.front());
    // collectScaffolds appends without clearing the list first, so a second call doubles its
    // length.
    s.collectScaffolds(data.get());
    EXPECT_EQ(s.scaffoldList.size(), 2 * first);
}

TEST(Selection, PruneDropsDeletedElementsFromEveryList)
{
    auto data = square();
    data->refreshRelationships();
    Entity* kept = data->entityList[1];
    Entity* gone = data->entityList[3];
    Relationship* keptRelationship = data->relationshipList[0];
    ViewSelection s;
    s.toggleEntities({gone, kept});
    // All three relationships are selected so that the sub-selection on the next lines has one to
    // work in. Relationships 1 and 2 are toggled back on afterwards, so the list ends up holding
    // all three.
    s.toggleRelationships(data->relationshipList);
    s.selectOnlyRelationship(keptRelationship);
    s.selectEntityInRelationship(kept);
    s.toggleRelationships({data->relationshipList[1], data->relationshipList[2]});
    s.collectScaffolds(data.get());
    Scaffold* pickedScaffold = &keptRelationship->scaffolds.back();
    // The index is the position of relationship 0's last scaffold in the collected list. The prune
    // must remap it when the scaffolds of deleted relationships drop out ahead of it or around it.
    s.selectedScaffoldIndex = int(std::find(s.scaffoldList.begin(), s.scaffoldList.end(), pickedScaffold) -
                                  s.scaffoldList.begin());

    // Deleting entity 3 takes relationships 1 (0 2 3) and 2 (3 4) with it.
    ASSERT_TRUE(data->deleteEntity(gone));
    ASSERT_EQ(data->relationshipList, (std::vector<Relationship*>{keptRelationship}));

    s.pruneSelections(data.get());
    EXPECT_EQ(s.selectedEntityList, (std::vector<Entity*>{kept}));
    EXPECT_EQ(s.subSelectedEntityList, (std::vector<Entity*>{kept}));
    EXPECT_EQ(s.selectedRelationshipList, (std::vector<Relationship*>{keptRelationship}));
    // Every scaffold left in the list must still be owned by a relationship that survived the
    // deletion.
    for (Scaffold* sc : s.scaffoldList) {
        bool found = false;
        for (Relationship* r : data->relationshipList)
            for (Scaffold& own : r->scaffolds)
                found = found || &own == sc;
        EXPECT_TRUE(found);
    }
    ASSERT_GE(s.selectedScaffoldIndex, 0);
    EXPECT_EQ(s.scaffoldList[size_t(s.selectedScaffoldIndex)], pickedScaffold);
    expectInStep(s, *data);

    // A null data set makes the prune empty the lists.
    s.pruneSelections(nullptr);
    EXPECT_TRUE(s.selectedEntityList.empty());
    EXPECT_TRUE(s.scaffoldList.empty());
}

// The commands that prune after a deletion print no line when the prune runs out of memory:
// at each of its allocations failing in turn it still drops what went and what is no longer
// flagged, in the order kept, and touches nothing freed. The scaffolds offered for dragging
// may go with the memory, never a wrong one stay.
TEST(Selection, PruneWithoutMemoryDropsTheSameEntries)
{
    std::unique_ptr<ERData> data;
    ViewSelection s;
    Entity* kept = nullptr;
    Entity* other = nullptr;
    Relationship* keptRelationship = nullptr;
    Scaffold* pickedScaffold = nullptr;
    const long failures = kova::test::failEachAllocation(
        [&] {
            // Each run rebuilds the whole state. The lists are emptied before the assignment on
            // the next line frees the previous run's data set, so no entry points into freed
            // memory.
            s.resetSelections();
            data = square();
            data->refreshRelationships();
            kept = data->entityList[1];
            other = data->entityList[2];
            Entity* gone = data->entityList[3];
            Entity* unflagged = data->entityList[0];
            keptRelationship = data->relationshipList[0];
            // The unflagged entity is listed and then loses only its flag, so the prune must drop
            // it even though it still exists. With gone deleted as well, the expected list is
            // {other, kept}, in the toggle order.
            s.toggleEntities({gone, other, kept, unflagged});
            unflagged->setSelected(false);
            s.selectOnlyRelationship(keptRelationship);
            s.selectEntityInRelationship(kept);
            s.toggleRelationships({data->relationshipList[1], data->relationshipList[2]});
            s.collectScaffolds(data.get());
            pickedScaffold = &keptRelationship->scaffolds.back();
            s.selectedScaffoldIndex = int(std::find(s.scaffoldList.begin(), s.scaffoldList.end(), pickedScaffold) -
                                          s.scaffoldList.begin());
            // Entity 3 takes relationships 1 (0 2 3) and 2 (3 4) with it.
            ASSERT_TRUE(data->deleteEntity(gone));
        },
        [&] { s.pruneSelections(data.get()); },
        [&] {
            EXPECT_EQ(s.selectedEntityList, (std::vector<Entity*>{other, kept}));
            EXPECT_EQ(s.subSelectedEntityList, (std::vector<Entity*>{kept}));
            EXPECT_EQ(s.selectedRelationshipList, (std::vector<Relationship*>{keptRelationship}));
            expectInStep(s, *data);
            // A run that fails may lose all the scaffolds, but then the index must be -1. When
            // some remain, the index must still name the picked scaffold, and every scaffold must
            // belong to the one surviving relationship.
            if (s.scaffoldList.empty()) {
                EXPECT_EQ(s.selectedScaffoldIndex, -1);
            } else {
                ASSERT_GE(s.selectedScaffoldIndex, 0);
                EXPECT_EQ(s.scaffoldList[size_t(s.selectedScaffoldIndex)], pickedScaffold);
                for (const Scaffold* sc : s.scaffoldList) {
                    bool own = false;
                    for (const Scaffold& mine : keptRelationship->scaffolds)
                        own = own || &mine == sc;
                    EXPECT_TRUE(own);
                }
            }
        });
    // At least one allocation failed, which proves the prune allocates. The state left at the end
    // must still hold the full result, including the picked scaffold.
    EXPECT_GT(failures, 0);
    EXPECT_EQ(s.selectedEntityList, (std::vector<Entity*>{other, kept}));
    ASSERT_GE(s.selectedScaffoldIndex, 0);
    EXPECT_EQ(s.scaffoldList[size_t(s.selectedScaffoldIndex)], pickedScaffold);
}

// The prune keeps only entries whose element is still flagged, not just entries whose element is
// still in the data set.
TEST(Selection, PruneDropsAnEntryWhoseFlagWasCleared)
{
    auto data = square();
    ViewSelection s;
    s.toggleEntities({data->entityList[0], data->entityList[2]});
    data->entityList[0]->setSelected(false); // e.g. a new element at a freed address
    s.pruneSelections(data.get());
    EXPECT_EQ(s.selectedEntityList, (std::vector<Entity*>{data->entityList[2]}));
}
