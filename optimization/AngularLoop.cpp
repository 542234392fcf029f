#include "optimization/AngularLoop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

bool AngularLoop::builtFrom(const double* xs, const double* ys, int count, double threshold,
                            double expectedLength) const
{
    const auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    if (!builtForChanges_ || count != size_ || !same(threshold, threshold_) ||
        !same(std::isnan(expectedLength) ? 0.0 : expectedLength, length_))
        return false;
    const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(double);
    return std::memcmp(xs, x_.data(), bytes) == 0 && std::memcmp(ys, y_.data(), bytes) == 0;
}

bool AngularLoop::build(const double* xs, const double* ys, int count, double threshold, double expectedLength,
                        bool forChanges)
{
    if (!beginBuild(xs, ys, count, threshold, expectedLength, forChanges))
        return false;
    buildFrame(0);
    if (forChanges)
        buildFrame(1);
    endBuild();
    return true;
}

bool AngularLoop::beginBuild(const double* xs, const double* ys, int count, double threshold, double expectedLength,
                             bool forChanges)
{
    builtForChanges_ = false;
    forChanges_ = forChanges;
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
    // A loop judged as it stands has no room (nothing reads it).
    tied_.assign(k, 0);
    anyTie_ = false;
    std::vector<double>& radius = edge_; // scratch until the edges are made
    radius.resize(forChanges ? k : 0);
    double nearest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < k && forChanges; ++i) {
        const double dx = x_[i] - cx_, dy = y_[i] - cy_;
        radius[i] = std::sqrt(dx * dx + dy * dy);
        nearest = std::min(nearest, radius[i]);
    }
    double reach = forChanges ? 0.5 * nearest : 0.0;
    const double halfPi = 0.5 * M_PI;
    // Every tie is marked: a swap into any of them changes how it breaks.
    for (std::size_t t = 0; t + 1 < k; ++t) {
        const std::size_t i = static_cast<std::size_t>(order_[t]), j = static_cast<std::size_t>(order_[t + 1]);
        if (angle_[i] == angle_[j]) {
            tied_[t] = 1;
            anyTie_ = true;
            if (!(x_[i] == x_[j] && y_[i] == y_[j]))
                reach = 0.0;
            continue;
        }
        if (reach > 0.0) {
            const double gap = angle_[j] - angle_[i] - kAngleSlack;
            reach = gap > 0.0 ? std::min(reach, gap / (halfPi * (1.0 / radius[i] + 1.0 / radius[j]))) : 0.0;
        }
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

    // The estimates' frames: from the widest gap, and from the widest gap in the half of the
    // order across from it.
    auto gapAfter = [&](std::size_t t) {
        const std::size_t next = t + 1 == k ? 0 : t + 1;
        return angle_[static_cast<std::size_t>(order_[next])] - angle_[static_cast<std::size_t>(order_[t])] +
               (t + 1 == k ? 2.0 * M_PI : 0.0);
    };
    auto widestIn = [&](std::size_t from, std::size_t count, double& widest) {
        std::size_t best = from % k;
        widest = -1.0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t t = (from + i) % k;
            const double gap = gapAfter(t);
            if (gap > widest) {
                widest = gap;
                best = t;
            }
        }
        return best;
    };
    double widest = 0.0;
    const std::size_t first = widestIn(0, k, widest);
    frames_[0].start = static_cast<int>((first + 1) % k);
    cut_[0] = angle_[static_cast<std::size_t>(order_[first])] + 0.5 * widest;
    if (forChanges) {
        const std::size_t second = widestIn(first + k / 4, std::max<std::size_t>(k / 2, 1), widest);
        frames_[1].start = static_cast<int>((second + 1) % k);
        cut_[1] = angle_[static_cast<std::size_t>(order_[second])] + 0.5 * widest;
    }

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

void AngularLoop::endBuild()
{
    builtForChanges_ = forChanges_;
}

void AngularLoop::buildFrame(int frame)
{
    Frame& f = frames_[frame];
    const bool forChanges = forChanges_;
    const std::size_t k = static_cast<std::size_t>(size_);
    const int start = f.start;
    const double cut = cut_[frame];
    f.cutX = std::cos(cut);
    f.cutY = std::sin(cut);
    if (forChanges) {
        f.raw.resize(k + 1);
        f.raw[0] = 0.0;
        for (std::size_t r = 0; r < k; ++r)
            f.raw[r + 1] = f.raw[r] + edge_[(r + static_cast<std::size_t>(start)) % k];
    }
    f.xr.resize(k);
    f.yr.resize(k);
    for (std::size_t r = 0; r < k; ++r) {
        const std::size_t l = static_cast<std::size_t>(order_[(r + static_cast<std::size_t>(start)) % k]);
        f.xr[r] = x_[l];
        f.yr[r] = y_[l];
    }
    // A point turns by at most (pi / 2)(d / r) while the centroid moves by d < r: it reaches the
    // cut only when the centroid moves by its turn from the cut's nearer side times r / (pi / 2)
    // (or by half its distance, past which no bound holds).
    const double halfPi = 0.5 * M_PI;
    f.nearCut.clear();
    for (std::size_t r = 0; r < k && forChanges; ++r) {
        const double ux = f.xr[r] - cx_, uy = f.yr[r] - cy_;
        double turn = std::atan2(f.cutX * uy - f.cutY * ux, f.cutX * ux + f.cutY * uy);
        if (turn < 0.0)
            turn += 2.0 * M_PI;
        const double radius = std::sqrt(ux * ux + uy * uy);
        const double room = std::min(turn, 2.0 * M_PI - turn) - kAngleSlack;
        f.nearCut.emplace_back(std::min(room * radius / halfPi, 0.5 * radius) * (1.0 - 1e-9), static_cast<int>(r));
    }
    std::sort(f.nearCut.begin(), f.nearCut.end());
    // Two neighbours change places only when the centroid crosses the line through them. The
    // margin keeps what is not listed far from doubt.
    auto lineReach = [&](std::size_t a, std::size_t b) {
        const double ax = f.xr[a] - cx_, ay = f.yr[a] - cy_, bx = f.xr[b] - cx_, by = f.yr[b] - cy_;
        const double dx = bx - ax, dy = by - ay;
        const double ra = std::sqrt(ax * ax + ay * ay), rb = std::sqrt(bx * bx + by * by);
        return std::fabs(ax * by - ay * bx) / std::sqrt(dx * dx + dy * dy) - 1e-9 * (ra + rb);
    };
    // A loop judged as it stands needs only the nearest.
    f.nearLines.clear();
    f.nearestLine = std::numeric_limits<double>::infinity();
    for (std::size_t r = 0; r + 1 < k; ++r)
        if (!(f.xr[r] == f.xr[r + 1] && f.yr[r] == f.yr[r + 1])) {
            const double reach = lineReach(r, r + 1);
            f.nearestLine = std::min(f.nearestLine, reach);
            if (forChanges)
                f.nearLines.emplace_back(reach, static_cast<int>(r));
        }
    std::sort(f.nearLines.begin(), f.nearLines.end());
    f.wrapLine = std::numeric_limits<double>::infinity();
    if (k > 1 && !(f.xr[k - 1] == f.xr[0] && f.yr[k - 1] == f.yr[0]))
        f.wrapLine = lineReach(k - 1, 0);
}

bool AngularLoop::tied(int slot) const
{
    const std::size_t t = static_cast<std::size_t>(slot);
    return (slot + 1 < size_ && tied_[t]) || (slot > 0 && tied_[t - 1]);
}

inline AngularLoop::Edge AngularLoop::edgeBetween(double ax, double ay, double bx, double by) const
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

inline bool AngularLoop::before(int s, int t, double cx, double cy, const Change& c) const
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

inline bool AngularLoop::newBefore(int t, double angle, const Change& c) const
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
    // Every old index but the one left out is named once: that one is what the named ones do
    // not add up to.
    c.newListingOf.resize(static_cast<std::size_t>(k));
    c.newIndex = -1;
    c.reordered = false;
    int first = k;
    int previous = -1;
    long long named = 0;
    for (int i = 0; i < k; ++i) {
        const int old = c.listing[static_cast<std::size_t>(i)];
        if (old < 0) {
            c.newIndex = i;
        } else {
            c.newListingOf[static_cast<std::size_t>(old)] = i;
            c.reordered = c.reordered || old < previous;
            previous = old;
            named += old;
        }
        if (old != i && first == k)
            first = i;
    }
    c.removedSlot = -1;
    if (c.newIndex >= 0) {
        const long long left = static_cast<long long>(k) * (k - 1) / 2 - named;
        c.newListingOf[static_cast<std::size_t>(left)] = -1;
        c.removedSlot = rank_[static_cast<std::size_t>(left)];
    }
    std::vector<int>& seq = c.sequence;
    seq.resize(static_cast<std::size_t>(c.removedSlot >= 0 ? k - 1 : k));
    if (c.removedSlot < 0) {
        std::iota(seq.begin(), seq.end(), 0);
    } else {
        std::iota(seq.begin(), seq.begin() + c.removedSlot, 0);
        std::iota(seq.begin() + c.removedSlot, seq.end(), c.removedSlot + 1);
    }
    return first;
}

void AngularLoop::mapSlots(Change& c) const
{
    const int k = size_;
    const std::size_t count = static_cast<std::size_t>(k);
    const std::vector<int>& seq = c.sequence;
    // The old points in their new order with the new one put in at its slot.
    c.oldOf.resize(count);
    if (c.slot < 0) {
        std::copy(seq.begin(), seq.end(), c.oldOf.begin());
    } else {
        std::copy(seq.begin(), seq.begin() + c.slot, c.oldOf.begin());
        c.oldOf[static_cast<std::size_t>(c.slot)] = -1;
        std::copy(seq.begin() + c.slot, seq.end(), c.oldOf.begin() + c.slot + 1);
    }
    int same = 0;
    while (same < k && c.oldOf[static_cast<std::size_t>(same)] == same)
        ++same;
    c.firstEdge = std::max(same - 1, 0);
    if (c.withRuns) {
        // Every old slot but the one left out has a new one.
        c.newOf.resize(count);
        for (int t = 0; t < k; ++t) {
            const int old = c.oldOf[static_cast<std::size_t>(t)];
            if (old >= 0)
                c.newOf[static_cast<std::size_t>(old)] = t;
        }
        if (c.removedSlot >= 0)
            c.newOf[static_cast<std::size_t>(c.removedSlot)] = -1;
        c.brokenBefore.resize(count + 1);
        c.brokenBefore[0] = 0;
        for (int t = 0; t < k; ++t) {
            const int from = c.newOf[static_cast<std::size_t>(t)];
            const int to = c.newOf[static_cast<std::size_t>(t + 1 == k ? 0 : t + 1)];
            const bool kept = from >= 0 && to >= 0 && to == (from + 1 == k ? 0 : from + 1);
            c.brokenBefore[static_cast<std::size_t>(t) + 1] = c.brokenBefore[static_cast<std::size_t>(t)] + (kept ? 0 : 1);
        }
    }
    // Each new edge once: the sums and every run over the changed stretch read them.
    c.edges.resize(count - static_cast<std::size_t>(c.firstEdge));
    for (int t = c.firstEdge; t < k; ++t)
        c.edges[static_cast<std::size_t>(t - c.firstEdge)] = changedEdge(c, t);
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

    // The others in their old order, then sorted where the new centroid turns some past others,
    // or where points of one angle are listed in another order (which breaks their tie).
    std::vector<int>& seq = c.sequence;
    if (!orderHoldsFor(c.cx, c.cy) || (anyTie_ && c.reordered)) {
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

bool AngularLoop::orderHoldsNear(double cx, double cy, double bound) const
{
    const double dx = cx - cx_, dy = cy - cy_;
    return std::sqrt(dx * dx + dy * dy) + bound < reach_;
}

bool AngularLoop::cyclicOrderHolds(double shift) const
{
    const Frame& f = frames_[0];
    return f.nearestLine > shift && f.wrapLine > shift;
}

double AngularLoop::sumsBound() const
{
    return sumBound(size_, absX_ + absY_);
}

inline void AngularLoop::pointOf(const Change& c, int newSlot, double& px, double& py) const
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

inline AngularLoop::Edge AngularLoop::changedEdge(const Change& c, int t) const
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
    for (const Edge& e : c.edges) {
        perimeter += e.floored;
        area += e.cross;
    }
    return finishRegularity(perimeter, area);
}

double AngularLoop::lengthShareAfter(const Change& c) const
{
    double sum = runLD_[static_cast<std::size_t>(c.firstEdge)];
    for (const Edge& e : c.edges)
        sum += e.lengthTerm;
    return sum;
}


inline const AngularLoop::Sparse::Turn& AngularLoop::turnOf(int s, const Sparse& c) const
{
    if (s >= 0) {
        const Sparse::Turn& t = c.turns[static_cast<std::size_t>(s)];
        if (t.mark == c.turnStamp)
            return t;
    } else if (c.newTurnTold) {
        return c.newTurn;
    }
    return turnOfAnew(s, c);
}

inline int AngularLoop::beforeEstimated(int s, int t, const Sparse& c) const
{
    // Turns far enough apart tell at once: points in one place have one turn (and one bound,
    // never 0), so they never get past this.
    const Sparse::Turn& a = turnOf(s, c);
    bool turned = !std::isnan(a.low);
    if (turned) {
        const Sparse::Turn& b = turnOf(t, c);
        turned = !std::isnan(b.low);
        if (turned) {
            if (a.high < b.low)
                return 1;
            if (b.high < a.low)
                return -1;
        }
    }
    const Frame& f = frames_[c.frame];
    const double px = s < 0 ? c.qx : f.xr[static_cast<std::size_t>(s)];
    const double py = s < 0 ? c.qy : f.yr[static_cast<std::size_t>(s)];
    const double tx = t < 0 ? c.qx : f.xr[static_cast<std::size_t>(t)];
    const double ty = t < 0 ? c.qy : f.yr[static_cast<std::size_t>(t)];
    if (px == tx && py == ty) {
        // Points in one place keep the order they came in; a new one goes after them.
        if (s < 0)
            return -1;
        if (t < 0)
            return 1;
        return s < t ? 1 : -1;
    }
    if (!turned)
        return 0;
    // Nearly one turn, away from the cut: the cross product tells.
    const double e = c.centreBound + 4.0 * kUnit * (largest_ + std::fabs(c.qx) + std::fabs(c.qy) + std::fabs(c.cx) +
                                                     std::fabs(c.cy));
    const double uxs = px - c.cx, uys = py - c.cy, uxt = tx - c.cx, uyt = ty - c.cy;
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

const AngularLoop::Sparse::Turn& AngularLoop::turnOfAnew(int s, const Sparse& c) const
{
    Sparse& kept = const_cast<Sparse&>(c);
    Sparse::Turn& t = s < 0 ? kept.newTurn : kept.turns[static_cast<std::size_t>(s)];
    const Frame& f = frames_[c.frame];
    const double px = s < 0 ? c.qx : f.xr[static_cast<std::size_t>(s)];
    const double py = s < 0 ? c.qy : f.yr[static_cast<std::size_t>(s)];
    double turn = 0.0, bound = 0.0;
    if (turnFromCut(px, py, c, turn, bound)) {
        t.low = turn - bound;
        t.high = turn + bound;
    } else {
        t.low = t.high = std::numeric_limits<double>::quiet_NaN();
    }
    if (s < 0)
        kept.newTurnTold = true;
    else
        t.mark = c.turnStamp;
    return t;
}

inline bool AngularLoop::turnFromCut(double px, double py, const Sparse& c, double& turn, double& bound) const
{
    const double ux = px - c.cx, uy = py - c.cy;
    // In the cut's frame; the key is the "diamond angle": 0 along the cut, 1, 2, 3 a quarter,
    // half and three quarters of a turn on; it grows with the turn by 1/2 to 1 per radian.
    const Frame& frame = frames_[c.frame];
    const double along = frame.cutX * ux + frame.cutY * uy, across = frame.cutX * uy - frame.cutY * ux;
    const double size = std::fabs(along) + std::fabs(across);
    const double e = c.centreBound + 4.0 * kUnit * (largest_ + std::fabs(px) + std::fabs(py) + std::fabs(c.cx) +
                                                     std::fabs(c.cy));
    if (!(size > 8.0 * e))
        return false;
    const double f = across / size;
    // f, 4 + f or 2 - f as the quarter gives, added rather than chosen (a jump here is as good
    // as random); the same doubles.
    const double base = along >= 0.0 ? (across >= 0.0 ? 0.0 : 4.0) : 2.0;
    const double sign = along >= 0.0 ? 1.0 : -1.0;
    turn = base + sign * f;
    // An offset off by e turns by at most about e / |u| <= 2 e / size radians.
    bound = 4.0 * e / size + 1e-12;
    return turn > bound && turn < 4.0 - bound;
}

void AngularLoop::clearMaps(Sparse& c) const
{
    const std::size_t k = static_cast<std::size_t>(size_);
    if (c.mapMark.size() < k) {
        // The maps before the marks that claim them, should memory run out between.
        c.pointAtPosition.resize(k);
        c.positionOfPoint.resize(k);
        c.mapMark.assign(k, 0);
    }
    if (++c.mapStamp == 0) {
        std::fill(c.mapMark.begin(), c.mapMark.end(), 0);
        c.mapStamp = 1;
    }
}

void AngularLoop::mapWindows(Sparse& c)
{
    // A window's points are its positions, reordered: each is marked once as both.
    for (int i = 0; i < c.windowCount; ++i) {
        const Sparse::Window& w = c.windows[static_cast<std::size_t>(i)];
        for (std::size_t j = 0; j < w.points.size(); ++j) {
            const int p = w.low + static_cast<int>(j), r = w.points[j];
            c.mapMark[static_cast<std::size_t>(p)] = c.mapStamp;
            c.pointAtPosition[static_cast<std::size_t>(p)] = r;
            c.positionOfPoint[static_cast<std::size_t>(r)] = p;
        }
    }
}

inline void AngularLoop::addWindow(Sparse& c, int low, int high)
{
    if (c.windowCount == static_cast<int>(c.windows.size()))
        c.windows.emplace_back();
    Sparse::Window& w = c.windows[static_cast<std::size_t>(c.windowCount)];
    ++c.windowCount;
    w.low = low;
    w.high = high;
    w.points.clear();
}

inline void AngularLoop::pointAt(const Sparse& c, int slot, double& px, double& py) const
{
    const int old = oldSlotOf(c, slot);
    const Frame& f = frames_[c.frame];
    px = old < 0 ? c.qx : f.xr[static_cast<std::size_t>(old)];
    py = old < 0 ? c.qy : f.yr[static_cast<std::size_t>(old)];
}

inline AngularLoop::Edge AngularLoop::newEdge(const Sparse& c, int t) const
{
    double ax = 0.0, ay = 0.0, bx = 0.0, by = 0.0;
    pointAt(c, t, ax, ay);
    pointAt(c, t + 1 == size_ ? 0 : t + 1, bx, by);
    return edgeBetween(ax, ay, bx, by);
}

bool AngularLoop::settleWindows(Sparse& c) const
{
    const int count = size_ - (c.removed >= 0 ? 1 : 0);
    auto before = [&](int r, int q) { return beforeEstimated(oldOfReduced(c, r), oldOfReduced(c, q), c); };
    // A point put into a window has its turn worked out first, so that comparing it with the
    // window's points reads their turns as they stand; only turns too close to tell go on to
    // beforeEstimated (as it would tell them).
    auto beforeInWindow = [&](int s, const Sparse::Turn& a, int q) { // s before window point q
        const int t = oldOfReduced(c, q);
        const Sparse::Turn& b = c.turns[static_cast<std::size_t>(t)];
        if (a.high < b.low)
            return 1;
        if (b.high < a.low)
            return -1;
        return beforeEstimated(s, t, c);
    };
    auto afterInWindow = [&](int s, const Sparse::Turn& a, int q) { // window point q before s
        const int t = oldOfReduced(c, q);
        const Sparse::Turn& b = c.turns[static_cast<std::size_t>(t)];
        if (b.high < a.low)
            return 1;
        if (a.high < b.low)
            return -1;
        return beforeEstimated(t, s, c);
    };
    // Puts point r into the sorted points from the end (it belongs near there); false if a
    // comparison cannot tell.
    auto insertFromBack = [&](std::vector<int>& points, int r) {
        const int s = oldOfReduced(c, r);
        const Sparse::Turn& a = turnOf(s, c);
        points.push_back(r);
        for (std::size_t b = points.size() - 1; b > 0; --b) {
            const int told = beforeInWindow(s, a, points[b - 1]);
            if (told == 0)
                return false;
            if (told < 0)
                break;
            std::swap(points[b], points[b - 1]);
        }
        return true;
    };
    auto insertFromFront = [&](std::vector<int>& points, int r) {
        const int s = oldOfReduced(c, r);
        const Sparse::Turn& a = turnOf(s, c);
        points.insert(points.begin(), r);
        for (std::size_t b = 0; b + 1 < points.size(); ++b) {
            const int told = afterInWindow(s, a, points[b + 1]);
            if (told == 0)
                return false;
            if (told < 0)
                break;
            std::swap(points[b], points[b + 1]);
        }
        return true;
    };
    std::vector<Sparse::Window>& windows = c.windows;
    for (int i = 0; i < c.windowCount; ++i) {
        // Sorted by insertion: the points are near their places.
        Sparse::Window& w = windows[static_cast<std::size_t>(i)];
        w.points.clear();
        for (int r = w.low; r <= w.high; ++r)
            if (!insertFromBack(w.points, r))
                return false;
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(c.windowCount);) {
        Sparse::Window& w = windows[i];
        // Its first point against the one before it, its last against the one after: either out
        // of order widens the window by that point, which joins any window it meets.
        bool widened = false;
        if (w.low > 0) {
            const int told = before(w.points.front(), w.low - 1);
            if (told == 0)
                return false;
            if (told > 0) {
                --w.low;
                if (!insertFromFront(w.points, w.low))
                    return false;
                widened = true;
            }
        }
        if (w.high + 1 < count) {
            const int told = before(w.high + 1, w.points.back());
            if (told == 0)
                return false;
            if (told > 0) {
                ++w.high;
                if (!insertFromBack(w.points, w.high))
                    return false;
                widened = true;
            }
        }
        if (!widened) {
            ++i;
            continue;
        }
        // A window it now meets joins it: the two sorted lists merged.
        auto join = [&](std::size_t left, std::size_t right) {
            Sparse::Window& a = windows[left];
            const Sparse::Window& b = windows[right];
            for (int r : b.points)
                if (!insertFromBack(a.points, r))
                    return false;
            a.high = std::max(a.high, b.high);
            // The joined one goes spare, past those in use.
            std::rotate(windows.begin() + static_cast<std::ptrdiff_t>(right),
                        windows.begin() + static_cast<std::ptrdiff_t>(right) + 1,
                        windows.begin() + c.windowCount);
            --c.windowCount;
            return true;
        };
        if (i > 0 && windows[i - 1].high + 1 >= windows[i].low) {
            if (!join(i - 1, i))
                return false;
            --i;
        }
        while (i + 1 < static_cast<std::size_t>(c.windowCount) && windows[i].high + 1 >= windows[i + 1].low)
            if (!join(i, i + 1))
                return false;
    }
    return true;
}

void AngularLoop::noChange(Sparse& c) const
{
    c.frame = 0;
    c.removedSlot = c.removed = -1;
    c.hasNew = false;
    c.cx = cx_;
    c.cy = cy_;
    c.centreBound = 0.0;
    c.sumX = runX_[static_cast<std::size_t>(size_)];
    c.sumY = runY_[static_cast<std::size_t>(size_)];
    c.windowCount = 0;
    clearMaps(c);
    c.slot = -1;
    c.patches.clear();
    c.lengths.clear();
    c.patchRaw.assign(1, 0.0);
    c.changedEdges = 0;
    c.deltaP = c.deltaA = c.deltaLD = c.deltaRaw = 0.0;
    c.sizeP = c.sizeA = c.sizeLD = c.sizeRaw = 0.0;
}

bool AngularLoop::estimateChange(Sparse& c) const
{
    // In the first frame, or where the change reaches its ends, in the second.
    c.frame = 0;
    const int told = estimateIn(c);
    if (told >= 0)
        return told > 0;
    c.frame = 1;
    return estimateIn(c) > 0;
}

int AngularLoop::estimateIn(Sparse& c) const
{
    const Frame& f = frames_[c.frame];
    const int k = size_;
    c.removed = c.removedSlot >= 0 ? rotated(c.frame, c.removedSlot) : -1;
    const int count = k - (c.removed >= 0 ? 1 : 0);
    // The exact sums take the same points, added in another order: the estimate takes the old
    // sums with the removed point taken off and the new one put on.
    double sx = runX_[static_cast<std::size_t>(k)], sy = runY_[static_cast<std::size_t>(k)];
    double size = absX_ + absY_;
    if (c.removed >= 0) {
        sx -= f.xr[static_cast<std::size_t>(c.removed)];
        sy -= f.yr[static_cast<std::size_t>(c.removed)];
    }
    if (c.hasNew) {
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
    const double dx = c.cx - cx_, dy = c.cy - cy_;
    const double reach = std::sqrt(dx * dx + dy * dy) + c.centreBound;
    // Turns are worked out afresh for this centroid.
    if (c.turns.size() < static_cast<std::size_t>(k))
        c.turns.resize(static_cast<std::size_t>(k));
    if (++c.turnStamp == 0) {
        for (Sparse::Turn& t : c.turns)
            t.mark = 0;
        c.turnStamp = 1;
    }
    c.newTurnTold = false;
    // The neighbours that may have changed places, as positions without the removed point: those
    // whose line the centroid may cross, and those of a point that may pass the cut (the order
    // starts there); and the neighbours of the removed point, which meet.
    // As bits over the positions, which lists them in order once each.
    std::vector<std::uint64_t>& flagged = c.flagged;
    const std::size_t words = (static_cast<std::size_t>(count) + 63) / 64;
    flagged.assign(words, 0);
    auto flag = [&flagged](int p) {
        flagged[static_cast<std::size_t>(p) / 64] |= std::uint64_t(1) << (static_cast<unsigned>(p) % 64);
    };
    for (const auto& [distance, r] : f.nearCut) {
        if (distance > reach)
            break;
        if (r == c.removed)
            continue;
        const int p = reducedOf(c, r);
        if (p > 0)
            flag(p - 1);
        if (p + 1 < count)
            flag(p);
    }
    for (const auto& [distance, r] : f.nearLines) {
        if (distance > reach)
            break;
        if (r == c.removed || r + 1 == c.removed)
            continue;
        flag(reducedOf(c, r));
    }
    if (c.removed > 0 && c.removed + 1 < k)
        flag(c.removed - 1);
    c.windowCount = 0;
    clearMaps(c);
    for (std::size_t word = 0; word < words; ++word)
        for (std::uint64_t bits = flagged[word]; bits != 0; bits &= bits - 1) {
            const int r = static_cast<int>(word * 64) + __builtin_ctzll(bits);
            const int told = beforeEstimated(oldOfReduced(c, r + 1), oldOfReduced(c, r), c);
            if (told == 0)
                return 0;
            if (told < 0)
                continue;
            Sparse::Window* last =
                c.windowCount > 0 ? &c.windows[static_cast<std::size_t>(c.windowCount - 1)] : nullptr;
            if (last && last->high + 1 >= r)
                last->high = std::max(last->high, r + 1);
            else
                addWindow(c, r, r + 1);
        }
    if (!settleWindows(c))
        return 0;
    mapWindows(c);

    // The new point after those it does not come before.
    c.slot = -1;
    if (c.hasNew) {
        int low = 0, high = count;
        while (low < high) {
            const int mid = (low + high) / 2;
            const int told = beforeEstimated(-1, oldOfReduced(c, reducedAt(c, mid)), c);
            if (told == 0)
                return 0;
            if (told > 0)
                high = mid;
            else
                low = mid + 1;
        }
        c.slot = low;
    }

    // The stretches the change disturbs: round each window, the removed point and the new one,
    // as old slots; those that overlap make one. A stretch over the frame's ends is not told.
    std::vector<std::pair<int, int>>& regions = c.regions;
    regions.resize(static_cast<std::size_t>(c.windowCount) + 2);
    std::size_t regionCount = 0;
    for (int i = 0; i < c.windowCount; ++i) {
        const Sparse::Window& w = c.windows[static_cast<std::size_t>(i)];
        regions[regionCount++] = {oldOfReduced(c, w.low) - 1, oldOfReduced(c, w.high) + 1};
    }
    if (c.removed >= 0)
        regions[regionCount++] = {c.removed - 1, c.removed + 1};
    if (c.hasNew) {
        if (c.slot == 0 || c.slot + 1 == k)
            return -1;
        regions[regionCount++] = {oldSlotOf(c, c.slot - 1), oldSlotOf(c, c.slot + 1)};
    }
    regions.resize(regionCount);
    // The windows' come in order; the other two go to their places.
    for (std::size_t i = 1; i < regions.size(); ++i)
        for (std::size_t j = i; j > 0 && regions[j] < regions[j - 1]; --j)
            std::swap(regions[j], regions[j - 1]);
    c.patches.clear();
    for (const auto& [before, after] : regions) {
        if (before < 0 || after >= k || !(before < after))
            return -1;
        if (!c.patches.empty() && before < c.patches.back().after) {
            c.patches.back().after = std::max(c.patches.back().after, after);
            continue;
        }
        c.patches.push_back(Sparse::Patch{before, after, 0, 0, 0.0, 0.0, 0});
    }
    c.changedEdges = 0;
    c.deltaP = c.deltaA = c.deltaLD = c.deltaRaw = 0.0;
    c.sizeP = c.sizeA = c.sizeLD = c.sizeRaw = 0.0;
    c.patchRaw.assign(1, 0.0);
    c.lengths.clear();
    for (Sparse::Patch& patch : c.patches) {
        patch.newBefore = newSlotOf(c, patch.before);
        patch.newAfter = newSlotOf(c, patch.after);
        if (!(patch.newBefore < patch.newAfter))
            return -1;
        double oldRaw = 0.0, newRaw = 0.0;
        patch.lengths = static_cast<int>(c.lengths.size());
        double running = f.raw[static_cast<std::size_t>(patch.before)] + c.patchRaw.back();
        for (int t = patch.before; t < patch.after; ++t) {
            const std::size_t o = static_cast<std::size_t>(unrotated(c.frame, t));
            c.deltaP -= floored_[o];
            c.deltaA -= cross_[o];
            c.deltaLD -= lengthTerm_[o];
            oldRaw += edge_[o];
            c.sizeP += floored_[o];
            c.sizeA += std::fabs(cross_[o]);
            c.sizeLD += lengthTerm_[o];
        }
        for (int t = patch.newBefore; t < patch.newAfter; ++t) {
            const Edge edge = newEdge(c, t);
            c.lengths.push_back(running);
            running += edge.raw;
            c.deltaP += edge.floored;
            c.deltaA += edge.cross;
            c.deltaLD += edge.lengthTerm;
            newRaw += edge.raw;
            c.sizeP += edge.floored;
            c.sizeA += std::fabs(edge.cross);
            c.sizeLD += edge.lengthTerm;
        }
        c.changedEdges += (patch.after - patch.before) + (patch.newAfter - patch.newBefore);
        patch.deltaRaw = newRaw - oldRaw;
        patch.sizeRaw = newRaw + oldRaw;
        c.deltaRaw += patch.deltaRaw;
        c.sizeRaw += patch.sizeRaw;
        c.patchRaw.push_back(c.patchRaw.back() + patch.deltaRaw);
    }
    return 1;
}

double AngularLoop::lengthsBound(const Sparse& c) const
{
    return 2.0 * sumBound(size_ + c.changedEdges, frames_[c.frame].raw[static_cast<std::size_t>(size_)] + c.sizeRaw);
}

void AngularLoop::regularityEstimate(const Sparse& c, double& value, double& bound) const
{
    const std::size_t k = static_cast<std::size_t>(size_);
    const int m = c.changedEdges;
    const double perimeter = runP_[k] + c.deltaP;
    const double area = runA_[k] + c.deltaA;
    const double dP = sumBound(size_ + m, runP_[k] + c.sizeP);
    const double dA = sumBound(size_ + m, absCross_ + c.sizeA);
    value = finishRegularity(perimeter, area);
    bound = (2.0 * std::fabs(perimeter) + dP) * dP + C_ * dA +
            16.0 * kUnit * (perimeter * perimeter + C_ * (std::fabs(area) + dA));
}

void AngularLoop::lengthShareEstimate(const Sparse& c, double& value, double& bound) const
{
    const std::size_t k = static_cast<std::size_t>(size_);
    const int m = c.changedEdges;
    value = runLD_[k] + c.deltaLD;
    bound = sumBound(size_ + m, runLD_[k] + c.sizeLD);
}
