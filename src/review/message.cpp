#include "review/message.h"

#include <cstdint>
#include <cstring>

#include "review/characters.h"

namespace varkon {

namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";

// Tests on eight bytes at once, each true when any of the bytes is so: a
// record's texts are looked through eight bytes at a time for the few that
// need an escape.
constexpr std::uint64_t each_byte = 0x0101010101010101u;
constexpr std::uint64_t high_bits = each_byte * 0x80;

// A byte below `n` (at most 128): only such a byte, or one below it, borrows
// into its high bit where it had none.
constexpr bool any_below(std::uint64_t word, unsigned n) {
    return ((word - each_byte * n) & ~word & high_bits) != 0;
}
constexpr bool any_equal(std::uint64_t word, unsigned char c) {
    return any_below(word ^ (each_byte * c), 1);
}

// The end of the run of bytes from `from` on that `stops_eight` and `stops`
// find nothing in.
template <typename eight_test, typename byte_test>
std::size_t plain_run(std::string_view text, std::size_t from, eight_test stops_eight,
                      byte_test stops) {
    std::size_t at = from;
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + at, 8);
        if (stops_eight(word)) break;
    }
    while (at < text.size() && !stops(static_cast<unsigned char>(text[at]))) ++at;
    return at;
}

// A tab-separated field escapes control bytes and backslashes.
std::size_t tsv_plain_run(std::string_view text, std::size_t from) {
    return plain_run(
        text, from, [](std::uint64_t word) { return any_below(word, 32) || any_equal(word, '\\'); },
        [](unsigned char b) { return b < 32 || b == '\\'; });
}

// A JSON string escapes control bytes, quotes and backslashes, and looks
// at every byte above ASCII.
std::size_t json_plain_run(std::string_view text, std::size_t from) {
    return plain_run(
        text, from,
        [](std::uint64_t word) {
            return any_below(word, 32) || (word & high_bits) != 0 || any_equal(word, 127) ||
                   any_equal(word, '"') || any_equal(word, '\\');
        },
        [](unsigned char b) { return b < 32 || b >= 127 || b == '"' || b == '\\'; });
}

// A field of a tab-separated record, appended to `out`: tabs, line ends and
// backslashes are written as \t, \n, \r and \\, other control bytes as
// \xNN, so that a record stays one line of fields. A run of bytes that need
// none is appended at once.
void append_tsv_field(std::string& out, std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t plain = tsv_plain_run(text, i);
        out.append(text.data() + i, plain - i);
        if (plain == text.size()) break;
        const char c = text[plain];
        i = plain + 1;
        switch (c) {
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\\':
                out += "\\\\";
                break;
            default: {
                const auto b = static_cast<unsigned char>(c);
                const char escape[4] = {'\\', 'x', hex_digits[b >> 4], hex_digits[b & 0xF]};
                out.append(escape, 4);
            }
        }
    }
}

std::string tsv_field(std::string_view text) {
    std::string field;
    append_tsv_field(field, text);
    return field;
}

// A JSON string, appended to `out`: UTF-8 kept, control bytes escaped, and
// every byte that is not UTF-8 taken as the Latin-1 character of its value,
// so that the line is always valid JSON. A run of plain ASCII is appended at
// once.
void append_json_string(std::string& out, std::string_view text) {
    constexpr char lower_hex[] = "0123456789abcdef";
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t plain = json_plain_run(text, i);
        out.append(text.data() + i, plain - i);
        i = plain;
        if (i == text.size()) break;
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == '"' || b == '\\') {
            out += '\\';
            out += text[i++];
        } else if (b == '\n') {
            out += "\\n";
            ++i;
        } else if (b == '\r') {
            out += "\\r";
            ++i;
        } else if (b == '\t') {
            out += "\\t";
            ++i;
        } else if (const std::size_t length = b < 128 ? 0 : utf8_length(text.substr(i));
                   length > 0) {
            out.append(text.data() + i, length);
            i += length;
        } else {
            // A control byte, or a byte that is not UTF-8: \u00NN.
            const char escape[6] = {'\\', 'u', '0', '0', lower_hex[b >> 4], lower_hex[b & 0xF]};
            out.append(escape, 6);
            ++i;
        }
    }
    out += '"';
}

std::string json_string(std::string_view text) {
    std::string out;
    append_json_string(out, text);
    return out;
}

std::string field(std::string_view name, const std::string& value, bool first = false) {
    std::string text = first ? "{" : ",";
    text += json_string(name);
    text += ':';
    text += value;
    return text;
}

}  // namespace

namespace {

constexpr std::size_t place_room = 3 + 2 * 20;  // ":LINE:COLUMN:", each number of up to 20 digits
// The most bytes of " warning: " and of the like.
constexpr std::size_t severity_room = 10;

// " warning: ", " error: " or " note: ", written at `out`: for each
// severity a copy of its name's known size.
template <finding_severity severity>
char* put_severity_of(char* out) {
    constexpr std::string_view name = finding_severity_name(severity);
    *out++ = ' ';
    std::memcpy(out, name.data(), name.size());
    out += name.size();
    out[0] = ':';
    out[1] = ' ';
    return out + 2;
}

char* put_severity(char* out, finding_severity severity) {
    switch (severity) {
        case finding_severity::error:
            return put_severity_of<finding_severity::error>(out);
        case finding_severity::note:
            return put_severity_of<finding_severity::note>(out);
        case finding_severity::warning:
            break;
    }
    return put_severity_of<finding_severity::warning>(out);
}

}  // namespace

std::size_t finding_line_room(std::string_view file_name, const finding& f) {
    return file_name.size() + place_room + severity_room + f.text.size() + 2 + f.hint.size();
}

namespace {

char* put_message(char* out, const finding& f) {
    out = put_severity(out, f.severity);
    std::memcpy(out, f.text.data(), f.text.size());
    out += f.text.size();
    if (!f.hint.empty()) {
        out[0] = ';';
        out[1] = ' ';
        std::memcpy(out + 2, f.hint.data(), f.hint.size());
        out += 2 + f.hint.size();
    }
    return out;
}

}  // namespace

char* put_finding_line(char* out, std::string_view file_name, const finding& f) {
    std::memcpy(out, file_name.data(), file_name.size());
    out += file_name.size();
    *out++ = ':';
    if (f.line != 0) {
        out = put_decimal(out, f.line);
        *out++ = ':';
        if (f.column != 0) {
            out = put_decimal(out, f.column);
            *out++ = ':';
        }
    }
    return put_message(out, f);
}

void append_finding_line(std::string& line, std::string_view file_name, const finding& f) {
    const std::size_t start = line.size();
    line.resize(start + finding_line_room(file_name, f));
    char* const first = line.data() + start;
    line.resize(start + static_cast<std::size_t>(put_finding_line(first, file_name, f) - first));
}

std::string finding_line(std::string_view file_name, const finding& f) {
    std::string line;
    append_finding_line(line, file_name, f);
    return line;
}

std::string_view tsv_header() {
    return "record\tfile\tline\tcolumn\tseverity\tkind\tmessage\thint\tresult_line\ttyped\twritten";
}

void append_finding_tsv(std::string& out, std::string_view file_name, const finding& f) {
    out += "finding\t";
    append_tsv_field(out, file_name);
    out += '\t';
    append_number(out, f.line);
    out += '\t';
    if (f.column != 0) append_number(out, f.column);
    out += '\t';
    out += finding_severity_name(f.severity);
    out += '\t';
    out += finding_kind_name(f.kind);
    out += '\t';
    append_tsv_field(out, f.text);
    out += '\t';
    append_tsv_field(out, f.hint);
    out += '\t';
    if (f.result_line != 0) append_number(out, f.result_line);
    out += '\t';
    append_tsv_field(out, f.typed);
    out += '\t';
    append_tsv_field(out, f.written);
}

std::string finding_tsv(std::string_view file_name, const finding& f) {
    std::string record;
    append_finding_tsv(record, file_name, f);
    return record;
}

std::string summary_tsv(std::string_view file_name, const review_summary& s) {
    return "summary\t" + tsv_field(file_name) + "\t" + std::to_string(s.rows) + "\t" +
           std::to_string(s.result_lines) + "\t" + std::to_string(s.to_complete) + "\t" +
           std::to_string(s.warnings) + "\t" + std::to_string(s.status) + "\t" +
           tsv_field(s.report) + "\t" + std::to_string(s.notes) + "\t" + std::to_string(s.errors);
}

void append_finding_json(std::string& out, std::string_view file_name, const finding& f) {
    out += "{\"file\":";
    append_json_string(out, file_name);
    out += ",\"line\":";
    append_number(out, f.line);
    out += ",\"column\":";
    if (f.column != 0) {
        append_number(out, f.column);
    } else {
        out += "null";
    }
    out += ",\"severity\":";
    append_json_string(out, finding_severity_name(f.severity));
    out += ",\"kind\":";
    append_json_string(out, finding_kind_name(f.kind));
    out += ",\"message\":";
    append_json_string(out, f.text);
    out += ",\"hint\":";
    append_json_string(out, f.hint);
    if (f.result_line != 0) {
        out += ",\"result_line\":";
        append_number(out, f.result_line);
    }
    if (!f.typed.empty() || !f.written.empty()) {
        out += ",\"typed\":";
        append_json_string(out, f.typed);
        out += ",\"written\":";
        append_json_string(out, f.written);
    }
    out += '}';
}

std::string finding_json(std::string_view file_name, const finding& f) {
    std::string line;
    append_finding_json(line, file_name, f);
    return line;
}

std::string summary_json(std::string_view file_name, const review_summary& s) {
    std::string line = field("file", json_string(file_name), true);
    line += field("summary", json_string(summary_line(file_name, s)));
    line += field("rows", std::to_string(s.rows));
    line += field("result_lines", std::to_string(s.result_lines));
    line += field("to_complete", std::to_string(s.to_complete));
    line += field("warnings", std::to_string(s.warnings));
    line += field("notes", std::to_string(s.notes));
    line += field("errors", std::to_string(s.errors));
    line += field("status", std::to_string(s.status));
    line += field("stopped", s.stopped ? "true" : "false");
    line += field("report", json_string(s.report));
    line += field("unread", s.unread ? "true" : "false");
    line += '}';
    return line;
}

}  // namespace varkon
