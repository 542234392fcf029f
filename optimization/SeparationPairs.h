#pragma once
// The pieces of PS that the plain term (SeparationTerms.cpp) and the planned evaluation
// (EnergyEngine.cpp) share, so that both compute every pair alike: the settings of one
// evaluation, a pair's kind and expected distance, and its penalty.
//
// A pair's setup and penalty do not depend on which of the two comes first, except for two
// digons without a shared entity, where the first one's segment is measured against the second
// one's centre.

#include "elements/Log.h"
#include "elements/Settings.h"
#include "optimization/ActiveGeometry.h"

#include <array>
#include <cmath>
#include <vector>

// cos of half the two regular polygons' interior angles, opened by gamma: the angle between the
// centres of two polygons of ni and nj sides that share one entity.
inline double sharedEntityCosine(int ni, int nj, double gammaRadians)
{
    const double theta = 0.5 * ((ni - 2) * M_PI / ni + (nj - 2) * M_PI / nj) + gammaRadians;
    return std::cos(theta);
}

struct SeparationSettings
{
    double epsilon = 0.0;
    double beta = 0.0;
    double gammaRadians = 0.0;
    double rate = 0.0;
    int type = PS_Expect_SqOfDiff;
    // sharedEntityCosine of the common cardinalities, worked out once rather than per pair.
    static constexpr int kTabulatedSides = 16;
    std::array<double, (kTabulatedSides + 1) * (kTabulatedSides + 1)> cosines{};

    double cosine(int ni, int nj) const
    {
        if (ni <= kTabulatedSides && nj <= kTabulatedSides)
            return cosines[static_cast<std::size_t>(ni * (kTabulatedSides + 1) + nj)];
        return sharedEntityCosine(ni, nj, gammaRadians);
    }
};

inline SeparationSettings currentSeparationSettings()
{
    const MainWindowSettings& s = mainSettings();
    SeparationSettings out;
    out.epsilon = s.energyDivisionThreshold;
    out.beta = s.ocBufferScale;
    out.gammaRadians = s.psExpectGamma * M_PI / 180.0;
    out.rate = s.psExpectExpK;
    out.type = g_psType;
    for (int ni = 2; ni <= SeparationSettings::kTabulatedSides; ++ni)
        for (int nj = 2; nj <= SeparationSettings::kTabulatedSides; ++nj)
            out.cosines[static_cast<std::size_t>(ni * (SeparationSettings::kTabulatedSides + 1) + nj)] =
                sharedEntityCosine(ni, nj, out.gammaRadians);
    return out;
}

// The other forms give 0 for every pair.
inline bool hasPairPenalty(int type)
{
    return type == PS_Expect_Exponential_SqOfDiff || type == PS_Expect_Exponential_DiffOfSq ||
           type == PS_Expect_DiffOfSq || type == PS_Expect_SqOfDiff;
}

inline bool usesDifferenceOfSquares(int type)
{
    return type == PS_Expect_Exponential_DiffOfSq || type == PS_Expect_DiffOfSq;
}

inline bool isExponential(int type)
{
    return type == PS_Expect_Exponential_SqOfDiff || type == PS_Expect_Exponential_DiffOfSq;
}

enum class PairKind
{
    Polygons,    // no shared entity, neither a digon
    FirstDigon,  // no shared entity, i a digon: centre of j against i's segment
    SecondDigon, // no shared entity, only j a digon: centre of i against j's segment
    OneShared,
    TwoShared
};

struct PairSetup
{
    int i = 0;
    int j = 0;
    PairKind kind = PairKind::Polygons;
    double D = 0.0;        // expected distance, except for OneShared
    double cosTheta = 0.0; // OneShared
    int a = -1;            // OneShared: the shared entity; digon kinds: the digon's lower entity
    int b = -1;            // digon kinds: the digon's higher entity
    double penalty = 0.0;  // plain value, once known
};

// Positions of a set's entities: x and y by entity index.
struct EntityPositions
{
    const std::vector<double>& xs;
    const std::vector<double>& ys;
    double x(int i) const { return xs[static_cast<std::size_t>(i)]; }
    double y(int i) const { return ys[static_cast<std::size_t>(i)]; }
};

// A pair penalty that is not finite stops the run.
inline void reportInvalidPenalty()
{
    mainSettings().stopRequested = true;
    printError("energy invalid");
}

template <class T>
inline bool addValidPenalty(const T& E, T& sum, bool check, double* plain)
{
    const double value = valueOf(E);
    if (check && !std::isfinite(value))
        reportInvalidPenalty();
    if (plain)
        *plain = value;
    sum += E;
    return true;
}

// Adds the pair penalty of the form in force, given t or s (whichever the form uses).
template <class T>
bool addPenalty(const SeparationSettings& s, const T& base, T& sum, bool check, double* plain)
{
    using std::exp;
    if (isExponential(s.type)) {
        T E = exp(s.rate * base) - 1.0;
        return addValidPenalty<T>(E, sum, check, plain);
    }
    return addValidPenalty<T>(base, sum, check, plain);
}

// Adds the pair's penalty to sum when the measured distance falls short of the expected one;
// false (nothing recorded beyond the distance) otherwise.
template <class T, class Positions>
bool addPairPenalty(const PairSetup& p, const SeparationSettings& s, const Positions& pos, const T& cix, const T& ciy,
                    const T& cjx, const T& cjy, T& sum, bool check, double* plain)
{
    using std::sqrt;
    const bool difference = usesDifferenceOfSquares(s.type);
    if (p.kind == PairKind::OneShared) {
        T dx = cix - cjx;
        T dy = ciy - cjy;
        T q = dx * dx + dy * dy;
        if (s.epsilon > q)
            q = s.epsilon;
        T rix = cix - pos.x(p.a);
        T riy = ciy - pos.y(p.a);
        T rjx = cjx - pos.x(p.a);
        T rjy = cjy - pos.y(p.a);
        T ri = sqrt(rix * rix + riy * riy);
        T rj = sqrt(rjx * rjx + rjy * rjy);
        T D2 = ri * ri + rj * rj - 2.0 * (ri * rj) * p.cosTheta;
        if (!(D2 > q))
            return false;
        if (difference)
            return addPenalty<T>(s, D2 - q, sum, check, plain);
        return addPenalty<T>(s, D2 + q - 2.0 * sqrt(D2) * sqrt(q), sum, check, plain);
    }

    auto constantDistance = [&](const T& q) {
        const double D2 = p.D * p.D;
        if (!(D2 > q))
            return false;
        if (difference)
            return addPenalty<T>(s, D2 - q, sum, check, plain);
        return addPenalty<T>(s, q + D2 - 2.0 * p.D * sqrt(q), sum, check, plain);
    };
    switch (p.kind) {
    case PairKind::FirstDigon:
        return constantDistance(squaredPointSegmentDistance<T>(pos.x(p.a), pos.y(p.a), pos.x(p.b), pos.y(p.b), cjx, cjy));
    case PairKind::SecondDigon:
        return constantDistance(squaredPointSegmentDistance<T>(pos.x(p.a), pos.y(p.a), pos.x(p.b), pos.y(p.b), cix, ciy));
    default: {
        T dx = cix - cjx;
        T dy = ciy - cjy;
        T q = dx * dx + dy * dy;
        if (s.epsilon > q)
            q = s.epsilon;
        return constantDistance(q);
    }
    }
}

// The penalty addPairPenalty adds for plain values, worked out by the same operations in the same
// order (so to the same bits) without its generality; false when the pair does not fall short.
inline bool plainPairPenalty(const PairSetup& p, const SeparationSettings& s, const EntityPositions& pos, double cix,
                             double ciy, double cjx, double cjy, double& penalty)
{
    const bool difference = usesDifferenceOfSquares(s.type);
    double base = 0.0;
    if (p.kind == PairKind::OneShared) {
        const double dx = cix - cjx;
        const double dy = ciy - cjy;
        double q = dx * dx + dy * dy;
        if (s.epsilon > q)
            q = s.epsilon;
        const double rix = cix - pos.x(p.a);
        const double riy = ciy - pos.y(p.a);
        const double rjx = cjx - pos.x(p.a);
        const double rjy = cjy - pos.y(p.a);
        const double ri = std::sqrt(rix * rix + riy * riy);
        const double rj = std::sqrt(rjx * rjx + rjy * rjy);
        const double D2 = ri * ri + rj * rj - 2.0 * (ri * rj) * p.cosTheta;
        if (!(D2 > q))
            return false;
        base = difference ? D2 - q : D2 + q - 2.0 * std::sqrt(D2) * std::sqrt(q);
    } else {
        double q = 0.0;
        if (p.kind == PairKind::FirstDigon) {
            q = squaredPointSegmentDistance<double>(pos.x(p.a), pos.y(p.a), pos.x(p.b), pos.y(p.b), cjx, cjy);
        } else if (p.kind == PairKind::SecondDigon) {
            q = squaredPointSegmentDistance<double>(pos.x(p.a), pos.y(p.a), pos.x(p.b), pos.y(p.b), cix, ciy);
        } else {
            const double dx = cix - cjx;
            const double dy = ciy - cjy;
            q = dx * dx + dy * dy;
            if (s.epsilon > q)
                q = s.epsilon;
        }
        const double D2 = p.D * p.D;
        if (!(D2 > q))
            return false;
        base = difference ? D2 - q : q + D2 - 2.0 * p.D * std::sqrt(q);
    }
    penalty = isExponential(s.type) ? std::exp(s.rate * base) - 1.0 : base;
    return true;
}

struct RelationshipSizes
{
    int n = 0;
    double L = 0.0;
    double R = 0.0;
    double cx = 0.0;
    double cy = 0.0;
    // No pair without a shared entity falls short beyond the sum of the two reaches.
    double reach = 0.0;
};

// The reach of a relationship of expected edge length L and circumradius R, a digon's without
// the half length of its segment.
inline double polygonReach(double L, double R, double beta)
{
    return std::fabs(beta) * std::fabs(L) + std::fabs(R);
}

// Sizes of a relationship of n >= 2 entities with expected edge length L: R, the circumradius of
// its regular polygon, and its reach (polygonReach).
inline void setExpectedSizes(RelationshipSizes& r, int n, double L, const SeparationSettings& s)
{
    r.n = n;
    r.L = L;
    r.R = 0.5 * L / std::sin(M_PI / n);
    r.reach = polygonReach(L, r.R, s.beta);
}

// Kind and expected distance of a pair sharing k entities, the same whichever comes first; false
// for the pairs PS leaves out (a monogon, one entity set, two digons' worth of sharing, three or
// more shared). The caller names the shared entity (OneShared) or the digon's ends (a < b).
inline bool pairKind(const RelationshipSizes& ri, const RelationshipSizes& rj, int k, const SeparationSettings& s,
                     PairSetup& p)
{
    if (ri.n < 2 || rj.n < 2 || (k == ri.n && k == rj.n) || k >= 3)
        return false;
    if (k == 2 && (ri.n == 2 || rj.n == 2))
        return false;
    if (k == 0 && ri.n == 2) {
        p.kind = PairKind::FirstDigon;
        p.D = s.beta * rj.L + rj.R;
    } else if (k == 0 && rj.n == 2) {
        p.kind = PairKind::SecondDigon;
        p.D = s.beta * ri.L + ri.R;
    } else if (k == 0) {
        p.kind = PairKind::Polygons;
        p.D = 0.5 * s.beta * (ri.L + rj.L) + (ri.R + rj.R);
    } else if (k == 1) {
        p.kind = PairKind::OneShared;
        p.cosTheta = s.cosine(ri.n, rj.n);
    } else {
        p.kind = PairKind::TwoShared;
        const double m = 0.5 * (ri.L + rj.L);
        const double ai = std::sqrt(ri.R * ri.R - m * m / 4.0);
        const double aj = std::sqrt(rj.R * rj.R - m * m / 4.0);
        p.D = (ri.R + rj.R) - ((ri.R - ai) + (rj.R - aj));
    }
    return true;
}
