#include "erdata/ERData.h"

#include "elements/Entity.h"
#include "elements/Geometry.h"
#include "elements/Host.h"
#include "elements/Log.h"
#include "elements/MemoryReserve.h"
#include "elements/Random.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "erdata/RepulsionKernel.h"
#include "erdata/SetGeometry.h"
#include "erdata/TaskTeam.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr double pi = 3.14159265358979323846;

void placeAt(Entity* e, double x, double y, double z)
{
    e->setLocXYZ(x, y, z);
}

// The entity a fixed variable names; a negative variable names none (halving would give 0).
int entityIndexOfVariable(int v)
{
    return v < 0 ? -1 : v / 2;
}

// The entities the fixed variables name, in ascending index order and each once. Entries
// naming no entity are dropped after the lookup's error line.
std::vector<Entity*> fixedEntitiesOf(const ERData& data)
{
    std::set<int> indices;
    for (int v : data.fixedVariables)
        indices.insert(entityIndexOfVariable(v));
    std::vector<Entity*> out;
    for (int i : indices)
        if (Entity* e = data.entityAt(i))
            out.push_back(e);
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Grids, circles, random and line layouts

void ERData::gridLayout(double size)
{
    std::vector<Entity*> rest = entityList;
    if (g_autoFixedVertsForInitialLayouts && fixedVariables.size() == 4) {
        Entity* a = entityAt(entityIndexOfVariable(fixedVariables[0]));
        Entity* b = entityAt(entityIndexOfVariable(fixedVariables[2]));
        // Two distinct entities go on the x axis; anything else leaves the whole list on
        // the grid.
        if (a && b && a != b) {
            const double l = mainSettings().expectedLength;
            placeAt(a, -l / 2.0, 0.0, 0.0);
            placeAt(b, l / 2.0, 0.0, 0.0);
            rest.erase(std::remove_if(rest.begin(), rest.end(), [&](Entity* e) { return e == a || e == b; }),
                       rest.end());
        }
    }
    const int k = static_cast<int>(rest.size());
    const int b = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(k))));
    const double c = b == 1 ? size : size / (b - 1);
    for (int i = 0; i < k; ++i)
        placeAt(rest[static_cast<size_t>(i)], (i % b) * c - size / 2.0, (i / b) * c - size / 2.0, 0.0);
    refreshRelationships();
}

void ERData::triangularGridLayout()
{
    const int n = entityCount();
    const int a = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    const double b = a == 1 ? 1.9 : 1.9 / (a - 1);
    for (int i = 0; i < n; ++i) {
        const int h = i / a;
        const int e = i % a;
        placeAt(entityList[static_cast<size_t>(i)], e * b - 0.9 + h * b / 2.0, -0.9 + std::sqrt(3.0) * (b / 2.0) * h,
                0.0);
    }
    refreshRelationships();
}

void ERData::circleLayout(double radius, double d)
{
    const std::vector<Entity*> fixed = fixedEntitiesOf(*this);
    // One fixed entity takes the left point; a third and later keep their place.
    if (fixed.size() > 0)
        placeAt(fixed[0], -d, 0.0, 0.0);
    if (fixed.size() > 1)
        placeAt(fixed[1], d, 0.0, 0.0);
    const int m = entityCount() - static_cast<int>(fixed.size());
    const double step = m > 0 ? 2.0 * pi / m : 0.0;
    const double offset = !fixed.empty() && d == radius ? 0.2 : 0.0;
    int j = 0;
    for (Entity* e : entityList) {
        if (std::find(fixed.begin(), fixed.end(), e) != fixed.end())
            continue;
        const double theta = (j + offset) * step;
        placeAt(e, radius * std::cos(theta), radius * std::sin(theta), 0.0);
        ++j;
    }
    refreshRelationships();
}

void ERData::componentCircleLayout(int columns, bool sort)
{
    if (columns == 0 || columns < -1) {
        printError("invalid number of columns: %d", columns);
        return;
    }
    std::vector<std::vector<Entity*>> components = findConnectedComponents(entityList);
    if (sort)
        std::stable_sort(components.begin(), components.end(), vectorSizeLess);
    int cols = columns;
    if (cols == -1)
        cols = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(components.size()))));
    const double r = 9.0 / cols;
    const double c = 20.0 / cols;
    for (size_t i = 0; i < components.size(); ++i) {
        const std::vector<Entity*>& component = components[i];
        const int col = static_cast<int>(i) % cols;
        const int row = static_cast<int>(i) / cols;
        const double cx = col * c - 0.9;
        const double cy = -0.9 - row * c;
        const double k = static_cast<double>(component.size());
        for (size_t j = 0; j < component.size(); ++j) {
            const double angle = static_cast<double>(j) * 2.0 * pi / k;
            placeAt(component[j], cx + r * std::cos(angle), cy + r * std::sin(angle), 0.0);
        }
    }
    refreshRelationships();
}

void ERData::randomLayout(double r)
{
    auto draw = [r]() {
        const float v = static_cast<float>(kovaRand()) / 32767.0f;
        return static_cast<double>(static_cast<float>(2.0 * v * r - r));
    };
    for (Entity* e : entityList) {
        const double x = draw();
        const double y = draw();
        placeAt(e, x, y, 0.0);
    }
    refreshRelationships();
}

void ERData::randomLayout3D()
{
    auto draw = []() {
        const float v = static_cast<float>(kovaRand()) / 32767.0f;
        return static_cast<double>(static_cast<float>(2.0 * v - 1.0));
    };
    for (Entity* e : entityList) {
        const double x = draw();
        const double y = draw();
        const double z = draw();
        placeAt(e, x, y, z);
    }
    refreshRelationships();
}

void ERData::lineLayout(double spacing)
{
    for (size_t i = 0; i < entityList.size(); ++i)
        placeAt(entityList[i], static_cast<double>(i) * spacing, 0.0, 0.0);
    refreshRelationships();
}

// ---------------------------------------------------------------------------------------------
// Forces

namespace {

// Positions of a list of entities, kept beside the entities so that the pair loop reads
// contiguous memory. An entity listed more than once has an entry for each listing; a move
// is copied into all of them.
struct PositionList
{
    explicit PositionList(const std::vector<Entity*>& entities)
        : who(entities), x(entities.size()), y(entities.size()), z(entities.size()), firstSame(entities.size()),
          nextSame(entities.size(), -1)
    {
        std::unordered_map<const Entity*, size_t> first;
        std::unordered_map<const Entity*, size_t> last;
        for (size_t k = 0; k < entities.size(); ++k) {
            x[k] = entities[k]->x;
            y[k] = entities[k]->y;
            z[k] = entities[k]->z;
            auto seen = last.find(entities[k]);
            if (seen == last.end()) {
                first[entities[k]] = k;
            } else {
                nextSame[seen->second] = static_cast<int>(k);
                repeats = true;
            }
            firstSame[k] = first[entities[k]];
            last[entities[k]] = k;
        }
    }

    // Copies the position of the entity of entry k into all its entries.
    void sync(size_t k)
    {
        const Entity* e = who[k];
        for (int i = static_cast<int>(firstSame[k]); i >= 0; i = nextSame[static_cast<size_t>(i)]) {
            x[static_cast<size_t>(i)] = e->x;
            y[static_cast<size_t>(i)] = e->y;
            z[static_cast<size_t>(i)] = e->z;
        }
    }

    Point3 at(size_t k) const { return Point3(x[k], y[k], z[k]); }

    // The push on a point from entries [from, to).
    Point3 repulsion(size_t from, size_t to, const Point3& on, double strength, double p) const
    {
        return repulsionSum(x.data() + from, y.data() + from, z.data() + from, to - from, on, strength, p);
    }

    std::vector<Entity*> who;
    std::vector<double> x, y, z;
    std::vector<size_t> firstSame;
    std::vector<int> nextSame;
    bool repeats = false; // some entity has more than one entry
};

// The listed entities other than e push e away: strength / |o - e|^p along (o - e)/|o - e|.
// Entries of e itself sit on e and add nothing.
Point3 repulsion(const PositionList& list, const Entity* e, double strength, double p)
{
    return list.repulsion(0, list.who.size(), e->getLoc(), strength, p);
}

double norm3(const Point3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

} // namespace

Point3 ERData::attractiveForce(const Entity* e, const std::vector<Entity*>& filter) const
{
    const bool filtered = !filter.empty() && static_cast<int>(filter.size()) != entityCount();
    std::unordered_set<const Entity*> allowed;
    if (filtered)
        allowed.insert(filter.begin(), filter.end());
    // (n - e) / |n - e| * |n - e|^2 / K = (n - e) * |n - e| / K.
    Point3 f;
    for (const Entity* n : e->neighbors) {
        if (filtered && !allowed.count(n))
            continue;
        const double dx = n->x - e->x;
        const double dy = n->y - e->y;
        const double dz = n->z - e->z;
        const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (d == 0.0)
            continue;
        const double s = d / fdK;
        f.x += dx * s;
        f.y += dy * s;
        f.z += dz * s;
    }
    return f;
}

Point3 ERData::repulsiveForce(const Entity* e, const std::vector<Entity*>& entities) const
{
    return repulsion(PositionList(entities), e, -fdC * fdK * fdK, fdP);
}

Point3 ERData::repulsiveForceLinear(const Entity* e, const std::vector<Entity*>& entities) const
{
    return repulsion(PositionList(entities), e, -fdC * fdK * fdK, 1.0);
}

double nextStepLength(double step, double energy, double previousEnergy, int& count)
{
    if (energy < previousEnergy) {
        ++count;
        if (count == 5) {
            count = 0;
            return step / 0.9;
        }
        return step;
    }
    count = 0;
    return step * 0.9;
}

// ---------------------------------------------------------------------------------------------
// Force-directed layouts

namespace {

// Entries are moved in blocks of this many. The length is fixed, not taken from the number of
// threads, because it decides how each force is added up.
constexpr size_t blockLength = 64;

// Below this many entries a pass stays on the calling thread: starting the others costs more
// than they save.
constexpr size_t threadedFrom = 256;

// One pass over the listed entities in order, each moved at once by step along its force, so
// that later entities see the moves of earlier ones. Returns the energy, the sum of the squared
// force lengths. A force too small to give a direction nudges the entity by a small random
// offset instead.
//
// The entries go in blocks. The push on an entry of block b is summed in four parts: from the
// blocks before b - 1 (moved already), from block b - 1, from the blocks after b (not moved
// yet) and from block b itself at the entry's turn. The first and third, nearly all the work,
// are ready once block b - 2 has moved: helper threads sum them while this thread moves block
// b - 1. Each part and their total are added up in one order whatever the number of threads,
// so runs repeat bit for bit. A list of at most blockLength entries is one block: each sum
// runs over the whole list in its order.
//
// In a list that names an entity twice a move also changes an entry outside its block: such
// lists go one entry per block and on this thread alone, every sum read after the move before.
class ForceDirectedPass
{
public:
    ForceDirectedPass(ERData& data, PositionList& list, const std::vector<unsigned char>& fixed)
        : data(data), list(list), fixed(fixed), block(list.repeats ? 1 : blockLength),
          team(list.who.size() >= threadedFrom && !list.repeats ? layoutThreadCount() : 1)
    {
        for (auto& sums : far)
            sums.resize(std::min(block, list.who.size()));
    }

    double run(double step, double exponent)
    {
        const double strength = -data.fdC * data.fdK * data.fdK;
        const size_t blocks = (list.who.size() + block - 1) / block;
        double energy = 0.0;
        if (blocks > 0)
            startFarSums(0, strength, exponent);
        for (size_t b = 0; b < blocks; ++b) {
            team.finish();
            if (b + 1 < blocks)
                startFarSums(b + 1, strength, exponent);
            moveBlock(b, step, strength, exponent, energy);
        }
        return energy;
    }

private:
    struct FarSums
    {
        Point3 before, after;
    };

    size_t startOf(size_t b) const { return std::min(list.who.size(), b * block); }

    // Starts the tasks that fill far[b % 2] for the entries of block b. Blocks before b - 1
    // must have moved, and neither b - 1 nor b may move before the tasks are finished.
    void startFarSums(size_t b, double strength, double exponent)
    {
        const size_t start = startOf(b);
        const size_t end = startOf(b + 1);
        const size_t nearStart = b > 0 ? startOf(b - 1) : 0;
        std::vector<FarSums>& sums = far[b % 2];
        team.start(end - start, [=, &sums](size_t t) {
            const size_t k = start + t;
            if (fixed[k])
                return;
            const Point3 on = list.at(k);
            sums[t].before = list.repulsion(0, nearStart, on, strength, exponent);
            sums[t].after = list.repulsion(end, list.who.size(), on, strength, exponent);
        });
    }

    // Moves the entries of block b in turn, adding their squared force lengths to energy.
    void moveBlock(size_t b, double step, double strength, double exponent, double& energy)
    {
        const size_t start = startOf(b);
        const size_t end = startOf(b + 1);
        const size_t nearStart = b > 0 ? startOf(b - 1) : 0;
        const bool anythingOutside = end - start < list.who.size();
        const std::vector<FarSums>& sums = far[b % 2];
        for (size_t k = start; k < end; ++k) {
            if (fixed[k])
                continue;
            const Point3 on = list.at(k);
            Point3 r = list.repulsion(start, end, on, strength, exponent);
            if (anythingOutside) {
                const Point3 near = list.repulsion(nearStart, start, on, strength, exponent);
                const FarSums& s = sums[k - start];
                const Point3 inside = r;
                r = Point3(s.before.x + near.x, s.before.y + near.y, s.before.z + near.z);
                r = Point3(r.x + s.after.x, r.y + s.after.y, r.z + s.after.z);
                r = Point3(r.x + inside.x, r.y + inside.y, r.z + inside.z);
            }
            energy += move(k, r, step);
        }
    }

    // Moves entry k by its force (attraction plus the repulsion r); returns the force's squared
    // length.
    double move(size_t k, const Point3& r, double step)
    {
        Entity* e = list.who[k];
        Point3 f = data.attractiveForce(e, noFilter);
        f.x += r.x;
        f.y += r.y;
        f.z += r.z;
        const double length = norm3(f);
        if (length < 1e-12) {
            auto nudge = []() {
                const float a = static_cast<float>(kovaRand() / 32767.0 * pi);
                return static_cast<double>(static_cast<float>((a - 0.5) * 0.1));
            };
            const double dx = nudge();
            const double dy = nudge();
            e->translate(dx, dy, true, true);
        } else {
            const double s = step / length;
            e->translate3D(Point3(f.x * s, f.y * s, f.z * s), false, false);
        }
        list.sync(k);
        return length * length;
    }

    ERData& data;
    PositionList& list;
    const std::vector<unsigned char>& fixed;
    const std::vector<Entity*> noFilter;
    const size_t block;
    std::vector<FarSums> far[2]; // by block parity
    TaskTeam team;
};

} // namespace

const char* const kForceDirectedOutOfMemory = "cannot make the force-directed layout: not enough memory";

bool ERData::forceDirectedLayout(std::vector<Entity*> entities, int limit, bool animate, std::vector<Entity*> fixed)
{
    // Kept first: memory running out later, in an iteration, its shape refresh or its frame, puts
    // the layout back as it was, never half moved.
    std::unique_ptr<SetGeometry> before;
    double step = fdStep;
    double energy = 1e16;
    double lastEnergy = 1e16;
    int iterations = 0;
    try {
        before = std::make_unique<SetGeometry>(*this);
        kovaSrand(100000);
        PositionList list(entities);
        const std::unordered_set<const Entity*> fixedSet(fixed.begin(), fixed.end());
        std::vector<unsigned char> isFixed(entities.size());
        for (size_t k = 0; k < entities.size(); ++k)
            isFixed[k] = fixedSet.count(entities[k]) ? 1 : 0;

        ForceDirectedPass pass(*this, list, isFixed);
        double previous = 1e16;
        int decreases = 0;
        while (iterations <= limit) {
            // User commands run here; the host keeps this set and its entities alive and
            // unedited until the layout returns (see the header).
            host().processEvents();
            if (mainSettings().stopRequested)
                break;
            const double e = pass.run(step, fdP);
            step = std::max(nextStepLength(step, e, previous, decreases), fdStep * 1e-5);
            bool finished = false;
            if (std::fabs(e - previous) < fdTol * fdK) {
                printMessage("Energy does not decrease");
                finished = true;
            }
            if (e <= 1e-4) {
                printMessage("Energy comes to 1e-4");
                finished = true;
            }
            if (animate) {
                refreshRelationships();
                host().refreshVisWidgets();
            }
            if (mainSettings().autoAdjustViewpoint)
                host().fitVisToData(HostView::Focused);
            ++iterations;
            lastEnergy = previous;
            previous = e;
            energy = e;
            if (finished)
                break;
        }
        refreshRelationships();
        host().refreshVisWidgets();
        host().fitVisToData(HostView::Focused);
    } catch (const std::bad_alloc&) {
        return refuseLayout(before.get());
    }
    printMessage("FD K:%.4f, C:%.4f, Step:%f", fdK, fdC, step);
    printMessage("converge tol:%.8f", fdTol * fdK);
    printMessage("FD energy:%.8f", energy);
    printMessage("FD last energy:%.8f", lastEnergy);
    printMessage("FD times: %d", iterations);
    return true;
}

bool ERData::forceDirectedLayoutLinear(std::vector<Entity*> entities, int n, bool animate)
{
    std::unique_ptr<SetGeometry> before;
    const double firstStep = fdStep;
    double energy = 1e16;
    try {
        before = std::make_unique<SetGeometry>(*this);
        kovaSrand(100000);
        PositionList list(entities);
        const std::vector<unsigned char> none(entities.size(), 0);
        ForceDirectedPass pass(*this, list, none);
        double previous = 1e16;
        int decreases = 0;
        while (n >= 0) {
            energy = pass.run(fdStep, 1.0);
            fdStep = nextStepLength(fdStep, energy, previous, decreases);
            if (animate)
                refreshRelationships();
            host().refreshVisWidgets();
            host().fitVisToData(HostView::Focused);
            --n;
            previous = energy;
            if (energy <= 0.001)
                break;
        }
    } catch (const std::bad_alloc&) {
        fdStep = firstStep;
        return refuseLayout(before.get());
    }
    printMessage("energy:%.4f", energy);
    return true;
}

bool ERData::refuseLayout(SetGeometry* before) noexcept
{
    if (before)
        before->restore();
    printError("%s", kForceDirectedOutOfMemory);
    memoryRanOut();
    // The views showed frames of the abandoned layout.
    try {
        host().refreshVisWidgets();
    } catch (const std::bad_alloc&) {
    }
    return false;
}

void ERData::placeNeighboursAlong(Entity* c, const Point3& direction, double t)
{
    for (Entity* e : entityList)
        e->placed = false;
    placedPairs.clear();
    // Placing may not change the neighbour list, but a copy costs nothing here.
    const std::vector<Entity*> neighbours = c->neighbors;
    for (Entity* p : neighbours)
        placeEntityPair(p, c, direction, t);
    refreshRelationships();
}

void ERData::placeEntityPair(Entity* p, Entity* s, const Point3& v, double t)
{
    placedPairs.emplace_back(p->getIndex(), s->getIndex());
    printMessage("src:%d, dst:%d", s->getIndex(), p->getIndex());
    const Point3 pp = p->getLoc();
    const Point3 sp = s->getLoc();
    Point3 wHat(sp.x - pp.x, sp.y - pp.y, sp.z - pp.z);
    const double w = norm3(wHat);
    if (w > 0.0)
        wHat = Point3(wHat.x / w, wHat.y / w, wHat.z / w);
    const double vLength = norm3(v);
    Point3 vHat = v;
    if (vLength > 0.0)
        vHat = Point3(v.x / vLength, v.y / vLength, v.z / vLength);
    const double h = t * t / 2.0;
    // Coincident entities give no direction to move along (and a division by w = 0).
    if (w > 0.0) {
        // Rounding can put the dot product of two unit vectors just outside [-1, 1].
        const double cosine = std::clamp(vHat.x * wHat.x + vHat.y * wHat.y + vHat.z * wHat.z, -1.0, 1.0);
        const double theta = std::acos(cosine);
        const double sine = std::sin(theta);
        const double k = (vLength * std::cos(theta) + vLength * vLength * sine * sine * t * t / w) * h;
        p->setLocXYZ(pp.x + wHat.x * k, pp.y + wHat.y * k, pp.z + wHat.z * k);
    }
    if (!s->placed) {
        s->setLocXYZ(sp.x + vHat.x * vLength * h, sp.y + vHat.y * vLength * h, sp.z + vHat.z * vLength * h);
        s->placed = true;
    }
}

// ---------------------------------------------------------------------------------------------
// Transforms

void ERData::translate(double dx, double dy)
{
    for (Entity* e : entityList)
        placeAt(e, e->x + dx, e->y + dy, 0.0);
}

void ERData::scale(double factor, const Point3& center)
{
    if (factor == 1.0)
        return;
    const double f = std::fabs(factor);
    for (Entity* e : entityList)
        placeAt(e, center.x + f * (e->x - center.x), center.y + f * (e->y - center.y),
                center.z + f * (e->z - center.z));
    refreshRelationships();
}

void ERData::rotate(double radians, const Point3& center)
{
    for (Entity* e : entityList) {
        const Point3 turned = rotate2D(Point3(e->x - center.x, e->y - center.y, e->z - center.z), radians);
        placeAt(e, center.x + turned.x, center.y + turned.y, center.z);
    }
    refreshRelationships();
}

void ERData::rotateMonogons(double radians)
{
    for (Relationship* r : relationshipList)
        if (r->getCardinality() == 1)
            r->rotateAboutPoint(radians, r->getCenter(), true, true);
}

void ERData::reflect(const Point3& p1, const Point3& p2)
{
    Point3 u(p1.x - p2.x, p1.y - p2.y, p1.z - p2.z);
    const double length = norm3(u);
    if (length > 0.0)
        u = Point3(u.x / length, u.y / length, u.z / length);
    for (Entity* e : entityList) {
        const double along = (p2.x - e->x) * u.x + (p2.y - e->y) * u.y + (p2.z - e->z) * u.z;
        placeAt(e, 2.0 * p2.x - e->x - 2.0 * along * u.x, 2.0 * p2.y - e->y - 2.0 * along * u.y,
                2.0 * p2.z - e->z - 2.0 * along * u.z);
    }
    refreshRelationships();
}

void ERData::restoreViewExtent()
{
    const Point3 oldCenter = boundingCircleCenter;
    const double oldRadius = boundingCircleRadius;
    computeBoundingBox(false, true);
    translate(oldCenter.x - boundingCircleCenter.x, oldCenter.y - boundingCircleCenter.y);
    // A zero radius on either side has no ratio: infinite or zero would wreck the layout
    // (NaN positions, or every entity on one point).
    const double newRadius = boundingCircleRadius;
    if (oldRadius > 0.0 && newRadius > 0.0 && std::isfinite(oldRadius / newRadius))
        scale(oldRadius / newRadius, oldCenter);
    else
        refreshRelationships();
    boundingCircleCenter = oldCenter;
    boundingCircleRadius = oldRadius;
}

void ERData::jitterOptimizableEntities()
{
    kovaSrand(100000);
    for (Entity* e : entityList) {
        if (!e->optimizable)
            continue;
        const int r1 = kovaRand();
        const int r2 = kovaRand();
        placeAt(e, e->x + r1 * 0.01 / 32767 * 0.01, e->y + r2 * 0.01 / 32767 * 0.01, 0.0);
    }
    refreshRelationships();
    printNotice("vertices locations are jittered");
}

void ERData::shuffleOptimizableEntities(int seed)
{
    kovaSrand(static_cast<unsigned int>(seed));
    std::vector<Entity*> movable;
    std::vector<Point3> positions;
    for (Entity* e : entityList)
        if (e->optimizable) {
            movable.push_back(e);
            positions.push_back(e->getLoc());
        }
    for (size_t k = 1; k < positions.size(); ++k)
        std::swap(positions[k], positions[static_cast<size_t>(kovaRand()) % (k + 1)]);
    for (size_t k = 0; k < movable.size(); ++k)
        movable[k]->setLoc(positions[k]);
    refreshRelationships();
}

void ERData::moveAllEntitiesTo(const Point3& p)
{
    for (Entity* e : entityList)
        placeAt(e, p.x, p.y, p.z);
    refreshRelationships();
}
