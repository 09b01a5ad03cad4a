#include "review/review.h"

#include <algorithm>
#include <deque>
#include <utility>

#include "driver/entry.h"
#include "driver/scan.h"
#include "review/findings.h"
#include "review/relay.h"
#include "textio/memory_run.h"

namespace varkon {

namespace {

// What the findings are given of a line beside its text.
line_shape shape_of(const observed_line& line) {
    line_shape shape;
    shape.length_in_file = line.length_in_file;
    return shape;
}

// The row whose result line is being put: from the scan's row event to its
// result event. Nothing else is read or written meanwhile, so lines are
// handed over in the order of the file with no more than this held.
struct row_in_progress {
    reviewed_line reviewed;
    // Its text and the line after it, as the findings are given them, and
    // where its result line stands in the result file.
    short_string row;
    line_shape row_shape;
    bool has_next = false;
    short_string next;
    std::uint8_t row_kinds = 0;
    std::uint8_t next_kinds = 0;
    bool next_is_row = false;
    std::uint64_t next_number = 0;
    bool estimate_from_next = false;
    std::uint64_t result_offset = 0;
};

// A line that is no row, held until it is known whether it is the estimate
// of the row before it (the row is told of after the line is read).
struct held_line {
    bool held = false;
    short_string text;
    observed_line seen;
    bool holds_estimate = false;
};

struct review_run {
    void (*take)(void* context, const reviewed_line& line) = nullptr;
    void* context = nullptr;
    review_summary summary;
    held_line held;
    // The row told of whose result line is not whole yet, and the bytes of
    // that line the result file wrote out already (the scan tells the rest
    // when the line is whole).
    row_in_progress row;
    bool row_open = false;
    reviewed_line other;  // a line that is no row, with its findings
    std::uint64_t result_written = 0;
    // Where the last result lines end in the result file, while they may
    // still be lost: only a stop loses lines, those past the bytes written.
    struct unwritten_line {
        std::uint64_t end = 0;  // where it ends in the result file
        std::uint64_t row = 0;  // its row's line in the observation file
    };
    std::deque<unwritten_line> unwritten_lines;
    std::uint64_t result_lines_formed = 0;
    // The conversion's progress as the scan tells it.
    bool counting_only = false;   // after a stop: lines and rows are counted only
    std::uint64_t last_line = 0;  // the last line told of that the converter reads
    bool last_line_is_row = false;
    std::uint64_t last_row = 0;  // the last row told of
    std::uint64_t rows_after_stop = 0;
    std::uint64_t control_bytes = 0;
    // What the findings keep across lines.
    night_checks night;
    // The lines behind a Ctrl-Z that ends the file.
    std::uint64_t lines_beyond = 0;
    std::uint64_t rows_beyond = 0;
    bool meaningful_beyond = false;
    std::uint16_t source_failure = 0;  // as the conversion's end tells it
    bool finished = false;             // the conversion's end was told
};

void hand_over(review_run& run, const reviewed_line& line) {
    for (const finding& f : line.findings) {
        if (f.weight == finding_weight::to_complete) {
            ++run.summary.to_complete;
            continue;
        }
        switch (f.severity) {
            case finding_severity::error:
                ++run.summary.errors;
                break;
            case finding_severity::warning:
                ++run.summary.warnings;
                break;
            case finding_severity::note:
                ++run.summary.notes;
                break;
        }
    }
    run.take(run.context, line);
}

// Gives the row its whole result line (the bytes written out of it, then
// `tail`, less the CR LF) and its findings, from the estimate the scan
// wrote into it.
void complete_row(review_run& run, std::string_view tail, const short_string* estimate) {
    row_in_progress& w = run.row;
    w.reviewed.result.append(tail);
    const std::size_t size = w.reviewed.result.size();
    w.reviewed.result.resize(size >= 2 ? size - 2 : 0);
    w.reviewed.converted = true;
    row_context context;
    context.row = &w.row;
    context.row_shape = w.row_shape;
    context.next = w.has_next ? &w.next : nullptr;
    context.next_is_row = w.next_is_row;
    context.next_number = w.next_number;
    context.estimate_from_next = w.estimate_from_next;
    context.result = &w.reviewed.result;
    context.estimate = estimate;
    context.result_number = w.reviewed.result_line;
    context.row_kinds = w.row_kinds;
    context.next_kinds = w.next_kinds;
    add_row_findings(run.night, context, w.reviewed.line, w.reviewed.findings);
}

// The result file's bytes as it writes them out: those of the line being
// put go straight into its row's result line. The others may come without
// their bytes (null), as a count.
void take_result(void* context, const unsigned char* bytes, std::size_t size) {
    review_run& run = *static_cast<review_run*>(context);
    const std::uint64_t at = run.result_written;
    run.result_written += size;
    if (run.row_open && run.result_written > run.row.result_offset) {
        const std::uint64_t skip = run.row.result_offset > at ? run.row.result_offset - at : 0;
        run.row.reviewed.result.append(reinterpret_cast<const char*>(bytes) + skip,
                                       static_cast<std::size_t>(size - skip));
    }
    while (!run.unwritten_lines.empty() && run.unwritten_lines.front().end <= run.result_written)
        run.unwritten_lines.pop_front();
}

// Ends the hold on a line that is no row: it is handed over when it has
// findings.
void release_held(review_run& run) {
    held_line& h = run.held;
    if (!h.held) return;
    h.held = false;
    reviewed_line& other = run.other;
    other.line = h.seen.number;
    add_line_findings(run.night, h.text, shape_of(h.seen), h.seen.number, h.holds_estimate,
                      other.findings);
    if (!other.findings.empty()) hand_over(run, other);
}

void count_control_bytes(review_run& run, const observed_line& line) {
    if ((line.kept_kinds & (has_nul | has_control)) == 0) return;
    for (const char c : view(*line.text)) {
        const auto b = static_cast<unsigned char>(c);
        if ((b < 32 && c != '\t') || b == 127) ++run.control_bytes;
    }
}

void on_line(void* context, const observed_line& line) {
    review_run& run = *static_cast<review_run*>(context);
    if (line.beyond_end) {
        ++run.lines_beyond;
        if (line.is_row) ++run.rows_beyond;
        const std::string_view text = view(*line.text);
        if (line.cut_length > 0 ||
            text.find_first_not_of(std::string_view(" \t\0", 3)) != std::string_view::npos)
            run.meaningful_beyond = true;
        return;
    }
    run.last_line = line.number;
    run.last_line_is_row = line.is_row;
    count_control_bytes(run, line);
    if (run.counting_only) {
        if (line.is_row) ++run.rows_after_stop;
        return;
    }
    release_held(run);
    if (line.is_row) return;  // told again as a row
    held_line& h = run.held;
    h.held = true;
    copy_text(h.text, *line.text);
    h.seen = line;
    h.seen.text = &h.text;
    h.holds_estimate = false;
}

void on_row(void* context, const observed_row& row) {
    review_run& run = *static_cast<review_run*>(context);
    ++run.summary.rows;
    run.last_row = row.row->number;
    if (!row.own_estimate && run.held.held && row.next != nullptr &&
        run.held.seen.number == row.next->number)
        run.held.holds_estimate = true;
    row_in_progress& w = run.row;
    w.reviewed.line = row.row->number;
    w.reviewed.is_row = true;
    w.reviewed.result.clear();
    w.reviewed.result_line = row.result_number;
    w.reviewed.converted = false;
    // Its findings are still those of the row before: the row's are written
    // over them once its result line is whole.
    copy_text(w.row, *row.row->text);
    w.row_shape = shape_of(*row.row);
    w.row_kinds = row.row->kept_kinds;
    w.has_next = row.next != nullptr;
    w.next_kinds = w.has_next ? row.next->kept_kinds : std::uint8_t{no_special_bytes};
    if (w.has_next) {
        copy_text(w.next, *row.next->text);
        w.next_is_row = row.next->is_row;
        w.next_number = row.next->number;
    } else {
        w.next_is_row = false;
        w.next_number = 0;
    }
    w.estimate_from_next = !row.own_estimate;
    w.result_offset = row.result_offset;
    run.row_open = true;
}

void on_result(void* context, const observed_result& result) {
    review_run& run = *static_cast<review_run*>(context);
    ++run.result_lines_formed;
    const std::uint64_t end = result.offset + result.length;
    if (end > run.result_written) run.unwritten_lines.push_back({end, result.row_number});
    complete_row(run, result.unwritten, result.estimate);
    run.row_open = false;
    hand_over(run, run.row.reviewed);
}

void on_end(void* context, const observed_end&) {
    review_run& run = *static_cast<review_run*>(context);
    if (!run.counting_only) release_held(run);
}

scan_observer observer_of(review_run& run) {
    return scan_observer{
        .line = on_line, .row = on_row, .result = on_result, .end = on_end, .context = &run};
}

bool is_arithmetic_failure(std::uint8_t status) {
    return status == 200 || status == 205 || status == 207;
}

std::string plural(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Once a run-time error has ended the conversion: the lines it had not come
// to are only counted, and the ones behind a Ctrl-Z looked at.
void on_stopped(void* context) {
    review_run& run = *static_cast<review_run*>(context);
    run.counting_only = true;
    // The line read after the stopping row, when it is a row itself.
    run.held.held = false;
    if (run.last_line_is_row && run.last_line != run.last_row) ++run.rows_after_stop;
}

// The row the conversion stopped at, after the rows converted before it:
// what the converter printed, what of the result it keeps, what is lost.
void review_stop(review_run& run, row_in_progress& stopping) {
    const std::uint64_t later_rows = run.rows_after_stop;
    run.summary.rows += later_rows;
    stop_facts stop;
    stop.row = &stopping.row;
    stop.line = stopping.reviewed.line;
    stop.status = run.summary.status;
    stop.report = run.summary.report;
    stop.result_lines_kept = run.summary.result_lines;
    for (const auto& lost : run.unwritten_lines) stop.lost_rows.push_back(lost.row);
    stop.later_rows = later_rows;
    stopping.reviewed.findings.insert(stopping.reviewed.findings.begin(), stop_finding(stop));
}

// After a stop: the rows whose lines were formed get them (those the stop
// loses too), the row it stopped at the part of its line formed before it.
void review_after_stop(review_run& run, const conversion_end& conversion) {
    review_summary& summary = run.summary;
    // Lines formed before the stop that were still in the result file's
    // buffer are lost: the file keeps only the lines that end within the
    // bytes written out.
    const std::uint64_t lost_lines = run.unwritten_lines.size();
    summary.result_lines = run.result_lines_formed - lost_lines;
    if (!run.row_open || !is_arithmetic_failure(conversion.status) || run.source_failure != 0) {
        summary.rows += run.rows_after_stop;
        return;
    }
    // The row the stop came at, told of and its line not written whole: its
    // bytes written out, then those left in the buffer.
    row_in_progress& stopping = run.row;
    const std::string_view left = conversion.result_unwritten;
    const std::uint64_t from = std::max(stopping.result_offset, run.result_written);
    stopping.reviewed.result_line = 0;   // no line of the result is this row's
    stopping.reviewed.findings.clear();  // those of the row before it
    stopping.reviewed.result.append(
        left.substr(std::min<std::size_t>(left.size(), from - run.result_written)));
    review_stop(run, stopping);
    hand_over(run, stopping.reviewed);
}

// What stands after a Ctrl-Z that ends the file, when it is more than
// blanks.
void review_after_end_mark(review_run& run, std::uint64_t bytes) {
    if (bytes == 0 || !run.meaningful_beyond) return;
    if (!is_plain_text(run.night)) return;  // the file itself is named
    const std::uint64_t mark_line = run.last_line + 1;
    reviewed_line reviewed;
    reviewed.line = mark_line;
    reviewed.findings.push_back(
        end_mark_finding(mark_line, bytes, run.lines_beyond, run.rows_beyond));
    hand_over(run, reviewed);
}

// The review's end, once the conversion's is told: the stop, what stands
// behind a Ctrl-Z, the whole file.
void on_finished(void* context, const conversion_end& conversion) {
    review_run& run = *static_cast<review_run*>(context);
    run.source_failure = conversion.source_failure;
    review_summary& summary = run.summary;
    summary.status = conversion.status;
    summary.stopped = conversion.stopped;
    summary.report = conversion.report;
    while (!summary.report.empty() &&
           (summary.report.back() == '\n' || summary.report.back() == '\r'))
        summary.report.pop_back();
    summary.result_bytes = conversion.result_bytes;
    summary.result_lines = run.result_lines_formed;
    if (conversion.stopped) review_after_stop(run, conversion);
    review_after_end_mark(run, conversion.bytes_beyond);
    summary.lines = run.last_line;
    {
        reviewed_line reviewed;
        file_facts file;
        file.lines = summary.lines;
        file.rows = summary.rows;
        file.control_bytes = run.control_bytes;
        file.read_to_end = run.source_failure == 0;
        add_file_findings(run.night, file, reviewed.findings);
        if (!reviewed.findings.empty()) hand_over(run, reviewed);
    }
    if (run.source_failure != 0) {
        summary.unread = true;
        summary.read_failure = run.source_failure;
    }
    run.finished = true;
}

relay_receiver receiver_of(review_run& run) {
    return relay_receiver{.observer = observer_of(run),
                          .written = take_result,
                          .context = &run,
                          .stopped = on_stopped,
                          .finished = on_finished};
}

// The conversion's side: the conversion as `varkon` makes it, in memory,
// with what it tells the review.
struct conversion_run {
    relay_receiver to;
    memory_input source;  // the caller's source of the observation file
    std::uint16_t source_failure = 0;
    bool scan_returned = false;
    std::uint64_t bytes_beyond = 0;
};

std::uint16_t read_source(void* context, unsigned char* bytes, std::size_t size,
                          std::size_t& count) {
    conversion_run& run = *static_cast<conversion_run*>(context);
    const std::uint16_t failure = run.source.read(run.source.context, bytes, size, count);
    if (failure != 0 && run.source_failure == 0) run.source_failure = failure;
    return failure;
}

// The conversion, told to the review, which then looks behind a Ctrl-Z
// that ends the file.
void convert(void* context) {
    conversion_run& run = *static_cast<conversion_run*>(context);
    open_files(memory_observation_name, memory_result_name);
    scan_observations(run.to.observer);
    run.scan_returned = true;
    run.bytes_beyond = read_past_end_mark(run.to.observer);
    close_files();
}

// Once a run-time error has ended the conversion: the review is told, then
// of the lines the scan had not come to and of those behind a Ctrl-Z.
void after_end(void* context, const memory_run& conversion) {
    conversion_run& run = *static_cast<conversion_run*>(context);
    if (!conversion.stopped) return;
    if (run.to.stopped != nullptr) run.to.stopped(run.to.context);
    if (!run.scan_returned) read_unconverted_lines(run.to.observer);
    run.bytes_beyond = read_past_end_mark(run.to.observer);
}

void collect(void* context, const reviewed_line& line) {
    static_cast<std::vector<reviewed_line>*>(context)->push_back(line);
}

}  // namespace

void convert_for_review(const memory_input& input, const relay_receiver& to) {
    conversion_run run;
    run.to = to;
    run.source = input;
    memory_files files;
    files.input = {read_source, &run};
    files.output = {to.written, to.context};
    files.record_requests = false;  // a file of any length: memory stays flat
    const memory_run conversion = run_in_memory(files, convert, &run, after_end);
    conversion_end end;
    end.status = conversion.status;
    end.stopped = conversion.stopped;
    end.report = conversion.report;
    end.result_unwritten = conversion.result_unwritten;
    end.result_bytes = files.result_size;
    end.bytes_beyond = run.bytes_beyond;
    end.source_failure = run.source_failure;
    if (to.finished != nullptr) to.finished(to.context, end);
}

struct fed_review {
    review_run run;
    relay_decoder decoder;
};

void fed_review_deleter::operator()(fed_review* review) const { delete review; }

review_feed start_fed_review(void (*take)(void* context, const reviewed_line& line),
                             void* context) {
    review_feed review(new fed_review);
    review->run.take = take;
    review->run.context = context;
    return review;
}

bool feed_review(review_feed& review, const char* bytes, std::size_t size) {
    if (review->run.finished) return true;
    replay_batch(receiver_of(review->run), review->decoder, bytes, size);
    return review->run.finished;
}

const review_summary& fed_review_summary(const review_feed& review) { return review->run.summary; }

review_summary review_observations(const memory_input& input,
                                   void (*take)(void* context, const reviewed_line& line),
                                   void* context, review_threads threads) {
    review_run run;
    run.take = take;
    run.context = context;
    scan_relay relay;
    // Where the system gives no second thread, the review keeps to one.
    if (threads == review_threads::two && start_relay(relay, receiver_of(run))) {
        convert_for_review(input, relay_to(relay));
        finish_relay(relay);
    } else {
        convert_for_review(input, receiver_of(run));
    }
    return run.summary;
}

review_result review_observations(std::string_view observations, review_threads threads) {
    review_result result;
    memory_pieces whole{observations};
    result.summary = review_observations(pieces_input(whole), collect, &result.lines, threads);
    return result;
}

std::string summary_line(std::string_view file_name, const review_summary& s) {
    std::string text =
        std::string(file_name) + ": " + plural(s.rows, "row", "rows") + ", " +
        plural(s.result_lines, "result line", "result lines") + ", " +
        plural(s.to_complete, "line to complete by hand", "lines to complete by hand") + ", " +
        plural(s.warnings, "other warning", "other warnings");
    if (s.notes > 0) text += ", " + plural(s.notes, "note", "notes");
    if (s.errors > 0) text += ", " + plural(s.errors, "error", "errors");
    if (s.unread) {
        text += "; the file could not be read to its end";
    } else if (s.stopped) {
        text += "; the conversion stops with \"" + s.report + "\"";
    }
    return text;
}

bool needs_review(const review_summary& s) {
    return s.to_complete > 0 || s.warnings > 0 || s.notes > 0 || s.errors > 0 || s.stopped ||
           s.unread;
}

}  // namespace varkon
