// The command `varkon-review OBSERVATIONS`: the review of a night printed
// for the observer (or, with --format=tsv, for scripts).
#pragma once

#include <cstdio>

namespace varkon {

/// Exit statuses of the command.
inline constexpr int review_nothing_to_check = 0;
inline constexpr int review_something_to_check = 1;
inline constexpr int review_cannot_read = 2;  // also: a command line it cannot use

/// Runs the command with its words (`argv[0]` the program's name): reads
/// the observation file once, writes the findings and the summary to `out`,
/// and a file that cannot be read or a wrong command line, with the reason
/// in words, to `err`. Returns the exit status.
int review_command(int argc, char** argv, std::FILE* out, std::FILE* err);

}  // namespace varkon
