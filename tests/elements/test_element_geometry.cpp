/*
 * Checks the element-level geometry helpers against small sets of entities owned by ElementSet:
 * the convex hull of their positions, the planar distance from a point to the polygon they form,
 * and whether two relationships' bounding boxes overlap. Results come back through an output
 * vector or a return value.
 */
#include "Fixtures.h"
#include "TestSupport.h"

#include "elements/ElementGeometry.h"

#include <cmath>
#include <gtest/gtest.h>

using kova::test::ElementSet;

TEST(ElementGeometry, ConvexHullOfEntities)
{
    ElementSet set{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, 1, 0}};
    std::vector<Point3> hull{{9, 9, 9}};
    // With two entities no hull is built, so the call returns false and leaves the vector
    // unchanged; the sentinel {9, 9, 9} is still its only point.
    EXPECT_FALSE(convexHullOfElements({set.e(0), set.e(1)}, hull));
    ASSERT_EQ(hull.size(), 1u);
    EXPECT_EQ(hull[0].x, 9.0);

    EXPECT_TRUE(convexHullOfElements(set.entities, hull));
    ASSERT_EQ(hull.size(), 4u);
    // Clockwise with y up, the lowest-leftmost corner last.
    EXPECT_EQ(hull.back().x, 0.0);
    EXPECT_EQ(hull.back().y, 0.0);
    for (const Point3& p : hull)
        EXPECT_FALSE(p.x == 1.0 && p.y == 1.0);

    // Collinear entities give an empty hull, which still counts as built.
    ElementSet line{{0, 0, 0}, {1, 1, 0}, {2, 2, 0}};
    EXPECT_TRUE(convexHullOfElements(line.entities, hull));
    EXPECT_TRUE(hull.empty());
}

TEST(ElementGeometry, DistanceFromPointToEntityPolygon)
{
    ElementSet set{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 3}};
    struct Case
    {
        Point3 p;
        float distance;
    };
    const Case cases[] = {
        {{2, 1, 0}, 1.0f},   // inside, nearest the bottom side
        {{2, -3, 0}, 3.0f},  // outside, below the bottom side
        {{7, 8, 0}, 5.0f},   // beyond a corner
        {{4, 0, 0}, 0.0f},   // on a vertex
        {{0, 4, 0}, 0.0f},   // the sides are planar; the vertex itself is 3 above
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(distancePointToPolygon(c.p, set.entities), c.distance) << c.p.x << "," << c.p.y;
    // An empty polygon gives 0. A single entity at the origin behaves as a point: from (3, 4) the
    // distance is 5.
    EXPECT_EQ(distancePointToPolygon(Point3{1, 1, 0}, {}), 0.0f);
    EXPECT_FLOAT_EQ(distancePointToPolygon(Point3{3, 4, 0}, {set.e(0)}), 5.0f);
}

TEST(ElementGeometry, BoundingBoxesOverlapWhenTheyTouch)
{
    ElementSet set;
    // Each box is a relationship adopted by the set, so the set owns it. Only its four bounds are
    // set.
    auto box = [&set](float x0, float x1, float y0, float y1) {
        Relationship* r = set.adopt(new Relationship());
        r->minX = x0;
        r->maxX = x1;
        r->minY = y0;
        r->maxY = y1;
        return r;
    };
    Relationship* unit = box(0, 1, 0, 1);
    struct Case
    {
        Relationship* other;
        bool overlap;
    };
    // Shared edges (maxX 1 meets minX 1) and a shared corner count as overlap, and so does full
    // containment. A gap of 0.5 in x or in y does not.
    const Case cases[] = {
        {box(0.5f, 2, 0.5f, 2), true},  {box(1, 2, 0, 1), true},     {box(-1, 0, -1, 0), true},
        {box(1.5f, 2, 0, 1), false},    {box(0, 1, -2, -0.5f), false}, {box(0.25f, 0.5f, 0.25f, 0.5f), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(boxesOverlap(unit, c.other), c.overlap) << c.other->minX << "," << c.other->minY;
        // The test checks both argument orders, so boxesOverlap must give the same answer either
        // way.
        EXPECT_EQ(boxesOverlap(c.other, unit), c.overlap);
    }
}
