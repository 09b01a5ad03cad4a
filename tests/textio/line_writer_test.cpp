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
