#include "driver/scan.h"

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

// The row's own estimate starts at this column.
constexpr std::int16_t own_estimate_column = 78;
// The mark written behind the estimate.
constexpr std::int16_t mark_column = 36;

// The row's column-36 mark, a blank when the row is shorter, as a one-column
// slice gives it.
char mark_of(const short_string& row) {
    return row.length >= mark_column ? row.chars[mark_column - 1] : ' ';
}

// Writes the result line of a row whose estimate stands in its own columns
// 78 on: a row followed by another row, or the last line of the file.
void write_with_own_estimate(const short_string& row, line_writer& line) {
    write_record(row, line);
    short_string estimate;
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
void write_with_next_line_estimate(const short_string& row, const short_string& next_line,
                                   line_writer& line) {
    write_record(row, line);
    short_string estimate = next_line;  // the line itself stays as read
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

void scan_observations() {
    // The previous and the current line; the next line is read over the
    // previous one, which is then the current one.
    short_string lines[2];
    short_string* previous = &lines[0];
    short_string* current = &lines[1];
    read_line(input_file, *current);
    check_io(first_line_read);
    bool current_is_row = is_observation_row(*current);
    line_writer line(output_file);
    for (;;) {
        const bool at_end = at_end_of_file(input_file);
        check_io(end_tested);
        if (at_end) break;
        std::swap(previous, current);
        const bool previous_is_row = current_is_row;
        read_line(input_file, *current);
        check_io(next_line_read);
        current_is_row = is_observation_row(*current);
        if (previous_is_row && current_is_row) {
            write_with_own_estimate(*previous, line);
        } else if (previous_is_row) {
            write_with_next_line_estimate(*previous, *current, line);
        }
    }
    // The last line read is never a previous line; an observation row there
    // would otherwise vanish from the result, so it takes its own estimate.
    if (current_is_row) write_with_own_estimate(*current, line);
}

}  // namespace varkon
