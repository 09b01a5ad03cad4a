// julian_to_calendar on arbitrary reals: every input that must not stop the
// run ends with whole years and months, and within the range of present-day
// Julian Dates gives the date of an independent integer calendar; and
// julian_to_calendar_thousandths gives the year, the month and the day's
// thousandths that julian_to_calendar, every step, gives, and so does
// julian_steps_to_calendar_thousandths, in integers, for every Julian Date
// of our era (2^21 to below 2^22 - 0.5) and no other.
//
// Input bytes: flags (bit 0 the sign, bit 1 an exponent from -24 to 22 for
// Julian Dates near the calendar's range, bit 2 zero), the exponent, and 39
// fraction bits of the significand in the next five bytes, lowest first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "numeric/calendar.h"
#include "numeric/decimal.h"
#include "numeric/real.h"

namespace {

using varkon::real;

real real_from_bytes(const std::uint8_t* data, std::size_t size) {
    auto byte = [&](std::size_t i) -> std::uint64_t { return i < size ? data[i] : 0; };
    const std::uint64_t flags = byte(0);
    if (flags & 4) return real{};
    real x;
    x.negative = (flags & 1) != 0;
    x.exponent = (flags & 2) ? static_cast<std::int16_t>(-24 + static_cast<int>(byte(1) % 47))
                             : static_cast<std::int16_t>(-128 + static_cast<int>(byte(1) % 255));
    std::uint64_t fraction = 0;
    for (std::size_t i = 0; i < 5; ++i) fraction |= byte(2 + i) << (8 * i);
    x.significand = (std::uint64_t{1} << 39) | (fraction & ((std::uint64_t{1} << 39) - 1));
    return x;
}

real constant(const char* text) {
    std::uint16_t code = 0;
    return varkon::read_real(text, code);
}

// Calendar date of a day number from 0 on, in integers (Richards): Julian
// calendar before day 2299161, Gregorian from it on.
void civil_from_day_number(std::int64_t j, std::int64_t& year, std::int64_t& month,
                           std::int64_t& day) {
    std::int64_t f = j + 1401;
    if (j >= 2299161) f += (((4 * j + 274277) / 146097) * 3) / 4 - 38;
    const std::int64_t e = 4 * f + 3;
    const std::int64_t h = 5 * ((e % 1461) / 4) + 2;
    day = (h % 153) / 5 + 1;
    month = (h / 153 + 2) % 12 + 1;
    year = e / 1461 - 4716 + (12 + 2 - month) / 12;
}

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const real stop_margin = constant("1.70136e38");  // stops from about 1.701365e38
    static constexpr real lowest_month_range = varkon::exact_real(-3, -1);  // -1.5
    static constexpr real lowest_calendar = varkon::exact_real(-1, -1);     // -0.5
    static const real highest = constant("4194303.9999");
    static constexpr real half = varkon::exact_real(1, -1);
    static const varkon::location here{0x7777, 0x0001};
    static constexpr real first_of_our_era = varkon::exact_real(1, 21);
    static constexpr real end_of_our_era = varkon::exact_real((1 << 23) - 1, -1);  // 2^22 - 0.5

    const real julian_date = real_from_bytes(data, size);
    // Inputs that must stop (or lie in the narrow band at the limit) are left
    // to the unit tests: a stop ends the whole process with status 205.
    if (julian_date >= stop_margin || julian_date == varkon::negate(varkon::largest_real)) return 0;

    real year, month, day;
    varkon::julian_to_calendar(julian_date, year, month, day);
    require(varkon::whole_part(year) == year);
    require(varkon::whole_part(month) == month);

    // The day's thousandths, where the thousandfold day can be rounded.
    static constexpr real thousand = varkon::exact_real(1000);
    static constexpr real roundable = varkon::exact_real(2147483, 0);
    if (day < roundable && day > varkon::negate(roundable)) {
        const std::int32_t t =
            varkon::round_to_integer(varkon::multiply(day, thousand, here), here);
        const varkon::calendar_thousandths date =
            varkon::julian_to_calendar_thousandths(julian_date, here, here);
        require(date.year == year && date.month == month && date.day_thousandths == t);
        require(date.up_to_whole_day == (t % 1000 == 0 && varkon::integer_to_real(t / 1000) > day));

        // The date in integers, from the Julian Date's steps of 2^-18 day.
        std::int64_t steps = 0;
        varkon::whole_calendar_thousandths whole{};
        if (varkon::to_fixed_point(julian_date, varkon::julian_date_step_bits, steps) &&
            varkon::julian_steps_to_calendar_thousandths(steps, whole)) {
            require(julian_date >= first_of_our_era && julian_date < end_of_our_era);
            require(varkon::integer_to_real(whole.year) == year);
            require(varkon::integer_to_real(whole.month) == month);
            require(whole.day_thousandths == t && whole.up_to_whole_day == date.up_to_whole_day);
        } else {
            require(!(julian_date >= first_of_our_era && julian_date < end_of_our_era));
        }
    }

    if (julian_date >= lowest_month_range && julian_date <= highest) {
        require(month >= varkon::integer_to_real(1) && month <= varkon::integer_to_real(12));
    }
    if (julian_date >= lowest_calendar && julian_date <= highest) {
        const real shifted = varkon::add(julian_date, half, here);
        const std::int32_t day_number = varkon::round_to_integer(varkon::whole_part(shifted), here);
        std::int64_t want_year = 0, want_month = 0, want_day = 0;
        civil_from_day_number(day_number, want_year, want_month, want_day);
        require(year == varkon::integer_to_real(static_cast<std::int32_t>(want_year)));
        require(month == varkon::integer_to_real(static_cast<std::int32_t>(want_month)));
        const real want = varkon::add(varkon::integer_to_real(static_cast<std::int32_t>(want_day)),
                                      varkon::fraction_part(shifted), here);
        require(day == want);
        require(day >= varkon::integer_to_real(1) && day < varkon::integer_to_real(32));
    }
    return 0;
}
