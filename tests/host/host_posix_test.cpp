// Text files on the real POSIX host: the failure numbers end to end, limits
// set in forked children, devices and pipes, long names, the result file
// compared, locked and emptied through its handle, the standard handles.
#include "host/host_posix.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/posix_support.h"
#include "textio/process.h"
#include "textio/text_file.h"

namespace varkon {
namespace {

using posix_test::child_cannot_run;
using posix_test::read_whole_file;
using posix_test::run_child;
using posix_test::temp_folder;
using posix_test::write_whole_file;

// Gives each test the native host, a zero io_result, its own text_file and a temporary folder.
// io_result is shared by the file calls and keeps a failure number until it is set back, so tests
// that go on after a refusal clear it themselves.
class posix_host_test : public ::testing::Test {
  protected:
    void SetUp() override {
        set_host(native_host());
        io_result = 0;
    }
    // Runs before the members are destroyed, so an open file is closed while its folder still
    // exists. The pending write statement is finished before the close, and the last reset drops
    // whatever number either of them leaves, such as the 101 of the full device.
    void TearDown() override {
        io_result = 0;
        finish_write_statement();
        // Tests may end with the file closed, never opened or still open after a failed assertion,
        // so the state decides whether there is anything to close.
        if (file.state == file_state::reading || file.state == file_state::writing) {
            close_file(file);
        }
        io_result = 0;
    }

    // Members are destroyed in reverse order, the folder before the file, which is why the close
    // is done in TearDown and not left to destruction.
    text_file file;
    temp_folder folder;
};

enum class operation { open_for_reading, create_for_writing };

// Lets a table of cases choose the call. The caller assigns the name and clears io_result first;
// the outcome is read from io_result and the state of f.
void apply(operation op, text_file& f) {
    if (op == operation::open_for_reading) {
        open_for_reading(f);
    } else {
        create_for_writing(f);
    }
}

struct refusal_case {
    operation op;
    std::string name;  // inside the test folder, which holds "file" and "folder"
    std::uint16_t expected;
    std::string why;
};

TEST_F(posix_host_test, refusals_give_the_numbers_of_missing_files_folders_and_folders_as_files) {
    write_whole_file(folder / "file", "content\r\n");
    std::filesystem::create_directory(folder / "folder");
    // POSIX reports ENOENT both for a missing last component and for a missing folder before it,
    // yet "missing.sum" and "missing/in.sum" must give different numbers, so the error code alone
    // cannot decide. The name of 300 characters exceeds the usual limit of 255 for one component.
    const std::vector<refusal_case> cases = {
        {operation::open_for_reading, "missing.sum", file_not_found, "a missing file"},
        {operation::open_for_reading, "missing/in.sum", path_not_found, "a missing folder"},
        {operation::open_for_reading, "missing/deeper/in.sum", path_not_found,
         "a missing folder further up"},
        {operation::open_for_reading, "file/in.sum", path_not_found, "a file on the way"},
        {operation::create_for_writing, "missing/out.txt", path_not_found, "a missing folder"},
        {operation::create_for_writing, "file/out.txt", path_not_found, "a file on the way"},
        {operation::open_for_reading, "folder", access_denied, "a folder to read"},
        {operation::create_for_writing, "folder", access_denied, "a folder to create"},
        {operation::open_for_reading, std::string(300, 'n'), path_not_found,
         "a component longer than the host takes"},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.why);
        // The case before left its failure number here; without the reset it could be taken for
        // the result of this one.
        io_result = 0;
        assign_file(file, folder / c.name);
        apply(c.op, file);
        EXPECT_EQ(io_result, c.expected);
        EXPECT_EQ(file.state, file_state::closed);
    }
    // A refused creation must not make the missing folder on its way, nor touch the plain file
    // that stood where a folder was needed.
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
    EXPECT_EQ(read_whole_file(folder / "file"), "content\r\n");
}

TEST_F(posix_host_test, a_file_is_created_empty_written_and_read_back) {
    // Far longer than the 7 bytes written later, so any old content left behind would show in the
    // comparisons.
    write_whole_file(folder / "out.txt", std::string(1000, 'o'));
    assign_file(file, folder / "out.txt");
    create_for_writing(file);
    EXPECT_FALSE(file.device);
    EXPECT_EQ(read_whole_file(folder / "out.txt"), "") << "an existing file is emptied";
    write_text(file, "Z Cyg");
    write_line_end(file);
    finish_write_statement();
    // The 7 bytes of "Z Cyg\r\n" stay in the buffer when the statement ends, because this is not a
    // device; they reach the disk at the close.
    EXPECT_EQ(read_whole_file(folder / "out.txt"), "") << "a disk file waits for a full buffer";
    close_file(file);
    EXPECT_EQ(read_whole_file(folder / "out.txt"), "Z Cyg\r\n");

    // No new assign_file is needed: the name stays with the variable after the close.
    open_for_reading(file);
    short_string line;
    read_line(file, line);
    EXPECT_EQ(view(line), "Z Cyg");
    EXPECT_TRUE(at_end_of_file(file));
    close_file(file);
    EXPECT_EQ(io_result, 0);
}

TEST_F(posix_host_test, a_name_longer_than_255_characters_works) {
    std::string path = folder.path();
    // Eight folders of 50 characters with their slashes add 408 characters and the file name 17,
    // so the path is over 425 long while each component stays well below the host's limit for one
    // name. The folders are made one level at a time because mkdir creates just the last
    // component.
    for (int i = 0; i < 8; ++i) {
        path += "/" + std::string(50, static_cast<char>('a' + i));
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    }
    path += "/observations.sum";
    ASSERT_GT(path.size(), 400u);
    assign_file(file, path);
    create_for_writing(file);
    // Neither a line end nor finish_write_statement follows, so the close itself must write the
    // text out. The file then holds exactly 4 bytes, and read_line must accept a last line without
    // a terminator.
    write_text(file, "long");
    close_file(file);
    open_for_reading(file);
    short_string line;
    read_line(file, line);
    EXPECT_EQ(view(line), "long");
    EXPECT_EQ(io_result, 0);
    EXPECT_EQ(read_whole_file(path), "long");
}

TEST_F(posix_host_test, the_null_device_takes_everything) {
    assign_file(file, "/dev/null");
    create_for_writing(file);
    EXPECT_TRUE(file.device);
    // Comes to 100 statements of 102 bytes, 10200 bytes in all, with the end of each statement
    // taken on the path for devices.
    for (int i = 0; i < 100; ++i) {
        write_text(file, std::string(100, 'n'));
        write_line_end(file);
        finish_write_statement();
    }
    close_file(file);
    EXPECT_EQ(io_result, 0);
}

TEST_F(posix_host_test, the_full_device_refuses_with_101_at_the_end_of_the_statement) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
    assign_file(file, "/dev/full");
    create_for_writing(file);
    ASSERT_EQ(io_result, 0);
    EXPECT_TRUE(file.device);
    // Writing only fills the buffer, so io_result is still 0 here. The device is reached when the
    // statement is finished, and the host's refusal appears then.
    write_text(file, "x");
    EXPECT_EQ(io_result, 0);
    finish_write_statement();
    EXPECT_EQ(io_result, disk_full);
}

TEST_F(posix_host_test, a_pipe_is_written_out_at_each_statement_and_a_closed_one_fails_with_160) {
    const std::string fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Runs in a child because start_up changes how the process treats signals, which must not
    // carry over to other tests. The child answers with its exit status: 1 or 2 for a failed step,
    // otherwise io_result, whose 160 fits into the 8 bits of a status.
    const auto outcome = run_child([&] {
        start_up(0, nullptr);  // a closed pipe must not end the run by a signal
        // The reader is opened before the writer, since opening a pipe for writing would otherwise
        // wait for one. O_NONBLOCK lets this open return with no writer present, and makes the
        // read below fail instead of hanging if nothing was written out.
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        assign_file(file, fifo);
        create_for_writing(file);
        if (io_result != 0 || !file.device) return 1;
        write_text(file, "abc");
        write_line_end(file);
        finish_write_statement();
        char got[16] = {};
        // Expects 5 bytes, "abc" and the line end, while the file is still open: a pipe gets its
        // data at the end of the statement, unlike a disk file. The zeroed array ends the string.
        if (::read(reader, got, sizeof got) != 5 || std::string(got) != "abc\r\n") return 2;
        ::close(reader);
        // The only reader is gone by now, so the host answers the write with EPIPE, which becomes
        // write_fault.
        write_text(file, "lost");
        finish_write_statement();
        return static_cast<int>(io_result);
    });
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, write_fault);
}

// Runs `body` as the user nobody in a forked child; 77 when that cannot be.
template <typename Body>
posix_test::child_outcome run_as_nobody(const temp_folder& folder, Body body) {
    return run_child([&] {
        // Root passes the permission checks under test, so it must give up its rights first.
        // Groups and group id go before the user id, because after setuid the process may no
        // longer change them. A plain user goes on as it is.
        if (::geteuid() == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
                return child_cannot_run;
            }
        }
        // If the folder cannot be entered, for instance because one above it is closed to this
        // user, every open would be denied for the wrong reason and the test would pass without
        // showing anything.
        if (::access(folder.path().c_str(), X_OK) != 0) return child_cannot_run;
        return body();
    });
}

TEST_F(posix_host_test, access_denied_gives_5_and_leaves_the_file_unchanged) {
    // Lets the user nobody enter the folder; without this the child could not reach the files at
    // all.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    const std::string read_only = folder / "read-only.txt";
    const std::string unreadable = folder / "unreadable.sum";
    write_whole_file(read_only, "kept\r\n");
    write_whole_file(unreadable, "secret\r\n");
    // The modes are set after the contents are written, since a plain user could not fill the
    // files afterwards.
    ASSERT_EQ(::chmod(read_only.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(unreadable.c_str(), 0000), 0);

    struct denied_case {
        operation op;
        std::string name;
        std::string why;
    };
    const std::vector<denied_case> cases = {
        {operation::create_for_writing, read_only, "creating over a read-only file"},
        {operation::open_for_reading, unreadable, "reading a file without read access"},
        {operation::create_for_writing, folder / "new.txt", "creating in a folder not writable"},
    };
    // Writable by no one, the owner included (the tests may run as a plain
    // user, who stays the owner in the child).
    ASSERT_EQ(::chmod(folder.path().c_str(), 0555), 0);
    for (const denied_case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto outcome = run_as_nobody(folder, [&] {
            // The child works on its own copy of io_result and file, so nothing has to be undone
            // in the parent between cases.
            io_result = 0;
            // The read-only file itself can be read: only writing is refused.
            assign_file(file, read_only);
            open_for_reading(file);
            if (io_result != 0) return 1;
            close_file(file);
            assign_file(file, c.name);
            apply(c.op, file);
            return static_cast<int>(io_result);
        });
        // The folder must be made writable again before the skip leaves the test, or a plain user
        // could not remove the files in it during clean-up.
        if (outcome.status == child_cannot_run) {
            ::chmod(folder.path().c_str(), 0755);
            GTEST_SKIP() << "cannot act as the user nobody";
        }
        EXPECT_TRUE(outcome.exited);
        EXPECT_EQ(outcome.status, access_denied);
    }
    // Also needed for clean-up: entries cannot be removed from a folder of mode 0555 by a plain
    // user.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    EXPECT_EQ(read_whole_file(read_only), "kept\r\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "new.txt"));
}

TEST_F(posix_host_test, no_handle_left_gives_4) {
    write_whole_file(folder / "in.sum", "line\r\n");
    for (const operation op : {operation::open_for_reading, operation::create_for_writing}) {
        const auto outcome = run_child([&] {
            // Every handle from the lowest free one up is beyond the limit.
            const int lowest_free = ::open("/dev/null", O_RDONLY);
            ::close(lowest_free);
            // open returns the lowest free number and the limit is one above the highest number
            // allowed. With 0 to 4 in use, the lowest free is 5, and a limit of 5 leaves no number
            // for a new file while the open ones stay usable.
            const rlimit limit{static_cast<rlim_t>(lowest_free), static_cast<rlim_t>(lowest_free)};
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return child_cannot_run;
            assign_file(file, folder / "in.sum");
            apply(op, file);
            return static_cast<int>(io_result);
        });
        // Here a limit that cannot be set is a failure and not a skip, since lowering one's own
        // limit needs no special rights.
        ASSERT_NE(outcome.status, child_cannot_run);
        EXPECT_TRUE(outcome.exited);
        EXPECT_EQ(outcome.status, too_many_open_files);
    }
}

TEST_F(posix_host_test, a_file_size_limit_fails_with_101_and_keeps_what_it_let_through) {
    struct limit_case {
        std::size_t limit;
        std::size_t written;
        std::string reported;  // where the failure showed, and its number
        std::size_t kept;
        std::string why;
    };
    // In blocks of 128 bytes, 1024 is 8 blocks, 1000 is 7 blocks and 104 bytes, and 1100 is 8
    // blocks and 76 bytes. In the third case those last 76 bytes are what the close fails to
    // write.
    const std::vector<limit_case> cases = {
        {1024, 2000, "write 101", 1024, "eight whole blocks, the ninth refused"},
        {1000, 2000, "write 101", 1000, "the eighth block cut short by the limit"},
        {1024, 1100, "close 101", 1024, "the last part refused at close"},
        {4096, 2000, "none 0", 2000, "all of it fits"},
    };
    std::string content;
    // Numbered lines make a lost, repeated or misplaced block visible in the comparison. The text
    // may end a little past 2000 bytes; substr cuts it to the length of the case.
    for (int i = 0; content.size() < 2000; ++i) content += "line " + std::to_string(i) + "\r\n";
    for (const limit_case& c : cases) {
        SCOPED_TRACE(c.why);
        // Two cases have the limit 1024 and so share a name: the second of them finds the 1024
        // bytes left by the first and must empty them.
        const std::string name = folder / ("out-" + std::to_string(c.limit) + ".txt");
        const std::string text = content.substr(0, c.written);
        const auto outcome = run_child([&] {
            start_up(0, nullptr);  // ignores the signal of a write beyond the limit
            const rlimit limit{static_cast<rlim_t>(c.limit), static_cast<rlim_t>(c.limit)};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return child_cannot_run;
            assign_file(file, name);
            create_for_writing(file);
            // A failure belongs to a write statement or to the close.
            constexpr location write_statement{1, 0};
            constexpr location close_statement{2, 0};
            // Pieces of 50 bytes are shorter than a block, so a failure shows in whichever
            // statement happens to need the disk. The loop stops at the first one, before a later
            // statement could run on a failed file.
            for (std::size_t at = 0; at < text.size() && io_result == 0; at += 50) {
                write_text(file, text.substr(at, 50));
                finish_write_statement(write_statement);
            }
            close_file(file);
            // The place passed in is the one reported when no write statement has met the failure;
            // a failure met earlier keeps the place given to finish_write_statement. That is how
            // "write 101" and "close 101" are told apart.
            const location place = failure_place(close_statement);
            const std::string where = io_result == 0                             ? "none"
                                      : place.segment == write_statement.segment ? "write"
                                                                                 : "close";
            const std::string report = where + " " + std::to_string(io_result);
            // The place and the number travel together on standard output, which leaves the exit
            // status free to say whether the child itself worked.
            return ::write(1, report.data(), report.size()) < 0 ? 1 : 0;
        });
        EXPECT_TRUE(outcome.exited);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.standard_output, c.reported);
        // What was let through must be an exact beginning of the text, including the 104 bytes of
        // a block cut short at 1000.
        EXPECT_EQ(read_whole_file(name), text.substr(0, c.kept));
    }
}

TEST_F(posix_host_test, the_observation_file_is_refused_under_any_name_and_kept) {
    const std::string name = folder / "obs.sum";
    write_whole_file(name, "row\r\n");
    write_whole_file(folder / "other.sum", "row\r\n");
    ASSERT_EQ(::symlink(name.c_str(), (folder / "link.sum").c_str()), 0);
    ASSERT_EQ(::link(name.c_str(), (folder / "hard.sum").c_str()), 0);
    // The target is relative to the folder that holds the link, so creating through it makes
    // "missing" inside the test folder.
    ASSERT_EQ(::symlink("missing", (folder / "dangling").c_str()), 0);
    assign_file(file, name);
    open_for_reading(file);
    ASSERT_EQ(io_result, 0);

    struct same_case {
        std::string name;
        bool refused;
        std::string why;
    };
    // The refused names differ as text but lead to one file, and "other.sum" has equal content but
    // is a different file. So neither names nor contents can decide; it takes the identity of the
    // file itself.
    const std::vector<same_case> cases = {
        {name, true, "the name it was opened under"},
        {folder / "link.sum", true, "a symbolic link to it"},
        {folder / "hard.sum", true, "a hard link to it"},
        {folder.path() + "/./obs.sum", true, "another spelling of the path"},
        {folder.path() + "//obs.sum", true, "a doubled slash"},
        {"/proc/self/fd/" + std::to_string(file.handle), true, "its open handle by name"},
        {folder / "other.sum", false, "another file with the same content"},
        {folder / "missing.sum", false, "a name that does not exist yet"},
        {folder / "dangling", false, "a link to nothing, which makes its target"},
    };
    for (const same_case& c : cases) {
        SCOPED_TRACE(c.why);
        // Hosts without this view of open handles have no such name, so the case is passed over
        // there.
        if (c.name.starts_with("/proc/") && !std::filesystem::exists(c.name)) continue;
        // A variable of its own, because file must stay open throughout: its handle is what the
        // results are compared with, and its number is part of one of the names.
        text_file result;
        assign_file(result, c.name);
        // Refusing the observation file is told by the return value alone. io_result stays 0,
        // since nothing failed on the host.
        EXPECT_EQ(create_for_writing(result, file), !c.refused);
        EXPECT_EQ(io_result, 0);
        EXPECT_EQ(result.state, c.refused ? file_state::closed : file_state::writing);
        if (!c.refused) {
            EXPECT_EQ(read_whole_file(c.name), "") << "another file is emptied";
            close_file(result);
        }
        // Checked after each case, as a file emptied on opening, before the comparison, would
        // already have lost the observations even if it were then refused.
        EXPECT_EQ(read_whole_file(name), "row\r\n") << "the observations stay";
    }
    EXPECT_TRUE(std::filesystem::exists(folder / "missing")) << "the dangling link's target";
}

TEST_F(posix_host_test, a_result_that_another_run_writes_is_refused_with_5_and_kept) {
    const std::string out = folder / "out.txt";
    write_whole_file(out, "the other run's result\r\n");
    // A flock lock belongs to the open file and not to the process, so a second open in this same
    // process conflicts just as another run would. Opened without O_TRUNC to keep the content.
    const int other_run = ::open(out.c_str(), O_WRONLY);
    ASSERT_GE(other_run, 0);
    ASSERT_EQ(::flock(other_run, LOCK_EX | LOCK_NB), 0);
    assign_file(file, out);
    create_for_writing(file);
    EXPECT_EQ(io_result, access_denied);
    EXPECT_EQ(file.state, file_state::closed);
    // The content survives, so the file may be emptied only after the lock has been obtained, not
    // by the open itself.
    EXPECT_EQ(read_whole_file(out), "the other run's result\r\n");

    // Once the other run has ended, the file is taken, and held against the next.
    ::close(other_run);
    io_result = 0;
    create_for_writing(file);
    ASSERT_EQ(io_result, 0);
    EXPECT_EQ(read_whole_file(out), "");
    const int next_run = ::open(out.c_str(), O_WRONLY);
    ASSERT_GE(next_run, 0);
    // LOCK_NB makes the attempt fail at once; without it the test would wait for a lock that it
    // holds itself.
    EXPECT_NE(::flock(next_run, LOCK_EX | LOCK_NB), 0) << "held while this run writes";
    close_file(file);
    EXPECT_EQ(::flock(next_run, LOCK_EX | LOCK_NB), 0) << "released at close";
    ::close(next_run);
}

TEST_F(posix_host_test, devices_are_written_without_a_lock) {
    const std::string fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reader comes first and without waiting, so that the writers below can open the pipe at
    // once. It stays open to the end, keeping the bytes in the pipe until they are read.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const int other_writer = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(other_writer, 0);
    // With this lock held, a writer that asked for one would be refused, as the test of the other
    // run's result shows for a disk file.
    ASSERT_EQ(::flock(other_writer, LOCK_EX | LOCK_NB), 0);
    const int null_holder = ::open("/dev/null", O_WRONLY);
    ASSERT_GE(null_holder, 0);
    ASSERT_EQ(::flock(null_holder, LOCK_EX | LOCK_NB), 0);
    for (const std::string& device : {fifo, std::string("/dev/null")}) {
        SCOPED_TRACE(device);
        assign_file(file, device);
        create_for_writing(file);
        EXPECT_EQ(io_result, 0) << "a locked device is still written";
        EXPECT_TRUE(file.device);
        write_text(file, "ok");
        finish_write_statement();
        close_file(file);
        EXPECT_EQ(io_result, 0);
    }
    char got[8] = {};
    // Just the 2 bytes sent to the pipe arrive; those for the null device are discarded.
    EXPECT_EQ(::read(reader, got, sizeof got), 2);
    EXPECT_EQ(std::string(got), "ok");
    ::close(null_holder);
    ::close(other_writer);
    ::close(reader);
}

TEST_F(posix_host_test, closed_standard_handles_are_held_on_the_null_device_at_start_up) {
    const std::string obs = folder / "in.sum";
    write_whole_file(obs, "row\r\n");
    // Closing the standard handles in a child leaves the test program's own output alone. Checks
    // are returned as numbers from 1 to 5, each naming the step that failed.
    const auto outcome = run_child([&] {
        ::close(0);
        ::close(1);
        ::close(2);
        start_up(0, nullptr);
        assign_file(input_file, obs);
        open_for_reading(input_file);
        assign_file(output_file, folder / "out.txt");
        create_for_writing(output_file, input_file);
        if (io_result != 0) return 1;
        // The host hands out the lowest free number. Had start_up left 0 to 2 free, the
        // observations would open as 0, and the result file could end up where messages to the
        // standard handles go.
        if (input_file.handle <= standard_error_handle) return 2;
        if (output_file.handle <= standard_error_handle) return 3;
        for (int fd = 0; fd <= standard_error_handle; ++fd) {
            struct stat info;
            struct stat null_info;
            if (::fstat(fd, &info) != 0 || ::stat("/dev/null", &null_info) != 0) return 4;
            // st_rdev identifies the device behind a handle, so equal values show that the handle
            // leads to the null device whatever name it was opened under.
            if (info.st_rdev != null_info.st_rdev) return 5;
        }
        return 0;
    });
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 0);
}

TEST(posix_failure_number, host_codes_map_onto_the_program_numbers) {
    struct code_case {
        int error;
        posix_call call;
        std::uint16_t expected;
    };
    // The call matters as well as the code: ENOENT means a missing file when opening but a missing
    // path when creating, and EIO is a read or a write fault depending on the direction. EXDEV
    // shows the number given to a code with no closer match.
    const std::vector<code_case> cases = {
        {ENOENT, posix_call::open_existing, file_not_found},
        {ENOENT, posix_call::create, path_not_found},
        {ENOTDIR, posix_call::open_existing, path_not_found},
        {ENAMETOOLONG, posix_call::create, path_not_found},
        {ELOOP, posix_call::open_existing, path_not_found},
        {EMFILE, posix_call::open_existing, too_many_open_files},
        {ENFILE, posix_call::create, too_many_open_files},
        {EACCES, posix_call::create, access_denied},
        {EPERM, posix_call::create, access_denied},
        {EISDIR, posix_call::create, access_denied},
        {EBADF, posix_call::write, invalid_handle},
        {ENOSPC, posix_call::write, disk_full},
        {EDQUOT, posix_call::close, disk_full},
        {EFBIG, posix_call::write, disk_full},
        {EROFS, posix_call::create, write_protected},
        {ENXIO, posix_call::open_existing, drive_not_ready},
        {EIO, posix_call::read, read_fault},
        {EIO, posix_call::write, write_fault},
        {EIO, posix_call::close, write_fault},
        {EPIPE, posix_call::write, write_fault},
        {EXDEV, posix_call::create, general_failure},
    };
    for (const code_case& c : cases) {
        SCOPED_TRACE(std::strerror(c.error));
        EXPECT_EQ(posix_failure_number(c.error, c.call), c.expected);
    }
}

}  // namespace
}  // namespace varkon

namespace varkon {
namespace {

// Ctrl-C writes out the whole blocks the result file holds, none of the
// block being filled, and ends with 255: with nothing written out yet, and
// after a full buffer has gone.
TEST_F(posix_host_test, a_user_break_writes_out_the_whole_blocks_held) {
    std::string content;
    for (int i = 0; content.size() < text_buffer_size + 1000; ++i) {
        content += "row " + std::to_string(i) + "\r\n";
    }
    // Writing 1000 bytes leaves 7 whole blocks and 104 bytes held. The second length exceeds the
    // buffer by 1000, so part of the text has already been written out when the break comes and
    // must be neither lost nor repeated.
    for (const std::size_t written : {std::size_t{1000}, text_buffer_size + 1000}) {
        SCOPED_TRACE(std::to_string(written) + " bytes written");
        const std::string name = folder / ("break-" + std::to_string(written) + ".txt");
        const auto outcome = run_child([&] {
            start_up(0, nullptr);  // takes over Ctrl-C
            // Uses the program's output_file and not the fixture's file, since the break has to
            // find the result file without being handed it.
            assign_file(output_file, name);
            create_for_writing(output_file);
            write_text(output_file, content.substr(0, written));
            finish_write_statement();
            ::raise(SIGINT);
            // Reached only if the signal does not end the child; the status would then be 0 and
            // not 255.
            return 0;
        });
        // The child must end by an exit of its own. Death by the signal itself would leave no
        // chance to write out the blocks held.
        EXPECT_TRUE(outcome.exited);
        EXPECT_EQ(outcome.status, 255);
        EXPECT_EQ(outcome.standard_output, "");
        // Integer division rounds down to whole blocks: 1000 / 128 * 128 is 896, so the last 104
        // bytes are not expected in the file.
        EXPECT_EQ(read_whole_file(name), content.substr(0, written / 128 * 128));
    }
}

}  // namespace
}  // namespace varkon
