/*
 * Checks `splitFields` and `parseIntField` against plain references. Splitting is compared with a
 * fixed table, then with 4000 random lines run through `plainSplit`, a splitter that looks for one
 * delimiter at a time. Integers are compared with a table whose values follow `strtol`: leading
 * blanks and a sign are accepted, anything after the digits is ignored, and a value outside `int`
 * gives no result.
 */
#include "io/TextIO.h"

#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// Splitting as the formats define it, one delimiter at a time.
std::vector<std::string> plainSplit(const std::string& line, char delimiter)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t at = line.find(delimiter, start);
        if (at == std::string::npos) {
            // "," finds its delimiter at 0, adds "", and then has start 1, equal to the size, so
            // no trailing empty field is added. An empty line still gives one empty field, because
            // start is 0.
            if (start < line.size() || start == 0)
                fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, at - start));
        start = at + 1;
    }
}

// The views point into `line`, so they are copied into strings before the function returns.
std::vector<std::string> split(const std::string& line, char delimiter)
{
    std::vector<std::string_view> views;
    splitFields(line, delimiter, views);
    return {views.begin(), views.end()};
}

} // namespace

TEST(TextFields, SplitsAtEveryDelimiter)
{
    const struct
    {
        std::string line;
        char delimiter;
        std::vector<std::string> fields;
    } cases[] = {
        {"", ',', {""}},
        {",", ',', {""}},
        {"a,,b,", ',', {"a", "", "b"}},
        {",a", ',', {"", "a"}},
        {"12,-3.5000000000000000,-4", ',', {"12", "-3.5000000000000000", "-4"}},
        {"0 P0 1 4 0.5", ' ', {"0", "P0", "1", "4", "0.5"}},
        {"a\tb c", ' ', {"a\tb", "c"}},
        {"1234567,9", ',', {"1234567", "9"}},
        {"12345678,", ',', {"12345678"}},
        {",,,,,,,,,", ',', {"", "", "", "", "", "", "", "", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(split(c.line, c.delimiter), c.fields) << c.line;

    // Lines of every length across the eight-byte steps, with the bytes a carry between
    // neighbouring bytes would mistake for the delimiter (the delimiter's neighbours, bytes
    // with the top bit set, zero).
    std::mt19937 random(5);
    // Ten bytes come from the literal and a zero byte is appended, making eleven.
    const std::string alphabet = std::string(",-+ a\x80\xac\xad\xff\x01", 10) + std::string(1, '\0');
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    for (int n = 0; n < 4000; ++n) {
        // A fixed seed makes the lines repeatable, and `n` is printed on failure. n % 41 gives
        // lengths 0 to 40, past five eight-byte steps.
        std::string line(static_cast<size_t>(n % 41), ' ');
        for (char& c : line)
            c = alphabet[pick(random)];
        // The zero byte is tried as a delimiter as well as comma and space.
        for (char delimiter : {',', ' ', '\0'})
            ASSERT_EQ(split(line, delimiter), plainSplit(line, delimiter)) << n;
    }
}

TEST(TextFields, ReadsIntegersAsStrtolDoes)
{
    const struct
    {
        const char* field;
        std::optional<int> value;
    } cases[] = {
        {"0", 0},
        {"7", 7},
        {"123456789", 123456789},
        {"1234567890", 1234567890},
        {"000000000000000000012", 12},
        {"12abc", 12},
        {"123456789x", 123456789},
        {"999999999", 999999999},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"9999999999", std::nullopt},
        {"4294967297", std::nullopt},
        {"-2147483648", -2147483647 - 1},
        {"-2147483649", std::nullopt},
        {" \t12", 12},
        {"+5", 5},
        {"-0", 0},
        {"-", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"1.5", 1},
    };
    // 2147483648 is one past the largest `int` and gives no value; the lowest is written as
    // -2147483647 - 1 because 2147483648 alone does not fit in an `int`.
    for (const auto& c : cases)
        EXPECT_EQ(parseIntField(c.field), c.value) << c.field;
}
