/*
 * Reads and writes the charset file as plain glyph records, apart from GL. readT3DFontData drives
 * a little-endian Reader through the magic, the space advance and the 94 glyph records, checks
 * each face and wall list with readList, and throws T3DLoadException on the first fault.
 * writeT3DFontData emits the same fields in the same order. T3DPackedReal converts between the
 * five-byte real and floating point.
 */
#include "graphics/T3DFontFile.h"

#include <cmath>
#include <cstdio>

namespace {

const std::uint8_t kMagic[8] = {0x56, 0x54, 0x52, 0x00, 0x46, 0x4E, 0x54, 0x00};

[[noreturn]] void fail()
{
    throw T3DLoadException();
}

// The detailed form, for faults a reader could otherwise step past.
[[noreturn]] void failAt(int glyph, const char* what)
{
    char text[256];
    // The glyph index is shown as its character, so glyph 0 is shown as '!'.
    std::snprintf(text, sizeof text, "Invalid font file: glyph '%c' %s", char(t3d::kFirstChar + glyph), what);
    throw T3DLoadException(text);
}

class Reader
{
public:
    explicit Reader(std::istream& in) : m_in(in) {}

    void bytes(std::uint8_t* out, std::size_t n)
    {
        if (!m_in.read(reinterpret_cast<char*>(out), std::streamsize(n)))
            fail();
    }
    std::uint16_t word()
    {
        std::uint8_t b[2];
        bytes(b, 2);
        // Low byte first: the bytes 0x34, 0x12 give 0x1234.
        return std::uint16_t(b[0] | (b[1] << 8));
    }
    T3DPackedReal real()
    {
        T3DPackedReal r;
        bytes(r.bytes.data(), 5);
        return r;
    }

private:
    std::istream& m_in;
};

bool opensPrimitive(std::uint16_t w)
{
    return w == t3d::kStrip || w == t3d::kTriangles;
}

// One face or wall list, the opening word and the end word included. Indices must be below
// indexLimit (n for faces, 2n for walls); walls may also set normals.
std::vector<std::uint16_t> readList(Reader& in, int glyph, bool walls, unsigned n)
{
    std::vector<std::uint16_t> words;
    std::uint16_t w = in.word();
    if (!opensPrimitive(w))
        fail();
    words.push_back(w);
    // Wall lists may use the back copy, so their limit is 2n. It is computed as unsigned, so it
    // cannot wrap for n up to 65535. Primitive words pass the check, and in a wall list the word
    // after kNormal is taken as an angle of any value.
    const unsigned indexLimit = walls ? 2 * n : n;
    for (int count = 0;; ++count) {
        w = in.word();
        if (w == t3d::kEnd) {
            words.push_back(w);
            return words;
        }
        // Up to kMaxListWords words may come before the end word, and the next word that is not
        // the end word fails. The angle after kNormal is not counted.
        if (count == t3d::kMaxListWords)
            fail();
        words.push_back(w);
        if (walls && w == t3d::kNormal) {
            words.push_back(in.word());
        } else if (!opensPrimitive(w) && w >= indexLimit) {
            char what[128];
            std::snprintf(what, sizeof what, "%s index %u is not below %u", walls ? "wall" : "face", unsigned(w),
                          indexLimit);
            failAt(glyph, what);
        }
    }
}

void putWord(std::string& out, std::uint16_t w)
{
    out.push_back(char(w & 0xFF));
    out.push_back(char(w >> 8));
}

void putReal(std::string& out, const T3DPackedReal& r)
{
    out.append(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
}

} // namespace

float T3DPackedReal::value() const
{
    // For example, e = 1 and m = 0x40000000 give 1.5 x 2^1 = 3.0. When bit 31 is set, m is
    // inverted first and the result is negated.
    const int e = std::int8_t(bytes[0]);
    std::uint32_t m = std::uint32_t(bytes[1]) | (std::uint32_t(bytes[2]) << 8) | (std::uint32_t(bytes[3]) << 16) |
                      (std::uint32_t(bytes[4]) << 24);
    const bool negative = (m & 0x80000000u) != 0;
    if (negative)
        m = ~m;
    // In float from here: a huge exponent overflows to infinity instead of a bad conversion.
    const float mantissa = float(1.0 + double(m) / 2147483648.0);
    const float v = std::ldexp(mantissa, e);
    return negative ? -v : v;
}

T3DPackedReal T3DPackedReal::fromValue(double v)
{
    T3DPackedReal r;
    if (v == 0.0 || !std::isfinite(v))
        return r;
    int k = 0;
    const double f = std::frexp(std::fabs(v), &k); // |v| = f 2^k, f in [0.5, 1)
    int e = k - 1;
    // For example, v = 3 gives f = 0.75 and k = 2, so e = 1 and m = 0x40000000, which value()
    // reads back as 3.0. When rounding reaches 2^31 the mantissa wraps to 0 and e rises by one,
    // giving the next power of two.
    double scaled = std::round((2.0 * f - 1.0) * 2147483648.0);
    std::uint32_t m;
    if (scaled >= 2147483648.0) {
        m = 0;
        ++e;
    } else {
        m = std::uint32_t(scaled);
    }
    // Out-of-range exponents clamp to the largest magnitude or to 2^-128. A positive mantissa
    // stays at or below 0x7FFFFFFF in every branch, so inverting it for a negative value always
    // sets bit 31.
    if (e > 127) {
        e = 127;
        m = 0x7FFFFFFFu;
    } else if (e < -128) {
        e = -128;
        m = 0;
    }
    if (v < 0)
        m = ~m;
    r.bytes[0] = std::uint8_t(std::int8_t(e));
    for (int i = 0; i < 4; ++i)
        r.bytes[1 + i] = std::uint8_t(m >> (8 * i));
    return r;
}

T3DFontData readT3DFontData(std::istream& in)
{
    Reader reader(in);
    std::uint8_t magic[8];
    reader.bytes(magic, 8);
    for (int i = 0; i < 8; ++i)
        if (magic[i] != kMagic[i])
            fail();

    T3DFontData font;
    font.spaceAdvance = reader.real();
    for (int k = 0; k < t3d::kGlyphCount; ++k) {
        T3DGlyphData& g = font.glyphs[k];
        g.scale = reader.real();
        g.advance = reader.word();
        g.unit = reader.word();
        // unit is the divisor in advanceWidth, x and y, so 0 is rejected.
        if (g.unit == 0)
            failAt(k, "has the unit 0");
        // n is a 16-bit word, so a glyph holds at most 65535 vertices.
        const unsigned n = reader.word();
        g.vertices.resize(n);
        for (T3DGlyphVertex& v : g.vertices) {
            v.x = reader.word();
            v.y = reader.word();
        }
        g.faceWords = readList(reader, k, false, n);
        g.wallWords = readList(reader, k, true, n);
    }
    // Any bytes after the last glyph make the file invalid.
    if (in.peek() != std::char_traits<char>::eof())
        fail();
    return font;
}

std::string writeT3DFontData(const T3DFontData& font)
{
    std::string out(reinterpret_cast<const char*>(kMagic), sizeof kMagic);
    putReal(out, font.spaceAdvance);
    for (const T3DGlyphData& g : font.glyphs) {
        putReal(out, g.scale);
        putWord(out, g.advance);
        putWord(out, g.unit);
        // The count is written as 16 bits, matching what the reader accepts. The lists below are
        // written as stored, with their opening and end words.
        putWord(out, std::uint16_t(g.vertices.size()));
        for (const T3DGlyphVertex& v : g.vertices) {
            putWord(out, v.x);
            putWord(out, v.y);
        }
        for (std::uint16_t w : g.faceWords)
            putWord(out, w);
        for (std::uint16_t w : g.wallWords)
            putWord(out, w);
    }
    return out;
}
