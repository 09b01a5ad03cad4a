/*
 * Arithmetic on large unsigned integers held as 32-bit limbs, lowest first, in a fixed array. Most
 * operations change their first operand in place and end by trimming, so the top limb in use is
 * never zero and zero has size 0. Comparison and bit length rely on that form. Callers must keep
 * results within `big_capacity`, which is only asserted.
 */
#include "numeric/big_unsigned.h"

#include <algorithm>
#include <bit>
#include <cassert>

namespace varkon::detail {

namespace {

void trim(big_unsigned& a) {
    while (a.size > 0 && a.limb[a.size - 1] == 0) --a.size;
}

void push(big_unsigned& a, std::uint32_t limb) {
    assert(a.size < big_capacity);
    a.limb[a.size++] = limb;
}

}  // namespace

big_unsigned big_from(std::uint64_t v) {
    big_unsigned a;
    while (v != 0) {
        push(a, static_cast<std::uint32_t>(v));
        v >>= 32;
    }
    return a;
}

// The carry starts as the addend, so a zero `a` becomes the addend itself. The sum cannot
// overflow: (2^32-1)^2 + (2^32-1) is below 2^64.
void big_multiply_add(big_unsigned& a, std::uint32_t factor, std::uint32_t addend) {
    std::uint64_t carry = addend;
    for (int i = 0; i < a.size; ++i) {
        const std::uint64_t t = std::uint64_t{a.limb[i]} * factor + carry;
        a.limb[i] = static_cast<std::uint32_t>(t);
        carry = t >> 32;
    }
    if (carry != 0) push(a, static_cast<std::uint32_t>(carry));
    trim(a);
}

// 10^9 is the largest power of ten that fits a limb. For n = 20 it multiplies by 10^9 twice, then
// by 100.
void big_multiply_power_of_ten(big_unsigned& a, int n) {
    for (; n >= 9; n -= 9) big_multiply_add(a, 1000000000u);
    static constexpr std::uint32_t small[9] = {1,      10,      100,      1000,     10000,
                                               100000, 1000000, 10000000, 100000000};
    if (n > 0) big_multiply_add(a, small[n]);
}

// Here 5^13 is the largest power that fits, and `rest` is at most 5^12. For n = 30 it multiplies
// by 5^13 twice, then by 625.
void big_multiply_power_of_five(big_unsigned& a, int n) {
    for (; n >= 13; n -= 13) big_multiply_add(a, 1220703125u);  // 5^13
    std::uint32_t rest = 1;
    for (; n > 0; --n) rest *= 5;
    if (rest != 1) big_multiply_add(a, rest);
}

void big_shift_left(big_unsigned& a, int n) {
    if (a.size == 0 || n == 0) return;
    const int limbs = n / 32;
    const int bits = n % 32;
    const int old_size = a.size;
    int new_size = old_size + limbs + (bits != 0 ? 1 : 0);
    assert(new_size <= big_capacity);
    // Goes from the top down because source and target are the same array: each limb is read
    // before it is overwritten. Shifting 0x80000001 by 36 gives the limbs 0, 0x10, 0x8.
    for (int i = new_size - 1; i >= limbs; --i) {
        const int source = i - limbs;
        std::uint64_t v = 0;
        if (source < old_size) v = std::uint64_t{a.limb[source]} << bits;
        if (bits != 0 && source - 1 >= 0 && source - 1 < old_size)
            v |= std::uint64_t{a.limb[source - 1]} >> (32 - bits);
        a.limb[i] = static_cast<std::uint32_t>(v);
    }
    std::fill_n(a.limb.begin(), limbs, 0u);
    a.size = new_size;
    trim(a);
}

std::uint32_t big_divide_small(big_unsigned& a, std::uint32_t d) {
    std::uint64_t remainder = 0;
    for (int i = a.size - 1; i >= 0; --i) {
        // The remainder is below `d`, so the quotient `t / d` fits a limb. `d` must not be 0.
        const std::uint64_t t = (remainder << 32) | a.limb[i];
        a.limb[i] = static_cast<std::uint32_t>(t / d);
        remainder = t % d;
    }
    trim(a);
    return static_cast<std::uint32_t>(remainder);
}

int big_compare(const big_unsigned& a, const big_unsigned& b) {
    if (a.size != b.size) return a.size < b.size ? -1 : 1;
    for (int i = a.size - 1; i >= 0; --i)
        if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i] ? -1 : 1;
    return 0;
}

// Needs a >= b. Taking 1 from 2^32 (limbs 0, 1) borrows to give 0xFFFFFFFF, then 0, which is
// trimmed away.
void big_subtract(big_unsigned& a, const big_unsigned& b) {
    std::int64_t borrow = 0;
    for (int i = 0; i < a.size; ++i) {
        std::int64_t t =
            std::int64_t{a.limb[i]} - borrow - (i < b.size ? std::int64_t{b.limb[i]} : 0);
        borrow = t < 0 ? 1 : 0;
        if (t < 0) t += std::int64_t{1} << 32;
        a.limb[i] = static_cast<std::uint32_t>(t);
    }
    assert(borrow == 0);
    trim(a);
}

int big_bit_length(const big_unsigned& a) {
    if (a.size == 0) return 0;
    return 32 * (a.size - 1) + 32 - std::countl_zero(a.limb[a.size - 1]);
}

// Gives the top 63 bits with the leading one at bit 62, or 0 for zero. Bits dropped below them are
// not lost without trace: if any is set, bit 0 is set. For 2^64 + 1, two bits are dropped and the
// result is 2^62 + 1.
std::uint64_t big_leading_bits(const big_unsigned& a) {
    const int length = big_bit_length(a);
    if (length <= 63) {
        std::uint64_t v = 0;
        for (int i = a.size - 1; i >= 0; --i) v = (v << 32) | a.limb[i];
        return v << (63 - length);
    }
    const int drop = length - 63;  // bits below the 63 kept
    std::uint64_t v = 0;
    for (int bit = length - 1; bit >= drop; --bit)
        v = (v << 1) | ((a.limb[bit / 32] >> (bit % 32)) & 1u);
    bool sticky = false;
    // Looks at the whole limbs below the cut first, then at the low bits of the limb the cut goes
    // through.
    for (int i = 0; i < drop / 32 && !sticky; ++i) sticky = a.limb[i] != 0;
    if (!sticky && drop % 32 != 0)
        sticky = (a.limb[drop / 32] & ((std::uint32_t{1} << (drop % 32)) - 1)) != 0;
    return v | (sticky ? 1 : 0);
}

std::string big_decimal(big_unsigned a) {
    if (big_is_zero(a)) return "0";
    std::string reversed;
    while (!big_is_zero(a)) {
        std::uint32_t chunk = big_divide_small(a, 1000000000u);
        // While higher digits remain, a chunk gives all nine digits, zeros included; the last one
        // stops at its leading digit. 1000000005 gives chunk 5 as nine digits, then chunk 1 as
        // one.
        for (int i = 0; i < 9 && (chunk != 0 || !big_is_zero(a)); ++i) {
            reversed.push_back(static_cast<char>('0' + chunk % 10));
            chunk /= 10;
        }
    }
    return std::string(reversed.rbegin(), reversed.rend());
}

}  // namespace varkon::detail
