/*
 * Checks how ColorGradient turns a value into a colour. It covers linear blends between
 * neighbouring stops, the end colours outside the range, fixed results for NaN and infinities,
 * black when there are no stops, and the order stops keep as they are added. It also checks that
 * setFromColors spaces n colours evenly over 0 to 1. For the numbered ramps of
 * getCurrentColorGradient, it compares stop counts, ordering and table colours. The at() helper
 * fills an Rgb through the three-channel colorAt.
 */
#include "TestSupport.h"

#include "elements/ColorGradient.h"
#include "elements/Constants.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

struct Rgb
{
    float r, g, b;
};

Rgb at(const ColorGradient& gradient, float t)
{
    // Starting at -1 makes any channel that colorAt leaves unwritten fail the comparison, since
    // every expected value lies in 0 to 1.
    Rgb c{-1, -1, -1};
    gradient.colorAt(t, c.r, c.g, c.b);
    return c;
}

void expectRgb(const Rgb& c, float r, float g, float b, const char* what)
{
    EXPECT_NEAR(c.r, r, 1e-6) << what;
    EXPECT_NEAR(c.g, g, 1e-6) << what;
    EXPECT_NEAR(c.b, b, 1e-6) << what;
}

} // namespace

TEST(ColorGradient, HeatMapLookup)
{
    ColorGradient heat;
    heat.setHeatMap();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float t;
        Rgb expected;
        const char* what;
    } cases[] = {
        {0.125f, {0, 0.5f, 1}, "between blue and cyan"},
        {0.6f, {0.4f, 1, 0}, "between green and yellow"},
        {0.25f, {0, 1, 1}, "on a stop"},
        {1.0f, {1, 0, 0}, "last stop"},
        {1.5f, {1, 0, 0}, "beyond the last stop"},
        {-0.1f, {0, 0, 1}, "below the first stop"},
        {nan, {1, 0, 0}, "NaN takes the last colour"},
        {std::numeric_limits<float>::infinity(), {1, 0, 0}, "infinity"},
        {-std::numeric_limits<float>::infinity(), {0, 0, 1}, "minus infinity"},
    };
    for (const Case& c : cases)
        expectRgb(at(heat, c.t), c.expected.r, c.expected.g, c.expected.b, c.what);
}

TEST(ColorGradient, EmptyAndDegenerateRamps)
{
    ColorGradient empty;
    EXPECT_TRUE(empty.isEmpty());
    for (float t : {0.0f, 0.5f, 2.0f, std::numeric_limits<float>::quiet_NaN()})
        expectRgb(at(empty, t), 0, 0, 0, "no stops give black");
    // The overload that takes an alpha returns it in the colour even when there are no stops.
    EXPECT_EQ(empty.colorAt(0.5f, 0.25).a, 0.25);

    // Two stops at one value: the first below it, the last at or above it.
    ColorGradient equal;
    // Both stops sit at 0.5, and the one added second is the one taken at and above that value.
    equal.addColorPoint(1, 0, 0, 0.5f);
    equal.addColorPoint(0, 1, 0, 0.5f);
    expectRgb(at(equal, 0.2f), 1, 0, 0, "below equal stops");
    expectRgb(at(equal, 0.5f), 0, 1, 0, "at equal stops");
    expectRgb(at(equal, 0.9f), 0, 1, 0, "above equal stops");

    ColorGradient single;
    single.addColorPoint(0.2f, 0.3f, 0.4f, 0.7f);
    expectRgb(at(single, 0.0f), 0.2f, 0.3f, 0.4f, "one stop below");
    expectRgb(at(single, 1.0f), 0.2f, 0.3f, 0.4f, "one stop above");
}

TEST(ColorGradient, AddColorPointKeepsOrderAndEqualValuesGoAfter)
{
    ColorGradient g;
    g.setHeatMap();
    g.clear();
    g.addColorPoint(0.9f, 0.9f, 0.9f, 1.0f);
    g.addColorPoint(0, 0, 0, 0.0f);
    // The stops end up sorted by value: black at 0, then this red one also at 0 because an equal
    // value goes after, green at 0.5 and grey at 1. clear() leaves nothing of the heat map.
    g.addColorPoint(0.5f, 0, 0, 0.0f); // after the black one at 0
    g.addColorPoint(0, 0.5f, 0, 0.5f);
    const auto& s = g.getStops();
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0].r, 0.0f);
    EXPECT_EQ(s[1].r, 0.5f);
    EXPECT_EQ(s[2].g, 0.5f);
    EXPECT_EQ(s[3].value, 1.0f);
    // Black to grey ramp as the composed scene builds it.
    ColorGradient grey;
    grey.addColorPoint(0, 0, 0, 0);
    grey.addColorPoint(0.9f, 0.9f, 0.9f, 1);
    // Halfway between 0 and 0.9 in each channel gives 0.45.
    expectRgb(at(grey, 0.5f), 0.45f, 0.45f, 0.45f, "black to grey");
}

TEST(ColorGradient, SetFromColorsSpacing)
{
    ColorRGBA palette[11];
    for (int i = 0; i < 11; ++i)
        palette[i] = ColorRGBA{25.5 * i, 255.0, 0.0, 7.0};
    for (int n : {9, 10, 11}) {
        ColorGradient g;
        g.setFromColors(n, palette);
        const auto& s = g.getStops();
        ASSERT_EQ(static_cast<int>(s.size()), n);
        for (int i = 0; i < n; ++i) {
            // Stop i sits at i / (n - 1): with 9 colours, stop 4 is at 0.5, and the last stop is
            // exactly 1.
            EXPECT_FLOAT_EQ(s[i].value, float(i) / float(n - 1)) << n << " colours, stop " << i;
            EXPECT_FLOAT_EQ(s[i].r, float(25.5 * i / 255.0));
            EXPECT_EQ(s[i].g, 1.0f);
        }
        EXPECT_EQ(s.back().value, 1.0f);
    }
    ColorGradient one;
    // One colour yields a single stop at value 0. Calling again with zero colours replaces the
    // stops and leaves the gradient empty.
    one.setFromColors(1, palette);
    ASSERT_EQ(one.getStops().size(), 1u);
    EXPECT_EQ(one.getStops()[0].value, 0.0f);
    one.setFromColors(0, palette);
    EXPECT_TRUE(one.isEmpty());
}

TEST(ColorGradient, SchemesGiveOrderedRamps)
{
    struct Case
    {
        int scheme;
        size_t stops;
    } cases[] = {{0, 5}, {1, 2}, {2, 3}, {3, 10}, {4, 11}, {5, 11}, {6, 11}, {7, 9},
                 {18, 9}, {19, 9}, {24, 9}, {25, 11}, {33, 11}, {-1, 5}, {34, 5}};
    for (const Case& c : cases) {
        const ColorGradient g = getCurrentColorGradient(c.scheme);
        const auto& s = g.getStops();
        ASSERT_EQ(s.size(), c.stops) << "scheme " << c.scheme;
        EXPECT_EQ(s.front().value, 0.0f);
        EXPECT_EQ(s.back().value, 1.0f);
        // In every scheme the stop values must rise strictly from 0 to 1.
        for (size_t i = 1; i < s.size(); ++i)
            EXPECT_LT(s[i - 1].value, s[i].value) << "scheme " << c.scheme;
    }
    // Palette schemes take their table's colours.
    const auto predefined = getCurrentColorGradient(3).getStops();
    // Table entries are on a 0 to 255 scale, which is why they are divided by 255.
    EXPECT_FLOAT_EQ(predefined[9].g, float(predefinedColors[9].g / 255.0));
    const auto multihue = getCurrentColorGradient(9).getStops();
    EXPECT_FLOAT_EQ(multihue[8].r, float(colorBrewerSequentialMultihue[2][8].r / 255.0));
    const auto diverging = getCurrentColorGradient(30).getStops();
    EXPECT_FLOAT_EQ(diverging[10].b, float(colorBrewerDiverging[5][10].b / 255.0));
}

TEST(ColorGradient, EvenHueSchemeEndsOnItsFirstColour)
{
    // Eleven stops spaced 36 degrees of hue apart run from 0 to 360, so the last stop returns to
    // the first colour, and stop 5 falls at 5 × 36 = 180.
    const auto s = getCurrentColorGradient(6).getStops();
    ASSERT_EQ(s.size(), 11u);
    EXPECT_EQ(s.front().r, s.back().r);
    EXPECT_EQ(s.front().g, s.back().g);
    EXPECT_EQ(s.front().b, s.back().b);
    // Hue 0 at full saturation, half lightness: red.
    EXPECT_NEAR(s.front().r, 1.0f, 0.01f);
    EXPECT_NEAR(s.front().g, 0.0f, 0.01f);
    // Hue 180 (stop 5) is cyan.
    EXPECT_NEAR(s[5].r, 0.0f, 0.01f);
    EXPECT_NEAR(s[5].g, 1.0f, 0.01f);
    EXPECT_NEAR(s[5].b, 1.0f, 0.01f);
}
