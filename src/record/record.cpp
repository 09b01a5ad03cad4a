// Columns 1 to 64 of a result line.
//
//   1-10   name column: star name, a blank, IAU constellation, blank-filled
//  11-18   whole days of the Julian Date and its point (input columns 19-26)
//  19-21   thousandths of the day, three digits
//  22-23   blanks
//  24-30   magnitude group: " <" magnitude " ", or column 31, magnitude, "  "
//  31-34   blanks
//  35-48   calendar date "1992-05-22.932", blank-filled
//  49-54   blanks
//  55-58   input columns 63-66
//  59-64   blanks
#include "record/record.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "numeric/calendar.h"
#include "numeric/decimal.h"
#include "numeric/real.h"
#include "record/constellation.h"
#include "textio/failure.h"
#include "textio/text_file.h"

namespace varkon {
namespace {

// Every write statement and every fallible operation has its own place,
// named in the report of a failure.
constexpr std::uint16_t record_segment = 0x0021;
constexpr location at(std::uint16_t offset) { return location{record_segment, offset}; }

constexpr location name_written = at(0x0001);
constexpr location days_written = at(0x0002);
constexpr location thousandths_scaled = at(0x0003);   // fraction * 1000
constexpr location thousandths_rounded = at(0x0004);  // to an integer
constexpr location thousandths_written = at(0x0005);
constexpr location gap_written = at(0x0006);
constexpr location magnitude_written = at(0x0007);
constexpr location date_gap_written = at(0x0008);
constexpr location day_scaled = at(0x0009);      // day * 1000
constexpr location day_rounded = at(0x000A);     // to an integer
constexpr location day_unscaled = at(0x000B);    // / 1000
constexpr location midnight_shift = at(0x000C);  // Julian Date + 0.5
constexpr location next_midnight = at(0x000D);   // day number + 0.5
constexpr location date_written = at(0x000E);
constexpr location copy_gap_written = at(0x000F);
constexpr location copied_written = at(0x0010);
constexpr location end_gap_written = at(0x0011);

constexpr std::size_t name_width = 10;
constexpr std::size_t date_width = 14;

// The constants of the conversion, exact reals built when compiling.
constexpr real zero = exact_real(0);
constexpr real half = exact_real(1, -1);
constexpr real two = exact_real(2);
constexpr real minus_two = exact_real(-2);
constexpr real ten = exact_real(10);
constexpr real thousand = exact_real(1000);

real read_field(std::string_view field) {
    std::uint16_t code = 0;
    return read_real(field, code);  // a field that is no number reads as 0
}

// The columns that the conversion reads, 1 to 66: those of the row itself,
// or, for a shorter row, a copy with blanks past its end. Every column is
// then a view with its full width, whatever the length of the row, as
// `column_slice` would give it.
constexpr std::size_t columns_read = 66;

struct padded_row {
    const char* chars;  // the row's own characters when it is long enough
    std::array<char, columns_read> padded;

    explicit padded_row(const short_string& row) : chars(row.chars.data()) {
        if (row.length >= columns_read) return;
        chars = padded.data();
        std::memcpy(padded.data(), row.chars.data(), row.length);
        std::memset(padded.data() + row.length, ' ', columns_read - row.length);
    }
    padded_row(const padded_row&) = delete;
    padded_row& operator=(const padded_row&) = delete;

    /// Columns `first` to `last`, counted from 1, 1 <= first <= last <= 66.
    std::string_view columns(std::size_t first, std::size_t last) const {
        return std::string_view(chars + first - 1, last - first + 1);
    }
};

// The line is gathered in a buffer of its own before it goes to the result
// file: room for the longest line a row can give (a wide name column, a
// grown day count, thousandths and a date of any length) and for the fixed
// copies below, which may write a little past the end of their piece. The
// cursor is a pointer of its own, so that stores into the buffer cannot be
// taken to change it. What is handed over is read sixteen bytes at a time,
// up to 15 past its end (`write_quietly`): the room holds that too.
constexpr std::size_t line_room = 512;

char* put(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

char* put(char* out, char c) {
    *out = c;
    return out + 1;
}

// Blanks from `start` up to `width` characters; a longer piece is kept.
char* pad(char* start, char* out, std::size_t width, std::size_t fill) {
    std::memset(out, ' ', fill);  // a fixed count, at least what is missing
    return std::max(out, start + width);
}

// Name, one blank and the constellation in its IAU form, blank-filled to 10
// characters; a longer text is kept whole.
char* put_name_column(char* out, const padded_row& row) {
    const std::string_view star = row.columns(9, 18);
    char* const start = out;
    std::size_t blank = 0;
    while (blank < star.size() && star[blank] != ' ') ++blank;
    std::memcpy(out, star.data(), star.size());  // the name and what follows it
    out = put(out + blank, ' ');
    if (blank < star.size()) {
        std::size_t end = blank + 1;
        while (end < star.size() && star[end] != ' ') ++end;
        const std::string_view form = iau_constellation(star.substr(blank + 1, end - blank - 1));
        if (form.size() == 3) {
            std::memcpy(out, form.data(), 3);
            out += 3;
        } else {
            out = put(out, form);
        }
    }
    return pad(start, out, name_width, name_width);
}

// The whole days of a Julian Date whose fraction rounds up to the next day:
// the last run of digits in `days` raised by one, carrying to the left. A
// carry out of the run takes the blank in front of it, or else puts a "1" in
// front of the run, and the text grows by one character ("9999999" gives
// "10000000", the true day number, rather than a cut one). Without a digit
// the text is kept as it is. For a negative Julian Date the fraction adds to
// the magnitude too, so raising the digits is right for either sign.
short_string next_whole_days(std::string_view days) {
    short_string text = to_short(days);
    std::size_t end = text.length;
    while (end > 0 && !is_digit(text.chars[end - 1])) --end;
    if (end == 0) return text;
    std::size_t position = end;
    while (position > 0 && is_digit(text.chars[position - 1])) {
        char& digit = text.chars[position - 1];
        if (digit != '9') {
            ++digit;
            return text;
        }
        digit = '0';
        --position;
    }
    if (position > 0 && text.chars[position - 1] == ' ') {
        text.chars[position - 1] = '1';
        return text;
    }
    short_string grown = to_short(view(text).substr(0, position));
    append(grown, '1');
    append(grown, view(text).substr(position));
    return grown;
}

// A fraction scaled by 1000 and rounded to an integer: its thousandths.
std::int32_t thousandths_of(real fraction) {
    return round_to_integer(multiply(fraction, thousand, thousandths_scaled), thousandths_rounded);
}

// The digits of `n`, 0 or more, `count` of them with leading zeros.
char* put_digits(char* out, std::int64_t n, int count) {
    for (int i = count - 1; i >= 0; --i, n /= 10) out[i] = static_cast<char>('0' + n % 10);
    return out + count;
}

// An integer from 0 to 999 as exactly three digits; any other one, which
// only a malformed field gives, with its sign and all its digits.
char* put_thousandths(char* out, std::int32_t thousandths) {
    if (thousandths < 0 || thousandths > 999) {
        return put(out, view(write_real(integer_to_real(thousandths), 3, 0)));
    }
    return put_digits(out, thousandths, 3);
}

// Year, month with a leading zero and the day rounded to thousandths with a
// leading zero below 10, joined by "-": "1992-05-22.932". A day that rounds
// up to a whole day belongs to the next midnight, which may lie in the next
// month or year (the 31st at .9996 of the day is the 1st of the next month,
// not the 32nd): its date is written instead, with its whole day. The
// calendar of negative day numbers is left alone.
short_string date_text(real julian_date, const calendar_thousandths& date) {
    real year = date.year;
    real month = date.month;
    real day = divide(integer_to_real(date.day_thousandths), thousand, day_unscaled);
    if (date.up_to_whole_day) {
        const real shifted = add(julian_date, half, midnight_shift);
        if (shifted >= zero) {
            julian_to_calendar(add(whole_part(shifted), half, next_midnight), year, month, day);
        }
    }
    short_string text;  // at most 255 characters, as every text
    append(text, view(write_real(year, 4, 0)));
    append(text, '-');
    const short_string month_text = write_real(month, 2, 0);
    if (month_text.length > 0 && month_text.chars[0] == ' ') {
        append(text, '0');
        append(text, view(write_real(month, 1, 0)));
    } else {
        append(text, view(month_text));
    }
    append(text, '-');
    if (day < ten) append(text, '0');
    append(text, view(write_real(day, 5, 3)));
    return text;
}

// The calendar date of the row's Julian Date, blank-filled to 14 characters.
// Whole numbers and days in thousandths are written as their digits, so a
// date of the years 1000 to 9999 whose day lies from 0 to 69.999 and does not
// round up to a whole day is written from the integers, as the reals would
// give it.
char* put_date(char* out, const padded_row& row) {
    const real julian_date = read_field(row.columns(19, 30));
    const calendar_thousandths date =
        julian_to_calendar_thousandths(julian_date, day_scaled, day_rounded);
    const std::int32_t k = date.day_thousandths;
    std::int64_t year = 0, month = 0;
    if (to_fixed_point(date.year, 0, year) && year >= 1000 && year <= 9999 &&
        to_fixed_point(date.month, 0, month) && month >= 1 && month <= 12 &&
        !date.up_to_whole_day && k >= 0 && k < 70000) {
        char* end = put(put_digits(out, year, 4), '-');
        end = put(put_digits(end, month, 2), '-');
        end = put(put_digits(end, k / 1000, 2), '.');
        return pad(out, put_digits(end, k % 1000, 3), date_width, date_width);
    }
    return pad(out, put(out, view(date_text(julian_date, date))), date_width, date_width);
}

// The write statements of a result line, in their order, and their places.
constexpr std::array<location, 10> statement_places = {
    name_written,     days_written, thousandths_written, gap_written,    magnitude_written,
    date_gap_written, date_written, copy_gap_written,    copied_written, end_gap_written};

// A gathered line and where each of its write statements ends.
struct gathered_line {
    std::array<char, line_room> chars;
    std::array<std::uint16_t, statement_places.size()> ends;
    std::size_t handed = 0;  // statements handed to the result file

    /// Where the characters not yet handed over begin.
    std::size_t handed_end() const { return handed == 0 ? 0 : ends[handed - 1]; }
};

// Hands the statements gathered up to `count` to the result file, as if each
// had been written and checked when it was gathered. Statements that the file
// takes quietly (see `quiet_room`) would each be checked for nothing: they go
// over as one text, together with the statement that fills the buffer, which
// is then checked, since its write wrote the buffer out.
void hand_over(gathered_line& line, std::size_t count) {
    std::size_t from = line.handed_end();
    while (line.handed < count) {
        const std::size_t room = quiet_room(output_file);
        if (line.ends[count - 1] - from <= room) {  // all of them, the common case
            write_quietly(output_file, line.chars.data() + from, line.ends[count - 1] - from);
            line.handed = count;
            return;
        }
        std::size_t last = line.handed;  // the first statement that does not fit
        while (line.ends[last] - from <= room) ++last;
        const std::size_t to = line.ends[last];
        if (room != 0) {
            write_filling_quietly(output_file, line.chars.data() + from, to - from);
        } else {
            write_text(output_file, std::string_view(line.chars.data() + from, to - from));
        }
        check_io(statement_places[last]);
        from = to;
        line.handed = last + 1;
    }
}

}  // namespace

// The line is handed to the result file before every step that can stop the
// run, unless the file takes it quietly: then nothing of it is seen before
// the end of the line, and a stop loses it as it loses the rest of the
// buffer.
void write_record(const short_string& observation_row) {
    const padded_row row(observation_row);
    gathered_line line;
    char* const first = line.chars.data();
    auto end_statement = [&](std::size_t index, char* out) {
        line.ends[index] = static_cast<std::uint16_t>(out - first);
    };

    char* out = put_name_column(first, row);
    end_statement(0, out);

    // Thousandths of the day. Rounding a fraction from about .9995 on gives
    // 1000, which is written as the next whole day and "000", so that the
    // Julian Date stays a true one and the later columns keep their places.
    // Only a fraction of magnitude below 2 can round to 1000: that case is
    // settled before the whole days are written, without any chance of a
    // failure, and every other fraction is scaled after them, as the columns
    // are written, where an unusable value stops the run.
    const real fraction = read_field(row.columns(26, 30));
    const bool small_fraction = fraction > minus_two && fraction < two;
    std::int32_t thousandths = small_fraction ? thousandths_of(fraction) : 0;
    const bool next_day = small_fraction && thousandths == 1000;
    if (next_day) {
        out = put(put(out, view(next_whole_days(row.columns(19, 25)))), '.');
        thousandths = 0;
    } else {
        out = put(out, row.columns(19, 26));
    }
    end_statement(1, out);
    if (!small_fraction) {
        hand_over(line, 2);
        thousandths = thousandths_of(fraction);
    }
    out = put_thousandths(out, thousandths);
    end_statement(2, out);

    out = put(out, "  ");
    end_statement(3, out);

    // The magnitude group: " <", magnitude, " "; or column 31, magnitude, "  ".
    const char mark = row.columns(31, 31)[0];
    if (mark == '<') {
        out = put(put(put(out, " <"), row.columns(32, 35)), ' ');
    } else {
        out = put(put(put(out, mark), row.columns(32, 35)), "  ");
    }
    end_statement(4, out);

    out = put(out, "    ");
    end_statement(5, out);

    // The calendar date can stop the run: what comes before it goes first,
    // unless it goes quietly.
    if (static_cast<std::size_t>(out - first) - line.handed_end() > quiet_room(output_file)) {
        hand_over(line, 6);
    }
    out = put_date(out, row);
    end_statement(6, out);

    out = put(out, "      ");
    end_statement(7, out);
    out = put(out, row.columns(63, 66));
    end_statement(8, out);
    out = put(out, "      ");
    end_statement(9, out);
    hand_over(line, statement_places.size());
}

}  // namespace varkon
