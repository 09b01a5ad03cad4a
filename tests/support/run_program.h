// Runs the built varkon program as a user would, for the end-to-end tests.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace varkon::testing {

/// The program under test: $VARKON_PROGRAM when set (e.g. a cross-built
/// varkon.exe), else the binary of this build.
std::string program_under_test();

/// The command that starts the program under test, e.g. "wine" for a
/// varkon.exe or "valgrind -q --error-exitcode=99" for this build's binary:
/// $VARKON_RUNNER, split into words at blanks; empty when the program runs by
/// itself.
std::string program_runner();

/// True when another program than this build's runs through a runner (a
/// varkon.exe under Wine): tests of behaviour that only a POSIX host has
/// (other users, resource limits) are skipped then. This build's binary
/// under a memory checker is still a POSIX program and runs them all.
bool runs_through_runner();

/// How to run the program.
struct run_options {
    std::vector<std::string> arguments{};             // without the program name
    std::filesystem::path directory{};                // working directory; empty: the current one
    std::optional<unsigned long> file_size_limit{};   // RLIMIT_FSIZE in bytes
    std::optional<unsigned long> open_files_limit{};  // RLIMIT_NOFILE
    std::optional<uid_t> user{};                      // run as this user and group (drops root),
                                                      // from a copy of the program in a folder
                                                      // that every user can reach
    std::optional<int> interrupt_after_ms{};          // send SIGINT this long after the start
    std::filesystem::path interrupt_once_written{};   // send SIGINT once this file (as the test
                                                      // sees it) holds a byte
    bool standard_handles_closed = false;             // start it with 0, 1 and 2 closed, as some
                                                      // schedulers do (nothing is captured then)
    std::string program = program_under_test();
    std::string runner = program_runner();  // started as `runner program arguments`
};

/// What a run left behind.
struct run_result {
    int status = -1;  // exit status, or -1 when ended by a signal
    int signal = 0;   // the signal that ended it, 0 when it exited
    std::string out;  // bytes on standard output
    std::string err;  // bytes on standard error (the console without a terminal)
};

/// Runs the program in a new session (so it has no controlling terminal and
/// its console falls back to standard error), standard input from /dev/null.
run_result run_varkon(const run_options& options);

/// The whole content of a file as bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

/// Writes `bytes` to `path`, replacing it.
void write_file(const std::filesystem::path& path, const std::string& bytes);

/// A new empty folder under the test temp directory, removed by the caller.
std::filesystem::path make_temp_folder();

/// `text` written `count` times over.
std::string repeated(const std::string& text, std::size_t count);

/// Writes all of `bytes` to the open file or pipe `fd`; false when a write
/// fails.
bool write_all(int fd, const std::string& bytes);

/// One observation (a row and its estimate line) and the 75-byte result line
/// it gives.
inline const std::string one_observation =
    "0214-03 OMI CET   2448765.4321  3.4:                          C 12\r\n"
    "a 3 V 4 145\r\n";
inline const std::string one_result_line =
    "OMI Cet   2448765.432    3.4      1992-05-22.932      C 12      a3V4-145:\r\n";

/// Bytes of random input for the tests of binary junk: $VARKON_RANDOM_INPUT_MIB
/// mebibytes, else 100, or 16 in a build with AddressSanitizer, under which
/// the programs run ten to thirty times slower.
std::size_t random_input_size();

/// The unprivileged user for tests that must not run as root (nobody).
inline constexpr uid_t unprivileged_user = 65534;

/// Why the program cannot be run here as `unprivileged_user` with `folder`
/// as its working directory, in words for a skipped test; empty when it
/// can. Only root can run a program as another user, and that user must be
/// able to enter the folder (the program itself is run from a folder of its
/// own that every user can reach, see `run_options::user`).
std::string why_not_as_unprivileged_user(const std::filesystem::path& folder,
                                         const std::string& program = program_under_test());

/// The user whom a file's mode bits refuse, for a test of what they refuse:
/// `unprivileged_user` when the tests run as root (whom no mode bit
/// refuses), else none (the user running the tests is refused already).
std::optional<uid_t> user_refused_by_modes();

}  // namespace varkon::testing
