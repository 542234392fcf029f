#include "io/TextIO.h"

#include "elements/NumberParse.h"

#include <charconv>
#include <cmath>
#include <cstdint>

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
    // Fields are a few bytes long: one pass over the bytes beats a search per field.
    const char* data = line.data();
    const size_t size = line.size();
    size_t start = 0;
    for (size_t i = 0; i < size; ++i)
        if (data[i] == delimiter) {
            out.emplace_back(data + start, i - start);
            start = i + 1;
        }
    if (start < size || start == 0)
        out.emplace_back(data + start, size - start);
}

std::optional<int> parseIntField(std::string_view field)
{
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
    if (ec == std::errc())
        out.append(digits, ptr);
}
