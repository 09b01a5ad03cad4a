// The memory host: a run of the program with its files in memory.
//
// The observation file's bytes come from the caller, whole or piece by piece
// as the text files ask for them; the result file's bytes go to the caller
// as they are written out (or are collected); what the run writes to the
// standard output stream (the run-time error report) and to the console is
// captured; and the end of the run, normal or by a run-time error, comes
// back to the caller as a return instead of ending the process.
//
// Use:
//
//     memory_files files;
//     files.whole_input = bytes;              // or files.input = {read, context}
//     const memory_run run = run_in_memory(files, program, context);
//     // run.status, run.stopped, run.report; files.result holds the result
//
// The run leaves nothing behind: afterwards `input_file`, `output_file` and
// `io_result` are as at start-up, handles opened during the run are gone,
// and the host that was in use before is back in place. The observation
// file may be opened more than once during a run (a second reader of the
// same bytes): every handle reads the same bytes from the start, and the
// host keeps only the bytes between its slowest and its fastest reader, so
// memory stays flat however long the file is.
//
// One run at a time, on one thread: the host layer is program-wide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "textio/host.h"

namespace varkon {

/// The names the memory host answers to. Opening any other name fails with
/// 2 (file not found); creating any other name fails with 5 (access denied).
inline constexpr const char* memory_observation_name = "observations.sum";
inline constexpr const char* memory_result_name = "result.txt";

/// Where the observation file's bytes come from, piece by piece: `read`
/// fills `bytes` with up to `size` next bytes of the file and sets `count`
/// to how many (0 at the end of the file); it returns 0, or a failure number
/// of the host layer (host.h), which the read request then reports.
struct memory_input {
    std::uint16_t (*read)(void* context, unsigned char* bytes, std::size_t size,
                          std::size_t& count) = nullptr;
    void* context = nullptr;
};

/// Where the result file's bytes go: `take` is given the bytes of each write
/// request, in order, as the result file writes them out.
struct memory_output {
    void (*take)(void* context, const unsigned char* bytes, std::size_t size) = nullptr;
    void* context = nullptr;
};

/// The files of one run in memory.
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
    /// Bytes read from the observation file's source so far.
    std::uint64_t input_size = 0;
    /// True once the source has said the file ends.
    bool input_ended = false;
    /// Called after each piece the source has given, never inside another
    /// call of it: a second reader that lags behind can read there what is
    /// held, so that the bytes between the readers stay few.
    void (*after_piece)(void* context) = nullptr;
    void* after_piece_context = nullptr;
};

/// How a run in memory ended.
struct memory_run {
    /// True when the program ended the run (`exit_program`, a run-time
    /// error); false when it returned.
    bool ended = false;
    /// The exit status: 0, or the failure's number after a run-time error.
    std::uint8_t status = 0;
    /// True when a run-time error ended the run (its report is in `report`).
    bool stopped = false;
    /// What went to the standard output stream: the report line with CR LF.
    std::string report;
    /// What went to the console (the help text, "^C").
    std::string console;
    /// The bytes left in the result file's buffer when the run ended: a run
    /// that ends in a run-time error loses them, as a native run does.
    std::string result_unwritten;
};

/// Runs `program(context)` with the memory host over `files` in place of the
/// host in use, starting from the state of start-up (no failure pending,
/// both text files unassigned), and returns how the run ended. The program
/// opens the files by the names above; a conversion is
/// `open_files(memory_observation_name, memory_result_name)`, the scan and
/// `close_files()`.
///
/// Called during a run in memory (with the same `files`), it runs `program`
/// as a run of its own inside it: its end returns here, the text files are
/// reset and the handles it opened are gone, and the memory host stays in
/// place for the outer run, whose other readers keep their places.
memory_run run_in_memory(memory_files& files, void (*program)(void* context), void* context);

/// During a run in memory: how many bytes of the observation file the read
/// requests on `handle` have been given so far (0 for a handle that is not
/// an open observation file).
std::uint64_t memory_read_offset(host_handle handle);

/// During a run in memory: up to `size` bytes of the observation file from
/// byte `offset` (counted from 0), fetched from the source as needed;
/// shorter at the end of the file, empty where they are no longer held (the
/// host keeps the bytes from a little before its slowest open reader on).
/// The view is valid until the next call into the memory host.
std::string_view memory_observation_bytes(std::uint64_t offset, std::size_t size);

/// True while a run in memory is going on.
bool memory_run_in_progress();

/// During a run in memory: the storage the host has for the bytes it holds
/// of an observation file read from `input` (0 otherwise), for measuring
/// that it stays small.
std::size_t memory_held_size();

}  // namespace varkon
