// The 3D font file reader and writer, without GL.

#include "graphics/T3DFontFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

// Turns small ints into a string of bytes, one char each, for building binary files by hand.
std::string bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s.push_back(char(v));
    return s;
}

// Magic, space advance 1.0, then 94 empty glyphs: scale 1.0, a = 3, A = 2, n = 0, face list
// FFFD FFFF and wall list FFFD FFFF.
std::string minimalFileBytes()
{
    // Eight magic bytes, then the space advance as a five-byte packed real. All zeros decode to
    // 1.0.
    std::string s = bytes({0x56, 0x54, 0x52, 0x00, 0x46, 0x4E, 0x54, 0x00, 0, 0, 0, 0, 0});
    for (int k = 0; k < 94; ++k)
        s += bytes({0, 0, 0, 0, 0, 3, 0, 2, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF, 0xFD, 0xFF, 0xFF, 0xFF});
    return s;
}

// The same font as minimalFileBytes but as data, so writing it must reproduce those bytes exactly.
T3DFontData minimalFont()
{
    T3DFontData font;
    font.spaceAdvance = T3DPackedReal::fromValue(1.0);
    for (T3DGlyphData& g : font.glyphs) {
        g.scale = T3DPackedReal::fromValue(1.0);
        g.advance = 3;
        g.unit = 2;
        g.faceWords = {t3d::kStrip, t3d::kEnd};
        g.wallWords = {t3d::kStrip, t3d::kEnd};
    }
    return font;
}

// Parses from memory through the same stream reader that is used for files.
T3DFontData read(const std::string& data)
{
    std::istringstream in(data);
    return readT3DFontData(in);
}

// The message of the exception reading the data throws, or "" when it reads.
std::string failureOf(const std::string& data)
{
    try {
        read(data);
    } catch (const T3DLoadException& e) {
        return e.message();
    }
    return "";
}

// Serializes the minimal font with one glyph edited, which plants a single fault in an otherwise
// valid file. k is the glyph index, the character code minus 33.
std::string withGlyph(int k, const std::function<void(T3DGlyphData&)>& edit)
{
    T3DFontData font = minimalFont();
    edit(font.glyphs[k]);
    return writeT3DFontData(font);
}

// A glyph of one triangle over three vertices.
void triangleGlyph(T3DGlyphData& g)
{
    g.vertices = {{0x8000, 0x8000}, {0x8002, 0x8000}, {0x8000, 0x8002}};
    g.faceWords = {t3d::kTriangles, 0, 1, 2, t3d::kEnd};
    // Wall indices may go up to 2n - 1, so with n = 3 index 4 is valid. The angle 0x4000 is a
    // quarter turn.
    g.wallWords = {t3d::kTriangles, t3d::kNormal, 0x4000, 0, 1, 4, t3d::kEnd};
}

} // namespace

TEST(T3DFontFile, PackedRealsDecode)
{
    struct Case
    {
        std::array<std::uint8_t, 5> bytes;
        float value;
    } cases[] = {
        {{0x00, 0x00, 0x00, 0x00, 0x00}, 1.0f},  {{0xFF, 0x00, 0x00, 0x00, 0x00}, 0.5f},
        {{0x00, 0x00, 0x00, 0x00, 0x40}, 1.5f},  {{0x00, 0xFF, 0xFF, 0xFF, 0xFF}, -1.0f},
        {{0x01, 0x00, 0x00, 0x00, 0x00}, 2.0f},  {{0xFE, 0xFF, 0xFF, 0xFF, 0xBF}, -0.375f},
    };
    // Byte 0 acts as a power-of-two exponent: 0x01 doubles 1.0 and 0xFF halves it.
    for (const Case& c : cases) {
        T3DPackedReal r;
        r.bytes = c.bytes;
        EXPECT_EQ(r.value(), c.value) << int(c.bytes[0]);
    }
    // The largest exponent with a full mantissa is past float's range.
    T3DPackedReal huge;
    huge.bytes = {0x7F, 0xFF, 0xFF, 0xFF, 0x7F};
    EXPECT_TRUE(std::isinf(huge.value()));
}

TEST(T3DFontFile, PackedRealsEncodeTheNearestValue)
{
    // Each value survives encoding to float precision, including 2/3 and 1e-3, which have no exact
    // binary form.
    for (double v : {1.0, 2.0 / 3.0, -0.25, 1e-3, 300.0, -1.0, 0.5})
        EXPECT_FLOAT_EQ(T3DPackedReal::fromValue(v).value(), float(v)) << v;
    // -1.0 encodes to exactly the bytes that decode to it in the table above.
    EXPECT_EQ(T3DPackedReal::fromValue(-1.0).bytes, (std::array<std::uint8_t, 5>{0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(T3DFontFile, MinimalFileLoadsAndWritesBack)
{
    const std::string file = minimalFileBytes();
    // Both writing and reading are compared with the hand-built layout, not only with each other.
    EXPECT_EQ(writeT3DFontData(minimalFont()), file);
    T3DFontData font = read(file);
    EXPECT_EQ(font.spaceAdvance.value(), 1.0f);
    for (const T3DGlyphData& g : font.glyphs) {
        // With scale 1, advance 3 and unit 2, the width is 1.5.
        EXPECT_EQ(g.advanceWidth(), 1.5f);
        EXPECT_TRUE(g.vertices.empty());
        EXPECT_EQ(g.faceWords, (std::vector<std::uint16_t>{t3d::kStrip, t3d::kEnd}));
    }
    EXPECT_EQ(writeT3DFontData(font), file);
}

TEST(T3DFontFile, FaultsOfTheFileAreInvalid)
{
    const std::string good = minimalFileBytes();
    std::string wrongMagic = good;
    // Byte 1 lies inside the magic.
    wrongMagic[1] = 'X';
    std::string faceOpensBadly = good;
    faceOpensBadly[13 + 11] = char(0xFF); // first glyph's face list opens with FFFF
    std::string wallOpensWithNormal = good;
    // Byte 28 is the first word of glyph 0's wall list, just after its 4-byte face list at byte
    // 24.
    wallOpensWithNormal[13 + 15] = char(0xFC);

    struct Case
    {
        const char* name;
        std::string data;
    } cases[] = {
        {"empty", ""},
        {"one byte more", good + '\0'},
        {"one byte less", good.substr(0, good.size() - 1)},
        {"only the header", good.substr(0, 13)},
        {"wrong magic", wrongMagic},
        {"face list opens with the end word", faceOpensBadly},
        {"wall list opens with a normal", wallOpensWithNormal},
    };
    // Every structural fault, including a single byte too many or too few, gives the same bare
    // message. The range checks below name the glyph instead.
    for (const Case& c : cases)
        EXPECT_EQ(failureOf(c.data), "Invalid font file") << c.name;

    // A stream that failed to open reads as empty and must throw too.
    std::ifstream missing("no such charset", std::ios::binary);
    EXPECT_THROW(readT3DFontData(missing), T3DLoadException);
}

TEST(T3DFontFile, ListsHoldAtMost9999Words)
{
    auto longFaces = [](int indices) {
        return withGlyph(5, [indices](T3DGlyphData& g) {
            g.vertices.resize(1);
            g.faceWords.assign(1, t3d::kTriangles);
            g.faceWords.insert(g.faceWords.end(), indices, 0);
            g.faceWords.push_back(t3d::kEnd);
        });
    };
    // The limit counts only the indices between the opening word and kEnd: 9999 indices make 10001
    // words and are still accepted.
    EXPECT_EQ(failureOf(longFaces(9999)), "");
    EXPECT_EQ(failureOf(longFaces(10000)), "Invalid font file");

    // A normal and its angle count as one word.
    auto longWalls = [](int normals) {
        return withGlyph(93, [normals](T3DGlyphData& g) {
            g.wallWords.assign(1, t3d::kStrip);
            for (int i = 0; i < normals; ++i)
                g.wallWords.insert(g.wallWords.end(), {t3d::kNormal, std::uint16_t(i)});
            g.wallWords.push_back(t3d::kEnd);
        });
    };
    // 9999 normal-and-angle pairs are 19998 words, yet they count as 9999 and pass.
    EXPECT_EQ(failureOf(longWalls(9999)), "");
    EXPECT_EQ(failureOf(longWalls(10000)), "Invalid font file");
}

TEST(T3DFontFile, IndicesAndUnitsOutOfRangeAreRefused)
{
    // The unedited triangle glyph reads cleanly, so each case below fails only because of its
    // edit.
    EXPECT_EQ(failureOf(withGlyph(0, triangleGlyph)), "");

    struct Case
    {
        const char* name;
        std::function<void(T3DGlyphData&)> edit;
        std::string message;
    } cases[] = {
        {"face index n", [](T3DGlyphData& g) { g.faceWords[3] = 3; },
         "Invalid font file: glyph 'A' face index 3 is not below 3"},
        {"face index on an empty glyph",
         [](T3DGlyphData& g) {
             g.vertices.clear();
             g.wallWords = {t3d::kStrip, t3d::kEnd};
         },
         "Invalid font file: glyph 'A' face index 0 is not below 0"},
        {"wall index 2n", [](T3DGlyphData& g) { g.wallWords[5] = 6; },
         "Invalid font file: glyph 'A' wall index 6 is not below 6"},
        {"unit 0", [](T3DGlyphData& g) { g.unit = 0; }, "Invalid font file: glyph 'A' has the unit 0"},
    };
    for (const Case& c : cases) {
        // 'A' - 33 is glyph index 32.
        EXPECT_EQ(failureOf(withGlyph('A' - 33, [&](T3DGlyphData& g) {
                      triangleGlyph(g);
                      c.edit(g);
                  })),
                  c.message)
            << c.name;
    }
}

TEST(T3DFontFile, ShippedCharsetLoadsAndRoundTrips)
{
    // KOVA_CHARSET is a macro naming the shipped file. The file must round-trip byte for byte.
    std::ifstream in(KOVA_CHARSET, std::ios::binary);
    ASSERT_TRUE(in) << KOVA_CHARSET;
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const T3DFontData font = read(file);
    EXPECT_EQ(writeT3DFontData(font), file);
    EXPECT_NEAR(font.spaceAdvance.value(), 2.0f / 3.0f, 1e-6);

    for (int k = 0; k < t3d::kGlyphCount; ++k) {
        const T3DGlyphData& g = font.glyphs[k];
        SCOPED_TRACE(std::string("glyph ") + char(33 + k));
        EXPECT_NEAR(g.advanceWidth(), 2.0f / 3.0f, 1e-6);
        ASSERT_EQ(g.faceWords.front(), t3d::kTriangles);
        // The list is the opening word, 3t indices and kEnd, so a size of 2 modulo 6 requires an
        // even triangle count t.
        ASSERT_EQ(g.faceWords.size() % 6, 2u);
        // Every triangle counter-clockwise seen from the front and inside the line.
        double area = 0;
        for (std::size_t i = 1; i + 1 < g.faceWords.size(); i += 3) {
            const int a = g.faceWords[i], b = g.faceWords[i + 1], c = g.faceWords[i + 2];
            // Twice the signed area of triangle abc, from the cross product of ab and ac. A
            // positive value means counter-clockwise.
            const double twice =
                (g.x(b) - g.x(a)) * (g.y(c) - g.y(a)) - (g.x(c) - g.x(a)) * (g.y(b) - g.y(a));
            EXPECT_GT(twice, 0);
            area += twice / 2;
        }
        EXPECT_GT(area, 0);
        for (std::size_t i = 0; i < g.vertices.size(); ++i) {
            EXPECT_LE(std::fabs(g.x(int(i))), 0.5f * g.advanceWidth());
            EXPECT_LE(std::fabs(g.y(int(i))), 0.5f);
        }
        // Each wall: a normal, then two triangles over one outline edge p -> q, its normal
        // pointing to the right of the edge (out of the ink).
        const int n = int(g.vertices.size());
        // The wall list is the opener, kEnd and blocks of 8 words: marker, angle, p, q, q + n and
        // the three words of the second triangle.
        ASSERT_EQ((g.wallWords.size() - 2) % 8, 0u);
        for (std::size_t i = 1; i + 1 < g.wallWords.size(); i += 8) {
            ASSERT_EQ(g.wallWords[i], t3d::kNormal);
            // Angles are 16-bit fractions of a full turn, so 0x4000 is pi/2.
            const double theta = g.wallWords[i + 1] * 2 * M_PI / 65536;
            const int p = g.wallWords[i + 2], q = g.wallWords[i + 3];
            ASSERT_LT(p, n);
            ASSERT_LT(q, n);
            // q + n refers to the second block of n wall indices, which is why wall indices may
            // reach 2n - 1.
            EXPECT_EQ(g.wallWords[i + 4], q + n);
            const double dx = g.x(q) - g.x(p), dy = g.y(q) - g.y(p);
            // For the normal (cos, sin), cos*dy - sin*dx equals the edge length only when the
            // normal is the edge direction turned 90 degrees clockwise.
            EXPECT_NEAR(std::cos(theta) * dy - std::sin(theta) * dx, std::hypot(dx, dy), 1e-9);
        }
    }
}
