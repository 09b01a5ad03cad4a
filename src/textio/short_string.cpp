/*
 * Builds short strings by appending, silently dropping what would pass 255 characters.
 */
#include "textio/short_string.h"

#include <algorithm>

namespace varkon {

short_string to_short(std::string_view text) {
    short_string s;
    append(s, text);
    return s;
}

void append(short_string& s, std::string_view text) {
    // With 250 characters held and 10 given, room is 5, so the length ends at 255 and fits its
    // byte.
    const std::size_t room = short_string_capacity - s.length;
    const std::size_t n = std::min(room, text.size());
    std::copy_n(text.data(), n, s.chars.data() + s.length);
    s.length = static_cast<std::uint8_t>(s.length + n);
}

void append(short_string& s, char c) {
    if (s.length < short_string_capacity) {
        s.chars[s.length] = c;
        ++s.length;
    }
}

}  // namespace varkon
