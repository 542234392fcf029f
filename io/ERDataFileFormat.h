#pragma once
// Pieces of the data file format shared by its reader and its writer.

#include <optional>
#include <string_view>

namespace erfile {

constexpr std::string_view kHeader3D = "Kova Relationship Data";
constexpr std::string_view kHeader2D = "Kova Relationship Data 2D";
// These two switch the format wherever they occur in a line.
constexpr std::string_view kCommaPhrase = "Comma Delimiter";
constexpr std::string_view kColorsPhrase = "Relationship Colors Saved";

// The field is one single-precision number and nothing else: its value, or nothing.
std::optional<double> realFieldValue(std::string_view field);
bool isRealField(std::string_view field);
bool isIntegerField(std::string_view field);

} // namespace erfile
