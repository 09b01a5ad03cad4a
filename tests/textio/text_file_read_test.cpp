// Reading lines: line ends, the 255-character cut, Ctrl-Z, buffer refills.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_host.h"
#include "textio/text_file.h"

namespace varkon {
namespace {

using fake::state;

// A line of `n` characters that differ along its length, so a wrong cut or
// a wrong skip shows.
std::string long_line(std::size_t n, char first = 'a') {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(first + i % 26);
    return s;
}

struct read_case {
    std::string content;
    std::vector<std::string> lines;  // what read_line yields until at_end_of_file
    std::string why;
};

class read_line_test : public fake::host_test {
  protected:
    text_file file;

    // Opens `content` and reads lines while at_end_of_file is false.
    std::vector<std::string> read_all(const std::string& content) {
        make_file("in", content);
        assign_file(file, "in");
        open_for_reading(file);
        std::vector<std::string> lines;
        short_string line;
        for (int guard = 0; guard < 2000 && !at_end_of_file(file); ++guard) {
            read_line(file, line);
            lines.emplace_back(view(line));
        }
        return lines;
    }
};

// Lines of 100 bytes with their CR LF, then a line whose line end `end`
// starts at byte `at` of the file, then "next".
read_case line_end_at(std::size_t at, const std::string& end, std::string why) {
    read_case c{"", {}, std::move(why)};
    while (c.content.size() + 100 + 50 <= at) {
        c.content += long_line(98) + "\r\n";
        c.lines.push_back(long_line(98));
    }
    const std::string last = long_line(at - c.content.size());
    c.content += last + end + "next";
    c.lines.push_back(last);
    c.lines.push_back("next");
    return c;
}

TEST_F(read_line_test, lines_as_read_until_the_end_of_file) {
    const std::string x127(127, 'x');
    const std::string z = "\x1a";  // Ctrl-Z
    const std::string controls("a\0b\t\x01\x7f\xff\x1b", 8);
    const std::vector<read_case> cases = {
        {long_line(300) + "\r\nnext\r\n",
         {long_line(255), "next"},
         "a long line yields its first 255; the rest up to its CR LF is skipped"},
        {long_line(255) + "\r\nnext", {long_line(255), "next"}, "exactly 255 characters"},
        {long_line(256) + "\nnext", {long_line(255), "next"}, "the cut skips up to a lone LF"},
        {long_line(300) + "\rnext", {long_line(255), "next"}, "the cut skips up to a lone CR"},
        {long_line(300) + "\r\r\nnext",
         {long_line(255), "", "next"},
         "the cut takes one line end only"},
        {"one\rtwo\r", {"one", "two"}, "CR alone ends a line"},
        {"one\ntwo\n", {"one", "two"}, "LF alone ends a line"},
        {"one\r\ntwo\r\n", {"one", "two"}, "CR LF is one line end"},
        {"one\n\rtwo", {"one", "", "two"}, "LF CR is two line ends"},
        {"one\r\r\ntwo", {"one", "", "two"}, "CR, then CR LF"},
        {"\r\n\r\n", {"", ""}, "empty lines"},
        {"ab" + z + "cd\r\nef\r\n", {"ab"}, "Ctrl-Z inside a line ends the line and the file"},
        {long_line(300) + z + "hidden", {long_line(255)}, "Ctrl-Z stops the cut too"},
        {"one\r\n" + z + "\r\ntwo", {"one"}, "Ctrl-Z at the start of a line"},
        {"last", {"last"}, "a last line without a line end is read whole"},
        {"", {}, "an empty file"},
        {z + "rest\r\n", {}, "Ctrl-Z as the first byte"},
        {controls + "\r\n", {controls}, "NUL and other control bytes are copied unchanged"},
        {controls + controls + "x\t\ty" + controls + "\r\n" + controls,
         {controls + controls + "x\t\ty" + controls, controls},
         "control bytes at every place in a word, several in one word"},
        {"\t\t\t\t\t\t\ta\x1a\t\tb\r\n", {"\t\t\t\t\t\t\ta"}, "Ctrl-Z among other control bytes"},
        {x127 + "\r\nnext", {x127, "next"}, "CR at byte 128, its LF at byte 129"},
        {x127 + "\rnext", {x127, "next"}, "CR at byte 128 without an LF after it"},
        {std::string(128, 'y') + "\r\n", {std::string(128, 'y')}, "CR LF at bytes 129 and 130"},
        {long_line(200) + "\r\n" + long_line(200, 'A') + "\r\n",
         {long_line(200), long_line(200, 'A')},
         "lines across three blocks"},
        line_end_at(text_buffer_size - 1, "\r\n", "CR ending one request, LF starting the next"),
        line_end_at(text_buffer_size - 1, "\r", "CR ending a request, no LF after it"),
        line_end_at(text_buffer_size, "\r\n", "CR LF starting a request"),
    };
    // Each file read in requests as large as can be, and as a pipe may give
    // it: 128 bytes or a single byte a request.
    for (const read_case& c : cases) {
        for (const std::size_t takes : {text_buffer_size, std::size_t{128}, std::size_t{1}}) {
            SCOPED_TRACE(c.why + ", " + std::to_string(takes) + " bytes a request");
            state() = fake::host_state{};
            state().read_takes = takes;
            EXPECT_EQ(read_all(c.content), c.lines);
            EXPECT_EQ(io_result, 0);
            // At the end of the file a read yields an empty line and no failure.
            short_string line = to_short("stale");
            read_line(file, line);
            EXPECT_EQ(view(line), "");
            EXPECT_TRUE(at_end_of_file(file));
            EXPECT_EQ(io_result, 0);
            close_file(file);
        }
    }
}

// The byte that ends a line, and a control byte that a line keeps, at every
// place of the runs that are tested together, with the buffer's end at
// every place of the line too (the lines start at every offset of it).
TEST_F(read_line_test, line_ends_and_control_bytes_at_every_place) {
    for (std::size_t place = 0; place < 48; ++place) {
        for (const char* end : {"\r\n", "\n", "\r", "\x1a"}) {
            std::string content;
            std::vector<std::string> want;
            for (std::size_t skew = 0; skew < 5; ++skew) {
                const std::string kept = long_line(place) + "\x01" + long_line(3 * skew + 1, 'A');
                const std::string cut = long_line(place, 'b');
                content += kept + "\r\n" + cut + (std::string(end) == "\x1a" ? "\r\n" : end);
                want.push_back(kept);
                want.push_back(cut);
            }
            content += std::string("last") + end;
            want.push_back("last");
            state() = fake::host_state{};
            EXPECT_EQ(read_all(content), want) << "place " << place << ", end " << int{end[0]};
            close_file(file);
        }
    }
}

TEST_F(read_line_test, one_read_request_per_buffer) {
    std::string content;
    for (int i = 0; i < 1500; ++i) content += long_line(98) + "\r\n";  // 150 000 bytes
    EXPECT_EQ(read_all(content).size(), 1500u);
    // Three requests bring the bytes, a fourth finds the end.
    EXPECT_EQ(state().read_requests, std::vector<std::size_t>(4, text_buffer_size));
}

TEST_F(read_line_test, nothing_after_ctrl_z_is_read) {
    EXPECT_EQ(read_all("ab\x1a" + std::string(1000, 'x')), std::vector<std::string>{"ab"});
    EXPECT_EQ(state().read_requests.size(), 1u);
}

TEST_F(read_line_test, a_refused_read_counts_as_no_bytes_and_stays_pending) {
    make_file("in", "one\r\ntwo\r\n");
    assign_file(file, "in");
    open_for_reading(file);
    state().read_refusal = read_fault;
    EXPECT_TRUE(at_end_of_file(file));
    EXPECT_EQ(io_result, read_fault);

    // While a failure is pending, reads do nothing and yield an empty line.
    state().read_refusal = 0;
    short_string line = to_short("stale");
    read_line(file, line);
    EXPECT_EQ(view(line), "");
    EXPECT_TRUE(at_end_of_file(file));
    EXPECT_EQ(state().read_requests.size(), 1u);
    EXPECT_EQ(io_result, read_fault);
}

// A UTF-8 byte-order mark, as Windows editors write it before the first line
// of a file saved as UTF-8, is skipped at the very start of the file only.
TEST_F(read_line_test, a_byte_order_mark_is_skipped_at_the_start_of_the_file_only) {
    const std::string mark = "\xEF\xBB\xBF";
    const std::vector<read_case> cases = {
        {mark + "0214-03 OMI\r\nnext\r\n", {"0214-03 OMI", "next"}, "before the first line"},
        {mark, {}, "the mark alone: an empty file"},
        {mark + "\r\n", {""}, "the mark before an empty first line"},
        {mark + mark + "x\r\n", {mark + "x"}, "only the first of two marks"},
        {"one\r\n" + mark + "two\r\n", {"one", mark + "two"}, "a mark before a later line stays"},
        {"x" + mark + "\r\n", {"x" + mark}, "a mark inside the first line stays"},
        {std::string("\xEF\xBB") + "x\r\n", {"\xEF\xBBx"}, "two bytes of it are no mark"},
        {std::string(127, 'y') + mark + "\r\n",
         {std::string(127, 'y') + mark},
         "a mark across the first two buffers stays"},
        {"\xEF", {"\xEF"}, "the first byte of a mark alone"},
        {"\xEF\xBB", {"\xEF\xBB"}, "the first two bytes of a mark alone"},
        {std::string("\xEF") + "x\r\n", {"\xEFx"}, "one byte of it is no mark"},
    };
    // A pipe may bring the first bytes one or two a request: the mark is
    // decided once three bytes or the end of the file have come.
    for (const read_case& c : cases) {
        for (const std::size_t takes : {text_buffer_size, std::size_t{2}, std::size_t{1}}) {
            SCOPED_TRACE(c.why + ", " + std::to_string(takes) + " bytes a request");
            state() = fake::host_state{};
            state().read_takes = takes;
            EXPECT_EQ(read_all(c.content), c.lines);
            EXPECT_EQ(io_result, 0);
            close_file(file);
        }
    }
    // Opened again, the file starts afresh.
    state() = fake::host_state{};
    EXPECT_EQ(read_all(mark + "a\r\n"), std::vector<std::string>{"a"});
    open_for_reading(file);
    short_string line;
    read_line(file, line);
    EXPECT_EQ(view(line), "a");
}

// What a line took beyond the characters kept: the cut after the 255th and
// the kinds of bytes in it, the line end, and the bytes taken in all.
TEST_F(read_line_test, tells_what_a_line_took_beyond_its_text) {
    struct extent_case {
        std::string content;
        std::size_t kept;
        std::uint64_t cut;
        std::uint8_t cut_kinds;
        std::uint8_t line_end;
        std::string why;
    };
    const std::string x255(255, 'x');
    const std::vector<extent_case> cases = {
        {"short\r\nnext", 5, 0, no_special_bytes, 2, "CR LF"},
        {"short\rnext", 5, 0, no_special_bytes, 1, "CR alone"},
        {"short\nnext", 5, 0, no_special_bytes, 1, "LF alone"},
        {"last", 4, 0, no_special_bytes, 0, "no line end at the end of the file"},
        {"cut\x1a", 3, 0, no_special_bytes, 0, "a Ctrl-Z is no line end"},
        {x255 + "\r\n", 255, 0, no_special_bytes, 2, "exactly 255 characters"},
        {x255 + "abc\r\n", 255, 3, no_special_bytes, 2, "three characters cut"},
        {x255 + std::string("\t\0\xA0\x01", 4) + "\n", 255, 4,
         has_tab | has_nul | has_non_ascii | has_control, 1, "each kind of byte in the cut"},
        {x255 + std::string(300000, 'y'), 255, 300000, no_special_bytes, 0,
         "a cut across many requests, to the end of the file"},
    };
    for (const extent_case& c : cases) {
        SCOPED_TRACE(c.why);
        state() = fake::host_state{};
        state().read_takes = 4096;
        make_file("in", c.content);
        assign_file(file, "in");
        open_for_reading(file);
        short_string line;
        line_extent extent;
        extent.cut_length = 99;  // stale: every field is set afresh
        read_line(file, line, extent);
        EXPECT_EQ(line.length, c.kept);
        EXPECT_EQ(extent.cut_length, c.cut);
        EXPECT_EQ(extent.cut_kinds, c.cut_kinds);
        EXPECT_EQ(extent.line_end, c.line_end);
        EXPECT_EQ(bytes_taken(file), c.kept + c.cut + c.line_end);
        close_file(file);
    }
    // The kinds of bytes at every place of texts of every length up to three
    // sixteens and more, whole words or sixteens and the few bytes after the
    // last; the bounds of printable ASCII are plain.
    const std::string longest = std::string(" ~") + long_line(52);
    EXPECT_EQ(kinds_of(""), no_special_bytes);
    const std::vector<std::pair<char, std::uint8_t>> kinds = {
        {'\t', has_tab},       {'\0', has_nul},         {'\x1f', has_control},
        {'\x7f', has_control}, {'\x80', has_non_ascii}, {'\xff', has_non_ascii}};
    for (std::size_t size = 1; size <= longest.size(); ++size) {
        const std::string plain = longest.substr(0, size);
        EXPECT_EQ(kinds_of(plain), no_special_bytes) << "size " << size;
        for (const auto& [c, kind] : kinds) {
            for (std::size_t at = 0; at < plain.size(); ++at) {
                std::string text = plain;
                text[at] = c;
                EXPECT_EQ(kinds_of(text), kind) << "byte " << int{static_cast<unsigned char>(c)}
                                                << " at " << at << " of " << size;
            }
        }
    }
    EXPECT_EQ(kinds_of(std::string("\t\x80") + longest + "\x01"),
              has_tab | has_non_ascii | has_control);
}

// The kinds of bytes a line keeps, as the reading tells them: a byte of
// each kind at every place of lines of every length up to three sixteens
// and more, read whole or in requests of a few bytes, so that a line is
// also read across the end of the buffer. The bytes 27 to 31 and 127 do not
// end the copying of a run, so they are found among the bytes copied.
TEST_F(read_line_test, tells_the_kinds_of_bytes_a_line_keeps) {
    const std::vector<std::pair<char, std::uint8_t>> kinds = {
        {'\t', has_tab},         {'\0', has_nul},         {'\x01', has_control},
        {'\x1b', has_control},   {'\x1f', has_control},   {'\x7f', has_control},
        {'\x80', has_non_ascii}, {'\xff', has_non_ascii}, {' ', no_special_bytes}};
    std::string content;
    std::vector<std::uint8_t> expected;
    for (std::size_t size = 1; size <= 52; ++size) {
        const std::string plain = std::string(" ~") + long_line(size);
        content += plain + "\r\n";
        expected.push_back(no_special_bytes);
        for (const auto& [c, kind] : kinds) {
            for (std::size_t at = 0; at < plain.size(); ++at) {
                std::string line = plain;
                line[at] = c;
                content += line + "\r\n";
                expected.push_back(kind);
            }
        }
    }
    const std::string longest = long_line(300);
    content += longest + "\x80\r\n";  // an odd byte in the cut only
    expected.push_back(no_special_bytes);
    content += "\x80" + longest + "\r\n";
    expected.push_back(has_non_ascii);
    for (const std::size_t takes : {std::size_t{4096}, std::size_t{7}}) {
        SCOPED_TRACE(takes);
        state() = fake::host_state{};
        state().read_takes = takes;
        make_file("in", content);
        assign_file(file, "in");
        open_for_reading(file);
        short_string line;
        line_extent extent;
        for (std::size_t k = 0; k < expected.size(); ++k) {
            read_line(file, line, extent);
            ASSERT_EQ(extent.kept_kinds, expected[k]) << "line " << k + 1 << ": " << view(line);
            ASSERT_EQ(extent.kept_kinds, kinds_of(view(line))) << "line " << k + 1;
        }
        EXPECT_TRUE(at_end_of_file(file));
        close_file(file);
    }
}

TEST_F(read_line_test, reading_a_name_that_is_missing_leaves_the_file_closed) {
    assign_file(file, "missing");
    open_for_reading(file);
    EXPECT_EQ(io_result, file_not_found);
    EXPECT_EQ(file.state, file_state::closed);
}

}  // namespace
}  // namespace varkon
