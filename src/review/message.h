// The findings as the review prints them: for people, in the form compilers
// and linters use ("night.sum:8:19: warning: message; hint"), for scripts as
// tab-separated records under a header line, or as JSON lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "review/findings.h"
#include "review/review.h"

namespace varkon {

/// The line a terminal or an editor links to the place: "night.sum:8:19:
/// warning: " (the column left out where none is known, line and column
/// where the finding is on the whole file), the message, and "; " and the
/// hint when there is one.
std::string finding_line(std::string_view file_name, const finding& f);

/// The same line, appended to `out`.
void append_finding_line(std::string& out, std::string_view file_name, const finding& f);

/// The most bytes `put_finding_line` writes for `f`.
std::size_t finding_line_room(std::string_view file_name, const finding& f);

/// The same line, written at `out`, which has room for
/// `finding_line_room(file_name, f)` bytes; returns the end of what it
/// wrote. A review prints one for every lone V of a night, into the one
/// buffer.
char* put_finding_line(char* out, std::string_view file_name, const finding& f);

/// The header line of the tab-separated output, without its line end.
std::string_view tsv_header();

/// A finding as a tab-separated record under `tsv_header`.
std::string finding_tsv(std::string_view file_name, const finding& f);

/// The same record, appended to `out`.
void append_finding_tsv(std::string& out, std::string_view file_name, const finding& f);

/// The summary as the last tab-separated record.
std::string summary_tsv(std::string_view file_name, const review_summary& summary);

/// A finding as one JSON object on one line.
std::string finding_json(std::string_view file_name, const finding& f);

/// The same object, appended to `out`.
void append_finding_json(std::string& out, std::string_view file_name, const finding& f);

/// The summary as the last JSON object.
std::string summary_json(std::string_view file_name, const review_summary& summary);

}  // namespace varkon
