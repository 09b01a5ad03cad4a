// The real: the program's floating-point number.
//
// Zero, or a sign, a 40-bit significand (a leading 1 and 39 fraction bits)
// and an exponent of two from -128 to 126:
//     value = (-1)^negative * significand * 2^(exponent - 39),
//     2^39 <= significand < 2^40.
// Largest real (2^40 - 1) * 2^87, about 1.7014118346e38; smallest positive
// real 2^-128. There are no infinities, no not-a-number values and no
// subnormals. Every operation gives the exact result rounded to the nearest
// real, a half-way result going to the one of larger magnitude; a result
// whose rounded magnitude lies below 2^-128 is zero, without notice.
//
// The fallible operations take the `location` of their place in the program:
// an overflow stops the run with run-time error 205, a zero divisor with 200,
// an unroundable value in `round_to_integer` with 207.
//
// Everything is done in integers; no value ever passes through `double`.
#pragma once

#include <compare>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "textio/failure.h"

namespace varkon {

struct real {
    bool negative = false;
    std::int16_t exponent = 0;      // -128 to 126; meaningless for zero
    std::uint64_t significand = 0;  // 0 for zero, else 2^39 to 2^40 - 1
};

inline constexpr int real_min_exponent = -128;
inline constexpr int real_max_exponent = 126;

/// The largest real, (2^40 - 1) * 2^87.
inline constexpr real largest_real{false, real_max_exponent, (std::uint64_t{1} << 40) - 1};

/// The smallest positive real, 2^-128.
inline constexpr real smallest_real{false, real_min_exponent, std::uint64_t{1} << 39};

/// True for the real zero.
constexpr bool is_zero(real x) { return x.significand == 0; }

/// Given n with |n| < 2^40 and a power of two k, returns the real n * 2^k,
/// exact, at compile time (1867216.25 is exact_real(7468865, -2)); a value
/// that is no real does not compile.
consteval real exact_real(std::int64_t n, int k = 0) {
    if (n == 0) return real{};
    const bool negative = n < 0;
    std::uint64_t m = negative ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    if (m >> 40) throw "exact_real: more than 40 significant bits";
    int exponent = 39 + k;
    while (m < (std::uint64_t{1} << 39)) {
        m <<= 1;
        --exponent;
    }
    if (exponent < real_min_exponent || exponent > real_max_exponent)
        throw "exact_real: exponent out of range";
    return real{negative, static_cast<std::int16_t>(exponent), m};
}

/// Exact comparison.
std::strong_ordering compare(real a, real b);
/// Equality, exact: every real but zero has one form, and zero is zero
/// whatever its sign.
inline bool operator==(real a, real b) {
    return a.significand == b.significand &&
           (a.significand == 0 || (a.negative == b.negative && a.exponent == b.exponent));
}
inline std::strong_ordering operator<=>(real a, real b) { return compare(a, b); }

/// Negation: exact, cannot fail; zero stays zero.
real negate(real x);

/// The four operations, each rounded once to the nearest real; overflow
/// stops the run with 205 at `where`, a zero divisor with 200.
real add(real a, real b, location where);
real subtract(real a, real b, location where);
real multiply(real a, real b, location where);
real divide(real a, real b, location where);

/// Exact for every 32-bit integer.
real integer_to_real(std::int32_t n);

/// The value with its fraction dropped towards zero; a value of magnitude
/// 2^39 or more is already whole and is returned unchanged.
inline real whole_part(real x) {
    if (is_zero(x) || x.exponent >= 39) return x;
    if (x.exponent < 0) return real{};
    const std::uint64_t fraction_bits = (std::uint64_t{1} << (39 - x.exponent)) - 1;
    x.significand &= ~fraction_bits;
    return x;
}

/// The value minus its whole part, exact, with the value's sign.
real fraction_part(real x);

/// Given x and a number of binary places from 0 to 62, returns true with
/// x * 2^places in `steps` when that is a whole number of magnitude below
/// 2^62 (x a whole number of steps of 2^-places); false, with `steps`
/// unchanged, for any other value. Exact: nothing is rounded.
bool to_fixed_point(real x, int places, std::int64_t& steps);

/// The nearest integer, half-way away from zero; a result outside the
/// 32-bit range stops the run with 207 at `where`.
std::int32_t round_to_integer(real x, location where);

/// The exact decimal value of `x` ("-0.5", "2449123.456699371337890625"),
/// for tests and diagnostics; computed in integers, never in `double`.
std::string exact_decimal(real x);

/// Writes exact_decimal(x) to `out`, for diagnostics and test reports.
std::ostream& operator<<(std::ostream& out, real x);

}  // namespace varkon
