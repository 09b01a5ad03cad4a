// A run in memory: a whole conversion on the memory host, its end as a
// return, and nothing left behind for the next run.
#include "textio/memory_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "driver/entry.h"
#include "driver/scan.h"
#include "host/host.h"
#include "host/memory_host.h"
#include "textio/text_file.h"

namespace varkon {
namespace {

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void convert(void*) {
    open_files(memory_observation_name, memory_result_name);
    scan_observations();
    close_files();
}

// A row whose Julian Date overflows when its thousandths are worked out.
const std::string overflowing_row =
    "0214-03 OMI CET   00000001e+38  3.4:                          C 12\r\n";
const std::string plain_row =
    "0214-03 OMI CET   2448765.4321  3.4:                          C 12\r\n";

bool left_nothing_behind() {
    return io_result == 0 && input_file.state == file_state::unassigned &&
           output_file.state == file_state::unassigned &&
           host().read_bytes == native_host().read_bytes &&
           host().end_process == native_host().end_process;
}

TEST(memory_run, converts_the_worked_example_as_the_program_writes_it) {
    const std::string fixtures = VARKON_SOURCE_DIR "/tests/e2e/fixtures/";
    memory_files files;
    const std::string input = file_bytes(fixtures + "worked-example.sum");
    files.whole_input = input;
    const memory_run run = run_in_memory(files, convert, nullptr);
    EXPECT_FALSE(run.ended);
    EXPECT_FALSE(run.stopped);
    EXPECT_EQ(run.report, "");
    EXPECT_EQ(files.result, file_bytes(fixtures + "worked-example.expected"));
    EXPECT_EQ(files.result_size, files.result.size());
    EXPECT_TRUE(left_nothing_behind());
}

TEST(memory_run, a_run_time_error_returns_with_its_report_and_leaves_no_state) {
    memory_files files;
    std::string input;
    for (int i = 0; i < 3; ++i) input += plain_row;  // 198 bytes: one block written out
    input += overflowing_row + plain_row;
    files.whole_input = input;
    // After the end, the files are as the run left them: the observation
    // file still open, read as far as the conversion came.
    struct left {
        bool reading = false;
        bool stopped = false;
    } seen;
    const memory_run run =
        run_in_memory(files, convert, &seen, [](void* context, const memory_run& ended) {
            left& l = *static_cast<left*>(context);
            l.reading = input_file.state == file_state::reading;
            l.stopped = ended.stopped;
        });
    EXPECT_TRUE(seen.reading);
    EXPECT_TRUE(seen.stopped);
    EXPECT_TRUE(run.ended);
    EXPECT_TRUE(run.stopped);
    EXPECT_EQ(run.status, 205);
    EXPECT_EQ(run.report.rfind("Runtime error 205 at ", 0), 0u) << run.report;
    EXPECT_EQ(run.report.substr(run.report.size() - 3), ".\r\n");
    // Whole 128-byte blocks only reach the result file; the rest is lost.
    EXPECT_EQ(files.result.size(), 128u);
    EXPECT_GT(run.result_unwritten.size(), 0u);
    EXPECT_TRUE(left_nothing_behind());

    // The next run starts afresh.
    memory_files again;
    const std::string one = plain_row + plain_row;
    again.whole_input = one;
    const memory_run next = run_in_memory(again, convert, nullptr);
    EXPECT_FALSE(next.stopped);
    EXPECT_EQ(std::count(again.result.begin(), again.result.end(), '\n'), 2);
    EXPECT_TRUE(left_nothing_behind());
}

// A source that hands the bytes over a few at a time.
struct trickle {
    std::string bytes;
    std::size_t offset = 0;
    std::size_t piece = 7;
    std::size_t calls = 0;
};

std::uint16_t read_trickle(void* context, unsigned char* bytes, std::size_t size,
                           std::size_t& count) {
    trickle& t = *static_cast<trickle*>(context);
    ++t.calls;
    count = std::min({size, t.piece, t.bytes.size() - t.offset});
    std::copy_n(t.bytes.data() + t.offset, count, bytes);
    t.offset += count;
    return 0;
}

struct collected {
    std::string bytes;
};

void take_bytes(void* context, const unsigned char* bytes, std::size_t size) {
    static_cast<collected*>(context)->bytes.append(reinterpret_cast<const char*>(bytes), size);
}

TEST(memory_run, reads_a_source_in_pieces_and_passes_the_result_on) {
    trickle source;
    for (int i = 0; i < 500; ++i) source.bytes += plain_row + "a 3 V 4 b\r\n";
    memory_files whole;
    whole.whole_input = source.bytes;
    run_in_memory(whole, convert, nullptr);

    memory_files files;
    files.input = {read_trickle, &source};
    collected out;
    files.output = {take_bytes, &out};
    const memory_run run = run_in_memory(files, convert, nullptr);
    EXPECT_FALSE(run.stopped);
    EXPECT_EQ(out.bytes, whole.result);
    EXPECT_EQ(files.result, "");  // passed on, not collected
    EXPECT_EQ(files.result_size, whole.result.size());
    EXPECT_GT(source.calls, source.bytes.size() / source.piece);
    EXPECT_TRUE(left_nothing_behind());
}

TEST(memory_run, refuses_other_names_like_a_host_does) {
    memory_files files;
    files.whole_input = plain_row;
    const memory_run run = run_in_memory(
        files, [](void*) { open_files("elsewhere.sum", memory_result_name); }, nullptr);
    EXPECT_TRUE(run.stopped);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.report, "Runtime error 002 at 0011:0001.\r\n");
    EXPECT_TRUE(left_nothing_behind());
}

}  // namespace
}  // namespace varkon
