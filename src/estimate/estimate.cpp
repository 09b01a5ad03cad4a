#include "estimate/estimate.h"

#include <cstddef>
#include <string_view>

namespace varkon {

namespace {

constexpr char blank = ' ';
constexpr char number_marker = '-';

// Tests by position, 1 to n. A position outside the text holds no character,
// so each test there is false and the byte storage is never touched.
using position_test = bool (*)(const short_string&, int);

bool holds(const short_string& t, int k) { return k >= 1 && k <= t.length; }

char at(const short_string& t, int k) {
    return t.chars[static_cast<std::size_t>(k - 1)];
}

bool blank_at(const short_string& t, int k) {
    return holds(t, k) && at(t, k) == blank;
}

bool mark_at(const short_string& t, int k) {
    return holds(t, k) && (at(t, k) == 'V' || at(t, k) == 'v');
}

bool marker_at(const short_string& t, int k) {
    return holds(t, k) && at(t, k) == number_marker;
}

bool digit_at(const short_string& t, int k) {
    return holds(t, k) && is_digit(at(t, k));
}

bool letter_at(const short_string& t, int k) {
    return holds(t, k) && is_letter(at(t, k));
}

// The first position of the longest run passing `test` that ends at `last`;
// last + 1 when the run is empty. The run stops at position 1.
int run_start(const short_string& t, int last, position_test test) {
    int k = last;
    while (test(t, k)) --k;
    return k + 1;
}

// The last position of the longest run passing `test` that starts at
// `first`; first - 1 when the run is empty. The run stops at position n.
int run_end(const short_string& t, int first, position_test test) {
    int k = first;
    while (test(t, k)) ++k;
    return k - 1;
}

// Appends positions `first` to `last` of `t`; nothing when first > last.
// Callers pass only spans inside the text.
void append_span(short_string& out, const short_string& t, int first, int last) {
    if (first > last) return;
    append(out, std::string_view(t.chars.data() + (first - 1),
                                 static_cast<std::size_t>(last - first + 1)));
}

short_string lone_capital_mark() {
    short_string v;
    append(v, 'V');
    return v;
}

// A spaced estimate that is nothing but its mark, such as the "v" of
// "?  v  ?", carries no estimate.
bool is_lone_mark(const short_string& r) { return r == "V" || r == "v"; }

}  // namespace

bool is_letter(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

bool is_digit(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= '0' && b <= '9';
}

short_string spaced_estimate(short_string text) {
    const short_string& t = text;
    const int n = t.length;
    if (n <= 3) return lone_capital_mark();

    // The first mark with a blank on each side, the blank after it not being
    // the last character of the text.
    int p = 3;
    while (p <= n - 2 && !(blank_at(t, p - 1) && mark_at(t, p) && blank_at(t, p + 1))) ++p;
    if (p > n - 2) return lone_capital_mark();

    // The left step count runs from p - 2 leftward to the nearest blank at q,
    // the right one from p + 2 rightward to the nearest blank at r; each is
    // taken whole, whatever it holds.
    //
    // An observer who starts the line with the step count ("3 V 4 b") or
    // ends it there ("a 3 V 4") has left that comparison star out, but the
    // estimate is still there to keep: the step count then runs to the edge
    // of the text (q = 0, r = n + 1), and that side gets no comparison star
    // and no number marker, since nothing stands beyond the edge.
    int q = p - 2;
    while (q >= 1 && !blank_at(t, q)) --q;
    int r = p + 2;
    while (r <= n && !blank_at(t, r)) ++r;

    // Each comparison star is the run that touches its blank: digits (a
    // number, which gets its marker) when a digit touches it, else letters,
    // possibly none.
    const bool left_is_number = digit_at(t, q - 1);
    const int left_first = run_start(t, q - 1, left_is_number ? digit_at : letter_at);
    const bool right_is_number = digit_at(t, r + 1);
    const int right_last = run_end(t, r + 1, right_is_number ? digit_at : letter_at);

    short_string out;
    append_span(out, t, left_first, q - 1);
    if (left_is_number) append(out, number_marker);
    append_span(out, t, q + 1, p - 2);
    append(out, at(t, p));
    append_span(out, t, p + 2, r - 1);
    if (right_is_number) append(out, number_marker);
    append_span(out, t, r + 1, right_last);
    return out;
}

short_string compact_estimate(short_string text) {
    const short_string& t = text;
    const int n = t.length;
    if (n <= 3) return lone_capital_mark();

    // The first digit, mark, digit group whose mark stands at 3 or later.
    int p = 3;
    while (p <= n - 1 && !(digit_at(t, p - 1) && mark_at(t, p) && digit_at(t, p + 1))) ++p;
    if (p > n - 1) return lone_capital_mark();

    short_string out;
    // A number is taken only with the marker written before its step digit;
    // a label only where its letters touch the step digit.
    if (marker_at(t, p - 2)) {
        append_span(out, t, run_start(t, p - 3, digit_at), p - 3);
        append(out, number_marker);
    } else {
        append_span(out, t, run_start(t, p - 2, letter_at), p - 2);
    }
    append_span(out, t, p - 1, p + 1);
    if (marker_at(t, p + 2)) {
        append(out, number_marker);
        append_span(out, t, p + 3, run_end(t, p + 3, digit_at));
    } else {
        append_span(out, t, p + 2, run_end(t, p + 2, letter_at));
    }
    return out;
}

void normalise_estimate(short_string& text) {
    // The spaced form goes first, so it wins even over a compact estimate
    // that stands earlier in the text.
    short_string r = spaced_estimate(text);
    if (!is_lone_mark(r)) {
        text = r;
        return;
    }
    r = compact_estimate(text);
    if (!is_lone_mark(r)) {
        text = r;
        return;
    }
    text = lone_capital_mark();
}

}  // namespace varkon
