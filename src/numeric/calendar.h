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
//   6) The date of the last day number is kept (one per thread): the rows
//      of a night share their day number, and only the fraction of the day
//      is then added; a later day number within the same month and the
//      range of note 2 has as many more whole days (the steps there are
//      exact arithmetic, which gives the calendar's date). Sums that are exactly
//      reals are made directly. The results depend on the Julian Date alone,
//      as if every step were done.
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

/// Given a Julian Date of our era as the digits of its text, whole days from
/// 2097152 to 4194302 and ten-thousandths of a day from 0 to 9999, returns
/// true with `year` and `month` of its calendar date and the day of the month
/// in thousandths (the day times 1000, rounded to the nearest integer), all
/// as `julian_to_calendar` on the real that the text reads as gives them,
/// unless those thousandths round the day up to a whole day; false there and
/// for other arguments, with nothing returned. Made in integers: the Julian
/// Date's steps are 2^-18 day and every step is exact.
bool julian_to_calendar_thousandths(std::uint64_t whole_days, std::uint32_t ten_thousandths,
                                    real& year, real& month, std::int32_t& thousandths);

}  // namespace varkon
