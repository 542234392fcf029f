/*
 * Tests the foundation layer: palette tables and name strings, default settings and the
 * installable settings record, and the link limit derived from memory figures. It also covers the
 * seeded random generator, number parsing as strtod does it in the C locale, the test for numbers
 * a data file may hold, and colour-file reading. Numbers are compared exactly unless a case says
 * otherwise. Messages are checked through the captured log().
 */
#include "TestSupport.h"

#include "elements/ColorFile.h"
#include "elements/Constants.h"
#include "elements/LinkBudget.h"
#include "elements/NumberParse.h"
#include "elements/Random.h"
#include "elements/Settings.h"

#include <QDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using kova::test::log;
using kova::test::writeFile;

// Compares all four channels exactly. Table rows hold raw 0..255 values, so expected values are
// written on that scale.
static void expectColor(const ColorRGBA& c, double r, double g, double b, double a)
{
    EXPECT_EQ(c.r, r);
    EXPECT_EQ(c.g, g);
    EXPECT_EQ(c.b, b);
    EXPECT_EQ(c.a, a);
}

TEST(Constants, QuotedPaletteRows)
{
    expectColor(colorBrewerQ10_2[0], 188, 128, 189, 127);
    expectColor(colorBrewerQ10_1[10], 255, 255, 153, 127);
    expectColor(predefinedDarkColors[10], 0, 0, 0, 255);
    expectColor(colorBrewerSequentialMultihue[0][0], 247, 252, 253, 127);
    expectColor(colorBrewerSequentialMultihue[11][8], 128, 0, 38, 127);
    expectColor(colorBrewerSequentialSinglehue[2][1], 240, 240, 240, 127);
    expectColor(colorBrewerDiverging[0][10], 0, 60, 48, 127);
    expectColor(colorBrewerDiverging[5][5], 255, 255, 255, 127);
    // 9-class rows end with their darkest colour three times; diverging rows are all distinct.
    for (const auto* table : {colorBrewerSequentialMultihue, colorBrewerSequentialSinglehue}) {
        // The multihue table has 12 rows and the singlehue table has 6. Columns 9 and 10 must
        // repeat column 8.
        int rows = table == colorBrewerSequentialMultihue ? 12 : 6;
        for (int r = 0; r < rows; ++r)
            for (int k : {9, 10}) {
                EXPECT_EQ(table[r][k].r, table[r][8].r);
                EXPECT_EQ(table[r][k].g, table[r][8].g);
                EXPECT_EQ(table[r][k].b, table[r][8].b);
            }
    }
    // Each of the 9 diverging rows has 11 colours, and no two in a row share all three channels.
    for (int r = 0; r < 9; ++r)
        for (int i = 0; i < 11; ++i)
            for (int j = i + 1; j < 11; ++j) {
                const ColorRGBA &a = colorBrewerDiverging[r][i], &b = colorBrewerDiverging[r][j];
                EXPECT_FALSE(a.r == b.r && a.g == b.g && a.b == b.b) << r << ":" << i << "," << j;
            }
}

TEST(Constants, NamesAndStartValues)
{
    EXPECT_STREQ(psTypeNames[0], "PS_Expect_Divison");
    EXPECT_STREQ(psTypeNames[PS_Expect_SqOfDiff], "PS_Expect_SqOfDiff");
    EXPECT_STREQ(sortAttributeNames[4], "Entangle Coefficient");
    EXPECT_STREQ(expectedLengthModeNames[SCALE_BY_DEGREE], "SCALE_BY_DEGREE");
    // These are start-up values of globals: last directory, empty current file name, ascending
    // sort, and an all-zero first palette entry.
    EXPECT_EQ(lastOpenDir, "..//Data");
    EXPECT_TRUE(currentFileName.empty());
    EXPECT_TRUE(sortAscending);
    expectColor(polygonPalette[0], 0, 0, 0, 0);
}

TEST(Settings, DefaultsOtherSubsystemsRelyOn)
{
    const MainWindowSettings& s = mainSettings();
    // Each pair is the actual setting and its expected default, compared exactly.
    const std::pair<double, double> numbers[] = {
        {s.wAR, 0.3}, {s.wAD, 0.16}, {s.wPS, 0.36}, {s.wTO, 0.18}, {s.wDD, 1.0},
        {s.expectedLength, 1.0}, {double(s.maxAreaCard), 12}, {s.ocBufferScale, 0.1},
        {s.psExpectGamma, 30.0}, {s.psExpectExpK, 0.1}, {s.energyDivisionThreshold, 1e-16},
        {s.lineSearchFtol, 1e-8}, {s.lineSearchXtol, 1e-16}, {s.lineSearchGtol, 0.9},
        {s.lineSearchStepMin, 1e-20}, {s.lineSearchStepMax, 1e20}, {s.minRelativeGradientNorm, 1e-4},
        {s.minGradientNorm, 1e-6}, {double(s.lineSearchIterMax), 20}, {double(s.hlbfgsUpdateNum), 7},
        {double(s.optimizeIterationMax), 50000}, {s.circleRadiusRatio, 5.0}, {s.nodeSizeRatio, 0.09},
    };
    for (const auto& [actual, expected] : numbers)
        EXPECT_EQ(actual, expected);
    EXPECT_FALSE(s.stopRequested);
    EXPECT_TRUE(s.useLPower2 && !s.useLPower4 && !s.useLPower8 && s.useLengthDiff);
    EXPECT_EQ(s.expectedLengthMode, UNIFORM_L_WITH_CUTOFF_MAXAREA);
    EXPECT_EQ(g_psType, PS_Expect_SqOfDiff);
    EXPECT_EQ(g_toType, UseConTO_ARSubTO);
    EXPECT_EQ(g_swapEnergyType, ReorderWithTotalEnergy);
    EXPECT_TRUE(g_animateOptimization && g_toInLineSearch && g_toInGradient && g_optimizeWithReordering);
    EXPECT_FALSE(g_useNewFunctionFInPS);
    EXPECT_EQ(g_maxScaffoldCurve, 0.1);
}

TEST(Settings, InstalledRecordIsTheOneRead)
{
    MainWindowSettings own;
    own.wAR = 2.0;
    // installMainSettings makes mainSettings() read the given record. Passing nullptr goes back to
    // the built-in record, whose wAR is 0.3.
    installMainSettings(&own);
    EXPECT_EQ(mainSettings().wAR, 2.0);
    installMainSettings(nullptr);
    EXPECT_EQ(mainSettings().wAR, 0.3);
}

TEST(LinkLimit, FollowsTheMemory)
{
    constexpr unsigned long long GiB = 1ULL << 30;
    constexpr unsigned long long kNone = MemoryFigures::kUnlimited;
    struct Case
    {
        const char* machine;
        MemoryFigures memory;
        long long limit;
    };
    // The limit is a quarter of the smaller of physical memory and address space, at kBytesPerLink
    // per link. For 16 GiB: 2^34 / 4 / 16 = 268435456. Under a 4 GiB address space it is 2^26. A
    // result below kLinkLimitFloor, including zero memory, gives the floor.
    const Case cases[] = {
        {"small", {GiB / 2, kNone}, kLinkLimitFloor},
        {"unknown", {0, kNone}, kLinkLimitFloor},
        // A quarter at 16 bytes a link.
        {"16 GiB", {16 * GiB, kNone}, 268435456},
        {"16 GiB under a 4 GiB address space", {16 * GiB, 4 * GiB}, 67108864},
        {"8 GiB, address space beyond it", {8 * GiB, 64 * GiB}, 134217728},
        {"tiny address space", {16 * GiB, GiB / 4}, kLinkLimitFloor},
        {"boundless", {kNone, kNone}, static_cast<long long>(kNone / 4 / kBytesPerLink)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(linkLimitFor(c.memory), c.limit) << c.machine;

    // What a 16 GB machine tells of its memory, some kept by the system: a star of 10,000
    // leaves (an edge list hub,x1 ... hub,x10000) loads there, one of 17,000 does not.
    g_linkLimit = linkLimitFor({15 * GiB + GiB / 2, kNone});
    auto star = [](unsigned long long leaves) {
        LinkEstimate estimate;
        estimate.addEntity(0, leaves);
        for (size_t i = 1; i <= leaves; ++i) {
            estimate.addRelationship(i - 1, 2);
            estimate.addEntity(i, 1);
        }
        return estimate.withinLimit();
    };
    EXPECT_TRUE(star(10000));
    EXPECT_FALSE(star(17000));

    // Uses the real machine's figures, so kDefaultLinkLimit must equal the limit computed from
    // them.
    EXPECT_GT(machineMemory().physical, 0u);
    EXPECT_EQ(kDefaultLinkLimit, linkLimitFor(machineMemory()));
}

TEST(Random, RangeAndRepeatability)
{
    // 1000 draws from one seed all lie in 0..KOVA_RAND_MAX and repeat exactly after reseeding.
    kovaSrand(100000);
    std::vector<int> first;
    for (int i = 0; i < 1000; ++i) {
        int v = kovaRand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, KOVA_RAND_MAX);
        first.push_back(v);
    }
    kovaSrand(100000);
    for (int v : first)
        ASSERT_EQ(kovaRand(), v);
    // The C standard's sample generator from seed 1.
    kovaSrand(1);
    EXPECT_EQ(kovaRand(), 16838);
    EXPECT_EQ(kovaRand(), 5758);
}

TEST(NumberParse, LikeStrtodInTheCLocale)
{
    // Leading spaces are skipped and trailing text is ignored. A lone sign, two signs, an
    // overflowing exponent and a leading comma all give no value.
    EXPECT_EQ(parseDoublePrefix("  -2.5e1xyz"), -25.0);
    EXPECT_EQ(parseDoublePrefix("+7"), 7.0);
    EXPECT_EQ(parseFloatPrefix("127.9"), 127.9f);
    for (const char* bad : {"", "abc", "-", "+-1", "1e999", ",5"})
        EXPECT_FALSE(parseDoublePrefix(bad).has_value()) << bad;
    size_t used = 0;
    // The comma stops the parse, so three characters, " 12", are consumed.
    parseDoublePrefix(" 12,3", &used);
    EXPECT_EQ(used, 3u);
}

// What a data file holds as a coordinate or an angle: finite numbers of single precision, the
// largest of them included.
TEST(NumberParse, FileHoldsFiniteSinglePrecisionNumbers)
{
    // The largest float is accepted. The next double above it is rejected, as are infinities and
    // NaN.
    const double largest = std::numeric_limits<float>::max();
    const double inf = std::numeric_limits<double>::infinity();
    const double beyond = std::nextafter(largest, inf);
    for (double v : {0.0, -0.0, 1e-300, -2.5, 1e38, largest, -largest})
        EXPECT_TRUE(fileHoldsNumber(v)) << v;
    for (double v : {beyond, -beyond, 1e39, 1e300, inf, -inf, std::nan("")})
        EXPECT_FALSE(fileHoldsNumber(v)) << v;
}

TEST(ColorFile, ReadsGoodShortLongAndMissingFiles)
{
    std::string lines;
    for (int i = 0; i < 13; ++i)
        lines += std::to_string(i) + " 20 30 40\n";
    // Of the 13 lines, only the first 12 are read.
    writeFile("long.PolyColors", lines);
    EXPECT_EQ(readColorFile("long.PolyColors").size(), 12u);

    // A fifth column is ignored and fractions are kept (1.9). Each value is clamped to 0..255:
    // -5.7 gives 0, 300 gives 255, 255.9 gives 255 and 1e20 gives 255.
    writeFile("good.PolyColors", "10 20 30 40 50\n-5.7 300 1.9 127\n1e20 -1e20 0 255.9\n");
    std::vector<ColorRGBA> good = readColorFile("good.PolyColors");
    ASSERT_EQ(good.size(), 3u);
    expectColor(good[0], 10, 20, 30, 40);
    // Out-of-range numbers are held to the palette's 0..255.
    expectColor(good[1], 0, 255, 1, 127);
    expectColor(good[2], 255, 0, 0, 255);

    EXPECT_TRUE(log().lines.empty());
    // An empty file gives no colours and logs an error that names the file.
    writeFile("empty.PolyColors", "");
    EXPECT_TRUE(readColorFile("empty.PolyColors").empty());
    EXPECT_TRUE(log().contains("[ERROR!]the colour file empty.PolyColors holds no colours")) << log().dump();

    // One bad line after a good one empties the whole result. A bad line is one with three fields,
    // a doubled space, a non-number, nan, inf, or a value beyond float range.
    for (const char* bad : {"1 2 3\n", "1  2 3 4\n", "a 2 3 4\n", "1 2 3 nan\n", "1 2 3 inf\n", "1 2 3 1e50\n"}) {
        writeFile("bad.PolyColors", std::string("1 2 3 4\n") + bad);
        EXPECT_TRUE(readColorFile("bad.PolyColors").empty()) << bad;
    }

    log().clear();
    EXPECT_TRUE(readColorFile("missing.PolyColors").empty());
    EXPECT_TRUE(log().contains("[ERROR!]Color File does not exist."));
}

TEST(TestSupport, WorkingDirectoryIsAScratchBuildFolder)
{
    // Relative file names in these tests resolve inside scratchRoot()/build.
    EXPECT_EQ(QDir::currentPath().toStdString(), kova::test::scratchRoot() + "/build");
}
