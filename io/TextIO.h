#pragma once
// Plain-text plumbing shared by the file readers and writers: the line reader, the regular-file
// opener and the writer through a temporary file (elements/TextFile.h), delimiter splitting
// and the number fields of the formats.

#include "elements/TextFile.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Splits at every delimiter: two in a row give an empty field, a delimiter at the very end
// gives no empty last field. The views point into line; out is reused to spare allocations.
void splitFields(std::string_view line, char delimiter, std::vector<std::string_view>& out);

// An integer as strtol reads it: leading white space, a sign, digits, anything after them
// ignored. Nothing when there is no digit or the value does not fit in 32 bits.
std::optional<int> parseIntField(std::string_view field);
// A real number read the same way; nothing when none can be read or it is not finite.
std::optional<double> parseRealField(std::string_view field);

// Appends numbers as printf would in the C locale ("%d", "%.<precision>f").
void appendInt(std::string& out, long long value);
void appendFixed(std::string& out, double value, int precision);
