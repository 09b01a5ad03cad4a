// Writing: when buffered bytes reach a disk file or a device, full disks,
// pending failures, the state failures, reopening and truncation.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fake_host.h"
#include "textio/text_file.h"

namespace varkon {
namespace {

using fake::state;
using sizes = std::vector<std::size_t>;

// The fixture shared by these tests. googletest builds it anew for each test, but io_result and
// state() are globals that outlive a single call, so a test that loops over cases has to reset
// both itself before each case.
class write_test : public fake::host_test {
  protected:
    text_file file;

    // Works only from a state with no failure pending, because it asserts that io_result is 0
    // after the create. A failed ASSERT leaves this helper alone, not the test that called it.
    void create(const std::string& name, bool device = false) {
        make_file(name, "", device);
        assign_file(file, name);
        create_for_writing(file);
        ASSERT_EQ(io_result, 0);
        ASSERT_EQ(file.device, device);
    }
    // Returns a reference to the fake host's live bytes, so a later write or a reset of state()
    // changes or ends what it refers to; copy the string to keep an earlier value. A name the host
    // does not hold makes at() throw.
    static const std::string& content(const std::string& name) {
        return state().files.at(name).bytes;
    }
};

TEST_F(write_test, a_disk_file_is_written_out_when_its_buffer_is_full_and_the_rest_at_close) {
    create("out");
    const std::string line(98, 'd');  // 100 bytes with its line end
    std::string written;
    // Three statements of 100 bytes leave 300 bytes buffered: for a disk file the end of a
    // statement causes no write, unlike for a device.
    for (int i = 0; i < 3; ++i) {
        write_text(file, line);
        write_line_end(file);
        finish_write_statement();
        written += line + "\r\n";
    }
    EXPECT_TRUE(state().write_requests.empty()) << "whole blocks wait in the buffer";

    // A long piece is carried over as many buffer fills as it needs, each
    // written out whole.
    const std::string piece(2 * text_buffer_size, 'p');
    write_text(file, piece);
    written += piece;
    EXPECT_EQ(state().write_requests, (sizes{text_buffer_size, text_buffer_size}));
    EXPECT_EQ(content("out"), written.substr(0, 2 * text_buffer_size));

    close_file(file);
    EXPECT_EQ(state().write_requests, (sizes{text_buffer_size, text_buffer_size, 300}));
    EXPECT_EQ(content("out"), written);
    EXPECT_EQ(io_result, 0);
    EXPECT_EQ(file.state, file_state::closed);
}

TEST_F(write_test, a_device_is_written_out_at_the_end_of_each_statement) {
    create("device", true);
    write_text(file, "Pouziti:");
    write_char(file, ' ');
    write_text(file, to_short("x"));
    write_line_end(file);
    EXPECT_TRUE(state().write_requests.empty()) << "pieces of one statement stay buffered";
    finish_write_statement();
    // One request for the whole statement: 8 bytes of text, 1 space, 1 letter and 2 for the line
    // end make 12.
    EXPECT_EQ(state().write_requests, sizes{12});
    EXPECT_EQ(content("device"), "Pouziti: x\r\n");

    finish_write_statement();
    EXPECT_EQ(state().write_requests, sizes{12}) << "an empty statement writes nothing";

    write_text(file, std::string(200, 'q'));
    finish_write_statement();
    // 200 bytes reach the device as 128 and then the remaining 72, so a long statement is split
    // into several requests even on a device.
    EXPECT_EQ(state().write_requests, (sizes{12, 128, 72}));
    EXPECT_EQ(io_result, 0);
}

TEST_F(write_test, a_device_that_takes_fewer_bytes_is_no_failure) {
    create("device", true);
    // The device accepts three of the six bytes. The rest is neither asked for again nor reported,
    // whereas a short write to a disk file counts as a full disk.
    state().device_takes = 3;
    write_text(file, "abcdef");
    finish_write_statement();
    EXPECT_EQ(io_result, 0);
    EXPECT_EQ(content("device"), "abc");
}

TEST_F(write_test, a_device_that_refuses_fails_with_its_number) {
    create("device", true);
    state().write_refusal = disk_full;  // as the full device does
    write_line_end(file);
    // The refusal is already set, but the line end is only buffered, so the failure can first show
    // when the statement is finished.
    EXPECT_EQ(io_result, 0);
    finish_write_statement();
    EXPECT_EQ(io_result, disk_full);
}

// The failure belongs to the first block not written whole: to the
// statement that completed it, or to the close for the last, partial block.
TEST_F(write_test, a_full_disk_keeps_what_it_took_and_fails_with_101) {
    // Two distinct places, so that the check after the close can tell which of them the failure
    // was put down to.
    constexpr location statement_place{0x0042, 0x0001};
    constexpr location close_place{0x0042, 0x0002};
    struct full_case {
        std::size_t room;
        std::size_t written;  // bytes written in one statement before closing
        bool at_statement;    // else the failure belongs to the close
        // The sizes asked for, not the bytes taken: with room for 128 of 300, the host is asked
        // for 300 and then for the 172 left over.
        sizes requests;
        std::string why;
    };
    // Blocks are 128 bytes. With 300 written, the statement completes blocks one and two; room for
    // 200 cuts the second after 72 bytes and room for 128 leaves it empty, so both failures belong
    // to the statement. With 50 bytes or 1 byte no block is complete, so the close bears the
    // failure.
    const std::vector<full_case> cases = {
        {200, 300, true, {300}, "the second block is cut short"},
        {128, 300, true, {300, 172}, "the disk is full after a whole block: asked again"},
        {30, 50, false, {50}, "the last block, at close"},
        {0, 1, false, {1}, "not one byte fits"},
    };
    for (const full_case& c : cases) {
        SCOPED_TRACE(c.why);
        state() = fake::host_state{};
        io_result = 0;
        create("out");
        // Has to follow the reset of state() above, which would otherwise wipe the limit.
        state().disk_room = c.room;
        write_text(file, std::string(c.written, 'f'));
        finish_write_statement(statement_place);
        EXPECT_EQ(io_result, 0) << "nothing is written out yet";
        close_file(file);
        EXPECT_EQ(io_result, disk_full);
        // The close passes its own place and gets it back only if the last, partial block failed;
        // otherwise the place remembered from the earlier statement comes back, even though the
        // disk was first asked during the close.
        const location place = failure_place(close_place);
        EXPECT_EQ(place.offset, c.at_statement ? statement_place.offset : close_place.offset);
        EXPECT_EQ(state().write_requests, c.requests);
        // Holds because the room is smaller than the bytes written in each case, so the file ends
        // up with exactly as many bytes as fitted.
        EXPECT_EQ(content("out"), std::string(c.room, 'f'));
        EXPECT_EQ(file.state, file_state::closed) << "closed in every case";
        EXPECT_EQ(state().open.size(), 0u);
    }
}

TEST_F(write_test, while_a_failure_is_pending_writes_do_nothing) {
    create("out");
    write_text(file, "kept");
    io_result = general_failure;
    write_text(file, std::string(300, 'x'));
    write_char(file, 'y');
    write_line_end(file);
    EXPECT_TRUE(state().write_requests.empty());
    // Clearing the failure before the close shows that the writes above were dropped, not held
    // back: if they had been buffered, they would now follow "kept" into the file.
    io_result = 0;
    close_file(file);
    EXPECT_EQ(content("out"), "kept");
}

TEST_F(write_test, opening_creating_and_closing_work_while_a_failure_is_pending) {
    make_file("in", "line\r\n");
    io_result = file_not_found;
    assign_file(file, "out");
    create_for_writing(file);
    EXPECT_EQ(file.state, file_state::writing);
    close_file(file);
    EXPECT_EQ(file.state, file_state::closed);
    assign_file(file, "in");
    open_for_reading(file);
    EXPECT_EQ(file.state, file_state::reading);
    EXPECT_EQ(io_result, file_not_found) << "the first failure stays the one reported";
    // Only "in" is still open, so the handle of "out" was released although a failure was pending
    // throughout.
    EXPECT_EQ(state().open.size(), 1u);
}

TEST_F(write_test, the_first_failure_of_a_close_is_kept) {
    create("out");
    write_text(file, "abc");
    state().disk_room = 1;
    // Two failures in one close: one of the three bytes fits, which gives disk_full, and then the
    // host refuses the close itself. The second number must not replace the first, and the file
    // still counts as closed.
    state().close_refusal = general_failure;
    close_file(file);
    EXPECT_EQ(io_result, disk_full);
    EXPECT_EQ(file.state, file_state::closed);
}

TEST_F(write_test, using_a_file_in_the_wrong_state_fails_with_its_own_number) {
    // What is done to a fresh file before the call under test. Here closed means that a name was
    // assigned but the file was never opened.
    enum class start { unassigned, closed, reading, writing };
    struct state_case {
        start from;
        // Holds plain functions and lambdas alike. create_for_writing, which is also called with
        // two files further down, goes through a lambda that settles on the form with one
        // argument.
        std::function<void(text_file&)> use;
        std::uint16_t expected;
        std::string why;
    };
    short_string line;
    const std::vector<state_case> cases = {
        {start::unassigned, open_for_reading, not_assigned, "opening a file without a name"},
        {start::unassigned, [](text_file& f) { create_for_writing(f); }, not_assigned,
         "creating a file without a name"},
        {start::unassigned, close_file, not_open, "closing a file never opened"},
        {start::closed, close_file, not_open, "closing a closed file"},
        {start::closed, [&](text_file& f) { read_line(f, line); }, not_open_input,
         "reading a closed file"},
        {start::writing, [&](text_file& f) { read_line(f, line); }, not_open_input,
         "reading a file open for writing"},
        {start::closed, [](text_file& f) { at_end_of_file(f); }, not_open_input,
         "testing the end of a closed file"},
        {start::closed, [](text_file& f) { write_text(f, "x"); }, not_open_output,
         "writing to a closed file"},
        {start::reading, [](text_file& f) { write_char(f, 'x'); }, not_open_output,
         "writing to a file open for reading"},
        {start::unassigned, write_line_end, not_open_output, "writing to a file never opened"},
    };
    for (const state_case& c : cases) {
        SCOPED_TRACE(c.why);
        state() = fake::host_state{};
        io_result = 0;
        make_file("f", "content\r\n");
        // The fixture's file is reused by each case, so a fresh value drops the name the previous
        // case assigned; without it the unassigned cases would start with a name.
        file = text_file{};
        if (c.from != start::unassigned) assign_file(file, "f");
        if (c.from == start::reading) open_for_reading(file);
        if (c.from == start::writing) create_for_writing(file);
        // Makes sure the preparation itself succeeded, so that the number checked next can only
        // come from the call under test.
        ASSERT_EQ(io_result, 0);
        c.use(file);
        EXPECT_EQ(io_result, c.expected);
        if (file.state == file_state::reading || file.state == file_state::writing) {
            io_result = 0;
            close_file(file);
        }
    }
}

TEST_F(write_test, opening_an_open_file_closes_it_first) {
    create("f");
    write_text(file, "abc");
    write_line_end(file);
    // No close is called by hand: opening writes out the five buffered bytes, closes the old
    // handle and opens the same name again, which is why the line can be read back at once.
    open_for_reading(file);  // the same name, now for reading
    EXPECT_EQ(state().closes, 1);
    EXPECT_EQ(content("f"), "abc\r\n") << "the buffer was written out before closing";
    short_string line;
    read_line(file, line);
    EXPECT_EQ(view(line), "abc");

    create_for_writing(file);  // and back again: emptied
    EXPECT_EQ(state().closes, 2);
    // Two closes and one open handle: each reopening gave up the handle before it, so none is left
    // over.
    EXPECT_EQ(state().open.size(), 1u);
    EXPECT_EQ(content("f"), "");
    EXPECT_EQ(io_result, 0);
}

TEST_F(write_test, a_refused_create_leaves_the_file_closed) {
    state().create_refusal = path_not_found;
    assign_file(file, "nowhere/out");
    create_for_writing(file);
    EXPECT_EQ(io_result, path_not_found);
    EXPECT_EQ(file.state, file_state::closed);
    // The file keeps no handle after a refused create, so its state and its handle agree that
    // nothing is open.
    EXPECT_EQ(file.handle, no_handle);
}

TEST_F(write_test, a_file_is_emptied_only_once_its_handle_is_known_to_be_another) {
    // The fake host names a file by its name alone, so "obs" under the result
    // name stands for a link to the observation file.
    struct create_case {
        std::string result;
        bool device;
        std::uint16_t empty_refusal;
        // False is returned only for the observation file itself, and io_result then stays 0. A
        // refused emptying returns true and sets io_result instead, so a caller has to look at
        // both.
        bool created;            // what create_for_writing returns
        std::uint16_t expected;  // in io_result
        bool emptied;
        std::string why;
    };
    const std::vector<create_case> cases = {
        {"out", false, 0, true, 0, true, "another disk file is emptied"},
        {"obs", false, 0, false, 0, false, "the observation file is refused, not emptied"},
        {"out", false, access_denied, true, access_denied, false,
         "a file that another run writes is refused and kept"},
        {"device", true, 0, true, 0, false, "a device is not emptied"},
    };
    for (const create_case& c : cases) {
        SCOPED_TRACE(c.why);
        state() = fake::host_state{};
        io_result = 0;
        make_file("obs", "observations\r\n");
        // For "obs" this makes the same file a second time with the same bytes, so the
        // observations are unchanged by it.
        make_file(c.result, c.result == "obs" ? "observations\r\n" : "older\r\n", c.device);
        // A copy, not a reference, since content() would otherwise show the bytes as they are
        // after the create.
        const std::string before = content(c.result);
        state().empty_refusal = c.empty_refusal;
        text_file observations;
        assign_file(observations, "obs");
        open_for_reading(observations);
        assign_file(file, c.result);
        EXPECT_EQ(create_for_writing(file, observations), c.created);
        EXPECT_EQ(io_result, c.expected);
        EXPECT_EQ(content(c.result), c.emptied ? "" : before);
        EXPECT_EQ(content("obs"), "observations\r\n");
        // Both signs must be good for the file to be open: the disk file and the device end with
        // two handles, while the observation file (false, 0) and the refused one (true,
        // access_denied) leave just the observations' own.
        const bool open = c.created && c.expected == 0;
        EXPECT_EQ(file.state, open ? file_state::writing : file_state::closed);
        EXPECT_EQ(state().open.size(), open ? 2u : 1u) << "a refused handle is closed";
        io_result = 0;
        if (open) close_file(file);
        close_file(observations);
    }
}

TEST_F(write_test, a_name_is_used_whole) {
    // 304 characters, with two more files named by its first 79 and first 255. A name cut at
    // either length would still find a file, but the wrong one, and the content read would give it
    // away.
    const std::string name = std::string(300, 'n') + ".sum";
    make_file(name, "whole\r\n");
    make_file(name.substr(0, 79), "cut at 79\r\n");
    make_file(name.substr(0, 255), "cut at 255\r\n");
    assign_file(file, name);
    open_for_reading(file);
    short_string line;
    read_line(file, line);
    EXPECT_EQ(view(line), "whole");
    text_file result;
    assign_file(result, name.substr(0, 255));
    create_for_writing(result);
    EXPECT_EQ(content(name.substr(0, 255)), "") << "created under its whole name and emptied";
    EXPECT_EQ(content(name.substr(0, 79)), "cut at 79\r\n");
    EXPECT_EQ(content(name), "whole\r\n");
}

}  // namespace
}  // namespace varkon
