#pragma once
// A loop of points ordered by angle round their centroid (orderAroundCentroid), kept with the
// running sums its regularity and edge lengths add up along the order, so that the loop with one
// point taken out and another put in is worked out from what changed: the centroid's sums from the
// first changed point on; the new order from the old one, which it mostly keeps (pairs of points
// whose order cannot change are told apart by the sign of a cross product, the rest by their
// angles, so that it is exactly the order the angles give); and the edge sums from the first
// changed edge on, each edge between old neighbours as kept. Every value is the one the plain
// computation gives for the changed loop, bit for bit. Swap judging (SwapJudge.h) uses it for
// polygons and their shared sub-polygons.

#include <algorithm>
#include <cstdint>
#include <vector>

class AngularLoop
{
public:
    // The loop of count points (listing order), its edges floored at threshold as the regularity
    // floors them; with expectedLength (not NaN) the edge-length share too. False when a position
    // is not finite (the loop is then unusable). A loop built not forChanges is to be judged as it
    // stands (noChange, cyclicOrderHolds, regularity and its estimate): it leaves out what only
    // changes read (the second frame, how near the points are to the cut and their lines to the
    // centroid but the nearest, the running lengths, how far the centroid may move).
    bool build(const double* xs, const double* ys, int count, double threshold, double expectedLength,
               bool forChanges = true);
    // The same in steps, so that other threads may make the frames: beginBuild (false as build
    // gives it), then buildFrame(0) and, forChanges, buildFrame(1), one after the other or at
    // once, then endBuild. Between the steps the order, the points, the edges and each frame's
    // start may be read.
    bool beginBuild(const double* xs, const double* ys, int count, double threshold, double expectedLength,
                    bool forChanges);
    void buildFrame(int frame);
    void endBuild();

    // Whether the last build was from these arguments (forChanges) and succeeded: built again, the
    // loop would come out the same.
    bool builtFrom(const double* xs, const double* ys, int count, double threshold, double expectedLength) const;

    int size() const { return size_; }
    double centreX() const { return cx_; }
    // The sum of the first `count` coordinates in listing order (from 0.0).
    double sumX(int count) const { return runX_[static_cast<std::size_t>(count)]; }
    double sumY(int count) const { return runY_[static_cast<std::size_t>(count)]; }
    double centreY() const { return cy_; }
    double x(int listing) const { return x_[static_cast<std::size_t>(listing)]; }
    double y(int listing) const { return y_[static_cast<std::size_t>(listing)]; }
    // Listing index at order slot t, and the slot of a listing index.
    int at(int slot) const { return order_[static_cast<std::size_t>(slot)]; }
    int slotOf(int listing) const { return rank_[static_cast<std::size_t>(listing)]; }
    // Point at order slot t has the same angle as one beside it.
    bool tied(int slot) const;
    // Raw length of edge t (from slot t to the next).
    double edge(int slot) const { return edge_[static_cast<std::size_t>(slot)]; }

    // The regularity P^2 - C|A| (3 or more points) and the edge-length share of the loop.
    double regularity() const;
    double lengthShare() const { return runLD_[static_cast<std::size_t>(size_)]; }

    // An edge as the regularity (floored length, cross product), the edge-length share and the
    // order terms (raw length) each work it out.
    struct Edge
    {
        double raw;
        double floored;
        double cross;
        double lengthTerm;
    };

    // The loop listed anew: each new listing index names an old one, or -1 for the new point at
    // (qx, qy); at most one old point is left out and at most one new point put in. The caller
    // keeps it (its lists are reused).
    struct Change
    {
        std::vector<int> listing;
        double qx = 0.0, qy = 0.0;
        // Whether runs over the changed loop are read (newSlot, keepsEdges); without them
        // change() leaves newOf and brokenBefore as they were.
        bool withRuns = true;
        // The listing with the point at `removed` taken out and (x, y) put in at `inserted` of the
        // new listing (equal indices: that point moved).
        void movePoint(int count, int removed, int inserted, double x, double y);

        // Found by change():
        double sumX = 0.0, sumY = 0.0; // the coordinates added in the new listing's order
        double cx = 0.0, cy = 0.0;     // the new centroid
        int removedSlot = -1;          // old slot of the point left out (-1: none)
        int slot = -1;                 // new slot of the new point (-1: none)
        int newIndex = -1;             // new listing index of the new point
        bool reordered = false;        // the old points listed in another order among themselves
        // Old slot of each new slot (-1: the new point) and new slot of each old one (-1: left out).
        std::vector<int> oldOf, newOf;
        int oldSlot(int t) const { return oldOf[static_cast<std::size_t>(t)]; }
        int newSlot(int t) const { return newOf[static_cast<std::size_t>(t)]; }
        // Whether the new order keeps the old edges from old slot `from` up to old slot `to`
        // (cyclic), each between the same neighbours.
        bool keepsEdges(int from, int to) const;
        int firstEdge = 0;             // edges before it are the old loop's
        std::vector<Edge> edges;       // the new loop's edges from firstEdge on
        std::vector<int> brokenBefore; // old edges 0 .. t - 1 not kept
        std::vector<int> newListingOf; // new listing index of each old one (-1: left out)
        std::vector<int> sequence;     // scratch: old slots in their new order
    };
    // The changed loop's sums and order.
    void change(Change& c) const;
    // The changed loop's regularity and edge-length share, and the raw length of its edge t.
    double regularityAfter(const Change& c) const;
    double lengthShareAfter(const Change& c) const;
    double edgeAfter(const Change& c, int t) const;

    // The loop with at most one point taken out and one put in, estimated: its centroid within a
    // bound of the exact one, its cyclic order as the exact one's (told only where the estimate
    // leaves no doubt), and its sums from the edges that changed. The estimate looks only at what
    // can change: neighbours whose line passes near enough to the centroid to be crossed, and the
    // edges round them; the order keeps the rest, with the changed stretches (windows) sorted anew.
    // The sums round the loop do not depend on where its order starts, nor on how points in one
    // place are ordered among themselves, so the estimate counts slots from the loop's widest gap
    // (rotated slots) and orders points in one place as they came.
    struct Sparse
    {
        // The point at old slot removedSlot (-1: none) taken out; with hasNew, (qx, qy) put in.
        int removedSlot = -1;
        bool hasNew = false;
        double qx = 0.0, qy = 0.0;

        // Found by estimateChange(), in rotated slots of the frame it used:
        int frame = 0;
        double cx = 0.0, cy = 0.0, centreBound = 0.0;
        double sumX = 0.0, sumY = 0.0; // the estimated sums of the coordinates
        int removed = -1;              // the removed point's old rotated slot
        struct Window
        {
            int low = 0, high = 0;   // positions in the order without the removed point
            std::vector<int> points; // those positions in their new order
        };
        // The first windowCount are this change's; those past it are spare, their lists kept
        // for their room (a change allocates nothing once the lists have grown).
        std::vector<Window> windows;
        int windowCount = 0;
        // The settled windows as maps, made once per change: a position p inside a window
        // (mapMark[p] equal to mapStamp) holds point pointAtPosition[p], and point r of a window
        // sits at positionOfPoint[r]; every other position holds its own point.
        std::vector<unsigned> mapMark;
        std::vector<int> pointAtPosition, positionOfPoint;
        unsigned mapStamp = 0;
        int slot = -1; // the new point's new rotated slot
        // Stretches of the loop the change disturbs, in order, each between two old points it
        // leaves in place (old rotated slots before and after, new ones newBefore and newAfter):
        // what the raw lengths of the new edges between them add up to less the old ones', and
        // the size of both (for bounds); the running sums of those differences.
        struct Patch
        {
            int before, after, newBefore, newAfter;
            double deltaRaw, sizeRaw;
            int lengths; // where its running lengths start in `lengths`
        };
        std::vector<Patch> patches;
        std::vector<double> patchRaw;
        // The raw length of the changed loop up to each new slot of a patch (newBefore on), as
        // lengthUpTo adds it: the old loop's up to the patch with the patches' differences
        // before it, then the patch's new edges one by one (the doubles the patch's own sums add).
        std::vector<double> lengths;
        // The totals over the patches: new less old, and the sizes of both; the edges counted.
        int changedEdges = 0;
        double deltaP = 0.0, deltaA = 0.0, deltaLD = 0.0, deltaRaw = 0.0;
        double sizeP = 0.0, sizeA = 0.0, sizeLD = 0.0, sizeRaw = 0.0;
        std::vector<std::uint64_t> flagged;         // scratch
        std::vector<std::pair<int, int>> regions;   // scratch
        // Each old point's turn from the cut less and plus its bound (NaN: it may lie on the
        // cut), worked out once (mark equal to turnStamp; the new point's apart); together, as
        // one comparison reads them together.
        struct Turn
        {
            double low = 0.0, high = 0.0;
            unsigned mark = 0;
        };
        std::vector<Turn> turns;
        unsigned turnStamp = 0;
        Turn newTurn;
        bool newTurnTold = false;
    };
    // False when a pair is too nearly in line to tell.
    bool estimateChange(Sparse& c) const;
    // The loop unchanged, as a change.
    void noChange(Sparse& c) const;
    // Rotated slot of a slot in a frame, and back.
    int rotated(int frame, int slot) const
    {
        const int t = slot - frames_[frame].start;
        return t < 0 ? t + size_ : t;
    }
    int unrotated(int frame, int slot) const
    {
        const int t = slot + frames_[frame].start;
        return t >= size_ ? t - size_ : t;
    }
    // New rotated slot of an old rotated slot (not the removed one), and old rotated slot of a new
    // rotated slot (-1: the new point).
    int newSlotOf(const Sparse& c, int old) const;
    int oldSlotOf(const Sparse& c, int slot) const;
    // The raw edge lengths added along the changed loop from rotated slot 0 up to rotated slot t
    // (t = size: all of them).
    double lengthUpTo(const Sparse& c, int slot) const;
    // How far such a sum, or the difference of two, may be from the exact sum of those edges.
    double lengthsBound(const Sparse& c) const;
    // Estimates of the changed loop's regularity and edge-length share, each with a bound on its
    // distance from the exact value.
    void regularityEstimate(const Sparse& c, double& value, double& bound) const;
    void lengthShareEstimate(const Sparse& c, double& value, double& bound) const;
    // Whether the order round the loop (wherever it starts) holds while the centroid moves by at
    // most `shift`.
    bool cyclicOrderHolds(double shift) const;
    // A bound on how far the centroid's sums, added in any order, may be from each other.
    double sumsBound() const;
    // Whether the order holds for every centroid within `bound` of (cx, cy).
    bool orderHoldsNear(double cx, double cy, double bound) const;

    // The sums of the coordinates with the points at listing indices i and j exchanged.
    void exchangedSums(int i, int j, double& sx, double& sy) const;
    // Whether the order holds for a centroid at (cx, cy) (the same points): exactly the old
    // centroid, or one near enough.
    bool orderHoldsFor(double cx, double cy) const;

private:
    Edge edgeBetween(double ax, double ay, double bx, double by) const;
    // Edge t of the changed loop, from its points or, when they were neighbours already, as kept.
    Edge changedEdge(const Change& c, int t) const;
    void pointOf(const Change& c, int newSlot, double& px, double& py) const;
    double finishRegularity(double perimeter, double area) const;
    // Whether the point at old slot s comes before the point at old slot t round (cx, cy),
    // exactly as their angles (and, for equal angles, their new listing indices) order them.
    bool before(int s, int t, double cx, double cy, const Change& c) const;
    // The same for the new point against the point at old slot t.
    bool newBefore(int t, double angle, const Change& c) const;
    // The same in the rotated order from an estimated centroid (c.cx, c.cy within
    // c.centreBound): 1 before, -1 after, 0 too close to tell. Old rotated slots, -1 for the new
    // point. By their turns from the cut (a key that grows with the turn, cheaper than an
    // angle), and where those are too close to tell, by their cross product.
    int beforeEstimated(int s, int t, const Sparse& c) const;
    // The key of the turn from the cut of the point at (px, py) round the estimated centroid, in
    // (0, 4), and how far it may be from the exact one's; false when it may lie on the cut.
    bool turnFromCut(double px, double py, const Sparse& c, double& turn, double& bound) const;
    // The same for old rotated slot s (-1: the new point) as the range it may lie in, kept for
    // the change (worked out by turnOfAnew the first time).
    const Sparse::Turn& turnOf(int s, const Sparse& c) const;
    const Sparse::Turn& turnOfAnew(int s, const Sparse& c) const;
    // Positions in the order without the removed point (r), after the windows (p), and slots.
    int reducedOf(const Sparse& c, int old) const;
    int oldOfReduced(const Sparse& c, int r) const;
    int reducedAt(const Sparse& c, int p) const; // point (reduced) at position p after the windows
    int positionOf(const Sparse& c, int r) const; // position after the windows of point r
    // A window from position low to high, its list empty.
    static void addWindow(Sparse& c, int low, int high);
    // Sorts each window and widens it until it sits in order among its neighbours.
    bool settleWindows(Sparse& c) const;
    // Forgets the maps of the last change (every position its own point), and makes room for
    // this loop's; then the settled windows put in.
    void clearMaps(Sparse& c) const;
    static void mapWindows(Sparse& c);
    // The point at new slot t.
    void pointAt(const Sparse& c, int slot, double& px, double& py) const;
    Edge newEdge(const Sparse& c, int t) const;
    // The part of change() and estimate() that follows the order: the slots' maps and edges.
    void mapSlots(Change& c) const;
    // The listing's maps, the left-out point's slot and the first changed listing index.
    int readListing(Change& c) const;

    int size_ = 0;
    double threshold_ = 0.0;
    double length_ = 0.0;
    // The last build succeeded, forChanges.
    bool builtForChanges_ = false;
    double C_ = 0.0;
    std::vector<double> x_, y_;
    std::vector<double> xo_, yo_; // in order
    std::vector<double> runX_, runY_;
    double cx_ = 0.0, cy_ = 0.0;
    std::vector<double> angle_; // by listing index
    std::vector<int> order_, rank_;
    std::vector<char> tied_; // slot t has the angle of slot t + 1
    bool anyTie_ = false;
    // How far the centroid may move without reordering any two points (0: not at all).
    double reach_ = 0.0;
    std::vector<double> edge_, floored_, cross_, lengthTerm_;
    std::vector<double> runP_, runA_, runLD_; // before edge t
    std::vector<double> runRaw_;              // raw lengths before edge t
    // Sizes of the sums, for bounds on their rounding.
    double absX_ = 0.0, absY_ = 0.0, absCross_ = 0.0, largest_ = 0.0;
    // An estimate's frame: the order from just after a gap (start), the direction of that gap
    // (the cut), the points and raw lengths in that order, neighbours (by rotated slot of the
    // first) by how near to the centroid their line passes and points by how far the centroid
    // must move before they could reach the cut, each less a margin, nearest first, and how near
    // the line through the last and first passes. The second frame starts half way round from
    // the first, for the changes that reach the first one's ends.
    struct Frame
    {
        int start = 0;
        double cutX = 1.0, cutY = 0.0;
        std::vector<double> xr, yr, raw;
        std::vector<std::pair<double, int>> nearLines, nearCut;
        double nearestLine = 0.0; // the first of nearLines (infinity: none)
        double wrapLine = 0.0;
    };
    // What beginBuild leaves the frames: the direction of each one's cut, and whether the loop
    // is built for changes.
    double cut_[2] = {0.0, 0.0};
    bool forChanges_ = false;
    // The change in the given frame: 1 told, 0 not told, -1 it reaches the frame's ends.
    int estimateIn(Sparse& c) const;
    Frame frames_[2];
};

// Called for every point and slot a change looks at: inline, as the library is built
// position-independent and its plain functions are then never inlined.

// (Worked out rather than chosen: which way they go is as good as random.)
inline int AngularLoop::reducedOf(const Sparse& c, int old) const
{
    return old - static_cast<int>((c.removed >= 0) & (old > c.removed));
}

inline int AngularLoop::oldOfReduced(const Sparse& c, int r) const
{
    return r + static_cast<int>((c.removed >= 0) & (r >= c.removed));
}

inline int AngularLoop::reducedAt(const Sparse& c, int p) const
{
    const std::size_t i = static_cast<std::size_t>(p);
    return c.mapMark[i] == c.mapStamp ? c.pointAtPosition[i] : p;
}

inline int AngularLoop::positionOf(const Sparse& c, int r) const
{
    const std::size_t i = static_cast<std::size_t>(r);
    return c.mapMark[i] == c.mapStamp ? c.positionOfPoint[i] : r;
}

inline int AngularLoop::newSlotOf(const Sparse& c, int old) const
{
    const int p = positionOf(c, reducedOf(c, old));
    return c.hasNew && p >= c.slot ? p + 1 : p;
}

inline int AngularLoop::oldSlotOf(const Sparse& c, int slot) const
{
    if (c.hasNew && slot == c.slot)
        return -1;
    const int p = c.hasNew && slot > c.slot ? slot - 1 : slot;
    return oldOfReduced(c, reducedAt(c, p));
}

inline bool AngularLoop::Change::keepsEdges(int from, int to) const
{
    const int k = static_cast<int>(newOf.size());
    const auto at = [this](int t) { return brokenBefore[static_cast<std::size_t>(t)]; };
    const int broken = from <= to ? at(to) - at(from) : at(k) - at(from) + at(to);
    return broken == 0;
}

inline double AngularLoop::edgeAfter(const Change& c, int t) const
{
    return t < c.firstEdge ? edge_[static_cast<std::size_t>(t)] : c.edges[static_cast<std::size_t>(t - c.firstEdge)].raw;
}

inline double AngularLoop::lengthUpTo(const Sparse& c, int slot) const
{
    const int k = size_;
    if (slot >= k)
        return frames_[c.frame].raw[static_cast<std::size_t>(k)] + c.deltaRaw;
    // The first patch not over before the slot: the slot is inside it, or the patches before it
    // are all it comes after.
    // (Halving by a choice of index, not a jump: the outcomes are too even to predict.)
    std::size_t before = 0, count = c.patches.size();
    while (count > 1) {
        const std::size_t half = count / 2;
        before = c.patches[before + half].newAfter <= slot ? before + half : before;
        count -= half;
    }
    if (count == 1 && c.patches[before].newAfter <= slot)
        ++before;
    const auto done = c.patches.begin() + static_cast<std::ptrdiff_t>(before);
    if (done != c.patches.end() && done->newBefore < slot) {
        // Inside a patch: as estimateIn added it, from the patch's start edge by edge.
        return c.lengths[static_cast<std::size_t>(done->lengths + (slot - done->newBefore))];
    }
    // Elsewhere the old point's running length, with the patches before it.
    const int old = before == 0 ? slot : slot - (c.patches[before - 1].newAfter - c.patches[before - 1].after);
    return frames_[c.frame].raw[static_cast<std::size_t>(old)] + c.patchRaw[before];
}
