// The observation file scan: which lines are observation rows, where each
// observation's estimate comes from, and how a result line ends.
#pragma once

#include "textio/short_string.h"

namespace varkon {

/// True for an observation row: at least 6 characters, "+" or "-" at
/// column 5 and a decimal digit at column 4. No other column is looked at.
bool is_observation_row(const short_string& line);

/// Reads `input_file` to its end in pairs of lines (previous, current) and
/// writes one result line to `output_file` for each observation row:
/// columns 1 to 64 of the row, the estimate from column 65, the row's
/// column-36 mark, CR LF. A row followed by another line takes its estimate
/// from that line; a row followed by a row, or that is the last line read,
/// from its own columns 78 on ("V" when it is shorter).
void scan_observations();

}  // namespace varkon
