#include "numeric/calendar.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "numeric/decimal.h"
#include "numeric/real.h"
#include "support/posix_support.h"

namespace varkon {
namespace {

real read(std::string_view text) {
    std::uint16_t code = 1;
    const real value = read_real(text, code);
    EXPECT_EQ(code, 0) << "not a number: " << text;
    return value;
}

struct calendar_case {
    std::string_view julian_date;
    std::string_view year, month, day;  // exact decimal values
    std::string_view why;
};

// The day is the exact value of the real; the Julian Date reaches the
// conversion as the real nearest to its text, not as the decimal itself.
TEST(JulianToCalendar, WorkedDates) {
    const calendar_case cases[] = {
        {"2449123.4567", "1993", "5", "15.956699371337890625",
         "held as 2449123.4566993713, below the text"},
        {"2449123.4565", "1993", "5", "15.956501007080078125",
         "held above the text: rounds to .957 where doubles give .956"},
        {"2449123.0005", "1993", "5", "15.500499725341796875", "held below the text"},
        {"2457741.6055", "2016", "12", "19.105499267578125", "held below the text"},
        {"2451544.5", "2000", "1", "1", "midnight starting 2000"},
        {"2451545.0", "2000", "1", "1.5", "noon: the fraction counts from noon"},
        {"2415020.0", "1899", "12", "31.5", "last day of a year"},
        {"2400000.0", "1858", "11", "16.5", ""},
        {"2440000.5", "1968", "5", "24", ""},
        {"2453736.4999", "2005", "12", "31.99990081787109375", "the day stays below 32"},
        {"2448653.4996", "1992", "1", "31.999599456787109375", "rounds to 32.000 at thousandths"},
        {"2299160", "1582", "10", "4.5", "last Julian-calendar day"},
        {"2299160.5", "1582", "10", "15", "first Gregorian day, at midnight"},
        {"2299161", "1582", "10", "15.5", "first Gregorian day number"},
        {"2299162.5", "1582", "10", "17", ""},
        {"2299163", "1582", "10", "17.5", ""},
        {"2451603.5", "2000", "2", "29", "leap day of a century divisible by 400"},
        {"2342030.5", "1700", "2", "28", "1700 is no Gregorian leap year..."},
        {"2342031.5", "1700", "3", "1", "... so March follows February 28"},
        {"2268991.5", "1500", "2", "29", "every century is a leap year in the Julian calendar"},
        {"1721423.5", "1", "1", "1", "year 1"},
        {"1721057.5", "0", "1", "1", "year 0 comes before year 1"},
        {"1000000", "-1975", "11", "7.5", "astronomical year, Julian calendar"},
        {"4194303.9999", "6771", "7", "7.49990081787109375", "top of the exact range"},
        {"0", "-4712", "1", "1.5", "the epoch"},
        {"-0.5", "-4712", "1", "1", ""},
        {"-1", "-4712", "1", "0.5", "negative fraction: days below 1"},
        {"-1.5", "-4713", "12", "31", "lowest date whose month stays in 1 to 12"},
        {"-335", "-4713", "2", "0.5", ""},
        {"-1000.25", "-4715", "4", "6.25", ""},
        {"-1463.5", "-4715", "0", "31", "months leave 1 to 12 from here down"},
        {"-1600", "-4715", "-3", "-14.5", "no calendar any more, passed on as is"},
    };
    for (const calendar_case& c : cases) {
        real year, month, day;
        julian_to_calendar(read(c.julian_date), year, month, day);
        EXPECT_EQ(exact_decimal(year), c.year) << c.julian_date << ": " << c.why;
        EXPECT_EQ(exact_decimal(month), c.month) << c.julian_date << ": " << c.why;
        EXPECT_EQ(exact_decimal(day), c.day) << c.julian_date << ": " << c.why;
    }
}

// The date must depend on the Julian Date alone, not on the dates converted
// before it: the same Julian Dates, in forward, backward and interleaved
// order, with runs of one day number and different fractions, give the same
// three reals each time.
TEST(JulianToCalendar, DependsOnTheJulianDateAlone) {
    const std::string_view dates[] = {"2449123.4567", "2449123.0005", "2449122.9999", "2449123.5",
                                      "2451545.0",    "-0.5",         "-1",           "0",
                                      "2299160.5"};
    struct date {
        real year, month, day;
    };
    std::vector<date> first;
    for (std::string_view text : dates) {
        date d;
        julian_to_calendar(read(text), d.year, d.month, d.day);
        first.push_back(d);
    }
    const std::size_t n = std::size(dates);
    for (std::size_t step = 0; step < 3 * n; ++step) {
        // backward, then every other one, then pairs of neighbours
        const std::size_t i = step < n       ? n - 1 - step
                              : step < 2 * n ? (step * 2) % n
                                             : (step / 2) % n;
        date d;
        julian_to_calendar(read(dates[i]), d.year, d.month, d.day);
        EXPECT_EQ(d.year, first[i].year) << dates[i];
        EXPECT_EQ(d.month, first[i].month) << dates[i];
        EXPECT_EQ(exact_decimal(d.day), exact_decimal(first[i].day)) << dates[i];
    }
}

// The day's fraction is the fraction of Julian Date + 0.5 as the addition of
// the real type gives it: for Julian Dates of many sizes, with random steps,
// and at the edges of the powers of two, where the sum moves into the next
// one and is rounded. (From 32 on, the day of the month holds that fraction
// whole; below, its steps are finer than the day's.)
TEST(JulianToCalendar, DayFractionIsThatOfTheShiftedJulianDate) {
    const location here{0, 0};
    const real half = read("0.5");
    std::vector<real> dates;
    for (int e = 5; e <= 30; ++e) {
        const std::uint64_t top = (std::uint64_t{1} << 40) - 1;
        const std::uint64_t bottom = std::uint64_t{1} << 39;
        for (const std::uint64_t significand :
             {bottom, bottom + 1, top, top - 1, top - (std::uint64_t{1} << (38 - e % 39)),
              top - (std::uint64_t{1} << (38 - e % 39)) + 1,
              top - (std::uint64_t{1} << (38 - e % 39)) - 1}) {
            dates.push_back(real{false, static_cast<std::int16_t>(e), significand});
        }
    }
    std::uint64_t state = 20261222;
    for (int i = 0; i < 20000; ++i) {
        state = state * 6364136223846793005 + 1442695040888963407;
        const std::uint64_t significand = (std::uint64_t{1} << 39) | (state >> 25);
        dates.push_back(real{false, static_cast<std::int16_t>(5 + i % 26), significand});
    }
    for (const real jd : dates) {
        real year, month, day;
        julian_to_calendar(jd, year, month, day);
        const real fraction = fraction_part(add(jd, half, here));
        ASSERT_EQ(exact_decimal(fraction_part(day)), exact_decimal(fraction)) << jd;
        ASSERT_GE(day, integer_to_real(1)) << jd;
    }
}

// Calendar date of a day number, in integers, by Richards' algorithm
// (Explanatory Supplement to the Astronomical Almanac): Julian calendar
// before day 2299161, Gregorian from it on. Valid for day numbers from 0 on.
struct civil_date {
    std::int64_t year, month, day;
};

civil_date civil_from_day_number(std::int64_t j) {
    std::int64_t f = j + 1401;
    if (j >= 2299161) f += (((4 * j + 274277) / 146097) * 3) / 4 - 38;
    const std::int64_t e = 4 * f + 3;
    const std::int64_t g = (e % 1461) / 4;
    const std::int64_t h = 5 * g + 2;
    const std::int64_t day = (h % 153) / 5 + 1;
    const std::int64_t month = (h / 153 + 2) % 12 + 1;
    const std::int64_t year = e / 1461 - 4716 + (12 + 2 - month) / 12;
    return {year, month, day};
}

std::string exact_of(std::int64_t n) {
    return exact_decimal(integer_to_real(static_cast<std::int32_t>(n)));
}

void expect_civil(std::int64_t day_number, std::string& failures) {
    const civil_date want = civil_from_day_number(day_number);
    const location here{0, 0};
    // Midnight at the start of the day (day whole) and the noon after it.
    const real noon = integer_to_real(static_cast<std::int32_t>(day_number));
    const real midnight = subtract(noon, read("0.5"), here);
    for (const bool at_noon : {false, true}) {
        real year, month, day;
        julian_to_calendar(at_noon ? noon : midnight, year, month, day);
        real want_day = integer_to_real(static_cast<std::int32_t>(want.day));
        if (at_noon) want_day = add(want_day, read("0.5"), here);
        if (exact_decimal(year) != exact_of(want.year) ||
            exact_decimal(month) != exact_of(want.month) ||
            exact_decimal(day) != exact_decimal(want_day)) {
            failures += "day number " + std::to_string(day_number) + (at_noon ? " noon" : "") +
                        ": want " + std::to_string(want.year) + "-" + std::to_string(want.month) +
                        "-" + exact_decimal(want_day) + ", got " + exact_decimal(year) + "-" +
                        exact_decimal(month) + "-" + exact_decimal(day) + "\n";
        }
    }
}

// Against an independent integer algorithm: every day around the calendar
// reform and the Gregorian century years, and a stride through the whole
// range in which the real type holds Julian Dates to 2^-18 day or better.
TEST(JulianToCalendar, AgreesWithIntegerCalendar) {
    std::string failures;
    // Day numbers of the epoch, of 1 January of year 1, of the reform, of
    // 1 March of the years 1500 to 2100 by centuries, and of the top.
    const std::int64_t dense_centres[] = {0,       1721424, 2299161, 2268993, 2305508, 2342032,
                                          2378556, 2415080, 2451605, 2488129, 4194304};
    for (const std::int64_t centre : dense_centres) {
        for (std::int64_t j = centre - 400; j <= centre + 400; ++j) {
            if (j >= 0 && j <= 4194304) expect_civil(j, failures);
        }
    }
    for (std::int64_t j = 0; j <= 4194304; j += 29) expect_civil(j, failures);
    EXPECT_EQ(failures, "");
}

// Year, month and the day's thousandths as julian_to_calendar, every step,
// gives them, and whether the day rounds up to a whole day.
struct thousandths_by_steps {
    real year, month;
    std::int32_t thousandths;
    bool up_to_whole_day;
};

thousandths_by_steps by_steps(real julian_date) {
    const location here{0, 0};
    real year, month, day;
    julian_to_calendar(julian_date, year, month, day);
    const std::int32_t t = round_to_integer(multiply(day, integer_to_real(1000), here), here);
    return {year, month, t, t % 1000 == 0 && integer_to_real(t / 1000) > day};
}

// Empty when julian_to_calendar_thousandths gives what the steps give, and
// so does julian_steps_to_calendar_thousandths on the Julian Date's steps of
// 2^-18 day, which takes exactly those from 2^21 to below 2^22 - 0.5.
std::string against_steps(real julian_date) {
    const location here{0, 0};
    const thousandths_by_steps want = by_steps(julian_date);
    const calendar_thousandths got = julian_to_calendar_thousandths(julian_date, here, here);
    auto text = [](real year, real month, std::int32_t thousandths, bool up) {
        return exact_decimal(year) + " " + exact_decimal(month) + " " +
               std::to_string(thousandths) + (up ? " up" : "");
    };
    const std::string wanted = text(want.year, want.month, want.thousandths, want.up_to_whole_day);
    std::string failures;
    if (got.year != want.year || got.month != want.month ||
        got.day_thousandths != want.thousandths || got.up_to_whole_day != want.up_to_whole_day) {
        failures += exact_decimal(julian_date) + ": want " + wanted + ", got " +
                    text(got.year, got.month, got.day_thousandths, got.up_to_whole_day) + "\n";
    }
    std::int64_t steps = 0;
    whole_calendar_thousandths whole{};
    const bool our_era = julian_date >= integer_to_real(1 << 21) &&
                         julian_date < subtract(integer_to_real(1 << 22), read("0.5"), here);
    const bool in_integers = to_fixed_point(julian_date, julian_date_step_bits, steps) &&
                             julian_steps_to_calendar_thousandths(steps, whole);
    if (in_integers != our_era) {
        failures += exact_decimal(julian_date) + ": in integers " +
                    (in_integers ? "outside" : "inside") + " our era\n";
    } else if (in_integers) {
        const real year = integer_to_real(whole.year);
        const real month = integer_to_real(whole.month);
        if (year != want.year || month != want.month || whole.day_thousandths != want.thousandths ||
            whole.up_to_whole_day != want.up_to_whole_day) {
            failures += exact_decimal(julian_date) + " in integers: want " + wanted + ", got " +
                        text(year, month, whole.day_thousandths, whole.up_to_whole_day) + "\n";
        }
    }
    return failures;
}

// Every day number whose date is worked out in integers, those of the
// Julian Dates from 2^21 to 2^22 - 0.5, and a few on either side, in turn at
// the midnight that starts it, at noon and just before the next midnight:
// the date that every step gives. (The fraction of the day is tested below.)
TEST(JulianToCalendarThousandths, EveryDayNumberAsTheStepsGiveIt) {
    const location here{0, 0};
    const real offsets[] = {read("-0.5"), real{}, read("0.4999")};
    std::string failures;
    for (std::int32_t j = (1 << 21) - 3; j <= (1 << 22) + 3 && failures.size() < 2000; ++j) {
        failures += against_steps(add(integer_to_real(j), offsets[j % 3], here));
    }
    EXPECT_EQ(failures, "");
}

// Every ten-thousandth of the day over whole days at the edges of the range
// of 2^-18 steps, around the calendar reform, at the ends of months and years
// and at leap days, and Julian Dates of other sizes: the thousandths and the
// day that rounds up to a whole one are those of the steps.
TEST(JulianToCalendarThousandths, EveryTenThousandthAsTheStepsGiveIt) {
    const std::uint64_t whole_days[] = {0,       1,       1721423, 2097151, 2097152, 2299159,
                                        2299160, 2299161, 2448652, 2448682, 2448988, 2451604,
                                        2451544, 2460310, 2488069, 2415079, 4194302, 4194303};
    std::string failures;
    for (const std::uint64_t w : whole_days) {
        for (std::uint32_t f = 0; f <= 9999 && failures.size() < 2000; ++f) {
            char text[24];
            std::snprintf(text, sizeof text, "%llu.%04u", static_cast<unsigned long long>(w), f);
            failures += against_steps(read(text));
        }
    }
    for (const std::string_view text : {"-1600", "-1463.5", "-1.25", "-0.75", "-0.5", "4194304.5",
                                        "8388607.9999", "1e9", "123456789.0625", "-2000000.0005"}) {
        failures += against_steps(read(text));
    }
    EXPECT_EQ(failures, "");
    // The 31st at .9996 of the day: 32.000, up to a whole day.
    const calendar_thousandths date =
        julian_to_calendar_thousandths(read("2448653.4996"), location{0, 0}, location{0, 0});
    EXPECT_EQ(date.day_thousandths, 32000);
    EXPECT_TRUE(date.up_to_whole_day);
}

using posix_test::run_in_child;

struct stop_case {
    real julian_date;
    int status;  // 0: ends normally
    std::string_view output;
    std::string_view why;
};

// The addition of alpha (Z + 1 + alpha, about Z * 1.0000274) leaves the
// range of the reals from about 1.70137e38 on. Below that only the negative
// of the largest real stops: 365.25 times its rounded quotient by 365.25
// lies above the largest real.
TEST(JulianToCalendar, StopsOnlyWhereAResultOverflows) {
    const real largest = largest_real;
    const real below_largest{false, real_max_exponent, largest_real.significand - 1};
    const stop_case cases[] = {
        {read("1.70137e38"), 205, "Runtime error 205 at 0041:0006.\r\n", "just past the limit"},
        {largest, 205, "Runtime error 205 at 0041:0006.\r\n", "the largest real"},
        {read("1.70136e38"), 0, "", "just below the limit"},
        {negate(largest), 205, "Runtime error 205 at 0041:000C.\r\n", "365.25 * C"},
        {negate(below_largest), 0, "", "the next real up ends normally"},
        {read("-1.70137e38"), 0, "", "the sum of step 2 is not formed for negatives"},
    };
    for (const stop_case& c : cases) {
        const posix_test::child_outcome result = run_in_child([&] {
            real year, month, day;
            julian_to_calendar(c.julian_date, year, month, day);
        });
        EXPECT_EQ(result.status, c.status) << exact_decimal(c.julian_date) << ": " << c.why;
        EXPECT_EQ(result.standard_output, c.output)
            << exact_decimal(c.julian_date) << ": " << c.why;
    }
}

TEST(JulianToCalendarDeathTest, OverflowEndsWithStatus205) {
    real year, month, day;
    EXPECT_EXIT(julian_to_calendar(read("1.70137e38"), year, month, day),
                ::testing::ExitedWithCode(205), "");
}

}  // namespace
}  // namespace varkon
