/*
 * Finds what a pick can hit, without GL. nearestHit reads a selection buffer's hit records,
 * pickRegionAt turns a widget pixel into a square GL window region, and dragDelta turns a pixel
 * drag into a world step. entityScreenBoxes and relationshipScreenBoxes project each element's
 * reach through the view's matrices into window-pixel boxes; any non-finite value gives a box over
 * everything. PickGrid bins those boxes into 32-pixel cells once per build and answers region
 * queries from the cells and its list of large boxes. PickGridKey records every input the boxes
 * depend on, the global vertex and monogon sizes included, so grids need rebuilding only when a
 * key differs.
 */
#include "vis/Picking.h"

#include "elements/Entity.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"

#include <algorithm>
#include <cmath>

// Each record holds its name count, minimum depth, maximum depth and then the names, so the last
// name sits at at + 2 + names. For example, with records {1, 5, 9, 42} and {2, 3, 7, 10, 11}, the
// second has the smaller depth 3, so the result is 11. A record with no names is stepped over and
// never chosen.
int nearestHit(int count, const unsigned* buffer, int size)
{
    if (count <= 0 || !buffer)
        return -1;
    int best = -1;
    unsigned bestDepth = 0;
    int at = 0;
    for (int record = 0; record < count; ++record) {
        if (at + 3 > size)
            break;
        const unsigned names = buffer[at];
        const unsigned minDepth = buffer[at + 1];
        if (names > unsigned(size - at - 3))
            break;
        // best < 0 takes the first named record whatever its depth; <= lets a later record of
        // equal depth replace it.
        if (names > 0 && (best < 0 || minDepth <= bestDepth)) {
            bestDepth = minDepth;
            best = int(buffer[at + 2 + int(names)]);
        }
        at += 3 + int(names);
    }
    return best;
}

namespace {

// Window coordinates of world points under one matrix product.
struct WindowMapper
{
    // Both sides are at least 1, so an empty viewport still maps. pixelsPerUnit is h over twice
    // the zoom, with the zoom clamped below by kMinZoom: h 600 at zoom 3 gives 100 pixels per
    // world unit.
    WindowMapper(const ViewParameters& view)
        : w(std::max(view.viewportWidth, 1)), h(std::max(view.viewportHeight, 1)),
          m(multiply(projectionMatrix(view, w, h), modelViewMatrix(view))),
          pixelsPerUnit(h / (2.0 * std::max<double>(view.zoom, kMinZoom)))
    {
    }
    Point2 operator()(double x, double y, double z) const
    {
        double c[4];
        // m is read column by column (row r of column j sits at 4j + r), giving clip coordinates m
        // times (x, y, z, 1).
        for (int r = 0; r < 4; ++r)
            c[r] = m[size_t(r)] * x + m[size_t(4 + r)] * y + m[size_t(8 + r)] * z + m[size_t(12 + r)];
        // Only x and y are divided, and only when w is neither 0 nor 1. The result -1..1 then maps
        // to 0..w and 0..h, so x 0 lands at w / 2.
        if (c[3] != 0.0 && c[3] != 1.0) {
            c[0] /= c[3];
            c[1] /= c[3];
        }
        return Point2{(c[0] + 1.0) / 2.0 * w, (c[1] + 1.0) / 2.0 * h};
    }
    int w, h;
    ViewMatrix m;
    double pixelsPerUnit;
};

struct Box
{
    // Starts inverted so that the first add sets all four bounds; a box given no points keeps x0 >
    // x1.
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    void add(double x, double y)
    {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
};

} // namespace

PickRegion pickRegionAt(const ViewParameters& view, double x, double y)
{
    // Widget y runs down from the top and GL window y runs up from the bottom. With height 600, y
    // 100 gives wy 500 and, at size 10, a region from 495 to 505 in y.
    const double half = kPickRegionSize / 2.0;
    const double wy = std::max(view.viewportHeight, 1) - y;
    return PickRegion{x - half, wy - half, x + half, wy + half};
}

namespace {

ScreenBox everywhere()
{
    return ScreenBox{-INFINITY, -INFINITY, INFINITY, INFINITY};
}

// A box the matrices made NaN of could be anywhere.
ScreenBox sane(const ScreenBox& b)
{
    return std::isnan(b.x0) || std::isnan(b.y0) || std::isnan(b.x1) || std::isnan(b.y1) ? everywhere() : b;
}

} // namespace

std::vector<ScreenBox> entityScreenBoxes(const ViewParameters& view, const ERData& data, double nodeBoundaryWidth)
{
    const WindowMapper map(view);
    // Outline widths and the pass's point size are in pixels.
    const double margin = 8.0 + std::abs(nodeBoundaryWidth);
    std::vector<ScreenBox> out;
    out.reserve(data.entityList.size());
    for (const Entity* e : data.entityList) {
        // Body, boundary circle and the cross of a fixed vertex (1.5 x the drawn radius, which
        // is 1.5 x the size while selected).
        const double radius = std::abs(e->size) * 1.5 * 1.5;
        // A non-finite position or size gives a box over everything, so the element is always in
        // the pick pass.
        if (!std::isfinite(e->x) || !std::isfinite(e->y) || !std::isfinite(e->z) || !std::isfinite(radius)) {
            out.push_back(everywhere());
            continue;
        }
        const Point2 c = map(e->x, e->y, e->z);
        // Size 2 gives a radius of 4.5; at 10 pixels per unit and a boundary width of 2, the reach
        // is 45 + 10 = 55 pixels.
        const double reach = radius * map.pixelsPerUnit + margin;
        out.push_back(sane(ScreenBox{c.x - reach, c.y - reach, c.x + reach, c.y + reach}));
    }
    return out;
}

std::vector<ScreenBox> relationshipScreenBoxes(const ViewParameters& view, const ERData& data,
                                               double polygonBoundaryWidth)
{
    const WindowMapper map(view);
    const double width = std::abs(polygonBoundaryWidth);
    const double margin = 8.0 + 1.5 * width;
    // Outline tubes, observer and centre dots, in world units.
    const double worldMargin = width * 0.05 * g_vertexSize + width * 0.0025 + std::abs(g_vertexSize);
    const size_t count = data.relationshipList.size();
    std::vector<ScreenBox> out;
    out.reserve(count);
    for (const Relationship* r : data.relationshipList) {
        const int card = r->getCardinality();
        // Covers, in x and y, every point the drawing uses: entities, scaffold control and curve
        // points, centre and observer.
        Box box;
        for (const Entity* e : r->entities)
            box.add(e->x, e->y);
        for (const Scaffold& s : r->scaffolds) {
            box.add(s.controlPoint.x, s.controlPoint.y);
            for (const Point3& p : s.points)
                box.add(p.x, p.y);
        }
        box.add(r->center.x, r->center.y);
        box.add(r->observer.x, r->observer.y);
        double grow = worldMargin;
        if (card == 1)
            grow += std::max(g_monogonLength, r->monogonLength) + std::max(g_monogonSize, r->monogonRadius);
        // Outlines may stand as high as the last index allows; entities keep their own z.
        double zLow = 0.0, zHigh = double(count) * width * 0.05 * g_vertexSize;
        for (const Entity* e : r->entities) {
            zLow = std::min(zLow, e->z);
            zHigh = std::max(zHigh, e->z);
        }
        if (!(std::isfinite(box.x0) && std::isfinite(box.x1) && std::isfinite(box.y0) && std::isfinite(box.y1) &&
              std::isfinite(grow) && std::isfinite(zLow) && std::isfinite(zHigh))) {
            out.push_back(everywhere());
            continue;
        }
        // All eight corners of the grown world box are projected, since the rotation can bring any
        // of them to an edge of the screen box.
        Box screen;
        for (double x : {box.x0 - grow, box.x1 + grow})
            for (double y : {box.y0 - grow, box.y1 + grow})
                for (double z : {zLow, zHigh}) {
                    const Point2 p = map(x, y, z);
                    screen.add(p.x, p.y);
                }
        out.push_back(sane(ScreenBox{screen.x0 - margin, screen.y0 - margin, screen.x1 + margin, screen.y1 + margin}));
    }
    return out;
}

void PickGrid::clear()
{
    isBuilt = false;
    cols = rows = 0;
    boxes.clear();
    cellStart.clear();
    cellItems.clear();
    large.clear();
}

// NaN compares false, so a box with a NaN edge returns false, as an empty one does. Edges are
// clamped: with 10 columns, x -50 gives column 0 and x 1000 gives 9. Infinite edges clamp the same
// way, so an everywhere box spans all cells.
bool PickGrid::cellRange(const ScreenBox& b, int& c0, int& r0, int& c1, int& r1) const
{
    if (!(b.x0 <= b.x1) || !(b.y0 <= b.y1))
        return false;
    const auto cell = [](double v, int n) {
        const double c = std::floor(v / kCell);
        return c < 0.0 ? 0 : c >= n - 1 ? n - 1 : int(c);
    };
    c0 = cell(b.x0, cols);
    c1 = cell(b.x1, cols);
    r0 = cell(b.y0, rows);
    r1 = cell(b.y1, rows);
    return true;
}

// Fills a compressed cell table in two passes. It counts boxes per cell into cellStart[cell + 1]
// and prefix-sums them, so cellStart[cell] .. cellStart[cell + 1] is the cell's slice of
// cellItems. It then writes the indices through one cursor per cell.
void PickGrid::build(const std::vector<ScreenBox>& all, int width, int height)
{
    clear();
    boxes = all;
    cols = std::max(1, int(std::ceil(std::max(width, 1) / kCell)));
    rows = std::max(1, int(std::ceil(std::max(height, 1) / kCell)));
    // A box over more than a quarter of the cells is cheaper to check on every query.
    const long largeCells = std::max(4L, long(cols) * rows / 4);
    cellStart.assign(size_t(cols) * rows + 1, 0);
    std::vector<char> isLarge(boxes.size(), 0);
    for (size_t i = 0; i < boxes.size(); ++i) {
        int c0, r0, c1, r1;
        // A box that draws nothing gets no cell and no large entry, so no query returns it.
        if (!cellRange(boxes[i], c0, r0, c1, r1))
            continue;
        if (long(c1 - c0 + 1) * (r1 - r0 + 1) > largeCells) {
            isLarge[i] = 1;
            large.push_back(int(i));
            continue;
        }
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                ++cellStart[size_t(r) * cols + c + 1];
    }
    for (size_t k = 1; k < cellStart.size(); ++k)
        cellStart[k] += cellStart[k - 1];
    cellItems.resize(size_t(cellStart.back()));
    std::vector<int> fill(cellStart.begin(), cellStart.end() - 1);
    for (size_t i = 0; i < boxes.size(); ++i) {
        int c0, r0, c1, r1;
        // Uses the same tests as the first pass, so the writes fill exactly the slots that were
        // counted.
        if (isLarge[i] || !cellRange(boxes[i], c0, r0, c1, r1))
            continue;
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                cellItems[size_t(fill[size_t(r) * cols + c]++)] = int(i);
    }
    isBuilt = true;
}

std::vector<int> PickGrid::query(const PickRegion& region) const
{
    std::vector<int> out;
    if (!isBuilt)
        return out;
    int c0, r0, c1, r1;
    // An inverted region reads no cells but still checks the large list.
    if (cellRange(ScreenBox{region.left, region.bottom, region.right, region.top}, c0, r0, c1, r1))
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) {
                const size_t cell = size_t(r) * cols + c;
                for (int k = cellStart[cell]; k < cellStart[cell + 1]; ++k) {
                    const int i = cellItems[size_t(k)];
                    if (boxes[size_t(i)].meets(region))
                        out.push_back(i);
                }
            }
    for (int i : large)
        if (boxes[size_t(i)].meets(region))
            out.push_back(i);
    // A box over several cells is found once per cell; sorting and removing duplicates leaves each
    // index once, in index order.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Fields are compared exactly; a NaN field never equals itself, so a key holding one never
// matches.
bool PickGridKey::operator==(const PickGridKey& o) const
{
    return data == o.data && entities == o.entities && relationships == o.relationships &&
           cameraDistance == o.cameraDistance && width == o.width && height == o.height && visMode == o.visMode &&
           panX == o.panX && panY == o.panY && zoom == o.zoom &&
           std::equal(rotation, rotation + 16, o.rotation) && nodeBoundaryWidth == o.nodeBoundaryWidth &&
           polygonBoundaryWidth == o.polygonBoundaryWidth && vertexSize == o.vertexSize &&
           monogonSize == o.monogonSize && monogonLength == o.monogonLength;
}

// Captures the global vertex and monogon sizes because relationshipScreenBoxes reads them; a null
// data set counts as zero elements.
PickGridKey pickGridKey(const ViewParameters& view, const ERData* data, double nodeBoundaryWidth,
                        double polygonBoundaryWidth)
{
    PickGridKey k;
    k.data = data;
    k.entities = data ? data->entityList.size() : 0;
    k.relationships = data ? data->relationshipList.size() : 0;
    k.cameraDistance = view.cameraDistance;
    k.width = view.viewportWidth;
    k.height = view.viewportHeight;
    k.visMode = view.visMode;
    k.panX = view.panX;
    k.panY = view.panY;
    k.zoom = view.zoom;
    std::copy(view.rotation, view.rotation + 16, k.rotation);
    k.nodeBoundaryWidth = nodeBoundaryWidth;
    k.polygonBoundaryWidth = polygonBoundaryWidth;
    k.vertexSize = g_vertexSize;
    k.monogonSize = g_monogonSize;
    k.monogonLength = g_monogonLength;
    return k;
}

Point2 dragDelta(const ViewParameters& view, double dx, double dy)
{
    const int w = std::max(view.viewportWidth, 1);
    const int h = std::max(view.viewportHeight, 1);
    Point3 p0, p1;
    // Unprojects two points at window depth 0: (100, h - 100) and that point moved by the drag,
    // with y flipped to GL's upward axis. Their x, y difference is the world step; a failed
    // unprojection gives no step.
    if (!unprojectWindow(view, w, h, 100.0, h - 100.0, 0.0, p0) ||
        !unprojectWindow(view, w, h, 100.0 + dx, h - (100.0 + dy), 0.0, p1))
        return Point2{0.0, 0.0};
    return Point2{p1.x - p0.x, p1.y - p0.y};
}
