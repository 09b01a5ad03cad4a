// Reading and writing decimal numbers as reals.
#pragma once

#include <cstdint>
#include <string_view>

#include "numeric/real.h"
#include "textio/short_string.h"

namespace varkon {

/// Reads `text` as one decimal number: leading blanks skipped, an optional
/// sign, a mantissa ("5", "5.", "5.25", ".25", "."), an optional exponent
/// ("E" or "e", a sign, decimal digits or "$" and hexadecimal digits, -63 to
/// 63), and nothing after it. Given: the text. Returned: the value rounded to
/// the nearest real (half-way away from zero), and in `code` 0 on success,
/// else the 1-based position of the failure, the value then being zero.
/// Never stops the run.
real read_real(std::string_view text, std::uint16_t& code);

/// Writes `x` with `decimals` decimals (above 11 count as 11), at most 11
/// significant digits kept, blanks in front up to `width` (above 255 counts
/// as 255); a longer text is never cut.
short_string write_real(real x, std::int16_t width, std::int16_t decimals);

}  // namespace varkon
