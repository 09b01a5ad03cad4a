// Line-oriented text files, read and written through a 128-byte buffer each.
//
// A text file never reports a failure itself: a failing step leaves its
// number in `io_result`, and reads, writes and end-of-file tests do nothing
// while a number is pending. Opening, creating and closing do their work
// regardless; a failure they meet is stored only when none is pending, so
// the first failure is the one reported. The caller follows every statement
// with `check_io` (failure.h), which ends the run.
//
// Lines end at CR LF, CR alone or LF alone; Ctrl-Z ends the file; written
// lines end with CR LF.
//
// Buffering: one read request per 128 bytes of input; a disk file is written
// out when its buffer is full and at `close_file`; a device (terminal, null
// device, pipe) also at the end of each write statement. A disk file that
// takes fewer bytes than offered fails with 101; a device that does is no
// failure.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "textio/failure.h"
#include "textio/host.h"
#include "textio/short_string.h"

namespace varkon {

inline constexpr std::size_t text_buffer_size = 128;

/// Bytes behind the buffer that are never read into nor written out: a
/// line is searched for its end sixteen bytes at a time, and the last
/// sixteen may reach past the buffer's end.
inline constexpr std::size_t text_buffer_slack = 16;

/// Ctrl-Z, which ends a text file.
inline constexpr unsigned char end_of_file_mark = 26;

enum class file_state : std::uint8_t { unassigned, closed, reading, writing };

struct text_file {
    std::string name;  // used whole: a cut name would open another file
    file_state state = file_state::unassigned;
    host_handle handle = no_handle;
    bool device = false;  // a device: written out at each statement
    // On a cache line of its own: each request copies the buffer whole, and
    // lines are searched in it sixteen bytes at a time.
    alignas(64) std::array<unsigned char, text_buffer_size + text_buffer_slack> buffer{};
    std::uint16_t position = 0;  // next byte to take (reading) or fill (writing)
    std::uint16_t end = 0;       // valid bytes in the buffer (reading)
    bool at_start = false;       // opened for reading, nothing read yet
};

/// The single pending input/output failure number; 0 when none is pending.
extern std::uint16_t io_result;

/// The observation file (read) and the result file (written) of a run.
extern text_file input_file;
extern text_file output_file;

/// Failure numbers of the text files themselves, beside the host's (host.h).
inline constexpr std::uint16_t not_assigned = 102;     // opened without a name
inline constexpr std::uint16_t not_open = 103;         // closed while not open
inline constexpr std::uint16_t not_open_input = 104;   // read while not reading
inline constexpr std::uint16_t not_open_output = 105;  // written while not writing

/// Binds `name` (used whole) to `f`, which is then closed; no input/output,
/// never fails. Given a file that is not open.
void assign_file(text_file& f, std::string_view name);

/// Opens the named file read-only for line reading (closing `f` first if it
/// is open). Refused: `f` stays closed and the number is stored. A UTF-8
/// byte-order mark (EF BB BF) that starts the file is skipped when its first
/// bytes are read, so the first line is read without it.
void open_for_reading(text_file& f);

/// Creates the named file, or empties an existing one, for writing (closing
/// `f` first if it is open). Tells a device from a disk file. The file is
/// opened as it is, and only a disk file is then emptied, through its handle
/// (host.h); a file that another run writes is refused with 5, unchanged.
void create_for_writing(text_file& f);

/// The same, but for the file that `kept` has open (also through a link or
/// another spelling of its path, and also when it is read-only): that file
/// is left as it is, `f` stays closed, nothing is stored, and the result is
/// false. The named file is
/// compared by its open handle, so a name that is changed meanwhile cannot
/// lead to `kept` being emptied.
bool create_for_writing(text_file& f, const text_file& kept);

/// Reads one line (at most 255 characters; the rest of a longer line is
/// skipped) into `line` and moves past its line end. At the end of the file,
/// or while a failure is pending, the line is empty.
void read_line(text_file& f, short_string& line);

namespace detail {
/// `at_end_of_file` when the buffer holds no byte or the file is not
/// being read: every case but the common one.
bool at_end_of_file_slow(text_file& f);
}  // namespace detail

/// True when no bytes are left, the next character is Ctrl-Z, or a failure
/// is pending. Takes no character. Inline for a byte in the buffer.
inline bool at_end_of_file(text_file& f) {
    if (io_result == 0 && f.state == file_state::reading && f.position < f.end) {
        return f.buffer[f.position] == end_of_file_mark;
    }
    return detail::at_end_of_file_slow(f);
}

namespace detail {
/// Writes `size` bytes to `f` through its buffer: every case of `write_text`.
void write_bytes(text_file& f, const unsigned char* bytes, std::size_t size);
}  // namespace detail

/// How many bytes `write_text` takes into the buffer of `f` now with no
/// other effect: the buffer of a disk file open for writing, which stays
/// short of full, while no failure is pending and no device awaits the end
/// of its statement; 0 otherwise. Statements that fit write nothing out, and
/// the checks after them do nothing, so they can go over as one text.
inline std::size_t quiet_room(const text_file& f) {
    if (io_result != 0 || f.state != file_state::writing || f.device ||
        detail::statement_device != nullptr) {
        return 0;
    }
    return text_buffer_size - 1 - f.position;
}

/// Writes `size` characters that `quiet_room(f)` has room for, from storage
/// that can be read up to 15 bytes past them: they are copied sixteen at a
/// time, into the buffer and its slack. The same effect as `write_text`.
/// (`write_filling_quietly` also fills the buffer to its end with it.)
inline void write_quietly(text_file& f, const char* text, std::size_t size) {
    static_assert(text_buffer_slack >= 15);  // the buffer's last byte stays free
    unsigned char* const to = f.buffer.data() + f.position;
    for (std::size_t i = 0; i < size; i += 16) std::memcpy(to + i, text + i, 16);
    f.position = static_cast<std::uint16_t>(f.position + size);
}

namespace detail {
/// Writes out the full buffer of `f` with one write request and stores a
/// failure it meets: what `write_text` does when a text fills the buffer.
void write_out_full_buffer(text_file& f);
}  // namespace detail

/// Writes `size` characters, more than `quiet_room(f)` has room for, from
/// storage that can be read up to 15 bytes past them, where `quiet_room(f)`
/// is not 0: the same effect as `write_text` (the buffer is filled and
/// written out, and the rest taken in), with the characters copied sixteen
/// at a time.
inline void write_filling_quietly(text_file& f, const char* text, std::size_t size) {
    const std::size_t first = text_buffer_size - f.position;  // fills the buffer
    write_quietly(f, text, first);
    detail::write_out_full_buffer(f);
    if (io_result != 0) return;
    const std::size_t rest = size - first;
    if (rest < text_buffer_size) {
        write_quietly(f, text + first, rest);
    } else {
        detail::write_bytes(f, reinterpret_cast<const unsigned char*>(text + first), rest);
    }
}

/// Writes the characters of `text`; nothing is added before or after.
/// Inline for the common case, a text that the buffer takes quietly; a text
/// that fills the buffer, a device, a file not open for writing and a
/// pending failure (no room, whatever the length) take the general way.
inline void write_text(text_file& f, std::string_view text) {
    const std::size_t room = quiet_room(f);
    if (room != 0 && text.size() <= room) {
        std::memcpy(f.buffer.data() + f.position, text.data(), text.size());
        f.position = static_cast<std::uint16_t>(f.position + text.size());
        return;
    }
    detail::write_bytes(f, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}
inline void write_text(text_file& f, const short_string& text) { write_text(f, view(text)); }

/// Writes one character.
inline void write_char(text_file& f, char c) { write_text(f, std::string_view(&c, 1)); }

/// Writes CR LF.
void write_line_end(text_file& f);

/// Writes out what is buffered (when writing) and closes; `f` is closed
/// afterwards in every case.
void close_file(text_file& f);

/// Ends the current write statement: writes out the buffer of the device
/// written in it. `check_io` calls it first thing. (The device is remembered
/// until then, so a text file must not end its life inside a statement.)
void finish_write_statement();

/// Writes out what `f` holds in its buffer whatever failure is pending, and
/// stores no failure: for the console at the end of the run.
void write_out_pending(text_file& f);

}  // namespace varkon
