// A run of the program in memory: its files on the memory host
// (host/memory_host.h), and its end, normal or by a run-time error, coming
// back to the caller as a return instead of ending the process.
//
// Use:
//
//     memory_files files;
//     files.whole_input = bytes;              // or files.input = {read, context}
//     const memory_run run = run_in_memory(files, program, context);
//     // run.status, run.stopped, run.report; files.result holds the result
//
// The run starts from the state of start-up and leaves nothing behind:
// afterwards the text files are as at start-up (`reset_text_files`), the
// memory host's handles are gone, and the host that was in use before is
// back in place. One run at a time, on one thread: the host layer is
// program-wide.
#pragma once

#include <cstdint>
#include <string>

#include "host/memory_host.h"

namespace varkon {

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
/// host in use, from the state of start-up, and returns how the run ended.
/// The program opens the files by the memory host's names; a conversion is
/// `open_files(memory_observation_name, memory_result_name)`, the scan and
/// `close_files()`. When given, `after_end(context, run)` is called once the
/// program has ended or returned, with the text files and the host still as
/// the program left them (for reading on in the observation file).
memory_run run_in_memory(memory_files& files, void (*program)(void* context), void* context,
                         void (*after_end)(void* context, const memory_run& run) = nullptr);

}  // namespace varkon
