// The host layer: everything the program asks of the operating system.
//
// Text files, the console, the command line and the end of the run reach the
// host only through this header, so another host can be added beside the
// POSIX one (host_posix.cpp) and tests can put a fake host in its place.
//
// The host is a table of plain function pointers. `host()` gives the one in
// use, which is the native host until `set_host` installs another. A host
// reports every refusal as the program's own failure number (2 file not
// found, 3 path not found, 4 no handle left, 5 access denied, 101 disk full,
// 150 to 162 device failures, see docs/host-failures.md), never as its own
// error code, so the text files store it in `io_result` unchanged.
//
// A file to write is never emptied by name: `open_or_create` opens it as it
// is, the handle is compared with the observation file's (`same_file`) and
// asked for its kind (`query_device`), and only a disk file that is not the
// observation file is emptied (`empty_file`), through the same handle.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace varkon {

/// The host's handle of an open file.
using host_handle = int;
inline constexpr host_handle no_handle = -1;

/// The standard output stream (the run-time error report) and the standard
/// error stream (the console when no terminal can be opened).
inline constexpr host_handle standard_output_handle = 1;
inline constexpr host_handle standard_error_handle = 2;

/// Failure numbers that hosts give back.
inline constexpr std::uint16_t file_not_found = 2;
inline constexpr std::uint16_t path_not_found = 3;
inline constexpr std::uint16_t too_many_open_files = 4;
inline constexpr std::uint16_t access_denied = 5;
inline constexpr std::uint16_t invalid_handle = 6;
inline constexpr std::uint16_t not_enough_memory = 8;
inline constexpr std::uint16_t disk_full = 101;  // also: a short write to a disk file
inline constexpr std::uint16_t write_protected = 150;
inline constexpr std::uint16_t drive_not_ready = 152;
inline constexpr std::uint16_t write_fault = 160;
inline constexpr std::uint16_t read_fault = 161;
inline constexpr std::uint16_t general_failure = 162;

/// The services of one host. Names are NUL-terminated and used whole. Every
/// call that returns a number gives 0 on success, else the failure number.
/// Calls that the host may see interrupted by a signal are repeated inside.
struct host_services {
    /// Given a name, opens that existing file read-only; returned: its handle
    /// in `handle` (no_handle on failure). A folder is refused with 5.
    std::uint16_t (*open_existing)(const char* name, host_handle& handle);

    /// Given a name, opens that file for writing, creating it when it does not
    /// exist; returned: its handle in `handle` (no_handle on failure). An
    /// existing file keeps its bytes: the caller first makes sure through the
    /// handle that it may empty it (`same_file`), then calls `empty_file`.
    /// So no name is looked at twice, and a name that turns into a link to
    /// another file meanwhile cannot make that file emptied.
    std::uint16_t (*open_or_create)(const char* name, host_handle& handle);

    /// Given the handle of a disk file from `open_or_create`, makes this run
    /// its one writer and empties it to length 0. A file that another run
    /// writes is refused with 5 and left as it is (POSIX: an exclusive lock
    /// held until the handle is closed; Windows: the share mode of
    /// `open_or_create` has refused the second writer already).
    std::uint16_t (*empty_file)(host_handle handle);

    /// Given an open handle, returns in `device` whether it is a device
    /// (written out at each statement, short writes allowed) or a disk file.
    std::uint16_t (*query_device)(host_handle handle, bool& device);

    /// One read request: given a handle and room for `size` bytes, returns in
    /// `count` how many arrived (0 at the end of the file).
    std::uint16_t (*read_bytes)(host_handle handle, unsigned char* bytes, std::size_t size,
                                std::size_t& count);

    /// One write request: given a handle and `size` bytes, returns in `count`
    /// how many were taken (fewer than `size` is no failure here).
    std::uint16_t (*write_bytes)(host_handle handle, const unsigned char* bytes, std::size_t size,
                                 std::size_t& count);

    /// Given an open handle, closes it; the handle is gone in every case.
    std::uint16_t (*close_handle)(host_handle handle);

    /// True when two open handles are one file (also when opened through a
    /// link or under another spelling of its path); true as well when a disk
    /// file's identity cannot be read, so that it is refused, not emptied.
    bool (*same_file)(host_handle one, host_handle other);

    /// Opens the user's terminal for writing; no_handle when there is none.
    host_handle (*open_console)();

    /// True when the handle is a terminal, whose screen can be cleared.
    bool (*is_terminal)(host_handle handle);

    /// Given a terminal's handle, blanks its screen and puts the cursor in the
    /// top-left corner; a refusal is ignored.
    void (*clear_screen)(host_handle terminal);

    /// Takes over the process at start-up: a standard handle (0, 1, 2) that
    /// is closed is opened on the null device, so no file of the program
    /// takes its number and the failure report cannot land in the result
    /// file; a user break ends the run with status 255; writes beyond a size
    /// limit or into a closed pipe fail as writes instead of ending the run.
    void (*take_over_process)();

    /// Ends the process with `status`. Returns only from a fake host.
    void (*end_process)(std::uint8_t status);
};

/// The native host of this build (POSIX or Windows).
const host_services& native_host();

/// The host in use: the native host unless `set_host` gave another.
const host_services& host();

/// What a user break writes out before the run ends: `held & 0xFFFFFF`
/// bytes from `bytes` at the file offset `held >> 24` of `handle` (none when
/// `handle` is no_handle). The text files keep it up to date as a disk file
/// is written (text_file.h); the native hosts' break handlers write it with
/// one request at that offset, which may write bytes again that are already
/// in the file, unchanged, and then end the run.
struct break_write_out {
    std::atomic<host_handle> handle{no_handle};
    std::atomic<const unsigned char*> bytes{nullptr};
    std::atomic<std::uint64_t> held{0};
};
extern break_write_out blocks_at_break;

/// Puts a copy of `services` in use, e.g. a fake host in tests; giving
/// `native_host()` back restores the real one.
void set_host(const host_services& services);

}  // namespace varkon
