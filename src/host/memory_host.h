// The memory host: a host whose files are in memory, for running the
// program without the operating system's files (the review, the page) and
// for tests, fuzzers and benchmarks, which also count its requests and make
// it refuse them on demand.
//
// The observation file (`memory_observation_name`) has its bytes from the
// caller, whole or piece by piece as the read requests ask for them; the
// result file (`memory_result_name`) gives its bytes to the caller as they
// are written (or collects them); any other name is a file of `files`. What
// goes to the standard output stream, the standard error stream and the
// console is collected, and the end of the process is thrown as
// `memory_process_end`, for the caller to catch. Running a whole program on
// it is `run_in_memory` (textio/memory_run.h).
//
// One set of files at a time: the host layer is program-wide. All the
// host's state is in its `memory_files`, so assigning a fresh one starts
// afresh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace varkon {

/// The names of the observation file and the result file given apart.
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

/// Bytes in memory to read as the observation file: what is left of them,
/// and the most a read gives (a file read in small pieces, as from a pipe).
struct memory_pieces {
    std::string_view rest;
    std::size_t piece = std::numeric_limits<std::size_t>::max();
};

/// The observation file read from `pieces`, from its start to its end.
memory_input pieces_input(memory_pieces& pieces);

/// Where the result file's bytes go: `take` is given the bytes of each write
/// request, in order.
struct memory_output {
    void (*take)(void* context, const unsigned char* bytes, std::size_t size) = nullptr;
    void* context = nullptr;
};

/// A file of the memory host other than the two given apart.
struct memory_file {
    std::string bytes;
    bool device = false;  // written out at each statement, short writes allowed
};

/// An open handle: the file's name and, reading, the next byte to give.
struct memory_open {
    std::string name;
    std::uint64_t offset = 0;
};

/// The console's handle.
inline constexpr host_handle memory_console_handle = 900;

/// The files of the memory host and all its state.
struct memory_files {
    /// The observation file: `whole_input` when `input.read` is null.
    std::string_view whole_input;
    memory_input input;
    /// The result file: passed to `output.take` when given, else collected
    /// in `result`; `result_size` counts the bytes it took either way.
    memory_output output;
    std::string result;
    std::uint64_t result_size = 0;
    /// Every other file, by name; creating a name adds it.
    std::map<std::string, memory_file> files;

    /// What went to the console, the standard output and the standard
    /// error stream.
    std::string console;
    std::string standard_output;
    std::string standard_error;
    bool console_terminal = false;  // the console is a terminal ("<cleared>" when cleared)

    /// The handles open, and the sizes of the read and write requests made
    /// on files (not on the console or the standard streams), in order,
    /// when `record_requests`.
    std::map<host_handle, memory_open> open;
    host_handle next_handle = 10;
    std::vector<std::size_t> read_requests;
    std::vector<std::size_t> write_requests;
    bool record_requests = true;  // off for a run of any length: they are not kept
    int closes = 0;
    int empties = 0;

    /// Refusals on demand: a failure number (0 for none) for every request
    /// of a kind, or limits to what requests take.
    std::uint16_t open_refusal = 0;
    std::uint16_t create_refusal = 0;
    std::uint16_t read_refusal = 0;
    std::uint16_t write_refusal = 0;
    std::uint16_t close_refusal = 0;
    std::uint16_t empty_refusal = 0;  // e.g. 5: another run writes the file
    std::size_t disk_room = std::numeric_limits<std::size_t>::max();     // bytes disks still take
    std::size_t device_takes = std::numeric_limits<std::size_t>::max();  // per write request
    std::size_t read_takes = std::numeric_limits<std::size_t>::max();    // per read request
    /// A disk that fails with `write_refusal` once a file holds this many
    /// bytes (a bad sector, say): the request that reaches it takes the
    /// bytes before, the next one is refused.
    std::size_t refusal_at = std::numeric_limits<std::size_t>::max();
};

/// Thrown by the memory host's `end_process`.
struct memory_process_end {
    std::uint8_t status;
};

/// Binds `files` to the memory host and gives its services (to put in use
/// with `set_host`). The files must outlive their use.
const host_services& memory_host(memory_files& files);

}  // namespace varkon
