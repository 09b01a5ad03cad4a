// A small unsigned integer of fixed capacity for the exact conversions of
// reals: the full decimal expansion of a real, and the correctly rounded
// reading of decimal texts with many digits or a large power of ten.
//
// Purpose: just the operations those conversions need, on 32-bit limbs
//   stored lowest first, with no dynamic memory.
// Notes:
//   - The capacity (1536 bits) covers every intermediate value of those
//     conversions: 5^167 times a significand for the expansion, and about
//     2^800 for a reading (the reading keeps at most 200 significant digits,
//     see decimal.cpp). Callers stay inside it; a result that would not fit
//     is a programming fault and stops the run with an assertion.
//   - Internal to src/numeric.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace varkon::detail {

inline constexpr int big_capacity = 48;  // limbs of 32 bits

struct big_unsigned {
    int size = 0;  // limbs in use, the highest of them non-zero; 0 for zero
    std::array<std::uint32_t, big_capacity> limb{};
};

/// Given v, returns it as a big unsigned.
big_unsigned big_from(std::uint64_t v);

/// True when a is zero.
inline bool big_is_zero(const big_unsigned& a) { return a.size == 0; }

/// Given a, a factor and an addend: a becomes a * factor + addend.
void big_multiply_add(big_unsigned& a, std::uint32_t factor, std::uint32_t addend = 0);

/// Given a and n >= 0: a becomes a * 10^n.
void big_multiply_power_of_ten(big_unsigned& a, int n);

/// Given a and n >= 0: a becomes a * 5^n.
void big_multiply_power_of_five(big_unsigned& a, int n);

/// Given a and n >= 0: a becomes a * 2^n.
void big_shift_left(big_unsigned& a, int n);

/// Given a and a divisor d > 0: a becomes a / d truncated; returns a mod d.
std::uint32_t big_divide_small(big_unsigned& a, std::uint32_t d);

/// Given a and b: -1, 0 or 1 as a is less than, equal to or greater than b.
int big_compare(const big_unsigned& a, const big_unsigned& b);

/// Given a >= b: a becomes a - b.
void big_subtract(big_unsigned& a, const big_unsigned& b);

/// Number of significant bits of a (0 for zero).
int big_bit_length(const big_unsigned& a);

/// Given a non-zero a with L significant bits, returns a / 2^(L - 63)
/// truncated (so 2^62 <= result < 2^63), bit 0 set when any bit dropped was
/// non-zero; for L < 63, a * 2^(63 - L).
std::uint64_t big_leading_bits(const big_unsigned& a);

/// The decimal digits of a, without leading zeros ("0" for zero).
std::string big_decimal(big_unsigned a);

}  // namespace varkon::detail
