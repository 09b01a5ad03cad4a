// The estimate normaliser: finds one brightness estimate in step notation
// inside free text and rewrites it into the canonical estimate.
//
// Purpose:
//   An estimate puts the variable star, the mark "V" (or "v"), between two
//   comparison stars, with a step count between each star and the mark. It
//   is found either in its spaced form, one blank on each side of the mark
//   and a blank between each step count and its star ("a 3 V 4 145"), or in
//   its compact form, one digit on each side of the mark and no blanks
//   ("a2V3b", "123-3V2-135"). The canonical estimate joins, with nothing
//   between them: left star, "-" if it is a number, left step count, the
//   mark as written, right step count, "-" if the right star is a number,
//   right star ("a3V4-145").
//
// Given:
//   A short string of 0 to 255 single bytes; positions count from 1. A
//   position outside the text holds no character: every test on it is false,
//   and no byte behind its end is read.
//
// Returned:
//   The canonical estimate, or "V" alone where none is found. The canonical
//   estimate holds no blank and is never longer than the text.
//
// Notes:
//   The character classes are single bytes with no locale: letters are
//   "A" to "Z" and "a" to "z" only, digits "0" to "9", a blank is byte 32
//   only (a tab is an ordinary character). No allocation, no state kept
//   between calls.
#pragma once

#include "textio/short_string.h"

namespace varkon {

/// Given a text, replaces it by its canonical estimate (spaced form first,
/// then compact; a lone mark turned away), or by "V" where none is found.
void normalise_estimate(short_string& text);

/// Given a text, returns the estimate built from its first spaced-form mark
/// (possibly the mark alone), or "V" where it has none.
short_string spaced_estimate(short_string text);

/// Given a text, returns the estimate built from its first compact-form mark
/// (digit, mark, digit), or "V" where it has none.
short_string compact_estimate(short_string text);

/// Given one byte, returns true for "A" to "Z" and "a" to "z" only.
/// (`is_digit`, its counterpart for "0" to "9", is in short_string.h.)
bool is_letter(char c);

}  // namespace varkon
