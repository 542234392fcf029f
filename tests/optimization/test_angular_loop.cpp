// A loop of points ordered round their centroid, changed by taking a point out and putting one
// in: the exact change (every value the plain computation gives, bit for bit) and the estimated
// one (the same order round the loop, each value within its bound). The reference is the plain
// ordering and the plain regularity and edge-length sums, on the changed list of points.

#include "elements/Random.h"
#include "optimization/ActiveGeometry.h"
#include "optimization/AngularLoop.h"
#include "optimization/LengthTerms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double kThreshold = 1e-16;
constexpr double kLength = 0.7;

double uniform(double a, double b)
{
    return a + (b - a) * kovaRand() / KOVA_RAND_MAX;
}

struct Points
{
    std::vector<double> xs, ys;
    double x(int i) const { return xs[static_cast<std::size_t>(i)]; }
    double y(int i) const { return ys[static_cast<std::size_t>(i)]; }
    int size() const { return static_cast<int>(xs.size()); }
};

// The plain computation on a list of points: its order, regularity and edge-length share.
struct Plain
{
    std::vector<int> order;
    double regularity = 0.0, lengthShare = 0.0;
    std::vector<double> edges; // raw length of each edge of the order
};

Plain plainOf(const Points& p)
{
    Plain out;
    std::vector<int> places;
    for (int i = 0; i < p.size(); ++i)
        places.push_back(i);
    std::vector<std::pair<double, int>> byAngle;
    orderAroundCentroid(places, p.xs, p.ys, byAngle, out.order);
    const int k = p.size();
    out.regularity = polygonRegularityAt<double>(p, out.order.data(), k, kThreshold);
    out.lengthShare = edgeLengthShareAt<double>(p, out.order.data(), k, kLength, false, 0.0);
    for (int t = 0; t < k; ++t) {
        const int a = out.order[static_cast<std::size_t>(t)], b = out.order[static_cast<std::size_t>((t + 1) % k)];
        out.edges.push_back(std::hypot(p.x(b) - p.x(a), p.y(b) - p.y(a)));
    }
    return out;
}

struct Shape
{
    const char* name;
    std::function<Points()> make;
    // The share of changes the estimate must tell (it gives up where points are nearly in line
    // with the centroid, as one sitting on it is with every other, and where a change reaches
    // the ends of its order: often in a small loop, which is then worked out exactly).
    double told;
};

Points scattered(int k)
{
    Points p;
    for (int i = 0; i < k; ++i) {
        p.xs.push_back(uniform(0.0, 4.0));
        p.ys.push_back(uniform(0.0, 4.0));
    }
    return p;
}

const Shape kShapes[] = {
    {"few scattered", [] { return scattered(6); }, 0.0},
    {"scattered", [] { return scattered(60); }, 0.8},
    {"many scattered", [] { return scattered(400); }, 0.8},
    {"tight clusters",
     [] {
         Points p;
         for (int i = 0; i < 200; ++i) {
             const double cx = 1.0 + 2.0 * (i % 4 / 2), cy = 1.0 + 2.0 * (i % 2);
             p.xs.push_back(cx + uniform(-1e-3, 1e-3));
             p.ys.push_back(cy + uniform(-1e-3, 1e-3));
         }
         return p;
     },
     0.6},
    {"ring",
     [] {
         Points p;
         for (int i = 0; i < 200; ++i) {
             const double t = uniform(0.0, 2.0 * M_PI), r = uniform(1.5, 2.0);
             p.xs.push_back(2.0 + r * std::cos(t));
             p.ys.push_back(2.0 + r * std::sin(t));
         }
         return p;
     },
     0.8},
    {"points in one place",
     [] {
         Points p = scattered(40);
         for (int i = 0; i < 10; ++i) {
             p.xs.push_back(p.xs[static_cast<std::size_t>(i)]);
             p.ys.push_back(p.ys[static_cast<std::size_t>(i)]);
         }
         return p;
     },
     0.8},
    {"a point at the centroid",
     [] {
         Points p = scattered(30);
         double sx = 0.0, sy = 0.0;
         for (int i = 0; i < 30; ++i) {
             sx += p.xs[static_cast<std::size_t>(i)];
             sy += p.ys[static_cast<std::size_t>(i)];
         }
         p.xs.push_back(sx / 30.0 + 1e-7);
         p.ys.push_back(sy / 30.0);
         return p;
     },
     0.0},
};

// The changed list: the point at listing index `removed` out, q in at listing index `inserted`.
Points changed(const Points& p, int removed, int inserted, double qx, double qy)
{
    Points out;
    for (int i = 0; i < p.size(); ++i)
        if (i != removed) {
            out.xs.push_back(p.x(i));
            out.ys.push_back(p.y(i));
        }
    out.xs.insert(out.xs.begin() + inserted, qx);
    out.ys.insert(out.ys.begin() + inserted, qy);
    return out;
}

} // namespace

TEST(AngularLoop, ChangesAreExactAndEstimatesHoldTheOrderAndStayWithinTheirBounds)
{
    kovaSrand(41);
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        int estimates = 0, told = 0;
        for (int trial = 0; trial < 60; ++trial) {
            const Points points = shape.make();
            const int k = points.size();
            AngularLoop loop;
            ASSERT_TRUE(loop.build(points.xs.data(), points.ys.data(), k, kThreshold, kLength));
            const Plain before = plainOf(points);
            ASSERT_EQ(loop.regularity(), before.regularity);
            ASSERT_EQ(loop.lengthShare(), before.lengthShare);

            // A point moved (near or far), or one taken out and another put in elsewhere.
            const int removed = kovaRand() % k;
            const int inserted = trial % 3 == 0 ? kovaRand() % k : removed;
            const double reach = trial % 2 == 0 ? 0.05 : 3.0;
            const double qx = points.x(removed) + uniform(-reach, reach), qy = points.y(removed) + uniform(-reach, reach);
            const Points after = changed(points, removed, inserted, qx, qy);
            const Plain expected = plainOf(after);
            SCOPED_TRACE("trial " + std::to_string(trial));

            AngularLoop::Change exact;
            exact.movePoint(k, removed, inserted, qx, qy);
            loop.change(exact);
            std::vector<int> order;
            for (int t = 0; t < k; ++t) {
                const int old = exact.oldSlot(t);
                // As new listing indices.
                if (old < 0) {
                    order.push_back(inserted);
                    continue;
                }
                const int listing = loop.at(old);
                const int rest = listing - (listing > removed ? 1 : 0);
                order.push_back(rest + (rest >= inserted ? 1 : 0));
            }
            EXPECT_EQ(order, expected.order);
            EXPECT_EQ(loop.regularityAfter(exact), expected.regularity);
            EXPECT_EQ(loop.lengthShareAfter(exact), expected.lengthShare);

            AngularLoop::Sparse estimate;
            estimate.removedSlot = loop.slotOf(removed);
            estimate.hasNew = true;
            estimate.qx = qx;
            estimate.qy = qy;
            ++estimates;
            if (!loop.estimateChange(estimate))
                continue;
            ++told;
            // The same points round the loop, from some point on.
            std::vector<std::pair<double, double>> round, expectedRound;
            for (int t = 0; t < k; ++t) {
                const int old = loop.oldSlotOf(estimate, t);
                const int listing = old < 0 ? -1 : loop.at(loop.unrotated(estimate.frame, old));
                round.emplace_back(old < 0 ? qx : points.x(listing), old < 0 ? qy : points.y(listing));
                const int e = expected.order[static_cast<std::size_t>(t)];
                expectedRound.emplace_back(after.x(e), after.y(e));
            }
            const auto first = std::find(expectedRound.begin(), expectedRound.end(), round.front());
            ASSERT_NE(first, expectedRound.end());
            const std::size_t shift = static_cast<std::size_t>(first - expectedRound.begin());
            for (std::size_t t = 0; t < round.size(); ++t)
                ASSERT_EQ(round[t], expectedRound[(t + shift) % round.size()]) << "at " << t;
            double value = 0.0, bound = 0.0;
            loop.regularityEstimate(estimate, value, bound);
            EXPECT_LE(std::fabs(value - expected.regularity), bound);
            loop.lengthShareEstimate(estimate, value, bound);
            EXPECT_LE(std::fabs(value - expected.lengthShare), bound);
            // Stretches of the new loop by the estimate's running lengths.
            for (int pair = 0; pair < 20; ++pair) {
                const int from = kovaRand() % k, to = kovaRand() % k;
                double sum = 0.0;
                for (int t = from; t != to; t = (t + 1) % k)
                    sum += expected.edges[(static_cast<std::size_t>(t) + shift) % static_cast<std::size_t>(k)];
                const double length = to >= from ? loop.lengthUpTo(estimate, to) - loop.lengthUpTo(estimate, from)
                                                 : loop.lengthUpTo(estimate, k) - loop.lengthUpTo(estimate, from) +
                                                       loop.lengthUpTo(estimate, to);
                EXPECT_LE(std::fabs(length - sum), loop.lengthsBound(estimate)) << from << " to " << to;
            }
        }
        EXPECT_GE(told, shape.told * estimates);
    }
}

namespace {

// Layouts the estimate meets after runs and layout commands, for the reuse cases below.
Points lattice(int side)
{
    Points p;
    for (int i = 0; i < side * side; ++i) {
        p.xs.push_back(i % side);
        p.ys.push_back(i / side);
    }
    return p;
}

Points onALine(int k)
{
    Points p;
    for (int i = 0; i < k; ++i) {
        p.xs.push_back(0.5 * i);
        p.ys.push_back(0.25 * i + 1.0);
    }
    return p;
}

Points withCoincident(int k)
{
    Points p = scattered(k);
    for (int i = 0; i < k / 4; ++i) {
        p.xs[static_cast<std::size_t>(k - 1 - i)] = p.xs[static_cast<std::size_t>(i)];
        p.ys[static_cast<std::size_t>(k - 1 - i)] = p.ys[static_cast<std::size_t>(i)];
    }
    return p;
}

// The raw length of the edge from (ax, ay) to (bx, by), as every edge sum adds it.
double rawEdge(double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay;
    return std::sqrt(dx * dx + dy * dy);
}

// Everything an estimate gives that the judging reads, bit for bit.
struct EstimateView
{
    bool told = false;
    std::vector<int> oldSlots, newSlots;
    std::vector<double> lengths;
    double regularity = 0.0, regularityBound = 0.0, share = 0.0, shareBound = 0.0, lengthsBound = 0.0;
    bool operator==(const EstimateView& o) const
    {
        return told == o.told && oldSlots == o.oldSlots && newSlots == o.newSlots && lengths == o.lengths &&
               regularity == o.regularity && regularityBound == o.regularityBound && share == o.share &&
               shareBound == o.shareBound && lengthsBound == o.lengthsBound;
    }
};

EstimateView viewOf(const AngularLoop& loop, AngularLoop::Sparse& c)
{
    EstimateView v;
    v.told = loop.estimateChange(c);
    if (!v.told)
        return v;
    const int k = loop.size();
    for (int t = 0; t < k; ++t)
        v.oldSlots.push_back(loop.oldSlotOf(c, t));
    for (int old = 0; old < k; ++old)
        v.newSlots.push_back(old == c.removed ? -1 : loop.newSlotOf(c, old));
    for (int t = 0; t <= k; ++t)
        v.lengths.push_back(loop.lengthUpTo(c, t));
    loop.regularityEstimate(c, v.regularity, v.regularityBound);
    loop.lengthShareEstimate(c, v.share, v.shareBound);
    v.lengthsBound = loop.lengthsBound(c);
    return v;
}

} // namespace

// One estimate's lists, maps and kept lengths serve the next change, of this loop or of another
// of another size: nothing of an earlier change may show in a later one. Each estimate made with
// the reused scratch is the one a fresh scratch gives, bit for bit; its slot maps are each
// other's inverse and give the plain order; and inside each stretch it changed, its running
// lengths are the plain new edges added one by one.
TEST(AngularLoop, AReusedEstimateIsAFreshOneAndItsMapsAndLengthsAreThePlainOnes)
{
    kovaSrand(7);
    const std::pair<const char*, std::function<Points()>> layouts[] = {
        {"many scattered", [] { return scattered(300); }},
        {"lattice with ties", [] { return lattice(9); }},
        {"few scattered", [] { return scattered(12); }},
        {"points on a line", [] { return onALine(40); }},
        {"coincident points", [] { return withCoincident(80); }},
        {"ring of clusters",
         [] {
             Points p;
             for (int i = 0; i < 150; ++i) {
                 const double t = 2.0 * M_PI * (i % 10) / 10.0;
                 p.xs.push_back(2.0 + 1.5 * std::cos(t) + uniform(-1e-3, 1e-3));
                 p.ys.push_back(2.0 + 1.5 * std::sin(t) + uniform(-1e-3, 1e-3));
             }
             return p;
         }},
    };
    AngularLoop::Sparse reused;
    AngularLoop::Change reusedExact;
    int told = 0, stretches = 0;
    for (int round = 0; round < 3; ++round)
        for (const auto& [name, make] : layouts) {
            SCOPED_TRACE(std::string(name) + ", round " + std::to_string(round));
            const Points points = make();
            const int k = points.size();
            AngularLoop loop;
            ASSERT_TRUE(loop.build(points.xs.data(), points.ys.data(), k, kThreshold, kLength));
            for (int trial = 0; trial < 12; ++trial) {
                // Near moves keep the windows small, far ones make many and join them; some land
                // on another point.
                const int removed = kovaRand() % k;
                const double reach = trial % 3 == 0 ? 0.02 : 2.5;
                double qx = points.x(removed) + uniform(-reach, reach), qy = points.y(removed) + uniform(-reach, reach);
                if (trial % 4 == 3) {
                    const int other = kovaRand() % k;
                    qx = points.x(other);
                    qy = points.y(other);
                }
                SCOPED_TRACE("trial " + std::to_string(trial));
                AngularLoop::Sparse fresh;
                for (AngularLoop::Sparse* c : {&reused, &fresh}) {
                    c->removedSlot = loop.slotOf(removed);
                    c->hasNew = true;
                    c->qx = qx;
                    c->qy = qy;
                }
                const EstimateView again = viewOf(loop, reused);
                ASSERT_TRUE(again == viewOf(loop, fresh));

                // The exact change with a reused change, the one before it made without runs (as
                // a sub-polygon's is, of another point): its edges are the plain new loop's, and
                // its slot maps and kept edges those of the plain new order.
                const int other = kovaRand() % k;
                reusedExact.withRuns = false;
                reusedExact.movePoint(k, other, other, qx + 0.5, qy - 0.5);
                loop.change(reusedExact);
                const Points after = changed(points, removed, removed, qx, qy);
                const Plain expected = plainOf(after);
                reusedExact.withRuns = true;
                reusedExact.movePoint(k, removed, removed, qx, qy);
                loop.change(reusedExact);
                for (int t = 0; t < k; ++t) {
                    const int a = expected.order[static_cast<std::size_t>(t)];
                    const int b = expected.order[static_cast<std::size_t>((t + 1) % k)];
                    ASSERT_EQ(loop.edgeAfter(reusedExact, t), rawEdge(after.x(a), after.y(a), after.x(b), after.y(b)))
                        << "edge " << t;
                }
                ASSERT_EQ(loop.regularityAfter(reusedExact), expected.regularity);
                ASSERT_EQ(loop.lengthShareAfter(reusedExact), expected.lengthShare);
                // New slot of each old one from the plain order (the moved point keeps its
                // listing index): none for the one that moved.
                std::vector<int> newSlotOfOld(static_cast<std::size_t>(k), -1);
                for (int t = 0; t < k; ++t) {
                    const int listing = expected.order[static_cast<std::size_t>(t)];
                    if (listing != removed)
                        newSlotOfOld[static_cast<std::size_t>(loop.slotOf(listing))] = t;
                }
                for (int old = 0; old < k; ++old)
                    ASSERT_EQ(reusedExact.newSlot(old), newSlotOfOld[static_cast<std::size_t>(old)]) << "old " << old;
                for (int pair = 0; pair < 20; ++pair) {
                    const int from = kovaRand() % k, to = kovaRand() % k;
                    bool kept = true;
                    for (int u = from; u != to; u = (u + 1) % k) {
                        const int a = newSlotOfOld[static_cast<std::size_t>(u)];
                        const int b = newSlotOfOld[static_cast<std::size_t>((u + 1) % k)];
                        kept = kept && a >= 0 && b >= 0 && b == (a + 1) % k;
                    }
                    ASSERT_EQ(reusedExact.keepsEdges(from, to), kept) << from << " to " << to;
                }
                if (!again.told)
                    continue;
                ++told;

                // The maps: inverse of each other, and the new point at the estimate's slot.
                auto pointAt = [&](int slot, double& x, double& y) {
                    const int old = again.oldSlots[static_cast<std::size_t>(slot)];
                    const int listing = old < 0 ? -1 : loop.at(loop.unrotated(fresh.frame, old));
                    x = old < 0 ? qx : points.x(listing);
                    y = old < 0 ? qy : points.y(listing);
                };
                for (int t = 0; t < k; ++t) {
                    const int old = again.oldSlots[static_cast<std::size_t>(t)];
                    if (old < 0) {
                        ASSERT_EQ(t, fresh.slot);
                        continue;
                    }
                    ASSERT_NE(old, fresh.removed);
                    ASSERT_EQ(again.newSlots[static_cast<std::size_t>(old)], t) << "slot " << t;
                }
                // The order round the loop is the plain one, from some point on.
                std::vector<std::pair<double, double>> round, plainRound;
                for (int t = 0; t < k; ++t) {
                    double x = 0.0, y = 0.0;
                    pointAt(t, x, y);
                    round.emplace_back(x, y);
                    const int e = expected.order[static_cast<std::size_t>(t)];
                    plainRound.emplace_back(after.x(e), after.y(e));
                }
                const auto first = std::find(plainRound.begin(), plainRound.end(), round.front());
                ASSERT_NE(first, plainRound.end());
                const std::size_t shift = static_cast<std::size_t>(first - plainRound.begin());
                for (std::size_t t = 0; t < round.size(); ++t)
                    ASSERT_EQ(round[t], plainRound[(t + shift) % round.size()]) << "at " << t;
                // Inside each changed stretch, one plain edge more at each slot.
                for (const AngularLoop::Sparse::Patch& patch : fresh.patches) {
                    ++stretches;
                    for (int t = patch.newBefore + 1; t < patch.newAfter; ++t) {
                        double ax = 0.0, ay = 0.0, bx = 0.0, by = 0.0;
                        pointAt(t - 1, ax, ay);
                        pointAt(t, bx, by);
                        ASSERT_EQ(again.lengths[static_cast<std::size_t>(t)],
                                  again.lengths[static_cast<std::size_t>(t - 1)] + rawEdge(ax, ay, bx, by))
                            << "slot " << t;
                    }
                }
            }
        }
    // The cases above reach the estimate's windows and stretches, not only its refusals.
    EXPECT_GT(told, 60);
    EXPECT_GT(stretches, 60);
}

TEST(AngularLoop, ABuildIsTakenForAnotherOnlyFromTheSameArgumentsBitForBit)
{
    // A polygon made anew keeps a sub-polygon built from the same arguments: anything a build
    // reads that differs, down to the sign of a zero, or a build that did not make a loop for
    // changes, must make it build again.
    kovaSrand(5);
    Points p = scattered(12);
    p.xs[3] = 0.0;
    const double unset = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        std::function<void(Points&, double&, double&, int&)> change;
        bool same;
    };
    const Case cases[] = {
        {"the same", [](Points&, double&, double&, int&) {}, true},
        {"a coordinate a unit in the last place off",
         [](Points& q, double&, double&, int&) { q.ys[7] = std::nextafter(q.ys[7], 10.0); }, false},
        {"a zero of the other sign", [](Points& q, double&, double&, int&) { q.xs[3] = -0.0; }, false},
        {"two points exchanged", [](Points& q, double&, double&, int&) { std::swap(q.xs[1], q.xs[2]); std::swap(q.ys[1], q.ys[2]); },
         false},
        {"one point fewer", [](Points&, double&, double&, int& count) { --count; }, false},
        {"another threshold", [](Points&, double& threshold, double&, int&) { threshold = 2e-16; }, false},
        {"an expected length", [](Points&, double&, double& length, int&) { length = kLength; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AngularLoop loop;
        ASSERT_TRUE(loop.build(p.xs.data(), p.ys.data(), p.size(), kThreshold, unset));
        Points q = p;
        double threshold = kThreshold, length = unset;
        int count = p.size();
        c.change(q, threshold, length, count);
        EXPECT_EQ(loop.builtFrom(q.xs.data(), q.ys.data(), count, threshold, length), c.same);
    }
    // A loop not made for changes, or not made at all (a position not finite), stands for none.
    AngularLoop loop;
    EXPECT_FALSE(loop.builtFrom(p.xs.data(), p.ys.data(), 0, kThreshold, unset));
    ASSERT_TRUE(loop.build(p.xs.data(), p.ys.data(), p.size(), kThreshold, unset, false));
    EXPECT_FALSE(loop.builtFrom(p.xs.data(), p.ys.data(), p.size(), kThreshold, unset));
    Points broken = p;
    broken.xs[5] = std::numeric_limits<double>::infinity();
    ASSERT_TRUE(loop.build(p.xs.data(), p.ys.data(), p.size(), kThreshold, unset));
    EXPECT_FALSE(loop.build(broken.xs.data(), broken.ys.data(), broken.size(), kThreshold, unset));
    EXPECT_FALSE(loop.builtFrom(broken.xs.data(), broken.ys.data(), broken.size(), kThreshold, unset));
}
