#include "record/column.h"

namespace varkon {

// Positions past the end of a short row, and before its start, read as
// blanks: every slice keeps its full width, so the output columns stay in
// place whatever the length of the row.
short_string column_slice(const short_string& text, std::int16_t first, std::int16_t last) {
    short_string slice;
    for (std::int32_t position = first; position <= last && slice.length < short_string_capacity;
         ++position) {
        const bool inside = position >= 1 && position <= text.length;
        slice.chars[slice.length] =
            inside ? text.chars[static_cast<std::size_t>(position - 1)] : ' ';
        ++slice.length;
    }
    return slice;
}

}  // namespace varkon
