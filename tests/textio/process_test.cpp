// The command line, the console, clearing the screen and the user break.
#include "textio/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fake_host.h"
#include "support/posix_support.h"
#include "textio/console.h"
#include "textio/failure.h"
#include "textio/text_file.h"

namespace varkon {
namespace {

using posix_test::run_child;

class command_line_test : public fake::host_test {};

TEST_F(command_line_test, the_words_are_the_arguments_the_host_delivers) {
    struct words_case {
        std::vector<std::string> argv;  // with the program's name first
        std::string why;
    };
    const std::vector<words_case> cases = {
        {{"varkon"}, "no words"},
        {{"varkon", "in.sum"}, "one word"},
        {{"varkon", "in.sum", "out.txt"}, "two words"},
        {{"varkon", "a", "b", "c"}, "three words"},
        {{"varkon", "\"my obs.sum\"", "out.txt"}, "quotes and blanks stay in the word"},
        {{"varkon", std::string(300, 'w'), std::string(1000, 'v')}, "long words whole"},
        {{"varkon", "", "x"}, "an empty word counts"},
    };
    for (const words_case& c : cases) {
        SCOPED_TRACE(c.why);
        // The pointers in argv lead into this copy, which needs writable characters and must
        // outlive the views that the checks below take.
        std::vector<std::string> storage = c.argv;
        std::vector<char*> argv;
        for (std::string& s : storage) argv.push_back(s.data());
        // A null pointer ends the list, as in the argv of main; it is not part of the count passed
        // to start_up.
        argv.push_back(nullptr);
        start_up(static_cast<int>(storage.size()), argv.data());
        // The program's name is left out: {"varkon", "in.sum"} holds two strings and counts one
        // word.
        ASSERT_EQ(argument_count(), storage.size() - 1);
        EXPECT_EQ(argument(0), "") << "the program's name is no word";
        for (std::uint16_t n = 1; n < storage.size(); ++n) {
            EXPECT_EQ(argument(n), storage[n]);
            // Both sides are char pointers, so this compares addresses, not text: a copy of the
            // word would fail here although it passed the line above.
            EXPECT_EQ(argument(n).data(), argv[n]) << "a view into the host's words";
        }
        // One past the last word, then the largest 16-bit index: both yield an empty word.
        EXPECT_EQ(argument(static_cast<std::uint16_t>(storage.size())), "");
        EXPECT_EQ(argument(65535), "");
        EXPECT_EQ(io_result, 0) << "no input/output statement";
    }
}

TEST_F(command_line_test, start_up_resets_the_program_wide_state) {
    // A failure and an assigned input file are left over first, so the checks show a reset and not
    // merely fresh values.
    io_result = general_failure;
    assign_file(input_file, "in.sum");
    start_up(0, nullptr);
    EXPECT_EQ(io_result, 0);
    EXPECT_EQ(input_file.state, file_state::unassigned);
    EXPECT_EQ(output_file.state, file_state::unassigned);
    // With not even a program name, the count must stay 0 and not wrap round below zero.
    EXPECT_EQ(argument_count(), 0);
    EXPECT_EQ(argument(1), "");
}

class console_test : public fake::host_test {};

TEST_F(console_test, each_console_statement_reaches_the_screen_at_once) {
    start_up(0, nullptr);
    write_text(console_file, "Pouziti:");
    write_line_end(console_file);
    // Written text stays pending until check_io, which ends the statement and sends it.
    EXPECT_EQ(fake::state().console, "");
    check_io({0x0011, 0x0010});
    EXPECT_EQ(fake::state().console, "Pouziti:\r\n");
}

TEST_F(console_test, clear_screen_acts_only_on_a_terminal) {
    for (const bool terminal : {true, false}) {
        SCOPED_TRACE(terminal ? "a terminal" : "no terminal");
        fake::state().console.clear();
        fake::state().console_terminal = terminal;
        start_up(0, nullptr);
        clear_screen();
        write_text(console_file, "text");  // pending text is shown before the screen is cleared
        clear_screen();
        // On a terminal the second clear first sends the pending "text", then clears. Without one,
        // clear_screen does not even send that text, and as no check_io follows, the console stays
        // empty.
        EXPECT_EQ(fake::state().console, terminal ? "<cleared>text<cleared>" : "");
        EXPECT_EQ(io_result, 0) << "no input/output statement";
    }
}

// Without a terminal the console is standard error, so the help text is
// neither lost nor captured with the standard output.
TEST(console_posix, without_a_terminal_the_console_is_standard_error) {
    const auto outcome = run_child([] {
        start_up(0, nullptr);
        clear_screen();
        write_text(console_file, "Pouziti:");
        write_line_end(console_file);
        check_io({0x0011, 0x0011});
        exit_program(0);
    });
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.standard_error, "Pouziti:\r\n") << "and no screen codes";
    EXPECT_EQ(outcome.standard_output, "");
}

// With a controlling terminal the console writes to it, whatever standard
// output and standard error are.
TEST(console_posix, with_a_terminal_the_console_is_the_terminal) {
    // O_NOCTTY keeps this terminal from becoming the controlling one of the test process itself;
    // only the child is to have it.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    // The order matters: the slave side can be opened only after grantpt and unlockpt have
    // succeeded.
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        GTEST_SKIP() << "no pseudo-terminal here";
    }
    // ptsname returns a static buffer that a later call may overwrite, so the name is copied.
    const std::string slave_name = ::ptsname(master);
    const auto outcome = run_child([&] {
        // A session leader opening a terminal makes it its controlling one.
        const int slave = ::open(slave_name.c_str(), O_RDWR);
        if (slave < 0) return posix_test::child_cannot_run;
        termios mode;
        ::tcgetattr(slave, &mode);
        // With output processing on, the terminal could turn each LF into CR LF, and "\r\n" would
        // arrive as "\r\r\n".
        mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // bytes as written
        ::tcsetattr(slave, TCSANOW, &mode);
        start_up(0, nullptr);
        clear_screen();
        write_text(console_file, "Pouziti:");
        write_line_end(console_file);
        check_io({0x0011, 0x0012});
        ::close(slave);
        exit_program(0);
    });
    std::string screen;
    char chunk[256];
    ssize_t n;
    while ((n = ::read(master, chunk, sizeof chunk)) > 0) screen.append(chunk, n);
    ::close(master);
    // Checked only after the master is drained and closed, so a skip leaks no descriptor.
    if (outcome.status == posix_test::child_cannot_run) GTEST_SKIP() << "no terminal to open";
    EXPECT_EQ(outcome.status, 0);
    // ESC [H moves the cursor home and ESC [2J erases the display.
    EXPECT_EQ(screen, "\x1b[H\x1b[2JPouziti:\r\n");
    EXPECT_EQ(outcome.standard_output, "");
    EXPECT_EQ(outcome.standard_error, "");
}

TEST(user_break, ends_the_run_with_255_and_no_report) {
    const auto outcome = run_child([] {
        ::signal(SIGINT, SIG_DFL);
        start_up(0, nullptr);
        // No check_io follows, so this text is still pending when the break comes, and the break
        // must drop it.
        write_text(console_file, "not shown");
        ::raise(SIGINT);
        // Reached only if the break did not end the run; the status would then be 0, not 255.
        return 0;
    });
    // The default action of SIGINT would kill the child by signal, so a normal exit shows that the
    // break was handled.
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 255);
    EXPECT_EQ(outcome.standard_output, "");
    EXPECT_EQ(outcome.standard_error, "");
}

TEST(user_break, a_run_started_with_the_break_ignored_keeps_it_ignored) {
    const auto outcome = run_child([] {
        ::signal(SIGINT, SIG_IGN);
        start_up(0, nullptr);
        ::raise(SIGINT);
        // Here the return must be reached: its 0 shows that start_up left the break ignored.
        return 0;
    });
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 0);
}

}  // namespace
}  // namespace varkon
