// Test support on the real POSIX host: temporary folders, whole files, and
// forked children whose standard output and standard error are captured.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <type_traits>

#include "support/run_program.h"

namespace varkon::posix_test {

// A fresh folder under the test's temporary directory, removed afterwards.
class temp_folder {
  public:
    temp_folder() {
        std::string pattern = ::testing::TempDir() + "textio-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        path_ = pattern;
    }
    ~temp_folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Whole files, through the support library's routines (run_program.h).
inline void write_whole_file(const std::string& name, const std::string& content) {
    varkon::testing::write_file(name, content);
}

inline std::string read_whole_file(const std::string& name) {
    return varkon::testing::read_file(name);
}

// How a forked child ended and what it wrote.
struct child_outcome {
    bool exited = false;  // ended by exit, not by a signal
    int status = -1;      // exit status, or the signal's number
    std::string standard_output;
    std::string standard_error;
};

// A child's way of saying that the test cannot run here.
inline constexpr int child_cannot_run = 77;

// The status of a child whose body was to end the process but returned.
inline constexpr int child_returned = 99;

// Runs `body` in a forked child in a session of its own (so it has no
// controlling terminal), with standard output and standard error on pipes.
// The child ends with the value `body` returns unless `body` ends it itself;
// a body that returns nothing is to end it itself.
// Assertions do not work inside the child: report through the status.
template <typename Body>
child_outcome run_child(Body body) {
    child_outcome outcome;
    int out[2];
    int err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) {
        ADD_FAILURE() << "pipe failed";
        return outcome;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        return outcome;
    }
    if (pid == 0) {
        ::setsid();
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::close(out[0]);
        ::close(out[1]);
        ::close(err[0]);
        ::close(err[1]);
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            ::_exit(child_returned);
        } else {
            ::_exit(body());
        }
    }
    ::close(out[1]);
    ::close(err[1]);
    pollfd streams[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* targets[2] = {&outcome.standard_output, &outcome.standard_error};
    int open_streams = 2;
    while (open_streams > 0) {
        if (::poll(streams, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (streams[i].fd < 0 || streams[i].revents == 0) continue;
            char chunk[4096];
            const ssize_t n = ::read(streams[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                targets[i]->append(chunk, static_cast<std::size_t>(n));
            } else {
                ::close(streams[i].fd);
                streams[i].fd = -1;
                --open_streams;
            }
        }
    }
    int wait_status = 0;
    ::waitpid(pid, &wait_status, 0);
    outcome.exited = WIFEXITED(wait_status);
    outcome.status = outcome.exited ? WEXITSTATUS(wait_status) : WTERMSIG(wait_status);
    return outcome;
}

// Runs `body` in a child as `run_child` does; a body that returns ends the
// child with status 0.
template <typename Body>
child_outcome run_in_child(Body body) {
    return run_child([&] {
        body();
        return 0;
    });
}

}  // namespace varkon::posix_test
