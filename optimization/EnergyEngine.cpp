/*
 * Evaluates an energy over the polygons of a set of relationships, and a distance between a prime
 * and a dual set. SetEnergy::evaluate reads entity positions from the variable vector or from the
 * plan's fixed data. It runs polygonTerms over fixed-size task ranges for the regularity,
 * edge-length and shared-set shares, sums them by multiplicity, and gathers member adjoints into
 * entity adjoints. Only then does it call separation, when enabled, for pairwise penalties.
 * Separation measures each polygon, may build a CentreGrid to screen pairs sharing no entity,
 * scans work-balanced blocks of lower polygons with scanPairs and merges the blocks in their
 * order. DualDistance::evaluate reads the positions two evaluations left and adds its adjoints
 * onto their gx and gy.
 */
#include "optimization/EnergyEngine.h"

#include "elements/Settings.h"
#include "elements/ThreadWorkspaces.h"
#include "erdata/ERData.h"
#include "erdata/ExpectedLength.h"
#include "optimization/EnergyAdjoints.h"
#include "optimization/EnergyThreads.h"
#include "optimization/LengthTerms.h"
#include "optimization/SeparationTerms.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

EvaluationSettings EvaluationSettings::current(bool includeTO, bool dual, int maxCardinality)
{
    // Builds the evaluation's settings from the main window settings, adding a table of expected
    // edge lengths by cardinality; the caller's flags can only switch terms off.
    const MainWindowSettings& m = mainSettings();
    EvaluationSettings s;
    s.wAR = m.wAR;
    // The length term's weight is read from the settings' wAD field.
    s.wLD = m.wAD;
    s.wPS = m.wPS;
    s.wTO = m.wTO;
    // Without a dual set, the dual-distance weight is zero.
    s.wDD = dual ? m.wDD : 0.0;
    // Shared-set terms need this TO type, a positive weight, and a caller asking for them;
    // toInGradient below can be true only when withTO is.
    s.withTO = g_toType == UseConTO_ARSubTO && s.wTO > 0.0 && includeTO;
    s.toInGradient = s.withTO && g_toInGradient;
    s.ps = currentSeparationSettings();
    // Separation needs a positive weight and a penalty type that has a pair penalty.
    s.separation = s.wPS > 0.0 && hasPairPenalty(s.ps.type);
    s.threshold = m.energyDivisionThreshold;
    s.digonWeight = m.digonWeight;
    s.skipDigons = m.skipDigons;
    // One entry per cardinality 0..maxCardinality, e.g. maxCardinality 4 gives 5 entries,
    // lengths[n] = expectedEdgeLength(n); a negative maxCardinality leaves the single entry at 0.0
    // and the loop does not run.
    s.lengths.resize(static_cast<std::size_t>(std::max(maxCardinality, 0)) + 1);
    for (int n = 0; n <= maxCardinality; ++n)
        s.lengths[static_cast<std::size_t>(n)] = expectedEdgeLength(n);
    return s;
}

namespace {

// Positions (or adjoints) of one polygon's members, by their place in its member list.
struct LocalPoints
{
    // Non-owning; both arrays must hold at least the polygon's member count. The const overloads
    // read positions, the non-const ones let the same type receive adjoints, which may be null
    // when no gradient is taken.
    double* xs;
    double* ys;
    double x(int i) const { return xs[i]; }
    double y(int i) const { return ys[i]; }
    double& x(int i) { return xs[i]; }
    double& y(int i) { return ys[i]; }
};

// Entity adjoints of a set.
struct EntityAdjoints
{
    std::vector<double>& gx;
    std::vector<double>& gy;
    double& x(int i) { return gx[static_cast<std::size_t>(i)]; }
    double& y(int i) { return gy[static_cast<std::size_t>(i)]; }
};

// Entity adjoints kept as a list, in the order they come.
template <class List>
struct ListedAdjoints
{
    // Instead of adding into an entity slot, each += appends an entry, so a block can collect
    // adjoints without writing to arrays shared with other blocks; separation later adds the
    // entries in list order.
    List& list;
    struct Entry
    {
        List& list;
        int entity;
        bool isX;
        Entry& operator+=(double v)
        {
            // An x entry carries v in its x field and 0 in its y field, and the other way round
            // for y.
            list.push_back({entity, isX ? v : 0.0, isX ? 0.0 : v});
            return *this;
        }
        // Subtraction appends the negated value rather than changing an earlier entry.
        Entry& operator-=(double v) { return *this += -v; }
    };
    Entry x(int i) { return Entry{list, i, true}; }
    Entry y(int i) { return Entry{list, i, false}; }
};

bool hasBit(const std::uint64_t* mask, int place)
{
    // Bit place % 64 of word place / 64, e.g. place 70 reads bit 6 of word 1.
    return (mask[place / 64] >> (place % 64)) & 1u;
}

// The list places() hands out, kept by each thread.
struct Places
{
    std::vector<int> list;
};

// 0, 1, ..., count - 1.
const int* places(int count)
{
    // One list per thread, so tasks never share it; it only grows and is refilled 0..size-1 on
    // growth. The pointer stays valid until a later call on the same thread grows the list.
    std::vector<int>& list = threadWorkspace<Places>().list;
    if (static_cast<int>(list.size()) < count) {
        list.resize(static_cast<std::size_t>(count));
        std::iota(list.begin(), list.end(), 0);
    }
    return list.data();
}

// Fixed shares of the work, so that results never depend on the number of threads.
constexpr int kPolygonsPerTask = 32;
// Entities per task when member adjoints are gathered into entity adjoints.
constexpr int kEntitiesPerTask = 2048;
// Estimated work per pair block; together with kMostPairBlocks it sets how many blocks separation
// makes.
constexpr double kPairWorkPerBlock = 16384.0;
constexpr int kMostPairBlocks = 32;

std::size_t tasksFor(int count, int perTask)
{
    // Ceiling division, e.g. 70 polygons at 32 per task gives 3 tasks; a count of 0 gives none.
    return static_cast<std::size_t>((count + perTask - 1) / perTask);
}

} // namespace

EnergyWorkspace& energyWorkspace()
{
    // Each thread has its own workspace, so tasks reuse buffers without sharing them.
    return threadWorkspace<EnergyWorkspace>();
}

void SetEnergy::evaluate(const EnergyPlan& p, const double* x, const EvaluationSettings& s, bool gradient, bool keepPairs)
{
    // Kept as pointers: the plan and settings must outlive later calls such as polygonShares and
    // measurePolygon.
    plan = &p;
    settings = &s;
    const std::size_t entities = static_cast<std::size_t>(p.entityCount);
    ex.resize(entities);
    ey.resize(entities);
    for (std::size_t e = 0; e < entities; ++e) {
        // A negative place marks an entity not in the variable vector; its position comes from the
        // plan's data.
        const int xp = p.xPlace[e], yp = p.yPlace[e];
        ex[e] = xp >= 0 ? x[xp] : p.data.entityX(static_cast<int>(e));
        ey[e] = yp >= 0 ? x[yp] : p.data.entityY(static_cast<int>(e));
    }
    const std::size_t count = static_cast<std::size_t>(p.polygonCount);
    shareAR.assign(count, 0.0);
    shareLD.assign(count, 0.0);
    shareTO.assign(count, 0.0);
    if (gradient) {
        // One adjoint per member slot: each polygon writes only its own range starting at
        // memberStart, so concurrent tasks never touch the same slot.
        memberGX_.assign(p.members.size(), 0.0);
        memberGY_.assign(p.members.size(), 0.0);
    }
    const EntityPositions pos{ex, ey};
    // An evaluation kept for judging keeps its groups' sub-polygon terms too: where each group's
    // shared places go, for the plan, then the terms.
    const bool keepSub = keepPairs && s.withTO;
    // The layout of kept sub-polygon places is rebuilt only when the plan changes. subPlan_ is
    // cleared first, so a resize that throws leaves the layout marked stale.
    if (keepSub && subPlan_ != &p) {
        subPlan_ = nullptr;
        // The last groupStart entry is the total number of groups.
        const std::size_t groups = p.groupStart.empty() ? 0 : static_cast<std::size_t>(p.groupStart.back());
        subStart_.assign(groups + 1, 0);
        for (int q = 0; q < p.polygonCount; ++q)
            for (int g = p.groupStart[static_cast<std::size_t>(q)]; g < p.groupStart[static_cast<std::size_t>(q) + 1]; ++g) {
                const std::uint64_t* mask = p.masks.data() + p.groupMask[static_cast<std::size_t>(g)];
                std::size_t k = 0;
                for (int word = 0; word < p.maskWords(q); ++word)
                    k += static_cast<std::size_t>(__builtin_popcountll(mask[word]));
                // A group's room is the number of set bits in its mask; groups with fewer than 3
                // shared places get none.
                subStart_[static_cast<std::size_t>(g) + 1] = k >= 3 ? k : 0;
            }
        // Prefix sums: group g's places run from subStart_[g] to subStart_[g+1], e.g. rooms 4, 0,
        // 3 give 0, 4, 4, 7.
        for (std::size_t g = 0; g < groups; ++g)
            subStart_[g + 1] += subStart_[g];
        subPlaces_.resize(subStart_.back());
        subX_.resize(subStart_.back());
        subY_.resize(subStart_.back());
        subTerm_.resize(groups);
        subPlan_ = &p;
    }
    // One flag per group, set by polygonTerms when its sub-polygon term and places are kept; an
    // empty list makes polygonShares ignore kept terms.
    if (keepSub)
        subKept_.assign(subTerm_.size(), 0);
    else
        subKept_.clear();
    const SubTerms sub = keepSub ? SubTerms::Keep : SubTerms::Ignore;
    // Each task handles polygons [32·task, 32·task+32) and writes only their share slots.
    runEnergyTasks(tasksFor(p.polygonCount, kPolygonsPerTask), [&](std::size_t task) {
        EnergyWorkspace& w = energyWorkspace();
        const int first = static_cast<int>(task) * kPolygonsPerTask;
        const int end = std::min(first + kPolygonsPerTask, p.polygonCount);
        for (int q = first; q < end; ++q) {
            const std::size_t slot = static_cast<std::size_t>(q);
            const std::size_t at = static_cast<std::size_t>(p.memberStart[slot]);
            polygonTerms(q, pos, w, gradient, shareAR[slot], shareLD[slot], shareTO[slot],
                         gradient ? memberGX_.data() + at : nullptr, gradient ? memberGY_.data() + at : nullptr, sub);
        }
    });
    sumAR.clear();
    sumLD.clear();
    sumTO.clear();
    // Summed in polygon order, each share counted multiplicity times, so the total does not depend
    // on which task ran first.
    for (std::size_t q = 0; q < count; ++q) {
        const std::int64_t times = p.multiplicity[q];
        sumAR.add(shareAR[q], times);
        sumLD.add(shareLD[q], times);
        sumTO.add(shareTO[q], times);
    }
    if (gradient) {
        // Every entity gathers its places' adjoints, in the order of the places.
        gx.assign(entities, 0.0);
        gy.assign(entities, 0.0);
        runEnergyTasks(tasksFor(p.entityCount, kEntitiesPerTask), [&](std::size_t task) {
            const int first = static_cast<int>(task) * kEntitiesPerTask;
            const int end = std::min(first + kEntitiesPerTask, p.entityCount);
            for (int e = first; e < end; ++e) {
                const std::size_t slot = static_cast<std::size_t>(e);
                double ax = 0.0, ay = 0.0;
                // slots lists, for each entity, the member slots it fills; slotStart marks each
                // entity's range.
                for (int i = p.slotStart[slot]; i < p.slotStart[slot + 1]; ++i) {
                    ax += memberGX_[static_cast<std::size_t>(p.slots[static_cast<std::size_t>(i)])];
                    ay += memberGY_[static_cast<std::size_t>(p.slots[static_cast<std::size_t>(i)])];
                }
                gx[slot] = ax;
                gy[slot] = ay;
            }
        });
    }
    // The pair results are reset even when separation is off, so readers see zero penalty and an
    // empty pair table.
    sumPS.clear();
    pairStart.assign(count + 1, 0);
    pairShares.clear();
    pairSums.clear();
    if (s.separation)
        separation(gradient, keepPairs);
}

void SetEnergy::polygonShares(int p, const EntityPositions& pos, EnergyWorkspace& w, double& ar, double& ld,
                              double& to) const
{
    // Recomputes one polygon's three shares without adjoints, reusing kept sub-polygon terms only
    // when the last evaluation kept them.
    polygonTerms(p, pos, w, false, ar, ld, to, nullptr, nullptr, subKept_.empty() ? SubTerms::Ignore : SubTerms::Reuse);
}

void SetEnergy::polygonTerms(int p, const EntityPositions& positions, EnergyWorkspace& w, bool gradient, double& ar,
                             double& ld, double& to, double* adjointX, double* adjointY, SubTerms sub) const
{
    const EvaluationSettings& s = *settings;
    const std::size_t slot = static_cast<std::size_t>(p);
    const int c = plan->memberCount(p);
    // Shares start at zero, so a polygon with no wanted term returns zeros.
    ar = ld = to = 0.0;
    // Regularity needs a positive weight, at least 3 members and an optimizable polygon.
    const bool wantAR = s.wAR > 0.0 && c >= 3 && plan->optimizable[slot];
    // The length term needs at least 2 members and is dropped for digons when skipDigons is set.
    const bool wantLD = s.wLD > 0.0 && c >= 2 && !(s.skipDigons && c == 2);
    const int firstGroup = plan->groupStart[slot], endGroup = plan->groupStart[slot + 1];
    const bool wantTO = s.withTO && firstGroup < endGroup;
    if (!wantAR && !wantLD && !wantTO)
        return;

    const int* m = plan->membersOf(p);
    // Positions are copied by place, so the term functions index 0..c-1 rather than entity
    // indices.
    w.px.resize(static_cast<std::size_t>(c));
    w.py.resize(static_cast<std::size_t>(c));
    for (int k = 0; k < c; ++k) {
        w.px[static_cast<std::size_t>(k)] = positions.x(m[k]);
        w.py[static_cast<std::size_t>(k)] = positions.y(m[k]);
    }
    // The drawing order, as places among the members.
    if (c < 4) {
        // With fewer than 4 members the plan's stored order is used; larger polygons are ordered
        // around their centroid each time.
        const int* stored = plan->storedOrder.data() + plan->memberStart[slot];
        w.order.assign(stored, stored + c);
    } else {
        orderAroundCentroid(places(c), static_cast<std::size_t>(c), w.px.data(), w.py.data(), w.byAngle, w.order);
    }
    const LocalPoints pos{w.px.data(), w.py.data()};
    // The returned shares carry neither the weight nor the multiplicity, which evaluate applies
    // when summing. The adjoints below carry both, e.g. s.wAR · multiplicity.
    if (wantAR)
        ar = polygonRegularityAt<double>(pos, w.order.data(), c, s.threshold);
    if (wantLD)
        ld = edgeLengthShareAt<double>(pos, w.order.data(), c, s.lengthOf(c), c == 2, s.digonWeight);

    const double multiplicity = plan->multiplicity[slot];
    // Null when no gradient is taken; only written under gradient.
    LocalPoints adj{adjointX, adjointY};
    if (gradient) {
        if (wantAR)
            polygonRegularityAdjoint(pos, w.order.data(), c, s.threshold, s.wAR * multiplicity, adj);
        if (wantLD)
            edgeLengthShareAdjoint(pos, w.order.data(), c, s.lengthOf(c), c == 2, s.digonWeight, s.wLD * multiplicity,
                                   adj);
    }

    if (wantTO) {
        // Every run of a shared set is a stretch of these edges.
        w.edges.resize(static_cast<std::size_t>(c));
        // edges[i] joins order[i] to order[i+1], wrapping: for c = 3 the edges are 0–1, 1–2, 2–0.
        for (int i = 0; i < c; ++i) {
            const int a = w.order[static_cast<std::size_t>(i)], b = w.order[static_cast<std::size_t>((i + 1) % c)];
            const double dx = pos.x(b) - pos.x(a);
            const double dy = pos.y(b) - pos.y(a);
            w.edges[static_cast<std::size_t>(i)] = std::sqrt(dx * dx + dy * dy);
        }
        ExactSum share;
        for (int g = firstGroup; g < endGroup; ++g) {
            const std::size_t gs = static_cast<std::size_t>(g);
            const std::uint64_t* mask = plan->masks.data() + plan->groupMask[gs];
            w.shared.clear();
            w.at.clear();
            // The group's shared places in drawing order, with at holding each one's position in
            // that order.
            for (int i = 0; i < c; ++i) {
                const int place = w.order[static_cast<std::size_t>(i)];
                if (hasBit(mask, place)) {
                    w.shared.push_back(place);
                    w.at.push_back(static_cast<std::size_t>(i));
                }
            }
            // The expected length is taken for the group's cardinality, and the group's terms
            // count groupCount times.
            const double L = s.lengthOf(plan->groupCardinality[gs]);
            const std::int64_t times = plan->groupCount[gs];
            const std::size_t k = w.shared.size();
            // The group's kept term is added, then the other terms are computed with the flag that
            // puts the sub-polygon term first set to false.
            if (sub == SubTerms::Reuse && k >= 3 && keptSubTermFits(gs, w.shared, pos)) {
                share.add(subTerm_[gs], times);
                sharedSetTerms<double>(pos, w.order.data(), static_cast<std::size_t>(c), w.shared.data(), w.at.data(), k,
                                       L, false, true, s.threshold, w.terms, [&](double term) { share.add(term, times); },
                                       w.edges.data());
            } else {
                // The sub-polygon term comes first.
                bool first = true;
                sharedSetTerms<double>(pos, w.order.data(), static_cast<std::size_t>(c), w.shared.data(), w.at.data(), k,
                                       L, true, true, s.threshold, w.terms,
                                       [&](double term) {
                                           // Only the first term, the sub-polygon one, is kept,
                                           // and only while keeping with at least 3 shared places.
                                           if (sub == SubTerms::Keep && k >= 3 && first)
                                               subTerm_[gs] = term;
                                           first = false;
                                           share.add(term, times);
                                       },
                                       w.edges.data());
                // Places and positions are stored only when the room reserved from the mask's bit
                // count equals the k places found; otherwise the group stays unmarked.
                if (sub == SubTerms::Keep && k >= 3 && subStart_[gs + 1] - subStart_[gs] == k) {
                    for (std::size_t r = 0, at = subStart_[gs]; r < k; ++r, ++at) {
                        subPlaces_[at] = w.shared[r];
                        subX_[at] = pos.x(w.shared[r]);
                        subY_[at] = pos.y(w.shared[r]);
                    }
                    subKept_[gs] = 1;
                }
            }
            // The shared-set adjoint's weight includes the group's count as well as the
            // multiplicity.
            if (gradient && s.toInGradient)
                sharedSetAdjoint(pos, w.order.data(), static_cast<std::size_t>(c), w.shared.data(), w.at.data(),
                                 w.shared.size(), L, true, true, s.threshold,
                                 s.wTO * multiplicity * static_cast<double>(times), w.terms, adj);
        }
        // to is the sum of every group's terms, each counted by its group count.
        to = share.value();
    }
}

void SetEnergy::measurePolygon(int p, const EntityPositions& pos, EnergyWorkspace& w, RelationshipSizes& out) const
{
    // A polygon with cardinality below 2 keeps default sizes, and separation skips it.
    out = RelationshipSizes();
    const int n = plan->cardinality[static_cast<std::size_t>(p)];
    if (n < 2)
        return;
    const int* m = plan->membersOf(p);
    const int c = plan->memberCount(p);
    // As the plain term measures a relationship: the members' coordinates in the order of their
    // values, so that exchanging two members' positions leaves the centre as it was.
    const double inverse = 1.0 / n;
    // The centre divides by the cardinality n, not the member count c; separation uses the same
    // 1/n when it spreads centre adjoints.
    out.cx = sumInValueOrder<double>(c, [&](int k) { return pos.x(m[k]); }, w.valueOrder) * inverse;
    out.cy = sumInValueOrder<double>(c, [&](int k) { return pos.y(m[k]); }, w.valueOrder) * inverse;
    setExpectedSizes(out, n, settings->lengthOf(n), settings->ps);
    // A digon's reach grows by half its segment, e.g. ends (0,0) and (6,8) add 5.
    if (n == 2) {
        const double dx = pos.x(m[0]) - pos.x(m[1]);
        const double dy = pos.y(m[0]) - pos.y(m[1]);
        out.reach += 0.5 * std::sqrt(dx * dx + dy * dy);
    }
}

int SetEnergy::sharedCount(int p, int q) const
{
    // Three ways, by what the plan holds: a table of shared counts, fixed-width entity bitmasks
    // counted by popcount, or a merge of the two member lists.
    if (plan->sharedTabled())
        return plan->sharedBetween(p, q);
    if (plan->entityMasks) {
        const std::uint64_t* a = plan->entityMask.data() + static_cast<std::size_t>(p) * EnergyPlan::kEntityWords;
        const std::uint64_t* b = plan->entityMask.data() + static_cast<std::size_t>(q) * EnergyPlan::kEntityWords;
        int k = 0;
        for (int w = 0; w < EnergyPlan::kEntityWords; ++w)
            k += __builtin_popcountll(a[w] & b[w]);
        return k;
    }
    const int* a = plan->membersOf(p);
    const int* b = plan->membersOf(q);
    const int ca = plan->memberCount(p), cb = plan->memberCount(q);
    int k = 0;
    // The merge relies on members running in ascending index order; a repeated entity counts once,
    // e.g. {1,3,3,5} and {3,5,7} give 2.
    for (int i = 0, j = 0; i < ca && j < cb;) {
        if (a[i] < b[j]) {
            ++i;
        } else if (b[j] < a[i]) {
            ++j;
        } else {
            // An entity counts once, however often either names it.
            const int e = a[i];
            ++k;
            while (i < ca && a[i] == e)
                ++i;
            while (j < cb && b[j] == e)
                ++j;
        }
    }
    return k;
}

void SetEnergy::setUp(int p, int q, PairSetup& setup, int shared) const
{
    // setup.kind must be set by the caller; this fills the polygons and the entities the kind
    // needs.
    setup.i = p;
    setup.j = q;
    if (setup.kind == PairKind::OneShared && shared >= 0) {
        // A shared entity the caller already knows is used as is.
        setup.a = shared;
    } else if (setup.kind == PairKind::FirstDigon || setup.kind == PairKind::SecondDigon) {
        // The digon's entities, lower index first.
        const int* ends = plan->membersOf(setup.kind == PairKind::FirstDigon ? p : q);
        setup.a = ends[0];
        setup.b = ends[1];
    } else if (setup.kind == PairKind::OneShared && plan->entityMasks) {
        const std::uint64_t* a = plan->entityMask.data() + static_cast<std::size_t>(p) * EnergyPlan::kEntityWords;
        const std::uint64_t* b = plan->entityMask.data() + static_cast<std::size_t>(q) * EnergyPlan::kEntityWords;
        for (int w = 0; w < EnergyPlan::kEntityWords; ++w)
            if (const std::uint64_t both = a[w] & b[w]) {
                // The lowest set bit of the first nonzero word is the lowest shared entity, e.g.
                // word 1, bit 3 gives entity 67. With no shared bit, a is left unchanged.
                setup.a = 64 * w + __builtin_ctzll(both);
                break;
            }
    } else if (setup.kind == PairKind::OneShared) {
        // The lowest shared entity (members run in index order): the fewer members looked up
        // among the more.
        const int* a = plan->membersOf(p);
        const int* b = plan->membersOf(q);
        int ca = plan->memberCount(p), cb = plan->memberCount(q);
        // Each entity of the shorter list is binary-searched in the longer one, costing the
        // shorter count times log of the longer.
        if (cb < ca) {
            std::swap(a, b);
            std::swap(ca, cb);
        }
        for (int i = 0; i < ca; ++i)
            if (std::binary_search(b, b + cb, a[i])) {
                setup.a = a[i];
                break;
            }
    }
}

std::int64_t SetEnergy::orderedPairs(int p, int q) const
{
    // Each polygon's relationships list has multiplicity entries.
    const int* first = plan->relationships.data() + plan->relationshipStart[static_cast<std::size_t>(p)];
    const int* second = plan->relationships.data() + plan->relationshipStart[static_cast<std::size_t>(q)];
    const int cf = plan->multiplicity[static_cast<std::size_t>(p)], cs = plan->multiplicity[static_cast<std::size_t>(q)];
    std::int64_t count = 0;
    int j = 0;
    // Counts pairs with second[j] > first[i]. j never moves back, which assumes both lists ascend:
    // first {2,5}, second {1,3,6} gives 2 + 1 = 3.
    for (int i = 0; i < cf; ++i) {
        while (j < cs && second[j] <= first[i])
            ++j;
        count += cs - j;
    }
    return count;
}

void SetEnergy::separation(bool gradient, bool keepPairs)
{
    const int count = plan->polygonCount;
    const EntityPositions pos{ex, ey};
    // Every polygon is measured before the grid or any pair needs its centre and reach.
    sizes.resize(static_cast<std::size_t>(count));
    runEnergyTasks(tasksFor(count, kPolygonsPerTask), [&](std::size_t task) {
        EnergyWorkspace& w = energyWorkspace();
        const int first = static_cast<int>(task) * kPolygonsPerTask;
        const int end = std::min(first + kPolygonsPerTask, count);
        for (int p = first; p < end; ++p)
            measurePolygon(p, pos, w, sizes[static_cast<std::size_t>(p)]);
    });

    // Candidates without a shared entity, listed under the lower polygon.
    const bool screened = grid.build(*plan, sizes, ex, ey, settings->ps.beta);
    // Without a grid, or when build declines, no candidate list is made and scanPairs checks
    // higher polygons itself.
    if (screened) {
        const std::size_t tasks = tasksFor(count, kPolygonsPerTask);
        nearParts_.resize(tasks);
        runEnergyTasks(tasks, [&](std::size_t task) {
            // Each task writes only its own list, and the lists are merged in task order, so the
            // candidates do not depend on scheduling.
            std::vector<std::pair<int, int>>& near = nearParts_[task];
            near.clear();
            const int first = static_cast<int>(task) * kPolygonsPerTask;
            const int end = std::min(first + kPolygonsPerTask, count);
            for (int p = first; p < end; ++p) {
                const RelationshipSizes& sp = sizes[static_cast<std::size_t>(p)];
                if (sp.n < 2)
                    continue;
                // Digons look for centres near their segment and list each hit as (lower, higher);
                // other polygons list only higher ones near their centre. A pair may be found
                // twice, and scanPairs removes duplicates.
                if (sp.n == 2) {
                    const int* ends = plan->membersOf(p);
                    const std::size_t a = static_cast<std::size_t>(ends[0]), b = static_cast<std::size_t>(ends[1]);
                    grid.nearSegment(ex[a], ey[a], ex[b], ey[b], [&](int q) {
                        if (q != p)
                            near.emplace_back(std::min(p, q), std::max(p, q));
                    });
                } else {
                    grid.nearCentre(sp.cx, sp.cy, grid.reachOf(p), [&](int q) {
                        if (q > p)
                            near.emplace_back(p, q);
                    });
                }
            }
        });
        // Candidates grouped by lower polygon: nearFirst_[p] to nearFirst_[p+1] is p's range in
        // nearHigher_, filled through the fill_ cursors.
        nearFirst_.assign(static_cast<std::size_t>(count) + 1, 0);
        for (const auto& part : nearParts_)
            for (const auto& [lower, upper] : part)
                ++nearFirst_[static_cast<std::size_t>(lower) + 1];
        for (int p = 0; p < count; ++p)
            nearFirst_[static_cast<std::size_t>(p) + 1] += nearFirst_[static_cast<std::size_t>(p)];
        nearHigher_.resize(static_cast<std::size_t>(nearFirst_.back()));
        fill_.assign(nearFirst_.begin(), nearFirst_.end() - 1);
        for (const auto& part : nearParts_)
            for (const auto& [lower, upper] : part)
                nearHigher_[static_cast<std::size_t>(fill_[static_cast<std::size_t>(lower)]++)] = upper;
    }

    // Blocks of lower polygons of about equal work, set by the set alone.
    work_.assign(static_cast<std::size_t>(count), 0.0);
    double total = 0.0;
    for (int p = 0; p < count; ++p) {
        const std::size_t slot = static_cast<std::size_t>(p);
        if (sizes[slot].n < 2)
            continue;
        // A polygon's estimated work is 1 plus its candidates, or every higher polygon when not
        // screened, plus each member's incidence count.
        double w = screened ? 1.0 + (nearFirst_[slot + 1] - nearFirst_[slot]) : 1.0 + (count - p);
        const int* m = plan->membersOf(p);
        for (int k = 0; k < plan->memberCount(p); ++k)
            w += plan->incidenceStart[static_cast<std::size_t>(m[k]) + 1] - plan->incidenceStart[static_cast<std::size_t>(m[k])];
        work_[slot] = w;
        total += w;
    }
    // One block per 16384 units of work, between 1 and 32, e.g. a total of 100000 gives 6 blocks.
    const int blockCount = std::max(1, std::min(kMostPairBlocks, static_cast<int>(total / kPairWorkPerBlock)));
    blocks_.resize(static_cast<std::size_t>(blockCount));
    {
        int p = 0;
        double done = 0.0;
        for (int b = 0; b < blockCount; ++b) {
            blocks_[static_cast<std::size_t>(b)].first = p;
            // Block b takes polygons until the running work reaches its share
            // total·(b+1)/blockCount; the last block takes whatever remains.
            const double until = total * (b + 1) / blockCount;
            while (p < count && (b == blockCount - 1 || done < until)) {
                done += work_[static_cast<std::size_t>(p)];
                ++p;
            }
            blocks_[static_cast<std::size_t>(b)].end = p;
        }
    }
    // Blocks run concurrently, each writing only its own PairBlock.
    runEnergyTasks(blocks_.size(), [&](std::size_t b) {
        scanPairs(blocks_[b], gradient, keepPairs, screened, energyWorkspace());
    });

    // The blocks put together in their order. Kept records go under both their polygons (a dense
    // set has millions), the blocks' copies freed as they go.
    int invalid = 0;
    for (PairBlock& block : blocks_) {
        // Sums merge in block order, which fixes the total whatever thread finished first.
        sumPS.merge(block.sum);
        invalid += block.invalid;
    }
    if (keepPairs) {
        for (const PairBlock& block : blocks_)
            for (const PairRecord& r : block.records) {
                // A record counts under both its polygons; the prefix sums then give each polygon
                // its range in pairShares.
                ++pairStart[static_cast<std::size_t>(r.first) + 1];
                ++pairStart[static_cast<std::size_t>(r.second) + 1];
            }
        for (int p = 0; p < count; ++p)
            pairStart[static_cast<std::size_t>(p) + 1] += pairStart[static_cast<std::size_t>(p)];
        pairShares.resize(pairStart.back());
        shareFill_.assign(pairStart.begin(), pairStart.end() - 1);
        for (PairBlock& block : blocks_) {
            for (const PairRecord& r : block.records) {
                pairShares[shareFill_[static_cast<std::size_t>(r.first)]++] = PairShare{r.second, r.count, r.penalty};
                pairShares[shareFill_[static_cast<std::size_t>(r.second)]++] = PairShare{r.first, r.count, r.penalty};
            }
            std::vector<PairRecord>().swap(block.records);
        }
        pairSums.resize(static_cast<std::size_t>(count));
        // Each polygon's penalties are summed over its own range, counted by each pair's count.
        runEnergyTasks(tasksFor(count, kPolygonsPerTask), [&](std::size_t task) {
            const std::size_t first = task * kPolygonsPerTask;
            const std::size_t end = std::min(first + kPolygonsPerTask, static_cast<std::size_t>(count));
            for (std::size_t p = first; p < end; ++p)
                for (std::size_t i = pairStart[p]; i < pairStart[p + 1]; ++i)
                    pairSums[p].add(pairShares[i].penalty, pairShares[i].count);
        });
    }
    // Invalid penalties are reported after all blocks finish, once each, outside the parallel
    // scan.
    for (int k = 0; k < invalid; ++k)
        reportInvalidPenalty();
    if (gradient) {
        for (int p = 0; p < count; ++p) {
            const std::size_t slot = static_cast<std::size_t>(p);
            // A polygon's centre adjoint is summed over all blocks, in block order, before being
            // spread to its members.
            double cx = 0.0, cy = 0.0;
            for (const PairBlock& block : blocks_) {
                cx += block.cgx[slot];
                cy += block.cgy[slot];
            }
            if (cx == 0.0 && cy == 0.0)
                continue;
            // Each member moves the centre by 1/n of its own move.
            const double inverse = 1.0 / sizes[slot].n;
            const int* m = plan->membersOf(p);
            for (int k = 0; k < plan->memberCount(p); ++k) {
                gx[static_cast<std::size_t>(m[k])] += cx * inverse;
                gy[static_cast<std::size_t>(m[k])] += cy * inverse;
            }
        }
        // Listed entity adjoints are added in block order and, within a block, in the order they
        // were listed.
        for (const PairBlock& block : blocks_)
            for (const PairBlock::EntityAdjoint& a : block.entities) {
                gx[static_cast<std::size_t>(a.entity)] += a.x;
                gy[static_cast<std::size_t>(a.entity)] += a.y;
            }
    }
}

void SetEnergy::scanPairs(PairBlock& block, bool gradient, bool keepPairs, bool screened, EnergyWorkspace& w)
{
    const int count = plan->polygonCount;
    const EntityPositions pos{ex, ey};
    // The block is cleared first, so a reused PairBlock carries nothing over from an earlier
    // evaluation.
    block.sum.clear();
    block.invalid = 0;
    block.records.clear();
    block.entities.clear();
    if (gradient) {
        block.cgx.assign(static_cast<std::size_t>(count), 0.0);
        block.cgy.assign(static_cast<std::size_t>(count), 0.0);
    }
    ListedAdjoints<std::vector<PairBlock::EntityAdjoint>> entities{block.entities};
    // Takes one pair: adds penalty × count to the block's sum, keeps the record when asked, and
    // under gradient adds the pair's adjoint. That adjoint, weighted wPS × count, goes onto the
    // block's centre arrays and its listed entities.
    auto take = [&](const PairRecord& r, const PairSetup& setup) {
        block.sum.add(r.penalty, r.count);
        if (keepPairs)
            block.records.push_back(r);
        if (!gradient)
            return;
        const RelationshipSizes& sf = sizes[static_cast<std::size_t>(r.first)];
        const RelationshipSizes& ss = sizes[static_cast<std::size_t>(r.second)];
        const std::size_t f = static_cast<std::size_t>(r.first), s = static_cast<std::size_t>(r.second);
        pairPenaltyAdjoint(setup, settings->ps, pos, sf.cx, sf.cy, ss.cx, ss.cy,
                           settings->wPS * static_cast<double>(r.count), block.cgx[f], block.cgy[f], block.cgx[s],
                           block.cgy[s], entities);
    };
    // The count array grows to the polygon count once per thread; Lowered keeps it at zero between
    // scans.
    if (w.count.size() < static_cast<std::size_t>(count))
        w.count.assign(static_cast<std::size_t>(count), 0);
    for (int p = block.first; p < block.end; ++p) {
        const RelationshipSizes& sp = sizes[static_cast<std::size_t>(p)];
        if (sp.n < 2)
            continue;
        // Without a grid every pair is a candidate; those without a shared entity are screened
        // one by one.
        auto tryPair = [&](int q, int k) {
            const RelationshipSizes& sq = sizes[static_cast<std::size_t>(q)];
            // A pair sharing no entity is kept only if the grid finds it may fall short.
            if (sq.n < 2 || (k == 0 && !grid.mayFallShort(p, sp, q, sq, *plan, pos)))
                return;
            pairRecords(p, q, sp, sq, k, pos, block.invalid, take);
        };
        // With entity bitmasks and no screening, shared counts come straight from sharedCount for
        // each higher polygon.
        if (!screened && plan->entityMasks) {
            for (int q = p + 1; q < count; ++q)
                tryPair(q, sharedCount(p, q));
            continue;
        }
        // The polygons sharing entities with p, each with the count of shared entities. The
        // counts go back to 0 however the scan of p ends: memory running out in it must not leave
        // them raised for the thread's next scan.
        w.touched.clear();
        struct Lowered
        {
            EnergyWorkspace& w;
            ~Lowered()
            {
                for (int q : w.touched)
                    w.count[static_cast<std::size_t>(q)] = 0;
            }
        } lowered{w};
        const int* m = plan->membersOf(p);
        for (int k = 0; k < plan->memberCount(p); ++k) {
            // Members are in index order, so a repeated entity is adjacent and skipped; each
            // sharing polygon's count then counts distinct shared entities.
            if (k > 0 && m[k] == m[k - 1])
                continue;
            const std::size_t e = static_cast<std::size_t>(m[k]);
            for (int i = plan->incidenceStart[e]; i < plan->incidenceStart[e + 1]; ++i) {
                const int q = plan->incidence[static_cast<std::size_t>(i)];
                // Only higher polygons, so each pair is handled once, under its lower polygon.
                if (q <= p)
                    continue;
                // Listed before it is counted, so that every raised count is listed.
                if (w.count[static_cast<std::size_t>(q)] == 0)
                    w.touched.push_back(q);
                ++w.count[static_cast<std::size_t>(q)];
            }
        }
        if (screened) {
            // Partners are the polygons sharing entities plus the near candidates, sorted and made
            // unique, so each pair is scanned once and in ascending order.
            w.partners = w.touched;
            for (int i = nearFirst_[static_cast<std::size_t>(p)]; i < nearFirst_[static_cast<std::size_t>(p) + 1]; ++i)
                w.partners.push_back(nearHigher_[static_cast<std::size_t>(i)]);
            std::sort(w.partners.begin(), w.partners.end());
            w.partners.erase(std::unique(w.partners.begin(), w.partners.end()), w.partners.end());
            for (int q : w.partners)
                if (sizes[static_cast<std::size_t>(q)].n >= 2)
                    pairRecords(p, q, sp, sizes[static_cast<std::size_t>(q)], w.count[static_cast<std::size_t>(q)], pos,
                                block.invalid, take);
        } else {
            // Without screening, every higher polygon is tried with its shared count, which is 0
            // when untouched.
            for (int q = p + 1; q < count; ++q)
                tryPair(q, w.count[static_cast<std::size_t>(q)]);
        }
    }
}

int CentreGrid::cellX(double x) const
{
    // Positions outside the bounds clamp to the edge cells, e.g. minX 0, h 2 and x 5 gives cell 2.
    return std::clamp(static_cast<int>(std::floor((x - minX_) / h_)), 0, nx_ - 1);
}

int CentreGrid::cellY(double y) const
{
    return std::clamp(static_cast<int>(std::floor((y - minY_) / h_)), 0, ny_ - 1);
}

bool CentreGrid::build(const EnergyPlan& plan, const std::vector<RelationshipSizes>& sizes, const std::vector<double>& ex,
                       const std::vector<double>& ey, double beta)
{
    const std::size_t count = sizes.size();
    // Marked unusable until the build succeeds, so a false return leaves no grid in use.
    usable_ = false;
    reach_.assign(count, 0.0);
    cx_.assign(count, 0.0);
    cy_.assign(count, 0.0);
    digon_.assign(count, 0);
    reaches_.clear();
    digons_.clear();
    all_.clear();
    largestReach_ = 0.0;
    largestPolygonReach_ = 0.0;
    // Bounds cover every centre and, for digons, both segment ends.
    double minX = std::numeric_limits<double>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
    bool finite = true;
    auto include = [&](double x, double y) {
        finite = finite && std::isfinite(x) && std::isfinite(y);
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    };
    for (std::size_t p = 0; p < count; ++p) {
        const RelationshipSizes& r = sizes[p];
        if (r.n < 2)
            continue;
        all_.push_back(static_cast<int>(p));
        // A digon's without the half length of its segment.
        const double reach = polygonReach(r.L, r.R, beta);
        finite = finite && std::isfinite(reach);
        reach_[p] = reach;
        cx_[p] = r.cx;
        cy_[p] = r.cy;
        include(r.cx, r.cy);
        reaches_.push_back(reach);
        largestReach_ = std::max(largestReach_, reach);
        if (r.n == 2) {
            digon_[p] = 1;
            digons_.push_back(static_cast<int>(p));
            const int* ends = plan.membersOf(static_cast<int>(p));
            include(ex[static_cast<std::size_t>(ends[0])], ey[static_cast<std::size_t>(ends[0])]);
            include(ex[static_cast<std::size_t>(ends[1])], ey[static_cast<std::size_t>(ends[1])]);
        } else {
            largestPolygonReach_ = std::max(largestPolygonReach_, reach);
        }
    }
    // Any non-finite centre or reach, or no polygon of cardinality 2 or more, means no grid.
    if (!finite || reaches_.empty())
        return false;
    const std::size_t used = reaches_.size();
    // Places the reach of rank used·19/20 at that index, e.g. 40 polygons give index 38, about the
    // 95th percentile.
    std::nth_element(reaches_.begin(), reaches_.begin() + static_cast<std::ptrdiff_t>(used * 19 / 20), reaches_.end());
    const double width = maxX - minX, height = maxY - minY;
    // The cell side is at least twice that reach and at least the larger span over 2√used: reach
    // 1, span 100 and 100 polygons give max(2, 5) = 5.
    double h = std::max(2.0 * reaches_[used * 19 / 20], std::max(width, height) / (2.0 * std::sqrt(double(used))));
    // All centres at one point with zero reach give h = 0, replaced by 1.
    if (!(h > 0.0))
        h = 1.0;
    if (!std::isfinite(h) || !std::isfinite(width / h) || !std::isfinite(height / h))
        return false;
    h_ = h;
    minX_ = minX;
    minY_ = minY;
    // Cells per axis: floor(span / h) + 1, e.g. width 100 and h 5 give 21.
    nx_ = static_cast<int>(width / h) + 1;
    ny_ = static_cast<int>(height / h) + 1;
    // Every window spanning the grid: the plain scan of every pair is cheaper.
    if (nx_ <= 3 && ny_ <= 3)
        return false;

    const std::size_t cells = static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_);
    // Polygons grouped by the cell of their centre: start_[c] to start_[c+1] is cell c's range in
    // items_.
    start_.assign(cells + 1, 0);
    for (int p : all_)
        ++start_[static_cast<std::size_t>(cellX(cx_[static_cast<std::size_t>(p)]) + nx_ * cellY(cy_[static_cast<std::size_t>(p)])) + 1];
    for (std::size_t c = 1; c <= cells; ++c)
        start_[c] += start_[c - 1];
    items_.resize(all_.size());
    fill_.assign(start_.begin(), start_.end() - 1);
    for (int p : all_) {
        const std::size_t cell = static_cast<std::size_t>(cellX(cx_[static_cast<std::size_t>(p)]) + nx_ * cellY(cy_[static_cast<std::size_t>(p)]));
        items_[static_cast<std::size_t>(fill_[cell]++)] = p;
    }

    digonCells_.clear();
    // Every digon is listed in each cell within the largest reach times kMargin of its segment, in
    // the same grouped layout.
    for (int d : digons_) {
        const int* ends = plan.membersOf(d);
        const std::size_t a = static_cast<std::size_t>(ends[0]), b = static_cast<std::size_t>(ends[1]);
        cellsNearSegment(ex[a], ey[a], ex[b], ey[b], largestReach_ * kMargin,
                         [&](std::size_t cell) { digonCells_.emplace_back(static_cast<int>(cell), d); });
    }
    digonStart_.assign(cells + 1, 0);
    for (const auto& [cell, d] : digonCells_)
        ++digonStart_[static_cast<std::size_t>(cell) + 1];
    for (std::size_t c = 1; c <= cells; ++c)
        digonStart_[c] += digonStart_[c - 1];
    digonItems_.resize(digonCells_.size());
    fill_.assign(digonStart_.begin(), digonStart_.end() - 1);
    for (const auto& [cell, d] : digonCells_)
        digonItems_[static_cast<std::size_t>(fill_[static_cast<std::size_t>(cell)]++)] = d;
    usable_ = true;
    return true;
}

namespace {

int counterpartOf(const DualPlan& plan, bool primeSide, int e)
{
    // The entity's counterpart polygon on the other side; a negative value means it has none.
    return (primeSide ? plan.primeCounterpart : plan.dualCounterpart)[static_cast<std::size_t>(e)];
}

// Entity e of one side (prime side: primeSide), not a lone one, less the centre of its
// counterpart's members.
void counterpartOffset(const DualPlan& plan, const EntityPositions& self, const EntityPositions& other, bool primeSide,
                       int e, double& dx, double& dy)
{
    // The centre of the counterpart's members on the other side, divided by its cardinality.
    const EnergyPlan& otherPlan = primeSide ? *plan.dual : *plan.prime;
    const int q = counterpartOf(plan, primeSide, e);
    const int* m = otherPlan.membersOf(q);
    double sx = 0.0, sy = 0.0;
    for (int k = 0; k < otherPlan.memberCount(q); ++k) {
        sx += other.x(m[k]);
        sy += other.y(m[k]);
    }
    const double inverse = 1.0 / otherPlan.cardinality[static_cast<std::size_t>(q)];
    dx = self.x(e) - sx * inverse;
    dy = self.y(e) - sy * inverse;
}

} // namespace

double DualDistance::shareOf(const DualPlan& plan, const EntityPositions& self, const EntityPositions& other,
                             bool primeSide, int e)
{
    // An entity without a counterpart contributes zero; otherwise the share is the squared
    // distance to the counterpart's centre.
    if (counterpartOf(plan, primeSide, e) < 0)
        return 0.0;
    double dx = 0.0, dy = 0.0;
    counterpartOffset(plan, self, other, primeSide, e, dx, dy);
    return dx * dx + dy * dy;
}

bool DualDistance::evaluate(const DualPlan& plan, const SetEnergy& prime, const SetEnergy& dual, double weight,
                            bool gradient, SetEnergy* primeAdjoints, SetEnergy* dualAdjoints)
{
    // Cleared first, so a missing counterpart leaves a zero sum and a false return.
    sum.clear();
    if (plan.missingEntity >= 0) {
        reportMissingCounterpart(plan.missingEntity, plan.missingOnPrimeSide ? "prime" : "dual");
        return false;
    }
    // Handles one side: each entity against its counterpart's centre. Under gradient the adjoint
    // pointers must be non-null with gx and gy sized, and the results are added onto what is
    // already there.
    auto side = [&](const SetEnergy& self, const SetEnergy& other, bool primeSide, std::vector<double>& shares,
                    SetEnergy* selfAdjoints, SetEnergy* otherAdjoints) {
        const EnergyPlan& selfPlan = primeSide ? *plan.prime : *plan.dual;
        const EnergyPlan& otherPlan = primeSide ? *plan.dual : *plan.prime;
        const EntityPositions selfPositions{self.ex, self.ey}, otherPositions{other.ex, other.ey};
        shares.assign(static_cast<std::size_t>(selfPlan.entityCount), 0.0);
        for (int e = 0; e < selfPlan.entityCount; ++e) {
            const int q = counterpartOf(plan, primeSide, e);
            if (q < 0)
                continue;
            double dx = 0.0, dy = 0.0;
            counterpartOffset(plan, selfPositions, otherPositions, primeSide, e, dx, dy);
            const double share = dx * dx + dy * dy;
            shares[static_cast<std::size_t>(e)] = share;
            sum.add(share);
            if (!gradient)
                continue;
            const int* m = otherPlan.membersOf(q);
            const double inverse = 1.0 / otherPlan.cardinality[static_cast<std::size_t>(q)];
            // The derivative of weight·(dx² + dy²): 2·dx·weight for the entity, and −2·dx·weight/n
            // for each counterpart member, since each moves the centre by 1/n.
            selfAdjoints->gx[static_cast<std::size_t>(e)] += 2.0 * dx * weight;
            selfAdjoints->gy[static_cast<std::size_t>(e)] += 2.0 * dy * weight;
            for (int k = 0; k < otherPlan.memberCount(q); ++k) {
                otherAdjoints->gx[static_cast<std::size_t>(m[k])] -= 2.0 * dx * weight * inverse;
                otherAdjoints->gy[static_cast<std::size_t>(m[k])] -= 2.0 * dy * weight * inverse;
            }
        }
    };
    // Prime side first, then dual, so the sum adds its shares in a fixed order.
    side(prime, dual, true, primeShare, primeAdjoints, dualAdjoints);
    side(dual, prime, false, dualShare, dualAdjoints, primeAdjoints);
    return true;
}
