#pragma once
// The energy of a planned data set (EnergyPlan.h): every term worked out once per polygon and
// counted with its multiplicity, every sum kept exact (ExactSum), so that each term's value is
// the one the plain term functions give (LengthTerms.h, SeparationTerms.h, OrderTerms.h), bit for
// bit. The gradient is worked out by hand, piece by piece (EnergyAdjoints.h): nothing is
// recorded, and memory grows with the size of the set only. The sums run on the energy's
// threads (EnergyThreads.h), cut by the size of the set alone, so threads change nothing.
//
// An evaluation keeps what judging a swap by difference needs (SwapJudge.h): every entity's
// position, each polygon's share of AR, LD and TO, its PS measures, and on request every PS pair
// that contributes. A candidate's sums are the kept ones with the changed shares taken out and
// the new ones put in, exactly, so they are bit for bit those of a full evaluation.

#include "optimization/EnergyPlan.h"
#include "optimization/ExactSum.h"
#include "optimization/OrderTerms.h"
#include "optimization/SeparationPairs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

// What an evaluation reads of the settings, read once for it.
struct EvaluationSettings
{
    double wAR = 0.0, wLD = 0.0, wPS = 0.0, wTO = 0.0, wDD = 0.0;
    // TO evaluated; in the objective (and so the gradient) when toInGradient.
    bool withTO = false;
    bool toInGradient = false;
    bool separation = false; // wPS above 0 and a form with pair penalties
    double threshold = 0.0;
    double digonWeight = 0.0;
    bool skipDigons = false;
    SeparationSettings ps;
    // Expected edge length by cardinality, up to the largest of the plans read.
    std::vector<double> lengths;

    // For a dual evaluation (wDD taken) or one set (wDD 0); lengths up to maxCardinality.
    static EvaluationSettings current(bool includeTO, bool dual, int maxCardinality);
    double lengthOf(int cardinality) const { return lengths[static_cast<std::size_t>(cardinality)]; }
};

// One contributing PS pair of polygons: its penalty, counted `count` times (the pairs of
// relationships it stands for, in the orientation given: first's segment against second's
// centre for two digons).
struct PairRecord
{
    int first;
    int second;
    double penalty;
    std::int64_t count;
};

// A contributing PS pair as kept under one of its two polygons: the other one, and the penalty
// counted `count` times.
struct PairShare
{
    int other;
    std::int64_t count;
    double penalty;
};

// Where the PS pairs without a shared entity can fall short, from the polygons' measures: two
// polygons (neither a digon) only while their centres are within the sum of their reaches; a
// digon and another polygon only while the other's centre is within its reach of the digon's
// segment. A grid of the centres (of every polygon of two or more entities) answers both
// questions; each digon is also listed in the cells near its segment. Queries may visit more
// than those that can fall short, never fewer.
class CentreGrid
{
public:
    // False when the measures do not allow a grid (not finite) or it would leave little out;
    // every pair is then a candidate. A digon's ends are the first two members of its polygon.
    bool build(const EnergyPlan& plan, const std::vector<RelationshipSizes>& sizes, const std::vector<double>& ex,
               const std::vector<double>& ey, double beta);
    bool usable() const { return usable_; }

    // Reach as screening takes it: polygonReach, a digon's without its length.
    double reachOf(int p) const { return reach_[static_cast<std::size_t>(p)]; }
    // visit(q) for every polygon q, digons left out, whose centre may lie within
    // reach + reachOf(q) of (x, y).
    template <class Visit>
    void nearCentre(double x, double y, double reach, Visit visit) const;
    // visit(q) for every polygon q whose centre may lie within reachOf(q) of the segment a-b.
    template <class Visit>
    void nearSegment(double ax, double ay, double bx, double by, Visit visit) const;
    // visit(d) for every digon d whose segment may pass within the largest reachOf of (x, y).
    template <class Visit>
    void digonsNear(double x, double y, Visit visit) const;
    // Whether p and q (measures as given) may fall short without a shared entity by the same
    // tests the queries make; true on values that are not finite. A digon's segment runs between
    // its first two members.
    bool mayFallShort(int p, const RelationshipSizes& sp, int q, const RelationshipSizes& sq, const EnergyPlan& plan,
                      const EntityPositions& pos) const;
    // visit(q) for every polygon of two or more entities (where there is no grid).
    template <class Visit>
    void everyPolygon(Visit visit) const
    {
        for (int q : all_)
            visit(q);
    }

    static constexpr double kMargin = 1.000001;

private:
    int cellX(double x) const;
    int cellY(double y) const;
    // visit(cell) for the cells that may lie within r of the segment a-b.
    template <class Visit>
    void cellsNearSegment(double ax, double ay, double bx, double by, double r, Visit visit) const;

    bool usable_ = false;
    double minX_ = 0.0, minY_ = 0.0, h_ = 1.0, largestReach_ = 0.0, largestPolygonReach_ = 0.0;
    int nx_ = 1, ny_ = 1;
    std::vector<double> reach_, reaches_, cx_, cy_;
    std::vector<char> digon_;
    std::vector<int> start_, items_, fill_;
    std::vector<int> digonStart_, digonItems_, digons_, all_;
    std::vector<std::pair<int, int>> digonCells_;
};

// Working storage of one thread's part of an evaluation or of a judgement.
struct EnergyWorkspace
{
    // One polygon: member positions, and the lengths of the edges of its order.
    std::vector<double> px, py, edges;
    std::vector<int> order, shared;
    std::vector<std::size_t> at;
    std::vector<std::pair<double, int>> byAngle;
    std::vector<std::pair<std::int64_t, int>> valueOrder;
    SharedSetScratch<double> terms;
    // Pair scans: shared entities by polygon (count under touched), partners.
    std::vector<int> count, touched, partners;
};

// The calling thread's workspace.
EnergyWorkspace& energyWorkspace();

class SetEnergy
{
public:
    // Evaluates the set at x (plan.freeCount values; fixed coordinates as stored). With gradient
    // the entity adjoints gx, gy hold the gradient of the weighted objective. keepPairs: keep the
    // contributing PS pairs under each of their polygons (pairShares). An invalid PS penalty sets
    // the stop flag and logs "energy invalid", once for each.
    void evaluate(const EnergyPlan& plan, const double* x, const EvaluationSettings& s, bool gradient, bool keepPairs);

    // The term values: exact sums rounded once.
    double AR() const { return sumAR.value(); }
    double LD() const { return sumLD.value(); }
    double PS() const { return sumPS.value(); }
    double TO() const { return sumTO.value(); }

    // Pieces of the evaluation at other positions of the set (for judging a swap), each thread
    // with its own workspace. The AR, LD and TO shares of polygon p (0 where a term leaves it
    // out):
    void polygonShares(int p, const EntityPositions& pos, EnergyWorkspace& w, double& ar, double& ld,
                       double& to) const;
    // PS measures of polygon p.
    void measurePolygon(int p, const EntityPositions& pos, EnergyWorkspace& w, RelationshipSizes& out) const;
    // The entities polygons p and q share.
    int sharedCount(int p, int q) const;
    // After polygons moved (marked by moved(p)) to the positions and sizes now kept: their PS
    // records replaced by fresh ones, and the screening made anew for the new centres.
    template <class Moved>
    void replacePairs(Moved moved, const std::vector<PairRecord>& fresh);
    // The contributing records of the pair p != q (sizes as given, k shared entities), handed to
    // add(record, setup); invalid counts the penalties that are not finite (nothing is logged).
    // shared: the entity they share when k is 1, if the caller knows it (else -1).
    template <class Add>
    void pairRecords(int p, int q, const RelationshipSizes& sp, const RelationshipSizes& sq, int k,
                     const EntityPositions& pos, int& invalid, Add add, int shared = -1) const;

    const EnergyPlan* plan = nullptr;
    const EvaluationSettings* settings = nullptr;
    std::vector<double> ex, ey;
    std::vector<double> shareAR, shareLD, shareTO;
    std::vector<RelationshipSizes> sizes;
    // The contributing PS pairs (after keepPairs), each under both its polygons: polygon p's from
    // pairStart[p] to pairStart[p + 1], side by side, so that a swap's judgement reads those of
    // the polygons it moves in one sweep.
    std::vector<std::size_t> pairStart;
    std::vector<PairShare> pairShares;
    // Each polygon's shares summed, so that taking out those of a moved polygon is one step.
    std::vector<ExactSum> pairSums;
    ExactSum sumAR, sumLD, sumTO, sumPS;
    std::vector<double> gx, gy;
    // The screening of the last evaluation's measures (for the judge's queries).
    CentreGrid grid;

private:
    // One block of pairs, by the lower polygon: its sum, records and adjoints.
    struct PairBlock
    {
        int first = 0, end = 0;
        ExactSum sum;
        int invalid = 0;
        std::vector<PairRecord> records;
        std::vector<double> cgx, cgy; // centre adjoints, by polygon
        struct EntityAdjoint
        {
            int entity;
            double x, y;
        };
        std::vector<EntityAdjoint> entities;
    };

    // What polygonTerms does with the kept sub-polygon terms (below).
    enum class SubTerms
    {
        Ignore,
        Keep,  // an evaluation that keeps what judging needs
        Reuse, // a judgement's
    };
    void polygonTerms(int p, const EntityPositions& pos, EnergyWorkspace& w, bool gradient, double& ar, double& ld,
                      double& to, double* adjointX, double* adjointY, SubTerms sub = SubTerms::Ignore) const;
    // Whether the kept sub-polygon term of group g was worked out from these shared places, in
    // this order, at these positions (to the bit).
    template <class Positions>
    bool keptSubTermFits(std::size_t g, const std::vector<int>& shared, const Positions& pos) const;
    void separation(bool gradient, bool keepPairs);
    void scanPairs(PairBlock& block, bool gradient, bool keepPairs, bool screened, EnergyWorkspace& w);
    void setUp(int p, int q, PairSetup& setup, int shared = -1) const;
    std::int64_t orderedPairs(int p, int q) const;

    // Adjoints of every polygon's own terms, by member place.
    std::vector<double> memberGX_, memberGY_;
    // Candidates without a shared entity, listed under the lower polygon.
    std::vector<std::vector<std::pair<int, int>>> nearParts_;
    std::vector<int> nearFirst_, nearHigher_, fill_;
    std::vector<double> work_;
    std::vector<PairBlock> blocks_;
    // Where pairShares are being filled; the arrays replacePairs builds before it swaps them in.
    std::vector<std::size_t> shareFill_, spareStart_;
    std::vector<PairShare> spareShares_;
    // The sub-polygon terms (ARSubTO) of the order term's groups of three or more shared members,
    // as the last evaluation that kept pairs worked them out, with what each is a function of
    // alone: the shared places in the order they came (the drawing order's), and their positions.
    // A judgement that meets the same for a group takes its term (mutable: made by the const
    // polygonTerms of that evaluation, each group by the one task that works out its polygon).
    const EnergyPlan* subPlan_ = nullptr;
    std::vector<std::size_t> subStart_; // by group: its places, positions from here
    mutable std::vector<int> subPlaces_;
    mutable std::vector<double> subX_, subY_, subTerm_;
    mutable std::vector<char> subKept_;
};

// DD of a data set and its dual (DualPlan.h): per entity of either set, its squared distance to
// the centre of its counterpart's members; 0, without a derivative, for a lone entity.
class DualDistance
{
public:
    // False (with the message) when an entity's counterpart is out of step.
    bool evaluate(const DualPlan& plan, const SetEnergy& prime, const SetEnergy& dual, double weight, bool gradient,
                  SetEnergy* primeAdjoints, SetEnergy* dualAdjoints);
    double value() const { return sum.value(); }
    // The share of entity e of one side (prime side: primeSide) at the positions given.
    static double shareOf(const DualPlan& plan, const EntityPositions& self, const EntityPositions& other, bool primeSide,
                          int e);

    std::vector<double> primeShare, dualShare;
    ExactSum sum;
};

template <class Add>
void SetEnergy::pairRecords(int p, int q, const RelationshipSizes& sp, const RelationshipSizes& sq, int k,
                            const EntityPositions& pos, int& invalid, Add add, int shared) const
{
    if (plan->memberSet[static_cast<std::size_t>(p)] == plan->memberSet[static_cast<std::size_t>(q)])
        return;
    PairSetup setup;
    if (!pairKind(sp, sq, k, settings->ps, setup))
        return;
    double penalty = 0.0;
    if (setup.kind == PairKind::FirstDigon && sq.n == 2) {
        // Two digons: each orientation for the relationship pairs that take it.
        const std::int64_t forward = orderedPairs(p, q);
        const std::int64_t backward = std::int64_t(plan->multiplicity[static_cast<std::size_t>(p)]) *
                                          plan->multiplicity[static_cast<std::size_t>(q)] -
                                      forward;
        if (forward > 0) {
            setUp(p, q, setup);
            if (plainPairPenalty(setup, settings->ps, pos, sp.cx, sp.cy, sq.cx, sq.cy, penalty)) {
                invalid += std::isfinite(penalty) ? 0 : 1;
                add(PairRecord{p, q, penalty, forward}, setup);
            }
        }
        if (backward > 0) {
            PairSetup reverse;
            pairKind(sq, sp, k, settings->ps, reverse);
            setUp(q, p, reverse);
            if (plainPairPenalty(reverse, settings->ps, pos, sq.cx, sq.cy, sp.cx, sp.cy, penalty)) {
                invalid += std::isfinite(penalty) ? 0 : 1;
                add(PairRecord{q, p, penalty, backward}, reverse);
            }
        }
        return;
    }
    setUp(p, q, setup, shared);
    if (!plainPairPenalty(setup, settings->ps, pos, sp.cx, sp.cy, sq.cx, sq.cy, penalty))
        return;
    invalid += std::isfinite(penalty) ? 0 : 1;
    add(PairRecord{p, q, penalty,
                   std::int64_t(plan->multiplicity[static_cast<std::size_t>(p)]) *
                       plan->multiplicity[static_cast<std::size_t>(q)]},
        setup);
}

template <class Positions>
bool SetEnergy::keptSubTermFits(std::size_t g, const std::vector<int>& shared, const Positions& pos) const
{
    if (!subKept_[g] || subStart_[g + 1] - subStart_[g] != shared.size())
        return false;
    auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (std::size_t r = 0, at = subStart_[g]; r < shared.size(); ++r, ++at)
        if (subPlaces_[at] != shared[r] || !same(subX_[at], pos.x(shared[r])) || !same(subY_[at], pos.y(shared[r])))
            return false;
    return true;
}

template <class Moved>
void SetEnergy::replacePairs(Moved moved, const std::vector<PairRecord>& fresh)
{
    // The shares between polygons that stayed, and the fresh records under both their polygons,
    // built beside the kept ones and swapped in whole.
    const std::size_t count = static_cast<std::size_t>(plan->polygonCount);
    spareStart_.assign(count + 1, 0);
    for (std::size_t p = 0; p < count; ++p) {
        if (moved(static_cast<int>(p)))
            continue;
        for (std::size_t i = pairStart[p]; i < pairStart[p + 1]; ++i)
            if (!moved(pairShares[i].other))
                ++spareStart_[p + 1];
    }
    for (const PairRecord& r : fresh) {
        ++spareStart_[static_cast<std::size_t>(r.first) + 1];
        ++spareStart_[static_cast<std::size_t>(r.second) + 1];
    }
    for (std::size_t p = 0; p < count; ++p)
        spareStart_[p + 1] += spareStart_[p];
    spareShares_.resize(spareStart_.back());
    shareFill_.assign(spareStart_.begin(), spareStart_.end() - 1);
    // Nothing is allocated from here on: the shares and their sums change together.
    for (std::size_t p = 0; p < count; ++p) {
        ExactSum& sum = pairSums[p];
        if (moved(static_cast<int>(p))) {
            sum.clear();
            continue;
        }
        for (std::size_t i = pairStart[p]; i < pairStart[p + 1]; ++i) {
            const PairShare& share = pairShares[i];
            if (!moved(share.other))
                spareShares_[shareFill_[p]++] = share;
            else
                sum.add(share.penalty, -share.count);
        }
    }
    for (const PairRecord& r : fresh) {
        spareShares_[shareFill_[static_cast<std::size_t>(r.first)]++] = PairShare{r.second, r.count, r.penalty};
        spareShares_[shareFill_[static_cast<std::size_t>(r.second)]++] = PairShare{r.first, r.count, r.penalty};
        pairSums[static_cast<std::size_t>(r.first)].add(r.penalty, r.count);
        pairSums[static_cast<std::size_t>(r.second)].add(r.penalty, r.count);
    }
    pairStart.swap(spareStart_);
    pairShares.swap(spareShares_);
    grid.build(*plan, sizes, ex, ey, settings->ps.beta);
}

// Inline: a judgement asks it of every polygon where there is no grid.
inline bool CentreGrid::mayFallShort(int p, const RelationshipSizes& sp, int q, const RelationshipSizes& sq,
                                     const EnergyPlan& plan, const EntityPositions& pos) const
{
    const double reachP = reach_[static_cast<std::size_t>(p)], reachQ = reach_[static_cast<std::size_t>(q)];
    if (sp.n != 2 && sq.n != 2) {
        const double dx = sp.cx - sq.cx, dy = sp.cy - sq.cy;
        const double limit = (reachP + reachQ) * kMargin;
        return !(dx * dx + dy * dy > limit * limit);
    }
    // A digon's segment against the other's centre (either way round for two digons).
    auto farFrom = [&](int digon, double x, double y, double reach) {
        const int* ends = plan.membersOf(digon);
        const double limit = reach * kMargin;
        return squaredPointSegmentDistance<double>(pos.x(ends[0]), pos.y(ends[0]), pos.x(ends[1]), pos.y(ends[1]), x, y) >
               limit * limit;
    };
    bool far = true;
    if (sp.n == 2)
        far = far && farFrom(p, sq.cx, sq.cy, reachQ);
    if (sq.n == 2)
        far = far && farFrom(q, sp.cx, sp.cy, reachP);
    return !far;
}

template <class Visit>
void CentreGrid::nearCentre(double x, double y, double reach, Visit visit) const
{
    const double window = (reach + largestPolygonReach_) * kMargin;
    const int x0 = cellX(x - window), x1 = cellX(x + window);
    const int y0 = cellY(y - window), y1 = cellY(y + window);
    for (int cy = y0; cy <= y1; ++cy)
        for (int cx = x0; cx <= x1; ++cx) {
            const std::size_t cell = static_cast<std::size_t>(cx + nx_ * cy);
            for (int k = start_[cell]; k < start_[cell + 1]; ++k) {
                const int q = items_[static_cast<std::size_t>(k)];
                const std::size_t slot = static_cast<std::size_t>(q);
                if (digon_[slot])
                    continue;
                const double dx = x - cx_[slot], dy = y - cy_[slot];
                const double limit = (reach + reach_[slot]) * kMargin;
                if (!(dx * dx + dy * dy > limit * limit))
                    visit(q);
            }
        }
}

template <class Visit>
void CentreGrid::cellsNearSegment(double ax, double ay, double bx, double by, double r, Visit visit) const
{
    const int x0 = cellX(std::min(ax, bx) - r), x1 = cellX(std::max(ax, bx) + r);
    const int y0 = cellY(std::min(ay, by) - r), y1 = cellY(std::max(ay, by) + r);
    // A cell may hold a point within r of the segment when its centre lies within r plus half
    // its diagonal.
    const double reachOfCell = r + 0.7072 * h_;
    for (int cy = y0; cy <= y1; ++cy)
        for (int cx = x0; cx <= x1; ++cx) {
            const double mx = minX_ + (cx + 0.5) * h_, my = minY_ + (cy + 0.5) * h_;
            if (squaredPointSegmentDistance<double>(ax, ay, bx, by, mx, my) <= reachOfCell * reachOfCell)
                visit(static_cast<std::size_t>(cx + nx_ * cy));
        }
}

template <class Visit>
void CentreGrid::nearSegment(double ax, double ay, double bx, double by, Visit visit) const
{
    cellsNearSegment(ax, ay, bx, by, largestReach_ * kMargin, [&](std::size_t cell) {
        for (int k = start_[cell]; k < start_[cell + 1]; ++k) {
            const int q = items_[static_cast<std::size_t>(k)];
            const std::size_t slot = static_cast<std::size_t>(q);
            const double limit = reach_[slot] * kMargin;
            if (squaredPointSegmentDistance<double>(ax, ay, bx, by, cx_[slot], cy_[slot]) <= limit * limit)
                visit(q);
        }
    });
}

template <class Visit>
void CentreGrid::digonsNear(double x, double y, Visit visit) const
{
    // Beyond the grid a point is listed nowhere: every digon is tried.
    if (!(x >= minX_ && x <= minX_ + nx_ * h_ && y >= minY_ && y <= minY_ + ny_ * h_)) {
        for (int d : digons_)
            visit(d);
        return;
    }
    const std::size_t cell = static_cast<std::size_t>(cellX(x) + nx_ * cellY(y));
    for (int k = digonStart_[cell]; k < digonStart_[cell + 1]; ++k)
        visit(digonItems_[static_cast<std::size_t>(k)]);
}
