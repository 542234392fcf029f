#include "optimization/SeparationTerms.h"

#include "elements/Entity.h"
#include "elements/Log.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <type_traits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// cos of half the two regular polygons' interior angles, opened by gamma: the angle between the
// centres of two polygons of ni and nj sides that share one entity.
double sharedEntityCosine(int ni, int nj, double gammaRadians)
{
    const double theta = 0.5 * ((ni - 2) * M_PI / ni + (nj - 2) * M_PI / nj) + gammaRadians;
    return std::cos(theta);
}

struct SeparationSettings
{
    double epsilon = 0.0;
    double beta = 0.0;
    double gammaRadians = 0.0;
    double rate = 0.0;
    int type = PS_Expect_SqOfDiff;
    // sharedEntityCosine of the common cardinalities, worked out once rather than per pair.
    static constexpr int kTabulatedSides = 16;
    std::array<double, (kTabulatedSides + 1) * (kTabulatedSides + 1)> cosines{};

    double cosine(int ni, int nj) const
    {
        if (ni <= kTabulatedSides && nj <= kTabulatedSides)
            return cosines[static_cast<std::size_t>(ni * (kTabulatedSides + 1) + nj)];
        return sharedEntityCosine(ni, nj, gammaRadians);
    }
};

SeparationSettings currentSeparationSettings()
{
    const MainWindowSettings& s = mainSettings();
    SeparationSettings out;
    out.epsilon = s.energyDivisionThreshold;
    out.beta = s.ocBufferScale;
    out.gammaRadians = s.psExpectGamma * M_PI / 180.0;
    out.rate = s.psExpectExpK;
    out.type = g_psType;
    for (int ni = 2; ni <= SeparationSettings::kTabulatedSides; ++ni)
        for (int nj = 2; nj <= SeparationSettings::kTabulatedSides; ++nj)
            out.cosines[static_cast<std::size_t>(ni * (SeparationSettings::kTabulatedSides + 1) + nj)] =
                sharedEntityCosine(ni, nj, out.gammaRadians);
    return out;
}

// The other forms give 0 for every pair.
bool hasPairPenalty(int type)
{
    return type == PS_Expect_Exponential_SqOfDiff || type == PS_Expect_Exponential_DiffOfSq ||
           type == PS_Expect_DiffOfSq || type == PS_Expect_SqOfDiff;
}

bool usesDifferenceOfSquares(int type)
{
    return type == PS_Expect_Exponential_DiffOfSq || type == PS_Expect_DiffOfSq;
}

bool isExponential(int type)
{
    return type == PS_Expect_Exponential_SqOfDiff || type == PS_Expect_Exponential_DiffOfSq;
}

enum class PairKind
{
    Polygons,    // no shared entity, neither a digon
    FirstDigon,  // no shared entity, i a digon: centre of j against i's segment
    SecondDigon, // no shared entity, only j a digon: centre of i against j's segment
    OneShared,
    TwoShared
};

struct PairSetup
{
    int i = 0;
    int j = 0;
    PairKind kind = PairKind::Polygons;
    double D = 0.0;        // expected distance, except for OneShared
    double cosTheta = 0.0; // OneShared
    int a = -1;            // OneShared: the shared entity; digon kinds: the digon's lower entity
    int b = -1;            // digon kinds: the digon's higher entity
    double penalty = 0.0;  // plain value, once known
};

struct PlainPositions
{
    const std::vector<double>& xs;
    const std::vector<double>& ys;
    double x(int i) const { return xs[static_cast<std::size_t>(i)]; }
    double y(int i) const { return ys[static_cast<std::size_t>(i)]; }
};

template <class T>
bool addValidPenalty(const T& E, T& sum, bool check, double* plain)
{
    const double value = valueOf(E);
    if (check && !std::isfinite(value)) {
        mainSettings().stopRequested = true;
        printError("energy invalid");
    }
    if (plain)
        *plain = value;
    sum += E;
    return true;
}

// Adds the pair penalty of the form in force, given t or s (whichever the form uses).
template <class T>
bool addPenalty(const SeparationSettings& s, const T& base, T& sum, bool check, double* plain)
{
    using std::exp;
    if (isExponential(s.type)) {
        T E = exp(s.rate * base) - 1.0;
        return addValidPenalty<T>(E, sum, check, plain);
    }
    return addValidPenalty<T>(base, sum, check, plain);
}

// Adds the pair's penalty to sum when the measured distance falls short of the expected one;
// false (nothing recorded beyond the distance) otherwise.
template <class T, class Positions>
bool addPairPenalty(const PairSetup& p, const SeparationSettings& s, const Positions& pos, const T& cix, const T& ciy,
                    const T& cjx, const T& cjy, T& sum, bool check, double* plain)
{
    using std::sqrt;
    const bool difference = usesDifferenceOfSquares(s.type);
    if (p.kind == PairKind::OneShared) {
        T dx = cix - cjx;
        T dy = ciy - cjy;
        T q = dx * dx + dy * dy;
        if (s.epsilon > q)
            q = s.epsilon;
        T rix = cix - pos.x(p.a);
        T riy = ciy - pos.y(p.a);
        T rjx = cjx - pos.x(p.a);
        T rjy = cjy - pos.y(p.a);
        T ri = sqrt(rix * rix + riy * riy);
        T rj = sqrt(rjx * rjx + rjy * rjy);
        T D2 = ri * ri + rj * rj - 2.0 * ri * rj * p.cosTheta;
        if (!(D2 > q))
            return false;
        if (difference)
            return addPenalty<T>(s, D2 - q, sum, check, plain);
        return addPenalty<T>(s, D2 + q - 2.0 * sqrt(D2) * sqrt(q), sum, check, plain);
    }

    auto constantDistance = [&](const T& q) {
        const double D2 = p.D * p.D;
        if (!(D2 > q))
            return false;
        if (difference)
            return addPenalty<T>(s, D2 - q, sum, check, plain);
        return addPenalty<T>(s, q + D2 - 2.0 * p.D * sqrt(q), sum, check, plain);
    };
    switch (p.kind) {
    case PairKind::FirstDigon:
        return constantDistance(squaredPointSegmentDistance<T>(pos.x(p.a), pos.y(p.a), pos.x(p.b), pos.y(p.b), cjx, cjy));
    case PairKind::SecondDigon:
        return constantDistance(squaredPointSegmentDistance<T>(pos.x(p.a), pos.y(p.a), pos.x(p.b), pos.y(p.b), cix, ciy));
    default: {
        T dx = cix - cjx;
        T dy = ciy - cjy;
        T q = dx * dx + dy * dy;
        if (s.epsilon > q)
            q = s.epsilon;
        return constantDistance(q);
    }
    }
}

struct RelationshipSizes
{
    int n = 0;
    double L = 0.0;
    double R = 0.0;
    double cx = 0.0;
    double cy = 0.0;
    // No pair without a shared entity falls short beyond the sum of the two reaches.
    double reach = 0.0;
};

// Working storage of the separation scan, kept from one evaluation to the next (one GUI thread,
// no nested scans).
struct SeparationScratch
{
    std::vector<int> members, gridMembers, start, cellOf, items, fill, next, nearFirst, nearHigher;
    std::vector<double> reaches, ex, ey;
    std::vector<std::pair<int, int>> pairs;
    std::vector<RelationshipSizes> sizes;
    std::vector<PairSetup> out;
    std::vector<int> sharedCount, touched, partners;
    std::vector<int> slot, order;
};

SeparationScratch& separationScratch()
{
    static SeparationScratch scratch;
    return scratch;
}

// The pairs whose centres may lie within reach of each other: a uniform grid of cells at least
// as wide as the reach of nearly every relationship; a relationship of larger reach looks
// through as many cells as its reach needs. The higher index of every pair is listed under the
// lower one (first[lower] to first[lower + 1] in higher), a pair possibly twice. False when the
// centres or reaches do not allow a grid.
bool nearbyPairs(const std::vector<RelationshipSizes>& sizes, std::vector<int>& first, std::vector<int>& higher)
{
    SeparationScratch& w = separationScratch();
    std::vector<int>& members = w.gridMembers;
    std::vector<double>& reaches = w.reaches;
    members.clear();
    reaches.clear();
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -minX, maxY = -minX;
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
    first.assign(sizes.size() + 1, 0);
    higher.clear();
    if (members.size() < 2)
        return true;

    const std::size_t count = members.size();
    std::nth_element(reaches.begin(), reaches.begin() + static_cast<std::ptrdiff_t>(count * 19 / 20), reaches.end());
    const double typicalReach = reaches[count * 19 / 20];
    const double width = maxX - minX;
    const double height = maxY - minY;
    double h = 2.0 * typicalReach;
    // At most about four cells per relationship.
    h = std::max(h, std::max(width, height) / (2.0 * std::sqrt(static_cast<double>(count))));
    if (!(h > 0.0))
        h = 1.0;
    if (!std::isfinite(h) || !std::isfinite(width / h) || !std::isfinite(height / h))
        return false;
    const int nx = static_cast<int>(width / h) + 1;
    const int ny = static_cast<int>(height / h) + 1;
    // Every window spans at least three cells a side: on so small a grid each relationship would
    // look at all the others, and the plain scan of every pair is cheaper.
    if (nx <= 3 && ny <= 3)
        return false;

    auto cellX = [&](double x) { return std::clamp(static_cast<int>(std::floor((x - minX) / h)), 0, nx - 1); };
    auto cellY = [&](double y) { return std::clamp(static_cast<int>(std::floor((y - minY) / h)), 0, ny - 1); };
    std::vector<int>& start = w.start;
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
        const double window = (ri.reach + std::max(0.5 * h, ri.reach)) * margin;
        const int x0 = cellX(ri.cx - window), x1 = cellX(ri.cx + window);
        const int y0 = cellY(ri.cy - window), y1 = cellY(ri.cy + window);
        for (int cy = y0; cy <= y1; ++cy)
            for (int cx = x0; cx <= x1; ++cx) {
                const std::size_t cell = static_cast<std::size_t>(cx + nx * cy);
                for (int k = start[cell]; k < start[cell + 1]; ++k) {
                    const int j = items[static_cast<std::size_t>(k)];
                    const RelationshipSizes& rj = sizes[static_cast<std::size_t>(j)];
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

// Centre, expected sizes and reach of relationship b at the positions pos gives.
template <class Positions>
void measureRelationship(const ERData& data, int b, const Positions& pos, const SeparationSettings& s,
                         std::vector<int>& members, RelationshipSizes& r)
{
    const Relationship* rel = data.relationshipList[static_cast<std::size_t>(b)];
    r = RelationshipSizes();
    r.n = rel->getCardinality();
    if (r.n < 2)
        return;
    double sx = 0.0, sy = 0.0;
    membersInIndexOrder(*rel, members);
    for (int e : members) {
        sx += pos.x(e);
        sy += pos.y(e);
    }
    const double inverse = 1.0 / r.n;
    r.cx = sx * inverse;
    r.cy = sy * inverse;
    r.L = data.expectedEdgeLength(b);
    r.R = 0.5 * r.L / std::sin(M_PI / r.n);
    r.reach = std::fabs(s.beta) * std::fabs(r.L) + std::fabs(r.R);
    if (r.n == 2) {
        const int a = rel->getEntity(0)->getIndex();
        const int c = rel->getEntity(1)->getIndex();
        const double dx = pos.x(a) - pos.x(c);
        const double dy = pos.y(a) - pos.y(c);
        r.reach += 0.5 * std::sqrt(dx * dx + dy * dy);
    }
}

// The kind and expected distance of the pair i < j sharing k entities; false for the pairs PS
// leaves out (a monogon, one entity set, two digons' worth of sharing, three or more shared).
bool setUpPair(const ERData& data, int i, int j, const RelationshipSizes& ri, const RelationshipSizes& rj, int k,
               const SeparationSettings& s, PairSetup& p)
{
    if (ri.n < 2 || rj.n < 2 || (k == ri.n && k == rj.n) || k >= 3)
        return false;
    if (k == 2 && (ri.n == 2 || rj.n == 2))
        return false;
    p = PairSetup();
    p.i = i;
    p.j = j;
    const Relationship* reli = data.relationshipList[static_cast<std::size_t>(i)];
    const Relationship* relj = data.relationshipList[static_cast<std::size_t>(j)];
    auto digonEnds = [&](const Relationship* digon) {
        const int u = digon->getEntity(0)->getIndex();
        const int v = digon->getEntity(1)->getIndex();
        p.a = std::min(u, v);
        p.b = std::max(u, v);
    };
    if (k == 0 && ri.n == 2) {
        p.kind = PairKind::FirstDigon;
        p.D = s.beta * rj.L + rj.R;
        digonEnds(reli);
    } else if (k == 0 && rj.n == 2) {
        p.kind = PairKind::SecondDigon;
        p.D = s.beta * ri.L + ri.R;
        digonEnds(relj);
    } else if (k == 0) {
        p.kind = PairKind::Polygons;
        p.D = 0.5 * s.beta * (ri.L + rj.L) + ri.R + rj.R;
    } else if (k == 1) {
        p.kind = PairKind::OneShared;
        for (const Entity* e : reli->entityList())
            if (isMemberOf(e, relj)) {
                p.a = e->getIndex();
                break;
            }
        p.cosTheta = s.cosine(ri.n, rj.n);
    } else {
        p.kind = PairKind::TwoShared;
        const double m = 0.5 * (ri.L + rj.L);
        const double ai = std::sqrt(ri.R * ri.R - m * m / 4.0);
        const double aj = std::sqrt(rj.R * rj.R - m * m / 4.0);
        p.D = (rj.R + ri.R) - ((rj.R - aj) + (ri.R - ai));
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
    for (int b = 0; b < count; ++b)
        measureRelationship(data, b, PlainPositions{ex, ey}, s, members, sizes[static_cast<std::size_t>(b)]);

    std::vector<int>& nearFirst = w.nearFirst;
    std::vector<int>& nearHigher = w.nearHigher;
    if (screening && !nearbyPairs(sizes, nearFirst, nearHigher))
        screening = false;

    const PlainPositions positions{ex, ey};
    std::vector<PairSetup>& out = w.out;
    out.clear();
    std::vector<int>& sharedCount = w.sharedCount;
    sharedCount.assign(static_cast<std::size_t>(count), 0);
    std::vector<int>& touched = w.touched;
    std::vector<int>& partners = w.partners;
    double unused = 0.0;
    for (int i = 0; i < count; ++i) {
        const RelationshipSizes& ri = sizes[static_cast<std::size_t>(i)];
        const Relationship* reli = data.relationshipList[static_cast<std::size_t>(i)];
        touched.clear();
        if (ri.n >= 2) {
            for (const Entity* e : reli->entityList())
                for (const Relationship* r : e->relationships) {
                    const int j = r->getIndex();
                    if (j <= i || j >= count)
                        continue;
                    if (sharedCount[static_cast<std::size_t>(j)]++ == 0)
                        touched.push_back(j);
                }
        }
        auto visit = [&](int j) {
            const RelationshipSizes& rj = sizes[static_cast<std::size_t>(j)];
            PairSetup p;
            if (!setUpPair(data, i, j, ri, rj, sharedCount[static_cast<std::size_t>(j)], s, p))
                return;
            if (addPairPenalty<double>(p, s, positions, ri.cx, ri.cy, rj.cx, rj.cy, unused, check, &p.penalty))
                out.push_back(p);
        };
        if (ri.n >= 2 && screening) {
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
    valuesOf(context, w.ex, w.ey);
    constexpr bool plain = std::is_same_v<T, double>;
    const std::vector<PairSetup>& pairs = pairsWithShortfall(data, w.ex, w.ey, s, true, plain);

    T energy = 0.0;
    if constexpr (plain) {
        for (const PairSetup& p : pairs)
            energy += p.penalty;
    } else {
        // Record the centres that take part, then the pairs, in the same order.
        std::vector<int>& slot = w.slot;
        slot.assign(static_cast<std::size_t>(data.relationshipCount()), -1);
        int used = 0;
        for (const PairSetup& p : pairs)
            for (int b : {p.i, p.j})
                if (slot[static_cast<std::size_t>(b)] < 0)
                    slot[static_cast<std::size_t>(b)] = used++;
        // Kept between evaluations; emptied on the way out, as its numbers belong to this recording.
        static std::vector<BasicActivePoint<T>> centres;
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
            T sx = 0.0;
            T sy = 0.0;
            membersInIndexOrder(*rel, members);
            for (int e : members) {
                sx += context.x(e);
                sy += context.y(e);
            }
            const double inverse = 1.0 / rel->getCardinality();
            centres.emplace_back(sx * inverse, sy * inverse);
        }
        for (const PairSetup& p : pairs) {
            const BasicActivePoint<T>& ci = centres[static_cast<std::size_t>(slot[static_cast<std::size_t>(p.i)])];
            const BasicActivePoint<T>& cj = centres[static_cast<std::size_t>(slot[static_cast<std::size_t>(p.j)])];
            addPairPenalty<T>(p, s, context, ci.x, ci.y, cj.x, cj.y, energy, true, nullptr);
        }
    }
    return energy;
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
    if (!context.valid() || !hasPairPenalty(s.type))
        return out;
    SeparationScratch& w = separationScratch();
    valuesOf(context, w.ex, w.ey);
    for (const PairSetup& p : pairsWithShortfall(data, w.ex, w.ey, s, withScreening, false))
        out.emplace_back(p.i, p.j);
    return out;
}

namespace {

// Every entity has a counterpart among the other set's relationships, with members of the
// other set.
bool counterpartsComplete(const ERData& set, const ERData& other, const char* name)
{
    for (const Entity* e : set.entityList) {
        const Relationship* r = e->getDualElement();
        bool fits = r && r->getIndex() >= 0 && r->getIndex() < other.relationshipCount() &&
                    other.relationshipList[static_cast<std::size_t>(r->getIndex())] == r && r->getCardinality() > 0;
        if (fits)
            for (const Entity* f : r->entityList())
                fits = fits && f->getIndex() >= 0 && f->getIndex() < other.entityCount() &&
                       other.entityList[static_cast<std::size_t>(f->getIndex())] == f;
        if (!fits) {
            printError("Entity %d of the %s data has no counterpart with members in the other data set; "
                       "rebuild the dual data",
                       e->getIndex(), name);
            return false;
        }
    }
    return true;
}

// The squared distance from entity e of self to the centre of its counterpart's members.
template <class T>
T dualDistanceOf(const BasicActiveGeometryContext<T>& self, const BasicActiveGeometryContext<T>& other,
                 const Entity* e, std::vector<int>& members)
{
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

template <class T>
void addDualDistances(const BasicActiveGeometryContext<T>& self, const BasicActiveGeometryContext<T>& other, T& energy)
{
    std::vector<int>& members = separationScratch().members;
    for (const Entity* e : self.data().entityList)
        energy += dualDistanceOf(self, other, e, members);
}

} // namespace

template <class T>
T calcEnergyDD(BasicActiveGeometryContext<T>& prime, BasicActiveGeometryContext<T>& dual)
{
    if (!counterpartsComplete(prime.data(), dual.data(), "prime") ||
        !counterpartsComplete(dual.data(), prime.data(), "dual"))
        return T(kNaN);
    T energy = 0.0;
    addDualDistances(prime, dual, energy);
    addDualDistances(dual, prime, energy);
    return energy;
}

template <class T>
T calcEnergyDD(const ERData& prime, const ERData& dual, int n, const T* xPrime, int m, const T* xDual)
{
    BasicActiveGeometryContext<T> primeContext(prime, n, xPrime);
    BasicActiveGeometryContext<T> dualContext(dual, m, xDual);
    if (!primeContext.valid() || !dualContext.valid()) {
        printError("wrong input x");
        return T(kNaN);
    }
    return calcEnergyDD(primeContext, dualContext);
}


// ---------------------------------------------------------------------------------------------
// Local separation

struct LocalSeparation::State
{
    SeparationSettings s;
    bool penalised = false;
    std::vector<RelationshipSizes> base;
    // Screening grid over the centres of the relationships of small reach; those of larger reach
    // are tried by every query.
    double minX = 0.0, minY = 0.0, h = 1.0, smallReach = 0.0;
    int nx = 1, ny = 1;
    std::vector<int> start, items, cellOf, large;
    // Scratch: partner stamps, touched stamps, shared-entity marks.
    std::vector<int> seen, inTouched, mark;
    int token = 0;
    std::vector<int> members, fill;
    std::vector<double> reaches;
    std::vector<RelationshipSizes> fresh;

    int nextToken()
    {
        if (token == std::numeric_limits<int>::max()) {
            std::fill(seen.begin(), seen.end(), 0);
            std::fill(inTouched.begin(), inTouched.end(), 0);
            std::fill(mark.begin(), mark.end(), 0);
            token = 0;
        }
        return ++token;
    }
};

LocalSeparation::LocalSeparation() : state_(std::make_unique<State>()) {}
LocalSeparation::~LocalSeparation() = default;

void LocalSeparation::prepare(const BasicActiveGeometryContext<double>& context)
{
    State& w = *state_;
    const ERData& data = context.data();
    w.s = currentSeparationSettings();
    w.penalised = hasPairPenalty(w.s.type);
    const std::size_t count = static_cast<std::size_t>(data.relationshipCount());
    w.base.resize(count);
    w.seen.resize(count, 0);
    w.inTouched.resize(count, 0);
    w.mark.resize(static_cast<std::size_t>(data.entityCount()), 0);
    for (std::size_t b = 0; b < count; ++b)
        measureRelationship(data, static_cast<int>(b), context, w.s, w.members, w.base[b]);

    w.large.clear();
    w.items.clear();
    w.start.assign(2, 0);
    w.nx = w.ny = 1;
    w.smallReach = 0.0;
    std::vector<double>& reaches = w.reaches;
    reaches.clear();
    double minX = std::numeric_limits<double>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
    bool finite = true;
    for (const RelationshipSizes& r : w.base) {
        if (r.n < 2)
            continue;
        finite = finite && std::isfinite(r.cx) && std::isfinite(r.cy) && std::isfinite(r.reach);
        reaches.push_back(r.reach);
        minX = std::min(minX, r.cx);
        maxX = std::max(maxX, r.cx);
        minY = std::min(minY, r.cy);
        maxY = std::max(maxY, r.cy);
    }
    double h = 0.0;
    if (finite && !reaches.empty()) {
        const std::size_t c = reaches.size();
        std::nth_element(reaches.begin(), reaches.begin() + static_cast<std::ptrdiff_t>(c * 19 / 20), reaches.end());
        h = std::max(2.0 * reaches[c * 19 / 20], std::max(maxX - minX, maxY - minY) / (2.0 * std::sqrt(double(c))));
        if (!(h > 0.0))
            h = 1.0;
        finite = std::isfinite(h) && std::isfinite((maxX - minX) / h) && std::isfinite((maxY - minY) / h);
    }
    if (!finite || reaches.empty()) {
        // No grid: every relationship is tried by every query.
        for (std::size_t b = 0; b < count; ++b)
            if (w.base[b].n >= 2)
                w.large.push_back(static_cast<int>(b));
        return;
    }
    w.h = h;
    w.minX = minX;
    w.minY = minY;
    w.nx = static_cast<int>((maxX - minX) / h) + 1;
    w.ny = static_cast<int>((maxY - minY) / h) + 1;
    w.start.assign(static_cast<std::size_t>(w.nx) * static_cast<std::size_t>(w.ny) + 1, 0);
    w.cellOf.assign(count, -1);
    for (std::size_t b = 0; b < count; ++b) {
        const RelationshipSizes& r = w.base[b];
        if (r.n < 2)
            continue;
        if (r.reach > 0.5 * h) {
            w.large.push_back(static_cast<int>(b));
            continue;
        }
        w.smallReach = std::max(w.smallReach, r.reach);
        w.cellOf[b] = cellX(r.cx) + w.nx * cellY(r.cy);
        ++w.start[static_cast<std::size_t>(w.cellOf[b]) + 1];
    }
    for (std::size_t c = 1; c < w.start.size(); ++c)
        w.start[c] += w.start[c - 1];
    w.items.resize(static_cast<std::size_t>(w.start.back()));
    w.fill.assign(w.start.begin(), w.start.end() - 1);
    for (std::size_t b = 0; b < count; ++b)
        if (w.cellOf[b] >= 0)
            w.items[static_cast<std::size_t>(w.fill[static_cast<std::size_t>(w.cellOf[b])]++)] = static_cast<int>(b);
}

int LocalSeparation::cellX(double x) const
{
    const State& w = *state_;
    return std::clamp(static_cast<int>(std::floor((x - w.minX) / w.h)), 0, w.nx - 1);
}

int LocalSeparation::cellY(double y) const
{
    const State& w = *state_;
    return std::clamp(static_cast<int>(std::floor((y - w.minY) / w.h)), 0, w.ny - 1);
}

double LocalSeparation::penaltyOf(const std::vector<int>& touched, const BasicActiveGeometryContext<double>& context)
{
    State& w = *state_;
    if (!w.penalised)
        return 0.0;
    const ERData& data = context.data();
    const int touchedToken = w.nextToken();
    for (int t : touched)
        w.inTouched[static_cast<std::size_t>(t)] = touchedToken;
    // Fresh measures of the touched relationships (their members may have moved).
    w.fresh.resize(touched.size());
    for (std::size_t k = 0; k < touched.size(); ++k)
        measureRelationship(data, touched[k], context, w.s, w.members, w.fresh[k]);

    double sum = 0.0;
    double unused = 0.0;
    auto tryPair = [&](int i, const RelationshipSizes& ri, int j, const RelationshipSizes& rj) {
        // Count the shared entities.
        const int markToken = w.nextToken();
        for (const Entity* e : data.relationshipList[static_cast<std::size_t>(i)]->entityList())
            w.mark[static_cast<std::size_t>(e->getIndex())] = markToken;
        int k = 0;
        for (const Entity* e : data.relationshipList[static_cast<std::size_t>(j)]->entityList())
            k += w.mark[static_cast<std::size_t>(e->getIndex())] == markToken ? 1 : 0;
        // The pair as the full scan sets it up: lower index first.
        const bool iLower = i < j;
        PairSetup p;
        if (!setUpPair(data, iLower ? i : j, iLower ? j : i, iLower ? ri : rj, iLower ? rj : ri, k, w.s, p))
            return;
        const RelationshipSizes& lo = iLower ? ri : rj;
        const RelationshipSizes& hi = iLower ? rj : ri;
        double penalty = 0.0;
        if (addPairPenalty<double>(p, w.s, context, lo.cx, lo.cy, hi.cx, hi.cy, unused, true, &penalty))
            sum += penalty;
    };

    const double margin = 1.000001;
    for (std::size_t ti = 0; ti < touched.size(); ++ti) {
        const int i = touched[ti];
        const RelationshipSizes& ri = w.fresh[ti];
        if (ri.n < 2)
            continue;
        // Touched pairs once each, at their fresh measures.
        for (std::size_t tj = ti + 1; tj < touched.size(); ++tj)
            tryPair(i, ri, touched[tj], w.fresh[tj]);
        const int seenToken = w.nextToken();
        auto consider = [&](int j) {
            if (w.seen[static_cast<std::size_t>(j)] == seenToken || w.inTouched[static_cast<std::size_t>(j)] == touchedToken)
                return;
            w.seen[static_cast<std::size_t>(j)] = seenToken;
            tryPair(i, ri, j, w.base[static_cast<std::size_t>(j)]);
        };
        for (const Entity* e : data.relationshipList[static_cast<std::size_t>(i)]->entityList())
            for (const Relationship* r : e->relationships)
                consider(r->getIndex());
        for (int j : w.large) {
            const RelationshipSizes& rj = w.base[static_cast<std::size_t>(j)];
            const double dx = ri.cx - rj.cx, dy = ri.cy - rj.cy;
            const double limit = (ri.reach + rj.reach) * margin;
            if (!(dx * dx + dy * dy > limit * limit))
                consider(j);
        }
        if (w.items.empty())
            continue;
        if (!std::isfinite(ri.cx) || !std::isfinite(ri.cy) || !std::isfinite(ri.reach)) {
            for (int j : w.items)
                consider(j);
            continue;
        }
        const double window = (ri.reach + w.smallReach) * margin;
        const int x0 = cellX(ri.cx - window), x1 = cellX(ri.cx + window);
        const int y0 = cellY(ri.cy - window), y1 = cellY(ri.cy + window);
        for (int cy = y0; cy <= y1; ++cy)
            for (int cx = x0; cx <= x1; ++cx) {
                const std::size_t cell = static_cast<std::size_t>(cx + w.nx * cy);
                for (int k = w.start[cell]; k < w.start[cell + 1]; ++k) {
                    const int j = w.items[static_cast<std::size_t>(k)];
                    const RelationshipSizes& rj = w.base[static_cast<std::size_t>(j)];
                    const double dx = ri.cx - rj.cx, dy = ri.cy - rj.cy;
                    const double limit = (ri.reach + rj.reach) * margin;
                    if (!(dx * dx + dy * dy > limit * limit))
                        consider(j);
                }
            }
    }
    return sum;
}

double dualDistanceTermOf(const BasicActiveGeometryContext<double>& self, const BasicActiveGeometryContext<double>& other,
                          int e)
{
    static std::vector<int> members;
    return dualDistanceOf(self, other, self.data().entityList[static_cast<std::size_t>(e)], members);
}

#define KOVA_INSTANTIATE_SEPARATION_TERMS(T)                                                        \
    template T calcEnergyPS<T>(const ERData&, int, const T*);                                       \
    template T calcEnergyPS<T>(BasicActiveGeometryContext<T>&);                                     \
    template T calcEnergyDD<T>(const ERData&, const ERData&, int, const T*, int, const T*);         \
    template T calcEnergyDD<T>(BasicActiveGeometryContext<T>&, BasicActiveGeometryContext<T>&);

KOVA_INSTANTIATE_SEPARATION_TERMS(double)
KOVA_INSTANTIATE_SEPARATION_TERMS(ActiveReal)
