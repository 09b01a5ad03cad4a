// Reading and writing decimal numbers as reals, in integers only.
//
// Reading: a plain decimal text of at most 19 digits, every text that the
// conversion reads, is gathered in one short pass. Otherwise the text is
// checked and its digits gathered in one pass of the general reading. A
// number of at most 19 significant digits whose power of ten lies from -27
// to 19 (every text the program reads) is rounded from one exact 128-bit
// product or quotient; any other number is rounded from an exact big
// integer computation. Either way the value is the nearest real to the
// decimal number, half-way away from zero, through `round_and_pack`.
//
// Writing: the first 12 significant digits of the exact value, truncated,
// come from one 128-bit (or 192-bit) product by a power of five or one
// 128-bit quotient by a power of ten; the kept digits are then rounded on
// the first digit dropped.
#include "numeric/decimal.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "numeric/big_unsigned.h"
#include "numeric/real_pack.h"

namespace varkon {

using detail::big_unsigned;
using detail::bit_length;
using detail::round_and_pack;
using detail::rounded;
using detail::shift_right_jam;
using detail::uint128;

namespace {

constexpr auto powers_of_ten_64 = [] {
    std::array<std::uint64_t, 20> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
    return p;
}();

constexpr auto powers_of_ten_128 = [] {
    std::array<uint128, 39> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
    return p;
}();

constexpr auto powers_of_five_128 = [] {
    std::array<uint128, 51> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 5;
    return p;
}();

constexpr int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// ---------------------------------------------------------------- reading

// Significant digits taken into the exact slow reading; the digits after
// them count only as a sticky digit. A half-way point between two reals, a
// real, and the limits of the overflow and underflow all have at most about
// 131 significant digits, so no such point can lie strictly between a
// number and that number cut after 200 digits with a non-zero digit put in
// place of the rest: the rounding is the same.
constexpr int exact_digits = 200;

// Decimal digits that an exact value of the real range can have before the
// point: the largest real has 39.
constexpr int range_digits = 39;

// The smallest magnitude that overflows: the largest real plus half its
// step, (2^41 - 1) * 2^86, which rounds away from zero, past the largest.
big_unsigned overflow_threshold() {
    big_unsigned t = detail::big_from((std::uint64_t{1} << 41) - 1);
    detail::big_shift_left(t, 86);
    return t;
}

// The nearest real to the number whose mantissa text (digits and at most
// one point) is `mantissa`, times 10^exponent: exact, for every length.
rounded read_exactly(std::string_view mantissa, int exponent, bool negative) {
    big_unsigned m;
    int count = 0;               // significant digits taken
    long long scale = exponent;  // value = m * 10^scale
    bool after_point = false;
    bool sticky = false;
    for (const char c : mantissa) {
        if (c == '.') {
            after_point = true;
            continue;
        }
        const auto digit = static_cast<std::uint32_t>(c - '0');
        if (count == 0 && digit == 0) {
            if (after_point) --scale;
        } else if (count < exact_digits) {
            detail::big_multiply_add(m, 10, digit);
            ++count;
            if (after_point) --scale;
        } else {
            sticky = sticky || digit != 0;
            if (!after_point) ++scale;
        }
    }
    if (count == 0) return {real{}, false};
    if (sticky) {
        detail::big_multiply_add(m, 10, 1);
        ++count;
        --scale;
    }
    // The value lies in [10^(count - 1 + scale), 10^(count + scale)).
    if (count + scale <= -range_digits) return {real{}, false};    // below 10^-39
    if (count - 1 + scale >= range_digits) return {real{}, true};  // 10^39 or more
    if (scale >= 0) {
        detail::big_multiply_power_of_ten(m, static_cast<int>(scale));
        return round_and_pack(negative, detail::big_bit_length(m) - 1, detail::big_leading_bits(m));
    }
    // Binary long division of m by 10^-scale, 63 quotient bits and a sticky
    // bit, after scaling both so that the quotient lies in [1, 2).
    big_unsigned d = detail::big_from(1);
    detail::big_multiply_power_of_ten(d, static_cast<int>(-scale));
    int binary_exponent = detail::big_bit_length(m) - detail::big_bit_length(d);
    if (binary_exponent > 0)
        detail::big_shift_left(d, binary_exponent);
    else
        detail::big_shift_left(m, -binary_exponent);
    if (detail::big_compare(m, d) < 0) {
        detail::big_shift_left(m, 1);
        --binary_exponent;
    }
    std::uint64_t quotient = 0;
    for (int bit = 0; bit < 63; ++bit) {
        quotient <<= 1;
        if (detail::big_compare(m, d) >= 0) {
            detail::big_subtract(m, d);
            quotient |= 1;
        }
        detail::big_shift_left(m, 1);
    }
    if (!detail::big_is_zero(m)) quotient |= 1;
    return round_and_pack(negative, binary_exponent, quotient);
}

// The nearest real to m / 10^k, for m < 10^19 and k from 1 to 27: m / 10^k
// = (m * 2^s / 5^k) * 2^-(s + k), with s chosen so that the quotient has 63
// or 64 bits, from one 128-by-64-bit division.
rounded divide_by_power_of_ten(bool negative, std::uint64_t m, int k) {
    const auto divisor =
        static_cast<std::uint64_t>(powers_of_five_128[static_cast<std::size_t>(k)]);
    const int s = 63 + bit_length(divisor) - bit_length(m);  // 2 to 128 - 64
    const uint128 dividend = uint128{m} << s;                // below 2^64 * divisor
    const auto quotient = static_cast<std::uint64_t>(dividend / divisor);
    const auto remainder = static_cast<std::uint64_t>(dividend % divisor);
    const int q_length = bit_length(quotient);
    return round_and_pack(
        negative, q_length - 1 - s - k,
        shift_right_jam(uint128{quotient}, q_length - 63) | (remainder != 0 ? 1 : 0));
}

// The nearest real to m * 10^power, for m < 10^19 and power from -27 to 19:
// from one exact 128-bit product, or from one division by 5^-power.
rounded round_decimal(bool negative, std::uint64_t m, int power) {
    if (power >= 0) {
        return detail::round_wide(
            negative, uint128{m} * powers_of_ten_64[static_cast<std::size_t>(power)], 0);
    }
    const int k = -power;
    if (k <= 4) {
        // Up to four decimals, every fraction the conversion reads: m / 10^k
        // = (m * 2^s / 5^k) * 2^-(s + k) with the dividend filling 64 bits,
        // so that the quotient keeps 54 to 62 bits; a division by a known
        // power of five is a multiplication.
        const int s = 64 - bit_length(m);
        const std::uint64_t dividend = m << s;
        std::uint64_t quotient = 0;
        switch (k) {
            case 1:
                quotient = dividend / 5;
                break;
            case 2:
                quotient = dividend / 25;
                break;
            case 3:
                quotient = dividend / 125;
                break;
            default:
                quotient = dividend / 625;
                break;
        }
        const auto five =
            static_cast<std::uint64_t>(powers_of_five_128[static_cast<std::size_t>(k)]);
        const bool rest = dividend != quotient * five;
        const int q_length = bit_length(quotient);  // 54 to 62: shifted up exactly
        return round_and_pack(negative, q_length - 1 - s - k,
                              (quotient << (63 - q_length)) | (rest ? 1 : 0));
    }
    return divide_by_power_of_ten(negative, m, k);
}

// The texts the conversion reads: blanks, an optional sign, and at most 19
// digits with at most one point among or after them, ending the text. True
// with the value for such a text; false for any other, which then takes the
// general reading (exponents, longer texts, failures).
bool read_plain_decimal(std::string_view text, real& value) {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end && *p == ' ') ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // Whole digits, then the digits after a point; m is meaningful only for
    // at most 19 digits in all.
    auto digit_value = [](char c) {
        return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0';
    };
    std::uint64_t m = 0;
    const char* const whole_start = p;
    for (; p != end && digit_value(*p) <= 9; ++p) m = m * 10 + digit_value(*p);
    const auto whole_digits = static_cast<std::size_t>(p - whole_start);
    std::size_t fraction_digits = 0;
    if (p != end && *p == '.') {
        const char* const fraction_start = ++p;
        for (; p != end && digit_value(*p) <= 9; ++p) m = m * 10 + digit_value(*p);
        fraction_digits = static_cast<std::size_t>(p - fraction_start);
    }
    if (p != end) return false;
    const std::size_t digits = whole_digits + fraction_digits;
    if (digits == 0 || digits > 19) return false;
    value = m == 0 ? real{} : round_decimal(negative, m, -static_cast<int>(fraction_digits)).value;
    return true;
}

// True when the first 39 significant digits of the whole part, starting at
// text[first], make a number that overflows.
bool leading_whole_digits_overflow(std::string_view text, std::size_t first) {
    big_unsigned m;
    for (std::size_t i = first; i < first + range_digits; ++i)
        detail::big_multiply_add(m, 10, static_cast<std::uint32_t>(text[i] - '0'));
    return detail::big_compare(m, overflow_threshold()) >= 0;
}

std::uint16_t position(std::size_t p) {
    return static_cast<std::uint16_t>(std::min<std::size_t>(p, 65535));
}

// ---------------------------------------------------------------- writing

// Given a non-zero real: its first 12 significant decimal digits, truncated,
// as a number from 10^11 to 10^12 - 1, and in `power` the power of ten of
// the first of them.
std::uint64_t leading_digits(real x, int& power) {
    const int e = x.exponent;          // 2^e <= |x| < 2^(e + 1)
    int estimate = (e * 78913) >> 18;  // floor(e * log10 2) for |e| < 1650
    const int scale = e - 39;          // |x| = significand * 2^scale
    const int q = estimate - 11;       // digits = floor(|x| / 10^q)
    uint128 digits;
    if (q >= 0) {
        const uint128 whole =
            scale >= 0 ? uint128{x.significand} << scale : uint128{x.significand >> -scale};
        digits = whole / powers_of_ten_128[static_cast<std::size_t>(q)];
    } else {
        // |x| * 10^m = significand * 5^m * 2^(scale + m), scale + m < 0.
        const int m = -q;  // 1 to 50
        const uint128 five = powers_of_five_128[static_cast<std::size_t>(m)];
        const uint128 low = uint128{x.significand} * static_cast<std::uint64_t>(five);
        const uint128 high =
            uint128{x.significand} * static_cast<std::uint64_t>(five >> 64) + (low >> 64);
        const int shift = -(scale + m);  // 2 to 117
        digits = shift >= 64 ? high >> (shift - 64)
                             : (high << (64 - shift)) | (static_cast<std::uint64_t>(low) >> shift);
    }
    if (digits >= powers_of_ten_64[12]) {
        digits /= 10;
        ++estimate;
    }
    power = estimate;
    return static_cast<std::uint64_t>(digits);
}

constexpr std::uint64_t each_byte = 0x0101010101010101u;

// True when the eight bytes of `x` are all digits, "0" to "9". A digit
// becomes 0 to 9 and every other byte something else; a byte up to 9 stays
// below 128 with 118 added, any other reaches it or was above (and a carry
// out of such a byte only marks a word marked already).
constexpr bool all_digits(std::uint64_t x) {
    const std::uint64_t d = x ^ (each_byte * '0');
    return (((d + each_byte * 0x76) | d) & (each_byte * 0x80)) == 0;
}

}  // namespace

bool read_plain_julian_date(std::string_view text, std::uint64_t& ten_thousandths) {
    constexpr std::size_t point = 7;
    if (text.size() != 12 || text[point] != '.') return false;
    if constexpr (std::endian::native == std::endian::little) {
        // Eight bytes at a time, with no branch on each character: every row
        // of a night has one.
        std::uint64_t head = 0;  // the seven digits and the point
        std::uint64_t tail = 0;  // the last eight, of which the four decimals
        std::memcpy(&head, text.data(), 8);
        std::memcpy(&tail, text.data() + 4, 8);
        constexpr std::uint64_t low_seven = 0x00FFFFFFFFFFFFFFu;
        const std::uint64_t decimals = tail >> 32;
        if (!all_digits((head & low_seven) | (std::uint64_t{'0'} << 56)) ||
            !all_digits(decimals | (std::uint64_t{0x30303030} << 32)))
            return false;
        // The seven digits behind a 0, as eight: pairs, then fours, then the
        // whole, each step a multiplication.
        std::uint64_t days = ((head ^ (each_byte * '0')) & low_seven) << 8;
        days = days * 10 + (days >> 8);
        days = (((days & 0x000000FF000000FFu) * (100 + (std::uint64_t{1000000} << 32))) +
                (((days >> 16) & 0x000000FF000000FFu) * (1 + (std::uint64_t{10000} << 32)))) >>
               32;
        std::uint64_t fraction = decimals ^ 0x30303030u;
        fraction = fraction * 10 + (fraction >> 8);
        fraction = (fraction & 0xFF) * 100 + ((fraction >> 16) & 0xFF);
        ten_thousandths = days * 10000 + fraction;
        return true;
    } else {
        std::uint64_t n = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (i == point) continue;
            const auto digit = static_cast<unsigned>(static_cast<unsigned char>(text[i])) - '0';
            if (digit > 9) return false;
            n = n * 10 + digit;
        }
        ten_thousandths = n;
        return true;
    }
}

bool julian_date_steps(std::uint64_t ten_thousandths, std::int64_t& steps) {
    constexpr std::uint64_t first = std::uint64_t{10000} << 21;  // 2^21 days
    constexpr std::uint64_t end = std::uint64_t{10000} << 22;    // 2^22 days
    if (ten_thousandths < first || ten_thousandths >= end) return false;
    steps = static_cast<std::int64_t>((ten_thousandths * 16384 + 312) / 625);
    return true;
}

std::int32_t thousandths_of_fraction(std::uint32_t ten_thousandths, location scaled,
                                     location rounded) {
    if (ten_thousandths % 10 != 5) return static_cast<std::int32_t>((ten_thousandths + 5) / 10);
    constexpr real thousand = exact_real(1000);
    const real fraction = round_decimal(false, ten_thousandths, -4).value;
    return round_to_integer(multiply(fraction, thousand, scaled), rounded);
}

real read_real(std::string_view text, std::uint16_t& code) {
    real plain;
    if (read_plain_decimal(text, plain)) {
        code = 0;
        return plain;
    }
    const std::size_t length = text.size();
    std::size_t i = 0;
    while (i < length && text[i] == ' ') ++i;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    // Mantissa: digits, an optional point, optional digits.
    const std::size_t mantissa_start = i;
    std::uint64_t m = 0;          // the first 19 significant digits
    std::size_t significant = 0;  // significant digits, all of them
    std::size_t fraction_digits = 0;
    std::size_t first_significant = 0;
    std::size_t digit_39 = 0, digit_40 = 0;  // where the whole part grows too long
    for (; i < length && is_digit(text[i]); ++i) {
        const auto digit = static_cast<unsigned>(text[i] - '0');
        if (significant == 0) {
            if (digit == 0) continue;
            first_significant = i;
        }
        if (significant < 19) m = m * 10 + digit;
        ++significant;
        if (significant == range_digits) digit_39 = i;
        if (significant == range_digits + 1) digit_40 = i;
    }
    const std::size_t whole_significant = significant;
    if (i < length && text[i] == '.') {
        for (++i; i < length && is_digit(text[i]); ++i) {
            const auto digit = static_cast<unsigned>(text[i] - '0');
            ++fraction_digits;
            if (significant == 0 && digit == 0) continue;
            if (significant < 19) m = m * 10 + digit;
            ++significant;
        }
    }
    const std::size_t mantissa_end = i;
    if (mantissa_end == mantissa_start) {  // neither a digit nor a point
        code = position(i + 1);
        return real{};
    }
    // A whole part of 39 or more digits overflows at the digit that makes
    // it too large, whatever follows.
    if (whole_significant >= range_digits) {
        if (leading_whole_digits_overflow(text, first_significant)) {
            code = position(digit_39 + 2);
            return real{};
        }
        if (whole_significant > range_digits) {
            code = position(digit_40 + 2);
            return real{};
        }
    }

    // Exponent: "E" or "e", a sign, decimal digits or "$" and hex digits.
    int exponent = 0;
    if (i < length && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        bool exponent_negative = false;
        if (i < length && (text[i] == '+' || text[i] == '-')) {
            exponent_negative = text[i] == '-';
            ++i;
        }
        const bool hex = i < length && text[i] == '$';
        if (hex) ++i;
        const int base = hex ? 16 : 10;
        auto value_of = [hex](char c) { return hex ? hex_value(c) : (is_digit(c) ? c - '0' : -1); };
        if (i == length || value_of(text[i]) < 0) {
            code = position(i + 1);
            return real{};
        }
        for (; i < length && value_of(text[i]) >= 0; ++i) {
            exponent = exponent * base + value_of(text[i]);
            if (exponent > 63) {
                code = position(i + 1);
                return real{};
            }
        }
        if (exponent_negative) exponent = -exponent;
    }
    if (i < length) {  // the number must end the text
        code = position(i + 1);
        return real{};
    }

    code = 0;
    if (significant == 0) return real{};
    const long long power = exponent - static_cast<long long>(fraction_digits);
    rounded r;
    if (significant <= 19 && power >= -27 && power <= 19) {
        r = round_decimal(negative, m, static_cast<int>(power));
    } else {
        const std::string_view mantissa =
            text.substr(mantissa_start, mantissa_end - mantissa_start);
        r = read_exactly(mantissa, exponent, negative);
    }
    if (r.overflow) {
        code = position(length + 1);
        return real{};
    }
    return r.value;
}

short_string write_real(real x, std::int16_t width, std::int16_t decimals) {
    const int places = std::clamp<int>(decimals, 0, 11);

    // The kept digits as one number and the power of ten of its last digit.
    std::uint64_t kept_value = 0;
    int last_power = 0;
    if (!is_zero(x)) {
        int power = 0;
        const std::uint64_t first_twelve = leading_digits(x, power);
        const int kept = std::min(power + places + 1, 11);
        if (kept >= 0) {
            kept_value = first_twelve / powers_of_ten_64[static_cast<std::size_t>(12 - kept)];
            const std::uint64_t next =
                first_twelve / powers_of_ten_64[static_cast<std::size_t>(11 - kept)] % 10;
            if (next >= 5) ++kept_value;
            last_power = power - kept + 1;  // -places or more
        }
    }

    // Digits of the text without sign and point: the kept digits, zeros down
    // to the last decimal, and zeros in front so that a digit precedes the
    // point.
    char digits[64];
    int count = 0;
    if (kept_value == 0) {
        digits[count++] = '0';
        std::fill_n(digits + count, places, '0');
        count += places;
    } else {
        char reversed[20];
        int n = 0;
        for (std::uint64_t v = kept_value; v != 0; v /= 10)
            reversed[n++] = static_cast<char>('0' + v % 10);
        const int zeros = last_power + places;
        const int total = n + zeros;
        const int leading = total <= places ? places + 1 - total : 0;
        std::fill_n(digits, leading, '0');
        count = leading;
        while (n > 0) digits[count++] = reversed[--n];
        std::fill_n(digits + count, zeros, '0');
        count += zeros;
    }

    char text[80];
    int length = 0;
    if (x.negative && !is_zero(x)) text[length++] = '-';
    const int whole_digits = count - places;
    std::copy_n(digits, whole_digits, text + length);
    length += whole_digits;
    if (places > 0) {
        text[length++] = '.';
        std::copy_n(digits + whole_digits, places, text + length);
        length += places;
    }

    short_string result;
    const int padding = std::max(0, std::min<int>(width, 255) - length);
    std::fill_n(result.chars.data(), padding, ' ');
    std::copy_n(text, length, result.chars.data() + padding);
    result.length = static_cast<std::uint8_t>(padding + length);
    return result;
}

}  // namespace varkon
