/*
 * Checks the colour-scheme writer and reader through files in the working directory and the shared
 * log, which tests clear before they inspect it. writeColorScheme needs at least 11 colours and
 * writes exactly 11 lines of four whole numbers, each held to 0..255. It reports success only
 * after a write that worked, and it leaves an old file untouched when a write fails. readColorFile
 * returns at most 12 colours, returns nothing when any line is bad, follows a byte-order mark and
 * keeps to g_lineLengthLimit.
 */
#include "IoTestSupport.h"
#include "TestSupport.h"

#include "elements/Settings.h"
#include "io/ColorScheme.h"

#include <QDir>
#include <cmath>
#include <gtest/gtest.h>

using kova::test::log;
using kova::test::readFile;
using kova::test::writeFile;

namespace {

std::vector<ColorRGBA> elevenColors()
{
    std::vector<ColorRGBA> colors;
    for (int i = 0; i < 11; ++i)
        colors.push_back({i * 20.0, 127.9, 255.0, 0.5 + i});
    return colors;
}

} // namespace

TEST(ColorScheme, WrittenSchemeReadsBackWithFractionsCut)
{
    std::vector<ColorRGBA> colors = elevenColors();
    colors.push_back({1, 2, 3, 4}); // a twelfth colour is not written
    ASSERT_TRUE(writeColorScheme("scheme.PolyColors", colors));
    EXPECT_TRUE(log().contains("colour scheme saved: scheme.PolyColors"));
    const std::string text = readFile("scheme.PolyColors");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 11);
    // The first two lines take 24 characters, 12 each: colour 0 gives "0 127 255 0" and colour 1,
    // with alpha 1.5, gives "20 127 255 1".
    EXPECT_EQ(text.substr(0, 24), "0 127 255 0\n20 127 255 1");

    std::vector<ColorRGBA> back = readColorFile("scheme.PolyColors");
    ASSERT_EQ(back.size(), 11u);
    for (size_t i = 0; i < 11; ++i) {
        // Red holds whole numbers, so it comes back unchanged, while alpha loses its fraction.
        EXPECT_EQ(back[i].r, colors[i].r);
        EXPECT_EQ(back[i].g, 127.0);
        EXPECT_EQ(back[i].b, 255.0);
        EXPECT_EQ(back[i].a, std::trunc(colors[i].a));
    }
}

TEST(ColorScheme, NumbersOutsideTheScaleAreHeldToIt)
{
    std::vector<ColorRGBA> colors = elevenColors();
    colors[0] = {NAN, -5.7, 300, INFINITY};
    colors[1] = {1e300, -1e300, 254.99, 0};
    ASSERT_TRUE(writeColorScheme("odd.PolyColors", colors));
    const std::string text = readFile("odd.PolyColors");
    // Takes the text up to and including the second newline. NaN and -5.7 give 0, while 300 and
    // infinity give 255. The values 1e300 and -1e300 are held to 255 and 0, and 254.99 is cut to
    // 254.
    EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1), "0 0 255 255\n255 0 254 0\n");
}

TEST(ColorScheme, RefusesShortListsAndKeepsTheOldFileOnFailure)
{
    EXPECT_FALSE(writeColorScheme("short.PolyColors", std::vector<ColorRGBA>(10)));
    EXPECT_TRUE(log().contains("[ERROR!]a colour scheme needs 11 colours, 10 given"));
    // A refused list creates no file at all.
    EXPECT_FALSE(QFile::exists("short.PolyColors"));

    QDir().mkpath("schemes");
    ASSERT_TRUE(writeColorScheme("schemes/keep.PolyColors", elevenColors()));
    const std::string good = readFile("schemes/keep.PolyColors");
    std::vector<ColorRGBA> other(11, ColorRGBA{1, 2, 3, 4});
    log().clear();
    {
        // Eleven lines of "1 2 3 4" need 88 bytes, far past the 8-byte limit, so the write fails
        // part way, as on a full disk.
        kova::test::FileSizeLimit limit(8);
        EXPECT_FALSE(writeColorScheme("schemes/keep.PolyColors", other));
    }
    EXPECT_EQ(readFile("schemes/keep.PolyColors"), good);
    // Only the kept file remains in the folder, so the failed write leaves no second file beside
    // it.
    EXPECT_EQ(kova::test::folderEntries("schemes"), QStringList{"keep.PolyColors"});
    EXPECT_TRUE(log().contains("[ERROR!]cannot write schemes/keep.PolyColors"));
    EXPECT_FALSE(log().contains("saved")) << "no success message after a failure";

    log().clear();
    EXPECT_FALSE(writeColorScheme("no/such/folder/x.PolyColors", other));
    EXPECT_FALSE(log().contains("saved"));
}

TEST(ColorScheme, ReaderLineCountsAndBadLines)
{
    std::string thirteen;
    for (int i = 0; i < 13; ++i)
        thirteen += "1 2 3 4\n";
    writeFile("13.PolyColors", thirteen);
    // The thirteenth line is dropped without a log line; twelve colours are the most the reader
    // returns.
    EXPECT_EQ(readColorFile("13.PolyColors").size(), 12u);
    EXPECT_TRUE(log().lines.empty());
    writeFile("empty.PolyColors", "");
    EXPECT_TRUE(readColorFile("empty.PolyColors").empty());
    EXPECT_TRUE(log().contains("[ERROR!]the colour file empty.PolyColors holds no colours")) << log().dump();

    // Each bad line sits between two good ones, yet the whole file reads as empty. The bad lines
    // are an empty line, three fields, a doubled blank, a letter, nan and -inf.
    for (const char* bad : {"\n", "1 2 3\n", "1  2 3 4\n", "r 2 3 4\n", "1 2 3 nan\n", "1 2 3 -inf\n"}) {
        SCOPED_TRACE(bad);
        writeFile("bad.PolyColors", std::string("1 2 3 4\n") + bad + "5 6 7 8\n");
        EXPECT_TRUE(readColorFile("bad.PolyColors").empty());
    }
}

namespace {

// ASCII text in UTF-16 or UTF-32 of either byte order, each character `width` bytes.
std::string wide(const std::string& text, int width, bool bigEndian)
{
    // Each character fills one unit of zero bytes, at the last byte for big-endian and the first
    // for little-endian. For example, 'A' with width 2, big-endian, becomes a zero byte followed
    // by 'A'.
    std::string out;
    for (char c : text) {
        std::string unit(static_cast<size_t>(width), '\0');
        unit[bigEndian ? unit.size() - 1 : 0] = c;
        out += unit;
    }
    return out;
}

} // namespace

TEST(ColorScheme, AByteOrderMarkChoosesTheEncodingAsATextStreamDoes)
{
    const std::string text = "10 20 30 40\n50 60 70 80\n";
    const std::string crlf = "10 20 30 40\r\n50 60 70 80\r\n";
    const struct
    {
        const char* what;
        std::string bytes;
        bool readable;
    } cases[] = {
        {"UTF-8, no mark", text, true},
        {"UTF-8 mark", "\xEF\xBB\xBF" + text, true},
        {"UTF-16 LE mark", "\xFF\xFE" + wide(text, 2, false), true},
        {"UTF-16 BE mark", "\xFE\xFF" + wide(text, 2, true), true},
        {"UTF-16 LE mark, CRLF", "\xFF\xFE" + wide(crlf, 2, false), true},
        {"UTF-16 BE mark, CRLF", "\xFE\xFF" + wide(crlf, 2, true), true},
        {"UTF-32 LE mark", std::string("\xFF\xFE\0\0", 4) + wide(text, 4, false), true},
        {"UTF-32 BE mark", std::string("\0\0\xFE\xFF", 4) + wide(text, 4, true), true},
        // Without a mark a stream cannot tell UTF-16: the zero bytes make no numbers.
        {"UTF-16 LE, no mark", wide(text, 2, false), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("marked.PolyColors", c.bytes);
        log().clear();
        const std::vector<ColorRGBA> colors = readColorFile("marked.PolyColors");
        if (!c.readable) {
            EXPECT_TRUE(colors.empty());
            EXPECT_TRUE(log().contains("[ERROR!]colour file line 1 does not hold four numbers")) << log().dump();
            continue;
        }
        ASSERT_EQ(colors.size(), 2u) << log().dump();
        EXPECT_EQ(colors[0].r, 10.0);
        EXPECT_EQ(colors[0].a, 40.0);
        EXPECT_EQ(colors[1].r, 50.0);
        EXPECT_EQ(colors[1].a, 80.0);
        EXPECT_TRUE(log().lines.empty()) << log().dump();
    }

    // The line limit holds in every encoding.
    g_lineLengthLimit = 8;
    for (const std::string& bytes : {text, "\xFF\xFE" + wide(text, 2, false)}) {
        writeFile("long.PolyColors", bytes);
        log().clear();
        EXPECT_TRUE(readColorFile("long.PolyColors").empty());
        EXPECT_TRUE(log().contains("[ERROR!]cannot read long.PolyColors: line 1 is longer than 8 ")) << log().dump();
    }
}
