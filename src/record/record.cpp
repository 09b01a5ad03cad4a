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

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "numeric/calendar.h"
#include "numeric/decimal.h"
#include "numeric/real.h"
#include "record/constellation.h"
#include "textio/digits.h"
#include "textio/failure.h"
#include "textio/line_writer.h"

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

// Columns 1 to 10: name, one blank and the constellation in its IAU form,
// blank-filled to 10 characters; a longer text is kept whole.
void put_name_column(line_room& line, const padded_row& row) {
    const std::string_view star = row.columns(9, 18);
    std::size_t blank = 0;
    while (blank < star.size() && star[blank] != ' ') ++blank;
    line.put(star.substr(0, blank));
    line.put(' ');
    if (blank < star.size()) {
        std::size_t end = blank + 1;
        while (end < star.size() && star[end] != ' ') ++end;
        line.put(iau_constellation(star.substr(blank + 1, end - blank - 1)));
    }
    line.fill_statement(name_width);
}

// Columns 11 to 21: the Julian Date's whole days, its point and three
// decimals.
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

// Writes the digits of `n`, 0 to 10^count - 1, at `to`: `count` of them
// with leading zeros, two at a time.
void write_digits(char* to, std::uint32_t n, int count) {
    char* end = to + count;
    for (; count >= 2; count -= 2, n /= 100) {
        end -= 2;
        put_digit_pair(end, n % 100);
    }
    if (count == 1) *--end = static_cast<char>('0' + n);
}

// An integer from 0 to 999 as exactly three digits; any other one, which
// only a malformed field gives, with its sign and all its digits.
void put_thousandths(line_room& line, std::int32_t thousandths) {
    if (thousandths < 0 || thousandths > 999) {
        line.put(write_real(integer_to_real(thousandths), 3, 0));
        return;
    }
    char digits[3];
    write_digits(digits, static_cast<std::uint32_t>(thousandths), 3);
    line.put(std::string_view(digits, sizeof digits));
}

// Columns 24 to 30: " <", magnitude, " "; or column 31, magnitude, "  ".
void put_magnitude_group(line_room& line, const padded_row& row) {
    const char mark = row.columns(31, 31)[0];
    if (mark == '<') {
        line.put(" <");
        line.put(row.columns(32, 35));
        line.put(' ');
    } else {
        line.put(mark);
        line.put(row.columns(32, 35));
        line.put("  ");
    }
}

// Columns 35 to 48: the calendar date.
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

// A date of the years 1000 to 9999 whose day in thousandths lies from 0 to
// 69.999, as the reals of the date text would give it: 14 characters.
void put_date_digits(line_room& line, std::int64_t year, std::int64_t month, std::int32_t k) {
    char text[date_width];
    write_digits(text, static_cast<std::uint32_t>(year), 4);
    text[4] = '-';
    write_digits(text + 5, static_cast<std::uint32_t>(month), 2);
    text[7] = '-';
    write_digits(text + 8, static_cast<std::uint32_t>(k / 1000), 2);
    text[10] = '.';
    write_digits(text + 11, static_cast<std::uint32_t>(k % 1000), 3);
    line.put(std::string_view(text, sizeof text));
}

// The calendar date of the row's Julian Date, blank-filled to 14 characters.
// A Julian Date of our era in its plain form, whose day does not round up
// to a whole day, is worked out and written in integers, from its steps of
// 2^-18 day, as the reals would give it: a year of four digits, a month
// from 1 to 12 and a day from 1 to 31.999. Any other one is read and worked
// out by the real-type steps, with the line handed over first, since those
// can stop the run; it too is written from integers where the reals are
// whole numbers and days in thousandths of those sizes.
void put_date(line_room& line, const padded_row& row, bool plain, std::uint64_t ten_thousandths) {
    std::int64_t steps = 0;
    whole_calendar_thousandths whole{};
    if (plain && julian_date_steps(ten_thousandths, steps) &&
        julian_steps_to_calendar_thousandths(steps, whole) && !whole.up_to_whole_day) {
        put_date_digits(line, whole.year, whole.month, whole.day_thousandths);
        return;
    }
    line.hand_over();  // the calendar date can stop the run
    const real julian_date = read_field(row.columns(19, 30));
    const calendar_thousandths date =
        julian_to_calendar_thousandths(julian_date, day_scaled, day_rounded);
    const std::int32_t k = date.day_thousandths;
    std::int64_t year = 0, month = 0;
    if (to_fixed_point(date.year, 0, year) && year >= 1000 && year <= 9999 &&
        to_fixed_point(date.month, 0, month) && month >= 1 && month <= 12 &&
        !date.up_to_whole_day && k >= 0 && k < 70000) {
        put_date_digits(line, year, month, k);
    } else {
        line.put(date_text(julian_date, date));
    }
    line.fill_statement(date_width);
}

// The widest form of each statement of columns 1 to 64, for the room they
// are given at once: a name column of the whole star field and a blank;
// whole days grown by a carry, and the point; the thousandths of a malformed
// field, a 32-bit integer with its sign; the date, a text of at most 255
// characters; the gaps, the magnitude group and the copied columns have
// their fixed widths.
constexpr std::size_t widest_columns = 11 + 9 + 11 + 2 + 7 + 4 + 255 + 6 + 4 + 6;
constexpr std::size_t statements_written = 10;

}  // namespace

// The line is handed to the result file before every step that can stop the
// run, so that a stop finds written out what the statements before it wrote.
void write_record(const short_string& observation_row, line_writer& writer) {
    const padded_row row(observation_row);
    line_room line = line_room::make<widest_columns, statements_written>(writer);

    put_name_column(line, row);
    line.end_statement(name_written);

    // Thousandths of the day. Rounding a fraction from about .9995 on gives
    // 1000, which is written as the next whole day and "000", so that the
    // Julian Date stays a true one and the later columns keep their places.
    // Only a fraction of magnitude below 2 can round to 1000: that case is
    // settled before the whole days are written, without any chance of a
    // failure, and every other fraction is scaled after them, as the columns
    // are written, where an unusable value stops the run. The Julian Date
    // in its plain form gives its four decimals without a real.
    std::uint64_t ten_thousandths = 0;
    const bool plain = read_plain_julian_date(row.columns(19, 30), ten_thousandths);
    const real fraction = plain ? real{} : read_field(row.columns(26, 30));
    const bool small_fraction = plain || (fraction > minus_two && fraction < two);
    std::int32_t thousandths = 0;
    if (plain) {
        thousandths = thousandths_of_fraction(static_cast<std::uint32_t>(ten_thousandths % 10000),
                                              thousandths_scaled, thousandths_rounded);
    } else if (small_fraction) {
        thousandths = thousandths_of(fraction);
    }
    const bool next_day = small_fraction && thousandths == 1000;
    if (next_day) {
        line.put(next_whole_days(row.columns(19, 25)));
        line.put('.');
        thousandths = 0;
    } else {
        line.put(row.columns(19, 26));
    }
    line.end_statement(days_written);
    if (!small_fraction) {
        line.hand_over();
        thousandths = thousandths_of(fraction);
    }
    put_thousandths(line, thousandths);
    line.end_statement(thousandths_written);

    line.put("  ");
    line.end_statement(gap_written);
    put_magnitude_group(line, row);
    line.end_statement(magnitude_written);
    line.put("    ");
    line.end_statement(date_gap_written);

    put_date(line, row, plain, ten_thousandths);
    line.end_statement(date_written);

    line.put("      ");
    line.end_statement(copy_gap_written);
    line.put(row.columns(63, 66));
    line.end_statement(copied_written);
    line.put("      ");
    line.end_statement(end_gap_written);
}

}  // namespace varkon
