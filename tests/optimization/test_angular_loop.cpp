// A loop of points ordered round their centroid, changed by taking a point out and putting one
// in: the exact change (every value the plain computation gives, bit for bit) and the estimated
// one (the same order round the loop, each value within its bound). The reference is the plain
// ordering and the plain regularity and edge-length sums, on the changed list of points.

#include "elements/Random.h"
#include "optimization/ActiveGeometry.h"
#include "optimization/AngularLoop.h"
#include "optimization/LengthTerms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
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
