#pragma once
// The polygon colour scheme (".PolyColors"): the 11 colours of the relationship palette, one
// line "r g b a" per colour number on the 0..255 scale. readColorFile, the reader, lives with
// the palette code in elements/ and is available through this header.

#include "elements/ColorFile.h"
#include "elements/ValueTypes.h"

#include <string>
#include <vector>

// Writes the first 11 colours, each component cut toward zero and held to 0..255. Says
// "colour scheme saved: <path>" only when the file was written; false, with an error line, when the
// list holds fewer than 11 colours or the file could not be written (an existing file is
// then left as it was).
bool writeColorScheme(const std::string& path, const std::vector<ColorRGBA>& colors);
