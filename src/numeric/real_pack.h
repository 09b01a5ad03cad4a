// The one rounding of the real type, shared by the arithmetic and the decimal
// reading.
//
// Purpose: every operation that makes a new real works out its result as a
//   working significand with more bits than a real holds, and hands it to
//   `round_and_pack`, which rounds it once to 40 bits (nearest, half-way away
//   from zero) and decides overflow and underflow.
// Given: a sign, an exponent of two and a working significand w with
//   2^62 <= w < 2^63, standing for w * 2^(exponent - 62): the exact result
//   cut after bit 0, with every non-zero bit cut off folded into bit 0 (a
//   "sticky" bit). Bits 0 to 22 lie below the real's last bit; bit 22 is
//   the rounding bit.
// Returned: the real and an overflow flag.
// Notes:
//   - With half-way results going away from zero, the rounding bit alone
//     decides: set, the exact result is half-way or above. The sticky bit
//     matters where a working significand is subtracted from another: a
//     difference of magnitudes then rounds as the exact difference does,
//     even after the smaller operand lost bits in its alignment.
//   - Overflow and underflow are judged on the rounded magnitude: a result
//     that rounds up to 2^-128 is the smallest real; one that rounds to a
//     magnitude above the largest real overflows.
//   - Internal to src/numeric; the rest of the program sees only real.h.
#pragma once

#include <bit>
#include <cstdint>

#include "numeric/real.h"

namespace varkon::detail {

__extension__ typedef unsigned __int128 uint128;

/// Bits of a working significand below the real's last bit.
inline constexpr int guard_bits = 23;

/// Given a result and whether it overflowed: the outcome of one rounding.
struct rounded {
    real value;
    bool overflow;
};

/// Given sign, exponent and working significand (see above), returns the
/// nearest real, zero below the smallest real, or the overflow flag.
constexpr rounded round_and_pack(bool negative, int exponent, std::uint64_t working) {
    // Up by one when the rounding bit is set: half-way and above go up in
    // magnitude. Written without branches, as the rounding bit of a result
    // is as good as random.
    std::uint64_t kept = (working >> guard_bits) + ((working >> (guard_bits - 1)) & 1);
    const int carry = static_cast<int>(kept >> 40);  // into a new power of two
    kept >>= carry;
    exponent += carry;
    if (exponent > real_max_exponent) return {real{}, true};
    if (exponent < real_min_exponent) return {real{}, false};
    return {real{negative, static_cast<std::int16_t>(exponent), kept}, false};
}

/// Given x < 2^63 and a count n >= 0, returns x / 2^n truncated, with bit 0
/// set when any bit shifted out was non-zero.
constexpr std::uint64_t shift_right_jam(std::uint64_t x, int n) {
    if (n > 63) n = 63;  // x / 2^63 is 0 already
    const std::uint64_t lost = x & ((std::uint64_t{1} << n) - 1);
    return (x >> n) | (lost != 0 ? 1 : 0);
}

/// Given x and 0 <= n < 128 with x / 2^n < 2^64, the same for a 128-bit x.
constexpr std::uint64_t shift_right_jam(uint128 x, int n) {
    const uint128 lost = x & ((uint128{1} << n) - 1);
    return static_cast<std::uint64_t>(x >> n) | (lost != 0 ? 1 : 0);
}

/// Number of significant bits of x (0 for x = 0).
constexpr int bit_length(std::uint64_t x) { return 64 - std::countl_zero(x); }

/// Number of significant bits of a 128-bit x (0 for x = 0).
constexpr int bit_length(uint128 x) {
    const auto high = static_cast<std::uint64_t>(x >> 64);
    return high != 0 ? 64 + bit_length(high) : bit_length(static_cast<std::uint64_t>(x));
}

/// Given a non-zero 128-bit x, returns the nearest real to x * 2^scale and
/// the overflow flag.
constexpr rounded round_wide(bool negative, uint128 x, int scale) {
    const int length = bit_length(x);
    const std::uint64_t working = length <= 63 ? static_cast<std::uint64_t>(x) << (63 - length)
                                               : shift_right_jam(x, length - 63);
    return round_and_pack(negative, length - 1 + scale, working);
}

}  // namespace varkon::detail
