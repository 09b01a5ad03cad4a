// The findings of the review on one line: what is wrong with a row, its
// estimate or a line that looks meant as a row. The walk over the file and
// the conversion are in review.cpp; this module only judges the lines it is
// given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "review/review.h"
#include "textio/short_string.h"

namespace varkon {

/// What the walk knows of a line beside its text: how long it was in the
/// file before the line reading cut it, and whether a tab or a byte-order
/// mark stands in it.
struct line_shape {
    /// The line's length in the file, its line end not counted.
    std::uint64_t length_in_file = 0;
};

/// A row as the scan pairs it: the row, the line after it (none when the
/// row is the last line read), and the row's result line.
struct row_context {
    const short_string* row = nullptr;
    line_shape row_shape;
    const short_string* next = nullptr;  // null: the row is the last line read
    bool next_is_row = false;
    std::uint64_t next_number = 0;
    bool estimate_from_next = false;      // the scan takes the estimate from `next`
    const std::string* result = nullptr;  // the whole result line, without CR LF
    std::uint64_t result_number = 0;      // its place in the result file, from 1
};

/// Adds the findings on an observation row at line `number`: a lone "V"
/// and why, an estimate written otherwise than typed, a Julian Date or a
/// magnitude that is no number, a date outside the observing range, a tab
/// that moves the columns, a row cut at 255 characters.
void add_row_findings(const row_context& context, std::uint64_t number,
                      std::vector<finding>& findings);

/// Adds the findings on a line at `number` that is no observation row: one
/// that looks meant as a row (a byte-order mark, a blank or a tab in front,
/// a shift by one column); the line after a row (`follows_row`), where the
/// estimate is looked for, cut at 255 characters.
void add_line_findings(const short_string& line, const line_shape& shape, std::uint64_t number,
                       bool follows_row, std::vector<finding>& findings);

/// The observing range in Julian Dates: from 1800-01-01 to 2100-01-01.
inline constexpr std::uint64_t earliest_julian_day = 2378497;
inline constexpr std::uint64_t latest_julian_day = 2488070;

/// True when the Julian Date field of `line` (columns 19-30) reads as a
/// number within the observing range.
bool has_plausible_julian_date(const short_string& line);

/// A text for a message: control bytes and bytes above 126 shown as "\xNN",
/// and cut to about `room` characters with "..." behind.
std::string shown(std::string_view text, std::size_t room = 60);

}  // namespace varkon
