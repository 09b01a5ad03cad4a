// The review of a night: what the observer should check in a result file
// before sending it.
//
// The review runs the conversion, the one `varkon` makes, once, in memory
// (textio/memory_run.h), as the observer of its scan (driver/scan.h): the
// scan tells it every line it reads, every row with the line whose estimate
// it takes, and where each result line stands in the result file, so the
// result lines it shows are the converter's own, byte for byte. For every
// observation row it tells its line number, its result line and what in it
// the observer has to complete or should check: a lone "V" and why, an
// estimate written otherwise than it was typed, a field that reads as 0, a
// date no observation can have, a line that looks meant as a row but is
// none, a line cut at 255 characters, text after a Ctrl-Z, and the row that
// stops the conversion.
//
// The observation file is read once, piece by piece, and reviewed rows are
// handed over as soon as their result lines are written: memory stays flat
// however long the night's log and its lines are.
//
// The conversion's side and the review's can also run apart, the one where
// the other is not (two workers of a web page): `convert_for_review` tells
// every event the review needs into an encoder's batches (review/relay.h),
// and a review fed those batches (`feed_review`) makes of them exactly the
// review `review_observations` makes.
//
// Plain data and free functions; one review at a time (the host layer is
// program-wide).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/memory_host.h"
#include "review/findings.h"
#include "review/relay.h"

namespace varkon {

/// One reviewed line: an observation row with its result line, another
/// line that has findings of its own (a line that looks meant as a row, a
/// cut line after a row, the Ctrl-Z with text after it), or the findings on
/// the whole file (line 0: control bytes, no observation row).
struct reviewed_line {
    /// The line of the observation file, counted from 1; 0 for the whole
    /// file.
    std::uint64_t line = 0;
    /// True for an observation row.
    bool is_row = false;
    /// The row's result line as the converter writes it, without its CR LF;
    /// when the conversion stops at this row, the part of it written before
    /// the stop. Empty for rows after the stop and for other lines.
    std::string result;
    /// The place of that result line in the result file, counted from 1;
    /// 0 when the converter formed none.
    std::uint64_t result_line = 0;
    /// True when the converter formed this row's whole result line. Its
    /// result file keeps the lines 1 to `review_summary::result_lines`
    /// whole: after a run-time error, the last lines formed before it may
    /// be lost with the buffer they were in.
    bool converted = false;
    std::vector<finding> findings;
};

/// The counts of a review and how the conversion ended.
struct review_summary {
    std::uint64_t lines = 0;         // lines of the observation file the converter reads
    std::uint64_t rows = 0;          // observation rows among them
    std::uint64_t result_lines = 0;  // result lines the converter leaves whole in its file
    // The findings by how they are printed: the lone "V"s (weight
    // `to_complete`, printed as warnings), the other warnings, the notes
    // and the errors (the stop).
    std::uint64_t to_complete = 0;
    std::uint64_t warnings = 0;
    std::uint64_t notes = 0;
    std::uint64_t errors = 0;
    /// The conversion: its exit status, whether a run-time error stopped
    /// it, and the report line it prints then (without CR LF).
    std::uint8_t status = 0;
    bool stopped = false;
    std::string report;
    /// The bytes of the result file the converter leaves: after a stop only
    /// the whole 128-byte blocks written out before it.
    std::uint64_t result_bytes = 0;
    /// True when the observation file could not be read to its end; then
    /// `read_failure` is the host's failure number.
    bool unread = false;
    std::uint16_t read_failure = 0;
};

/// A whole review in memory.
struct review_result {
    std::vector<reviewed_line> lines;  // in the order of the file, line 0 last
    review_summary summary;
};

/// Where the review works out its findings: on the conversion's thread
/// (`one`), or on a thread of its own beside it (`two`, review/relay.h),
/// which takes about the conversion's time alone where a second core is
/// free. The findings and the order they come in are the same.
enum class review_threads : std::uint8_t { one, two };

/// Reviews the observation file whose bytes are `observations`.
review_result review_observations(std::string_view observations,
                                  review_threads threads = review_threads::one);

/// Reviews the observation file read piece by piece from `input` (read once,
/// from its start): each reviewed line is handed to `take(context, line)` as
/// soon as it is known, in the order of the file, the findings on the whole
/// file last. Every observation row is handed over, up to the row at which
/// a run-time error stops the conversion; the rows after it are counted
/// only. Other lines are handed over when they have findings. A read that
/// `input` refuses ends the review there (`summary.unread`). `take` is
/// called on one thread at a time, the review's (`threads`); `input.read`
/// on the caller's. Returns the summary.
review_summary review_observations(const memory_input& input,
                                   void (*take)(void* context, const reviewed_line& line),
                                   void* context, review_threads threads = review_threads::one);

/// The conversion's side of a review alone: converts the observation file
/// read piece by piece from `input` (read once, from its start) as
/// `review_observations` does, telling `to` every event of the scan, the
/// result file's bytes, a stop and, last, how the run ended. With
/// `encoder_receiver` (review/relay.h) these become the batches a review
/// is fed elsewhere (`feed_review`).
void convert_for_review(const memory_input& input, const relay_receiver& to);

/// A review fed the batches of a conversion made elsewhere, in the order
/// they were handed on. Its state is the review's own (`start_fed_review`).
struct fed_review;
struct fed_review_deleter {
    void operator()(fed_review* review) const;
};
using review_feed = std::unique_ptr<fed_review, fed_review_deleter>;

/// A review whose reviewed lines go to `take(context, line)`, as
/// `review_observations` hands them over, as the batches come.
review_feed start_fed_review(void (*take)(void* context, const reviewed_line& line), void* context);

/// Gives the review the next batch (`size` bytes at `bytes`); true once the
/// batch with the conversion's end has been given: every line is handed
/// over then and the summary complete. Batches after that are not read.
bool feed_review(review_feed& review, const char* bytes, std::size_t size);

/// The review's summary (complete once `feed_review` returned true).
const review_summary& fed_review_summary(const review_feed& review);

/// The one-line summary: "night.sum: 120 rows, 118 result lines, 3 lines to
/// complete by hand, 2 other warnings", then the notes and the errors where
/// there are any ("1 note"), and what stopped the conversion.
std::string summary_line(std::string_view file_name, const review_summary& summary);

/// True when there is something to review: a line to complete by hand, a
/// warning, a note, a stop, or a file not read to its end.
bool needs_review(const review_summary& summary);

}  // namespace varkon
