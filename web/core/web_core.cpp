// The page's entry points into the converter, compiled to WebAssembly.
//
// The page hands over the observation file's bytes and gets back the
// night's review (review/review.h): the conversion the program makes, run in
// memory, with each observation row's line number, its result line byte for
// byte as the program writes it, and what to complete or check; the result
// lines are the result file the page saves. For a large file's first lines
// the page has the start of the file converted alone first
// (`varkon_web_convert`: the program's own conversion in memory). An estimate the observer types is
// reviewed as the review judges one typed in the file: what is written and what it drops.
//
// The review runs in two workers, each with a module of its own: one
// converts (`varkon_web_relay`) and hands out the conversion's events in
// batches as they fill (to its worker's `varkonBatch`), the other takes them
// in turn (`varkon_web_review_batch`) and works out the findings, so the two
// halves of the review take their time side by side.
//
// What goes back to the page, as plain arrays it reads from the module's
// memory (`varkon_web_output`), is described once, in web/core/protocol.js,
// from which both this file (protocol.h, written at build time) and the page
// take their indices and flags.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "driver/entry.h"
#include "driver/scan.h"
#include "review/findings.h"
#include "review/review.h"
#include "textio/memory_run.h"
#include "web/protocol.h"

// A full batch of the conversion's events, handed to the page's worker as it
// fills, to be sent on to the reviewing worker.
EM_JS(void, hand_out_batch, (const char* bytes, std::size_t size),
      { Module["varkonBatch"](HEAPU8.subarray(bytes, bytes + size)); });

namespace {

using namespace varkon;
using namespace varkon::web;

struct night_conversion {
    std::string result;
    std::vector<double> entries;
    double numbers[conversion_number_count] = {};
};

struct night_review {
    std::vector<double> entries;
    std::vector<double> findings;
    std::string texts;
    std::string lines;
    std::string report;
    double numbers[number_count] = {};
    bool every_row_converted = true;  // every row's whole line was formed
    // What the page looks up, worked out line by line as the review comes:
    // where each entry's findings begin, the entries of the table, those
    // with a lone V and those with warnings, each kind's entries and
    // findings, the findings on the whole file.
    std::vector<std::int32_t> first_finding;
    std::vector<std::int32_t> shown;
    std::vector<std::int32_t> lone;
    std::vector<std::int32_t> warned;
    std::vector<std::int32_t> kind_entries[finding_kind_index_count];
    double group_table[finding_kind_index_count * group_field_count] = {};
    std::vector<std::int32_t> group_entries;
    std::vector<std::int32_t> whole_file_findings;
};

std::string input;  // the observation file, for the conversion, the relay and the fingerprint
night_review review;
night_conversion conversion;
std::string typed_output;
double relay_numbers[relay_number_count] = {};
review_feed fed;          // the review being fed batches
std::string batch_bytes;  // the batch being given to it

// The conversion as `varkon IN OUT` makes it.
void convert(void*) {
    open_files(memory_observation_name, memory_result_name);
    scan_observations();
    close_files();
}

// The page's index of a kind of finding, by the kind's name: found once for
// every value a kind can have, then looked up.
constexpr std::size_t review_kinds =
    std::size_t{std::numeric_limits<std::underlying_type_t<finding_kind>>::max()} + 1;

std::size_t look_up_kind_index(finding_kind kind) {
    const std::string_view name = finding_kind_name(kind);
    for (std::size_t i = 0; i < finding_kind_index_count; ++i) {
        if (name == finding_kind_names[i]) return i;
    }
    return finding_kind_index_other;
}

std::size_t kind_index(finding_kind kind) {
    static const auto indices = [] {
        std::array<std::size_t, review_kinds> table{};
        for (std::size_t k = 0; k < review_kinds; ++k)
            table[k] = look_up_kind_index(static_cast<finding_kind>(k));
        return table;
    }();
    return indices[static_cast<std::size_t>(kind)];
}

// Room for one record of `size` doubles at the end of `records`.
double* add_record(std::vector<double>& records, std::size_t size) {
    const std::size_t at = records.size();
    records.resize(at + size);
    return records.data() + at;
}

double severity_index(finding_severity severity) {
    switch (severity) {
        case finding_severity::error:
            return finding_severity_index_error;
        case finding_severity::warning:
            return finding_severity_index_warning;
        case finding_severity::note:
            break;
    }
    return finding_severity_index_note;
}

// The page numbers every line by the observation file's lines alone: a
// message's " in result line N" goes. The text is put straight behind
// `out`, and the place taken out of it there: a night has a lone V, and so a
// result line in its message, on every third row or so.
void put_page_text(std::string& out, const finding& f) {
    const std::size_t start = out.size();
    out += f.text;
    if (f.result_line == 0) return;
    constexpr std::string_view words = " in result line ";
    char place[words.size() + 20];
    std::copy(words.begin(), words.end(), place);
    const char* const end =
        std::to_chars(place + words.size(), place + sizeof place, f.result_line).ptr;
    const std::string_view whole(place, static_cast<std::size_t>(end - place));
    const std::size_t at = std::string_view(out).find(whole, start);
    if (at != std::string_view::npos) out.erase(at, whole.size());
}

void take_line(void* context, const reviewed_line& line) {
    night_review& r = *static_cast<night_review*>(context);
    const auto entry_number = static_cast<std::int32_t>(r.entries.size() / entry_field_count);
    const double entry = entry_number;
    r.first_finding.push_back(static_cast<std::int32_t>(r.findings.size() / finding_field_count));
    unsigned warnings = 0;
    unsigned flags = 0;
    if (line.is_row) flags |= entry_flag_is_row;
    if (line.converted) flags |= entry_flag_converted;
    for (const finding& f : line.findings) {
        if (f.kind == finding_kind::lone_v) flags |= entry_flag_lone_v;
        if (f.kind == finding_kind::stop) flags |= entry_flag_stops_here;
        unsigned bits = 0;
        if (f.weight == finding_weight::to_complete) bits |= finding_flag_to_complete;
        if (f.line == 0) bits |= finding_flag_whole_file;
        const auto finding_number =
            static_cast<std::int32_t>(r.findings.size() / finding_field_count);
        const std::size_t kind = kind_index(f.kind);
        if (f.line == 0) {
            r.whole_file_findings.push_back(finding_number);
        } else {
            if (f.kind == finding_kind::stop) r.numbers[number_stop_finding] = finding_number;
            if (f.weight != finding_weight::to_complete) ++warnings;
            std::vector<std::int32_t>& members = r.kind_entries[kind];
            if (members.empty() || members.back() != entry_number) members.push_back(entry_number);
            ++r.group_table[kind * group_field_count + group_field_findings];
        }
        const std::size_t text_start = r.texts.size();
        put_page_text(r.texts, f);
        const std::size_t hint_start = r.texts.size();
        r.texts += f.hint;
        double* const record = add_record(r.findings, finding_field_count);
        record[finding_field_entry] = entry;
        record[finding_field_line] = static_cast<double>(f.line);
        record[finding_field_column] = static_cast<double>(f.column);
        record[finding_field_flags] = static_cast<double>(bits);
        record[finding_field_kind] = static_cast<double>(kind);
        record[finding_field_severity] = severity_index(f.severity);
        record[finding_field_text_start] = static_cast<double>(text_start);
        record[finding_field_text_size] = static_cast<double>(hint_start - text_start);
        record[finding_field_hint_start] = static_cast<double>(hint_start);
        record[finding_field_hint_size] = static_cast<double>(f.hint.size());
    }
    double* const record = add_record(r.entries, entry_field_count);
    record[entry_field_line] = static_cast<double>(line.line);
    record[entry_field_result_start] = static_cast<double>(r.lines.size());
    record[entry_field_result_size] = static_cast<double>(line.result.size());
    record[entry_field_flags] = static_cast<double>(flags);
    if ((flags & entry_flag_stops_here) != 0) r.numbers[number_stop_entry] = entry;
    if (line.line != 0) {
        r.shown.push_back(entry_number);
        if ((flags & entry_flag_lone_v) != 0) r.lone.push_back(entry_number);
        if (warnings > 0) r.warned.push_back(entry_number);
    }
    if (line.is_row && (line.converted || !line.result.empty())) {
        r.lines.append(line.result).append("\r\n", 2);
    }
    if (line.is_row && !line.converted) r.every_row_converted = false;
}

// 64-bit FNV-1a: enough to tell one night's file from another on one computer.
std::uint64_t fingerprint(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

// A review anew: no stop yet.
void start_night_review() {
    review = night_review{};
    review.numbers[number_stop_entry] = -1;
    review.numbers[number_stop_finding] = -1;
}

// The counts of a finished review, for the page, and its lists closed:
// after a stop there is nothing to complete.
void take_summary(const review_summary& s) {
    review.first_finding.push_back(
        static_cast<std::int32_t>(review.findings.size() / finding_field_count));
    if (s.stopped) {
        review.lone.clear();
        const std::size_t lone_v = finding_kind_index_lone_v;
        review.kind_entries[lone_v].clear();
        review.group_table[lone_v * group_field_count + group_field_findings] = 0;
    }
    for (std::size_t k = 0; k < finding_kind_index_count; ++k) {
        std::vector<std::int32_t>& members = review.kind_entries[k];
        review.group_table[k * group_field_count + group_field_start] =
            static_cast<double>(review.group_entries.size());
        review.group_table[k * group_field_count + group_field_size] =
            static_cast<double>(members.size());
        review.group_entries.insert(review.group_entries.end(), members.begin(), members.end());
        members = std::vector<std::int32_t>();
    }
    review.report = s.report;
    review.numbers[number_status] = s.status;
    review.numbers[number_stopped] = s.stopped ? 1 : 0;
    review.numbers[number_rows] = static_cast<double>(s.rows);
    review.numbers[number_result_lines] = static_cast<double>(s.result_lines);
    review.numbers[number_to_complete] = static_cast<double>(s.to_complete);
    review.numbers[number_warnings] = static_cast<double>(s.warnings);
    review.numbers[number_result_bytes] = static_cast<double>(s.result_bytes);
    review.numbers[number_lines_read] = static_cast<double>(s.lines);
    // A run that was not stopped keeps every line it formed.
    review.numbers[number_result_is_lines] = !s.stopped && !s.unread &&
                                                     review.every_row_converted &&
                                                     review.lines.size() == s.result_bytes
                                                 ? 1
                                                 : 0;
}

// One of the outputs as the page reads it: where it starts in the module's
// memory and how many bytes long it is.
struct output_bytes {
    const void* data = nullptr;
    std::size_t size = 0;
};

template <class T>
output_bytes bytes_of(const std::vector<T>& list) {
    return {list.data(), list.size() * sizeof(T)};
}

output_bytes bytes_of(const std::string& text) { return {text.data(), text.size()}; }

template <std::size_t N>
output_bytes bytes_of(const double (&numbers)[N]) {
    return {numbers, sizeof numbers};
}

output_bytes output_of(int what) {
    switch (what) {
        case output_entries:
            return bytes_of(review.entries);
        case output_findings:
            return bytes_of(review.findings);
        case output_texts:
            return bytes_of(review.texts);
        case output_lines:
            return bytes_of(review.lines);
        case output_report:
            return bytes_of(review.report);
        case output_numbers:
            return bytes_of(review.numbers);
        case output_result:
            return bytes_of(conversion.result);
        case output_result_entries:
            return bytes_of(conversion.entries);
        case output_conversion_numbers:
            return bytes_of(conversion.numbers);
        case output_typed:
            return bytes_of(typed_output);
        case output_relay_numbers:
            return bytes_of(relay_numbers);
        case output_first_finding:
            return bytes_of(review.first_finding);
        case output_shown:
            return bytes_of(review.shown);
        case output_lone:
            return bytes_of(review.lone);
        case output_warned:
            return bytes_of(review.warned);
        case output_group_table:
            return bytes_of(review.group_table);
        case output_group_entries:
            return bytes_of(review.group_entries);
        case output_whole_file_findings:
            return bytes_of(review.whole_file_findings);
        default:
            return {};
    }
}

}  // namespace

extern "C" {

/// Room for an observation file of `size` bytes, to be filled before
/// `varkon_web_convert` or `varkon_web_relay`.
char* varkon_web_input(std::size_t size) {
    input.assign(size, '\0');
    return input.data();
}

/// Converts the observation file given to `varkon_web_input`, as the program
/// does; returns the program's exit status.
int varkon_web_convert() {
    conversion = night_conversion{};
    memory_files files;
    files.whole_input = input;
    files.result.reserve(input.size());  // about the result's size: it seldom grows
    const memory_run run = run_in_memory(files, convert, nullptr);
    conversion.result = std::move(files.result);
    const std::string_view lines = conversion.result;
    conversion.entries.reserve(
        entry_field_count * static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n')));
    for (std::size_t start = 0, end; (end = lines.find("\r\n", start)) != lines.npos;
         start = end + 2) {
        double* const record = add_record(conversion.entries, entry_field_count);
        record[entry_field_line] = 0;
        record[entry_field_result_start] = static_cast<double>(start);
        record[entry_field_result_size] = static_cast<double>(end - start);
        record[entry_field_flags] = static_cast<double>(entry_flag_is_row | entry_flag_converted);
    }
    conversion.numbers[conversion_number_status] = run.status;
    conversion.numbers[conversion_number_stopped] = run.stopped ? 1 : 0;
    return run.status;
}

/// The conversion's side of the review of the observation file given to
/// `varkon_web_input`: converts it, handing out the events the review needs
/// in batches of about `size` bytes (to the module's `varkonBatch`, each
/// batch as a view of the module's memory, valid until it returns), the
/// last with the conversion's end. The last conversion is let go.
void varkon_web_relay(std::size_t size) {
    conversion = night_conversion{};
    relay_encoder encoder;
    encoder.batch_bytes = size;
    encoder.hand = [](void*, relay_batch& full) { hand_out_batch(full.bytes.data(), full.used); };
    memory_pieces whole{input};
    convert_for_review(pieces_input(whole), encoder_receiver(encoder));
}

/// Takes the fingerprint of the observation file given to
/// `varkon_web_input` (`relay_numbers`), and lets the file go.
void varkon_web_fingerprint() {
    const std::uint64_t print = fingerprint(input);
    input = std::string();
    relay_numbers[relay_number_fingerprint_high] = static_cast<double>(print >> 32);
    relay_numbers[relay_number_fingerprint_low] = static_cast<double>(print & 0xffffffffU);
}

/// Starts the review's side anew, for the batches of the conversion of a
/// file of `file_bytes` bytes; the last review is let go. The review's
/// outputs are given room for such a file at once: grown as they fill, the
/// result lines and the findings' texts of a large night were copied over
/// and over.
void varkon_web_review_start(double file_bytes) {
    start_night_review();
    // The result lines take about the bytes of the file's rows, the texts of
    // a night's findings (a lone V on every third row or so) some three
    // quarters of that; a line of the file takes some 50 bytes. Past 128 MiB
    // the outputs grow as they fill.
    constexpr double most = 128.0 * 1024 * 1024;
    const auto bytes = static_cast<std::size_t>(file_bytes < most ? file_bytes : most);
    const std::size_t lines = bytes / 40 + 1;
    review.lines.reserve(bytes + bytes / 8);
    review.texts.reserve(bytes / 4 * 3);
    review.entries.reserve(lines * entry_field_count);
    review.first_finding.reserve(lines + 1);
    review.shown.reserve(lines);
    fed = start_fed_review(take_line, &review);
}

/// Room for a batch of `size` bytes, to be filled before
/// `varkon_web_review_batch`.
char* varkon_web_batch(std::size_t size) {
    batch_bytes.resize(size);
    return batch_bytes.data();
}

/// Gives the review the batch of `size` bytes put in `varkon_web_batch`, in
/// the order the conversion handed them out; returns 1 once the review is
/// complete (its outputs ready), else 0.
int varkon_web_review_batch(std::size_t size) {
    if (!fed) return 0;
    if (!feed_review(fed, batch_bytes.data(), size)) return 0;
    take_summary(fed_review_summary(fed));
    fed.reset();
    batch_bytes = std::string();
    return 1;
}

/// Reviews an estimate typed for a lone V (`size` bytes at `text`): what is
/// written in its place, and what that drops or changes, into `typed`.
void varkon_web_typed(const char* text, std::size_t size) {
    const typed_estimate_review judged = review_typed_estimate(std::string_view(text, size));
    double numbers[typed_number_count] = {};
    numbers[typed_number_written_size] = static_cast<double>(judged.written.size());
    numbers[typed_number_findings] = static_cast<double>(judged.findings.size());
    typed_output.assign(reinterpret_cast<const char*>(numbers), sizeof numbers);
    typed_output += judged.written;
    typed_output += '\n';
    for (const finding& f : judged.findings) {
        put_page_text(typed_output, f);
        if (!f.hint.empty()) typed_output += "; " + f.hint;
        typed_output += '\n';
    }
}

/// Where one of the outputs (`output`) starts in the module's memory, and
/// how many bytes long it is.
const void* varkon_web_output(int what) { return output_of(what).data; }

std::size_t varkon_web_output_size(int what) { return output_of(what).size; }
}
