#pragma once
// The data file (".er"): header lines, '#' information lines, a counts line, one line per
// entity and one per relationship. Files are read in any of their variants (two or three
// dimensions, blank or comma delimited, with or without relationship colours) and always
// written two-dimensional, comma delimited, with colours. Numbers are in the C locale.
//
// A file is parsed completely before any data set is built or changed, so a file that fails
// leaves nothing half done. Writers go through a temporary file beside the target, which
// replaces the target only when everything was written.
//
// What a written file does not give back: z (written as 0), alpha (read as 0.5), colour
// components finer than 1/255 (cut toward zero), monogon rotations finer than 6 decimals,
// coordinates finer than 16 decimals, and relationships without members (left out when read).
// Labels the format cannot hold are written with the offending characters replaced.

#include <string>
#include <vector>

class ERData;
class Entity;
class Relationship;

// A new data set owned by the caller, or null after an error line. The caller refreshes
// the relationships' geometry. A file that holds fewer entity or relationship lines than its
// counts say (cut short, or lines displaced by comments) reads with a warning.
ERData* readERDataFile(const std::string& path);

// Entity positions and monogon rotations from a file with as many entities as data; the
// whole file is checked first, so false means nothing was changed. A file without counts, a
// line naming an element that does not exist or one named before, and a file that ends in
// its entity block are refused. Refreshes the geometry.
bool loadERDataLocations(const std::string& path, ERData* data);

bool saveERDataFile(const std::string& path, ERData* data);

// Members are numbered by their position in the given entity list (a subset is written with
// its own numbering); a relationship with a member outside it is left out with an error
// line. False, with the one error line "fail to write the data to <path>: <reason>", when the
// file could not be written; an existing file is then left as it was.
bool writeERDataFile2D(const std::string& path, const std::vector<Entity*>& entities,
                       const std::vector<Relationship*>& relationships, const std::string& info);

// The whole field is one single-precision number (no blanks around it, nothing after it).
bool isFloatNumber(const std::string& field);
// Not empty and decimal digits only (no sign).
bool isIntegerNumber(const std::string& field);
