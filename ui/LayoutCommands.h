#pragma once
// Plain parts of the layout and transform commands.

#include "elements/ValueTypes.h"

#include <optional>
#include <utility>

class Entity;
class ERData;

// The two entities named by a fixed list of exactly four entries (entries 0 and 2), when
// both exist.
std::optional<std::pair<Entity*, Entity*>> fixedPair(const ERData& data);

double distance3(const Point3& a, const Point3& b);

enum class Mirror
{
    Horizontal,    // x mirrored about the layout box's centre
    Vertical,      // y mirrored about the layout box's centre
    MajorDiagonal, // across the line of slope -1 through the box centre
    MinorDiagonal, // across the line of slope 1 through the box centre
};

struct MirrorLine
{
    Point3 p1;
    Point3 p2;
};

// The mirror's line in the plane z = 0, from the data set's last computed entity box.
MirrorLine mirrorLine(Mirror mirror, const ERData& data);

// Children of one node of the generated test tree for a draw of the 15-bit generator: 1 to 10,
// 11 only for the largest draw.
int treeChildCount(int draw);
