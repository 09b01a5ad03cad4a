// The built program under faults of its surroundings and of its input: a
// full disk, no handle left, an observation file that cannot be read, Ctrl-C,
// a number that stops the arithmetic, and megabytes of random bytes. Every
// run is judged by its report, its exit status and what the files hold
// afterwards: the observation file is never changed, no file appears but the
// result file, and the result file holds whole 128-byte blocks of the result
// (on a full disk, also what the disk took of the next one).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace varkon::testing {
namespace {

namespace fs = std::filesystem;

// True for exactly one report line "Runtime error NNN at SSSS:OOOO." for
// `number`, with four uppercase hexadecimal digits in each group.
bool is_report(const std::string& out, int number) {
    char head[32];
    std::snprintf(head, sizeof head, "Runtime error %03d at ", number);
    const std::string start = head;
    if (out.size() != start.size() + 12 || out.compare(0, start.size(), start) != 0) return false;
    for (std::size_t i = 0; i < 9; ++i) {
        const char c = out[start.size() + i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        if (i == 4 ? c != ':' : !hex) return false;
    }
    return out.compare(start.size() + 9, 3, ".\r\n") == 0;
}

class Fault : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = make_temp_folder();
        fs::permissions(folder, fs::perms::all);  // also for the unprivileged user
    }
    void TearDown() override { fs::remove_all(folder); }

    // Converts in.sum into `output` in the folder, with `options` for the rest.
    run_result convert(run_options options, const std::string& output = "out.txt") {
        options.arguments = {"in.sum", output};
        options.directory = folder;
        return run_varkon(options);
    }

    // The names in the folder.
    std::set<std::string> names() const {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder)) {
            found.insert(entry.path().filename().string());
        }
        return found;
    }

    fs::path folder;
};

const std::set<std::string> observations_and_result = {"in.sum", "out.txt"};

TEST_F(Fault, FileSizeLimitEndsWith101KeepingWhatTheDiskTook) {
    if (runs_through_runner()) GTEST_SKIP() << "a file-size limit is a POSIX resource limit";
    // 50 lines of 75 bytes: 29 whole blocks and 38 bytes written at closing.
    const std::string observations = repeated(one_observation, 50);
    const std::string full = repeated(one_result_line, 50);
    ASSERT_EQ(full.size(), 3750u);
    struct limit_case {
        unsigned long limit;
        int status;
        bool at_closing;  // the failure is met when the result file is closed
        const char* why;
    };
    const limit_case cases[] = {
        {1024, 101, false, "eight whole blocks, the ninth refused whole"},
        {3749, 101, true, "every whole block; the last part, written at closing, cut by a byte"},
        {3750, 0, false, "a limit the whole result fits in is no failure"},
    };
    for (const auto& c : cases) {
        write_file(folder / "in.sum", observations);
        write_file(folder / "out.txt", "an older result\r\n");
        const run_result r = convert({.file_size_limit = c.limit});
        EXPECT_EQ(r.signal, 0) << c.why << ": SIGXFSZ must not end the run";
        EXPECT_EQ(r.status, c.status) << c.why;
        if (c.status == 0) {
            EXPECT_EQ(r.out, "") << c.why;
        } else if (c.at_closing) {
            EXPECT_EQ(r.out, "Runtime error 101 at 0011:0005.\r\n") << c.why;
        } else {
            EXPECT_TRUE(is_report(r.out, 101)) << c.why << ": " << r.out;
        }
        EXPECT_EQ(r.err, "") << c.why;
        EXPECT_EQ(read_file(folder / "out.txt"), full.substr(0, c.limit)) << c.why;
        EXPECT_EQ(read_file(folder / "in.sum"), observations) << c.why;
        EXPECT_EQ(names(), observations_and_result) << c.why;
    }
}

TEST_F(Fault, FullDeviceRefusesTheFirstWriteWith101) {
    if (runs_through_runner()) GTEST_SKIP() << "/dev/full is a device of POSIX hosts";
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this host";
    struct device_case {
        std::string observations;
        int status;
        const char* why;
    };
    const device_case cases[] = {
        {repeated(one_observation, 3), 101,
         "a device is written at each statement: the first fails"},
        {"OBSERVER XYZ\r\nclouds all night\r\n", 0, "no row: nothing is written, nothing refused"},
    };
    for (const auto& c : cases) {
        write_file(folder / "in.sum", c.observations);
        const run_result r = convert({}, "/dev/full");
        EXPECT_EQ(r.status, c.status) << c.why;
        if (c.status == 0) {
            EXPECT_EQ(r.out, "") << c.why;
        } else {
            EXPECT_TRUE(is_report(r.out, 101)) << c.why << ": " << r.out;
        }
        EXPECT_EQ(r.err, "") << c.why;
        EXPECT_EQ(read_file(folder / "in.sum"), c.observations) << c.why;
        EXPECT_EQ(names(), std::set<std::string>{"in.sum"}) << c.why;
    }
}

TEST_F(Fault, NoHandleLeftEndsWith4AndCreatesNoResult) {
    if (runs_through_runner()) GTEST_SKIP() << "a limit on open files is a POSIX resource limit";
    // Handles 0 to 2 are the standard ones and the observation file takes 3,
    // the last one below the limit; none is left for the result file. (A
    // limit of 3 would leave the loader no handle to start the program with.)
    const std::string observations = repeated(one_observation, 3);
    write_file(folder / "in.sum", observations);
    const run_result r = convert({.open_files_limit = 4});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out, "Runtime error 004 at 0011:0003.\r\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(folder / "in.sum"), observations);
    EXPECT_EQ(names(), std::set<std::string>{"in.sum"});
}

TEST_F(Fault, ObservationFileThatCannotBeOpenedEndsTheRunBeforeTheResultIsCreated) {
    if (runs_through_runner())
        GTEST_SKIP() << "symbolic links, other users and folder modes of a POSIX host";
    const std::string observations = repeated(one_observation, 3);
    write_file(folder / "in.sum", observations);
    fs::create_directory(folder / "a-folder");
    fs::create_symlink("loop.sum", folder / "loop.sum");
    fs::create_directory(folder / "locked");
    write_file(folder / "locked" / "in.sum", observations);
    fs::permissions(folder / "locked" / "in.sum", fs::perms::all);
    // Root enters any folder: the run is then another user's, whom the
    // owner's modes keep out; a plain user's run is kept out of a folder with
    // no modes.
    const std::optional<uid_t> user = user_refused_by_modes();
    fs::permissions(folder / "locked", user ? fs::perms::owner_all : fs::perms::none);
    const std::set<std::string> before = names();
    struct open_case {
        std::string input;
        int status;
        std::optional<uid_t> user;
        const char* why;
    };
    std::vector<open_case> cases = {
        {"a-folder", 5, std::nullopt, "a folder is no observation file"},
        {"loop.sum", 3, std::nullopt, "a loop of symbolic links leads nowhere"},
        {"in.sum/night.sum", 3, std::nullopt, "a file stands where a folder should"},
    };
    const std::string why_no_other_user = user ? why_not_as_unprivileged_user(folder) : "";
    if (why_no_other_user.empty())
        cases.push_back({"locked/in.sum", 5, user, "a folder the user may not enter"});
    for (const auto& c : cases) {
        const run_result r =
            run_varkon({.arguments = {c.input, "out.txt"}, .directory = folder, .user = c.user});
        EXPECT_EQ(r.status, c.status) << c.why;
        EXPECT_EQ(r.out, "Runtime error 00" + std::to_string(c.status) + " at 0011:0001.\r\n")
            << c.why;
        EXPECT_EQ(r.err, "") << c.why;
        EXPECT_EQ(names(), before) << c.why << ": no result file";
        EXPECT_EQ(read_file(folder / "in.sum"), observations) << c.why;
    }
    fs::permissions(folder / "locked", fs::perms::all);
    EXPECT_EQ(read_file(folder / "locked" / "in.sum"), observations);
    if (!why_no_other_user.empty())
        GTEST_SKIP() << "the other cases passed; the locked folder is left out: "
                     << why_no_other_user;
}

TEST_F(Fault, ObservationFileWhoseReadingFailsEndsWithReadFault) {
    if (runs_through_runner()) GTEST_SKIP() << "/proc is a Linux file system";
    if (!fs::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc on this host";
    // The program's own memory opens like any file, but reading it from its
    // start fails: nothing is mapped at address 0.
    write_file(folder / "out.txt", "an older result\r\n");
    const run_result r =
        run_varkon({.arguments = {"/proc/self/mem", "out.txt"}, .directory = folder});
    EXPECT_EQ(r.status, 161);
    EXPECT_TRUE(is_report(r.out, 161)) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(folder / "out.txt"), "") << "created, then nothing converted";
    EXPECT_EQ(names(), std::set<std::string>{"out.txt"});
}

TEST_F(Fault, CtrlCDuringALongConversionEndsWith255AndNoReport) {
    // Under Wine the SIGINT reaches a Windows program as the console's
    // Ctrl-C event, so the same test covers the Windows break handler.
    // The signal is sent as soon as the result file holds its first block,
    // so the program has taken over Ctrl-C and is converting. 300000 rows
    // take far longer than that; should a run still end first, the file is
    // made four times longer once.
    std::size_t count = 300000;
    std::string observations;
    run_result r;
    for (int attempt = 0; attempt < 2; ++attempt) {
        observations = repeated(one_observation, count);
        write_file(folder / "in.sum", observations);
        r = convert({.interrupt_once_written = folder / "out.txt"});
        if (r.status != 0 || r.signal != 0) break;
        count *= 4;
    }
    ASSERT_FALSE(r.status == 0 && r.signal == 0) << "every conversion ended before Ctrl-C";
    EXPECT_EQ(r.signal, 0) << "ended by the signal instead of by the program";
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "") << "a user break writes no report";
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(folder / "in.sum"), observations);
    EXPECT_EQ(names(), observations_and_result);

    const std::string kept = read_file(folder / "out.txt");
    EXPECT_GE(kept.size(), 128u);
    EXPECT_LT(kept.size(), count * one_result_line.size()) << "the conversion was cut short";
    EXPECT_EQ(kept.size() % 128, 0u) << "whole blocks only";
    EXPECT_EQ(
        kept,
        repeated(one_result_line, kept.size() / one_result_line.size() + 1).substr(0, kept.size()));
}

TEST_F(Fault, OverflowInTheMiddleOfALongFileEndsWith205KeepingTheLinesBeforeIt) {
    // 12800 result lines of 75 bytes fill exactly 7500 blocks, so the part of
    // the bad row's line that was buffered is lost whole and the file ends
    // right after the last good line.
    const std::size_t good = 12800;
    const std::string bad_row =
        "0214-03 OMI CET   00000001e+38  3.4:                          C 12\r\n";
    const std::string observations =
        repeated(one_observation, good) + bad_row + "x\r\n" + repeated(one_observation, 100);
    write_file(folder / "in.sum", observations);
    const run_result r = convert({});
    EXPECT_EQ(r.status, 205);
    EXPECT_TRUE(is_report(r.out, 205)) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(folder / "out.txt"), repeated(one_result_line, good));
    EXPECT_EQ(read_file(folder / "in.sum"), observations);
    EXPECT_EQ(names(), observations_and_result);
}

TEST_F(Fault, RandomBytesEndNormallyOrWithAnArithmeticFailure) {
    // No Ctrl-Z among them, or the file would end within its first few
    // hundred bytes; about one line in 3000 is an observation row.
    std::string junk(random_input_size(), '\0');
    std::mt19937_64 random(20240229);
    for (std::size_t i = 0; i < junk.size(); i += 8) {
        std::uint64_t bits = random();
        for (std::size_t j = i; j < i + 8 && j < junk.size(); ++j, bits >>= 8) {
            junk[j] = static_cast<char>(bits & 0xFF);
            if (junk[j] == '\x1a') junk[j] = '\x1b';
        }
    }
    write_file(folder / "in.sum", junk);
    const run_result r = convert({});
    EXPECT_EQ(r.signal, 0);
    EXPECT_TRUE(r.status == 0 || r.status == 200 || r.status == 205 || r.status == 207)
        << "status " << r.status << ": " << r.out;
    const std::string result = read_file(folder / "out.txt");
    if (r.status == 0) {
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(result.empty() || result.ends_with("\r\n")) << "whole lines only";
    } else {
        EXPECT_TRUE(is_report(r.out, r.status)) << r.out;
        EXPECT_EQ(result.size() % 128, 0u);
    }
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(folder / "in.sum"), junk);
    EXPECT_EQ(names(), observations_and_result);
}

}  // namespace
}  // namespace varkon::testing
