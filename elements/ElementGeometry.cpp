/*
 * Adapts the point geometry of Geometry.h to entities and relationships: positions are read
 * through getLoc, and the overlap test reads the relationships' box fields directly.
 */
#include "elements/ElementGeometry.h"

#include "elements/Entity.h"
#include "elements/Geometry.h"
#include "elements/Relationship.h"

#include <algorithm>
#include <cmath>

bool convexHullOfElements(std::vector<Entity*> entities, std::vector<Point3>& hull)
{
    if (entities.size() < 3)
        return false;
    std::vector<Point3> points;
    points.reserve(entities.size());
    for (const Entity* e : entities)
        points.push_back(e->getLoc());
    hull = convexHull(points);
    return true;
}

float distancePointToPolygon(const Point3& p, std::vector<Entity*> entities)
{
    if (entities.empty())
        return 0.0f;
    auto distanceTo = [&p](const Point3& q) {
        double dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
        return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
    };
    const size_t n = entities.size();
    // Seeding with the first vertex keeps best finite; each side then adds its start vertex and
    // the segment to the next entity, and the modulo closes the polygon.
    float best = distanceTo(entities[0]->getLoc());
    for (size_t i = 0; i < n; ++i) {
        Point3 a = entities[i]->getLoc();
        Point3 b = entities[(i + 1) % n]->getLoc();
        best = std::min(best, distanceTo(a));
        best = std::min(best, distancePointToSegment(a, b, p));
    }
    return best;
}

bool boxesOverlap(const Relationship* r1, const Relationship* r2)
{
    // Two boxes count as separated only when one lies wholly past the other on x or on y.
    return !(r1->minX > r2->maxX || r2->minX > r1->maxX || r1->minY > r2->maxY || r2->minY > r1->maxY);
}
