// Line-oriented text files: the observation file, the result file and the
// console.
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
// Blocks and requests. What a user can see of the text files is that of a
// file written in 128-byte blocks: a disk file is written out a whole block
// at a time, as the statement that completes the block writes it, and at
// `close_file`; a device (terminal, null device, pipe) also at the end of
// each write statement. A disk file that takes fewer bytes than a block
// fails with 101; a device that does is no failure. The requests made to
// the host are larger, and the visible effects stay those of the blocks:
//
// - Reading asks for up to `text_buffer_size` bytes a request. Lines, line
//   ends split across requests, Ctrl-Z and the 255-character cut are found
//   in the bytes whatever requests brought them.
// - A device keeps a 128-byte buffer: the same write requests as ever.
// - A disk file holds up to `text_buffer_size` bytes, whole blocks and the
//   block being filled, and writes them out with one request when the
//   buffer is full (a whole number of blocks), at `close_file` (the rest),
//   and before the run ends in any way (the whole blocks only: the block
//   being filled is lost, as it would be). A run that is killed leaves
//   whole blocks. For every whole block held the file remembers the place
//   of the statement that completed it (set by `check_io` at that
//   statement's end). When a request fails or is cut short, the failure
//   belongs to the first block it did not write whole: the run ends as it
//   would have ended at that block's statement, with that number, at that
//   place (`failure_place`), and with the bytes the host took. A request
//   cut short at a block's end is made again from there, so that the next
//   block meets what it would have met alone.
// - A user break (Ctrl-C) writes out the whole blocks held before the run
//   ends with status 255 (`blocks_at_break`, host.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/host.h"
#include "textio/location.h"
#include "textio/short_string.h"

namespace varkon {

/// The block in which a disk file is written out, and a device's buffer.
inline constexpr std::size_t text_block_size = 128;

/// The largest read or write request of a text file: a whole number of
/// blocks.
inline constexpr std::size_t text_buffer_size = 64 * 1024;
static_assert(text_buffer_size % text_block_size == 0);

/// Ctrl-Z, which ends a text file.
inline constexpr unsigned char end_of_file_mark = 26;

/// The UTF-8 byte-order mark, skipped where it opens a file being read.
inline constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

enum class file_state : std::uint8_t { unassigned, closed, reading, writing };

struct text_file {
    std::string name;  // used whole: a cut name would open another file
    file_state state = file_state::unassigned;
    host_handle handle = no_handle;
    bool device = false;         // a device: written out at each statement
    std::uint32_t position = 0;  // next byte to take (reading) or fill (writing)
    std::uint32_t end = 0;       // valid bytes in the buffer (reading)
    bool at_start = false;       // opened for reading, nothing read yet
    // Reading: the bytes of the file before the buffer's first.
    std::uint64_t read_before = 0;
    // Writing a disk file: bytes written out before the buffer's first, and
    // the whole blocks in the buffer whose statement has ended, with the
    // place of that statement for each.
    std::uint64_t written = 0;
    std::uint32_t placed = 0;
    std::array<location, text_buffer_size / text_block_size> block_places{};
    std::array<unsigned char, text_buffer_size> buffer{};
};

/// The single pending input/output failure number; 0 when none is pending.
extern std::uint16_t io_result;

namespace detail {
/// The file written in the current write statement that has something to do
/// at its end (a device to write out, a disk file's blocks to place), or
/// null.
extern text_file* statement_file;
}  // namespace detail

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
/// bytes are read, so the first line is read without it; it is decided
/// once three bytes or the end of the file have come, however few bytes a
/// read request brings (a pipe may bring one).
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

/// Kinds of bytes a line may hold beside typed text, as bits.
enum byte_kinds : std::uint8_t {
    no_special_bytes = 0,
    has_tab = 1,        // a tab (9)
    has_nul = 2,        // a NUL (0)
    has_control = 4,    // another control byte: below 32 but for the tab, or 127
    has_non_ascii = 8,  // a byte above 127: UTF-8, a code page, UTF-16 halves
};

/// The kinds of bytes in `text`.
std::uint8_t kinds_of(std::string_view text);

/// What a line read took beyond the characters kept, and the kinds of
/// bytes among those kept.
struct line_extent {
    std::uint64_t cut_length = 0;  // characters after the 255th, skipped
    std::uint8_t cut_kinds = no_special_bytes;
    std::uint8_t line_end = 0;                   // bytes of its line end: 2 for CR LF, 1, or 0
    std::uint8_t kept_kinds = no_special_bytes;  // `kinds_of` the line kept
};

/// Reads one line (at most 255 characters; the rest of a longer line is
/// skipped) into `line` and moves past its line end. At the end of the file,
/// or while a failure is pending, the line is empty.
void read_line(text_file& f, short_string& line);

/// `read_line`, telling in `extent` what the line took beyond its text.
void read_line(text_file& f, short_string& line, line_extent& extent);

/// The bytes of a file being read that were taken so far, a byte-order mark
/// skipped included.
inline std::uint64_t bytes_taken(const text_file& f) { return f.read_before + f.position; }

/// The bytes of a file being written that were put in it so far, written
/// out or buffered.
inline std::uint64_t bytes_put(const text_file& f) { return f.written + f.position; }

/// The bytes of a file being written that were put in it and not yet
/// written out (the last `bytes_put` ones); valid until the next write.
inline std::string_view unwritten_bytes(const text_file& f) {
    return std::string_view(reinterpret_cast<const char*>(f.buffer.data()), f.position);
}

/// True when the next byte of a file being read is a Ctrl-Z that stands in
/// the buffer (as it does once `at_end_of_file` has found it); takes none.
inline bool at_end_of_file_mark(const text_file& f) {
    return io_result == 0 && f.state == file_state::reading && f.position < f.end &&
           f.buffer[f.position] == end_of_file_mark;
}

/// When the next byte of a file being read is a Ctrl-Z: takes it and is
/// true. Reads on past the end of the file, for looking at what a Ctrl-Z
/// hides; false at the end of the bytes or while a failure is pending.
bool take_end_of_file_mark(text_file& f);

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

/// Ends the current write statement, at `where`: writes out the buffer of
/// the device written in it, or gives the blocks of a disk file that it
/// completed their place. `check_io` calls it first thing. (The file is
/// remembered until then, so a text file must not end its life inside a
/// statement.)
void finish_write_statement(location where = location{0, 0});

/// The place to report for the pending failure: that of the statement whose
/// block met it, when it belongs to an earlier statement than the one just
/// made; `where` otherwise.
location failure_place(location where);

/// Before the run ends: writes out the whole blocks that the observation
/// and the result file hold when they are disk files being written (the
/// block being filled stays unwritten). When that fails, the run ends with
/// that failure instead: true, with its number and place in `number` and
/// `where`.
bool write_out_whole_blocks(std::uint16_t& number, location& where);

/// Writes out what `f` holds in its buffer whatever failure is pending, and
/// stores no failure: for the console at the end of the run.
void write_out_pending(text_file& f);

/// The text files as at start-up: no failure pending, `input_file` and
/// `output_file` unassigned, no statement open, nothing held for a user
/// break. Handles are not closed: a run that starts over has lost them.
void reset_text_files();

}  // namespace varkon
