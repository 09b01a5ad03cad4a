// Each kind of finding on a small night, and the exact lines the review
// prints for it.
#include "review/findings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "estimate/estimate.h"
#include "review/message.h"
#include "review/review.h"
#include "support/run_program.h"

namespace varkon {
namespace {

// An observation row of 66 characters, with its estimate from column 78
// when one is given.
std::string row(std::string_view julian_date = "2448765.4321", std::string_view magnitude = " 3.4",
                std::string_view own_estimate = "", std::string_view star = "OMI CET   ",
                std::string_view lead = "0214-03 ") {
    // The parts fill fixed columns: lead 1-8, star 9-18, Julian Date 19-30, a blank, magnitude
    // 32-35, the colon in 36, 26 blanks, and C 12 in 63-66. Nothing is padded or cut, so a
    // replacement must have the width of its default (8, 10, 12 or 4 characters) or every later
    // field moves.
    std::string text(lead);
    text.append(star).append(julian_date).append(" ").append(magnitude);
    text += ":                          C 12";
    // Eleven blanks fill columns 67-77, so the estimate begins at column 78. Without one the row
    // stays at 66 characters and has no estimate of its own.
    if (!own_estimate.empty()) text.append("           ").append(own_estimate);
    return text;
}

// The Julian Dates of rows of one night, minutes apart.
std::string at(int k) { return "2448765.4" + std::to_string(100 + k * 7).substr(0, 3); }

// `front` followed by `back`. (Appending: g++ 12 at -O3 warns falsely about
// an overlapping copy in `"text" + std::string{...}`.)
std::string then(std::string_view front, std::string_view back) {
    return std::string(front).append(back);
}

// Every line gets CR LF, the last one too. A test that adds a Ctrl-Z or more lines after the
// result therefore starts them on a line of their own.
std::string lines(std::initializer_list<std::string> each) {
    std::string bytes;
    for (const std::string& line : each) bytes += line + "\r\n";
    return bytes;
}

// What the review prints for `observations`: one line a finding, then the
// summary.
std::vector<std::string> printed(const std::string& observations) {
    // The bytes are handed over directly, with no file on disk; night.sum is merely the name put
    // in front of each line.
    const review_result review = review_observations(observations);
    std::vector<std::string> out;
    // Findings are printed in the order of the reviewed lines and, within a line, in the order
    // they are stored. Findings about the whole file come this way too: the empty file has no
    // line, yet its warning is expected from this loop.
    for (const reviewed_line& line : review.lines) {
        for (const finding& f : line.findings) out.push_back(finding_line("night.sum", f));
    }
    out.push_back(summary_line("night.sum", review.summary));
    return out;
}

// `what` labels the case in a failure message, and `printed` holds the complete output, summary
// included. A finding too many fails a case just as a missing one does.
struct finding_case {
    const char* what;
    std::string observations;
    std::vector<std::string> printed;
};

void expect_printed(const std::vector<finding_case>& cases) {
    for (const finding_case& c : cases) {
        SCOPED_TRACE(c.what);
        // The free function printed() makes the actual lines and the member of the same name holds
        // the expected ones; the whole lists are compared, so order counts.
        EXPECT_EQ(printed(c.observations), c.printed);
    }
}

// The beginning of the summary for a file with one row that reaches the result. The cases append
// the counts that follow, and cases with other numbers of rows spell the summary out.
const std::string summary_1_row = "night.sum: 1 row, 1 result line, ";

// A row takes its estimate from the line below unless that line is another row or there is none;
// then it reads its own text from column 78. The line below wins even when it holds no estimate:
// "note: haze" under a row with a3V4b still gives a lone V. Most cases vary one thing on an
// otherwise good night. The case of a row shifted by one column also shows that one mistake gives
// one finding: the wrong date is named and the star field is not.
TEST(Findings, EachKindPrintsItsLine) {
    expect_printed({
        {"nothing to check",
         lines({row(), "a 3 V 4 145"}),
         {summary_1_row + "0 lines to complete by hand, 0 other warnings"}},
        {"lone V: a short row before a row, and a short row last",
         lines({row(at(1)), row(at(2))}),
         {"night.sum:1: warning: lone V to complete by hand in result line 1: the row is shorter "
          "than column 78 (66 characters) and the line after it (line 2) is another observation "
          "row, so it has no estimate; write the estimate from column 78 of the row, or on a "
          "line after it",
          "night.sum:2: warning: lone V to complete by hand in result line 2: the row is shorter "
          "than column 78 (66 characters) and is the last line of the file, so it has no "
          "estimate; write the estimate from column 78 of the row, or on a line after it",
          "night.sum: 2 rows, 2 result lines, 2 lines to complete by hand, 0 other warnings"}},
        {"lone V: the line after the row holds no estimate",
         lines({row(), "clouds"}),
         {"night.sum:1: warning: lone V to complete by hand in result line 1: the line after the "
          "row (line 2) holds no estimate in a form varkon reads: \"clouds\"; write the estimate "
          "on line 2 as a 3 V 4 b or a3V4b",
          summary_1_row + "1 line to complete by hand, 0 other warnings"}},
        {"lone V: an empty line after the row",
         lines({row(), ""}),
         {"night.sum:1: warning: lone V to complete by hand in result line 1: the line after the "
          "row (line 2) is empty; write the estimate on line 2",
          summary_1_row + "1 line to complete by hand, 0 other warnings"}},
        {"lone V: tabs between the parts of the estimate",
         lines({row(), "a\t3\tV\t4\tb"}),
         {"night.sum:1: warning: lone V to complete by hand in result line 1: the line after the "
          "row (line 2) holds \"a 3 V 4 b\" with tabs between its parts, and varkon takes a tab "
          "for no blank; tabs stand between the parts; use blanks",
          summary_1_row + "1 line to complete by hand, 0 other warnings"}},
        {"lone V: a note after a row with its own estimate",
         lines({row("2448765.4321", " 3.4", "a 3 V 4 b"), "note: haze"}),
         {"night.sum:1:78: warning: lone V to complete by hand in result line 1: the line after "
          "the row (line 2) holds no estimate, and it takes the place of the row's own estimate "
          "a3V4b at column 78; put the estimate on the line after the row, or the note further "
          "down",
          summary_1_row + "1 line to complete by hand, 0 other warnings"}},
        {"lone V: the row's own text holds none",
         lines({row(at(1), " 3.4", "clouds"), row(at(2), " 3.4", "a2V3b")}),
         {"night.sum:1:78: warning: lone V to complete by hand in result line 1: the row's text "
          "from column 78 holds no estimate in a form varkon reads: \"clouds\"; write the "
          "estimate from column 78 as a 3 V 4 b or a3V4b",
          "night.sum: 2 rows, 2 result lines, 1 line to complete by hand, 0 other warnings"}},
        {"estimates written otherwise than typed",
         lines({row(at(1)), "a  2 V 3 b", row(at(2)), "a 2  V 3 b", row(at(3)), "a-2V3-b",
                row(at(4)), "a 2V3 b", row(at(5)), "a12V3b"}),
         {"night.sum:1: warning: estimate written as 2V3b in result line 1, but \"a  2 V 3 b\" "
          "was typed: a is lost; write one blank between the parts of the estimate (a 3 V 4 b)",
          "night.sum:3: warning: estimate written as 2-V3b in result line 2, but \"a 2  V 3 b\" "
          "was typed: a is lost, and a stray - stands in it; write one blank between the parts "
          "of the estimate (a 3 V 4 b)",
          "night.sum:5: warning: estimate written as -2V3- in result line 3, but \"a-2V3-b\" was "
          "typed: a and b are lost, and a stray - stands in it; a compact estimate takes one "
          "digit on each side of the V (a2V3b); write longer step counts with blanks (a 12 V 3 "
          "b)",
          "night.sum:7: warning: estimate written as 2V3 in result line 4, but \"a 2V3 b\" was "
          "typed: a and b are lost; write one blank between the parts of the estimate (a 3 V 4 "
          "b)",
          "night.sum:9: warning: estimate written as 2V3b in result line 5, but \"a12V3b\" was "
          "typed: a1 is lost; a compact estimate takes one digit on each side of the V (a2V3b); "
          "write longer step counts with blanks (a 12 V 3 b)",
          "night.sum: 5 rows, 5 result lines, 0 lines to complete by hand, 5 other warnings"}},
        {"a stray - that is typed as written is named, not called a change",
         lines({row(), "-2V3b"}),
         {"night.sum:1: warning: the estimate -2V3b in result line 1 has a - with no number of a "
          "comparison star beside it; write the comparison star's number beside the -, or "
          "remove the -",
          summary_1_row + "0 lines to complete by hand, 1 other warning"}},
        {"the canonical forms of what was typed, and notes beside them, are no change",
         lines({row(at(1)), "a 3 V 4 145", row(at(2)), "123 3 V 2 135", row(at(3)),
                "clouds; a 1 V 2 b, haze", row(at(4)), "A 3 v 4 145", row(at(5)), "123-3V2-135",
                row(at(6)), "a 10 V 2 b", row(at(7)), "seen 2V3b"}),
         {"night.sum: 7 rows, 7 result lines, 0 lines to complete by hand, 0 other warnings"}},
        {"a Julian Date that is no number",
         lines({row("2448765.432 "), "a 3 V 4 b"}),
         {"night.sum:1:19: warning: the Julian Date \"2448765.432 \" (columns 19-30) is no "
          "number and is read as 0: the result shows the date -4712-01-01.500 in result line 1; "
          "write the Julian Date in columns 19-30 as seven digits, a point and four decimals "
          "(2448765.4321)",
          summary_1_row + "0 lines to complete by hand, 1 other warning"}},
        {"a magnitude that is no number",
         lines({row("2448765.4321", "12,5"), "a 3 V 4 b"}),
         {"night.sum:1:32: warning: the magnitude \"12,5\" (columns 32-35) is no number; it is "
          "copied as it stands; write the magnitude in columns 32-35 with a point (12.5)",
          summary_1_row + "0 lines to complete by hand, 1 other warning"}},
        {"a date outside the observing range",
         lines({row("1448765.4321"), "a 3 V 4 b"}),
         {"night.sum:1:19: warning: the Julian Date \"1448765.4321\" (columns 19-30) is outside "
          "any plausible observing range (years 1800 to 2100, 2378497 to 2488070); check the "
          "digits of the date",
          summary_1_row + "0 lines to complete by hand, 1 other warning"}},
        {"a row shifted by one column: the shift is named, not the star field it moves",
         lines(
             {"0214-03  OMI CET   2448765.4321  3.4:                          C 12", "a 3 V 4 b"}),
         {"night.sum:1:19: warning: the Julian Date \" 2448765.432\" (columns 19-30) does not "
          "have its decimal point in column 26 with four decimals after it, so the result shows "
          "a wrong Julian Date in result line 1; the row looks shifted one column right (the "
          "date stands in columns 20-31)",
          summary_1_row + "0 lines to complete by hand, 1 other warning"}},
        {"a tab in the fixed columns of a row",
         lines(
             {"0214-03\tOMI CET   2448765.4321  3.4:                          C 12", "a 3 V 4 b"}),
         {"night.sum:1:8: warning: a tab at column 8: varkon counts it as one column, so the "
          "fields after it may stand in the wrong columns; use blanks",
          summary_1_row + "0 lines to complete by hand, 1 other warning"}},
        {"lines meant as rows that are none",
         lines({row(), "a 1 V 2 b", then("\xEF\xBB\xBF", row()), then(" ", row()),
                then("\t", row()), row().substr(1)}),
         {"night.sum:3: warning: this line looks like an observation row, but a byte-order mark "
          "(from saving as UTF-8) stands in front of it, so varkon does not take it as one and "
          "it is not converted; save the file as plain text, or as UTF-8 without a byte-order "
          "mark",
          "night.sum:4: warning: this line looks like an observation row, but it starts with a "
          "blank, so varkon does not take it as one and it is not converted; delete the blanks "
          "in front, so that the row begins in column 1",
          "night.sum:5: warning: this line looks like an observation row, but it starts with a "
          "tab, so varkon does not take it as one and it is not converted; delete the tab, so "
          "that the row begins in column 1",
          "night.sum:6: warning: this line looks like an observation row, but it is shifted one "
          "column left (a character is missing at its start), so varkon does not take it as one "
          "and it is not converted; add the missing character, so that the sign stands in "
          "column 5",
          summary_1_row + "0 lines to complete by hand, 4 other warnings"}},
        {"a byte-order mark before the first row is skipped, nothing to check",
         then("\xEF\xBB\xBF", lines({row(), "a 1 V 2 b"})),
         {summary_1_row + "0 lines to complete by hand, 0 other warnings"}},
        {"a row and the line after a row cut at 255 characters; other lines do not matter",
         lines({row(at(1), " 3.4", then("a2V3b ", std::string(200, '0'))), row(at(2)),
                then("a 1 V 2 b", std::string(300, 'x')), std::string(300, 'y')}),
         {"night.sum:1:256: warning: the row is 283 characters long; varkon reads only its first "
          "255; split the row's notes onto a line of their own further down",
          "night.sum:3:256: warning: the line after the row is 309 characters long; varkon looks "
          "for the estimate in its first 255 only; put the estimate at the start of the line",
          "night.sum: 2 rows, 2 result lines, 0 lines to complete by hand, 2 other warnings"}},
        {"control bytes",
         lines({row(), std::string("a 1 V 2 b\0", 10), "\x01\x02"}),
         {"night.sum: warning: the file holds 3 control bytes (NUL and the like) that no typed "
          "text has; check that it is the observation summary",
          summary_1_row + "0 lines to complete by hand, 1 other warning"}},
        {"text after a Ctrl-Z",
         lines({row(), "a 1 V 2 b"}) + "\x1a" + lines({row(), "a 1 V 2 b"}),
         {"night.sum:3: warning: a Ctrl-Z (end-of-file mark) ends the file here: the 79 bytes "
          "after it (2 lines, 1 observation row) are never read; remove the Ctrl-Z if they "
          "belong to the night",
          summary_1_row + "0 lines to complete by hand, 1 other warning"}},
        {"a Ctrl-Z at the very end is the usual end of a file",
         lines({row(), "a 1 V 2 b"}) + "\x1a",
         {summary_1_row + "0 lines to complete by hand, 0 other warnings"}},
        {"the row that stops the conversion with 205, the result keeping nothing",
         lines({row(), "a 1 V 2 b", row("00000001e+38"), "a 1 V 2 b"}),
         {"night.sum:3:19: error: the conversion stops at this row with \"Runtime error 205 at "
          "0021:0003.\": the Julian Date \"00000001e+38\" (columns 19-30) is too large for the "
          "date arithmetic; the result file keeps no line and loses the rows of lines 1 and 3 "
          "(this row); write the Julian Date in columns 19-30 as seven digits, a point and four "
          "decimals (2448765.4321), then convert again",
          "night.sum: 2 rows, 0 result lines, 0 lines to complete by hand, 0 other warnings, "
          "1 error; the conversion stops with \"Runtime error 205 at 0021:0003.\""}},
        {"the row that stops the conversion with 207, after a whole block",
         lines({row(at(1)), "a 1 V 2 b", row(at(2)), "a 1 V 2 b", row("00000009e+09"), "a 1 V 2 b",
                row(at(3)), "a 1 V 2 b"}),
         {"night.sum:5:19: error: the conversion stops at this row with \"Runtime error 207 at "
          "0021:0004.\": the Julian Date \"00000009e+09\" (columns 19-30) has thousandths too "
          "large to round to a whole number; the result file keeps 1 line and loses the rows of "
          "lines 3 and 5 (this row) and the 1 row after it; write the Julian Date in columns "
          "19-30 as seven digits, a point and four decimals (2448765.4321), then convert again",
          "night.sum: 4 rows, 1 result line, 0 lines to complete by hand, 0 other warnings, "
          "1 error; the conversion stops with \"Runtime error 207 at 0021:0004.\""}},
        {"no observation row",
         lines({"OBSERVER XYZ", "nothing"}),
         {"night.sum: warning: no line of the file is an observation row (a digit in column 4 "
          "and + or - in column 5): the result is empty; check that it is the observation "
          "summary",
          "night.sum: 0 rows, 0 result lines, 0 lines to complete by hand, 1 other warning"}},
        {"an empty file",
         "",
         {"night.sum: warning: the file is empty: the result is empty too; choose the night's "
          ".sum file",
          "night.sum: 0 rows, 0 result lines, 0 lines to complete by hand, 1 other warning"}},
    });
}

// The losses the result carries without a word from the converter.
TEST(Findings, EverySilentLossIsNamed) {
    expect_printed({
        {"the row's own estimate replaced by the next line's",
         lines({row(at(1), " 3.4", "a 3 V 4 b"), "c 1 V 2 d", row(at(2), " 3.4", "a 3 V 4 b"),
                "a3V4b"}),
         {"night.sum:1:78: warning: the row's own estimate a3V4b (column 78) is lost: the "
          "estimate c1V2d of the line after the row (line 2) is written in its place in result "
          "line 1; keep one of the two: delete the row's own estimate or the line after it",
          "night.sum: 2 rows, 2 result lines, 0 lines to complete by hand, 1 other warning"}},
        {"a row's own estimate begun left of column 78",
         lines({row(at(1)).append("     a 3 V 4 b"), row(at(2)).append("         a 3 V 4 b"),
                row(at(3)).append("           a 3 V 4 b")}),
         {"night.sum:1:78: warning: lone V to complete by hand in result line 1: the row's text "
          "from column 78 holds no estimate in a form varkon reads: \"4 b\"; write the "
          "estimate from column 78 as a 3 V 4 b or a3V4b",
          "night.sum:1:72: warning: the estimate \"a 3 V 4 b\" begins at column 72, but varkon "
          "reads a row's estimate from column 78 on: it writes V in result line 1; begin the "
          "estimate at column 78",
          "night.sum:2:76: warning: the estimate \"a 3 V 4 b\" begins at column 76, but varkon "
          "reads a row's estimate from column 78 on: it writes 3V4b in result line 2; begin the "
          "estimate at column 78",
          "night.sum: 3 rows, 3 result lines, 1 line to complete by hand, 2 other warnings"}},
        {"an estimate one line too far down, after an empty line and after a note",
         lines({row(at(1)), "", "a 3 V 4 b", row(at(2)), "clear sky", "a 3 V 4 b"}),
         {"night.sum:1: warning: lone V to complete by hand in result line 1: the line after the "
          "row (line 2) is empty; write the estimate on line 2",
          "night.sum:3: warning: the estimate a3V4b on this line is not read: the row at line 1 "
          "takes its estimate from line 2 only, which is empty; move the estimate up to line 2, "
          "or delete the empty line",
          "night.sum:4: warning: lone V to complete by hand in result line 2: the line after the "
          "row (line 5) holds no estimate in a form varkon reads: \"clear sky\"; write the "
          "estimate on line 5 as a 3 V 4 b or a3V4b",
          "night.sum:6: warning: the estimate a3V4b on this line is not read: the row at line 4 "
          "takes its estimate from line 5 only, which holds none; move the estimate up to line "
          "5, and the note below it",
          "night.sum: 2 rows, 2 result lines, 2 lines to complete by hand, 2 other warnings"}},
        {"a typo in the leading field of the line after a row: no row, and no estimate either",
         lines({row(at(1)), row(at(2), " 3.4", "", "OMI CET   ", "194A+49 "), "a 1 V 2 b"}),
         {"night.sum:1: warning: lone V to complete by hand in result line 1: the line after the "
          "row (line 2) holds no estimate in a form varkon reads: \"194A+49 OMI CET   "
          "2448765.4114  3.4:                        ...\"; write the estimate on line 2 as a 3 "
          "V 4 b or a3V4b",
          "night.sum:2:4: warning: this line has the fields of an observation row but is not "
          "converted: column 4 must be a digit and holds \"A\"; write the leading field as "
          "digits with + or - in column 5 (0214-03)",
          summary_1_row + "1 line to complete by hand, 1 other warning"}},
        {"a typo in the leading field, and the fields of a row without one",
         lines({row(at(1)), "a 1 V 2 b", row(at(2), " 3.4", "", "OMI CET   ", "1946_49 "),
                "a 1 V 2 b", row(at(3), " 3.4", "", "OMI CET   ", "194A+49 "), "a 1 V 2 b",
                "  46 49 R CYG                  12.5"}),
         {"night.sum:3:5: warning: this line has the fields of an observation row but is not "
          "converted: column 5 must be + or - and holds \"_\"; write the leading field as "
          "digits with + or - in column 5 (0214-03)",
          "night.sum:5:4: warning: this line has the fields of an observation row but is not "
          "converted: column 4 must be a digit and holds \"A\"; write the leading field as "
          "digits with + or - in column 5 (0214-03)",
          "night.sum:7:5: warning: this line has the fields of an observation row but is not "
          "converted: column 5 must be + or - and holds a blank; write the leading field as "
          "digits with + or - in column 5 (0214-03)",
          summary_1_row + "0 lines to complete by hand, 3 other warnings"}},
        {"star names the result shows otherwise than meant",
         lines({row(at(1), " 3.4", "", "R CGY     "), "a 1 V 2 b",
                row(at(2), " 3.4", "", "R  CYG    "), "a 1 V 2 b",
                row(at(3), " 3.4", "", "NOSPACENAM"), "a 1 V 2 b",
                row(at(4), " 3.4", "", "R cyg     "), "a 1 V 2 b",
                row(at(5), " 3.4", "", "R XYZ     "), "a 1 V 2 b",
                row(at(6), " 3.4", "", " R AND    "), "a 1 V 2 b",
                row(at(7), " 3.4", "", "R Cyg     "), "a 1 V 2 b",
                row(at(8), " 3.4", "", "Z UMA X   "), "a 1 V 2 b"}),
         {"night.sum:1:11: warning: the constellation CGY is none of the 88: the result shows "
          "\"R CGY\" in result line 1; write CYG if CYG is meant",
          "night.sum:3:11: warning: the star field \"R  CYG    \" (columns 9-18) has two blanks "
          "after the name, so the constellation is empty: the result shows \"R \" in result "
          "line 2 and CYG is lost; write one blank between the name and the constellation (R "
          "CYG)",
          "night.sum:5:9: warning: the star field \"NOSPACENAM\" (columns 9-18) has no blank "
          "between the name and the constellation: the result shows \"NOSPACENAM \" in result "
          "line 3 and every later column moves one place right; write the name, one blank and "
          "the constellation within columns 9-18 (V1500 CYG)",
          "night.sum:7:11: warning: the constellation cyg is none of the 88: the result shows "
          "\"R cyg\" in result line 4; write CYG if CYG is meant",
          "night.sum:9:11: warning: the constellation XYZ is none of the 88: the result shows "
          "\"R XYZ\" in result line 5; write the IAU abbreviation in capitals (CYG, UMA)",
          "night.sum:11:9: warning: the star field \" R AND    \" (columns 9-18) begins with a "
          "blank, so the name is empty and R is taken for the constellation: the result shows "
          "\" R\" in result line 6; write the name from column 9 (R CYG)",
          "night.sum: 8 rows, 8 result lines, 0 lines to complete by hand, 6 other warnings"}},
        {"characters that are not ASCII in an estimate or a star field",
         lines({row(at(1)),
                "a 3 V 4 \xC2\xA0"
                "b",
                row(at(2)),
                "a 3 V 4 \xA0"
                "b",
                row(at(3)),
                "a 3 V 4\xC2\xA0"
                "b",
                row(at(4)), "a 3 V 4 \xC4\x8D", row(at(5), " 3.4", "", "R \xC8YG     "),
                "a 1 V 2 b", row(at(6)), "a 1 V 2 b, 10\xC2\xB0 above the horizon"}),
         {"night.sum:1: warning: the line after the row (line 2) holds a non-breaking space, "
          "which varkon takes for no blank and no letter: b is lost (written a3V4 in result line "
          "1); type the estimate with plain letters, digits and blanks (a3V4b)",
          "night.sum:3: warning: the line after the row (line 4) holds a non-breaking space saved "
          "in a code page of Windows, which varkon takes for no blank and no letter: b is lost "
          "(written a3V4 in result line 2); type the estimate with plain letters, digits and "
          "blanks (a3V4b)",
          "night.sum:5: warning: the line after the row (line 6) holds a non-breaking space, "
          "which varkon takes for no blank and no letter: the estimate in result line 3 carries "
          "it, between a3V4 and b; type the estimate with plain letters, digits and blanks "
          "(a3V4b)",
          "night.sum:7: warning: the line after the row (line 8) holds the letter \xC4\x8D, which "
          "varkon takes for no blank and no letter: \xC4\x8D is lost (written a3V4 in result line "
          "4); name the comparison stars with the letters A to Z",
          "night.sum:9:11: warning: the star field \"R ?YG     \" (columns 9-18) holds a "
          "character saved in a code page of Windows or DOS, not as UTF-8, which is no blank "
          "and no letter to varkon: the result shows \"R ?YG\" in result line 5; type the "
          "star's name with plain letters and one blank (SS CYG)",
          "night.sum: 6 rows, 6 result lines, 0 lines to complete by hand, 5 other warnings"}},
        {"a row repeated",
         lines({row(at(1)), "a 1 V 2 b", row(at(1)), "a 1 V 2 b", row(at(1), " 3.5"), "a 1 V 2 b"}),
         {"night.sum:3:9: warning: the row repeats line 1 word for word: the observation is sent "
          "twice; delete one of the two rows, or mend its date",
          "night.sum:5:9: warning: the row has the star and the Julian Date of line 3 (OMI CET "
          "2448765.4107): the observation is sent twice; delete one of the two rows, or mend "
          "its date",
          "night.sum: 3 rows, 3 result lines, 0 lines to complete by hand, 2 other warnings"}},
        {"dates far from the night's: days before it, years after it",
         lines({row(at(1)), "a 1 V 2 b", row("2448755.4321"), "a 1 V 2 b", row(at(2)), "a 1 V 2 b",
                row("2449765.4321"), "a 1 V 2 b", row(at(3)), "a 1 V 2 b"}),
         {"night.sum:3:19: note: the Julian Date 2448755.4321 is 9 days before the night of the "
          "rows above it (line 1: 2448765.4107); check the digits of this date, or of line 1's",
          "night.sum:7:19: note: the Julian Date 2449765.4321 is 1000 days after the night of "
          "the rows above it (line 5: 2448765.4114); check the digits of the date",
          "night.sum: 5 rows, 5 result lines, 0 lines to complete by hand, 0 other warnings, 2 "
          "notes"}},
        {"nights weeks apart in one log are no finding; two rows that agree begin a stretch",
         lines({row(at(1)), "a 1 V 2 b", row("2448790.4321"), "a 1 V 2 b", row("2448850.4321"),
                "a 1 V 2 b", row("2448700.4321"), "a 1 V 2 b", row("2448700.4400"), "a 1 V 2 b",
                row("2448701.4500"), "a 1 V 2 b"}),
         {"night.sum:7:19: note: the Julian Date 2448700.4321 is 150 days before the night of "
          "the rows above it (line 5: 2448850.4321); check the digits of this date, or of line "
          "5's",
          "night.sum: 6 rows, 6 result lines, 0 lines to complete by hand, 0 other warnings, 1 "
          "note"}},
        {"a row too short to reach the chart and the comments",
         lines({"0214-03 OMI CET   2448765.4321  3.4:", "a 1 V 2 b"}),
         {"night.sum:1:37: note: the row ends at column 36, before columns 63-66 (chart and "
          "comments), which the result shows as blanks in result line 1; fill the row with "
          "blanks or its chart and comments up to column 66",
          summary_1_row + "0 lines to complete by hand, 0 other warnings, 1 note"}},
    });
}

// Widens each character to two bytes by adding a zero byte, in front for big-endian and behind for
// little-endian. This is right for the ASCII text used here, not for UTF-8 input. No byte-order
// mark is written; a case that wants one puts it in front.
std::string utf16(std::string_view text, bool big_endian) {
    std::string bytes;
    for (const char c : text) {
        if (big_endian) bytes += '\0';
        bytes += c;
        if (!big_endian) bytes += '\0';
    }
    return bytes;
}

// Files that are no plain text: one finding that says what the file is,
// and nothing about the bytes it is made of.
TEST(Findings, OnFilesThatAreNoPlainText) {
    // A good night that would give one row and one result line as plain text. Every case contains
    // it in some form and still expects 0 rows, which shows that such a file is not read for rows
    // at all.
    const std::string night = lines({row(), "a 1 V 2 b"});
    const std::string empty = "night.sum: 0 rows, 0 result lines, 0 lines to complete by hand, ";
    // This part ends with an open parenthesis and the next one begins by closing it, so a case
    // adds only the byte order in between. The case with an unknown order has no parenthesis and
    // spells out its whole text.
    const std::string utf16_line = "night.sum: warning: the file is saved as UTF-16 (";
    const std::string utf16_end =
        "), not as plain text: varkon reads no row of it; save it as plain text (ANSI or UTF-8) "
        "and review it again";
    // The length 6 is given because the bytes include a zero, at which a plain C string would end.
    // They also hold two Ctrl-Z and other control bytes, each of which would raise a finding in a
    // text file, and the good night follows them.
    const std::string binary = std::string("\x1a\x00\x01\xff\x1a\n", 6) + night;
    // Each file type is recognised from its first bytes, so the signature goes in front of the
    // same binary tail. UTF-16 is expected to be recognised without a mark too, from the zero
    // bytes between the characters; when an empty line comes first the format is still found, but
    // the message leaves the byte order out.
    expect_printed({
        {"UTF-16, little-endian, with its mark",
         then("\xFF\xFE", utf16(night, false)),
         {utf16_line + "little-endian, with its byte-order mark" + utf16_end,
          empty + "1 other warning"}},
        {"UTF-16, big-endian, with its mark",
         then("\xFE\xFF", utf16(night, true)),
         {utf16_line + "big-endian, with its byte-order mark" + utf16_end,
          empty + "1 other warning"}},
        {"UTF-16, little-endian, without a mark",
         utf16(night, false),
         {utf16_line + "little-endian" + utf16_end, empty + "1 other warning"}},
        {"UTF-16, big-endian, without a mark",
         utf16(night, true),
         {utf16_line + "big-endian" + utf16_end, empty + "1 other warning"}},
        {"UTF-16 after an empty line, its byte order unknown",
         utf16("\r\n" + night, false),
         {"night.sum: warning: the file is saved as UTF-16, not as plain text: varkon reads no "
          "row of it; save it as plain text (ANSI or UTF-8) and review it again",
          empty + "1 other warning"}},
        {"an image, its Ctrl-Z not named",
         then("\x89PNG\r\n", binary),
         {"night.sum: warning: the file is a PNG image, not an observation summary: varkon reads "
          "no row of it; choose the .sum file the logging program writes",
          empty + "1 other warning"}},
        {"an archive",
         then("PK\x03\x04", binary),
         {"night.sum: warning: the file is a ZIP archive, or a document saved in one (a "
          "word-processor or spreadsheet file such as .docx, .xlsx or .odt), not an observation "
          "summary: varkon reads no row of it; unpack the summary, or save the document as "
          "plain text",
          empty + "1 other warning"}},
        {"a program",
         then(std::string("MZ\x90\0\x03\0", 6), binary),
         {"night.sum: warning: the file is a Windows program, not an observation summary: varkon "
          "reads no row of it; choose the .sum file the logging program writes",
          empty + "1 other warning"}},
        {"a PDF",
         then("%PDF-1.4\n", binary),
         {"night.sum: warning: the file is a PDF document, not an observation summary: varkon "
          "reads no row of it; save the summary from the logging program as plain text",
          empty + "1 other warning"}},
    });
}

TEST(Findings, CarryTheirKindSeverityPlaceAndTexts) {
    const review_result review = review_observations(
        lines({row(at(1)), "a  2 V 3 b", row(at(2)), "clouds", row("2448765.432 ")}));
    // The entries are indexed below, so a wrong count has to end the test here instead of reading
    // past the vector.
    ASSERT_EQ(review.lines.size(), 3u);
    const reviewed_line& changed = review.lines[0];
    EXPECT_EQ(changed.line, 1u);
    EXPECT_TRUE(changed.is_row);
    EXPECT_TRUE(changed.converted);
    EXPECT_EQ(changed.result_line, 1u);
    // at(1) gives 2448765.4107, which the result rounds to 2448765.411. A Julian day begins at
    // noon, so the calendar date is half a day ahead in its fraction: .411 becomes .911 of
    // 1992-05-22. The constellation changes from CET to Cet.
    EXPECT_EQ(changed.result,
              "OMI Cet   2448765.411    3.4      1992-05-22.911      C 12      2V3b:");
    ASSERT_EQ(changed.findings.size(), 1u);
    EXPECT_EQ(changed.findings[0].kind, finding_kind::estimate_changed);
    // Weight and severity are separate fields. The weight tells a line to complete by hand from
    // another warning, a difference that the severity does not show: a lone V is printed as a
    // warning as well.
    EXPECT_EQ(changed.findings[0].weight, finding_weight::warning);
    EXPECT_EQ(changed.findings[0].severity, finding_severity::warning);
    EXPECT_EQ(changed.findings[0].result_line, 1u);
    // `typed` keeps the two blanks exactly as entered and `written` is what reached the result, so
    // a caller can show both without taking the message apart.
    EXPECT_EQ(changed.findings[0].typed, "a  2 V 3 b");
    EXPECT_EQ(changed.findings[0].written, "2V3b");
    EXPECT_EQ(changed.findings[0].hint,
              "write one blank between the parts of the estimate (a 3 V 4 b)");

    const reviewed_line& lone = review.lines[1];
    EXPECT_EQ(lone.line, 3u);
    ASSERT_EQ(lone.findings.size(), 1u);
    EXPECT_EQ(lone.findings[0].kind, finding_kind::lone_v);
    EXPECT_EQ(lone.findings[0].weight, finding_weight::to_complete);
    EXPECT_EQ(lone.findings[0].typed, "clouds");
    EXPECT_EQ(lone.findings[0].result_line, 2u);

    // The last row takes "V" from its short own columns, and its date reads as 0.
    const reviewed_line& last = review.lines[2];
    EXPECT_EQ(last.line, 5u);
    // One row can carry several findings. The lone V comes first and the date second, which is the
    // order in which they are printed.
    ASSERT_EQ(last.findings.size(), 2u);
    EXPECT_EQ(last.findings[0].kind, finding_kind::lone_v);
    EXPECT_EQ(last.findings[1].kind, finding_kind::not_a_number);
    // Column 19 is where the date field begins. The trailing blank in "2448765.432 " keeps the
    // twelve-character field from being read as a number.
    EXPECT_EQ(last.findings[1].column, 19u);
    EXPECT_EQ(review.summary.to_complete, 2u);
    EXPECT_EQ(review.summary.warnings, 2u);
    EXPECT_TRUE(needs_review(review.summary));
}

TEST(Findings, KindNamesAreDistinctAndStable) {
    // Scripts key on these names: a renamed kind breaks them.
    EXPECT_STREQ(finding_kind_name(finding_kind::lone_v), "lone_v");
    EXPECT_STREQ(finding_kind_name(finding_kind::tab), "tab");
    EXPECT_STREQ(finding_kind_name(finding_kind::utf16_file), "utf16_file");
    std::vector<std::string> names;
    // Runs through the values from 0 to binary_file, which needs the enumerators to be
    // consecutive. A kind placed after binary_file would not be reached, so the bound has to move
    // with the last one.
    for (int k = 0; k <= static_cast<int>(finding_kind::binary_file); ++k)
        names.emplace_back(finding_kind_name(static_cast<finding_kind>(k)));
    // adjacent_find compares neighbours only, so the names are sorted first to bring equal ones
    // together. The copy leaves `names` in the order of the enumeration.
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    // A name of "unknown" anywhere in the range fails the test, even if just one kind has it and
    // the check for duplicates passes.
    EXPECT_EQ(std::count(names.begin(), names.end(), "unknown"), 0);
}

// A clean night raises nothing but its lone Vs: each check that fires on a
// well-formed night would teach observers to skip the review.
TEST(Findings, OnTheExampleNightAreItsLoneVsAlone) {
    // The example night and its expected result are read from the source tree, so a change to
    // either file must keep the two in step.
    const std::string night =
        varkon::testing::read_file(std::filesystem::path(VARKON_SOURCE_DIR) / "examples/night.sum");
    const std::string expected = varkon::testing::read_file(
        std::filesystem::path(VARKON_SOURCE_DIR) / "examples/night.expected");
    // An empty night would raise the finding for an empty file and say nothing about lone Vs, so
    // the test stops before it compares anything.
    ASSERT_FALSE(night.empty());
    std::size_t lone_in_result = 0;
    // Goes from one CR LF to the next; `at` is the place of the line end, and the search resumes
    // two bytes later, behind it. Text after the last line end is not looked at.
    for (std::size_t at = expected.find("\r\n"); at != std::string::npos;
         at = expected.find("\r\n", at + 2)) {
        // A result line ends in its estimate and a colon. The seven characters from at - 8 are
        // therefore six blanks and a V, with the colon at at - 1 left out of the comparison. An
        // estimate such as 2V3b: does not match, as its V has no blanks in front. The test for 8
        // comes first because `at` is unsigned and the subtraction would wrap.
        if (at >= 8 && expected.compare(at - 8, 7, "      V") == 0) ++lone_in_result;
    }
    const review_result review = review_observations(night);
    std::size_t lone = 0;
    for (const reviewed_line& line : review.lines) {
        for (const finding& f : line.findings) {
            // A finding of another kind fails here and is printed in full, so the log shows what
            // was raised on the example.
            EXPECT_EQ(f.kind, finding_kind::lone_v) << finding_line("night.sum", f);
            if (f.kind == finding_kind::lone_v) ++lone;
        }
    }
    // Without this, a review and a count that both found nothing would agree at 0 and the test
    // would pass without having checked anything.
    EXPECT_GT(lone, 0u);
    // The two counts come from different sources, the findings on the input and the text of the
    // expected result, so a lone V that goes unreported or is reported twice shows up as a
    // difference.
    EXPECT_EQ(lone, lone_in_result);
}

// An empty `texts` means that no finding may be raised, not that findings are left unchecked.
struct typed_case {
    std::string typed;
    std::string written;
    std::vector<std::string> texts;  // the findings' texts, in order
};

TEST(Findings, OnAnEstimateTypedForALoneV) {
    // In the first case a - is put between the step count 4 and the star 145, since the digits
    // would otherwise run together; that is a normal form and raises nothing. In the last case 250
    // blanks and 11 characters make 261. The first 255 end after "a 3 V", which is no complete
    // estimate, so V is written and two findings follow. The quoted text is cut after 60
    // characters.
    const std::vector<typed_case> cases = {
        {"a 3 V 4 145", "a3V4-145", {}},
        {"a12V3b", "2V3b", {"estimate written as 2V3b, but \"a12V3b\" was typed: a1 is lost"}},
        {"clouds",
         "V",
         {"lone V to complete by hand: \"clouds\" holds no estimate in a form varkon reads"}},
        {"a\t3\tV\t4\tb",
         "V",
         {"lone V to complete by hand: \"a 3 V 4 b\" has tabs between its parts, and varkon "
          "takes a tab for no blank"}},
        {"a 3 V 4 \xC2\xA0"
         "b",
         "a3V4",
         {"the estimate holds a non-breaking space, which varkon takes for no blank and no "
          "letter: b is lost (written a3V4)"}},
        {std::string(250, ' ') + "a 3 V 4 145",
         "V",
         {"lone V to complete by hand: \"" + std::string(60, ' ') +
              "...\" holds no estimate in a form varkon reads",
          "the estimate is 261 characters long; varkon looks for it in its first 255 only"}},
    };
    for (const typed_case& c : cases) {
        SCOPED_TRACE(c.typed);
        const typed_estimate_review review = review_typed_estimate(c.typed);
        EXPECT_EQ(review.written, c.written);
        // Collecting the texts first lets one comparison check their number, order and wording.
        std::vector<std::string> texts;
        for (const finding& f : review.findings) texts.push_back(f.text);
        EXPECT_EQ(texts, c.texts);
    }
    // The table compares texts alone, so kind, weight and hint are checked on one further call.
    // The hint names no column or line, because this text has no place in a file.
    const typed_estimate_review lone = review_typed_estimate("clouds");
    ASSERT_EQ(lone.findings.size(), 1u);
    EXPECT_EQ(lone.findings[0].kind, finding_kind::lone_v);
    EXPECT_EQ(lone.findings[0].weight, finding_weight::to_complete);
    EXPECT_EQ(lone.findings[0].hint, "write the estimate as a 3 V 4 b or a3V4b");
}

// Whatever is typed, the estimate the page is told is the normaliser's own,
// and every finding on it is one line of text.
TEST(Findings, OnAnyTypedEstimateWriteTheNormalisersEstimate) {
    // The standard fixes the sequence of mt19937 for a given seed, and the remainders below avoid
    // the distributions, whose results differ between libraries. The same 2000 inputs are
    // therefore tried everywhere.
    std::mt19937 random(20261225);
    // The pieces are those on which the reading of an estimate turns: single and double blanks, a
    // tab, both cases of V, one to three digits, a -, letters, and characters outside ASCII both
    // as UTF-8 and as a lone byte. Joined at random, they give correct estimates as well as broken
    // ones.
    const std::string pieces[] = {" ",  "a",        "V",    "v",        "3", "12",  "-",
                                  "\t", "\xC2\xA0", "\xA0", "\xC4\x8D", "b", "145", "  "};
    for (int k = 0; k < 2000; ++k) {
        std::string typed;
        // Gives 0 to 11 pieces, so empty input is tried as well. The longest piece has three
        // bytes, which keeps every input within 33 bytes and far from the limit of 255.
        const int count = static_cast<int>(random() % 12);
        for (int i = 0; i < count; ++i) typed += pieces[random() % std::size(pieces)];
        SCOPED_TRACE(typed);
        // The expected value comes from calling the normaliser directly. It works in place, so
        // `expected` holds the typed text before the call and the written estimate after it.
        short_string expected = to_short(typed);
        normalise_estimate(expected);
        const typed_estimate_review review = review_typed_estimate(typed);
        EXPECT_EQ(review.written, view(expected));
        for (const finding& f : review.findings) {
            EXPECT_FALSE(f.text.empty());
            EXPECT_EQ(f.text.find_first_of("\r\n"), std::string::npos);
        }
        // A lone V is always explained.
        if (review.written == "V") {
            // The list must not be empty before its first element is read. The lone V has to come
            // first, even when other findings explain why it arose.
            ASSERT_FALSE(review.findings.empty());
            EXPECT_EQ(review.findings[0].kind, finding_kind::lone_v);
        }
    }
}

TEST(Messages, ForPeopleForScriptsAndAsJson) {
    // Only some members are set, so the defaults are tested too: the finding comes out as a
    // warning, and its `written` text is empty.
    finding f;
    f.kind = finding_kind::not_ascii;
    f.line = 8;
    f.column = 19;
    // The text holds double quotes and a byte that is not UTF-8, two things the three formats
    // treat differently. The literal is split after \xA0 so that the b is not taken into the hex
    // escape.
    f.text =
        "the estimate \"a3V4\xA0"
        "b\" is \"odd\"";
    f.hint = "use blanks";
    f.result_line = 5;
    f.typed = "a\t3";
    // The line for people passes the quotes and the raw byte through unchanged and joins the hint
    // with a semicolon. The typed text is not printed.
    EXPECT_EQ(finding_line("night.sum", f),
              "night.sum:8:19: warning: the estimate \"a3V4\xA0"
              "b\" is \"odd\"; use blanks");
    // Quotes and the raw byte stay as they are here as well, while the tab in `typed` is escaped
    // because a real one would begin a new field. The last tab is followed by the empty `written`
    // field.
    EXPECT_EQ(finding_tsv("night.sum", f),
              "finding\tnight.sum\t8\t19\twarning\tnot_ascii\tthe estimate \"a3V4\xA0"
              "b\" is \"odd\"\tuse blanks\t5\ta\\t3\t");
    // A byte that is not UTF-8 becomes the Latin-1 character of its value,
    // so every line is valid JSON.
    EXPECT_EQ(finding_json("night.sum", f),
              "{\"file\":\"night.sum\",\"line\":8,\"column\":19,\"severity\":\"warning\","
              "\"kind\":\"not_ascii\",\"message\":\"the estimate \\\"a3V4\\u00a0b\\\" is "
              "\\\"odd\\\"\",\"hint\":\"use blanks\",\"result_line\":5,\"typed\":\"a\\t3\","
              "\"written\":\"\"}");
    // This finding has no line, column or hint. The printed line then drops the place and the
    // semicolon. JSON keeps "line" as 0, "column" as null and "hint" as an empty string, but
    // leaves out result_line, typed and written altogether.
    finding whole;
    whole.kind = finding_kind::no_rows;
    whole.severity = finding_severity::note;
    whole.text = "no rows";
    EXPECT_EQ(finding_line("night.sum", whole), "night.sum: note: no rows");
    EXPECT_EQ(finding_json("night.sum", whole),
              "{\"file\":\"night.sum\",\"line\":0,\"column\":null,\"severity\":\"note\","
              "\"kind\":\"no_rows\",\"message\":\"no rows\",\"hint\":\"\"}");
    // A line without a column prints one number after the file name, with no empty place for the
    // column. The severity is changed too, so the three words warning, note and error all appear
    // in this test.
    finding no_column = whole;
    no_column.line = 3;
    no_column.severity = finding_severity::error;
    EXPECT_EQ(finding_line("night.sum", no_column), "night.sum:3: error: no rows");
}

// Every number as std::to_chars writes it: each one below a million, every
// 997th up to a hundred million, and the lengths beyond, at each power of
// ten and next to it.
TEST(Messages, NumbersAreWrittenAsTheirDigits) {
    // All numbers are gathered first and then go through one comparison, so each range is checked
    // in the same way.
    std::vector<std::uint64_t> numbers;
    for (std::uint64_t n = 0; n < 1000000; ++n) numbers.push_back(n);
    // The step 997 ends in 7 and shares no factor with 10, so the last digits keep changing from
    // one number to the next. This samples the numbers of seven and eight digits without trying
    // all of them.
    for (std::uint64_t n = 1000000; n < 100000000; n += 997) numbers.push_back(n);
    // Runs from 10^7 to 10^19, the largest power of ten that 64 bits can hold. 10^18 is still
    // below UINT64_MAX / 10 and may be multiplied; 10^19 is not, so the next value is set to 0 and
    // ends the loop. Multiplying without the test would wrap to some other number and go on.
    for (std::uint64_t power = 10000000; power != 0;
         power = power <= UINT64_MAX / 10 ? power * 10 : 0) {
        // power - 1 is the largest number of one length and power the smallest of the next:
        // 9999999 has seven digits and 10000000 has eight. At 10^19 the last two products exceed
        // 64 bits and wrap, which is defined for unsigned numbers and simply gives two more values
        // to test.
        for (const std::uint64_t n : {power - 1, power, power + 1, power * 2 - 1, power * 9 + 7})
            numbers.push_back(n);
    }
    numbers.push_back(UINT64_MAX);
    numbers.push_back(UINT64_MAX - 9);
    for (const std::uint64_t n : numbers) {
        // UINT64_MAX, 18446744073709551615, has 20 digits, so 20 characters are just enough.
        // Neither function adds a terminating zero, and the texts are therefore measured by the
        // returned end pointers.
        char written[20];
        char expected[20];
        const char* const end = put_decimal(written, n);
        const char* const expected_end = std::to_chars(expected, expected + 20, n).ptr;
        // An assertion ends the test at the first wrong number; with over a million of them, going
        // on could fill the log with the same failure.
        ASSERT_EQ(std::string_view(written, static_cast<std::size_t>(end - written)),
                  std::string_view(expected, static_cast<std::size_t>(expected_end - expected)));
    }
}

// A finding's place, as put in the room the line is given, for line numbers
// and columns of every length: the room is written just as the line is.
TEST(Messages, PlacesOfEveryLengthArePrintedAsTheirNumbers) {
    // The values lie where the length or the width changes: 9 and 10, 99 and 100, eight and nine
    // digits, the last number of 32 bits and the first beyond it, and the largest of 64 bits.
    const std::vector<std::uint64_t> lines = {1,
                                              9,
                                              10,
                                              99,
                                              100,
                                              12345,
                                              99999999,
                                              100000000,
                                              4294967295,
                                              4294967296,
                                              18446744073709551615u};
    for (const std::uint64_t line : lines) {
        // Column 0 means that there is none and must not be printed. The others have one, two and
        // three digits, up to the 255 characters that are read of a row.
        for (const std::uint32_t column : {0u, 7u, 78u, 255u}) {
            SCOPED_TRACE(line);
            finding f;
            f.line = line;
            f.column = column;
            f.text = "a finding";
            // finding_line_room gives the size to provide before anything is written, and
            // put_finding_line writes into that space and returns the end of the text. The room
            // must never be smaller than the line, since the writer is not told where the buffer
            // ends; it may be larger, so the string is then cut to the length really written.
            std::string printed(finding_line_room("night.sum", f), '\0');
            printed.resize(static_cast<std::size_t>(
                put_finding_line(printed.data(), "night.sum", f) - printed.data()));
            const std::string place =
                std::to_string(line) + (column != 0 ? ":" + std::to_string(column) : "");
            EXPECT_EQ(printed, "night.sum:" + place + ": warning: a finding");
            // Both ways of making the line have to agree, so a change to one of them must be
            // carried over to the other.
            EXPECT_EQ(printed, finding_line("night.sum", f));
        }
    }
}

}  // namespace
}  // namespace varkon
