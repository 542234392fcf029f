#pragma once
// Locale-independent number reading for the file formats: numbers in files are always in the
// C locale, whatever the user's locale is. Like strtod in the C locale: leading white space
// is skipped, a sign is allowed, trailing characters are ignored. A number beyond the
// type's range cannot be read.

#include <optional>
#include <string_view>

// The number at the start of text; nullopt when none can be read. `consumed`, when given,
// receives the number of characters used (white space included).
std::optional<double> parseDoublePrefix(std::string_view text, std::size_t* consumed = nullptr);
std::optional<float> parseFloatPrefix(std::string_view text, std::size_t* consumed = nullptr);

// Whether a data file holds the number as a coordinate or an angle: finite, and within single
// precision (|v| <= FLT_MAX), as the file's reader takes it.
bool fileHoldsNumber(double v);
