#pragma once
// Reading and filling the relationship palette (the tables themselves are in Constants.h).

#include "elements/ValueTypes.h"

#include <string>

// Colour number n of polygonPalette on 0..1 (alpha too). Numbers start at 1; larger ones
// take the last colour, smaller ones (an isolated entity, an empty relationship) the first.
ColorRGBA paletteColor(int n);
// Copies the first n colours (0..255) into the palette from colour 1 on; at most 11.
void setPolygonPalette(const ColorRGBA* colors, int n);
void setSecondaryPalette(const ColorRGBA* colors, int n);
// Fills the palette from a colour file in file order; colours beyond the file's count keep
// their values, and colours beyond the palette's 11 are ignored.
void loadPolygonPalette(const std::string& path);
