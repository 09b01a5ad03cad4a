// The Julian Date field of an observation row read in integers, against the
// same field read and worked out in the real type, every step:
//   - read_plain_julian_date takes seven digits, a point and four digits and
//     nothing else, and gives their digits;
//   - thousandths_of_fraction gives what reading the text from the point on,
//     multiplying by 1000 and rounding give;
//   - julian_date_steps gives the steps of 2^-18 day of the real read, for
//     every such text from 2^21 to below 2^22 days and no other;
//   - and from those steps julian_steps_to_calendar_thousandths gives the
//     year, the month and the day's thousandths of julian_to_calendar.
//
// Input bytes: up to twelve characters of the field; a byte below 200 stands
// for the digit byte % 10 (for the point at the eighth place), any other for
// itself less 200 plus 32, so that most inputs are near the plain form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "numeric/calendar.h"
#include "numeric/decimal.h"
#include "numeric/real.h"

namespace {

using varkon::real;

void require(bool holds) {
    if (!holds) std::abort();
}

bool is_plain(std::string_view text) {
    if (text.size() != 12) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (i == 7 ? text[i] != '.' : !digit) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const varkon::location here{0x7777, 0x0001};
    static constexpr real thousand = varkon::exact_real(1000);
    static constexpr real first_of_our_era = varkon::exact_real(1, 21);
    static constexpr real end_of_our_era = varkon::exact_real(1, 22);

    std::string text;
    for (std::size_t i = 0; i < size && i < 12; ++i) {
        const std::uint8_t b = data[i];
        if (b >= 200) {
            text += static_cast<char>(b - 200 + 32);
        } else {
            text += i == 7 ? '.' : static_cast<char>('0' + b % 10);
        }
    }

    std::uint64_t n = 0;
    const bool plain = varkon::read_plain_julian_date(text, n);
    require(plain == is_plain(text));
    if (!plain) return 0;
    require(n == std::stoull(text.substr(0, 7) + text.substr(8)));

    std::uint16_t code = 1;
    const real fraction = varkon::read_real(text.substr(7), code);
    require(code == 0);
    const std::int32_t t =
        varkon::round_to_integer(varkon::multiply(fraction, thousand, here), here);
    require(varkon::thousandths_of_fraction(static_cast<std::uint32_t>(n % 10000), here, here) ==
            t);

    const real julian_date = varkon::read_real(text, code);
    require(code == 0);
    std::int64_t steps = 0;
    const bool in_steps = varkon::julian_date_steps(n, steps);
    require(in_steps == (julian_date >= first_of_our_era && julian_date < end_of_our_era));
    if (!in_steps) return 0;
    std::int64_t want_steps = 0;
    require(varkon::to_fixed_point(julian_date, varkon::julian_date_step_bits, want_steps));
    require(steps == want_steps);

    varkon::whole_calendar_thousandths whole{};
    if (!varkon::julian_steps_to_calendar_thousandths(steps, whole)) return 0;
    real year, month, day;
    varkon::julian_to_calendar(julian_date, year, month, day);
    const std::int32_t k = varkon::round_to_integer(varkon::multiply(day, thousand, here), here);
    require(varkon::integer_to_real(whole.year) == year);
    require(varkon::integer_to_real(whole.month) == month);
    require(whole.day_thousandths == k);
    require(whole.up_to_whole_day == (k % 1000 == 0 && varkon::integer_to_real(k / 1000) > day));
    return 0;
}
