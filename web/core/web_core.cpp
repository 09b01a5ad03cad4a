// The page's entry points into the converter, compiled to WebAssembly.
//
// The page hands over the observation file's bytes and has them converted
// (`varkon_web_convert`: the program's own conversion on the memory host,
// whose result file's bytes the page shows first and saves); then it gets
// back the night's review (review/review.h): the conversion the program
// makes, run on the memory host, with each observation row's line number, its result line
// byte for byte as the program writes it, and what to complete or check. The
// estimate an observer types is made canonical by the converter's own
// normaliser.
//
// What goes back to the page, as plain arrays it reads from the module's
// memory (`varkon_web_output`):
//   entries   per reviewed line, in the order of the file, four numbers:
//             its line number, where its result line starts in `lines` and
//             how long it is, and its flags (`entry_flag`);
//   findings  per finding, five numbers: the entry it belongs to, the line
//             it concerns (0 for the whole file), its `finding_flag`s, where
//             its text starts in `texts` and how long it is;
//   texts     the findings' texts, one after the other;
//   lines     the result lines of the rows, each with CR LF;
//   summary   the one-line summary of the review;
//   report    the report the program prints when it stops, without CR LF;
//   numbers   the counts (`number_index`).
// and of the conversion alone:
//   result    the result file's bytes as the program leaves it;
//   formed    after a stop, the bytes of the lines formed before it: the
//             result file's and those it lost from its buffer (a native run
//             loses them too); empty after a run that was not stopped;
//   result_entries  per whole result line (CR LF) of `formed` after a stop,
//             else of `result`, four numbers as in `entries` (line number 0,
//             flags `is_row` and `converted`);
//   conversion_report  the report the program prints, with its CR LF;
//   conversion_numbers the exit status and 1 when a run-time error stopped
//             the conversion (else 0).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver/entry.h"
#include "driver/scan.h"
#include "estimate/estimate.h"
#include "review/review.h"
#include "textio/memory_run.h"
#include "textio/short_string.h"

namespace {

using namespace varkon;

enum entry_flag : unsigned {
    is_row = 1,      // an observation row (else a line with findings of its own)
    converted = 2,   // its whole result line was formed
    lone_v = 8,      // its result line carries a lone V to complete by hand
    stops_here = 16  // the conversion stops at this row
};

enum finding_flag : unsigned {
    finding_to_complete = 1,  // a lone V to complete by hand (else a warning)
    finding_no_rows = 2       // the file holds no observation row
};

enum number_index : std::size_t {
    status,
    stopped,
    rows,
    result_lines,
    to_complete,
    warnings,
    result_bytes,
    lines_read,
    // 1 when the rows' result lines, each with CR LF, are the result file the
    // program leaves, byte for byte and none left over: what the page saves.
    result_is_lines,
    number_count
};

enum output_index {
    entries_output,
    findings_output,
    texts_output,
    lines_output,
    summary_output,
    report_output,
    numbers_output,
    result_output,
    formed_output,
    result_entries_output,
    conversion_report_output,
    conversion_numbers_output
};

struct night_conversion {
    std::string result;
    std::string formed;
    std::vector<double> entries;
    std::string report;
    double numbers[2] = {};
};

struct night_review {
    std::string input;
    std::vector<double> entries;
    std::vector<double> findings;
    std::string texts;
    std::string lines;
    std::string summary;
    std::string report;
    double numbers[number_count] = {};
    bool every_row_converted = true;  // every row's whole line was formed
};

night_review review;
night_conversion conversion;
short_string normalised;

// The conversion as `varkon IN OUT` makes it.
void convert(void*) {
    open_files(memory_observation_name, memory_result_name);
    scan_observations();
    close_files();
}

void take_line(void* context, const reviewed_line& line) {
    night_review& r = *static_cast<night_review*>(context);
    const double entry = static_cast<double>(r.entries.size() / 4);
    unsigned flags = 0;
    if (line.is_row) flags |= is_row;
    if (line.converted) flags |= converted;
    for (const finding& f : line.findings) {
        if (f.kind == finding_kind::lone_v) flags |= lone_v;
        if (f.kind == finding_kind::stop) flags |= stops_here;
        unsigned finding_flags = 0;
        if (f.weight == finding_weight::to_complete) finding_flags |= finding_to_complete;
        if (f.kind == finding_kind::no_rows) finding_flags |= finding_no_rows;
        r.findings.insert(
            r.findings.end(),
            {entry, static_cast<double>(f.line), static_cast<double>(finding_flags),
             static_cast<double>(r.texts.size()), static_cast<double>(f.text.size())});
        r.texts += f.text;
    }
    r.entries.insert(r.entries.end(),
                     {static_cast<double>(line.line), static_cast<double>(r.lines.size()),
                      static_cast<double>(line.result.size()), static_cast<double>(flags)});
    if (line.is_row && (line.converted || !line.result.empty())) {
        r.lines += line.result;
        r.lines += "\r\n";
    }
    if (line.is_row && !line.converted) r.every_row_converted = false;
}

std::uint16_t read_input(void* context, unsigned char* bytes, std::size_t size,
                         std::size_t& count) {
    std::string_view& rest = *static_cast<std::string_view*>(context);
    count = size < rest.size() ? size : rest.size();
    rest.copy(reinterpret_cast<char*>(bytes), count);
    rest.remove_prefix(count);
    return 0;
}

}  // namespace

extern "C" {

/// Room for an observation file of `size` bytes, to be filled before
/// `varkon_web_convert` and `varkon_web_review`.
char* varkon_web_input(std::size_t size) {
    review.input.assign(size, '\0');
    return review.input.data();
}

/// Converts the observation file given to `varkon_web_input`, as the program
/// does, and keeps the file for `varkon_web_review`; returns the program's
/// exit status.
int varkon_web_convert() {
    conversion = night_conversion{};
    memory_files files;
    files.whole_input = review.input;
    files.result.reserve(review.input.size());  // about the result's size: it seldom grows
    const memory_run run = run_in_memory(files, convert, nullptr);
    conversion.result = std::move(files.result);
    if (run.stopped) conversion.formed = conversion.result + run.result_unwritten;
    const std::string_view lines = run.stopped ? conversion.formed : conversion.result;
    conversion.entries.reserve(
        4 * static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n')));
    for (std::size_t start = 0, end; (end = lines.find("\r\n", start)) != lines.npos;
         start = end + 2) {
        conversion.entries.insert(
            conversion.entries.end(),
            {0.0, static_cast<double>(start), static_cast<double>(end - start),
             static_cast<double>(is_row | converted)});
    }
    conversion.report = run.report;
    conversion.numbers[0] = run.status;
    conversion.numbers[1] = run.stopped ? 1 : 0;
    return run.status;
}

/// Reviews the observation file given to `varkon_web_input`, named `name`
/// (`name_size` bytes) in the summary; returns the program's exit status (0,
/// or the number of the failure that stopped it).
int varkon_web_review(const char* name, std::size_t name_size) {
    std::string input = std::move(review.input);
    review = night_review{};
    std::string_view rest = input;
    const review_summary s =
        review_observations(memory_input{read_input, &rest}, take_line, &review);
    review.summary = summary_line(std::string_view(name, name_size), s);
    review.report = s.report;
    review.numbers[status] = s.status;
    review.numbers[stopped] = s.stopped ? 1 : 0;
    review.numbers[rows] = static_cast<double>(s.rows);
    review.numbers[result_lines] = static_cast<double>(s.result_lines);
    review.numbers[to_complete] = static_cast<double>(s.to_complete);
    review.numbers[warnings] = static_cast<double>(s.warnings);
    review.numbers[result_bytes] = static_cast<double>(s.result_bytes);
    review.numbers[lines_read] = static_cast<double>(s.lines);
    // A run that was not stopped keeps every line it formed.
    review.numbers[result_is_lines] = !s.stopped && !s.unread && review.every_row_converted &&
                                              review.lines.size() == s.result_bytes
                                          ? 1
                                          : 0;
    return s.status;
}

/// Where one of the outputs (`output_index`) starts in the module's memory.
const void* varkon_web_output(int what) {
    switch (what) {
        case entries_output:
            return review.entries.data();
        case findings_output:
            return review.findings.data();
        case texts_output:
            return review.texts.data();
        case lines_output:
            return review.lines.data();
        case summary_output:
            return review.summary.data();
        case report_output:
            return review.report.data();
        case numbers_output:
            return review.numbers;
        case result_output:
            return conversion.result.data();
        case formed_output:
            return conversion.formed.data();
        case result_entries_output:
            return conversion.entries.data();
        case conversion_report_output:
            return conversion.report.data();
        case conversion_numbers_output:
            return conversion.numbers;
        default:
            return nullptr;
    }
}

/// How many bytes long that output is.
std::size_t varkon_web_output_size(int what) {
    switch (what) {
        case entries_output:
            return review.entries.size() * sizeof(double);
        case findings_output:
            return review.findings.size() * sizeof(double);
        case texts_output:
            return review.texts.size();
        case lines_output:
            return review.lines.size();
        case summary_output:
            return review.summary.size();
        case report_output:
            return review.report.size();
        case numbers_output:
            return sizeof review.numbers;
        case result_output:
            return conversion.result.size();
        case formed_output:
            return conversion.formed.size();
        case result_entries_output:
            return conversion.entries.size() * sizeof(double);
        case conversion_report_output:
            return conversion.report.size();
        case conversion_numbers_output:
            return sizeof conversion.numbers;
        default:
            return 0;
    }
}

/// The canonical estimate of the `size` bytes at `text` (at most 255 are
/// looked at), or "V"; its length from `varkon_web_normalised_size`.
const char* varkon_web_normalise(const char* text, std::size_t size) {
    normalised = to_short(std::string_view(text, size));
    normalise_estimate(normalised);
    return normalised.chars.data();
}
std::size_t varkon_web_normalised_size() { return normalised.length; }
}
