#include "optimization/SwapPolygons.h"

#include "elements/ThreadWorkspaces.h"
#include "optimization/ActiveGeometry.h"
#include "optimization/EnergyThreads.h"
#include "optimization/OrderTerms.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>

namespace {

constexpr double kUnit = std::numeric_limits<double>::epsilon() / 2;
// A sub-polygon this small is made anew where its change cannot be estimated.
constexpr int kSmallSubset = 64;

bool hasBit(const std::uint64_t* mask, int place)
{
    return (mask[place / 64] >> (place % 64)) & 1u;
}

// The first of the count ascending values from `first` on that is past value (not past:
// at least value), as std::upper_bound (std::lower_bound) finds it. Halving by a choice of
// pointer, not a jump: the searches' outcomes are too even to predict.
template <bool past>
const int* boundIn(const int* first, std::size_t count, int value)
{
    if (count == 0)
        return first;
    while (count > 1) {
        const std::size_t half = count / 2;
        first = (past ? first[half] <= value : first[half] < value) ? first + half : first;
        count -= half;
    }
    return first + ((past ? *first <= value : *first < value) ? 1 : 0);
}

// Index of value in the ascending list, or -1.
int indexIn(const std::vector<int>& list, int value)
{
    const int* at = boundIn<false>(list.data(), list.size(), value);
    return at != list.data() + list.size() && *at == value ? static_cast<int>(at - list.data()) : -1;
}

int nextSlot(int t, int count)
{
    return t + 1 == count ? 0 : t + 1;
}

// a + b and a - b round a loop of n, for a and b in [0, n) (without a division).
int wrapAdd(int a, int b, int n)
{
    const int sum = a + b;
    return sum >= n ? sum - n : sum;
}

int wrapSub(int a, int b, int n)
{
    const int difference = a - b;
    return difference < 0 ? difference + n : difference;
}

// Sorts a short list that is nearly in order already (equal entries are alike).
template <class T>
void sortNearlySorted(std::vector<T>& list)
{
    for (std::size_t i = 1; i < list.size(); ++i) {
        const T item = list[i];
        std::size_t j = i;
        while (j > 0 && item < list[j - 1]) {
            list[j] = list[j - 1];
            --j;
        }
        list[j] = item;
    }
}

// The ascending list with value put in its place.
void insertSorted(std::vector<int>& list, int value)
{
    list.insert(std::lower_bound(list.begin(), list.end(), value), value);
}

} // namespace

int SwapPolygons::smallest = 48;

void SwapPolygons::reset(const EnergyPlan& plan, const SetEnergy& energy, const EvaluationSettings& settings)
{
    plan_ = &plan;
    energy_ = &energy;
    settings_ = &settings;
    const std::size_t count = static_cast<std::size_t>(plan.polygonCount);
    if (polygons_.size() < count)
        polygons_.resize(count);
    made_.assign(count, 0);
}

void SwapPolygons::forgetAround(int e)
{
    const std::size_t entity = static_cast<std::size_t>(e);
    for (int i = plan_->incidenceStart[entity]; i < plan_->incidenceStart[entity + 1]; ++i)
        made_[static_cast<std::size_t>(plan_->incidence[static_cast<std::size_t>(i)])] = 0;
}

void SwapPolygons::prepare(int p)
{
    const std::size_t slot = static_cast<std::size_t>(p);
    if (made_[slot])
        return;
    make(p, polygons_[slot]);
    made_[slot] = 1;
}

namespace {

// Runs task(0) ... task(count - 1) on the energy's threads; the CPU the longest took.
double longestTask(std::size_t count, const std::function<void(std::size_t)>& task)
{
    std::mutex longestMutex;
    double longest = 0.0;
    runEnergyTasks(count, [&](std::size_t k) {
        const double start = threadCpuSeconds();
        task(k);
        const double took = threadCpuSeconds() - start;
        const std::lock_guard<std::mutex> lock(longestMutex);
        longest = std::max(longest, took);
    });
    return longest;
}

} // namespace

double SwapPolygons::makeLoops(const std::vector<int>& ps)
{
    making_.clear();
    for (int p : ps)
        if (!made_[static_cast<std::size_t>(p)])
            making_.push_back(p);
    return longestTask(making_.size(), [&](std::size_t k) {
        const int p = making_[k];
        makeLoop(p, polygons_[static_cast<std::size_t>(p)]);
    });
}

double SwapPolygons::makeParts()
{
    parts_.clear();
    for (int p : making_) {
        const Polygon& poly = polygons_[static_cast<std::size_t>(p)];
        if (!poly.usable)
            continue;
        for (std::size_t g = 0; g < poly.groups.size(); ++g)
            parts_.emplace_back(p, static_cast<int>(g));
        for (int part : {kValueOrders, kFirstFrame, kSecondFrame})
            parts_.emplace_back(p, part);
    }
    const double longest = longestTask(parts_.size(), [&](std::size_t k) {
        const auto [p, part] = parts_[k];
        Polygon& poly = polygons_[static_cast<std::size_t>(p)];
        if (part == kValueOrders)
            makeValueOrders(p, poly);
        else if (part == kFirstFrame || part == kSecondFrame)
            poly.loop.buildFrame(part == kFirstFrame ? 0 : 1);
        else
            makeGroup(p, poly, static_cast<std::size_t>(part));
    });
    for (int p : making_) {
        Polygon& poly = polygons_[static_cast<std::size_t>(p)];
        if (poly.usable)
            poly.loop.endBuild();
        made_[static_cast<std::size_t>(p)] = 1;
    }
    making_.clear();
    return longest;
}

double SwapPolygons::conTerm(const std::vector<double>& runs, int members, double length) const
{
    return conOfRuns(runs, static_cast<std::size_t>(members), length);
}

double SwapPolygons::conEstimate(const std::vector<double>& runs, const std::vector<double>& bounds, int members,
                                 double length, double& bound) const
{
    const double value = conTerm(runs, members, length);
    const double nb = static_cast<double>(members);
    const std::size_t k = runs.size();
    bound = 0.0;
    double size = value;
    if (k == 2) {
        // Either run may be the shorter: the slope of the term in a run is at most the two roles'.
        for (std::size_t r = 0; r < 2; ++r) {
            const double d = bounds[r];
            bound += (2.0 * std::fabs(runs[r] - length) + 2.0 * std::fabs(runs[r] - (nb - 1.0) * length) + 4.0 * d) * d;
            size += (std::fabs(runs[r]) + nb * length) * (std::fabs(runs[r]) + nb * length);
        }
    } else {
        const double t = nb * length / static_cast<double>(k);
        for (std::size_t r = 0; r < k; ++r) {
            const double d = bounds[r];
            bound += (2.0 * std::fabs(runs[r] - t) + d) * d;
            size += (std::fabs(runs[r]) + std::fabs(t)) * (std::fabs(runs[r]) + std::fabs(t));
        }
    }
    bound += 8.0 * (static_cast<double>(k) + 4.0) * kUnit * size;
    return value;
}

// The member positions a polygon is made from, kept by each thread.
struct SwapPolygons::MakeScratch
{
    std::vector<double> px, py, sx, sy;
};

void SwapPolygons::make(int p, Polygon& out) const
{
    if (!makeLoop(p, out))
        return;
    out.loop.buildFrame(0);
    out.loop.buildFrame(1);
    for (std::size_t g = 0; g < out.groups.size(); ++g)
        makeGroup(p, out, g);
    makeValueOrders(p, out);
    out.loop.endBuild();
}

bool SwapPolygons::makeLoop(int p, Polygon& out) const
{
    const EnergyPlan& plan = *plan_;
    const EvaluationSettings& s = *settings_;
    const std::size_t slot = static_cast<std::size_t>(p);
    out.usable = false;
    const int c = plan.memberCount(p);
    const int* m = plan.membersOf(p);
    if (c < std::max(4, smallest) || std::adjacent_find(m, m + c) != m + c)
        return false;
    MakeScratch& scratch = threadWorkspace<MakeScratch>();
    std::vector<double>& px = scratch.px;
    std::vector<double>& py = scratch.py;
    px.resize(static_cast<std::size_t>(c));
    py.resize(static_cast<std::size_t>(c));
    for (int k = 0; k < c; ++k) {
        px[static_cast<std::size_t>(k)] = energy_->ex[static_cast<std::size_t>(m[k])];
        py[static_cast<std::size_t>(k)] = energy_->ey[static_cast<std::size_t>(m[k])];
    }
    const double length = s.wLD > 0.0 ? s.lengthOf(c) : std::numeric_limits<double>::quiet_NaN();
    // The loop's two frames are made beside its groups, which read only its order, edges and the
    // frames' starts.
    if (!out.loop.beginBuild(px.data(), py.data(), c, s.threshold, length, true))
        return false;
    // The groups stay as they were made last, to be made again (makeGroup).
    out.groups.resize(s.withTO ? static_cast<std::size_t>(plan.groupStart[slot + 1] - plan.groupStart[slot]) : 0);
    out.usable = true;
    return true;
}

void SwapPolygons::makeGroup(int p, Polygon& out, std::size_t g) const
{
    const EnergyPlan& plan = *plan_;
    const EvaluationSettings& s = *settings_;
    const std::size_t slot = static_cast<std::size_t>(p);
    const int c = plan.memberCount(p);
    const AngularLoop& loop = out.loop;
    MakeScratch& scratch = threadWorkspace<MakeScratch>();
    std::vector<double>& sx = scratch.sx;
    std::vector<double>& sy = scratch.sy;
    Group& group = out.groups[g];
    const std::size_t gs = static_cast<std::size_t>(plan.groupStart[slot]) + g;
    const std::uint64_t* mask = plan.masks.data() + plan.groupMask[gs];
    group.slots.clear();
    for (int t = 0; t < c; ++t)
        if (hasBit(mask, loop.at(t)))
            group.slots.push_back(t);
    const int k = static_cast<int>(group.slots.size());
    group.length = s.lengthOf(plan.groupCardinality[gs]);
    group.times = plan.groupCount[gs];
    group.sub = 0.0;
    if (k >= 3) {
        sx.clear();
        sy.clear();
        for (int t : group.slots) {
            sx.push_back(loop.x(loop.at(t)));
            sy.push_back(loop.y(loop.at(t)));
        }
        // After a swap most groups hold the same members in the same order: the sub-polygon
        // built from them last is the one a build would make.
        const double unset = std::numeric_limits<double>::quiet_NaN();
        if (!group.subsetMade || !group.subset.builtFrom(sx.data(), sy.data(), k, s.threshold, unset)) {
            group.subsetMade = false;
            group.subsetMade = group.subset.build(sx.data(), sy.data(), k, s.threshold, unset);
        }
        group.sub = group.subset.regularity();
    } else if (group.subsetMade) {
        group.subset = AngularLoop();
        group.subsetMade = false;
    }
    group.runs.resize(static_cast<std::size_t>(k));
    for (int r = 0; r < k; ++r) {
        const int end = group.slots[static_cast<std::size_t>((r + 1) % k)];
        double run = 0.0;
        int t = group.slots[static_cast<std::size_t>(r)];
        do {
            run += loop.edge(t);
            t = nextSlot(t, c);
        } while (t != end);
        group.runs[static_cast<std::size_t>(r)] = run;
    }
    group.con = conTerm(group.runs, c, group.length);
    // The same list from each frame's rotated slot 0, a rotation of it.
    for (int frame = 0; frame < 2; ++frame) {
        const int first = static_cast<int>(std::lower_bound(group.slots.begin(), group.slots.end(),
                                                            loop.unrotated(frame, 0)) -
                                           group.slots.begin()) %
                          k;
        std::vector<int>& slots = group.rotatedSlots[frame];
        std::vector<double>& runs = group.rotatedRuns[frame];
        slots.resize(static_cast<std::size_t>(k));
        runs.resize(static_cast<std::size_t>(k));
        for (int i = 0; i < k; ++i) {
            const std::size_t from = static_cast<std::size_t>((first + i) % k);
            slots[static_cast<std::size_t>(i)] = loop.rotated(frame, group.slots[from]);
            runs[static_cast<std::size_t>(i)] = group.runs[from];
        }
    }
}

void SwapPolygons::makeValueOrders(int p, Polygon& out) const
{
    if (!settings_->separation)
        return;
    const int c = plan_->memberCount(p);
    // The loop holds the members' coordinates in index order.
    auto byValue = [&](bool ofX, std::vector<std::pair<std::int64_t, int>>& by, std::vector<double>& sorted,
                       std::vector<double>& run) {
        by.clear();
        for (int k = 0; k < c; ++k)
            by.emplace_back(valueOrderKey(ofX ? out.loop.x(k) : out.loop.y(k)), k);
        std::sort(by.begin(), by.end());
        sorted.resize(static_cast<std::size_t>(c));
        run.resize(static_cast<std::size_t>(c) + 1);
        run[0] = 0.0;
        for (std::size_t j = 0; j < by.size(); ++j) {
            sorted[j] = ofX ? out.loop.x(by[j].second) : out.loop.y(by[j].second);
            run[j + 1] = run[j] + sorted[j];
        }
    };
    byValue(true, out.byX, out.valuesX, out.runX);
    byValue(false, out.byY, out.valuesY, out.runY);
}

double SwapPolygons::sumWithValue(const std::vector<std::pair<std::int64_t, int>>& by, const std::vector<double>& values,
                                  const std::vector<double>& run, int place, double old, double v)
{
    // The member's entry leaves its rank and comes back at the rank of its new value; the sum
    // runs as kept up to the first of the two.
    const int count = static_cast<int>(by.size());
    const int out = static_cast<int>(
        std::lower_bound(by.begin(), by.end(), std::pair<std::int64_t, int>(valueOrderKey(old), place)) - by.begin());
    const std::pair<std::int64_t, int> entry(valueOrderKey(v), place);
    int in = static_cast<int>(std::lower_bound(by.begin(), by.end(), entry) - by.begin());
    if (in > out)
        --in;
    // From there the values in their new order: the new one at rank in, the old one at out left
    // out, the rest as they were.
    double sum = run[static_cast<std::size_t>(std::min(in, out))];
    auto addValues = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            sum += values[static_cast<std::size_t>(i)];
    };
    if (in <= out) {
        sum += v;
        addValues(in, out);
        addValues(out + 1, count);
    } else {
        addValues(out + 1, in + 1);
        sum += v;
        addValues(in + 1, count);
    }
    return sum;
}

bool SwapPolygons::holdsPlace(int p, std::size_t group, int place) const
{
    const EnergyPlan& plan = *plan_;
    return hasBit(plan.masks.data() +
                      plan.groupMask[static_cast<std::size_t>(plan.groupStart[static_cast<std::size_t>(p)]) + group],
                  place);
}

void SwapPolygons::movedSizes(int p, int place, double qx, double qy, RelationshipSizes& out) const
{
    const Polygon& poly = polygons_[static_cast<std::size_t>(p)];
    const int n = plan_->cardinality[static_cast<std::size_t>(p)];
    const double inverse = 1.0 / n;
    out = RelationshipSizes();
    out.cx = sumWithValue(poly.byX, poly.valuesX, poly.runX, place, poly.loop.x(place), qx) * inverse;
    out.cy = sumWithValue(poly.byY, poly.valuesY, poly.runY, place, poly.loop.y(place), qy) * inverse;
    setExpectedSizes(out, n, settings_->lengthOf(n), settings_->ps);
}

bool SwapPolygons::siteOf(int p, int a, int b, int holds, double ax, double ay, double bx, double by,
                          Site& out) const
{
    const std::size_t slot = static_cast<std::size_t>(p);
    const Polygon& poly = polygons_[slot];
    if (!poly.usable)
        return false;
    out.poly = &poly;
    out.slot = slot;
    out.wantAR = settings_->wAR > 0.0 && plan_->optimizable[slot];
    out.wantLD = settings_->wLD > 0.0;
    const AngularLoop& loop = poly.loop;
    const int* m = plan_->membersOf(p);
    auto placeOf = [&](int e) { return static_cast<int>(std::lower_bound(m, m + loop.size(), e) - m); };
    if (holds == 3) {
        out.pa = placeOf(a);
        out.pb = placeOf(b);
        out.ta = loop.slotOf(out.pa);
        out.tb = loop.slotOf(out.pb);
        return !loop.tied(out.ta) && !loop.tied(out.tb);
    }
    out.pe = placeOf(holds == 1 ? a : b);
    out.qx = holds == 1 ? ax : bx;
    out.qy = holds == 1 ? ay : by;
    return true;
}

bool SwapPolygons::judge(int p, int a, int b, int holds, double ax, double ay, double bx, double by, Scratch& s,
                         Result& out) const
{
    Site at;
    if (!siteOf(p, a, b, holds, ax, ay, bx, by, at))
        return false;
    const Polygon& poly = *at.poly;
    const std::size_t slot = at.slot;
    const AngularLoop& loop = poly.loop;
    const int c = loop.size();

    if (holds == 3) {
        // The two exchange places: the points stay, and with them the order, unless the centroid,
        // added in another order, moves far enough to turn it.
        const int pa = at.pa, pb = at.pb, ta = at.ta, tb = at.tb;
        loop.exchangedSums(pa, pb, out.sumX, out.sumY);
        const double n = static_cast<double>(c);
        if (!loop.orderHoldsFor(out.sumX / n, out.sumY / n))
            return false;
        out.ar = energy_->shareAR[slot];
        out.ld = energy_->shareLD[slot];
        out.to = energy_->shareTO[slot];
        bool changed = false;
        s.share.clear();
        for (std::size_t g = 0; g < poly.groups.size(); ++g) {
            const Group& group = poly.groups[g];
            const bool inA = holdsPlace(p, g, pa), inB = holdsPlace(p, g, pb);
            double sub = group.sub, con = group.con;
            if (inA != inB) {
                // The one of them in the set leaves its slot; the other's slot joins the set.
                changed = true;
                const int leave = inA ? ta : tb, join = inA ? tb : ta;
                const int k = static_cast<int>(group.slots.size());
                s.slots.clear();
                for (int t : group.slots)
                    if (t != leave)
                        s.slots.push_back(t);
                insertSorted(s.slots, join);
                if (k >= 3) {
                    AngularLoop::Change& change = s.inner;
                    change.withRuns = false;
                    change.movePoint(k, indexIn(group.slots, leave), indexIn(s.slots, join), loop.x(loop.at(join)),
                                     loop.y(loop.at(join)));
                    group.subset.change(change);
                    sub = group.subset.regularityAfter(change);
                }
                s.runs.resize(static_cast<std::size_t>(k));
                for (int r = 0; r < k; ++r) {
                    const int start = s.slots[static_cast<std::size_t>(r)];
                    const int end = s.slots[static_cast<std::size_t>(nextSlot(r, k))];
                    const int i = indexIn(group.slots, start);
                    if (i >= 0 && group.slots[static_cast<std::size_t>(nextSlot(i, k))] == end) {
                        s.runs[static_cast<std::size_t>(r)] = group.runs[static_cast<std::size_t>(i)];
                        continue;
                    }
                    double run = 0.0;
                    int t = start;
                    do {
                        run += loop.edge(t);
                        t = nextSlot(t, c);
                    } while (t != end);
                    s.runs[static_cast<std::size_t>(r)] = run;
                }
                con = conTerm(s.runs, c, group.length);
            }
            if (group.slots.size() >= 3)
                s.share.add(sub, group.times);
            s.share.add(con, group.times);
        }
        if (changed)
            out.to = s.share.value();
        return true;
    }

    // One of the two: it moves to where the other was.
    const int pe = at.pe;
    const double qx = at.qx, qy = at.qy;
    AngularLoop::Change& change = s.main;
    change.movePoint(c, pe, pe, qx, qy);
    loop.change(change);
    out.sumX = change.sumX;
    out.sumY = change.sumY;
    out.ar = at.wantAR ? loop.regularityAfter(change) : 0.0;
    out.ld = at.wantLD ? loop.lengthShareAfter(change) : 0.0;
    out.to = 0.0;
    if (!poly.groups.empty()) {
        const int removed = change.removedSlot, moved = change.slot;
        s.share.clear();
        for (std::size_t g = 0; g < poly.groups.size(); ++g) {
            const Group& group = poly.groups[g];
            const int k = static_cast<int>(group.slots.size());
            const bool inE = holdsPlace(p, g, pe);
            // The shared members in the new order, as their sub-polygon lists them: the same but
            // for the moved one, unless the move turned some of them past others.
            s.listed.resize(static_cast<std::size_t>(k) + 1);
            std::size_t listedCount = 0;
            for (int i = 0; i < k; ++i) {
                const int t = group.slots[static_cast<std::size_t>(i)];
                if (t != removed)
                    s.listed[listedCount++] = {change.newSlot(t), i};
            }
            if (inE)
                s.listed[listedCount++] = {moved, -1};
            s.listed.resize(listedCount);
            bool permuted = false;
            for (std::size_t i = 1; i < s.listed.size(); ++i) {
                const std::pair<int, int> item = s.listed[i];
                std::size_t j = i;
                while (j > 0 && item.first < s.listed[j - 1].first) {
                    s.listed[j] = s.listed[j - 1];
                    --j;
                    permuted = true;
                }
                s.listed[j] = item;
            }
            s.slots.resize(s.listed.size());
            for (std::size_t i = 0; i < s.listed.size(); ++i)
                s.slots[i] = s.listed[i].first;
            double sub = group.sub;
            if (k >= 3 && (inE || permuted)) {
                AngularLoop::Change& inner = s.inner;
                inner.withRuns = false;
                inner.listing.resize(s.listed.size());
                for (std::size_t i = 0; i < s.listed.size(); ++i)
                    inner.listing[i] = s.listed[i].second;
                inner.qx = qx;
                inner.qy = qy;
                group.subset.change(inner);
                sub = group.subset.regularityAfter(inner);
            }
            // A run between the same two shared members over the same edges is as it was.
            s.runs.resize(static_cast<std::size_t>(k));
            for (int r = 0; r < k; ++r) {
                const int start = s.slots[static_cast<std::size_t>(r)];
                const int end = s.slots[static_cast<std::size_t>(nextSlot(r, k))];
                const int oldStart = change.oldSlot(start), oldEnd = change.oldSlot(end);
                // The listing names the shared member the run starts from (-1: the moved one).
                const int i = s.listed[static_cast<std::size_t>(r)].second;
                if (i >= 0 && oldEnd >= 0 && group.slots[static_cast<std::size_t>(nextSlot(i, k))] == oldEnd &&
                    change.keepsEdges(oldStart, oldEnd)) {
                    s.runs[static_cast<std::size_t>(r)] = group.runs[static_cast<std::size_t>(i)];
                    continue;
                }
                double run = 0.0;
                int t = start;
                do {
                    run += loop.edgeAfter(change, t);
                    t = nextSlot(t, c);
                } while (t != end);
                s.runs[static_cast<std::size_t>(r)] = run;
            }
            if (k >= 3)
                s.share.add(sub, group.times);
            s.share.add(conTerm(s.runs, c, group.length), group.times);
        }
        out.to = s.share.value();
    }
    if (settings_->separation)
        movedSizes(p, pe, qx, qy, out.sizes);
    return true;
}

bool SwapPolygons::estimateSubset(const Group& group, int listing, double jx, double jy, Scratch& s, double& sub,
                                  double& bound)
{
    AngularLoop::Sparse& inner = s.subset;
    inner.removedSlot = group.subset.slotOf(listing);
    inner.hasNew = true;
    inner.qx = jx;
    inner.qy = jy;
    if (!group.subset.estimateChange(inner))
        return false;
    group.subset.regularityEstimate(inner, sub, bound);
    return true;
}

bool SwapPolygons::estimateGroup(const Polygon& poly, const Group& group, const AngularLoop::Sparse& change, int leave,
                                 int join, double jx, double jy, Scratch& s, GroupEstimate& out,
                                 const double* known) const
{
    const AngularLoop& loop = poly.loop;
    const std::vector<int>& shared = group.rotatedSlots[change.frame];
    const std::vector<double>& runs = group.rotatedRuns[change.frame];
    const int k = static_cast<int>(shared.size());
    const int c = loop.size();
    out.changed = false;
    out.sub = group.sub;
    out.con = group.con;
    out.subBound = out.conBound = 0.0;

    // The run over old edge e (from old rotated slot e on).
    auto runOver = [&](int e) {
        const int i = static_cast<int>(boundIn<true>(shared.data(), shared.size(), e) - shared.data()) - 1;
        return i < 0 ? k - 1 : i;
    };
    const int leaving = leave >= 0 ? indexIn(shared, leave) : -1;

    // A patch with no member inside lengthens the one run over it; one with members inside (or
    // the member leaving, or the one joining) changes the runs over it as a whole: those make
    // stretches of runs, worked out anew between the members the change leaves in place.
    std::vector<std::pair<int, int>>& simple = s.simple; // run, patch
    std::vector<int>& affected = s.affected;
    simple.clear();
    affected.clear();
    // The patches come in order: the first member past each is searched from the last one's.
    const int* const sharedEnd = shared.data() + shared.size();
    const int* past = shared.data();
    for (std::size_t i = 0; i < change.patches.size(); ++i) {
        const AngularLoop::Sparse::Patch& patch = change.patches[i];
        past = boundIn<true>(past, static_cast<std::size_t>(sharedEnd - past), patch.before);
        // The run over the patch's first edge.
        int r = static_cast<int>(past - shared.data()) - 1;
        if (r < 0)
            r = k - 1;
        const bool joins = join >= 0 && join > patch.newBefore && join < patch.newAfter;
        const bool leaves = leave >= 0 && leave > patch.before && leave < patch.after;
        const bool within = past != sharedEnd && *past < patch.after; // a member inside
        if (!joins && !leaves && !within) {
            simple.emplace_back(r, static_cast<int>(i));
            continue;
        }
        // From that run, run by run while the next member lies inside the patch.
        affected.push_back(r);
        for (int taken = 1; taken < k; ++taken) {
            const int following = nextSlot(r, k);
            const int next = shared[static_cast<std::size_t>(following)];
            if (!(next > patch.before && next < patch.after))
                break;
            r = following;
            affected.push_back(r);
        }
    }
    if (change.patches.empty()) {
        // The points stay: a member leaves (its two runs join) and another joins (its run splits).
        if (leaving >= 0) {
            affected.push_back(wrapSub(leaving, 1, k));
            affected.push_back(leaving);
        }
        if (join >= 0)
            affected.push_back(runOver(join));
    }
    if (simple.empty() && affected.empty())
        return true;
    out.changed = true;
    sortNearlySorted(affected);
    affected.erase(std::unique(affected.begin(), affected.end()), affected.end());

    auto lengthTo = [&](int slot) { return loop.lengthUpTo(change, slot); };
    const double lengthBound = loop.lengthsBound(change);
    auto runLength = [&](int from, int to) {
        return to > from ? lengthTo(to) - lengthTo(from) : lengthTo(c) - lengthTo(from) + lengthTo(to);
    };
    auto newSlot = [&](int old) { return loop.newSlotOf(change, old); };
    const double nb = static_cast<double>(c);
    const double t = nb * group.length / static_cast<double>(k);
    auto term = [&](double run) {
        const double d = run - t;
        return d * d;
    };
    std::vector<std::pair<int, int>>& nodes = s.nodes;
    bool permuted = false;

    if (k == 2 || static_cast<int>(affected.size()) == k) {
        // Every run changes: the shared members anew, in the new order.
        nodes.clear();
        for (int i = 0; i < k; ++i)
            if (i != leaving)
                nodes.emplace_back(newSlot(shared[static_cast<std::size_t>(i)]), i);
        if (join >= 0)
            nodes.emplace_back(join, -1);
        sortNearlySorted(nodes);
        int last = -1;
        for (const auto& node : nodes)
            if (node.second >= 0) {
                permuted = permuted || node.second < last;
                last = node.second;
            }
        s.runs.clear();
        s.runBounds.clear();
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            s.runs.push_back(runLength(nodes[i].first, nodes[(i + 1) % nodes.size()].first));
            s.runBounds.push_back(lengthBound);
        }
        out.con = conEstimate(s.runs, s.runBounds, c, group.length, out.conBound);
    } else {
        double oldTerms = 0.0, newTerms = 0.0, size = std::fabs(group.con);
        // Runs a patch only lengthens, outside the stretches: their old length and the patches'
        // differences (several patches may fall in one run).
        sortNearlySorted(simple);
        for (std::size_t i = 0; i < simple.size();) {
            const int run = simple[i].first;
            double delta = 0.0, deltaSize = 0.0;
            int edges = 0;
            std::size_t j = i;
            for (; j < simple.size() && simple[j].first == run; ++j) {
                const AngularLoop::Sparse::Patch& patch = change.patches[static_cast<std::size_t>(simple[j].second)];
                delta += patch.deltaRaw;
                deltaSize += patch.sizeRaw;
                edges += (patch.after - patch.before) + (patch.newAfter - patch.newBefore);
            }
            i = j;
            if (indexIn(affected, run) >= 0)
                continue;
            const double old = runs[static_cast<std::size_t>(run)];
            const double length = old + delta;
            // The new run adds its edges from 0 in one order, the estimate the old sum and the
            // differences in another.
            const double bound = 8.0 * (edges + c + 4.0) * kUnit * (old + deltaSize) * 2.0;
            oldTerms += term(old);
            newTerms += term(length);
            out.conBound += (2.0 * std::fabs(length - t) + bound) * bound;
            size += term(old) + term(length);
        }
        // Stretches of consecutive reached runs, each between two members the change leaves in
        // place: their old terms out, the terms of the runs between their members now in.
        std::size_t first = 0;
        for (std::size_t i = 0; i < affected.size(); ++i)
            if (affected[i == 0 ? affected.size() - 1 : i - 1] != wrapSub(affected[i], 1, k)) {
                first = i;
                break;
            }
        const std::size_t reached = affected.size();
        auto affectedAt = [&](std::size_t i) { return affected[i >= reached ? i - reached : i]; };
        for (std::size_t done = 0; done < reached;) {
            const int from = affectedAt(first + done);
            int count = 1;
            while (done + static_cast<std::size_t>(count) < reached &&
                   affectedAt(first + done + static_cast<std::size_t>(count)) == wrapAdd(from, count, k))
                ++count;
            done += static_cast<std::size_t>(count);
            const int newStart = newSlot(shared[static_cast<std::size_t>(from)]);
            const int newEnd = newSlot(shared[static_cast<std::size_t>(wrapAdd(from, count, k))]);
            const int span = wrapSub(newEnd, newStart, c);
            nodes.resize(static_cast<std::size_t>(count) + 1);
            std::size_t nodeCount = 0;
            for (int j = 0, run = from; j < count; ++j, run = nextSlot(run, k)) {
                oldTerms += term(runs[static_cast<std::size_t>(run)]);
                size += term(runs[static_cast<std::size_t>(run)]);
                if (j > 0 && run != leaving)
                    nodes[nodeCount++] = {wrapSub(newSlot(shared[static_cast<std::size_t>(run)]), newStart, c), j};
            }
            if (join >= 0) {
                const int offset = wrapSub(join, newStart, c);
                if (offset > 0 && offset < span)
                    nodes[nodeCount++] = {offset, -1};
            }
            nodes.resize(nodeCount);
            sortNearlySorted(nodes);
            int last = 0;
            int previous = newStart;
            double previousLength = lengthTo(previous);
            for (std::size_t j = 0; j <= nodes.size(); ++j) {
                if (j < nodes.size() && nodes[j].second >= 0) {
                    permuted = permuted || nodes[j].second < last;
                    last = nodes[j].second;
                }
                const int slot = j < nodes.size() ? wrapAdd(newStart, nodes[j].first, c) : newEnd;
                // As runLength, each length up to a slot worked out once.
                const double slotLength = lengthTo(slot);
                const double run = slot > previous ? slotLength - previousLength
                                                   : lengthTo(c) - previousLength + slotLength;
                previousLength = slotLength;
                newTerms += term(run);
                out.conBound += (2.0 * std::fabs(run - t) + lengthBound) * lengthBound;
                size += term(run);
                previous = slot;
            }
        }
        out.con = group.con - oldTerms + newTerms;
        out.conBound += 8.0 * (k + 2.0 * (affected.size() + simple.size()) + 4.0) * kUnit * size;
    }

    if (k < 3)
        return true;
    if (leave < 0 && join < 0) {
        // The same members in the same order: the same sub-polygon. Listed in another order
        // they move its centroid by rounding alone: while that keeps their order round it, its
        // regularity differs by rounding alone too.
        if (!permuted)
            return true;
        AngularLoop::Sparse& same = s.subset;
        group.subset.noChange(same);
        same.centreBound = 2.0 * group.subset.sumsBound() / k;
        if (!group.subset.cyclicOrderHolds(same.centreBound))
            return false;
        group.subset.regularityEstimate(same, out.sub, out.subBound);
        return true;
    }
    // One member out, one in: the sub-polygon changes by those two (the order the members are
    // listed in only rounds its sums, and the estimate's bound holds whatever that order).
    if (known) {
        out.sub = known[0];
        out.subBound = known[1];
        return true;
    }
    AngularLoop::Sparse& inner = s.subset;
    inner.removedSlot = -1;
    if (leaving >= 0) {
        const int listing = indexIn(group.slots, loop.unrotated(change.frame, leave));
        inner.removedSlot = group.subset.slotOf(listing);
    }
    inner.hasNew = join >= 0;
    inner.qx = jx;
    inner.qy = jy;
    if (group.subset.estimateChange(inner)) {
        group.subset.regularityEstimate(inner, out.sub, out.subBound);
        return true;
    }
    // A small sub-polygon is made anew from its members' points: its regularity is then that
    // of its points in any listing, within rounding, while its order round its centroid holds.
    if (k > kSmallSubset)
        return false;
    s.xs.clear();
    s.ys.clear();
    for (int i = 0; i < k; ++i)
        if (i != leaving) {
            const int listing = loop.at(loop.unrotated(change.frame, shared[static_cast<std::size_t>(i)]));
            s.xs.push_back(loop.x(listing));
            s.ys.push_back(loop.y(listing));
        }
    if (join >= 0) {
        s.xs.push_back(jx);
        s.ys.push_back(jy);
    }
    if (!s.small.build(s.xs.data(), s.ys.data(), static_cast<int>(s.xs.size()), settings_->threshold,
                       std::numeric_limits<double>::quiet_NaN(), false))
        return false;
    const double shift = 2.0 * s.small.sumsBound() / static_cast<double>(s.xs.size());
    if (!s.small.cyclicOrderHolds(shift))
        return false;
    s.small.noChange(inner);
    inner.centreBound = shift;
    s.small.regularityEstimate(inner, out.sub, out.subBound);
    return true;
}

bool SwapPolygons::estimate(int p, int a, int b, int holds, double ax, double ay, double bx, double by, Scratch& s,
                            Estimate& out) const
{
    Site at;
    if (!siteOf(p, a, b, holds, ax, ay, bx, by, at))
        return false;
    const Polygon& poly = *at.poly;
    const std::size_t slot = at.slot;
    const AngularLoop& loop = poly.loop;
    const double n = static_cast<double>(loop.size());
    // The order term's share: the kept one with each changed group's terms exchanged.
    double to = energy_->shareTO[slot];
    double toBound = 0.0, toSize = std::fabs(to);
    GroupEstimate estimate;
    auto takeGroup = [&](const Group& group) {
        if (!estimate.changed)
            return;
        const double times = static_cast<double>(group.times);
        if (group.slots.size() >= 3) {
            to += times * (estimate.sub - group.sub);
            toBound += times * estimate.subBound;
            toSize += times * (std::fabs(estimate.sub) + std::fabs(group.sub));
        }
        to += times * (estimate.con - group.con);
        toBound += times * estimate.conBound;
        toSize += times * (std::fabs(estimate.con) + std::fabs(group.con));
    };
    AngularLoop::Sparse& change = s.sparse;
    // A large sub-polygon whose change cannot be estimated leaves the whole polygon to the exact
    // judgement, whatever the rest gives: those are estimated first (each depends only on the
    // member leaving it and the point joining it), and a polygon that fails costs no more.
    auto estimateLargeSubsets = [&](const Polygon& with, auto reached) {
        s.known.assign(2 * with.groups.size(), -1.0);
        for (std::size_t g = 0; g < with.groups.size(); ++g) {
            const Group& group = with.groups[g];
            int listing = -1;
            double jx = 0.0, jy = 0.0;
            if (static_cast<int>(group.slots.size()) <= kSmallSubset || !reached(g, listing, jx, jy))
                continue;
            if (!estimateSubset(group, listing, jx, jy, s, s.known[2 * g], s.known[2 * g + 1]))
                return false;
        }
        return true;
    };
    auto knownOf = [&](std::size_t g) { return s.known[2 * g + 1] < 0.0 ? nullptr : &s.known[2 * g]; };

    if (holds == 3) {
        const int pa = at.pa, pb = at.pb, ta = at.ta, tb = at.tb;
        // The sums keep their exact value; added in another order they move by rounding alone.
        out.sumX = loop.sumX(loop.size());
        out.sumY = loop.sumY(loop.size());
        out.sumsBound = loop.sumsBound();
        if (!loop.orderHoldsNear(loop.centreX(), loop.centreY(), 2.0 * out.sumsBound / n))
            return false;
        out.ar = energy_->shareAR[slot];
        out.ld = energy_->shareLD[slot];
        out.arBound = out.ldBound = 0.0;
        if (!estimateLargeSubsets(poly, [&](std::size_t g, int& listing, double& jx, double& jy) {
                const bool inA = holdsPlace(p, g, pa), inB = holdsPlace(p, g, pb);
                if (inA == inB)
                    return false;
                const int leave = inA ? ta : tb, join = inA ? tb : ta;
                listing = indexIn(poly.groups[g].slots, leave);
                jx = loop.x(loop.at(join));
                jy = loop.y(loop.at(join));
                return true;
            }))
            return false;
        loop.noChange(change);
        for (std::size_t g = 0; g < poly.groups.size(); ++g) {
            const Group& group = poly.groups[g];
            const bool inA = holdsPlace(p, g, pa), inB = holdsPlace(p, g, pb);
            if (inA == inB)
                continue;
            // The one of them in the set leaves its slot; the other's slot joins the set.
            const int leave = inA ? ta : tb, join = inA ? tb : ta;
            if (!estimateGroup(poly, group, change, loop.rotated(0, leave), loop.rotated(0, join), loop.x(loop.at(join)),
                               loop.y(loop.at(join)), s, estimate, knownOf(g)))
                return false;
            takeGroup(group);
        }
        out.to = to;
        out.toBound = toBound > 0.0 ? toBound + 8.0 * (poly.groups.size() + 4.0) * kUnit * toSize : 0.0;
        return true;
    }

    // One of the two: it moves to where the other was.
    const int pe = at.pe;
    const double qx = at.qx, qy = at.qy;
    if (!estimateLargeSubsets(poly, [&](std::size_t g, int& listing, double& jx, double& jy) {
            if (!holdsPlace(p, g, pe))
                return false;
            listing = indexIn(poly.groups[g].slots, loop.slotOf(pe));
            jx = qx;
            jy = qy;
            return true;
        }))
        return false;
    change.removedSlot = loop.slotOf(pe);
    change.hasNew = true;
    change.qx = qx;
    change.qy = qy;
    if (!loop.estimateChange(change))
        return false;
    out.sumX = change.sumX;
    out.sumY = change.sumY;
    out.sumsBound = change.centreBound * n;
    out.ar = out.ld = out.arBound = out.ldBound = 0.0;
    if (at.wantAR)
        loop.regularityEstimate(change, out.ar, out.arBound);
    if (at.wantLD)
        loop.lengthShareEstimate(change, out.ld, out.ldBound);
    for (std::size_t g = 0; g < poly.groups.size(); ++g) {
        const Group& group = poly.groups[g];
        const bool inE = holdsPlace(p, g, pe);
        if (!estimateGroup(poly, group, change, inE ? change.removed : -1, inE ? change.slot : -1, qx, qy, s,
                           estimate, knownOf(g)))
            return false;
        takeGroup(group);
    }
    out.to = poly.groups.empty() ? 0.0 : to;
    out.toBound = toBound + 8.0 * (poly.groups.size() + 4.0) * kUnit * toSize;
    if (settings_->separation)
        movedSizes(p, pe, qx, qy, out.sizes);
    return true;
}
