/*
 * Checks how a layout's coordinate vector leaves out fixed variables. Indices map between full and
 * free places in either direction. Filling the vector and reading entities back keep fixed
 * entities at their stored values. Relationship orders are read from a candidate vector, and
 * LayoutArray allocates, measures and resizes its buffer.
 */
#include "DataFixtures.h"
#include "TestSupport.h"

#include "elements/Entity.h"
#include "elements/LayoutArray.h"
#include "erdata/ERData.h"
#include "optimization/ActiveGeometry.h"
#include "optimization/OptimizationVariables.h"

#include <gtest/gtest.h>

using kova::test::log;
using kova::test::makeData;

TEST(OptimizationVariables, PlacesSkipTheFixedVariablesInAnyListOrder)
{
    struct Case
    {
        int v;
        int place;
    };
    // Both orders of the same fixed list must give the same answers, so the mapping must not rely
    // on a sorted list.
    for (const std::vector<int>& fixed : {std::vector<int>{2, 3}, std::vector<int>{3, 2}}) {
        // With 2 and 3 fixed, variable 4 has two fixed variables below it and lands at place 2,
        // and 7 lands at 5. A fixed variable has no place and gives -1.
        for (const Case& c : {Case{1, 1}, Case{2, -1}, Case{3, -1}, Case{4, 2}, Case{7, 5}})
            EXPECT_EQ(freeVariableIndex(c.v, fixed), c.place) << c.v;
        // Every free place maps back to its full index.
        for (int v : {0, 1, 4, 5, 9})
            EXPECT_EQ(fullVariableIndex(freeVariableIndex(v, fixed), fixed), v) << v;
    }
    EXPECT_EQ(freeVariableIndex(6, {}), 6);
    // Full variables 0 and 1 take places 0 and 1, and 2 and 3 are skipped, so place 2 is full
    // variable 4.
    EXPECT_EQ(fullVariableIndex(2, {3, 2}), 4);

    int entity = 99;
    EXPECT_TRUE(variableEntity(2, {2, 3}, entity));
    EXPECT_EQ(entity, 2);
    // A fixed variable returns false and leaves the output from the previous call unchanged.
    EXPECT_FALSE(variableEntity(3, {2, 3}, entity));
    EXPECT_EQ(entity, 2);
    EXPECT_TRUE(variableEntity(-1, {2, 3}, entity));
    EXPECT_EQ(entity, -1);
}

TEST(OptimizationVariables, VectorFillAndReadBackKeepFixedEntitiesStored)
{
    auto data = makeData({{1, 2}, {3, 4}, {5, 6}});
    // The filled vector {1, 2, 5, 6} shows that variables 2 and 3 are entity 1's coordinates, so
    // only entities 0 and 2 take places.
    data->fixedVariables = {3, 2};
    ASSERT_EQ(data->freeVariableCount(), 4);
    double x[4] = {0, 0, 0, 0};
    fillPrimeVariables(*data, x);
    EXPECT_EQ(std::vector<double>(x, x + 4), (std::vector<double>{1, 2, 5, 6}));

    const double moved[4] = {10, 20, 50, 60};
    EXPECT_EQ(entityXFromVariables(0, *data, moved), 10);
    // Entity 1 is fixed, so its y comes from the stored 4 and not from the vector. Entity 2 reads
    // places 2 and 3.
    EXPECT_EQ(entityYFromVariables(1, *data, moved), 4);
    EXPECT_EQ(entityYFromVariables(2, *data, moved), 60);

    // The active accessors agree on plain numbers.
    EXPECT_EQ(activeEntityX(1, *data, moved), 3);
    EXPECT_EQ(activeEntityY(2, *data, moved), 60);
}

TEST(OptimizationVariables, OrdersFollowThePositionsFromFourMembersOn)
{
    // A triangle keeps its stored order even where the positions run the other way round.
    auto triangle = makeData({{0, 0}, {0, 1}, {1, 0}}, {{0, 1, 2}});
    // This vector swaps entities 1 and 2, reversing the winding of the stored order.
    const double turned[6] = {0, 0, 1, 0, 0, 1};
    EXPECT_EQ(activePolygonOrder(*triangle, 0, 6, turned), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(relationshipOrderFromVariables(*triangle, *triangle->relationshipList[0], 6, turned),
              (std::vector<int>{0, 1, 2}));

    // A quadrilateral whose stored order crosses itself is drawn by angle: the same cyclic order
    // from every reader.
    auto quad = makeData({{0, 0}, {1, 1}, {1, 0}, {0, 1}}, {{0, 1, 2, 3}});
    const double square[8] = {0, 0, 1, 1, 1, 0, 0, 1};
    const std::vector<int> order = activePolygonOrder(*quad, 0, 8, square);
    ASSERT_EQ(order.size(), 4u);
    const std::vector<int> expected = relationshipOrderFromVariables(*quad, *quad->relationshipList[0], 8, square);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(activeRelationshipOrder(*quad, *quad->relationshipList[0], 8, square), expected);
    // Corners 1 and 2 are neighbours on the square's outline, 0 and 1 are not.
    auto position = [&](int e) { return std::find(order.begin(), order.end(), e) - order.begin(); };
    // A distance of 2 in a cycle of 4 means opposite corners: (0,0) and (1,1) lie on a diagonal.
    EXPECT_EQ((position(0) - position(1) + 4) % 4, 2);

    // One value short: refused with a message and an empty order.
    EXPECT_TRUE(relationshipOrderFromVariables(*quad, *quad->relationshipList[0], 7, square).empty());
    EXPECT_EQ(log().lines.back().text, "[ERROR!]wrong input x");
    EXPECT_TRUE(activePolygonOrder(*quad, 0, 7, square).empty());
}

TEST(OptimizationVariables, LayoutArrayFillNormAndResize)
{
    LayoutArray filled(3, 2.0);
    EXPECT_EQ(filled.size, 3);
    EXPECT_EQ(filled.values[2], 2.0);
    // Three values of 2.0 give sqrt(3 × 4) = sqrt(12).
    EXPECT_DOUBLE_EQ(filled.norm(), std::sqrt(12.0));
    EXPECT_EQ(LayoutArray().norm(), 0.0);
    // A negative size allocates nothing but is kept as given.
    LayoutArray none(-2, 1.0);
    EXPECT_EQ(none.size, -2);
    EXPECT_EQ(none.values, nullptr);

    double* before = filled.values;
    // Resizing to the current size keeps the same buffer, and resizing to 0 releases it to null.
    filled.resize(3);
    EXPECT_EQ(filled.values, before);
    filled.resize(5);
    EXPECT_EQ(filled.size, 5);
    EXPECT_NE(filled.values, nullptr);
    filled.resize(0);
    EXPECT_EQ(filled.values, nullptr);
}
