// The one way in which a run ends: normally, or with a run-time error report.
//
// No routine of the program returns an error code. Every input/output
// statement is followed by `check_io`, and the first pending failure ends the
// run with the report "Runtime error NNN at SSSS:OOOO." on standard output
// and the failure's number as exit status.
#pragma once

#include <cstdint>
#include <string>

#include "textio/location.h"
#include "textio/text_file.h"

namespace varkon {

namespace detail {
/// `check_io` when there is something to do: a file to finish or a pending
/// failure.
void end_statement(location where);
}  // namespace detail

/// Ends the statement just made: first finishes the file written in it
/// (`finish_write_statement`), then, if a failure is pending in `io_result`,
/// ends the run with `run_time_error` (that number, at `where` or at the
/// earlier statement it belongs to, `failure_place`).
/// Inline: after nearly every statement there is nothing to do.
inline void check_io(location where) {
    if (io_result != 0 || detail::statement_file != nullptr) detail::end_statement(where);
}

/// Writes out the whole blocks that the text files hold (when that fails, the
/// report is that failure's, `write_out_whole_blocks`), shows pending
/// console text, writes the report for `number` at `where` and CR LF on
/// standard output (the host's raw write) and ends the run with the number
/// as exit status. The program's own text files are not closed.
[[noreturn]] void run_time_error(std::uint8_t number, location where);

/// Normal end: the whole blocks that the text files hold are written out (a
/// failure there ends the run as `run_time_error` does), pending console
/// text is shown, and the run ends with `status`.
[[noreturn]] void exit_program(std::uint8_t status);

/// The report line for `number` at `where`, without its CR LF:
/// "Runtime error 002 at 0011:0002.".
std::string runtime_error_text(std::uint8_t number, location where);

}  // namespace varkon
