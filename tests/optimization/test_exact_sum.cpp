/*
 * Checks that ExactSum returns the exact real sum of its terms rounded once to nearest even,
 * whatever the order of additions. Each case is compared bit for bit through sameBits. References
 * come from hand-worked edge cases or from quadSumOf, which adds in __float128. The tests go on to
 * merging sums, taking terms or whole parts out with a count of -1, and adding a term with a
 * count. They end with a sum merged into itself many times, which must carry without loss.
 */
#include "optimization/ExactSum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

double sumOf(const std::vector<double>& terms)
{
    ExactSum s;
    for (double t : terms)
        s.add(t);
    return s.value();
}

// The same sum in quadruple precision, exact while the terms span fewer than 113 bits with the
// carries, then rounded once to a double.
double quadSumOf(const std::vector<double>& terms)
{
    __float128 q = 0;
    for (double t : terms)
        q += static_cast<__float128>(t);
    return static_cast<double>(q);
}

bool sameBits(double a, double b)
{
    // memcmp tells -0.0 from +0.0, so a sum that cancels must come out as +0.0 to match. Any two
    // NaNs count as equal, whatever their payloads.
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

} // namespace

TEST(ExactSum, RoundsTheExactSumOnceToNearestEven)
{
    // With u = 2^-53, 1 + u lies exactly halfway between 1 and 1 + 2^-52. The tie goes to the even
    // significand, 1. Likewise 1 + 3u ties between 1 + 2u and 1 + 4u and goes up to 1 + 4u.
    const double u = std::ldexp(1.0, -53); // half an ulp of 1
    struct Case
    {
        const char* name;
        std::vector<double> terms;
        double expected;
    };
    const Case cases[] = {
        {"empty", {}, 0.0},
        {"a plain walk would lose the small term", {1.0, 1e-30, -1.0}, 1e-30},
        {"half an ulp ties to even, down", {1.0, u}, 1.0},
        {"half an ulp ties to even, up", {1.0 + 2 * u, u}, 1.0 + 4 * u},
        {"just above half an ulp rounds up", {1.0, u, std::ldexp(1.0, -200)}, 1.0 + 2 * u},
        {"just below half an ulp rounds down", {1.0, u, -std::ldexp(1.0, -200)}, 1.0},
        {"negative ties to even", {-1.0, -u}, -1.0},
        {"cancellation to 0", {0.1, 0.2, -0.1, -0.2}, 0.0},
        {"subnormals add exactly", {DBL_TRUE_MIN, DBL_TRUE_MIN, 3 * DBL_TRUE_MIN}, 5 * DBL_TRUE_MIN},
        {"into the normals", {DBL_MIN / 2, DBL_MIN / 2}, DBL_MIN},
        {"largest doubles cancel", {DBL_MAX, DBL_MAX, -DBL_MAX}, DBL_MAX},
        {"beyond the largest double", {DBL_MAX, DBL_MAX}, std::numeric_limits<double>::infinity()},
        {"below minus the largest double", {-DBL_MAX, -DBL_MAX / 2}, -std::numeric_limits<double>::infinity()},
        {"extremes together", {DBL_MAX, DBL_TRUE_MIN, -DBL_MAX}, DBL_TRUE_MIN},
        {"an infinity", {1.0, std::numeric_limits<double>::infinity()}, std::numeric_limits<double>::infinity()},
        {"both infinities", {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()},
         std::numeric_limits<double>::quiet_NaN()},
        {"a NaN", {1.0, std::numeric_limits<double>::quiet_NaN()}, std::numeric_limits<double>::quiet_NaN()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_PRED2(sameBits, sumOf(c.terms), c.expected);
        // Summing the reversed list checks that the order of the terms doesn't matter. For
        // example, {-1, 1e-30, 1} must still give exactly 1e-30.
        std::vector<double> reversed(c.terms.rbegin(), c.terms.rend());
        EXPECT_PRED2(sameBits, sumOf(reversed), c.expected);
    }
}

TEST(ExactSum, MatchesQuadruplePrecisionInAnyOrderInPartsAndByDifference)
{
    std::mt19937_64 random(11);
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        // Terms of both signs over a range of 2^40 with plenty of cancellation.
        std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
        std::uniform_int_distribution<int> exponent(-20, 20);
        // Precedence makes this 1 + ((trial * 7) % 400), so each trial has 1 to 400 terms. Trial 0
        // has one term and trial 60 has 21.
        std::vector<double> terms(1 + trial * 7 % 400);
        for (double& t : terms)
            t = std::ldexp(mantissa(random), exponent(random));
        const double expected = quadSumOf(terms);
        EXPECT_PRED2(sameBits, sumOf(terms), expected);

        std::shuffle(terms.begin(), terms.end(), random);
        EXPECT_PRED2(sameBits, sumOf(terms), expected);

        // In three parts merged, and with two terms taken out and put in again.
        ExactSum parts[3];
        for (std::size_t k = 0; k < terms.size(); ++k)
            parts[k % 3].add(terms[k]);
        // The merges run from parts[2] into parts[1] and then into parts[0], so parts[0] ends up
        // holding every term.
        parts[1].merge(parts[2]);
        parts[0].merge(parts[1]);
        EXPECT_PRED2(sameBits, parts[0].value(), expected);
        // A count of -1 takes a term out again. Removing both end terms and adding them back in
        // the other order must leave the same bits.
        parts[0].add(terms[0], -1);
        parts[0].add(terms.back(), -1);
        parts[0].add(terms.back());
        parts[0].add(terms[0]);
        EXPECT_PRED2(sameBits, parts[0].value(), expected);

        // A part merged in and taken out again whole leaves the rest.
        ExactSum rest;
        ExactSum odd;
        std::vector<double> even;
        for (std::size_t k = 0; k < terms.size(); ++k) {
            rest.add(terms[k]);
            if (k % 2)
                odd.add(terms[k]);
            else
                even.push_back(terms[k]);
        }
        // Merging with -1 subtracts every odd-index term, so only the even-index terms should
        // remain.
        rest.merge(odd, -1);
        EXPECT_PRED2(sameBits, rest.value(), quadSumOf(even));

        // A term counted several times is that many additions.
        ExactSum counted;
        ExactSum repeated;
        // Each trial uses a count from 1 to 37. It must match that many separate additions of the
        // same term.
        const std::int64_t times = 1 + trial % 37;
        for (double t : terms) {
            counted.add(t, times);
            for (std::int64_t k = 0; k < times; ++k)
                repeated.add(t);
        }
        EXPECT_PRED2(sameBits, counted.value(), repeated.value());
    }
}

TEST(ExactSum, APartTakenOutTakesItsInfinitiesAndNaNsWithIt)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        std::vector<double> rest, part;
    };
    const Case cases[] = {
        {"an infinity", {1.0, -2.5}, {inf, 3.0}},
        {"both infinities", {0.5}, {inf, -inf}},
        {"a NaN", {DBL_MAX, DBL_MAX}, {nan, -DBL_MAX}},
        {"the largest and the least", {DBL_TRUE_MIN}, {DBL_MAX, -DBL_MAX / 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExactSum all;
        ExactSum part;
        for (double t : c.rest)
            all.add(t);
        for (double t : c.part) {
            all.add(t);
            part.add(t);
        }
        // Taking the part out must also remove its infinities and NaNs, leaving exactly the rest's
        // sum. In the NaN case that sum is DBL_MAX + DBL_MAX, which rounds to +inf.
        all.merge(part, -1);
        EXPECT_PRED2(sameBits, all.value(), sumOf(c.rest));
    }
}

TEST(ExactSum, ManyAdditionsCarryWithoutLoss)
{
    // A sum merged into itself 40 times counts its terms 2^40 times: far more additions than a
    // digit could take without carrying. A clear before starts it afresh.
    ExactSum s;
    s.add(5.0);
    // Clearing drops the 5.0, so only the terms added afterwards count.
    s.clear();
    const double third = 1.0 / 3.0;
    s.add(third);
    s.add(-std::ldexp(third, -60));
    // Each self-merge doubles every count, so 40 merges scale the sum by 2^40.
    for (int k = 0; k < 40; ++k)
        s.merge(s);
    const __float128 exact = (static_cast<__float128>(third) - std::ldexp(third, -60)) * std::ldexp(1.0, 40);
    EXPECT_PRED2(sameBits, s.value(), static_cast<double>(exact));
    // Taking out third · 2^40 leaves only the small term scaled by 2^40, that is -third · 2^-60 ·
    // 2^40 = -third · 2^-20.
    s.add(std::ldexp(third, 40), -1);
    EXPECT_PRED2(sameBits, s.value(), -std::ldexp(third, -20));
}
