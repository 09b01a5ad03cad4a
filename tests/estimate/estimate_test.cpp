/*
 * Checks that an estimate is found in free text and rewritten without blanks: step counts around a
 * V or v, with a label outside each where one is present. The combined form, normalise_estimate,
 * changes a short_string in place, while spaced_estimate and compact_estimate hand back a result
 * that is read through view. Hand-picked rows fix the expected text, then shortened strings,
 * shifted positions and generated texts test the same rules more widely. The two forms and the
 * character classes they depend on are also checked alone. The tests share no state, and positions
 * named in words count from 1, whereas the indexes in the code start at 0.
 */
#include "estimate/estimate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varkon {
namespace {

struct estimate_case {
    // A std::string because some rows are assembled, such as 244 blanks plus an estimate. The byte
    // 0x80 is appended as a char of its own, since in a single literal the hex escape would take
    // the following b as another digit.
    std::string text;
    std::string expected;
    const char* why;
};

// The result is copied into a string of its own, so it doesn't depend on the local s after the
// return.
std::string normalised(std::string_view text) {
    short_string s = to_short(text);
    normalise_estimate(s);
    return std::string(view(s));
}

TEST(normalise_estimate, finds_and_rewrites_the_estimate) {
    // A number used as a label gets a marker on the side facing the step count; a letter label
    // gets none. In "a  3  V  4  b" the double blanks make both step counts empty, so 3 and 4
    // become the labels and the result is 3-V-4.
    const std::vector<estimate_case> cases = {
        {"a2V3b", "a2V3b", "compact, letter labels"},
        {"123-3V2-135", "123-3V2-135", "compact, numbers with their marker"},
        {"a 3 V 4 145", "a3V4-145", "spaced; the right star is a number and gets its marker"},
        {"123 3 V 2 135", "123-3V2-135", "spaced; both stars are numbers"},
        {"a2V-123", "V", "no digit after the mark, and no spaced estimate"},
        {"A 3 v 4 145", "A3v4-145", "the mark and the labels keep their case"},
        {"  a 3 V 4 b  ", "a3V4b", "blanks around the estimate are dropped"},
        {"a2V3b c 1 V 2 d", "c1V2d", "the spaced form is tried first"},
        {"a 1 V 2 b c 3 V 4 d", "a1V2b", "the first spaced mark wins"},
        {"a2V3b c4V5d", "a2V3b", "the first compact mark wins"},
        {"?  v  ? a 1 V 2 b", "V",
         "the first spaced mark yields the mark alone; later marks are not looked at; "
         "no compact estimate"},
        {"?  v  ? a2V3b", "a2V3b", "the lone mark is turned away and the compact form is tried"},
        {"2V3b", "V", "a compact mark at position 2 is never taken"},
        {" 2V3b", "2V3b", "the same estimate with a blank in front: no left star"},
        {"a12V3b", "2V3b", "one-digit step counts: the 1 is neither a letter nor a marker"},
        {"1232V3b", "2V3b", "a number without its marker is not taken"},
        {"-2V3b", "-2V3b", "a marker with no digits before it stays"},
        {"ab-2V3-cd", "-2V3-", "labels are not taken where a marker stands"},
        {"a2V34b", "a2V3", "the right label must touch the step digit"},
        {"a2V3-x", "a2V3-", "a marker with no digits after it stays"},
        {"a 10 V 2 b", "a10V2b", "spaced step counts may have several characters"},
        {"a 3.5 V 2 b", "a3.5V2b", "spaced step counts are taken whole, whatever they hold"},
        {"a1 3 V 4 b", "1-3V4b", "the left star is the run that touches the blank"},
        {"a 3 V 4 12x", "a3V4-12", "the right star ends at the first non-digit"},
        {"a 3 V 4 b-c", "a3V4b", "what follows the right star is ignored"},
        {"x  V  y", "xVy", "empty step counts, letter labels"},
        {"a  3  V  4  b", "3-V-4", "two blanks between groups: empty step counts, numbers"},
        {"a 3 V ", "V", "the blank after the mark is the last character"},
        {"", "V", "empty text"},
        {"2V3", "V", "three characters or fewer"},
        {"a 3 V 4 ", "a3V4", "the text ends right after the blank: no right star, no marker"},
        {"a2V3", "a2V3", "the text ends right after the step digit: no right part"},
        {"a\t3\tV\t4\tb", "V", "a tab is no blank, and there is no digit-mark-digit group"},
        {std::string("a 3 V 4 ") + '\x80' + 'b', "a3V4",
         "a byte above 127 is no letter, so the right star is empty"},
        {std::string(244, ' ') + "a 3 V 4 145", "a3V4-145",
         "an estimate at the very end of a 255-character text"},
        {"a10V2b", "0V2b", "a canonical estimate read again: compact step counts are one digit"},
        {"xVy", "V", "a canonical estimate read again: three characters"},
        {"3 V 4 b", "3V4b", "the left step count starts the text: no left star"},
        {"x V 3 b", "xV3b", "the left step count starts the text, whatever it holds"},
        {"a 3 V 4", "a3V4", "the right step count ends the text: no right star"},
        {"3 V 4", "3V4", "both step counts touch the edges"},
    };
    // EXPECT rather than ASSERT, so one wrong row doesn't hide the results of the rows after it.
    for (const estimate_case& c : cases) {
        EXPECT_EQ(normalised(c.text), c.expected) << "text \"" << c.text << "\": " << c.why;
    }
}

TEST(normalise_estimate, reads_nothing_past_the_end_of_the_text) {
    // The bytes behind the text's length would change each result if read.
    short_string spaced = to_short("a 3 V 4 145");
    // Cut between the last blank and the right star. Reading on would give a3V4-145, as the table
    // has for the whole text.
    spaced.length = 8;  // "a 3 V 4 "
    normalise_estimate(spaced);
    EXPECT_EQ(view(spaced), "a3V4");

    short_string compact = to_short("a2V3-12");
    // Cut right behind the step digit, where reading on would pick up the marker and the 12.
    compact.length = 4;  // "a2V3"
    normalise_estimate(compact);
    EXPECT_EQ(view(compact), "a2V3");

    short_string cut_mark = to_short("a 3 V 4");
    // The full text gives a3V4 in the table, so the shorter length alone must turn the result into
    // V.
    cut_mark.length = 5;  // "a 3 V": no blank after the mark
    normalise_estimate(cut_mark);
    EXPECT_EQ(view(cut_mark), "V");
}

// The marks are searched for many characters at a time: an estimate is found
// wherever it stands in a long text, behind marks that are no estimate, and
// a mark behind the text's length is never taken.
TEST(normalise_estimate, finds_the_estimate_at_every_place_of_a_long_text) {
    const std::vector<estimate_case> estimates = {{"a 3 V 4 b", "a3V4b", "spaced"},
                                                  {"a2v3b", "a2v3b", "compact"}};
    for (const estimate_case& e : estimates) {
        // The last round puts the estimate's final character exactly at the capacity.
        for (std::size_t at = 0; at + e.text.size() <= short_string_capacity; ++at) {
            std::string text(at, '.');
            // Decoys stand at indexes 2, 9, 16 and so on, v at even ones and V at odd ones, with
            // dots on both sides so that neither form accepts them. The bound keeps a dot between
            // the last decoy and the estimate: index 9 is used from at = 11, not at 10.
            for (std::size_t decoy = 2; decoy + 1 < at; decoy += 7)
                text[decoy] = decoy % 2 ? 'V' : 'v';
            text += e.text;
            const std::size_t length = text.size();
            // Behind the length: a compact estimate that must not be seen.
            text += "x1V2y";
            // This can only shorten the text: near the capacity the tail is cut, and in the last
            // round none of it remains.
            text.resize(std::min(text.size(), short_string_capacity), '.');
            short_string s = to_short(text);
            // The tail went through to_short as ordinary text; setting the length back is what
            // puts it behind the end.
            s.length = static_cast<std::uint8_t>(length);
            normalise_estimate(s);
            ASSERT_EQ(view(s), e.expected) << e.why << " at " << at;
        }
    }
}

// The normaliser is its two forms combined: the spaced estimate where it
// carries one, else the compact estimate, else "V".
TEST(normalise_estimate, is_the_spaced_form_then_the_compact_form) {
    // Few characters, nearly all meaningful to an estimate, so that random texts often come close
    // to one or contain one.
    const std::string alphabet = " Vv12a-x";
    // A fixed seed gives the same texts on every run, so a failure can be repeated.
    std::uint32_t seed = 2026;
    auto next = [&seed] {
        seed = seed * 1664525 + 1013904223;
        // The low bits of such a generator repeat quickly: the lowest three, which would pick
        // among the eight characters, come round every 8 draws. The shift drops them.
        return seed >> 8;
    };
    for (int i = 0; i < 50000; ++i) {
        // Lengths run from 0 to 39, so empty and very short texts occur too.
        std::string text(next() % 40, ' ');
        for (char& c : text) c = alphabet[next() % alphabet.size()];
        const std::string spaced(view(spaced_estimate(to_short(text))));
        const std::string compact(view(compact_estimate(to_short(text))));
        // A lone mark keeps its case, so both spellings count as no estimate. For "?  v  ? a2V3b"
        // the spaced form gives v, and the compact a2V3b is expected.
        const bool spaced_carries = spaced != "V" && spaced != "v";
        const std::string expected = spaced_carries ? spaced : compact;
        ASSERT_EQ(normalised(text), expected) << "text \"" << text << "\"";
    }
}

TEST(spaced_estimate, keeps_the_lone_mark_that_normalise_turns_away) {
    EXPECT_EQ(view(spaced_estimate(to_short("?  v  ?"))), "v");
    EXPECT_EQ(view(spaced_estimate(to_short("?  V  ? a 1 V 2 b"))), "V");
    // The capital V is the fallback after both forms fail, not the mark found in the text, which
    // is small.
    EXPECT_EQ(normalised("?  v  ?"), "V");
    // The first spaced mark settles the result; a search that went on would return a1V2b.
    EXPECT_EQ(view(spaced_estimate(to_short("?  v  ? a 1 V 2 b"))), "v");
}

TEST(spaced_estimate, ignores_the_compact_form_and_marks_near_the_edges) {
    EXPECT_EQ(view(spaced_estimate(to_short("a2V3b"))), "V");
    EXPECT_EQ(view(spaced_estimate(to_short("a2V3b c 1 V 2 d"))), "c1V2d");
    // A mark at position 2 is never taken, even with blanks on both sides.
    EXPECT_EQ(view(spaced_estimate(to_short(" V 3 b"))), "V");
    // One more blank moves the mark to position 3, the first that is accepted. The left step count
    // is empty and there is no left star.
    EXPECT_EQ(view(spaced_estimate(to_short("  V 3 b"))), "V3b");
    EXPECT_EQ(view(spaced_estimate(to_short("a 3 V "))), "V");
    // Here a and b are the step counts, not labels: each reaches an edge of the text, leaving no
    // room for a star.
    EXPECT_EQ(view(spaced_estimate(to_short("a V b"))), "aVb");
}

TEST(compact_estimate, ignores_the_spaced_form_and_takes_a_mark_before_the_last_digit) {
    EXPECT_EQ(view(compact_estimate(to_short("a 3 V 4 145"))), "V");
    EXPECT_EQ(view(compact_estimate(to_short("a2V3b c 1 V 2 d"))), "a2V3b");
    EXPECT_EQ(view(compact_estimate(to_short("xx a2V3"))), "a2V3");
    // The mark is at position 3 and its digit ends the text. The 1 is dropped, being neither a
    // letter nor a marker.
    EXPECT_EQ(view(compact_estimate(to_short("12v3"))), "2v3");
    EXPECT_EQ(view(compact_estimate(to_short("-1V2-"))), "-1V2-");
    // Digits on both sides are not enough, because the mark is at position 2.
    EXPECT_EQ(view(compact_estimate(to_short("2V3"))), "V");
}

TEST(character_classes, letters_are_the_ascii_letters_only) {
    const std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // An int counter can pass 255 and end the loop. Bytes from 128 up become negative where char
    // is signed, so the classes must cope with such values; byte 0 is not found either, as the
    // view excludes the literal's terminator.
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        EXPECT_EQ(is_letter(c), letters.find(c) != std::string_view::npos) << "byte " << b;
    }
}

TEST(character_classes, digits_are_the_ascii_digits_only) {
    const std::string_view digits = "0123456789";
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        EXPECT_EQ(is_digit(c), digits.find(c) != std::string_view::npos) << "byte " << b;
    }
}

}  // namespace
}  // namespace varkon
