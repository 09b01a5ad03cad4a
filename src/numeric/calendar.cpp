// Julian Date to calendar date, after Meeus (Astronomical Algorithms, ch. 7).
#include "numeric/calendar.h"

#include <bit>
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

// The observations of a night share their day number, so the date of the
// last day number is kept: the same operations on the same day number give
// the same date, and one that stopped the run never comes back. Whether it
// is kept or computed, the result is the same. For the direct sums below
// the day number is kept as a whole number too, and so is the whole day of
// the month when it lies from 1 to 2^20 - 1 (0 otherwise).
struct remembered_day {
    bool valid = false;
    real z;
    std::uint64_t whole_days = 0;  // z, for a z below 2^39 (0 otherwise)
    std::uint64_t whole_day = 0;   // date.whole_day, or 0
    day_date date;
};
thread_local remembered_day last_day;

void remember_day_number(real z) {
    last_day.date = date_of_day_number(z);
    last_day.z = z;
    last_day.valid = true;
    const real w = last_day.date.whole_day;
    const bool small_z = !is_zero(z) && !z.negative && z.exponent >= 0 && z.exponent < 39;
    last_day.whole_days = small_z ? z.significand >> (39 - z.exponent) : 0;
    const bool small_w = !is_zero(w) && !w.negative && w.exponent >= 0 && w.exponent < 20;
    last_day.whole_day = small_w ? w.significand >> (39 - w.exponent) : 0;
}

// The day number of the first Gregorian day, and the last day number for
// which the steps are exact arithmetic (the dates of Julian Dates up to
// 4194303.9999).
constexpr std::uint64_t first_gregorian_day_number = 2299161;
constexpr std::uint64_t last_exact_day_number = 4194304;

// The date of a day number a few days after the kept one, where it is a
// later day of the same month: the steps are exact arithmetic there, whose
// date is the calendar's, so the whole day is that many more and month and
// year stay (every month has 28 days; the calendar reform is skipped). True
// when the kept date was moved on to `whole_days`, the shifted date's whole
// part `z`.
bool later_day_of_month(std::uint64_t whole_days, real z) {
    remembered_day& d = last_day;
    if (!d.valid || d.whole_days == 0 || whole_days <= d.whole_days ||
        whole_days > last_exact_day_number || d.whole_day < 1 ||
        d.whole_day + (whole_days - d.whole_days) > 28 ||
        (d.whole_days < first_gregorian_day_number && whole_days >= first_gregorian_day_number)) {
        return false;
    }
    d.z = z;
    d.whole_day += whole_days - d.whole_days;
    d.whole_days = whole_days;
    d.date.whole_day = integer_to_real(static_cast<std::int32_t>(d.whole_day));
    return true;
}

// The real n / 2^s, exact, for n from 1 to 2^40 - 1.
real steps_value(std::uint64_t n, int s) {
    const int length = 64 - std::countl_zero(n);
    return real{false, static_cast<std::int16_t>(length - 1 - s), n << (40 - length)};
}

// Makes the kept date that of the day number `whole_days`, 1 to 2^39 - 1,
// unless it is already.
void keep_date_of(std::uint64_t whole_days) {
    if (last_day.valid && last_day.whole_days == whole_days) return;
    const real z = steps_value(whole_days, 0);
    if (!later_day_of_month(whole_days, z)) remember_day_number(z);
}

// Julian Date + 0.5. For a positive Julian Date below 2^39 whose sum stays
// below the next power of two, a half is a whole number of the Julian Date's
// steps and the sum is a real: it is made directly, as the addition would
// give it. Any other sum is the addition's.
real plus_half(real julian_date) {
    const int e = julian_date.exponent;  // 2^e <= Julian Date < 2^(e + 1)
    if (!is_zero(julian_date) && !julian_date.negative && e >= 0 && e <= 38) {
        const std::uint64_t sum = julian_date.significand + (std::uint64_t{1} << (38 - e));
        if (sum < (std::uint64_t{1} << 40)) return real{false, julian_date.exponent, sum};
    }
    return add(julian_date, half, day_shift);
}

}  // namespace

void julian_to_calendar(real julian_date, real& year, real& month, real& day) {
    // Day number and fraction of the day, both counted from midnight, from
    // one sum (the same operation on the same operands gives the same real).
    // Each operation is a statement of its own, so they run strictly left to
    // right.
    const real shifted = plus_half(julian_date);

    // A positive shifted Julian Date from 1 to below 2^39 is W + F / 2^s
    // with whole days W and a fraction of F steps of 2^-s day. Its day number
    // is W, and where the whole day w of the month lies from 1 to 2^20 - 1,
    // w + F / 2^s is the whole number w * 2^s + F of steps, a real when it
    // lies below 2^40: the day is made directly from it.
    const int e = shifted.exponent;
    if (!is_zero(shifted) && !shifted.negative && e >= 0 && e <= 38) {
        const int s = 39 - e;
        keep_date_of(shifted.significand >> s);
        const std::uint64_t w = last_day.whole_day;
        const std::uint64_t steps =
            (w << s) + (shifted.significand & ((std::uint64_t{1} << s) - 1));
        if (w != 0 && steps < (std::uint64_t{1} << 40)) {
            day = steps_value(steps, s);  // steps >= w >= 1
        } else {
            day = add(last_day.date.whole_day, fraction_part(shifted), day_add_fraction);
        }
    } else {
        const real z = whole_part(shifted);
        if (!last_day.valid || last_day.z != z) remember_day_number(z);
        day = add(last_day.date.whole_day, fraction_part(shifted), day_add_fraction);
    }
    month = last_day.date.month;
    year = last_day.date.year;
}

bool julian_to_calendar_thousandths(std::uint64_t whole_days, std::uint32_t ten_thousandths,
                                    real& year, real& month, std::int32_t& thousandths) {
    // From 2^21 days on the Julian Date is a real of 18 fraction bits: the
    // nearest one to W + f / 10^4 is W + n / 2^18, n the nearest integer to
    // f * 2^18 / 10^4 = f * 16384 / 625 (never half-way: 625 is odd). Up to
    // 2^22 - 2 days, adding a half (2^17 steps) stays below 2^22, so that
    // the shifted date has the same steps, and its whole part is the day
    // number.
    constexpr int steps_bits = 18;
    constexpr std::uint64_t half_day = std::uint64_t{1} << (steps_bits - 1);
    if (whole_days < (std::uint64_t{1} << 21) || whole_days > (std::uint64_t{1} << 22) - 2 ||
        ten_thousandths > 9999) {
        return false;
    }
    const std::uint64_t n = (std::uint64_t{ten_thousandths} * 32768 + 625) / 1250;
    const std::uint64_t shifted = (whole_days << steps_bits) + n + half_day;
    const std::uint64_t day_number = shifted >> steps_bits;
    const std::uint64_t fraction = shifted & ((std::uint64_t{1} << steps_bits) - 1);
    keep_date_of(day_number);
    // The day, w + fraction / 2^18, is exact; so is its thousandfold, below
    // 2^33, which is rounded half-way up as rounding the real does.
    const std::uint64_t w = last_day.whole_day;
    if (w == 0) return false;
    const std::uint64_t day = (w << steps_bits) + fraction;
    const std::uint64_t t = (day * 1000 + half_day) >> steps_bits;
    if (t % 1000 == 0 && (t / 1000) << steps_bits > day) return false;  // up to a whole day
    thousandths = static_cast<std::int32_t>(t);
    month = last_day.date.month;
    year = last_day.date.year;
    return true;
}

}  // namespace varkon
