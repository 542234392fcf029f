#include "elements/Relationship.h"

#include "elements/ElementGeometry.h"
#include "elements/Entity.h"
#include "elements/Geometry.h"
#include "elements/Log.h"
#include "elements/Palette.h"
#include "elements/Settings.h"
#include "elements/Topology.h"
#include "elements/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

double distance3D(const Point3& a, const Point3& b)
{
    double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double distance2D(const Point3& a, const Point3& b)
{
    double dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Ascending with NaN after every number, so that a sort stays well defined.
bool angleBefore(double a, double b)
{
    if (std::isnan(a))
        return false;
    if (std::isnan(b))
        return true;
    return a < b;
}

// Lens of a digon with the base lens angle, as (length, angle in radians).
std::pair<double, double> lensOf(const Relationship& r)
{
    return {distance3D(r.getEntity(0)->getLoc(), r.getEntity(1)->getLoc()), g_lensAngle * M_PI / 180.0};
}

// Twice the signed area of the polygon through the points, in x and y.
double shoelace(const std::vector<Point3>& p)
{
    double sum = 0.0;
    for (size_t i = 0; i < p.size(); ++i) {
        const Point3& a = p[i];
        const Point3& b = p[(i + 1) % p.size()];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum;
}

std::vector<Point3> locationsOf(const std::vector<Entity*>& entities)
{
    std::vector<Point3> out;
    out.reserve(entities.size());
    for (const Entity* e : entities)
        out.push_back(e->getLoc());
    return out;
}

// Interior angle at vertex i: from the vector to the next vertex to the vector to the previous.
double interiorAngle(const std::vector<Entity*>& entities, size_t i)
{
    const size_t n = entities.size();
    Point3 p = entities[i]->getLoc();
    Point3 next = entities[(i + 1) % n]->getLoc();
    Point3 prev = entities[(i + n - 1) % n]->getLoc();
    return angleBetween2D(Point3{next.x - p.x, next.y - p.y, next.z - p.z},
                          Point3{prev.x - p.x, prev.y - p.y, prev.z - p.z});
}

// Attribute key without any message.
bool knownAttribute(int type)
{
    return type >= 0 && type <= 4;
}

// Above this many members, neighbour pairs are found through marks instead of a search per
// pair: one relationship of m members makes m^2/2 pairs.
constexpr size_t kMarkedNeighbourLinking = 16;
// The most bytes of marks kept for the members outside the covered ones (see below).
constexpr size_t kNeighbourMarkBytes = size_t{32} << 20;

// Makes every two members neighbours, in the order of the pairs (j, k), j < k, as
// Entity::addNeighbor would add them one by one. Everything that needs memory is taken by the
// constructor and reserve(); link() then allocates nothing and cannot fail.
//
// The members of a registered relationship are neighbours of each other already. So of the
// members that the relationship sharing most of them holds ("covered"), only pairs with a
// member outside it can be missing: a merge into m members looks at the pairs of the few
// members that are new to the largest relationship merged, not at all m^2/2 pairs. Each
// outside member keeps a mark per member that is its neighbour, brought up to date as pairs
// are linked.
class NeighbourLinking
{
public:
    NeighbourLinking(const std::vector<Entity*>& members, const Relationship* self)
        : members(members)
    {
        const size_t m = members.size();
        if (m <= kMarkedNeighbourLinking) {
            for (size_t j = 0; j < m; ++j)
                distinct += std::find(members.begin(), members.begin() + j, members[j]) == members.begin() + j;
            return;
        }
        // Members are marked by the position of their first occurrence, so a repeat is one entity.
        firstAt.reserve(m);
        slot.resize(m);
        for (size_t j = 0; j < m; ++j)
            slot[j] = firstAt.emplace(members[j], j).first->second;
        distinct = firstAt.size();
        findCovered(self);
        if (outsideSlots * m > kNeighbourMarkBytes) {
            covered.clear();
            linked.assign(m, 0);
            return;
        }
        marksAt.assign(m, kNoMarks);
        marks.reserve(outsideSlots);
        for (size_t j = 0; j < m; ++j) {
            if (isCovered(j))
                continue;
            outsidePositions.push_back(j);
            if (marksAt[slot[j]] != kNoMarks)
                continue;
            marksAt[slot[j]] = marks.size();
            std::vector<char> own(m, 0);
            own[slot[j]] = 1; // never itself
            for (const Entity* n : members[j]->neighbors)
                if (const size_t at = slotOf(n); at != kNoSlot)
                    own[at] = 1;
            marks.push_back(std::move(own));
        }
    }

    // Room in every member's list for the neighbours it may gain.
    void reserve() const
    {
        for (size_t j = 0; j < members.size(); ++j)
            reserveFor(members[j]->neighbors, isCovered(j) ? outsideSlots : distinct - 1);
    }

    // Neighbour lists are mutual, so a pair missing from j's list is missing from k's as well
    // and both sides are appended at once.
    void link()
    {
        const size_t m = members.size();
        if (m <= kMarkedNeighbourLinking) {
            for (size_t j = 0; j < m; ++j)
                for (size_t k = j + 1; k < m; ++k)
                    members[j]->addNeighbor(members[k]);
            return;
        }
        if (!linked.empty()) {
            linkSearching();
            return;
        }
        for (size_t j = 0; j < m; ++j) {
            if (isCovered(j)) {
                auto from = std::upper_bound(outsidePositions.begin(), outsidePositions.end(), j);
                for (auto it = from; it != outsidePositions.end(); ++it)
                    connect(j, *it);
            } else {
                for (size_t k = j + 1; k < m; ++k)
                    connect(j, k);
            }
        }
    }

private:
    static constexpr size_t kNoMarks = ~size_t{0};

    bool isCovered(size_t j) const { return !covered.empty() && covered[slot[j]]; }

    // The registered relationship, other than this one, holding most of the members.
    void findCovered(const Relationship* self)
    {
        const Relationship* best = nullptr;
        size_t bestCount = 1;
        std::unordered_set<const Relationship*> seen;
        for (const Entity* e : members)
            for (const Relationship* r : e->relationships) {
                if (r == self || r->entities.size() <= bestCount || !seen.insert(r).second)
                    continue;
                size_t count = 0;
                for (const Entity* f : r->entities)
                    count += slotOf(f) != kNoSlot;
                if (count > bestCount) {
                    bestCount = count;
                    best = r;
                }
            }
        covered.assign(members.size(), 0);
        if (best)
            for (const Entity* f : best->entities)
                if (const size_t at = slotOf(f); at != kNoSlot)
                    covered[at] = 1;
        for (size_t j = 0; j < members.size(); ++j)
            outsideSlots += slot[j] == j && !covered[j];
    }

    // Links members j and k unless they are neighbours; at least one of them is outside the
    // covered ones and carries marks.
    void connect(size_t j, size_t k)
    {
        const size_t sj = slot[j], sk = slot[k];
        std::vector<char>& of = marks[marksAt[isCovered(k) ? sj : sk]];
        if (of[isCovered(k) ? sk : sj])
            return;
        members[j]->neighbors.push_back(members[k]);
        members[k]->neighbors.push_back(members[j]);
        if (!isCovered(j))
            marks[marksAt[sj]][sk] = 1;
        if (!isCovered(k))
            marks[marksAt[sk]][sj] = 1;
    }

    // Without marks for every outside member: j's neighbours are marked anew for each j.
    void linkSearching()
    {
        const size_t m = members.size();
        for (size_t j = 0; j < m; ++j) {
            Entity* e = members[j];
            std::fill(linked.begin(), linked.end(), 0);
            linked[slot[j]] = 1; // never itself
            for (const Entity* n : e->neighbors)
                if (const size_t at = slotOf(n); at != kNoSlot)
                    linked[at] = 1;
            for (size_t k = j + 1; k < m; ++k) {
                if (linked[slot[k]])
                    continue;
                linked[slot[k]] = 1;
                e->neighbors.push_back(members[k]);
                members[k]->neighbors.push_back(e);
            }
        }
    }

    static constexpr size_t kNoSlot = ~size_t{0};

    // The position of the first occurrence of e among the members; kNoSlot for a non-member.
    size_t slotOf(const Entity* e) const
    {
        const auto it = firstAt.find(e);
        return it != firstAt.end() ? it->second : kNoSlot;
    }

    const std::vector<Entity*>& members;
    size_t distinct = 0;
    std::unordered_map<const Entity*, size_t> firstAt;
    std::vector<size_t> slot;
    // By slot: whether the member is one of the covered ones.
    std::vector<char> covered;
    size_t outsideSlots = 0;
    // Positions of the members outside the covered ones, ascending.
    std::vector<size_t> outsidePositions;
    // By slot of an outside member: its marks, one per slot that is its neighbour.
    std::vector<size_t> marksAt;
    std::vector<std::vector<char>> marks;
    std::vector<char> linked;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction

Relationship::Relationship()
    : monogonRadius(g_monogonSize)
    , monogonLength(0.0)
{
}

Relationship::Relationship(const std::vector<Entity*>& members)
    : monogonRadius(g_monogonSize)
    , monogonLength(g_monogonLength)
{
    setEntities(members);
}

Relationship::Relationship(const std::vector<Entity*>& members, Unregistered)
    : entities(members)
    , monogonRadius(g_monogonSize)
    , monogonLength(g_monogonLength)
{
    resetScaffolds();
    setMemberFields(Point3{});
}

Relationship::Relationship(Entity* e, Entity* f)
    : Relationship(std::vector<Entity*>{e, f})
{
}

Relationship::Relationship(const std::vector<Relationship*>& relationships)
    : Relationship(entitiesOfRelationships(relationships))
{
}

Relationship::Relationship(const std::vector<int>& indices)
    : monogonRadius(g_monogonSize)
    , monogonLength(g_monogonLength)
{
    for (int k : indices) {
        ownedPlaceholders.push_back(std::make_unique<Entity>());
        ownedPlaceholders.back()->setIndex(k);
        entities.push_back(ownedPlaceholders.back().get());
    }
}

Relationship::Relationship(const Relationship& other)
    : Element()
    , monogonRadius(g_monogonSize)
    , monogonLength(g_monogonLength)
{
    index = other.index;
    for (const Entity* e : other.entities) {
        ownedPlaceholders.push_back(std::make_unique<Entity>());
        Entity* copy = ownedPlaceholders.back().get();
        copy->setLoc(e->getLoc());
        copy->setIndex(e->getIndex());
        entities.push_back(copy);
    }
    resetScaffolds();
}

Relationship::~Relationship()
{
    delete monogonTube;
}

void Relationship::resetLabel()
{
    label = "P" + std::to_string(index);
}

// ---------------------------------------------------------------------------------------------
// Registration and links

void Relationship::setEntities(const std::vector<Entity*>& list)
{
    // The scaffolds are made before registration, which needs memory only before its first
    // link: running out of it leaves no list naming a relationship that was never made.
    std::vector<Scaffold> sides(list.size());
    std::vector<Scaffold> backups(list.size());
    registerEntityList(list);
    scaffolds.swap(sides);
    backupScaffolds.swap(backups);
    setMemberFields(computeCentroid(entities));
}

void Relationship::setMemberFields(const Point3& centroid)
{
    center = observer = centroid;
    color = paletteColor(getCardinality());
    monogonRadius = g_monogonSize;
    monogonLength = g_monogonLength;
    monogonRotation = 0.0f;
}

std::vector<Relationship*> Relationship::unlistedAdjacent(const std::vector<Entity*>& members) const
{
    size_t candidates = 0;
    for (const Entity* e : members)
        candidates += e->relationships.size();
    std::vector<Relationship*> found;
    // Many candidates are told apart through a set, a few by looking.
    const bool useSet = candidates + adjacentRelationships.size() > 32;
    std::unordered_set<const Relationship*> listed;
    if (useSet) {
        listed.reserve(candidates + adjacentRelationships.size());
        listed.insert(adjacentRelationships.begin(), adjacentRelationships.end());
    }
    for (const Entity* e : members)
        for (Relationship* r : e->relationships) {
            if (r == this)
                continue;
            if (useSet ? !listed.insert(r).second
                       : containsPointer(r, adjacentRelationships) || containsPointer(r, found))
                continue;
            found.push_back(r);
        }
    return found;
}

void Relationship::registerEntityList(const std::vector<Entity*>& list, bool linkNeighbours)
{
    // Everything that needs memory comes before the first link: running out of it leaves
    // every list as it was.
    std::vector<Entity*> members = list;
    std::optional<NeighbourLinking> neighbours;
    if (linkNeighbours) {
        neighbours.emplace(members, this);
        neighbours->reserve();
    }
    for (Entity* e : members)
        reserveFor(e->relationships, 1);
    const std::vector<Relationship*> adjacent = unlistedAdjacent(members);
    reserveFor(adjacentRelationships, adjacent.size());
    for (Relationship* r : adjacent)
        reserveFor(r->adjacentRelationships, 1);

    if (neighbours)
        neighbours->link();
    // Membership needs only the member's side: the list itself is taken whole below.
    for (Entity* e : members)
        if (!containsPointer(this, e->relationships))
            e->relationships.push_back(this);
    // Adjacency is mutual: a relationship this one does not list does not list it either.
    for (Relationship* r : adjacent) {
        adjacentRelationships.push_back(r);
        r->adjacentRelationships.push_back(this);
    }
    entities.swap(members);
}

void Relationship::registerEntities(const std::vector<Entity*>& list)
{
    const size_t first = entities.size();
    entities.insert(entities.end(), list.begin(), list.end());
    for (size_t j = first; j < entities.size(); ++j) {
        for (size_t k = j + 1; k < entities.size(); ++k)
            entities[j]->addNeighbor(entities[k]);
        entities[j]->addRelationship(this);
    }
    for (size_t j = first; j < entities.size(); ++j)
        for (Relationship* r : entities[j]->relationships)
            addAdjacentRelationship(r);
}

void Relationship::resetScaffolds()
{
    scaffolds.assign(entities.size(), Scaffold{});
    backupScaffolds.assign(entities.size(), Scaffold{});
}

bool Relationship::addEntity(Entity* e)
{
    if (containsPointer(e, entities))
        return false;
    entities.push_back(e);
    e->addRelationship(this);
    return true;
}

void Relationship::appendEntities(const std::vector<Entity*>& list)
{
    for (Entity* e : list)
        if (!containsPointer(e, entities)) {
            entities.push_back(e);
            e->addRelationship(this);
        }
    std::vector<Entity*> members = entities;
    registerEntityList(members);
    resetScaffolds();
}

bool Relationship::removeEntity(Entity* e)
{
    auto it = std::find(entities.begin(), entities.end(), e);
    if (it == entities.end())
        return false;
    entities.erase(it);
    return true;
}

void Relationship::removeEntities(const std::vector<Entity*>& list)
{
    for (Entity* e : list)
        removeEntity(e);
}

bool Relationship::addAdjacentRelationship(Relationship* r)
{
    if (r == this || containsPointer(r, adjacentRelationships))
        return false;
    adjacentRelationships.push_back(r);
    r->addAdjacentRelationship(this);
    return true;
}

bool Relationship::removeAdjacentRelationship(Relationship* r)
{
    auto it = std::find(adjacentRelationships.begin(), adjacentRelationships.end(), r);
    if (it == adjacentRelationships.end())
        return false;
    adjacentRelationships.erase(it);
    r->removeAdjacentRelationship(this);
    return true;
}

void Relationship::detach()
{
    Departure departure = prepareDeparture();
    leaveMembers(departure);
    for (Relationship* r : adjacentRelationships)
        eraseFirst(r->adjacentRelationships, this);
    adjacentRelationships.clear();
}

void Relationship::withdraw()
{
    // Registration made neighbours only of members that shared no relationship: those are the
    // pairs whose only common relationship is this one. Each member's list is filtered once,
    // in order, while the members still name this relationship, so the pairs are told without
    // a search through all members.
    auto isOwnMember = [this](const Entity* n) { return containsPointer(this, n->relationships); };
    for (Entity* e : entities) {
        auto onlyHere = [this, e, &isOwnMember](const Entity* n) {
            if (!isOwnMember(n))
                return false;
            for (const Relationship* r : e->relationships)
                if (r != this && containsPointer(n, r->entities))
                    return false;
            return true;
        };
        e->neighbors.erase(std::remove_if(e->neighbors.begin(), e->neighbors.end(), onlyHere), e->neighbors.end());
    }
    for (Entity* e : entities)
        eraseFirst(e->relationships, this);
    for (Relationship* r : adjacentRelationships)
        eraseFirst(r->adjacentRelationships, this);
    adjacentRelationships.clear();
}

Relationship::Departure Relationship::prepareDeparture(const std::unordered_set<const Entity*>* going,
                                                      std::vector<const Entity*> room) const
{
    Departure departure;
    departure.going = going;
    departure.fellows = std::move(room);
    departure.pairsStay = anotherHoldsStaying(departure);
    if (departure.pairsStay || entities.size() <= kMarkedNeighbourLinking)
        return departure;
    // Room for the fellows of any member, found in leaveMembers() after it left them.
    departure.fellows.reserve(departureRoom());
    return departure;
}

namespace {

// The most members that the relationships of one of the entities hold together.
size_t mostFellows(const std::vector<Entity*>& entities)
{
    size_t most = 0;
    for (const Entity* e : entities) {
        size_t fellows = 0;
        for (const Relationship* r : e->relationships)
            fellows += r->entities.size();
        most = std::max(most, fellows);
    }
    return most;
}

} // namespace

size_t Relationship::departureRoom() const
{
    return entities.size() <= kMarkedNeighbourLinking ? 0 : mostFellows(entities);
}

size_t Relationship::departureRoomOver(const std::vector<Entity*>& members)
{
    return members.size() <= kMarkedNeighbourLinking ? 0 : mostFellows(members) + members.size();
}

size_t Relationship::departureRoomAt(const Entity* e)
{
    size_t fellows = 0;
    bool large = false;
    for (const Relationship* r : e->relationships) {
        fellows += r->entities.size();
        large = large || r->entities.size() > kMarkedNeighbourLinking;
    }
    return large ? fellows : 0;
}

void Relationship::leaveMembers(Departure& departure)
{
    for (Entity* e : entities)
        e->removeRelationship(this);
    if (departure.pairsStay)
        return;
    const size_t n = entities.size();
    if (n <= kMarkedNeighbourLinking) {
        for (size_t j = 0; j < n; ++j)
            for (size_t k = j + 1; k < n; ++k)
                if (departure.stays(entities[j]) && departure.stays(entities[k]) &&
                    !shareRelationship(entities[j], entities[k]))
                    entities[j]->removeNeighbor(entities[k]);
        return;
    }
    // Many pairs: the fellows of each member in its other relationships are looked up, not
    // searched for pair by pair.
    std::vector<const Entity*>& fellows = departure.fellows;
    for (size_t j = 0; j < n; ++j) {
        if (!departure.stays(entities[j]))
            continue;
        fellows.clear();
        for (const Relationship* r : entities[j]->relationships)
            fellows.insert(fellows.end(), r->entities.begin(), r->entities.end());
        std::sort(fellows.begin(), fellows.end(), std::less<const Entity*>());
        for (size_t k = j + 1; k < n; ++k)
            if (departure.stays(entities[k]) &&
                !std::binary_search(fellows.begin(), fellows.end(), entities[k], std::less<const Entity*>()))
                entities[j]->removeNeighbor(entities[k]);
    }
}

bool Relationship::anotherHoldsStaying(const Departure& departure) const
{
    const Entity* fewest = nullptr;
    size_t staying = 0;
    for (const Entity* e : entities)
        if (departure.stays(e)) {
            ++staying;
            if (!fewest || e->relationships.size() < fewest->relationships.size())
                fewest = e;
        }
    if (staying < 2)
        return true;
    // The candidates are the relationships of the member in fewest. A large one is looked for
    // in the member's list rather than the member in it: a merge appends the one holding
    // everything last, so those lists are searched from the back.
    auto lists = [](const Entity* e, const Relationship* r) {
        if (r->entities.size() <= kMarkedNeighbourLinking)
            return containsPointer(e, r->entities);
        return std::find(e->relationships.rbegin(), e->relationships.rend(), r) != e->relationships.rend();
    };
    for (auto it = fewest->relationships.rbegin(); it != fewest->relationships.rend(); ++it) {
        const Relationship* r = *it;
        if (r == this || r->entities.size() < staying)
            continue;
        if (std::all_of(entities.begin(), entities.end(),
                        [&](const Entity* e) { return e == fewest || !departure.stays(e) || lists(e, r); }))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Accessors

std::vector<int> Relationship::getEntityIndices() const
{
    return indicesOfElements(entities);
}

int Relationship::indexOfEntity(const Entity* e) const
{
    auto it = std::find(entities.begin(), entities.end(), e);
    return static_cast<int>(it - entities.begin());
}

Entity* Relationship::findEntityByIndex(int k) const
{
    for (Entity* e : entities)
        if (e->getIndex() == k)
            return e;
    return nullptr;
}

int Relationship::nextEntityIndex(const Entity* e) const
{
    const int n = getCardinality();
    const int pos = indexOfEntity(e);
    if (pos == n) {
        printMessage("entity not inside relationship");
        return -1;
    }
    return entities[(pos + 1) % n]->getIndex();
}

int Relationship::previousEntityIndex(const Entity* e) const
{
    const int n = getCardinality();
    const int pos = indexOfEntity(e);
    if (pos == n) {
        printMessage("entity not inside relationship");
        return -1;
    }
    return entities[(pos + n - 1) % n]->getIndex();
}

bool Relationship::areConsecutive(const Entity* e, const Entity* f) const
{
    const int n = getCardinality();
    const int pe = indexOfEntity(e);
    const int pf = indexOfEntity(f);
    if (pe == n || pf == n)
        return false;
    const int d = std::abs(pe - pf);
    return d == 1 || d == n - 1;
}

void Relationship::setDualElement(Entity* e)
{
    if (!e)
        printWarning("NULL dual element");
    dualElement = e;
}

// ---------------------------------------------------------------------------------------------
// Centre, observer and order

void Relationship::update(bool refreshCentre, bool refreshShape)
{
    if (refreshCentre)
        updateCenterAndObserver();
    if (refreshShape)
        updateGeometry();
}

void Relationship::updateCenterAndObserver()
{
    center = computeCentroid(entities);
    if (getCardinality() >= 3)
        setObserverAndOrder(center);
}

void Relationship::updateAdjacentCenters()
{
    for (Relationship* r : adjacentRelationships)
        r->updateCenterAndObserver();
}

void Relationship::setObserverAndOrder(const Point3& p)
{
    observer = p;
    if (getCardinality() < 4)
        return;
    std::vector<std::pair<double, Entity*>> byAngle;
    byAngle.reserve(entities.size());
    for (Entity* e : entities)
        byAngle.emplace_back(std::atan2(e->y - p.y, e->x - p.x), e);
    std::stable_sort(byAngle.begin(), byAngle.end(),
                     [](const auto& a, const auto& b) { return angleBefore(a.first, b.first); });
    for (size_t i = 0; i < byAngle.size(); ++i)
        entities[i] = byAngle[i].second;
}

void Relationship::randomObserverInHull()
{
    computeConvexHull();
    // A hull without interior would never take a random point.
    bool finite = std::all_of(convexHull.begin(), convexHull.end(), [](const Point3& p) {
        return std::isfinite(p.x) && std::isfinite(p.y);
    });
    double area = convexHull.size() >= 3 && finite ? std::fabs(shoelace(convexHull)) : 0.0;
    if (area > 0.0 && std::isfinite(area))
        setObserverAndOrder(randomPointInPolygon(convexHull));
    else
        setObserverAndOrder(center);
    updateGeometry();
}

void Relationship::computeConvexHull()
{
    if (!convexHullOfElements(entities, convexHull) || convexHull.size() < 3)
        printMessage("%d'sconvex hull is constructed with %d! points", index, static_cast<int>(convexHull.size()));
}

std::vector<int> Relationship::getVertexOrder(const std::vector<Point3>& locations) const
{
    if (locations.size() != entities.size()) {
        printError("wrong loclist");
        return {};
    }
    std::vector<int> indices = getEntityIndices();
    if (getCardinality() >= 4)
        return orderIndicesAroundCentroid(indices, locations);
    return indices;
}

std::vector<int> orderIndicesAroundCentroid(const std::vector<int>& indices, const std::vector<Point3>& locations)
{
    return sortIndicesByAngle(centroidOfPoints(locations), indices, locations);
}

std::vector<int> sortIndicesByAngle(const Point3& centre, const std::vector<int>& indices,
                                    const std::vector<Point3>& locations)
{
    std::vector<std::pair<double, int>> byAngle;
    const size_t n = std::min(indices.size(), locations.size());
    for (size_t i = 0; i < n; ++i)
        byAngle.emplace_back(std::atan2(locations[i].y - centre.y, locations[i].x - centre.x), indices[i]);
    std::stable_sort(byAngle.begin(), byAngle.end(),
                     [](const auto& a, const auto& b) { return angleBefore(a.first, b.first); });
    std::vector<int> out;
    out.reserve(n);
    for (const auto& p : byAngle)
        out.push_back(p.second);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Siblings and adjacent relationships

std::vector<Relationship*> Relationship::getIdenticalSiblings() const
{
    std::vector<Relationship*> out;
    for (Relationship* r : adjacentRelationships)
        if (sameEntitySet(this, r))
            out.push_back(r);
    return out;
}

std::vector<int> Relationship::getIdenticalSiblingIndices() const
{
    return indicesOfElements(getIdenticalSiblings());
}

bool Relationship::isFirstOfIdenticalSiblings() const
{
    for (const Relationship* r : getIdenticalSiblings())
        if (r->getIndex() <= index)
            return false;
    return true;
}

bool Relationship::hasIdenticalSibling() const
{
    for (const Relationship* r : adjacentRelationships)
        if (r->getCardinality() == getCardinality() && sameElements(entities, r->entities))
            return true;
    return false;
}

bool Relationship::hasSameEntities(const std::vector<Entity*>& list) const
{
    return sameElements(entities, list);
}

bool Relationship::hasSameEntitiesAs(const Relationship* r) const
{
    return sameElements(entities, r->entities);
}

std::vector<Relationship*> Relationship::adjacentMonogons() const
{
    std::vector<Relationship*> out;
    for (const Relationship* r : adjacentRelationships)
        for (Relationship* m : r->adjacentRelationships)
            if (m->getCardinality() == 1)
                out.push_back(m);
    return out;
}

std::vector<Relationship*> Relationship::adjacentRelationshipsContaining(const std::vector<Entity*>& list) const
{
    std::vector<Relationship*> out;
    for (Relationship* r : adjacentRelationships)
        if (entitiesInRelationship(r, list))
            out.push_back(r);
    return out;
}

int Relationship::sharedEntityCountWithin(const std::vector<Relationship*>& list) const
{
    int sum = 0;
    for (const Relationship* r : adjacentRelationships)
        if (containsPointer(r, list))
            sum += static_cast<int>(sharedEntities(r, this).size());
    return sum;
}

int Relationship::countAdjacentIn(const std::vector<Relationship*>& list) const
{
    int count = 0;
    for (const Relationship* r : adjacentRelationships)
        if (containsPointer(r, list))
            ++count;
    return count;
}

std::vector<Entity*> Relationship::entitiesInOtherRelationships() const
{
    std::vector<Entity*> out;
    if (adjacentRelationships.empty())
        return out;
    for (Entity* e : entities)
        if (e->getDegree() != 1)
            out.push_back(e);
    return out;
}

std::vector<Entity*> Relationship::entitiesWithDegree(int d) const
{
    std::vector<Entity*> out;
    if (d <= 0) {
        printError("incorrect degree");
        return out;
    }
    for (Entity* e : entities)
        if (e->getDegree() == d)
            out.push_back(e);
    return out;
}

std::vector<Point3> Relationship::outlinePoints() const
{
    if (getCardinality() != 2)
        return locationsOf(entities);
    std::vector<Point3> out;
    for (const Scaffold& s : scaffolds)
        out.insert(out.end(), s.points.begin(), s.points.end());
    return out;
}

// ---------------------------------------------------------------------------------------------
// Measures

double Relationship::getArea() const
{
    const int n = getCardinality();
    if (n == 2) {
        auto [length, t] = lensOf(*this);
        double s = std::sin(t / 2.0);
        return (t - std::sin(t)) * length * length / (4.0 * s * s);
    }
    if (n == 0)
        return 0.0;
    return std::fabs(shoelace(locationsOf(entities))) / 2.0;
}

double Relationship::getAreaByFan() const
{
    const int n = getCardinality();
    if (n == 2)
        return getArea();
    if (n == 0)
        return 0.0;
    Point3 c = computeCentroid(entities);
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += triangleArea(c, entities[i]->getLoc(), entities[(i + 1) % n]->getLoc());
    return sum;
}

double Relationship::getPerimeter() const
{
    const int n = getCardinality();
    if (n == 2) {
        auto [length, t] = lensOf(*this);
        return length * t / (2.0 * std::sin(t / 2.0));
    }
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += distance2D(entities[i]->getLoc(), entities[(i + 1) % n]->getLoc());
    return sum;
}

double Relationship::getAspectEnergy() const
{
    const double p = getPerimeter();
    const double n = getCardinality();
    return p * p - 4.0 * n * std::tan(M_PI / n) * getArea();
}

double Relationship::circumRadius()
{
    center = computeCentroid(entities);
    double radius = 0.0;
    for (const Entity* e : entities)
        radius = std::max(radius, distance3D(e->getLoc(), center));
    return radius;
}

double Relationship::angleVariance() const
{
    const double target = regularPolygonAngle(this);
    double sum = 0.0;
    for (size_t i = 0; i < entities.size(); ++i) {
        double d = interiorAngle(entities, i) - target;
        sum += d * d;
    }
    return sum;
}

double Relationship::edgeVariance() const
{
    const size_t n = entities.size();
    if (n == 0)
        return 0.0;
    std::vector<double> lengths;
    double mean = 0.0;
    for (size_t i = 0; i < n; ++i) {
        lengths.push_back(distance3D(entities[i]->getLoc(), entities[(i + 1) % n]->getLoc()));
        mean += lengths.back();
    }
    mean /= static_cast<double>(n);
    double sum = 0.0;
    for (double l : lengths)
        sum += (l - mean) * (l - mean);
    return sum;
}

double Relationship::uniformAreaEnergy(double expected) const
{
    double d = getArea() - expected;
    double energy = d * d;
    printMessage("R%d uniform area energy: %f", index, energy);
    return energy;
}

void Relationship::reportEdgesAndAngles() const
{
    const size_t n = entities.size();
    for (size_t i = 0; i < n; ++i) {
        const Entity* a = entities[i];
        const Entity* b = entities[(i + 1) % n];
        printMessage("R%d edge(%3d,%3d) length: %.16f", index, a->getIndex(), b->getIndex(),
                     distance3D(a->getLoc(), b->getLoc()));
    }
    for (size_t i = 0; i < n; ++i)
        printMessage("R%d: angle %3d: %.16f", index, entities[i]->getIndex(), interiorAngle(entities, i));
}

double regularPolygonAngle(const Relationship* r)
{
    const double n = r->getCardinality();
    return (n - 2.0) * M_PI / n;
}

double Relationship::scaleBySqrtCardinality(double f) const
{
    return std::sqrt(static_cast<double>(getCardinality())) * f;
}

double Relationship::scaleBySqrtDegree(double f) const
{
    return std::sqrt(static_cast<double>(getDegree())) * f;
}

int Relationship::sumEntityDegree() const
{
    int sum = 0;
    for (const Entity* e : entities)
        sum += e->getDegree();
    return sum;
}

double Relationship::sortValue(int type) const
{
    if (!knownAttribute(type)) {
        printError("invalid compare type, card is used to sort");
        return getCardinality();
    }
    return relationshipAttribute(this, type);
}

double Relationship::attributeValue(int type) const
{
    if (!knownAttribute(type)) {
        confirmWarning("please sort the data first");
        return 0.0;
    }
    return relationshipAttribute(this, type);
}

void Relationship::computeBoundingBox()
{
    if (entities.empty())
        return;
    if (getCardinality() == 1) {
        const Entity* e = entities[0];
        const double reach = 2.0 * monogonRadius + monogonLength;
        minX = static_cast<float>(e->x - reach);
        maxX = static_cast<float>(e->x + monogonLength + 2.0 * monogonRadius);
        minY = static_cast<float>(e->y - reach);
        maxY = static_cast<float>(e->y + monogonLength + 2.0 * monogonRadius);
        return;
    }
    double x0 = entities[0]->x, x1 = x0, y0 = entities[0]->y, y1 = y0;
    for (const Entity* e : entities) {
        x0 = std::min(x0, e->x);
        x1 = std::max(x1, e->x);
        y0 = std::min(y0, e->y);
        y1 = std::max(y1, e->y);
    }
    minX = static_cast<float>(x0);
    maxX = static_cast<float>(x1);
    minY = static_cast<float>(y0);
    maxY = static_cast<float>(y1);
}
