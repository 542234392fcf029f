#include "optimization/AngularLoop.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

// Far above what rounding moves an angle (a few units in the last place of pi), far below any
// angle between two points that is not a tie.
constexpr double kAngleSlack = 1e-12;

// The unit roundoff of a double.
constexpr double kUnit = std::numeric_limits<double>::epsilon() / 2;

// A generous bound on how far a sum of n terms of total size `size`, added in any order, is from
// the exact sum: n units of roundoff each way, and room to spare.
double sumBound(int n, double size)
{
    return 8.0 * (n + 4) * kUnit * size;
}

} // namespace

bool AngularLoop::build(const double* xs, const double* ys, int count, double threshold, double expectedLength)
{
    size_ = count;
    threshold_ = threshold;
    length_ = std::isnan(expectedLength) ? 0.0 : expectedLength;
    const std::size_t k = static_cast<std::size_t>(count);
    x_.assign(xs, xs + count);
    y_.assign(ys, ys + count);
    absX_ = absY_ = largest_ = 0.0;
    for (std::size_t i = 0; i < k; ++i) {
        if (!std::isfinite(x_[i]) || !std::isfinite(y_[i]))
            return false;
        absX_ += std::fabs(x_[i]);
        absY_ += std::fabs(y_[i]);
        largest_ = std::max({largest_, std::fabs(x_[i]), std::fabs(y_[i])});
    }
    // The centroid as orderAroundCentroid takes it: the sums from 0 in listing order, divided.
    runX_.resize(k + 1);
    runY_.resize(k + 1);
    runX_[0] = 0.0;
    runY_[0] = 0.0;
    for (std::size_t i = 0; i < k; ++i) {
        runX_[i + 1] = runX_[i] + x_[i];
        runY_[i + 1] = runY_[i] + y_[i];
    }
    const double n = static_cast<double>(count);
    cx_ = runX_[k] / n;
    cy_ = runY_[k] / n;
    if (!std::isfinite(cx_) || !std::isfinite(cy_))
        return false;
    angle_.resize(k);
    for (std::size_t i = 0; i < k; ++i)
        angle_[i] = std::atan2(y_[i] - cy_, x_[i] - cx_);
    order_.resize(k);
    std::iota(order_.begin(), order_.end(), 0);
    std::stable_sort(order_.begin(), order_.end(), [this](int a, int b) {
        return angle_[static_cast<std::size_t>(a)] < angle_[static_cast<std::size_t>(b)];
    });
    rank_.resize(k);
    xo_.resize(k);
    yo_.resize(k);
    for (std::size_t t = 0; t < k; ++t) {
        const std::size_t l = static_cast<std::size_t>(order_[t]);
        rank_[l] = static_cast<int>(t);
        xo_[t] = x_[l];
        yo_[t] = y_[l];
    }

    // How far the centroid may move before two points change places: a point at distance r turns
    // by at most asin(d / r) <= (pi / 2)(d / r) when the centroid moves by d < r; neighbours in the
    // order must not meet, nor the first and last points pass the cut at -pi. Points in one place
    // keep one angle wherever the centroid goes; other ties give no room at all.
    tied_.assign(k, 0);
    std::vector<double>& radius = edge_; // scratch until the edges are made
    radius.resize(k);
    double nearest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < k; ++i) {
        const double dx = x_[i] - cx_, dy = y_[i] - cy_;
        radius[i] = std::sqrt(dx * dx + dy * dy);
        nearest = std::min(nearest, radius[i]);
    }
    double reach = 0.5 * nearest;
    const double halfPi = 0.5 * M_PI;
    for (std::size_t t = 0; t + 1 < k && reach > 0.0; ++t) {
        const std::size_t i = static_cast<std::size_t>(order_[t]), j = static_cast<std::size_t>(order_[t + 1]);
        if (angle_[i] == angle_[j]) {
            tied_[t] = 1;
            if (x_[i] == x_[j] && y_[i] == y_[j])
                continue;
            reach = 0.0;
            break;
        }
        const double gap = angle_[j] - angle_[i] - kAngleSlack;
        reach = gap > 0.0 ? std::min(reach, gap / (halfPi * (1.0 / radius[i] + 1.0 / radius[j]))) : 0.0;
    }
    if (k > 0 && reach > 0.0) {
        const std::size_t first = static_cast<std::size_t>(order_[0]), last = static_cast<std::size_t>(order_[k - 1]);
        const double low = angle_[first] + M_PI - kAngleSlack, high = M_PI - angle_[last] - kAngleSlack;
        reach = low > 0.0 && high > 0.0
                    ? std::min({reach, low * radius[first] / halfPi, high * radius[last] / halfPi})
                    : 0.0;
    }
    // The measures themselves are rounded.
    reach_ = std::isfinite(reach) ? reach * (1.0 - 1e-9) : 0.0;

    edge_.resize(k);
    floored_.resize(k);
    cross_.resize(k);
    lengthTerm_.resize(k);
    runP_.resize(k + 1);
    runA_.resize(k + 1);
    runLD_.resize(k + 1);
    runRaw_.resize(k + 1);
    runP_[0] = runA_[0] = runLD_[0] = runRaw_[0] = 0.0;
    absCross_ = 0.0;
    for (std::size_t t = 0; t < k; ++t) {
        const std::size_t a = static_cast<std::size_t>(order_[t]), b = static_cast<std::size_t>(order_[(t + 1) % k]);
        const Edge e = edgeBetween(x_[a], y_[a], x_[b], y_[b]);
        edge_[t] = e.raw;
        floored_[t] = e.floored;
        cross_[t] = e.cross;
        lengthTerm_[t] = e.lengthTerm;
        runP_[t + 1] = runP_[t] + e.floored;
        runA_[t + 1] = runA_[t] + e.cross;
        runLD_[t + 1] = runLD_[t] + e.lengthTerm;
        runRaw_[t + 1] = runRaw_[t] + e.raw;
        absCross_ += std::fabs(e.cross);
    }
    C_ = count > 0 ? 4.0 * count * std::tan(M_PI / count) : 0.0;
    return true;
}

bool AngularLoop::tied(int slot) const
{
    const std::size_t t = static_cast<std::size_t>(slot);
    return (slot + 1 < size_ && tied_[t]) || (slot > 0 && tied_[t - 1]);
}

AngularLoop::Edge AngularLoop::edgeBetween(double ax, double ay, double bx, double by) const
{
    // As the regularity, the edge-length share and the order terms each work an edge out.
    Edge e;
    const double dx = bx - ax;
    const double dy = by - ay;
    const double d2 = dx * dx + dy * dy;
    e.raw = std::sqrt(d2);
    e.floored = threshold_ > d2 ? std::sqrt(threshold_) : e.raw;
    e.cross = ax * by - bx * ay;
    const double d = e.raw - length_;
    e.lengthTerm = d * d;
    return e;
}

double AngularLoop::finishRegularity(double perimeter, double area) const
{
    area *= 0.5;
    return perimeter * perimeter - C_ * std::fabs(area);
}

double AngularLoop::regularity() const
{
    return finishRegularity(runP_[static_cast<std::size_t>(size_)], runA_[static_cast<std::size_t>(size_)]);
}

void AngularLoop::exchangedSums(int i, int j, double& sx, double& sy) const
{
    const int first = std::min(i, j);
    sx = runX_[static_cast<std::size_t>(first)];
    sy = runY_[static_cast<std::size_t>(first)];
    for (int l = first; l < size_; ++l) {
        const std::size_t from = static_cast<std::size_t>(l == i ? j : l == j ? i : l);
        sx += x_[from];
        sy += y_[from];
    }
}

bool AngularLoop::orderHoldsFor(double cx, double cy) const
{
    if (cx == cx_ && cy == cy_)
        return true;
    const double dx = cx - cx_, dy = cy - cy_;
    return std::sqrt(dx * dx + dy * dy) < reach_;
}

void AngularLoop::Change::movePoint(int count, int removed, int inserted, double x, double y)
{
    listing.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        if (i == inserted) {
            listing[static_cast<std::size_t>(i)] = -1;
            continue;
        }
        const int rest = i - (i > inserted ? 1 : 0);
        listing[static_cast<std::size_t>(i)] = rest + (rest >= removed ? 1 : 0);
    }
    qx = x;
    qy = y;
}

bool AngularLoop::before(int s, int t, double cx, double cy, const Change& c) const
{
    const std::size_t i = static_cast<std::size_t>(s), j = static_cast<std::size_t>(t);
    const double uxs = xo_[i] - cx, uys = yo_[i] - cy, uxt = xo_[j] - cx, uyt = yo_[j] - cy;
    if (uxs != 0.0 && uys != 0.0 && uxt != 0.0 && uyt != 0.0) {
        // Below the centre comes first; within a half the cross product tells, unless the two
        // are so nearly in line that only their angles can.
        const bool upperS = uys > 0.0, upperT = uyt > 0.0;
        if (upperS != upperT)
            return !upperS;
        const double cross = uxs * uyt - uys * uxt;
        const double margin = 1e-9 * (std::fabs(uxs) + std::fabs(uys)) * (std::fabs(uxt) + std::fabs(uyt));
        if (cross > margin)
            return true;
        if (cross < -margin)
            return false;
    }
    const double as = std::atan2(uys, uxs), at = std::atan2(uyt, uxt);
    if (as != at)
        return as < at;
    return c.newListingOf[static_cast<std::size_t>(order_[i])] < c.newListingOf[static_cast<std::size_t>(order_[j])];
}

bool AngularLoop::newBefore(int t, double angle, const Change& c) const
{
    const std::size_t j = static_cast<std::size_t>(t);
    const std::size_t listing = static_cast<std::size_t>(order_[j]);
    const double other =
        c.cx == cx_ && c.cy == cy_ ? angle_[listing] : std::atan2(yo_[j] - c.cy, xo_[j] - c.cx);
    return angle < other || (angle == other && c.newIndex < c.newListingOf[listing]);
}

int AngularLoop::readListing(Change& c) const
{
    const int k = size_;
    c.newListingOf.assign(static_cast<std::size_t>(k), -1);
    c.newIndex = -1;
    int first = k;
    for (int i = 0; i < k; ++i) {
        const int old = c.listing[static_cast<std::size_t>(i)];
        if (old < 0)
            c.newIndex = i;
        else
            c.newListingOf[static_cast<std::size_t>(old)] = i;
        if (old != i && first == k)
            first = i;
    }
    c.removedSlot = -1;
    for (int l = 0; l < k; ++l)
        if (c.newListingOf[static_cast<std::size_t>(l)] < 0)
            c.removedSlot = rank_[static_cast<std::size_t>(l)];
    std::vector<int>& seq = c.sequence;
    seq.clear();
    for (int t = 0; t < k; ++t)
        if (t != c.removedSlot)
            seq.push_back(t);
    return first;
}

void AngularLoop::mapSlots(Change& c) const
{
    const int k = size_;
    const std::size_t count = static_cast<std::size_t>(k);
    const std::vector<int>& seq = c.sequence;
    c.oldOf.resize(count);
    c.newOf.assign(count, -1);
    for (int t = 0; t < k; ++t) {
        const int old = t == c.slot ? -1 : seq[static_cast<std::size_t>(c.slot >= 0 && t > c.slot ? t - 1 : t)];
        c.oldOf[static_cast<std::size_t>(t)] = old;
        if (old >= 0)
            c.newOf[static_cast<std::size_t>(old)] = t;
    }
    int same = 0;
    while (same < k && c.oldOf[static_cast<std::size_t>(same)] == same)
        ++same;
    c.firstEdge = std::max(same - 1, 0);
    c.brokenBefore.resize(count + 1);
    c.brokenBefore[0] = 0;
    for (int t = 0; t < k; ++t) {
        const int from = c.newOf[static_cast<std::size_t>(t)];
        const int to = c.newOf[static_cast<std::size_t>(t + 1 == k ? 0 : t + 1)];
        const bool kept = from >= 0 && to >= 0 && to == (from + 1 == k ? 0 : from + 1);
        c.brokenBefore[static_cast<std::size_t>(t) + 1] = c.brokenBefore[static_cast<std::size_t>(t)] + (kept ? 0 : 1);
    }
}

void AngularLoop::change(Change& c) const
{
    const int k = size_;
    const int first = readListing(c);
    double sx = runX_[static_cast<std::size_t>(first)];
    double sy = runY_[static_cast<std::size_t>(first)];
    for (int i = first; i < k; ++i) {
        const int old = c.listing[static_cast<std::size_t>(i)];
        sx += old < 0 ? c.qx : x_[static_cast<std::size_t>(old)];
        sy += old < 0 ? c.qy : y_[static_cast<std::size_t>(old)];
    }
    c.sumX = sx;
    c.sumY = sy;
    const double n = static_cast<double>(k);
    c.cx = sx / n;
    c.cy = sy / n;

    // The others in their old order, then sorted where the new centroid turns some past others.
    std::vector<int>& seq = c.sequence;
    if (!orderHoldsFor(c.cx, c.cy)) {
        for (std::size_t i = 1; i < seq.size(); ++i) {
            const int t = seq[i];
            if (!before(t, seq[i - 1], c.cx, c.cy, c))
                continue;
            std::size_t j = i;
            while (j > 0 && before(t, seq[j - 1], c.cx, c.cy, c)) {
                seq[j] = seq[j - 1];
                --j;
            }
            seq[j] = t;
        }
    }
    // The new point after those it does not come before.
    c.slot = -1;
    if (c.newIndex >= 0) {
        const double angle = std::atan2(c.qy - c.cy, c.qx - c.cx);
        int low = 0, high = static_cast<int>(seq.size());
        while (low < high) {
            const int mid = (low + high) / 2;
            if (newBefore(seq[static_cast<std::size_t>(mid)], angle, c))
                high = mid;
            else
                low = mid + 1;
        }
        c.slot = low;
    }
    mapSlots(c);
}

int AngularLoop::beforeEstimated(int s, int t, const Change& c) const
{
    const double px = s < 0 ? c.qx : xo_[static_cast<std::size_t>(s)];
    const double py = s < 0 ? c.qy : yo_[static_cast<std::size_t>(s)];
    const double tx = xo_[static_cast<std::size_t>(t)], ty = yo_[static_cast<std::size_t>(t)];
    if (px == tx && py == ty) {
        // One place, one angle: their listing tells.
        const int ls = s < 0 ? c.newIndex : c.newListingOf[static_cast<std::size_t>(order_[static_cast<std::size_t>(s)])];
        const int lt = c.newListingOf[static_cast<std::size_t>(order_[static_cast<std::size_t>(t)])];
        return ls < lt ? 1 : -1;
    }
    // How far each estimated offset from the centroid may be from the exact one.
    const double e = c.centreBound + 4.0 * kUnit * (largest_ + std::fabs(c.qx) + std::fabs(c.qy) + std::fabs(c.cx) +
                                                     std::fabs(c.cy));
    const double uxs = px - c.cx, uys = py - c.cy, uxt = tx - c.cx, uyt = ty - c.cy;
    if (!(std::fabs(uys) > e) || !(std::fabs(uyt) > e))
        return 0;
    const bool upperS = uys > 0.0, upperT = uyt > 0.0;
    if (upperS != upperT)
        return upperS ? -1 : 1;
    const double ss = std::fabs(uxs) + std::fabs(uys), st = std::fabs(uxt) + std::fabs(uyt);
    const double size = (ss + 2.0 * e) * (st + 2.0 * e);
    const double margin = 1e-9 * size + 2.0 * e * (ss + st) + 4.0 * e * e + 8.0 * kUnit * size;
    const double cross = uxs * uyt - uys * uxt;
    if (cross > margin)
        return 1;
    if (cross < -margin)
        return -1;
    return 0;
}

bool AngularLoop::orderHoldsNear(double cx, double cy, double bound) const
{
    const double dx = cx - cx_, dy = cy - cy_;
    return std::sqrt(dx * dx + dy * dy) + bound < reach_;
}

double AngularLoop::sumsBound() const
{
    return sumBound(size_, absX_ + absY_);
}

bool AngularLoop::estimate(Change& c) const
{
    const int k = size_;
    readListing(c);
    // The exact sums take the same points, added in another order: the estimate takes the old
    // sums with the left-out point taken off and the new one put on.
    double sx = runX_[static_cast<std::size_t>(k)], sy = runY_[static_cast<std::size_t>(k)];
    double size = absX_ + absY_;
    if (c.removedSlot >= 0) {
        const std::size_t l = static_cast<std::size_t>(order_[static_cast<std::size_t>(c.removedSlot)]);
        sx -= x_[l];
        sy -= y_[l];
    }
    if (c.newIndex >= 0) {
        sx += c.qx;
        sy += c.qy;
        size += std::fabs(c.qx) + std::fabs(c.qy);
    }
    const double n = static_cast<double>(k);
    c.sumX = sx;
    c.sumY = sy;
    c.cx = sx / n;
    c.cy = sy / n;
    c.centreBound = 2.0 * sumBound(k + 2, size) / n + 4.0 * kUnit * (std::fabs(c.cx) + std::fabs(c.cy));

    std::vector<int>& seq = c.sequence;
    if (!orderHoldsNear(c.cx, c.cy, c.centreBound)) {
        for (std::size_t i = 1; i < seq.size(); ++i) {
            const int t = seq[i];
            int told = beforeEstimated(t, seq[i - 1], c);
            if (told == 0)
                return false;
            if (told < 0)
                continue;
            std::size_t j = i;
            while (j > 0) {
                told = beforeEstimated(t, seq[j - 1], c);
                if (told == 0)
                    return false;
                if (told < 0)
                    break;
                seq[j] = seq[j - 1];
                --j;
            }
            seq[j] = t;
        }
    }
    c.slot = -1;
    if (c.newIndex >= 0) {
        int low = 0, high = static_cast<int>(seq.size());
        while (low < high) {
            const int mid = (low + high) / 2;
            const int told = beforeEstimated(-1, seq[static_cast<std::size_t>(mid)], c);
            if (told == 0)
                return false;
            if (told > 0)
                high = mid;
            else
                low = mid + 1;
        }
        c.slot = low;
    }
    mapSlots(c);

    // The edges that changed: new ones in, old ones out.
    c.changedEdges = 0;
    c.deltaP = c.deltaA = c.deltaLD = c.deltaRaw = 0.0;
    c.sizeP = c.sizeA = c.sizeLD = c.sizeRaw = 0.0;
    for (int t = 0; t < k; ++t) {
        const int next = t + 1 == k ? 0 : t + 1;
        const int from = c.oldOf[static_cast<std::size_t>(t)], to = c.oldOf[static_cast<std::size_t>(next)];
        if (!(from >= 0 && to >= 0 && to == (from + 1 == k ? 0 : from + 1))) {
            const Edge e = changedEdge(c, t);
            ++c.changedEdges;
            c.deltaP += e.floored;
            c.deltaA += e.cross;
            c.deltaLD += e.lengthTerm;
            c.deltaRaw += e.raw;
            c.sizeP += e.floored;
            c.sizeA += std::fabs(e.cross);
            c.sizeLD += e.lengthTerm;
            c.sizeRaw += e.raw;
        }
        if (c.brokenBefore[static_cast<std::size_t>(t) + 1] != c.brokenBefore[static_cast<std::size_t>(t)]) {
            const std::size_t o = static_cast<std::size_t>(t);
            ++c.changedEdges;
            c.deltaP -= floored_[o];
            c.deltaA -= cross_[o];
            c.deltaLD -= lengthTerm_[o];
            c.deltaRaw -= edge_[o];
            c.sizeP += floored_[o];
            c.sizeA += std::fabs(cross_[o]);
            c.sizeLD += lengthTerm_[o];
            c.sizeRaw += edge_[o];
        }
    }
    return true;
}

void AngularLoop::regularityEstimate(const Change& c, double& value, double& bound) const
{
    const std::size_t k = static_cast<std::size_t>(size_);
    const double perimeter = runP_[k] + c.deltaP;
    const double area = runA_[k] + c.deltaA;
    const double dP = sumBound(size_ + c.changedEdges, runP_[k] + c.sizeP);
    const double dA = sumBound(size_ + c.changedEdges, absCross_ + c.sizeA);
    value = finishRegularity(perimeter, area);
    bound = (2.0 * std::fabs(perimeter) + dP) * dP + C_ * dA +
            16.0 * kUnit * (perimeter * perimeter + C_ * (std::fabs(area) + dA));
}

void AngularLoop::lengthShareEstimate(const Change& c, double& value, double& bound) const
{
    const std::size_t k = static_cast<std::size_t>(size_);
    value = runLD_[k] + c.deltaLD;
    bound = sumBound(size_ + c.changedEdges, runLD_[k] + c.sizeLD);
}

void AngularLoop::newLengths(Change& c) const
{
    const int k = size_;
    c.rawPrefix.resize(static_cast<std::size_t>(k) + 1);
    c.rawPrefix[0] = 0.0;
    for (int t = 0; t < k; ++t)
        c.rawPrefix[static_cast<std::size_t>(t) + 1] = c.rawPrefix[static_cast<std::size_t>(t)] + changedEdge(c, t).raw;
}

double AngularLoop::lengthsBound(const Change& c) const
{
    return 2.0 * sumBound(size_ + c.changedEdges, runRaw_[static_cast<std::size_t>(size_)] + c.sizeRaw);
}

double AngularLoop::ownLengthsBound() const
{
    return 2.0 * sumBound(size_, runRaw_[static_cast<std::size_t>(size_)]);
}

bool AngularLoop::Change::keepsEdges(int from, int to) const
{
    const int k = static_cast<int>(newOf.size());
    const auto at = [this](int t) { return brokenBefore[static_cast<std::size_t>(t)]; };
    const int broken = from <= to ? at(to) - at(from) : at(k) - at(from) + at(to);
    return broken == 0;
}

void AngularLoop::pointOf(const Change& c, int newSlot, double& px, double& py) const
{
    const int old = c.oldSlot(newSlot);
    if (old < 0) {
        px = c.qx;
        py = c.qy;
        return;
    }
    px = xo_[static_cast<std::size_t>(old)];
    py = yo_[static_cast<std::size_t>(old)];
}

AngularLoop::Edge AngularLoop::changedEdge(const Change& c, int t) const
{
    const int next = t + 1 == size_ ? 0 : t + 1;
    const int from = c.oldSlot(t), to = c.oldSlot(next);
    if (from >= 0 && to >= 0 && to == (from + 1 == size_ ? 0 : from + 1)) {
        const std::size_t e = static_cast<std::size_t>(from);
        return Edge{edge_[e], floored_[e], cross_[e], lengthTerm_[e]};
    }
    double ax = 0.0, ay = 0.0, bx = 0.0, by = 0.0;
    pointOf(c, t, ax, ay);
    pointOf(c, next, bx, by);
    return edgeBetween(ax, ay, bx, by);
}

double AngularLoop::regularityAfter(const Change& c) const
{
    const int first = c.firstEdge;
    double perimeter = runP_[static_cast<std::size_t>(first)];
    double area = runA_[static_cast<std::size_t>(first)];
    for (int t = first; t < size_; ++t) {
        const Edge e = changedEdge(c, t);
        perimeter += e.floored;
        area += e.cross;
    }
    return finishRegularity(perimeter, area);
}

double AngularLoop::lengthShareAfter(const Change& c) const
{
    const int first = c.firstEdge;
    double sum = runLD_[static_cast<std::size_t>(first)];
    for (int t = first; t < size_; ++t)
        sum += changedEdge(c, t).lengthTerm;
    return sum;
}

double AngularLoop::edgeAfter(const Change& c, int t) const
{
    return changedEdge(c, t).raw;
}
