#include "ui/LayoutCommands.h"

#include "elements/Random.h"
#include "erdata/ERData.h"

#include <cmath>

std::optional<std::pair<Entity*, Entity*>> fixedPair(const ERData& data)
{
    const std::vector<int>& f = data.fixedVariables;
    if (f.size() != 4)
        return std::nullopt;
    const int a = f[0] / 2;
    const int b = f[2] / 2;
    const int n = data.entityCount();
    if (f[0] < 0 || f[2] < 0 || a >= n || b >= n)
        return std::nullopt;
    return std::make_pair(data.entityList[a], data.entityList[b]);
}

double distance3(const Point3& a, const Point3& b)
{
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

MirrorLine mirrorLine(Mirror mirror, const ERData& d)
{
    // Every line passes through the box centre, which the mirror keeps in place, so the same
    // mirror applied again finds the same line and restores the layout. (A line along a
    // diagonal of a box that is not square moves the box, and the second mirror misses.)
    const double cx = d.centerX;
    const double cy = d.centerY;
    switch (mirror) {
    case Mirror::Horizontal:
        return {Point3{cx, -1.0, 0.0}, Point3{cx, 1.0, 0.0}};
    case Mirror::Vertical:
        return {Point3{-1.0, cy, 0.0}, Point3{1.0, cy, 0.0}};
    case Mirror::MajorDiagonal:
        return {Point3{cx - 1.0, cy + 1.0, 0.0}, Point3{cx + 1.0, cy - 1.0, 0.0}};
    case Mirror::MinorDiagonal:
        break;
    }
    return {Point3{cx - 1.0, cy - 1.0, 0.0}, Point3{cx + 1.0, cy + 1.0, 0.0}};
}

int treeChildCount(int draw)
{
    return int(std::floor(double(draw) / KOVA_RAND_MAX * 10.0 + 1.0));
}
