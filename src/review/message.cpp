#include "review/message.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "review/characters.h"

namespace varkon {

namespace {

// A field of a tab-separated record: tabs, line ends and backslashes are
// written as \t, \n, \r and \\, other control bytes as \xNN, so that a
// record stays one line of fields.
std::string tsv_field(std::string_view text) {
    std::string field;
    for (const char c : text) {
        switch (c) {
            case '\t':
                field += "\\t";
                break;
            case '\n':
                field += "\\n";
                break;
            case '\r':
                field += "\\r";
                break;
            case '\\':
                field += "\\\\";
                break;
            default:
                if (static_cast<unsigned char>(c) < 32) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\x%02X",
                                  unsigned{static_cast<unsigned char>(c)});
                    field += hex;
                } else {
                    field += c;
                }
        }
    }
    return field;
}

// A JSON string: UTF-8 kept, control bytes escaped, and every byte that is
// not UTF-8 taken as the Latin-1 character of its value, so that the line
// is always valid JSON.
std::string json_string(std::string_view text) {
    std::string out = "\"";
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        char escape[8];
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
        } else if (b < 32 || b == 127) {
            std::snprintf(escape, sizeof escape, "\\u%04x", unsigned{b});
            out += escape;
            ++i;
        } else if (b < 128) {
            out += text[i++];
        } else if (const std::size_t length = utf8_length(text.substr(i)); length > 0) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            std::snprintf(escape, sizeof escape, "\\u%04x", unsigned{b});
            out += escape;
            ++i;
        }
    }
    out += '"';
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

constexpr std::size_t place_room = 2 * 24 + 4;  // ":LINE:COLUMN: "
// The most bytes of " warning: " and of the like.
constexpr std::size_t severity_room = 10;

// " warning: ", " error: " or " note: ", written at `out`: each a copy of
// known size.
char* put_severity(char* out, finding_severity severity) {
    switch (severity) {
        case finding_severity::error:
            std::memcpy(out, " error: ", 8);
            return out + 8;
        case finding_severity::note:
            std::memcpy(out, " note: ", 7);
            return out + 7;
        case finding_severity::warning:
            break;
    }
    std::memcpy(out, " warning: ", 10);
    return out + 10;
}

}  // namespace

std::size_t finding_line_room(std::string_view file_name, const finding& f) {
    return file_name.size() + place_room + severity_room + f.text.size() + 2 + f.hint.size();
}

namespace {

// The digits of `line` in `memo`: the same as before, counted up by fewer
// than ten, or written anew.
void remember_line(line_number_memo& memo, std::uint64_t line) {
    if (line == memo.line) return;
    if (memo.line != 0 && line > memo.line && line - memo.line < 10) {
        auto carry = static_cast<unsigned>(line - memo.line);
        for (std::size_t i = memo.length; carry != 0 && i-- > 0;) {
            unsigned digit = static_cast<unsigned>(memo.digits[i] - '0') + carry;
            carry = digit >= 10 ? 1 : 0;
            if (carry != 0) digit -= 10;
            memo.digits[i] = static_cast<char>('0' + digit);
        }
        if (carry != 0) {  // 99 and 1 more: a digit more in front
            std::memmove(memo.digits + 1, memo.digits, memo.length);
            memo.digits[0] = '1';
            ++memo.length;
        }
    } else {
        memo.length = static_cast<std::uint8_t>(put_decimal(memo.digits, line) - memo.digits);
    }
    memo.line = line;
}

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

char* put_finding_line(char* out, std::string_view file_name, const finding& f,
                       line_number_memo& memo) {
    std::memcpy(out, file_name.data(), file_name.size());
    out += file_name.size();
    *out++ = ':';
    if (f.line != 0) {
        remember_line(memo, f.line);
        std::memcpy(out, memo.digits, sizeof memo.digits);  // all 20: the room holds them
        out += memo.length;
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

std::string finding_tsv(std::string_view file_name, const finding& f) {
    return "finding\t" + tsv_field(file_name) + "\t" + std::to_string(f.line) + "\t" +
           (f.column != 0 ? std::to_string(f.column) : std::string()) + "\t" +
           finding_severity_name(f.severity) + "\t" + finding_kind_name(f.kind) + "\t" +
           tsv_field(f.text) + "\t" + tsv_field(f.hint) + "\t" +
           (f.result_line != 0 ? std::to_string(f.result_line) : std::string()) + "\t" +
           tsv_field(f.typed) + "\t" + tsv_field(f.written);
}

std::string summary_tsv(std::string_view file_name, const review_summary& s) {
    return "summary\t" + tsv_field(file_name) + "\t" + std::to_string(s.rows) + "\t" +
           std::to_string(s.result_lines) + "\t" + std::to_string(s.to_complete) + "\t" +
           std::to_string(s.warnings) + "\t" + std::to_string(s.status) + "\t" +
           tsv_field(s.report) + "\t" + std::to_string(s.notes) + "\t" + std::to_string(s.errors);
}

std::string finding_json(std::string_view file_name, const finding& f) {
    std::string line = field("file", json_string(file_name), true);
    line += field("line", std::to_string(f.line));
    line += field("column", f.column != 0 ? std::to_string(f.column) : std::string("null"));
    line += field("severity", json_string(finding_severity_name(f.severity)));
    line += field("kind", json_string(finding_kind_name(f.kind)));
    line += field("message", json_string(f.text));
    line += field("hint", json_string(f.hint));
    if (f.result_line != 0) line += field("result_line", std::to_string(f.result_line));
    if (!f.typed.empty() || !f.written.empty()) {
        line += field("typed", json_string(f.typed));
        line += field("written", json_string(f.written));
    }
    line += '}';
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
