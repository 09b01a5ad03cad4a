// Each kind of finding on a small night, and the exact lines the review
// prints for it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "review/findings.h"
#include "review/review.h"

namespace varkon {
namespace {

// An observation row of 66 characters, with its estimate from column 78
// when one is given.
std::string row(std::string_view julian_date = "2448765.4321", std::string_view magnitude = " 3.4",
                std::string_view own_estimate = "") {
    std::string text = "0214-03 OMI CET   ";
    text.append(julian_date).append(" ").append(magnitude);
    text += ":                          C 12";
    if (!own_estimate.empty()) text.append("           ").append(own_estimate);
    return text;
}

// `front` followed by `back`. (Appending: g++ 12 at -O3 warns falsely about
// an overlapping copy in `"text" + std::string{...}`.)
std::string then(std::string_view front, std::string_view back) {
    return std::string(front).append(back);
}

std::string lines(std::initializer_list<std::string> each) {
    std::string bytes;
    for (const std::string& line : each) bytes += line + "\r\n";
    return bytes;
}

// What the review prints for `observations`: one line a finding, then the
// summary.
std::vector<std::string> printed(const std::string& observations) {
    const review_result review = review_observations(observations);
    std::vector<std::string> out;
    for (const reviewed_line& line : review.lines) {
        for (const finding& f : line.findings) out.push_back(finding_line("night.sum", f));
    }
    out.push_back(summary_line("night.sum", review.summary));
    return out;
}

struct finding_case {
    const char* what;
    std::string observations;
    std::vector<std::string> printed;
};

TEST(Findings, EachKindPrintsItsLine) {
    const std::string summary_1_row = "night.sum: 1 row, 1 result line, ";
    const std::vector<finding_case> cases = {
        {"nothing to check",
         lines({row(), "a 3 V 4 145"}),
         {summary_1_row + "0 lines to complete by hand, 0 warnings"}},
        {"lone V: a short row before a row, and a short row last",
         lines({row(), row()}),
         {"night.sum:1: lone V to complete by hand in result line 1: the row is shorter than "
          "column 78 (66 "
          "characters) and the line after it (line 2) is another observation row, so it has no "
          "estimate",
          "night.sum:2: lone V to complete by hand in result line 2: the row is shorter than "
          "column 78 (66 "
          "characters) and is the last line of the file, so it has no estimate",
          "night.sum: 2 rows, 2 result lines, 2 lines to complete by hand, 0 warnings"}},
        {"lone V: the line after the row holds no estimate",
         lines({row(), "clouds"}),
         {"night.sum:1: lone V to complete by hand in result line 1: the line after the row (line "
          "2) holds no "
          "estimate in a form varkon reads: \"clouds\"",
          summary_1_row + "1 line to complete by hand, 0 warnings"}},
        {"lone V: an empty line after the row",
         lines({row(), ""}),
         {"night.sum:1: lone V to complete by hand in result line 1: the line after the row (line "
          "2) is empty",
          summary_1_row + "1 line to complete by hand, 0 warnings"}},
        {"lone V: a note after a row with its own estimate",
         lines({row("2448765.4321", " 3.4", "a 3 V 4 b"), "note: haze"}),
         {"night.sum:1: lone V to complete by hand in result line 1: the line after the row (line "
          "2) holds no "
          "estimate, and it takes the place of the row's own estimate a3V4b at column 78; put "
          "the estimate on the line after the row, or the note further down",
          summary_1_row + "1 line to complete by hand, 0 warnings"}},
        {"lone V: the row's own text holds none",
         lines({row("2448765.4321", " 3.4", "clouds"), row("2448765.4321", " 3.4", "a2V3b")}),
         {"night.sum:1: lone V to complete by hand in result line 1: the row's text from column 78 "
          "holds no "
          "estimate in a form varkon reads: \"clouds\"",
          "night.sum: 2 rows, 2 result lines, 1 line to complete by hand, 0 warnings"}},
        {"estimates written otherwise than typed",
         lines({row(), "a  2 V 3 b", row(), "a 2  V 3 b", row(), "a-2V3-b", row(), "a 2V3 b"}),
         {"night.sum:1: estimate written as 2V3b in result line 1, but \"a  2 V 3 b\" was typed: a "
          "is lost; "
          "check the estimate",
          "night.sum:3: estimate written as 2-V3b in result line 2, but \"a 2  V 3 b\" was typed: "
          "a is lost, and "
          "a stray - stands in it; check the estimate",
          "night.sum:5: estimate written as -2V3- in result line 3, but \"a-2V3-b\" was typed: a "
          "and b are lost, "
          "and a stray - stands in it; check the estimate",
          "night.sum:7: estimate written as 2V3 in result line 4, but \"a 2V3 b\" was typed: a and "
          "b are lost; "
          "check the estimate",
          "night.sum: 4 rows, 4 result lines, 0 lines to complete by hand, 4 warnings"}},
        {"the canonical forms of what was typed are no change",
         lines({row(), "a 3 V 4 145", row(), "123 3 V 2 135", row(), "clouds; a 1 V 2 b, haze",
                row(), "A 3 v 4 145", row(), "123-3V2-135", row(), "a 10 V 2 b"}),
         {"night.sum: 6 rows, 6 result lines, 0 lines to complete by hand, 0 warnings"}},
        {"a Julian Date that is no number",
         lines({row("2448765.432 "), "a 3 V 4 b"}),
         {"night.sum:1: the Julian Date \"2448765.432 \" (columns 19-30) is no number and is "
          "read as 0: the result shows the date -4712-01-01.500",
          summary_1_row + "0 lines to complete by hand, 1 warning"}},
        {"a magnitude that is no number",
         lines({row("2448765.4321", "12,5"), "a 3 V 4 b"}),
         {"night.sum:1: the magnitude \"12,5\" (columns 32-35) is no number; it is copied as "
          "it stands",
          summary_1_row + "0 lines to complete by hand, 1 warning"}},
        {"a date outside the observing range",
         lines({row("1448765.4321"), "a 3 V 4 b"}),
         {"night.sum:1: the Julian Date \"1448765.4321\" (columns 19-30) is outside any "
          "plausible observing range (years 1800 to 2100, 2378497 to 2488070)",
          summary_1_row + "0 lines to complete by hand, 1 warning"}},
        {"a row shifted by one column",
         lines(
             {"0214-03  OMI CET   2448765.4321  3.4:                          C 12", "a 3 V 4 b"}),
         {"night.sum:1: the Julian Date \" 2448765.432\" (columns 19-30) does not have its "
          "decimal point in column 26 with four decimals after it, so the result shows a wrong "
          "Julian Date; the row looks shifted one column right (the date stands in columns "
          "20-31)",
          summary_1_row + "0 lines to complete by hand, 1 warning"}},
        {"a tab in the fixed columns of a row",
         lines(
             {"0214-03\tOMI CET   2448765.4321  3.4:                          C 12", "a 3 V 4 b"}),
         {"night.sum:1: a tab at column 8: varkon counts it as one column, so the fields after "
          "it may stand in the wrong columns; use blanks",
          summary_1_row + "0 lines to complete by hand, 1 warning"}},
        {"lines meant as rows that are none",
         lines({row(), "a 1 V 2 b", then("\xEF\xBB\xBF", row()), then(" ", row()), then("\t", row()),
                row().substr(1)}),
         {"night.sum:3: this line looks like an observation row, but a byte-order mark (bytes "
          "EF BB BF, from saving as UTF-8) stands in front of it, so varkon does not take it as "
          "one and it is not converted",
          "night.sum:4: this line looks like an observation row, but it starts with a blank, so "
          "varkon does not take it as one and it is not converted",
          "night.sum:5: this line looks like an observation row, but it starts with a tab, so "
          "varkon does not take it as one and it is not converted",
          "night.sum:6: this line looks like an observation row, but it is shifted one column "
          "left (a character is missing at its start), so varkon does not take it as one and it "
          "is not converted",
          summary_1_row + "0 lines to complete by hand, 4 warnings"}},
        {"a byte-order mark before the first row is skipped, nothing to check",
         then("\xEF\xBB\xBF", lines({row(), "a 1 V 2 b"})),
         {summary_1_row + "0 lines to complete by hand, 0 warnings"}},
        {"a row and the line after a row cut at 255 characters; other lines do not matter",
         lines({row("2448765.4321", " 3.4", then("a2V3b ", std::string(200, '0'))), row(),
                then("a 1 V 2 b", std::string(300, 'x')), std::string(300, 'y')}),
         {"night.sum:1: the row is 283 characters long; varkon reads only its first 255",
          "night.sum:3: the line after the row is 309 characters long; varkon looks for the "
          "estimate in its first 255 only",
          "night.sum: 2 rows, 2 result lines, 0 lines to complete by hand, 2 warnings"}},
        {"control bytes",
         lines({row(), std::string("a 1 V 2 b\0", 10), "\x01\x02"}),
         {"night.sum: the file holds 3 control bytes (NUL and the like) that no typed text has; "
          "check that it is the observation summary",
          summary_1_row + "0 lines to complete by hand, 1 warning"}},
        {"text after a Ctrl-Z",
         lines({row(), "a 1 V 2 b"}) + "\x1a" + lines({row(), "a 1 V 2 b"}),
         {"night.sum:3: a Ctrl-Z (end-of-file mark) ends the file here: the 79 bytes after it "
          "(2 lines, 1 observation row) are never read; remove the Ctrl-Z if they belong to the "
          "night",
          summary_1_row + "0 lines to complete by hand, 1 warning"}},
        {"a Ctrl-Z at the very end is the usual end of a file",
         lines({row(), "a 1 V 2 b"}) + "\x1a",
         {summary_1_row + "0 lines to complete by hand, 0 warnings"}},
        {"the row that stops the conversion with 205, the result keeping nothing",
         lines({row(), "a 1 V 2 b", row("00000001e+38"), "a 1 V 2 b"}),
         {"night.sum:3: the conversion stops at this row, whose Julian Date is too large for "
          "the date arithmetic: varkon prints \"Runtime error 205 at 0021:0003.\" and ends with "
          "status 205; the result file keeps nothing; of the lines converted before this row, 1 "
          "is cut or missing; this row is not converted; mend the Julian Date (columns 19-30) "
          "and convert again",
          "night.sum: 2 rows, 0 result lines, 0 lines to complete by hand, 1 warning; the "
          "conversion stops with \"Runtime error 205 at 0021:0003.\""}},
        {"the row that stops the conversion with 207, after a whole block",
         lines({row(), "a 1 V 2 b", row(), "a 1 V 2 b", row("00000009e+09"), "a 1 V 2 b", row(),
                "a 1 V 2 b"}),
         {"night.sum:5: the conversion stops at this row, whose Julian Date's thousandths "
          "cannot be rounded to a whole number: varkon prints \"Runtime error 207 at "
          "0021:0004.\" and ends with status 207; the result file keeps only its first 128 "
          "bytes (1 whole line, then a cut one); of the lines converted before this row, 1 is "
          "cut or missing; this row and the 1 row after it are not converted; mend the Julian "
          "Date (columns 19-30) and convert again",
          "night.sum: 4 rows, 1 result line, 0 lines to complete by hand, 1 warning; the "
          "conversion stops with \"Runtime error 207 at 0021:0004.\""}},
        {"no observation row",
         lines({"OBSERVER XYZ", "nothing"}),
         {"night.sum: no line of the file is an observation row (a digit in column 4 and + or "
          "- in column 5): the result is empty",
          "night.sum: 0 rows, 0 result lines, 0 lines to complete by hand, 1 warning"}},
        {"an empty file",
         "",
         {"night.sum: the file is empty: the result is empty too",
          "night.sum: 0 rows, 0 result lines, 0 lines to complete by hand, 1 warning"}},
    };
    for (const finding_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(printed(c.observations), c.printed);
    }
}

TEST(Findings, CarryTheirKindWeightAndTexts) {
    const review_result review =
        review_observations(lines({row(), "a  2 V 3 b", row(), "clouds", row("2448765.432 ")}));
    ASSERT_EQ(review.lines.size(), 3u);
    const reviewed_line& changed = review.lines[0];
    EXPECT_EQ(changed.line, 1u);
    EXPECT_TRUE(changed.is_row);
    EXPECT_TRUE(changed.converted);
    EXPECT_EQ(changed.result_line, 1u);
    EXPECT_EQ(changed.result,
              "OMI Cet   2448765.432    3.4      1992-05-22.932      C 12      2V3b:");
    ASSERT_EQ(changed.findings.size(), 1u);
    EXPECT_EQ(changed.findings[0].kind, finding_kind::estimate_changed);
    EXPECT_EQ(changed.findings[0].weight, finding_weight::warning);
    EXPECT_EQ(changed.findings[0].typed, "a  2 V 3 b");
    EXPECT_EQ(changed.findings[0].written, "2V3b");

    const reviewed_line& lone = review.lines[1];
    EXPECT_EQ(lone.line, 3u);
    ASSERT_EQ(lone.findings.size(), 1u);
    EXPECT_EQ(lone.findings[0].kind, finding_kind::lone_v);
    EXPECT_EQ(lone.findings[0].weight, finding_weight::to_complete);
    EXPECT_EQ(lone.findings[0].typed, "clouds");

    // The last row takes "V" from its short own columns, and its date reads as 0.
    const reviewed_line& last = review.lines[2];
    EXPECT_EQ(last.line, 5u);
    ASSERT_EQ(last.findings.size(), 2u);
    EXPECT_EQ(last.findings[0].kind, finding_kind::lone_v);
    EXPECT_EQ(last.findings[1].kind, finding_kind::not_a_number);
    EXPECT_EQ(review.summary.to_complete, 2u);
    EXPECT_EQ(review.summary.warnings, 2u);
    EXPECT_TRUE(needs_review(review.summary));
}

struct typed_case {
    std::string typed;
    std::string written;
    std::vector<std::string> texts;  // the findings' texts, in order
};

TEST(Findings, OnAnEstimateTypedForALoneV) {
    const std::vector<typed_case> cases = {
        {"a 3 V 4 145", "a3V4-145", {}},
        {"a12V3b", "2V3b",
         {"estimate written as 2V3b, but \"a12V3b\" was typed: a1 is lost; check the estimate"}},
        {"clouds", "V",
         {"lone V to complete by hand: \"clouds\" holds no estimate in a form varkon reads"}},
        {std::string(250, ' ') + "a 3 V 4 145", "V",
         {"lone V to complete by hand: \"" + std::string(60, ' ') +
              "...\" holds no estimate in a form varkon reads",
          "the estimate is 261 characters long; varkon looks for it in its first 255 only"}},
    };
    for (const typed_case& c : cases) {
        SCOPED_TRACE(c.typed);
        const typed_estimate_review review = review_typed_estimate(c.typed);
        EXPECT_EQ(review.written, c.written);
        std::vector<std::string> texts;
        for (const finding& f : review.findings) texts.push_back(f.text);
        EXPECT_EQ(texts, c.texts);
    }
    const typed_estimate_review lone = review_typed_estimate("clouds");
    ASSERT_EQ(lone.findings.size(), 1u);
    EXPECT_EQ(lone.findings[0].kind, finding_kind::lone_v);
    EXPECT_EQ(lone.findings[0].weight, finding_weight::to_complete);
}

}  // namespace
}  // namespace varkon
