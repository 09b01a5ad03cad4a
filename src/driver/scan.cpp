#include "driver/scan.h"

#include <cstring>
#include <utility>

#include "estimate/estimate.h"
#include "record/record.h"
#include "textio/failure.h"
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

// Writes the estimate, the mark and the line end as one text where the
// result file takes all of them quietly (see `quiet_room`): the checks after
// their write statements would find nothing to do. The mark and the line end
// are put behind the estimate in its own storage, which is then read up to
// 15 bytes past them. True when written; false, with nothing done, when the
// statements have to go one by one.
bool wrote_line_end_quietly(short_string& estimate, char mark) {
    const std::size_t length = estimate.length + std::size_t{3};
    if (length + 15 > short_string_capacity || length > quiet_room(output_file)) return false;
    char* const end = estimate.chars.data() + estimate.length;
    end[0] = mark;
    end[1] = '\r';
    end[2] = '\n';
    write_quietly(output_file, estimate.chars.data(), length);
    return true;
}

// Writes the result line of a row whose estimate stands in its own columns
// 78 on: a row followed by another row, or the last line of the file.
void write_with_own_estimate(const short_string& row) {
    write_record(row);
    short_string estimate;
    if (row.length >= own_estimate_column) {
        // Columns 78 to the end of the row: its storage from there on is
        // copied whole, a fixed count, rather than measured out.
        constexpr std::size_t skipped = own_estimate_column - 1;
        estimate.length = static_cast<std::uint8_t>(row.length - skipped);
        std::memcpy(estimate.chars.data(), row.chars.data() + skipped,
                    short_string_capacity - skipped);
        normalise_estimate(estimate);
    } else {
        estimate.chars[0] = 'V';
        estimate.length = 1;
    }
    const char mark = mark_of(row);
    if (wrote_line_end_quietly(estimate, mark)) return;
    write_text(output_file, estimate);
    check_io(own_estimate_written);
    write_char(output_file, mark);
    check_io(own_mark_written);
    write_line_end(output_file);
    check_io(own_line_ended);
}

// Writes the result line of a row followed by a line that is no row: that
// line alone holds the estimate, whatever the row carries from column 78.
void write_with_next_line_estimate(const short_string& row, const short_string& next_line) {
    write_record(row);
    short_string estimate = next_line;  // the line itself stays as read
    normalise_estimate(estimate);
    const char mark = mark_of(row);
    if (wrote_line_end_quietly(estimate, mark)) return;
    write_text(output_file, estimate);
    check_io(next_estimate_written);
    write_char(output_file, mark);
    write_line_end(output_file);
    check_io(next_line_ended);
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
            write_with_own_estimate(*previous);
        } else if (previous_is_row) {
            write_with_next_line_estimate(*previous, *current);
        }
    }
    // The last line read is never a previous line; an observation row there
    // would otherwise vanish from the result, so it takes its own estimate.
    if (current_is_row) write_with_own_estimate(*current);
}

}  // namespace varkon
