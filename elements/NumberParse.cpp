/*
 * Reads a number at the start of text with std::from_chars, which ignores the locale, after
 * skipping white space and taking at most one sign itself. Example: "  -1.5e3abc" skips two
 * blanks, takes '-', reads 1.5e3 and stops at 'a', giving -1500 with consumed set to 8.
 */
#include "elements/NumberParse.h"

#include <cfloat>
#include <charconv>
#include <cmath>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

template <typename T>
std::optional<T> parsePrefix(std::string_view text, std::size_t* consumed)
{
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // from_chars takes no sign of its own, and no second one.
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        return std::nullopt;
    T value{};
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    // The general format takes fixed and scientific forms without hex; from_chars also reads "inf"
    // and "nan" here.
    auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    // A number beyond the type's range is refused rather than turned into infinity or zero.
    if (ec != std::errc() || ptr == first)
        return std::nullopt;
    if (consumed)
        *consumed = static_cast<std::size_t>(ptr - text.data());
    // Negating after the read keeps the sign of zero: "-0" gives -0.0.
    return negative ? -value : value;
}

} // namespace

std::optional<double> parseDoublePrefix(std::string_view text, std::size_t* consumed)
{
    return parsePrefix<double>(text, consumed);
}

std::optional<float> parseFloatPrefix(std::string_view text, std::size_t* consumed)
{
    return parsePrefix<float>(text, consumed);
}

bool fileHoldsNumber(double v)
{
    // A value a double can hold but a float cannot, such as 1e39, fails here.
    return std::isfinite(v) && std::fabs(v) <= FLT_MAX;
}
