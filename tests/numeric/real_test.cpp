// The real type: exact values, arithmetic rounding, limits, conversions to
// integers. Every expected value is an exact decimal expansion or a set of
// bit fields.
#include "numeric/real.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace varkon {
namespace {

// Handed to the operations that can stop the program or must round: the four arithmetic ones and
// round_to_integer. The expected results do not depend on its value, so one constant serves all
// tests.
constexpr location here{0x0004, 0x0010};
// Bounds of a normalised significand: two_39 <= significand < two_40, so the top one of its 40
// bits is set. The value held is significand * 2^(exponent - 39); neighbouring reals of one
// exponent therefore lie 2^(exponent - 39) apart.
constexpr std::uint64_t two_39 = std::uint64_t{1} << 39;
constexpr std::uint64_t two_40 = std::uint64_t{1} << 40;

// Sets the three fields as given, without normalising, so the caller must pass a significand from
// two_39 up to two_40 - 1. For example, exponent 21 with 642023019433 is 642023019433 / 2^18,
// about 2449123.4567. The cast is needed because braces reject narrowing an int to 16 bits.
real bits(bool negative, int exponent, std::uint64_t significand) {
    return real{negative, static_cast<std::int16_t>(exponent), significand};
}

// Checks the representation and not just the value, one field at a time, so that a failure shows
// which of sign, exponent and significand is off.
void expect_bits(real x, bool negative, int exponent, std::uint64_t significand,
                 const std::string& why) {
    EXPECT_EQ(x.negative, negative) << why;
    EXPECT_EQ(x.exponent, exponent) << why;
    EXPECT_EQ(x.significand, significand) << why;
}

// The tests further down state their expected values as decimal text, so when this test fails,
// their failures may come from exact_decimal and not from the operation they name.
TEST(ExactDecimal, WritesTheWholeExpansion) {
    struct row {
        real x;
        const char* text;
        const char* why;
    };
    // A binary fraction always has a finite decimal expansion, with as many decimals as its lowest
    // set bit lies below the point: 11 * 2^-2 needs two, 2^-128 needs 128. Hence the texts can be
    // compared whole, with no tolerance.
    const std::vector<row> rows = {
        {real{}, "0", "zero"},
        {exact_real(1), "1", "one"},
        {exact_real(-1, -1), "-0.5", "negative fraction"},
        {exact_real(11, -2), "2.75", "two fraction bits"},
        {bits(false, 21, 642023019433), "2449123.456699371337890625", "a Julian Date as held"},
        {bits(false, -11, 562949953421), "0.00049999999999972288833305356092751026153564453125",
         "the real nearest to .0005"},
        {largest_real, "170141183460314489226776631181521715200", "(2^40 - 1) * 2^87"},
        {smallest_real,
         "0.00000000000000000000000000000000000000293873587705571876992184134305561419454666389193"
         "021880377187926569604314863681793212890625",
         "2^-128, 128 decimals"},
        {bits(true, 0, two_40 - 1), "-1.999999999998181010596454143524169921875",
         "all 40 bits set"},
    };
    for (const row& r : rows) EXPECT_EQ(exact_decimal(r.x), r.text) << r.why;
}

TEST(Compare, OrdersBySignExponentAndSignificand) {
    struct row {
        real a;
        real b;
        std::strong_ordering expected;
        const char* why;
    };
    // Zero has no leading bit, so its exponent cannot rank it; the 2^-100 rows pin it between the
    // smallest magnitudes of either sign. The last row builds -40 as -5 * 2^3 and as -40 * 2^0,
    // which compare equal only if both are normalised to the same fields.
    const std::vector<row> rows = {
        {real{}, real{}, std::strong_ordering::equal, "zeros"},
        {real{}, exact_real(-1, -100), std::strong_ordering::greater, "zero above a negative"},
        {exact_real(1, -100), real{}, std::strong_ordering::greater, "tiny positive above zero"},
        {exact_real(-3), exact_real(2), std::strong_ordering::less, "signs decide"},
        {exact_real(3), exact_real(5), std::strong_ordering::less, "exponents decide"},
        {exact_real(-3), exact_real(-5), std::strong_ordering::greater,
         "negative magnitudes reverse"},
        {exact_real(7, -1), exact_real(6, -1), std::strong_ordering::greater,
         "significands decide"},
        {exact_real(-5, 3), exact_real(-40), std::strong_ordering::equal,
         "same value, built apart"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(compare(r.a, r.b), r.expected) << r.why;
        // Comparing 0 with an ordering reverses it: less becomes greater and equal stays equal.
        // Each row thus also checks the swapped operands without a second expected value.
        EXPECT_EQ(compare(r.b, r.a), 0 <=> r.expected) << r.why << " (reversed)";
    }
}

TEST(Negate, FlipsTheSignAndKeepsZero) {
    // 3 is 1.5 * 2^1, so the exponent is 1 and the significand 1.5 * 2^39, written here as 3 *
    // 2^38 to stay in integers.
    expect_bits(negate(exact_real(3)), true, 1, 3 * (two_39 >> 1), "3 to -3");
    expect_bits(negate(exact_real(-3)), false, 1, 3 * (two_39 >> 1), "-3 to 3");
    EXPECT_TRUE(is_zero(negate(real{})));
    // A zero with its sign set would have different fields from real{}, though both stand for the
    // same value.
    EXPECT_FALSE(negate(real{}).negative) << "no negative zero";
}

enum class op { add, subtract, multiply, divide };

// Lets a table row name its operation as data. The switch covers all enumerators, so the return
// after it only gives the function a value on every path; a new enumerator needs its own case, or
// its rows would be checked against zero.
real apply(op o, real a, real b) {
    switch (o) {
        case op::add:
            return add(a, b, here);
        case op::subtract:
            return subtract(a, b, here);
        case op::multiply:
            return multiply(a, b, here);
        case op::divide:
            return divide(a, b, here);
    }
    return real{};
}

TEST(Arithmetic, RoundsTheExactResultOnce) {
    struct row {
        real a;
        op o;
        real b;
        const char* expected;
        const char* why;
    };
    // Half-way cases go away from zero, not to an even significand. The product 3197 * 687839617 =
    // 2^41 - 3 tells the two apart: reals from 2^40 to 2^41 are 2 apart, so it lies midway between
    // significands 2^40 - 2 and 2^40 - 1, and the odd one is expected. Below a power of two the
    // spacing halves, which is why 1 - 2^-41 is a half-way case while 1 + 2^-41 is only a quarter
    // step.
    const std::vector<row> rows = {
        {exact_real(1), op::add, exact_real(1, -40), "1.000000000001818989403545856475830078125",
         "1 + 2^-40 is half-way: away from zero, to 1 + 2^-39"},
        {exact_real(-1), op::add, exact_real(-1, -40), "-1.000000000001818989403545856475830078125",
         "the same below zero goes down"},
        {exact_real(1), op::add, exact_real(1, -41), "1", "below half-way stays"},
        {exact_real(two_39 + 1, -39), op::add, exact_real(1, -40),
         "1.00000000000363797880709171295166015625", "half-way above an odd significand"},
        {exact_real(two_40 - 1, -39), op::add, exact_real(1, -39), "2",
         "carry into the next power of two"},
        {exact_real(1), op::subtract, exact_real(1), "0", "exact cancellation gives zero"},
        {exact_real(two_39 + 1, -39), op::subtract, exact_real(1),
         "0.000000000001818989403545856475830078125", "heavy cancellation is exact"},
        {exact_real(1), op::subtract, exact_real(1, -41), "1",
         "1 - 2^-41 is half-way below a power of two: back to 1"},
        // The smaller operand 2^-40 + 2^-79 lies 40 binary places below. A cut
        // of it 8 bits below the larger operand's last bit leaves 2^-40, and
        // the difference of the cut operands would be half-way, going to
        // 1 + 2^-38; the exact difference lies just below half-way and rounds
        // to 1 + 2^-39.
        {exact_real((std::uint64_t{1} << 38) + 1, -38), op::subtract, exact_real(two_39 + 1, -79),
         "1.000000000001818989403545856475830078125", "rounded exact difference, not the cut one"},
        // 41 binary places apart, below a power of two, the exact difference
        // is nearer to the real below 1 than to 1.
        {exact_real(1), op::subtract, exact_real(two_39 + 1, -80),
         "0.9999999999990905052982270717620849609375", "exact difference below a power of two"},
        {exact_real(1), op::add, exact_real(two_40 - 1, -82), "1",
         "42 places apart changes nothing"},
        {exact_real(13367), op::multiply, exact_real(164511353), "2199023255552",
         "product 2^41 - 1 is half-way: up to 2^41"},
        {exact_real(-13367), op::multiply, exact_real(164511353), "-2199023255552",
         "negative half-way product"},
        {exact_real(3197), op::multiply, exact_real(687839617), "2199023255550",
         "product 2^41 - 3 is half-way: up to the even neighbour above"},
        {exact_real(1), op::divide, exact_real(3), "0.33333333333348491578362882137298583984375",
         "1/3 rounds up"},
        {exact_real(2), op::divide, exact_real(3), "0.6666666666669698315672576427459716796875",
         "2/3 rounds up"},
        {exact_real(-1), op::divide, exact_real(3), "-0.33333333333348491578362882137298583984375",
         "sign of a quotient"},
        {exact_real(1221), op::divide, exact_real(10), "122.099999999976716935634613037109375",
         "the real nearest to 122.1"},
        {exact_real(306001), op::divide, exact_real(10000),
         "30.60010000001057051122188568115234375", "the real nearest to 30.6001"},
        {exact_real(7), op::divide, exact_real(7), "1", "exact quotient"},
        {exact_real(0), op::divide, exact_real(7), "0", "zero dividend"},
        {exact_real(0), op::multiply, largest_real, "0", "zero factor"},
    };
    for (const row& r : rows) EXPECT_EQ(exact_decimal(apply(r.o, r.a, r.b)), r.expected) << r.why;
}

// Both operands are multiples of 1/128 and the results fit easily in 40 bits, so rounding plays no
// part: this checks operand order, signs and alignment. a is 154320.875 and b is -771.6015625.
TEST(Arithmetic, AddAndSubtractAreSymmetric) {
    const real a = exact_real(1234567, -3);
    const real b = exact_real(-98765, -7);
    EXPECT_EQ(add(a, b, here), add(b, a, here));
    EXPECT_EQ(subtract(a, b, here), negate(subtract(b, a, here)));
    // Zero must hand back the other operand unchanged, field for field, from either side.
    EXPECT_EQ(add(a, real{}, here), a);
    EXPECT_EQ(add(real{}, b, here), b);
}

// The range is judged after rounding, not before. A result still below 2^-128 then becomes zero
// quietly, whereas one that is too large stops the program.
TEST(Arithmetic, ResultsNearTheSmallestRealUnderflowToZero) {
    // (2^41 - 1) * 2^-169 is half-way between 2^-128 - 2^-168 (no real: it
    // lies below the smallest) and 2^-128: rounded up, it is the smallest.
    expect_bits(multiply(exact_real(13367, -85), exact_real(164511353, -84), here), false, -128,
                two_39, "half-way just below the smallest real rounds up to it");
    // (2^41 - 3) * 2^-169 rounds to 2^-128 - 2^-168, below the smallest.
    EXPECT_TRUE(is_zero(multiply(exact_real(3197, -85), exact_real(687839617, -84), here)));
    // 2^-129 is midway between zero and the smallest real, yet it is not rounded up to it:
    // rounding works on the 40-bit significand, which is exact here, and only then is the exponent
    // found too low.
    EXPECT_TRUE(is_zero(multiply(smallest_real, exact_real(1, -1), here))) << "2^-129";
    EXPECT_TRUE(is_zero(divide(smallest_real, exact_real(-3), here)));
    expect_bits(divide(smallest_real, exact_real(1), here), false, -128, two_39, "smallest stays");
    // Both operands are in range: (2^39 + 1) * 2^-167 is 2^-128 + 2^-167. Only normalising their
    // difference brings the exponent below -128.
    EXPECT_TRUE(is_zero(subtract(exact_real(two_39 + 1, -128 - 39), smallest_real, here)))
        << "cancellation down to 2^-167";
}

// The largest real has neighbours 2^87 apart, so 2^85 is a quarter step and 2^86 half a step.
// These cases approach the limit from inside; overflow must not be reported before rounding has
// settled the result.
TEST(Arithmetic, LargestRealIsReachable) {
    expect_bits(multiply(exact_real(3197, 43), exact_real(687839617, 43), here), false, 126,
                two_40 - 1, "(2^41 - 3) * 2^86 is half-way and rounds up to the largest real");
    expect_bits(add(largest_real, exact_real(1, 85), here), false, 126, two_40 - 1,
                "a quarter step above the largest real rounds back to it");
    expect_bits(subtract(largest_real, exact_real(1, 87), here), false, 126, two_40 - 2,
                "one step below");
}

using ArithmeticDeathTest = ::testing::Test;

// Each statement runs in a child process, since the expected outcome is the end of the program.
// GoogleTest runs suites whose names end in DeathTest before the others. The first two cases round
// to 2^127, one step past the largest real; the others cover the negative side and results that
// are too large without any rounding.
TEST(ArithmeticDeathTest, OverflowStopsWith205) {
    EXPECT_EXIT(multiply(exact_real(13367, 43), exact_real(164511353, 43), here),
                ::testing::ExitedWithCode(205), "")
        << "(2^41 - 1) * 2^86, half-way above the largest real";
    EXPECT_EXIT(add(largest_real, exact_real(1, 86), here), ::testing::ExitedWithCode(205), "")
        << "half a step above the largest real";
    EXPECT_EXIT(add(negate(largest_real), negate(largest_real), here),
                ::testing::ExitedWithCode(205), "");
    EXPECT_EXIT(divide(largest_real, exact_real(1, -1), here), ::testing::ExitedWithCode(205), "");
    EXPECT_EXIT(multiply(exact_real(1, 64), exact_real(-1, 63), here),
                ::testing::ExitedWithCode(205), "")
        << "2^127";
}

// The divisor is tested before the shortcut for a zero dividend: 0 / 7 gives 0 in the arithmetic
// table, but 0 / 0 must stop just as 1 / 0 does.
TEST(ArithmeticDeathTest, ZeroDivisorStopsWith200) {
    EXPECT_EXIT(divide(exact_real(1), real{}, here), ::testing::ExitedWithCode(200), "");
    EXPECT_EXIT(divide(real{}, real{}, here), ::testing::ExitedWithCode(200), "");
}

// A 40-bit significand has room for any 32-bit magnitude, so nothing is rounded. 16777217 is 2^24
// + 1, which a 24-bit significand would lose. The lowest value is written as a difference because
// 2147483648 does not fit a 32-bit int.
TEST(IntegerToReal, IsExactOverThe32BitRange) {
    const std::vector<std::int32_t> values = {
        0,           1,         -1, 2, 1000, -4712, 2299161, 16777217, 2147483647, -2147483647 - 1,
        -2147483647, 1073741825};
    for (const std::int32_t n : values)
        EXPECT_EQ(exact_decimal(integer_to_real(n)), std::to_string(n));
    // The magnitude 2^31 has no positive counterpart in 32 bits, so a conversion that negates
    // within the 32-bit type would overflow on this value.
    expect_bits(integer_to_real(-2147483647 - 1), true, 31, two_39, "-2^31");
    // 2^31 - 1 has 31 bits; shifting it left by 9 brings its top bit to bit 39, where a normalised
    // significand needs it.
    expect_bits(integer_to_real(2147483647), false, 30, (std::uint64_t{2147483647} << 9),
                "2^31 - 1");
}

TEST(WholeAndFractionPart, DropTheFractionTowardsZero) {
    struct row {
        real x;
        const char* whole;
        const char* fraction;
        const char* why;
    };
    // The exponent decides how many of the 40 bits lie below the point: 39 - exponent of them. At
    // exponent 38 one is left, giving 274877906944.5; from 39 on there are none, so the fraction
    // is zero. Below exponent 0 the whole part is zero.
    const std::vector<row> rows = {
        {exact_real(11, -2), "2", "0.75", "2.75"},
        {exact_real(-11, -2), "-2", "-0.75", "the fraction keeps the sign"},
        {exact_real(-1, -1), "0", "-0.5", "between -1 and 1 the whole part is 0"},
        {exact_real(5, -1), "2", "0.5", "2.5"},
        {exact_real(3, -2), "0", "0.75", "below one"},
        {exact_real(7), "7", "0", "whole number"},
        {exact_real((std::uint64_t{1} << 39) + 1, -1), "274877906944", "0.5", "last fraction bit"},
        {exact_real(-(std::int64_t{1} << 39) - 1), "-549755813889", "0", "2^39 and more are whole"},
        {largest_real, "170141183460314489226776631181521715200", "0", "the largest real"},
        {smallest_real, "0",
         "0.00000000000000000000000000000000000000293873587705571876992184134305561419454666389193"
         "021880377187926569604314863681793212890625",
         "the smallest real is all fraction"},
        {bits(false, 21, 642023019433), "2449123", "0.456699371337890625", "a Julian Date"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(exact_decimal(whole_part(r.x)), r.whole) << r.why;
        EXPECT_EQ(exact_decimal(fraction_part(r.x)), r.fraction) << r.why;
        // This addition is exact, because the true sum is x itself, which is a real. It would fail
        // if the whole part were rounded down for negative values while the fraction kept its
        // sign.
        EXPECT_EQ(add(whole_part(r.x), fraction_part(r.x), here), r.x) << r.why << ": parts add up";
    }
    // Dropping the whole part leaves only the low 18 bits of the significand. 0.4567 starts at
    // 2^-2, so they must be shifted up by 23 places and the exponent lowered from 21 to -2.
    const real f = fraction_part(bits(false, 21, 642023019433));
    EXPECT_GE(f.significand, two_39) << "a fraction part is a normalised real";
    EXPECT_LT(f.significand, two_40);
}

TEST(RoundToInteger, RoundsHalfWayAwayFromZero) {
    struct row {
        real x;
        std::int32_t expected;
        const char* why;
    };
    // The row just below 0.5 rules out adding 0.5 as a real and cutting: 0.5 - 2^-41 + 0.5 is 1 -
    // 2^-41, which rounds to 1 and would give 1 instead of 0. The last rows show the range applied
    // to the rounded integer, so -2147483648.25 is accepted although it lies below -2^31.
    const std::vector<row> rows = {
        {real{}, 0, "zero"},
        {exact_real(1, -1), 1, "0.5"},
        {exact_real(-1, -1), -1, "-0.5"},
        {exact_real(5, -1), 3, "2.5"},
        {exact_real(7, -1), 4, "3.5"},
        {exact_real(-5, -1), -3, "-2.5"},
        {exact_real(two_40 - 1, -41), 0, "just below 0.5"},
        {exact_real(two_39 + 1, -40), 1, "just above 0.5"},
        {exact_real(11, -2), 3, "2.75"},
        {exact_real(-9, -2), -2, "-2.25"},
        {exact_real(1, -100), 0, "far below one"},
        {exact_real(4294967293, -1), 2147483647, "2147483646.5 reaches the top"},
        {exact_real(-4294967295, -1), -2147483647 - 1, "-2147483647.5 reaches the bottom"},
        {exact_real(-(std::int64_t{8589934593}), -2), -2147483647 - 1, "-2147483648.25"},
        {integer_to_real(-2147483647 - 1), -2147483647 - 1, "-2^31 itself"},
    };
    for (const row& r : rows) EXPECT_EQ(round_to_integer(r.x, here), r.expected) << r.why;
}

// The value is counted in steps of 2^-places: 2.5 with one place is 5 steps. The conversion never
// rounds; it reports false when the count is not whole, and also when the value is too large, with
// magnitudes from 2^62 up refused at zero places.
TEST(ToFixedPoint, GivesTheStepsOfAValueThatHasThemExactly) {
    struct row {
        real x;
        int places;
        bool exact;
        std::int64_t steps;
        const char* why;
    };
    constexpr std::int64_t two_61 = std::int64_t{1} << 61;
    const std::vector<row> rows = {
        {real{}, 0, true, 0, "zero"},
        {exact_real(2449123), 0, true, 2449123, "a whole number"},
        {exact_real(-4712), 0, true, -4712, "a negative one"},
        {exact_real(5, -1), 0, false, 0, "2.5 is no whole number"},
        {exact_real(5, -1), 1, true, 5, "but 5 halves"},
        {exact_real(642023019433, -18), 18, true, 642023019433, "a Julian Date of our era"},
        {exact_real(642023019433, -19), 18, false, 0, "one finer step too many"},
        {exact_real(1, -62), 62, true, 1, "the finest places"},
        {exact_real(two_40 - 1, 22), 0, true, 2 * two_61 - (std::int64_t{1} << 22),
         "the largest below 2^62"},
        {exact_real(-1, 61), 0, true, -two_61, "-2^61"},
        {exact_real(1, 62), 0, false, 0, "2^62 is too large"},
        {exact_real(-1, 62), 0, false, 0, "and so is -2^62"},
        {largest_real, 0, false, 0, "the largest real"},
        {smallest_real, 0, false, 0, "the smallest real"},
    };
    for (const row& r : rows) {
        // No row expects -7, so finding it afterwards proves that a refused conversion left the
        // output untouched. Setting it afresh for each row keeps an earlier result from hiding a
        // missing write.
        std::int64_t steps = -7;
        EXPECT_EQ(to_fixed_point(r.x, r.places, steps), r.exact) << r.why;
        EXPECT_EQ(steps, r.exact ? r.steps : -7) << r.why;
    }
}

TEST(RoundToIntegerDeathTest, OutsideThe32BitRangeStopsWith207) {
    struct row {
        real x;
        const char* why;
    };
    // The first two rows lie just outside the accepted limits and leave the range only by
    // rounding. 9 * 2^30 is there because its low 32 bits are 2^30, an ordinary positive integer:
    // a conversion that cut to 32 bits before checking the range would return it unnoticed.
    const std::vector<row> rows = {
        {exact_real(4294967295, -1), "2147483647.5 rounds to 2^31"},
        {exact_real(-4294967297, -1), "-2147483648.5 rounds to -2^31 - 1"},
        {exact_real(1, 31), "2^31"},
        {exact_real(9, 30), "9 * 2^30"},
        {largest_real, "the largest real"},
    };
    for (const row& r : rows)
        EXPECT_EXIT(round_to_integer(r.x, here), ::testing::ExitedWithCode(207), "") << r.why;
}

}  // namespace
}  // namespace varkon
