#pragma once
// The 3D font's file format, apart from GL: reading a charset file into plain glyph records
// and writing them back. The font builds its display lists from what this reader accepted, so
// every index it hands on is in range.
//
// Layout (little-endian, no padding): the magic "VTR\0FNT\0", the space advance as a packed
// real, then one record per character '!'..'~': scale (packed real), advance a, unit A,
// vertex count n, n vertices (x, y), the face word list and the wall word list.

#include <array>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

// Thrown by value for every fault of a font file. The text is "Invalid font file", followed
// by what is wrong where the reader can say more.
class T3DLoadException
{
public:
    explicit T3DLoadException(std::string message = "Invalid font file") : m_message(std::move(message)) {}
    const std::string& message() const { return m_message; }

private:
    std::string m_message;
};

// Five bytes: a signed exponent e and a 32-bit mantissa word m, value 2^e (1 + m / 2^31)
// when bit 31 of m is clear and -2^e (1 + ~m / 2^31) when it is set.
struct T3DPackedReal
{
    std::array<std::uint8_t, 5> bytes{};

    float value() const;
    // The nearest packed real to a finite nonzero value (1.0 for zero or a non-finite value).
    static T3DPackedReal fromValue(double v);
};

struct T3DGlyphVertex
{
    std::uint16_t x = 0x8000;
    std::uint16_t y = 0x8000;
};

namespace t3d {
constexpr std::uint16_t kNormal = 0xFFFC; // wall list: the next word is an angle
constexpr std::uint16_t kStrip = 0xFFFD;  // end the primitive, open a triangle strip
constexpr std::uint16_t kTriangles = 0xFFFE;
constexpr std::uint16_t kEnd = 0xFFFF;
constexpr int kFirstChar = 33;
constexpr int kGlyphCount = 94;
// Words a list may hold between its opening word and its end word.
constexpr int kMaxListWords = 9999;
} // namespace t3d

struct T3DGlyphData
{
    T3DPackedReal scale;
    std::uint16_t advance = 0;
    std::uint16_t unit = 1;
    std::vector<T3DGlyphVertex> vertices;
    // Both lists as stored: the opening word first, the end word last.
    std::vector<std::uint16_t> faceWords;
    std::vector<std::uint16_t> wallWords;

    float advanceWidth() const { return float(advance) / float(unit); }
    float x(int i) const { return (float(vertices[i].x) - 32768.0f) / float(unit); }
    float y(int i) const { return (float(vertices[i].y) - 32768.0f) / float(unit); }
};

struct T3DFontData
{
    T3DPackedReal spaceAdvance;
    std::array<T3DGlyphData, t3d::kGlyphCount> glyphs;
};

// Reads a whole font file; throws T3DLoadException on any fault, the stream left wherever
// the fault was found.
T3DFontData readT3DFontData(std::istream& in);

// The file bytes of a font; reading them back gives the same records.
std::string writeT3DFontData(const T3DFontData& font);
