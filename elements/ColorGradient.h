#pragma once
// Colour ramps: an ordered list of stops looked up at a value in 0..1. Plain values, passed
// and returned by copy; the colouring operations and the views each hold their own.

#include "elements/ValueTypes.h"

#include <vector>

struct ColorStop
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float value = 0.0f;
};

class ColorGradient
{
public:
    // Starts without stops (black everywhere).
    ColorGradient() = default;

    // Blue, cyan, green, yellow, red at 0, 0.25, 0.5, 0.75, 1.
    void setHeatMap();
    void setBlueRed();
    void setBlueWhiteRed();
    // n stops from palette colours on 0..255 (alpha unused), evenly from 0 to 1; one colour
    // sits at 0, none empties the ramp.
    void setFromColors(int n, const ColorRGBA* palette);
    // Before the first stop of greater value, so equal values keep their insertion order.
    void addColorPoint(float r, float g, float b, float value);
    void clear() { stops.clear(); }

    // Linear between the two stops enclosing t; the first colour below the first stop, the
    // last at or beyond the last stop and for NaN; black without stops.
    void colorAt(float t, float& r, float& g, float& b) const;
    // The same with the given alpha.
    ColorRGBA colorAt(float t, double alpha) const;

    const std::vector<ColorStop>& getStops() const { return stops; }
    bool isEmpty() const { return stops.empty(); }

private:
    std::vector<ColorStop> stops;
};

// Number of colour schemes of the control panel's scheme list.
constexpr int colorSchemeCount = 34;

// The ramp of colour scheme `scheme` (the index in the control panel's scheme list): 0 heat
// map, 1 blue-red, 2 blue-white-red, 3 and up built from the palettes. Any other index gives
// the heat map.
ColorGradient getCurrentColorGradient(int scheme);
