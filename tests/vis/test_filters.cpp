/*
 * Runs the visibility filters over one fixed six-entity, three-relationship fixture. applyFilters
 * writes every flag from a VisibilityFilters value. isEntityShown only asks, while
 * applyEntityFilter and applyRelationshipFilter also write the flag. allEntitiesVisible and
 * anyAdjacentVisible are the neighbour checks that inheritance uses. Results are compared as
 * strings of '1' and '0' in list order.
 */
#include "DataFixtures.h"
#include "TestSupport.h"

#include "vis/Filters.h"

#include <functional>
#include <gtest/gtest.h>

using kova::test::makeData;

namespace {

// Entities 0..5, relationships R0 = {0, 1}, R1 = {1, 2, 3}, R2 = {3, 4}; entity 5 is isolated.
// Entity degrees 1 2 1 2 1 0, cardinalities 1 3 2 3 1 0; relationship degrees 1 2 1,
// cardinalities 2 3 2.
std::unique_ptr<ERData> filterData()
{
    // The first list gives the entity points and the second gives each relationship as entity
    // indices, so R1 = {1, 2, 3}.
    return makeData({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}, {{0, 1}, {1, 2, 3}, {3, 4}});
}

template <typename T>
std::string flags(const std::vector<T*>& list)
{
    std::string s;
    // Character i is element i of the list: '1' if it is visible, '0' if not.
    for (const T* e : list)
        s += e->isVisible() ? '1' : '0';
    return s;
}

void setRange(int range[2], int lo, int hi)
{
    range[0] = lo;
    range[1] = hi;
}

} // namespace

TEST(Filters, FixtureMeasures)
{
    auto data = filterData();
    std::vector<int> degree, card;
    for (const Entity* e : data->entityList) {
        degree.push_back(e->getDegree());
        card.push_back(e->getCard());
    }
    // The degrees match counting the relationships that hold each entity; for example, entity 1
    // lies in R0 and R1, so its degree is 2, and entity 5 lies in none, so its degree is 0.
    EXPECT_EQ(degree, (std::vector<int>{1, 2, 1, 2, 1, 0}));
    EXPECT_EQ(card, (std::vector<int>{1, 3, 2, 3, 1, 0}));
    EXPECT_EQ(data->relationshipList[1]->getDegree(), 2);
    EXPECT_EQ(data->relationshipList[0]->getDegree(), 1);
}

TEST(Filters, ApplyFiltersTable)
{
    struct Case
    {
        const char* name;
        std::function<void(VisibilityFilters&)> set;
        const char* entities;
        const char* relationships;
    };
    const Case cases[] = {
        {"every filter clear", [](VisibilityFilters&) {}, "111111", "111"},
        {"relationships off", [](VisibilityFilters& f) { f.showRelationships = false; }, "111111", "000"},
        {"relationships off, inherited",
         [](VisibilityFilters& f) {
             f.showRelationships = false;
             // With inheritance, an entity stays only if some adjacent relationship is visible.
             // Every relationship is off, so even the isolated entity 5 goes.
             f.inheritVisibilities = true;
         },
         "000000", "000"},
        {"entities off", [](VisibilityFilters& f) { f.showEntities = false; }, "000000", "111"},
        {"entity degree exactly 2",
         [](VisibilityFilters& f) {
             f.entityDegreeFilter = true;
             setRange(f.entityDegreeRange, 2, 2);
         },
         "010100", "111"},
        {"entity cardinality 1..2",
         [](VisibilityFilters& f) {
             f.entityCardinalityFilter = true;
             setRange(f.entityCardinalityRange, 1, 2);
         },
         "101010", "111"},
        {"entity index 1..3",
         [](VisibilityFilters& f) {
             f.entityIndexFilter = true;
             setRange(f.entityIndexRange, 1, 3);
         },
         "011100", "111"},
        {"relationship degree exactly 2",
         [](VisibilityFilters& f) {
             f.relationshipDegreeFilter = true;
             setRange(f.relationshipDegreeRange, 2, 2);
         },
         "111111", "010"},
        {"relationship cardinality exactly 2",
         [](VisibilityFilters& f) {
             f.relationshipCardinalityFilter = true;
             setRange(f.relationshipCardinalityRange, 2, 2);
         },
         "111111", "101"},
        {"relationship index 0..1",
         [](VisibilityFilters& f) {
             f.relationshipIndexFilter = true;
             setRange(f.relationshipIndexRange, 0, 1);
         },
         "111111", "110"},
        {"a range switched off is ignored", [](VisibilityFilters& f) { setRange(f.entityDegreeRange, 5, 5); },
         "111111", "111"},
        {"inherit hides the isolated entity", [](VisibilityFilters& f) { f.inheritVisibilities = true; }, "111110",
         "111"},
        // Entity 0 belongs only to R0 = {0, 1}; entity 1 is hidden by the index filter. One
        // pass each: R0 is still visible during the entity pass, so entity 0 stays, and R0 is
        // hidden afterwards.
        {"one pass each, not to a fixed point",
         [](VisibilityFilters& f) {
             f.entityIndexFilter = true;
             setRange(f.entityIndexRange, 0, 0);
             f.inheritVisibilities = true;
         },
         "100000", "000"},
        {"relationship filter inherited by its entities",
         [](VisibilityFilters& f) {
             f.relationshipIndexFilter = true;
             setRange(f.relationshipIndexRange, 2, 2);
             // Only R2 = {3, 4} passes. Entity 3 stays although R1 is hidden, since one visible
             // relationship is enough, while entities 0, 1, 2 and 5 have none.
             f.inheritVisibilities = true;
         },
         "000110", "001"},
    };
    for (const Case& c : cases) {
        // Fresh data for each case keeps one case's flags out of the next.
        auto data = filterData();
        // Start from stale flags so that every flag is really written.
        for (Entity* e : data->entityList)
            e->setVisible(false);
        for (Relationship* r : data->relationshipList)
            r->setVisible(false);
        VisibilityFilters f;
        c.set(f);
        applyFilters(f, *data);
        EXPECT_EQ(flags(data->entityList), c.entities) << c.name;
        EXPECT_EQ(flags(data->relationshipList), c.relationships) << c.name;
    }
}

TEST(Filters, SingleElementsAndNeighbourChecks)
{
    auto data = filterData();
    Entity& e1 = *data->entityList[1];
    Relationship& r1 = *data->relationshipList[1];
    VisibilityFilters f;
    f.entityDegreeFilter = true;
    setRange(f.entityDegreeRange, 0, 1);
    // At this point only the filter is consulted; the entity's own flag is left as it was.
    EXPECT_FALSE(isEntityShown(f, e1));
    EXPECT_TRUE(e1.isVisible()); // asking changes nothing
    // applyEntityFilter returns the same answer and also stores it in the entity's flag.
    EXPECT_FALSE(applyEntityFilter(f, e1));
    EXPECT_FALSE(e1.isVisible());
    // R1 holds entity 1, which is now hidden, so not all of its entities are visible.
    EXPECT_FALSE(allEntitiesVisible(r1));
    f.relationshipCardinalityFilter = true;
    setRange(f.relationshipCardinalityRange, 4, 9);
    // R1 has cardinality 3, outside 4..9, so it is hidden.
    EXPECT_FALSE(applyRelationshipFilter(f, r1));
    EXPECT_FALSE(r1.isVisible());
    EXPECT_TRUE(anyAdjacentVisible(e1)); // R0 is still visible
    data->relationshipList[0]->setVisible(false);
    EXPECT_FALSE(anyAdjacentVisible(e1));
    // Entity 5 has no relationships, so no adjacent one can be visible.
    EXPECT_FALSE(anyAdjacentVisible(*data->entityList[5]));
}

TEST(Filters, RelationshipWithoutEntitiesStaysVisibleWhenInherited)
{
    auto data = filterData();
    // A relationship with no entities passes allEntitiesVisible, since there is no entity that
    // could be hidden.
    auto* empty = new Relationship(std::vector<Entity*>{});
    data->appendRelationship(empty);
    EXPECT_TRUE(allEntitiesVisible(*empty));
    VisibilityFilters f;
    f.inheritVisibilities = true;
    f.showEntities = false;
    applyFilters(f, *data);
    // With entities off, the three fixture relationships each have a hidden entity and go, but the
    // empty one at index 3 stays.
    EXPECT_EQ(flags(data->relationshipList), "0001");
}
