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
        const unsigned __int128 shifted = (static_cast<unsigned __int128>(mantissa) * count) << (position & 31);
        const int first = position >> 5;
        addDigits(first, shifted, subtract);
    }

    // Adds every term of other.
    void merge(const ExactSum& other);

    // The exact sum rounded to the nearest double (ties to even); infinite when it lies beyond
    // the largest double; NaN after a NaN or infinities of both signs.
    double value() const;

private:
    // Digit d weighs 2^(32 d - 1074). The highest position of a double is 2045 and a product
    // with a count adds 31 bits; the rest leaves room for carries.
    static constexpr int kDigits = 72;
    // Each digit changes by less than 2^32 per addition: carry before 2^62 can be reached.
    static constexpr int kPendingLimit = 1 << 29;

    void addDigits(int first, unsigned __int128 shifted, bool subtract)
    {
        for (int d = first; shifted != 0; ++d) {
            const std::int64_t part = static_cast<std::int64_t>(static_cast<std::uint64_t>(shifted) & 0xffffffffu);
            digits_[d] += subtract ? -part : part;
            if (d < low_)
                low_ = d;
            if (d > high_)
                high_ = d;
            shifted >>= 32;
        }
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
