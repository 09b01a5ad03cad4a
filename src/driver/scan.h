// The observation file scan: which lines are observation rows, where each
// observation's estimate comes from, and how a result line ends.
//
// The scan can tell an observer what it does: each line it reads, each row
// with the line whose estimate it takes, each result line's place in the
// result file, and where the file ends for it. The review of a night is such
// an observer; the conversion without one is the same, byte for byte and
// at the same speed (the scan without an observer is compiled apart).
#pragma once

#include <cstdint>
#include <string_view>

#include "textio/short_string.h"
#include "textio/text_file.h"

namespace varkon {

/// True for an observation row: at least 6 characters, "+" or "-" at
/// column 5 and a decimal digit at column 4. No other column is looked at.
bool is_observation_row(const short_string& line);

/// The column where a row's own estimate starts, the one it takes when the
/// line after it is another row or there is none.
inline constexpr std::int16_t own_estimate_column = 78;

/// What an observer is told of a line read from the observation file.
struct observed_line {
    /// The line's number in the file, counted from 1.
    std::uint64_t number = 0;
    /// The line as the scan keeps it: at most 255 characters. Valid during
    /// the call, and for the row events of this line and the line after it.
    const short_string* text = nullptr;
    /// True when the scan takes it for an observation row.
    bool is_row = false;
    /// The line's first byte in the file, counted from 0 (a byte-order mark
    /// that opens the file is before it).
    std::uint64_t offset = 0;
    /// The bytes the line took in the file, its line end included.
    std::uint64_t bytes_taken = 0;
    /// The line's length in the file, its line end not counted.
    std::uint64_t length_in_file = 0;
    /// The characters after the 255th that the scan skips (0 when none),
    /// and the kinds of bytes among them (`byte_kinds`, text_file.h).
    std::uint64_t cut_length = 0;
    std::uint8_t cut_kinds = no_special_bytes;
    /// The kinds of bytes in the text kept (`byte_kinds`).
    std::uint8_t kept_kinds = no_special_bytes;
    /// True for a line after the Ctrl-Z that ends the file, which the scan
    /// never reads (`read_past_end_mark`).
    bool beyond_end = false;
};

/// What an observer is told of an observation row, before its result line
/// is written.
struct observed_row {
    const observed_line* row = nullptr;
    /// The line after the row; null when the row is the last line read.
    const observed_line* next = nullptr;
    /// True when the estimate comes from the row's own columns 78 on ("V"
    /// when it is shorter); false when the next line is the estimate.
    bool own_estimate = true;
    /// The result line's number in the result file (from 1) and the offset
    /// of its first byte (from 0).
    std::uint64_t result_number = 0;
    std::uint64_t result_offset = 0;
};

/// What an observer is told once a row's result line is written whole.
struct observed_result {
    std::uint64_t row_number = 0;     // the row's line in the observation file
    std::uint64_t result_number = 0;  // the line's number in the result file
    std::uint64_t offset = 0;         // its first byte in the result file
    std::uint64_t length = 0;         // its bytes, CR LF included
    /// The line's last bytes that the result file has not written out yet:
    /// all of them, unless the file was written out while the line was put.
    /// Valid during the call.
    std::string_view unwritten;
    /// The estimate the line carries, as the scan normalised it ("V" when
    /// there is none). Valid during the call.
    const short_string* estimate = nullptr;
};

/// Where the observation file ends for the scan.
struct observed_end {
    std::uint64_t lines = 0;   // the lines read
    std::uint64_t offset = 0;  // the bytes taken from the file
    /// True when a Ctrl-Z ends the file there, with bytes or not after it.
    bool at_end_mark = false;
};

/// An observer of the scan: each pointer may be null. `context` is given
/// back to every call.
struct scan_observer {
    void (*line)(void* context, const observed_line& line) = nullptr;
    void (*row)(void* context, const observed_row& row) = nullptr;
    void (*result)(void* context, const observed_result& result) = nullptr;
    void (*end)(void* context, const observed_end& end) = nullptr;
    void* context = nullptr;
};

/// Reads `input_file` to its end in pairs of lines (previous, current) and
/// writes one result line to `output_file` for each observation row:
/// columns 1 to 64 of the row, the estimate from column 65, the row's
/// column-36 mark, CR LF. A row followed by another line takes its estimate
/// from that line; a row followed by a row, or that is the last line read,
/// from its own columns 78 on ("V" when it is shorter).
void scan_observations();

/// The same, telling `observer` of every line read (once it is read), every
/// row (before its result line is written), every result line (once it is
/// written whole) and, at the end of the file, the end. A run-time error
/// ends the scan between a row and its result line, or after a line read
/// and before its event.
void scan_observations(const scan_observer& observer);

/// After a scan that a run-time error ended: reads the lines the scan did
/// not come to, to the end of the file as the scan sees it, and tells the
/// observer of each and of the end. Writes nothing and ends no run; a
/// failure pending in the text files reads nothing.
void read_unconverted_lines(const scan_observer& observer);

/// After the end: when a Ctrl-Z ends the file, reads on behind it and tells
/// the observer of every line there (`beyond_end`; the Ctrl-Zs among them
/// stand for no line). Returns the bytes after the first Ctrl-Z; 0 when
/// none ends the file.
std::uint64_t read_past_end_mark(const scan_observer& observer);

}  // namespace varkon
