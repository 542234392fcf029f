#pragma once
// What judging swaps by difference keeps of each polygon of the judged set at the present vector
// (SwapJudge.h), so that a polygon holding one or both of the swapped entities is worked out
// from what the swap can change rather than in full:
// - a polygon holding both keeps its points where they were (the two exchange places): its
//   order stands when its centroid moves too little to reorder it, and with it the regularity
//   and edge lengths; of its order terms only those of the shared sets holding one of the two
//   change (a point leaves the set, another joins it);
// - a polygon holding one sees that point move: the centroid's sums, the point's new place in
//   the order and the edge sums are worked out from the first change on, and of the order terms
//   the shared set of that point and the boundary runs the move passes through;
// - its centre for PS (its coordinates added in the order of their values) from the first value
//   that changed.
// Each result is the one SetEnergy::polygonShares and measurePolygon give, bit for bit. A
// polygon below `smallest` members, naming a member twice or whose order cannot be told this way
// is left to the caller, who works it out in full.

#include "optimization/AngularLoop.h"
#include "optimization/EnergyEngine.h"

#include <cstdint>
#include <utility>
#include <vector>

class SwapPolygons
{
public:
    // Below this many members the plain functions are quicker than the kept loop (and never
    // below four). Set only while nothing is judged.
    static int smallest;

    // Forgets every polygon (the vector changed everywhere).
    void reset(const EnergyPlan& plan, const SetEnergy& energy, const EvaluationSettings& settings);
    // Forgets the polygons holding entity e (it moved).
    void forgetAround(int e);

    // Makes what is kept of polygon p if it is not there; not thread-safe: done before judging.
    void prepare(int p);
    // The same for each of the polygons ps (no repeats) on the energy's threads: every polygon's
    // loop (makeLoops), then their groups and value orders (makeParts), so that a large polygon,
    // made anew after each kept swap it holds, is not left to one thread while the others wait.
    void prepareAll(const std::vector<int>& ps)
    {
        makeLoops(ps);
        makeParts();
    }
    // Each returns the CPU the longest of its tasks took (on the thread that ran it).
    double makeLoops(const std::vector<int>& ps);
    double makeParts();
    bool prepared(int p) const { return made_[static_cast<std::size_t>(p)] != 0; }

    // Scratch of one thread's judgements.
    struct Scratch
    {
        std::vector<int> slots;
        std::vector<std::pair<int, int>> listed; // new slot, old listing index (-1: the moved one)
        std::vector<double> runs, runBounds;
        ExactSum share;
        AngularLoop::Change main, inner;
        AngularLoop::Sparse sparse, subset;
        std::vector<int> affected;
        std::vector<std::pair<int, int>> simple; // run, patch
        std::vector<std::pair<int, int>> nodes; // new slot, index among the shared (-1: joining)
        std::vector<double> terms;
        std::vector<double> xs, ys;
        AngularLoop small;
        std::vector<double> known; // per group: a sub-polygon's regularity and bound (-1: none)
    };
    // Polygon p with entity a at position (ax, ay) and b at (bx, by) after the swap, holds telling
    // which it holds (bit 1 a, bit 2 b): its AR, LD and TO shares, the sums of its coordinates in
    // index order (for DD) and, for a polygon holding one of them, its PS measures (fresh). False
    // when p must be worked out in full.
    struct Result
    {
        double ar = 0.0, ld = 0.0, to = 0.0;
        double sumX = 0.0, sumY = 0.0;
        RelationshipSizes sizes;
    };
    bool judge(int p, int a, int b, int holds, double ax, double ay, double bx, double by, Scratch& s,
               Result& out) const;
    // The same estimated: each share within its bound of the exact one, the index-order sums
    // within sumsBound (each coordinate's), the PS measures exact. False when the estimate cannot
    // tell (too nearly in line) or p is not kept.
    struct Estimate
    {
        double ar = 0.0, ld = 0.0, to = 0.0;
        double arBound = 0.0, ldBound = 0.0, toBound = 0.0;
        double sumX = 0.0, sumY = 0.0, sumsBound = 0.0;
        RelationshipSizes sizes;
    };
    bool estimate(int p, int a, int b, int holds, double ax, double ay, double bx, double by, Scratch& s,
                  Estimate& out) const;

private:
    struct MakeScratch;
    // Whether the order-term group of polygon p holds member place `place`.
    bool holdsPlace(int p, std::size_t group, int place) const;
    // The PS measures of polygon p with member place `place` at (qx, qy).
    void movedSizes(int p, int place, double qx, double qy, RelationshipSizes& out) const;

    struct Group
    {
        std::vector<int> slots; // order slots of the shared members, ascending
        // The same as rotated slots of the loop's frames (AngularLoop::Sparse), ascending, and
        // the run from each to the next.
        std::vector<int> rotatedSlots[2];
        std::vector<double> rotatedRuns[2];
        AngularLoop subset; // the shared members in order (three or more)
        bool subsetMade = false; // subset built from the members as they are
        double sub = 0.0, con = 0.0;
        std::vector<double> runs; // boundary runs from each shared slot to the next
        double length = 0.0;      // the neighbour's expected edge length
        std::int64_t times = 0;
    };
    struct Polygon
    {
        bool usable = false;
        AngularLoop loop; // the members in index order
        std::vector<Group> groups;
        // Coordinates in the order of their values (key, member place), the values, and the
        // running sums of the values in that order.
        std::vector<std::pair<std::int64_t, int>> byX, byY;
        std::vector<double> valuesX, valuesY, runX, runY;
    };

    // What judging and estimating polygon p for a swap both start from: the places of the two
    // members when it holds both (their order slots not tied), else the place of the one it
    // holds and where that one goes. False when p is not kept or a slot is tied.
    struct Site
    {
        const Polygon* poly = nullptr;
        std::size_t slot = 0;
        bool wantAR = false, wantLD = false;
        int pa = -1, pb = -1, ta = -1, tb = -1; // holding both: places and order slots
        int pe = -1;                            // holding one: its place and its new point
        double qx = 0.0, qy = 0.0;
    };
    bool siteOf(int p, int a, int b, int holds, double ax, double ay, double bx, double by, Site& out) const;
    void make(int p, Polygon& out) const;
    // The parts of make: the loop's first step (false: p is not kept), then its frames, each group
    // and the value orders, then the loop's last step.
    bool makeLoop(int p, Polygon& out) const;
    void makeGroup(int p, Polygon& out, std::size_t g) const;
    void makeValueOrders(int p, Polygon& out) const;
    double conTerm(const std::vector<double>& runs, int members, double length) const;
    // The term of estimated runs (each within its bound), and a bound on its distance from the
    // exact term.
    double conEstimate(const std::vector<double>& runs, const std::vector<double>& bounds, int members, double length,
                       double& bound) const;
    // A group's terms after the loop's change `change` (which may be none), estimated: the member
    // at old rotated slot `leave` no longer shared and the point (jx, jy) at new rotated slot
    // `join` now shared (-1: none). changed tells whether they differ from the kept ones. False
    // when it cannot tell.
    struct GroupEstimate
    {
        bool changed = false;
        double sub = 0.0, subBound = 0.0, con = 0.0, conBound = 0.0;
    };
    // known: the sub-polygon's estimate (regularity, bound) made already (null: made here).
    bool estimateGroup(const Polygon& poly, const Group& group, const AngularLoop::Sparse& change, int leave, int join,
                       double jx, double jy, Scratch& s, GroupEstimate& out, const double* known = nullptr) const;
    // The estimated regularity of a group's sub-polygon with its member `listing` (index among
    // the group's members) out and the point (jx, jy) in, and its bound; false when it cannot tell.
    static bool estimateSubset(const Group& group, int listing, double jx, double jy, Scratch& s, double& sub,
                               double& bound);

    // The value-order sum with member place's value changed from old to v.
    static double sumWithValue(const std::vector<std::pair<std::int64_t, int>>& by, const std::vector<double>& values,
                               const std::vector<double>& run, int place, double old, double v);

    const EnergyPlan* plan_ = nullptr;
    const SetEnergy* energy_ = nullptr;
    const EvaluationSettings* settings_ = nullptr;
    std::vector<Polygon> polygons_;
    std::vector<char> made_;
    // The polygons makeLoops began and makeParts ends, and their parts after the loop's first
    // step (a group, or one of these).
    std::vector<int> making_;
    std::vector<std::pair<int, int>> parts_;
    static constexpr int kValueOrders = -1, kFirstFrame = -2, kSecondFrame = -3;
};
