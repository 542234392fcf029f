/*
 * Maps element state to colours, sizes and heights, and works out cylinder turns and how finely
 * round shapes are cut, all as pure functions. OnceReporter alone keeps state: beginFrame starts
 * each frame, and note then compares a key with the keys noted in the previous frame for the same
 * owner.
 */
#include "vis/SceneRules.h"

#include <algorithm>
#include <cmath>
#include <limits>

ColorRGBA selectedTint(const ColorRGBA& c, double alpha)
{
    // Example: c = (0.5, 0.5, 0.5) gives (0.85, 0.15, 0.15); the min only takes effect when r
    // exceeds 1.
    return ColorRGBA{std::min(1.0, 0.3 * c.r + 0.7), 0.3 * c.g, 0.3 * c.b, alpha};
}

ColorRGBA polygonFillColor(const ColorRGBA& c, bool selected, bool redSelected, bool fillOnly)
{
    if (selected && redSelected && !fillOnly)
        return selectedTint(c, 0.6);
    return c;
}

ColorRGBA polygonOutlineColor(const ColorRGBA& c, bool selected, bool redBoundary)
{
    if (selected && redBoundary)
        return ColorRGBA{1.0, 0.0, 0.0, 1.0};
    return ColorRGBA{0.8 * c.r, 0.8 * c.g, 0.8 * c.b, 1.0};
}

int polygonOutlineWidth(double width, bool selected)
{
    const int w = static_cast<int>(width);
    // Example: width 2.9 gives 2, and 3 when selected.
    return selected ? static_cast<int>(w * 1.5) : w;
}

double outlineHeight(int index, double width, double vertexSize, bool keepApart)
{
    return keepApart ? index * width * 0.05 * vertexSize : 0.0;
}

EntityLook entityLook(const ColorRGBA& c, double size, bool selected, bool subSelected)
{
    if (selected)
        return EntityLook{selectedTint(c, c.a), size * 1.5};
    if (subSelected)
        return EntityLook{ColorRGBA{0.0, 1.0, 0.0, 1.0}, size};
    return EntityLook{c, size};
}

CylinderTurn cylinderTurn(const Point3& a, const Point3& b)
{
    CylinderTurn t;
    const double vx = b.x - a.x, vy = b.y - a.y;
    double vz = b.z - a.z;
    t.length = std::sqrt(vx * vx + vy * vy + vz * vz);
    // The negated test also rejects a NaN length; valid stays false and only the length is
    // returned.
    if (!(t.length > 0.0) || !std::isfinite(t.length))
        return t;
    if (vz == 0.0)
        vz = 0.0001;
    // Very short segments make |vz| / length exceed 1 once vz is replaced.
    const double c = std::max(-1.0, std::min(1.0, vz / t.length));
    t.angle = 57.2957795 * std::acos(c);
    if (vz < 0.0)
        t.angle = -t.angle;
    // This is z cross v scaled by vz: when vz is negative both the axis and the angle flip, and a
    // turn of -angle about -axis is the same turn.
    t.axis[0] = -vy * vz;
    t.axis[1] = vx * vz;
    t.axis[2] = 0.0;
    if (vx == 0.0 && vy == 0.0) {
        // Along z the axis above vanishes; pointing down is a half turn about x.
        t.axis[0] = 1.0;
        t.angle = vz < 0.0 ? 180.0 : 0.0;
    }
    t.valid = true;
    return t;
}

double composedColorValue(int value, int smallest, int largest)
{
    const int range = largest - smallest;
    // value / 0: no gradient stop exceeds it, so every element takes the last stop.
    return range == 0 ? std::numeric_limits<double>::infinity() : static_cast<double>(value) / range;
}

int roundSegments(double pixelRadius, int minimum, int maximum)
{
    if (!(pixelRadius > 0.5))
        return minimum;
    // This is half the angle of a chord whose sagitta is half a pixel. Example r = 2: acos(0.75) ≈
    // 0.723, and pi / 0.723 ≈ 4.35, so 5 sides.
    const double step = std::acos(1.0 - 0.5 / pixelRadius);
    const double n = std::ceil(M_PI / step);
    if (!(n < maximum))
        return maximum;
    return std::max(minimum, static_cast<int>(n));
}

void OnceReporter::beginFrame(const void* newOwner)
{
    // Only a repeated frame of the same owner keeps the last frame's keys.
    if (!started || newOwner != owner)
        previous.clear();
    else
        previous.swap(current);
    current.clear();
    owner = newOwner;
    started = true;
}

bool OnceReporter::note(int key)
{
    // A second note of a key in one frame is false; the first is true only if the previous frame
    // lacked that key.
    if (std::find(current.begin(), current.end(), key) != current.end())
        return false;
    current.push_back(key);
    return std::find(previous.begin(), previous.end(), key) == previous.end();
}
