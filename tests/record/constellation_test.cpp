/*
 * Checks the table that turns a constellation's key in capitals into its IAU form, and the lookup
 * over it. The first test walks the table row by row against a separately written list, deriving
 * each key by capitalising the form. The second gives the lookup a few real keys and many near
 * misses.
 */
#include "record/constellation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace varkon {
namespace {

// The IAU forms in the order of the constellations' Latin names.
constexpr std::string_view iau_forms =
    "And Ant Aps Aqr Aql Ara Ari Aur Boo Cae Cam Cnc CVn CMa CMi Cap Car Cas Cen Cep Cet Cha "
    "Cir Col Com CrA CrB Crv Crt Cru Cyg Del Dor Dra Equ Eri For Gem Gru Her Hor Hya Hyi Ind "
    "Lac Leo LMi Lep Lib Lup Lyn Lyr Men Mic Mon Mus Nor Oct Oph Ori Pav Peg Per Phe Pic Psc "
    "PsA Pup Pyx Ret Sge Sgr Sco Scl Sct Ser Sex Tau Tel Tri TrA Tuc UMa UMi Vel Vir Vol Vul";

std::string capitals(std::string_view text) {
    std::string s(text);
    // std::toupper is undefined for negative values other than EOF, and a plain char may be
    // negative, hence the cast to unsigned char first.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Every key in capitals gives its IAU form, and the form itself is left
// alone: the lookup is exact and case-sensitive.
TEST(IauConstellation, EveryConstellation) {
    std::vector<std::string> forms;
    std::istringstream words{std::string(iau_forms)};
    for (std::string form; words >> form;) forms.push_back(form);
    // A mismatch ends the test here, because the loop below indexes the table with positions from
    // the list.
    ASSERT_EQ(forms.size(), constellation_table.size());

    std::set<std::string_view> keys;
    for (std::size_t i = 0; i < forms.size(); ++i) {
        const std::string& form = forms[i];
        const std::string key = capitals(form);
        EXPECT_EQ(constellation_table[i].key, key) << "row " << i + 1;
        EXPECT_EQ(constellation_table[i].iau_form, form) << "row " << i + 1;
        EXPECT_EQ(view(iau_constellation(to_short(key))), form) << key;
        EXPECT_EQ(view(iau_constellation(to_short(form))), form) << "an IAU form is no key";
        // Without a lower-case letter the form would equal its key, and the check above could not
        // tell a miss from a hit.
        EXPECT_TRUE(std::any_of(form.begin(), form.end(), [](char c) {
            return c >= 'a' && c <= 'z';
        })) << form;
        // A repeated key collapses in the set, which then ends up smaller than the table.
        keys.insert(constellation_table[i].key);
    }
    EXPECT_EQ(keys.size(), constellation_table.size()) << "keys are distinct";
}

TEST(IauConstellation, OnlyWholeExactKeys) {
    struct lookup_case {
        // For a miss, expected repeats text with its case and blanks: "CYG " must neither become
        // "Cyg" nor lose its blank.
        std::string_view text, expected, why;
    } const cases[] = {
        {"UMA", "UMa", "two capitals in the IAU form"},
        {"TRA", "TrA", ""},
        {"PSA", "PsA", ""},
        {"SER", "Ser", "Serpens has one row"},
        {"SEX", "Sex", ""},
        {"Cyg", "Cyg", "mixed case is no key"},
        {"cyg", "cyg", "lower case is no key"},
        {"CYG ", "CYG ", "a trailing blank is no key"},
        {" CYG", " CYG", "a leading blank is no key"},
        {"CYGNUS", "CYGNUS", "longer name"},
        {"CY", "CY", "a prefix of a key"},
        {"XYZ", "XYZ", "three capitals that are no key"},
        {"", "", "empty"},
    };
    for (const lookup_case& c : cases) {
        EXPECT_EQ(view(iau_constellation(to_short(c.text))), c.expected)
            << "\"" << c.text << "\": " << c.why;
    }
}

}  // namespace
}  // namespace varkon
