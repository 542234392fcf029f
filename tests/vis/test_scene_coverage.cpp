// The coverage grid that tells which shapes later opaque ones paint over: cells count only
// when one shape covers them whole, and beyond the grid's box counts as covered.

#include "vis/SceneCoverage.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

TEST(CoverageGrid, CellsCountWhenOneShapeCoversThemWhole)
{
    // Cells of 1 over [0, 100]^2; a disc of radius 10 at (50, 50) and a strip from (20, 80) to
    // (80, 80) reaching 3 to either side, turned a little.
    CoverageGrid grid;
    grid.reset(0, 0, 100, 100, 1.0);
    grid.addDisc(50, 50, 10);
    const Point2 strip[4] = {{20, 77}, {80, 78}, {80, 84}, {20, 83}};
    grid.addConvex(strip, 4);
    struct Case
    {
        std::string name;
        double box[4];
        bool covered;
    };
    const std::vector<Case> cases = {
        {"inside the disc", {45, 45, 55, 55}, true},
        {"the disc's inscribed square", {43.1, 43.1, 56.9, 56.9}, true},
        {"reaching past the disc", {45, 45, 59.5, 55}, false},
        {"a cell only partly in the disc", {59.5, 49.5, 59.6, 49.6}, false},
        {"inside the strip", {22, 80, 78, 82}, true},
        {"beside the strip", {22, 84.5, 30, 85}, false},
        {"between the shapes", {50, 65, 51, 66}, false},
        {"beyond the box, and covered where it lies inside", {-50, 45, 0.5, 55}, false},
        {"wholly beyond the box", {120, 120, 130, 130}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(grid.covers(c.box[0], c.box[1], c.box[2], c.box[3]), c.covered);
    }
    // A shape reaching beyond the box with its inside part covered.
    CoverageGrid edge;
    edge.reset(0, 0, 20, 20, 1.0);
    edge.addDisc(0, 10, 8);
    EXPECT_TRUE(edge.covers(-30, 8, 3, 12));

    // Triangles tested with a margin around them.
    const Point2 small[3] = {{48, 48}, {52, 48}, {50, 52}};
    EXPECT_TRUE(grid.coversConvex(small, 3, 2.0));
    EXPECT_FALSE(grid.coversConvex(small, 3, 6.0));
    const Point2 long_[3] = {{50, 50}, {50, 80}, {51, 80}};
    EXPECT_FALSE(grid.coversConvex(long_, 3, 0.5)) << "crosses uncovered cells between the disc and the strip";
}

TEST(CoverageGrid, ManyDiscsFillTilesAndBlocks)
{
    // Discs on a lattice closer than their radius cover the middle of the grid whole; the
    // answers over tiles and blocks agree with those cell by cell.
    CoverageGrid grid;
    grid.reset(0, 0, 300, 300, 1.0);
    for (int x = 0; x <= 300; x += 10)
        for (int y = 0; y <= 300; y += 10)
            grid.addDisc(x, y, 9);
    EXPECT_TRUE(grid.covers(1, 1, 299, 299));
    EXPECT_TRUE(grid.covers(-5, -5, 400, 400));
    CoverageGrid sparse;
    sparse.reset(0, 0, 300, 300, 1.0);
    for (int x = 0; x <= 300; x += 10)
        for (int y = 0; y <= 300; y += 10)
            if (x != 150 || y != 150)
                sparse.addDisc(x, y, 9);
    EXPECT_FALSE(sparse.covers(1, 1, 299, 299));
    EXPECT_FALSE(sparse.covers(149.6, 149.6, 150.4, 150.4));
    EXPECT_TRUE(sparse.covers(10, 10, 130, 130));
    // No grid (too many cells, or none made) covers nothing.
    CoverageGrid none;
    none.reset(0, 0, 1e9, 1e9, 1e-3);
    none.addDisc(10, 10, 5);
    EXPECT_FALSE(none.covers(9, 9, 11, 11));
}

TEST(CoverageGrid, ATwinGetsTheCellsItWouldGetAlone)
{
    // Shapes added to a grid and its twin at once cover in the twin what they cover added to it
    // alone, over what the twin already had; a twin of other cells is covered on its own terms.
    const Point2 strip[4] = {{20, 77}, {80, 78}, {80, 84}, {20, 83}};
    auto fill = [&](CoverageGrid& g, CoverageGrid* twin) {
        g.addDisc(50, 50, 10, twin);
        g.addConvex(strip, 4, twin);
    };
    for (double twinCell : {1.0, 0.7}) {
        SCOPED_TRACE(twinCell);
        CoverageGrid first, twin, alone;
        first.reset(0, 0, 100, 100, 1.0);
        twin.reset(0, 0, 100, 100, twinCell);
        alone.reset(0, 0, 100, 100, twinCell);
        twin.addDisc(20, 20, 8);
        alone.addDisc(20, 20, 8);
        fill(first, &twin);
        fill(alone, nullptr);
        for (int x = 0; x < 100; x += 3)
            for (int y = 0; y < 100; y += 3)
                ASSERT_EQ(twin.covers(x, y, x + 2.5, y + 2.5), alone.covers(x, y, x + 2.5, y + 2.5)) << x << ", " << y;
        EXPECT_TRUE(twin.covers(45, 45, 55, 55));
        EXPECT_TRUE(twin.covers(17, 17, 23, 23));
        EXPECT_TRUE(first.covers(45, 45, 55, 55));
        EXPECT_FALSE(first.covers(17, 17, 23, 23));
    }
}

TEST(CoverageGrid, EdgeCellsOfRowsAndTilesCountOnlyWhenCoveredWhole)
{
    // Grids of cells of 1 over [0, n]^2 covered by rectangles and squares, each asked about a
    // place where its cover stops short by a row or a part of a cell (answer: not covered), and
    // about a place beside it that is covered.
    struct Case
    {
        std::string name;
        int n;
        std::vector<std::vector<Point2>> covers;
        std::function<bool(const CoverageGrid&)> where;
        bool covered;
    };
    using Shape = std::vector<Point2>;
    const Shape rowsBelow7{{0, 0}, {16, 0}, {16, 7}, {0, 7}}, rowsAbove7{{0, 8}, {16, 8}, {16, 16}, {0, 16}};
    const Shape below5{{0, 0}, {20, 0}, {20, 5}, {0, 5}}, above5{{0, 6}, {20, 6}, {20, 20}, {0, 20}};
    const Shape leftOf6{{0, 5}, {6, 5}, {6, 6}, {0, 6}}, rightOf6{{7, 5}, {20, 5}, {20, 6}, {7, 6}};
    const Shape square{{0.5, 0}, {10.5, 0}, {10.5, 10}, {0.5, 10}};
    const Point2 triangle[3] = {{2, 4.2}, {17, 9}, {2, 9}};
    const Point2 lower[3] = {{2, 4.2}, {17, 4.2}, {2, 4.9}};
    const std::vector<Case> cases = {
        // The first tile's rows 0 .. 7: row 7 alone is bare.
        {"a tile whose last row is bare", 16, {rowsBelow7, rowsAbove7},
         [](const CoverageGrid& g) { return g.covers(0.5, 6.5, 1.5, 7.5); }, false},
        {"the rows of that tile before it", 16, {rowsBelow7, rowsAbove7},
         [](const CoverageGrid& g) { return g.covers(0.5, 0.5, 7.5, 6.5); }, true},
        // Cell (6, 5) alone is bare; the triangle reaches it at the top edge of row 5 only.
        {"a triangle reaching a bare cell at the top of a row", 20, {below5, leftOf6, rightOf6, above5},
         [&](const CoverageGrid& g) { return g.coversConvex(triangle, 3, 0.0); }, false},
        {"a triangle below that row", 20, {below5, leftOf6, rightOf6, above5},
         [&](const CoverageGrid& g) { return g.coversConvex(lower, 3, 0.0); }, true},
        // The square ends halfway through column 10.
        {"the part of a row's last cell the square leaves bare", 20, {square},
         [](const CoverageGrid& g) { return g.covers(10.6, 5.2, 10.9, 5.5); }, false},
        {"the last cell the square covers whole", 20, {square},
         [](const CoverageGrid& g) { return g.covers(9.6, 5.2, 9.9, 5.5); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoverageGrid grid;
        grid.reset(0, 0, c.n, c.n, 1.0);
        for (const Shape& s : c.covers)
            grid.addConvex(s.data(), static_cast<int>(s.size()));
        EXPECT_EQ(c.where(grid), c.covered);
    }
}
