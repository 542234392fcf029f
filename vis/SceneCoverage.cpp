/*
 * Keeps one bit per square cell of a box in the plane, set once the cell lies wholly inside an
 * opaque disc or convex polygon added to it, and answers whether a box or a convex polygon (with a
 * margin) lies wholly on set cells. reset lays out the cells and clears them; addDisc and
 * addConvex set spans of cells row by row with coverRow and then call updateTiles, which marks 8
 * by 8 cell tiles and 8 by 8 tile blocks once they are full, so covers and coversConvex can settle
 * large areas through blocks and tiles before reading rows with rowCovered. Cells are only set
 * between resets, so a tile or block once marked full stays full. A twin grid with the same cells
 * gets the same spans without the shape being worked out again; a twin laid out otherwise is
 * filled on its own. Points off the grid count as covered, and an empty grid covers nothing.
 */
#include "vis/SceneCoverage.h"

#include <algorithm>
#include <cmath>

namespace {

std::uint64_t spanMask(int from, int to)
{
    // Bits from..to of one word (0 <= from <= to < 64).
    const std::uint64_t upper = to == 63 ? ~0ull : (2ull << to) - 1;
    // Example: from 2, to 4 gives upper 0x1F (bits 0..4), the inverted low mask clears bits 0..1,
    // and 0x1C is left.
    return upper & ~((1ull << from) - 1);
}

// A cell index, held within -1 .. limit (a double out of int's range would not convert).
int cellIndex(double v, int limit)
{
    // Callers pass whole numbers from floor or ceil, so anything below 0 becomes -1, and NaN fails
    // the test too; for example floor(-3.2) = -4 gives -1, and 1e20 gives limit.
    if (!(v > -1.0))
        return -1;
    return v < limit ? static_cast<int>(v) : limit;
}

// Where the convex polygon meets the line at height y: false when it does not.
bool spanAt(const Point2* p, int n, double y, double& lo, double& hi)
{
    // An edge lying on y adds both its ends. A corner exactly at y is found by both edges that
    // meet there.
    bool any = false;
    for (int i = 0; i < n; ++i) {
        const Point2& a = p[i];
        const Point2& b = p[(i + 1) % n];
        // Only edges wholly above or wholly below y are passed over; an edge that touches y
        // counts.
        if ((a.y < y && b.y < y) || (a.y > y && b.y > y))
            continue;
        double x0, x1;
        if (a.y == b.y) {
            x0 = std::min(a.x, b.x);
            x1 = std::max(a.x, b.x);
        } else {
            x0 = x1 = a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x);
        }
        lo = any ? std::min(lo, x0) : x0;
        hi = any ? std::max(hi, x1) : x1;
        any = true;
    }
    return any;
}

} // namespace

void CoverageGrid::reset(double minX, double minY, double maxX, double maxY, double cell)
{
    // Zeroed first so every early return leaves an empty grid, which the add and cover calls
    // detect through rows == 0.
    cols = rows = words = 0;
    bits.clear();
    if (!(cell > 0.0) || !(maxX > minX) || !(maxY > minY))
        return;
    const double c = std::ceil((maxX - minX) / cell), r = std::ceil((maxY - minY) / cell);
    // The product is checked in double so that a huge box over a small cell cannot overflow int,
    // and NaN fails too. Example: a box 100 by 50 with cell 3 gives 34 columns, 17 rows, one word
    // per row, 5 by 3 tiles and one block.
    if (!(c * r <= static_cast<double>(maxCells)))
        return;
    x0 = minX;
    y0 = minY;
    size = cell;
    cols = static_cast<int>(c);
    rows = static_cast<int>(r);
    words = (cols + 63) / 64;
    bits.assign(static_cast<std::size_t>(words) * static_cast<std::size_t>(rows), 0);
    tileCols = (cols + 7) / 8;
    tileRows = (rows + 7) / 8;
    tiles.assign(static_cast<std::size_t>(tileCols) * static_cast<std::size_t>(tileRows), 0);
    blockCols = (tileCols + 7) / 8;
    blockRows = (tileRows + 7) / 8;
    blocks.assign(static_cast<std::size_t>(blockCols) * static_cast<std::size_t>(blockRows), 0);
}

// Re-examines the tiles over cell rows from..to and columns left..right after cells there were
// set; the bounds may run one cell past the grid and are clamped here.
void CoverageGrid::updateTiles(int from, int to, int left, int right)
{
    auto tileAt = [&](int tr, int tc) -> unsigned char& {
        return tiles[static_cast<std::size_t>(tr) * static_cast<std::size_t>(tileCols) + static_cast<std::size_t>(tc)];
    };
    const int tr0 = std::max(0, from / 8), tr1 = std::min(tileRows - 1, to / 8);
    const int tc0 = std::max(0, left / 8), tc1 = std::min(tileCols - 1, right / 8);
    bool changed = false;
    for (int tr = tr0; tr <= tr1; ++tr) {
        // Tiles at the grid's far edges are cut to the cells that exist, so they can become full
        // too.
        const int r0 = tr * 8, r1 = std::min(rows - 1, r0 + 7);
        for (int tc = tc0; tc <= tc1; ++tc) {
            unsigned char& tile = tileAt(tr, tc);
            // A full tile stays full because cells are never cleared before the next reset, so it
            // is not read again.
            if (tile)
                continue;
            const int c0 = tc * 8, c1 = std::min(cols - 1, c0 + 7);
            bool full = true;
            for (int r = r0; r <= r1 && full; ++r)
                full = rowCovered(r, c0, c1);
            tile = full ? 1 : 0;
            changed = changed || full;
        }
    }
    // Blocks can change only when some tile has just become full.
    if (!changed)
        return;
    for (int br = tr0 / 8; br <= tr1 / 8; ++br)
        for (int bc = tc0 / 8; bc <= tc1 / 8; ++bc) {
            unsigned char& block = blocks[static_cast<std::size_t>(br) * static_cast<std::size_t>(blockCols) + bc];
            if (block)
                continue;
            bool full = true;
            for (int tr = br * 8; tr < std::min(tileRows, br * 8 + 8) && full; ++tr)
                for (int tc = bc * 8; tc < std::min(tileCols, bc * 8 + 8) && full; ++tc)
                    full = tileAt(tr, tc) != 0;
            block = full ? 1 : 0;
        }
}

// True when every tile touching cells i0..i1, j0..j1 is full, which proves those cells covered.
// False can still leave them covered, so callers then read the rows. A full block answers for its
// 64 tiles at once.
bool CoverageGrid::tilesFull(int i0, int j0, int i1, int j1) const
{
    const int tr0 = j0 / 8, tr1 = j1 / 8, tc0 = i0 / 8, tc1 = i1 / 8;
    for (int br = tr0 / 8; br <= tr1 / 8; ++br)
        for (int bc = tc0 / 8; bc <= tc1 / 8; ++bc) {
            if (blocks[static_cast<std::size_t>(br) * static_cast<std::size_t>(blockCols) + bc])
                continue;
            for (int tr = std::max(tr0, br * 8); tr <= std::min(tr1, br * 8 + 7); ++tr)
                for (int tc = std::max(tc0, bc * 8); tc <= std::min(tc1, bc * 8 + 7); ++tc)
                    if (!tiles[static_cast<std::size_t>(tr) * static_cast<std::size_t>(tileCols) + tc])
                        return false;
        }
    return true;
}

bool CoverageGrid::rowCovered(int r, int i, int j) const
{
    const std::uint64_t* row = bits.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(words);
    while (i <= j) {
        // i | 63 is the last bit of i's word. For i 60 and j 130 the loop tests bits 60..63 of
        // word 0, all of word 1, then bits 0..2 of word 2. It needs 0 <= i and j < cols.
        const int end = std::min(j, i | 63);
        const std::uint64_t mask = spanMask(i & 63, end & 63);
        if ((row[i >> 6] & mask) != mask)
            return false;
        i = end + 1;
    }
    return true;
}

void CoverageGrid::coverRow(int r, int i, int j)
{
    // Spans from the add calls may run to -1 or to cols; they are clamped here, and an empty span
    // sets nothing.
    i = std::max(i, 0);
    j = std::min(j, cols - 1);
    std::uint64_t* row = bits.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(words);
    while (i <= j) {
        const int end = std::min(j, i | 63);
        row[i >> 6] |= spanMask(i & 63, end & 63);
        i = end + 1;
    }
}

bool CoverageGrid::sameCells(const CoverageGrid& o) const
{
    // Equal layout means a cell index names the same area in both grids, so one span can be
    // applied to both.
    return o.rows == rows && o.cols == cols && o.x0 == x0 && o.y0 == y0 && o.size == size;
}

void CoverageGrid::addDisc(double cx, double cy, double radius, CoverageGrid* twin)
{
    // A twin laid out otherwise gets the disc in its own pass, and this grid goes on alone.
    if (twin && !sameCells(*twin)) {
        twin->addDisc(cx, cy, radius);
        twin = nullptr;
    }
    if (!(radius > 0.0) || rows == 0)
        return;
    const int firstRow = std::max(0, cellIndex(std::floor((cy - radius - y0) / size), rows));
    const int lastRow = std::min(rows - 1, cellIndex(std::floor((cy + radius - y0) / size), rows));
    for (int j = firstRow; j <= lastRow; ++j) {
        // The row's edge farthest from the centre bounds how wide the disc is over all of it.
        const double low = y0 + j * size, high = low + size;
        const double dy = std::max(std::abs(low - cy), std::abs(high - cy));
        // If even the far edge is at or beyond the radius, no cell of the row can lie wholly
        // inside the disc.
        if (dy >= radius)
            continue;
        const double half = std::sqrt(radius * radius - dy * dy);
        // Only cells wholly within the chord count. With x0 0, size 1, centre 5 and half 2.5, from
        // = ceil(2.5) = 3 and to = floor(7.5) - 1 = 6, so cells 3..6 cover x 3 to 7.
        const int from = cellIndex(std::ceil((cx - half - x0) / size), cols);
        const int to = cellIndex(std::floor((cx + half - x0) / size), cols) - 1;
        coverRow(j, from, to);
        if (twin)
            twin->coverRow(j, from, to);
    }
    // Tiles are re-examined over all the cells the disc's bounding box touches.
    const int left = cellIndex(std::floor((cx - radius - x0) / size), cols);
    const int right = cellIndex(std::floor((cx + radius - x0) / size), cols);
    updateTiles(firstRow, lastRow, left, right);
    if (twin)
        twin->updateTiles(firstRow, lastRow, left, right);
}

void CoverageGrid::addConvex(const Point2* p, int n, CoverageGrid* twin)
{
    if (twin && !sameCells(*twin)) {
        twin->addConvex(p, n);
        twin = nullptr;
    }
    // Fewer than three points enclose no area.
    if (rows == 0 || n < 3)
        return;
    double minY = p[0].y, maxY = p[0].y;
    for (int i = 1; i < n; ++i) {
        minY = std::min(minY, p[i].y);
        maxY = std::max(maxY, p[i].y);
    }
    double minX = p[0].x, maxX = p[0].x;
    for (int i = 1; i < n; ++i) {
        minX = std::min(minX, p[i].x);
        maxX = std::max(maxX, p[i].x);
    }
    // A polygon with any non-finite coordinate adds nothing.
    if (!std::isfinite(minY) || !std::isfinite(maxY) || !std::isfinite(minX) || !std::isfinite(maxX))
        return;
    const int firstRow = std::max(0, cellIndex(std::floor((minY - y0) / size), rows));
    const int lastRow = std::min(rows - 1, cellIndex(std::floor((maxY - y0) / size), rows));
    for (int j = firstRow; j <= lastRow; ++j) {
        // A cell lies inside a convex polygon when its corners do: those on the row's two edges.
        const double low = y0 + j * size, high = low + size;
        double lo0, hi0, lo1, hi1;
        // If the polygon does not reach one of the row's edges, no cell of that row lies wholly
        // inside it.
        if (!spanAt(p, n, low, lo0, hi0) || !spanAt(p, n, high, lo1, hi1))
            continue;
        // Example: chords 1..9 at the low edge and 2..7 at the high edge leave 2..7; with x0 0 and
        // size 1 that sets cells 2..6.
        const double lo = std::max(lo0, lo1), hi = std::min(hi0, hi1);
        if (!(hi > lo))
            continue;
        const int from = cellIndex(std::ceil((lo - x0) / size), cols);
        const int to = cellIndex(std::floor((hi - x0) / size), cols) - 1;
        coverRow(j, from, to);
        if (twin)
            twin->coverRow(j, from, to);
    }
    const int left = cellIndex(std::floor((minX - x0) / size), cols);
    const int right = cellIndex(std::floor((maxX - x0) / size), cols);
    updateTiles(firstRow, lastRow, left, right);
    if (twin)
        twin->updateTiles(firstRow, lastRow, left, right);
}

bool CoverageGrid::cellCovered(double x, double y) const
{
    const double i = std::floor((x - x0) / size), j = std::floor((y - y0) / size);
    // Points off the grid count as covered, so they never keep a shape in by themselves.
    if (!(i >= 0.0 && i < cols && j >= 0.0 && j < rows))
        return true;
    const int c = static_cast<int>(i);
    const std::uint64_t word = bits[static_cast<std::size_t>(j) * static_cast<std::size_t>(words) + (c >> 6)];
    return (word >> (c & 63)) & 1u;
}

bool CoverageGrid::covers(double minX, double minY, double maxX, double maxY) const
{
    if (rows == 0 || !(minX <= maxX) || !(minY <= maxY))
        return false;
    // A box whose corner cell is open cannot be covered, so this one read settles many cases
    // early.
    if (!cellCovered(minX, minY))
        return false;
    const int i0 = std::max(0, cellIndex(std::floor((minX - x0) / size), cols));
    const int i1 = std::min(cols - 1, cellIndex(std::floor((maxX - x0) / size), cols));
    const int j0 = std::max(0, cellIndex(std::floor((minY - y0) / size), rows));
    const int j1 = std::min(rows - 1, cellIndex(std::floor((maxY - y0) / size), rows));
    // A box wholly off the grid lies only on cells that count as covered.
    if (i0 > i1 || j0 > j1)
        return true;
    if (tilesFull(i0, j0, i1, j1))
        return true;
    for (int j = j0; j <= j1; ++j)
        if (!rowCovered(j, i0, i1))
            return false;
    return true;
}

bool CoverageGrid::coversConvex(const Point2* p, int n, double margin) const
{
    if (rows == 0 || n < 1)
        return false;
    // Same early answer as in covers, using the first corner.
    if (!cellCovered(p[0].x, p[0].y))
        return false;
    double box[4] = {p[0].x, p[0].y, p[0].x, p[0].y};
    for (int i = 1; i < n; ++i) {
        box[0] = std::min(box[0], p[i].x);
        box[1] = std::min(box[1], p[i].y);
        box[2] = std::max(box[2], p[i].x);
        box[3] = std::max(box[3], p[i].y);
    }
    // A point or a segment has no chords to follow, so its bounding box widened by the margin is
    // tested instead.
    if (n < 3)
        return covers(box[0] - margin, box[1] - margin, box[2] + margin, box[3] + margin);
    // The sum is non-finite if any bound is NaN or infinite.
    if (!std::isfinite(box[0] + box[1] + box[2] + box[3]))
        return false;
    const int i0 = std::max(0, cellIndex(std::floor((box[0] - margin - x0) / size), cols));
    const int i1 = std::min(cols - 1, cellIndex(std::floor((box[2] + margin - x0) / size), cols));
    const int j0 = std::max(0, cellIndex(std::floor((box[1] - margin - y0) / size), rows));
    const int j1 = std::min(rows - 1, cellIndex(std::floor((box[3] + margin - y0) / size), rows));
    if (i0 > i1 || j0 > j1 || tilesFull(i0, j0, i1, j1))
        return true;
    for (int j = j0; j <= j1; ++j) {
        // The polygon's reach over the row's band widened by the margin: its points at the
        // band's edges and its corners within.
        const double low = std::max(box[1], y0 + j * size - margin), high = std::min(box[3], y0 + (j + 1) * size + margin);
        double lo = HUGE_VAL, hi = -HUGE_VAL, a, b;
        if (spanAt(p, n, low, a, b)) {
            lo = std::min(lo, a);
            hi = std::max(hi, b);
        }
        if (spanAt(p, n, high, a, b)) {
            lo = std::min(lo, a);
            hi = std::max(hi, b);
        }
        // Over a band, a convex polygon reaches farthest either at the band's edges or at a corner
        // inside the band.
        for (int i = 0; i < n; ++i)
            if (p[i].y >= low && p[i].y <= high) {
                lo = std::min(lo, p[i].x);
                hi = std::max(hi, p[i].x);
            }
        // Nothing of the polygon was found in this band.
        if (!(hi >= lo))
            continue;
        // Every cell the widened reach touches must be set, partly touched cells included.
        const int from = std::max(0, cellIndex(std::floor((lo - margin - x0) / size), cols));
        const int to = std::min(cols - 1, cellIndex(std::floor((hi + margin - x0) / size), cols));
        if (from <= to && !rowCovered(j, from, to))
            return false;
    }
    return true;
}
