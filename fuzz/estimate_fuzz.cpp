// Feeds arbitrary byte strings of 0 to 255 bytes to the estimate normaliser
// and stops at the first text whose result breaks a property that every
// result must have.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "estimate/estimate.h"
#include "textio/short_string.h"

namespace {

void require(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace varkon;
    const std::size_t n = size < short_string_capacity ? size : short_string_capacity;
    const short_string text = to_short(std::string_view(reinterpret_cast<const char*>(data), n));

    short_string first = text;
    normalise_estimate(first);
    short_string second = text;
    normalise_estimate(second);

    // The same text always gives the same result.
    require(first == second);

    // The spaced estimate where it carries one, else the compact estimate.
    const short_string spaced = spaced_estimate(text);
    const bool spaced_carries = view(spaced) != "V" && view(spaced) != "v";
    require(first == (spaced_carries ? spaced : compact_estimate(text)));

    const std::string_view result = view(first);
    const bool fallback = result == "V";

    // The canonical estimate is never longer than its text; only the
    // fallback "V" may be, for texts of no character.
    require(fallback || result.size() <= text.length);

    // A result is the fallback or holds a mark.
    require(fallback || result.find_first_of("Vv") != std::string_view::npos);

    // No blank ever, and no character the text does not hold except the
    // number marker, which the spaced form adds.
    std::array<bool, 256> in_text{};
    for (const char c : view(text)) in_text[static_cast<unsigned char>(c)] = true;
    for (const char c : result) {
        require(c != ' ');
        require(fallback || c == '-' || in_text[static_cast<unsigned char>(c)]);
    }
    return 0;
}
