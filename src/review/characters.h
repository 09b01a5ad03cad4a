// Characters that are not ASCII in a line, named as an observer knows them:
// "a non-breaking space", "the letter č", "a dash (–)". The converter takes
// every such byte for no blank, no letter and no digit, so they are what a
// line pasted from a word processor or a web page silently loses.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace varkon {

/// One character that is not ASCII: where its bytes stand in the text
/// (from 0), how many there are, and its name in words.
struct character_run {
    std::size_t first = 0;
    std::size_t size = 0;
    std::string name;
    bool letter = false;  // a letter of an alphabet (with a diacritic, Greek, Cyrillic)
};

/// The characters of `text` that are not ASCII, in order: each well-formed
/// UTF-8 sequence as one, and each other byte above 127 as one of a code
/// page of Windows or DOS.
std::vector<character_run> characters_not_ascii(std::string_view text);

/// The length of the well-formed UTF-8 sequence of two to four bytes at the
/// start of `text`; 0 when there is none.
std::size_t utf8_length(std::string_view text);

}  // namespace varkon
