// The Windows host's table of Win32 error codes onto the program's failure
// numbers.
//
// Only host_windows.cpp uses this; the rest of the program sees the numbers
// through host.h. The table is described in docs/windows.md.
#pragma once

#include <cstdint>

namespace varkon {

/// The kind of call that met an error; a device fault means a read fault in
/// a read and a write fault elsewhere.
enum class windows_call : std::uint8_t { open_existing, create, read, write, close };

/// Given a Win32 error code (GetLastError) and the call that met it, returns
/// the failure number: the DOS-era codes 1 to 88 keep their number unless
/// they are mapped, codes without a DOS meaning give 162.
std::uint16_t windows_failure_number(unsigned long error, windows_call call);

}  // namespace varkon
