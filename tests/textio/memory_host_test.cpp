// The memory host: a whole conversion in memory, its end as a return, and
// nothing left behind for the next run.
#include "textio/memory_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "driver/entry.h"
#include "driver/scan.h"
#include "textio/host.h"
#include "textio/text_file.h"

namespace varkon {
namespace {

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The unused pointer gives this the callback shape run_in_memory takes. Closing comes last because
// it writes out the buffered tail of the result, which a run-time error never reaches.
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

// The host is compared by two of its function pointers, which shows that the native services are
// back in place.
bool left_nothing_behind() {
    return io_result == 0 && input_file.state == file_state::unassigned &&
           output_file.state == file_state::unassigned && !memory_run_in_progress() &&
           host().read_bytes == native_host().read_bytes &&
           host().end_process == native_host().end_process;
}

TEST(memory_host, converts_the_worked_example_as_the_program_writes_it) {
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

TEST(memory_host, a_run_time_error_returns_with_its_report_and_leaves_no_state) {
    memory_files files;
    std::string input;
    for (int i = 0; i < 3; ++i) input += plain_row;  // 198 bytes: one block written out
    // At 198 / 3 = 66 bytes a line, two more lines would make 330 and push out a second block at
    // 256, so a result of 128 bytes shows that the run stopped at the overflowing row.
    input += overflowing_row + plain_row;
    files.whole_input = input;
    const memory_run run = run_in_memory(files, convert, nullptr);
    EXPECT_TRUE(run.ended);
    EXPECT_TRUE(run.stopped);
    EXPECT_EQ(run.status, 205);
    // Searching from position 0 only makes this a prefix test; the location after it is left open.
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
    // Never passes bytes.size(), so the subtraction in read_trickle cannot wrap.
    std::size_t offset = 0;
    std::size_t piece = 7;
    std::size_t calls = 0;
};

std::uint16_t read_trickle(void* context, unsigned char* bytes, std::size_t size,
                           std::size_t& count) {
    trickle& t = *static_cast<trickle*>(context);
    ++t.calls;
    // The smallest limit wins: 20 bytes asked for in large requests come as 7, 7, 6 and then 0. A
    // count of 0 with a return of 0 means the end of the input, not a failure.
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

TEST(memory_host, reads_a_source_in_pieces_and_passes_the_result_on) {
    trickle source;
    for (int i = 0; i < 500; ++i) source.bytes += plain_row + "a 3 V 4 b\r\n";
    memory_files whole;
    whole.whole_input = source.bytes;
    // This run, with the input in one string, gives the reference for the run in pieces below.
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
    EXPECT_EQ(files.input_size, source.bytes.size());
    EXPECT_TRUE(files.input_ended);
    EXPECT_TRUE(left_nothing_behind());
}

// A second reader of the observation file, as a review opens beside the
// conversion: both read the same bytes, each from its own place.
struct two_readers {
    std::string first_line_of_second;
    std::string first_result_line;
};

// The source only moves forward, so the bytes drawn for this reader must be kept for convert,
// which opens the same name afterwards and needs them from the start.
void convert_beside_a_reader(void* context) {
    two_readers& seen = *static_cast<two_readers*>(context);
    text_file other;
    assign_file(other, memory_observation_name);
    open_for_reading(other);
    short_string line;
    read_line(other, line);
    seen.first_line_of_second.assign(view(line));
    // One read request of a buffer's size, or the whole file when shorter.
    EXPECT_EQ(memory_read_offset(other.handle),
              std::min<std::uint64_t>(text_buffer_size, 100 * plain_row.size()));
    EXPECT_EQ(memory_observation_bytes(0, 4), "0214");
    close_file(other);
    convert(nullptr);
}

TEST(memory_host, serves_a_second_reader_the_same_bytes) {
    trickle source;
    // The expected read offset in convert_beside_a_reader counts on these 100 rows; change both
    // together.
    for (int i = 0; i < 100; ++i) source.bytes += plain_row;
    memory_files files;
    files.input = {read_trickle, &source};
    two_readers seen;
    const memory_run run = run_in_memory(files, convert_beside_a_reader, &seen);
    EXPECT_FALSE(run.stopped);
    // read_line leaves off the line end, hence the two bytes less.
    EXPECT_EQ(seen.first_line_of_second, plain_row.substr(0, plain_row.size() - 2));
    EXPECT_EQ(std::count(files.result.begin(), files.result.end(), '\n'), 100);
    EXPECT_TRUE(left_nothing_behind());
}

TEST(memory_host, refuses_other_names_like_a_host_does) {
    memory_files files;
    files.whole_input = plain_row;
    // The result name is valid, so only the observation name can cause the refusal.
    const memory_run run = run_in_memory(
        files, [](void*) { open_files("elsewhere.sum", memory_result_name); }, nullptr);
    EXPECT_TRUE(run.stopped);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.report, "Runtime error 002 at 0011:0001.\r\n");
    EXPECT_TRUE(left_nothing_behind());
}

}  // namespace
}  // namespace varkon
