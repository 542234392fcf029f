#pragma once
// The look rules of the scene passes: element colours, outline widths and heights, the
// cylinder's turn, composed-scene colour values and how finely a shape is cut for its size on
// screen. Plain code: no GL.

#include "elements/ValueTypes.h"

#include <vector>

// The red tint of a selected element: (min(1, 0.3 r + 0.7), 0.3 g, 0.3 b) with the given alpha.
ColorRGBA selectedTint(const ColorRGBA& c, double alpha);

// Fill of a relationship polygon; fillOnly always gives the plain colour.
ColorRGBA polygonFillColor(const ColorRGBA& c, bool selected, bool redSelected, bool fillOnly);
// Outline of a relationship polygon: 0.8 of the colour with alpha 1, or red when selected and
// red outlines are asked for.
ColorRGBA polygonOutlineColor(const ColorRGBA& c, bool selected, bool redBoundary);
// The width truncated to an integer; 1.5 times that (truncated again) for a selected one.
int polygonOutlineWidth(double width, bool selected);
// Height of relationship index's outline: index x width x 0.05 x vertexSize when outlines are
// kept apart, else 0.
double outlineHeight(int index, double width, double vertexSize, bool keepApart);

// Colour and radius of an entity body: selected ones red-tinted and 1.5 times larger, else
// sub-selected ones green.
struct EntityLook
{
    ColorRGBA color;
    double radius = 0.0;
};
EntityLook entityLook(const ColorRGBA& c, double size, bool selected, bool subSelected);

// The turn that carries the +z axis onto the direction a -> b: angle in degrees about axis.
// A zero dz counts as 0.0001; a segment of no length (or not finite) gives valid = false.
struct CylinderTurn
{
    bool valid = false;
    double length = 0.0;
    double angle = 0.0;
    double axis[3] = {0.0, 0.0, 0.0};
};
CylinderTurn cylinderTurn(const Point3& a, const Point3& b);

// Colour value of the composed scene: value / (largest - smallest); infinite when all values
// are equal, which puts every element on the gradient's last stop.
double composedColorValue(int value, int smallest, int largest);

// Sides of a round shape of the given radius in pixels: enough that no chord strays more than
// half a pixel from the circle, at least minimum and at most maximum.
int roundSegments(double pixelRadius, int minimum, int maximum);

// Reports each problem once while it lasts: note() collects this frame's keys, and flush()
// answers the keys not present in the previous frame (whose lines are then printed).
class OnceReporter
{
public:
    // A new owner (another data set) starts afresh.
    void beginFrame(const void* owner);
    // True when the key should be reported now.
    bool note(int key);

private:
    const void* owner = nullptr;
    std::vector<int> previous;
    std::vector<int> current;
    bool started = false;
};
