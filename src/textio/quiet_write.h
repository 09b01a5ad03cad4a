// The quiet path of a text file's writes, for the line writer only: a text
// that a disk file's buffer takes without anything being written out. Not
// for use outside textio.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "textio/text_file.h"

namespace varkon::detail {

/// How many bytes a write to `f` now takes with no effect but to fill its
/// buffer: the room left short of a whole block for a disk file open for
/// writing while no failure is pending and no file awaits the end of its
/// statement; 0 otherwise. A statement that fits completes no block, and
/// the check after it does nothing.
inline std::size_t quiet_room(const text_file& f) {
    if (io_result != 0 || f.state != file_state::writing || f.device || statement_file != nullptr) {
        return 0;
    }
    return text_block_size - 1 - f.position % text_block_size;
}

/// Writes `size` characters, at most `quiet_room(f)`: the same effect as
/// `write_text`.
inline void write_quietly(text_file& f, const char* text, std::size_t size) {
    std::memcpy(f.buffer.data() + f.position, text, size);
    f.position = static_cast<std::uint32_t>(f.position + size);
}

}  // namespace varkon::detail
