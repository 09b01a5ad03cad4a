#include "driver/scan.h"

#include <algorithm>
#include <utility>

#include "estimate/estimate.h"
#include "record/record.h"
#include "textio/line_writer.h"
#include "textio/text_file.h"

namespace varkon {

namespace {

// Places where the scan checks a statement (segment of the scan).
constexpr location first_line_read{0x0012, 0x0001};
constexpr location end_tested{0x0012, 0x0002};
constexpr location next_line_read{0x0012, 0x0003};
constexpr location own_estimate_written{0x0012, 0x0004};
constexpr location own_mark_written{0x0012, 0x0005};
constexpr location own_line_ended{0x0012, 0x0006};
constexpr location next_estimate_written{0x0012, 0x0007};
constexpr location next_line_ended{0x0012, 0x0008};

// The mark written behind the estimate.
constexpr std::int16_t mark_column = 36;

// The row's column-36 mark, a blank when the row is shorter, as a one-column
// slice gives it.
char mark_of(const short_string& row) {
    return row.length >= mark_column ? row.chars[mark_column - 1] : ' ';
}

// Writes the result line of a row whose estimate stands in its own columns
// 78 on: a row followed by another row, or the last line of the file. The
// estimate written is left in `estimate`, for an observer. Inlined in both
// scans: the plain one makes no more instructions for the estimate kept.
[[gnu::always_inline]] inline void write_with_own_estimate(const short_string& row,
                                                           line_writer& line,
                                                           short_string& estimate) {
    write_record(row, line);
    if (row.length >= own_estimate_column) {
        estimate = to_short(view(row).substr(own_estimate_column - 1));
        normalise_estimate(estimate);
    } else {
        estimate = to_short("V");
    }
    put(line, estimate);
    end_statement(line, own_estimate_written);
    put(line, mark_of(row));
    end_statement(line, own_mark_written);
    put(line, "\r\n");
    end_statement(line, own_line_ended);
    hand_over(line);
}

// Writes the result line of a row followed by a line that is no row: that
// line alone holds the estimate, whatever the row carries from column 78.
// The estimate written is left in `estimate`. Inlined in both scans, as it
// was in the one scan without an observer: taken out of it, a conversion
// makes 2% more instructions.
[[gnu::always_inline]] inline void write_with_next_line_estimate(const short_string& row,
                                                                 const short_string& next_line,
                                                                 line_writer& line,
                                                                 short_string& estimate) {
    write_record(row, line);
    estimate = next_line;  // the line itself stays as read
    normalise_estimate(estimate);
    put(line, estimate);
    end_statement(line, next_estimate_written);
    put(line, mark_of(row));  // the mark and the line end: one statement
    put(line, "\r\n");
    end_statement(line, next_line_ended);
    hand_over(line);
}

}  // namespace

bool is_observation_row(const short_string& line) {
    const std::string_view text = view(line);
    return text.size() >= 6 && (text[4] == '+' || text[4] == '-') && is_digit(text[3]);
}

namespace {

// The lines the observed scan has read, for the reading that goes on after
// it (`read_unconverted_lines`, `read_past_end_mark`).
std::uint64_t lines_read = 0;

// Tells the observer of a line just read, in `seen`. A line that took no
// byte is none (an empty file, or one that opens with its Ctrl-Z or holds a
// byte-order mark only): false.
bool tell_line(const scan_observer& observer, const short_string& text, const line_extent& extent,
               bool beyond_end, observed_line& seen) {
    seen.text = &text;
    seen.is_row = is_observation_row(text);
    seen.bytes_taken = text.length + extent.cut_length + extent.line_end;
    if (seen.bytes_taken == 0) return false;
    seen.number = ++lines_read;
    // A byte-order mark skipped before the first line is not the line's.
    seen.offset = bytes_taken(input_file) - seen.bytes_taken;
    seen.length_in_file = text.length + extent.cut_length;
    seen.cut_length = extent.cut_length;
    seen.cut_kinds = extent.cut_kinds;
    seen.kept_kinds = extent.kept_kinds;
    seen.beyond_end = beyond_end;
    if (observer.line != nullptr) observer.line(observer.context, seen);
    return true;
}

// Reads the next line and, with an observer, tells it; `seen` is what the
// observer is told of the line. True when the line is an observation row.
template <bool observed>
bool read_observed_line(short_string& text, observed_line& seen, const scan_observer* observer,
                        location where) {
    if constexpr (!observed) {
        read_line(input_file, text);
        check_io(where);
        return is_observation_row(text);
    } else {
        line_extent extent;
        read_line(input_file, text, extent);
        check_io(where);
        seen = observed_line{};
        tell_line(*observer, text, extent, false, seen);
        return seen.is_row;
    }
}

// Tells the observer of a row before its result line is written; returns
// where that line starts in the result file.
template <bool observed>
std::uint64_t tell_row(const scan_observer* observer, const observed_line& row,
                       const observed_line* next, bool own_estimate, std::uint64_t& results) {
    if constexpr (observed) {
        ++results;
        const std::uint64_t from = bytes_put(output_file);
        if (observer->row == nullptr) return from;
        observed_row told;
        told.row = &row;
        told.next = next;
        told.own_estimate = own_estimate;
        told.result_number = results;
        told.result_offset = from;
        observer->row(observer->context, told);
        return from;
    } else {
        return 0;
    }
}

template <bool observed>
void tell_result(const scan_observer* observer, const observed_line& row, std::uint64_t results,
                 std::uint64_t from, const short_string& estimate) {
    if constexpr (observed) {
        if (observer->result == nullptr) return;
        observed_result told;
        told.estimate = &estimate;
        told.row_number = row.number;
        told.result_number = results;
        told.offset = from;
        told.length = bytes_put(output_file) - from;
        const std::string_view held = unwritten_bytes(output_file);
        told.unwritten =
            held.substr(held.size() - std::min<std::uint64_t>(held.size(), told.length));
        observer->result(observer->context, told);
    }
}

void tell_end(const scan_observer& observer) {
    if (observer.end == nullptr) return;
    observed_end told;
    told.lines = lines_read;
    told.offset = bytes_taken(input_file);
    told.at_end_mark = at_end_of_file_mark(input_file);
    observer.end(observer.context, told);
}

template <bool observed>
void scan(const scan_observer* observer) {
    // The previous and the current line; the next line is read over the
    // previous one, which is then the current one. With an observer, what
    // it is told of each goes beside it.
    short_string lines[2];
    observed_line seen[2];
    short_string* previous = &lines[0];
    short_string* current = &lines[1];
    observed_line* previous_seen = &seen[0];
    observed_line* current_seen = &seen[1];
    std::uint64_t results = 0;
    // The estimate of the result line being written.
    short_string estimate;
    if constexpr (observed) lines_read = 0;
    bool current_is_row =
        read_observed_line<observed>(*current, *current_seen, observer, first_line_read);
    line_writer line(output_file);
    for (;;) {
        const bool at_end = at_end_of_file(input_file);
        check_io(end_tested);
        if (at_end) break;
        std::swap(previous, current);
        if constexpr (observed) std::swap(previous_seen, current_seen);
        const bool previous_is_row = current_is_row;
        current_is_row =
            read_observed_line<observed>(*current, *current_seen, observer, next_line_read);
        if (previous_is_row && current_is_row) {
            [[maybe_unused]] const std::uint64_t from =
                tell_row<observed>(observer, *previous_seen, current_seen, true, results);
            write_with_own_estimate(*previous, line, estimate);
            tell_result<observed>(observer, *previous_seen, results, from, estimate);
        } else if (previous_is_row) {
            [[maybe_unused]] const std::uint64_t from =
                tell_row<observed>(observer, *previous_seen, current_seen, false, results);
            write_with_next_line_estimate(*previous, *current, line, estimate);
            tell_result<observed>(observer, *previous_seen, results, from, estimate);
        }
    }
    // The last line read is never a previous line; an observation row there
    // would otherwise vanish from the result, so it takes its own estimate.
    if (current_is_row) {
        [[maybe_unused]] const std::uint64_t from =
            tell_row<observed>(observer, *current_seen, nullptr, true, results);
        write_with_own_estimate(*current, line, estimate);
        tell_result<observed>(observer, *current_seen, results, from, estimate);
    }
    if constexpr (observed) tell_end(*observer);
}

// Reads lines up to the end of the file as the scan sees it, telling the
// observer of each, as a line `beyond_end` or not.
void read_on(const scan_observer& observer, bool beyond_end) {
    short_string text;
    while (!at_end_of_file(input_file)) {
        line_extent extent;
        read_line(input_file, text, extent);
        observed_line seen;
        if (!tell_line(observer, text, extent, beyond_end, seen)) break;
    }
}

}  // namespace

void scan_observations() { scan<false>(nullptr); }

void scan_observations(const scan_observer& observer) { scan<true>(&observer); }

void read_unconverted_lines(const scan_observer& observer) {
    if (input_file.state != file_state::reading) return;
    read_on(observer, false);
    tell_end(observer);
}

std::uint64_t read_past_end_mark(const scan_observer& observer) {
    if (!take_end_of_file_mark(input_file)) return 0;
    const std::uint64_t after_mark = bytes_taken(input_file);
    do {
        read_on(observer, true);
    } while (take_end_of_file_mark(input_file));
    return bytes_taken(input_file) - after_mark;
}

}  // namespace varkon
