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
#include <string>
#include <string_view>

#include "textio/failure.h"
#include "textio/host.h"
#include "textio/short_string.h"

namespace varkon {

inline constexpr std::size_t text_buffer_size = 128;

/// Ctrl-Z, which ends a text file.
inline constexpr unsigned char end_of_file_mark = 26;

enum class file_state : std::uint8_t { unassigned, closed, reading, writing };

struct text_file {
    std::string name;  // used whole: a cut name would open another file
    file_state state = file_state::unassigned;
    host_handle handle = no_handle;
    bool device = false;  // a device: written out at each statement
    std::array<unsigned char, text_buffer_size> buffer{};
    std::uint16_t position = 0;  // next byte to take (reading) or fill (writing)
    std::uint16_t end = 0;       // valid bytes in the buffer (reading)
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
/// is open). Refused: `f` stays closed and the number is stored.
void open_for_reading(text_file& f);

/// Creates the named file, or empties an existing one, for writing (closing
/// `f` first if it is open). Tells a device from a disk file.
void create_for_writing(text_file& f);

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

/// Writes the characters of `text`; nothing is added before or after.
void write_text(text_file& f, std::string_view text);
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

/// True when `name` denotes the very file that `open_file` has open (also
/// through a link or another spelling of the path); false when `name` does
/// not exist or `open_file` is not open.
bool same_file(const text_file& open_file, std::string_view name);

}  // namespace varkon
