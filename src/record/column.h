// Fixed columns of a line.
#pragma once

#include <cstdint>

#include "textio/short_string.h"

namespace varkon {

/// Given a text and the positions `first` to `last` (counted from 1,
/// inclusive), returns the characters there: always last - first + 1 of them
/// (at most the first 255), a blank for every position outside the text, and
/// empty when first is greater than last.
short_string column_slice(const short_string& text, std::int16_t first, std::int16_t last);

}  // namespace varkon
