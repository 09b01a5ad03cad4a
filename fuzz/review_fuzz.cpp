// Reviews arbitrary observation files of up to 64 KiB, read in pieces of 1
// to 300 bytes, and stops at the first
// whose review breaks a property that every review must have:
//
// - the result lines it gives the rows, in order, are the bytes the same
//   conversion writes on the memory host by itself, and its status and
//   report are that conversion's;
// - its reviewed lines come in the order of the file, rows with strictly
//   rising line numbers, every finding on the line it is handed over with
//   and with a text of one line;
// - its counts agree with what it handed over;
// - made apart, the conversion's side first, its batches (of 1 to 300
//   bytes) then fed to a review, it is the same review, line for line;
// - it leaves nothing behind: no failure pending, both text files
//   unassigned, the native host in place.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "driver/entry.h"
#include "driver/scan.h"
#include "host/host.h"
#include "host/memory_host.h"
#include "review/review.h"
#include "textio/memory_run.h"
#include "textio/text_file.h"

namespace {

constexpr std::size_t largest_input = 64 * 1024;

void require(bool holds, const char* property) {
    if (!holds) {
        std::fprintf(stderr, "review_fuzz: %s\n", property);
        std::abort();
    }
}

void convert(void*) {
    varkon::open_files(varkon::memory_observation_name, varkon::memory_result_name);
    varkon::scan_observations();
    varkon::close_files();
}

void collect(void* context, const varkon::reviewed_line& line) {
    static_cast<std::vector<varkon::reviewed_line>*>(context)->push_back(line);
}

// The review made apart: the conversion's side to its end, then its
// batches of about `batch_bytes` fed to a review.
varkon::review_result reviewed_apart(std::string_view observations, std::size_t batch_bytes) {
    std::vector<std::string> batches;
    varkon::relay_encoder encoder;
    encoder.batch_bytes = batch_bytes;
    encoder.context = &batches;
    encoder.hand = [](void* context, varkon::relay_batch& full) {
        static_cast<std::vector<std::string>*>(context)->emplace_back(full.bytes.data(), full.used);
    };
    varkon::memory_pieces whole{observations};
    varkon::convert_for_review(varkon::pieces_input(whole), varkon::encoder_receiver(encoder));
    varkon::review_result result;
    varkon::review_feed review = varkon::start_fed_review(collect, &result.lines);
    bool finished = false;
    for (const std::string& batch : batches) {
        require(!finished, "a batch after the conversion's end");
        finished = varkon::feed_review(review, batch.data(), batch.size());
    }
    require(finished, "no conversion's end in the batches");
    result.summary = varkon::fed_review_summary(review);
    return result;
}

bool same_review(const varkon::review_result& a, const varkon::review_result& b) {
    if (a.lines.size() != b.lines.size()) return false;
    for (std::size_t k = 0; k < a.lines.size(); ++k) {
        const varkon::reviewed_line& x = a.lines[k];
        const varkon::reviewed_line& y = b.lines[k];
        if (x.line != y.line || x.is_row != y.is_row || x.result != y.result ||
            x.result_line != y.result_line || x.converted != y.converted ||
            x.findings.size() != y.findings.size())
            return false;
        for (std::size_t f = 0; f < x.findings.size(); ++f) {
            if (x.findings[f].kind != y.findings[f].kind ||
                x.findings[f].text != y.findings[f].text ||
                x.findings[f].hint != y.findings[f].hint ||
                x.findings[f].column != y.findings[f].column)
                return false;
        }
    }
    return varkon::summary_line("n", a.summary) == varkon::summary_line("n", b.summary) &&
           a.summary.lines == b.summary.lines && a.summary.result_bytes == b.summary.result_bytes &&
           a.summary.status == b.summary.status;
}

bool left_nothing_behind() {
    return varkon::io_result == 0 && varkon::input_file.state == varkon::file_state::unassigned &&
           varkon::output_file.state == varkon::file_state::unassigned &&
           varkon::host().read_bytes == varkon::native_host().read_bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > largest_input) return 0;
    const std::string_view observations(reinterpret_cast<const char*>(data), size);

    varkon::memory_files files;
    files.whole_input = observations;
    const varkon::memory_run conversion = varkon::run_in_memory(files, convert, nullptr);
    require(left_nothing_behind(), "the conversion left state behind");
    // Everything the conversion formed, what reached the file and what it lost.
    const std::string formed = files.result + conversion.result_unwritten;

    // Read in pieces of a size the input's last byte gives, a byte-order mark
    // split across them too.
    varkon::memory_pieces from{observations, size == 0 ? 1 : 1 + data[size - 1] % 300u};
    varkon::review_result review;
    review.summary =
        varkon::review_observations(varkon::pieces_input(from), collect, &review.lines);
    require(from.rest.empty(), "the file not read to its end");
    require(left_nothing_behind(), "the review left state behind");
    const varkon::review_summary& summary = review.summary;

    require(summary.status == conversion.status, "a status other than the conversion's");
    require(summary.stopped == conversion.stopped, "a stop where the conversion has none");
    require(summary.report + (summary.report.empty() ? "" : "\r\n") == conversion.report,
            "a report other than the conversion's");
    require(summary.result_bytes == files.result.size(), "a result size other than the file's");

    std::string shown;
    std::uint64_t rows = 0;
    std::uint64_t last_row = 0;
    std::uint64_t to_complete = 0;
    std::uint64_t warnings = 0;
    std::uint64_t notes = 0;
    std::uint64_t errors = 0;
    std::uint64_t converted = 0;
    for (const varkon::reviewed_line& line : review.lines) {
        if (line.is_row) {
            ++rows;
            require(line.line > last_row, "rows out of the order of the file");
            last_row = line.line;
            require(line.result.find_first_of("\r\n") == std::string::npos,
                    "a line end inside a result line");
            shown += line.result;
            if (line.converted) {
                shown += "\r\n";
                ++converted;
                require(line.result_line == converted, "result lines out of their order");
                if (converted <= summary.result_lines)
                    require(shown.size() <= files.result.size(), "a kept line not in the file");
            }
        }
        for (const varkon::finding& f : line.findings) {
            require(f.line == line.line, "a finding handed over with another line");
            require(f.text.find_first_of("\r\n") == std::string::npos, "a finding of two lines");
            require(!f.text.empty(), "a finding without text");
            if (f.weight == varkon::finding_weight::to_complete) {
                require(f.severity == varkon::finding_severity::warning,
                        "a line to complete by hand not printed as a warning");
                ++to_complete;
            } else if (f.severity == varkon::finding_severity::warning) {
                ++warnings;
            } else if (f.severity == varkon::finding_severity::note) {
                ++notes;
            } else {
                ++errors;
            }
        }
    }
    require(shown == formed, "result lines other than the conversion's");
    require(rows <= summary.rows, "more rows handed over than counted");
    require(!conversion.stopped ? rows == summary.rows : true, "rows left out of a whole review");
    require(summary.result_lines <= converted, "more result lines kept than converted");
    // The lines kept are exactly the whole lines of the result file.
    std::uint64_t whole = 0;
    for (std::size_t at = files.result.find("\r\n"); at != std::string::npos;
         at = files.result.find("\r\n", at + 2))
        ++whole;
    require(whole == summary.result_lines, "a count of result lines other than the file's");
    require(to_complete == summary.to_complete && warnings == summary.warnings &&
                notes == summary.notes && errors == summary.errors,
            "counts other than the findings handed over");
    const varkon::review_result apart =
        reviewed_apart(observations, size == 0 ? 1 : 1 + data[0] % 300u);
    require(left_nothing_behind(), "the review made apart left state behind");
    require(same_review(apart, review), "a review made apart other than the one made at once");
    return 0;
}
