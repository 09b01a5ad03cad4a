// Decimal digits written straight into a buffer: the pairs "00" to "99",
// and the digits of a whole number. A result line's date and nearly every
// finding of the review are written with them.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace varkon {

/// "00" to "99", two characters each: the pair of `n` is at `2 * n`.
inline constexpr std::array<char, 200> digit_pairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

/// Puts the two digits of `pair`, 0 to 99, at `at`.
inline void put_digit_pair(char* at, unsigned pair) {
    std::memcpy(at, digit_pairs.data() + 2 * pair, 2);
}

/// The digits of `n` written backwards from `end`, four at a time: a line
/// number fits in 32 bits, where a division by a constant is cheapest.
template <typename number>
void put_digits_before(char* end, number n) {
    while (n >= 10000) {
        const auto four = static_cast<unsigned>(n % 10000);
        n /= 10000;
        end -= 4;
        put_digit_pair(end, four / 100);
        put_digit_pair(end + 2, four % 100);
    }
    auto rest = static_cast<unsigned>(n);
    if (rest >= 100) {
        end -= 2;
        put_digit_pair(end, rest % 100);
        rest /= 100;
    }
    if (rest >= 10) {
        put_digit_pair(end - 2, rest);
    } else {
        end[-1] = static_cast<char>('0' + rest);
    }
}

/// The digits of `n`, written at `out`, which has room for 20; returns
/// their end.
inline char* put_decimal(char* out, std::uint64_t n) {
    if (n < 10) {
        *out = static_cast<char>('0' + n);
        return out + 1;
    }
    // The count of digits from the count of bits: 1233 / 4096 is just
    // above log10(2), so the guess is the count or one more.
    static constexpr std::array<std::uint64_t, 20> powers = [] {
        std::array<std::uint64_t, 20> p{};
        std::uint64_t power = 1;
        for (std::uint64_t& each : p) {
            each = power;
            power *= 10;  // past the last it wraps, unused
        }
        return p;
    }();
    std::size_t length = (static_cast<std::size_t>(std::bit_width(n)) * 1233 >> 12) + 1;
    if (n < powers[length - 1]) --length;
    if (n <= 0xFFFFFFFFu) {
        put_digits_before(out + length, static_cast<std::uint32_t>(n));
    } else {
        put_digits_before(out + length, n);
    }
    return out + length;
}

}  // namespace varkon
