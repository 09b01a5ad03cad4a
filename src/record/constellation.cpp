#include "record/constellation.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace varkon {

namespace {

constexpr bool is_capital(char c) { return c >= 'A' && c <= 'Z'; }

// A text of three capitals as a number from 0 to 26^3 - 1.
constexpr std::size_t capitals_index(std::string_view key) {
    return static_cast<std::size_t>(key[0] - 'A') * 26 * 26 +
           static_cast<std::size_t>(key[1] - 'A') * 26 + static_cast<std::size_t>(key[2] - 'A');
}

static_assert(std::all_of(constellation_table.begin(), constellation_table.end(),
                          [](const constellation_row& row) {
                              return row.key.size() == 3 && is_capital(row.key[0]) &&
                                     is_capital(row.key[1]) && is_capital(row.key[2]);
                          }),
              "every key has three capitals");

// For every text of three capitals, the row of the table whose key it is,
// plus one; 0 for a text that is no key.
constexpr auto row_of_capitals = [] {
    std::array<std::uint8_t, 26 * 26 * 26> rows{};
    for (std::size_t i = 0; i < constellation_table.size(); ++i) {
        rows[capitals_index(constellation_table[i].key)] = static_cast<std::uint8_t>(i + 1);
    }
    return rows;
}();

static_assert(std::count_if(row_of_capitals.begin(), row_of_capitals.end(),
                            [](std::uint8_t r) { return r != 0; }) == constellation_table.size(),
              "the keys are distinct");

}  // namespace

// The walk over the table in its order, replacing the text where it equals a
// key, has one result: the keys are distinct and no IAU form equals a key,
// so at most one row matches, and that row's IAU form is the result. Every
// key is three capitals, so the row is found by the text's place among all
// such texts; a text of another length or with another character matches
// none.
std::string_view iau_constellation(std::string_view text) {
    if (text.size() != 3 || !is_capital(text[0]) || !is_capital(text[1]) || !is_capital(text[2])) {
        return text;
    }
    const std::uint8_t row = row_of_capitals[capitals_index(text)];
    if (row == 0) return text;
    return constellation_table[row - 1].iau_form;
}

short_string iau_constellation(short_string text) {
    const std::string_view form = iau_constellation(view(text));
    if (form.data() == text.chars.data()) return text;
    return to_short(form);
}

}  // namespace varkon
