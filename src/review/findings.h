// The findings of the review: what is wrong with a row, its estimate, a
// line that looks meant as a row, the night as a whole, or the file itself.
// The walk over the file and the conversion are in review.cpp; this module
// judges the lines it is given, keeps the little it needs across rows
// (`night_checks`), and words every finding: a message, and a short hint of
// what to do.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "textio/digits.h"
#include "textio/short_string.h"

namespace varkon {

/// What a finding is about. Each kind has a stable name (`finding_kind_name`)
/// for scripts; new kinds are added at the end.
enum class finding_kind : std::uint8_t {
    lone_v,                 // the result carries "V" alone: the estimate is to complete by hand
    estimate_changed,       // the written estimate drops or changes what was typed
    not_a_number,           // the Julian Date or the magnitude is no number and reads as 0
    implausible_date,       // a Julian Date outside any plausible observing range
    shifted_columns,        // a row whose Julian Date is not in its columns: the result is garbled
    near_row,               // a line that looks meant as an observation row but is none
    cut_line,               // a row, or the line after it, longer than 255 characters
    after_end_mark,         // text after a Ctrl-Z, which is never read
    stop,                   // the row at which the conversion stops with a run-time error
    not_text,               // the file holds control bytes no typed text has
    no_rows,                // the file holds no observation row: the result is empty
    estimate_replaced,      // the row's own estimate gives way to another on the next line
    estimate_too_far_down,  // an estimate on the second line after a row, which is not read
    tab,                    // a tab where the columns or the estimate need blanks
    unknown_constellation,  // a constellation that is none of the 88
    empty_constellation,    // a star field whose constellation is empty
    star_field_without_blank,  // a star field with no blank between name and constellation
    not_ascii,                 // bytes that are not ASCII in an estimate or a star field
    short_row,                 // a row that ends before the copied columns 63-66
    repeated_row,              // a row with the star and the date of an earlier row
    date_far_from_night,       // a Julian Date days before the rows above it, or months after
    utf16_file,                // the file is saved as UTF-16
    binary_file,               // the file is an image, an archive, a PDF or another binary
};

/// The stable name of a kind, as the tab-separated and JSON outputs give
/// it: "lone_v", "estimate_changed", ...
const char* finding_kind_name(finding_kind kind);

/// How much a finding asks of the observer, for the summary's counts.
enum class finding_weight : std::uint8_t {
    to_complete,  // a line to complete by hand (a lone "V")
    warning,      // something to check
};

/// How a finding is printed: `error` where the conversion stops, `warning`
/// for what the result loses or gets wrong, `note` for what may be meant so.
enum class finding_severity : std::uint8_t { error, warning, note };

/// "error", "warning" or "note".
constexpr std::string_view finding_severity_name(finding_severity severity) {
    switch (severity) {
        case finding_severity::error:
            return "error";
        case finding_severity::note:
            return "note";
        case finding_severity::warning:
            break;
    }
    return "warning";
}

/// One thing to check, on one line of the observation file.
struct finding {
    finding_kind kind = finding_kind::lone_v;
    finding_weight weight = finding_weight::warning;
    finding_severity severity = finding_severity::warning;
    /// The line of the observation file it concerns, counted from 1; 0 for
    /// the whole file.
    std::uint64_t line = 0;
    /// The column of that line it points at, counted from 1; 0 when none.
    std::uint32_t column = 0;
    /// The message in plain English, one line, without the place in front
    /// and without the hint: "lone V to complete by hand in result line 5:
    /// the line after the row (line 9) is empty".
    std::string text;
    /// What to do, short, or empty: "write the estimate on line 9".
    std::string hint;
    /// The result line it concerns, counted from 1; 0 when none.
    std::uint64_t result_line = 0;
    /// For the findings on an estimate: what was typed (for `lone_v` and
    /// `not_ascii`, the text the estimate was looked for in; for
    /// `estimate_replaced`, the row's own estimate) and what is written.
    std::string typed;
    std::string written;
};

/// What the walk knows of a line beside its text: how long it was in the
/// file before the line reading cut it.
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
    /// The estimate the scan wrote into the result line, as it normalised
    /// it; null when not known (the findings normalise it then).
    const short_string* estimate = nullptr;
    std::uint64_t result_number = 0;  // its place in the result file, from 1
    /// The kinds of bytes in the row and in the line after it, as the line
    /// reading found them (`byte_kinds`, textio/text_file.h): a check for
    /// tabs or for bytes that are not ASCII looks only where they are. All
    /// kinds when not known.
    std::uint8_t row_kinds = 0xFF;
    std::uint8_t next_kinds = 0xFF;
};

/// The rows the night checks keep to find a row repeated: the latest ones.
inline constexpr std::size_t recent_rows_kept = 64;
static_assert(recent_rows_kept <= 256, "a recent row's place is kept in one byte");

/// What the checks across lines keep while the walk goes over the file:
/// the first line (to tell what kind of file it is), the latest rows, and
/// the date of the night.
struct night_checks {
    struct recent_row {
        std::uint64_t line = 0;
        std::uint64_t key_hash = 0;
        std::array<char, 22> key{};  // the star field and the Julian Date, columns 9-30
        std::array<char, short_string_capacity> text;  // the whole row, as kept
        std::uint8_t text_length = 0;
        // The latest row before it whose hash has the same low byte: its
        // place among the recent rows and its line, which tells whether it
        // is still there (0: none).
        std::uint8_t older = 0;
        std::uint64_t older_line = 0;
    };
    std::string first_line;  // the first line that is not empty, among the first few
    // The first line of four bytes or more among the first few, where the
    // NULs of UTF-16 show, and its number.
    std::string probe_line;
    std::uint64_t probe_line_number = 0;
    std::array<recent_row, recent_rows_kept> recent{};
    std::size_t recent_next = 0;
    // For each value of a hash's low byte, the latest recent row whose hash
    // has it: its place and its line (0: none). From it the rows with that
    // byte are looked at, latest first, and no other.
    std::array<std::uint8_t, 256> latest_slot{};
    std::array<std::uint64_t, 256> latest_line{};
    // The row before the current line whose estimate line held no
    // estimate: its line and its estimate line, for an estimate that stands
    // one line too far down. 0: none.
    std::uint64_t lone_row = 0;
    std::uint64_t lone_estimate_line = 0;
    bool lone_estimate_line_empty = false;
    // The night's date, in ten-thousandths of a day: the date of the last
    // row that was near it, and whether the row before was far from it.
    bool have_night_date = false;
    std::int64_t night_date = 0;
    std::uint64_t night_date_line = 0;
    bool previous_far = false;
    std::int64_t previous_date = 0;
    // Findings of earlier lines that a later line had no use for, kept with
    // their texts' storage for a line with more findings.
    std::vector<finding> spare;
};

/// Puts into `findings`, over the findings it holds of an earlier line
/// (whose texts' storage the new ones take), the findings on an observation
/// row at line `number`: a lone "V" and why, an estimate written otherwise
/// than typed or replaced by the next line's, a Julian Date or a magnitude
/// that is no number, a date outside the observing range or far from the
/// night's, the star field, a tab that moves the columns, bytes that are not
/// ASCII, a row too short or cut at 255 characters, a row repeated.
void add_row_findings(night_checks& night, const row_context& context, std::uint64_t number,
                      std::vector<finding>& findings);

/// Puts into `findings`, over the findings it holds of an earlier line,
/// the findings on a line at `number` that is no observation row: one that
/// looks meant as a row (a byte-order mark, a blank or a tab in front, a
/// shift by one column, a typo in the leading field, the fields of a row in
/// their columns); an estimate one line too far down; the line after a row
/// (`follows_row`), where the estimate is looked for, cut at 255 characters.
void add_line_findings(night_checks& night, const short_string& line, const line_shape& shape,
                       std::uint64_t number, bool follows_row, std::vector<finding>& findings);

/// The file as a whole once it is read: its lines and rows.
struct file_facts {
    std::uint64_t lines = 0;
    std::uint64_t rows = 0;
    std::uint64_t control_bytes = 0;  // bytes in its lines that no typed text holds
    bool read_to_end = true;          // false: a read failed, and the rows are not all known
};

/// Adds the findings on the whole file (line 0), from its first line as
/// the night checks saw it: saved as UTF-16, an image,
/// an archive or another binary; control bytes in it; no observation row.
void add_file_findings(const night_checks& night, const file_facts& file,
                       std::vector<finding>& findings);

/// False when the first line shows the file is no plain text (UTF-16, an
/// image, an archive): what else the file holds then, such as a Ctrl-Z
/// among its bytes, is not worth naming.
bool is_plain_text(const night_checks& night);

/// What the conversion's stop at a row leaves.
struct stop_facts {
    const short_string* row = nullptr;
    std::uint64_t line = 0;   // the stopping row's line
    std::uint8_t status = 0;  // 200, 205 or 207
    std::string_view report;  // "Runtime error 207 at 0021:0004."
    std::uint64_t result_lines_kept = 0;
    /// The observation file's lines of the rows converted before the stop
    /// whose result lines are lost with the buffer they were in.
    std::vector<std::uint64_t> lost_rows;
    std::uint64_t later_rows = 0;  // rows after the stopping row, none converted
};

/// The finding on the row at which the conversion stops.
finding stop_finding(const stop_facts& stop);

/// The finding on a Ctrl-Z at `line` that has text after it: `bytes` bytes
/// in `lines` lines, `rows` of them observation rows.
finding end_mark_finding(std::uint64_t line, std::uint64_t bytes, std::uint64_t lines,
                         std::uint64_t rows);

/// The observing range in Julian Dates: from 1800-01-01 to 2100-01-01.
inline constexpr std::uint64_t earliest_julian_day = 2378497;
inline constexpr std::uint64_t latest_julian_day = 2488070;

/// True when the Julian Date field of `line` (columns 19-30) reads as a
/// number within the observing range.
bool has_plausible_julian_date(const short_string& line);

/// What an estimate typed for a lone "V" becomes in the result: the
/// canonical estimate written and the findings on it (what it drops or
/// changes), worded as the review words them for a row's estimate.
struct typed_estimate_review {
    std::string written;
    std::vector<finding> findings;
};
typed_estimate_review review_typed_estimate(std::string_view typed);

/// The digits of `n` appended to `out`.
void append_number(std::string& out, std::uint64_t n);

/// A text for a message as a person reads it: a tab shown as a blank, other
/// control bytes and bytes that are not UTF-8 as "?" (the message names
/// them in words), cut to about `room` characters with "..." behind.
std::string shown(std::string_view text, std::size_t room = 60);

/// The same, appended to `out`.
void append_shown(std::string& out, std::string_view text, std::size_t room = 60);

}  // namespace varkon
