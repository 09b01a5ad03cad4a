#include "textio/short_string.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>

namespace varkon {
namespace {

// Every length a short string can have, from every start within a block:
// the copy puts exactly those bytes, in their order, and leaves the bytes
// around them as they were.
TEST(CopyShortBytes, CopiesExactlyTheBytesAskedForAtEveryLength) {
    std::array<char, 300> from{};
    for (std::size_t k = 0; k < from.size(); ++k) from[k] = static_cast<char>('A' + k % 53);
    for (std::size_t start = 0; start < 3; ++start) {
        for (std::size_t n = 0; n <= short_string_capacity; ++n) {
            std::array<char, 300> to;
            to.fill('.');
            copy_short_bytes(to.data() + 8, from.data() + start, n);
            for (std::size_t k = 0; k < to.size(); ++k) {
                const char expected = k >= 8 && k < 8 + n ? from[start + k - 8] : '.';
                ASSERT_EQ(to[k], expected)
                    << "length " << n << ", start " << start << ", byte " << k;
            }
        }
    }
}

TEST(CopyText, TakesTheLengthAndTheCharacters) {
    short_string to = to_short("an older and longer text");
    copy_text(to, to_short("a3V4b"));
    EXPECT_EQ(view(to), "a3V4b");
    copy_text(to, short_string{});
    EXPECT_EQ(view(to), "");
}

}  // namespace
}  // namespace varkon
