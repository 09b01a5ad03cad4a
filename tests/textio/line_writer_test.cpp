// The line writer against the statements it stands for: writing each
// statement and checking it in turn must give the same bytes, the same write
// requests and the same report, whatever the disk takes.
#include "textio/line_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_host.h"
#include "textio/failure.h"
#include "textio/text_file.h"

namespace varkon {
namespace {

using fake::state;

struct statement {
    std::vector<std::string> pieces;
    location where;
    bool hand_over_after = false;  // the caller hands the line over here
};

struct outcome {
    std::string bytes;
    std::vector<std::size_t> write_requests;
    std::string report;
    int status = -1;  // -1: the run did not end
};

bool operator==(const outcome& a, const outcome& b) {
    return a.bytes == b.bytes && a.write_requests == b.write_requests && a.report == b.report &&
           a.status == b.status;
}

std::ostream& operator<<(std::ostream& out, const outcome& o) {
    out << o.bytes.size() << " bytes, " << o.write_requests.size() << " requests, status "
        << o.status << ", report \"" << o.report << "\"";
    return out;
}

class line_writer_test : public fake::host_test {
  protected:
    text_file file;

    // Runs `write` on a fresh result file that takes `disk_room` bytes, then
    // closes it, and gives what the host saw.
    template <typename writing>
    outcome run(std::size_t disk_room, bool device, writing write) {
        state() = fake::host_state{};
        io_result = 0;
        make_file("out", "", device);
        assign_file(file, "out");
        create_for_writing(file);
        state().disk_room = disk_room;
        outcome o;
        try {
            write();
            close_file(file);
            check_io(location{0x7777, 0x0001});
        } catch (const fake::process_ended& end) {
            o.status = end.status;
        }
        finish_write_statement();
        o.bytes = state().files.at("out").bytes;
        o.write_requests = state().write_requests;
        o.report = state().standard_output;
        return o;
    }

    // Each statement's pieces written and checked in turn.
    outcome one_by_one(const std::vector<statement>& statements, std::size_t room, bool device) {
        return run(room, device, [&] {
            for (const statement& s : statements) {
                for (const std::string& piece : s.pieces) write_text(file, piece);
                check_io(s.where);
            }
        });
    }

    outcome through_line_writer(const std::vector<statement>& statements, std::size_t room,
                                bool device) {
        return run(room, device, [&] {
            line_writer line(file);
            for (const statement& s : statements) {
                for (const std::string& piece : s.pieces) put(line, piece);
                end_statement(line, s.where);
                if (s.hand_over_after) hand_over(line);
            }
            hand_over(line);
        });
    }
};

location place(std::uint16_t n) { return location{0x0042, n}; }

// Lines of statements of mixed widths, empty ones among them, a statement
// longer than the writer's room, and more statements than it gathers at once.
std::vector<statement> many_statements() {
    std::vector<statement> statements;
    std::uint16_t n = 1;
    for (int line = 0; line < 6; ++line) {
        for (const std::size_t width : {10, 8, 3, 2, 7, 4, 14, 6, 4, 6, 0, 9, 1, 2}) {
            statements.push_back(
                {{std::string(width, static_cast<char>('a' + line)), "-"}, place(n++)});
        }
        statements.back().hand_over_after = line % 2 == 0;
    }
    statements.push_back({{std::string(700, 'L'), std::string(30, 'M')}, place(n++)});
    for (int i = 0; i < 40; ++i) statements.push_back({{"s"}, place(n++)});
    return statements;
}

TEST_F(line_writer_test, gives_a_disk_file_what_the_statements_one_by_one_give) {
    const std::vector<statement> statements = many_statements();
    std::size_t total = 0;
    for (const statement& s : statements)
        for (const std::string& piece : s.pieces) total += piece.size();
    for (std::size_t room = 0; room <= total + 1; ++room) {
        const outcome expected = one_by_one(statements, room, false);
        EXPECT_EQ(through_line_writer(statements, room, false), expected) << "disk room " << room;
    }
}

TEST_F(line_writer_test, gives_a_device_each_statement_as_its_own_request) {
    const std::vector<statement> statements = many_statements();
    const outcome expected = one_by_one(statements, 0, true);
    EXPECT_GE(expected.write_requests.size(), statements.size()) << "one or more a statement";
    EXPECT_EQ(through_line_writer(statements, 0, true), expected);
}

// Lines of statements put through a room made once for each line: the first
// statement begins with a long piece through the line writer, so that the
// first room must give the file that piece before it has room, and ends
// filled with blanks, and so does the statement after it; the room is
// handed over within some lines, and the line writer goes on after the last
// room with the statement that room began; a last room, made again from a
// long piece, is left with its statement open.
struct room_run {
    std::vector<statement> statements;  // as they are written one by one
    std::size_t total = 0;

    static constexpr std::size_t long_piece = 450, filled_to = 460, short_fill = 20;
    // The most that one line's room takes: the end of the first statement,
    // each line's pieces, the second fill and the statement begun last.
    static constexpr std::size_t room_bytes = 10 + 14 + 76 + 11 + 4;
    static constexpr std::size_t widths[] = {10, 8, 3, 2, 7, 4, 14, 6, 4, 6, 0, 9, 1, 2};

    room_run() {
        std::uint16_t n = 1;
        statements.push_back(
            {{std::string(long_piece, 'p'), "-", std::string(filled_to - long_piece - 1, ' ')},
             place(n++)});
        for (int line = 0; line < 6; ++line) {
            for (const std::size_t width : widths) {
                statements.push_back(
                    {{std::string(width, static_cast<char>('a' + line)), "-"}, place(n++)});
            }
            statements.back().hand_over_after = line % 2 == 0;
        }
        // Filled in the room after the room was made from a long piece;
        // begun in the last room and filled by the line writer after it.
        statements[2].pieces.push_back(std::string(short_fill - widths[1] - 1, ' '));
        statements.push_back({{"open", "ed", std::string(short_fill - 6, ' ')}, place(n++)});
        statements.push_back({{std::string(long_piece, 'q'), "open", "ed",
                               std::string(filled_to - long_piece - 6, ' ')},
                              place(n++)});
        for (int i = 0; i < 5; ++i) statements.push_back({{"s"}, place(n++)});
        for (const statement& st : statements)
            for (const std::string& piece : st.pieces) total += piece.size();
    }

    void write(line_writer& line) const {
        std::size_t next = 0;
        put(line, statements[next].pieces[0]);
        for (int l = 0; l < 6; ++l) {
            line_room room = line_room::make<room_bytes, 15>(line);
            if (l == 0) {
                room.put('-');
                room.fill_statement(filled_to);
                room.end_statement(statements[next++].where);
            }
            for (std::size_t i = 0; i < std::size(widths); ++i) {
                const statement& st = statements[next++];
                room.put(st.pieces[0]);
                room.put(st.pieces[1]);
                if (st.pieces.size() > 2) room.fill_statement(short_fill);
                room.end_statement(st.where);
                if (st.hand_over_after) room.hand_over();
            }
            if (l == 5) room.put(statements[next].pieces[0]);
        }
        put(line, statements[next].pieces[1]);
        fill_statement(line, short_fill);
        end_statement(line, statements[next++].where);
        // A room that must give the file a long open piece first, left with
        // its statement open.
        put(line, statements[next].pieces[0]);
        {
            line_room room = line_room::make<room_bytes, 15>(line);
            room.put(statements[next].pieces[1]);
        }
        put(line, statements[next].pieces[2]);
        fill_statement(line, filled_to);
        end_statement(line, statements[next++].where);
        for (; next < statements.size(); ++next) {
            put(line, statements[next].pieces[0]);
            end_statement(line, statements[next].where);
        }
        hand_over(line);
    }
};

TEST_F(line_writer_test, a_room_gives_what_the_statements_one_by_one_give) {
    const room_run run;
    for (std::size_t room = 0; room <= run.total + 1; ++room) {
        const outcome expected = one_by_one(run.statements, room, false);
        const outcome got = this->run(room, false, [&] {
            line_writer line(file);
            run.write(line);
        });
        EXPECT_EQ(got, expected) << "disk room " << room;
    }
    const outcome expected = one_by_one(run.statements, 0, true);
    const outcome got = this->run(0, true, [&] {
        line_writer line(file);
        run.write(line);
    });
    EXPECT_EQ(got, expected) << "device";
}

TEST_F(line_writer_test, a_file_not_open_for_writing_fails_at_the_first_statement) {
    const std::vector<statement> statements = {{{""}, place(1)}, {{"x"}, place(2)}};
    for (const bool empty_first : {true, false}) {
        std::vector<statement> s = statements;
        if (!empty_first) s.erase(s.begin());
        const outcome expected = run(0, false, [&] {
            close_file(file);
            for (const statement& t : s) {
                write_text(file, t.pieces[0]);
                check_io(t.where);
            }
        });
        const outcome got = run(0, false, [&] {
            close_file(file);
            line_writer line(file);
            for (const statement& t : s) {
                put(line, t.pieces[0]);
                end_statement(line, t.where);
            }
            hand_over(line);
        });
        EXPECT_EQ(got, expected);
        EXPECT_EQ(got.status, not_open_output);
    }
}

TEST_F(line_writer_test, fills_a_statement_with_blanks_to_its_width) {
    const outcome got = run(1000, false, [&] {
        line_writer line(file);
        put(line, "abc");
        fill_statement(line, 6);
        end_statement(line, place(1));
        put(line, "longer than four");
        fill_statement(line, 4);
        end_statement(line, place(2));
        put(line, std::string(600, 'x'));  // goes to the file on the way
        put(line, "y");
        fill_statement(line, 603);
        end_statement(line, place(3));
        hand_over(line);
    });
    EXPECT_EQ(got.bytes, "abc   longer than four" + std::string(600, 'x') + "y  ");
}

}  // namespace
}  // namespace varkon
