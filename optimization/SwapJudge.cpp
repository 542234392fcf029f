#include "optimization/SwapJudge.h"

#include "elements/Host.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"
#include "erdata/VariableIndex.h"
#include "optimization/EnergyThreads.h"

#include <algorithm>
#include <atomic>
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

// Whether polygon p names a as often as b among its members.
bool holdsEquallyOften(const EnergyPlan& plan, int p, int a, int b)
{
    const int* first = plan.membersOf(p);
    const int* last = first + plan.memberCount(p);
    const auto as = std::equal_range(first, last, a);
    const auto bs = std::equal_range(first, last, b);
    return as.second - as.first == bs.second - bs.first;
}

bool allFinite(int n, const double* x)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(x[i]))
            return false;
    return true;
}

} // namespace

// What one thread needs to judge a candidate: its copy of the judged side's positions at the
// present vector, and marks over the polygons and the other set's entities.
struct SwapJudge::Work
{
    std::uint64_t owner = 0;
    std::uint64_t generation = 0;
    std::vector<double> ex, ey;
    // Polygons holding a or b (holds: bit 1 a, bit 2 b), and those whose PS pairs can change
    // (movedMark equal to movedToken).
    std::vector<int> touched, moved, holds;
    std::vector<std::int64_t> holdsToken, movedMark;
    std::int64_t movedToken = 0;
    // Partners of a moved polygon (seen under a token) with the entities they share.
    std::vector<std::int64_t> seen;
    std::vector<int> shared, partners;
    std::vector<RelationshipSizes> freshSizes;
    std::vector<std::int64_t> dependentMark;
    std::int64_t token = 0;
    int invalid = 0;
};

SwapJudge::SwapJudge(SwapSide& side, SwapSide* other, bool prime)
    : side_(side)
    , other_(other)
    , prime_(prime)
{
    static std::atomic<std::uint64_t> judges{0};
    id_ = ++judges;
    const EnergyPlan& plan = *side_.plan;
    repeats_.resize(static_cast<std::size_t>(plan.polygonCount));
    for (int p = 0; p < plan.polygonCount; ++p) {
        const int* first = plan.membersOf(p);
        const int* last = first + plan.memberCount(p);
        repeats_[static_cast<std::size_t>(p)] = std::adjacent_find(first, last) != last;
    }
    if (other_)
        dualPlan_ = prime_ ? dualPlanOf(side_.data, other_->data) : dualPlanOf(other_->data, side_.data);
}

SwapJudge::~SwapJudge() = default;

SwapJudge::Work& SwapJudge::workOfThisThread()
{
    thread_local Work work;
    if (work.owner != id_ || work.generation != generation_) {
        work.owner = id_;
        work.generation = generation_;
        work.ex = side_.energy.ex;
        work.ey = side_.energy.ey;
        const std::size_t count = static_cast<std::size_t>(side_.plan->polygonCount);
        if (work.holds.size() < count) {
            work.holds.resize(count, 0);
            work.holdsToken.resize(count, 0);
            work.movedMark.resize(count, 0);
            work.seen.resize(count, 0);
            work.shared.resize(count, 0);
            work.freshSizes.resize(count);
        }
        if (other_ && work.dependentMark.size() < static_cast<std::size_t>(other_->plan->entityCount))
            work.dependentMark.resize(static_cast<std::size_t>(other_->plan->entityCount), 0);
    }
    return work;
}

EnergyTerms SwapJudge::rebase()
{
    judged_.clear();
    ++generation_;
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
    Work& w = workOfThisThread();
    collectTouched(a, b, w);
    return 4 * w.touched.size() > count;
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

void SwapJudge::collectTouched(int a, int b, Work& w)
{
    const EnergyPlan& plan = *side_.plan;
    const std::int64_t token = ++w.token;
    w.touched.clear();
    for (int e : {a, b}) {
        const int bit = e == a ? 1 : 2;
        const std::size_t entity = static_cast<std::size_t>(e);
        for (int i = plan.incidenceStart[entity]; i < plan.incidenceStart[entity + 1]; ++i) {
            const std::size_t p = static_cast<std::size_t>(plan.incidence[static_cast<std::size_t>(i)]);
            if (w.holdsToken[p] != token) {
                w.holdsToken[p] = token;
                w.holds[p] = 0;
                w.touched.push_back(static_cast<int>(p));
            }
            w.holds[p] |= bit;
        }
    }
    std::sort(w.touched.begin(), w.touched.end());
    // A polygon holding both keeps its centre, unless it holds one of them more often than the
    // other (a member list with repeats); a digon's segment turns round all the same.
    w.movedToken = token;
    w.moved.clear();
    for (int p : w.touched) {
        const std::size_t slot = static_cast<std::size_t>(p);
        if (w.holds[slot] != 3 || plan.cardinality[slot] == 2 ||
            (repeats_[slot] && !holdsEquallyOften(plan, p, a, b))) {
            w.movedMark[slot] = token;
            w.moved.push_back(p);
        }
    }
}

void SwapJudge::movedPairs(ExactSum& sum, bool before, Work& w)
{
    const SetEnergy& e = side_.energy;
    const EnergyPlan& plan = *side_.plan;
    auto isMoved = [&](int q) { return w.movedMark[static_cast<std::size_t>(q)] == w.movedToken; };
    if (before) {
        // The kept records of the pairs with a moved polygon, each once.
        for (int p : w.moved)
            for (int i = e.pairsStart[static_cast<std::size_t>(p)]; i < e.pairsStart[static_cast<std::size_t>(p) + 1]; ++i) {
                const PairRecord& r = e.pairs[static_cast<std::size_t>(e.pairsOf[static_cast<std::size_t>(i)])];
                const int q = r.first == p ? r.second : r.first;
                if (isMoved(q) && q < p)
                    continue;
                sum.add(r.penalty, -r.count);
            }
        return;
    }
    const EntityPositions pos{w.ex, w.ey};
    auto add = [&](const PairRecord& r, const PairSetup&) { sum.add(r.penalty, r.count); };
    for (std::size_t mi = 0; mi < w.moved.size(); ++mi) {
        const int p = w.moved[mi];
        const RelationshipSizes& sp = w.freshSizes[static_cast<std::size_t>(p)];
        if (sp.n < 2)
            continue;
        // Moved pairs once each, at their fresh measures.
        for (std::size_t mj = mi + 1; mj < w.moved.size(); ++mj) {
            const int q = w.moved[mj];
            if (w.freshSizes[static_cast<std::size_t>(q)].n >= 2)
                e.pairRecords(p, q, sp, w.freshSizes[static_cast<std::size_t>(q)], e.sharedCount(p, q), pos, w.invalid, add);
        }
        // With the others, at their kept measures: first those sharing entities (counted), then
        // those within reach, each once.
        const std::int64_t token = ++w.token;
        w.partners.clear();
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
                if (w.seen[slot] != token) {
                    w.seen[slot] = token;
                    w.shared[slot] = 0;
                    w.partners.push_back(q);
                }
                ++w.shared[slot];
            }
        }
        auto consider = [&](int q) {
            const std::size_t slot = static_cast<std::size_t>(q);
            if (w.seen[slot] == token || q == p || isMoved(q))
                return;
            w.seen[slot] = token;
            w.shared[slot] = 0;
            w.partners.push_back(q);
        };
        const CentreGrid& grid = e.grid;
        if (!grid.usable()) {
            grid.everyPolygon([&](int q) {
                const RelationshipSizes& sq = e.sizes[static_cast<std::size_t>(q)];
                if (grid.mayFallShort(p, sp, q, sq, plan, pos))
                    consider(q);
            });
        } else {
            if (sp.n == 2) {
                const int* ends = plan.membersOf(p);
                const std::size_t ea = static_cast<std::size_t>(ends[0]), eb = static_cast<std::size_t>(ends[1]);
                grid.nearSegment(w.ex[ea], w.ey[ea], w.ex[eb], w.ey[eb], consider);
            } else {
                grid.nearCentre(sp.cx, sp.cy, grid.reachOf(p), consider);
            }
            // Digons whose segment passes near this centre.
            const double limit = grid.reachOf(p) * CentreGrid::kMargin;
            grid.digonsNear(sp.cx, sp.cy, [&](int d) {
                const int* ends = plan.membersOf(d);
                const std::size_t ea = static_cast<std::size_t>(ends[0]), eb = static_cast<std::size_t>(ends[1]);
                if (squaredPointSegmentDistance<double>(w.ex[ea], w.ey[ea], w.ex[eb], w.ey[eb], sp.cx, sp.cy) <=
                    limit * limit)
                    consider(d);
            });
        }
        for (int q : w.partners) {
            const RelationshipSizes& sq = e.sizes[static_cast<std::size_t>(q)];
            if (sq.n < 2)
                continue;
            const int k = w.shared[static_cast<std::size_t>(q)];
            if (p < q)
                e.pairRecords(p, q, sp, sq, k, pos, w.invalid, add);
            else
                e.pairRecords(q, p, sq, sp, k, pos, w.invalid, add);
        }
    }
}

void SwapJudge::dualShares(ExactSum& sum, int a, int b, bool before, Work& w)
{
    const DualPlan& plan = *dualPlan_;
    const EntityPositions self{w.ex, w.ey};
    const EntityPositions other{other_->energy.ex, other_->energy.ey};
    // a and b themselves, then the entities of the other set whose counterpart holds either.
    for (int e : {a, b}) {
        const double share = before ? (prime_ ? distance_.primeShare : distance_.dualShare)[static_cast<std::size_t>(e)]
                                    : DualDistance::shareOf(plan, self, other, prime_, e);
        sum.add(share, before ? -1 : 1);
    }
    const std::vector<int>& start = prime_ ? plan.primeDependentStart : plan.dualDependentStart;
    const std::vector<int>& list = prime_ ? plan.primeDependents : plan.dualDependents;
    const std::int64_t token = ++w.token;
    for (int e : {a, b})
        for (int i = start[static_cast<std::size_t>(e)]; i < start[static_cast<std::size_t>(e) + 1]; ++i) {
            const int f = list[static_cast<std::size_t>(i)];
            if (w.dependentMark[static_cast<std::size_t>(f)] == token)
                continue;
            w.dependentMark[static_cast<std::size_t>(f)] = token;
            const double share = before ? (prime_ ? distance_.dualShare : distance_.primeShare)[static_cast<std::size_t>(f)]
                                        : DualDistance::shareOf(plan, other, self, !prime_, f);
            sum.add(share, before ? -1 : 1);
        }
}

SwapJudge::Judged SwapJudge::judge(int a, int b, Work& w)
{
    collectTouched(a, b, w);
    const SetEnergy& e = side_.energy;
    const EnergyPlan& plan = *side_.plan;
    ExactSum AR = e.sumAR, LD = e.sumLD, TO = e.sumTO, PS = e.sumPS;
    for (int p : w.touched) {
        const std::size_t slot = static_cast<std::size_t>(p);
        const std::int64_t times = plan.multiplicity[slot];
        AR.add(e.shareAR[slot], -times);
        LD.add(e.shareLD[slot], -times);
        TO.add(e.shareTO[slot], -times);
    }
    if (settings_.separation)
        movedPairs(PS, true, w);
    ExactSum DD = distance_.sum;
    const bool withDD = other_ && settings_.wDD > 0.0;
    if (withDD)
        dualShares(DD, a, b, true, w);

    // The candidate's positions, for as long as it is judged.
    std::swap(w.ex[static_cast<std::size_t>(a)], w.ex[static_cast<std::size_t>(b)]);
    std::swap(w.ey[static_cast<std::size_t>(a)], w.ey[static_cast<std::size_t>(b)]);
    EnergyWorkspace& space = energyWorkspace();
    const EntityPositions pos{w.ex, w.ey};
    w.invalid = 0;
    for (int p : w.touched) {
        const std::int64_t times = plan.multiplicity[static_cast<std::size_t>(p)];
        double ar = 0.0, ld = 0.0, to = 0.0;
        e.polygonShares(p, pos, space, ar, ld, to);
        AR.add(ar, times);
        LD.add(ld, times);
        TO.add(to, times);
    }
    if (settings_.separation) {
        for (int p : w.moved)
            e.measurePolygon(p, pos, space, w.freshSizes[static_cast<std::size_t>(p)]);
        movedPairs(PS, false, w);
    }
    if (withDD)
        dualShares(DD, a, b, false, w);
    std::swap(w.ex[static_cast<std::size_t>(a)], w.ex[static_cast<std::size_t>(b)]);
    std::swap(w.ey[static_cast<std::size_t>(a)], w.ey[static_cast<std::size_t>(b)]);

    Judged out;
    out.invalid = w.invalid;
    if (!other_) {
        out.terms = recordOfTerms(settings_, AR.value(), LD.value(), PS.value(), TO.value(), 0.0, false);
        return out;
    }
    // Each term of the dual record is the prime set's value plus the dual set's.
    const SetEnergy& o = other_->energy;
    const double ddValue = withDD ? DD.value() : 0.0;
    if (prime_)
        out.terms = recordOfTerms(settings_, AR.value() + o.AR(), LD.value() + o.LD(), PS.value() + o.PS(),
                                  TO.value() + o.TO(), ddValue, true);
    else
        out.terms = recordOfTerms(settings_, o.AR() + AR.value(), o.LD() + LD.value(), o.PS() + PS.value(),
                                  o.TO() + TO.value(), ddValue, true);
    return out;
}

EnergyTerms SwapJudge::report(const Judged& judged)
{
    host().countEnergyEvaluation();
    for (int k = 0; k < judged.invalid; ++k)
        reportInvalidPenalty();
    return judged.terms;
}

EnergyTerms SwapJudge::candidate(int a, int b)
{
    return report(judge(a, b, workOfThisThread()));
}

void SwapJudge::judgeAll(const std::vector<std::pair<int, int>>& pairs, std::vector<Judged>& out)
{
    out.resize(pairs.size());
    runEnergyTasks(pairs.size(), [&](std::size_t k) { out[k] = judge(pairs[k].first, pairs[k].second, workOfThisThread()); });
}
