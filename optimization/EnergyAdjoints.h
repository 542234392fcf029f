/*
 * Adds hand-derived gradients of the energy's pieces into adjoint arrays without recording any
 * arithmetic. polygonRegularityAdjoint and edgeLengthShareAdjoint each handle one piece.
 * sharedSetAdjoint reuses polygonRegularityAdjoint and then handles run lengths between shared
 * positions. pairPenaltyAdjoint handles a separation penalty between two centres and, for digon
 * pairs, passes its slope on through squaredPointSegmentDistanceAdjoint. Each first recomputes the
 * intermediate values it needs from the positions, then walks them backwards with w as the seed.
 */
#pragma once
// Derivatives of the energy's pieces worked out by hand, for the planned evaluation
// (EnergyEngine.h): each adds w times the gradient of one piece, as the recorded arithmetic of
// the plain terms would give it, to adjoints of the positions it reads. They follow the same
// conventions: a value replaced by a floor carries no derivative, sqrt and fabs have derivative 0
// at 0, and branches are taken on values as the piece takes them.
//
// Positions give x(i) and y(i); Adjoints give x(i) and y(i) as references to add to.

#include "optimization/ActiveGeometry.h"
#include "optimization/OrderTerms.h"
#include "optimization/SeparationPairs.h"

#include <cmath>
#include <cstddef>

// d sqrt(u) / du at u, with the value 0 at u = 0.
inline double sqrtSlope(double root)
{
    // Takes the root rather than u, so callers pass sqrt(u); the slope 0.5/root of sqrt at u, with
    // 0 when the root is 0.
    return root != 0.0 ? 0.5 / root : 0.0;
}

// Gradient of polygonRegularityAt.
template <class Positions, class Adjoints>
void polygonRegularityAdjoint(const Positions& pos, const int* loop, int c, double threshold, double w, Adjoints& adj)
{
    // First pass rebuilds the perimeter P (edges floored at threshold) and the signed area A,
    // which the slopes below need.
    double perimeter = 0.0;
    double area = 0.0;
    for (int k = 1; k <= c; ++k) {
        const int a = loop[k - 1];
        const int b = loop[k % c];
        const double dx = pos.x(b) - pos.x(a);
        const double dy = pos.y(b) - pos.y(a);
        double d2 = dx * dx + dy * dy;
        if (threshold > d2)
            d2 = threshold;
        perimeter += std::sqrt(d2);
        area += pos.x(a) * pos.y(b) - pos.x(b) * pos.y(a);
    }
    area *= 0.5;
    // The slopes make the piece w·(P² − C·|A|) with C = 4c·tan(π/c), which is zero for a regular
    // c-gon: for a square of side s (c = 4), C = 16 and P² = 16s² = C·s².
    const double C = 4.0 * c * std::tan(M_PI / c);
    const double perimeterBar = 2.0 * perimeter * w;
    // |A| has slope sign(A) (0 at 0); A is half the summed cross products.
    const double crossBar = area > 0.0 ? -0.5 * C * w : area < 0.0 ? 0.5 * C * w : 0.0;
    for (int k = 1; k <= c; ++k) {
        const int a = loop[k - 1];
        const int b = loop[k % c];
        const double dx = pos.x(b) - pos.x(a);
        const double dy = pos.y(b) - pos.y(a);
        const double d2 = dx * dx + dy * dy;
        // An edge whose squared length was replaced by the floor has no slope, so only unfloored
        // edges pass a perimeter slope to their ends.
        if (!(threshold > d2)) {
            // 2·sqrtSlope(root)·dx is dx/root, so each end moves along the edge direction by
            // perimeterBar.
            const double slope = perimeterBar * 2.0 * sqrtSlope(std::sqrt(d2));
            adj.x(b) += slope * dx;
            adj.x(a) -= slope * dx;
            adj.y(b) += slope * dy;
            adj.y(a) -= slope * dy;
        }
        // Each cross product xa·yb − xb·ya passes crossBar times the opposite coordinate to each
        // of its four inputs.
        const double xa = pos.x(a), ya = pos.y(a), xb = pos.x(b), yb = pos.y(b);
        adj.x(a) += crossBar * yb;
        adj.y(b) += crossBar * xa;
        adj.x(b) -= crossBar * ya;
        adj.y(a) -= crossBar * xb;
    }
}

// Gradient of edgeLengthShareAt.
template <class Positions, class Adjoints>
void edgeLengthShareAdjoint(const Positions& pos, const int* order, int m, double L, bool digon, double digonWeight,
                            double w, Adjoints& adj)
{
    // Without a digon the piece is w times the sum of (length − L)² over the cyclic edges of
    // order; with one, the sum is first rebuilt to get its slope.
    double sumBar = w;
    if (digon) {
        double sum = 0.0;
        for (int k = 0; k < m; ++k) {
            const int a = order[k];
            const int b = order[(k + 1) % m];
            const double dx = pos.x(b) - pos.x(a);
            const double dy = pos.y(b) - pos.y(a);
            const double d = std::sqrt(dx * dx + dy * dy) - L;
            sum += d * d;
        }
        // S (wS): slope wS + Sw.
        sumBar = w * (digonWeight * sum + sum * digonWeight);
    }
    for (int k = 0; k < m; ++k) {
        const int a = order[k];
        const int b = order[(k + 1) % m];
        const double dx = pos.x(b) - pos.x(a);
        const double dy = pos.y(b) - pos.y(a);
        const double length = std::sqrt(dx * dx + dy * dy);
        // For length 3 and L = 1 the squared-deviation slope is 2·2 = 4 per unit of length, turned
        // into x and y parts by dx/length.
        const double slope = sumBar * 2.0 * (length - L) * 2.0 * sqrtSlope(length);
        adj.x(b) += slope * dx;
        adj.x(a) -= slope * dx;
        adj.y(b) += slope * dy;
        adj.y(a) -= slope * dy;
    }
}

// Gradient of the terms sharedSetTerms hands out (both weighted by w).
template <class Positions, class Adjoints>
void sharedSetAdjoint(const Positions& pos, const int* order, std::size_t m, const int* shared, const std::size_t* at,
                      std::size_t k, double L, bool sub, bool con, double threshold, double w,
                      SharedSetScratch<double>& scratch, Adjoints& adj)
{
    // The polygon term needs at least three shared positions, ordered around their centroid
    // exactly as the term orders them, using the caller's scratch buffers.
    if (sub && k >= 3) {
        scratch.sharedX.clear();
        scratch.sharedY.clear();
        for (std::size_t r = 0; r < k; ++r) {
            scratch.sharedX.push_back(pos.x(shared[r]));
            scratch.sharedY.push_back(pos.y(shared[r]));
        }
        orderAroundCentroid(shared, k, scratch.sharedX.data(), scratch.sharedY.data(), scratch.byAngle, scratch.loop);
        polygonRegularityAdjoint(pos, scratch.loop.data(), static_cast<int>(k), threshold, w, adj);
    }
    if (!con || k < 2)
        return;
    std::vector<double>& lengths = scratch.lengths;
    lengths.assign(k, 0.0);
    // Run r walks order cyclically from at[r] up to at[r+1], wrapping at m, and sums its edge
    // lengths; the last run ends at at[0].
    for (std::size_t r = 0; r < k; ++r) {
        const std::size_t end = at[(r + 1) % k];
        std::size_t p = at[r];
        do {
            const std::size_t q = p + 1 == m ? 0 : p + 1;
            const double dx = pos.x(order[q]) - pos.x(order[p]);
            const double dy = pos.y(order[q]) - pos.y(order[p]);
            lengths[r] += std::sqrt(dx * dx + dy * dy);
            p = q;
        } while (p != end);
    }
    // The slope of the term in each run's length, kept in place of the lengths.
    const double nb = static_cast<double>(m);
    if (k == 2) {
        // With two runs, the shorter is compared with L and the longer with (m − 1)·L; equal
        // lengths count the first as shorter.
        const bool firstShorter = !(lengths[1] < lengths[0]);
        const double shorter = firstShorter ? lengths[0] : lengths[1];
        const double longer = firstShorter ? lengths[1] : lengths[0];
        const double a = shorter - L;
        const double c = longer - (nb - 1.0) * L;
        lengths[firstShorter ? 0 : 1] = 2.0 * a * w;
        lengths[firstShorter ? 1 : 0] = 2.0 * c * w;
    } else {
        const double t = nb * L / static_cast<double>(k);
        for (double& length : lengths)
            length = 2.0 * (length - t) * w;
    }
    // Second walk over the same runs hands each run's slope to every edge in it, along the edge
    // direction.
    for (std::size_t r = 0; r < k; ++r) {
        const std::size_t end = at[(r + 1) % k];
        std::size_t p = at[r];
        do {
            const std::size_t q = p + 1 == m ? 0 : p + 1;
            const int a = order[p];
            const int b = order[q];
            const double dx = pos.x(b) - pos.x(a);
            const double dy = pos.y(b) - pos.y(a);
            const double slope = lengths[r] * 2.0 * sqrtSlope(std::sqrt(dx * dx + dy * dy));
            adj.x(b) += slope * dx;
            adj.x(a) -= slope * dx;
            adj.y(b) += slope * dy;
            adj.y(a) -= slope * dy;
            p = q;
        } while (p != end);
    }
}

// Gradient of squaredPointSegmentDistance (q from the segment a-b), with weight w.
inline void squaredPointSegmentDistanceAdjoint(double ax, double ay, double bx, double by, double qx, double qy, double w,
                                               double& axBar, double& ayBar, double& bxBar, double& byBar, double& qxBar,
                                               double& qyBar)
{
    // The projection parameter t places the nearest point of the line on the segment; only 0 < t <
    // 1 takes the interior branch, and a zero-length segment falls through to the endpoint case.
    const double abx = bx - ax;
    const double aby = by - ay;
    const double ab2 = abx * abx + aby * aby;
    if (ab2 != 0.0) {
        const double t = ((qx - ax) * abx + (qy - ay) * aby) / ab2;
        if (0.0 < t && t < 1.0) {
            const double px = ax + t * abx - qx;
            const double py = ay + t * aby - qy;
            const double pxBar = 2.0 * px * w;
            const double pyBar = 2.0 * py * w;
            double abxBar = pxBar * t;
            double abyBar = pyBar * t;
            // tBar keeps the path through t so the result matches the recorded arithmetic, even
            // though p − q is perpendicular to ab at the projection.
            const double tBar = pxBar * abx + pyBar * aby;
            axBar += pxBar;
            ayBar += pyBar;
            qxBar -= pxBar;
            qyBar -= pyBar;
            // t = num / ab2
            const double numBar = tBar / ab2;
            // From t = num/ab2, the slope in ab2 is −t/ab2 times tBar.
            const double ab2Bar = -tBar * t / ab2;
            qxBar += numBar * abx;
            axBar -= numBar * abx;
            abxBar += numBar * (qx - ax);
            qyBar += numBar * aby;
            ayBar -= numBar * aby;
            abyBar += numBar * (qy - ay);
            abxBar += 2.0 * abx * ab2Bar;
            abyBar += 2.0 * aby * ab2Bar;
            bxBar += abxBar;
            axBar -= abxBar;
            byBar += abyBar;
            ayBar -= abyBar;
            return;
        }
    }
    // Outside the interior, the distance is to the nearer endpoint; on a tie, including a
    // degenerate segment, endpoint a takes the slope.
    const double bqx = bx - qx, bqy = by - qy, aqx = ax - qx, aqy = ay - qy;
    const double toB = bqx * bqx + bqy * bqy;
    const double toA = aqx * aqx + aqy * aqy;
    if (toB < toA) {
        bxBar += 2.0 * bqx * w;
        byBar += 2.0 * bqy * w;
        qxBar -= 2.0 * bqx * w;
        qyBar -= 2.0 * bqy * w;
    } else {
        axBar += 2.0 * aqx * w;
        ayBar += 2.0 * aqy * w;
        qxBar -= 2.0 * aqx * w;
        qyBar -= 2.0 * aqy * w;
    }
}

// Gradient of the pair penalty addPairPenalty adds (nothing where it adds nothing), with weight
// w: into the adjoints of the centres (ci, cj) and of the entities the pair reads.
template <class Positions, class Adjoints>
void pairPenaltyAdjoint(const PairSetup& p, const SeparationSettings& s, const Positions& pos, double cix, double ciy,
                        double cjx, double cjy, double w, double& cixBar, double& ciyBar, double& cjxBar, double& cjyBar,
                        Adjoints& adj)
{
    // Difference types penalise a difference of squares; the others a squared difference of
    // distances.
    const bool difference = usesDifferenceOfSquares(s.type);
    // The slope of the penalty in its base (t or s).
    auto baseSlope = [&](double base) { return isExponential(s.type) ? s.rate * std::exp(s.rate * base) * w : w; };
    // Centre distance q with its floor; its slope goes to the centres unless floored.
    const double dx = cix - cjx;
    const double dy = ciy - cjy;
    double q = dx * dx + dy * dy;
    // The floor keeps q at least epsilon; a floored q gives the centres no slope, matching the
    // rule that a floored value carries no derivative.
    const bool floored = s.epsilon > q;
    if (floored)
        q = s.epsilon;
    auto centresBar = [&](double qBar) {
        if (floored)
            return;
        cixBar += 2.0 * dx * qBar;
        ciyBar += 2.0 * dy * qBar;
        cjxBar -= 2.0 * dx * qBar;
        cjyBar -= 2.0 * dy * qBar;
    };

    // For a pair sharing one entity, the target squared distance D² comes from the law of cosines
    // on the centres' distances ri and rj to it: ri = rj = 1 with cosTheta = 0 gives D² = 2.
    if (p.kind == PairKind::OneShared) {
        const double sx = pos.x(p.a), sy = pos.y(p.a);
        const double rix = cix - sx, riy = ciy - sy, rjx = cjx - sx, rjy = cjy - sy;
        const double ri = std::sqrt(rix * rix + riy * riy);
        const double rj = std::sqrt(rjx * rjx + rjy * rjy);
        const double D2 = ri * ri + rj * rj - 2.0 * (ri * rj) * p.cosTheta;
        // No penalty, and so no gradient, unless D² exceeds q.
        if (!(D2 > q))
            return;
        double D2Bar = 0.0, qBar = 0.0;
        if (difference) {
            const double bBar = baseSlope(D2 - q);
            D2Bar = bBar;
            qBar = -bBar;
        } else {
            // The base is (√D² − √q)² written out, so each square root carries its own slope.
            const double rootD2 = std::sqrt(D2), rootQ = std::sqrt(q);
            const double bBar = baseSlope(D2 + q - 2.0 * rootD2 * rootQ);
            D2Bar = bBar * (1.0 - 2.0 * rootQ * sqrtSlope(rootD2));
            qBar = bBar * (1.0 - 2.0 * rootD2 * sqrtSlope(rootQ));
        }
        centresBar(qBar);
        const double riBar = D2Bar * (2.0 * ri - 2.0 * rj * p.cosTheta);
        const double rjBar = D2Bar * (2.0 * rj - 2.0 * ri * p.cosTheta);
        // These are riBar·rix/ri and rjBar·rjy/rj in effect; the shared entity receives the
        // negated sum because ri and rj point away from it.
        const double iSlope = riBar * 2.0 * sqrtSlope(ri), jSlope = rjBar * 2.0 * sqrtSlope(rj);
        cixBar += iSlope * rix;
        ciyBar += iSlope * riy;
        cjxBar += jSlope * rjx;
        cjyBar += jSlope * rjy;
        adj.x(p.a) -= iSlope * rix + jSlope * rjx;
        adj.y(p.a) -= iSlope * riy + jSlope * rjy;
        return;
    }

    const bool digon = p.kind == PairKind::FirstDigon || p.kind == PairKind::SecondDigon;
    const bool firstIsSegment = p.kind == PairKind::FirstDigon;
    // For a digon, the centre not given as a segment becomes the point q, and q is replaced by its
    // squared distance to segment a-b.
    const double qx = firstIsSegment ? cjx : cix, qy = firstIsSegment ? cjy : ciy;
    if (digon)
        q = squaredPointSegmentDistance<double>(pos.x(p.a), pos.y(p.a), pos.x(p.b), pos.y(p.b), qx, qy);
    const double D2 = p.D * p.D;
    if (!(D2 > q))
        return;
    // Here the target D is fixed by the setup, so only q carries a slope.
    double qBar = 0.0;
    if (difference) {
        qBar = -baseSlope(D2 - q);
    } else {
        const double rootQ = std::sqrt(q);
        qBar = baseSlope(q + D2 - 2.0 * p.D * rootQ) * (1.0 - 2.0 * p.D * sqrtSlope(rootQ));
    }
    if (!digon) {
        centresBar(qBar);
        return;
    }
    double axBar = 0.0, ayBar = 0.0, bxBar = 0.0, byBar = 0.0, qxBar = 0.0, qyBar = 0.0;
    // The segment's ends take their slopes directly, and the point's slope goes back to whichever
    // centre supplied it.
    squaredPointSegmentDistanceAdjoint(pos.x(p.a), pos.y(p.a), pos.x(p.b), pos.y(p.b), qx, qy, qBar, axBar, ayBar, bxBar,
                                       byBar, qxBar, qyBar);
    adj.x(p.a) += axBar;
    adj.y(p.a) += ayBar;
    adj.x(p.b) += bxBar;
    adj.y(p.b) += byBar;
    (firstIsSegment ? cjxBar : cixBar) += qxBar;
    (firstIsSegment ? cjyBar : ciyBar) += qyBar;
}
