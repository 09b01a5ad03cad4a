#include "review/findings.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <tuple>

#include "driver/scan.h"
#include "estimate/estimate.h"
#include "numeric/decimal.h"
#include "numeric/real.h"
#include "record/column.h"
#include "record/constellation.h"
#include "review/characters.h"
#include "textio/text_file.h"

namespace varkon {

namespace {

using namespace std::string_view_literals;

// Columns of an observation row.
constexpr std::int16_t star_field_first = 9;
constexpr std::int16_t star_field_last = 18;
constexpr std::int16_t julian_date_first = 19;
constexpr std::int16_t julian_date_last = 30;
constexpr std::int16_t magnitude_first = 32;
constexpr std::int16_t magnitude_last = 35;
constexpr std::int16_t copied_last = 66;  // columns 63-66: chart and comments
constexpr std::size_t line_capacity = short_string_capacity;

constexpr char tab = '\t';

// In ten-thousandths of a day: a row dated more than `night_span` before
// the night's, or more than `long_gap` after it, is far from it.
constexpr std::int64_t night_span = 2 * 10000;
constexpr std::int64_t long_gap = 100 * 10000;

finding make(finding_kind kind, std::uint64_t line, std::string text, std::string hint = {},
             finding_severity severity = finding_severity::warning) {
    finding f;
    f.kind = kind;
    f.weight = finding_weight::warning;
    f.severity = severity;
    f.line = line;
    f.text = std::move(text);
    f.hint = std::move(hint);
    return f;
}

// The findings kept for reuse: enough for the findings of any common row.
constexpr std::size_t spare_findings_kept = 16;

// More than a std::string holds within itself.
constexpr std::size_t short_text_room = 32;

// Where the checks put the findings of a line: in `list`, from its place
// `used` on, over the findings it holds from an earlier line. A finding
// written over keeps its texts' storage, so that the common findings of a
// night are worded without new storage.
struct finding_out {
    std::vector<finding>& list;
    std::vector<finding>* spare = nullptr;  // findings kept for reuse, or none
    std::size_t used = 0;

    // A finding added in place, with empty texts.
    finding& add(finding_kind kind, std::uint64_t line,
                 finding_severity severity = finding_severity::warning) {
        if (used == list.size()) {
            if (spare != nullptr && !spare->empty()) {
                list.push_back(std::move(spare->back()));
                spare->pop_back();
            } else {
                // Every text of a new finding in storage of its own, the
                // short ones too: a finding then moves to and from the spare
                // ones by its pointers, with no bytes copied.
                finding& fresh = list.emplace_back();
                fresh.typed.reserve(short_text_room);
                fresh.written.reserve(short_text_room);
            }
        }
        finding& f = list[used++];
        f.kind = kind;
        f.weight = finding_weight::warning;
        f.severity = severity;
        f.line = line;
        f.column = 0;
        f.text.clear();
        f.hint.clear();
        f.result_line = 0;
        f.typed.clear();
        f.written.clear();
        return f;
    }

    void push(finding&& f) {
        if (used < list.size()) {
            list[used] = std::move(f);
        } else {
            list.push_back(std::move(f));
        }
        ++used;
    }

    // Ends the line: the findings left from the earlier line are taken out
    // of `list`, a few of them kept for reuse.
    void finish() {
        while (list.size() > used) {
            if (spare != nullptr && spare->size() < spare_findings_kept)
                spare->push_back(std::move(list.back()));
            list.pop_back();
        }
    }
};

finding& at_column(finding& f, std::size_t column) {
    f.column = static_cast<std::uint32_t>(column);
    return f;
}

void append_quoted(std::string& out, std::string_view text, std::size_t room = 60) {
    out += '"';
    append_shown(out, text, room);
    out += '"';
}

std::string quoted(std::string_view text, std::size_t room = 60) {
    std::string text_in_quotes;
    append_quoted(text_in_quotes, text, room);
    return text_in_quotes;
}

// Room for pieces of known most length, kept apart from the text: they
// are copied into it with no check each, and appended to the text in one
// piece when the room is closed. `most` bounds what is put.
class text_room {
  public:
    static constexpr std::size_t capacity = 320;

    text_room(std::string& text, std::size_t most) : text_(text), at_(room_), end_(room_ + most) {
        assert(most <= capacity);
    }
    text_room(const text_room&) = delete;
    text_room& operator=(const text_room&) = delete;
    ~text_room() { text_.append(room_, static_cast<std::size_t>(at_ - room_)); }

    void put(std::string_view piece) {
        assert(piece.size() <= static_cast<std::size_t>(end_ - at_));
        std::memcpy(at_, piece.data(), piece.size());
        at_ += piece.size();
    }
    void put(char c) {
        assert(at_ < end_);
        *at_++ = c;
    }
    void put_number(std::uint64_t n) {
        assert(end_ - at_ >= 20);
        at_ = put_decimal(at_, n);
    }

  private:
    std::string& text_;
    char room_[capacity];
    char* at_;
    [[maybe_unused]] char* end_;
};

// The most characters a number takes.
constexpr std::size_t number_room = 20;

std::string number_text(std::uint64_t n) { return std::to_string(n); }

std::string plural(std::uint64_t n, const char* one, const char* many) {
    return number_text(n) + " " + (n == 1 ? one : many);
}

// Where the line stands in the result file, which is the file the observer
// completes: " in result line 5".
constexpr std::string_view in_result_line_words = " in result line "sv;

std::string in_result_line(std::uint64_t n) {
    return n == 0 ? std::string() : std::string(in_result_line_words) + number_text(n);
}

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k > 0) text += k + 1 == parts.size() ? " and " : ", ";
        text += parts[k];
    }
    return text;
}

bool is_blank_text(std::string_view text) {
    return text.find_first_not_of(' ') == std::string_view::npos;
}

// The columns `first` to `last` of a row, padded with blanks, in `storage`.
std::string_view padded_columns(const short_string& row, std::int16_t first, std::int16_t last,
                                short_string& storage) {
    storage = column_slice(row, first, last);
    return view(storage);
}

// The columns `first` to `last` of a row, as a slice of them gives them: a
// view into the row when it reaches them, else the slice, padded with
// blanks, in `storage`.
std::string_view columns(const short_string& row, std::int16_t first, std::int16_t last,
                         short_string& storage) {
    if (row.length >= last)
        return std::string_view(row.chars.data() + (first - 1),
                                static_cast<std::size_t>(last - first + 1));
    return padded_columns(row, first, last, storage);
}

// The Julian Date field read as the record reads it; `code` 0 when it is a
// number.
real julian_date_of(const short_string& line, std::int16_t first, std::uint16_t& code) {
    short_string storage;
    return read_real(columns(line, first, static_cast<std::int16_t>(first + 11), storage), code);
}

bool plausible_at(const short_string& line, std::int16_t first) {
    std::uint16_t code = 0;
    const real date = julian_date_of(line, first, code);
    return code == 0 && date >= integer_to_real(earliest_julian_day) &&
           date <= integer_to_real(latest_julian_day);
}

// True for a Julian Date field as the summary writes it: digits with
// blanks before them, the point in its seventh place from the left (column
// 26), four decimals. Its date, in ten-thousandths of a day, is then
// `date`.
bool in_summary_form(std::string_view field, std::int64_t& date) {
    if (field.size() != 12 || field[7] != '.') return false;
    // The usual field: all twelve places but the point are digits.
    if (is_digit(field[0])) {
        std::uint64_t value = 0;
        if (!read_plain_julian_date(field, value)) return false;
        date = static_cast<std::int64_t>(value);
        return true;
    }
    std::size_t i = 0;
    while (i < 7 && field[i] == ' ') ++i;
    if (i == 7) return false;
    std::int64_t value = 0;
    for (; i < field.size(); ++i) {
        if (i == 7) continue;
        if (!is_digit(field[i])) return false;
        value = value * 10 + (field[i] - '0');
    }
    date = value;
    return true;
}

// True for blanks, then digits, then a point with digits after it or
// nothing: a number as read_real reads it, told without reading it.
bool is_plain_decimal(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    const std::size_t first = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    if (i < text.size() && text[i] == '.') {
        const std::size_t point = i++;
        while (i < text.size() && is_digit(text[i])) ++i;
        if (i == point + 1) return false;  // no digit after the point
    } else if (i == first) {
        return false;  // no digit at all
    }
    return i == text.size();
}

// True when the twelve columns from `first` hold a Julian Date in the form
// of the summary, seven digits, a point and four decimals, within the
// observing range: the sign of a row shifted by a column.
bool written_as_julian_date_at(const short_string& line, std::int16_t first) {
    short_string storage;
    const std::string_view text =
        columns(line, first, static_cast<std::int16_t>(first + 11), storage);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == 7 ? text[i] != '.' : !is_digit(text[i])) return false;
    }
    return plausible_at(line, first);
}

// Three capital letters as a number below 26^3; -1 for any other text.
constexpr int capitals_index(std::string_view three) {
    int index = 0;
    for (const char c : three) {
        if (c < 'A' || c > 'Z') return -1;
        index = index * 26 + (c - 'A');
    }
    return index;
}

// A bit for every three capitals, set for the 88 keys: a row's
// constellation is looked up in one step.
constexpr std::size_t capital_triples = 26 * 26 * 26;
using key_bits = std::array<std::uint64_t, (capital_triples + 63) / 64>;
constexpr key_bits constellation_key_bits = [] {
    key_bits bits{};
    for (const constellation_row& r : constellation_table) {
        const int k = capitals_index(r.key);
        bits[static_cast<std::size_t>(k) / 64] |= std::uint64_t{1} << (k % 64);
    }
    return bits;
}();

bool is_constellation_key(std::string_view text) {
    if (text.size() != 3) return false;
    const int k = capitals_index(text);
    return k >= 0 &&
           (constellation_key_bits[static_cast<std::size_t>(k) / 64] >> (k % 64) & 1) != 0;
}

bool is_iau_form(std::string_view text) {
    if (text.size() != 3) return false;
    return std::any_of(
        constellation_table.begin(), constellation_table.end(), [&](const constellation_row& r) {
            return r.iau_form[0] == text[0] && r.iau_form[1] == text[1] && r.iau_form[2] == text[2];
        });
}

// ------------------------------------------------------------ the estimate

// The text the scan gives the normaliser for this row; false when the row
// is shorter than column 78 and the scan writes "V" without asking.
bool estimate_source(const row_context& c, std::string_view& source) {
    if (c.estimate_from_next) {
        source = view(*c.next);
        return true;
    }
    if (c.row->length < own_estimate_column) return false;
    source = view(*c.row).substr(own_estimate_column - 1);
    return true;
}

std::string normalised(std::string_view text) {
    short_string s = to_short(text);
    normalise_estimate(s);
    return std::string(view(s));
}

// The row's own estimate from column 78, "V" when it has none, normalised
// in `storage` when the row reaches column 78.
std::string_view own_estimate_in(const short_string& row, short_string& storage) {
    if (row.length < own_estimate_column) return "V"sv;
    storage.length = 0;
    append(storage, view(row).substr(own_estimate_column - 1));
    normalise_estimate(storage);
    return view(storage);
}

// The same, as a text of its own.
std::string own_estimate(const short_string& row) {
    short_string storage;
    return std::string(own_estimate_in(row, storage));
}

// The ASCII letters and digits, a byte each: every estimate of a night is
// compared letter by letter with what was typed.
constexpr std::array<bool, 256> alphanumeric_bytes = [] {
    std::array<bool, 256> bytes{};
    for (int b = 0; b < 256; ++b)
        bytes[static_cast<std::size_t>(b)] =
            (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9');
    return bytes;
}();

bool is_alphanumeric(char c) { return alphanumeric_bytes[static_cast<unsigned char>(c)]; }
bool is_mark(char c) { return c == 'V' || c == 'v'; }

// True for the estimate "V" alone: no estimate.
bool is_lone_v(std::string_view estimate) { return estimate.size() == 1 && estimate[0] == 'V'; }

// A word that may stand for a comparison star or a step count beside the
// estimate: a label of a few letters, or a number. Longer words are the
// observer's notes, never lost from the estimate.
bool is_star_like(std::string_view word) {
    if (word.empty()) return false;
    if (std::all_of(word.begin(), word.end(), is_digit)) return word.size() <= 4;
    return word.size() <= 3 && std::all_of(word.begin(), word.end(), is_alphanumeric);
}

struct word {
    std::size_t first;
    std::size_t last;  // one past
};

// The words of a text of a line, kept in place: a line of 255 characters
// holds at most 128 words.
struct word_list {
    std::array<word, line_capacity / 2 + 1> items;
    std::size_t count = 0;
    std::size_t size() const { return count; }
    const word& operator[](std::size_t k) const { return items[k]; }
};

word_list words_of(std::string_view text) {
    word_list words;
    std::size_t i = 0;
    while (i < text.size() && words.count < words.items.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        if (i == text.size()) break;
        const std::size_t first = i;
        while (i < text.size() && text[i] != ' ') ++i;
        words.items[words.count++] = {first, i};
    }
    return words;
}

// What the observer typed as the estimate the normaliser took: the words
// around its mark. The spaced form: the mark alone as a word, with a step
// count and a star on each side; the compact form: the word holding digit,
// mark, digit, with a star beside it where the word begins or ends with its
// step digit. Empty when no such mark is found.
std::string typed_estimate(std::string_view text) {
    const word_list words = words_of(text);
    auto word_text = [&](std::size_t k) {
        return text.substr(words[k].first, words[k].last - words[k].first);
    };
    // The spaced form goes first, as in the normaliser.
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

// True when the letters and digits of `a` and of `b` are the same, in the
// same order.
bool same_alphanumerics(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    for (;;) {
        while (i < a.size() && !is_alphanumeric(a[i])) ++i;
        while (j < b.size() && !is_alphanumeric(b[j])) ++j;
        if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
        if (a[i++] != b[j++]) return false;
    }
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

std::string lost_words(const std::vector<std::string>& lost) {
    return joined(lost) + (lost.size() == 1 ? " is lost" : " are lost");
}

// An estimate the normaliser takes otherwise than it was typed: what it
// drops, and a "-" it keeps where none belongs.
void add_estimate_change(std::string_view source, std::string_view written, std::uint64_t number,
                         std::uint64_t result_number, finding_out& findings) {
    const bool stray = has_stray_marker(written);
    // The usual case: every letter and digit of the text is in the estimate.
    // Most often the text is the estimate itself, as the normaliser writes it.
    if (!stray && (source == written || same_alphanumerics(source, written))) return;
    const std::string written_kept = alphanumerics(written);
    const std::string typed = typed_estimate(source);
    if (typed.empty()) return;
    const std::string typed_kept = alphanumerics(typed);
    if (typed_kept == written_kept && !stray) return;
    const std::vector<std::string> lost = lost_runs(typed_kept, written_kept);
    if (lost.empty() && !stray) return;
    std::string text;
    std::string hint;
    if (typed == written) {
        // Nothing changed: what is wrong is the "-" itself.
        text = "the estimate " + std::string(written) + in_result_line(result_number) +
               " has a - with no number of a comparison star beside it";
        hint = "write the comparison star's number beside the -, or remove the -";
    } else {
        text = "estimate written as " + std::string(written) + in_result_line(result_number) +
               ", but " + quoted(typed) + " was typed:";
        if (!lost.empty()) text += ' ' + lost_words(lost);
        if (!lost.empty() && stray) text += ", and";
        if (stray) text += " a stray - stands in it";
        const bool compact = typed.find(' ') == std::string::npos;
        hint = compact ? "a compact estimate takes one digit on each side of the V (a2V3b); "
                         "write longer step counts with blanks (a 12 V 3 b)"
                       : "write one blank between the parts of the estimate (a 3 V 4 b)";
    }
    finding f = make(finding_kind::estimate_changed, number, std::move(text), std::move(hint));
    f.result_line = result_number;
    f.typed = typed;
    f.written = written;
    findings.push(std::move(f));
}

// The estimate with its tabs as blanks, when that gives an estimate where
// the text as typed gives none.
std::string estimate_with_blanks_for_tabs(std::string_view source) {
    if (source.find(tab) == std::string_view::npos) return {};
    std::string blanks(source);
    std::replace(blanks.begin(), blanks.end(), tab, ' ');
    const std::string estimate = normalised(blanks);
    return is_lone_v(estimate) ? std::string() : estimate;
}

// The place of a lone V, in front of why: "lone V to complete by hand in
// result line 5: ".
constexpr std::string_view lone_v_lead = "lone V to complete by hand"sv;
constexpr std::size_t lone_v_lead_room =
    lone_v_lead.size() + in_result_line_words.size() + number_room + 2;

void put_lone_v_lead(text_room& room, std::uint64_t result_number) {
    room.put(lone_v_lead);
    if (result_number != 0) {
        room.put(in_result_line_words);
        room.put_number(result_number);
    }
    room.put(": "sv);
}

void add_lone_v(night_checks& night, const row_context& c, bool asked, std::string_view source,
                std::uint64_t number, finding_out& findings) {
    // Built in place, each text in one piece where it can be: a night has a
    // lone V on every third row or so.
    finding& f = findings.add(finding_kind::lone_v, number);
    std::string& text = f.text;
    std::string& hint = f.hint;
    std::size_t column = 0;
    if (!asked) {
        // The row ends before column 78 and the scan asks no line for an
        // estimate: the commonest lone V of a night.
        constexpr std::string_view shorter = "the row is shorter than column 78 ("sv;
        constexpr std::string_view characters = " characters) and "sv;
        constexpr std::string_view last = "is the last line of the file"sv;
        constexpr std::string_view line_after = "the line after it (line "sv;
        constexpr std::string_view another = ") is another observation row"sv;
        constexpr std::string_view no_estimate = ", so it has no estimate"sv;
        text_room room(text, lone_v_lead_room + shorter.size() + number_room + characters.size() +
                                 line_after.size() + number_room + another.size() +
                                 no_estimate.size());
        put_lone_v_lead(room, c.result_number);
        room.put(shorter);
        room.put_number(c.row->length);
        room.put(characters);
        if (c.next == nullptr) {
            room.put(last);
        } else {
            room.put(line_after);
            room.put_number(c.next_number);
            room.put(another);
        }
        room.put(no_estimate);
        hint.append("write the estimate from column 78 of the row, or on a line after it"sv);
    } else if (c.estimate_from_next) {
        night.lone_row = number;
        night.lone_estimate_line = c.next_number;
        const bool blank = is_blank_text(source);
        night.lone_estimate_line_empty = blank;
        constexpr std::string_view line_after = "the line after the row (line "sv;
        {
            text_room room(text, lone_v_lead_room + line_after.size() + number_room + 1);
            put_lone_v_lead(room, c.result_number);
            room.put(line_after);
            room.put_number(c.next_number);
            room.put(')');
        }
        short_string own_storage;
        const std::string_view own = own_estimate_in(*c.row, own_storage);
        if (!is_lone_v(own)) {
            text += " holds no estimate, and it takes the place of the row's own estimate "sv;
            text += own;
            text += " at column 78"sv;
            hint = "put the estimate on the line after the row, or the note further down"sv;
            column = own_estimate_column;
        } else if (blank) {
            text += source.empty() ? " is empty"sv : " is blank"sv;
            hint = "write the estimate on line "sv;
            append_number(hint, c.next_number);
        } else if (!estimate_with_blanks_for_tabs(source).empty()) {
            text += " holds "sv;
            append_quoted(text, source);
            text += " with tabs between its parts, and varkon takes a tab for no blank"sv;
            hint = "tabs stand between the parts; use blanks"sv;
        } else {
            text += " holds no estimate in a form varkon reads: "sv;
            append_quoted(text, source);
            if (source.find(tab) != std::string::npos) text += ", with a tab in it"sv;
            hint = "write the estimate on line "sv;
            append_number(hint, c.next_number);
            hint += " as a 3 V 4 b or a3V4b"sv;
        }
    } else {
        column = own_estimate_column;
        {
            text_room room(text, lone_v_lead_room);
            put_lone_v_lead(room, c.result_number);
        }
        if (!estimate_with_blanks_for_tabs(source).empty()) {
            text += "the row's text from column 78, "sv;
            append_quoted(text, source);
            text += ", has tabs between its parts, and varkon takes a tab for no blank"sv;
            hint = "tabs stand between the parts; use blanks"sv;
        } else {
            text += "the row's text from column 78 holds no estimate in a form varkon reads: "sv;
            append_quoted(text, source);
            hint = "write the estimate from column 78 as a 3 V 4 b or a3V4b"sv;
        }
    }
    f.weight = finding_weight::to_complete;
    f.result_line = c.result_number;
    f.typed.append(source);
    f.written.push_back('V');
    at_column(f, column);
}

// The row's own estimate, from column 78, given up for a different one on
// the line after the row.
void add_estimate_replaced(const row_context& c, std::string_view written, std::uint64_t number,
                           finding_out& findings) {
    if (!c.estimate_from_next || is_lone_v(written)) return;
    const std::string own = own_estimate(*c.row);
    if (is_lone_v(own) || own == written) return;
    finding f = make(finding_kind::estimate_replaced, number,
                     "the row's own estimate " + own + " (column 78) is lost: the estimate " +
                         std::string(written) + " of the line after the row (line " +
                         number_text(c.next_number) + ") is written in its place" +
                         in_result_line(c.result_number),
                     "keep one of the two: delete the row's own estimate or the line after it");
    f.result_line = c.result_number;
    f.typed = own;
    f.written = written;
    findings.push(std::move(at_column(f, own_estimate_column)));
}

// A row's own estimate begun left of column 78, in the columns 67-77 that
// nothing reads: what was typed, and what the result carries instead.
void add_estimate_too_far_left(const row_context& c, std::string_view written, std::uint64_t number,
                               finding_out& findings) {
    constexpr std::size_t unread_first = 67;
    if (c.estimate_from_next || c.row->length < unread_first) return;
    const std::string_view unread =
        view(*c.row).substr(unread_first - 1, own_estimate_column - unread_first);
    const std::size_t begins = unread.find_first_not_of(' ');
    if (begins == std::string_view::npos) return;
    const std::string_view text = view(*c.row).substr(unread_first - 1);
    const std::string wide = normalised(text);
    if (is_lone_v(wide) || wide == written ||
        alphanumerics(wide).size() <= alphanumerics(written).size())
        return;
    std::string typed = typed_estimate(text);
    if (typed.empty()) typed = wide;
    finding f = make(finding_kind::estimate_changed, number,
                     "the estimate " + quoted(typed) + " begins at column " +
                         number_text(unread_first + begins) +
                         ", but varkon reads a row's estimate from column 78 on: it writes " +
                         std::string(written) + in_result_line(c.result_number),
                     "begin the estimate at column 78");
    f.result_line = c.result_number;
    f.typed = typed;
    f.written = written;
    findings.push(std::move(at_column(f, unread_first + begins)));
}

// Characters that are not ASCII in the text an estimate is taken from: named,
// with what the estimate loses by them.
void add_estimate_characters(std::string_view source, std::string_view written,
                             std::string_view where, std::size_t first_column, std::uint64_t number,
                             std::uint64_t result_number, finding_out& findings) {
    const std::vector<character_run> runs = characters_not_ascii(source);
    if (runs.empty()) return;
    // What the estimate would be with each such character a blank, or left
    // out: whichever keeps more of what was typed.
    std::string as_blanks(source);
    std::string left_out;
    std::size_t from = 0;
    for (const character_run& run : runs) {
        std::fill_n(as_blanks.begin() + static_cast<std::ptrdiff_t>(run.first), run.size, ' ');
        left_out.append(source.substr(from, run.first - from));
        from = run.first + run.size;
    }
    left_out.append(source.substr(from));
    std::string meant = normalised(as_blanks);
    const std::string other = normalised(left_out);
    if (alphanumerics(other).size() > alphanumerics(meant).size()) meant = other;
    std::vector<std::string> lost = is_lone_v(meant)
                                        ? std::vector<std::string>{}
                                        : lost_runs(alphanumerics(meant), alphanumerics(written));
    // A character that is no ASCII within the estimate typed, or in the word
    // beside it (a comparison star "č"), is lost with its word when the
    // result does not keep it.
    const std::string typed = typed_estimate(source);
    std::size_t span_first = source.size();
    std::size_t span_last = 0;
    if (const std::size_t at = typed.empty() ? std::string_view::npos : source.find(typed);
        at != std::string_view::npos) {
        span_first = at;
        span_last = at + typed.size();
        while (span_first > 0 && source[span_first - 1] == ' ') --span_first;
        while (span_first > 0 && source[span_first - 1] != ' ') --span_first;
        while (span_last < source.size() && source[span_last] == ' ') ++span_last;
        while (span_last < source.size() && source[span_last] != ' ') ++span_last;
    }
    for (const character_run& run : runs) {
        if (!run.letter || run.first < span_first || run.first >= span_last) continue;
        const std::string character(source.substr(run.first, run.size));
        if (written.find(character) != std::string_view::npos) continue;
        if (std::find(lost.begin(), lost.end(), character) == lost.end()) lost.push_back(character);
    }
    const std::vector<character_run> in_written = characters_not_ascii(written);
    if (lost.empty() && in_written.empty()) return;
    const character_run& run = runs.front();
    std::string text = where.empty() ? std::string("the estimate") : std::string(where);
    text += " holds " + run.name;
    if (runs.size() > 1)
        text += " and " + plural(runs.size() - 1, "more character", "more characters") +
                " that are no ASCII";
    text += ", which varkon takes for no blank and no letter";
    if (!lost.empty()) {
        text += ": " + lost_words(lost) + " (written " + std::string(written) +
                in_result_line(result_number) + ")";
    } else {
        const character_run& kept = in_written.front();
        const std::string before = shown(written.substr(0, kept.first));
        const std::string after = shown(written.substr(kept.first + kept.size));
        text += ": the estimate" + in_result_line(result_number) + " carries it";
        if (!before.empty() && !after.empty()) {
            text += ", between " + before + " and " + after;
        } else if (!before.empty()) {
            text += ", after " + before;
        } else if (!after.empty()) {
            text += ", before " + after;
        }
    }
    finding f = make(finding_kind::not_ascii, number, std::move(text),
                     run.letter ? std::string("name the comparison stars with the letters A to Z")
                                : "type the estimate with plain letters, digits and blanks (" +
                                      (is_lone_v(meant) ? std::string("a 3 V 4 b") : meant) + ")");
    f.result_line = result_number;
    f.typed = source;
    f.written = written;
    if (first_column != 0) at_column(f, first_column + run.first);
    findings.push(std::move(f));
}

// The estimate of the result line: what stands between the record's
// columns and the mark. Given the estimate the normaliser gives, true when
// the result line ends with it and a mark.
bool result_ends_with(std::string_view result, std::string_view estimate) {
    return result.size() > estimate.size() &&
           result.substr(result.size() - 1 - estimate.size(), estimate.size()) == estimate;
}

// ---------------------------------------------------------------- the fields

// Where the Julian Date stands when the row is shifted by one column: the
// end of a message, or nothing.
std::string shift_hint(const short_string& row) {
    if (written_as_julian_date_at(row, julian_date_first + 1))
        return "the row looks shifted one column right (the date stands in columns 20-31)";
    if (written_as_julian_date_at(row, julian_date_first - 1))
        return "the row looks shifted one column left (the date stands in columns 18-29)";
    return {};
}

const char* const julian_date_form_hint =
    "write the Julian Date in columns 19-30 as seven digits, a point and four decimals "
    "(2448765.4321)";

// True for a Julian Date in ten-thousandths of a day within the observing
// range.
bool in_observing_range(std::int64_t ten_thousandths) {
    return ten_thousandths >= static_cast<std::int64_t>(earliest_julian_day) * 10000 &&
           ten_thousandths <= static_cast<std::int64_t>(latest_julian_day) * 10000;
}

// True for the usual fields of a row, about which there is nothing to say:
// the Julian Date as the summary writes it, within the observing range, a
// plain magnitude, no tab. The date, in ten-thousandths of a day, is then
// `date`.
bool has_usual_fields(const short_string& row, std::uint8_t kinds, std::int64_t& date) {
    std::uint64_t ten_thousandths = 0;
    if ((kinds & has_tab) != 0 || row.length < magnitude_last ||
        !read_plain_julian_date(std::string_view(row.chars.data() + (julian_date_first - 1),
                                                 julian_date_last - julian_date_first + 1),
                                ten_thousandths))
        return false;
    date = static_cast<std::int64_t>(ten_thousandths);
    return in_observing_range(date) &&
           is_plain_decimal(std::string_view(row.chars.data() + (magnitude_first - 1),
                                             magnitude_last - magnitude_first + 1));
}

// Returns whether the Julian Date is in the summary's form, with its date
// in ten-thousandths of a day in `date` then.
bool add_field_findings(const short_string& row, std::uint8_t kinds, std::uint64_t number,
                        std::uint64_t result_number, std::int64_t& date_in_form,
                        finding_out& findings) {
    short_string date_storage;
    const std::string_view julian_date =
        columns(row, julian_date_first, julian_date_last, date_storage);
    // The usual date, in the summary's form within the observing range, is
    // judged on its digits; any other is read as the record reads it.
    const bool in_form = in_summary_form(julian_date, date_in_form);
    std::uint16_t code = 0;
    bool plausible = false;
    if (in_form) {
        plausible = in_observing_range(date_in_form);
    } else {
        const real date = read_real(julian_date, code);
        plausible = code == 0 && date >= integer_to_real(earliest_julian_day) &&
                    date <= integer_to_real(latest_julian_day);
    }
    // Only a date out of its form can be a shifted one.
    const std::string shift = in_form ? std::string() : shift_hint(row);
    if (code != 0) {
        finding f = make(finding_kind::not_a_number, number,
                         "the Julian Date " + quoted(julian_date) +
                             " (columns 19-30) is no number and is read as 0: the result shows "
                             "the date -4712-01-01.500" +
                             in_result_line(result_number),
                         shift.empty() ? julian_date_form_hint : shift);
        f.result_line = result_number;
        findings.push(std::move(at_column(f, julian_date_first)));
    } else {
        if (!plausible) {
            finding f = make(finding_kind::implausible_date, number,
                             "the Julian Date " + quoted(julian_date) +
                                 " (columns 19-30) is outside any plausible observing range "
                                 "(years 1800 to 2100, " +
                                 number_text(earliest_julian_day) + " to " +
                                 number_text(latest_julian_day) + ")",
                             "check the digits of the date");
            findings.push(std::move(at_column(f, julian_date_first)));
        }
        if (!in_form) {
            finding f = make(finding_kind::shifted_columns, number,
                             "the Julian Date " + quoted(julian_date) +
                                 " (columns 19-30) does not have its decimal point in column "
                                 "26 with four decimals after it, so the result shows a wrong "
                                 "Julian Date" +
                                 in_result_line(result_number),
                             shift.empty() ? julian_date_form_hint : shift);
            f.result_line = result_number;
            findings.push(std::move(at_column(f, julian_date_first)));
        }
    }
    short_string magnitude_storage;
    const std::string_view magnitude =
        columns(row, magnitude_first, magnitude_last, magnitude_storage);
    std::uint16_t magnitude_code = 0;
    if (!is_plain_decimal(magnitude)) read_real(magnitude, magnitude_code);
    if (magnitude_code != 0) {
        const bool blank = is_blank_text(magnitude);
        finding f = make(finding_kind::not_a_number, number,
                         blank ? std::string("the magnitude (columns 32-35) is empty")
                               : "the magnitude " + quoted(magnitude) +
                                     " (columns 32-35) is no number; it is copied as it stands",
                         "write the magnitude in columns 32-35 with a point (12.5)");
        findings.push(std::move(at_column(f, magnitude_first)));
    }
    const std::string_view fixed = view(row).substr(0, own_estimate_column - 1);
    if (const std::size_t at = (kinds & has_tab) != 0 ? fixed.find(tab) : std::string_view::npos;
        at != std::string_view::npos) {
        finding f = make(finding_kind::tab, number,
                         "a tab at column " + number_text(at + 1) +
                             ": varkon counts it as one column, so the fields after it may "
                             "stand in the wrong columns",
                         "use blanks");
        findings.push(std::move(at_column(f, at + 1)));
    }
    return in_form;
}

// The constellation among the 88 that `text` most likely means: the one
// that is one edit away (a letter changed, two letters swapped, one too
// many or one missing), or the same letters in capitals. Empty when there
// is no single one.
std::string_view likely_constellation(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (is_constellation_key(upper))
        return std::find_if(constellation_table.begin(), constellation_table.end(),
                            [&](const constellation_row& r) { return r.key == upper; })
            ->key;
    auto one_edit = [](std::string_view a, std::string_view b) {
        if (a.size() == b.size()) {
            std::size_t first = a.size();
            std::size_t differences = 0;
            for (std::size_t i = 0; i < a.size(); ++i) {
                if (a[i] != b[i]) {
                    if (differences++ == 0) first = i;
                }
            }
            if (differences == 1) return true;
            return differences == 2 && first + 1 < a.size() && a[first] == b[first + 1] &&
                   a[first + 1] == b[first] && a.substr(first + 2) == b.substr(first + 2);
        }
        if (a.size() + 1 != b.size() && b.size() + 1 != a.size()) return false;
        const std::string_view longer = a.size() > b.size() ? a : b;
        const std::string_view shorter = a.size() > b.size() ? b : a;
        for (std::size_t skip = 0; skip < longer.size(); ++skip) {
            if (longer.substr(0, skip) == shorter.substr(0, skip) &&
                longer.substr(skip + 1) == shorter.substr(skip))
                return true;
        }
        return false;
    };
    std::string_view found;
    for (const constellation_row& r : constellation_table) {
        if (one_edit(upper, r.key)) {
            if (!found.empty()) return {};  // more than one: no guess
            found = r.key;
        }
    }
    return found;
}

// What the result's name column shows for the star field, as the record
// writes it.
std::string name_column(std::string_view name, std::string_view constellation) {
    std::string column(name);
    column += ' ';
    column += view(iau_constellation(to_short(constellation)));
    return column;
}

// True for the usual star field, with nothing to name: all ASCII, a name,
// one blank, one of the 88 constellations in capitals, and blanks after it.
bool is_usual_star_field(const short_string& row, std::uint8_t kinds) {
    if ((kinds & has_non_ascii) != 0 || row.length < star_field_last) return false;
    constexpr std::size_t width = star_field_last - star_field_first + 1;
    const char* const field = row.chars.data() + (star_field_first - 1);
    if (field[0] == ' ') return false;
    std::size_t blank = 1;
    while (blank < width && field[blank] != ' ') ++blank;
    const std::size_t first = blank + 1;
    if (first + 3 > width || (first + 3 < width && field[first + 3] != ' ')) return false;
    return is_constellation_key(std::string_view(field + first, 3));
}

void add_star_field_findings(const short_string& row, std::uint8_t kinds, std::uint64_t number,
                             std::uint64_t result_number, finding_out& findings) {
    short_string storage;
    const std::string_view field = columns(row, star_field_first, star_field_last, storage);
    auto add = [&](finding_kind kind, std::string text, std::string hint, std::size_t column) {
        finding f = make(kind, number, std::move(text), std::move(hint));
        f.result_line = result_number;
        findings.push(std::move(at_column(f, column)));
    };
    const std::size_t blank = field.find(' ');
    const std::vector<character_run> odd =
        (kinds & has_non_ascii) != 0 ? characters_not_ascii(field) : std::vector<character_run>{};
    if (!odd.empty()) {
        std::string shows;
        if (blank != std::string_view::npos) {
            const std::string_view after = field.substr(blank + 1);
            shows = name_column(field.substr(0, blank), after.substr(0, after.find(' ')));
        } else {
            shows = std::string(field) + " ";
        }
        add(finding_kind::not_ascii,
            "the star field " + quoted(field) + " (columns 9-18) holds " + odd.front().name +
                ", which is no blank and no letter to varkon: the result shows " + quoted(shows) +
                in_result_line(result_number),
            "type the star's name with plain letters and one blank (SS CYG)",
            star_field_first + odd.front().first);
    }
    if (blank == std::string_view::npos) {
        add(finding_kind::star_field_without_blank,
            "the star field " + quoted(field) +
                " (columns 9-18) has no blank between the name and the constellation: the "
                "result shows " +
                quoted(std::string(field) + " ") + in_result_line(result_number) +
                " and every later column moves one place right",
            "write the name, one blank and the constellation within columns 9-18 (V1500 CYG)",
            star_field_first);
        return;
    }
    const std::string_view name = field.substr(0, blank);
    std::string_view rest = field.substr(blank + 1);
    const std::size_t end = rest.find(' ');
    const std::string_view constellation = rest.substr(0, end);
    if (constellation.empty()) {
        const std::size_t after = rest.find_first_not_of(' ');
        const std::string_view dropped =
            after == std::string_view::npos ? std::string_view() : rest.substr(after);
        std::string text = "the star field " + quoted(field) + " (columns 9-18) ";
        text += name.empty() ? "begins with a blank" : "has two blanks after the name";
        text += ", so the constellation is empty: the result shows " +
                quoted(name_column(name, "")) + in_result_line(result_number);
        if (!dropped.empty()) {
            const std::string_view lost_word = dropped.substr(0, dropped.find(' '));
            text += " and " + std::string(lost_word) + " is lost";
        }
        add(finding_kind::empty_constellation, std::move(text),
            "write one blank between the name and the constellation (R CYG)",
            star_field_first + blank + 1);
        return;
    }
    if (name.empty()) {
        add(finding_kind::empty_constellation,
            "the star field " + quoted(field) +
                " (columns 9-18) begins with a blank, so the name is empty and " +
                std::string(constellation) + " is taken for the constellation: the result shows " +
                quoted(name_column(name, constellation)) + in_result_line(result_number),
            "write the name from column 9 (R CYG)", star_field_first);
        return;
    }
    if (is_constellation_key(constellation) || is_iau_form(constellation)) return;
    if (!characters_not_ascii(constellation).empty()) return;  // named above
    const std::string_view likely = likely_constellation(constellation);
    std::string text = "the constellation " + std::string(constellation) +
                       " is none of the 88: the result shows " +
                       quoted(name_column(name, constellation)) + in_result_line(result_number);
    std::string hint =
        likely.empty()
            ? std::string("write the IAU abbreviation in capitals (CYG, UMA)")
            : "write " + std::string(likely) + " if " + std::string(likely) + " is meant";
    add(finding_kind::unknown_constellation, std::move(text), std::move(hint),
        star_field_first + blank + 1);
}

void add_short_row(const short_string& row, std::uint64_t number, std::uint64_t result_number,
                   finding_out& findings) {
    if (row.length >= copied_last) return;
    finding f = make(finding_kind::short_row, number,
                     "the row ends at column " + number_text(row.length) +
                         ", before columns 63-66 (chart and comments), which the result shows "
                         "as blanks" +
                         in_result_line(result_number),
                     "fill the row with blanks or its chart and comments up to column 66",
                     finding_severity::note);
    f.result_line = result_number;
    findings.push(std::move(at_column(f, row.length + 1u)));
}

void add_cut(const line_shape& shape, bool row, std::uint64_t number, finding_out& findings) {
    if (shape.length_in_file <= line_capacity) return;
    finding f = make(
        finding_kind::cut_line, number,
        std::string(row ? "the row is " : "the line after the row is ") +
            number_text(shape.length_in_file) + " characters long; varkon " +
            (row ? "reads only its first 255" : "looks for the estimate in its first 255 only"),
        row ? "split the row's notes onto a line of their own further down"
            : "put the estimate at the start of the line");
    findings.push(std::move(at_column(f, line_capacity + 1)));
}

// ------------------------------------------------------------ across rows

// A row's key: its star field and its Julian Date, columns 9-30.
constexpr std::size_t key_size = julian_date_last - star_field_first + 1;
static_assert(key_size == std::tuple_size_v<decltype(night_checks::recent_row::key)>);

// The key's bytes as three words, the last of them its last eight bytes,
// which overlap the second word: every row's key is hashed and compared so,
// with no call. Each word is one load; a word put together from smaller
// copies would make the processor wait on its own stores.
struct key_words {
    std::uint64_t word[3] = {0, 0, 0};
};
static_assert(key_size > 16 && key_size <= 24);

key_words words_of_key(const char* key) {
    key_words words;
    std::memcpy(&words.word[0], key, 8);
    std::memcpy(&words.word[1], key + 8, 8);
    std::memcpy(&words.word[2], key + key_size - 8, 8);
    return words;
}

bool operator==(const key_words& a, const key_words& b) {
    return ((a.word[0] ^ b.word[0]) | (a.word[1] ^ b.word[1]) | (a.word[2] ^ b.word[2])) == 0;
}

// A hash of a key, eight bytes at a time: it is taken for every row of a
// night.
std::uint64_t key_hash(const key_words& key) {
    std::uint64_t hash = 0x9E3779B97F4A7C15u ^ key_size;
    for (std::size_t i = 0; i < 2; ++i) {
        hash = (hash ^ key.word[i]) * 0xFF51AFD7ED558CCDu;
        hash ^= hash >> 29;
    }
    hash = (hash ^ key.word[2]) * 0xC4CEB9FE1A85EC53u;
    return hash ^ (hash >> 32);
}

void add_repeated_row(night_checks& night, const short_string& row, std::uint64_t number,
                      finding_out& findings) {
    short_string storage;
    const std::string_view key = columns(row, star_field_first, julian_date_last, storage);
    if (is_blank_text(key.substr(julian_date_first - star_field_first))) return;
    const key_words words = words_of_key(key.data());
    const std::uint64_t hash = key_hash(words);
    // The latest earlier row with the same key: among the rows whose hash
    // has the same low byte, latest first. A row overwritten in its place
    // ends the walk, since every row before it is gone too.
    const std::size_t bucket = hash & 0xFF;
    const night_checks::recent_row* earlier = nullptr;
    std::size_t at = night.latest_slot[bucket];
    std::uint64_t line = night.latest_line[bucket];
    while (line != 0 && night.recent[at].line == line) {
        const night_checks::recent_row& r = night.recent[at];
        if (r.key_hash == hash && words_of_key(r.key.data()) == words) {
            earlier = &r;
            break;
        }
        at = r.older;
        line = r.older_line;
    }
    if (earlier != nullptr) {
        // A night read twice repeats every row: the text is built in one go.
        const bool same = std::string_view(earlier->text.data(), earlier->text_length) == view(row);
        finding& f = findings.add(finding_kind::repeated_row, number);
        f.hint.append("delete one of the two rows, or mend its date"sv);
        std::string& text = f.text;
        if (same) {
            text_room room(text, 80 + number_room);
            room.put("the row repeats line "sv);
            room.put_number(earlier->line);
            room.put(" word for word: the observation is sent twice"sv);
        } else {
            const std::string_view star = key.substr(0, star_field_last - star_field_first + 1);
            text += "the row has the star and the Julian Date of line "sv;
            append_number(text, earlier->line);
            text += " ("sv;
            append_shown(text, star.substr(0, star.find_last_not_of(' ') + 1));
            text += ' ';
            append_shown(text, key.substr(julian_date_first - star_field_first));
            text += "): the observation is sent twice"sv;
        }
        at_column(f, star_field_first);
    }
    const std::size_t place = night.recent_next;
    night_checks::recent_row& slot = night.recent[place];
    night.recent_next = (night.recent_next + 1) % night.recent.size();
    slot.older = night.latest_slot[bucket];
    slot.older_line = night.latest_line[bucket];
    night.latest_slot[bucket] = static_cast<std::uint8_t>(place);
    night.latest_line[bucket] = number;
    slot.line = number;
    slot.key_hash = hash;
    std::copy_n(key.begin(), slot.key.size(), slot.key.begin());
    std::copy_n(row.chars.data(), row.length, slot.text.begin());
    slot.text_length = row.length;
}

// A Julian Date in ten-thousandths of a day, as a message writes it:
// "2448765.4321".
void put_date(text_room& room, std::int64_t date) {
    const auto ten_thousandths = static_cast<std::uint64_t>(date);
    room.put_number(ten_thousandths / 10000);
    room.put('.');
    auto fraction = static_cast<unsigned>(ten_thousandths % 10000);
    char digits[4];
    for (std::size_t k = 4; k-- > 0; fraction /= 10)
        digits[k] = static_cast<char>('0' + fraction % 10);
    room.put(std::string_view(digits, 4));
}

// A date far from the night's: the rows of a summary go forward in time,
// night after night, so a date days before the rows above it, or months
// after them, is most likely mistyped. Two rows in a row that agree with
// each other begin another stretch of the log, and only the first is named.
// `date` is the row's Julian Date in ten-thousandths of a day, read from a
// field in the summary's form.
void add_far_date(night_checks& night, std::int64_t date, std::uint64_t number,
                  finding_out& findings) {
    if (!in_observing_range(date)) return;
    const bool before = night.have_night_date && date < night.night_date - night_span;
    const bool long_after = night.have_night_date && date > night.night_date + long_gap;
    const bool far = before || long_after;
    const bool agrees_with_previous = night.previous_far &&
                                      date >= night.previous_date - night_span &&
                                      date <= night.previous_date + night_span;
    if (far && !agrees_with_previous) {
        const std::int64_t apart = before ? night.night_date - date : date - night.night_date;
        const std::uint64_t days = static_cast<std::uint64_t>(apart / 10000);
        // Once a night or so: worded in place.
        finding& f =
            findings.add(finding_kind::date_far_from_night, number, finding_severity::note);
        {
            text_room room(f.text, 200);
            room.put("the Julian Date "sv);
            put_date(room, date);
            room.put(" is "sv);
            room.put_number(days);
            room.put(days == 1 ? " day"sv : " days"sv);
            room.put(before ? " before"sv : " after"sv);
            room.put(" the night of the rows above it (line "sv);
            room.put_number(night.night_date_line);
            room.put(": "sv);
            put_date(room, night.night_date);
            room.put(')');
        }
        if (before) {
            text_room room(f.hint, 80);
            room.put("check the digits of this date, or of line "sv);
            room.put_number(night.night_date_line);
            room.put("'s"sv);
        } else {
            f.hint.append("check the digits of the date"sv);
        }
        at_column(f, julian_date_first);
    } else {
        night.have_night_date = true;
        night.night_date = date;
        night.night_date_line = number;
    }
    night.previous_far = far && !agrees_with_previous;
    night.previous_date = date;
}

// The first line of the file tells what kind of file it is; empty lines in
// front of it are passed over.
void take_line(night_checks& night, const short_string& line, std::uint64_t number) {
    if (number > 8) return;
    if (night.first_line.empty()) night.first_line.assign(view(line));
    if (night.probe_line.empty() && line.length >= 4) {
        night.probe_line.assign(view(line));
        night.probe_line_number = number;
    }
}

// ------------------------------------------------------ lines meant as rows

// True when the line holds the fields of a row in their columns: a Julian
// Date in the summary's form in columns 19-30, or a star field with one of
// the 88 constellations and a magnitude in columns 32-35.
bool has_fields_of_a_row(const short_string& line) {
    // A line that ends before column 30 has neither: its date columns and
    // its magnitude's are blank in part or whole.
    if (line.length < julian_date_last) return false;
    if (written_as_julian_date_at(line, julian_date_first)) return true;
    short_string field;
    const std::string_view star = columns(line, star_field_first, star_field_last, field);
    const std::size_t blank = star.find(' ');
    if (blank == 0 || blank == std::string_view::npos) return false;
    const std::string_view rest = star.substr(blank + 1);
    if (!is_constellation_key(rest.substr(0, rest.find(' ')))) return false;
    std::uint16_t code = 0;
    short_string storage;
    const std::string_view magnitude = columns(line, magnitude_first, magnitude_last, storage);
    read_real(magnitude, code);
    return code == 0 && !is_blank_text(magnitude);
}

// What stands in a column, for a message: "A", "a blank", "a tab", or
// "nothing" past the line's end.
std::string in_column(std::string_view text, std::size_t column) {
    if (column > text.size()) return "nothing";
    const char c = text[column - 1];
    if (c == ' ') return "a blank";
    if (c == tab) return "a tab";
    return quoted(text.substr(column - 1, 1));
}

}  // namespace

void append_number(std::string& out, std::uint64_t n) {
    char digits[20];
    out.append(digits, static_cast<std::size_t>(put_decimal(digits, n) - digits));
}

std::string shown(std::string_view text, std::size_t room) {
    std::string out;
    append_shown(out, text, room);
    return out;
}

void append_shown(std::string& out, std::string_view text, std::size_t room) {
    std::size_t i = 0;
    std::size_t characters = 0;
    while (i < text.size()) {
        if (characters >= room) {
            out += "...";
            break;
        }
        // A run of plain ASCII characters is copied at once.
        std::size_t plain = i;
        const std::size_t plain_end = i + std::min(text.size() - i, room - characters);
        while (plain < plain_end && static_cast<unsigned char>(text[plain]) >= 32 &&
               static_cast<unsigned char>(text[plain]) < 127)
            ++plain;
        if (plain > i) {
            out.append(text.substr(i, plain - i));
            characters += plain - i;
            i = plain;
            continue;
        }
        const auto b = static_cast<unsigned char>(text[i]);
        ++characters;
        if (b == '\t') {
            out += ' ';
            ++i;
        } else if (b < 32 || b == 127) {
            out += '?';
            ++i;
        } else if (b < 128) {
            out += text[i];
            ++i;
        } else {
            const std::size_t length = utf8_length(text.substr(i));
            if (length == 0) {
                out += '?';
                ++i;
            } else {
                out.append(text.substr(i, length));
                i += length;
            }
        }
    }
}

const char* finding_kind_name(finding_kind kind) {
    switch (kind) {
        case finding_kind::lone_v:
            return "lone_v";
        case finding_kind::estimate_changed:
            return "estimate_changed";
        case finding_kind::not_a_number:
            return "not_a_number";
        case finding_kind::implausible_date:
            return "implausible_date";
        case finding_kind::shifted_columns:
            return "shifted_columns";
        case finding_kind::near_row:
            return "near_row";
        case finding_kind::cut_line:
            return "cut_line";
        case finding_kind::after_end_mark:
            return "after_end_mark";
        case finding_kind::stop:
            return "stop";
        case finding_kind::not_text:
            return "not_text";
        case finding_kind::no_rows:
            return "no_rows";
        case finding_kind::estimate_replaced:
            return "estimate_replaced";
        case finding_kind::estimate_too_far_down:
            return "estimate_too_far_down";
        case finding_kind::tab:
            return "tab";
        case finding_kind::unknown_constellation:
            return "unknown_constellation";
        case finding_kind::empty_constellation:
            return "empty_constellation";
        case finding_kind::star_field_without_blank:
            return "star_field_without_blank";
        case finding_kind::not_ascii:
            return "not_ascii";
        case finding_kind::short_row:
            return "short_row";
        case finding_kind::repeated_row:
            return "repeated_row";
        case finding_kind::date_far_from_night:
            return "date_far_from_night";
        case finding_kind::utf16_file:
            return "utf16_file";
        case finding_kind::binary_file:
            return "binary_file";
    }
    return "unknown";
}

typed_estimate_review review_typed_estimate(std::string_view typed) {
    typed_estimate_review review;
    const std::string_view kept = typed.substr(0, std::min(typed.size(), line_capacity));
    review.written = normalised(kept);
    const std::string with_blanks = estimate_with_blanks_for_tabs(kept);
    if (is_lone_v(review.written)) {
        finding f = make(finding_kind::lone_v, 0,
                         with_blanks.empty()
                             ? "lone V to complete by hand: " + quoted(kept) +
                                   " holds no estimate in a form varkon reads"
                             : "lone V to complete by hand: " + quoted(kept) +
                                   " has tabs between its parts, and varkon takes a tab for no "
                                   "blank",
                         with_blanks.empty() ? "write the estimate as a 3 V 4 b or a3V4b"
                                             : "tabs stand between the parts; use blanks");
        f.weight = finding_weight::to_complete;
        f.typed = kept;
        f.written = review.written;
        review.findings.push_back(std::move(f));
    }
    finding_out out{review.findings, nullptr, review.findings.size()};
    if (!is_lone_v(review.written)) add_estimate_change(kept, review.written, 0, 0, out);
    add_estimate_characters(kept, review.written, {}, 0, 0, 0, out);
    if (typed.size() > line_capacity) {
        out.push(make(finding_kind::cut_line, 0,
                      "the estimate is " + number_text(typed.size()) +
                          " characters long; varkon looks for it in its first "
                          "255 only",
                      "put the estimate at the start"));
    }
    return review;
}

bool has_plausible_julian_date(const short_string& line) {
    return plausible_at(line, julian_date_first);
}

namespace {

void row_findings(night_checks& night, const row_context& c, std::uint64_t number,
                  finding_out& findings) {
    take_line(night, *c.row, number);
    night.lone_row = 0;
    std::string_view source;
    const bool asked = estimate_source(c, source);
    // The scan gives the estimate it wrote; only a caller that does not is
    // given one normalised here.
    std::string normalised_here;
    if (c.estimate == nullptr) normalised_here = asked ? normalised(source) : std::string("V");
    const std::string_view estimate =
        c.estimate != nullptr ? view(*c.estimate) : std::string_view(normalised_here);
    if (c.result != nullptr && result_ends_with(*c.result, estimate)) {
        if (is_lone_v(estimate)) {
            add_lone_v(night, c, asked, source, number, findings);
        } else {
            add_estimate_change(source, estimate, number, c.result_number, findings);
        }
        add_estimate_replaced(c, estimate, number, findings);
        add_estimate_too_far_left(c, estimate, number, findings);
        // Bytes that are not ASCII are named where the line reading saw any.
        const std::uint8_t source_kinds = c.estimate_from_next ? c.next_kinds : c.row_kinds;
        if (asked && (source_kinds & has_non_ascii) != 0) {
            const bool from_next = c.estimate_from_next;
            add_estimate_characters(
                source, estimate,
                from_next ? "the line after the row (line " + number_text(c.next_number) + ")"
                          : std::string("the row's text from column 78"),
                from_next ? 0 : own_estimate_column, number, c.result_number, findings);
        }
    }
    std::int64_t date = 0;
    const bool date_in_form =
        has_usual_fields(*c.row, c.row_kinds, date) ||
        add_field_findings(*c.row, c.row_kinds, number, c.result_number, date, findings);
    // A row shifted by a column has its star field shifted too: the shift
    // is what the observer mends.
    if (!is_usual_star_field(*c.row, c.row_kinds) && (date_in_form || shift_hint(*c.row).empty()))
        add_star_field_findings(*c.row, c.row_kinds, number, c.result_number, findings);
    add_short_row(*c.row, number, c.result_number, findings);
    add_cut(c.row_shape, true, number, findings);
    add_repeated_row(night, *c.row, number, findings);
    if (date_in_form) add_far_date(night, date, number, findings);
}

void line_findings(night_checks& night, const short_string& line, const line_shape& shape,
                   std::uint64_t number, bool follows_row, finding_out& findings) {
    take_line(night, line, number);
    const std::string_view text = view(line);
    if (night.lone_row != 0 && number == night.lone_estimate_line + 1) {
        const std::string estimate = normalised(text);
        if (!is_lone_v(estimate)) {
            finding f =
                make(finding_kind::estimate_too_far_down, number,
                     "the estimate " + estimate + " on this line is not read: the row at line " +
                         number_text(night.lone_row) + " takes its estimate from line " +
                         number_text(night.lone_estimate_line) + " only, which " +
                         (night.lone_estimate_line_empty ? "is empty" : "holds none"),
                     "move the estimate up to line " + number_text(night.lone_estimate_line) +
                         (night.lone_estimate_line_empty ? ", or delete the empty line"
                                                         : ", and the note below it"));
            f.typed = text;
            f.written = estimate;
            findings.push(std::move(f));
        }
    }
    if (night.lone_row != 0 && number > night.lone_estimate_line) night.lone_row = 0;
    auto looks_like_row = [](std::string_view candidate) {
        const short_string s = to_short(candidate);
        return is_observation_row(s) && has_plausible_julian_date(s);
    };
    const char* why = nullptr;
    finding_kind kind = finding_kind::near_row;
    std::string hint;
    if (text.starts_with(byte_order_mark) && looks_like_row(text.substr(byte_order_mark.size()))) {
        why = "a byte-order mark (from saving as UTF-8) stands in front of it";
        hint = "save the file as plain text, or as UTF-8 without a byte-order mark";
    } else if (!text.empty() && (text[0] == tab || text[0] == ' ') &&
               looks_like_row(text.substr(text.find_first_not_of(" \t") == std::string_view::npos
                                              ? text.size()
                                              : text.find_first_not_of(" \t")))) {
        if (text[0] == tab) {
            why = "it starts with a tab";
            kind = finding_kind::tab;
            hint = "delete the tab, so that the row begins in column 1";
        } else {
            why = "it starts with a blank";
            hint = "delete the blanks in front, so that the row begins in column 1";
        }
    } else if (text.size() >= 5 && is_digit(text[2]) && (text[3] == '+' || text[3] == '-') &&
               looks_like_row(std::string(" ").append(text))) {
        why = "it is shifted one column left (a character is missing at its start)";
        hint = "add the missing character, so that the sign stands in column 5";
    } else if (text.size() >= 7 && is_digit(text[4]) && (text[5] == '+' || text[5] == '-') &&
               looks_like_row(text.substr(1))) {
        why = "it is shifted one column right (a character too many at its start)";
        hint = "delete the first character, so that the sign stands in column 5";
    }
    // A line meant as a row is not the note of a row before it: the
    // estimate after it is its own.
    const bool meant_as_row = why != nullptr || (text.size() >= 6 && !is_observation_row(line) &&
                                                 has_fields_of_a_row(line));
    if (meant_as_row && night.lone_row != 0 && number == night.lone_estimate_line)
        night.lone_row = 0;
    if (why != nullptr) {
        findings.push(make(kind, number,
                           std::string("this line looks like an observation row, but ") + why +
                               ", so varkon does not take it as one and it is not converted",
                           std::move(hint)));
    } else if (meant_as_row) {
        // A typo in the leading field: the row test looks at columns 4 and 5
        // only.
        const bool digit = is_digit(text[3]);
        std::string text_of =
            "this line has the fields of an observation row but is not converted: ";
        if (!digit) {
            text_of += "column 4 must be a digit and holds " + in_column(text, 4);
        }
        if (text[4] != '+' && text[4] != '-') {
            if (!digit) text_of += ", and ";
            text_of += "column 5 must be + or - and holds " + in_column(text, 5);
        }
        finding f = make(finding_kind::near_row, number, std::move(text_of),
                         "write the leading field as digits with + or - in column 5 (0214-03)");
        findings.push(std::move(at_column(f, digit ? 5 : 4)));
    }
    if (follows_row) add_cut(shape, false, number, findings);
}

}  // namespace

void add_row_findings(night_checks& night, const row_context& context, std::uint64_t number,
                      std::vector<finding>& findings) {
    finding_out out{findings, &night.spare};
    row_findings(night, context, number, out);
    out.finish();
}

void add_line_findings(night_checks& night, const short_string& line, const line_shape& shape,
                       std::uint64_t number, bool follows_row, std::vector<finding>& findings) {
    finding_out out{findings, &night.spare};
    line_findings(night, line, shape, number, follows_row, out);
    out.finish();
}

namespace {

struct file_sign {
    std::string_view bytes;
    const char* what;
    finding_kind kind;
    const char* hint;
};

// The first bytes of the files observers send by mistake.
const file_sign file_signs[] = {
    {"\x89PNG", "a PNG image", finding_kind::binary_file, nullptr},
    {"\xFF\xD8\xFF", "a JPEG image (a photograph)", finding_kind::binary_file, nullptr},
    {"GIF8", "a GIF image", finding_kind::binary_file, nullptr},
    {std::string_view("II*\0", 4), "a TIFF image", finding_kind::binary_file, nullptr},
    {std::string_view("MM\0*", 4), "a TIFF image", finding_kind::binary_file, nullptr},
    {"%PDF-", "a PDF document", finding_kind::binary_file,
     "save the summary from the logging program as plain text"},
    {"PK\x03\x04",
     "a ZIP archive, or a document saved in one (a word-processor or spreadsheet file such as "
     ".docx, .xlsx or .odt)",
     finding_kind::binary_file, "unpack the summary, or save the document as plain text"},
    {"\x1F\x8B", "a gzip archive", finding_kind::binary_file, "unpack the summary first"},
    {"7z\xBC\xAF", "a 7-Zip archive", finding_kind::binary_file, "unpack the summary first"},
    {"Rar!", "a RAR archive", finding_kind::binary_file, "unpack the summary first"},
    {"\xD0\xCF\x11\xE0", "an old Word or Excel document (.doc, .xls)", finding_kind::binary_file,
     "save the document as plain text"},
    {"{\\rtf", "a rich-text document (RTF)", finding_kind::binary_file,
     "save the document as plain text"},
    {std::string_view("MZ\x90\0", 4), "a Windows program", finding_kind::binary_file, nullptr},
    {"\x7F"
     "ELF",
     "a program", finding_kind::binary_file, nullptr},
};

// "little-endian" when the NULs of the text stand after its ASCII letters,
// "big-endian" when before, empty when the text is no UTF-16.
std::string_view utf16_order(std::string_view start) {
    if (start.size() < 4) return {};
    std::size_t even_nuls = 0;
    std::size_t odd_nuls = 0;
    for (std::size_t i = 0; i < start.size(); ++i) {
        if (start[i] == '\0') ++(i % 2 == 0 ? even_nuls : odd_nuls);
    }
    const std::size_t pairs = start.size() / 2;
    if (odd_nuls * 4 >= pairs * 3 && even_nuls * 8 <= pairs) return "little-endian";
    if (even_nuls * 4 >= pairs * 3 && odd_nuls * 8 <= pairs) return "big-endian";
    return {};
}

}  // namespace

bool is_plain_text(const night_checks& night) {
    const std::string_view start = night.first_line;
    if (start.starts_with("\xFF\xFE") || start.starts_with("\xFE\xFF") ||
        !utf16_order(night.probe_line).empty())
        return false;
    return std::none_of(std::begin(file_signs), std::end(file_signs),
                        [&](const file_sign& sign) { return start.starts_with(sign.bytes); });
}

void add_file_findings(const night_checks& night, const file_facts& file,
                       std::vector<finding>& findings) {
    const std::string_view start = night.first_line;
    std::string utf16;
    if (start.starts_with("\xFF\xFE")) {
        utf16 = "UTF-16 (little-endian, with its byte-order mark)";
    } else if (start.starts_with("\xFE\xFF")) {
        utf16 = "UTF-16 (big-endian, with its byte-order mark)";
    } else if (const std::string_view order = utf16_order(night.probe_line); !order.empty()) {
        // After an empty first line the half of its line end that is left
        // turns the order round.
        utf16 = night.probe_line_number == 1 ? "UTF-16 (" + std::string(order) + ")" : "UTF-16";
    }
    if (!utf16.empty()) {
        findings.push_back(
            make(finding_kind::utf16_file, 0,
                 "the file is saved as " + utf16 + ", not as plain text: varkon reads no row of it",
                 "save it as plain text (ANSI or UTF-8) and review it again"));
        return;
    }
    for (const file_sign& sign : file_signs) {
        if (!start.starts_with(sign.bytes)) continue;
        findings.push_back(make(sign.kind, 0,
                                std::string("the file is ") + sign.what +
                                    ", not an observation summary: varkon reads no row of it",
                                sign.hint != nullptr
                                    ? std::string(sign.hint)
                                    : std::string("choose the .sum file the logging program "
                                                  "writes")));
        return;
    }
    if (file.control_bytes > 0) {
        findings.push_back(make(finding_kind::not_text, 0,
                                "the file holds " +
                                    plural(file.control_bytes, "control byte", "control bytes") +
                                    " (NUL and the like) that no typed text has",
                                "check that it is the observation summary"));
    }
    if (file.rows == 0 && file.read_to_end) {
        findings.push_back(make(finding_kind::no_rows, 0,
                                file.lines == 0
                                    ? std::string("the file is empty: the result is empty too")
                                    : std::string("no line of the file is an observation row (a "
                                                  "digit in column 4 and + or - in column 5): "
                                                  "the result is empty"),
                                file.lines == 0 ? "choose the night's .sum file"
                                                : "check that it is the observation summary"));
    }
}

finding stop_finding(const stop_facts& stop) {
    const short_string field = stop.row != nullptr
                                   ? column_slice(*stop.row, julian_date_first, julian_date_last)
                                   : short_string{};
    std::string cause;
    switch (stop.status) {
        case 200:
            cause = "makes the date arithmetic divide by zero";
            break;
        case 205:
            cause = "is too large for the date arithmetic";
            break;
        default:
            cause = "has thousandths too large to round to a whole number";
            break;
    }
    std::string text =
        "the conversion stops at this row with \"" + std::string(stop.report) +
        "\": the Julian Date " + quoted(view(field)) + " (columns 19-30) " + cause +
        "; the result file keeps " +
        (stop.result_lines_kept == 0 ? std::string("no line")
                                     : plural(stop.result_lines_kept, "line", "lines")) +
        " and loses the rows of ";
    std::vector<std::string> lost;
    for (const std::uint64_t line : stop.lost_rows) lost.push_back(number_text(line));
    lost.push_back(number_text(stop.line) + " (this row)");
    text += lost.size() == 1 ? "line " : "lines ";
    text += joined(lost);
    if (stop.later_rows > 0) {
        text += " and the " + plural(stop.later_rows, "row", "rows") + " after it";
    }
    finding f =
        make(finding_kind::stop, stop.line, std::move(text),
             std::string(julian_date_form_hint) + ", then convert again", finding_severity::error);
    return std::move(at_column(f, julian_date_first));
}

finding end_mark_finding(std::uint64_t line, std::uint64_t bytes, std::uint64_t lines,
                         std::uint64_t rows) {
    std::string text = "a Ctrl-Z (end-of-file mark) ends the file here: the " +
                       plural(bytes, "byte", "bytes") + " after it (" +
                       plural(lines, "line", "lines");
    if (rows > 0) text += ", " + plural(rows, "observation row", "observation rows");
    text += ") are never read";
    return make(finding_kind::after_end_mark, line, std::move(text),
                "remove the Ctrl-Z if they belong to the night");
}

}  // namespace varkon
