/*
 * Starts a program in a forked child, captures what it writes and reports how it ended. Around
 * that stand small helpers for files, temporary folders and test input. A run goes in a fixed
 * order: the command line is built in the parent, the child sets up its handles, folder, limits
 * and user before exec, and the parent may interrupt it, then reads both pipes to their end and
 * only then collects the exit status. Runs as another user share one process-wide store of program
 * copies, which the check for that user fills and reads too.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>

namespace varkon::testing {

namespace {

// Called in the child just before exec. Soft and hard limit get the same value, so an unprivileged
// program cannot raise it again. A refusal ends the child with 126, which the caller sees as the
// run's status.
void set_limit(int resource, unsigned long value) {
    rlimit limit{value, value};
    if (setrlimit(resource, &limit) != 0) _exit(126);
}

// Reads both pipes to their end while the child runs, so neither can fill.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    int open_count = 2;
    char chunk[4096];
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("poll failed");
        }
        for (int i = 0; i < 2; ++i) {
            // A closed stream keeps its slot with handle -1, which poll passes over. Any event
            // leads to a read, not just POLLIN: a hangup without data then gives 0 bytes and
            // closes the stream.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                (i == 0 ? out : err).append(chunk, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
}

// Closes every handle from `first` on.
void close_handles_from(int first) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // A kernel that refuses the call leaves the work to the loop below.
    if (close_range(static_cast<unsigned>(first), ~0U, 0) == 0) return;
#endif
    const long open_max = sysconf(_SC_OPEN_MAX);
    // The limit can be unknown (-1) or huge, so the loop stops at 65536 at the latest: with 1024
    // it closes up to 1023, with 1048576 up to 65535.
    const int last = open_max > 0 && open_max < 65536 ? static_cast<int>(open_max) : 65536;
    for (int fd = first; fd < last; ++fd) close(fd);
}

// Copies of programs in folders that every user can reach, made at most
// once per program in a test process and removed at its end: the build
// folder may be one that only its owner can enter (a packager's build root
// made with mktemp -d).
class reachable_copies {
  public:
    ~reachable_copies() {
        for (const auto& [program, copy] : copies_) {
            // The error_code form keeps a failed removal from throwing out of a destructor.
            std::error_code ignored;
            std::filesystem::remove_all(std::filesystem::path(copy).parent_path(), ignored);
        }
    }

    // The reference stays good while later programs are added, since a map does not move its
    // elements on insertion.
    const std::string& of(const std::string& program) {
        const auto found = copies_.find(program);
        if (found != copies_.end()) return found->second;
        namespace fs = std::filesystem;
        const fs::path folder = make_temp_folder();
        // mkdtemp makes the folder for its owner alone, so it has to be opened to others before
        // another user can reach the copy.
        fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
        const fs::path copy = folder / fs::path(program).filename();
        fs::copy_file(program, copy);
        fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        return copies_.emplace(program, copy.string()).first->second;
    }

  private:
    std::map<std::string, std::string> copies_;
};

const std::string& reachable_copy(const std::string& program) {
    // Destroyed at the normal exit of the test process. The forked children leave by _exit or
    // exec, neither of which runs this destructor, so they do not remove the parent's copies.
    static reachable_copies copies;
    return copies.of(program);
}

// Switches the process to `user` and its group; false when that is refused.
bool become(uid_t user) {
    // The user comes last: once root is given up, changing the groups would be refused.
    return setgroups(0, nullptr) == 0 && setgid(user) == 0 && setuid(user) == 0;
}

}  // namespace

std::string program_under_test() {
    const char* program = std::getenv("VARKON_PROGRAM");
    return program != nullptr && *program != '\0' ? program : VARKON_BINARY;
}

std::string program_runner() {
    const char* runner = std::getenv("VARKON_RUNNER");
    return runner != nullptr ? runner : "";
}

bool runs_through_runner() {
    // With "valgrind -q" before this build's binary the answer is false, with "wine" before a
    // varkon.exe it is true.
    return !program_runner().empty() && program_under_test() != VARKON_BINARY;
}

run_result run_varkon(const run_options& options) {
    int out_pipe[2];
    int err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");

    // Copied before the fork, so that the parent's store remembers the copy for later runs.
    std::vector<std::string> words{options.user ? reachable_copy(options.program)
                                                : options.program};
    std::istringstream runner_words(options.runner);
    std::vector<std::string> runner{std::istream_iterator<std::string>(runner_words), {}};
    words.insert(words.begin(), runner.begin(), runner.end());
    words.insert(words.end(), options.arguments.begin(), options.arguments.end());
    // These pointers lead into the strings of `words`, which must not change from here until exec.
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        setsid();
        const int null_in = open("/dev/null", O_RDONLY);
        dup2(null_in, 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // The program starts with the standard handles alone, as from a
        // shell: the pipes, /dev/null and whatever the test runner left open
        // are closed, so a limit on open files leaves it handles from 3 on.
        close_handles_from(3);
        if (options.standard_handles_closed) {
            close(0);
            close(1);
            close(2);
        }
        // Ctrl-C as a user's shell leaves it, also when the tests themselves
        // run in the background with it ignored.
        signal(SIGINT, SIG_DFL);
        if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(125);
        // Limits are set before the user is switched, while the child may still have the right to
        // raise a hard limit. Each failing step has its own status: 125 folder, 126 limit, 124
        // user, 127 exec.
        if (options.file_size_limit) set_limit(RLIMIT_FSIZE, *options.file_size_limit);
        if (options.open_files_limit) set_limit(RLIMIT_NOFILE, *options.open_files_limit);
        if (options.user && !become(*options.user)) _exit(124);
        execvp(argv[0], argv.data());  // a runner is looked up in PATH
        _exit(127);
    }
    // While the parent held these write ends open, drain would never see the end of the streams.
    close(out_pipe[1]);
    close(err_pipe[1]);

    if (options.interrupt_after_ms) {
        usleep(static_cast<useconds_t>(*options.interrupt_after_ms) * 1000);
        kill(child, SIGINT);
    }

    if (!options.interrupt_once_written.empty()) {
        // Polled, not waited for: the program may end before it writes, and
        // then it is not interrupted.
        for (int waited_ms = 0; waited_ms < 120000; ++waited_ms) {
            std::error_code error;
            const auto size = std::filesystem::file_size(options.interrupt_once_written, error);
            if (!error && size > 0) {
                kill(child, SIGINT);
                break;
            }
            siginfo_t info{};
            // WNOWAIT leaves an ended child to be collected by waitpid below. With WNOHANG the
            // call also succeeds while the child runs, leaving si_pid 0, hence the comparison.
            if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == child) {
                break;
            }
            usleep(1000);
        }
    }

    run_result result;
    // Read before waiting: a child blocked on a full pipe would never end.
    drain(out_pipe[0], err_pipe[0], result.out, result.err);
    int wait_status = 0;
    while (waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(wait_status)) {
        result.status = WEXITSTATUS(wait_status);
    } else if (WIFSIGNALED(wait_status)) {
        result.signal = WTERMSIG(wait_status);
    }
    return result;
}

std::string why_not_as_unprivileged_user(const std::filesystem::path& folder,
                                         const std::string& program) {
    if (geteuid() != 0) {
        return "the tests do not run as root, and only root can run the program as another user";
    }
    const std::string copy = reachable_copy(program);
    enum : int { reaches_both = 0, cannot_switch = 1, cannot_enter = 2, cannot_run = 3 };
    // The switch cannot be undone, so a child tries it and answers through its exit status.
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        if (!become(unprivileged_user)) _exit(cannot_switch);
        if (access(folder.c_str(), X_OK) != 0) _exit(cannot_enter);
        if (access(copy.c_str(), X_OK) != 0) _exit(cannot_run);
        _exit(reaches_both);
    }
    int wait_status = 0;
    while (waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal gave no answer and counts as unable to switch.
    const int answer = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : cannot_switch;
    const std::string user = "the user " + std::to_string(unprivileged_user);
    switch (answer) {
        case reaches_both:
            return "";
        case cannot_enter:
            return user + " cannot enter " + folder.string();
        case cannot_run:
            return user + " cannot run " + copy;
        default:
            return "cannot switch to " + user;
    }
}

std::optional<uid_t> user_refused_by_modes() {
    if (geteuid() == 0) return unprivileged_user;
    return std::nullopt;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::filesystem::path make_temp_folder() {
    // mkdtemp replaces the X's in place, so the same string then holds the folder's name.
    std::string pattern = (std::filesystem::temp_directory_path() / "varkon-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

std::string repeated(const std::string& text, std::size_t count) {
    std::string all;
    all.reserve(text.size() * count);
    for (std::size_t i = 0; i < count; ++i) all += text;
    return all;
}

bool write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may take fewer bytes than asked: if 4 of 10 are taken, the next one starts at
        // byte 4 and asks for 6.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines this macro, while Clang is asked through __has_feature. That test is nested because
// a preprocessor without __has_feature could not parse it on the #elif line.
constexpr bool address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool address_sanitizer = true;
#else
constexpr bool address_sanitizer = false;
#endif
#else
constexpr bool address_sanitizer = false;
#endif

std::size_t random_input_size() {
    if (const char* mib = std::getenv("VARKON_RANDOM_INPUT_MIB"); mib != nullptr && *mib != '\0') {
        // Shifting by 20 turns mebibytes into bytes, so 16 gives 16777216. Text without a leading
        // number gives 0.
        return std::strtoul(mib, nullptr, 10) << 20;
    }
    return std::size_t{address_sanitizer ? 16 : 100} << 20;
}

}  // namespace varkon::testing
