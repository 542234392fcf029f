#pragma once
// Constant tables shared by every subsystem (palettes and mode names) and the few globals
// that exist before the program's entry runs.

#include "elements/ValueTypes.h"

#include <string>

// Palettes, 11 colours each on 0..255; colour number n (from 1) is element n - 1.
extern const ColorRGBA colorBrewerQ10_1[11];
extern const ColorRGBA colorBrewerQ10_2[11];
extern const ColorRGBA predefinedColors[11];
extern const ColorRGBA predefinedDarkColors[11];
extern const ColorRGBA colorBrewerSequentialMultihue[12][11];
extern const ColorRGBA colorBrewerSequentialSinglehue[6][11];
extern const ColorRGBA colorBrewerDiverging[9][11];

// Names indexed by the value of their enumeration.
extern const char* const psTypeNames[8];
extern const char* const sortAttributeNames[5];
extern const char* const expectedLengthModeNames[5];

extern const double identity2x2[2][2];

// The relationship palette: colour number n of a relationship of cardinality n. All zero
// until the control panel fills it.
extern ColorRGBA polygonPalette[11];
extern ColorRGBA secondaryPalette[11];
// Direction of every attribute order and attribute colour ramp.
extern bool sortAscending;
// Base name of the last opened data file, proposed by the save commands.
extern std::string currentFileName;
// Folder where every file dialog starts.
extern std::string lastOpenDir;
// Pivot of the convex hull's angular sort.
extern Point3 hullPivot;
