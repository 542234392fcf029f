#include "optimization/SwapJudge.h"

#include "elements/Entity.h"
#include "elements/Host.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"
#include "erdata/VariableIndex.h"
#include "optimization/LengthTerms.h"
#include "optimization/OrderTerms.h"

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

SwapSide::SwapSide(ERData& set, int count, const double* values)
    : data(set)
    , n(count)
    , context(set, count, values)
{
}

namespace {

long long pairKey(int a, int b)
{
    const long long lo = std::min(a, b), hi = std::max(a, b);
    return (hi << 32) | lo;
}

// For every entity of one set: the entities of the other set whose counterpart holds it.
void linkDependents(SwapSide& self, const SwapSide& other)
{
    self.dependents.assign(static_cast<std::size_t>(self.data.entityCount()), {});
    for (const Entity* f : other.data.entityList) {
        const Relationship* r = f->getDualElement();
        if (!r)
            continue;
        for (const Entity* e : r->entityList()) {
            const int i = e->getIndex();
            if (i >= 0 && i < self.data.entityCount() && self.data.entityList[static_cast<std::size_t>(i)] == e)
                self.dependents[static_cast<std::size_t>(i)].push_back(f->getIndex());
        }
    }
}

} // namespace

SwapJudge::SwapJudge(SwapSide& side, SwapSide* other)
    : side_(side)
    , other_(other)
{
    if (other_)
        linkDependents(side_, *other_);
}

void SwapJudge::rebase(const EnergyTerms& base)
{
    base_ = base;
    ++generation_;
    local_ = !base.failed && !mainSettings().saveEvaluatedLayouts && side_.context.valid() &&
             (!other_ || other_->context.valid());
    judged_.clear();
    for (int r = 0; r < side_.data.relationshipCount(); ++r)
        side_.context.forgetOrder(r);
    if (local_ && base_.wPS > 0.0)
        side_.separation.prepare(side_.context);
}

EnergyTerms SwapJudge::candidate(int a, int b, const Places& p, double* values)
{
    host().countEnergyEvaluation();
    const LocalValues before = localValues(a, b, true);
    swapAt(values, p);
    forgetTouched();
    const LocalValues after = localValues(a, b, false);
    swapAt(values, p);
    forgetTouched();

    EnergyTerms t = base_;
    t.AR += after.AR - before.AR;
    t.LD += after.LD - before.LD;
    t.PS += after.PS - before.PS;
    t.TO += after.TO - before.TO;
    t.DD += after.DD - before.DD;
    t.GeoEny = other_ ? t.wDD * t.DD + t.wPS * t.PS + t.wAR * t.AR + t.wLD * t.LD
                      : t.wPS * t.PS + t.wAR * t.AR + t.wLD * t.LD;
    t.Energy = t.GeoEny + t.wTO * t.TO;
    if (!std::isfinite(t.Energy)) {
        t.failed = true;
        t.GeoEny = std::numeric_limits<double>::quiet_NaN();
        t.Energy = t.GeoEny;
    }
    return t;
}

bool SwapJudge::touchesMost(int a, int b)
{
    // Below some hundreds of relationships both ways are cheap.
    const std::size_t count = static_cast<std::size_t>(side_.data.relationshipCount());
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
    const int count = side_.data.relationshipCount();
    if (static_cast<int>(touchedMark_.size()) < count)
        touchedMark_.resize(static_cast<std::size_t>(count), 0);
    ++token_;
    touched_.clear();
    for (int e : {a, b})
        for (const Relationship* r : side_.data.entityList[static_cast<std::size_t>(e)]->relationships) {
            const int i = r->getIndex();
            if (touchedMark_[static_cast<std::size_t>(i)] != token_) {
                touchedMark_[static_cast<std::size_t>(i)] = token_;
                touched_.push_back(i);
            }
        }
    std::sort(touched_.begin(), touched_.end());
}

void SwapJudge::forgetTouched()
{
    for (int r : touched_)
        side_.context.forgetOrder(r);
}

SwapJudge::LocalValues SwapJudge::localValues(int a, int b, bool before)
{
    collectTouched(a, b);
    LocalValues v;
    BasicActiveGeometryContext<double>& c = side_.context;
    const bool withTO = g_toType == UseConTO_ARSubTO && base_.wTO > 0.0;
    const std::size_t count = static_cast<std::size_t>(side_.data.relationshipCount());
    if (baseKnown_.size() < count) {
        baseKnown_.resize(count, 0);
        baseShares_.resize(3 * count, 0.0);
    }
    for (int r : touched_) {
        const std::size_t slot = static_cast<std::size_t>(r);
        double fresh[3];
        double* shares = before ? &baseShares_[3 * slot] : fresh;
        if (!before || baseKnown_[slot] != generation_) {
            shares[0] = base_.wAR > 0.0 ? regularityTermOf(c, r) : 0.0;
            shares[1] = base_.wLD > 0.0 ? edgeLengthTermOf(c, r) : 0.0;
            shares[2] = withTO ? orderTermOf(c, r) : 0.0;
            if (before)
                baseKnown_[slot] = generation_;
        }
        v.AR += shares[0];
        v.LD += shares[1];
        v.TO += shares[2];
    }
    if (base_.wPS > 0.0)
        v.PS = side_.separation.penaltyOf(touched_, c);
    if (other_ && base_.wDD > 0.0) {
        const BasicActiveGeometryContext<double>& o = other_->context;
        v.DD += dualDistanceTermOf(c, o, a) + dualDistanceTermOf(c, o, b);
        ++token_;
        if (dependentMark_.size() < static_cast<std::size_t>(other_->data.entityCount()))
            dependentMark_.resize(static_cast<std::size_t>(other_->data.entityCount()), 0);
        for (int e : {a, b})
            for (int f : side_.dependents[static_cast<std::size_t>(e)])
                if (dependentMark_[static_cast<std::size_t>(f)] != token_) {
                    dependentMark_[static_cast<std::size_t>(f)] = token_;
                    v.DD += dualDistanceTermOf(o, c, f);
                }
    }
    return v;
}
