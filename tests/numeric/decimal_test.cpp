// Reading and writing decimal numbers: the syntax and its failure positions,
// the rounding of the values read, and the digits written. Values read are
// compared through their exact decimal expansion.
#include "numeric/decimal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace varkon {
namespace {

// The arithmetic and rounding calls take a location besides their operands. One fixed value serves
// them throughout, since the expectations here compare values, codes and texts and do not refer to
// it.
constexpr location here{0x0004, 0x0020};

// Copies the characters into a string of its own, so that a result of write_real can be compared
// with == and printed by the test framework.
std::string text_of(const short_string& s) { return std::string(view(s)); }

// n / 1000 with exactly three decimals: "-4.071".
std::string thousandths_text(std::int32_t n) {
    // Widened before negating, because -2147483648 has no positive counterpart in 32 bits.
    const long long magnitude = n < 0 ? -static_cast<long long>(n) : n;
    char text[32];
    // The sign is written apart from the digits, since the whole part alone would lose it: n = -71
    // has whole part 0 and must give "-0.071". Padding the remainder to three digits keeps 71 from
    // turning into ".71".
    std::snprintf(text, sizeof text, "%s%lld.%03lld", n < 0 ? "-" : "", magnitude / 1000,
                  magnitude % 1000);
    return text;
}

// Holds both results of one read_real call, so that a table row can check the value and the code
// side by side.
struct reading {
    std::string value;  // exact decimal expansion of the real read
    std::uint16_t code;
};

// The code starts at 12345, which no row expects, so a read_real that left it unset would show as
// a mismatch. The value is turned into its exact expansion because a shorter text could make
// neighbouring reals look equal.
reading read(std::string_view text) {
    std::uint16_t code = 12345;
    const real x = read_real(text, code);
    return {exact_decimal(x), code};
}

// A nonzero real is a 40-bit significand times a power of two. This one is (2^40 - 1) * 2^87, that
// is 2^127 - 2^87, with neighbouring reals 2^87 apart just below it.
const std::string largest = "170141183460314489226776631181521715200";
// 2^127 - 2^86. Half-way goes away from zero, so this is the least whole number that overflows;
// the number one below it still reads as the largest real.
const std::string largest_plus_half_step = "170141183460391860479231967448702910464";
// 2^-128, written with its full 128 decimals.
const std::string smallest =
    "0.00000000000000000000000000000000000000293873587705571876992184134305561419454666389193"
    "021880377187926569604314863681793212890625";

// A text, the exact value of the real it reads as, and the code.
struct reading_case {
    // Passed to read_real as it stands, blanks included.
    std::string text;
    // "0" in the rows that fail, so they also check that a failed read returns zero.
    std::string value;
    // 0 for a text that was read, otherwise a position counted from 1. A text that ends too early
    // fails one past its length: "1e" gives 3.
    std::uint16_t code;
    const char* why;
};

// Uses EXPECT rather than ASSERT, so one wrong row does not hide the rows after it. The text is
// quoted in the message to make leading and trailing blanks visible.
void expect_readings(const std::vector<reading_case>& rows) {
    for (const reading_case& r : rows) {
        const reading got = read(r.text);
        EXPECT_EQ(got.value, r.value) << '"' << r.text << "\": " << r.why;
        EXPECT_EQ(got.code, r.code) << '"' << r.text << "\": " << r.why;
    }
}

// The first row shows the spacing of the reals. 2449123 lies between 2^21 and 2^22, so 40
// significant bits leave steps of 2^-18, about 0.0000038, and .4567 is held as .45669937.
TEST(ReadReal, ReadsValuesAndReportsFailurePositions) {
    expect_readings({
        {"2449123.4567", "2449123.456699371337890625", 0, "a Julian Date, held below its text"},
        {".4567", "0.45670000000018262653611600399017333984375", 0, "fraction alone"},
        {"  123.4", "123.400000000023283064365386962890625", 0, "leading blanks skipped"},
        {"123.4 ", "0", 6, "a trailing blank fails at its position"},
        {"", "0", 1, "empty text ends too early"},
        {" ", "0", 2, "only blanks end too early"},
        {"abc", "0", 1, "no number"},
        {"12x", "0", 3, "a stray letter"},
        {"1,5", "0", 2, "a comma is no point"},
        {"-", "0", 2, "a lone sign"},
        {".", "0", 0, "a lone point reads as 0"},
        {"5.", "5", 0, "point without decimals"},
        {"-.5", "-0.5", 0, "negative fraction"},
        {"1.5E3", "1500", 0, "exponent"},
        {"1e", "0", 3, "exponent without digits"},
        {"1E63", "0", 5, "in range exponent, value too large: after the text"},
        {"1.8e38", "0", 7, "just above the largest real"},
        {"1e-39", "0", 0, "below the smallest real reads as 0"},
    });
}

// The exponent is limited to 63 in magnitude, and the digit that passes the limit is the failure
// position: "1e-640" fails at 5, the 4 that makes 64, before the last 0 is looked at.
// "1E0000000063" obeys the limit, so it is read to its end and fails at 13 because the value is
// too large.
TEST(ReadReal, FollowsTheWholeSyntax) {
    // A whole part that is too large fails just after the digit that made it so, whatever follows:
    // a 1 with 39 zeros gives 41 whether the text ends there, goes on with more zeros, has a stray
    // letter or is scaled down by "e-10". A value that becomes too large through its exponent
    // fails after the whole text instead.
    expect_readings({
        {"+5", "5", 0, "plus sign"},
        {"  -5.25", "-5.25", 0, "blanks then a sign"},
        {"-0", "0", 0, "minus zero is zero"},
        {"000.2500", "0.25", 0, "leading and trailing zeros"},
        {".25", "0.25", 0, "no whole part"},
        {"-.", "0", 0, "sign and a lone point"},
        {".E5", "0", 0, "a lone point with an exponent"},
        {"1E+3", "1000", 0, "signed exponent"},
        {"2e-1", "0.200000000000045474735088646411895751953125", 0, "negative exponent"},
        {"1E$10", "10000000000000000", 0, "hexadecimal exponent"},
        {"1e-$3F", "0", 0, "hexadecimal -63 underflows"},
        {"4E+$a", "40000000000", 0, "lower-case hex digit after a sign"},
        {"1E0000000063", "0", 13, "leading zeros in the exponent: 1e63 too large"},
        {"1e64", "0", 4, "an exponent digit past 63 fails at that digit"},
        {"1e-640", "0", 5, "also below -63"},
        {"1E$40", "0", 5, "hexadecimal 64"},
        {"1E$", "0", 4, "\"$\" without digits ends too early"},
        {"1E$G", "0", 4, "no hexadecimal digit"},
        {"1e5.5", "0", 4, "nothing may follow the exponent"},
        {"1E+", "0", 4, "sign without digits"},
        {"1E+x", "0", 4, "sign followed by a letter"},
        {"E5", "0", 1, "an exponent needs a mantissa"},
        {"+", "0", 2, "lone plus"},
        {"   -", "0", 5, "blanks count in the position"},
        {"--1", "0", 2, "two signs"},
        {"1..2", "0", 3, "two points"},
        {"\t1", "0", 1, "only blanks are skipped"},
        {"1 ", "0", 2, "trailing blank"},
        {"$1", "0", 1, "hexadecimal only in the exponent"},
        {"1e$1F ", "0", 6, "trailing blank after a hexadecimal exponent"},
        {"00000009e+09", "9000000000", 0, "Julian Date field with an exponent"},
        {"00000001e+38", "99999999999991818610061493230523908096", 0,
         "1e38 is below the largest real"},
        {largest, largest, 0, "the largest real written out"},
        {"170141183460391860479231967448702910463", largest, 0, "just below half a step above it"},
        {largest_plus_half_step, "0", 40, "half a step above the largest real overflows"},
        {"-" + largest_plus_half_step, "0", 41, "so does its negative"},
        {"1" + std::string(39, '0'), "0", 41, "40 whole digits: fails after the 40th digit"},
        {"1" + std::string(45, '0'), "0", 41, "the digit at which the value became too large"},
        {"2" + std::string(38, '0') + "e-10", "0", 40, "39 whole digits above the largest real"},
        {"1" + std::string(39, '0') + "x", "0", 41, "overflow is found before a later fault"},
        {"1" + std::string(39, '0') + "e-10", "0", 41,
         "a whole part of 40 digits fails even when scaled down"},
        {"2.9387358770557187e-39", smallest, 0, "the smallest real"},
        {"2.938735877055718e-39", smallest, 0, "just below it, rounded up to it"},
        {"1.469367938527859e-39", "0", 0, "half the smallest real is 0"},
        {"-1e-50", "0", 0, "negative underflow is plain 0"},
    });
}

// Half-way texts can be decided by their last digits. The third row differs from the first from
// about the 40th digit on, yet must round down to 1, so a conversion that drops digits early or
// works with a rounded intermediate value would fail here.
TEST(ReadReal, RoundsLongTextsExactly) {
    // 1 + 2^-40 is half-way between 1 and the next real, 1 + 2^-39.
    const std::string half_way = "1.0000000000009094947017729282379150390625";
    // 1 + 2^-39, the real that follows 1.
    const std::string next_up = "1.000000000001818989403545856475830078125";
    struct row {
        std::string text;
        std::string value;
        const char* why;
    };
    // The row for 1e31 is close to a tie without being one. Between 2^102 and 2^103 the reals are
    // 2^63 apart, about 9.22e18; the expected value lies about 4.57e18 above the text, a little
    // under half a step.
    const std::vector<row> rows = {
        {half_way, next_up, "an exact half-way text of 41 digits goes away from zero"},
        {"-" + half_way, "-" + next_up, "negative half-way"},
        {"1.00000000000090949470177292823791503906249999999999999", "1", "just below half-way"},
        {half_way + std::string(200, '0') + "1", next_up, "a digit past 240 decides nothing here"},
        {"0." + std::string(300, '0') + "1e$3F", "0", "many zeros after the point"},
        {"0.000000000000000000000000000000000000001" + std::string(250, '9'), "0",
         "below the smallest"},
        {"2.938735877055718769921841343055614194546663891930218803771879265696043148636817932128"
         "90625e-39",
         smallest, "the smallest real written out"},
        {"10000000000000000000000000000000", "10000000000004570789518076018688",
         "1e31 from 32 digits"},
        {"1" + std::string(25, '0') + "e-25", "1", "26 digits scaled back to 1"},
    };
    // The texts themselves are left out of the messages, being up to hundreds of characters long;
    // the reason identifies the row.
    for (const row& r : rows) {
        const reading got = read(r.text);
        EXPECT_EQ(got.value, r.value) << r.why;
        EXPECT_EQ(got.code, 0) << r.why;
    }
}

// The loop index gives the first three decimals, so i = 251 stands for ".2515". That text is in
// the list and must give 251, while ".2525" is not and must give 253.
TEST(ReadReal, TheThousandthsOfAllFourthDecimalFiveTexts) {
    // ".0005" to ".9995" read, multiplied by 1000 and rounded: the real read
    // lies above the text in all but six, which round down.
    const std::vector<std::string> down = {".0005", ".2515", ".2535", ".5025", ".5075", ".5115"};
    const real thousand = integer_to_real(1000);
    for (int i = 0; i < 1000; ++i) {
        char text[8];
        std::snprintf(text, sizeof text, ".%03d5", i);
        // Starts at 1 so that the check for 0 below proves that read_real set it.
        std::uint16_t code = 1;
        const std::int32_t got =
            round_to_integer(multiply(read_real(text, code), thousand, here), here);
        // The list holds std::string objects, so the search compares characters and not the
        // address of the buffer.
        const bool rounds_down = std::find(down.begin(), down.end(), text) != down.end();
        EXPECT_EQ(code, 0) << text;
        EXPECT_EQ(got, rounds_down ? i : i + 1) << text;
    }
    std::uint16_t code = 1;
    EXPECT_EQ(round_to_integer(multiply(read_real(".5005", code), thousand, here), here), 501);
    // Shows why ".0005" is in the list: the real read is slightly below the text, so its product
    // with 1000 stays below one half and rounds to 0.
    EXPECT_EQ(exact_decimal(read_real(".0005", code)),
              "0.00049999999999972288833305356092751026153564453125");
}

// Both texts fall between two steps of 2^-18 day and go to the nearer one: .4565 moves up by about
// 0.0000010, .4567 moves down by about 0.0000006. A later rounding to thousandths depends on this
// direction.
TEST(ReadReal, JulianDatesAboveAndBelowTheirText) {
    std::uint16_t code = 1;
    EXPECT_EQ(exact_decimal(read_real("2449123.4565", code)), "2449123.456501007080078125")
        << "above";
    EXPECT_EQ(exact_decimal(read_real("2449123.4567", code)), "2449123.456699371337890625")
        << "below";
    EXPECT_EQ(code, 0);
}

TEST(ReadReal, AgreesWithDivisionForThousandths) {
    // "d.ddd" read and d ddd / 1000 are both the real nearest to the same
    // number, so they must be the same real.
    for (std::int32_t n = -30000; n <= 30000; n += 7) {
        // The stride of 7 takes both signs and varied last digits without visiting every
        // thousandth; n = -29993 gives "-29.993".
        const std::string text = thousandths_text(n);
        std::uint16_t code = 1;
        // The two whole numbers fit in 40 bits and are held exactly, so the quotient is rounded
        // just once, as the text is. A second rounding on either side could make the results
        // differ by one step.
        EXPECT_EQ(read_real(text, code), divide(integer_to_real(n), integer_to_real(1000), here))
            << text;
    }
}

// Only seven digits, a point and four digits, and nothing around them, are
// the plain form; everything else is left to read_real.
TEST(ReadPlainJulianDate, TakesSevenDigitsAPointAndFourDecimalsOnly) {
    struct plain_case {
        std::string_view text;
        bool plain;
        // The eleven digits with the point taken out: "2448765.4321" gives 24487654321. That is
        // above 2^32, so the number needs 64 bits.
        std::uint64_t ten_thousandths;
    } const cases[] = {
        {"2448765.4321", true, 24487654321},
        {"0000000.0000", true, 0},
        {"9999999.9999", true, 99999999999},
        {"0002448.0005", true, 24480005},
        {" 448765.4321", false, 0},
        {"2448765.432 ", false, 0},
        {"2448765,4321", false, 0},
        {"24487654.321", false, 0},
        {"2448765.43210", false, 0},
        {"2448765.432", false, 0},
        {"+448765.4321", false, 0},
        {"-448765.4321", false, 0},
        {"2448765.4e21", false, 0},
        {"2448765.432/", false, 0},  // the characters either side of the digits
        {"2448765.432:", false, 0},
        {"\xb2"
         "448765.4321",
         false, 0},  // a byte above 127
        {"", false, 0},
    };
    // The output starts at 77, a value no row expects. Refused texts must leave it at 77, so a
    // caller can go on to read_real without a half-read number behind.
    for (const plain_case& c : cases) {
        std::uint64_t n = 77;
        EXPECT_EQ(read_plain_julian_date(c.text, n), c.plain) << '"' << c.text << '"';
        EXPECT_EQ(n, c.plain ? c.ten_thousandths : 77) << '"' << c.text << '"';
    }
}

// Empty when the plain Julian Date of `n` ten-thousandths of a day gives the
// steps of 2^-18 day of the real that read_real reads it as, where the reals
// are those steps (2^21 to below 2^22), and no steps elsewhere.
std::string steps_against_reading(std::uint64_t n) {
    // Builds the plain form from the number. The zero padding matters on both sides of the point:
    // n = 5 must become "0000000.0005", or the text would not be plain.
    char text[24];
    std::snprintf(text, sizeof text, "%07llu.%04llu", static_cast<unsigned long long>(n / 10000),
                  static_cast<unsigned long long>(n % 10000));
    std::uint64_t digits = 0;
    // Checked before the steps are compared, so that a fault in reading the digits is reported as
    // such and not as a wrong step count.
    if (!read_plain_julian_date(text, digits) || digits != n) {
        return std::string(text) + ": not read as its digits\n";
    }
    std::uint16_t code = 1;
    const real value = read_real(text, code);
    // The expected steps come from the real itself. For 2449123.4565 the fraction is 119668.736
    // steps of 2^-18 day, and the real read holds 119669 of them. The range is tested before
    // to_fixed_point is called; inside it the reals are whole steps, so 18 binary places lose
    // nothing.
    std::int64_t want = 0;
    const bool our_era = code == 0 && value >= integer_to_real(1 << 21) &&
                         value < integer_to_real(1 << 22) && to_fixed_point(value, 18, want);
    // Starts at -1, which cannot equal a step count in the range, so a success reported without a
    // result is caught.
    std::int64_t got = -1;
    const bool in_steps = julian_date_steps(n, got);
    // First both sides must agree on whether steps exist, then on their number. Outside the range
    // got is not looked at. The returned line ends in a newline because the caller joins the lines
    // into one report.
    if (in_steps != our_era || (our_era && got != want)) {
        return std::string(text) + ": want " + (our_era ? std::to_string(want) : "none") +
               ", got " + (in_steps ? std::to_string(got) : "none") + "\n";
    }
    return "";
}

// Every ten-thousandth of the day at the first and last days of the range,
// on either side of them, at days of the log and where the digits grow from
// 35 to 36 bits (2^35 ten-thousandths, in day 3435973), and a stride through
// the whole range.
TEST(JulianDateSteps, AreThoseOfTheRealRead) {
    // 2097152 is 2^21 and 4194303 is 2^22 - 1, the first and last days with steps; 2097151 and
    // 4194304 must give none.
    const std::uint64_t whole_days[] = {0,       2097151, 2097152, 2097153, 2448765,
                                        3435973, 3435974, 4194302, 4194303, 4194304};
    std::string failures;
    for (const std::uint64_t day : whole_days) {
        // The length limit ends the loop after a few dozen failures, so a broken conversion gives
        // a readable report and not one line for each of the 10000 fractions.
        for (std::uint64_t f = 0; f <= 9999 && failures.size() < 2000; ++f) {
            failures += steps_against_reading(day * 10000 + f);
        }
    }
    // 20971520000 up to but not including 41943040000. The stride 9973 has no common factor with
    // 10000, so the fraction drops by 27 (modulo 10000) at each step and passes through all 10000
    // values again and again, over about 2.1 million dates.
    const std::uint64_t first = std::uint64_t{10000} << 21, end = std::uint64_t{10000} << 22;
    for (std::uint64_t n = first; n < end && failures.size() < 2000; n += 9973) {
        failures += steps_against_reading(n);
    }
    EXPECT_EQ(failures, "");
}

// Every fraction of four decimals: the thousandths that reading it,
// multiplying by 1000 and rounding give, each step in the real type.
TEST(ThousandthsOfFraction, EveryFractionAsTheStepsGiveIt) {
    const real thousand = integer_to_real(1000);
    std::string failures;
    for (std::uint32_t f = 0; f <= 9999 && failures.size() < 2000; ++f) {
        char text[8];
        // Padded to four digits, so f = 5 is ".0005" and not ".5".
        std::snprintf(text, sizeof text, ".%04u", f);
        std::uint16_t code = 1;
        // The expected number can reach 1000, a whole day: ".9995" and above round up to it. At
        // the other end ".0005" gives 0 and ".0015" gives 2, as the real read lies below or above
        // its text.
        const std::int32_t want =
            round_to_integer(multiply(read_real(text, code), thousand, here), here);
        const std::int32_t got = thousandths_of_fraction(f, here, here);
        if (code != 0 || got != want) {
            failures += std::string(text) + ": want " + std::to_string(want) + ", got " +
                        std::to_string(got) + "\n";
        }
    }
    EXPECT_EQ(failures, "");
}

// The width is a minimum. Shorter numbers get blanks in front, and longer ones are written in
// full: 1000 in width 3 stays "1000", and 15.957 takes six characters in width 5.
TEST(WriteReal, WritesWithTheProgramsWidthsAndDecimals) {
    // The code is dropped here. A mistyped number in a row would be read as 0 and show up as a
    // wrong text.
    auto value = [](std::string_view text) {
        std::uint16_t code = 0;
        return read_real(text, code);
    };
    struct row {
        std::string value;
        int width;
        int decimals;
        std::string text;
    };
    const std::vector<row> rows = {
        {"0", 3, 0, "  0"},       {"5", 3, 0, "  5"},         {"45", 3, 0, " 45"},
        {"457", 3, 0, "457"},     {"1000", 3, 0, "1000"},     {"1993", 4, 0, "1993"},
        {"12", 4, 0, "  12"},     {"-4712", 4, 0, "-4712"},   {"10", 2, 0, "10"},
        {"5", 2, 0, " 5"},        {"5", 1, 0, "5"},           {"12", 1, 0, "12"},
        {"9.123", 5, 3, "9.123"}, {"15.957", 5, 3, "15.957"}, {"10", 5, 3, "10.000"},
        {"1.5", 5, 3, "1.500"},   {"-13.5", 5, 3, "-13.500"}, {"32", 5, 3, "32.000"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(text_of(write_real(value(r.value), static_cast<std::int16_t>(r.width),
                                     static_cast<std::int16_t>(r.decimals))),
                  r.text)
            << r.value << " width " << r.width << " decimals " << r.decimals;
    }
}

// At most eleven digits are kept, counted from the first significant one, and the next digit of
// the exact value alone decides the rounding. 0.0005 is held as 0.000499..., so its first dropped
// digit is 4 and it gives "0.000"; 2449123.4565 is held as ...456501..., drops a 5 and gives
// ".457".
TEST(WriteReal, KeepsElevenDigitsAndRoundsOnTheFirstDropped) {
    auto value = [](std::string_view text) {
        std::uint16_t code = 0;
        return read_real(text, code);
    };
    struct row {
        std::string value;
        int width;
        int decimals;
        std::string text;
        const char* why;
    };
    const std::vector<row> rows = {
        {"9.9996", 0, 3, "10.000", "carry into a new digit"},
        {"0.0006", 0, 3, "0.001", "first dropped digit 6"},
        {"0.00006", 0, 3, "0.000", "first dropped digit 0"},
        {"-0.00006", 0, 3, "-0.000", "negative even when every digit is 0"},
        {"0.0005", 0, 3, "0.000", "the real read lies below .0005"},
        {"2449123.4565", 0, 3, "2449123.457", "the real read lies above the text"},
        {"123456789012", 0, 0, "123456789010", "whole digits past the 11th are 0"},
        {"123456789016", 0, 0, "123456789020", "and the 12th rounds the 11th"},
        {"99999999999.9", 0, 0, "100000000000", "eleven nines carry"},
        {"1.23456789012345", 0, 11, "1.23456789010", "decimals past the 11th digit are 0"},
        {"3.14159", 0, 20, "3.14159000000", "decimals above 11 count as 11"},
        {"3.7", 0, -2, "4", "negative decimals count as 0"},
        {"0.5", 0, 0, "1", "half-way written up, from the exact value"},
        {"99.5", 0, 0, "100", "half-way written up"},
        {"-2.5", 6, 0, "    -3", "width counts the sign"},
        {"1000", -5, 0, "1000", "width below 0 gives the bare text"},
        {"7", 0, 2, "7.00", "width 0"},
        {"0", 0, 11, "0.00000000000", "zero"},
        {"1e-39", 0, 3, "0.000", "below the smallest real"},
        {"1e30", 0, 0, "1000000000000000000000000000000", "the real near 1e30"},
        {"1.7e38", 1, 2, "170000000000000000000000000000000000000.00", "near the largest real"},
        {"1e-20", 0, 11, "0.00000000000", "tiny"},
        {"0.000000000025", 0, 11, "0.00000000003", "the 11th decimal rounded up"},
        {"0.000000000015", 0, 11, "0.00000000001", "the real read lies below the text"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(text_of(write_real(value(r.value), static_cast<std::int16_t>(r.width),
                                     static_cast<std::int16_t>(r.decimals))),
                  r.text)
            << r.value << ": " << r.why;
    }
    // The eleven kept digits are 17014118346 and the twelfth is 0, so nothing is rounded up; the
    // other 28 places are zeros.
    EXPECT_EQ(text_of(write_real(largest_real, 0, 0)), "170141183460000000000000000000000000000");
    // "-42.0" takes five characters, which leaves 250 blanks within the 255 that the width is cut
    // to.
    const short_string wide = write_real(integer_to_real(-42), 300, 1);
    EXPECT_EQ(wide.length, 255) << "width above 255 counts as 255";
    EXPECT_EQ(text_of(wide), std::string(250, ' ') + "-42.0");
}

TEST(WriteReal, WritesEveryProgramValueExactly) {
    // Whole numbers of the program and days rounded to thousandths, that is
    // integer_to_real(n) / 1000, are written as those numbers exactly.
    for (std::int32_t n = -70000; n <= 70000; ++n) {
        const std::string thousandths = thousandths_text(n);
        // The quotient is within 1e-10 of n / 1000 in this range. A real just below its thousandth
        // has 9 as its fourth decimal, one just above has 0, so rounding on that digit gives n
        // back in both cases.
        const real day = divide(integer_to_real(n), integer_to_real(1000), here);
        // ASSERT stops at the first mismatch; a general fault would otherwise report up to 140001
        // numbers.
        ASSERT_EQ(text_of(write_real(day, 5, 3)),
                  thousandths.size() < 5 ? std::string(5 - thousandths.size(), ' ') + thousandths
                                         : thousandths);
        ASSERT_EQ(text_of(write_real(integer_to_real(n), 0, 0)), std::to_string(n));
    }
    // The ends of the 32-bit range have ten digits, below the limit of eleven, so they too are
    // written exactly. The lowest is spelled as a subtraction because 2147483648 is not a 32-bit
    // literal.
    for (const std::int32_t n : {2147483647, -2147483647 - 1, 99999999, 2449123, -4712})
        EXPECT_EQ(text_of(write_real(integer_to_real(n), 4, 0)), std::to_string(n));
}

// The rules applied to the exact expansion with string arithmetic alone: the
// first 12 significant digits, at most 11 of them kept, rounded on the
// first dropped, zeros after the 11th, the sign.
std::string write_from_expansion(real x, int decimals) {
    std::string e = exact_decimal(x);
    const bool negative = e[0] == '-';
    if (negative) e.erase(0, 1);
    const std::size_t point = e.find('.');
    const std::string whole = e.substr(0, point);
    // The digits without the point. The length of the whole part still tells where the point was.
    const std::string all = whole + (point == std::string::npos ? "" : e.substr(point + 1));
    const std::size_t first = all.find_first_not_of('0');
    const int places = std::min(decimals, 11);
    std::string number = "0";  // the written digits, in units of 10^-places
    if (first != std::string::npos) {
        // Twelve digits are the eleven that can be kept and one to round on. The expansion may be
        // shorter, as for 2.5, and is filled with zeros.
        std::string twelve = all.substr(first, 12);
        twelve.resize(12, '0');
        // The power of ten of the first significant digit. For 0.0625 the whole part has one digit
        // and the 6 is at index 2, so the power is 1 - 1 - 2 = -2.
        const int power = static_cast<int>(whole.size()) - 1 - static_cast<int>(first);
        // How many significant digits reach the text. 0.0625 with 3 decimals keeps -2 + 3 + 1 = 2,
        // the digits 62; the 5 after them rounds these to 63, giving 0.063. With 0 kept, the first
        // significant digit is itself the one that rounds; below 0 it lies too far right to matter
        // and the number stays 0.
        const int kept = std::min(power + places + 1, 11);
        if (kept >= 0) {
            // The leading 0 takes a carry out of the top digit and guarantees that the loop over
            // the nines stops. 9.9996 with 3 decimals goes from 09999 to 10000, written "10.000".
            std::string digits = "0" + twelve.substr(0, static_cast<std::size_t>(kept));
            if (twelve[static_cast<std::size_t>(kept)] >= '5') {
                std::size_t i = digits.size();
                while (digits[--i] == '9') digits[i] = '0';
                ++digits[i];
            }
            // Fills the places after the eleventh digit, and adds nothing when the limit did not
            // apply. 123456789016 without decimals has power 11 and 11 digits kept, so one zero
            // follows.
            digits += std::string(static_cast<std::size_t>(power - kept + 1 + places), '0');
            // Drops the leading 0 if no carry used it. When the digits are all 0, the search finds
            // nothing and the minimum keeps the last one.
            number = digits.substr(std::min(digits.find_first_not_of('0'), digits.size() - 1));
        }
    }
    // At least one digit must stand before the point: 63 with 3 places becomes 0063, then "0.063".
    if (number.size() <= static_cast<std::size_t>(places))
        number.insert(0, static_cast<std::size_t>(places) + 1 - number.size(), '0');
    // The sign comes from the value and not from the digits, so a tiny negative number is written
    // "-0.000".
    std::string text = (negative ? "-" : "") + number.substr(0, number.size() - places);
    if (places > 0) text += "." + number.substr(number.size() - places);
    return text;
}

TEST(WriteReal, AgreesWithTheExactExpansionOverTheWholeRange) {
#ifdef NDEBUG
    constexpr int count = 200000;
#else
    constexpr int count = 20000;
#endif
    // A fixed seed gives the same values in each run, so a failure can be repeated.
    std::mt19937_64 random(20240517);
    for (int i = 0; i < count; ++i) {
        real x;
        x.negative = (random() & 1) != 0;
        x.exponent = static_cast<std::int16_t>(
            real_min_exponent +
            static_cast<int>(random() % (real_max_exponent - real_min_exponent + 1)));
        // Half of the values get exponents from -40 to 39. Over the whole range most numbers are
        // so large or so small that the decimals asked for hardly matter.
        if (i % 2 == 0)
            x.exponent = static_cast<std::int16_t>(-40 + static_cast<int>(random() % 80));
        // Bit 39 must be set: a nonzero real has its significand in [2^39, 2^40).
        x.significand = (std::uint64_t{1} << 39) | (random() & ((std::uint64_t{1} << 39) - 1));
        // Sets the bits from a random position up to bit 38, which moves the significand towards
        // 2^40.
        if (i % 5 == 0)
            x.significand |= (std::uint64_t{1} << 39) - (std::uint64_t{1} << (random() % 39));
        if (i % 3 == 1) {
            // Few significant bits: values such as 0.0625 or 2.5, which lie
            // exactly half-way between two texts of some number of decimals.
            const int bits = 1 + static_cast<int>(random() % 14);
            // Keeps the top 1 to 14 bits. Bit 39 is among them, so the significand stays
            // normalised.
            x.significand &= ~((std::uint64_t{1} << (40 - bits)) - 1);
            x.exponent = static_cast<std::int16_t>(-8 + static_cast<int>(random() % 32));
        }
        // 0 to 12, one more than the eleven decimals at which write_real stops counting.
        const int decimals = static_cast<int>(random() % 13);
        ASSERT_EQ(text_of(write_real(x, 0, static_cast<std::int16_t>(decimals))),
                  write_from_expansion(x, decimals))
            << exact_decimal(x) << " with " << decimals << " decimals";
    }
}

}  // namespace
}  // namespace varkon
