// Julian Date to calendar date, after Meeus (Astronomical Algorithms, ch. 7).
#include "numeric/calendar.h"

#include <cstdint>

namespace varkon {
namespace {

// Each operation of the conversion has its own place, named in the report
// of an overflow.
constexpr std::uint16_t calendar_segment = 0x0041;
constexpr location at(std::uint16_t offset) { return location{calendar_segment, offset}; }

constexpr location day_shift = at(0x0001);         // Julian Date + 0.5, for Z and F
constexpr location alpha_offset = at(0x0003);      // Z - 1867216.25
constexpr location alpha_quotient = at(0x0004);    // / 36524.25
constexpr location a_next_day = at(0x0005);        // Z + 1
constexpr location a_add_alpha = at(0x0006);       // + alpha
constexpr location a_alpha_quarter = at(0x0007);   // alpha / 4
constexpr location a_subtract = at(0x0008);        // - whole part of alpha / 4
constexpr location b_sum = at(0x0009);             // A + 1524
constexpr location c_offset = at(0x000A);          // B - 122.1
constexpr location c_quotient = at(0x000B);        // / 365.25
constexpr location d_product = at(0x000C);         // 365.25 * C
constexpr location e_difference = at(0x000D);      // B - D
constexpr location e_quotient = at(0x000E);        // / 30.6001
constexpr location day_difference = at(0x000F);    // B - D
constexpr location day_product = at(0x0010);       // 30.6001 * E
constexpr location day_subtract = at(0x0011);      // - whole part of that
constexpr location day_add_fraction = at(0x0012);  // + F
constexpr location month_late = at(0x0013);        // E - 13
constexpr location month_early = at(0x0014);       // E - 1
constexpr location year_late = at(0x0015);         // C - 4716
constexpr location year_early = at(0x0016);        // C - 4715

// The constants as the real type holds them, built when compiling: exact,
// except 122.1 and 30.6001, which are the reals nearest to those decimals
// (122.09999999997672 and 30.60010000001057).
constexpr real half = exact_real(1, -1);
constexpr real first_gregorian_day = exact_real(2299161);
constexpr real alpha_origin = exact_real(7468865, -2);     // 1867216.25
constexpr real days_per_century = exact_real(146097, -2);  // 36524.25
constexpr real four = exact_real(4);
constexpr real one = exact_real(1);
constexpr real day_number_offset = exact_real(1524);
constexpr real year_offset = exact_real(1048831013683, -33);  // 122.1
constexpr real days_per_year = exact_real(1461, -2);          // 365.25
constexpr real thirteen = exact_real(13);
constexpr real two = exact_real(2);
constexpr real epoch_late = exact_real(4716);
constexpr real epoch_early = exact_real(4715);
constexpr real days_per_month = exact_real(1051411430035, -35);  // 30.6001

// The date of a day number: the whole day of the month, the month and the
// year. Every step depends on the day number alone.
struct day_date {
    real whole_day;
    real month;
    real year;
};

day_date date_of_day_number(real z) {
    // Gregorian days: the century leap days not divisible by 400 are left out.
    real a = z;
    if (z >= first_gregorian_day) {
        const real alpha_days = subtract(z, alpha_origin, alpha_offset);
        const real alpha = whole_part(divide(alpha_days, days_per_century, alpha_quotient));
        const real next_day = add(z, one, a_next_day);
        const real shifted = add(next_day, alpha, a_add_alpha);
        const real quarter = whole_part(divide(alpha, four, a_alpha_quarter));
        a = subtract(shifted, quarter, a_subtract);
    }

    // Years and months of a count whose years start in March.
    const real b = add(a, day_number_offset, b_sum);
    const real year_days = subtract(b, year_offset, c_offset);
    const real c = whole_part(divide(year_days, days_per_year, c_quotient));
    const real d = whole_part(multiply(days_per_year, c, d_product));
    const real days_in_year = subtract(b, d, e_difference);
    const real e = whole_part(divide(days_in_year, days_per_month, e_quotient));

    day_date date;
    const real days_again = subtract(b, d, day_difference);
    const real month_start = whole_part(multiply(days_per_month, e, day_product));
    date.whole_day = subtract(days_again, month_start, day_subtract);

    // January and February belong to the count's previous year.
    if (e > thirteen) {
        date.month = subtract(e, thirteen, month_late);
    } else {
        date.month = subtract(e, one, month_early);
    }
    if (date.month > two) {
        date.year = subtract(c, epoch_late, year_late);
    } else {
        date.year = subtract(c, epoch_early, year_early);
    }
    return date;
}

// A calendar date in integers.
struct integer_date {
    std::int32_t year, month, day;
};

// Steps 2 to 9 for a day number n of Julian Dates of our era, in integers.
// Up to Julian Date 4194303.9999 the steps are exact arithmetic with the
// constants as decimals (note 2): each quotient here is the whole part that
// its step takes, and the date is the one the steps give.
integer_date date_in_integers(std::int64_t n) {
    std::int64_t a = n;
    if (n >= 2299161) {
        const std::int64_t alpha = (4 * n - 7468865) / 146097;  // (Z - 1867216.25) / 36524.25
        a = n + 1 + alpha - alpha / 4;
    }
    const std::int64_t b = a + 1524;
    const std::int64_t c = (100 * b - 12210) / 36525;  // (B - 122.1) / 365.25
    const std::int64_t d = 1461 * c / 4;               // 365.25 * C
    const std::int64_t e = (b - d) * 10000 / 306001;   // (B - D) / 30.6001
    const std::int64_t day = b - d - 306001 * e / 10000;
    const std::int64_t month = e > 13 ? e - 13 : e - 1;
    const std::int64_t year = month > 2 ? c - 4716 : c - 4715;
    return {static_cast<std::int32_t>(year), static_cast<std::int32_t>(month),
            static_cast<std::int32_t>(day)};
}

// Julian Dates of our era in steps of 2^-18 day: a half day, and the first
// and the end of the range below.
constexpr int step_bits = julian_date_step_bits;
constexpr std::int64_t half_day = std::int64_t{1} << (step_bits - 1);
constexpr std::int64_t first_steps = std::int64_t{1} << (21 + step_bits);
constexpr std::int64_t end_steps = (std::int64_t{1} << (22 + step_bits)) - half_day;

constexpr real thousand = exact_real(1000);

}  // namespace

// A Julian Date from 2^21 to below 2^22 - 0.5 is a whole number of steps of
// 2^-18 day, and so is every sum of its conversion: the shifted date stays
// below 2^22, and the day of the month (below 32) and its thousandfold
// (below 2^33 steps) are reals exactly. Only the thousandfold is rounded,
// half-way up, as rounding a positive real to an integer does.
bool julian_steps_to_calendar_thousandths(std::int64_t steps, whole_calendar_thousandths& date) {
    if (steps < first_steps || steps >= end_steps) return false;
    const std::int64_t shifted = steps + half_day;
    const integer_date d = date_in_integers(shifted >> step_bits);
    const std::int64_t day = (std::int64_t{d.day} << step_bits) + (shifted & (2 * half_day - 1));
    const std::int64_t thousandths = (day * 1000 + half_day) >> step_bits;
    date.year = d.year;
    date.month = d.month;
    date.day_thousandths = static_cast<std::int32_t>(thousandths);
    date.up_to_whole_day = thousandths % 1000 == 0 && (thousandths / 1000) << step_bits > day;
    return true;
}

void julian_to_calendar(real julian_date, real& year, real& month, real& day) {
    // Day number and fraction of the day, both counted from midnight, from
    // one sum (the same operation on the same operands gives the same real).
    const real shifted = add(julian_date, half, day_shift);
    const day_date date = date_of_day_number(whole_part(shifted));
    day = add(date.whole_day, fraction_part(shifted), day_add_fraction);
    month = date.month;
    year = date.year;
}

calendar_thousandths julian_to_calendar_thousandths(real julian_date, location scaled,
                                                    location rounded) {
    calendar_thousandths date;
    std::int64_t steps = 0;
    whole_calendar_thousandths whole;
    if (to_fixed_point(julian_date, step_bits, steps) &&
        julian_steps_to_calendar_thousandths(steps, whole)) {
        date.year = integer_to_real(whole.year);
        date.month = integer_to_real(whole.month);
        date.day_thousandths = whole.day_thousandths;
        date.up_to_whole_day = whole.up_to_whole_day;
        return date;
    }
    real day;
    julian_to_calendar(julian_date, date.year, date.month, day);
    date.day_thousandths = round_to_integer(multiply(day, thousand, scaled), rounded);
    date.up_to_whole_day =
        date.day_thousandths % 1000 == 0 && integer_to_real(date.day_thousandths / 1000) > day;
    return date;
}

}  // namespace varkon
