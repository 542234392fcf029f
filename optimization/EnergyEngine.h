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

#include <cstdint>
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
    std::vector<double> cgx_, cgy_;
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
