// The shape of a relationship: a monogon loop, a digon lens or a polygon with one scaffold per
// side.
//
// The loop, lens and bent sides are not built yet: for now every scaffold holds only the
// straight side between its two members, and a monogon or digon gets the observer its real
// shape would give it.

#include "elements/Entity.h"
#include "elements/Log.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "elements/Topology.h"

#include <algorithm>
#include <cmath>

namespace {

// The straight side from a to b.
void setStraightSide(Scaffold& s, const Point3& a, const Point3& b)
{
    s.controlPoint = Point3{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0, (a.z + b.z) / 2.0};
    s.points = {a, b};
}

double lensAngleRadians()
{
    return g_lensAngle * M_PI / 180.0;
}

} // namespace

void Relationship::updateGeometry()
{
    switch (getCardinality()) {
    case 1:
        monogonGeometry();
        break;
    case 2:
        center = computeCentroid(entities);
        digonGeometry();
        break;
    default:
        polygonGeometry();
        break;
    }
}

void Relationship::updateAdjacentGeometries()
{
    for (Relationship* r : adjacentRelationships)
        r->updateGeometry();
}

void Relationship::monogonGeometry()
{
    const Point3 p = entities[0]->getLoc();
    observer = Point3{p.x + monogonLength * std::cos(monogonRotation), p.y + monogonLength * std::sin(monogonRotation),
                      0.0};
    if (!scaffolds.empty())
        scaffolds[0].points = {p, p};
}

void Relationship::digonGeometry()
{
    const Point3 p0 = entities[0]->getLoc();
    const Point3 p1 = entities[1]->getLoc();
    if (!scaffolds.empty())
        setStraightSide(scaffolds[0], p1, p0);
    if (scaffolds.size() > 1)
        setStraightSide(scaffolds[1], p0, p1);
    observer = center;
}

void Relationship::polygonGeometry()
{
    const size_t n = std::min(entities.size(), scaffolds.size());
    for (size_t k = 0; k < n; ++k)
        setStraightSide(scaffolds[k], entities[k]->getLoc(), entities[(k + 1) % entities.size()]->getLoc());
}

double Relationship::computeMonogonInclination() const
{
    return 0.0;
}

void Relationship::refreshMonogonRotation()
{
    if (getCardinality() == 1)
        monogonRotation = static_cast<float>(computeMonogonInclination());
}

void Relationship::refreshNearbyMonogons()
{
    for (Relationship* m : adjacentMonogons()) {
        m->refreshMonogonRotation();
        m->updateGeometry();
    }
}

void Relationship::buildMonogonTube(double)
{
    tubeValid = true;
}

Pipe* Relationship::getMonogonPipe() const
{
    return getCardinality() == 1 ? monogonTube : nullptr;
}

double Relationship::getDigonLength() const
{
    if (getCardinality() != 2)
        return 0.0;
    const Point3 a = entities[0]->getLoc();
    const Point3 b = entities[1]->getLoc();
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

double Relationship::getDigonRadius() const
{
    if (getCardinality() != 2)
        return 0.0;
    return getDigonLength() / (2.0 * std::sin(lensAngleRadians() / 2.0));
}

double Relationship::getDigonWidth() const
{
    if (getCardinality() != 2)
        return 0.0;
    const double r = getDigonRadius();
    return 2.0 * (r - r * std::cos(lensAngleRadians() / 2.0));
}

float Relationship::getDigonBulge() const
{
    return static_cast<float>(getDigonWidth() / 2.0);
}

Scaffold& Relationship::getScaffold(int i)
{
    if (i < 0 || i >= static_cast<int>(scaffolds.size())) {
        printError("relationship does not have %dth Scaffold", i);
        static Scaffold none;
        none = Scaffold{};
        return none;
    }
    return scaffolds[i];
}

std::vector<Scaffold>& Relationship::getScaffolds()
{
    if (getCardinality() != 2 && scaffolds.size() != entities.size())
        printError("Relationship %d has wrong scaffolds", index);
    return scaffolds;
}
