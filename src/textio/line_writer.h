// A line of a text file gathered one write statement at a time.
//
// A write statement is a group of pieces followed by `check_io` at its place
// in the program. The line writer gathers the pieces of a line's statements
// in its own storage, each statement with its place, and `hand_over` gives
// them to the text file with exactly the effect that writing and checking
// each statement in turn would have: the same bytes, the same write requests,
// a failure reported at the place of the statement that met it. Statements
// that the file takes without writing anything out go over as one text; the
// checks after them would find nothing to do.
//
// Hand the line over before every step that can end the run, so that what
// the statements before it wrote is written out as it would have been.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "textio/failure.h"
#include "textio/short_string.h"
#include "textio/text_file.h"

namespace varkon {

struct line_writer {
    /// Bytes gathered before they go over; more are handed over on the way.
    static constexpr std::size_t room = 512;
    /// Statements gathered before they go over; more are handed over too.
    static constexpr std::size_t most_statements = 16;

    struct statement_end {
        std::uint16_t end;  // the statement's bytes end here in `chars`
        location where;     // its check
    };

    text_file* file;
    std::array<char, room> chars;
    std::size_t length = 0;            // bytes gathered
    std::size_t statement_start = 0;   // where the open statement's bytes begin
    std::size_t statement_handed = 0;  // bytes of the open statement handed over early
    std::array<statement_end, most_statements> ends;
    std::size_t statements = 0;  // ended statements gathered

    explicit line_writer(text_file& f) : file(&f) {}
    line_writer(const line_writer&) = delete;
    line_writer& operator=(const line_writer&) = delete;
};

namespace detail {
/// `put` of a text that does not fit in the room left.
void put_making_room(line_writer& line, std::string_view text);
}  // namespace detail

/// Adds `text` to the open statement.
inline void put(line_writer& line, std::string_view text) {
    if (text.size() > line.room || line.length > line.room - text.size()) {
        detail::put_making_room(line, text);
        return;
    }
    std::memcpy(line.chars.data() + line.length, text.data(), text.size());
    line.length += text.size();
}
inline void put(line_writer& line, const short_string& text) { put(line, view(text)); }
inline void put(line_writer& line, char c) { put(line, std::string_view(&c, 1)); }

/// The characters of the open statement so far.
inline std::size_t statement_length(const line_writer& line) {
    return line.statement_handed + line.length - line.statement_start;
}

/// Fills the open statement with blanks up to `width` characters; a longer
/// statement is kept as it is.
void fill_statement(line_writer& line, std::size_t width);

/// Gives the ended statements to the file, each as if written and checked in
/// turn (a failure ends the run there). The open statement stays open.
void hand_over(line_writer& line);

/// Ends the open statement, to be checked at `where`.
inline void end_statement(line_writer& line, location where) {
    if (line.statements == line.most_statements) hand_over(line);
    line.ends[line.statements] = {static_cast<std::uint16_t>(line.length), where};
    ++line.statements;
    line.statement_start = line.length;
    line.statement_handed = 0;
}

}  // namespace varkon
