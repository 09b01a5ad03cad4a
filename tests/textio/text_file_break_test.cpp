// A user break that lands while a run is stopping on a run-time error writes
// exactly the whole blocks formed before the stop. A break is a signal, so
// it can land between any two instructions: the stop is single-stepped
// (the processor's trap flag) and at every step the break's write-out is
// worked out from what it would find (`blocks_at_break`) and laid over the
// result file of the fake host.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "fake_host.h"
#include "textio/failure.h"
#include "textio/text_file.h"

#if defined(__x86_64__) && defined(__linux__)
#define VARKON_CAN_STEP 1
#endif

namespace varkon {
namespace {

using fake::state;

#if VARKON_CAN_STEP

// What the trap handler compares against; set before stepping starts.
struct break_check {
    const std::string* file = nullptr;  // the fake host's result file
    host_handle handle = no_handle;     // its handle
    const char* expected = nullptr;     // the whole blocks formed before the stop
    std::size_t expected_size = 0;
    volatile std::size_t steps = 0;             // steps at which a break was worked out
    volatile std::size_t first_wrong_step = 0;  // 1-based; 0 while every step was right
    volatile std::size_t wrong_at = 0;          // first wrong byte offset there
};
break_check check;

constexpr unsigned long trap_flag = 0x100;

void set_trap_flag(bool on) {
    const unsigned long long flags = __builtin_ia32_readeflags_u64();
    __builtin_ia32_writeeflags_u64(on ? flags | trap_flag : flags & ~trap_flag);
}

constexpr std::size_t no_difference = ~std::size_t{0};

// The first offset in [from, from + n) at which `bytes` (holding those
// offsets) differs from the expected bytes, or `no_difference`.
std::size_t first_difference(const char* bytes, std::size_t from, std::size_t n) {
    if (from + n > check.expected_size)
        n = check.expected_size > from ? check.expected_size - from : 0;
    if (std::memcmp(bytes, check.expected + from, n) == 0) return no_difference;
    std::size_t at = 0;
    while (bytes[at] == check.expected[from + at]) ++at;
    return from + at;
}

// The first byte of the fake file that differs from the expected bytes, or
// `no_difference`; worked out again whenever the file changes, not at
// every step.
std::size_t file_first_difference = no_difference;

void compare_file() {
    file_first_difference = first_difference(check.file->data(), 0, check.file->size());
}

// The file as a break at this instant would leave it: the fake file with
// the held bytes written at their offset. Returns the first offset at which
// it differs from the expected bytes (in a byte or in its length), or
// `no_difference`.
std::size_t first_wrong_byte() {
    const std::size_t file_size = check.file->size();
    const host_handle handle = blocks_at_break.handle.load(std::memory_order_acquire);
    const auto* bytes =
        reinterpret_cast<const char*>(blocks_at_break.bytes.load(std::memory_order_acquire));
    const std::uint64_t held = blocks_at_break.held.load(std::memory_order_acquire);
    std::size_t size = held & 0xFFFFFF;
    const std::size_t offset = held >> 24;
    if (handle == no_handle || bytes == nullptr) size = 0;
    std::size_t end = file_size;
    std::size_t wrong = file_first_difference;
    if (size > 0) {
        if (handle != check.handle) return 0;      // written into another file
        if (offset > file_size) return file_size;  // a hole
        end = std::max(file_size, offset + size);
        const std::size_t overlaid = first_difference(bytes, offset, size);
        if (wrong == no_difference || wrong >= offset) {
            wrong = overlaid != no_difference                          ? overlaid
                    : wrong != no_difference && wrong >= offset + size ? wrong
                                                                       : no_difference;
        }
    }
    if (wrong != no_difference) return wrong;
    return end == check.expected_size ? no_difference : std::min(end, check.expected_size);
}

void on_step(int) {
    check.steps = check.steps + 1;
    if (check.file == nullptr || check.first_wrong_step != 0) return;
    const std::size_t wrong = first_wrong_byte();
    if (wrong != no_difference) {
        check.first_wrong_step = check.steps;
        check.wrong_at = wrong;
    }
}

// The fake host, not stepped inside its write requests (a request is one
// step of the run, and the fake file is being changed there), and stepping
// ended where the run ends.
std::uint16_t unstepped_write_bytes(host_handle handle, const unsigned char* bytes,
                                    std::size_t size, std::size_t& count) {
    const bool stepping = (__builtin_ia32_readeflags_u64() & trap_flag) != 0;
    set_trap_flag(false);
    const std::uint16_t failure = fake::write_bytes(handle, bytes, size, count);
    if (check.file != nullptr) compare_file();
    set_trap_flag(stepping);
    return failure;
}

void end_stepping_process(std::uint8_t status) {
    set_trap_flag(false);
    fake::end_process(status);
}

class break_during_stop_test : public fake::host_test {
  protected:
    void SetUp() override {
        fake::host_test::SetUp();
        host_services services = fake::services;
        services.write_bytes = unstepped_write_bytes;
        services.end_process = end_stepping_process;
        set_host(services);
        struct sigaction action {};
        action.sa_handler = on_step;
        sigemptyset(&action.sa_mask);
        ASSERT_EQ(::sigaction(SIGTRAP, &action, &previous), 0);
        output_file = text_file{};
    }
    void TearDown() override {
        set_trap_flag(false);
        ::sigaction(SIGTRAP, &previous, nullptr);
        fake::host_test::TearDown();
        output_file = text_file{};
        blocks_at_break.handle.store(no_handle);
        blocks_at_break.bytes.store(nullptr);
        blocks_at_break.held.store(0);
    }

    struct sigaction previous {};
};

std::string lines(std::size_t size) {
    std::string bytes;
    for (std::size_t i = 0; bytes.size() < size; ++i) {
        bytes += "line " + std::to_string(i) + " of the result\r\n";
    }
    bytes.resize(size);
    return bytes;
}

// For a stop with 207 and with 205 after whole blocks and part of the next,
// around the ends of large buffers (one buffer already written out or not),
// and with no part block at all: a break at any instruction of the stop
// leaves the result holding exactly the whole blocks written before it.
TEST_F(break_during_stop_test, a_break_at_any_step_of_a_stop_leaves_exactly_the_whole_blocks) {
    // This system must deliver a trap per instruction, or there is nothing
    // to step with (an emulator, a memory checker).
    check = break_check{};
    set_trap_flag(true);
    volatile int spin = 0;
    for (int i = 0; i < 10; ++i) spin = spin + i;
    set_trap_flag(false);
    if (check.steps == 0) GTEST_SKIP() << "no single-step traps are delivered here";

    struct stop_case {
        std::uint8_t number;
        std::size_t blocks;  // whole blocks formed when the run stops
        std::size_t part;    // bytes of the block being filled
    };
    const std::size_t a_buffer = text_buffer_size / text_block_size;
    const std::vector<stop_case> cases = {
        {207, 3, 90},
        {205, 5, 0},
        {205, a_buffer - 1, 127},
        {207, a_buffer + 1, 1},
        {205, 4 * a_buffer + 152, 90},
    };
    for (const stop_case& c : cases) {
        SCOPED_TRACE("stop with " + std::to_string(c.number) + " after " +
                     std::to_string(c.blocks) + " blocks and " + std::to_string(c.part) + " bytes");
        check = break_check{};
        state() = fake::host_state{};
        make_file("out", "");
        io_result = 0;
        finish_write_statement();
        output_file = text_file{};
        const std::string content = lines(c.blocks * text_block_size + c.part);
        const std::string expected = content.substr(0, c.blocks * text_block_size);
        int status = -1;
        try {
            assign_file(output_file, "out");
            create_for_writing(output_file);
            check_io(location{0x0042, 0});
            for (std::size_t at = 0; at < content.size(); at += 100) {
                write_text(output_file, std::string_view(content).substr(at, 100));
                check_io(location{0x0042, 1});
            }
            check.file = &state().files.at("out").bytes;
            check.handle = output_file.handle;
            check.expected = expected.data();
            check.expected_size = expected.size();
            compare_file();
            set_trap_flag(true);
            run_time_error(c.number, location{0x0043, 1});
        } catch (const fake::process_ended& end) {
            status = end.status;
        }
        set_trap_flag(false);
        EXPECT_EQ(status, c.number);
        EXPECT_EQ(state().files.at("out").bytes, expected) << "the stop itself";
        EXPECT_GT(check.steps, 0u);
        EXPECT_EQ(check.first_wrong_step, 0u)
            << "a break at step " << check.first_wrong_step << " of " << check.steps
            << " leaves a wrong byte at offset " << check.wrong_at;
    }
}

#else

TEST(break_during_stop_test, a_break_at_any_step_of_a_stop_leaves_exactly_the_whole_blocks) {
    GTEST_SKIP() << "single-stepping the stop is done on x86-64 Linux only";
}

#endif

}  // namespace
}  // namespace varkon
