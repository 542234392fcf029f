/*
 * Exercises ERData's element lists and the operations that read and change them: removal by
 * swapping in the last element, list-membership lookups, adding entities and polygon relationships
 * with default labels, reordering, reindexing, lookups and queries, bulk flags, copying, and
 * releasing fixed variables when entity indices change. Each test builds data with makeData from
 * entity points and relationships given as lists of entity positions. It then checks list order,
 * each element's index against its position, labels, and the text gathered by log(). Some tests
 * script the prompt's answers or seed kovaRand, so their results are repeatable.
 */
#include "DataFixtures.h"
#include "TestSupport.h"

#include "elements/Entity.h"
#include "elements/Random.h"
#include "elements/Relationship.h"
#include "elements/Topology.h"
#include "erdata/ERData.h"

#include <climits>
#include <cmath>
#include <gtest/gtest.h>

using kova::test::log;
using kova::test::makeData;

using Entities = std::vector<Entity*>;
using Relationships = std::vector<Relationship*>;

// --- swap removal -------------------------------------------------------------------------------

TEST(ERDataCore, SwapRemovalMovesOnlyTheLastElement)
{
    // For one removal, remainingOriginalPositions gives, for each of the two slots left, the
    // position the element held before the removal.
    struct Case
    {
        int removed;
        std::vector<int> remainingOriginalPositions;
    };
    // With [a, b, c], removing position 0 puts c into slot 0, giving originals {2, 1}; removing
    // position 1 puts c into slot 1, giving {0, 2}.
    const Case cases[] = {
        {2, {0, 1}},    // the last one: nothing moves
        {0, {2, 1}},    // the first of three: the third takes position and index 0
        {1, {0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removed);
        // Each case removes an element, so each builds fresh data, and the entity and relationship
        // lists are checked with the same case.
        auto data = makeData({{0, 0}, {1, 0}, {2, 0}}, {{0}, {1}, {2}});
        // The lists are copied before removal so the original positions can still be looked up
        // after the lists change.
        const Entities entities = data->entities();
        const Relationships relationships = data->relationships();

        EXPECT_TRUE(data->removeEntityFromList(entities[static_cast<size_t>(c.removed)]));
        EXPECT_TRUE(data->removeRelationshipFromList(relationships[static_cast<size_t>(c.removed)]));
        ASSERT_EQ(data->entityCount(), 2);
        ASSERT_EQ(data->relationshipCount(), 2);
        for (size_t p = 0; p < 2; ++p) {
            const size_t original = static_cast<size_t>(c.remainingOriginalPositions[p]);
            EXPECT_EQ(data->entityList[p], entities[original]);
            // The element moved from the end must take the removed element's index, so that index
            // equals position again.
            EXPECT_EQ(data->entityList[p]->getIndex(), static_cast<int>(p));
            EXPECT_EQ(data->relationshipList[p], relationships[original]);
            EXPECT_EQ(data->relationshipList[p]->getIndex(), static_cast<int>(p));
        }
        // The removed elements are the caller's now.
        delete relationships[static_cast<size_t>(c.removed)];
        // Neither list holds these elements any more, so they would leak if they were not deleted
        // here.
        delete entities[static_cast<size_t>(c.removed)];
    }
}

TEST(ERDataCore, RemovingAnElementOfAnotherSetChangesNothing)
{
    // The foreign elements carry index 0, a valid slot in data, but that slot holds a different
    // pointer, so removal must compare pointers rather than trust the index.
    auto data = makeData({{0, 0}, {1, 0}}, {{0, 1}});
    auto other = makeData({{0, 0}}, {{0}});
    EXPECT_FALSE(data->removeEntityFromList(other->entityList[0]));
    EXPECT_FALSE(data->removeRelationshipFromList(other->relationshipList[0]));
    EXPECT_EQ(data->entityCount(), 2);
    EXPECT_EQ(data->relationshipCount(), 1);
    // A refused removal must not renumber the foreign element either.
    EXPECT_EQ(other->entityList[0]->getIndex(), 0);
}

namespace {

// list holds three elements and exactly as much room, others five.
template <typename T>
void expectListedOnlyInside(const std::vector<T*>& list, const std::vector<T*>& others)
{
    ASSERT_EQ(list.size(), 3u);
    // With capacity equal to size, any read at index 3 or beyond falls outside the allocated
    // block.
    ASSERT_EQ(list.capacity(), list.size());
    // Five foreign elements give indices 1, 3 and 4: inside, equal to and past the three-element
    // list's end.
    ASSERT_EQ(others.size(), 5u);
    struct Case
    {
        const char* name;
        T* element;
        int at;
    };
    // Only the list's own element is found; a foreign element whose index lands inside the list
    // meets another pointer there, so it yields -1 like the out-of-range ones and nullptr.
    const Case cases[] = {
        {"its own place", list[1], 1},
        {"another set's, its index inside the list", others[1], -1},
        {"another set's, its index the list's size", others[3], -1},
        {"another set's, its index past the list", others[4], -1},
        {"none", nullptr, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(listedAt(c.element, list), c.at);
        // isListed must agree with listedAt returning a non-negative place.
        EXPECT_EQ(isListed(c.element, list), c.at >= 0);
    }
    // An index that names another place: the element is searched for.
    T* moved = list[2];
    // Slot 0 holds a different element, so listedAt must fall back to searching and find the
    // element at 2.
    moved->setIndex(0);
    EXPECT_EQ(listedAt(moved, list), 2);
    // The index is restored so the shared data stays consistent for the caller's later checks.
    moved->setIndex(2);
}

} // namespace

// An element's place is read at its index only inside the list (a read past the end would
// leave a block of exactly the list's size, which the sanitizer build reports). Removed from
// the end, an element's index is the list's size and the slot behind the end still names it:
// it is not in the list any more.
TEST(ERDataCore, ListPlacesAreReadOnlyInsideTheList)
{
    auto data = makeData({{0, 0}, {1, 0}, {2, 0}}, {{0}, {1}, {2}});
    // The other set supplies the five foreign elements that expectListedOnlyInside requires.
    auto other = makeData({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, {{0}, {1}, {2}, {3}, {4}});
    {
        SCOPED_TRACE("entities");
        expectListedOnlyInside(data->entities(), other->entityList);
    }
    {
        SCOPED_TRACE("relationships");
        expectListedOnlyInside(data->relationships(), other->relationshipList);
    }

    Relationship* last = data->relationshipList.back();
    Entity* lastEntity = data->entityList.back();
    ASSERT_TRUE(data->removeRelationshipFromList(last));
    ASSERT_TRUE(data->removeEntityFromList(lastEntity));
    // After the last element is removed, its index, 2, equals the new count 2, so it points just
    // behind the end where the old slot may still hold it.
    ASSERT_EQ(last->getIndex(), data->relationshipCount());
    ASSERT_EQ(lastEntity->getIndex(), data->entityCount());
    // The slot past the end is not read as a place, so the removed element counts as unlisted.
    EXPECT_FALSE(isListed(last, data->relationshipList));
    EXPECT_FALSE(isListed(lastEntity, data->entityList));
    // A second removal of the same element is refused and the counts stay at 2.
    EXPECT_FALSE(data->removeRelationshipFromList(last));
    EXPECT_FALSE(data->removeEntityFromList(lastEntity));
    EXPECT_EQ(data->relationshipCount(), 2);
    EXPECT_EQ(data->entityCount(), 2);
    // The removed elements are the caller's now.
    delete last;
    delete lastEntity;
}

// --- adding and labels ----------------------------------------------------------------------------

TEST(ERDataCore, AddedEntitiesTakeTheLabelOrTheirDefault)
{
    ERData data;
    // A non-empty label goes to every added entity; an empty one gives each the default "A" plus
    // its index, as with A3 and A4.
    data.addEntities(3, "hub");
    data.addEntities(2, "");
    // addEntity keeps an empty label as it is, while addEntityAt labels "NULL" and uses the given
    // point.
    Entity* blank = data.addEntity("");
    Entity* at = data.addEntityAt(Point3{1, 2, 3});

    ASSERT_EQ(data.entityCount(), 7);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(data.entityList[static_cast<size_t>(i)]->label, "hub");
    EXPECT_EQ(data.entityList[3]->label, "A3");
    EXPECT_EQ(data.entityList[4]->label, "A4");
    EXPECT_EQ(blank->label, "");
    EXPECT_EQ(at->label, "NULL");
    EXPECT_EQ(at->getIndex(), 6);
    EXPECT_EQ(at->z, 3.0);
    // Entities added in bulk lie within [-1, 1] in x and y, at z 0, with indices matching their
    // positions.
    for (int i = 0; i < 5; ++i) {
        const Entity* e = data.entityList[static_cast<size_t>(i)];
        EXPECT_EQ(e->getIndex(), i);
        EXPECT_LE(std::fabs(e->x), 1.0);
        EXPECT_LE(std::fabs(e->y), 1.0);
        EXPECT_EQ(e->z, 0.0);
    }
}

TEST(ERDataCore, PolygonRelationshipOnACircle)
{
    ERData data;
    data.addEntities(1, "");
    // One side adds a new entity, index 1 labelled A1, at the centre (0, 0); the radius of 5 is
    // not applied.
    Relationship* monogon = data.addPolygonRelationship(1, "", 5.0);
    ASSERT_NE(monogon, nullptr);
    EXPECT_EQ(monogon->label, "P0");
    ASSERT_EQ(monogon->getCardinality(), 1);
    const Entity* centre = monogon->getEntity(0);
    EXPECT_EQ(centre->label, "A1");
    EXPECT_EQ(centre->x, 0.0);
    EXPECT_EQ(centre->y, 0.0);

    // Four sides add entities 2 to 5 on a circle of radius 2; by angle (-90, 0, 90, 180 degrees)
    // the member order becomes 5, 2, 3, 4.
    Relationship* square = data.addPolygonRelationship(4, "sq", 2.0);
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(square->label, "sq");
    EXPECT_EQ(square->getIndex(), 1);
    // Entities 2 to 5 go counter-clockwise from (2, 0); the update sorts them by angle.
    EXPECT_EQ(indicesOfElements(square->entities), (std::vector<int>{5, 2, 3, 4}));
    EXPECT_EQ(data.entityList[2]->x, 2.0);
    EXPECT_NEAR(data.entityList[3]->x, 0.0, 1e-12);
    EXPECT_NEAR(data.entityList[3]->y, 2.0, 1e-12);
    EXPECT_NEAR(data.entityList[4]->x, -2.0, 1e-12);
    EXPECT_NEAR(data.entityList[5]->y, -2.0, 1e-12);
    EXPECT_EQ(data.entityList[5]->label, "A5");
    EXPECT_NEAR(square->getCenter().x, 0.0, 1e-12);

    // Zero sides yields nullptr and adds nothing, so the totals stay 2 relationships and 1 + 1 + 4
    // = 6 entities.
    EXPECT_EQ(data.addPolygonRelationship(0, "", 1.0), nullptr);
    EXPECT_EQ(data.relationshipCount(), 2);
    EXPECT_EQ(data.entityCount(), 6);
}

TEST(ERDataCore, RelationshipFromSelectionAsksForALabel)
{
    auto data = makeData({{0, 0}, {1, 0}, {0, 1}});
    const Entities pair{data->entityList[2], data->entityList[0]};

    // One entity is refused with an error line before any prompt is shown.
    EXPECT_FALSE(data->addRelationshipFromSelection({data->entityList[0]}));
    EXPECT_TRUE(log().contains("[ERROR!]Please select more than one enities."));
    EXPECT_FALSE(data->addRelationshipFromSelection(pair)); // unscripted: Cancel
    kova::test::prompt().answer(QString());
    // An empty answer is refused like a cancel, so no relationship is added by either attempt.
    EXPECT_FALSE(data->addRelationshipFromSelection(pair));
    EXPECT_EQ(data->relationshipCount(), 0);

    kova::test::prompt().answer(QString("friends"));
    // With a label given, the relationship keeps the selection's order (2, 0) and takes the answer
    // as its label.
    EXPECT_TRUE(data->addRelationshipFromSelection(pair));
    ASSERT_EQ(data->relationshipCount(), 1);
    const Relationship* r = data->relationshipList[0];
    EXPECT_EQ(r->label, "friends");
    EXPECT_EQ(r->entities, pair);
    EXPECT_EQ(kova::test::prompt().asked.back(), "Input");
}

// --- indices and order ------------------------------------------------------------------------------

TEST(ERDataCore, FrontAndBackSwapWithTheEnds)
{
    // Three relationships all on entity 0 give three slots to reorder; the other set supplies a
    // relationship that is not listed.
    auto data = makeData({{0, 0}}, {{0}, {0}, {0}});
    auto other = makeData({{0, 0}}, {{0}});
    Relationship* r0 = data->relationshipList[0];
    Relationship* r1 = data->relationshipList[1];
    Relationship* r2 = data->relationshipList[2];

    // Bringing to front swaps with the last slot, so the last element only logs; sending to back
    // swaps with the first slot.
    data->bringRelationshipToFront(r2);
    EXPECT_EQ(log().lines.back().text, "This relationship is the last one");
    data->bringRelationshipToFront(other->relationshipList[0]);
    EXPECT_EQ(log().lines.back().text, "no such relationship in list");
    data->sendRelationshipToBack(r0);
    EXPECT_EQ(log().lines.back().text, "This relationship is the first one");

    // From [r0, r1, r2], r0 swaps with slot 2, giving [r2, r1, r0]; then r1 swaps with slot 0,
    // giving [r1, r2, r0].
    data->bringRelationshipToFront(r0);
    EXPECT_EQ(log().lines.back().text, "Re 0 2 swapped");
    EXPECT_EQ(data->relationshipList, (Relationships{r2, r1, r0}));
    data->sendRelationshipToBack(r1);
    EXPECT_EQ(log().lines.back().text, "Re 1 0 swapped");
    EXPECT_EQ(data->relationshipList, (Relationships{r1, r2, r0}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(data->relationshipList[static_cast<size_t>(i)]->getIndex(), i);
}

TEST(ERDataCore, ReindexingLogsEveryChange)
{
    auto data = makeData({{0, 0}, {1, 0}, {2, 0}}, {{0}, {1}});
    std::swap(data->entityList[0], data->entityList[2]);
    std::swap(data->relationshipList[0], data->relationshipList[1]);
    // Each index is set to its position and only changes are logged, so entity 1, which did not
    // move, logs nothing.
    data->reindexElements();
    EXPECT_TRUE(log().contains("En 2 is changed to 0"));
    EXPECT_TRUE(log().contains("En 0 is changed to 2"));
    EXPECT_TRUE(log().contains("Re 1 is changed to 0"));
    EXPECT_FALSE(log().contains("En 1 is changed"));

    std::swap(data->entityList[1], data->entityList[2]);
    data->reindexEntities(5); // beyond the end: nothing
    // After the second swap the list is [e2, e0, e1]; starting at position 1, e0 goes from index 2
    // to 1 and e1 from 1 to 2, while a start of 5 touches nothing.
    data->reindexEntities(1);
    EXPECT_TRUE(log().contains("change entity index 2 to 1"));
    EXPECT_EQ(data->entityList[2]->getIndex(), 2);

    data->entityList[1]->label = "x";
    data->relationshipList[0]->setIndex(7);
    // Labels are rebuilt from the indices: entity 1 becomes A1, and the relationship with stray
    // index 7 ends at index 0 labelled P0.
    data->assignEntityLabelsWithIndices();
    data->assignRelationshipLabelsWithIndices();
    EXPECT_EQ(data->entityList[1]->label, "A1");
    EXPECT_EQ(data->relationshipList[0]->getIndex(), 0);
    EXPECT_EQ(data->relationshipList[0]->label, "P0");
}

TEST(ERDataCore, CheckIndicesReportsWrongAndRepeatedIndices)
{
    auto data = makeData({{0, 0}, {1, 0}}, {{0}, {1}});
    // Data from makeData is consistent, so nothing is logged.
    data->checkIndices();
    EXPECT_TRUE(log().lines.empty()) << log().dump();
    data->entityList[1]->setIndex(0);
    data->relationshipList[0]->setIndex(1);
    // A stray index is reported both as a mismatch with the position and as a repeat of another
    // element's index, for entities and relationships alike.
    data->checkIndices();
    EXPECT_TRUE(log().contains("entity 1 index does not equal to its order in data"));
    EXPECT_TRUE(log().contains("entity 1 0 have same index"));
    EXPECT_TRUE(log().contains("polygon 0 index does not equal to its order in data"));
    EXPECT_TRUE(log().contains("entity 1 1 have same index"));
}

// --- lookups ----------------------------------------------------------------------------------------

TEST(ERDataCore, CheckedLookupsRefuseOutOfRange)
{
    auto data = makeData({{0, 0}}, {{0}});
    for (int i : {-1, 1}) {
        // The log is cleared so that back() holds this pass's line; -1 and 1 are both outside a
        // one-element list.
        log().clear();
        EXPECT_EQ(data->entityAt(i), nullptr);
        EXPECT_EQ(log().lines.back().text, "[ERROR!]out of range entity index");
        EXPECT_EQ(data->relationshipAt(i), nullptr);
        EXPECT_EQ(log().lines.back().text, "[ERROR!]out of range relationship index");
    }
    EXPECT_EQ(data->entityAt(0), data->entityList[0]);
}

TEST(ERDataCore, QueriesOverEntitiesAndRelationships)
{
    //  0 --- 1 --- 4
    //  |  P0 |  P1 |      P2 = digon (1, 2), P3 = monogon on 4, P4 = triangle (2, 1, 3)
    //  3 --- 2 --- 5
    auto data = makeData({{0, 1}, {1, 1}, {1, 0}, {0, 0}, {2, 1}, {2, 0}},
                         {{0, 1, 2, 3}, {1, 4, 5, 2}, {1, 2}, {4}, {2, 1, 3}});
    const Entities& e = data->entityList;
    const Relationships& r = data->relationshipList;
    data->entityList[3]->label = "twin";
    data->entityList[5]->label = "twin";
    r[1]->label = "east";

    // With two entities labelled twin, the first in list order, e[3], is returned.
    EXPECT_EQ(data->findEntityByLabel("twin"), e[3]);
    EXPECT_EQ(data->findEntityByLabel("none"), nullptr);
    // Results follow the order of the labels asked for, and labels that match nothing are skipped.
    EXPECT_EQ(data->findRelationshipsByLabels({"P4", "missing", "east"}), (Relationships{r[4], r[1]}));
    // Only relationships whose members all lie in the set are returned: r2 (1, 2) and r4 (2, 1,
    // 3), not r0, which also holds entity 0.
    EXPECT_EQ(data->relationshipsWithin({e[2], e[1], e[3]}), (Relationships{r[2], r[4]}));
    // Member order does not matter: r4 holds 2, 1 and 3, while a subset such as {3, 2} matches
    // nothing.
    EXPECT_TRUE(data->hasRelationshipWithEntities({e[3], e[2], e[1]}));
    EXPECT_FALSE(data->hasRelationshipWithEntities({e[3], e[2]}));

    EXPECT_EQ(data->monogons(), Relationships{r[3]});
    EXPECT_EQ(data->monogonIndexOf(r[3]), 0);
    EXPECT_EQ(data->monogonIndexOf(r[2]), -1);
    EXPECT_EQ(data->monogonCountAt(4), 1);
    // Entities 1, 2, 3 and 4 each belong to more than one relationship; 0 and 5 belong to one.
    EXPECT_EQ(indicesOfElements(data->listElementsNotSingleLinked()), (std::vector<int>{1, 2, 3, 4}));

    // r4's members that r0 also holds are returned in r4's order.
    EXPECT_EQ(data->sharedEntityIndices(4, 0), (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(data->sharedEntityCount(0, 1), 2);
    // Entities 1 and 2 are together in r0, r1, r2 and r4.
    EXPECT_EQ(data->sharedRelationshipCount(1, 2), 4);
    EXPECT_TRUE(data->entitiesShareRelationship(0, 2));
    EXPECT_FALSE(data->entitiesShareRelationship(0, 5));
    EXPECT_FALSE(data->haveSameEntities(0, 4));
    EXPECT_EQ(data->entityDegree(2), 4);
    EXPECT_EQ(data->relationshipCardinality(1), 4);
    EXPECT_EQ(data->relationshipDegree(3), 1);
    EXPECT_EQ(data->relationshipEntityIndices(1), (std::vector<int>{1, 4, 5, 2}));
    EXPECT_EQ(data->incidentRelationshipsOf(4), (Relationships{r[1], r[3]}));

    // True here because each member of r2 (1 and 2) is in r0; neither r0 nor r1 holds all of the
    // other's members.
    EXPECT_TRUE(relationshipContains(r[2], r[0]));
    EXPECT_FALSE(relationshipContains(r[0], r[1]));
    EXPECT_EQ(countSharedEntities(r[4], r[0]), 3);
    EXPECT_TRUE(containsIndex(3, {1, 3}));
    EXPECT_FALSE(containsIndex(2, {}));
}

TEST(ERDataCore, EntityIndicesOfRelationshipsSkipIndicesOutsideTheList)
{
    auto data = makeData({{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {{3, 1}, {1, 2}});
    // Indices 7 and -1 are logged and skipped; r1 (1, 2) and r0 (3, 1) give entity 1 only once,
    // and the result is ascending.
    const std::vector<int> found = data->entityIndicesOfRelationships({1, 7, -1, 0});
    EXPECT_EQ(found, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(log().contains("[ERROR!]out of range relationship index"));
    std::vector<std::string> logged;
    for (const auto& line : log().lines)
        if (line.text.rfind("entity:", 0) == 0)
            logged.push_back(line.text);
    // One "entity:" line is logged per found index, in the same ascending order.
    EXPECT_EQ(logged, (std::vector<std::string>{"entity:1", "entity:2", "entity:3"}));
}

TEST(ERDataCore, RandomIndexStaysBelowN)
{
    // Find a seed whose first draw is the largest one.
    unsigned seed = 0;
    // The search stops at 10 million seeds, so it fails instead of looping forever.
    for (;; ++seed) {
        kovaSrand(seed);
        if (kovaRand() == KOVA_RAND_MAX)
            break;
        ASSERT_LT(seed, 10000000u);
    }
    for (int n : {1, 2, 10, 1000}) {
        kovaSrand(seed);
        // The largest draw maps to n - 1, never to n, so the result stays inside [0, n).
        EXPECT_EQ(randomIndex(n), n - 1) << n;
    }
    kovaSrand(1);
    for (int k = 0; k < 2000; ++k) {
        const int i = randomIndex(10);
        ASSERT_GE(i, 0);
        ASSERT_LT(i, 10);
    }
    // An n of 0 gives 0.
    EXPECT_EQ(randomIndex(0), 0);
}

// --- bulk flags -------------------------------------------------------------------------------------

TEST(ERDataCore, OptimizableFlagsFollowTheListedElements)
{
    auto data = makeData({{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {{0, 1}, {2, 3}});
    // Entities of listed relationships, 0 and 1, take the flag too, and everything not listed
    // takes the opposite.
    data->setOptimizableElements({}, {data->relationshipList[0]}, true);
    EXPECT_TRUE(data->relationshipList[0]->optimizable);
    EXPECT_FALSE(data->relationshipList[1]->optimizable);
    EXPECT_EQ((std::vector<bool>{data->entityList[0]->optimizable, data->entityList[1]->optimizable,
                                 data->entityList[2]->optimizable, data->entityList[3]->optimizable}),
              (std::vector<bool>{true, true, false, false}));
    EXPECT_TRUE(data->isRelationshipOptimizable(0));

    // With the flag false, e3 is cleared while the unlisted elements, such as e0 and r1, become
    // optimizable.
    data->setOptimizableElements({data->entityList[3]}, {}, false);
    EXPECT_FALSE(data->entityList[3]->optimizable);
    EXPECT_TRUE(data->entityList[0]->optimizable);
    EXPECT_TRUE(data->relationshipList[1]->optimizable);

    // With both lists empty, the flag goes to every element.
    data->setOptimizableElements({}, {}, false);
    for (const Entity* e : data->entityList)
        EXPECT_FALSE(e->optimizable);
}

TEST(ERDataCore, LabelFlagsSizesAndMonogonFields)
{
    auto data = makeData({{0, 0}, {1, 0}}, {{0}, {0, 1}});
    // Only listed entities show labels, while an empty list shows all of them.
    data->setEntityLabelFlags({data->entityList[1]});
    EXPECT_FALSE(data->entityList[0]->showLabel);
    EXPECT_TRUE(data->entityList[1]->showLabel);
    data->setEntityLabelFlags({});
    EXPECT_TRUE(data->entityList[0]->showLabel);
    data->setRelationshipLabelFlags({data->relationshipList[0]});
    EXPECT_FALSE(data->relationshipList[1]->showLabel);

    data->setEntitySizes(0.3);
    EXPECT_EQ(data->entitySize(1), 0.3);
    // Only the monogon r0 takes the monogon length and size; the digon r1 keeps its own values.
    data->setMonogonLength(0.5);
    data->setMonogonSize(0.125);
    EXPECT_EQ(data->relationshipList[0]->monogonLength, 0.5);
    EXPECT_EQ(data->relationshipList[0]->monogonRadius, 0.125);
    EXPECT_NE(data->relationshipList[1]->monogonLength, 0.5);

    data->appendInfo("first");
    data->appendInfo("second");
    // Each appended piece of text ends with a newline.
    EXPECT_EQ(data->info, "first\nsecond\n");
    data->clearInfo();
    EXPECT_EQ(data->info, "");
}

// --- copy -------------------------------------------------------------------------------------------

TEST(ERDataCore, CopyIsStructuralAndSelfContained)
{
    // The first point has a z of 1, so the test can check that the copy keeps the third
    // coordinate.
    auto source = makeData({{0, 0, 1}, {1, 0}, {1, 1}, {0, 1}},
                           {{0, 1, 2}, {2, 3}, {3}, {0, 1, 2, 3}});
    source->computePrincipalAxes();
    source->fixedVariables = {0, 1};
    source->info = "kept out";
    source->entityList[0]->color = ColorRGBA{1, 0, 0, 1};

    // A copy keeps the structure and geometry, including the centroid, the principal axes and z,
    // but not the fixed variables, info, dual data, labels or colour.
    auto copy = std::make_unique<ERData>(*source);
    EXPECT_TRUE(copy->isExactCopyOf(*source));
    EXPECT_TRUE(log().lines.empty()) << log().dump();
    EXPECT_EQ(copy->centroid.x, source->centroid.x);
    EXPECT_EQ(copy->principalAxis1.y, source->principalAxis1.y);
    EXPECT_TRUE(copy->fixedVariables.empty());
    EXPECT_TRUE(copy->info.empty());
    EXPECT_EQ(copy->dualData, nullptr);

    for (size_t i = 0; i < copy->entityList.size(); ++i) {
        const Entity* a = copy->entityList[i];
        EXPECT_NE(a, source->entityList[i]);
        EXPECT_EQ(a->getLoc().z, source->entityList[i]->getLoc().z);
        EXPECT_EQ(a->label, "NULL");
        // Each relationship an entity links to must be the copy's own, at the position its index
        // names.
        for (const Relationship* r : a->relationships)
            EXPECT_EQ(copy->relationshipList[static_cast<size_t>(r->getIndex())], r);
    }
    EXPECT_NE(copy->entityList[0]->color.r, 1.0);
    // Members and adjacency point inside the copy only.
    for (const Relationship* r : copy->relationshipList) {
        for (const Entity* e : r->entities)
            EXPECT_EQ(copy->entityList[static_cast<size_t>(e->getIndex())], e);
        for (const Relationship* q : r->adjacentRelationships)
            EXPECT_EQ(copy->relationshipList[static_cast<size_t>(q->getIndex())], q);
    }

    // A trial copy has the same links and the labels too, and draws no random number (a copy
    // of a relationship draws placeholders).
    kovaSrand(5);
    // The first draw after seed 5 is noted; reseeding before trialCopy then checks that the same
    // draw comes next.
    const int next = kovaRand();
    kovaSrand(5);
    auto trial = source->trialCopy();
    EXPECT_EQ(kovaRand(), next);
    EXPECT_TRUE(trial->isExactCopyOf(*source));
    for (size_t i = 0; i < trial->entityList.size(); ++i) {
        EXPECT_EQ(trial->entityList[i]->label, source->entityList[i]->label);
        EXPECT_EQ(trial->entityList[i]->getLoc().x, source->entityList[i]->getLoc().x);
    }
    for (size_t j = 0; j < trial->relationshipList.size(); ++j)
        EXPECT_EQ(trial->relationshipList[j]->label, source->relationshipList[j]->label);

    // The source can go first; the copies stand alone (the sanitizers watch them).
    source.reset();
    trial.reset();
    // The copy still works after both the source and the trial copy have been freed.
    copy->refreshRelationships();
    EXPECT_EQ(copy->relationshipList[3]->getCardinality(), 4);

    auto empty = makeData({}, {});
    ERData emptyCopy(*empty);
    // Copying empty data gives an equal, empty copy.
    EXPECT_TRUE(emptyCopy.isExactCopyOf(*empty));
}

TEST(ERDataCore, ExactCopyDetectsDifferences)
{
    auto a = makeData({{0, 0}, {1, 0}, {2, 0}}, {{0, 1}, {1, 2}});
    auto b = makeData({{0, 0}, {1, 0}, {2, 0}}, {{0, 1}, {0, 2}});
    auto c = makeData({{0, 0}, {1, 0}}, {{0, 1}});
    // b differs in one relationship's members and c in its counts; a mismatch logs "wrong copy".
    EXPECT_FALSE(a->isExactCopyOf(*b));
    EXPECT_EQ(log().lines.back().text, "[ERROR!]wrong copy");
    EXPECT_FALSE(a->isExactCopyOf(*c));
    EXPECT_TRUE(a->isExactCopyOf(*a));
}

// --- fixed vertices follow the entity indices -------------------------------------------------------

TEST(ERDataCore, FixedVerticesAreReleasedWhenTheirIndicesChange)
{
    // Entities 0 and 2 are marked not optimizable, alongside a four-value fixed list.
    auto fixTwo = [](ERData& data) {
        data.fixedVariables = {0, 1, 4, 5};
        data.entityList[0]->optimizable = false;
        data.entityList[2]->optimizable = false;
    };

    // Removing an entity that neither is fixed nor moves a fixed one keeps the list.
    auto data = makeData({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
    fixTwo(*data);
    Entity* last = data->entityList[3];
    // Removing the last entity moves nothing, so the fixed list and the flags are kept.
    ASSERT_TRUE(data->removeEntityFromList(last));
    delete last;
    EXPECT_EQ(data->fixedVariables, (std::vector<int>{0, 1, 4, 5}));
    EXPECT_FALSE(log().contains("released"));

    // Removing entity 1 moves entity 2 (fixed) into its place: the list would name the wrong
    // entities, so it is released and the fixed entities become free again.
    Entity* second = data->entityList[1];
    Entity* third = data->entityList[2];
    // Entity 2 moves into slot 1, so its index changes, the fixed list is emptied and every entity
    // becomes optimizable.
    ASSERT_TRUE(data->removeEntityFromList(second));
    delete second;
    EXPECT_TRUE(data->fixedVariables.empty());
    EXPECT_TRUE(log().contains("[Warning!]fixed verts are released since entity indices changed"));
    EXPECT_TRUE(third->optimizable);
    EXPECT_TRUE(data->entityList[0]->optimizable);

    // Re-indexing after a reorder releases the list as well; a reindex that changes nothing
    // keeps it.
    data = makeData({{0, 0}, {1, 0}, {2, 0}});
    fixTwo(*data);
    // None of these three calls changes an index after the list's own order, so the four values
    // stay.
    data->reindexElements();
    data->reindexEntities(0);
    data->assignEntityLabelsWithIndices();
    EXPECT_EQ(data->fixedVariables.size(), 4u);
    std::swap(data->entityList[0], data->entityList[1]);
    // The swap gives entities 0 and 1 new indices, so the list is released and entity 0, now at
    // position 1, is optimizable again.
    data->reindexElements();
    EXPECT_TRUE(data->fixedVariables.empty());
    EXPECT_TRUE(data->entityList[1]->optimizable);
    EXPECT_TRUE(data->entityList[2]->optimizable);
}
