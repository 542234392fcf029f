/*
 * Judges a candidate swap of two entities' positions by updating a kept evaluation of the layout
 * instead of evaluating the whole side again. rebase evaluates both sets in full and keeps
 * per-polygon AR, LD and TO shares, separation pair records and dual distance shares. judge takes
 * the shares of the polygons holding a or b out of exact sums, works them out again with a and b
 * swapped in a per-thread copy of the positions, and redoes the PS pairs of polygons whose centre
 * moves and the DD shares the swap reaches. Estimates carry error bounds that verdictOf weighs,
 * and an undecided one is judged exactly once more. judgeAll runs a batch on the energy threads,
 * commitAhead readies the findings of the swap to be kept, and rebaseAfterSwap writes them into
 * the kept energy. Per-thread Work is stamped with the judge's id and a generation that each
 * rebase raises, so any rebase makes every thread build its Work again.
 */
#include "optimization/SwapJudge.h"

#include "elements/Host.h"
#include "elements/Settings.h"
#include "elements/ThreadWorkspaces.h"
#include "erdata/ERData.h"
#include "erdata/VariableIndex.h"
#include "optimization/EnergyThreads.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>

// Fills p with the variable slots of a's and b's x and y, counted past the fixed variables in
// sortedFixed. Returns false when any slot lies outside 0..n-1. p is filled even then, so callers
// must test the result before using it.
bool swapPlaces(int a, int b, int n, const std::vector<int>& sortedFixed, Places& p)
{
    p = {xVariableIndex(a, sortedFixed), yVariableIndex(a, sortedFixed), xVariableIndex(b, sortedFixed),
         yVariableIndex(b, sortedFixed)};
    for (int v : {p.ax, p.ay, p.bx, p.by})
        if (v < 0 || v >= n)
            return false;
    return true;
}

// Exchanges a's and b's coordinates in v. Applying it twice with the same p restores v.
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

// Every judgement made, by any judge on any thread.
std::atomic<std::uint64_t> judgementCount{0};

// What keeping swaps has cost, by part, by any judge.
std::mutex keepingMutex;
SwapJudge::KeepingCpu keeping;

// The key is the same for (a, b) and (b, a): the larger index goes in the high 32 bits and the
// smaller in the low, so (5, 3) and (3, 5) both give (5 << 32) | 3, for non-negative indices.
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

// Any NaN or infinity gives false. n of 0 or less gives true.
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
    // Id of the judge this work was made for. 0 means unmade, since judge ids start at 1.
    std::uint64_t owner = 0;
    // The judge's generation at the time this work was made. A rebase raises the generation, which
    // forces a fresh copy of the positions.
    std::uint64_t generation = 0;
    // Copy of the judged side's kept positions. judge swaps a and b in it only while it works,
    // then swaps them back.
    std::vector<double> ex, ey;
    // Polygons holding a or b (holds: bit 1 a, bit 2 b), and those whose PS pairs can change
    // (movedMark equal to movedToken).
    std::vector<int> touched, moved, holds;
    // A slot of holds counts only while its holdsToken equals the current token. This spares
    // clearing the arrays on each call; movedMark works the same way against movedToken.
    std::vector<std::int64_t> holdsToken, movedMark;
    std::int64_t movedToken = 0;
    // Partners of a moved polygon (seen under a token) with the entities they share.
    std::vector<std::int64_t> seen;
    std::vector<int> shared, partners;
    std::vector<RelationshipSizes> freshSizes;
    // Members of a moved polygon (under a token), where entities are too many for masks.
    std::vector<std::int64_t> memberMark;
    // Marks, over the other set's entities, the dependents already counted in one dualShares pass,
    // so each is added once.
    std::vector<std::int64_t> dependentMark;
    // One counter shared by holdsToken, seen, memberMark and dependentMark. Each use takes a fresh
    // value, so marks left by earlier uses never match.
    std::int64_t token = 0;
    // The number of non-finite PS penalties met in the current judgement. A kept swap reports each
    // of them.
    int invalid = 0;
    // Polygons judged from what they keep (cachedMark equal to cachedToken), and their results.
    std::vector<SwapPolygons::Result> results;
    std::vector<SwapPolygons::Estimate> estimates;
    std::vector<std::int64_t> cachedMark, estimatedMark;
    // Raised once per judge call. estimatedMark is compared against it too, so a slot tells
    // whether the polygon was judged exactly or estimated in this call.
    std::int64_t cachedToken = 0;
    SwapPolygons::Scratch polygonScratch;
    // Where a kept swap's judgement leaves what it found (null otherwise).
    Commit* commit = nullptr;
    // Memory ran out in a judgement: the marks, positions and scratch may be left part way.
    bool spoilt = false;
};

// The vector a whole-side evaluation of a candidate is made in, kept by each thread.
struct SwapJudge::WholeSideValues
{
    // Reused by each thread across calls, so a whole-side evaluation does not allocate a vector
    // each time.
    std::vector<double> values;
};

SwapJudge::SwapJudge(SwapSide& side, SwapSide* other, bool prime)
    : side_(side)
    , other_(other)
    , prime_(prime)
{
    // A process-wide counter starting at 1, so that Work::owner of 0 never matches a judge.
    static std::atomic<std::uint64_t> judges{0};
    id_ = ++judges;
    const EnergyPlan& plan = *side_.plan;
    repeats_.resize(static_cast<std::size_t>(plan.polygonCount));
    for (int p = 0; p < plan.polygonCount; ++p) {
        const int* first = plan.membersOf(p);
        const int* last = first + plan.memberCount(p);
        // A polygon has repeats when its member list holds the same entity twice in a row; in a
        // sorted list, that means any repeat at all. collectTouched then checks whether a swap
        // changes its centre.
        repeats_[static_cast<std::size_t>(p)] = std::adjacent_find(first, last) != last;
    }
    if (other_)
        dualPlan_ = prime_ ? dualPlanOf(side_.data, other_->data) : dualPlanOf(other_->data, side_.data);
}

SwapJudge::~SwapJudge() = default;

namespace {

template <class T>
void growTo(std::vector<T>& v, std::size_t count)
{
    if (v.size() < count)
        v.resize(count, T());
}

} // namespace

// Returns this thread's Work, built anew when a judgement was cut short, or when it was made for
// another judge or an older generation. Example: after rebase raises generation_, the next call
// copies the kept positions again.
SwapJudge::Work& SwapJudge::workOfThisThread()
{
    Work& work = threadWorkspace<Work>();
    if (work.spoilt)
        work = Work();
    if (work.owner != id_ || work.generation != generation_) {
        // Unmade until every part is grown: memory running out part way leaves the next use to
        // grow it again.
        work.owner = 0;
        work.commit = nullptr;
        work.ex = side_.energy.ex;
        work.ey = side_.energy.ey;
        const std::size_t count = static_cast<std::size_t>(side_.plan->polygonCount);
        growTo(work.holds, count);
        growTo(work.holdsToken, count);
        growTo(work.movedMark, count);
        growTo(work.seen, count);
        growTo(work.shared, count);
        growTo(work.freshSizes, count);
        growTo(work.results, count);
        growTo(work.estimates, count);
        growTo(work.cachedMark, count);
        growTo(work.estimatedMark, count);
        // memberMark is needed only when the plan has no entity masks to find a shared entity
        // from.
        if (!side_.plan->entityMasks)
            growTo(work.memberMark, static_cast<std::size_t>(side_.plan->entityCount));
        if (other_)
            growTo(work.dependentMark, static_cast<std::size_t>(other_->plan->entityCount));
        work.owner = id_;
        work.generation = generation_;
    }
    return work;
}

namespace {

// Compares every setting the kept shares depend on, doubles by exact equality. Any difference
// sends rebaseAfterSwap to a full rebase.
bool sameSettings(const EvaluationSettings& a, const EvaluationSettings& b)
{
    return a.wAR == b.wAR && a.wLD == b.wLD && a.wPS == b.wPS && a.wTO == b.wTO && a.wDD == b.wDD &&
           a.withTO == b.withTO && a.toInGradient == b.toInGradient && a.separation == b.separation &&
           a.threshold == b.threshold && a.digonWeight == b.digonWeight && a.skipDigons == b.skipDigons &&
           a.ps.epsilon == b.ps.epsilon && a.ps.beta == b.ps.beta && a.ps.gammaRadians == b.ps.gammaRadians &&
           a.ps.rate == b.ps.rate && a.ps.type == b.ps.type && a.ps.cosines == b.ps.cosines && a.lengths == b.lengths;
}

} // namespace

// Evaluates both sets in full and resets every cache: the known judgements, the generation of all
// Work, the polygons' kept data, the sharers and the counterpart centres. local_ stays false
// unless the result can be judged from locally.
EnergyTerms SwapJudge::rebase()
{
    judged_.clear();
    ++generation_;
    local_ = false;
    SwapSide& primeSide = prime_ || !other_ ? side_ : *other_;
    SwapSide* dualSide = other_ ? (prime_ ? other_ : &side_) : nullptr;
    // Saving evaluated layouts, a wrong variable count or a non-finite value on either side all
    // lead to a plain full evaluation. local_ then stays false, so rebaseAfterSwap comes back here
    // every time.
    const bool evaluable = !mainSettings().saveEvaluatedLayouts && side_.n == side_.data.freeVariableCount() &&
                           allFinite(side_.n, side_.values) &&
                           (!other_ || (other_->n == other_->data.freeVariableCount() && allFinite(other_->n, other_->values)));
    if (!evaluable) {
        base_ = dualSide ? evalDualEnergyUncounted(primeSide.data, dualSide->data, primeSide.n, dualSide->n, primeSide.values,
                                                   nullptr, true)
                         : evalEnergyUncounted(side_.data, side_.n, side_.values, nullptr, true);
        return base_;
    }
    // The settings take the larger of the two sets' greatest cardinalities.
    const int cardinality = std::max(side_.plan->maxCardinality, other_ ? other_->plan->maxCardinality : 0);
    settings_ = EvaluationSettings::current(true, other_ != nullptr, cardinality);
    side_.energy.evaluate(*side_.plan, side_.values, settings_, false, true);
    if (other_)
        other_->energy.evaluate(*other_->plan, other_->values, settings_, false, false);
    finishRebase();
    // A failed record leaves local_ false, and none of the local data below is built.
    if (!local_)
        return base_;
    polygons_.reset(*side_.plan, side_.energy, settings_);
    // The settings may have changed: every polygon's sharers are made anew.
    sharers_.assign(static_cast<std::size_t>(side_.plan->polygonCount), {});
    sharersMade_.assign(static_cast<std::size_t>(side_.plan->polygonCount), 0);
    sharerCount_ = 0;
    // The centres of the judged entities' counterparts, which stay while this side is judged.
    counterpartX_.clear();
    counterpartY_.clear();
    // Counterpart centres come from the other set's positions, which a swap on this side never
    // changes. Example: members at (0,0), (2,0) and (1,3) with cardinality 3 give a centre of
    // (1,1).
    if (other_ && settings_.wDD > 0.0) {
        const DualPlan& plan = *dualPlan_;
        const EnergyPlan& otherPlan = *other_->plan;
        const std::vector<int>& counterpart = prime_ ? plan.primeCounterpart : plan.dualCounterpart;
        const std::size_t count = static_cast<std::size_t>(side_.plan->entityCount);
        counterpartX_.resize(count);
        counterpartY_.resize(count);
        for (std::size_t e = 0; e < count; ++e) {
            const int q = counterpart[e];
            // An entity in no relationship is drawn towards nothing (its share is 0).
            if (q < 0) {
                // NaN marks an entity with no counterpart. ownShare turns it into a share of 0.
                counterpartX_[e] = counterpartY_[e] = std::numeric_limits<double>::quiet_NaN();
                continue;
            }
            const int* m = otherPlan.membersOf(q);
            double sx = 0.0, sy = 0.0;
            for (int k = 0; k < otherPlan.memberCount(q); ++k) {
                sx += other_->energy.ex[static_cast<std::size_t>(m[k])];
                sy += other_->energy.ey[static_cast<std::size_t>(m[k])];
            }
            const double inverse = 1.0 / otherPlan.cardinality[static_cast<std::size_t>(q)];
            counterpartX_[e] = sx * inverse;
            counterpartY_[e] = sy * inverse;
        }
    }
    return base_;
}

// Makes the kept energy that of the vector with a and b swapped, using the findings of a judgement
// that carried a commit. Falls back to a full rebase when the kept data is not local or the
// settings have changed.
EnergyTerms SwapJudge::rebaseAfterSwap(int a, int b)
{
    const int cardinality = std::max(side_.plan->maxCardinality, other_ ? other_->plan->maxCardinality : 0);
    // Settings changed since (a person at the window) change every share.
    if (!local_ || !sameSettings(settings_, EvaluationSettings::current(true, other_ != nullptr, cardinality)))
        return rebase();
    // The kept swap's findings: what a full evaluation of the new vector would find, as every
    // judgement is. Made ahead by the thread that judged it, or else judged once more here.
    const double start = threadCpuSeconds();
    Work& w = workOfThisThread();
    collectTouched(a, b, w);
    Commit& c = commit_;
    // When commitAhead already judged this very pair in this generation, its findings are taken by
    // swap, without a copy. Otherwise the pair is judged once more here.
    if (ahead_.generation == generation_ && ahead_.a == a && ahead_.b == b) {
        std::swap(c, ahead_.commit);
    } else {
        prepareTouched(w);
        c.clear();
        c.invalid = judge(a, b, w, &c).invalid;
    }
    // Clearing the generation stops the same ahead findings being used twice.
    ahead_.generation = 0;
    const int invalid = c.invalid;
    const double judged = threadCpuSeconds();

    SetEnergy& e = side_.energy;
    const std::size_t sa = static_cast<std::size_t>(a), sb = static_cast<std::size_t>(b);
    // The kept positions follow the swap, as the vector now holds it.
    std::swap(e.ex[sa], e.ex[sb]);
    std::swap(e.ey[sa], e.ey[sb]);
    for (const Commit::Shares& s : c.shares) {
        const std::size_t slot = static_cast<std::size_t>(s.polygon);
        e.shareAR[slot] = s.ar;
        e.shareLD[slot] = s.ld;
        e.shareTO[slot] = s.to;
    }
    e.sumAR = c.AR;
    e.sumLD = c.LD;
    e.sumTO = c.TO;
    if (settings_.separation) {
        // w.moved comes from collectTouched(a, b) here, as it did in the judgement that filled c.
        // The k-th size in c therefore belongs to the k-th moved polygon, both in ascending order.
        for (std::size_t k = 0; k < w.moved.size(); ++k)
            e.sizes[static_cast<std::size_t>(w.moved[k])] = c.sizes[k];
        e.sumPS = c.PS;
        // Every kept pair record that involves a moved polygon is replaced by the records the
        // judgement made.
        e.replacePairs([&](int p) { return w.movedMark[static_cast<std::size_t>(p)] == w.movedToken; }, c.records);
    }
    if (other_ && settings_.wDD > 0.0) {
        std::vector<double>& own = prime_ ? distance_.primeShare : distance_.dualShare;
        std::vector<double>& others = prime_ ? distance_.dualShare : distance_.primeShare;
        for (const auto& [entity, share] : c.ownShares)
            own[static_cast<std::size_t>(entity)] = share;
        for (const auto& [entity, share] : c.otherShares)
            others[static_cast<std::size_t>(entity)] = share;
        distance_.sum = c.DD;
    }
    // Invalid penalties are reported only for the swap that is kept, once for each non-finite
    // penalty.
    for (int k = 0; k < invalid; ++k)
        reportInvalidPenalty();

    judged_.clear();
    // The new generation makes each thread's Work copy the updated positions, and it drops the
    // cache of known judgements.
    ++generation_;
    polygons_.forgetAround(a);
    polygons_.forgetAround(b);
    // The polygons forgotten are those the pass's next candidates (the same relationship's) touch:
    // they are made anew here, on the energy's threads.
    const double taken = threadCpuSeconds();
    // The CPU seconds measured here are this thread's only. They go into the process-wide totals
    // under the mutex.
    const double longestLoop = polygons_.makeLoops(w.touched);
    const double loops = threadCpuSeconds();
    const double longestPart = polygons_.makeParts();
    {
        const double parts = threadCpuSeconds();
        const std::lock_guard<std::mutex> lock(keepingMutex);
        keeping.judged += judged - start;
        keeping.taken += taken - judged;
        keeping.loops += loops - taken;
        keeping.longestLoops += longestLoop;
        keeping.parts += parts - loops;
        keeping.longestParts += longestPart;
    }
    SwapSide& primeSide = prime_ || !other_ ? side_ : *other_;
    SwapSide* dualSide = other_ ? (prime_ ? other_ : &side_) : nullptr;
    if (dualSide) {
        const SetEnergy& p = primeSide.energy;
        const SetEnergy& d = dualSide->energy;
        const double DD = settings_.wDD > 0.0 ? distance_.value() : 0.0;
        base_ = recordOfTerms(settings_, p.AR() + d.AR(), p.LD() + d.LD(), p.PS() + d.PS(), p.TO() + d.TO(), DD, true);
    } else {
        base_ = recordOfTerms(settings_, e.AR(), e.LD(), e.PS(), e.TO(), 0.0, false);
    }
    // A failed record turns off local judging until the next rebase.
    local_ = !base_.failed;
    return base_;
}

// Builds base_ from the sets' kept energies, with DD evaluated from the two sets' positions. A
// failed distance evaluation gives a DD of NaN.
EnergyTerms SwapJudge::finishRebase()
{
    SwapSide& primeSide = prime_ || !other_ ? side_ : *other_;
    SwapSide* dualSide = other_ ? (prime_ ? other_ : &side_) : nullptr;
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

// Judges the swap by evaluating the whole side in a per-thread copy of the vector, with a's and
// b's slots exchanged through the plan's xPlace and yPlace. The other side is taken as it is kept.
// Counted as one energy evaluation.
EnergyTerms SwapJudge::wholeSide(int a, int b)
{
    host().countEnergyEvaluation();
    const EnergyPlan& plan = *side_.plan;
    std::vector<double>& values = threadWorkspace<WholeSideValues>().values;
    // max guards against a negative n.
    values.assign(side_.values, side_.values + std::max(side_.n, 0));
    const std::size_t ea = static_cast<std::size_t>(a), eb = static_cast<std::size_t>(b);
    std::swap(values[static_cast<std::size_t>(plan.xPlace[ea])], values[static_cast<std::size_t>(plan.xPlace[eb])]);
    std::swap(values[static_cast<std::size_t>(plan.yPlace[ea])], values[static_cast<std::size_t>(plan.yPlace[eb])]);
    whole_.evaluate(plan, values.data(), settings_, false, false);
    if (!other_)
        return recordOfTerms(settings_, whole_.AR(), whole_.LD(), whole_.PS(), whole_.TO(), 0.0, false);
    const SetEnergy& p = prime_ ? whole_ : other_->energy;
    const SetEnergy& d = prime_ ? other_->energy : whole_;
    double DD = 0.0;
    if (settings_.wDD > 0.0)
        DD = wholeDistance_.evaluate(*dualPlan_, p, d, settings_.wDD, false, nullptr, nullptr)
                 ? wholeDistance_.value()
                 : std::numeric_limits<double>::quiet_NaN();
    return recordOfTerms(settings_, p.AR() + d.AR(), p.LD() + d.LD(), p.PS() + d.PS(), p.TO() + d.TO(), DD, true);
}

// True only for 512 polygons or more, and only when more than a quarter of them hold a or b.
// Example: with 1000 polygons, 251 touched gives 1004 > 1000, which is true, while 250 touched
// gives false.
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

// Looks up an energy remembered for the unordered pair. The table is emptied at each rebase.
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

// Fills w.touched with the polygons holding a or b, sorted, and w.holds with bit 1 for a and bit 2
// for b. It then picks the moved polygons, those whose PS pairs the swap can change, and marks
// them under movedToken.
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
            // An entity listed more than once for the same polygon still adds that polygon to
            // touched only once.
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
        // Example: a triangle holding both a and b without repeats only permutes its members, so
        // its centre stays and it is not moved. A polygon holding only a, any digon, or a polygon
        // holding a twice and b once is moved.
        if (w.holds[slot] != 3 || plan.cardinality[slot] == 2 ||
            (repeats_[slot] && !holdsEquallyOften(plan, p, a, b))) {
            w.movedMark[slot] = token;
            w.moved.push_back(p);
        }
    }
}

// Readies the kept per-polygon data of every touched polygon and the sharers of every moved one,
// before judge reads them.
void SwapJudge::prepareTouched(Work& w)
{
    for (int p : w.touched)
        polygons_.prepare(p);
    for (int p : w.moved)
        prepareSharers(p);
}

// A cap on the total sharer entries kept across all polygons: 1 << 22, which is 4194304.
std::size_t SwapJudge::mostSharers = std::size_t(1) << 22;

// Builds, at most once per polygon per rebase, the list of polygons that share an entity with p,
// each with its pair set up in advance. It does nothing when separation is off, when the list is
// already made, or when the cap is reached.
void SwapJudge::prepareSharers(int p)
{
    const std::size_t slot = static_cast<std::size_t>(p);
    if (!settings_.separation || slot >= sharersMade_.size() || sharersMade_[slot] || sharerCount_ >= mostSharers)
        return;
    const EnergyPlan& plan = *side_.plan;
    const SetEnergy& e = side_.energy;
    const std::size_t count = static_cast<std::size_t>(plan.polygonCount);
    if (sharedMark_.size() < count) {
        sharedMark_.assign(count, 0);
        sharedWith_.assign(count, 0);
        firstShared_.assign(count, 0);
    }
    sharing_.reserve(count);
    sharing_.clear();
    // Members run in index order: the first entity met of a polygon is the lowest they share.
    const std::int64_t token = ++sharedToken_;
    const int* m = plan.membersOf(p);
    for (int k = 0; k < plan.memberCount(p); ++k) {
        // Repeated members are skipped, so sharedWith_ counts each entity of p once.
        if (k > 0 && m[k] == m[k - 1])
            continue;
        const std::size_t entity = static_cast<std::size_t>(m[k]);
        for (int i = plan.incidenceStart[entity]; i < plan.incidenceStart[entity + 1]; ++i) {
            const int q = plan.incidence[static_cast<std::size_t>(i)];
            const std::size_t qs = static_cast<std::size_t>(q);
            if (q == p)
                continue;
            if (sharedMark_[qs] != token) {
                sharedMark_[qs] = token;
                sharedWith_[qs] = 0;
                firstShared_[qs] = m[k];
                sharing_.push_back(q);
            }
            // Example: q sharing entities 4 and 9 with p ends with sharedWith_ of 2, and
            // firstShared_ of 4, the lower of the two.
            ++sharedWith_[qs];
        }
    }
    std::vector<Sharer> out;
    out.reserve(sharing_.size());
    const RelationshipSizes& sp = e.sizes[slot];
    for (int q : sharing_) {
        const std::size_t qs = static_cast<std::size_t>(q);
        Sharer sharer{q, kNoPair, 0.0};
        PairSetup setup;
        const RelationshipSizes& sq = e.sizes[qs];
        // As the pair is set up with the lower polygon first.
        if (plan.memberSet[slot] != plan.memberSet[qs] &&
            pairKind(p < q ? sp : sq, p < q ? sq : sp, sharedWith_[qs], settings_.ps, setup)) {
            if (setup.kind == PairKind::OneShared) {
                sharer.entity = firstShared_[qs];
                sharer.value = setup.cosTheta;
            } else if (setup.kind == PairKind::TwoShared) {
                sharer.entity = kTwoShared;
                sharer.value = setup.D;
            }
        }
        out.push_back(sharer);
    }
    // When the list would pass the cap, nothing is kept and sharersMade_ stays 0. movedPairs then
    // finds this polygon's partners another way, and the list is tried again on a later call.
    if (sharerCount_ + out.size() > mostSharers)
        return;
    sharers_[slot] = std::move(out);
    sharersMade_[slot] = 1;
    sharerCount_ += sharers_[slot].size();
}

// The squared distance from (x, y) to e's counterpart centre, or 0 when e has no counterpart.
// Example: (3,4) against a centre at (0,0) gives 25.
double SwapJudge::ownShare(int e, double x, double y) const
{
    if (std::isnan(counterpartX_[static_cast<std::size_t>(e)]))
        return 0.0;
    const double dx = x - counterpartX_[static_cast<std::size_t>(e)];
    const double dy = y - counterpartY_[static_cast<std::size_t>(e)];
    return dx * dx + dy * dy;
}

// With before set, takes out of sum the kept penalties of every pair that involves a moved
// polygon. Otherwise it adds those pairs back at the candidate's positions, and records them in
// w.commit when one is set.
void SwapJudge::movedPairs(ExactSum& sum, bool before, Work& w)
{
    const SetEnergy& e = side_.energy;
    const EnergyPlan& plan = *side_.plan;
    auto isMoved = [&](int q) { return w.movedMark[static_cast<std::size_t>(q)] == w.movedToken; };
    if (before) {
        // The kept records of the pairs with a moved polygon, each once: every moved polygon's
        // sum out, and those of two moved polygons, out twice so, back in once.
        for (int p : w.moved) {
            // Example: moved p and q whose pair penalty is 0.5 lose 0.5 with p's sum and 0.5 with
            // q's sum. Adding it back once, where q < p, leaves the net removal at 0.5.
            sum.merge(e.pairSums[static_cast<std::size_t>(p)], -1);
            const PairShare* share = e.pairShares.data() + e.pairStart[static_cast<std::size_t>(p)];
            const PairShare* end = e.pairShares.data() + e.pairStart[static_cast<std::size_t>(p) + 1];
            for (; share != end; ++share)
                if (share->other < p && isMoved(share->other))
                    sum.add(share->penalty, share->count);
        }
        return;
    }
    const EntityPositions pos{w.ex, w.ey};
    auto add = [&](const PairRecord& r, const PairSetup&) {
        sum.add(r.penalty, r.count);
        if (w.commit)
            w.commit->records.push_back(r);
    };
    for (std::size_t mi = 0; mi < w.moved.size(); ++mi) {
        const int p = w.moved[mi];
        const RelationshipSizes& sp = w.freshSizes[static_cast<std::size_t>(p)];
        // Sizes with n below 2 take part in no pair, as monogons are excepted.
        if (sp.n < 2)
            continue;
        // Moved pairs once each, at their fresh measures.
        for (std::size_t mj = mi + 1; mj < w.moved.size(); ++mj) {
            const int q = w.moved[mj];
            if (w.freshSizes[static_cast<std::size_t>(q)].n >= 2)
                e.pairRecords(p, q, sp, w.freshSizes[static_cast<std::size_t>(q)], e.sharedCount(p, q), pos, w.invalid, add);
        }
        // With the others, at their kept measures: first those sharing entities, then those
        // within reach, each once.
        const std::int64_t token = ++w.token;
        w.partners.clear();
        // Every sharer's seen mark is set first, even when the sharer is skipped, so the grid
        // search below cannot add it as a non-sharing partner.
        if (sharersMade_[static_cast<std::size_t>(p)]) {
            // The kept sharers: their pairs set up already.
            const std::int64_t multiplicity = plan.multiplicity[static_cast<std::size_t>(p)];
            for (const Sharer& t : sharers_[static_cast<std::size_t>(p)]) {
                const std::size_t slot = static_cast<std::size_t>(t.other);
                w.seen[slot] = token;
                if (t.entity == kNoPair || isMoved(t.other))
                    continue;
                PairSetup setup;
                if (t.entity == kTwoShared) {
                    setup.kind = PairKind::TwoShared;
                    setup.D = t.value;
                } else {
                    setup.kind = PairKind::OneShared;
                    setup.cosTheta = t.value;
                    setup.a = t.entity;
                }
                const RelationshipSizes& sq = e.sizes[slot];
                const bool lower = p < t.other;
                const RelationshipSizes& si = lower ? sp : sq;
                const RelationshipSizes& sj = lower ? sq : sp;
                double penalty = 0.0;
                // When plainPairPenalty returns false, no record is added for the pair.
                if (!plainPairPenalty(setup, settings_.ps, pos, si.cx, si.cy, sj.cx, sj.cy, penalty))
                    continue;
                w.invalid += std::isfinite(penalty) ? 0 : 1;
                add(PairRecord{lower ? p : t.other, lower ? t.other : p, penalty, multiplicity * plan.multiplicity[slot]},
                    setup);
            }
        } else if (plan.sharedTabled()) {
            for (int q = 0; q < plan.polygonCount; ++q) {
                const int k = plan.sharedBetween(p, q);
                if (k == 0 || q == p || isMoved(q))
                    continue;
                const std::size_t slot = static_cast<std::size_t>(q);
                w.seen[slot] = token;
                w.shared[slot] = k;
                w.partners.push_back(q);
            }
        } else {
            // Otherwise p's distinct members are walked through their incidence lists, counting
            // the entities each partner shares with p.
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
        }
        // Adds a polygon that shares no entity, within reach of p, as a partner with a shared
        // count of 0. A polygon already seen, p itself, and moved polygons are left out.
        auto consider = [&](int q) {
            const std::size_t slot = static_cast<std::size_t>(q);
            if (w.seen[slot] == token || q == p || isMoved(q))
                return;
            w.seen[slot] = token;
            w.shared[slot] = 0;
            w.partners.push_back(q);
        };
        const CentreGrid& grid = e.grid;
        // Without a usable grid, every polygon is tested with mayFallShort, one by one.
        if (!grid.usable()) {
            grid.everyPolygon([&](int q) {
                const RelationshipSizes& sq = e.sizes[static_cast<std::size_t>(q)];
                if (grid.mayFallShort(p, sp, q, sq, plan, pos))
                    consider(q);
            });
        } else {
            // A digon's reach is searched along its segment, between its two end entities at the
            // candidate's positions; any other polygon is searched around its centre.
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
        // The entity of a pair sharing one, where neither kept sharers nor masks give it at once:
        // p's members marked, the first marked among the other's.
        const bool findShared = !plan.entityMasks && !sharersMade_[static_cast<std::size_t>(p)];
        const std::int64_t memberToken = findShared ? ++w.token : 0;
        if (findShared) {
            const int* m = plan.membersOf(p);
            for (int k = 0; k < plan.memberCount(p); ++k)
                w.memberMark[static_cast<std::size_t>(m[k])] = memberToken;
        }
        // A partner is never moved, so its sizes are the kept ones.
        for (int q : w.partners) {
            const RelationshipSizes& sq = e.sizes[static_cast<std::size_t>(q)];
            if (sq.n < 2)
                continue;
            const int k = w.shared[static_cast<std::size_t>(q)];
            int entity = -1;
            if (findShared && k == 1) {
                const int* m = plan.membersOf(q);
                for (int i = 0; i < plan.memberCount(q) && entity < 0; ++i)
                    if (w.memberMark[static_cast<std::size_t>(m[i])] == memberToken)
                        entity = m[i];
            }
            // pairRecords always takes the lower polygon index first, matching the i < j order of
            // the kept pairs.
            if (p < q)
                e.pairRecords(p, q, sp, sq, k, pos, w.invalid, add, entity);
            else
                e.pairRecords(q, p, sq, sp, k, pos, w.invalid, add, entity);
        }
    }
}

// Takes out of sum, or adds to it, the DD shares the swap changes. These are a's and b's own
// shares and those of the other set's entities whose counterpart polygon holds a or b. When the
// result is estimated, the possible error goes into *bound.
void SwapJudge::dualShares(ExactSum& sum, int a, int b, bool before, Work& w, double* bound)
{
    const DualPlan& plan = *dualPlan_;
    const EntityPositions self{w.ex, w.ey};
    const EntityPositions other{other_->energy.ex, other_->energy.ey};
    // a and b themselves, then the entities of the other set whose counterpart holds either.
    for (int e : {a, b}) {
        const std::size_t slot = static_cast<std::size_t>(e);
        // The own shares change because a and b trade positions, while their counterpart centres
        // in the other set stay as they are.
        const double share = before ? (prime_ ? distance_.primeShare : distance_.dualShare)[slot]
                                    : ownShare(e, w.ex[slot], w.ey[slot]);
        sum.add(share, before ? -1 : 1);
        if (!before && w.commit)
            w.commit->ownShares.emplace_back(e, share);
    }
    // The judged set's polygons are the counterparts of the other set's entities.
    const std::vector<int>& counterpart = prime_ ? plan.dualCounterpart : plan.primeCounterpart;
    const EnergyPlan& judgedPlan = *side_.plan;
    const std::vector<int>& start = prime_ ? plan.primeDependentStart : plan.dualDependentStart;
    const std::vector<int>& list = prime_ ? plan.primeDependents : plan.dualDependents;
    const std::int64_t token = ++w.token;
    for (int e : {a, b})
        for (int i = start[static_cast<std::size_t>(e)]; i < start[static_cast<std::size_t>(e) + 1]; ++i) {
            const int f = list[static_cast<std::size_t>(i)];
            if (w.dependentMark[static_cast<std::size_t>(f)] == token)
                continue;
            w.dependentMark[static_cast<std::size_t>(f)] = token;
            double share = 0.0;
            if (before) {
                share = (prime_ ? distance_.dualShare : distance_.primeShare)[static_cast<std::size_t>(f)];
            } else {
                const int q = counterpart[static_cast<std::size_t>(f)];
                const std::size_t qs = static_cast<std::size_t>(q);
                // Polygons judged exactly in this call give their member sums, so the centre costs
                // one division.
                if (w.cachedMark[qs] == w.cachedToken) {
                    // Its centre from the sums the polygon's judgement made.
                    const double inverse = 1.0 / judgedPlan.cardinality[qs];
                    const double dx = other.x(f) - w.results[qs].sumX * inverse;
                    const double dy = other.y(f) - w.results[qs].sumY * inverse;
                    share = dx * dx + dy * dy;
                } else if (w.estimatedMark[qs] == w.cachedToken) {
                    // From the estimated sums: the centre within their bound over the cardinality.
                    const SwapPolygons::Estimate& est = w.estimates[qs];
                    const double inverse = 1.0 / judgedPlan.cardinality[qs];
                    const double dx = other.x(f) - est.sumX * inverse;
                    const double dy = other.y(f) - est.sumY * inverse;
                    // With the centre off by at most d in each coordinate, the share can change by
                    // at most 2(|dx|+|dy|)d + 2d², plus a rounding allowance. Example: dx = 3, dy
                    // = 4 and d = 0.1 give (14 + 0.2) × 0.1 = 1.42.
                    const double d = est.sumsBound * inverse * (1.0 + 1e-12);
                    share = dx * dx + dy * dy;
                    *bound += (2.0 * (std::fabs(dx) + std::fabs(dy)) + 2.0 * d) * d +
                              16.0 * std::numeric_limits<double>::epsilon() * (share + std::fabs(dx) * d);
                } else {
                    // Polygons that were neither judged exactly nor estimated in this call have
                    // their share worked out in full from both sets' positions.
                    share = DualDistance::shareOf(plan, other, self, !prime_, f);
                }
                if (w.commit)
                    w.commit->otherShares.emplace_back(f, share);
            }
            sum.add(share, before ? -1 : 1);
        }
}

// Judges swapping a and b from the kept energy. Pass a commit to gather what rebaseAfterSwap
// needs, estimate to accept polygon estimates with bounds, settled to keep the PS result, and
// after to reuse an earlier call's PS and exact polygon results. w's positions are swapped back
// before it returns.
SwapJudge::Judged SwapJudge::judge(int a, int b, Work& w, Commit* commit, bool estimate, Settled* settled,
                                   const Settled* after)
{
    // Memory running out part way leaves the candidate's positions, the marks and the polygons'
    // scratch in w as they were then: it is made again, from nothing, at its next use.
    struct Unmade
    {
        Work& w;
        bool judged = false;
        ~Unmade()
        {
            if (!judged) {
                w.spoilt = true;
                w.commit = nullptr;
            }
        }
    } unmade{w};
    // movedPairs and dualShares record into the commit through w while this judgement runs.
    w.commit = commit;
    collectTouched(a, b, w);
    const SetEnergy& e = side_.energy;
    const EnergyPlan& plan = *side_.plan;
    // The exact sums start as the kept totals. Each touched polygon's shares are taken out as many
    // times as its multiplicity.
    ExactSum AR = e.sumAR, LD = e.sumLD, TO = e.sumTO, PS = e.sumPS;
    for (int p : w.touched) {
        const std::size_t slot = static_cast<std::size_t>(p);
        const std::int64_t times = plan.multiplicity[slot];
        AR.add(e.shareAR[slot], -times);
        LD.add(e.shareLD[slot], -times);
        TO.add(e.shareTO[slot], -times);
    }
    // When after is given, PS is taken whole from the earlier call, so the kept pairs need not be
    // taken out.
    if (settings_.separation && !after)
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
    const std::size_t sa = static_cast<std::size_t>(a), sb = static_cast<std::size_t>(b);
    // A fresh token tells which polygons this call judged exactly (cachedMark) and which it
    // estimated (estimatedMark).
    const std::int64_t token = ++w.cachedToken;
    w.invalid = 0;
    double arBound = 0.0, ldBound = 0.0, toBound = 0.0, ddBound = 0.0;
    for (int p : w.touched) {
        const std::size_t slot = static_cast<std::size_t>(p);
        const std::int64_t times = plan.multiplicity[slot];
        SwapPolygons::Result& r = w.results[slot];
        SwapPolygons::Estimate& est = w.estimates[slot];
        // An estimate adds its values and its bound, times the polygon's multiplicity. It puts
        // nothing in a commit.
        if (estimate &&
            polygons_.estimate(p, a, b, w.holds[slot], w.ex[sa], w.ey[sa], w.ex[sb], w.ey[sb], w.polygonScratch, est)) {
            w.estimatedMark[slot] = token;
            AR.add(est.ar, times);
            LD.add(est.ld, times);
            TO.add(est.to, times);
            arBound += static_cast<double>(times) * est.arBound;
            ldBound += static_cast<double>(times) * est.ldBound;
            toBound += static_cast<double>(times) * est.toBound;
            continue;
        }
        // In a pass after an estimate, a polygon that was not estimated before already holds its
        // exact result in w.results. It is reused, and its cache mark is carried over to the new
        // token.
        if (after && w.estimatedMark[slot] != after->token) {
            // Judged exactly by the estimate already (from what it keeps, or in full): the same
            // result, still in the work.
            if (w.cachedMark[slot] == after->token)
                w.cachedMark[slot] = token;
        } else if (polygons_.judge(p, a, b, w.holds[slot], w.ex[sa], w.ey[sa], w.ex[sb], w.ey[sb], w.polygonScratch, r))
            w.cachedMark[slot] = token;
        else
            e.polygonShares(p, pos, space, r.ar, r.ld, r.to);
        AR.add(r.ar, times);
        LD.add(r.ld, times);
        TO.add(r.to, times);
        if (commit)
            commit->shares.push_back({p, r.ar, r.ld, r.to});
    }
    if (settings_.separation && after) {
        PS = after->PS;
        w.invalid = after->invalid;
    } else if (settings_.separation) {
        for (int p : w.moved) {
            // Fresh sizes come from the estimate, from the exact result, or from measuring the
            // polygon. Their order follows w.moved, which rebaseAfterSwap relies on.
            const std::size_t slot = static_cast<std::size_t>(p);
            if (w.estimatedMark[slot] == token)
                w.freshSizes[slot] = w.estimates[slot].sizes;
            else if (w.cachedMark[slot] == token)
                w.freshSizes[slot] = w.results[slot].sizes;
            else
                e.measurePolygon(p, pos, space, w.freshSizes[slot]);
            if (commit)
                commit->sizes.push_back(w.freshSizes[slot]);
        }
        movedPairs(PS, false, w);
    }
    if (withDD)
        dualShares(DD, a, b, false, w, &ddBound);
    // settled keeps the token so that a later exact pass can tell which polygons this pass
    // estimated.
    if (settled) {
        settled->token = token;
        settled->PS = PS;
        settled->invalid = w.invalid;
    }
    std::swap(w.ex[static_cast<std::size_t>(a)], w.ex[static_cast<std::size_t>(b)]);
    std::swap(w.ey[static_cast<std::size_t>(a)], w.ey[static_cast<std::size_t>(b)]);

    if (commit) {
        commit->AR = AR;
        commit->LD = LD;
        commit->TO = TO;
        commit->PS = PS;
        commit->DD = DD;
        w.commit = nullptr;
    }
    Judged out;
    out.invalid = w.invalid;
    if (!other_) {
        out.terms = recordOfTerms(settings_, AR.value(), LD.value(), PS.value(), TO.value(), 0.0, false);
    } else {
        // Each term of the dual record is the prime set's value plus the dual set's.
        const SetEnergy& o = other_->energy;
        const double ddValue = withDD ? DD.value() : 0.0;
        if (prime_)
            out.terms = recordOfTerms(settings_, AR.value() + o.AR(), LD.value() + o.LD(), PS.value() + o.PS(),
                                      TO.value() + o.TO(), ddValue, true);
        else
            out.terms = recordOfTerms(settings_, o.AR() + AR.value(), o.LD() + LD.value(), o.PS() + PS.value(),
                                      o.TO() + TO.value(), ddValue, true);
    }
    // A result counts as estimated only when some bound is positive, so an estimate with a zero
    // bound counts as exact.
    out.estimated = arBound > 0.0 || ldBound > 0.0 || toBound > 0.0 || ddBound > 0.0;
    if (out.estimated)
        out.bound = judgedBound(out.terms, arBound, ldBound, toBound, ddBound);
    unmade.judged = true;
    return out;
}

// Bounds the error of the energy that g_swapEnergyType compares. Each term gets its estimation
// bound plus 8 epsilon of its value, and each weighted sum gets 16 epsilon of its parts. PS adds
// only rounding, as it is never estimated.
double SwapJudge::judgedBound(const EnergyTerms& t, double ar, double ld, double to, double dd) const
{
    // Each term is its shares' exact sum rounded once, before and after; the record's sums
    // round once more each.
    const double unit = std::numeric_limits<double>::epsilon();
    const auto term = [unit](double bound, double value) { return bound + 8.0 * unit * std::fabs(value); };
    const double bAR = term(ar, t.AR), bLD = term(ld, t.LD), bTO = term(to, t.TO), bDD = term(dd, t.DD);
    const double geometry = settings_.wAR * bAR + settings_.wLD * bLD + settings_.wDD * bDD +
                            16.0 * unit *
                                (std::fabs(settings_.wAR * t.AR) + std::fabs(settings_.wLD * t.LD) +
                                 std::fabs(settings_.wPS * t.PS) + std::fabs(settings_.wDD * t.DD) + std::fabs(t.GeoEny));
    switch (g_swapEnergyType) {
    case ReorderWithOnlyTO:
        return bTO;
    case ReorderWithOnlyGeometry:
        return geometry;
    default:
        return geometry + settings_.wTO * bTO + 16.0 * unit * (std::fabs(settings_.wTO * t.TO) + std::fabs(t.Energy));
    }
}

// Returns 1 when the candidate's energy is surely below current (or its drop surely above
// minimumDrop), -1 when it surely is not, and 0 when the bound and rounding slack leave it open. A
// failed or non-finite energy, bound or current also gives 0.
int SwapJudge::verdictOf(const Judged& j, double current, double minimumDrop)
{
    const EnergyTerms& t = j.terms;
    const double energy = g_swapEnergyType == ReorderWithOnlyTO        ? t.TO
                          : g_swapEnergyType == ReorderWithOnlyGeometry ? t.GeoEny
                                                                        : t.Energy;
    if (t.failed || !std::isfinite(energy) || !std::isfinite(j.bound) || !std::isfinite(current))
        return 0;
    const double unit = std::numeric_limits<double>::epsilon();
    const double slack = 8.0 * unit * (std::fabs(current) + std::fabs(energy) + j.bound);
    if (minimumDrop <= 0.0) {
        if (energy - j.bound - slack >= current)
            return -1;
        if (energy + j.bound + slack < current)
            return 1;
        return 0;
    }
    // current - energy, rounded, against the least drop.
    if ((current - energy + j.bound + slack) * (1.0 + 4.0 * unit) <= minimumDrop)
        return -1;
    if ((current - energy - j.bound - slack) * (1.0 - 4.0 * unit) > minimumDrop)
        return 1;
    return 0;
}

// Estimates first, then judges exactly only when the estimate failed or left the verdict open. The
// second pass reuses the first pass's PS and exact polygon results through settled.
SwapJudge::Judged SwapJudge::judgeWith(int a, int b, Work& w, const Verdict& verdict)
{
    Settled settled;
    Judged out = judge(a, b, w, nullptr, true, &settled);
    if (out.estimated && (out.terms.failed || verdict(out) == 0))
        out = judge(a, b, w, nullptr, false, nullptr, &settled);
    return out;
}

// Counts one energy evaluation and reports the judgement's invalid penalties before handing back
// its terms.
EnergyTerms SwapJudge::report(const Judged& judged)
{
    host().countEnergyEvaluation();
    for (int k = 0; k < judged.invalid; ++k)
        reportInvalidPenalty();
    return judged.terms;
}

// Judges one pair on the calling thread and reports it as an energy evaluation.
EnergyTerms SwapJudge::candidate(int a, int b)
{
    Work& w = workOfThisThread();
    collectTouched(a, b, w);
    prepareTouched(w);
    return report(judge(a, b, w));
}

// Judges one pair with the estimate and verdict path. It is counted among the judgements but not
// reported as an energy evaluation.
SwapJudge::Judged SwapJudge::judgeOne(int a, int b, const Verdict& verdict)
{
    Work& w = workOfThisThread();
    collectTouched(a, b, w);
    prepareTouched(w);
    const Judged out = judgeWith(a, b, w, verdict);
    judgementCount.fetch_add(1, std::memory_order_relaxed);
    return out;
}

SwapJudge::KeepingCpu SwapJudge::keepingCpu()
{
    const std::lock_guard<std::mutex> lock(keepingMutex);
    return keeping;
}

std::uint64_t SwapJudge::judgementsMade()
{
    return judgementCount.load(std::memory_order_relaxed);
}

// Judges every pair in parallel into out, setting made[k] for each one finished. Once last accepts
// a result, pairs after the earliest such index are not begun, and that pair's findings are
// readied by commitAhead.
void SwapJudge::judgeAll(const std::vector<std::pair<int, int>>& pairs, std::vector<Judged>& out,
                         std::vector<char>& made, const Verdict& verdict, const std::function<bool(const Judged&)>& last)
{
    // What the polygons keep is made first, each once, on the energy's threads.
    Work& w = workOfThisThread();
    std::vector<int> unmade;
    for (const auto& [a, b] : pairs) {
        collectTouched(a, b, w);
        for (int p : w.touched)
            if (!polygons_.prepared(p))
                unmade.push_back(p);
        for (int p : w.moved)
            prepareSharers(p);
    }
    // Sorting and removing duplicates prepares each polygon once, even when several pairs touch
    // it.
    std::sort(unmade.begin(), unmade.end());
    unmade.erase(std::unique(unmade.begin(), unmade.end()), unmade.end());
    polygons_.prepareAll(unmade);
    out.resize(pairs.size());
    made.assign(pairs.size(), 0);
    // The first pair found last so far: those after it are no longer begun.
    std::atomic<std::size_t> lastFound{pairs.size()};
    runEnergyTasks(pairs.size(), [&](std::size_t k) {
        // A task whose index equals the one found still runs, and so do all earlier tasks.
        if (k > lastFound.load(std::memory_order_relaxed))
            return;
        out[k] = judgeWith(pairs[k].first, pairs[k].second, workOfThisThread(), verdict);
        made[k] = 1;
        judgementCount.fetch_add(1, std::memory_order_relaxed);
        if (last(out[k])) {
            std::size_t found = lastFound.load(std::memory_order_relaxed);
            // Only ever lowers lastFound. The loop retries when another thread changed it in
            // between.
            while (k < found && !lastFound.compare_exchange_weak(found, k, std::memory_order_relaxed)) {
            }
            commitAhead(pairs[k].first, pairs[k].second, k, lastFound, workOfThisThread());
        }
    });
}

// Empties the lists while leaving their capacity, so a reused commit fills without allocating
// again.
void SwapJudge::Commit::clear()
{
    shares.clear();
    records.clear();
    ownShares.clear();
    otherShares.clear();
    sizes.clear();
    invalid = 0;
}

void SwapJudge::commitAhead(int a, int b, std::size_t index, const std::atomic<std::size_t>& first, Work& w)
{
    // The search keeps this swap unless it keeps an earlier one: its findings are made now, while
    // the other threads end the candidates they began, rather than alone after the batch.
    if (first.load(std::memory_order_relaxed) < index)
        return;
    Commit& c = threadWorkspace<CommitSpace>().commit;
    c.clear();
    // The commit is built in this thread's own space, outside the lock, so the expensive judgement
    // does not hold up other threads.
    c.invalid = judge(a, b, w, &c).invalid;
    const std::lock_guard<std::mutex> lock(aheadMutex_);
    // Findings already held in this generation for an earlier index are kept. The swap hands the
    // new ones over without a copy and leaves the old commit in this thread's space for reuse.
    if (ahead_.generation == generation_ && ahead_.index < index)
        return;
    std::swap(ahead_.commit, c);
    ahead_.a = a;
    ahead_.b = b;
    ahead_.index = index;
    ahead_.generation = generation_;
}
