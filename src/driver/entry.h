// The entry point: the argument test, the help text, and opening and closing
// the two files of a conversion.
#pragma once

#include <array>
#include <string_view>

namespace varkon {

/// The e-mail address to which users report problems; set when building.
extern const std::string_view contact_address;

/// The 18 lines of the help text, in order; four of them are empty.
extern const std::array<std::string_view, 18> help_text;

/// The program: with exactly two arguments converts the observation file
/// (argument 1) into the result file (argument 2), otherwise shows the help
/// text; ends with status 0 unless a run-time error ended it first.
[[noreturn]] void main_program();

/// Clears the screen, opens `input_file` for reading from `input_name`, then
/// creates `output_file` from `output_name`. A result file that is the
/// observation file itself is refused with failure 5 before it is emptied:
/// it is compared by its open handle, so a name that turns into a link
/// meanwhile cannot empty the observations either. Does not return on a
/// failure.
void open_files(std::string_view input_name, std::string_view output_name);

/// Closes `input_file`, then `output_file`, writing out what is buffered.
void close_files();

/// Writes the help text to the console, one line each.
void show_help();

}  // namespace varkon
