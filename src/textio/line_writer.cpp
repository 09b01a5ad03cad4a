#include "textio/line_writer.h"

#include <cstring>

#include "textio/quiet_write.h"

namespace varkon {

// The ended statements are handed over, then the open statement's bytes go
// to the file as a piece of it (its check still comes at its end); a text
// longer than the whole room goes to the file at once.
void detail::put_making_room(line_writer& line, std::string_view text) {
    hand_over(line);
    write_text(*line.file, std::string_view(line.chars.data(), line.length));
    line.statement_handed += line.length;
    line.length = 0;
    if (text.size() > line.room) {
        write_text(*line.file, text);
        line.statement_handed += text.size();
        return;
    }
    put(line, text);
}

// The ended statements are handed over; if the room is still too small,
// the open statement's bytes go to the file as a piece of it.
void detail::make_room(line_writer& line, std::size_t bytes) {
    hand_over(line);
    if (bytes <= line.room - line.length) return;  // no statement is left ended
    write_text(*line.file, std::string_view(line.chars.data(), line.length));
    line.statement_handed += line.length;
    line.statement_start = 0;
    line.length = 0;
}

void fill_statement(line_writer& line, std::size_t width) {
    std::size_t length = statement_length(line);
    if (length >= width) return;
    if (width - length <= line.room - line.length) {
        std::memset(line.chars.data() + line.length, ' ', width - length);
        line.length += width - length;
        return;
    }
    for (; length < width; ++length) put(line, ' ');
}

void hand_over(line_writer& line) {
    text_file& f = *line.file;
    std::size_t from = 0;
    std::size_t i = 0;
    while (i < line.statements) {
        // Statements that the file takes quietly would each be checked for
        // nothing: they go over as one text, all the rest of them where the
        // file takes it so, else up to the statement that writes something
        // out, which is then checked.
        const std::size_t room = detail::quiet_room(f);
        const std::size_t last_end = line.ends[line.statements - 1].end;
        if (room != 0 && last_end - from <= room) {
            detail::write_quietly(f, line.chars.data() + from, last_end - from);
            from = last_end;
            break;
        }
        if (room != 0) {
            while (line.ends[i].end - from <= room) ++i;
        }
        const std::size_t end = line.ends[i].end;
        write_text(f, std::string_view(line.chars.data() + from, end - from));
        check_io(line.ends[i].where);
        from = end;
        ++i;
    }
    // What the open statement has gathered so far stays.
    line.length -= from;
    if (line.length != 0) std::memmove(line.chars.data(), line.chars.data() + from, line.length);
    line.statement_start = 0;
    line.statements = 0;
}

}  // namespace varkon
