// The console: the user's screen, for the help text.
//
// The console is the controlling terminal when one can be opened, else the
// standard error stream, so redirecting the standard output never captures
// the help text and the help text is never lost. It is a device text file:
// each write statement reaches it at once.
#pragma once

#include "textio/text_file.h"

namespace varkon {

/// The console as a text file open for writing; bound by `start_up`, and
/// before that to the standard error stream.
extern text_file console_file;

/// Binds `console_file` to the host's console (called by `start_up`).
void bind_console();

/// Blanks the screen and puts the cursor in its top-left corner when the
/// console is a terminal; does nothing otherwise. No input/output statement:
/// it never fails and no `check_io` follows.
void clear_screen();

/// Shows text still pending for the console, whatever failure is pending:
/// the end of the run calls it.
void show_pending_console_text();

}  // namespace varkon
