#include "review/findings.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "driver/scan.h"
#include "estimate/estimate.h"
#include "numeric/decimal.h"
#include "numeric/real.h"
#include "record/column.h"
#include "textio/text_file.h"

namespace varkon {

namespace {

// Columns of an observation row.
constexpr std::int16_t julian_date_first = 19;
constexpr std::int16_t julian_date_last = 30;
constexpr std::int16_t magnitude_first = 32;
constexpr std::int16_t magnitude_last = 35;
constexpr std::int16_t own_estimate_column = 78;
constexpr std::size_t line_capacity = short_string_capacity;

constexpr char tab = '\t';

finding make(finding_kind kind, std::uint64_t line, std::string text,
             finding_weight weight = finding_weight::warning) {
    finding f;
    f.kind = kind;
    f.weight = weight;
    f.line = line;
    f.text = std::move(text);
    return f;
}

std::string quoted(std::string_view text, std::size_t room = 60) {
    std::string text_in_quotes = "\"";
    text_in_quotes += shown(text, room);
    text_in_quotes += '"';
    return text_in_quotes;
}

std::string number_text(std::uint64_t n) { return std::to_string(n); }

// Where the line stands in the result file, which is the file the observer
// completes: " in result line 5".
std::string in_result_line(std::uint64_t n) {
    return n == 0 ? std::string() : " in result line " + number_text(n);
}

// The Julian Date field read as the record reads it; `code` 0 when it is a
// number.
real julian_date_of(const short_string& line, std::int16_t first, std::uint16_t& code) {
    const short_string field = column_slice(line, first, static_cast<std::int16_t>(first + 11));
    return read_real(view(field), code);
}

bool plausible_at(const short_string& line, std::int16_t first) {
    std::uint16_t code = 0;
    const real date = julian_date_of(line, first, code);
    return code == 0 && date >= integer_to_real(earliest_julian_day) &&
           date <= integer_to_real(latest_julian_day);
}

// True for a Julian Date field as the summary writes it: digits with
// blanks before them, the point in its seventh place from the left (column
// 26), four decimals.
bool in_summary_form(std::string_view field) {
    if (field.size() != 12 || field[7] != '.') return false;
    std::size_t i = 0;
    while (i < 7 && field[i] == ' ') ++i;
    if (i == 7) return false;
    for (; i < field.size(); ++i) {
        if (i != 7 && !is_digit(field[i])) return false;
    }
    return true;
}

// True when the twelve columns from `first` hold a Julian Date in the form
// of the summary, seven digits, a point and four decimals, within the
// observing range: the sign of a row shifted by a column.
bool written_as_julian_date_at(const short_string& line, std::int16_t first) {
    const short_string field = column_slice(line, first, static_cast<std::int16_t>(first + 11));
    const std::string_view text = view(field);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == 7 ? text[i] != '.' : !is_digit(text[i])) return false;
    }
    return plausible_at(line, first);
}

// ------------------------------------------------------------ the estimate

// The text the scan gives the normaliser for this row; false when the row
// is shorter than column 78 and the scan writes "V" without asking.
bool estimate_source(const row_context& c, std::string& source) {
    if (c.estimate_from_next) {
        source.assign(view(*c.next));
        return true;
    }
    if (c.row->length < own_estimate_column) return false;
    source.assign(view(*c.row).substr(own_estimate_column - 1));
    return true;
}

std::string normalised(std::string_view text) {
    short_string s = to_short(text);
    normalise_estimate(s);
    return std::string(view(s));
}

bool is_alphanumeric(char c) { return is_letter(c) || is_digit(c); }
bool is_mark(char c) { return c == 'V' || c == 'v'; }

// A word that may stand for a comparison star or a step count beside the
// estimate: a few letters or digits.
bool is_star_like(std::string_view word) {
    return !word.empty() && word.size() <= 4 &&
           std::all_of(word.begin(), word.end(), is_alphanumeric);
}

struct word {
    std::size_t first;
    std::size_t last;  // one past
};

std::vector<word> words_of(std::string_view text) {
    std::vector<word> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        if (i == text.size()) break;
        const std::size_t first = i;
        while (i < text.size() && text[i] != ' ') ++i;
        words.push_back({first, i});
    }
    return words;
}

// What the observer typed as the estimate the normaliser took: the words
// around its mark. The spaced form: the mark alone as a word, with a step
// count and a star on each side; the compact form: the word holding digit,
// mark, digit, with a star beside it where the word begins or ends with its
// step digit. Empty when no such mark is found.
std::string typed_estimate(std::string_view text, std::string_view written) {
    const std::vector<word> words = words_of(text);
    auto word_text = [&](std::size_t k) {
        return text.substr(words[k].first, words[k].last - words[k].first);
    };
    // The spaced form goes first, as in the normaliser.
    const bool compact_written = written.find_first_of(" ") == std::string_view::npos;
    (void)compact_written;
    std::size_t mark_word = words.size();
    bool spaced = false;
    for (std::size_t k = 0; k < words.size(); ++k) {
        const std::string_view w = word_text(k);
        if (w.size() == 1 && is_mark(w[0]) && k > 0 && k + 1 < words.size()) {
            mark_word = k;
            spaced = true;
            break;
        }
    }
    if (!spaced) {
        for (std::size_t k = 0; k < words.size() && mark_word == words.size(); ++k) {
            const std::string_view w = word_text(k);
            for (std::size_t i = 1; i + 1 < w.size(); ++i) {
                if (is_mark(w[i]) && is_digit(w[i - 1]) && is_digit(w[i + 1])) {
                    mark_word = k;
                    break;
                }
            }
        }
    }
    if (mark_word == words.size()) return {};
    std::size_t first = mark_word;
    std::size_t last = mark_word;
    const std::string_view w = word_text(mark_word);
    const std::size_t reach = spaced ? 2 : 1;
    const bool open_left = spaced || is_digit(w.front());
    const bool open_right = spaced || is_digit(w.back());
    while (open_left && first > 0 && mark_word - first < reach &&
           is_star_like(word_text(first - 1)))
        --first;
    while (open_right && last + 1 < words.size() && last - mark_word < reach &&
           is_star_like(word_text(last + 1)))
        ++last;
    return std::string(text.substr(words[first].first, words[last].last - words[first].first));
}

std::string alphanumerics(std::string_view text) {
    std::string kept;
    for (const char c : text) {
        if (is_alphanumeric(c)) kept += c;
    }
    return kept;
}

// The runs of characters of `typed` (letters and digits only) that `written`
// does not keep, by the longest common subsequence of the two.
std::vector<std::string> lost_runs(const std::string& typed, const std::string& written) {
    const std::size_t n = typed.size();
    const std::size_t m = written.size();
    std::vector<std::vector<std::uint16_t>> common(n + 1, std::vector<std::uint16_t>(m + 1, 0));
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t j = m; j-- > 0;) {
            common[i][j] = typed[i] == written[j]
                               ? static_cast<std::uint16_t>(common[i + 1][j + 1] + 1)
                               : std::max(common[i + 1][j], common[i][j + 1]);
        }
    }
    std::vector<std::string> runs;
    std::string run;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < n) {
        if (j < m && typed[i] == written[j]) {
            if (!run.empty()) runs.push_back(std::move(run)), run.clear();
            ++i;
            ++j;
        } else if (j < m && common[i][j + 1] >= common[i + 1][j]) {
            ++j;
        } else {
            run += typed[i];
            ++i;
        }
    }
    if (!run.empty()) runs.push_back(std::move(run));
    return runs;
}

// A "-" the canonical estimate has no place for: at either end, or right
// beside the mark where a step count belongs.
bool has_stray_marker(std::string_view written) {
    if (written.empty()) return false;
    if (written.front() == '-' || written.back() == '-') return true;
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (!is_mark(written[i])) continue;
        if ((i > 0 && written[i - 1] == '-') || (i + 1 < written.size() && written[i + 1] == '-'))
            return true;
    }
    return false;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k > 0) text += k + 1 == parts.size() ? " and " : ", ";
        text += parts[k];
    }
    return text;
}

void add_estimate_change(std::string_view source, const std::string& written, std::uint64_t number,
                         std::uint64_t result_number, std::vector<finding>& findings) {
    const std::string typed = typed_estimate(source, written);
    if (typed.empty()) return;
    const std::vector<std::string> lost = lost_runs(alphanumerics(typed), alphanumerics(written));
    const bool stray = has_stray_marker(written);
    if (lost.empty() && !stray) return;
    std::string text = "estimate written as " + written + in_result_line(result_number) + ", but " +
                       quoted(typed) + " was typed:";
    if (!lost.empty()) {
        text += ' ';
        text += joined(lost);
        text += lost.size() == 1 && lost[0].size() == 1 ? " is lost" : " are lost";
    }
    if (!lost.empty() && stray) text += ", and";
    if (stray) text += " a stray - stands in it";
    text += "; check the estimate";
    finding f = make(finding_kind::estimate_changed, number, std::move(text));
    f.typed = typed;
    f.written = written;
    findings.push_back(std::move(f));
}

void add_lone_v(const row_context& c, bool asked, const std::string& source, std::uint64_t number,
                std::vector<finding>& findings) {
    std::string why;
    if (c.estimate_from_next) {
        const std::string where =
            "the line after the row (line " + number_text(c.next_number) + ")";
        std::string own;
        if (c.row->length >= own_estimate_column)
            own = normalised(view(*c.row).substr(own_estimate_column - 1));
        if (!own.empty() && own != "V") {
            why = where + " holds no estimate, and it takes the place of the row's own estimate " +
                  own +
                  " at column 78; put the estimate on the line after the row, or the note further "
                  "down";
        } else if (source.find_first_not_of(' ') == std::string::npos) {
            why = where + (source.empty() ? " is empty" : " is blank");
        } else {
            why = where + " holds no estimate in a form varkon reads: " + quoted(source);
        }
    } else if (!asked) {
        why = "the row is shorter than column 78 (" + number_text(c.row->length) +
              " characters) and " +
              (c.next == nullptr ? std::string("is the last line of the file")
                                 : "the line after it (line " + number_text(c.next_number) +
                                       ") is another observation row") +
              ", so it has no estimate";
    } else {
        why = "the row's text from column 78 holds no estimate in a form varkon reads: " +
              quoted(source);
    }
    finding f = make(finding_kind::lone_v, number,
                     std::string("lone V to complete by hand")
                         .append(in_result_line(c.result_number))
                         .append(": ")
                         .append(why),
                     finding_weight::to_complete);
    f.typed = source;
    f.written.assign(1, 'V');
    findings.push_back(std::move(f));
}

// The estimate of the result line: what stands between the record's
// columns and the mark. Given the estimate the normaliser gives, true when
// the result line ends with it and a mark.
bool result_ends_with(const std::string& result, const std::string& estimate) {
    return result.size() > estimate.size() &&
           std::string_view(result).substr(result.size() - 1 - estimate.size(), estimate.size()) ==
               estimate;
}

// ---------------------------------------------------------------- the fields

// Where the Julian Date stands when the row is shifted by one column: the
// end of a message, or nothing.
std::string shift_hint(const short_string& row) {
    if (written_as_julian_date_at(row, julian_date_first + 1))
        return "; the row looks shifted one column right (the date stands in columns 20-31)";
    if (written_as_julian_date_at(row, julian_date_first - 1))
        return "; the row looks shifted one column left (the date stands in columns 18-29)";
    return {};
}

void add_field_findings(const short_string& row, std::uint64_t number,
                        std::vector<finding>& findings) {
    const short_string julian_date = column_slice(row, julian_date_first, julian_date_last);
    std::uint16_t code = 0;
    const real date = read_real(view(julian_date), code);
    if (code != 0) {
        std::string text = "the Julian Date " + quoted(view(julian_date)) +
                           " (columns 19-30) is no number and is read as 0: the result shows the "
                           "date -4712-01-01.500";
        text += shift_hint(row);
        findings.push_back(make(finding_kind::not_a_number, number, std::move(text)));
    } else {
        if (date < integer_to_real(earliest_julian_day) ||
            date > integer_to_real(latest_julian_day)) {
            findings.push_back(make(finding_kind::implausible_date, number,
                                    "the Julian Date " + quoted(view(julian_date)) +
                                        " (columns 19-30) is outside any plausible observing "
                                        "range (years 1800 to 2100, " +
                                        number_text(earliest_julian_day) + " to " +
                                        number_text(latest_julian_day) + ")"));
        }
        if (!in_summary_form(view(julian_date))) {
            findings.push_back(
                make(finding_kind::shifted_columns, number,
                     "the Julian Date " + quoted(view(julian_date)) +
                         " (columns 19-30) does not have its decimal point in column "
                         "26 with four decimals after it, so the result shows a "
                         "wrong Julian Date" +
                         shift_hint(row)));
        }
    }
    const short_string magnitude = column_slice(row, magnitude_first, magnitude_last);
    std::uint16_t magnitude_code = 0;
    read_real(view(magnitude), magnitude_code);
    if (magnitude_code != 0) {
        const bool blank = view(magnitude).find_first_not_of(' ') == std::string_view::npos;
        findings.push_back(make(finding_kind::not_a_number, number,
                                blank ? std::string("the magnitude (columns 32-35) is empty")
                                      : "the magnitude " + quoted(view(magnitude)) +
                                            " (columns 32-35) is no number; it is copied as it "
                                            "stands"));
    }
    const std::string_view fixed = view(row).substr(0, own_estimate_column - 1);
    if (const std::size_t at = fixed.find(tab); at != std::string_view::npos) {
        findings.push_back(make(finding_kind::near_row, number,
                                "a tab at column " + number_text(at + 1) +
                                    ": varkon counts it as one column, so the fields after it may "
                                    "stand in the wrong columns; use blanks"));
    }
}

void add_cut(const line_shape& shape, bool row, std::uint64_t number,
             std::vector<finding>& findings) {
    if (shape.length_in_file <= line_capacity) return;
    findings.push_back(make(
        finding_kind::cut_line, number,
        std::string(row ? "the row is " : "the line after the row is ") +
            number_text(shape.length_in_file) + " characters long; varkon " +
            (row ? "reads only its first 255" : "looks for the estimate in its first 255 only")));
}

}  // namespace

std::string shown(std::string_view text, std::size_t room) {
    std::string out;
    for (const char c : text) {
        if (out.size() >= room) {
            out += "...";
            break;
        }
        const auto b = static_cast<unsigned char>(c);
        if (b < 32 || b > 126 || c == '"' || c == '\\') {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += c;
            } else {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", unsigned{b});
                out += hex;
            }
        } else {
            out += c;
        }
    }
    return out;
}

bool has_plausible_julian_date(const short_string& line) {
    return plausible_at(line, julian_date_first);
}

void add_row_findings(const row_context& c, std::uint64_t number, std::vector<finding>& findings) {
    std::string source;
    const bool asked = estimate_source(c, source);
    const std::string estimate = asked ? normalised(source) : std::string("V");
    if (c.result != nullptr && result_ends_with(*c.result, estimate)) {
        if (estimate == "V") {
            add_lone_v(c, asked, source, number, findings);
        } else {
            add_estimate_change(source, estimate, number, c.result_number, findings);
        }
    }
    add_field_findings(*c.row, number, findings);
    add_cut(c.row_shape, true, number, findings);
}

void add_line_findings(const short_string& line, const line_shape& shape, std::uint64_t number,
                       bool follows_row, std::vector<finding>& findings) {
    const std::string_view text = view(line);
    auto looks_like_row = [](std::string_view candidate) {
        const short_string s = to_short(candidate);
        return is_observation_row(s) && has_plausible_julian_date(s);
    };
    const char* why = nullptr;
    if (text.starts_with(byte_order_mark) && looks_like_row(text.substr(byte_order_mark.size()))) {
        why = "a byte-order mark (bytes EF BB BF, from saving as UTF-8) stands in front of it";
    } else if (!text.empty() && (text[0] == tab || text[0] == ' ') &&
               looks_like_row(text.substr(text.find_first_not_of(" \t") == std::string_view::npos
                                              ? text.size()
                                              : text.find_first_not_of(" \t")))) {
        why = text[0] == tab ? "it starts with a tab" : "it starts with a blank";
    } else if (looks_like_row(std::string(" ").append(text))) {
        why = "it is shifted one column left (a character is missing at its start)";
    } else if (text.size() > 1 && looks_like_row(text.substr(1))) {
        why = "it is shifted one column right (a character too many at its start)";
    }
    if (why != nullptr) {
        findings.push_back(make(finding_kind::near_row, number,
                                std::string("this line looks like an observation row, but ") + why +
                                    ", so varkon does not take it as one and it is not converted"));
    }
    if (follows_row) add_cut(shape, false, number, findings);
}

}  // namespace varkon
