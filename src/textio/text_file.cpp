#include "textio/text_file.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#if defined(__SSE2__) && !defined(VARKON_PORTABLE)
#include <emmintrin.h>
#endif

#include "textio/failure.h"
#include "textio/quiet_write.h"

namespace varkon {

std::uint16_t io_result = 0;
text_file input_file;
text_file output_file;

text_file* detail::statement_file = nullptr;

namespace {

using detail::statement_file;

constexpr unsigned char carriage_return = 13;
constexpr unsigned char line_feed = 10;

bool is_open(const text_file& f) {
    return f.state == file_state::reading || f.state == file_state::writing;
}

// The pending failure when it belongs to an earlier statement than the one
// being made: its number and that statement's place.
struct earlier_failure {
    std::uint16_t number = 0;
    location where{0, 0};
};
earlier_failure failure_of_earlier_statement;

// Keeps the first failure of a run.
void store_failure(std::uint16_t number) {
    if (io_result == 0 && number != 0) {
        io_result = number;
        failure_of_earlier_statement = {};
    }
}

// One write request for the buffer of a device, which is empty afterwards
// whatever the outcome; a device may take fewer bytes. Returns the failure
// number, 0 when none.
std::uint16_t write_device_buffer(text_file& f) {
    const std::size_t size = f.position;
    f.position = 0;
    if (size == 0) return 0;
    f.written += size;
    std::size_t taken = 0;
    return host().write_bytes(f.handle, f.buffer.data(), size, taken);
}

// A user break writes out the whole blocks that the result file holds: the
// disk file written last, whose buffer `blocks_at_break` points to.
bool is_break_file(const text_file& f) {
    return blocks_at_break.bytes.load(std::memory_order_relaxed) == f.buffer.data();
}

// Given a disk file being written, tells `blocks_at_break` what it holds.
void keep_for_break(const text_file& f) {
    if (!is_break_file(f)) {
        blocks_at_break.held.store(0, std::memory_order_release);
        blocks_at_break.bytes.store(f.buffer.data(), std::memory_order_release);
        blocks_at_break.handle.store(f.handle, std::memory_order_release);
    }
    constexpr std::uint64_t largest_offset = std::uint64_t{1} << 40;
    static_assert(text_buffer_size < (std::size_t{1} << 24));
    const std::uint64_t whole = f.position / text_block_size * text_block_size;
    blocks_at_break.held.store(f.written < largest_offset ? f.written << 24 | whole : 0,
                               std::memory_order_release);
}

void forget_for_break(const text_file& f) {
    if (!is_break_file(f)) return;
    blocks_at_break.handle.store(no_handle, std::memory_order_relaxed);
    blocks_at_break.held.store(0, std::memory_order_release);
    blocks_at_break.bytes.store(nullptr, std::memory_order_release);
}

// Writes the first `size` bytes of a disk file's buffer: as many requests
// as it takes while the host takes whole blocks, since each block would
// have gone alone. Returns the failure number (101 for a block cut short),
// 0 when none, and in `done` the bytes written.
std::uint16_t write_disk_bytes(const text_file& f, std::size_t size, std::size_t& done) {
    done = 0;
    while (done < size) {
        std::size_t taken = 0;
        const std::uint16_t failure =
            host().write_bytes(f.handle, f.buffer.data() + done, size - done, taken);
        done += taken;
        if (failure != 0) return failure;
        if (taken == 0 || (done < size && done % text_block_size != 0)) return disk_full;
    }
    return 0;
}

// Empties a disk file's buffer after `done` bytes of it were written: first
// nothing is held for a user break, then the file goes on after them.
void empty_disk_buffer(text_file& f, std::size_t done) {
    f.position = 0;
    f.placed = 0;
    keep_for_break(f);
    f.written += done;
    keep_for_break(f);
}

// Writes out the first `size` bytes of a disk file's buffer, which is empty
// afterwards whatever the outcome. A failure is stored; when it belongs to a
// block whose statement has ended, with that statement's place.
void write_out_disk_buffer(text_file& f, std::size_t size) {
    std::size_t done = 0;
    const std::uint16_t failure = write_disk_bytes(f, size, done);
    const std::size_t block = done / text_block_size;
    if (failure != 0 && io_result == 0) {
        io_result = failure;
        failure_of_earlier_statement = {};
        if (block < f.placed) failure_of_earlier_statement = {failure, f.block_places[block]};
    }
    empty_disk_buffer(f, done);
}

void close_open_file(text_file& f) {
    if (statement_file == &f) statement_file = nullptr;
    if (f.state == file_state::writing) {
        if (f.device) {
            store_failure(write_device_buffer(f));
        } else {
            write_out_disk_buffer(f, f.position);
        }
    }
    forget_for_break(f);
    store_failure(host().close_handle(f.handle));
    f.handle = no_handle;
    f.state = file_state::closed;
    f.device = false;
    f.position = 0;
    f.end = 0;
    f.read_before = 0;
    f.written = 0;
    f.placed = 0;
}

// One read request into the buffer's room after its `end` bytes, which it
// adds to them. False on a failure, which is stored, or when it brought no
// byte (the end of the file).
bool read_request(text_file& f) {
    std::size_t count = 0;
    const std::uint16_t failure =
        host().read_bytes(f.handle, f.buffer.data() + f.end, text_buffer_size - f.end, count);
    if (failure != 0) {
        store_failure(failure);
        return false;
    }
    f.end = static_cast<std::uint32_t>(std::min(f.end + count, text_buffer_size));
    return count != 0;
}

// Skips a UTF-8 byte-order mark (EF BB BF) at the very start of a file being
// read, as editors on Windows write before the first line of a file saved as
// UTF-8: it would make the first observation row no row. Given the first
// bytes read from the file; a mark anywhere else stays. First bytes that may
// still begin a mark are completed by further requests, as a pipe may bring
// the mark in pieces: the mark is decided once three bytes or the end of the
// file have come.
void skip_byte_order_mark(text_file& f) {
    f.at_start = false;
    const std::size_t size = byte_order_mark.size();
    while (f.end > 0 && f.end < size &&
           std::memcmp(f.buffer.data(), byte_order_mark.data(), f.end) == 0) {
        if (!read_request(f)) break;
    }
    if (f.end >= size && std::memcmp(f.buffer.data(), byte_order_mark.data(), size) == 0)
        f.position = static_cast<std::uint32_t>(size);
}

// Refills an exhausted buffer with one read request (two when the first
// bytes were a byte-order mark and no more). False at the end of the file
// or on a failure.
bool refill(text_file& f) {
    while (f.position >= f.end) {
        if (io_result != 0) return false;
        f.read_before += f.end;
        f.position = 0;
        f.end = 0;
        if (!read_request(f)) return false;
        if (f.at_start) skip_byte_order_mark(f);
    }
    return true;
}

// Makes a byte available at `position`, refilling an exhausted buffer.
// False at the end of the file or on a failure.
inline bool byte_available(text_file& f) { return f.position < f.end || refill(f); }

}  // namespace

namespace {

#if defined(__SSE2__) && !defined(VARKON_PORTABLE)
// Copies sixteen bytes from `run` to `to` and returns a bit for each byte
// below 27 among them, the first byte's in bit 0. A byte is low where it
// equals its minimum with 26, unsigned.
unsigned copy_sixteen_marking_low_bytes(const unsigned char* run, char* to) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
    const __m128i highest_low = _mm_set1_epi8(static_cast<char>(end_of_file_mark));
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(bytes, highest_low), bytes);
    return static_cast<unsigned>(_mm_movemask_epi8(low));
}
#endif

#if defined(__SSE2__) && !defined(VARKON_PORTABLE)
// The bytes of sixteen that are no printable ASCII, as all-ones bytes: one
// below 32, 127, or one above 127. Plus one, as a signed byte, each of them
// is below 33 and every printable byte is not.
__m128i odd_bytes(__m128i bytes) {
    return _mm_cmplt_epi8(_mm_add_epi8(bytes, _mm_set1_epi8(1)), _mm_set1_epi8(33));
}
#endif

// Copies bytes run[n], run[n + 1], ... to the same places of `to` up to the
// first byte below 27 or up to `room`, and returns that byte's position, or
// `room` when there is none. Sixteen bytes at a time where the processor
// compares sixteen at once, then eight in a word, then one by one; no byte
// at or past `room` is read or stored.
//
// When `told`, `maybe_odd` is also set when a byte copied may be no
// printable ASCII: exactly so for the sixteens, and for any byte copied
// otherwise (the few at the end of a buffer or of the 255 characters), so
// that only the lines marked so have their bytes looked at one by one.
// Inlined in both line readings, as it was in the one reading before.
template <bool told>
[[gnu::always_inline]] inline std::size_t copy_to_low_byte(const unsigned char* run, char* to,
                                                           std::size_t n, std::size_t room,
                                                           [[maybe_unused]] bool& maybe_odd) {
    constexpr unsigned char below = end_of_file_mark + 1;
    static_assert(carriage_return < below && line_feed < below && below <= 0x80);
#if defined(__SSE2__) && !defined(VARKON_PORTABLE)
    if constexpr (told) {
        __m128i odd = _mm_setzero_si128();  // the odd bytes of the sixteens copied whole
        while (n + 16 <= room) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run + n));
            const unsigned marks = copy_sixteen_marking_low_bytes(run + n, to + n);
            if (marks != 0) {
                // Of the last sixteen, only the bytes before the low one are
                // the line's.
                const unsigned before = (marks ^ (marks - 1)) >> 1;
                if ((static_cast<unsigned>(_mm_movemask_epi8(odd)) |
                     (static_cast<unsigned>(_mm_movemask_epi8(odd_bytes(bytes))) & before)) != 0)
                    maybe_odd = true;
                return n + static_cast<std::size_t>(std::countr_zero(marks));
            }
            odd = _mm_or_si128(odd, odd_bytes(bytes));
            n += 16;
        }
        if (_mm_movemask_epi8(odd) != 0) maybe_odd = true;
    } else {
        while (n + 16 <= room) {
            const unsigned marks = copy_sixteen_marking_low_bytes(run + n, to + n);
            if (marks != 0) return n + static_cast<std::size_t>(std::countr_zero(marks));
            n += 16;
        }
    }
#endif
    [[maybe_unused]] const std::size_t bytes_from = n;
    // (word - 27 in each byte) & ~word & the high bits is non-zero exactly
    // when some byte of the word is below 27.
    constexpr std::uint64_t each_byte = 0x0101010101010101;
    while (n + 8 <= room) {
        std::uint64_t word;
        std::memcpy(&word, run + n, sizeof word);
        if (((word - each_byte * below) & ~word & each_byte * 0x80) != 0) break;
        std::memcpy(to + n, &word, sizeof word);
        n += 8;
    }
    while (n < room && run[n] >= below) {
        to[n] = static_cast<char>(run[n]);
        ++n;
    }
    if constexpr (told) {
        if (n != bytes_from) maybe_odd = true;
    }
    return n;
}

}  // namespace

void write_text(text_file& f, std::string_view text) {
    if (io_result != 0) return;
    if (f.state != file_state::writing) {
        store_failure(not_open_output);
        return;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t size = text.size();
    const std::size_t capacity = f.device ? text_block_size : text_buffer_size;
    while (size > 0) {
        const std::size_t n = std::min(size, capacity - f.position);
        std::memcpy(f.buffer.data() + f.position, bytes, n);
        f.position = static_cast<std::uint32_t>(f.position + n);
        bytes += n;
        size -= n;
        // A device is written out at the statement's end, a block that the
        // statement completed gets its place there.
        if ((f.device || f.position / text_block_size > f.placed) && statement_file != &f) {
            if (statement_file != nullptr) finish_write_statement();
            statement_file = &f;
        }
        if (!f.device) keep_for_break(f);
        if (f.position == capacity) {
            if (f.device) {
                store_failure(write_device_buffer(f));
            } else {
                write_out_disk_buffer(f, capacity);
            }
            if (io_result != 0) return;
        }
    }
}

void assign_file(text_file& f, std::string_view name) {
    if (statement_file == &f) statement_file = nullptr;
    forget_for_break(f);
    f.name.assign(name);
    f.state = file_state::closed;
    f.handle = no_handle;
    f.device = false;
    f.position = 0;
    f.end = 0;
    f.read_before = 0;
    f.written = 0;
    f.placed = 0;
}

namespace {

// Opening and creating alike: a file without a name is refused, an open one
// is closed first, and the host's answer decides whether the file ends up in
// `state` or stays closed.
bool open_with(text_file& f, std::uint16_t (*host_open)(const char*, host_handle&),
               file_state state) {
    if (f.state == file_state::unassigned) {
        store_failure(not_assigned);
        return false;
    }
    if (is_open(f)) close_open_file(f);
    host_handle handle = no_handle;
    const std::uint16_t failure = host_open(f.name.c_str(), handle);
    if (failure != 0) {
        store_failure(failure);
        return false;
    }
    f.handle = handle;
    f.state = state;
    return true;
}

}  // namespace

void open_for_reading(text_file& f) {
    f.at_start = open_with(f, host().open_existing, file_state::reading);
}

void create_for_writing(text_file& f) {
    static const text_file none;
    create_for_writing(f, none);
}

namespace {

// True when `name` opens, read-only, as the file that `kept` has open: for
// telling a refused result file (a read-only observation file) from others.
bool names_kept_file(const std::string& name, const text_file& kept) {
    host_handle handle = no_handle;
    if (host().open_existing(name.c_str(), handle) != 0) return false;
    const bool same = host().same_file(handle, kept.handle);
    host().close_handle(handle);
    return same;
}

}  // namespace

bool create_for_writing(text_file& f, const text_file& kept) {
    const std::uint16_t pending = io_result;
    if (!open_with(f, host().open_or_create, file_state::writing)) {
        // The kept file itself, when read-only, is refused by the opening
        // already; it is still told as the kept file. Nothing was opened, so
        // nothing can be emptied whatever the name leads to now.
        if (pending == 0 && io_result == access_denied && is_open(kept) &&
            names_kept_file(f.name, kept)) {
            io_result = 0;
            return false;
        }
        return true;
    }
    // Compared and emptied through the handle: the name is not looked at
    // again, so no link put in its place meanwhile can lead elsewhere.
    if (is_open(kept) && host().same_file(f.handle, kept.handle)) {
        host().close_handle(f.handle);  // nothing written: only the handle goes
        f.handle = no_handle;
        f.state = file_state::closed;
        return false;
    }
    std::uint16_t failure = host().query_device(f.handle, f.device);
    if (failure == 0 && !f.device) failure = host().empty_file(f.handle);
    if (failure != 0) {
        store_failure(failure);
        close_open_file(f);  // nothing written, nothing to write out
    }
    return true;
}

namespace {

std::uint8_t kind_of(unsigned char c) {
    if (c == '\t') return has_tab;
    if (c == 0) return has_nul;
    if (c < 32 || c == 127) return has_control;
    return c > 127 ? has_non_ascii : no_special_bytes;
}

// The line reading, telling what the line took beyond its text in `extent`
// when `told`: compiled apart, so the plain reading pays nothing for it.
template <bool told>
void read_line_in(text_file& f, short_string& line, [[maybe_unused]] line_extent* extent) {
    line.length = 0;
    if (io_result != 0) return;
    if (f.state != file_state::reading) {
        store_failure(not_open_input);
        return;
    }
    // The line's characters, up to its line end, a Ctrl-Z or the 255th, are
    // copied from the buffer in runs up to the next byte below 27, as every
    // byte that ends a line is.
    auto ends_line = [](unsigned char c) {
        return c == carriage_return || c == line_feed || c == end_of_file_mark;
    };
    if (f.position == f.end && !byte_available(f)) return;
    bool maybe_odd = false;  // a byte kept may be no printable ASCII
    for (;;) {
        const unsigned char* const run = f.buffer.data() + f.position;
        char* const to = line.chars.data() + line.length;
        const std::size_t room =
            std::min<std::size_t>(f.end - f.position, short_string_capacity - line.length);
        std::size_t n = 0;
        bool at_end = false;
        for (;;) {
            n = copy_to_low_byte<told>(run, to, n, room, maybe_odd);
            if (n == room) break;
            if (ends_line(run[n])) {
                at_end = true;
                break;
            }
            to[n] = static_cast<char>(run[n]);  // a control byte that the line keeps
            ++n;
            maybe_odd = true;
        }
        line.length = static_cast<std::uint8_t>(line.length + n);
        f.position = static_cast<std::uint32_t>(f.position + n);
        if (at_end) break;  // at a line end or a Ctrl-Z
        if (line.length == short_string_capacity || !byte_available(f)) break;
    }
    if constexpr (told) {
        if (maybe_odd) extent->kept_kinds = kinds_of(view(line));
    }
    // The line end: everything up to and including the next CR or LF, and an
    // LF right after that CR. A Ctrl-Z stays for the end-of-file test.
    while (byte_available(f)) {
        const unsigned char c = f.buffer[f.position];
        if (c == end_of_file_mark) return;
        ++f.position;
        if (c == line_feed) {
            if constexpr (told) extent->line_end = 1;
            return;
        }
        if (c == carriage_return) {
            if constexpr (told) extent->line_end = 1;
            if (byte_available(f) && f.buffer[f.position] == line_feed) {
                ++f.position;
                if constexpr (told) extent->line_end = 2;
            }
            return;
        }
        if constexpr (told) {
            ++extent->cut_length;
            extent->cut_kinds |= kind_of(c);
        }
    }
}

}  // namespace

void read_line(text_file& f, short_string& line) { read_line_in<false>(f, line, nullptr); }

void read_line(text_file& f, short_string& line, line_extent& extent) {
    extent = line_extent{};
    read_line_in<true>(f, line, &extent);
}

namespace {

// True when every byte of the text is printable ASCII, 32 to 126. Eight
// bytes at a time, the last few with the bytes before them, or, in a text
// shorter than a word, with blanks. For a byte b below 128, b + 96 has its
// high bit clear only when b is below 32, and b + 1 has it set only when b
// is 127; a byte above 127 has it set itself (and its carry may spoil the
// byte above, which is looked at again then).
bool is_printable_in_words(std::string_view text) {
    constexpr std::uint64_t each_byte = 0x0101010101010101;
    constexpr std::uint64_t high = each_byte * 0x80;
    std::uint64_t above = 0;         // high bits: 127 or above
    std::uint64_t not_below = high;  // high bits: 32 or above, in every word
    const auto take = [&](std::uint64_t word) {
        above |= word | (word + each_byte);
        not_below &= word + each_byte * 96;
    };
    std::size_t n = 0;
    for (; n + 8 <= text.size(); n += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + n, sizeof word);
        take(word);
    }
    if (n < text.size() && text.size() >= 8) {
        // The last eight bytes, some of them looked at already.
        std::uint64_t word;
        std::memcpy(&word, text.data() + text.size() - 8, sizeof word);
        take(word);
    } else if (n < text.size()) {
        std::uint64_t word = each_byte * ' ';
        for (; n < text.size(); ++n) word = word << 8 | static_cast<unsigned char>(text[n]);
        take(word);
    }
    return (above & high) == 0 && (not_below & high) == high;
}

}  // namespace

std::uint8_t kinds_of(std::string_view text) {
    // Most lines are printable ASCII throughout; only a line with a byte
    // marked is looked at byte by byte.
    if (is_printable_in_words(text)) return no_special_bytes;
    std::uint8_t kinds = no_special_bytes;
    for (const char c : text) kinds |= kind_of(static_cast<unsigned char>(c));
    return kinds;
}

bool take_end_of_file_mark(text_file& f) {
    if (io_result != 0 || f.state != file_state::reading || !byte_available(f) ||
        f.buffer[f.position] != end_of_file_mark)
        return false;
    ++f.position;
    return true;
}

bool detail::at_end_of_file_slow(text_file& f) {
    if (io_result != 0) return true;
    if (f.state != file_state::reading) {
        store_failure(not_open_input);
        return true;
    }
    if (!byte_available(f)) return true;
    return f.buffer[f.position] == end_of_file_mark;
}

void write_line_end(text_file& f) {
    static constexpr char line_end[] = {carriage_return, line_feed};
    write_text(f, std::string_view(line_end, sizeof line_end));
}

void close_file(text_file& f) {
    if (!is_open(f)) {
        store_failure(not_open);
        return;
    }
    close_open_file(f);
}

void finish_write_statement(location where) {
    text_file* const f = statement_file;
    statement_file = nullptr;
    if (f == nullptr || f->state != file_state::writing) return;
    if (f->device) {
        if (io_result == 0) store_failure(write_device_buffer(*f));
        return;
    }
    const std::uint32_t whole = f->position / text_block_size;
    for (std::uint32_t block = f->placed; block < whole; ++block) f->block_places[block] = where;
    f->placed = whole;
}

location failure_place(location where) {
    const earlier_failure& e = failure_of_earlier_statement;
    return io_result != 0 && e.number == io_result ? e.where : where;
}

bool write_out_whole_blocks(std::uint16_t& number, location& where) {
    for (text_file* f : {&input_file, &output_file}) {
        if (f->state != file_state::writing || f->device) continue;
        std::size_t done = 0;
        const std::uint16_t failure =
            write_disk_bytes(*f, f->position / text_block_size * text_block_size, done);
        const std::size_t block = done / text_block_size;
        const bool earlier = failure != 0 && block < f->placed;
        if (earlier) {
            number = failure;
            where = f->block_places[block];
        }
        // What was not written out (the block being filled, or what a
        // failing write left) stays in the buffer, to be lost with the run.
        // A user break may land at any instruction here: it is told first
        // that nothing is held, and only then are the bytes moved, so it
        // never writes a moved block at the old offset.
        const std::size_t left = f->position - done;
        empty_disk_buffer(*f, done);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        std::memmove(f->buffer.data(), f->buffer.data() + done, left);
        f->position = static_cast<std::uint32_t>(left);
        if (earlier) return true;
    }
    return false;
}

void reset_text_files() {
    statement_file = nullptr;
    blocks_at_break.handle.store(no_handle, std::memory_order_relaxed);
    blocks_at_break.held.store(0, std::memory_order_release);
    blocks_at_break.bytes.store(nullptr, std::memory_order_release);
    io_result = 0;
    failure_of_earlier_statement = {};
    input_file = text_file{};
    output_file = text_file{};
}

void write_out_pending(text_file& f) {
    if (statement_file == &f) statement_file = nullptr;
    if (f.state != file_state::writing) return;
    if (f.device) {
        write_device_buffer(f);
        return;
    }
    std::size_t done = 0;
    write_disk_bytes(f, f.position, done);
    empty_disk_buffer(f, done);
}

}  // namespace varkon
