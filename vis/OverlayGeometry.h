#pragma once
// Geometry of the measurement and diagnostic overlays: rulers, angle markers, arcs, crosses,
// boxes, paths and arrows as segments and texts. Plain code: the view only draws what these
// return. Nothing here yields NaN: zero lengths draw less, never divide.

#include "elements/ValueTypes.h"

#include <QString>
#include <vector>

struct OverlaySegment
{
    Point3 a;
    Point3 b;
};

// A text centred on a world point (the overlays draw every text at size 12, bold).
struct OverlayText
{
    Point3 at;
    QString text;
};

// A segment of a box whose edges have two colours.
struct ColoredSegment
{
    OverlaySegment segment;
    ColorRGBA color;
};

struct RulerShape
{
    OverlaySegment line;
    // The length at the midpoint, then the end coordinates when asked for.
    std::vector<OverlayText> texts;
    // One tick across each end, of half length 0.025 x the length; none for a zero length.
    std::vector<OverlaySegment> ticks;
};
RulerShape rulerShape(const Point2& start, const Point2& end, bool showEndLocations);

// The arc's n segments from angle `from` over the sweep to `to` brought into -pi..pi.
std::vector<OverlaySegment> arcSegments(const Point2& centre, double radius, double from, double to, int n);

// Two segments of half length r through (x, y), turned by angleDegrees.
std::vector<OverlaySegment> crossSegments(double x, double y, double r, double angleDegrees);

struct AngleShape
{
    OverlaySegment legs[2];
    double degrees = 0.0;
    OverlayText text;
    // Discs at the first leg end, the vertex and the second leg end.
    Point3 discs[3];
    double discRadius = 0.0;
    Point2 arcCentre;
    double arcRadius = 0.0;
    double arcFrom = 0.0;
    double arcTo = 0.0;
};
// first and second are the leg ends, vertex the corner; discs of radius 0.5 x vertexSize.
AngleShape angleShape(const Point2& first, const Point2& vertex, const Point2& second, double vertexSize);

struct PrincipalFrame
{
    Point3 centre;
    Point3 axis1;
    Point3 axis2;
    double axis1Max = 0.0;
    double axis1Min = 0.0;
    double axis2Max = 0.0;
    double axis2Min = 0.0;
};
// The data set's box (edges along axis 1 red, along axis 2 green) and its two half axes.
std::vector<ColoredSegment> dataPrincipalBox(const PrincipalFrame& f);
// An entity's box: edges along axis 2 red, along axis 1 green.
std::vector<ColoredSegment> entityPrincipalBox(const PrincipalFrame& f);

// The four edges and both diagonals.
std::vector<OverlaySegment> layoutBoxSegments(double minX, double maxX, double minY, double maxY);
// Vertical edges red, horizontal edges green.
std::vector<ColoredSegment> boundingBoxSegments(double minX, double maxX, double minY, double maxY);

// The path between source and target read from tables of tableSize vertices, for count
// elements: empty when source = target, when the tables are missing or were built for another
// count, when an index falls outside, or when fewer than two vertices remain.
template <typename PathOf>
std::vector<int> drawablePath(int source, int target, int tableSize, int count, PathOf pathOf)
{
    if (source == target || tableSize != count || source < 0 || target < 0 || source >= count || target >= count)
        return {};
    std::vector<int> path = pathOf(source, target);
    for (int i : path)
        if (i < 0 || i >= count)
            return {};
    if (path.size() < 2)
        return {};
    return path;
}

// Point i to point i + scale x direction i; nothing unless there is one direction per point.
std::vector<OverlaySegment> gradientArrows(const std::vector<Point3>& positions, const std::vector<Point2>& directions,
                                           double scale);
