#pragma once
// The plain parts of picking: the scan of a selection buffer, which elements can lie under a
// pick region (so the GL pass draws only those), and the world step of a mouse drag. All from
// the view's own parameters, rotation included. No GL.

#include "vis/ViewMath.h"

#include <cstddef>
#include <vector>

class ERData;
class Entity;
class Relationship;

// The selection buffer of one pick and the side of its square region, in pixels.
constexpr int kPickBufferSize = 512;
constexpr int kPickRegionSize = 10;

// The last name of the hit record with the smallest minimum depth (unsigned comparison; a
// later record of equal depth wins); -1 without a record. Records are read by their name
// count and never past size values; a negative count (overflow) reads as no hit.
int nearestHit(int count, const unsigned* buffer, int size = kPickBufferSize);

// The pick region around widget pixel (x, y) (origin top left), in GL window coordinates.
struct PickRegion
{
    double left, bottom, right, top;
};
PickRegion pickRegionAt(const ViewParameters& view, double x, double y);

// Window-pixel bounds of what an element's drawing can cover (x0 > x1 for an element that
// draws nothing); an element whose bounds cannot be told (non-finite) covers everything.
struct ScreenBox
{
    double x0, y0, x1, y1;
    bool meets(const PickRegion& r) const { return x1 >= r.left && x0 <= r.right && y1 >= r.bottom && y0 <= r.top; }
};

// Bounds of every entity (relationship) of the data set, in index order, whatever its
// visibility and selection: each holds the drawing of the element in any state (selected,
// sub-selected, fixed; outlines at any height), so a pick region they miss cannot get a hit
// record from that element.
std::vector<ScreenBox> entityScreenBoxes(const ViewParameters& view, const ERData& data, double nodeBoundaryWidth);
std::vector<ScreenBox> relationshipScreenBoxes(const ViewParameters& view, const ERData& data,
                                               double polygonBoundaryWidth);

// Screen boxes binned in square cells over the viewport, so a pick region finds the few
// elements that can meet it without looking at the others. Boxes off the viewport fall into
// its border cells; boxes too large to bin go into a list every query checks.
class PickGrid
{
public:
    void build(const std::vector<ScreenBox>& boxes, int width, int height);
    // The indices, in index order, whose boxes meet the region.
    std::vector<int> query(const PickRegion& region) const;
    void clear();
    bool built() const { return isBuilt; }

private:
    // The cell range a box covers, clamped to the grid; false for a box that draws nothing.
    bool cellRange(const ScreenBox& b, int& c0, int& r0, int& c1, int& r1) const;

    static constexpr double kCell = 32.0;
    bool isBuilt = false;
    int cols = 0, rows = 0;
    std::vector<ScreenBox> boxes;
    // Indices per cell, cell after cell (cellStart has cols x rows + 1 entries).
    std::vector<int> cellStart;
    std::vector<int> cellItems;
    std::vector<int> large;
};

// What a view's grids were built for: when any of it differs, they are stale.
struct PickGridKey
{
    const ERData* data = nullptr;
    size_t entities = 0, relationships = 0;
    double cameraDistance = 0.0;
    int width = 0, height = 0, visMode = 0;
    float panX = 0.0f, panY = 0.0f, zoom = 0.0f;
    float rotation[16] = {};
    double nodeBoundaryWidth = 0.0, polygonBoundaryWidth = 0.0;
    double vertexSize = 0.0, monogonSize = 0.0, monogonLength = 0.0;
    bool operator==(const PickGridKey& o) const;
};
PickGridKey pickGridKey(const ViewParameters& view, const ERData* data, double nodeBoundaryWidth,
                        double polygonBoundaryWidth);

// The world step of a drag of (dx, dy) pixels (y down), through the view's matrices.
Point2 dragDelta(const ViewParameters& view, double dx, double dy);
