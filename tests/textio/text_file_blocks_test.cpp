// A disk file written in large requests keeps what writing it in 128-byte
// blocks shows: a run that stops leaves exactly the whole blocks written
// before it, and a block that the disk does not take ends the run at the
// statement that completed that block, with what the disk took.
#include <gtest/gtest.h>

#include <string>

#include "fake_host.h"
#include "textio/failure.h"
#include "textio/text_file.h"

namespace varkon {
namespace {

using fake::state;

constexpr std::size_t statement_width = 100;
constexpr location close_place{0x0042, 0xFFFF};
constexpr location stop_place{0x0043, 0x0001};
constexpr std::size_t blocks_a_buffer = text_buffer_size / text_block_size;

// Statement i writes bytes 100 i to 100 i + 99 and is checked at place i.
location statement_place(std::size_t i) { return location{0x0042, static_cast<std::uint16_t>(i)}; }

// The byte at offset `at` of what the statements write.
char byte_at(std::size_t at) { return static_cast<char>('a' + at % 26 + at / 100 % 3); }

std::string written(std::size_t size) {
    std::string bytes;
    for (std::size_t at = 0; at < size; ++at) bytes += byte_at(at);
    return bytes;
}

// The report of the 128-byte program when block `block` of a result of
// `total` bytes is the first it fails to write: at the statement that
// completed the block, or at the close for the last, partial block.
std::string report_for_block(std::uint8_t number, std::size_t block, std::size_t total) {
    const std::size_t last_byte = (block + 1) * text_block_size - 1;
    const location where =
        last_byte < total ? statement_place(last_byte / statement_width) : close_place;
    return runtime_error_text(number, where) + "\r\n";
}

struct outcome {
    int status = -1;
    std::string report;
    std::string bytes;
};

// The result holds exactly the first `size` bytes that the statements wrote.
::testing::AssertionResult holds_first(const outcome& o, std::size_t size) {
    if (o.bytes == written(size)) return ::testing::AssertionSuccess();
    std::size_t same = 0;
    const std::string want = written(size);
    while (same < o.bytes.size() && same < size && o.bytes[same] == want[same]) ++same;
    return ::testing::AssertionFailure()
           << "the result holds " << o.bytes.size() << " bytes, not the first " << size
           << "; the first " << same << " are right";
}

class blocks_test : public fake::host_test {
  protected:
    void SetUp() override {
        fake::host_test::SetUp();
        make_file("out", "");
    }

    // Writes statements of 100 bytes up to `total` bytes into the result
    // file; then the run either stops with 207 or closes the file and ends.
    outcome run(std::size_t total, bool stop) {
        reset_text_files();
        outcome o;
        try {
            assign_file(output_file, "out");
            create_for_writing(output_file);
            check_io(statement_place(0));
            const std::string bytes = written(total);
            for (std::size_t at = 0, i = 0; at < total; at += statement_width, ++i) {
                write_text(output_file, std::string_view(bytes).substr(at, statement_width));
                check_io(statement_place(i));
            }
            if (stop) run_time_error(207, stop_place);
            close_file(output_file);
            check_io(close_place);
            exit_program(0);
        } catch (const fake::process_ended& end) {
            o.status = end.status;
        }
        o.report = state().standard_output;
        o.bytes = state().files.at("out").bytes;
        return o;
    }
};

// k whole blocks and part of the next held when the run stops with 207:
// exactly the k blocks are written, for k at and around the end of one and
// of two large buffers, and a disk that fills within them ends the run at
// the statement that completed the block it cut instead.
TEST_F(blocks_test, a_stop_after_k_blocks_writes_exactly_the_whole_blocks) {
    for (const std::size_t k :
         {blocks_a_buffer - 1, blocks_a_buffer, blocks_a_buffer + 1, 2 * blocks_a_buffer - 1,
          2 * blocks_a_buffer, 2 * blocks_a_buffer + 1}) {
        const std::size_t total = k * text_block_size + 50;
        SCOPED_TRACE("k = " + std::to_string(k));
        state() = fake::host_state{};
        make_file("out", "");
        const outcome stopped = run(total, true);
        EXPECT_EQ(stopped.status, 207);
        EXPECT_EQ(stopped.report, runtime_error_text(207, stop_place) + "\r\n");
        EXPECT_TRUE(holds_first(stopped, k * text_block_size));
        for (std::size_t request : state().write_requests) {
            EXPECT_EQ(request % text_block_size, 0u) << "whole blocks only";
        }

        for (const std::size_t room : {std::size_t{0}, std::size_t{1000}, k * text_block_size - 1,
                                       (k - 1) * text_block_size}) {
            SCOPED_TRACE("disk room " + std::to_string(room));
            state() = fake::host_state{};
            make_file("out", "");
            state().disk_room = room;
            const outcome full = run(total, true);
            EXPECT_EQ(full.status, disk_full);
            EXPECT_EQ(full.report, report_for_block(disk_full, room / text_block_size, total));
            EXPECT_TRUE(holds_first(full, room));
        }
    }
}

// A disk that refuses a write from block j on: for every block of two large
// requests and the rest at close, the run ends with the refusal at the place
// that writing block after block shows, with the j blocks before it.
TEST_F(blocks_test, a_refusal_at_every_block_ends_where_block_writes_would_end) {
    const std::size_t total = 2 * text_buffer_size + 300;
    const std::size_t blocks = (total + text_block_size - 1) / text_block_size;
    for (std::size_t j = 0; j < blocks; ++j) {
        SCOPED_TRACE("refused from block " + std::to_string(j));
        state() = fake::host_state{};
        make_file("out", "");
        state().write_refusal = write_fault;
        state().refusal_at = j * text_block_size;
        const outcome o = run(total, false);
        EXPECT_EQ(o.status, write_fault);
        EXPECT_EQ(o.report, report_for_block(write_fault, j, total));
        EXPECT_TRUE(holds_first(o, j * text_block_size));
    }
}

// Cut short inside a block: the 101 of a block that the disk took in part.
TEST_F(blocks_test, a_disk_full_inside_a_block_ends_at_its_statement) {
    const std::size_t total = 2 * text_buffer_size + 300;
    for (std::size_t room = 1; room < total; room += 997) {
        SCOPED_TRACE("disk room " + std::to_string(room));
        state() = fake::host_state{};
        make_file("out", "");
        state().disk_room = room;
        const outcome o = run(total, false);
        EXPECT_EQ(o.status, disk_full);
        EXPECT_EQ(o.report, report_for_block(disk_full, room / text_block_size, total));
        EXPECT_TRUE(holds_first(o, room));
    }
}

// All of it fits: the whole result, a request for each full buffer and one
// for the rest.
TEST_F(blocks_test, a_result_that_fits_is_written_in_large_requests) {
    const std::size_t total = 2 * text_buffer_size + 300;
    const outcome o = run(total, false);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.report, "");
    EXPECT_TRUE(holds_first(o, total));
    EXPECT_EQ(state().write_requests,
              (std::vector<std::size_t>{text_buffer_size, text_buffer_size, 300}));
}

}  // namespace
}  // namespace varkon
