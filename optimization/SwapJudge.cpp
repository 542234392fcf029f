#include "optimization/SwapJudge.h"

#include "elements/Host.h"
#include "elements/Log.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"
#include "erdata/VariableIndex.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

bool swapPlaces(int a, int b, int n, const std::vector<int>& sortedFixed, Places& p)
{
    p = {xVariableIndex(a, sortedFixed), yVariableIndex(a, sortedFixed), xVariableIndex(b, sortedFixed),
         yVariableIndex(b, sortedFixed)};
    for (int v : {p.ax, p.ay, p.bx, p.by})
        if (v < 0 || v >= n)
            return false;
    return true;
}

void swapAt(double* v, const Places& p)
{
    std::swap(v[p.ax], v[p.bx]);
    std::swap(v[p.ay], v[p.by]);
}

SwapSide::SwapSide(ERData& set, int count, const double* vector)
    : data(set)
    , n(count)
    , values(vector)
    , plan(energyPlanOf(set))
{
}

namespace {

long long pairKey(int a, int b)
{
    const long long lo = std::min(a, b), hi = std::max(a, b);
    return (hi << 32) | lo;
}

bool allFinite(int n, const double* x)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(x[i]))
            return false;
    return true;
}

} // namespace

SwapJudge::SwapJudge(SwapSide& side, SwapSide* other, bool prime)
    : side_(side)
    , other_(other)
    , prime_(prime)
{
    if (other_)
        dualPlan_ = prime_ ? dualPlanOf(side_.data, other_->data) : dualPlanOf(other_->data, side_.data);
}

SwapJudge::~SwapJudge() = default;

EnergyTerms SwapJudge::rebase()
{
    judged_.clear();
    local_ = false;
    SwapSide& primeSide = prime_ || !other_ ? side_ : *other_;
    SwapSide* dualSide = other_ ? (prime_ ? other_ : &side_) : nullptr;
    const bool evaluable = !mainSettings().saveEvaluatedLayouts && side_.n == side_.data.freeVariableCount() &&
                           allFinite(side_.n, side_.values) &&
                           (!other_ || (other_->n == other_->data.freeVariableCount() && allFinite(other_->n, other_->values)));
    if (!evaluable) {
        base_ = dualSide ? evalDualEnergyUncounted(primeSide.data, dualSide->data, primeSide.n, dualSide->n, primeSide.values,
                                                   nullptr, true)
                         : evalEnergyUncounted(side_.data, side_.n, side_.values, nullptr, true);
        return base_;
    }
    const int cardinality = std::max(side_.plan->maxCardinality, other_ ? other_->plan->maxCardinality : 0);
    settings_ = EvaluationSettings::current(true, other_ != nullptr, cardinality);
    side_.energy.evaluate(*side_.plan, side_.values, settings_, false, true);
    if (other_)
        other_->energy.evaluate(*other_->plan, other_->values, settings_, false, false);
    double DD = 0.0;
    if (dualSide && settings_.wDD > 0.0)
        DD = distance_.evaluate(*dualPlan_, primeSide.energy, dualSide->energy, settings_.wDD, false, nullptr, nullptr)
                 ? distance_.value()
                 : std::numeric_limits<double>::quiet_NaN();
    if (dualSide) {
        const SetEnergy& p = primeSide.energy;
        const SetEnergy& d = dualSide->energy;
        base_ = recordOfTerms(settings_, p.AR() + d.AR(), p.LD() + d.LD(), p.PS() + d.PS(), p.TO() + d.TO(), DD, true);
    } else {
        const SetEnergy& e = side_.energy;
        base_ = recordOfTerms(settings_, e.AR(), e.LD(), e.PS(), e.TO(), 0.0, false);
    }
    local_ = !base_.failed;
    return base_;
}

bool SwapJudge::touchesMost(int a, int b)
{
    // Below some hundreds of polygons both ways are cheap.
    const std::size_t count = static_cast<std::size_t>(side_.plan->polygonCount);
    if (count < 512)
        return false;
    collectTouched(a, b);
    return 4 * touched_.size() > count;
}

bool SwapJudge::knownJudgement(int a, int b, double& energy) const
{
    const auto it = judged_.find(pairKey(a, b));
    if (it == judged_.end())
        return false;
    energy = it->second;
    return true;
}

void SwapJudge::rememberJudgement(int a, int b, double energy)
{
    judged_[pairKey(a, b)] = energy;
}

void SwapJudge::collectTouched(int a, int b)
{
    const EnergyPlan& plan = *side_.plan;
    const std::size_t count = static_cast<std::size_t>(plan.polygonCount);
    if (holds_.size() < count) {
        holds_.resize(count, 0);
        holdsToken_.resize(count, 0);
        movedMark_.resize(count, 0);
        seen_.resize(count, 0);
        shared_.resize(count, 0);
        freshSizes_.resize(count);
    }
    // Which of a (bit 1) and b (bit 2) each polygon holds.
    const std::int64_t token = nextToken();
    touched_.clear();
    for (int e : {a, b}) {
        const int bit = e == a ? 1 : 2;
        const std::size_t entity = static_cast<std::size_t>(e);
        for (int i = plan.incidenceStart[entity]; i < plan.incidenceStart[entity + 1]; ++i) {
            const std::size_t p = static_cast<std::size_t>(plan.incidence[static_cast<std::size_t>(i)]);
            if (holdsToken_[p] != token) {
                holdsToken_[p] = token;
                holds_[p] = 0;
                touched_.push_back(static_cast<int>(p));
            }
            holds_[p] |= bit;
        }
    }
    std::sort(touched_.begin(), touched_.end());
    // A polygon holding both keeps its centre; a digon's segment turns round all the same.
    movedToken_ = token;
    moved_.clear();
    for (int p : touched_) {
        const std::size_t slot = static_cast<std::size_t>(p);
        if (holds_[slot] != 3 || plan.cardinality[slot] == 2) {
            movedMark_[slot] = token;
            moved_.push_back(p);
        }
    }
}

std::int64_t SwapJudge::nextToken()
{
    return ++token_;
}

void SwapJudge::movedPairs(ExactSum& sum, bool before)
{
    SetEnergy& e = side_.energy;
    const EnergyPlan& plan = *side_.plan;
    auto isMoved = [&](int q) { return movedMark_[static_cast<std::size_t>(q)] == movedToken_; };
    if (before) {
        // The kept records of the pairs with a moved polygon, each once.
        for (int p : moved_)
            for (int i = e.pairsStart[static_cast<std::size_t>(p)]; i < e.pairsStart[static_cast<std::size_t>(p) + 1]; ++i) {
                const PairRecord& r = e.pairs[static_cast<std::size_t>(e.pairsOf[static_cast<std::size_t>(i)])];
                const int q = r.first == p ? r.second : r.first;
                if (isMoved(q) && q < p)
                    continue;
                sum.add(r.penalty, -r.count);
            }
        return;
    }
    const EntityPositions pos{e.ex, e.ey};
    auto add = [&](const PairRecord& r, const PairSetup&) { sum.add(r.penalty, r.count); };
    for (std::size_t mi = 0; mi < moved_.size(); ++mi) {
        const int p = moved_[mi];
        const RelationshipSizes& sp = freshSizes_[static_cast<std::size_t>(p)];
        if (sp.n < 2)
            continue;
        // Moved pairs once each, at their fresh measures.
        for (std::size_t mj = mi + 1; mj < moved_.size(); ++mj) {
            const int q = moved_[mj];
            if (freshSizes_[static_cast<std::size_t>(q)].n >= 2)
                e.pairRecords(p, q, sp, freshSizes_[static_cast<std::size_t>(q)], e.sharedCount(p, q), pos, invalid_, add);
        }
        // With the others, at their kept measures: first those sharing entities (counted), then
        // those within reach, each once.
        const std::int64_t token = nextToken();
        partners_.clear();
        const int* m = plan.membersOf(p);
        for (int k = 0; k < plan.memberCount(p); ++k) {
            if (k > 0 && m[k] == m[k - 1])
                continue;
            const std::size_t entity = static_cast<std::size_t>(m[k]);
            for (int i = plan.incidenceStart[entity]; i < plan.incidenceStart[entity + 1]; ++i) {
                const int q = plan.incidence[static_cast<std::size_t>(i)];
                const std::size_t slot = static_cast<std::size_t>(q);
                if (q == p || isMoved(q))
                    continue;
                if (seen_[slot] != token) {
                    seen_[slot] = token;
                    shared_[slot] = 0;
                    partners_.push_back(q);
                }
                ++shared_[slot];
            }
        }
        auto consider = [&](int q) {
            const std::size_t slot = static_cast<std::size_t>(q);
            if (seen_[slot] == token || q == p || isMoved(q))
                return;
            seen_[slot] = token;
            shared_[slot] = 0;
            partners_.push_back(q);
        };
        const CentreGrid& grid = e.grid;
        if (!grid.usable()) {
            grid.everyPolygon(consider);
        } else {
            if (sp.n == 2) {
                const int* ends = plan.membersOf(p);
                const std::size_t ea = static_cast<std::size_t>(ends[0]), eb = static_cast<std::size_t>(ends[1]);
                grid.nearSegment(e.ex[ea], e.ey[ea], e.ex[eb], e.ey[eb], consider);
            } else {
                grid.nearCentre(sp.cx, sp.cy, grid.reachOf(p), consider);
            }
            // Digons whose segment passes near this centre.
            const double limit = grid.reachOf(p) * CentreGrid::kMargin;
            grid.digonsNear(sp.cx, sp.cy, [&](int d) {
                const int* ends = plan.membersOf(d);
                const std::size_t ea = static_cast<std::size_t>(ends[0]), eb = static_cast<std::size_t>(ends[1]);
                if (squaredPointSegmentDistance<double>(e.ex[ea], e.ey[ea], e.ex[eb], e.ey[eb], sp.cx, sp.cy) <=
                    limit * limit)
                    consider(d);
            });
        }
        for (int q : partners_) {
            const RelationshipSizes& sq = e.sizes[static_cast<std::size_t>(q)];
            if (sq.n < 2)
                continue;
            const int k = shared_[static_cast<std::size_t>(q)];
            if (p < q)
                e.pairRecords(p, q, sp, sq, k, pos, invalid_, add);
            else
                e.pairRecords(q, p, sq, sp, k, pos, invalid_, add);
        }
    }
}

void SwapJudge::dualShares(ExactSum& sum, int a, int b, bool before)
{
    const DualPlan& plan = *dualPlan_;
    // a and b themselves, then the entities of the other set whose counterpart holds either.
    for (int e : {a, b}) {
        const double share = before ? (prime_ ? distance_.primeShare : distance_.dualShare)[static_cast<std::size_t>(e)]
                                    : DualDistance::shareOf(plan, EntityPositions{side_.energy.ex, side_.energy.ey},
                                                            EntityPositions{other_->energy.ex, other_->energy.ey}, prime_, e);
        sum.add(share, before ? -1 : 1);
    }
    const std::vector<int>& start = prime_ ? plan.primeDependentStart : plan.dualDependentStart;
    const std::vector<int>& list = prime_ ? plan.primeDependents : plan.dualDependents;
    if (dependentMark_.size() < static_cast<std::size_t>(other_->plan->entityCount))
        dependentMark_.resize(static_cast<std::size_t>(other_->plan->entityCount), 0);
    const std::int64_t token = nextToken();
    for (int e : {a, b})
        for (int i = start[static_cast<std::size_t>(e)]; i < start[static_cast<std::size_t>(e) + 1]; ++i) {
            const int f = list[static_cast<std::size_t>(i)];
            if (dependentMark_[static_cast<std::size_t>(f)] == token)
                continue;
            dependentMark_[static_cast<std::size_t>(f)] = token;
            const double share = before ? (prime_ ? distance_.dualShare : distance_.primeShare)[static_cast<std::size_t>(f)]
                                        : DualDistance::shareOf(plan, EntityPositions{other_->energy.ex, other_->energy.ey},
                                                                EntityPositions{side_.energy.ex, side_.energy.ey}, !prime_,
                                                                f);
            sum.add(share, before ? -1 : 1);
        }
}

EnergyTerms SwapJudge::candidate(int a, int b)
{
    host().countEnergyEvaluation();
    collectTouched(a, b);
    SetEnergy& e = side_.energy;
    const EnergyPlan& plan = *side_.plan;
    ExactSum AR = e.sumAR, LD = e.sumLD, TO = e.sumTO, PS = e.sumPS;
    for (int p : touched_) {
        const std::size_t slot = static_cast<std::size_t>(p);
        const std::int64_t times = plan.multiplicity[slot];
        AR.add(e.shareAR[slot], -times);
        LD.add(e.shareLD[slot], -times);
        TO.add(e.shareTO[slot], -times);
    }
    if (settings_.separation)
        movedPairs(PS, true);
    ExactSum DD = distance_.sum;
    const bool withDD = other_ && settings_.wDD > 0.0;
    if (withDD)
        dualShares(DD, a, b, true);

    // The candidate's positions, for as long as it is judged.
    std::swap(e.ex[static_cast<std::size_t>(a)], e.ex[static_cast<std::size_t>(b)]);
    std::swap(e.ey[static_cast<std::size_t>(a)], e.ey[static_cast<std::size_t>(b)]);
    EnergyWorkspace& w = energyWorkspace();
    const EntityPositions pos{e.ex, e.ey};
    invalid_ = 0;
    for (int p : touched_) {
        const std::int64_t times = plan.multiplicity[static_cast<std::size_t>(p)];
        double ar = 0.0, ld = 0.0, to = 0.0;
        e.polygonShares(p, pos, w, ar, ld, to);
        AR.add(ar, times);
        LD.add(ld, times);
        TO.add(to, times);
    }
    if (settings_.separation) {
        for (int p : moved_)
            e.measurePolygon(p, pos, w, freshSizes_[static_cast<std::size_t>(p)]);
        movedPairs(PS, false);
    }
    if (withDD)
        dualShares(DD, a, b, false);
    std::swap(e.ex[static_cast<std::size_t>(a)], e.ex[static_cast<std::size_t>(b)]);
    std::swap(e.ey[static_cast<std::size_t>(a)], e.ey[static_cast<std::size_t>(b)]);
    // A penalty that is not finite, as a full evaluation reports it.
    for (int k = 0; k < invalid_; ++k) {
        mainSettings().stopRequested = true;
        printError("energy invalid");
    }

    if (!other_)
        return recordOfTerms(settings_, AR.value(), LD.value(), PS.value(), TO.value(), 0.0, false);
    // Each term of the dual record is the prime set's value plus the dual set's.
    const SetEnergy& o = other_->energy;
    const double ddValue = withDD ? DD.value() : 0.0;
    if (prime_)
        return recordOfTerms(settings_, AR.value() + o.AR(), LD.value() + o.LD(), PS.value() + o.PS(),
                             TO.value() + o.TO(), ddValue, true);
    return recordOfTerms(settings_, o.AR() + AR.value(), o.LD() + LD.value(), o.PS() + PS.value(), o.TO() + TO.value(),
                         ddValue, true);
}
