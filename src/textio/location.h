// A place in the program where a failure is detected.
#pragma once

#include <cstdint>

namespace varkon {

/// The place in the program where a failure was detected: a fixed pair of
/// 16-bit values, shown in the report as two four-digit hexadecimal groups.
/// Each subsystem owns one or more segments; each place in it its own offset.
struct location {
    std::uint16_t segment;
    std::uint16_t offset;
};

}  // namespace varkon
