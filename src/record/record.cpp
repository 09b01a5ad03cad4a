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
#include <bit>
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
char* put_thousandths(char* out, std::int32_t thousandths) {
    if (thousandths < 0 || thousandths > 999) {
        return put(out, view(write_real(integer_to_real(thousandths), 3, 0)));
    }
    const auto k = static_cast<std::uint32_t>(thousandths);
    std::memcpy(out, three_digits[k].data(), 3);
    return out + 3;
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
[[gnu::noinline]] char* put_fresh_year_and_month(char* out, real year, real month) {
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
    return put(out, view(fresh));
}

inline char* put_remembered_year_and_month(char* out, real year, real month) {
    const remembered_month& m = last_month;
    if (!m.valid || m.year != year || m.month != month) {
        return put_fresh_year_and_month(out, year, month);
    }
    std::memcpy(out, m.chars.data(), m.chars.size());  // a fixed count
    return out + m.length;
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
// to a whole day, the date starting at `start`.
inline char* put_date_of_thousandths(char* start, real year, real month, std::int32_t k) {
    char* out = put_remembered_year_and_month(start, year, month);
    const auto t = static_cast<std::uint32_t>(k);
    const std::uint32_t days = t / 1000;  // 0 to 69
    std::memcpy(out, three_digits[days].data() + 1, 2);
    out[2] = '.';
    std::memcpy(out + 3, three_digits[t - days * 1000].data(), 3);
    return pad(start, out + 6, date_width, date_width);
}

char* put_date(char* out, const padded_row& row, std::int32_t decimals) {
    char* const start = out;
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
        return put_date_of_thousandths(start, year, month, thousandths);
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
        return put_date_of_thousandths(start, year, month, day_thousandths);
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
    return pad(start, put(out, view(text)), date_width, date_width);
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
    out = put_date(out, row, decimals);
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
