#include "review/review.h"

#include <algorithm>
#include <array>
#include <deque>
#include <optional>
#include <utility>

#include "driver/entry.h"
#include "driver/scan.h"
#include "review/findings.h"
#include "textio/failure.h"
#include "textio/text_file.h"

namespace varkon {

namespace {

constexpr unsigned char carriage_return = 13;
constexpr unsigned char line_feed = 10;

// One line of the observation file as the walk has read it.
struct walked_line {
    short_string text;
    std::uint64_t number = 0;
    bool is_row = false;
    bool follows_row = false;  // the line before it is an observation row
    line_shape shape;
};

// The walk over the observation file's lines with the converter's own line
// reading and row test, on a reader of its own beside the conversion's: the
// same pairs of lines the scan judges, each observation row with the line
// after it.
struct line_walk {
    text_file file;
    walked_line lines[2];
    walked_line* previous = &lines[0];
    walked_line* current = &lines[1];
    bool started = false;
    bool finished = false;
    std::uint64_t lines_read = 0;
    bool last_read_is_row = false;
    bool walking = false;  // a step of the walk is going on
};

// How many bytes of the observation file the walk has taken.
std::uint64_t walked_offset(const text_file& f) {
    return memory_read_offset(f.handle) - static_cast<std::uint64_t>(f.end - f.position);
}

// Reads the next line into `into`, numbering it, and tells how long it was
// in the file: the bytes taken less its line end (CR LF, CR or LF; none
// before a Ctrl-Z or at the end of the file).
void read_walked_line(line_walk& walk, walked_line& into) {
    std::uint64_t from = walked_offset(walk.file);
    // The line reading skips a byte-order mark before the first line.
    if (from == 0 && memory_observation_bytes(0, byte_order_mark.size()) == byte_order_mark)
        from = byte_order_mark.size();
    read_line(walk.file, into.text);
    const std::uint64_t to = std::max(from, walked_offset(walk.file));
    into.number = walk.lines_read + 1;
    if (to > from) walk.lines_read = into.number;
    into.is_row = is_observation_row(into.text);
    into.follows_row = walk.last_read_is_row;
    walk.last_read_is_row = into.is_row;
    std::uint64_t line_end = 0;
    if (to > from) {
        const std::string_view tail = memory_observation_bytes(
            to - std::min<std::uint64_t>(2, to - from),
            static_cast<std::size_t>(std::min<std::uint64_t>(2, to - from)));
        if (!tail.empty()) {
            const auto last = static_cast<unsigned char>(tail.back());
            if (last == line_feed || last == carriage_return) line_end = 1;
            if (last == line_feed && tail.size() == 2 &&
                static_cast<unsigned char>(tail.front()) == carriage_return)
                line_end = 2;
        }
    }
    into.shape.length_in_file = to - from - line_end;
}

struct review_run {
    memory_files* files = nullptr;
    line_walk walk;
    void (*take)(void* context, const reviewed_line& line) = nullptr;
    void* context = nullptr;
    review_summary summary;
    // The result as the converter forms it, written out or still in its
    // buffer: the bytes from `formed_taken` on that are known, not yet
    // given to rows (a part of a line at most, between calls).
    std::string partial_result;
    std::uint64_t formed_taken = 0;
    std::uint64_t result_lines_formed = 0;
    // Where the last whole lines formed end in the result, for what a stop
    // keeps of them: a stop loses less than a buffer, so a few are enough.
    std::deque<std::uint64_t> recent_line_ends;
    std::deque<std::uint64_t> recent_row_lines;  // the rows of those lines
    // What the findings keep across lines.
    night_checks night;
    // The search for the end of the walk's next line (`next_line_held`).
    std::uint64_t search_from = ~std::uint64_t{0};
    std::uint64_t searched_to = 0;
    bool line_end_found = false;
    memory_input source;  // the caller's source of the observation file
    std::uint16_t source_failure = 0;
};

void hand_over(review_run& run, reviewed_line& line) {
    for (const finding& f : line.findings) {
        if (f.weight == finding_weight::to_complete) {
            ++run.summary.to_complete;
        } else {
            ++run.summary.warnings;
        }
    }
    run.take(run.context, line);
}

// Hands over the findings of a line that is no observation row, if any.
void review_other_line(review_run& run, const walked_line& line) {
    reviewed_line reviewed;
    reviewed.line = line.number;
    add_line_findings(run.night, line.text, line.shape, line.number, line.follows_row,
                      reviewed.findings);
    if (!reviewed.findings.empty()) hand_over(run, reviewed);
}

// A row the walk has come to, with the line after it (none when the row is
// the last line read).
struct walked_row {
    const walked_line* row;
    const walked_line* next;
};

// Marks a step of the walk as going on while it lives.
struct walking_step {
    explicit walking_step(line_walk& walk) : walk(walk), before(walk.walking) {
        walk.walking = true;
    }
    ~walking_step() { walk.walking = before; }
    walking_step(const walking_step&) = delete;
    walking_step& operator=(const walking_step&) = delete;
    line_walk& walk;
    const bool before;
};

// Walks on to the next observation row, pairing lines as the scan does, and
// hands over the findings of the other lines passed (unless `quietly`).
// Nothing at the end of the file.
std::optional<walked_row> next_row(review_run& run, bool quietly = false) {
    line_walk& walk = run.walk;
    if (walk.finished) return std::nullopt;
    const walking_step step(walk);
    if (!walk.started) {
        walk.started = true;
        read_walked_line(walk, *walk.current);
    }
    for (;;) {
        if (at_end_of_file(walk.file)) {
            walk.finished = true;
            if (walk.current->is_row) return walked_row{walk.current, nullptr};
            if (!quietly && walk.lines_read == walk.current->number)
                review_other_line(run, *walk.current);
            return std::nullopt;
        }
        std::swap(walk.previous, walk.current);
        read_walked_line(walk, *walk.current);
        if (walk.previous->is_row) return walked_row{walk.previous, walk.current};
        if (!quietly) review_other_line(run, *walk.previous);
    }
}

reviewed_line reviewed_row(review_run& run, const walked_row& row, std::string result,
                           bool converted, std::uint64_t result_number = 0) {
    reviewed_line reviewed;
    reviewed.line = row.row->number;
    reviewed.is_row = true;
    reviewed.result = std::move(result);
    reviewed.converted = converted;
    row_context context;
    context.row = &row.row->text;
    context.row_shape = row.row->shape;
    context.next = row.next != nullptr ? &row.next->text : nullptr;
    context.next_is_row = row.next != nullptr && row.next->is_row;
    context.next_number = row.next != nullptr ? row.next->number : 0;
    context.result = &reviewed.result;
    context.result_number = result_number;
    reviewed.result_line = result_number;
    if (converted) add_row_findings(run.night, context, reviewed.line, reviewed.findings);
    return reviewed;
}

// Gives a whole result line to the next observation row.
void review_next_row(review_run& run, std::string result) {
    const std::optional<walked_row> row = next_row(run);
    run.recent_row_lines.push_back(row ? row->row->number : 0);
    if (run.recent_row_lines.size() > 8) run.recent_row_lines.pop_front();
    if (!row) return;  // the scan writes one line a row: no line is left over
    ++run.summary.rows;
    ++run.result_lines_formed;
    reviewed_line reviewed =
        reviewed_row(run, *row, std::move(result), true, run.result_lines_formed);
    hand_over(run, reviewed);
}

// Takes the result bytes from `at` on (counted from the start of the
// result) that are not known yet, and gives every whole line to its row.
void take_formed_bytes(review_run& run, std::uint64_t at, std::string_view bytes) {
    const std::uint64_t known_end = run.formed_taken + run.partial_result.size();
    if (at + bytes.size() <= known_end) return;
    if (at < known_end) bytes.remove_prefix(static_cast<std::size_t>(known_end - at));
    run.partial_result.append(bytes);
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = run.partial_result.find("\r\n", start);
        if (end == std::string::npos) break;
        run.recent_line_ends.push_back(run.formed_taken + end + 2);
        if (run.recent_line_ends.size() > 8) run.recent_line_ends.pop_front();
        review_next_row(run, run.partial_result.substr(start, end - start));
        start = end + 2;
    }
    run.partial_result.erase(0, start);
    run.formed_taken += start;
}

// The result file's bytes as it writes them out.
void take_result(void* context, const unsigned char* bytes, std::size_t size) {
    review_run& run = *static_cast<review_run*>(context);
    take_formed_bytes(run, run.files->result_size,
                      std::string_view(reinterpret_cast<const char*>(bytes), size));
}

// The result bytes the converter has formed but still holds in its buffer:
// the lines among them are as good as written (or lost by a stop, which the
// summary tells).
void take_buffered_result(review_run& run) {
    if (output_file.state != file_state::writing) return;
    take_formed_bytes(run, run.files->result_size,
                      std::string_view(reinterpret_cast<const char*>(output_file.buffer.data()),
                                       output_file.position));
}

// True when the walk's next line and what its reading may take after it are
// held already: its line end, and a buffer's worth beyond it, are among the
// bytes read from the file so far (or the file has ended), so that reading
// it asks nothing more of the file.
// A long line is searched for its end only once: the search goes on from
// where it stopped while the walk has not moved.
bool next_line_held(review_run& run) {
    const memory_files& files = *run.files;
    if (files.input_ended) return true;
    const std::uint64_t from = walked_offset(run.walk.file);
    if (run.search_from != from) {
        run.search_from = from;
        run.searched_to = from;
        run.line_end_found = false;
    }
    if (!run.line_end_found && files.input_size > run.searched_to) {
        const std::string_view held = memory_observation_bytes(
            run.searched_to, static_cast<std::size_t>(files.input_size - run.searched_to));
        const std::size_t end = held.find_first_of("\r\n\x1a");
        if (end != std::string_view::npos) {
            run.line_end_found = true;
            run.searched_to += end;
        } else {
            run.searched_to += held.size();
        }
    }
    return run.line_end_found && run.searched_to + 2 * text_buffer_size <= files.input_size;
}

// After each piece read from the file: walks on over the lines that are no
// observation rows, as far as the bytes held reach, so that over a long
// stretch without rows the walk keeps up with the conversion and the bytes
// held between the two stay few. It never passes a row, whose result line
// is still to come, and never reads a line that is not held whole.
void catch_up(void* context) {
    review_run& run = *static_cast<review_run*>(context);
    line_walk& walk = run.walk;
    if (walk.walking || walk.finished || walk.file.state != file_state::reading || io_result != 0)
        return;
    // Rows whose result lines are formed are given them first: a row must
    // not hold the walk up while its line waits in the result's buffer.
    take_buffered_result(run);
    const walking_step step(walk);
    for (;;) {
        if (walk.started && walk.current->is_row) return;
        if (!next_line_held(run)) return;
        if (!walk.started) {
            walk.started = true;
            read_walked_line(walk, *walk.current);
            continue;
        }
        if (at_end_of_file(walk.file)) return;
        std::swap(walk.previous, walk.current);
        read_walked_line(walk, *walk.current);
        review_other_line(run, *walk.previous);
    }
}

std::uint16_t read_source(void* context, unsigned char* bytes, std::size_t size,
                          std::size_t& count) {
    review_run& run = *static_cast<review_run*>(context);
    const std::uint16_t failure = run.source.read(run.source.context, bytes, size, count);
    if (failure != 0 && run.source_failure == 0) run.source_failure = failure;
    return failure;
}

// The conversion as `varkon` makes it.
void convert(void*) {
    open_files(memory_observation_name, memory_result_name);
    scan_observations();
    close_files();
}

bool is_arithmetic_failure(std::uint8_t status) {
    return status == 200 || status == 205 || status == 207;
}

std::string plural(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The row the conversion stopped at, after the rows converted before it:
// what the converter printed, what of the result it keeps, what is lost.
void review_stop(review_run& run, std::vector<std::uint64_t> lost_rows) {
    const std::optional<walked_row> row = next_row(run);
    if (!row) return;
    ++run.summary.rows;
    const walked_line stopping = *row->row;
    reviewed_line reviewed = reviewed_row(run, *row, run.partial_result, false);
    // The rows after it are counted, not reviewed: none of them is converted.
    std::uint64_t later_rows = 0;
    while (next_row(run, true)) ++later_rows;
    run.summary.rows += later_rows;

    stop_facts stop;
    stop.row = &stopping.text;
    stop.line = stopping.number;
    stop.status = run.summary.status;
    stop.report = run.summary.report;
    stop.result_lines_kept = run.summary.result_lines;
    stop.lost_rows = std::move(lost_rows);
    stop.later_rows = later_rows;
    reviewed.findings.insert(reviewed.findings.begin(), stop_finding(stop));
    hand_over(run, reviewed);
}

// What stands after a Ctrl-Z that ends the file: read to the end for the
// count, through the walk's own reader.
void review_after_end_mark(review_run& run) {
    text_file& f = run.walk.file;
    if (io_result != 0 || f.state != file_state::reading || f.position >= f.end ||
        f.buffer[f.position] != end_of_file_mark)
        return;
    const std::uint64_t mark_line = run.walk.lines_read + 1;
    std::uint64_t bytes = 0;
    std::uint64_t lines = 0;
    std::uint64_t row_like = 0;
    bool meaningful = false;
    short_string line;
    bool in_line = false;
    auto end_line = [&] {
        if (in_line && is_observation_row(line)) ++row_like;
        if (in_line) ++lines;
        line.length = 0;
        in_line = false;
    };
    auto take = [&](const unsigned char* from, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned char c = from[i];
            ++bytes;
            if (c != ' ' && c != '\t' && c != 0 && c != end_of_file_mark && c != carriage_return &&
                c != line_feed)
                meaningful = true;
            if (c == carriage_return || c == line_feed) {
                end_line();
            } else {
                in_line = true;
                append(line, static_cast<char>(c));
            }
        }
    };
    take(f.buffer.data() + f.position + 1, f.end - f.position - 1u);
    std::array<unsigned char, 64 * 1024> piece;
    for (;;) {
        std::size_t count = 0;
        if (host().read_bytes(f.handle, piece.data(), piece.size(), count) != 0 || count == 0)
            break;
        take(piece.data(), count);
    }
    end_line();
    if (!meaningful || !is_plain_text(run.night)) return;
    reviewed_line reviewed;
    reviewed.line = mark_line;
    reviewed.findings.push_back(end_mark_finding(mark_line, bytes, lines, row_like));
    hand_over(run, reviewed);
}

// The whole review on the memory host: the walk's reader is opened, then the
// conversion runs as a run of its own inside, handing its result lines to
// the rows as it writes them.
void review_program(void* context) {
    review_run& run = *static_cast<review_run*>(context);
    assign_file(run.walk.file, memory_observation_name);
    open_for_reading(run.walk.file);
    const memory_run conversion = run_in_memory(*run.files, convert, nullptr);

    review_summary& summary = run.summary;
    summary.status = conversion.status;
    summary.stopped = conversion.stopped;
    summary.report = conversion.report;
    while (!summary.report.empty() &&
           (summary.report.back() == '\n' || summary.report.back() == '\r'))
        summary.report.pop_back();
    summary.result_bytes = run.files->result_size;

    summary.result_lines = run.result_lines_formed;
    if (conversion.stopped) {
        // Lines formed before the stop that were still in the result file's
        // buffer are lost: the file keeps only the lines that end within
        // the bytes written out.
        take_formed_bytes(run, summary.result_bytes, conversion.result_unwritten);
        std::uint64_t lost_lines = 0;
        std::vector<std::uint64_t> lost_rows;
        for (std::size_t k = 0; k < run.recent_line_ends.size(); ++k) {
            if (run.recent_line_ends[k] > summary.result_bytes) {
                ++lost_lines;
                if (k < run.recent_row_lines.size() && run.recent_row_lines[k] != 0)
                    lost_rows.push_back(run.recent_row_lines[k]);
            }
        }
        summary.result_lines = run.result_lines_formed - lost_lines;
        if (is_arithmetic_failure(conversion.status) && run.source_failure == 0) {
            review_stop(run, std::move(lost_rows));
        }
    }
    // Whatever rows are left get no result line: after a failure to read.
    while (const std::optional<walked_row> row = next_row(run, conversion.stopped)) {
        ++summary.rows;
        reviewed_line reviewed = reviewed_row(run, *row, std::string(), false);
        if (!conversion.stopped) hand_over(run, reviewed);
    }
    review_after_end_mark(run);
    summary.lines = run.walk.lines_read;
    {
        reviewed_line reviewed;
        file_facts file;
        file.lines = summary.lines;
        file.rows = summary.rows;
        file.read_to_end = run.source_failure == 0;
        add_file_findings(run.night, file, reviewed.findings);
        if (!reviewed.findings.empty()) hand_over(run, reviewed);
    }
    if (run.source_failure != 0) {
        summary.unread = true;
        summary.read_failure = run.source_failure;
    }
    close_file(run.walk.file);
    io_result = 0;
}

std::uint16_t read_whole(void* context, unsigned char* bytes, std::size_t size,
                         std::size_t& count) {
    std::string_view& rest = *static_cast<std::string_view*>(context);
    count = std::min(size, rest.size());
    std::copy_n(rest.data(), count, bytes);
    rest.remove_prefix(count);
    return 0;
}

void collect(void* context, const reviewed_line& line) {
    static_cast<std::vector<reviewed_line>*>(context)->push_back(line);
}

}  // namespace

review_summary review_observations(const memory_input& input,
                                   void (*take)(void* context, const reviewed_line& line),
                                   void* context) {
    review_run run;
    memory_files files;
    files.input = {read_source, &run};
    files.output = {take_result, &run};
    files.after_piece = catch_up;
    files.after_piece_context = &run;
    run.files = &files;
    run.take = take;
    run.context = context;
    run.source = input;
    run_in_memory(files, review_program, &run);
    return run.summary;
}

review_result review_observations(std::string_view observations) {
    review_result result;
    std::string_view rest = observations;
    result.summary = review_observations(memory_input{read_whole, &rest}, collect, &result.lines);
    return result;
}

std::string summary_line(std::string_view file_name, const review_summary& s) {
    std::string text =
        std::string(file_name) + ": " + plural(s.rows, "row", "rows") + ", " +
        plural(s.result_lines, "result line", "result lines") + ", " +
        plural(s.to_complete, "line to complete by hand", "lines to complete by hand") + ", " +
        plural(s.warnings, "warning", "warnings");
    if (s.unread) {
        text += "; the file could not be read to its end";
    } else if (s.stopped) {
        text += "; the conversion stops with \"" + s.report + "\"";
    }
    return text;
}

bool needs_review(const review_summary& s) {
    return s.to_complete > 0 || s.warnings > 0 || s.stopped || s.unread;
}

}  // namespace varkon
