#include "driver/scan.h"

#include <gtest/gtest.h>

#include <string_view>

namespace varkon {
namespace {

struct row_case {
    std::string_view line;
    bool is_row;
    std::string_view why;
};

TEST(IsObservationRow, LooksOnlyAtLengthAndColumnsFourAndFive) {
    const row_case cases[] = {
        {"0214-03 OMI CET   2448765.4321", true, "a typical row"},
        {"2138+43", true, "plus sign, seven characters"},
        {"0214-0", true, "six characters are enough"},
        {"0214-", false, "five characters are too few"},
        {"xxx9+x", true, "only columns 4 and 5 count"},
        {"0214*03 OMI CET", false, "no sign in column 5"},
        {"021x-03 OMI CET", false, "no digit in column 4"},
        {"OBSERVER XYZ", false, "free text"},
        {"", false, "empty line"},
        {"123-3V2-135", false, "an estimate line: its sign stands in column 4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_observation_row(to_short(c.line)), c.is_row) << c.line << ": " << c.why;
    }
}

}  // namespace
}  // namespace varkon
