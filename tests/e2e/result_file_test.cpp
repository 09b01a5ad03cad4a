// The result file as runs meet it: a second run on the result another run is
// writing, a pipe as result file, and a run started with its standard handles
// closed. Each run is judged by its report, its exit status and what the
// files hold afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/run_program.h"

namespace varkon::testing {
namespace {

namespace fs = std::filesystem;

// Waits up to a minute for `done`, looking every millisecond.
template <typename Condition>
bool wait_for(Condition done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class ResultFile : public ::testing::Test {
  protected:
    void SetUp() override { folder = make_temp_folder(); }
    void TearDown() override { fs::remove_all(folder); }

    run_result run(const std::string& input, const std::string& output) {
        return run_varkon({.arguments = {input, output}, .directory = folder});
    }

    fs::path folder;
};

TEST_F(ResultFile, ASecondRunOnAResultBeingWrittenEndsWith5AndTheFirstResultIsWhole) {
    // The first run reads its observations from a pipe, so it holds the
    // result open, with its first large write out (1,000 result lines fill
    // the file's buffer, which is written out in whole blocks), for as long
    // as the test keeps the pipe open. The pipe has its writer before the run opens it,
    // so a run that opens it without waiting for one (Wine) finds no end.
    ASSERT_EQ(::mkfifo((folder / "night.sum").c_str(), 0600), 0);
    const int pipe = ::open((folder / "night.sum").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(pipe, 0);
    write_file(folder / "other.sum", repeated(one_observation, 3));
    run_result first;
    std::thread first_run([&] { first = run("night.sum", "out.txt"); });
    EXPECT_TRUE(write_all(pipe, repeated(one_observation, 1000)));
    EXPECT_TRUE(wait_for([&] {
        std::error_code missing;
        const auto size = fs::file_size(folder / "out.txt", missing);
        return !missing && size >= 256;
    })) << "the first run wrote no block";
    const std::string written_so_far = read_file(folder / "out.txt");

    const run_result second = run("other.sum", "out.txt");
    EXPECT_EQ(second.status, 5);
    EXPECT_EQ(second.out, "Runtime error 005 at 0011:0003.\r\n");
    EXPECT_EQ(read_file(folder / "out.txt"), written_so_far) << "left as the first run has it";

    EXPECT_TRUE(write_all(pipe, repeated(one_observation, 100)));
    ::close(pipe);
    first_run.join();
    EXPECT_EQ(first.status, 0) << first.out;
    EXPECT_EQ(first.out, "");
    EXPECT_EQ(read_file(folder / "out.txt"), repeated(one_result_line, 1100));
    EXPECT_EQ(read_file(folder / "other.sum"), repeated(one_observation, 3));

    // Once the first run has ended, the result is free again.
    const run_result third = run("other.sum", "out.txt");
    EXPECT_EQ(third.status, 0) << third.out;
    EXPECT_EQ(read_file(folder / "out.txt"), repeated(one_result_line, 3));
}

TEST_F(ResultFile, APipeAsResultFileGetsTheWholeResult) {
    write_file(folder / "in.sum", repeated(one_observation, 100));
    ASSERT_EQ(::mkfifo((folder / "out.fifo").c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] {
        const int fd = ::open((folder / "out.fifo").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        char chunk[4096];
        ssize_t n;
        while ((n = ::read(fd, chunk, sizeof chunk)) > 0) {
            received.append(chunk, static_cast<std::size_t>(n));
        }
        ::close(fd);
    });
    const run_result r = run("in.sum", "out.fifo");
    reader.join();
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(received, repeated(one_result_line, 100));
}

TEST_F(ResultFile, WithTheStandardHandlesClosedNoReportLandsInTheResult) {
    if (runs_through_runner()) {
        GTEST_SKIP() << "the standard handles of a Windows program are its own, never a file's";
    }
    // 128 result lines of 75 bytes fill exactly 75 blocks, so a run stopped
    // by the bad row after them keeps exactly those lines.
    const std::string bad_row =
        "0214-03 OMI CET   00000001e+38  3.4:                          C 12\r\n";
    struct closed_case {
        std::string observations;
        int status;
        std::string why;
    };
    const closed_case cases[] = {
        {repeated(one_observation, 128), 0, "a conversion that ends normally"},
        {repeated(one_observation, 128) + bad_row + "x\r\n" + repeated(one_observation, 10), 205,
         "a conversion stopped by an overflow, whose report goes nowhere"},
    };
    for (const closed_case& c : cases) {
        SCOPED_TRACE(c.why);
        write_file(folder / "in.sum", c.observations);
        const run_result r = run_varkon({.arguments = {"in.sum", "out.txt"},
                                         .directory = folder,
                                         .standard_handles_closed = true});
        EXPECT_EQ(r.status, c.status);
        const std::string result = read_file(folder / "out.txt");
        EXPECT_EQ(result.size() % 128, 0u) << "whole blocks only";
        EXPECT_EQ(result, repeated(one_result_line, 128));
        EXPECT_EQ(read_file(folder / "in.sum"), c.observations);
    }
}

}  // namespace
}  // namespace varkon::testing
