// The memory host: a host whose files are in memory.
//
// The observation file's bytes come from the caller, whole or piece by piece
// as the read requests ask for them; the result file's bytes go to the
// caller as they are written (or are collected); what goes to the standard
// output stream and to the console is collected; and the end of the process
// is thrown as `memory_process_end`, for the caller to catch. Running a
// whole program on it is `run_in_memory` (textio/memory_run.h).
//
// One set of files at a time: the host layer is program-wide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/host.h"

namespace varkon {

/// The names the memory host answers to. Opening any other name fails with
/// 2 (file not found); creating any other name fails with 5 (access denied).
inline constexpr const char* memory_observation_name = "observations.sum";
inline constexpr const char* memory_result_name = "result.txt";

/// Where the observation file's bytes come from, piece by piece: `read`
/// fills `bytes` with up to `size` next bytes of the file and sets `count`
/// to how many (0 at the end of the file); it returns 0, or a failure number
/// of the host layer (host.h), which the read request then reports. Each
/// read request of the observation file is one call.
struct memory_input {
    std::uint16_t (*read)(void* context, unsigned char* bytes, std::size_t size,
                          std::size_t& count) = nullptr;
    void* context = nullptr;
};

/// Where the result file's bytes go: `take` is given the bytes of each write
/// request, in order.
struct memory_output {
    void (*take)(void* context, const unsigned char* bytes, std::size_t size) = nullptr;
    void* context = nullptr;
};

/// The files of the memory host.
struct memory_files {
    /// The observation file: `whole_input` when `input.read` is null.
    std::string_view whole_input;
    memory_input input;
    /// The result file: passed to `output.take` when given, else collected
    /// in `result`.
    memory_output output;
    std::string result;
    /// Bytes the result file took, whether collected or passed on.
    std::uint64_t result_size = 0;
    /// What went to the standard output stream and to the console.
    std::string standard_output;
    std::string console;
};

/// Thrown by the memory host's `end_process`.
struct memory_process_end {
    std::uint8_t status;
};

/// Binds `files` to the memory host, with no handle open, and gives its
/// services (to put in use with `set_host`). The files must outlive their
/// use.
const host_services& memory_host(memory_files& files);

}  // namespace varkon
