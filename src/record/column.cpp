#include "record/column.h"

#include <algorithm>

namespace varkon {

// Positions past the end of a short row, and before its start, read as
// blanks: every slice keeps its full width, so the output columns stay in
// place whatever the length of the row. The slice is filled with blanks and
// the part of it that lies inside the text copied over them.
short_string column_slice(const short_string& text, std::int16_t first, std::int16_t last) {
    short_string slice;
    if (first > last) return slice;
    const std::int32_t width =
        std::min<std::int32_t>(std::int32_t{last} - first + 1, short_string_capacity);
    const std::int32_t inside_first = std::max<std::int32_t>(first, 1);
    const std::int32_t inside_last = std::min<std::int32_t>(first + width - 1, text.length);
    std::fill_n(slice.chars.data(), width, ' ');
    if (inside_first <= inside_last) {
        std::copy_n(text.chars.data() + (inside_first - 1), inside_last - inside_first + 1,
                    slice.chars.data() + (inside_first - first));
    }
    slice.length = static_cast<std::uint8_t>(width);
    return slice;
}

}  // namespace varkon
