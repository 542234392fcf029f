#pragma once
// Plain rules of the data file commands, kept apart from the window so they test alone.

#include <string>
#include <vector>

class Entity;

// Which file name a save dialog may propose for a data set.
enum class SaveNameCase
{
    OpenedData,   // the set read from the current file
    DualOfOpened, // the dual of that set
    Other,        // anything else (cleared, generated, never opened): no old name
};

// folder + "/" + name + ".er" (or "_dual.er"); the folder alone when no name fits.
std::string proposedSaveName(const std::string& folder, const std::string& name, SaveNameCase which);

// Every entry names a coordinate of one of count entities.
bool fixedVariablesFit(const std::vector<int>& fixedVariables, int count);

// Some entity leaves the plane z = 0 (a two-dimensional file would lose it).
bool hasNonZeroZ(const std::vector<Entity*>& entities);
