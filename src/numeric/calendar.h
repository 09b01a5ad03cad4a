// Julian Date to calendar date.
//
// julian_to_calendar
//
//   Purpose:
//     The calendar date of a Julian Date: year, month, and the day of the
//     month with the fraction of the day.
//
//   Given:
//     julian_date   real   Julian Date, in days; its fraction counts from noon,
//                          so a Julian Date ending in .5 is midnight at the
//                          start of a calendar day
//
//   Returned:
//     year          real   astronomical year number: 1993, 1, 0 (the year
//                          before 1), -4712 (Julian Date 0)
//     month         real   1 to 12 for Julian Dates from -1.5 to 4194303.9999
//     day           real   day of the month plus the fraction of the day
//                          counted from midnight (1.0 is midnight at the start
//                          of the month's first day)
//
//   Notes:
//   1) Days before 1582 October 15 (day number 2299161) come out in the
//      Julian calendar, that day and later ones in the Gregorian calendar.
//   2) Every step is one operation of the real type, evaluated left to
//      right, with the constants 0.5, 2299161, 1867216.25, 36524.25, 4, 1,
//      1524, 365.25, 13, 2, 4716 and 4715 held exactly and 122.1 and 30.6001
//      as the reals nearest to them. Every quotient whose whole part is taken
//      lies on a whole number or clearly away from one (the closest is
//      153 / 30.6001 = 4.99998), so for Julian Dates from 0 to 4194303.9999
//      the results are those of exact arithmetic on the Julian Date as the
//      real type holds it. That value is the only rounding that reaches the
//      day: from 2097152 on it is a multiple of 2^-18 day. Done in IEEE
//      double instead, the same steps give other last digits, and about half
//      of the Julian Dates whose fourth decimal is 5 another thousandth.
//   3) Nothing is checked. Below -0.5 the fraction is negative (the whole
//      part drops it towards zero) and the results are no calendar any more:
//      -1 gives -4712, 1, 0.5; -1600 gives -4715, -3, -14.5. They are passed
//      on as they are.
//   4) A Julian Date of about 1.70137e38 or more makes the sum of step 2
//      exceed the largest real: the run stops with run-time error 205. So
//      does the negative of the largest real, whose year count C times
//      365.25 rounds beyond it; no other input stops the conversion.
//   5) The caller passes three distinct variables.
//   6) Nothing is kept from one call to the next: the results depend on
//      the Julian Date alone. julian_to_calendar does every step in the real
//      type; julian_to_calendar_thousandths (below) works a Julian Date from
//      2097152 to below 4194303.5 in integers, where every step is exact
//      arithmetic on its 2^-18 day steps (note 2) and so gives the same
//      results, and any other one by the steps. The integer way is callable
//      on its own, on the steps of the Julian Date
//      (julian_steps_to_calendar_thousandths).
//
//   Reference:
//     Meeus, J., Astronomical Algorithms, chapter 7 (calendar date from the
//     Julian Day).
#pragma once

#include <cstdint>

#include "numeric/real.h"

namespace varkon {

/// Given a Julian Date, returns in `year`, `month` and `day` its calendar
/// date, the day with the fraction of the day; see the block above.
void julian_to_calendar(real julian_date, real& year, real& month, real& day);

/// A calendar date with the day of the month in thousandths.
struct calendar_thousandths {
    real year;
    real month;
    std::int32_t day_thousandths;  // the day times 1000, rounded to the nearest integer
    bool up_to_whole_day;          // those thousandths round the day up to a whole day
};

/// Given a Julian Date, returns year and month of its calendar date as
/// `julian_to_calendar` gives them, and the day it gives multiplied by 1000
/// and rounded to the nearest integer: an overflow of the product stops the
/// run with 205 at `scaled`, a rounded value outside the 32-bit range with
/// 207 at `rounded`. `up_to_whole_day` tells a day that rounds up to a whole
/// day (31.9996 to 32.000): the day lies below its thousandths, a multiple
/// of 1000.
calendar_thousandths julian_to_calendar_thousandths(real julian_date, location scaled,
                                                    location rounded);

/// A calendar date of our era in integers, the day of the month in
/// thousandths.
struct whole_calendar_thousandths {
    std::int32_t year;             // 1029 to 6771
    std::int32_t month;            // 1 to 12
    std::int32_t day_thousandths;  // 1000 to 32000
    bool up_to_whole_day;          // as in calendar_thousandths
};

/// The steps of a Julian Date of our era: 2^-18 day.
inline constexpr int julian_date_step_bits = 18;

/// Given a Julian Date as a whole number of steps of 2^-18 day (as
/// `to_fixed_point(julian_date, julian_date_step_bits, steps)` gives it),
/// returns true with its date when it lies from 2^21 to below 2^22 - 0.5
/// days, where every step of the conversion is exact in integers: the year,
/// the month and the day's thousandths that julian_to_calendar_thousandths
/// gives for that Julian Date, as integers. Returns false for any other
/// number of steps.
bool julian_steps_to_calendar_thousandths(std::int64_t steps, whole_calendar_thousandths& date);

}  // namespace varkon
