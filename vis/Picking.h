#pragma once
// The plain parts of picking: the scan of a selection buffer, which elements can lie under a
// pick region (so the GL pass draws only those), and the world step of a mouse drag. All from
// the view's own parameters, rotation included. No GL.

#include "vis/ViewMath.h"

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

// The indices, in index order, of the visible entities (relationships) whose drawing can meet
// the region: a superset of what the pick pass reports, so the culled pass picks exactly
// what the full pass picks. Monogons are left out under hideMonogons.
std::vector<int> entitiesMeetingRegion(const ViewParameters& view, const ERData& data, const PickRegion& region,
                                       double nodeBoundaryWidth);
std::vector<int> relationshipsMeetingRegion(const ViewParameters& view, const ERData& data,
                                            const PickRegion& region, double polygonBoundaryWidth,
                                            bool hideMonogons);

// The world step of a drag of (dx, dy) pixels (y down), through the view's matrices.
Point2 dragDelta(const ViewParameters& view, double dx, double dy);
