#pragma once
// A sum of doubles kept without rounding: value() is the exact sum rounded once (to nearest,
// ties to even), whatever the order of the additions. So a sum worked out in parts (merge), with
// terms counted several times (add(v, times)) or updated by difference (take one term out, put
// another in) gives bit for bit what one plain walk over the same terms gives.
//
// The exact value is held as a long fixed-point number in 32-bit digits kept in 64-bit words,
// so additions need no carries until many have been made. Infinities and NaNs are counted
// apart: any NaN, or infinities of both signs, make the value NaN.

#include <cstdint>
#include <cstring>

class ExactSum
{
public:
    ExactSum()
    {
        std::memset(digits_, 0, sizeof(digits_));
        low_ = kDigits;
        high_ = -1;
        clear();
    }

    // Back to 0, at the cost of the digits in use.
    void clear()
    {
        for (int d = low_; d <= high_; ++d)
            digits_[d] = 0;
        low_ = kDigits;
        high_ = -1;
        pending_ = 0;
        nan_ = 0;
        positiveInfinity_ = 0;
        negativeInfinity_ = 0;
    }

    // Adds v times times (a negative count takes v out again); |times| below 2^31.
    void add(double v, std::int64_t times = 1)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        const int biased = static_cast<int>((bits >> 52) & 0x7ff);
        const bool negative = (bits >> 63) != 0;
        std::uint64_t mantissa = bits & ((std::uint64_t(1) << 52) - 1);
        if (biased == 0x7ff) {
            addSpecial(mantissa != 0, negative, times);
            return;
        }
        if (times == 0 || (biased == 0 && mantissa == 0))
            return;
        if (biased != 0)
            mantissa |= std::uint64_t(1) << 52;
        // v = mantissa * 2^(position - 1074): position 0 is the lowest subnormal's bit.
        const int position = biased == 0 ? 0 : biased - 1;
        const bool subtract = negative != (times < 0);
        const std::uint64_t count = static_cast<std::uint64_t>(times < 0 ? -times : times);
        const int first = position >> 5;
        const int shift = position & 31;
        if (count == 1) {
            // mantissa << shift, below 2^84, as its low 64 bits and the rest.
            addDigits(first, mantissa << shift, (mantissa >> 1) >> (63 - shift), subtract);
            return;
        }
        const unsigned __int128 shifted = (static_cast<unsigned __int128>(mantissa) * count) << shift;
        addDigits(first, static_cast<std::uint64_t>(shifted), static_cast<std::uint64_t>(shifted >> 64), subtract);
    }

    // Adds every term of other; with sign -1, takes every term of other out again.
    void merge(const ExactSum& other, int sign = 1);

    // The exact sum rounded to the nearest double (ties to even); infinite when it lies beyond
    // the largest double; NaN after a NaN or infinities of both signs.
    double value() const;

private:
    // Digit d weighs 2^(32 d - 1074). The highest position of a double is 2045 and a product
    // with a count adds 31 bits; the rest leaves room for carries.
    static constexpr int kDigits = 72;
    // Each digit changes by less than 2^32 per addition: carry before 2^62 can be reached.
    static constexpr int kPendingLimit = 1 << 29;

    // Adds (or subtracts) high * 2^64 + low, below 2^115 (a mantissa of 53 bits, a count of 31, a
    // shift of 31), at digit `first`: four digits at most, all added at once (those it leaves at
    // 0 too; the highest first is 63).
    void addDigits(int first, std::uint64_t low, std::uint64_t high, bool subtract)
    {
        // Negated by two's complement when subtracting: (v ^ -1) + 1.
        const std::int64_t flip = subtract ? -1 : 0;
        std::int64_t* d = digits_ + first;
        d[0] += (static_cast<std::int64_t>(low & 0xffffffffu) ^ flip) - flip;
        d[1] += (static_cast<std::int64_t>(low >> 32) ^ flip) - flip;
        d[2] += (static_cast<std::int64_t>(high & 0xffffffffu) ^ flip) - flip;
        d[3] += (static_cast<std::int64_t>(high >> 32) ^ flip) - flip;
        if (first < low_)
            low_ = first;
        if (first + 3 > high_)
            high_ = first + 3;
        if (++pending_ >= kPendingLimit)
            carry();
    }

    void addSpecial(bool isNaN, bool negative, std::int64_t times);
    // Carries every digit into [0, 2^32) but the highest, which keeps the sign.
    void carry();

    std::int64_t digits_[kDigits];
    int low_;
    int high_;
    int pending_;
    std::int64_t nan_;
    std::int64_t positiveInfinity_;
    std::int64_t negativeInfinity_;
};
