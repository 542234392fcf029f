#pragma once
// The energy of a planned data set (EnergyPlan.h): every term worked out once per polygon and
// counted with its multiplicity, every sum kept exact (ExactSum), so that each term's value is
// the one the plain term functions give (LengthTerms.h, SeparationTerms.h, OrderTerms.h), bit for
// bit. The gradient is worked out by hand, piece by piece (EnergyAdjoints.h): nothing is
// recorded, and memory grows with the size of the set only.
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
#include <limits>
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

    // Reach as screening takes it: fabs(beta) fabs(L) + fabs(R) (a digon's without its length).
    double reachOf(int p) const { return reach_[static_cast<std::size_t>(p)]; }
    bool isDigon(int p) const { return digon_[static_cast<std::size_t>(p)] != 0; }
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

class SetEnergy
{
public:
    // Evaluates the set at x (plan.freeCount values; fixed coordinates as stored). With gradient
    // the entity adjoints gx, gy hold the gradient of the weighted objective. keepPairs: keep the
    // contributing PS pairs (pairs, and pairsOf per polygon).
    void evaluate(const EnergyPlan& plan, const double* x, const EvaluationSettings& s, bool gradient, bool keepPairs);

    // The term values: exact sums rounded once.
    double AR() const { return sumAR.value(); }
    double LD() const { return sumLD.value(); }
    double PS() const { return sumPS.value(); }
    double TO() const { return sumTO.value(); }

    // AR, LD and TO shares of polygon p at the present positions (0 where a term leaves it out).
    void polygonShares(int p, double& ar, double& ld, double& to);
    // PS measures of polygon p at the present positions.
    void measurePolygon(int p, RelationshipSizes& out) const;
    // The entities polygons p and q share.
    int sharedCount(int p, int q) const;
    // The contributing records of the pair p != q (sizes as given, k shared entities), handed to
    // add(record); check: log and flag an invalid penalty.
    template <class Add>
    void pairRecords(int p, int q, const RelationshipSizes& sp, const RelationshipSizes& sq, int k, bool check, Add add);

    const EnergyPlan* plan = nullptr;
    const EvaluationSettings* settings = nullptr;
    std::vector<double> ex, ey;
    std::vector<double> shareAR, shareLD, shareTO;
    std::vector<RelationshipSizes> sizes;
    std::vector<PairRecord> pairs;
    std::vector<int> pairsStart, pairsOf; // records of each polygon (after keepPairs)
    ExactSum sumAR, sumLD, sumTO, sumPS;
    std::vector<double> gx, gy;

private:
    void polygonTerms(int p, bool gradient, double& ar, double& ld, double& to);
    void separation(bool gradient, bool keepPairs);
    void pairGradient(const PairRecord& r, const RelationshipSizes& sp, const RelationshipSizes& sq);
    void setUp(int p, int q, const RelationshipSizes& sp, const RelationshipSizes& sq, PairSetup& setup) const;
    std::int64_t orderedPairs(int p, int q) const;

    // Working storage of one polygon.
    std::vector<double> px_, py_, pgx_, pgy_;
    std::vector<int> order_, shared_;
    std::vector<std::size_t> at_;
    std::vector<std::pair<double, int>> byAngle_;
    mutable std::vector<std::pair<std::int64_t, int>> valueOrder_;
    SharedSetScratch<double> terms_;
    // Working storage of the pair scan.
    std::vector<int> count_, touched_, partners_, nearFirst_, nearHigher_;
    std::vector<std::pair<int, int>> nearPairs_;
    std::vector<double> cgx_, cgy_;

public:
    // The screening of the last evaluation's measures (for the judge's queries).
    CentreGrid grid;
};

// DD of a data set and its dual (DualPlan.h): per entity of either set, its squared distance to
// the centre of its counterpart's members.
class DualDistance
{
public:
    // False (with the message) when an entity has no counterpart with members.
    bool evaluate(const DualPlan& plan, const SetEnergy& prime, const SetEnergy& dual, double weight, bool gradient,
                  SetEnergy* primeAdjoints, SetEnergy* dualAdjoints);
    double value() const { return sum.value(); }
    // The share of entity e of one side (prime side: primeSide) at the sets' present positions.
    static double shareOf(const DualPlan& plan, const SetEnergy& self, const SetEnergy& other, bool primeSide, int e);

    std::vector<double> primeShare, dualShare;
    ExactSum sum;
};

template <class Add>
void SetEnergy::pairRecords(int p, int q, const RelationshipSizes& sp, const RelationshipSizes& sq, int k, bool check,
                            Add add)
{
    if (plan->memberSet[static_cast<std::size_t>(p)] == plan->memberSet[static_cast<std::size_t>(q)])
        return;
    PairSetup setup;
    if (!pairKind(sp, sq, k, settings->ps, setup))
        return;
    const PlainPositions pos{ex, ey};
    double unused = 0.0;
    if (setup.kind == PairKind::FirstDigon && sq.n == 2) {
        // Two digons: each orientation for the relationship pairs that take it.
        const std::int64_t forward = orderedPairs(p, q);
        const std::int64_t backward = std::int64_t(plan->multiplicity[static_cast<std::size_t>(p)]) *
                                          plan->multiplicity[static_cast<std::size_t>(q)] -
                                      forward;
        double penalty = 0.0;
        if (forward > 0) {
            setUp(p, q, sp, sq, setup);
            if (addPairPenalty<double>(setup, settings->ps, pos, sp.cx, sp.cy, sq.cx, sq.cy, unused, check, &penalty))
                add(PairRecord{p, q, penalty, forward});
        }
        if (backward > 0) {
            PairSetup reverse;
            pairKind(sq, sp, k, settings->ps, reverse);
            setUp(q, p, sq, sp, reverse);
            if (addPairPenalty<double>(reverse, settings->ps, pos, sq.cx, sq.cy, sp.cx, sp.cy, unused, check, &penalty))
                add(PairRecord{q, p, penalty, backward});
        }
        return;
    }
    setUp(p, q, sp, sq, setup);
    double penalty = 0.0;
    if (addPairPenalty<double>(setup, settings->ps, pos, sp.cx, sp.cy, sq.cx, sq.cy, unused, check, &penalty))
        add(PairRecord{p, q, penalty,
                       std::int64_t(plan->multiplicity[static_cast<std::size_t>(p)]) *
                           plan->multiplicity[static_cast<std::size_t>(q)]});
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
