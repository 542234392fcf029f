/*
 * Keeps colour stops ordered by value and blends linearly between the two stops around a value;
 * getCurrentColorGradient maps a scheme number to one stop set.
 */
#include "elements/ColorGradient.h"

#include "elements/Constants.h"

#include <QColor>

void ColorGradient::setHeatMap()
{
    stops = {{0, 0, 1, 0.0f}, {0, 1, 1, 0.25f}, {0, 1, 0, 0.5f}, {1, 1, 0, 0.75f}, {1, 0, 0, 1.0f}};
}

void ColorGradient::setBlueRed()
{
    stops = {{0, 0, 1, 0.0f}, {1, 0, 0, 1.0f}};
}

void ColorGradient::setBlueWhiteRed()
{
    stops = {{0, 0, 1, 0.0f}, {1, 1, 1, 0.5f}, {1, 0, 0, 1.0f}};
}

void ColorGradient::setFromColors(int n, const ColorRGBA* palette)
{
    stops.clear();
    for (int i = 0; i < n; ++i) {
        const ColorRGBA& c = palette[i];
        // Spreads the stops evenly over 0..1, so n = 5 gives 0, 0.25, 0.5, 0.75 and 1; a single
        // colour sits at 0, and channels are scaled from 0..255 to 0..1.
        const float value = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f;
        stops.push_back({static_cast<float>(c.r / 255.0), static_cast<float>(c.g / 255.0),
                         static_cast<float>(c.b / 255.0), value});
    }
}

void ColorGradient::addColorPoint(float r, float g, float b, float value)
{
    auto it = stops.begin();
    // Moves past every stop whose value is not greater, so a stop equal to existing ones goes
    // after them.
    while (it != stops.end() && !(it->value > value))
        ++it;
    stops.insert(it, ColorStop{r, g, b, value});
}

void ColorGradient::colorAt(float t, float& r, float& g, float& b) const
{
    if (stops.empty()) {
        r = g = b = 0.0f;
        return;
    }
    for (size_t i = 0; i < stops.size(); ++i) {
        const ColorStop& cur = stops[i];
        if (t < cur.value) {
            // Below the first stop, prev is that stop itself, d is 0 and the first stop's colour
            // comes out unchanged.
            const ColorStop& prev = stops[i == 0 ? 0 : i - 1];
            const float d = prev.value - cur.value;
            // With blue at 0 and cyan at 0.25, t = 0.1 gives d = -0.25 and f = 0.6, so g = 1 + (0
            // - 1) * 0.6 = 0.4.
            const float f = d != 0.0f ? (t - cur.value) / d : 0.0f;
            r = cur.r + (prev.r - cur.r) * f;
            g = cur.g + (prev.g - cur.g) * f;
            b = cur.b + (prev.b - cur.b) * f;
            return;
        }
    }
    // NaN compares greater with nothing, so it lands here as well.
    r = stops.back().r;
    g = stops.back().g;
    b = stops.back().b;
}

ColorRGBA ColorGradient::colorAt(float t, double alpha) const
{
    float r, g, b;
    colorAt(t, r, g, b);
    return ColorRGBA{r, g, b, alpha};
}

ColorGradient getCurrentColorGradient(int scheme)
{
    ColorGradient gradient;
    // Any scheme number outside 1..33 keeps this heat map.
    gradient.setHeatMap();
    if (scheme == 1) {
        gradient.setBlueRed();
    } else if (scheme == 2) {
        gradient.setBlueWhiteRed();
    } else if (scheme == 3) {
        gradient.setFromColors(10, predefinedColors);
    } else if (scheme == 4) {
        gradient.setFromColors(11, colorBrewerQ10_1);
    } else if (scheme == 5) {
        gradient.setFromColors(11, colorBrewerQ10_2);
    } else if (scheme == 6) {
        ColorRGBA hues[11];
        for (int i = 0; i < 11; ++i) {
            // Hue 360 is hue 0; Qt rejects 360 itself.
            const QColor c = QColor::fromHsl((36 * i) % 360, 255, 127, 255);
            // Steps of 36 give hues 0 to 324 and then 0 again for i = 10, so the last stop repeats
            // the first.
            hues[i] = ColorRGBA{double(c.red()), double(c.green()), double(c.blue()), 255.0};
        }
        gradient.setFromColors(11, hues);
    } else if (scheme >= 7 && scheme <= 18) {
        // Scheme 7 takes table 0 and scheme 18 takes table 11.
        gradient.setFromColors(9, colorBrewerSequentialMultihue[scheme - 7]);
    } else if (scheme >= 19 && scheme <= 24) {
        gradient.setFromColors(9, colorBrewerSequentialSinglehue[scheme - 19]);
    } else if (scheme >= 25 && scheme <= 33) {
        gradient.setFromColors(11, colorBrewerDiverging[scheme - 25]);
    }
    return gradient;
}
