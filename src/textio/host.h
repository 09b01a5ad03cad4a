// The host layer: everything the program asks of the operating system.
//
// Text files, the console, the command line and the end of the run reach the
// host only through this header, so another host can be added beside the
// POSIX one and tests can put a fake host in its place.
#pragma once

namespace varkon {

/// The host's handle of an open file.
using host_handle = int;
inline constexpr host_handle no_handle = -1;

}  // namespace varkon
