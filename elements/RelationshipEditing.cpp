// Moving and reordering one relationship's entities, the pairs it shares with other
// relationships, and saving and restoring its own layout.

#include "elements/Entity.h"
#include "elements/Geometry.h"
#include "elements/Log.h"
#include "elements/Relationship.h"
#include "elements/Topology.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <deque>
#include <optional>

namespace {

// Shown when a pair of positions or entities cannot be used: an out-of-range position, a list that
// is not exactly two entities, or two coincident points to flip around.
constexpr const char* kBadPair = "please select two entities with right click";
// Shown when backup records cannot be matched to members by index; restoreBackupLocations also
// shows it for a size mismatch.
constexpr const char* kWrongBackup = "wrong backup locations";

// Refreshes the centre first (this relationship's centre and observer, then its neighbours'
// centres) and the shape second (its own geometry, then its neighbours'); either part can be
// skipped by its flag.
void refresh(Relationship& r, bool refreshCentre, bool refreshShape)
{
    if (refreshCentre) {
        r.updateCenterAndObserver();
        r.updateAdjacentCenters();
    }
    if (refreshShape) {
        r.updateGeometry();
        r.updateAdjacentGeometries();
    }
}

// Plain Euclidean distance; arrangeSharedEntities uses it to pick which side of an entity a shared
// partner goes on.
double distance3D(const Point3& a, const Point3& b)
{
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Every entity moves to centre + f (p - centre).
void scaleAbout(const std::vector<Entity*>& entities, const Point3& c, double f)
{
    // Scales x, y and z alike: with centre (1,0,0) and f = 2 an entity at (2,0,0) moves to
    // (3,0,0); f = 0.5 would put it at (1.5,0,0).
    for (Entity* e : entities)
        e->setLoc(Point3{c.x + f * (e->x - c.x), c.y + f * (e->y - c.y), c.z + f * (e->z - c.z)});
}

void rotateAbout(const std::vector<Entity*>& entities, const Point3& c, double radians)
{
    for (Entity* e : entities) {
        // The offset is turned by rotate2D, but only its x and y are kept: every entity ends up at
        // the centre's z.
        const Point3 turned = rotate2D(Point3{e->x - c.x, e->y - c.y, e->z - c.z}, radians);
        e->setLoc(Point3{c.x + turned.x, c.y + turned.y, c.z});
    }
}

bool validPositions(int i, int j, int n)
{
    // Both positions must lie in [0, n); i == j passes, so callers that care about equal positions
    // check that themselves.
    return i >= 0 && i < n && j >= 0 && j < n;
}

// For each record, the member it restores: the first member with the record's index that no
// earlier record took. False, with nothing chosen, when some record finds none.
bool matchRecords(const std::vector<Entity*>& members, const std::vector<BackupLocation>& records,
                  std::vector<Entity*>& matched)
{
    // Members sharing an index are taken in member order, so members with indices 5, 5, 7 and
    // records 5, 5, 7 match the first 5, the second 5, then 7; a record whose index has no untaken
    // member fails the whole match.
    matched.clear();
    for (const BackupLocation& record : records) {
        Entity* found = nullptr;
        for (Entity* e : members)
            if (e->getIndex() == record.index && std::find(matched.begin(), matched.end(), e) == matched.end()) {
                found = e;
                break;
            }
        if (!found) {
            matched.clear();
            return false;
        }
        matched.push_back(found);
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Moving one relationship

void Relationship::translate(double dx, double dy, bool refreshCentre, bool refreshShape)
{
    // The new z is always 0, so translating also flattens every member onto the plane z = 0.
    for (Entity* e : entities)
        e->setLoc(Point3{e->x + dx, e->y + dy, 0.0});
    refresh(*this, refreshCentre, refreshShape);
}

void Relationship::moveCenterTo(double x, double y, bool refreshCentre, bool refreshShape)
{
    // Nothing to centre on; this guard keeps computeCentroid from running on an empty list.
    if (entities.empty())
        return;
    // The shift uses the centroid of the members, not the stored centre: a centroid at (1,2) and a
    // target of (4,4) translate by (3,2).
    const Point3 c = computeCentroid(entities);
    translate(x - c.x, y - c.y, refreshCentre, refreshShape);
}

void Relationship::rotate(double degrees, bool refreshCentre, bool refreshShape)
{
    // The angle changes sign, so 90 degrees becomes -pi/2 radians.
    const double a = -degrees * M_PI / 180.0;
    // A relationship with one member keeps its turn in monogonRotation and rebuilds its own shape;
    // its entity does not move and no neighbour is refreshed.
    if (getCardinality() == 1) {
        monogonRotation = static_cast<float>(monogonRotation + a);
        monogonGeometry();
        return;
    }
    // Turns about the stored centre, which can differ from the members' centroid if it was not
    // refreshed after an earlier move.
    rotateAbout(entities, center, a);
    refresh(*this, refreshCentre, refreshShape);
}

void Relationship::rotateAboutPoint(double radians, const Point3& p, bool refreshCentre, bool refreshShape)
{
    // Takes radians as given, with no sign change, unlike rotate.
    if (getCardinality() == 1) {
        monogonRotation = static_cast<float>(monogonRotation + radians);
        monogonGeometry();
        return;
    }
    rotateAbout(entities, p, radians);
    refresh(*this, refreshCentre, refreshShape);
}

void Relationship::scale(double f, bool refreshCentre, bool refreshShape)
{
    // A factor of 1 changes nothing and skips the refreshes too; a negative factor is used by its
    // size, so -2 enlarges by 2 and never mirrors.
    if (f == 1.0)
        return;
    f = std::fabs(f);
    if (getCardinality() == 1) {
        monogonLength *= f;
        monogonRadius *= f;
        monogonGeometry();
        // Only scale marks the tube invalid for a one-member relationship; scaleShape leaves
        // tubeValid as it is.
        tubeValid = false;
        return;
    }
    scaleAbout(entities, center, f);
    refresh(*this, refreshCentre, refreshShape);
}

void Relationship::scaleShape(double f)
{
    // Same scaling as scale, but only this relationship's geometry is rebuilt: its centre and its
    // neighbours are left as they were.
    if (f == 1.0)
        return;
    f = std::fabs(f);
    if (getCardinality() == 1) {
        monogonLength *= f;
        monogonRadius *= f;
        monogonGeometry();
        return;
    }
    scaleAbout(entities, center, f);
    updateGeometry();
}

void Relationship::shrink(bool refreshCentre, bool refreshShape)
{
    // Fixed 0.9 about the stored centre; enlarge uses 1.1, so shrinking and then enlarging leaves
    // a factor of 0.99, not 1.
    scaleAbout(entities, center, 0.9);
    refresh(*this, refreshCentre, refreshShape);
}

void Relationship::enlarge(bool refreshCentre, bool refreshShape)
{
    scaleAbout(entities, center, 1.1);
    refresh(*this, refreshCentre, refreshShape);
}

void Relationship::regularize(bool refreshCentre, bool refreshShape)
{
    const int n = getCardinality();
    // The radius grows with the square root of the member count: 4 members give radius 0.1, and
    // entity i sits at angle 2*pi*i/4, that is 0, 90, 180 and 270 degrees, at z = 0.
    const double r = 0.05 * std::sqrt(static_cast<double>(n));
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * i / n;
        entities[i]->setLoc(Point3{center.x + r * std::cos(a), center.y + r * std::sin(a), 0.0});
    }
    refresh(*this, refreshCentre, refreshShape);
}

bool Relationship::flipAroundTwoVertices(const Point3& p, const Point3& q, bool refreshCentre, bool refreshShape)
{
    // Each entity becomes p + k*d - w, where w is its offset from p and k = 2(w.d)/|d|^2: with p =
    // (0,0,0) and q = (1,0,0), an entity at (2,1,0) has k = -4 and lands at (2,-1,0).
    const Point3 d{p.x - q.x, p.y - q.y, p.z - q.z};
    const double dd = d.x * d.x + d.y * d.y + d.z * d.z;
    // Two coincident points give no line to mirror in.
    if (!(dd > 0.0) || !std::isfinite(dd)) {
        printMessage("%s", kBadPair);
        return false;
    }
    for (Entity* e : entities) {
        const Point3 w{e->x - p.x, e->y - p.y, e->z - p.z};
        const double k = 2.0 * (w.x * d.x + w.y * d.y + w.z * d.z) / dd;
        e->setLoc(Point3{p.x + k * d.x - w.x, p.y + k * d.y - w.y, p.z + k * d.z - w.z});
    }
    refresh(*this, refreshCentre, refreshShape);
    return true;
}

bool Relationship::flipAboutEntities(int i, int j, bool refreshCentre, bool refreshShape)
{
    if (!validPositions(i, j, getCardinality())) {
        printMessage("%s", kBadPair);
        return false;
    }
    // Equal positions pass validPositions but give coincident points, which flipAroundTwoVertices
    // then rejects.
    return flipAroundTwoVertices(entities[i]->getLoc(), entities[j]->getLoc(), refreshCentre, refreshShape);
}

// Swaps both the locations and the slots, so every slot keeps its location and only the entity in
// it changes: with A at P in slot 0 and B at Q in slot 2, B ends at P in slot 0 and A at Q in slot
// 2. Invalid or equal positions do nothing, silently, and nothing is refreshed.
void Relationship::swapEntitiesAt(int i, int j)
{
    if (!validPositions(i, j, getCardinality()) || i == j)
        return;
    Entity* a = entities[i];
    Entity* b = entities[j];
    const Point3 la = a->getLoc();
    a->setLoc(b->getLoc());
    b->setLoc(la);
    std::swap(entities[i], entities[j]);
}

bool Relationship::swapEntitiesAtChecked(int i, int j, bool refreshCentre, bool refreshShape)
{
    if (!validPositions(i, j, getCardinality())) {
        printMessage("%s", kBadPair);
        return false;
    }
    // Equal positions pass the check here: nothing is swapped, but the refresh still runs.
    swapEntitiesAt(i, j);
    refresh(*this, refreshCentre, refreshShape);
    return true;
}

bool Relationship::swapEntities(const std::vector<Entity*>& pair, bool refreshCentre, bool refreshShape)
{
    if (pair.size() != 2) {
        printMessage("%s", kBadPair);
        return false;
    }
    const int n = getCardinality();
    const int i = indexOfEntity(pair[0]);
    const int j = indexOfEntity(pair[1]);
    // indexOfEntity answers the cardinality for an entity that is not a member, which is what this
    // test relies on.
    if (i == n || j == n) {
        printMessage("wrong swap list");
        return false;
    }
    swapEntitiesAt(i, j);
    refresh(*this, refreshCentre, refreshShape);
    return true;
}

void Relationship::nextPermutation(bool refreshCentre, bool refreshShape)
{
    const int n = getCardinality();
    // Needs at least three members, since only the first three positions are permuted.
    if (n < 3)
        return;
    // The permutation starts from the identity on every call, so next_permutation always gives 0,
    // 2, 1, …: slots 1 and 2 trade entities while each slot keeps its location, as with
    // swapEntitiesAt(1, 2), and every z becomes 0.
    std::vector<int> p(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k)
        p[k] = k;
    std::next_permutation(p.begin(), p.begin() + 3);
    for (int k : p)
        printMessage("%d", k);

    std::vector<Point3> locations;
    for (const Entity* e : entities)
        locations.push_back(e->getLoc());
    std::vector<Entity*> reordered;
    for (int k = 0; k < n; ++k) {
        entities[k]->setLoc(Point3{locations[p[k]].x, locations[p[k]].y, 0.0});
        reordered.push_back(entities[p[k]]);
    }
    entities = reordered;
    if (getCardinality() != n)
        printMessage("the polygon is not correct");
    refresh(*this, refreshCentre, refreshShape);
}

void Relationship::arrangeSharedEntities()
{
    // With no neighbours nothing is arranged, and the refreshes at the end are skipped as well.
    if (adjacentRelationships.empty())
        return;
    // The walk rereads the cardinality each time, and a step of 2 skips a slot just given a
    // partner, so that partner is not moved again.
    for (int a = 0; a < getCardinality();) {
        const int n = getCardinality();
        const int next = (a + 1) % n;
        const int previous = (a - 1 + n) % n;
        const std::vector<SharedEdge> shared = getSharedEdges(entities[a]);
        auto position = [this](const Entity* e) { return indexOfEntity(e); };
        auto consecutive = [n](int d, int e) { return d == (e + 1) % n || e == (d + 1) % n; };
        int step = 1;

        // The partner of the walked entity goes beside it, on the side nearer the sharer.
        auto placePartner = [&](int d, int e, const Relationship* other) {
            int target;
            // The partner goes on the side nearer the sharer's centre: with the sharer at (0,0),
            // next at (3,0) and previous at (1,0), it goes to previous. A tie goes to next.
            if (distance3D(other->center, entities[next]->getLoc()) >
                distance3D(other->center, entities[previous]->getLoc())) {
                target = previous;
            } else {
                target = next;
                step = 2;
            }
            // The partner is whichever of d and e is not a; if neither is a, nothing moves.
            if (d == a)
                swapEntitiesAt(e, target);
            else if (e == a)
                swapEntitiesAt(d, target);
        };
        // The partner m goes to the neighbour of a that the consecutive pair (d, e) leaves free.
        auto toFreeNeighbour = [&](int d, int e, int m) {
            // If d follows e and d is a, then e is already a's previous neighbour, so the free
            // side is next; the other three cases mirror this.
            if (d == (e + 1) % n) {
                if (d == a)
                    swapEntitiesAt(m, next);
                else if (e == a)
                    swapEntitiesAt(m, previous);
            } else if (e == (d + 1) % n) {
                if (d == a)
                    swapEntitiesAt(m, previous);
                else if (e == a)
                    swapEntitiesAt(m, next);
            }
        };

        // With one shared pair, only a non-consecutive pair is moved.
        if (shared.size() == 1) {
            const int dx = position(shared[0].a);
            const int dy = position(shared[0].b);
            if (dx != a && dy != a)
                printError("wrong shared vertices");
            if (!consecutive(dx, dy))
                placePartner(dx, dy, shared[0].other);
        } else if (shared.size() >= 2) {
            const int d0 = position(shared[0].a), e0 = position(shared[0].b);
            const int d1 = position(shared[1].a), e1 = position(shared[1].b);
            if (d0 != a && e0 != a)
                printError("wrong shared vertices");
            if (d1 != a && e1 != a)
                printError("wrong shared vertices");
            const bool first = consecutive(d0, e0);
            const bool second = consecutive(d1, e1);
            if (!(first && second)) {
                const int l = d0 == a ? e0 : d0;
                const int m = d1 == a ? e1 : d1;
                // Both pairs have the same partner, so only the first pair is placed, and only if
                // it is not consecutive yet.
                if (l == m) {
                    if (!first)
                        placePartner(d0, e0, shared[0].other);
                } else {
                    step = 2;
                    // A pair that is already consecutive stays; the other partner takes the free
                    // side. If neither is consecutive, l goes next when the first sharer is nearer
                    // to next than the second.
                    if (first) {
                        toFreeNeighbour(d0, e0, m);
                    } else if (second) {
                        toFreeNeighbour(d1, e1, l);
                    } else if (distance3D(shared[1].other->center, entities[next]->getLoc()) >
                               distance3D(shared[0].other->center, entities[next]->getLoc())) {
                        swapEntitiesAt(l, next);
                        swapEntitiesAt(m, previous);
                    } else {
                        swapEntitiesAt(m, next);
                        swapEntitiesAt(l, previous);
                    }
                }
            }
        }
        a += step;
    }
    updateCenterAndObserver();
    updateAdjacentCenters();
    updateGeometry();
    updateAdjacentGeometries();
}

// ---------------------------------------------------------------------------------------------
// Shared pairs and cycles

namespace {

// A neighbour's shared pair that misses e means the incidence lists disagree: one caller stops
// there, the other skips that neighbour.
enum class OnBrokenPair { Stop, Skip };

// The edges r shares with the neighbours it meets at e; with a partner, those holding it only.
std::vector<SharedEdge> sharedEdgesThrough(const Relationship* r, const Entity* e, std::optional<const Entity*> partner,
                                           OnBrokenPair onBroken)
{
    std::vector<SharedEdge> out;
    // Reports and returns empty when e is not a member.
    if (r->indexOfEntity(e) == r->getCardinality()) {
        printMessage("entity is not incident to relationship");
        return out;
    }
    // Goes through e's own relationships, not r's adjacency list, and keeps only those sharing
    // exactly two entities with r.
    for (Relationship* other : e->relationships) {
        if (other == r)
            continue;
        const std::vector<Entity*> shared = sharedEntities(other, r);
        if (shared.size() != 2)
            continue;
        if (shared[0] != e && shared[1] != e) {
            // Stop returns the pairs found so far; Skip logs an error and goes on to the next
            // relationship.
            if (onBroken == OnBrokenPair::Stop) {
                printMessage("the shared entities are wrong");
                return out;
            }
            printError("the shared entities are wrong");
            continue;
        }
        // With a partner, only pairs holding both e and that partner are kept.
        if (!partner || shared[0] == *partner || shared[1] == *partner)
            out.push_back(SharedEdge{shared[0], shared[1], other});
    }
    return out;
}

} // namespace

std::vector<SharedEdge> Relationship::getSharedEdges(const Entity* e) const
{
    return sharedEdgesThrough(this, e, std::nullopt, OnBrokenPair::Stop);
}

std::vector<SharedEdge> Relationship::getSharedEdgesAt(const Entity* e, const Entity* f) const
{
    return sharedEdgesThrough(this, e, f, OnBrokenPair::Skip);
}

std::vector<SharedEdge> Relationship::getAllSharedEdges() const
{
    // Unlike the per-entity lookups, every neighbour sharing exactly two entities is kept, with no
    // check on which entities they are.
    std::vector<SharedEdge> out;
    for (Relationship* other : adjacentRelationships) {
        const std::vector<Entity*> shared = sharedEntities(other, this);
        if (shared.size() == 2)
            out.push_back(SharedEdge{shared[0], shared[1], other});
    }
    return out;
}

int Relationship::findCycleClosingEdge(std::vector<Entity*>& entitiesOut,
                                       std::vector<Relationship*>& relationshipsOut) const
{
    // The outputs are only appended to, never cleared; no members gives 0, while no cycle found
    // gives -1.
    if (entities.empty())
        return 0;
    std::vector<std::pair<int, int>> keys;
    // Shared pairs are added one at a time as sorted index pairs, skipping repeats; the first pair
    // that closes a cycle stops the search. For example, pairs (1,2) and (2,3) close nothing, and
    // adding (1,3) returns 3 along with that pair and its sharer.
    for (const SharedEdge& edge : getAllSharedEdges()) {
        const int i = edge.a->getIndex();
        const int j = edge.b->getIndex();
        const std::pair<int, int> key{std::min(i, j), std::max(i, j)};
        if (std::find(keys.begin(), keys.end(), key) != keys.end())
            continue;
        keys.push_back(key);
        const int girth = shortestCycleLength(keys);
        if (girth != -1) {
            relationshipsOut.push_back(edge.other);
            entitiesOut.push_back(edge.a);
            entitiesOut.push_back(edge.b);
            return girth;
        }
    }
    return -1;
}

int shortestCycleLength(const std::vector<std::pair<int, int>>& edges)
{
    // Fewer than three edges are treated as having no cycle.
    if (edges.size() < 3)
        return -1;
    std::vector<int> vertices;
    // Maps the given indices to compact numbers 0..count-1, in the order they first appear, by
    // linear search.
    auto vertexOf = [&vertices](int index) {
        auto it = std::find(vertices.begin(), vertices.end(), index);
        if (it != vertices.end())
            return static_cast<int>(it - vertices.begin());
        vertices.push_back(index);
        return static_cast<int>(vertices.size()) - 1;
    };
    std::vector<std::pair<int, int>> local;
    for (const auto& [i, j] : edges) {
        const int u = vertexOf(i);
        const int v = vertexOf(j);
        local.emplace_back(u, v);
    }
    std::vector<std::vector<int>> neighbours(vertices.size());
    for (const auto& [u, v] : local) {
        neighbours[u].push_back(v);
        neighbours[v].push_back(u);
    }

    constexpr int kUnreached = 1000000000;
    int best = INT_MAX;
    const int count = static_cast<int>(vertices.size());
    // Runs a breadth-first search from every vertex, and every non-tree edge (u, v) gives a cycle
    // of at most dist[u] + dist[v] + 1; the smallest over all starts is the shortest cycle. For a
    // triangle 0-1-2 started at 0, edge 1-2 gives 1 + 1 + 1 = 3.
    for (int s = 0; s < count; ++s) {
        std::vector<int> dist(vertices.size(), kUnreached);
        std::vector<int> parent(vertices.size(), -1);
        std::deque<int> queue{s};
        dist[s] = 0;
        while (!queue.empty()) {
            const int u = queue.front();
            queue.pop_front();
            for (int v : neighbours[u]) {
                if (dist[v] == kUnreached) {
                    dist[v] = dist[u] + 1;
                    parent[v] = u;
                    queue.push_back(v);
                } else if (parent[u] != v && parent[v] != u) {
                    best = std::min(best, dist[u] + dist[v] + 1);
                }
            }
        }
    }
    return best == INT_MAX ? -1 : best;
}

// ---------------------------------------------------------------------------------------------
// Backups

void Relationship::saveBackupLayout()
{
    // saveBackupLayout and saveBackupLocations write the same backupLocations, but only
    // saveBackupLayout writes the scaffolds, centre and observer, which restoreLayout restores
    // from their last layout save.
    saveLocationsTo(backupLocations);
    backupScaffolds = scaffolds;
    backupCenter = center;
    backupObserver = observer;
}

void Relationship::saveBackupLocations()
{
    saveLocationsTo(backupLocations);
}

void Relationship::saveLocationsTo(std::vector<BackupLocation>& list) const
{
    // One record per member, in slot order, tagged with the entity's index so it can be matched
    // again later.
    list.clear();
    for (const Entity* e : entities)
        list.push_back(BackupLocation{e->getIndex(), e->getLoc()});
}

bool Relationship::restoreLayout()
{
    if (backupLocations.size() != entities.size()) {
        printMessage("cannot resume layout from different size backup");
        return false;
    }
    std::vector<Entity*> order;
    if (!matchRecords(entities, backupLocations, order)) {
        printMessage("%s", kWrongBackup);
        return false;
    }
    if (order.size() != entities.size()) {
        printError("resum layout fails");
        return false;
    }
    // Each matched entity gets its recorded location, and the slots are put back into record
    // order, so the saved member order returns along with the positions.
    for (size_t k = 0; k < order.size(); ++k)
        order[k]->setLoc(backupLocations[k].location);
    entities = order;
    scaffolds = backupScaffolds;
    center = backupCenter;
    observer = backupObserver;
    return true;
}

bool Relationship::restoreLocations(std::vector<BackupLocation> list)
{
    // Moves the members only: slot order, scaffolds and centre stay as they are.
    if (list.size() != entities.size()) {
        printMessage("cannot resume locations from different size backup");
        return false;
    }
    std::vector<Entity*> matched;
    if (!matchRecords(entities, list, matched)) {
        printMessage("%s", kWrongBackup);
        return false;
    }
    for (size_t k = 0; k < matched.size(); ++k)
        matched[k]->setLoc(list[k].location);
    return true;
}

bool Relationship::restoreBackupLocations()
{
    // Checks the size before restoreLocations does, so a size mismatch shows kWrongBackup rather
    // than the size message.
    if (backupLocations.size() != entities.size()) {
        printMessage("%s", kWrongBackup);
        return false;
    }
    return restoreLocations(backupLocations);
}
