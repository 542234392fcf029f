#pragma once
// Which parts of a world box opaque shapes cover whole, on a grid of square cells: a cell counts
// once one shape covers all of it. A shape drawn earlier that lies on covered cells only is
// painted over wherever it would show. The box is all that is shown: beyond it counts as covered.
// Plain code: no GL.

#include "elements/ValueTypes.h"

#include <cstdint>
#include <vector>

class CoverageGrid
{
public:
    // The box in cells of the given size, nothing in it covered. A grid of more than maxCells
    // cells is not made, and covers nothing.
    void reset(double minX, double minY, double maxX, double maxY, double cell);
    static constexpr long long maxCells = 1ll << 26;
    // Covers the cells that lie wholly inside the disc, or inside the convex polygon; the same
    // cells of a twin, a grid reset to the same box and cells, if one is given.
    void addDisc(double cx, double cy, double radius, CoverageGrid* twin = nullptr);
    void addConvex(const Point2* points, int count, CoverageGrid* twin = nullptr);
    // Whether every cell the box meets is covered.
    bool covers(double minX, double minY, double maxX, double maxY) const;
    // Whether every cell that the convex polygon, grown by margin, meets is covered.
    bool coversConvex(const Point2* points, int count, double margin) const;

private:
    bool sameCells(const CoverageGrid& other) const;
    // Whether the cell at (x, y) is covered; true beyond the box. Any shape that meets an
    // uncovered cell is not covered whole: most answers need no more than this look.
    bool cellCovered(double x, double y) const;
    // Whether cells i .. j of row r are all covered.
    bool rowCovered(int r, int i, int j) const;
    void coverRow(int r, int i, int j);
    // Tiles of 8 x 8 cells and blocks of 8 x 8 tiles, marked when all their cells are covered:
    // most answers of a set covered all over take a look at a few blocks. Brought up to date
    // over rows from .. to and columns left .. right.
    void updateTiles(int from, int to, int left, int right);
    // Whether the tiles over cells i0 .. i1 of rows j0 .. j1 are all full.
    bool tilesFull(int i0, int j0, int i1, int j1) const;

    double x0 = 0.0, y0 = 0.0, size = 1.0;
    int cols = 0, rows = 0, words = 0;
    std::vector<std::uint64_t> bits;
    int tileCols = 0, tileRows = 0, blockCols = 0, blockRows = 0;
    std::vector<unsigned char> tiles, blocks;
};
