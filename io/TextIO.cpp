/*
 * Splits delimited lines into views into the line, parses integer and real fields, and appends
 * numbers with std::to_chars, which ignores the locale. The splitter tests eight bytes at once on
 * little-endian targets and finishes byte by byte; the integer parser takes an overflow-free path
 * for short plain digit runs before the general strtol-like one.
 */
#include "io/TextIO.h"

#include "elements/NumberParse.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Fields

void splitFields(std::string_view line, char delimiter, std::vector<std::string_view>& out)
{
    out.clear();
    const char* data = line.data();
    const size_t size = line.size();
    size_t start = 0;
    size_t i = 0;
    auto cut = [&](size_t at) {
        out.emplace_back(data + start, at - start);
        start = at + 1;
    };
    if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
        // Eight bytes at a time: the delimiter's bytes become zero, and zero bytes are found
        // exactly, with no carry from one byte into the next; the lowest is the first.
        constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
        const std::uint64_t pattern = 0x0101010101010101ULL * static_cast<unsigned char>(delimiter);
        for (; i + 8 <= size; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, data + i, 8);
            const std::uint64_t x = word ^ pattern;
            // Per byte of x, 0x00 becomes 0x7F through the sum and the ORs and complements to
            // 0x80, while any other byte gets its high bit from the sum or from x and complements
            // to 0; so only delimiter bytes keep a bit, and ctz/8 is their offset.
            for (std::uint64_t zero = ~(((x & kLow7) + kLow7) | x | kLow7); zero != 0; zero &= zero - 1)
                cut(i + static_cast<size_t>(__builtin_ctzll(zero) >> 3));
        }
    }
    for (; i < size; ++i)
        if (data[i] == delimiter)
            cut(i);
    // Text after the last delimiter is a field, and a line without any delimiter (even an empty
    // one) is one field, while a trailing delimiter adds none: "a,b," gives "a" and "b".
    if (start < size || start == 0)
        out.emplace_back(data + start, size - start);
}

std::optional<int> parseIntField(std::string_view field)
{
    // Most fields begin with a digit and hold few enough of them that none can overflow.
    if (!field.empty() && field[0] >= '0' && field[0] <= '9') {
        // Nine digits reach at most 999999999, below INT32_MAX, so the int cannot overflow here.
        const size_t few = std::min<size_t>(field.size(), 9);
        int value = 0;
        size_t i = 0;
        for (; i < few && field[i] >= '0' && field[i] <= '9'; ++i)
            value = value * 10 + (field[i] - '0');
        // Done when a non-digit stopped the run within nine characters, the field ended, or the
        // tenth character is not a digit; longer digit runs take the checked path.
        if (i < few || i == field.size() || field[i] < '0' || field[i] > '9')
            return value;
    }
    size_t i = 0;
    while (i < field.size() && isBlank(field[i]))
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-'))
        negative = field[i++] == '-';
    const size_t digitsStart = i;
    std::int64_t value = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
        value = value * 10 + (field[i] - '0');
        // Past 2^32 the value fits no int of either sign, and stopping there keeps the next
        // multiply far from int64 overflow.
        if (value > (std::int64_t{1} << 32))
            return std::nullopt;
    }
    if (i == digitsStart)
        return std::nullopt;
    if (negative)
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

std::optional<double> parseRealField(std::string_view field)
{
    std::optional<double> v = parseDoublePrefix(field);
    if (!v || !std::isfinite(*v))
        return std::nullopt;
    return v;
}

// ---------------------------------------------------------------------------------------------
// Writing

void appendInt(std::string& out, long long value)
{
    // Twenty-four characters hold any long long with its sign, so to_chars cannot run out of room.
    char digits[24];
    auto [ptr, ec] = std::to_chars(digits, digits + sizeof digits, value);
    (void)ec;
    out.append(digits, ptr);
}

void appendFixed(std::string& out, double value, int precision)
{
    // Room for the largest double in fixed notation with its decimals.
    char digits[400];
    auto [ptr, ec] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, precision);
    // A precision needing more than the buffer makes to_chars fail, and then nothing is appended.
    if (ec == std::errc())
        out.append(digits, ptr);
}
