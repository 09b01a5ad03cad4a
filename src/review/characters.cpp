/*
 * Finds the characters of a text that are not ASCII and names them in words. The walk steps over
 * bytes below 128 and at each other byte asks for the length of a well-formed UTF-8 sequence
 * there. Only a sequence that passes is decoded and named; otherwise the single byte becomes a run
 * of its own, so the walk moves on by at least one byte each time.
 */
#include "review/characters.h"

#include <cstdint>
#include <cstdio>

namespace varkon {

namespace {

// Needs a sequence of two to four bytes whose lead and continuation bytes are already checked. The
// mask strips the length bits from the lead, and each later byte adds six bits: C4 8D gives 4,
// then 4 * 64 + 13 = 0x10D, "č".
std::uint32_t code_point(std::string_view sequence) {
    const auto lead = static_cast<unsigned char>(sequence[0]);
    std::uint32_t value = sequence.size() == 2   ? lead & 0x1Fu
                          : sequence.size() == 3 ? lead & 0x0Fu
                                                 : lead & 0x07u;
    for (std::size_t i = 1; i < sequence.size(); ++i)
        value = (value << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3Fu);
    return value;
}

// The signs × (D7) and ÷ (F7) lie among the Latin letters and are left out.
bool is_letter_point(std::uint32_t c) {
    return (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x370 && c <= 0x3FF) ||
           (c >= 0x400 && c <= 0x4FF);
}

std::string name_of(std::uint32_t c, std::string_view sequence) {
    const std::string as_typed(sequence);
    switch (c) {
        case 0xA0:
            return "a non-breaking space";
        case 0x202F:
            return "a narrow non-breaking space";
        case 0x200B:
            return "a zero-width space";
        case 0xFEFF:
            return "an invisible byte-order mark";
        case 0x3000:
            return "an ideographic space";
        case 0x2212:
            return "a minus sign (" + as_typed + ")";
        case 0x2018:
        case 0x2019:
            return "a curly quote (" + as_typed + ")";
        case 0x201C:
        case 0x201D:
            return "a curly double quote (" + as_typed + ")";
        case 0x2026:
            return "an ellipsis (" + as_typed + ")";
        default:
            break;
    }
    if (c >= 0x2000 && c <= 0x200A) return "a typographic space";
    if (c >= 0x2010 && c <= 0x2015) return "a dash (" + as_typed + ")";
    if (c >= 0x80 && c <= 0x9F) return "an invisible control character";
    if (is_letter_point(c)) return "the letter " + as_typed;
    // The longest number, "U+10FFFF", takes 9 bytes with its final null.
    char number[16];
    std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(c));
    return "the character " + as_typed + " (" + number + ")";
}

}  // namespace

std::size_t utf8_length(std::string_view text) {
    if (text.empty()) return 0;
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    std::uint32_t least = 0;
    // 80 to BF only continue a sequence, C0 and C1 could only begin an overlong one, and F5 on
    // would pass 10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        least = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as none; the loop below relies on this to
    // stay inside the text.
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0u) != 0x80u) return 0;
    }
    const std::uint32_t c = code_point(text.substr(0, length));
    // Refuses overlong forms (E0 80 80 decodes to 0, below 0x800), surrogates (ED A0 80 is D800)
    // and values past the last code point (F4 90 80 80 is 110000).
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return length;
}

std::vector<character_run> characters_not_ascii(std::string_view text) {
    std::vector<character_run> runs;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 128) {
            ++i;
            continue;
        }
        character_run run;
        run.first = i;
        const std::size_t length = utf8_length(text.substr(i));
        if (length > 0) {
            run.size = length;
            const std::uint32_t c = code_point(text.substr(i, length));
            run.name = name_of(c, text.substr(i, length));
            run.letter = is_letter_point(c);
        } else {
            // Just this byte is taken, so the next is judged afresh: in C4 41 the "A" is still
            // read as ASCII.
            run.size = 1;
            run.name = b == 0xA0 ? "a non-breaking space saved in a code page of Windows"
                                 : "a character saved in a code page of Windows or DOS, not as "
                                   "UTF-8";
        }
        i += run.size;
        runs.push_back(std::move(run));
    }
    return runs;
}

}  // namespace varkon
