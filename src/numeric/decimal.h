// Reading and writing decimal numbers as reals.
//
// Purpose: the conversions between decimal text and the real type, done in
//   integers from the exact values: a text reads as the real nearest to its
//   decimal number, and a real is written from its exact decimal expansion.
// Notes on reading:
//   - Syntax: blanks (character 32) at the start are skipped, nothing else;
//     then an optional "+" or "-"; a mantissa of digits with an optional
//     "." and optional digits after it, or a "." with optional digits
//     ("." alone reads as 0); an optional exponent: "E" or "e", an optional
//     sign, and decimal digits or "$" and hexadecimal digits, of value -63
//     to 63. The number must end the text.
//   - The value is the decimal number rounded to the nearest real, half-way
//     away from zero, for every text whatever its length. A value below the
//     smallest real reads as 0 with code 0.
//   - On failure the value is 0 and the code a position counted from 1, the
//     skipped blanks included: the first character that does not fit the
//     syntax (an exponent digit that takes the exponent past 63 is one);
//     the position just after the text when it ends too early; for a value
//     too large, the position just after the digit of the whole part at
//     which the digits read so far became too large (a whole part of 39 or
//     more digits), else the position just after the text.
// Notes on writing:
//   - The first 12 significant digits of the exact value, truncated, are
//     taken; the digits down to the last decimal asked for, at most 11 of
//     them, are kept and raised by one in their last place when the first
//     digit dropped is 5 or more; whole-part digits past the 11th are
//     written as 0. The value's sign is written as "-" even when every
//     digit written is 0.
#pragma once

#include <cstdint>
#include <string_view>

#include "numeric/real.h"
#include "textio/short_string.h"

namespace varkon {

/// Given a text, returns the real it reads as and sets `code` to 0, or
/// returns 0 and sets `code` to the failure's position; never stops the run.
real read_real(std::string_view text, std::uint16_t& code);

/// The Julian Date field of an observation row in the plain form in which
/// a night's log writes it: seven digits, a point and four decimals
/// ("2448765.4321"). Given a text, returns true with its digits as one
/// number of ten-thousandths of a day (24487654321); false for any other
/// text, which is read with `read_real`.
bool read_plain_julian_date(std::string_view text, std::uint64_t& ten_thousandths);

/// Given a Julian Date in ten-thousandths of a day (as read_plain_julian_date
/// gives it), returns true with the real that `read_real` reads its text as,
/// in steps of 2^-18 day (as `to_fixed_point(x, 18, steps)` gives it), when
/// it lies from 2^21 to below 2^22 days; false for any other. The reals
/// there are the multiples of 2^-18, so the real read is the step nearest to
/// n / 10^4 days, that is to n * 2^14 / 625 steps; 625 is odd, so no n lies
/// half-way between two steps, and (n * 16384 + 312) / 625 is that step.
bool julian_date_steps(std::uint64_t ten_thousandths, std::int64_t& steps);

/// Given the four decimals of a fraction ".dddd" as a number from 0 to 9999,
/// returns the thousandths that reading ".dddd" with `read_real`,
/// multiplying by 1000 (at `scaled`) and rounding to an integer (at
/// `rounded`) give, 0 to 1000. A fraction whose last decimal is not 5 lies a
/// tenth of a thousandth or more from every half-way point, far beyond the
/// real's error, and rounds as its decimal does: (dddd + 5) / 10. One ending
/// in 5 lies on a half-way point as a decimal; the real read lies just above
/// or below it, so it takes those steps. Neither can stop the run.
std::int32_t thousandths_of_fraction(std::uint32_t ten_thousandths, location scaled,
                                     location rounded);

/// Given a real, a width (above 255 counts as 255; 0 or below: no padding)
/// and a number of decimals (0 to 11; above 11 counts as 11, below 0 as 0),
/// returns its text with blanks in front up to the width; a longer text is
/// never cut.
short_string write_real(real x, std::int16_t width, std::int16_t decimals);

}  // namespace varkon
