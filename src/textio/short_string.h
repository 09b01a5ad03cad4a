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
