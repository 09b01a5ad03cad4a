// Whole conversions by the built program: observation files in, result files,
// standard output and exit status compared byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/run_program.h"

namespace varkon::testing {
namespace {

namespace fs = std::filesystem;

// Observation rows of 66 characters and the columns 1 to 64 they give.
const std::string omi_row = "0214-03 OMI CET   2448765.4321  3.4:                          C 12";
// A Julian day begins at noon, so the calendar date is half a day ahead: 2448765.432 falls on 22
// May at .932. The fourth decimal of the row, .4321, is not carried over.
const std::string omi_columns = "OMI Cet   2448765.432    3.4      1992-05-22.932      C 12      ";
const std::string ss_row = "2138+43 SS CYG    2448630.5712<12.0                           B 07";
// Here the half day passes midnight: 2448630.571 gives 9 January at .071. Column 36 of this row is
// blank where the other row has a colon, so its result lines end in a blank after the estimate.
const std::string ss_columns = "SS Cyg    2448630.571   <12.0     1992-01-09.071      B 07      ";

// Fills up with blanks, so that text appended to the result starts in column `width` + 1. A text
// longer than `width` would be cut.
std::string padded(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

class Conversion : public ::testing::Test {
  protected:
    void SetUp() override { folder = make_temp_folder(); }
    void TearDown() override { fs::remove_all(folder); }

    // Converts `observations` and returns the result file's bytes, expecting
    // a normal end with nothing on standard output.
    std::string convert(const std::string& observations) {
        // The names are the same in every call, so from the second call of a test on the program
        // meets the previous result file. If it were not emptied, old bytes would remain behind a
        // shorter result.
        write_file(folder / "in.sum", observations);
        const run_result r = run_varkon({.arguments = {"in.sum", "out.txt"}, .directory = folder});
        // EXPECT and not ASSERT, because an ASSERT returns without a value and cannot stand in a
        // function that returns a string.
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, "");
        return read_file(folder / "out.txt");
    }

    fs::path folder;
};

TEST_F(Conversion, FixturePairsConvertByteForByte) {
    const fs::path fixtures = fs::path(VARKON_SOURCE_DIR) / "tests/e2e/fixtures";
    int compared = 0;
    for (const auto& entry : fs::directory_iterator(fixtures)) {
        if (entry.path().extension() != ".sum") continue;
        fs::path expected = entry.path();
        expected.replace_extension(".expected");
        ASSERT_TRUE(fs::exists(expected)) << expected;
        EXPECT_EQ(convert(read_file(entry.path())), read_file(expected)) << entry.path().filename();
        ++compared;
    }
    // The loop compares nothing in a folder without .sum files; the count keeps that from passing
    // as success.
    EXPECT_GT(compared, 0) << "no fixture found in " << fixtures;
}

struct pairing_case {
    const char* why;
    std::string observations;
    std::string result;
};

TEST_F(Conversion, PairsRowsWithTheirEstimates) {
    const std::string crlf = "\r\n";
    // The 66 characters are filled up to 77, which puts "a2V3b" in columns 78 to 82.
    const std::string row_with_own_estimate = padded(omi_row, 77) + "a2V3b";
    // The cases follow one choice: a row before a line that is no row takes its estimate from that
    // line; a row before another row, or before the end, takes it from its own columns 78 on.
    // Where none is found, V stands alone. In the last case the estimate starts in column 250, so
    // its hyphen is character 255 and the x is the first one cut.
    const pairing_case cases[] = {
        {"empty file", "", ""},
        {"one line of free text", "OBSERVER XYZ" + crlf, ""},
        {"a row as the only line, without a line end, is written", omi_row,
         omi_columns + "V:" + crlf},
        {"a row as the last line, with a line end, is written", "x" + crlf + omi_row + crlf,
         omi_columns + "V:" + crlf},
        {"a last row takes its own estimate", row_with_own_estimate + crlf,
         omi_columns + "a2V3b:" + crlf},
        {"a row followed by an empty line: V, its own estimate ignored",
         row_with_own_estimate + crlf + crlf, omi_columns + "V:" + crlf},
        {"a row followed by an estimate line", omi_row + crlf + "a 3 V 4 145" + crlf + "end" + crlf,
         omi_columns + "a3V4-145:" + crlf},
        {"a row of 77 characters followed by a row: V without asking the normaliser",
         padded(omi_row, 72) + "a2V3b" + crlf + ss_row + crlf + "x" + crlf,
         omi_columns + "V:" + crlf + ss_columns + "V " + crlf},
        {"a row of 82 characters followed by a row: its own columns 78 on",
         row_with_own_estimate + crlf + ss_row + crlf + "x" + crlf,
         omi_columns + "a2V3b:" + crlf + ss_columns + "V " + crlf},
        {"only the first of several lines after a row counts",
         ss_row + crlf + "no estimate" + crlf + "a2V3b" + crlf + "c 1 V 2 d" + crlf,
         ss_columns + "V " + crlf},
        {"a blank column-36 mark ends the line in a blank", ss_row + crlf + "a2V3b" + crlf,
         ss_columns + "a2V3b " + crlf},
        {"a Ctrl-Z right after a row ends the input; the row is written",
         omi_row + crlf + "\x1a" + ss_row + crlf + "x" + crlf, omi_columns + "V:" + crlf},
        {"LF line ends convert like CR LF", omi_row + "\n" + "a2V3b\n" + ss_row + "\n" + "1 V 2\n",
         omi_columns + "a2V3b:" + crlf + ss_columns + "1V2 " + crlf},
        {"CR line ends convert like CR LF", omi_row + "\r" + "a2V3b\r" + ss_row + "\r",
         omi_columns + "a2V3b:" + crlf + ss_columns + "V " + crlf},
        {"a row over 255 characters is cut to 255 before its estimate is taken",
         padded(omi_row, 249) + "a2V3b-x" + std::string(50, 'z') + crlf + ss_row + crlf + crlf,
         omi_columns + "a2V3b:" + crlf + ss_columns + "V " + crlf},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(convert(c.observations), c.result) << c.why;
    }
}

TEST_F(Conversion, FailureInTheMiddleKeepsTheWholeBlocksWrittenBeforeIt) {
    std::string observations;
    std::string good_result;
    // Each result line has 64 + 6 + 2 = 72 bytes, so forty make 2880: 22 blocks and 64 bytes.
    for (int i = 0; i < 40; ++i) {
        observations += omi_row + "\r\na2V3b\r\n";
        good_result += omi_columns + "a2V3b:\r\n";
    }
    // The Julian Date field "00000009e+09" gives thousandths of 9e+12.
    observations += omi_row.substr(0, 18) + "00000009e+09" + omi_row.substr(30) + "\r\nx\r\n";
    // A good row behind the bad one: its result would show if the run went on after the failure.
    observations += omi_row + "\r\n\r\n";
    write_file(folder / "in.sum", observations);

    const run_result r = run_varkon({.arguments = {"in.sum", "out.txt"}, .directory = folder});
    EXPECT_EQ(r.status, 207);
    EXPECT_EQ(r.out.substr(0, 21), "Runtime error 207 at ");
    // 21 characters of text, nine of address, a full stop and CR LF make 33; the address itself is
    // left open.
    EXPECT_EQ(r.out.size(), 33u) << r.out;

    // Before the failure the bad row's name column and whole days were
    // buffered; only whole 128-byte blocks reached the file.
    const std::string written = good_result + "OMI Cet   00000009";
    const std::string kept = read_file(folder / "out.txt");
    // The integer division drops the unfinished block: of 2880 + 18 = 2898 bytes, 22 blocks or
    // 2816 bytes remain. The file therefore ends inside the fortieth good line.
    EXPECT_EQ(kept, written.substr(0, written.size() / 128 * 128));
}

TEST_F(Conversion, FileSizeLimitStopsWithDiskFullKeepingWhatTheLimitLetThrough) {
    if (runs_through_runner()) {
        GTEST_SKIP() << "a file-size limit is a POSIX resource limit: a Windows program has no "
                        "such limit, and under Wine the SIGXFSZ it raises ends the runner";
    }
    std::string observations;
    std::string full_result;
    for (int i = 0; i < 100; ++i) {
        observations += ss_row + "\r\n123 3 V 2 135\r\n";
        full_result += ss_columns + "123-3V2-135 \r\n";
    }
    write_file(folder / "in.sum", observations);
    // Seven blocks take 896 bytes, which leaves 104 for the eighth. With lines of 78 bytes the
    // file ends 64 bytes into the thirteenth.
    const unsigned long limit = 1000;  // not a multiple of the 128-byte block
    const run_result r = run_varkon(
        {.arguments = {"in.sum", "out.txt"}, .directory = folder, .file_size_limit = limit});
    EXPECT_EQ(r.status, 101);
    EXPECT_EQ(r.out.substr(0, 21), "Runtime error 101 at ");
    EXPECT_EQ(read_file(folder / "out.txt"), full_result.substr(0, limit))
        << "seven whole blocks and the part of the eighth that the limit took";
}

}  // namespace
}  // namespace varkon::testing
