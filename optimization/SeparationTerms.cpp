/*
 * Computes two energy terms, each for plain doubles and for ActiveReal. PS penalises pairs of
 * relationships whose centres lie closer than expected; DD sums the squared distances from each
 * entity to the centre of its counterpart's members in the other set. For PS, the entities' plain
 * values are read first and every relationship is measured. A grid screen then narrows the pairs
 * that share no entity, and pairsWithShortfall lists the pairs that fall short, ascending by (i,
 * j), with their plain penalties. The plain evaluation sums those penalties; the ActiveReal one
 * rebuilds the centres involved and adds the same pairs again. DD first checks that both sets'
 * counterparts are in step and returns NaN otherwise.
 */
#include "optimization/SeparationTerms.h"

#include "elements/Entity.h"
#include "elements/Log.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "elements/ThreadWorkspaces.h"
#include "erdata/ERData.h"
#include "optimization/SeparationPairs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace {

// The DD result when counterparts are out of step or the input vectors are not valid.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Working storage of the separation scan, kept from one evaluation to the next (no nested scans).
struct SeparationScratch
{
    // Reused buffers. pairsWithShortfall returns a reference to out, so the list it gives stays
    // good only until the next scan on this workspace.
    std::vector<int> members, gridMembers, start, cellOf, items, fill, next, nearFirst, nearHigher;
    std::vector<double> reaches, ex, ey;
    std::vector<std::pair<int, int>> pairs;
    std::vector<RelationshipSizes> sizes;
    std::vector<PairSetup> out;
    std::vector<int> sharedCount, touched, partners;
    std::vector<int> slot, order;
    std::vector<std::pair<std::int64_t, int>> valueOrder;
};

SeparationScratch& separationScratch()
{
    return threadWorkspace<SeparationScratch>();
}

// The pairs whose centres may lie within reach of each other: a uniform grid of cells at least
// as wide as the reach of nearly every relationship; a relationship of larger reach looks
// through as many cells as its reach needs. The higher index of every pair is listed under the
// lower one (first[lower] to first[lower + 1] in higher), a pair possibly twice. False when the
// centres or reaches do not allow a grid, or a grid would not leave anything out.
bool nearbyPairs(const std::vector<RelationshipSizes>& sizes, std::vector<int>& first, std::vector<int>& higher)
{
    SeparationScratch& w = separationScratch();
    std::vector<int>& members = w.gridMembers;
    std::vector<double>& reaches = w.reaches;
    members.clear();
    reaches.clear();
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -minX, maxY = -minX;
    // Relationships of fewer than two entities take part in no pair and are left off the grid. A
    // non-finite centre or reach gives up the grid, and the caller then scans every pair.
    for (int b = 0; b < static_cast<int>(sizes.size()); ++b) {
        const RelationshipSizes& r = sizes[static_cast<std::size_t>(b)];
        if (r.n < 2)
            continue;
        if (!std::isfinite(r.cx) || !std::isfinite(r.cy) || !std::isfinite(r.reach))
            return false;
        members.push_back(b);
        reaches.push_back(r.reach);
        minX = std::min(minX, r.cx);
        maxX = std::max(maxX, r.cx);
        minY = std::min(minY, r.cy);
        maxY = std::max(maxY, r.cy);
    }
    // One range per relationship index, so a relationship not on the grid gets an empty range.
    first.assign(sizes.size() + 1, 0);
    higher.clear();
    // With fewer than two on the grid there are no near pairs, but the result is still a grid: the
    // caller then visits only partners that share entities.
    if (members.size() < 2)
        return true;

    const std::size_t count = members.size();
    // The reach at rank count*19/20. For 40 relationships that is the 39th smallest, so a few
    // large reaches do not widen every cell. This reorders reaches, which is not read again.
    std::nth_element(reaches.begin(), reaches.begin() + static_cast<std::ptrdiff_t>(count * 19 / 20), reaches.end());
    const double typicalReach = reaches[count * 19 / 20];
    const double width = maxX - minX;
    const double height = maxY - minY;
    // For example, 100 relationships spread over 1000 units give at least 1000 / 20 = 50, so at
    // most 21 cells a side.
    double h = 2.0 * typicalReach;
    // At most about four cells per relationship.
    h = std::max(h, std::max(width, height) / (2.0 * std::sqrt(static_cast<double>(count))));
    // Every centre in one place with zero reach gives h = 0; a width of 1 then puts all of them in
    // one cell.
    if (!(h > 0.0))
        h = 1.0;
    // Checked before the int casts below, which would overflow on an infinite or huge quotient.
    if (!std::isfinite(h) || !std::isfinite(width / h) || !std::isfinite(height / h))
        return false;
    const int nx = static_cast<int>(width / h) + 1;
    const int ny = static_cast<int>(height / h) + 1;
    // Every window spans at least three cells a side: on so small a grid each relationship would
    // look at all the others, and the plain scan of every pair is cheaper.
    if (nx <= 3 && ny <= 3)
        return false;

    // Clamping keeps window edges beyond the bounding box on the edge cells. floor rounds a
    // negative offset down, not toward zero.
    auto cellX = [&](double x) { return std::clamp(static_cast<int>(std::floor((x - minX) / h)), 0, nx - 1); };
    auto cellY = [&](double y) { return std::clamp(static_cast<int>(std::floor((y - minY) / h)), 0, ny - 1); };
    std::vector<int>& start = w.start;
    // Counting sort of the members by cell. For example, cell counts 2, 0, 1 give starts 0, 2, 2,
    // 3; items then holds each cell's members from start[c] to start[c + 1].
    start.assign(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny) + 1, 0);
    std::vector<int>& cellOf = w.cellOf;
    cellOf.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        const RelationshipSizes& r = sizes[static_cast<std::size_t>(members[k])];
        cellOf[k] = cellX(r.cx) + nx * cellY(r.cy);
        ++start[static_cast<std::size_t>(cellOf[k]) + 1];
    }
    for (std::size_t c = 1; c < start.size(); ++c)
        start[c] += start[c - 1];
    std::vector<int>& items = w.items;
    items.resize(count);
    std::vector<int>& fill = w.fill;
    fill.assign(start.begin(), start.end() - 1);
    for (std::size_t k = 0; k < count; ++k)
        items[static_cast<std::size_t>(fill[static_cast<std::size_t>(cellOf[k])]++)] = members[k];

    // A pair is found from the side of larger reach, whose window then covers the other.
    const double margin = 1.000001;
    std::vector<std::pair<int, int>>& pairs = w.pairs;
    pairs.clear();
    for (int i : members) {
        const RelationshipSizes& ri = sizes[static_cast<std::size_t>(i)];
        // Since rj.reach never exceeds ri.reach, every centre within ri.reach + rj.reach lies
        // within 2 * ri.reach, and this window covers that. The margin adds a millionth so that
        // rounding drops no pair at the limit.
        const double window = (ri.reach + std::max(0.5 * h, ri.reach)) * margin;
        const int x0 = cellX(ri.cx - window), x1 = cellX(ri.cx + window);
        const int y0 = cellY(ri.cy - window), y1 = cellY(ri.cy + window);
        for (int cy = y0; cy <= y1; ++cy)
            for (int cx = x0; cx <= x1; ++cx) {
                const std::size_t cell = static_cast<std::size_t>(cx + nx * cy);
                for (int k = start[cell]; k < start[cell + 1]; ++k) {
                    const int j = items[static_cast<std::size_t>(k)];
                    const RelationshipSizes& rj = sizes[static_cast<std::size_t>(j)];
                    // A pair of equal reaches passes here from both sides, which is why a pair can
                    // be listed twice.
                    if (j == i || rj.reach > ri.reach)
                        continue;
                    const double dx = ri.cx - rj.cx;
                    const double dy = ri.cy - rj.cy;
                    const double limit = (ri.reach + rj.reach) * margin;
                    if (dx * dx + dy * dy <= limit * limit)
                        pairs.emplace_back(std::min(i, j), std::max(i, j));
                }
            }
    }
    // The same count-then-place scheme as the cells, keyed by the lower index.
    for (const auto& [lower, upper] : pairs)
        ++first[static_cast<std::size_t>(lower) + 1];
    for (std::size_t b = 1; b < first.size(); ++b)
        first[b] += first[b - 1];
    higher.resize(pairs.size());
    std::vector<int>& next = w.next;
    next.assign(first.begin(), first.end() - 1);
    for (const auto& [lower, upper] : pairs)
        higher[static_cast<std::size_t>(next[static_cast<std::size_t>(lower)]++)] = upper;
    return true;
}

bool isMemberOf(const Entity* e, const Relationship* r)
{
    for (const Entity* f : r->entityList())
        if (f == e)
            return true;
    return false;
}

// Centre, expected sizes and reach of relationship b at the positions pos gives. The centre adds
// the members' coordinates in the order of their values, so it stays the same when members
// exchange positions.
template <class Positions>
void measureRelationship(const ERData& data, int b, const Positions& pos, const SeparationSettings& s,
                         std::vector<int>& members, RelationshipSizes& r)
{
    const Relationship* rel = data.relationshipList[static_cast<std::size_t>(b)];
    // Reset so that a relationship of fewer than two entities keeps a zero centre and reach, which
    // the grid and pairKind skip.
    r = RelationshipSizes();
    r.n = rel->getCardinality();
    if (r.n < 2)
        return;
    membersInIndexOrder(*rel, members);
    std::vector<std::pair<std::int64_t, int>>& order = separationScratch().valueOrder;
    const int count = static_cast<int>(members.size());
    // Multiplying by the inverse, as calcEnergyPS does for the recorded centres, gives both paths
    // the same plain centre.
    const double inverse = 1.0 / r.n;
    r.cx = sumInValueOrder<double>(count, [&](int k) { return pos.x(members[static_cast<std::size_t>(k)]); }, order) * inverse;
    r.cy = sumInValueOrder<double>(count, [&](int k) { return pos.y(members[static_cast<std::size_t>(k)]); }, order) * inverse;
    setExpectedSizes(r, r.n, data.expectedEdgeLength(b), s);
    // A digon's reach also covers half its segment. For example, ends at (0,0) and (6,8) add 5.
    if (r.n == 2) {
        const int a = rel->getEntity(0)->getIndex();
        const int c = rel->getEntity(1)->getIndex();
        const double dx = pos.x(a) - pos.x(c);
        const double dy = pos.y(a) - pos.y(c);
        r.reach += 0.5 * std::sqrt(dx * dx + dy * dy);
    }
}

// The pair i < j sharing k entities set up as PS takes it (pairKind), with its entities named;
// false for the pairs PS leaves out.
bool setUpPair(const ERData& data, int i, int j, const RelationshipSizes& ri, const RelationshipSizes& rj, int k,
               const SeparationSettings& s, PairSetup& p)
{
    // Reset so that a refused pair carries no fields from an earlier one.
    p = PairSetup();
    if (!pairKind(ri, rj, k, s, p))
        return false;
    p.i = i;
    p.j = j;
    const Relationship* reli = data.relationshipList[static_cast<std::size_t>(i)];
    const Relationship* relj = data.relationshipList[static_cast<std::size_t>(j)];
    // Ordering the ends as a < b makes the setup the same whichever end the relationship lists
    // first.
    auto digonEnds = [&](const Relationship* digon) {
        const int u = digon->getEntity(0)->getIndex();
        const int v = digon->getEntity(1)->getIndex();
        p.a = std::min(u, v);
        p.b = std::max(u, v);
    };
    if (p.kind == PairKind::FirstDigon) {
        digonEnds(reli);
    } else if (p.kind == PairKind::SecondDigon) {
        digonEnds(relj);
    } else if (p.kind == PairKind::OneShared) {
        for (const Entity* e : reli->entityList())
            if (isMemberOf(e, relj)) {
                p.a = e->getIndex();
                break;
            }
    }
    return true;
}

// The pairs with a shortfall at the plain positions, in the order PS adds them, each with its
// plain penalty. check: log and flag invalid penalties here (the plain evaluation).
const std::vector<PairSetup>& pairsWithShortfall(const ERData& data, const std::vector<double>& ex, const std::vector<double>& ey,
                                          const SeparationSettings& s, bool screening, bool check)
{
    const int count = data.relationshipCount();
    SeparationScratch& w = separationScratch();
    std::vector<RelationshipSizes>& sizes = w.sizes;
    sizes.resize(static_cast<std::size_t>(count));
    std::vector<int>& members = w.members;
    const EntityPositions positions{ex, ey};
    // Every relationship is measured, even when screening will visit only some pairs, because
    // sizes is indexed by relationship.
    for (int b = 0; b < count; ++b)
        measureRelationship(data, b, positions, s, members, sizes[static_cast<std::size_t>(b)]);

    std::vector<int>& nearFirst = w.nearFirst;
    std::vector<int>& nearHigher = w.nearHigher;
    if (screening && !nearbyPairs(sizes, nearFirst, nearHigher))
        screening = false;

    std::vector<PairSetup>& out = w.out;
    out.clear();
    std::vector<int>& sharedCount = w.sharedCount;
    // Zero for every j. After each i, only the touched entries are reset, so the cost follows the
    // relationships actually met, not the total count.
    sharedCount.assign(static_cast<std::size_t>(count), 0);
    std::vector<int>& touched = w.touched;
    std::vector<int>& partners = w.partners;
    double unused = 0.0;
    for (int i = 0; i < count; ++i) {
        const RelationshipSizes& ri = sizes[static_cast<std::size_t>(i)];
        const Relationship* reli = data.relationshipList[static_cast<std::size_t>(i)];
        touched.clear();
        if (ri.n >= 2) {
            // Counts the entities i shares with each higher relationship. For example, if i and j
            // have two common entities, sharedCount[j] reaches 2 and j is in touched once.
            for (const Entity* e : reli->entityList())
                for (const Relationship* r : e->relationships) {
                    const int j = r->getIndex();
                    if (j <= i || j >= count)
                        continue;
                    if (sharedCount[static_cast<std::size_t>(j)]++ == 0)
                        touched.push_back(j);
                }
        }
        // An untouched j has a count of 0 and is set up as a pair without shared entity.
        auto visit = [&](int j) {
            const RelationshipSizes& rj = sizes[static_cast<std::size_t>(j)];
            PairSetup p;
            if (!setUpPair(data, i, j, ri, rj, sharedCount[static_cast<std::size_t>(j)], s, p))
                return;
            // The sum goes to a throwaway variable; only the penalty stored in p is kept.
            if (addPairPenalty<double>(p, s, positions, ri.cx, ri.cy, rj.cx, rj.cy, unused, check, &p.penalty))
                out.push_back(p);
        };
        if (ri.n >= 2 && screening) {
            // Pairs that share an entity are always visited, because the reach bound holds only
            // for pairs without one. Sorting and removing duplicates drops pairs listed twice and
            // keeps ascending j, so the list comes out in the same order as with the full scan.
            partners = touched;
            for (int k = nearFirst[static_cast<std::size_t>(i)]; k < nearFirst[static_cast<std::size_t>(i) + 1]; ++k)
                partners.push_back(nearHigher[static_cast<std::size_t>(k)]);
            std::sort(partners.begin(), partners.end());
            partners.erase(std::unique(partners.begin(), partners.end()), partners.end());
            for (int j : partners)
                visit(j);
        } else if (ri.n >= 2) {
            for (int j = i + 1; j < count; ++j)
                visit(j);
        }
        for (int j : touched)
            sharedCount[static_cast<std::size_t>(j)] = 0;
    }
    return out;
}

template <class T>
void valuesOf(const BasicActiveGeometryContext<T>& context, std::vector<double>& ex, std::vector<double>& ey)
{
    const int count = context.data().entityCount();
    ex.resize(static_cast<std::size_t>(count));
    ey.resize(static_cast<std::size_t>(count));
    for (int e = 0; e < count; ++e) {
        ex[static_cast<std::size_t>(e)] = context.xValue(e);
        ey[static_cast<std::size_t>(e)] = context.yValue(e);
    }
}

} // namespace

template <class T>
T calcEnergyPS(BasicActiveGeometryContext<T>& context)
{
    const SeparationSettings s = currentSeparationSettings();
    if (!hasPairPenalty(s.type))
        return T(0.0);
    const ERData& data = context.data();
    SeparationScratch& w = separationScratch();
    // Pairs are chosen and their kinds set at plain values, in the ActiveReal evaluation too.
    valuesOf(context, w.ex, w.ey);
    // Only the plain evaluation flags invalid penalties during the scan; the ActiveReal one checks
    // when it adds them again below.
    constexpr bool plain = std::is_same_v<T, double>;
    const std::vector<PairSetup>& pairs = pairsWithShortfall(data, w.ex, w.ey, s, true, plain);

    TermSum<T> energy;
    if constexpr (plain) {
        // The penalties were already computed by the scan, so the plain energy only sums them in
        // list order.
        for (const PairSetup& p : pairs)
            energy.add(p.penalty);
    } else {
        // Record the centres that take part, then the pairs, in the same order.
        std::vector<int>& slot = w.slot;
        slot.assign(static_cast<std::size_t>(data.relationshipCount()), -1);
        int used = 0;
        // Slots follow first appearance in the list. For example, pairs (3,7) then (1,3) give
        // slot[3]=0, slot[7]=1, slot[1]=2, and the loop below turns that into order = 3, 7, 1.
        for (const PairSetup& p : pairs)
            for (int b : {p.i, p.j})
                if (slot[static_cast<std::size_t>(b)] < 0)
                    slot[static_cast<std::size_t>(b)] = used++;
        // Kept between evaluations; emptied on the way out, as its numbers belong to this recording.
        static std::vector<BasicActivePoint<T>> centres;
        // Its destructor also runs when an exception leaves early, so no stale centres outlive the
        // evaluation.
        struct Emptied
        {
            std::vector<BasicActivePoint<T>>& list;
            ~Emptied() { list.clear(); }
        } emptied{centres};
        centres.clear();
        centres.reserve(static_cast<std::size_t>(used));
        std::vector<int>& order = w.order;
        order.resize(static_cast<std::size_t>(used));
        for (int b = 0; b < data.relationshipCount(); ++b)
            if (slot[static_cast<std::size_t>(b)] >= 0)
                order[static_cast<std::size_t>(slot[static_cast<std::size_t>(b)])] = b;
        std::vector<int>& members = w.members;
        for (int b : order) {
            const Relationship* rel = data.relationshipList[static_cast<std::size_t>(b)];
            membersInIndexOrder(*rel, members);
            const int count = static_cast<int>(members.size());
            // As measureRelationship: the members in the order of their values.
            T sx = sumInValueOrder<T>(count, [&](int k) -> const T& { return context.x(members[static_cast<std::size_t>(k)]); },
                                      w.valueOrder);
            T sy = sumInValueOrder<T>(count, [&](int k) -> const T& { return context.y(members[static_cast<std::size_t>(k)]); },
                                      w.valueOrder);
            const double inverse = 1.0 / rel->getCardinality();
            centres.emplace_back(sx * inverse, sy * inverse);
        }
        for (const PairSetup& p : pairs) {
            const BasicActivePoint<T>& ci = centres[static_cast<std::size_t>(slot[static_cast<std::size_t>(p.i)])];
            const BasicActivePoint<T>& cj = centres[static_cast<std::size_t>(slot[static_cast<std::size_t>(p.j)])];
            // The pair was chosen at plain values. If addPairPenalty declines it here, penalty
            // stays 0 and adds nothing.
            T penalty = 0.0;
            addPairPenalty<T>(p, s, context, ci.x, ci.y, cj.x, cj.y, penalty, true, nullptr);
            energy.add(penalty);
        }
    }
    return energy.result();
}

template <class T>
T calcEnergyPS(const ERData& data, int n, const T* x)
{
    return onOwnContext(data, n, x, [](BasicActiveGeometryContext<T>& c) { return calcEnergyPS(c); });
}

std::vector<std::pair<int, int>> contributingSeparationPairs(const ERData& data, int n, const double* x,
                                                             bool withScreening)
{
    std::vector<std::pair<int, int>> out;
    const SeparationSettings s = currentSeparationSettings();
    BasicActiveGeometryContext<double> context(data, n, x);
    // A vector the context rejects, or a form without a pair penalty, gives no pairs. check is
    // false, so this query neither logs nor requests a stop.
    if (!context.valid() || !hasPairPenalty(s.type))
        return out;
    SeparationScratch& w = separationScratch();
    valuesOf(context, w.ex, w.ey);
    for (const PairSetup& p : pairsWithShortfall(data, w.ex, w.ey, s, withScreening, false))
        out.emplace_back(p.i, p.j);
    return out;
}

CounterpartKind counterpartKind(const Entity& e, const ERData& other)
{
    // The counterpart must exist and sit at its own index in the other set's list.
    const Relationship* r = e.getDualElement();
    if (!r || r->getIndex() < 0 || r->getIndex() >= other.relationshipCount() ||
        other.relationshipList[static_cast<std::size_t>(r->getIndex())] != r)
        return CounterpartKind::OutOfStep;
    // An empty counterpart stands for an entity in no relationship; for one in some, the dual was
    // built before they were made.
    if (r->getCardinality() == 0)
        return e.getDegree() == 0 ? CounterpartKind::Lone : CounterpartKind::OutOfStep;
    // Every member must also sit at its own index in the other set, or the coordinates read for it
    // would belong to another entity.
    for (const Entity* f : r->entityList())
        if (f->getIndex() < 0 || f->getIndex() >= other.entityCount() ||
            other.entityList[static_cast<std::size_t>(f->getIndex())] != f)
            return CounterpartKind::OutOfStep;
    return CounterpartKind::WithMembers;
}

void reportMissingCounterpart(int e, const char* set)
{
    printError("Entity %d of the %s data has no matching counterpart in the other data set: the dual data is out "
               "of step with the data; rebuild it with Edits > Create Dual Vis",
               e, set);
}

namespace {

// No entity's counterpart is out of step.
bool counterpartsInStep(const ERData& set, const ERData& other, const char* name)
{
    // Stops at the first entity out of step and reports only that one.
    for (const Entity* e : set.entityList)
        if (counterpartKind(*e, other) == CounterpartKind::OutOfStep) {
            reportMissingCounterpart(e->getIndex(), name);
            return false;
        }
    return true;
}

// The squared distance from entity e of self to the centre of its counterpart's members, which
// has some.
template <class T>
T dualDistanceOf(const BasicActiveGeometryContext<T>& self, const BasicActiveGeometryContext<T>& other,
                 const Entity* e, std::vector<int>& members)
{
    // Precondition: the counterpart has members, which counterpartsInStep and addDualDistances
    // ensure; with none, the inverse would be infinite. For example, an entity at (0,0) with
    // members at (2,0) and (0,2) has centre (1,1) and gives 2.
    const Relationship* r = e->getDualElement();
    T sx = 0.0;
    T sy = 0.0;
    membersInIndexOrder(*r, members);
    for (int f : members) {
        sx += other.x(f);
        sy += other.y(f);
    }
    // The recorded quotient by a constant is a product with its inverse; the plain one the same.
    const double inverse = 1.0 / r->getCardinality();
    T dx = self.x(e->getIndex()) - sx * inverse;
    T dy = self.y(e->getIndex()) - sy * inverse;
    return dx * dx + dy * dy;
}

// Every entity's share but a lone one's (counterparts in step).
template <class T>
void addDualDistances(const BasicActiveGeometryContext<T>& self, const BasicActiveGeometryContext<T>& other,
                      TermSum<T>& energy)
{
    std::vector<int>& members = separationScratch().members;
    for (const Entity* e : self.data().entityList)
        if (e->getDualElement()->getCardinality() > 0)
            energy.add(dualDistanceOf(self, other, e, members));
}

} // namespace

template <class T>
T calcEnergyDD(BasicActiveGeometryContext<T>& prime, BasicActiveGeometryContext<T>& dual)
{
    // Checked in both directions before any distance is read; NaN marks the evaluation as failed.
    if (!counterpartsInStep(prime.data(), dual.data(), "prime") ||
        !counterpartsInStep(dual.data(), prime.data(), "dual"))
        return T(kNaN);
    TermSum<T> energy;
    // Each entity of both sets adds its own share, so the term is summed both ways.
    addDualDistances(prime, dual, energy);
    addDualDistances(dual, prime, energy);
    return energy.result();
}

template <class T>
T calcEnergyDD(const ERData& prime, const ERData& dual, int n, const T* xPrime, int m, const T* xDual)
{
    BasicActiveGeometryContext<T> primeContext(prime, n, xPrime);
    BasicActiveGeometryContext<T> dualContext(dual, m, xDual);
    // A vector that either context rejects is logged, and the result is NaN.
    if (!primeContext.valid() || !dualContext.valid()) {
        printError("wrong input x");
        return T(kNaN);
    }
    return calcEnergyDD(primeContext, dualContext);
}


// The templates are defined in this file, so each form used elsewhere is instantiated here for
// double and ActiveReal.
#define KOVA_INSTANTIATE_SEPARATION_TERMS(T)                                                        \
    template T calcEnergyPS<T>(const ERData&, int, const T*);                                       \
    template T calcEnergyPS<T>(BasicActiveGeometryContext<T>&);                                     \
    template T calcEnergyDD<T>(const ERData&, const ERData&, int, const T*, int, const T*);         \
    template T calcEnergyDD<T>(BasicActiveGeometryContext<T>&, BasicActiveGeometryContext<T>&);

KOVA_INSTANTIATE_SEPARATION_TERMS(double)
KOVA_INSTANTIATE_SEPARATION_TERMS(ActiveReal)
