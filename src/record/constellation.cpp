#include "record/constellation.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace varkon {

namespace {

// A three-character key as one number, its characters from the first in the
// high bits, so that the numbers sort as the texts do.
constexpr std::uint32_t packed_key(std::string_view key) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(key[0])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(key[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(key[2]));
}

static_assert(std::ranges::all_of(constellation_table,
                                  [](const constellation_row& row) { return row.key.size() == 3; }),
              "every key has three characters");

struct key_entry {
    std::uint32_t key;
    std::uint8_t row;  // index in constellation_table
};

// The keys in ascending order, for a binary search.
constexpr auto sorted_keys = [] {
    std::array<key_entry, constellation_table.size()> keys{};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        keys[i] = {packed_key(constellation_table[i].key), static_cast<std::uint8_t>(i)};
    }
    std::ranges::sort(keys, {}, &key_entry::key);
    return keys;
}();

static_assert(std::ranges::adjacent_find(sorted_keys, {}, &key_entry::key) == sorted_keys.end(),
              "the keys are distinct");

}  // namespace

// The walk over the table in its order, replacing the text where it equals a
// key, has one result: the keys are distinct and no IAU form equals a key,
// so at most one row matches, and that row's IAU form is the result. The
// row is found here by a binary search over the keys, which all have three
// characters; a text of another length matches none.
std::string_view iau_constellation(std::string_view text) {
    if (text.size() != 3) return text;
    // The last entry whose key is not above `key`, in seven halvings whose
    // choices are selections rather than jumps: the text of a row is no
    // guide to the next one.
    const std::uint32_t key = packed_key(text);
    const key_entry* first = sorted_keys.data();
    std::size_t count = sorted_keys.size();
    while (count > 1) {
        const std::size_t half = count / 2;
        first = first[half].key <= key ? first + half : first;
        count -= half;
    }
    if (first->key != key) return text;
    return constellation_table[first->row].iau_form;
}

short_string iau_constellation(short_string text) {
    const std::string_view form = iau_constellation(view(text));
    if (form.data() == text.chars.data()) return text;
    return to_short(form);
}

}  // namespace varkon
