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
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "numeric/calendar.h"
#include "numeric/decimal.h"
#include "numeric/real.h"
#include "record/constellation.h"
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

// Name, one blank and the constellation in its IAU form, blank-filled to 10
// characters; a longer text is kept whole.
void put_name_column(line_writer& line, const padded_row& row) {
    const std::string_view star = row.columns(9, 18);
    std::size_t blank = 0;
    while (blank < star.size() && star[blank] != ' ') ++blank;
    put(line, star.substr(0, blank));
    put(line, ' ');
    if (blank < star.size()) {
        std::size_t end = blank + 1;
        while (end < star.size() && star[end] != ' ') ++end;
        put(line, iau_constellation(star.substr(blank + 1, end - blank - 1)));
    }
    fill_statement(line, name_width);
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

// The digits of a fraction written as a point and four digits, the form of
// every well-formed row: true with their value, 0 to 9999; false for any
// other text.
bool four_decimals(std::string_view fraction_text, std::uint32_t& digits) {
    if (fraction_text.size() != 5 || fraction_text[0] != '.') return false;
    std::uint32_t value = 0;
    for (std::size_t i = 1; i < 5; ++i) {
        const char c = fraction_text[i];
        if (!is_digit(c)) return false;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    digits = value;
    return true;
}

// The thousandths of a fraction of four decimals, given their digits, as
// reading, scaling and rounding give them: each of the ten thousand is
// worked out once, by those same steps, and kept (plus one, so that a zero
// marks one not yet worked out).
thread_local std::array<std::uint16_t, 10000> thousandths_plus_one;

std::int32_t remembered_thousandths(std::string_view fraction_text, std::uint32_t digits) {
    std::uint16_t& kept = thousandths_plus_one[digits];
    if (kept == 0) {
        // 0 to 0.9999: cannot stop the run
        kept = static_cast<std::uint16_t>(thousandths_of(read_field(fraction_text)) + 1);
    }
    return kept - 1;
}

// The whole days of a Julian Date and its point, columns 19 to 26, in the
// form of every well-formed row: blanks, then digits up to the point. True
// with the digits' value for such a text, false for any other. The nights
// of a log share their whole days, so the last text is kept with its value.
struct remembered_whole_days {
    bool valid = false;
    std::uint64_t text = 0;  // the eight characters as one word
    std::uint64_t value = 0;
};
thread_local remembered_whole_days last_whole_days;

bool whole_days(std::string_view days_and_point, std::uint64_t& value) {
    std::uint64_t word;
    std::memcpy(&word, days_and_point.data(), sizeof word);
    remembered_whole_days& kept = last_whole_days;
    if (!kept.valid || kept.text != word) {
        if (days_and_point[7] != '.') return false;
        std::size_t i = 0;
        while (i < 7 && days_and_point[i] == ' ') ++i;
        std::uint64_t v = 0;
        for (; i < 7; ++i) {
            const char c = days_and_point[i];
            if (!is_digit(c)) return false;
            v = v * 10 + static_cast<std::uint64_t>(c - '0');
        }
        kept = {true, word, v};
    }
    value = kept.value;
    return true;
}

// The three digits of every integer from 0 to 999, leading zeros included.
constexpr auto three_digits = [] {
    std::array<std::array<char, 3>, 1000> digits{};
    for (std::size_t i = 0; i < digits.size(); ++i) {
        digits[i] = {static_cast<char>('0' + i / 100), static_cast<char>('0' + i / 10 % 10),
                     static_cast<char>('0' + i % 10)};
    }
    return digits;
}();

// An integer from 0 to 999 as exactly three digits; any other one, which
// only a malformed field gives, with its sign and all its digits.
void put_thousandths(line_writer& line, std::int32_t thousandths) {
    if (thousandths < 0 || thousandths > 999) {
        put(line, write_real(integer_to_real(thousandths), 3, 0));
        return;
    }
    put(line, std::string_view(three_digits[static_cast<std::size_t>(thousandths)].data(), 3));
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

// Writes year and month afresh, and keeps the text when it is short.
[[gnu::noinline]] void put_fresh_year_and_month(line_writer& line, real year, real month) {
    remembered_month& m = last_month;
    short_string fresh;
    append_year_and_month(fresh, year, month);
    m.valid = fresh.length <= m.chars.size();
    if (m.valid) {
        m.year = year;
        m.month = month;
        m.length = fresh.length;
        std::memcpy(m.chars.data(), fresh.chars.data(), fresh.length);
    }
    put(line, fresh);
}

inline void put_remembered_year_and_month(line_writer& line, real year, real month) {
    const remembered_month& m = last_month;
    if (!m.valid || m.year != year || m.month != month) {
        put_fresh_year_and_month(line, year, month);
        return;
    }
    put(line, std::string_view(m.chars.data(), m.length));
}

// The day scaled by 1000 and rounded to an integer. For a day from 0.5 to
// below 2^20 whose thousandfold has no more significant bits than a real
// holds, that product is exact, and rounding it is done in integers; for
// any other day the multiplication and the rounding decide.
std::int32_t thousandths_of_day(real day) {
    if (!is_zero(day) && !day.negative && day.exponent >= -1 && day.exponent < 20) {
        const std::uint64_t product = day.significand * 1000;  // 2^48 to 2^50
        const int cut = 64 - std::countl_zero(product) - 40;   // bits beyond a real's 40
        if ((product & ((std::uint64_t{1} << cut) - 1)) == 0) {
            const int shift = 39 - day.exponent;  // the product is product / 2^shift
            return static_cast<std::int32_t>((product + (std::uint64_t{1} << (shift - 1))) >>
                                             shift);
        }
    }
    return round_to_integer(multiply(day, thousand, day_scaled), day_rounded);
}

// Year, month with a leading zero, day rounded to thousandths with a leading
// zero below 10, joined by "-" and blank-filled to 14: "1992-05-22.932".
// Year, month and the day of `k` thousandths, 0 to 69 999, not rounded up
// to a whole day.
inline void put_date_of_thousandths(line_writer& line, real year, real month, std::int32_t k) {
    put_remembered_year_and_month(line, year, month);
    const auto t = static_cast<std::uint32_t>(k);
    const std::uint32_t days = t / 1000;  // 0 to 69
    put(line, std::string_view(three_digits[days].data() + 1, 2));
    put(line, '.');
    put(line, std::string_view(three_digits[t - days * 1000].data(), 3));
    fill_statement(line, date_width);
}

void put_date(line_writer& line, const padded_row& row, std::int32_t decimals) {
    real year, month;

    // A Julian Date in the form of every well-formed row (whole days, a
    // point, the four `decimals`) is made from its digits, as reading it
    // does; for one of our era the calendar gives the day's thousandths from
    // them directly. Any other field is read.
    std::uint64_t whole = 0;
    const bool digits = decimals >= 0 && whole_days(row.columns(19, 26), whole);
    const auto ten_thousandths = static_cast<std::uint32_t>(decimals);
    std::int32_t thousandths = 0;
    if (digits &&
        julian_to_calendar_thousandths(whole, ten_thousandths, year, month, thousandths)) {
        put_date_of_thousandths(line, year, month, thousandths);
        return;
    }

    const real julian_date = digits ? decimal_digits_to_real(whole * 10000 + ten_thousandths, 4)
                                    : read_field(row.columns(19, 30));
    real day;
    julian_to_calendar(julian_date, year, month, day);
    const std::int32_t day_thousandths = thousandths_of_day(day);

    // The day of every date of the calendar: from 0 to 69.999 (k thousandths)
    // and not rounded up to a whole day. Its rounded value, the real nearest
    // to k / 1000, is written as k / 1000 exactly, "0" in front below 10,
    // and it lies below 10 exactly when k does below 10000; so the text comes
    // from k alone.
    const bool whole_day = day_thousandths % 1000 == 0;
    if (day_thousandths >= 0 && day_thousandths < 70000 &&
        !(whole_day && integer_to_real(day_thousandths / 1000) > day)) {
        put_date_of_thousandths(line, year, month, day_thousandths);
        return;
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

    short_string text;  // at most 255 characters, as every text
    append_year_and_month(text, year, month);
    if (rounded_day < ten) append(text, '0');
    append(text, view(write_real(rounded_day, 5, 3)));
    put(line, text);
    fill_statement(line, date_width);
}

}  // namespace

// The line is handed to the result file before every step that can stop the
// run, so that a stop finds written out what the statements before it wrote.
void write_record(const short_string& observation_row, line_writer& line) {
    const padded_row row(observation_row);

    put_name_column(line, row);
    end_statement(line, name_written);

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
    std::uint32_t digits = 0;
    const bool four = four_decimals(fraction_text, digits);
    const std::int32_t decimals = four ? static_cast<std::int32_t>(digits) : -1;
    if (four) {
        thousandths = remembered_thousandths(fraction_text, digits);
    } else {
        fraction = read_field(fraction_text);
        small_fraction = fraction > minus_two && fraction < two;
        if (small_fraction) thousandths = thousandths_of(fraction);
    }
    const bool next_day = small_fraction && thousandths == 1000;
    if (next_day) {
        put(line, next_whole_days(row.columns(19, 25)));
        put(line, '.');
        thousandths = 0;
    } else {
        put(line, row.columns(19, 26));
    }
    end_statement(line, days_written);
    if (!small_fraction) {
        hand_over(line);
        thousandths = thousandths_of(fraction);
    }
    put_thousandths(line, thousandths);
    end_statement(line, thousandths_written);

    put(line, "  ");
    end_statement(line, gap_written);

    // The magnitude group: " <", magnitude, " "; or column 31, magnitude, "  ".
    const char mark = row.columns(31, 31)[0];
    if (mark == '<') {
        put(line, " <");
        put(line, row.columns(32, 35));
        put(line, ' ');
    } else {
        put(line, mark);
        put(line, row.columns(32, 35));
        put(line, "  ");
    }
    end_statement(line, magnitude_written);

    put(line, "    ");
    end_statement(line, date_gap_written);

    hand_over(line);  // the calendar date can stop the run
    put_date(line, row, decimals);
    end_statement(line, date_written);

    put(line, "      ");
    end_statement(line, copy_gap_written);
    put(line, row.columns(63, 66));
    end_statement(line, copied_written);
    put(line, "      ");
    end_statement(line, end_gap_written);
}

}  // namespace varkon
