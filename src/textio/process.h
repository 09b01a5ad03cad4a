// The start of the run and the words of the command line.
#pragma once

#include <cstdint>
#include <string_view>

namespace varkon {

/// Prepares the run before the main routine: no failure pending, both text
/// files unassigned, the command line `argc`/`argv` kept for `argument`, the
/// host's process taken over (closed standard handles held on the null
/// device, Ctrl-C ends the run with status 255), and the console bound.
void start_up(int argc, char** argv);

/// The number of words on the command line, the program's name not counted.
/// No input/output statement.
std::uint16_t argument_count();

/// The n-th word (1 for the first), whole and unchanged, as the host delivered
/// it; empty when n is 0 or above `argument_count()`. The view stays valid for
/// the whole run. No input/output statement.
std::string_view argument(std::uint16_t n);

}  // namespace varkon
