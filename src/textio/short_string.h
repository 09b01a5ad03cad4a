// The short string: a text of 0 to 255 single-byte characters with its length.
//
// Every line, field and estimate of the program is one. Storing or appending
// keeps at most 255 characters; positions in the program's routines count
// from 1, while the storage below is indexed from 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace varkon {

inline constexpr std::size_t short_string_capacity = 255;

// Only the first `length` characters are ever read; the rest of `chars` is
// left as it is, since clearing 255 bytes for every field of every line
// would cost more than the conversion of the line itself.
struct short_string {
    std::uint8_t length = 0;
    std::array<char, short_string_capacity> chars;
};

/// The characters of `s` as a view; valid while `s` lives unchanged.
inline std::string_view view(const short_string& s) {
    return std::string_view(s.chars.data(), s.length);
}

/// Copies `n` bytes, at most 255, from `from` to `to`, which do not
/// overlap: in pieces of sixteen, eight or four bytes, the last piece
/// overlapping the one before it. A text's length is seldom known where it
/// is copied, and a copy of a length the compiler cannot know, but knows to
/// be short, is otherwise done with a string instruction that is slow to
/// start; a whole short string copied by assignment moves all 256 bytes.
inline void copy_short_bytes(char* to, const char* from, std::size_t n) {
    if (n >= 16) {
        for (std::size_t i = 0; i + 16 < n; i += 16) std::memcpy(to + i, from + i, 16);
        std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n != 0) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
}

/// Puts the text of `from` into `to`: its length and its characters, and
/// none of the bytes past them.
inline void copy_text(short_string& to, const short_string& from) {
    to.length = from.length;
    copy_short_bytes(to.chars.data(), from.chars.data(), from.length);
}

/// Given one byte, returns true for "0" to "9" only.
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

/// Appends `text`, keeping the first 255 characters of the result.
inline void append(short_string& s, std::string_view text) {
    const std::size_t room = short_string_capacity - s.length;
    const std::size_t n = room < text.size() ? room : text.size();
    std::memcpy(s.chars.data() + s.length, text.data(), n);
    s.length = static_cast<std::uint8_t>(s.length + n);
}

/// Appends one character unless `s` already holds 255.
inline void append(short_string& s, char c) {
    if (s.length < short_string_capacity) {
        s.chars[s.length] = c;
        ++s.length;
    }
}

/// A short string holding the first 255 characters of `text`.
inline short_string to_short(std::string_view text) {
    short_string s;
    append(s, text);
    return s;
}

/// Equal when lengths and all bytes are equal.
inline bool operator==(const short_string& a, const short_string& b) { return view(a) == view(b); }
inline bool operator==(const short_string& a, std::string_view b) { return view(a) == b; }

}  // namespace varkon
