// A byte-order mark that a pipe brings in pieces: the observation file read
// from a FIFO whose writer pauses inside the mark or right after it. The
// first row must be converted as from a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.h"

namespace varkon::testing {
namespace {

namespace fs = std::filesystem;

// Waits up to a minute until the run has read every byte written into the
// pipe, so that each piece reaches it on its own, however slowly the run
// starts (under valgrind or Wine), and the pipe is never closed before the
// run has opened it (which would leave the run waiting for a writer).
bool wait_until_read(int pipe) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (;;) {
        int unread = 0;
        if (::ioctl(pipe, FIONREAD, &unread) != 0) return false;
        if (unread == 0) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST(SplitMark, TheFirstRowIsKeptWhereverThePipePauses) {
    // The pieces the writer gives, each once the run has read the one before.
    const std::vector<std::vector<std::string>> splits = {
        {"\xEF", "\xBB\xBF" + one_observation},
        {"\xEF\xBB", "\xBF" + one_observation},
        {"\xEF", "\xBB", "\xBF" + one_observation},
        {"\xEF\xBB\xBF", one_observation},
    };
    for (const auto& pieces : splits) {
        SCOPED_TRACE("first piece of " + std::to_string(pieces.front().size()) + " bytes, " +
                     std::to_string(pieces.size()) + " pieces");
        const fs::path folder = make_temp_folder();
        ASSERT_EQ(::mkfifo((folder / "night.sum").c_str(), 0600), 0);
        // The test holds the pipe open for writing before the run opens it,
        // so the run never finds an end before the last piece.
        const int pipe = ::open((folder / "night.sum").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(pipe, 0);
        run_result run;
        std::thread converting([&] {
            run = run_varkon({.arguments = {"night.sum", "out.txt"}, .directory = folder});
        });
        for (const std::string& piece : pieces) {
            EXPECT_TRUE(write_all(pipe, piece));
            EXPECT_TRUE(wait_until_read(pipe)) << "the run read no more of the pipe";
        }
        ::close(pipe);
        converting.join();
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(read_file(folder / "out.txt"), one_result_line);
        fs::remove_all(folder);
    }
}

}  // namespace
}  // namespace varkon::testing
