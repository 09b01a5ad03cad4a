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
//
// Statements whose widest forms are known, such as the fixed columns of a
// result line, can take their room at once (line_room, below) instead of
// having every piece checked.
#pragma once

#include <array>
#include <cassert>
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
/// Room for `bytes` more bytes, and for every statement end, made by
/// handing over what is gathered.
void make_room(line_writer& line, std::size_t bytes);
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

/// Room in a line for statements whose widest forms are known, such as the
/// fixed columns of a result line: `make` checks the room once, for at most
/// `bytes` bytes and `statements` statement ends, and hands the line over
/// first when they do not fit behind what it holds. The pieces then go in
/// at a cursor with no check of their own, so the caller's widths are the
/// bound: nothing may be put beyond what the room was made for. While the
/// room lives, the line is written and handed over through it alone;
/// handing it over leaves the room as it was, or larger. Once the room is
/// gone the line goes on as before, its last statement open.
class line_room {
  public:
    template <std::size_t bytes, std::size_t statements>
    static line_room make(line_writer& line) {
        static_assert(bytes <= line_writer::room && statements <= line_writer::most_statements,
                      "a room larger than the line's storage");
        if (bytes > line.room - line.length || statements > line.most_statements - line.statements)
            detail::make_room(line, bytes);
        return line_room(line);
    }
    line_room(const line_room&) = delete;
    line_room& operator=(const line_room&) = delete;
    ~line_room() { leave(); }

    /// Adds `text` to the open statement.
    void put(std::string_view text) {
        assert(fits(text.size()));
        std::memcpy(at_, text.data(), text.size());
        at_ += text.size();
    }
    void put(const short_string& text) { put(view(text)); }
    void put(char c) {
        assert(fits(1));
        *at_++ = c;
    }

    /// Fills the open statement with blanks up to `width` characters; a
    /// longer statement is kept as it is.
    void fill_statement(std::size_t width) {
        const auto length = handed_ + static_cast<std::size_t>(at_ - statement_start_);
        if (length >= width) return;
        assert(fits(width - length));
        std::memset(at_, ' ', width - length);
        at_ += width - length;
    }

    /// Ends the open statement, to be checked at `where`.
    void end_statement(location where) {
        assert(statements_ < line_writer::most_statements);
        line_->ends[statements_] = {offset(at_), where};
        ++statements_;
        statement_start_ = at_;
        handed_ = 0;
    }

    /// `hand_over` of the line.
    void hand_over() {
        leave();
        varkon::hand_over(*line_);
        enter();
    }

  private:
    explicit line_room(line_writer& line) : line_(&line) { enter(); }

    // The room's size is the caller's promise, kept in the builds with
    // assertions (the tests under the sanitizers and the fuzzers): a piece
    // never runs past the line's storage.
    bool fits(std::size_t n) const {
        return n <= static_cast<std::size_t>(line_->chars.data() + line_writer::room - at_);
    }
    std::uint16_t offset(const char* p) const {
        return static_cast<std::uint16_t>(p - line_->chars.data());
    }
    // The line's own account is taken over while the room is in use, and
    // given back before anything else looks at the line.
    void enter() {
        at_ = line_->chars.data() + line_->length;
        statement_start_ = line_->chars.data() + line_->statement_start;
        handed_ = line_->statement_handed;
        statements_ = line_->statements;
    }
    void leave() {
        line_->length = offset(at_);
        line_->statement_start = offset(statement_start_);
        line_->statement_handed = handed_;
        line_->statements = statements_;
    }

    line_writer* line_;
    char* at_;                // where the next piece goes
    char* statement_start_;   // where the open statement's bytes begin
    std::size_t handed_;      // bytes of the open statement handed over early
    std::size_t statements_;  // ended statements gathered
};

}  // namespace varkon
