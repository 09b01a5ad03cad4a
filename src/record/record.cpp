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

// The columns that the conversion reads, 1 to 66, with blanks past the end
// of a shorter row: every column is then a view into them with its full
// width, whatever the length of the row, as `column_slice` would give it.
constexpr std::size_t columns_read = 66;

struct padded_row {
    std::array<char, columns_read> chars;

    explicit padded_row(const short_string& row) {
        const std::size_t n = std::min<std::size_t>(row.length, columns_read);
        std::memcpy(chars.data(), row.chars.data(), n);
        std::memset(chars.data() + n, ' ', columns_read - n);
    }

    /// Columns `first` to `last`, counted from 1, 1 <= first <= last <= 66.
    std::string_view columns(std::size_t first, std::size_t last) const {
        return std::string_view(chars.data() + first - 1, last - first + 1);
    }
};

void pad_to(short_string& text, std::size_t width) {
    while (text.length < width) append(text, ' ');
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Name, one blank and the constellation in its IAU form, blank-filled to 10
// characters; a longer text is kept whole.
short_string name_column(const padded_row& row) {
    const std::string_view star = row.columns(9, 18);
    const std::size_t blank = star.find(' ');
    short_string text = to_short(star.substr(0, blank));
    append(text, ' ');
    if (blank != std::string_view::npos) {
        const std::string_view rest = star.substr(blank + 1);
        append(text, iau_constellation(rest.substr(0, rest.find(' '))));
    }
    pad_to(text, name_width);
    return text;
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

// The thousandths of a fraction written as a point and four digits, the
// form of every well-formed row, as reading, scaling and rounding give them:
// each of the ten thousand is worked out once, by those same steps, and kept
// (plus one, so that a zero marks one not yet worked out). True with the
// thousandths for such a text; false for any other.
thread_local std::array<std::uint16_t, 10000> thousandths_plus_one;

bool remembered_thousandths(std::string_view fraction_text, std::int32_t& thousandths) {
    if (fraction_text.size() != 5 || fraction_text[0] != '.') return false;
    unsigned index = 0;
    for (std::size_t i = 1; i < 5; ++i) {
        const char c = fraction_text[i];
        if (!is_digit(c)) return false;
        index = index * 10 + static_cast<unsigned>(c - '0');
    }
    std::uint16_t& kept = thousandths_plus_one[index];
    if (kept == 0) {
        const real fraction = read_field(fraction_text);  // 0 to 0.9999: cannot stop the run
        kept = static_cast<std::uint16_t>(
            round_to_integer(multiply(fraction, thousand, thousandths_scaled),
                             thousandths_rounded) +
            1);
    }
    thousandths = kept - 1;
    return true;
}

// An integer from 0 to 999 as exactly three digits; any other one, which
// only a malformed field gives, with its sign and all its digits.
short_string thousandths_text(std::int32_t thousandths) {
    if (thousandths < 0 || thousandths > 999) {
        return write_real(integer_to_real(thousandths), 3, 0);
    }
    short_string text;
    append(text, static_cast<char>('0' + thousandths / 100));
    append(text, static_cast<char>('0' + thousandths / 10 % 10));
    append(text, static_cast<char>('0' + thousandths % 10));
    return text;
}

// Year, "-", month with a leading zero, "-": "1992-05-".
void append_year_and_month(short_string& text, real year, real month) {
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
}

// The text of year and month changes once a month of observations: the
// last one is kept with the two reals that it was written from.
struct remembered_month {
    bool valid = false;
    real year, month;
    std::uint8_t length = 0;
    std::array<char, 24> chars;  // longer texts are not kept
};
thread_local remembered_month last_month;

bool same_real(real a, real b) {
    return a.significand == b.significand &&
           (a.significand == 0 || (a.negative == b.negative && a.exponent == b.exponent));
}

void append_remembered_year_and_month(short_string& text, real year, real month) {
    remembered_month& m = last_month;
    if (!m.valid || !same_real(m.year, year) || !same_real(m.month, month)) {
        short_string fresh;
        append_year_and_month(fresh, year, month);
        m.valid = fresh.length <= m.chars.size();
        if (!m.valid) {
            append(text, view(fresh));
            return;
        }
        m.year = year;
        m.month = month;
        m.length = fresh.length;
        std::memcpy(m.chars.data(), fresh.chars.data(), fresh.length);
    }
    append(text, std::string_view(m.chars.data(), m.length));
}

// Year, month with a leading zero, day rounded to thousandths with a leading
// zero below 10, joined by "-": "1992-05-22.932".
short_string date_text(const padded_row& row) {
    const real julian_date = read_field(row.columns(19, 30));
    real year, month, day;
    julian_to_calendar(julian_date, year, month, day);

    const std::int32_t day_thousandths =
        round_to_integer(multiply(day, thousand, day_scaled), day_rounded);
    short_string text;

    // The day of every date of the calendar: from 0 to 69.999 (k thousandths)
    // and not rounded up to a whole day. Its rounded value, the real nearest
    // to k / 1000, is written as k / 1000 exactly, "0" in front below 10,
    // and it lies below 10 exactly when k does below 10000; so the text comes
    // from k alone.
    const bool whole = day_thousandths % 1000 == 0;
    if (day_thousandths >= 0 && day_thousandths < 70000 &&
        !(whole && integer_to_real(day_thousandths / 1000) > day)) {
        append_remembered_year_and_month(text, year, month);
        const auto k = static_cast<std::uint32_t>(day_thousandths);
        if (k < 10000) append(text, '0');
        if (k >= 10000) append(text, static_cast<char>('0' + k / 10000));
        append(text, static_cast<char>('0' + k / 1000 % 10));
        append(text, '.');
        append(text, static_cast<char>('0' + k / 100 % 10));
        append(text, static_cast<char>('0' + k / 10 % 10));
        append(text, static_cast<char>('0' + k % 10));
        pad_to(text, date_width);
        return text;
    }

    real rounded_day = divide(integer_to_real(day_thousandths), thousand, day_unscaled);

    // A fraction that rounds up to a whole day belongs to the next midnight,
    // which may lie in the next month or year (the 31st at .9996 of the day is
    // the 1st of the next month, not the 32nd): its date is written instead,
    // with its whole day. The calendar of negative day numbers is left alone.
    if (rounded_day == whole_part(rounded_day) && rounded_day > day) {
        const real shifted = add(julian_date, half, midnight_shift);
        if (shifted >= zero) {
            julian_to_calendar(add(whole_part(shifted), half, next_midnight), year, month, day);
            rounded_day = day;
        }
    }

    append_year_and_month(text, year, month);
    if (rounded_day < ten) append(text, '0');
    append(text, view(write_real(rounded_day, 5, 3)));
    pad_to(text, date_width);
    return text;
}

}  // namespace

void write_record(const short_string& observation_row) {
    const padded_row row(observation_row);

    write_text(output_file, name_column(row));
    check_io(name_written);

    // Thousandths of the day. Rounding a fraction from about .9995 on gives
    // 1000, which is written as the next whole day and "000", so that the
    // Julian Date stays a true one and the later columns keep their places.
    // Only a fraction of magnitude below 2 can round to 1000: that case is
    // settled before the whole days are written, without any chance of a
    // failure, and every other fraction is scaled after them, as the columns
    // are written, where an unusable value stops the run.
    const std::string_view fraction_text = row.columns(26, 30);
    std::int32_t thousandths = 0;
    bool small_fraction = true;
    real fraction;
    if (!remembered_thousandths(fraction_text, thousandths)) {
        fraction = read_field(fraction_text);
        small_fraction = fraction > minus_two && fraction < two;
        if (small_fraction) {
            thousandths = round_to_integer(multiply(fraction, thousand, thousandths_scaled),
                                           thousandths_rounded);
        }
    }
    const bool next_day = small_fraction && thousandths == 1000;
    if (next_day) {
        write_text(output_file, next_whole_days(row.columns(19, 25)));
        write_char(output_file, '.');
        thousandths = 0;
    } else {
        write_text(output_file, row.columns(19, 26));
    }
    check_io(days_written);
    if (!small_fraction) {
        thousandths =
            round_to_integer(multiply(fraction, thousand, thousandths_scaled), thousandths_rounded);
    }
    write_text(output_file, thousandths_text(thousandths));
    check_io(thousandths_written);

    write_text(output_file, "  ");
    check_io(gap_written);

    const std::string_view mark = row.columns(31, 31);
    if (mark == "<") {
        write_text(output_file, " <");
        write_text(output_file, row.columns(32, 35));
        write_text(output_file, " ");
    } else {
        write_text(output_file, mark);
        write_text(output_file, row.columns(32, 35));
        write_text(output_file, "  ");
    }
    check_io(magnitude_written);

    write_text(output_file, "    ");
    check_io(date_gap_written);

    write_text(output_file, date_text(row));
    check_io(date_written);

    write_text(output_file, "      ");
    check_io(copy_gap_written);
    write_text(output_file, row.columns(63, 66));
    check_io(copied_written);
    write_text(output_file, "      ");
    check_io(end_gap_written);
}

}  // namespace varkon
