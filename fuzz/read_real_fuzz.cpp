// Feeds arbitrary texts of 0 to 255 bytes to read_real and stops at the
// first one that breaks a property every reading must have:
//   - the code is 0 or a position from 1 to the length plus 1, and a failed
//     reading gives the real zero;
//   - a text that this file's own reading of the syntax accepts reads with
//     code 0 unless its value is too large, and a text it rejects never
//     reads with code 0;
//   - readings are monotonic: the input split at its first "|" gives two
//     texts, and when both read, the order of their exact decimal values
//     (compared here digit by digit) is never reversed by the reals read,
//     and equal values read as the same real; a text whose last mantissa
//     digit is raised by one never reads as a smaller magnitude.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "numeric/decimal.h"
#include "numeric/real.h"

namespace {

using varkon::real;

void require(bool holds) {
    if (!holds) std::abort();
}

// A decimal text as this file reads it, independently of read_real.
struct decimal {
    bool valid = false;
    bool negative = false;
    std::string digits;            // significant digits, no leading or trailing zeros; empty for 0
    long power = 0;                // power of ten of the first digit
    std::size_t whole_digits = 0;  // significant digits before the point
    std::size_t last_digit = std::string_view::npos;  // index of the mantissa's last digit
    std::size_t mantissa_start = 0;
};

bool digit(char c) { return c >= '0' && c <= '9'; }

int hex_digit(char c) {
    if (digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

decimal parse(std::string_view t) {
    decimal d;
    std::size_t i = t.find_first_not_of(' ');
    if (i == std::string_view::npos) return d;
    if (t[i] == '+' || t[i] == '-') d.negative = t[i++] == '-';
    d.mantissa_start = i;
    std::string all;         // every mantissa digit
    std::size_t before = 0;  // digits before the point
    while (i < t.size() && digit(t[i])) {
        all += t[i];
        d.last_digit = i++;
        ++before;
    }
    bool point = false;
    if (i < t.size() && t[i] == '.') {
        point = true;
        ++i;
        while (i < t.size() && digit(t[i])) {
            all += t[i];
            d.last_digit = i++;
        }
    }
    if (all.empty() && !point) return d;
    long exponent = 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        bool minus = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) minus = t[i++] == '-';
        const bool hex = i < t.size() && t[i] == '$';
        if (hex) ++i;
        const std::size_t first = i;
        for (; i < t.size(); ++i) {
            const int v = hex ? hex_digit(t[i]) : (digit(t[i]) ? t[i] - '0' : -1);
            if (v < 0) break;
            exponent = exponent * (hex ? 16 : 10) + v;
            if (exponent > 63) return d;
        }
        if (i == first) return d;
        if (minus) exponent = -exponent;
    }
    if (i != t.size()) return d;
    d.valid = true;
    const std::size_t lead = all.find_first_not_of('0');
    if (lead == std::string::npos) return d;  // zero
    const std::size_t tail = all.find_last_not_of('0');
    d.digits = all.substr(lead, tail - lead + 1);
    d.power = static_cast<long>(before) - 1 - static_cast<long>(lead) + exponent;
    d.whole_digits = lead < before ? before - lead : 0;
    return d;
}

// -1, 0, 1: the order of two decimal magnitudes.
int compare_magnitudes(const decimal& a, const decimal& b) {
    if (a.digits.empty() || b.digits.empty())
        return a.digits.empty() == b.digits.empty() ? 0 : a.digits.empty() ? -1 : 1;
    if (a.power != b.power) return a.power < b.power ? -1 : 1;
    const int c = a.digits.compare(b.digits);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int compare_values(const decimal& a, const decimal& b) {
    const bool a_negative = a.negative && !a.digits.empty();
    const bool b_negative = b.negative && !b.digits.empty();
    if (a_negative != b_negative) return a_negative ? -1 : 1;
    const int m = compare_magnitudes(a, b);
    return a_negative ? -m : m;
}

real magnitude(real x) {
    x.negative = false;
    return x;
}

// Reads `text`, checks the properties of a single reading, and returns
// whether it succeeded.
bool read_checked(std::string_view text, const decimal& d, real& value) {
    std::uint16_t code = 0xFFFF;
    value = varkon::read_real(text, code);
    require(code <= text.size() + 1);
    if (code != 0) require(varkon::is_zero(value) && !value.negative);
    if (varkon::is_zero(value)) require(!value.negative);
    std::uint16_t again = 0xFFFF;
    const real second = varkon::read_real(text, again);
    require(again == code && second == value);
    // Syntax: a rejected text never reads; an accepted one fails only
    // through a value that is too large (1.7e38 and more, or a whole part
    // of 39 digits and more).
    if (!d.valid) require(code != 0);
    if (d.valid && code != 0) require(d.power >= 38 || d.whole_digits >= 39);
    if (d.valid && code == 0 && !d.digits.empty() && d.power > -39)
        require(!varkon::is_zero(value));
    if (code == 0)
        require(d.digits.empty() ? varkon::is_zero(value)
                                 : value.negative == (d.negative && !varkon::is_zero(value)));
    return code == 0;
}

// The text with its last mantissa digit raised by one, carrying to the left.
std::string raised(std::string_view text, const decimal& d) {
    std::string t(text);
    std::size_t i = d.last_digit;
    for (;;) {
        if (t[i] == '.') {
            --i;
            continue;
        }
        if (t[i] != '9') {
            ++t[i];
            return t;
        }
        t[i] = '0';
        if (i == d.mantissa_start) break;
        --i;
        if (t[i] == '.' && i == d.mantissa_start) break;
    }
    t.insert(d.mantissa_start, "1");
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size < 255 ? size : 255);

    const decimal whole = parse(input);
    real whole_value;
    if (read_checked(input, whole, whole_value) && whole.last_digit != std::string_view::npos) {
        const std::string up = raised(input, whole);
        const decimal up_decimal = parse(up);
        require(up_decimal.valid && compare_magnitudes(up_decimal, whole) > 0);
        real up_value;
        if (read_checked(up, up_decimal, up_value))
            require(magnitude(up_value) >= magnitude(whole_value));
    }

    const std::size_t bar = input.find('|');
    if (bar == std::string_view::npos) return 0;
    const std::string_view left = input.substr(0, bar);
    const std::string_view right = input.substr(bar + 1);
    const decimal a = parse(left);
    const decimal b = parse(right);
    real x, y;
    const bool read_left = read_checked(left, a, x);
    const bool read_right = read_checked(right, b, y);
    if (read_left && read_right) {
        const int order = compare_values(a, b);
        if (order < 0) require(x <= y);
        if (order == 0) require(x == y);
        if (order > 0) require(x >= y);
    }
    return 0;
}
