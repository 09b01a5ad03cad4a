/*
 * Checks that column_slice gives the characters from position first to position last, counted from
 * 1, with a blank wherever a position lies outside the text. One loop runs the table of cases, and
 * a failure shows the start of the text and both positions.
 */
#include "record/column.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace varkon {
namespace {

TEST(ColumnSlice, Positions) {
    // 250 and 5 make 255 characters, the longest slice expected here, so the digits stand at
    // positions 251 to 255.
    const std::string long_text = std::string(250, 'x') + "12345";
    struct slice_case {
        std::string_view text;
        // The extreme row spans 65536 positions, more than 16 bits can count; its 255 blanks are
        // the lowest positions, far before the text.
        std::int16_t first, last;
        std::string expected;
        std::string_view why;
    } const cases[] = {
        {"abcdef", 2, 4, "bcd", ""},
        {"abcdef", 1, 6, "abcdef", "the whole text"},
        {"abcdef", 3, 3, "c", "one column"},
        {"abcdef", 4, 3, "", "first greater than last: empty"},
        {"abcdef", 100, -100, "", ""},
        {"abcdef", 5, 8, "ef  ", "past the end: blanks, full width"},
        {"abcdef", 0, 2, " ab", "position 0 lies before the text"},
        {"abcdef", -2, 0, "   ", ""},
        {"", 1, 3, "   ", "empty text"},
        {"abcdef", 1, 300, "abcdef" + std::string(249, ' '), "at most 255 characters"},
        {"abcdef", -32768, 32767, std::string(255, ' '), "extreme positions"},
        {long_text, 251, 255, "12345", "the last positions of a full text"},
        {long_text, 32767, 32767, " ", "the highest position"},
    };
    for (const slice_case& c : cases) {
        const short_string slice = column_slice(to_short(c.text), c.first, c.last);
        EXPECT_EQ(view(slice), c.expected) << "\"" << c.text.substr(0, 10) << "\" " << c.first
                                           << " to " << c.last << ": " << c.why;
    }
}

}  // namespace
}  // namespace varkon
