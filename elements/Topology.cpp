/*
 * Answers incidence questions over Entity and Relationship pointers by scanning their lists,
 * asking membership from either side: isMember searches a relationship's entities, isIncident an
 * entity's relationships. ConsecutiveMembers keeps, for each relationship above 32 members, its
 * members sorted by address, and SideSharers caches the answer for each unordered pair of
 * entities; both stay correct only while the member and relationship lists they read are
 * unchanged. Every comparator goes through ordered and sortKeyBefore, so NaN keys still give
 * std::sort a strict weak ordering. Some queries print a message and return an empty result when
 * their inputs break what they expect.
 */
#include "elements/Topology.h"

#include "elements/Constants.h"
#include "elements/Entity.h"
#include "elements/Log.h"
#include "elements/Relationship.h"

#include <cmath>
#include <cstdlib>
#include <unordered_set>

namespace {

// Descending swaps the arguments rather than negating, so NaN lands first: ordered(NaN, 1.0,
// false) is sortKeyBefore(1.0, NaN), which is true.
bool ordered(double a, double b, bool ascending)
{
    return ascending ? sortKeyBefore(a, b) : sortKeyBefore(b, a);
}

bool isMember(const Entity* e, const Relationship* r)
{
    return containsPointer(e, r->entities);
}

bool isIncident(const Relationship* r, const Entity* e)
{
    return containsPointer(r, e->relationships);
}

void appendOnce(std::vector<Relationship*>& list, Relationship* r)
{
    if (!containsPointer(r, list))
        list.push_back(r);
}

} // namespace

// A plain a < b is false both ways for any NaN, which would tie NaN with every number and break
// the ordering that sorts rely on; here NaN follows each number and ties only with another NaN.
bool sortKeyBefore(double a, double b)
{
    if (std::isnan(a))
        return false;
    if (std::isnan(b))
        return true;
    return a < b;
}

int indexOfElement(const void* element, const std::vector<void*>& list)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == element)
            return static_cast<int>(i);
    return -1;
}

bool compareElementByIndex(const Element* a, const Element* b)
{
    return a->getIndex() < b->getIndex();
}

// Scans e2's relationships and searches each one's member list for e1.
bool shareRelationship(const Entity* e1, const Entity* e2)
{
    for (const Relationship* r : e2->relationships)
        if (isMember(e1, r))
            return true;
    return false;
}

int countSharedRelationships(const Entity* e1, const Entity* e2)
{
    int count = 0;
    for (const Relationship* r : e1->relationships)
        if (isIncident(r, e2))
            ++count;
    return count;
}

int sharedDigons(const Entity* e1, const Entity* e2, std::vector<Relationship*>& out)
{
    // A digon of e1 joins e2 when e2 is its other member: two comparisons, where a search of
    // e2's relationships made every digon of a stack cost the whole stack.
    int count = 0;
    for (Relationship* r : e1->relationships)
        if (r->getCardinality() == 2 && (r->entities[0] == e2 || r->entities[1] == e2)) {
            out.push_back(r);
            ++count;
        }
    return count;
}

int monogonsOfEntity(const Entity* e, std::vector<Relationship*>& out)
{
    int count = 0;
    for (Relationship* r : e->relationships)
        if (r->getCardinality() == 1) {
            out.push_back(r);
            ++count;
        }
    return count;
}

int sharedEdgeRelationships(const Entity* e1, const Entity* e2, std::vector<Relationship*>& out)
{
    // Consecutive members are members: e2's relationships need no search.
    int count = 0;
    for (Relationship* r : e1->relationships)
        if (r->areConsecutive(e1, e2)) {
            out.push_back(r);
            ++count;
        }
    return count;
}

// For own the answer is e1 != e2 with no lookup, as callers ask only about pairs taken from own's
// sides. Up to 32 members, a plain search is used; above that, the sorted positions are built on
// the first query and each later query takes two binary searches. Example: with n = 40, positions
// 0 and 39 give d = 39 = n - 1, consecutive across the wrap; positions 5 and 7 give d = 2, not
// consecutive.
bool ConsecutiveMembers::operator()(const Relationship* r, const Entity* e1, const Entity* e2)
{
    constexpr size_t kSearched = 32;
    if (r == own)
        return e1 != e2;
    const size_t n = r->entities.size();
    if (n <= kSearched)
        return r->areConsecutive(e1, e2);
    auto [at, made] = positions.try_emplace(r);
    std::vector<std::pair<const Entity*, int>>& placed = at->second;
    if (made) {
        placed.reserve(n);
        for (size_t i = 0; i < n; ++i)
            placed.emplace_back(r->entities[i], static_cast<int>(i));
        // The first occurrence of a member comes first, as a search finds it.
        std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) {
            // Equal addresses are ordered by position, so lower_bound reaches a repeated member's
            // first occurrence.
            return std::less<const Entity*>()(a.first, b.first) || (a.first == b.first && a.second < b.second);
        });
    }
    auto positionOf = [&placed](const Entity* e) {
        auto it = std::lower_bound(placed.begin(), placed.end(), e, [](const auto& p, const Entity* key) {
            // std::less gives a total order even on unrelated pointers, which the built-in < does
            // not promise.
            return std::less<const Entity*>()(p.first, key);
        });
        return it != placed.end() && it->first == e ? it->second : -1;
    };
    const int p1 = positionOf(e1);
    const int p2 = positionOf(e2);
    // A member that is not found makes the pair not consecutive.
    if (p1 < 0 || p2 < 0)
        return false;
    const int d = std::abs(p1 - p2);
    return d == 1 || d == static_cast<int>(n) - 1;
}

int sharedEdgeRelationships(const Entity* e1, const Entity* e2, std::vector<Relationship*>& out,
                            ConsecutiveMembers& consecutive)
{
    int count = 0;
    for (Relationship* r : e1->relationships)
        if (consecutive(r, e1, e2)) {
            out.push_back(r);
            ++count;
        }
    return count;
}

// The key puts the lower address first, so (a, b) and (b, a) share one entry. Only the first query
// scans e1's relationships; the returned reference stays valid across later calls because
// rehashing an unordered_map moves no elements.
const std::vector<Relationship*>& SideSharers::of(Entity* e1, Entity* e2)
{
    const std::pair<const Entity*, const Entity*> key = e1 < e2 ? std::make_pair(e1, e2) : std::make_pair(e2, e1);
    auto [at, made] = table.try_emplace(key);
    if (made) {
        sharedEdgeRelationships(e1, e2, at->second, consecutive);
        sortElementsByIndex(at->second);
    }
    return at->second;
}

// True when any entity other than e, sharing a relationship with e, lists r among its
// relationships.
bool neighbourInRelationship(const Entity* e, const Relationship* r)
{
    for (const Relationship* q : e->relationships)
        for (const Entity* s : q->entities)
            if (s != e && isIncident(r, s))
                return true;
    return false;
}

bool digonNeighbourInRelationship(const Entity* e, const Relationship* r)
{
    for (const Relationship* q : e->relationships) {
        if (q->getCardinality() != 2)
            continue;
        // The other end is whichever of the two positions does not hold e.
        const Entity* other = q->getEntity(0) == e ? q->getEntity(1) : q->getEntity(0);
        if (isIncident(r, other))
            return true;
    }
    return false;
}

// Each pair is checked once, through the later entity's neighbors list; zero or one entity counts
// as a clique.
bool isClique(std::vector<Entity*> entities)
{
    for (size_t i = 0; i < entities.size(); ++i)
        for (size_t j = i + 1; j < entities.size(); ++j)
            if (!containsPointer(entities[i], entities[j]->neighbors))
                return false;
    return true;
}

bool relationshipsIntersect(const Relationship* r1, const Relationship* r2)
{
    for (const Entity* e : r1->entities)
        if (isMember(e, r2))
            return true;
    return false;
}

std::vector<Entity*> sharedEntities(const Relationship* r1, const Relationship* r2)
{
    std::vector<Entity*> out;
    for (Entity* e : r1->entities)
        if (isMember(e, r2))
            out.push_back(e);
    return out;
}

// An empty r1 is contained in any relationship.
bool relationshipInRelationship(const Relationship* r1, const Relationship* r2)
{
    for (const Entity* e : r1->entities)
        if (!isMember(e, r2))
            return false;
    return true;
}

bool relationshipInList(const Relationship* r, std::vector<Entity*> entities)
{
    for (const Entity* e : r->entities)
        if (!containsPointer(e, entities))
            return false;
    return true;
}

bool entitiesInRelationship(const Relationship* r, std::vector<Entity*> entities)
{
    for (const Entity* e : entities)
        if (!isMember(e, r))
            return false;
    return true;
}

// Sorting the indices ignores member order, so {3,1,2} and {2,3,1} match, but repeats still count;
// differing cardinalities return before any index list is built.
bool sameEntitySet(const Relationship* r1, const Relationship* r2)
{
    if (r1->getCardinality() != r2->getCardinality())
        return false;
    std::vector<int> a = r1->getEntityIndices();
    std::vector<int> b = r2->getEntityIndices();
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

// Both branches append in the same scan order, so the output keeps first appearance either way;
// three relationships of 10 members, for example, total 30 and take the plain search.
std::vector<Entity*> entitiesOfRelationships(const std::vector<Relationship*>& relationships)
{
    size_t memberships = 0;
    for (const Relationship* r : relationships)
        memberships += r->entities.size();
    std::vector<Entity*> out;
    // Many members are told apart through a set, a few by looking.
    if (memberships <= 32) {
        for (const Relationship* r : relationships)
            for (Entity* e : r->entities)
                if (!containsPointer(e, out))
                    out.push_back(e);
        return out;
    }
    std::unordered_set<const Entity*> seen;
    seen.reserve(memberships);
    for (const Relationship* r : relationships)
        for (Entity* e : r->entities)
            if (seen.insert(e).second)
                out.push_back(e);
    return out;
}

// Candidates are the union of the entities' relationships, as any common relationship must be one
// of them; an empty entity list gives no result.
std::vector<Relationship*> commonRelationships(std::vector<Entity*> entities)
{
    std::vector<Relationship*> candidates;
    for (const Entity* e : entities)
        for (Relationship* r : e->relationships)
            appendOnce(candidates, r);
    std::vector<Relationship*> out;
    for (Relationship* r : candidates)
        if (entitiesInRelationship(r, entities))
            out.push_back(r);
    return out;
}

// Each relationship of e that meets r in exactly two entities contributes that pair, so r itself
// gives a pair only when it has two members.
std::vector<EntityPair> sharedEdgesAtEntity(const Relationship* r, const Entity* e)
{
    std::vector<EntityPair> out;
    if (!isMember(e, r)) {
        printMessage("entity is not incident to relationship");
        return out;
    }
    for (const Relationship* q : e->relationships) {
        std::vector<Entity*> s = sharedEntities(q, r);
        if (s.size() != 2)
            continue;
        // A pair without e discards the pairs already found as well.
        if (s[0] != e && s[1] != e) {
            printMessage("the shared entities are wrong");
            return {};
        }
        out.emplace_back(s[0], s[1]);
    }
    return out;
}

// For each other member b of r, collects every relationship of e that also holds b, then keeps
// those meeting r in exactly two entities; appendOnce lists a relationship reached through several
// b's only once.
std::vector<Relationship*> edgeAdjacentRelationships(const Relationship* r, const Entity* e)
{
    std::vector<Relationship*> out;
    if (!isMember(e, r))
        return out;
    for (Entity* b : r->entities) {
        if (b == e)
            continue;
        // Every relationship holding both e and b (r among them).
        std::vector<Relationship*> c;
        for (Relationship* q : e->relationships)
            if (isMember(b, q))
                appendOnce(c, q);
        // No relationship holding both e and b, or a single one other than r, breaks the expected
        // incidence: b is reported and skipped.
        if (c.empty() || (c.size() == 1 && c[0] != r)) {
            printError("wrong algorithm");
            continue;
        }
        // Only r holds e and b, so no relationship shares that pair with r.
        if (c.size() < 2)
            continue;
        for (Relationship* q : c)
            if (sharedEntities(q, r).size() == 2)
                appendOnce(out, q);
    }
    return out;
}

// INT_MIN when no relationship has more than two members, as INT_MAX is for the minimum; callers
// must tell these apart from a real cardinality.
int maxCardinalityAbove2(const std::vector<Relationship*>& relationships)
{
    int best = INT_MIN;
    for (const Relationship* r : relationships)
        if (r->getCardinality() > 2)
            best = std::max(best, r->getCardinality());
    return best;
}

int minCardinalityAbove2(const std::vector<Relationship*>& relationships)
{
    int best = INT_MAX;
    for (const Relationship* r : relationships)
        if (r->getCardinality() > 2)
            best = std::min(best, r->getCardinality());
    return best;
}

std::vector<Relationship*> relationshipsOfCardinality(const std::vector<Relationship*>& relationships, int n)
{
    std::vector<Relationship*> out;
    for (Relationship* r : relationships)
        if (r->getCardinality() == n)
            out.push_back(r);
    return out;
}

// Example: indices [5, 3, 5, 7] with r the second 5 give lower = 1 and equalBefore = 1, so rank 2,
// its place in the stable sort [3, 5, 5, 7].
int rankByIndex(const Relationship* r, const std::vector<Relationship*>& relationships)
{
    // r's place after a stable sort by index, counted without sorting: the lower indices, and
    // the equal ones listed before it.
    int lower = 0, equalBefore = 0;
    bool found = false;
    for (const Relationship* q : relationships) {
        if (q == r)
            found = true;
        if (q->getIndex() < r->getIndex())
            ++lower;
        else if (!found && q->getIndex() == r->getIndex())
            ++equalBefore;
    }
    return found ? lower + equalBefore : -1;
}

// Counts the non-digons ahead of r in a sorted copy; when r is a digon or absent, the result is
// the number of all non-digons.
int rankAmongNonDigons(const Relationship* r, std::vector<Relationship*> relationships)
{
    sortElementsByIndex(relationships);
    int before = 0;
    for (const Relationship* q : relationships) {
        if (q == r && r->getCardinality() != 2)
            return before;
        if (q->getCardinality() != 2)
            ++before;
    }
    return before;
}

// Type 2 has no case of its own and reaches default, the cardinality.
double relationshipAttribute(const Relationship* r, int type)
{
    switch (type) {
    case 0:
        return r->getDegree();
    case 1:
        return r->getArea();
    case 3:
        return r->sumEntityDegree();
    case 4:
        return r->entangleCoefficient;
    default:
        return r->getCardinality();
    }
}

// These read the global sortAscending at each call, so the order it gives must not change while a
// sort runs.
bool compareRelationshipByDegree(const Relationship* a, const Relationship* b)
{
    return ordered(a->getDegree(), b->getDegree(), sortAscending);
}

bool compareRelationshipByArea(const Relationship* a, const Relationship* b)
{
    return ordered(a->getArea(), b->getArea(), sortAscending);
}

bool compareRelationshipByCard(const Relationship* a, const Relationship* b)
{
    return ordered(a->getCardinality(), b->getCardinality(), sortAscending);
}

bool compareRelationshipBySumEntityDegree(const Relationship* a, const Relationship* b)
{
    return ordered(a->sumEntityDegree(), b->sumEntityDegree(), sortAscending);
}

bool compareRelationshipByEntangleCoefficient(const Relationship* a, const Relationship* b)
{
    return ordered(a->entangleCoefficient, b->entangleCoefficient, sortAscending);
}

bool compareEntityByCard(const Entity* a, const Entity* b)
{
    return ordered(a->getCard(), b->getCard(), sortAscending);
}

bool compareEntityByDegree(const Entity* a, const Entity* b)
{
    return ordered(a->getDegree(), b->getDegree(), sortAscending);
}

// An out-of-range type is reported but not refused: the default branch then compares
// cardinalities.
bool compareRelationshipByType(const Relationship* r1, const Relationship* r2, int type, bool ascending)
{
    if (type < 0 || type > 4)
        printError("invalid compare type, card is used to sort");
    return ordered(relationshipAttribute(r1, type), relationshipAttribute(r2, type), ascending);
}
