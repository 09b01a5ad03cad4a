// The real type's arithmetic, its conversions to and from integers and its
// exact decimal expansion.
//
// Every operation that can round works out a working significand with
// 23 bits below the real's last one plus a sticky bit, and returns through
// `round_and_pack` (real_pack.h), which is the only place where a result is
// rounded and where overflow and underflow are decided.
#include "numeric/real.h"

#include <ostream>

#include "numeric/big_unsigned.h"
#include "numeric/real_pack.h"

namespace varkon {

using detail::guard_bits;
using detail::round_and_pack;
using detail::rounded;
using detail::shift_right_jam;
using detail::uint128;

namespace {

real finish(rounded r, location where) {
    if (r.overflow) run_time_error(205, where);
    return r.value;
}

// A key whose order is the magnitude order of non-zero reals: the biased
// exponent above the 40 significand bits.
constexpr std::uint64_t magnitude_key(real x) {
    return (static_cast<std::uint64_t>(x.exponent - real_min_exponent) << 40) | x.significand;
}

// Given x < 2^41 and a significand d: floor(x * 2^40 / d) and the
// remainder, in two 64-bit divisions, of 22 and 18 bits.
void divide_scaled(std::uint64_t x, std::uint64_t d, std::uint64_t& quotient,
                   std::uint64_t& remainder) {
    const std::uint64_t high = (x << 22) / d;
    const std::uint64_t rest = ((x << 22) % d) << 18;
    quotient = (high << 18) | (rest / d);
    remainder = rest % d;
}

}  // namespace

std::strong_ordering compare(real a, real b) {
    if (is_zero(a) || is_zero(b)) {
        if (is_zero(a) && is_zero(b)) return std::strong_ordering::equal;
        if (is_zero(a))
            return b.negative ? std::strong_ordering::greater : std::strong_ordering::less;
        return a.negative ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    if (a.negative != b.negative)
        return a.negative ? std::strong_ordering::less : std::strong_ordering::greater;
    const std::strong_ordering magnitude = magnitude_key(a) <=> magnitude_key(b);
    return a.negative ? 0 <=> magnitude : magnitude;
}

real negate(real x) {
    if (is_zero(x)) return real{};
    x.negative = !x.negative;
    return x;
}

// The smaller operand is aligned to the larger one with every bit it loses
// folded into a sticky bit, so the sum or difference is rounded exactly as
// the exact one would be. (For a difference of magnitudes, cutting the
// aligned smaller operand a few bits below the larger one's last bit and
// rounding the difference of the cut operands is the other accepted way; it
// can give a result one step larger in magnitude when the exact difference
// lies just below a half-way point. Rounding the exact difference is the
// correctly rounded choice, and it is the one made here.)
//
// A difference needs no more than one bit of normalisation whenever bits
// were lost in the alignment (distance above 23), and the larger operand's
// low working bits are zero, so the folded-in sticky bit always stays below
// the rounding bit; with a distance of 23 or less the difference is exact.
real add(real a, real b, location where) {
    if (is_zero(a)) return is_zero(b) ? real{} : b;
    if (is_zero(b)) return a;
    const bool swap = magnitude_key(a) < magnitude_key(b);
    const real large = swap ? b : a;
    const real small = swap ? a : b;
    const int distance = large.exponent - small.exponent;
    const std::uint64_t x = large.significand << guard_bits;  // leading bit 62
    const std::uint64_t y = shift_right_jam(small.significand << guard_bits, distance);
    if (large.negative == small.negative) {
        std::uint64_t sum = x + y;  // below 2^64
        const auto carry = static_cast<int>(sum >> 63);
        sum = (sum >> carry) | (sum & static_cast<std::uint64_t>(carry));
        return finish(round_and_pack(large.negative, large.exponent + carry, sum), where);
    }
    std::uint64_t difference = x - y;
    if (difference == 0) return real{};
    const int shift = std::countl_zero(difference) - 1;
    difference <<= shift;
    // Cannot overflow; may underflow after heavy cancellation.
    return round_and_pack(large.negative, large.exponent - shift, difference).value;
}

real subtract(real a, real b, location where) { return add(a, negate(b), where); }

real multiply(real a, real b, location where) {
    if (is_zero(a) || is_zero(b)) return real{};
    const bool negative = a.negative != b.negative;
    // The product of two 40-bit significands lies in [2^78, 2^80):
    // value = product * 2^(a.exponent + b.exponent - 78).
    const uint128 product = uint128{a.significand} * b.significand;
    // Drop 16 bits, then one more when the product reached 2^79, each time
    // keeping a sticky bit.
    std::uint64_t working = static_cast<std::uint64_t>(product >> 16) |
                            ((static_cast<std::uint64_t>(product) & 0xFFFF) != 0 ? 1 : 0);
    const auto top = static_cast<int>(working >> 63);
    working = (working >> top) | (working & static_cast<std::uint64_t>(top));
    return finish(round_and_pack(negative, a.exponent + b.exponent + top, working), where);
}

real divide(real a, real b, location where) {
    if (is_zero(b)) run_time_error(200, where);
    if (is_zero(a)) return real{};
    const bool negative = a.negative != b.negative;
    // Scale the dividend so that the quotient lies in [1, 2), then take
    // quotient = floor(x * 2^40 / d), 2^40 <= quotient < 2^41: the 40 bits
    // of the real and the rounding bit, the remainder giving the sticky bit.
    const std::uint64_t d = b.significand;
    const int below = a.significand < d ? 1 : 0;
    const std::uint64_t x = a.significand << below;
    const int exponent = a.exponent - b.exponent - below;
    std::uint64_t quotient, remainder;
    divide_scaled(x, d, quotient, remainder);
    return finish(round_and_pack(negative, exponent, (quotient << 22) | (remainder != 0 ? 1 : 0)),
                  where);
}

real integer_to_real(std::int32_t n) {
    if (n == 0) return real{};
    const bool negative = n < 0;
    const std::uint64_t m =
        negative ? 0 - static_cast<std::uint64_t>(std::int64_t{n}) : static_cast<std::uint64_t>(n);
    const int top = detail::bit_length(m) - 1;  // 0 to 31
    return real{negative, static_cast<std::int16_t>(top), m << (39 - top)};
}

real fraction_part(real x) {
    if (is_zero(x) || x.exponent < 0) return x;
    if (x.exponent >= 39) return real{};
    const std::uint64_t fraction = x.significand & ((std::uint64_t{1} << (39 - x.exponent)) - 1);
    if (fraction == 0) return real{};
    const int shift = std::countl_zero(fraction) - 24;  // brings the leading bit to bit 39
    return real{x.negative, static_cast<std::int16_t>(x.exponent - shift), fraction << shift};
}

bool to_fixed_point(real x, int places, std::int64_t& steps) {
    if (is_zero(x)) {
        steps = 0;
        return true;
    }
    const int exponent = x.exponent + places;  // of x * 2^places
    if (exponent < 0 || exponent >= 62) return false;
    const int shift = 39 - exponent;  // its fraction bits, -22 to 39
    std::uint64_t magnitude = x.significand;
    if (shift > 0) {
        if ((magnitude & ((std::uint64_t{1} << shift) - 1)) != 0) return false;
        magnitude >>= shift;
    } else {
        magnitude <<= -shift;
    }
    steps =
        x.negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

std::int32_t round_to_integer(real x, location where) {
    if (is_zero(x) || x.exponent < -1) return 0;  // |x| < 0.5
    if (x.exponent >= 39) run_time_error(207, where);
    const int shift = 39 - x.exponent;  // 1 to 40 bits of fraction
    const std::uint64_t magnitude = (x.significand + (std::uint64_t{1} << (shift - 1))) >> shift;
    const std::uint64_t limit = x.negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
    if (magnitude > limit) run_time_error(207, where);
    return x.negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                      : static_cast<std::int32_t>(magnitude);
}

std::string exact_decimal(real x) {
    if (is_zero(x)) return "0";
    std::string text = x.negative ? "-" : "";
    const int scale = x.exponent - 39;  // value = significand * 2^scale
    if (scale >= 0) {
        detail::big_unsigned whole = detail::big_from(x.significand);
        detail::big_shift_left(whole, scale);
        return text + detail::big_decimal(whole);
    }
    // significand / 2^k = whole + fraction / 2^k, and fraction / 2^k has
    // exactly k decimals: fraction * 5^k / 10^k.
    const int k = -scale;  // 1 to 167
    const std::uint64_t whole = k >= 64 ? 0 : x.significand >> k;
    const std::uint64_t fraction =
        k >= 64 ? x.significand : x.significand & ((std::uint64_t{1} << k) - 1);
    text += std::to_string(whole);
    if (fraction == 0) return text;
    detail::big_unsigned digits = detail::big_from(fraction);
    detail::big_multiply_power_of_five(digits, k);
    std::string decimals = detail::big_decimal(digits);
    decimals.insert(0, static_cast<std::size_t>(k) - decimals.size(), '0');
    while (decimals.back() == '0') decimals.pop_back();
    return text + "." + decimals;
}

std::ostream& operator<<(std::ostream& out, real x) { return out << exact_decimal(x); }

}  // namespace varkon
