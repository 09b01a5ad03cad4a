#include "record/record.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "numeric/calendar.h"
#include "numeric/decimal.h"
#include "numeric/real.h"
#include "support/posix_support.h"
#include "textio/failure.h"
#include "textio/line_writer.h"
#include "textio/text_file.h"

// Every allocation of this test program is counted, so that a test can show
// that converting a row takes no dynamic memory.
namespace {
std::atomic<long> allocations{0};
}  // namespace

// g++ sees the replaced operators inlined into one caller and takes the
// malloc/free pair behind them for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace varkon {
namespace {

constexpr location test_place{0x7777, 0x0001};

using posix_test::read_whole_file;
using posix_test::run_in_child;

// A fresh file name under the test's temporary directory.
std::string temp_file_name() {
    std::string pattern = ::testing::TempDir() + "record-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) ADD_FAILURE() << "mkstemp failed";
    ::close(fd);
    return pattern;
}

void open_result_file(const std::string& name) {
    assign_file(output_file, name);
    create_for_writing(output_file);
    check_io(test_place);
}

// Columns 1 to 64 of `row` written to the result file.
void write_columns(std::string_view row) {
    line_writer line(output_file);
    write_record(to_short(row), line);
    hand_over(line);
}

// The bytes that write_record puts into the result file for `row`.
std::string converted(std::string_view row) {
    const std::string name = temp_file_name();
    open_result_file(name);
    write_columns(row);
    close_file(output_file);
    check_io(test_place);
    std::string bytes = read_whole_file(name);
    std::remove(name.c_str());
    return bytes;
}

// An observation row with its fields in their columns, 66 characters long:
// leading field, star field (9-18), Julian Date (19-30), column 31,
// magnitude (32-35), column-36 mark, 26 unread columns, copied (63-66).
std::string observation_row(std::string_view star, std::string_view julian_date,
                            char before_magnitude = ' ', std::string_view magnitude = " 3.4",
                            char mark = ':', std::string_view copied = "C 12") {
    auto field = [](std::string_view text, std::size_t width) {
        std::string s(text);
        s.resize(width, ' ');
        return s;
    };
    return "0214-03 " + field(star, 10) + field(julian_date, 12) + before_magnitude +
           field(magnitude, 4) + mark + std::string(26, ' ') + field(copied, 4);
}

TEST(WriteRecord, WorkedRows) {
    struct worked_row {
        std::string_view row, columns, why;
    } const rows[] = {
        {"0214-03 OMI CET   2448765.4321  3.4:                          C 12",
         "OMI Cet   2448765.432    3.4      1992-05-22.932      C 12      ", "plain row"},
        {"2138+43 SS CYG    2448630.5712<12.0                           B 07",
         "SS Cyg    2448630.571   <12.0     1992-01-09.071      B 07      ",
         "\"<\" moves the magnitude one column right; day below 10"},
        {"2017+36 V1500 CYG 2448912.8123 16.8                           E 45",
         "V1500 Cyg 2448912.812   16.8      1992-10-17.312      E 45      ",
         "name column filled to the brim"},
        {"1910-17 NOSPACENAM2448913.2004  9.5                           F 11",
         "NOSPACENAM 2448913.200    9.5      1992-10-17.700      F 11      ",
         "star field without a blank: 11 characters, all later columns one right"},
    };
    for (const worked_row& r : rows) {
        EXPECT_EQ(converted(r.row), r.columns) << r.why;
    }
}

TEST(WriteRecord, NameColumn) {
    struct name_case {
        std::string_view star, name_column, why;
    } const cases[] = {
        {"R AND", "R And     ", "five blanks fill the column"},
        {"V1500 CYG", "V1500 Cyg ", ""},
        {"Z UMA X", "Z UMa     ", "the word after the constellation is dropped"},
        {"T CRB", "T CrB     ", "two capitals in the IAU form"},
        {"R  AND", "R         ", "two blanks after the name: no constellation"},
        {" R AND", " R        ", "leading blank: empty name, constellation \"R\""},
        {"R Cyg", "R Cyg     ", "an IAU form already is no key"},
        {"R cyg", "R cyg     ", "lower case is no key"},
        {"X CYGNI", "X CYGNI   ", "a longer name is no key"},
        {"", "          ", "blank star field"},
        {"NOSPACENAM", "NOSPACENAM ", "no blank: the whole field and one blank"},
        {"LONGNAME U", "LONGNAME U", "constellation ending the field"},
        {"LONGNAMEX ", "LONGNAMEX ", "blank ending the field: no constellation"},
    };
    for (const name_case& c : cases) {
        const std::string line = converted(observation_row(c.star, "2448765.4321"));
        EXPECT_EQ(line.substr(0, c.name_column.size()), c.name_column) << c.why;
        // The Julian Date follows right behind, however wide the name column.
        EXPECT_EQ(line.substr(c.name_column.size(), 11), "2448765.432") << c.why;
        EXPECT_EQ(line.size(), 54 + c.name_column.size()) << c.why;
    }
}

// The full line of a row "R AND" with magnitude " 3.4" and copied "C 12",
// given the Julian Date as written (columns 11-21) and the date.
std::string line_with(std::string_view julian_date, std::string_view date) {
    std::string padded_date(date);
    if (padded_date.size() < 14) padded_date.resize(14, ' ');
    return "R And     " + std::string(julian_date) + "    3.4      " + padded_date +
           "      C 12      ";
}

TEST(WriteRecord, JulianDateAndCalendarDate) {
    struct date_case {
        std::string_view field, julian_date, date, why;
    } const cases[] = {
        {"2448765.4321", "2448765.432", "1992-05-22.932", ""},
        {"2448630.0712", "2448630.071", "1992-01-08.571", "thousandths below 100"},
        {"2448765.0000", "2448765.000", "1992-05-22.500", ""},
        {"2448765.4325", "2448765.433", "1992-05-22.932", ".4325 is held above the text"},
        {"2448765.4315", "2448765.432", "1992-05-22.931", ".4315 is held below the text"},
        {"2448765.5625", "2448765.563", "1992-05-23.063",
         "exactly half-way between thousandths, fraction and day: both round up"},
        {"2448765.0625", "2448765.063", "1992-05-22.563", "the same at noon"},
        {"2449123.4565", "2449123.457", "1993-05-15.957", "day held above .9565: rounds up"},
        {"2448765.432 ", "2448765.000", "-4712-01-01.500",
         "blank in column 30: neither fraction nor date is a number; date 15 wide"},
        {"", "        000", "-4712-01-01.500", "blank field reads as 0"},
        {"2448765 9996", "2448765 9996000", "-4712-01-01.500",
         "no point: the thousandths of a malformed fraction are written whole"},
        {"2448765-.999", "2448765--999", "-4712-01-01.500", "a negative fraction keeps its sign"},
        // A fraction from .9995 on rounds to 1000 thousandths: the next whole day.
        {"2448765.9996", "2448766.000", "1992-05-23.500", "next whole day"},
        {"2448765.9995", "2448766.000", "1992-05-23.500", ".9995 is the lowest to round up"},
        {"2448769.9999", "2448770.000", "1992-05-27.500", "carry through a 9"},
        {"2448999.9996", "2449000.000", "1993-01-12.500", "carry through several 9s"},
        {"   1234.9996", "   1235.000", "-4709-05-20.500", "leading blanks stay"},
        {"  99999.9996", " 100000.000", "-4439-10-14.500", "the carry takes the blank in front"},
        {"9999999.9996", "10000000.000", "22666-12-20.500",
         "no room: the true day number, one column wider"},
        {"       .9996", "       .000", "-4712-01-02.500", "no digit to raise"},
        {"-999999.9996", "-1000000.000", "-7449-02-26.500",
         "negative: the fraction adds to the magnitude too"},
        // A day that rounds up to a whole day is written as the next midnight.
        {"2448653.4996", "2448653.500", "1992-02-01.000", "not 1992-01-32.000"},
        {"2453736.4996", "2453736.500", "2006-01-01.000", "into the next year"},
        {"2299160.4996", "2299160.500", "1582-10-15.000", "over the calendar reform"},
        {"2448668.4996", "2448668.500", "1992-02-16.000", "inside the month as before"},
        {"2448653.4994", "2448653.499", "1992-01-31.999", "rounds down: the 31st stays"},
        {"2448653.5000", "2448653.500", "1992-02-01.000", "midnight itself"},
        {"  -1600.0000", "  -1600.000", "-4715--3-0-14.500",
         "no calendar below -1463.5: a negative month and day, passed on as they are"},
        {"  -1463.5000", "  -1463.500", "-4715-00-31.000", "month 0"},
        {"2448653.4996", "2448653.500", "1992-02-01.000", "the same row again"},
        {"2448622.4996", "2448622.500", "1992-01-01.000", "into 1992 again, after February"},
        {"2448622.4994", "2448622.499", "1991-12-31.999", "and back to 1991"},
        // Whole days are blanks and then digits; any other text is read as it
        // stands, whichever whole days came before it.
        {"0002448.4321", "0002448.432", "-4706-09-14.932", "leading zeros"},
        {"   2448.4321", "   2448.432", "-4706-09-14.932", "leading blanks"},
        {"24 8765.4321", "24 8765.432", "-4712-01-01.500", "a blank among the digits: no number"},
        {"2448765.4321", "2448765.432", "1992-05-22.932", "the whole days of a row before"},
        {"      0.0000", "      0.000", "-4712-01-01.500", "zero"},
        {"       .0000", "       .000", "-4712-01-01.500", "zero without whole days"},
        {"       .7654", "       .765", "-4712-01-02.265", "a fraction alone"},
    };
    for (const date_case& c : cases) {
        EXPECT_EQ(converted(observation_row("R AND", c.field)), line_with(c.julian_date, c.date))
            << "field \"" << c.field << "\": " << c.why;
    }
}

TEST(WriteRecord, MagnitudeGroup) {
    struct magnitude_case {
        char column_31;
        std::string_view magnitude, group, why;
    } const cases[] = {
        {'<', "12.0", " <12.0 ", "\"<\": a blank in front, one behind"},
        {' ', " 3.4", "  3.4  ", ""},
        {' ', "12.0", " 12.0  ", ""},
        {'>', "12.0", ">12.0  ", "another character is copied like a blank"},
        {'(', " 9.5", "( 9.5  ", ""},
        {'<', "    ", " <     ", "no magnitude"},
    };
    for (const magnitude_case& c : cases) {
        const std::string line =
            converted(observation_row("R AND", "2448765.4321", c.column_31, c.magnitude));
        EXPECT_EQ(line.substr(23, 7), c.group) << c.why;
        EXPECT_EQ(line.substr(30, 18), "    1992-05-22.932") << c.why;
    }
}

// Positions past the end of a short row read as blanks, so every column
// keeps its width.
TEST(WriteRecord, ShortAndLongRows) {
    struct length_case {
        std::string_view row, columns, why;
    } const cases[] = {
        {"0214-03 OMI CET   2448765.4321  3.4",
         "OMI Cet   2448765.432    3.4      1992-05-22.932                ",
         "shorter than 36: no copied columns"},
        {"0214-03 OMI CET   2448765.4321  3.4:                          C",
         "OMI Cet   2448765.432    3.4      1992-05-22.932      C         ",
         "shorter than 66: the copied columns are filled with blanks"},
        {"0214-03 OMI CET   2448765.4321",
         "OMI Cet   2448765.432             1992-05-22.932                ",
         "no magnitude: column 31 and the magnitude are blanks"},
        {"0214-03 OMI CET   2448765.43",
         "OMI Cet   2448765.000             -4712-01-01.500                ",
         "Julian Date cut short: \".43\" and blanks is no number"},
        {"0214-03 OMI", "OMI               000             -4712-01-01.500                ",
         "ends inside the star field"},
        {"0214-0", "                  000             -4712-01-01.500                ",
         "the shortest observation row"},
        {"0214-03 OMI CET   2448765.4321  3.4:                          C 12           a 3 V 4 b",
         "OMI Cet   2448765.432    3.4      1992-05-22.932      C 12      ",
         "columns from 67 on are not read"},
    };
    for (const length_case& c : cases) {
        EXPECT_EQ(converted(c.row), c.columns) << c.why;
    }
}

// Every fraction of four digits, each twice over and in an order that jumps
// about, gives the thousandths that reading, scaling by 1000 and rounding
// give it, or the next whole day from .9995 on.
TEST(WriteRecord, ThousandthsOfEveryFourDigitFraction) {
    std::vector<int> fractions;
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < 10000; ++i) fractions.push_back((i * 7919 + pass * 5003) % 10000);
    const std::string name = temp_file_name();
    open_result_file(name);
    for (const int f : fractions) {
        char field[13];
        std::snprintf(field, sizeof field, "2448765.%04d", f);
        write_columns(observation_row("R AND", field));
        write_line_end(output_file);
        check_io(test_place);
    }
    close_file(output_file);
    check_io(test_place);
    const std::string bytes = read_whole_file(name);
    std::remove(name.c_str());

    std::size_t start = 0;
    for (const int f : fractions) {
        const std::size_t end = bytes.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        const std::string days = bytes.substr(start + 10, 11);
        start = end + 2;
        char text[6];
        std::snprintf(text, sizeof text, ".%04d", f);
        std::uint16_t code = 1;
        const real fraction = read_real(text, code);
        ASSERT_EQ(code, 0);
        const std::int32_t t =
            round_to_integer(multiply(fraction, integer_to_real(1000), test_place), test_place);
        char expected[12];
        if (t == 1000) {
            std::snprintf(expected, sizeof expected, "2448766.000");
        } else {
            std::snprintf(expected, sizeof expected, "2448765.%03d", static_cast<int>(t));
        }
        ASSERT_EQ(days, expected) << "fraction " << text;
    }
}

// The date of a row as the real-type steps and write_real give it: the day
// rounded to thousandths in reals, the year with width 4, the month with
// width 2 or a "0" and width 1, a "0" before a day below 10. A day that
// rounds up to a whole day is left out here (the table above has them).
std::string date_by_steps(std::string_view field, bool& up_to_whole_day) {
    std::uint16_t code = 1;
    const real julian_date = read_real(field, code);
    real year, month, day;
    julian_to_calendar(julian_date, year, month, day);
    const real thousand = integer_to_real(1000);
    const std::int32_t k = round_to_integer(multiply(day, thousand, test_place), test_place);
    const real rounded = divide(integer_to_real(k), thousand, test_place);
    up_to_whole_day = k % 1000 == 0 && rounded > day;
    const short_string month_text = write_real(month, 2, 0);
    std::string text = std::string(view(write_real(year, 4, 0))) + "-";
    if (month_text.chars[0] == ' ') {
        text += "0";
        text += view(write_real(month, 1, 0));
    } else {
        text += view(month_text);
    }
    text += "-";
    if (rounded < integer_to_real(10)) text += "0";
    return text + std::string(view(write_real(rounded, 5, 3)));
}

// Julian Dates at every 37th day from 2^21 to 2^22 and on either side, each
// with its own fraction of the day: the date columns are those of the
// steps.
TEST(WriteRecord, DatesAsTheStepsGiveThem) {
    std::vector<std::string> fields;
    for (std::int64_t day = (1 << 21) - 370; day < (1 << 22) + 370; day += 37) {
        char field[16];
        std::snprintf(field, sizeof field, "%07lld.%04lld", static_cast<long long>(day),
                      static_cast<long long>(day * 7919 % 10000));
        fields.push_back(field);
    }
    const std::string name = temp_file_name();
    open_result_file(name);
    for (const std::string& field : fields) {
        write_columns(observation_row("R AND", field));
        write_line_end(output_file);
        check_io(test_place);
    }
    close_file(output_file);
    check_io(test_place);
    const std::string bytes = read_whole_file(name);
    std::remove(name.c_str());

    std::string failures;
    std::size_t start = 0;
    for (const std::string& field : fields) {
        const std::size_t end = bytes.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        const std::string date = bytes.substr(start + 34, 14);
        start = end + 2;
        bool up_to_whole_day = false;
        const std::string want = date_by_steps(field, up_to_whole_day);
        if (!up_to_whole_day && date != want && failures.size() < 2000) {
            failures += field + ": want " + want + ", got " + date + "\n";
        }
    }
    EXPECT_EQ(failures, "");
}

// A Julian Date field written with an exponent reads as a number whose
// thousandfold value cannot be rounded, or cannot be held at all.
TEST(WriteRecord, StopsOnUnusableJulianDate) {
    struct stop_case {
        std::string_view field;
        int status;
        std::string_view report, why;
    } const cases[] = {
        {"00000009e+09", 207, "Runtime error 207 at 0021:0004.\r\n",
         "9e+09 thousandfold is beyond 32 bits"},
        {"00000001e+38", 205, "Runtime error 205 at 0021:0003.\r\n",
         "1e+38 thousandfold is beyond the largest real"},
        {"01.70137e+38", 205, "Runtime error 205 at 0041:0006.\r\n",
         "the calendar date of a huge Julian Date overflows"},
    };
    for (const stop_case& c : cases) {
        const std::string name = temp_file_name();
        const posix_test::child_outcome result = run_in_child([&] {
            open_result_file(name);
            write_columns(observation_row("R AND", c.field));
        });
        std::remove(name.c_str());
        EXPECT_EQ(result.status, c.status) << c.why;
        EXPECT_EQ(result.standard_output, c.report) << c.why;
    }
}

// A result file that refuses a block stops the run at the write statement
// that filled the buffer, with what the file took kept: every statement of a
// line is followed by its own check, however the pieces go over. The places
// of the statements, in their order, and the widths that the worked rows give
// them.
TEST(WriteRecord, AFullFileStopsAtTheStatementThatFilledTheBuffer) {
    const std::string_view places[] = {"0021:0001", "0021:0002", "0021:0005", "0021:0006",
                                       "0021:0007", "0021:0008", "0021:000E", "0021:000F",
                                       "0021:0010", "0021:0011"};
    const int widths[] = {10, 8, 3, 2, 7, 4, 14, 6, 4, 6};
    const std::string rows[] = {
        "0214-03 OMI CET   2448765.4321  3.4:                          C 12",
        "2138+43 SS CYG    2448630.5712<12.0                           B 07",
        "1910-17 NOSPACENAM2448913.2004  9.5                           F 11",  // name column 11
    };
    struct statement {
        std::size_t end;
        std::string_view place;
    };
    std::vector<statement> statements;
    std::size_t total = 0;
    for (int copy = 0; copy < 4; ++copy) {
        for (std::size_t r = 0; r < std::size(rows); ++r) {
            for (std::size_t s = 0; s < std::size(widths); ++s) {
                total += static_cast<std::size_t>(widths[s]) + (r == 2 && s == 0 ? 1 : 0);
                statements.push_back({total, places[s]});
            }
        }
    }
    for (std::size_t limit = 0; limit < total + 128; limit += 29) {
        // The block that the limit cuts is written when the buffer fills with
        // its last byte.
        const std::size_t last_byte = limit / 128 * 128 + 127;
        std::string expected_report;
        if (last_byte < total) {
            std::size_t s = 0;
            while (statements[s].end <= last_byte) ++s;
            expected_report = "Runtime error 101 at " + std::string(statements[s].place) + ".\r\n";
        }
        const std::string name = temp_file_name();
        const posix_test::child_outcome result = run_in_child([&] {
            ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
            const rlimit file_size{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &file_size);
            open_result_file(name);
            for (int copy = 0; copy < 4; ++copy)
                for (const std::string& row : rows) write_columns(row);
            exit_program(0);  // the run ends; the partial block stays unwritten
        });
        const std::size_t kept = read_whole_file(name).size();
        std::remove(name.c_str());
        EXPECT_EQ(result.standard_output, expected_report) << "limit " << limit;
        EXPECT_EQ(result.status, expected_report.empty() ? 0 : 101) << "limit " << limit;
        if (!expected_report.empty()) {
            EXPECT_EQ(kept, limit) << "what the file took is kept";
        }
    }
}

// The statements before the calendar date fill the buffer here; it is
// written out before the date stops the run, as it would be if each went
// alone.
TEST(WriteRecord, ABlockFilledBeforeAStopIsWrittenOut) {
    const std::string name = temp_file_name();
    const posix_test::child_outcome result = run_in_child([&] {
        open_result_file(name);
        write_text(output_file, std::string(100, 'x'));
        check_io(test_place);
        write_columns(observation_row("R AND", "01.70137e+38"));
    });
    const std::string kept = read_whole_file(name);
    std::remove(name.c_str());
    EXPECT_EQ(result.status, 205);
    EXPECT_EQ(result.standard_output, "Runtime error 205 at 0041:0006.\r\n");
    const std::string columns = "R And     01.70137000    3.4      ";  // up to the date
    EXPECT_EQ(kept, (std::string(100, 'x') + columns).substr(0, 128))
        << "the whole first block, and nothing of the next";
}

// The first write statement already is followed by its check.
TEST(WriteRecord, WriteFailureStopsAtOnce) {
    const posix_test::child_outcome result = run_in_child([] {
        close_file(output_file);
        io_result = 0;
        write_columns(observation_row("R AND", "2448765.4321"));
    });
    EXPECT_EQ(result.status, not_open_output);
    EXPECT_EQ(result.standard_output, "Runtime error 105 at 0021:0001.\r\n");
}

// One row per line of the input: the conversion allocates nothing.
TEST(WriteRecord, TakesNoDynamicMemory) {
    const std::string rows[] = {observation_row("OMI CET", "2448765.4321"),
                                observation_row("SS CYG", "2448630.5712", '<'),
                                observation_row("NOSPACENAM", "2448765.9996"),
                                observation_row("R AND", "2448653.4996"), "0214-0"};
    const std::string name = temp_file_name();
    open_result_file(name);
    write_columns(rows[0]);  // constants are set up on the first call
    const long before = allocations.load();
    for (const std::string& row : rows) write_columns(row);
    const long during = allocations.load() - before;
    close_file(output_file);
    std::remove(name.c_str());
    EXPECT_EQ(during, 0);
}

TEST(WriteRecordDeathTest, OverflowEndsWithStatus205) {
    const std::string name = temp_file_name();
    EXPECT_EXIT(
        {
            open_result_file(name);
            write_columns(observation_row("R AND", "00000001e+38"));
        },
        ::testing::ExitedWithCode(205), "");
    std::remove(name.c_str());
}

}  // namespace
}  // namespace varkon
