#include "vis/Picking.h"

#include "elements/Entity.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"

#include <algorithm>
#include <cmath>

int nearestHit(int count, const unsigned* buffer, int size)
{
    if (count <= 0 || !buffer)
        return -1;
    int best = -1;
    unsigned bestDepth = 0;
    int at = 0;
    for (int record = 0; record < count; ++record) {
        if (at + 3 > size)
            break;
        const unsigned names = buffer[at];
        const unsigned minDepth = buffer[at + 1];
        if (names > unsigned(size - at - 3))
            break;
        if (names > 0 && (best < 0 || minDepth <= bestDepth)) {
            bestDepth = minDepth;
            best = int(buffer[at + 2 + int(names)]);
        }
        at += 3 + int(names);
    }
    return best;
}

namespace {

// Window coordinates of world points under one matrix product.
struct WindowMapper
{
    WindowMapper(const ViewParameters& view)
        : w(std::max(view.viewportWidth, 1)), h(std::max(view.viewportHeight, 1)),
          m(multiply(projectionMatrix(view, w, h), modelViewMatrix(view))),
          pixelsPerUnit(h / (2.0 * std::max<double>(view.zoom, kMinZoom)))
    {
    }
    Point2 operator()(double x, double y, double z) const
    {
        double c[4];
        for (int r = 0; r < 4; ++r)
            c[r] = m[size_t(r)] * x + m[size_t(4 + r)] * y + m[size_t(8 + r)] * z + m[size_t(12 + r)];
        if (c[3] != 0.0 && c[3] != 1.0) {
            c[0] /= c[3];
            c[1] /= c[3];
        }
        return Point2{(c[0] + 1.0) / 2.0 * w, (c[1] + 1.0) / 2.0 * h};
    }
    int w, h;
    ViewMatrix m;
    double pixelsPerUnit;
};

bool circleMeets(const PickRegion& r, const Point2& c, double radius)
{
    return c.x + radius >= r.left && c.x - radius <= r.right && c.y + radius >= r.bottom && c.y - radius <= r.top;
}

struct Box
{
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    void add(double x, double y)
    {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
};

} // namespace

PickRegion pickRegionAt(const ViewParameters& view, double x, double y)
{
    const double half = kPickRegionSize / 2.0;
    const double wy = std::max(view.viewportHeight, 1) - y;
    return PickRegion{x - half, wy - half, x + half, wy + half};
}

std::vector<int> entitiesMeetingRegion(const ViewParameters& view, const ERData& data, const PickRegion& region,
                                       double nodeBoundaryWidth)
{
    const WindowMapper map(view);
    // Outline widths and the pass's point size are in pixels.
    const double margin = 8.0 + std::abs(nodeBoundaryWidth);
    std::vector<int> out;
    for (int i = 0; i < int(data.entityList.size()); ++i) {
        const Entity* e = data.entityList[size_t(i)];
        if (!e->isVisible())
            continue;
        // Body, boundary circle and the cross of a fixed vertex (1.5 x the drawn radius).
        const double radius = std::abs(e->size) * (e->isSelected() ? 1.5 : 1.0) * 1.5;
        if (!std::isfinite(e->x) || !std::isfinite(e->y) || !std::isfinite(e->z) || !std::isfinite(radius) ||
            circleMeets(region, map(e->x, e->y, e->z), radius * map.pixelsPerUnit + margin))
            out.push_back(i);
    }
    return out;
}

std::vector<int> relationshipsMeetingRegion(const ViewParameters& view, const ERData& data,
                                            const PickRegion& region, double polygonBoundaryWidth,
                                            bool hideMonogons)
{
    const WindowMapper map(view);
    const double width = std::abs(polygonBoundaryWidth);
    const double margin = 8.0 + 1.5 * width;
    // Outline tubes, observer and centre dots, in world units.
    const double worldMargin = width * 0.05 * g_vertexSize + width * 0.0025 + std::abs(g_vertexSize);
    const int count = int(data.relationshipList.size());
    std::vector<int> out;
    for (int i = 0; i < count; ++i) {
        const Relationship* r = data.relationshipList[size_t(i)];
        if (!r->isVisible())
            continue;
        const int card = r->getCardinality();
        if (card == 1 && hideMonogons)
            continue;
        Box box;
        for (const Entity* e : r->entities)
            box.add(e->x, e->y);
        for (const Scaffold& s : r->scaffolds) {
            box.add(s.controlPoint.x, s.controlPoint.y);
            for (const Point3& p : s.points)
                box.add(p.x, p.y);
        }
        box.add(r->center.x, r->center.y);
        box.add(r->observer.x, r->observer.y);
        double grow = worldMargin;
        if (card == 1)
            grow += std::max(g_monogonLength, r->monogonLength) + std::max(g_monogonSize, r->monogonRadius);
        // Outlines may stand as high as the last index allows; entities keep their own z.
        double zLow = 0.0, zHigh = count * width * 0.05 * g_vertexSize;
        for (const Entity* e : r->entities) {
            zLow = std::min(zLow, e->z);
            zHigh = std::max(zHigh, e->z);
        }
        bool meets = !(std::isfinite(box.x0) && std::isfinite(box.x1) && std::isfinite(box.y0) &&
                       std::isfinite(box.y1) && std::isfinite(grow));
        if (!meets) {
            Box screen;
            for (double x : {box.x0 - grow, box.x1 + grow})
                for (double y : {box.y0 - grow, box.y1 + grow})
                    for (double z : {zLow, zHigh}) {
                        const Point2 p = map(x, y, z);
                        screen.add(p.x, p.y);
                    }
            meets = screen.x1 + margin >= region.left && screen.x0 - margin <= region.right &&
                    screen.y1 + margin >= region.bottom && screen.y0 - margin <= region.top;
        }
        if (meets)
            out.push_back(i);
    }
    return out;
}

Point2 dragDelta(const ViewParameters& view, double dx, double dy)
{
    const int w = std::max(view.viewportWidth, 1);
    const int h = std::max(view.viewportHeight, 1);
    Point3 p0, p1;
    if (!unprojectWindow(view, w, h, 100.0, h - 100.0, 0.0, p0) ||
        !unprojectWindow(view, w, h, 100.0 + dx, h - (100.0 + dy), 0.0, p1))
        return Point2{0.0, 0.0};
    return Point2{p1.x - p0.x, p1.y - p0.y};
}
