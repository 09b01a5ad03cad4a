// The end of the run: the run-time error report, its exit status, and what
// is and is not written out on the way.
#include "textio/failure.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fake_host.h"
#include "support/posix_support.h"
#include "textio/console.h"
#include "textio/process.h"
#include "textio/text_file.h"

namespace varkon {
namespace {

using posix_test::read_whole_file;
using posix_test::run_child;
using posix_test::temp_folder;

TEST(runtime_error_text, three_digits_and_two_uppercase_hexadecimal_groups) {
    struct text_case {
        std::uint8_t number;
        location where;
        std::string expected;
    };
    const std::vector<text_case> cases = {
        {2, {0x0011, 0x0002}, "Runtime error 002 at 0011:0002."},
        {101, {0x1A2B, 0xFFFF}, "Runtime error 101 at 1A2B:FFFF."},
        {0, {0, 0}, "Runtime error 000 at 0000:0000."},
        {255, {0xabcd, 0x00ef}, "Runtime error 255 at ABCD:00EF."},
    };
    for (const text_case& c : cases) {
        EXPECT_EQ(runtime_error_text(c.number, c.where), c.expected);
    }
}

// On the real host: the bytes on standard output and the exit status.
TEST(run_time_error, reports_on_standard_output_and_exits_with_the_number) {
    struct report_case {
        std::uint16_t pending;  // the failure left by a statement; 0 for none
        std::uint8_t number;    // else the number given to run_time_error
        location where;
        std::string report;
        int status;
    };
    const std::vector<report_case> cases = {
        {file_not_found, 0, {0x0011, 0x0002}, "Runtime error 002 at 0011:0002.\r\n", 2},
        {disk_full, 0, {0x0011, 0x00A0}, "Runtime error 101 at 0011:00A0.\r\n", 101},
        {0, 205, {0x0C2F, 0x1B3E}, "Runtime error 205 at 0C2F:1B3E.\r\n", 205},
    };
    for (const report_case& c : cases) {
        SCOPED_TRACE(c.report);
        const auto outcome = run_child([&] {
            start_up(0, nullptr);
            if (c.pending != 0) {
                io_result = c.pending;
                check_io(c.where);
            } else {
                run_time_error(c.number, c.where);
            }
            return 0;
        });
        EXPECT_TRUE(outcome.exited);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.standard_output, c.report);
        EXPECT_EQ(outcome.standard_error, "");
    }
}

TEST(run_time_error, shows_console_text_first_and_leaves_the_files_as_written_out) {
    temp_folder folder;
    const std::string name = folder / "result.txt";
    const auto outcome = run_child([&] {
        ::dup2(1, 2);  // console and standard output in one stream, to see the order
        start_up(0, nullptr);
        assign_file(output_file, name);
        create_for_writing(output_file);
        write_text(output_file, std::string(200, 'r'));  // one block out, 72 bytes buffered
        write_text(console_file, "help line");           // a statement not yet finished
        run_time_error(disk_full, {0x0011, 0x0001});
    });
    EXPECT_EQ(outcome.status, disk_full);
    EXPECT_EQ(outcome.standard_output, "help lineRuntime error 101 at 0011:0001.\r\n");
    EXPECT_EQ(read_whole_file(name), std::string(128, 'r')) << "the buffered part is lost";
}

TEST(check_io, writes_out_the_statement_first_and_goes_on_when_nothing_is_pending) {
    const auto outcome = run_child([&] {
        start_up(0, nullptr);
        write_text(console_file, "Pouziti:");
        write_line_end(console_file);
        check_io({0x0011, 0x0003});
        if (::write(1, "went on", 7) != 7) return 1;
        io_result = 0;
        write_text(console_file, "failing statement");
        io_result = access_denied;  // a failure after the pieces were buffered
        check_io({0x0011, 0x0004});
        return 0;
    });
    EXPECT_EQ(outcome.status, access_denied);
    EXPECT_EQ(outcome.standard_output, "went onRuntime error 005 at 0011:0004.\r\n");
    EXPECT_EQ(outcome.standard_error, "Pouziti:\r\nfailing statement")
        << "pending console text is shown at the end of the run";
}

TEST(exit_program, shows_pending_console_text_and_exits_with_the_status) {
    for (const int status : {0, 7, 255}) {
        const auto outcome = run_child([&] {
            start_up(0, nullptr);
            write_text(console_file, "bye");
            exit_program(static_cast<std::uint8_t>(status));
        });
        EXPECT_TRUE(outcome.exited);
        EXPECT_EQ(outcome.status, status);
        EXPECT_EQ(outcome.standard_error, "bye");
        EXPECT_EQ(outcome.standard_output, "");
    }
}

// With the fake host: the report goes through the host and nothing else of
// the program's files is written.
class fake_failure_test : public fake::host_test {};

TEST_F(fake_failure_test, the_report_goes_through_the_host) {
    start_up(0, nullptr);
    make_file("out", "");
    assign_file(output_file, "out");
    create_for_writing(output_file);
    write_text(output_file, "buffered");
    io_result = path_not_found;
    try {
        check_io({0x0011, 0x0005});
        FAIL() << "check_io returned with a failure pending";
    } catch (const fake::process_ended& end) {
        EXPECT_EQ(end.status, path_not_found);
    }
    EXPECT_EQ(fake::state().standard_output, "Runtime error 003 at 0011:0005.\r\n");
    EXPECT_TRUE(fake::state().write_requests.empty());
    EXPECT_EQ(fake::state().open.size(), 1u) << "the result file is not closed";
}

}  // namespace
}  // namespace varkon
