#pragma once
// Reader of the polygon colour scheme file (".PolyColors"): one colour per line, four
// numbers r g b a on 0..255 separated by single blanks. A byte-order mark at the start says
// the file's encoding (UTF-8, UTF-16 or UTF-32), as a Qt text stream reads it.

#include "elements/ValueTypes.h"

#include <string>
#include <vector>

// Colours in file order, at most 12 (a caller that needs 11 can tell a file with too many).
// Each number is cut toward zero and held to 0..255. A missing file prints "Color File does
// not exist." and gives none; so does a file with a line whose first four fields are not all
// finite numbers, and an empty file, each with an error line.
std::vector<ColorRGBA> readColorFile(const std::string& path);
