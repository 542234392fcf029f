/*
 * Computes the energy terms that depend on the cyclic drawing order of relationships, together
 * with the energies of the monogon loops. For each relationship, the order terms walk every
 * adjacent relationship and collect the entries of its own drawing order that the neighbour also
 * holds. They pass these to sharedSetTerms and sum the results. The plain gap helpers describe the
 * same kind of shared entries as runs and as gap lengths. The monogon energies place each loop at
 * a set distance from its entity, at the given angle. They then sum inverse-square terms to the
 * neighbouring loops and centres, or squared distances to the dual elements.
 */
#include "optimization/OrderTerms.h"

#include "elements/Entity.h"
#include "elements/Log.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "elements/ThreadWorkspaces.h"
#include "erdata/ERData.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Positions of the shared entries in order; false (with the message) when one is missing.
bool sharedPositions(const std::vector<int>& shared, const std::vector<int>& order, std::vector<std::size_t>& positions)
{
    // Each shared entry maps to its first position in order. An empty shared list also gives false
    // but logs nothing, so callers return empty in both cases.
    positions.clear();
    for (int s : shared) {
        const auto it = std::find(order.begin(), order.end(), s);
        if (it == order.end()) {
            printError("wrong gap series input");
            return false;
        }
        positions.push_back(static_cast<std::size_t>(it - order.begin()));
    }
    return !positions.empty();
}

} // namespace

std::vector<int> sharedInOrder(const std::vector<int>& first, const std::vector<int>& second)
{
    // The result keeps first's order and any repeats in it. Membership is tested by a linear
    // search of second.
    std::vector<int> out;
    for (int e : first)
        if (std::find(second.begin(), second.end(), e) != second.end())
            out.push_back(e);
    return out;
}

std::vector<std::vector<int>> gapSeries(const std::vector<int>& shared, const std::vector<int>& order)
{
    std::vector<std::size_t> positions;
    if (!sharedPositions(shared, order, positions))
        return {};
    const std::size_t m = order.size();
    const std::size_t k = positions.size();
    std::vector<std::vector<int>> runs;
    std::vector<int> run{order[positions[0]]};
    // With a single shared entry, 1 % k is 0, so the walk comes back to that entry and gives one
    // run around the whole order.
    std::size_t target = 1 % k;
    std::size_t p = positions[0];
    // The walk takes m steps from the first shared position, wrapping round, so it passes every
    // entry once and ends where it started. Runs include both shared ends: order {a, b, c, d, e}
    // with shared {a, c} gives {a, b, c} and {c, d, e, a}. A shared entry closes a run only when
    // it is the next one listed, so shared must follow the order's cyclic sequence.
    for (std::size_t step = 0; step < m; ++step) {
        p = (p + 1) % m;
        run.push_back(order[p]);
        if (p == positions[target]) {
            runs.push_back(run);
            run.assign(1, order[p]);
            target = (target + 1) % k;
        }
    }
    return runs;
}

std::vector<int> gapSizes(const std::vector<int>& shared, const std::vector<int>& order)
{
    std::vector<std::size_t> positions;
    if (!sharedPositions(shared, order, positions))
        return {};
    const std::size_t m = order.size();
    const std::size_t k = positions.size();
    std::vector<int> sizes;
    int gap = 0;
    std::size_t target = 1 % k;
    std::size_t p = positions[0];
    // This is the same walk as in gapSeries, but it counts the entries between consecutive shared
    // ones. The example there gives {1, 2}. With shared listed in sequence, the sizes sum to m −
    // k.
    for (std::size_t step = 0; step < m; ++step) {
        p = (p + 1) % m;
        if (p == positions[target]) {
            sizes.push_back(gap);
            gap = 0;
            target = (target + 1) % k;
        } else {
            ++gap;
        }
    }
    return sizes;
}

double gapPenalty(const ERData& data, int n, const double* values)
{
    BasicActiveGeometryContext<double> context(data, n, values);
    // An invalid context logs its error and counts as no penalty.
    if (!context.valid()) {
        printError("wrong input x");
        return 0.0;
    }
    double penalty = 0.0;
    for (int i = 0; i < data.relationshipCount(); ++i) {
        const std::vector<int> oi = context.order(i);
        const double ni = static_cast<double>(oi.size());
        for (const Relationship* adjacent : data.relationshipList[static_cast<std::size_t>(i)]->adjacentRelationships) {
            // Shared entries are taken in relationship i's own order, which is the sequence
            // gapSizes needs.
            const std::vector<int> s = sharedInOrder(oi, context.order(adjacent->getIndex()));
            const std::size_t k = s.size();
            if (k < 2)
                continue;
            const std::vector<int> g = gapSizes(s, oi);
            if (g.empty())
                continue;
            // With two shared entries the gaps sum to ni − 2, so the second term equals the first
            // and the penalty is 2·low². For example, ni = 5 with gaps {1, 2} adds 1 + 1 = 2. The
            // penalty is zero when the pair are neighbours in the order.
            if (k == 2) {
                const double low = *std::min_element(g.begin(), g.end());
                const double high = *std::max_element(g.begin(), g.end());
                penalty += low * low + (high - (ni - 2)) * (high - (ni - 2));
            } else {
                // With more shared entries, f is the even spread of the remaining entries over the
                // k gaps, and each gap pays its squared distance from f. For ni = 9, k = 3 and
                // gaps {1, 2, 3}, f = 2 and the penalty is 1 + 0 + 1 = 2.
                const double f = (ni - static_cast<double>(k)) / static_cast<double>(k);
                double sum = 0.0;
                for (int gap : g)
                    sum += (f - gap) * (f - gap);
                penalty += sum;
            }
        }
    }
    return penalty;
}

namespace {

// Scratch of the walks below, kept by the caller so that repeated walks reuse it.
struct SharedRunScratch
{
    // This holds, per entity index, the token of the adjacent relationship that last marked the
    // entity.
    std::vector<int> mark;
    // This is the last token handed out. Only marks equal to the current token belong to the
    // current adjacent relationship, so the marks never need clearing between relationships.
    int token = 0;
    // The shared entries of the current adjacent relationship and their positions in b's order are
    // reused from call to call. Their contents hold only until the next relationship is walked.
    std::vector<int> shared;
    std::vector<std::size_t> positions;
};

// For relationship b and every adjacent relationship O: the entries of b's drawing order that O
// shares, in that order, and their positions in it, handed to
// visit(O, order of b, shared, positions) when there are at least `least` of them.
template <class T, class Visit>
void forSharedRunsOf(BasicActiveGeometryContext<T>& context, int b, std::size_t least, SharedRunScratch& w,
                     Visit visit)
{
    const ERData& data = context.data();
    const Relationship* rel = data.relationshipList[static_cast<std::size_t>(b)];
    if (rel->adjacentRelationships.empty())
        return;
    // Marks left by earlier walks (of any data set) never equal a new token.
    if (w.mark.size() < static_cast<std::size_t>(data.entityCount()))
        w.mark.resize(static_cast<std::size_t>(data.entityCount()), 0);
    // The marks are reset before this call's increments, one per adjacent relationship, could
    // overflow the token. After the reset every mark is 0 and tokens restart at 1, so no old mark
    // can match.
    if (w.token > std::numeric_limits<int>::max() - static_cast<int>(rel->adjacentRelationships.size()) - 1) {
        std::fill(w.mark.begin(), w.mark.end(), 0);
        w.token = 0;
    }
    const std::vector<int>& order = context.order(b);
    for (const Relationship* other : rel->adjacentRelationships) {
        const int token = ++w.token;
        for (const Entity* e : other->entityList())
            w.mark[static_cast<std::size_t>(e->getIndex())] = token;
        w.shared.clear();
        w.positions.clear();
        // Scanning b's order, rather than the other relationship's entity list, keeps shared in
        // b's drawing order with its positions rising.
        for (std::size_t p = 0; p < order.size(); ++p)
            if (w.mark[static_cast<std::size_t>(order[p])] == token) {
                w.shared.push_back(order[p]);
                w.positions.push_back(p);
            }
        // visit receives the scratch vectors themselves, and the next adjacent relationship
        // overwrites them.
        if (w.shared.size() >= least)
            visit(*other, order, w.shared, w.positions);
    }
}

// The share of relationship b in the parts asked for: its terms against every adjacent
// relationship, summed exactly.
template <class T>
T shareOf(BasicActiveGeometryContext<T>& context, int b, bool sub, bool con, SharedRunScratch& scratch,
          SharedSetScratch<T>& terms)
{
    const ERData& data = context.data();
    const double threshold = mainSettings().energyDivisionThreshold;
    TermSum<T> share;
    // The sub part alone needs at least three shared entries. Any request that includes the con
    // part runs on two.
    forSharedRunsOf(context, b, con ? 2 : 3, scratch, [&](const Relationship& other, const std::vector<int>& order,
                                                         const std::vector<int>& shared,
                                                         const std::vector<std::size_t>& at) {
        // The expected edge length passed here is that of the adjacent relationship, not of b.
        sharedSetTerms<T>(context, order.data(), order.size(), shared.data(), at.data(), shared.size(),
                          data.expectedEdgeLength(other.getIndex()), sub, con, threshold, terms,
                          [&](const T& term) { share.add(term); });
    });
    return share.result();
}

template <class T>
T orderTerm(BasicActiveGeometryContext<T>& context, bool sub, bool con)
{
    // The scratch is kept per thread. Evaluations on different threads therefore have their own,
    // and capacity is reused between evaluations.
    SharedRunScratch& scratch = threadWorkspace<SharedRunScratch>();
    SharedSetScratch<T>& terms = threadWorkspace<SharedSetScratch<T>>();
    TermSum<T> energy;
    for (int b = 0; b < context.data().relationshipCount(); ++b)
        energy.add(shareOf(context, b, sub, con, scratch, terms));
    return energy.result();
}

} // namespace

// The three context forms differ only in the flags passed to orderTerm: sub alone, con alone, or
// both in a single walk in calcEnergyTO.
template <class T>
T calcARSubTO(BasicActiveGeometryContext<T>& context)
{
    return orderTerm(context, true, false);
}

template <class T>
T calcConTO(BasicActiveGeometryContext<T>& context)
{
    return orderTerm(context, false, true);
}

template <class T>
T calcEnergyTO(BasicActiveGeometryContext<T>& context)
{
    return orderTerm(context, true, true);
}

// The array forms evaluate on a context that onOwnContext builds over data and x.
template <class T>
T calcARSubTO(const ERData& data, int n, const T* x)
{
    return onOwnContext(data, n, x, [](BasicActiveGeometryContext<T>& c) { return calcARSubTO(c); });
}

template <class T>
T calcConTO(const ERData& data, int n, const T* x)
{
    return onOwnContext(data, n, x, [](BasicActiveGeometryContext<T>& c) { return calcConTO(c); });
}

namespace {

int monogonCount(const ERData& data)
{
    int count = 0;
    for (const Relationship* r : data.relationshipList)
        if (r->getCardinality() == 1)
            ++count;
    return count;
}

// Loop centres of the monogons (active, by monogon ordinal) and plain centres of the other
// relationships (made when first asked for).
template <class T>
class MonogonPoints
{
public:
    // Angles are read by monogon ordinal, which is the order the monogons appear in the
    // relationship list. There must be at least monogonCount values.
    MonogonPoints(const ERData& data, const T* angles)
        : data_(data)
        , ordinal_(static_cast<std::size_t>(data.relationshipCount()), -1)
        , centre_(static_cast<std::size_t>(data.relationshipCount()))
        , known_(static_cast<std::size_t>(data.relationshipCount()), 0)
    {
        using std::cos;
        using std::sin;
        // Each loop point lies g_monogonLength from its entity's stored position, in direction t.
        // Only the angle carries the variable.
        const double length = g_monogonLength;
        loops_.reserve(static_cast<std::size_t>(monogonCount(data)));
        for (const Relationship* r : data.relationshipList) {
            if (r->getCardinality() != 1)
                continue;
            const Entity* e = r->getEntity(0);
            // loops_.size() is the current monogon's ordinal, so the angle index and the ordinal
            // agree.
            const T& t = angles[loops_.size()];
            ordinal_[static_cast<std::size_t>(r->getIndex())] = static_cast<int>(loops_.size());
            loops_.emplace_back(e->x + length * cos(t), e->y + length * sin(t));
        }
    }

    // ordinal_ holds -1 for every relationship that is not a monogon.
    bool isMonogon(int r) const { return ordinal_[static_cast<std::size_t>(r)] >= 0; }
    // The caller must pass the index of a monogon.
    const BasicActivePoint<T>& loop(int r) const
    {
        return loops_[static_cast<std::size_t>(ordinal_[static_cast<std::size_t>(r)])];
    }
    // A centre is the mean of its entities' stored positions, worked out once per relationship and
    // cached as a plain Point3. It is therefore a constant with respect to the angles, and the
    // returned reference stays valid because centre_ is never resized.
    const Point3& centre(int r)
    {
        const std::size_t slot = static_cast<std::size_t>(r);
        if (!known_[slot]) {
            known_[slot] = 1;
            const Relationship* rel = data_.relationshipList[slot];
            double sx = 0.0, sy = 0.0;
            for (const Entity* e : rel->entityList()) {
                sx += e->x;
                sy += e->y;
            }
            centre_[slot] = Point3{sx / rel->getCardinality(), sy / rel->getCardinality(), 0.0};
        }
        return centre_[slot];
    }

private:
    const ERData& data_;
    std::vector<int> ordinal_;
    std::vector<BasicActivePoint<T>> loops_;
    std::vector<Point3> centre_;
    std::vector<char> known_;
};

} // namespace

template <class T>
T monogonEnergy(const ERData& data, int count, const T* angles)
{
    // Fewer angles than monogons logs an error and gives NaN. Any extra angles are ignored.
    if (count < monogonCount(data)) {
        printError("wrong input x");
        return T(kNaN);
    }
    MonogonPoints<T> points(data, angles);
    TermSum<T> energy;
    for (const Relationship* r : data.relationshipList) {
        if (r->getCardinality() != 1)
            continue;
        const BasicActivePoint<T>& p = points.loop(r->getIndex());
        // Each loop's share: its terms w (1 / d^2) in the order of its adjacency list, the k-th
        // added to part k mod 4 (a plain evaluation works on several terms at once), then
        // (part 0 + part 1) + (part 2 + part 3). The shares are summed exactly.
        T part[4] = {0.0, 0.0, 0.0, 0.0};
        std::size_t k = 0;
        for (const Relationship* h : r->adjacentRelationships) {
            // A relationship listed among its own adjacents is skipped, so a loop never
            // contributes a term with itself.
            if (h == r)
                continue;
            T& sum = part[k++ % 4];
            if (points.isMonogon(h->getIndex())) {
                const BasicActivePoint<T>& q = points.loop(h->getIndex());
                T dx = q.x - p.x;
                T dy = q.y - p.y;
                T d2 = dx * dx + dy * dy;
                // Coincident points give d2 = 0 and an infinite term, which makes the whole energy
                // infinite.
                sum += kMonogonLoopWeight * (1.0 / d2);
            } else {
                const Point3& q = points.centre(h->getIndex());
                T dx = q.x - p.x;
                T dy = q.y - p.y;
                T d2 = dx * dx + dy * dy;
                sum += kMonogonCentreWeight * (1.0 / d2);
            }
        }
        energy.add(T((part[0] + part[1]) + (part[2] + part[3])));
    }
    return energy.result();
}

template <class T>
T monogonEnergyDual(const ERData& data, int count, const T* angles)
{
    if (count < monogonCount(data)) {
        printError("wrong input x");
        return T(kNaN);
    }
    // Every monogon must have a dual element. The first one found without one is logged, and the
    // energy is NaN.
    for (const Relationship* r : data.relationshipList)
        if (r->getCardinality() == 1 && !r->getDualElement()) {
            printError("monogon %d has no dual element", r->getIndex());
            return T(kNaN);
        }
    MonogonPoints<T> points(data, angles);
    TermSum<T> energy;
    for (const Relationship* r : data.relationshipList) {
        if (r->getCardinality() != 1)
            continue;
        const BasicActivePoint<T>& p = points.loop(r->getIndex());
        const Entity* d = r->getDualElement();
        T dx = p.x - d->x;
        T dy = p.y - d->y;
        // Each loop point is drawn towards its dual entity's stored position by the squared
        // distance between them.
        energy.add(T(dx * dx + dy * dy));
    }
    return energy.result();
}

std::vector<Entity*> entitiesWithStackedLoops(const ERData& data)
{
    // The check runs at the stored rotations, in the same ordinal order that the energy reads.
    const std::vector<double> angles = data.monogonRotationList();
    MonogonPoints<double> points(data, angles.data());
    std::vector<char> stacked(data.entityList.size(), 0);
    for (const Relationship* r : data.relationshipList) {
        if (r->getCardinality() != 1)
            continue;
        const BasicActivePoint<double>& p = points.loop(r->getIndex());
        for (const Relationship* h : r->adjacentRelationships) {
            if (h == r)
                continue;
            const int j = h->getIndex();
            const bool loop = points.isMonogon(j);
            const double dx = (loop ? points.loop(j).x : points.centre(j).x) - p.x;
            const double dy = (loop ? points.loop(j).y : points.centre(j).y) - p.y;
            // The energy's own term, so that exactly its infinite pairs are found.
            if (!std::isfinite((loop ? kMonogonLoopWeight : kMonogonCentreWeight) / (dx * dx + dy * dy)))
                stacked[static_cast<std::size_t>(r->getEntity(0)->getIndex())] = 1;
        }
    }
    // Entities are collected through flags, so each one appears at most once and in entity list
    // order.
    std::vector<Entity*> out;
    for (Entity* e : data.entityList)
        if (stacked[static_cast<std::size_t>(e->getIndex())])
            out.push_back(e);
    return out;
}

// Explicit instantiations for double and ActiveReal, so that the templates defined only in this
// file link for both types.
#define KOVA_INSTANTIATE_ORDER_TERMS(T)                            \
    template T calcARSubTO<T>(const ERData&, int, const T*);       \
    template T calcARSubTO<T>(BasicActiveGeometryContext<T>&);     \
    template T calcConTO<T>(const ERData&, int, const T*);         \
    template T calcConTO<T>(BasicActiveGeometryContext<T>&);       \
    template T calcEnergyTO<T>(BasicActiveGeometryContext<T>&);     \
    template T monogonEnergy<T>(const ERData&, int, const T*);     \
    template T monogonEnergyDual<T>(const ERData&, int, const T*);

KOVA_INSTANTIATE_ORDER_TERMS(double)
KOVA_INSTANTIATE_ORDER_TERMS(ActiveReal)
