/*
 * Fills the two palette tables from colour arrays or a colour file, and reads polygon colours back
 * scaled to the 0..1 range. A copy stops at 11 entries and leaves entries past n unchanged.
 */
#include "elements/Palette.h"

#include "elements/ColorFile.h"
#include "elements/Constants.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int kPaletteSize = 11;

void copyInto(ColorRGBA* palette, const ColorRGBA* colors, int n)
{
    n = std::clamp(n, 0, kPaletteSize);
    std::copy(colors, colors + n, palette);
}

} // namespace

ColorRGBA paletteColor(int n)
{
    // n counts from 1, and an out-of-range n picks the nearer end: 0 gives the first colour, 20
    // the eleventh.
    const ColorRGBA& c = polygonPalette[std::clamp(n, 1, kPaletteSize) - 1];
    return ColorRGBA{c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0};
}

void setPolygonPalette(const ColorRGBA* colors, int n)
{
    copyInto(polygonPalette, colors, n);
}

void setSecondaryPalette(const ColorRGBA* colors, int n)
{
    copyInto(secondaryPalette, colors, n);
}

void loadPolygonPalette(const std::string& path)
{
    std::vector<ColorRGBA> colors = readColorFile(path);
    // An empty vector copies nothing and leaves the palette as it was.
    copyInto(polygonPalette, colors.data(), static_cast<int>(colors.size()));
}
