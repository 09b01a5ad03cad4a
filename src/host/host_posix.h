// The POSIX host's table of error codes onto the program's failure numbers.
//
// Only host_posix.cpp and its tests use this; the rest of the program sees
// the numbers through host.h. The table is documented in
// docs/host-failures.md.
#pragma once

#include <cstdint>

namespace varkon {

/// The kind of call that met an error; a few codes mean different things in
/// different calls (ENOENT, EIO).
enum class posix_call : std::uint8_t { open_existing, create, read, write, close };

/// Given an errno value and the call that met it, returns the failure number.
/// ENOENT from `open_existing` gives 2; the caller turns it into 3 when a
/// folder on the way is missing.
std::uint16_t posix_failure_number(int error_number, posix_call call);

}  // namespace varkon
