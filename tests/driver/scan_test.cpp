#include "driver/scan.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "driver/entry.h"
#include "textio/memory_run.h"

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

// ------------------------------------------------------------ the observer

// What an observer is told, one text an event, and the result file's bytes
// at the places it is told.
struct told {
    std::vector<std::string> events;
    std::vector<std::string> unwritten;  // the unwritten part of each result line
    std::vector<std::string> estimates;  // the estimate told with each result line
};

void tell_line(void* context, const observed_line& l) {
    static_cast<told*>(context)->events.push_back(
        "line " + std::to_string(l.number) + (l.is_row ? " row" : "") + " at " +
        std::to_string(l.offset) + " took " + std::to_string(l.bytes_taken) + " length " +
        std::to_string(l.length_in_file) + " kept " + std::to_string(l.text->length) + " cut " +
        std::to_string(l.cut_length) + " kinds " + std::to_string(l.kept_kinds) + "/" +
        std::to_string(l.cut_kinds) + (l.beyond_end ? " beyond" : ""));
}

void tell_row(void* context, const observed_row& r) {
    static_cast<told*>(context)->events.push_back(
        "row " + std::to_string(r.row->number) + " next " +
        (r.next != nullptr ? std::to_string(r.next->number) : "none") +
        (r.own_estimate ? " own" : " from next") + " result " + std::to_string(r.result_number) +
        " at " + std::to_string(r.result_offset));
}

void tell_result(void* context, const observed_result& r) {
    told& t = *static_cast<told*>(context);
    t.events.push_back("result of " + std::to_string(r.row_number) + ": " +
                       std::to_string(r.result_number) + " at " + std::to_string(r.offset) +
                       " length " + std::to_string(r.length));
    t.unwritten.emplace_back(r.unwritten);
    t.estimates.emplace_back(r.estimate != nullptr ? view(*r.estimate) : "(none)");
}

void tell_end(void* context, const observed_end& e) {
    static_cast<told*>(context)->events.push_back("end after " + std::to_string(e.lines) +
                                                  " lines at " + std::to_string(e.offset) +
                                                  (e.at_end_mark ? " at a Ctrl-Z" : ""));
}

struct observed_run {
    told seen;
    std::uint64_t beyond = 0;
    bool observed = true;
};

void convert_observed(void* context) {
    observed_run& run = *static_cast<observed_run*>(context);
    const scan_observer observer{tell_line, tell_row, tell_result, tell_end, &run.seen};
    open_files(memory_observation_name, memory_result_name);
    if (run.observed) {
        scan_observations(observer);
        run.beyond = read_past_end_mark(observer);
    } else {
        scan_observations();
    }
    close_files();
}

const std::string row_a = "0214-03 OMI CET   2448765.4321  3.4:                          C 12";
const std::string row_b = "2138+43 SS  CYG   2448766.5000 11.2                           C 12";

TEST(ScanObserver, IsToldEveryLineRowResultAndTheEnd) {
    const std::string long_tail = std::string(200, 'x') + "\t\xC3\xA9";
    const std::string input =
        "\xEF\xBB\xBF"
        "note\r\n" +
        row_a + "\r\n" + "a 3 V 4 145\n" + row_b + "\r" + row_a + long_tail + "\r\n" + row_b;
    observed_run run;
    memory_files files;
    files.whole_input = input;
    const memory_run ended = run_in_memory(files, convert_observed, &run);
    ASSERT_FALSE(ended.stopped) << ended.report;
    const std::vector<std::string> expected = {
        "line 1 at 3 took 6 length 4 kept 4 cut 0 kinds 0/0",
        "line 2 row at 9 took 68 length 66 kept 66 cut 0 kinds 0/0",
        "line 3 at 77 took 12 length 11 kept 11 cut 0 kinds 0/0",
        "row 2 next 3 from next result 1 at 0",
        "result of 2: 1 at 0 length 75",
        "line 4 row at 89 took 67 length 66 kept 66 cut 0 kinds 0/0",
        // 66 + 203 characters: the last 14 are cut, a tab and two bytes of
        // UTF-8 among them.
        "line 5 row at 156 took 271 length 269 kept 255 cut 14 kinds 0/9",
        "row 4 next 5 own result 2 at 75",
        "result of 4: 2 at 75 length 68",
        "line 6 row at 427 took 66 length 66 kept 66 cut 0 kinds 0/0",
        "row 5 next 6 own result 3 at 143",
        "result of 5: 3 at 143 length 68",
        "row 6 next none own result 4 at 211",
        "result of 6: 4 at 211 length 68",
        "end after 6 lines at 493",
    };
    EXPECT_EQ(run.seen.events, expected);
    EXPECT_EQ(input.size(), 493u);
    // Each result line's place holds that line, CR LF last; the result is
    // small enough to stay in the buffer until the file is closed. The
    // estimate told with it is the one the line carries between the 64
    // columns of the row and the mark: normalised from the next line, "V"
    // for a row shorter than column 78 and for one whose text from there
    // holds no estimate.
    ASSERT_EQ(run.seen.unwritten.size(), 4u);
    const std::vector<std::string> estimates = {"a3V4-145", "V", "V", "V"};
    EXPECT_EQ(run.seen.estimates, estimates);
    std::uint64_t at = 0;
    for (std::size_t i = 0; i < run.seen.unwritten.size(); ++i) {
        const std::string& line = run.seen.unwritten[i];
        EXPECT_EQ(files.result.substr(at, line.size()), line);
        EXPECT_TRUE(line.ends_with("\r\n"));
        ASSERT_GE(line.size(), 67u);
        EXPECT_EQ(line.substr(64, line.size() - 67), run.seen.estimates[i]) << "result line " << i;
        at += line.size();
    }
    EXPECT_EQ(at, files.result.size());

    // Without an observer the result is the same.
    observed_run plain;
    plain.observed = false;
    memory_files again;
    again.whole_input = input;
    run_in_memory(again, convert_observed, &plain);
    EXPECT_EQ(again.result, files.result);
    EXPECT_TRUE(plain.seen.events.empty());
}

TEST(ScanObserver, IsToldTheLinesBehindACtrlZ) {
    const std::string input = row_a +
                              "\r\n\x1a"
                              "rest\r\n\x1a\x1a" +
                              row_b + "\r\n";
    observed_run run;
    memory_files files;
    files.whole_input = input;
    run_in_memory(files, convert_observed, &run);
    const std::vector<std::string> expected = {
        "line 1 row at 0 took 68 length 66 kept 66 cut 0 kinds 0/0",
        "row 1 next none own result 1 at 0",
        "result of 1: 1 at 0 length 68",
        "end after 1 lines at 68 at a Ctrl-Z",
        "line 2 at 69 took 6 length 4 kept 4 cut 0 kinds 0/0 beyond",
        "line 3 row at 77 took 68 length 66 kept 66 cut 0 kinds 0/0 beyond",
    };
    EXPECT_EQ(run.seen.events, expected);
    EXPECT_EQ(run.beyond, input.size() - 69);
}

// After a run-time error: the row it stopped at was told of without its
// result line; the lines the scan did not come to are read on and told of,
// then the end, then what stands behind the Ctrl-Z.
TEST(ScanObserver, IsToldTheLinesAfterAStop) {
    const std::string stopping =
        "0214-03 OMI CET   00000001e+38  3.4:                          C 12";
    const std::string input = row_a + "\r\n" + stopping + "\r\nnote\r\n" + row_b + "\x1a" + row_a;
    observed_run run;
    memory_files files;
    files.whole_input = input;
    const memory_run ended =
        run_in_memory(files, convert_observed, &run, [](void* context, const memory_run&) {
            observed_run& r = *static_cast<observed_run*>(context);
            const scan_observer observer{tell_line, tell_row, tell_result, tell_end, &r.seen};
            read_unconverted_lines(observer);
            r.beyond = read_past_end_mark(observer);
        });
    EXPECT_EQ(ended.status, 205);
    const std::vector<std::string> expected = {
        "line 1 row at 0 took 68 length 66 kept 66 cut 0 kinds 0/0",
        "line 2 row at 68 took 68 length 66 kept 66 cut 0 kinds 0/0",
        "row 1 next 2 own result 1 at 0",
        "result of 1: 1 at 0 length 68",
        "line 3 at 136 took 6 length 4 kept 4 cut 0 kinds 0/0",
        "row 2 next 3 from next result 2 at 68",
        "line 4 row at 142 took 66 length 66 kept 66 cut 0 kinds 0/0",
        "end after 4 lines at 208 at a Ctrl-Z",
        "line 5 row at 209 took 66 length 66 kept 66 cut 0 kinds 0/0 beyond",
    };
    EXPECT_EQ(run.seen.events, expected);
    EXPECT_EQ(run.beyond, 66u);
}

// A result line written out while it is put: the observer is told the part
// still held, the rest is in the file before it.
TEST(ScanObserver, IsToldTheUnwrittenPartOfALineThatCrossesAWriteOut) {
    std::string input;
    for (int k = 0; k < 1200; ++k) input += row_a + "\r\na 3 V 4 145\r\n";
    observed_run run;
    memory_files files;
    files.whole_input = input;
    run_in_memory(files, convert_observed, &run);
    std::uint64_t at = 0;
    std::size_t crossing = 0;
    for (const std::string& part : run.seen.unwritten) {
        if (part.size() < 75) {
            ++crossing;
            EXPECT_EQ(files.result.substr(at + 75 - part.size(), part.size()), part);
        }
        at += 75;
    }
    EXPECT_EQ(crossing, 1u) << "1200 lines of 75 bytes cross one write-out of 64 KiB";
    EXPECT_EQ(at, files.result.size());
}

}  // namespace
}  // namespace varkon
