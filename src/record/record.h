// Conversion of one observation row into columns 1 to 64 of a result line.
#pragma once

#include "textio/line_writer.h"
#include "textio/short_string.h"

namespace varkon {

/// Given an observation row, gathers columns 1 to 64 of its result line in
/// `line`, one write statement at a time: the name with the IAU
/// constellation, the Julian Date to three decimals, the magnitude group,
/// the calendar date with the day's fraction, the copied columns 63 to 66,
/// and the fixed blanks. The line is handed over before each step that can
/// stop the run; the last statements stay gathered, the line open. A wide
/// name column or date moves the later columns right. A fraction that rounds
/// to 1000 thousandths is written as the next whole day and "000"; a day
/// that rounds up to a whole day, as the date of the next midnight.
void write_record(const short_string& row, line_writer& line);

}  // namespace varkon
