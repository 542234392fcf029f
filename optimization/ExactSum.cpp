#include "optimization/ExactSum.h"

#include <cmath>
#include <limits>

namespace {

constexpr std::int64_t kBase = std::int64_t(1) << 32;

// Digits into [0, 2^32) from `from` up, the last one keeping the sign and what lies beyond.
void carryDigits(std::int64_t* digits, int count, int from)
{
    for (int d = from; d + 1 < count; ++d) {
        const std::int64_t carried = digits[d] >> 32; // floor, also below 0
        digits[d] -= carried * kBase;
        digits[d + 1] += carried;
    }
}

// Bits [from, from + count) of the digits (count at most 64), from below 0 reading zeros.
std::uint64_t bitsAt(const std::int64_t* digits, int from, int count)
{
    std::uint64_t out = 0;
    for (int k = 0; k < count; ++k) {
        const int bit = from + k;
        if (bit < 0)
            continue;
        if ((static_cast<std::uint64_t>(digits[bit >> 5]) >> (bit & 31)) & 1u)
            out |= std::uint64_t(1) << k;
    }
    return out;
}

// Any bit below position `below`.
bool anyBitBelow(const std::int64_t* digits, int below)
{
    if (below <= 0)
        return false;
    const int whole = below >> 5;
    for (int d = 0; d < whole; ++d)
        if (digits[d] != 0)
            return true;
    const int rest = below & 31;
    return rest != 0 && (static_cast<std::uint64_t>(digits[whole]) & ((std::uint64_t(1) << rest) - 1)) != 0;
}

} // namespace

void ExactSum::addSpecial(bool isNaN, bool negative, std::int64_t times)
{
    if (isNaN)
        nan_ += times;
    else if (negative)
        negativeInfinity_ += times;
    else
        positiveInfinity_ += times;
}

void ExactSum::carry()
{
    pending_ = 0;
    if (high_ < low_)
        return;
    carryDigits(digits_, kDigits, low_);
    low_ = kDigits;
    high_ = -1;
    for (int d = 0; d < kDigits; ++d)
        if (digits_[d] != 0) {
            if (d < low_)
                low_ = d;
            high_ = d;
        }
}

void ExactSum::merge(const ExactSum& other, int sign)
{
    const bool subtract = sign < 0;
    nan_ += subtract ? -other.nan_ : other.nan_;
    positiveInfinity_ += subtract ? -other.positiveInfinity_ : other.positiveInfinity_;
    negativeInfinity_ += subtract ? -other.negativeInfinity_ : other.negativeInfinity_;
    if (other.high_ < other.low_)
        return;
    // Both sides hold digits below 2^62 in size: their sum still fits, then it is carried.
    if (pending_ + other.pending_ + 1 >= kPendingLimit)
        carry();
    if (subtract) {
        for (int d = other.low_; d <= other.high_; ++d)
            digits_[d] -= other.digits_[d];
    } else {
        for (int d = other.low_; d <= other.high_; ++d)
            digits_[d] += other.digits_[d];
    }
    if (other.low_ < low_)
        low_ = other.low_;
    if (other.high_ > high_)
        high_ = other.high_;
    pending_ += other.pending_ + 1;
    if (pending_ >= kPendingLimit || other.pending_ + 1 >= kPendingLimit)
        carry();
}

double ExactSum::value() const
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    if (nan_ != 0 || (positiveInfinity_ != 0 && negativeInfinity_ != 0))
        return kNaN;
    if (positiveInfinity_ != 0)
        return positiveInfinity_ > 0 ? kInfinity : kNaN;
    if (negativeInfinity_ != 0)
        return negativeInfinity_ > 0 ? -kInfinity : kNaN;
    if (high_ < low_)
        return 0.0;

    std::int64_t d[kDigits];
    std::memcpy(d, digits_, sizeof d);
    carryDigits(d, kDigits, low_);
    const bool negative = d[kDigits - 1] < 0;
    if (negative) {
        for (int k = 0; k < kDigits; ++k)
            d[k] = -d[k];
        carryDigits(d, kDigits, 0);
    }
    int top = kDigits - 1;
    while (top >= 0 && d[top] == 0)
        --top;
    if (top < 0)
        return 0.0;
    // The highest digit may exceed 32 bits (sums far beyond the range of doubles).
    if (d[top] >= kBase)
        return negative ? -kInfinity : kInfinity;
    int highest = 31;
    while (((static_cast<std::uint64_t>(d[top]) >> highest) & 1u) == 0)
        --highest;
    const int msb = 32 * top + highest;

    std::uint64_t mantissa = 0;
    int lowest = 0; // position of the mantissa's last bit
    if (msb <= 52) {
        // Exact: a subnormal or the smallest normals.
        mantissa = bitsAt(d, 0, msb + 1);
    } else {
        lowest = msb - 52;
        mantissa = bitsAt(d, lowest, 53);
        const bool half = bitsAt(d, lowest - 1, 1) != 0;
        const bool beyondHalf = anyBitBelow(d, lowest - 1);
        if (half && (beyondHalf || (mantissa & 1u))) {
            ++mantissa;
            if (mantissa == (std::uint64_t(1) << 53)) {
                mantissa >>= 1;
                ++lowest;
            }
        }
    }
    // mantissa * 2^(lowest - 1074) is exact unless it overflows, which gives infinity.
    const double magnitude = std::ldexp(static_cast<double>(mantissa), lowest - 1074);
    return negative ? -magnitude : magnitude;
}
