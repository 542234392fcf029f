// The shape of a relationship: a monogon loop, a digon lens or a polygon with one scaffold per
// side, and what the view asks about monogon tubes and digon lenses.
//
// A shape refresh writes only the scaffolds the relationship holds: a caller that changed the
// member list without resetScaffolds() gets no write past the list (getScaffolds() reports it).

#include "elements/Entity.h"
#include "elements/Geometry.h"
#include "elements/Log.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "elements/ThreadWorkspaces.h"
#include "elements/Topology.h"
#include "elements/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace {

constexpr double kDegree = M_PI / 180.0;
// Lens growth per position that the view uses to place and pick stacked digons.
constexpr double kBulgeStep = 0.08726646259971647; // 5 degrees
constexpr int kDigonArcPoints = 10;
constexpr int kTubeSegments = 48;
// A shared side bends at most this far relative to the observer's distance...
constexpr double kBendLimit = 0.8;
// ...clearing the outermost digon by this factor of its bulge.
constexpr double kDigonClearance = 1.2;
// A side drawn beside lenses has as many points as a smoothed corner (5 passes over 3 points).
constexpr int kSideArcPoints = 34;

Point3 midpoint(const Point3& a, const Point3& b)
{
    return Point3{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0, (a.z + b.z) / 2.0};
}

Point3 minus(const Point3& a, const Point3& b)
{
    return Point3{a.x - b.x, a.y - b.y, a.z - b.z};
}

double length3(const Point3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

double dot3(const Point3& a, const Point3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Half-width of a lens over a chord of length L with central angle t.
double lensBulge(double L, double t)
{
    const double R = L / (2.0 * std::sin(t / 2.0));
    return R - R * std::cos(t / 2.0);
}

// Position of r among the digons over its two entities, or 0 when it is the only one.
int stackedDigonPosition(const Relationship* r)
{
    std::vector<Relationship*> digons;
    if (sharedDigons(r->getEntity(0), r->getEntity(1), digons) < 2)
        return 0;
    return rankByIndex(r, digons);
}

// The half-angle of the monogon's arc beyond a half circle. A radius not below the length
// leaves no tangent from the entity: the loop becomes the whole circle.
double monogonTangentAngle(double radius, double length)
{
    return std::asin(std::min(1.0, radius / length));
}

// The last monogon arc made, kept by each thread, with what it is made of.
struct MonogonArc
{
    double kept[3] = {0.0, 0.0, 0.0};
    std::vector<Point3> loop;
};

// The arc of a monogon's circle about its centre, before it is turned: the same for every
// monogon of one radius and length, so the last one made is kept (a collapse refreshes
// thousands of monogons of the default size at once).

const std::vector<Point3>& monogonLoop(double r, double len)
{
    // Kept by the bits of what it is made of: -0.0 equals 0.0 but gives another arc.
    MonogonArc& arc = threadWorkspace<MonogonArc>();
    double* const kept = arc.kept;
    std::vector<Point3>& loop = arc.loop;
    const double of[3] = {r, len, g_monogonSegments};
    if (!loop.empty() && std::memcmp(kept, of, sizeof of) == 0)
        return loop;
    const double a = monogonTangentAngle(r, len);
    std::vector<Point3> made;
    made.reserve(static_cast<size_t>(std::max(0.0, g_monogonSegments)) + 1);
    for (int i = 0; i <= g_monogonSegments; ++i) {
        const double th = -M_PI / 2.0 - a + i * (M_PI + 2.0 * a) / g_monogonSegments;
        made.push_back(Point3{r * std::cos(th), r * std::sin(th), 0.0});
    }
    loop.swap(made);
    std::memcpy(kept, of, sizeof of);
    return loop;
}

int positionIn(const Relationship* r, const std::vector<Relationship*>& list)
{
    return indexOfElement(r, list);
}

// The copy of side B-C drawn beside lenses: a circular arc from B to C whose middle lies h
// from the side's midpoint, on the side of `toward`. Over the same chord, an arc of greater
// height encloses one of smaller height, so a copy higher than the outermost lens's bulge
// stays outside that lens along its whole length (a corner cut towards a bend point reaches
// only three quarters of its height, and near B and C stays below a steep lens). Empty when
// the side has no length or `toward` lies on its line.
std::vector<Point3> sideArc(const Point3& B, const Point3& C, const Point3& toward, double h)
{
    const double dx = C.x - B.x, dy = C.y - B.y;
    const double L = std::hypot(dx, dy);
    if (!(L > 0.0) || !(h > 0.0))
        return {};
    const Point3 u{dx / L, dy / L, 0.0};
    Point3 n{-u.y, u.x, 0.0};
    const double side = (toward.x - (B.x + C.x) / 2.0) * n.x + (toward.y - (B.y + C.y) / 2.0) * n.y;
    if (!(side != 0.0))
        return {};
    if (side < 0.0)
        n = Point3{-n.x, -n.y, 0.0};
    const double half = L / 2.0;
    const double R = (h * h + half * half) / (2.0 * h);
    const double theta = 4.0 * std::atan(h / half);
    const double cx = (B.x + C.x) / 2.0 + (h - R) * n.x;
    const double cy = (B.y + C.y) / 2.0 + (h - R) * n.y;
    std::vector<Point3> points;
    points.reserve(kSideArcPoints);
    for (int i = 0; i < kSideArcPoints; ++i) {
        const double f = static_cast<double>(i) / (kSideArcPoints - 1);
        const double phi = theta * (f - 0.5);
        points.emplace_back(cx + R * (std::sin(phi) * u.x + std::cos(phi) * n.x),
                            cy + R * (std::sin(phi) * u.y + std::cos(phi) * n.y), B.z + f * (C.z - B.z));
    }
    points.front() = B;
    points.back() = C;
    return points;
}

} // namespace

std::vector<Vector3> circleContour(float radius, int count)
{
    std::vector<Vector3> out;
    if (count <= 1)
        return out;
    out.reserve(static_cast<size_t>(count) + 1);
    const float step = 2.0f * static_cast<float>(M_PI) / static_cast<float>(count);
    for (int i = 0; i < count; ++i) {
        const float a = step * static_cast<float>(i);
        out.emplace_back(radius * std::cos(a), radius * std::sin(a), 0.0f);
    }
    // Closed exactly: sweeping the contour relies on the seam matching.
    out.push_back(out.front());
    return out;
}

Matrix2 Relationship::rotationMatrix2(double angle)
{
    const float c = static_cast<float>(std::cos(angle));
    const float s = static_cast<float>(std::sin(angle));
    return Matrix2(c, s, -s, c); // column-major: [c -s; s c]
}

void Relationship::updateGeometry(SideSharers* sides)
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
        polygonGeometry(sides);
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
    if (entities.empty())
        return;
    const Point3 p = entities[0]->getLoc();
    const double r = monogonRadius;
    const double len = monogonLength;
    const Point3 o{p.x + len * std::cos(monogonRotation), p.y + len * std::sin(monogonRotation), 0.0};
    observer = o;
    if (scaffolds.empty())
        return;

    const std::vector<Point3>& loop = monogonLoop(r, len);
    const Matrix2 turn = rotationMatrix2(monogonRotation);
    std::vector<Point3> points;
    points.reserve(loop.size() + 2);
    points.push_back(p);
    for (const Point3& v : loop)
        points.emplace_back(o.x + turn[0] * v.x + turn[2] * v.y, o.y + turn[1] * v.x + turn[3] * v.y, 0.0);
    points.push_back(p);
    scaffolds[0].points = std::move(points);
}

void Relationship::digonGeometry()
{
    const Point3 p0 = entities[0]->getLoc();
    const Point3 p1 = entities[1]->getLoc();
    const Point3 d = minus(p0, p1);
    const Point3 mid = midpoint(p0, p1);
    const double L = length3(d);

    const double t = g_lensAngle * kDegree + g_multipleDigonAngleOffset * kDegree * stackedDigonPosition(this);
    const double h = t / 2.0;
    const double R = L / (2.0 * std::sin(h));
    const double off = std::tan(h) * L / 2.0;
    Point3 n{-d.y, d.x, 0.0};
    normalize3(n);

    if (!scaffolds.empty()) {
        scaffolds[0].controlPoint = Point3{mid.x + off * n.x, mid.y + off * n.y, mid.z + off * n.z};
        const double cx = mid.x + n.x * R * std::cos(h);
        const double cy = mid.y + n.y * R * std::cos(h);
        scaffolds[0].points = arcPoints(cx, cy, R, std::atan2(p1.y - cy, p1.x - cx), t, kDigonArcPoints);
    }
    if (scaffolds.size() > 1) {
        scaffolds[1].controlPoint = Point3{mid.x - off * n.x, mid.y - off * n.y, mid.z - off * n.z};
        const double cx = mid.x - n.x * R * std::cos(h);
        const double cy = mid.y - n.y * R * std::cos(h);
        scaffolds[1].points = arcPoints(cx, cy, R, std::atan2(p0.y - cy, p0.x - cx), t, kDigonArcPoints);
    }
    observer = center;
}

void Relationship::polygonGeometry(SideSharers* sides)
{
    // Entities in few relationships are searched directly: a table lookup would cost more.
    constexpr size_t kFewRelationships = 16;
    const size_t n = entities.size();
    std::vector<Relationship*> found, polygons, sameSide, oppositeSide;
    ConsecutiveMembers consecutive(this);
    for (size_t k = 0; k < n && k < scaffolds.size(); ++k) {
        Entity* b = entities[k];
        Entity* c = entities[(k + 1) % n];
        const Point3 B = b->getLoc();
        const Point3 C = c->getLoc();
        const Point3 M = midpoint(B, C);
        Scaffold& side = scaffolds[k];

        const std::vector<Relationship*>* listed = &found;
        if (sides && b->relationships.size() > kFewRelationships) {
            listed = &sides->of(b, c);
        } else {
            found.clear();
            sharedEdgeRelationships(b, c, found, consecutive);
            sortElementsByIndex(found);
        }
        const std::vector<Relationship*>& sharers = *listed;
        if (sharers.size() < 2) {
            side.controlPoint = M;
            side.points = {B, C};
            continue;
        }

        Point3 v = minus(observer, M);
        const double Lv = length3(v);
        polygons.clear();
        for (Relationship* r : sharers)
            if (r->getCardinality() != 2)
                polygons.push_back(r);
        const int digonCount = static_cast<int>(sharers.size() - polygons.size());
        const std::vector<Relationship*>& reference = digonCount >= 1 ? polygons : sharers;

        // Split the later sharers by the side of the segment their observer lies on.
        sameSide.clear();
        oppositeSide.clear();
        if (!reference.empty()) {
            const Point3 r0 = minus(reference.front()->observer, M);
            for (size_t j = 1; j < reference.size(); ++j)
                (dot3(minus(reference[j]->observer, M), r0) > 0.0 ? sameSide : oppositeSide)
                    .push_back(reference[j]);
        }
        const bool first = !reference.empty() && reference.front() == this;
        const int inSame = positionIn(this, sameSide);
        const int inOpposite = positionIn(this, oppositeSide);

        // Levels count from 1 in index order on each side of the segment, up to that side's top
        // level. Whether the bend is limited is decided once for the side, from its top level:
        // limited, the room up to kBendLimit Lv is shared out by level / top, so the bends of
        // equal sharers rise in index order and none passes kBendLimit Lv.
        double level, top, bend;
        if (digonCount >= 1) {
            const double t = (g_lensAngle + (digonCount - 1) * g_multipleDigonAngleOffset) * kDegree;
            const double P = lensBulge(length3(minus(B, C)), t);
            // The first polygon and those on its side share the levels 1 .. |S| + 1.
            if (first) {
                level = 1.0;
                top = sameSide.size() + 1.0;
            } else if (inSame >= 0) {
                level = inSame + 2.0;
                top = sameSide.size() + 1.0;
            } else {
                level = inOpposite + 1.0;
                top = static_cast<double>(oppositeSide.size());
            }
            // A polygon too flat to hold a bend beyond the lens inside itself bends beyond it
            // all the same: a copy inside the lens would be hidden.
            const double room = kBendLimit * Lv - kDigonClearance * P;
            if ((P + top * g_maxScaffoldCurve) / Lv > kBendLimit && room > 0.0)
                bend = kDigonClearance * P + level * room / top;
            else
                bend = P + level * g_maxScaffoldCurve;
        } else if (first) {
            bend = 0.0;
        } else {
            level = inSame >= 0 ? inSame + 1.0 : inOpposite + 1.0;
            top = static_cast<double>(inSame >= 0 ? sameSide.size() : oppositeSide.size());
            if (top * g_maxScaffoldCurve / Lv > kBendLimit)
                bend = kBendLimit * Lv * level / top;
            else
                bend = level * g_maxScaffoldCurve;
        }

        const Point3 towards = observer;
        normalize3(v);
        const Point3 control{M.x + bend * v.x, M.y + bend * v.y, M.z + bend * v.z};
        side.controlPoint = control;
        if (digonCount >= 1) {
            std::vector<Point3> arc = sideArc(B, C, towards, bend);
            if (!arc.empty()) {
                side.points = std::move(arc);
                continue;
            }
        }
        side.points = {B, control, C};
        smoothPolylineChaikin(side.points);
    }
}

Point3 LargeCentroids::of(const Relationship* r)
{
    constexpr size_t kSmall = 16;
    if (r->entities.size() <= kSmall)
        return computeCentroid(r->entities);
    auto [at, made] = taken.try_emplace(r);
    if (made)
        at->second = computeCentroid(r->entities);
    return at->second;
}

MonogonFan::MonogonFan(const Entity* e, LargeCentroids* centroids)
{
    count = monogonsOfEntity(e, monogons);
    step = count == 0 ? 0.0 : 2.0 * M_PI / count;
    double mx = 0.0, my = 0.0;
    int others = 0;
    for (const Relationship* r : e->relationships) {
        if (r->getCardinality() == 1)
            continue;
        const Point3 c = centroids ? centroids->of(r) : computeCentroid(r->entities);
        mx += c.x;
        my += c.y;
        ++others;
    }
    base = 0.0;
    if (others > 0) {
        base = std::atan2(e->y - my / others, e->x - mx / others);
        if (count == 2)
            base += M_PI / 2.0;
    }
}

double MonogonFan::inclination(const Relationship* m) const
{
    if (count < 2)
        return base;
    return base + rankByIndex(m, monogons) * step;
}

std::vector<double> MonogonFan::inclinations() const
{
    std::vector<double> out(monogons.size(), base);
    if (count < 2)
        return out;
    // Ranks by index, ties in list order, as rankByIndex counts them.
    std::vector<size_t> byIndex(monogons.size());
    std::iota(byIndex.begin(), byIndex.end(), size_t{0});
    std::stable_sort(byIndex.begin(), byIndex.end(),
                     [&](size_t a, size_t b) { return monogons[a]->getIndex() < monogons[b]->getIndex(); });
    for (size_t rank = 0; rank < byIndex.size(); ++rank)
        out[byIndex[rank]] = base + static_cast<int>(rank) * step;
    return out;
}

double Relationship::computeMonogonInclination() const
{
    if (entities.empty())
        return 0.0;
    return MonogonFan(entities[0]).inclination(this);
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

void Relationship::buildMonogonTube(double width)
{
    if (monogonRadius == g_monogonSize)
        return;
    delete monogonTube;
    monogonTube = nullptr;
    monogonTube = new Pipe();

    const float r = static_cast<float>(monogonRadius);
    const float len = static_cast<float>(monogonLength);
    const float a = static_cast<float>(monogonTangentAngle(monogonRadius, monogonLength));
    const float segments = static_cast<float>(g_monogonSegments);
    const float halfPi = static_cast<float>(M_PI / 2.0);
    const float pi = static_cast<float>(M_PI);
    std::vector<Vector3> path;
    path.reserve(static_cast<size_t>(g_monogonSegments) + 3);
    path.emplace_back(0.0f, 0.0f, 0.0f);
    for (int i = 0; i <= g_monogonSegments; ++i) {
        const float th = -halfPi - a + static_cast<float>(i) * (pi + 2.0f * a) / segments;
        path.emplace_back(r * std::cos(th) + len, r * std::sin(th), 0.0f);
    }
    path.emplace_back(0.0f, 0.0f, 0.0f);

    monogonTube->set(path, circleContour(static_cast<float>(width * 0.05 * g_vertexSize), kTubeSegments));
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
    return length3(minus(entities[0]->getLoc(), entities[1]->getLoc()));
}

double Relationship::getDigonRadius() const
{
    if (getCardinality() != 2)
        return 0.0;
    return getDigonLength() / (2.0 * std::sin(g_lensAngle * kDegree / 2.0));
}

double Relationship::getDigonWidth() const
{
    if (getCardinality() != 2)
        return 0.0;
    return 2.0 * lensBulge(getDigonLength(), g_lensAngle * kDegree);
}

float Relationship::getDigonBulge() const
{
    if (getCardinality() != 2)
        return 0.0f;
    const double t = g_lensAngle * kDegree + kBulgeStep * stackedDigonPosition(this);
    return static_cast<float>(lensBulge(getDigonLength(), t));
}

Scaffold& Relationship::getScaffold(int i)
{
    if (i < 0 || i >= static_cast<int>(scaffolds.size())) {
        printError("relationship does not have %dth Scaffold", i);
        // An empty stand-in, fresh on every such call, so nothing reads past the list.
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
