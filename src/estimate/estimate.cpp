#include "estimate/estimate.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace varkon {

namespace {

constexpr char blank = ' ';
constexpr char number_marker = '-';

// Tests by position, 1 to n. A position outside the text holds no character,
// so each test there is false and the byte storage is never touched.

bool holds(const short_string& t, int k) { return k >= 1 && k <= t.length; }

char at(const short_string& t, int k) { return t.chars[static_cast<std::size_t>(k - 1)]; }

bool blank_at(const short_string& t, int k) { return holds(t, k) && at(t, k) == blank; }

// "V" or "v": the two differ only in the bit of the small letters.
bool is_mark(char c) { return (static_cast<unsigned char>(c) | 0x20) == 'v'; }

bool marker_at(const short_string& t, int k) { return holds(t, k) && at(t, k) == number_marker; }

bool digit_at(const short_string& t, int k) { return holds(t, k) && is_digit(at(t, k)); }

bool letter_at(const short_string& t, int k) { return holds(t, k) && is_letter(at(t, k)); }

// The first position of the longest run passing `test` that ends at `last`;
// last + 1 when the run is empty. The run stops at position 1.
template <typename position_test>
int run_start(const short_string& t, int last, position_test test) {
    int k = last;
    while (test(t, k)) --k;
    return k + 1;
}

// The last position of the longest run passing `test` that starts at
// `first`; first - 1 when the run is empty. The run stops at position n.
template <typename position_test>
int run_end(const short_string& t, int first, position_test test) {
    int k = first;
    while (test(t, k)) ++k;
    return k - 1;
}

// The estimate being built: only its first `length` bytes are ever written
// or read, so it needs no clearing, and it never holds more than its text.
struct estimate_buffer {
    std::array<char, short_string_capacity> chars;
    std::size_t length = 0;
};

void put(estimate_buffer& out, char c) { out.chars[out.length++] = c; }

// Appends positions `first` to `last` of `t`; nothing when first > last.
// Callers pass only spans inside the text.
void put_span(estimate_buffer& out, const short_string& t, int first, int last) {
    // Spans are mostly a character or three: copied one by one.
    for (int k = first; k <= last; ++k) out.chars[out.length++] = at(t, k);
}

// A spaced estimate that is nothing but its mark, such as the "v" of
// "?  v  ?", carries no estimate; nor does an empty buffer, the sign that
// no mark was found.
bool carries_estimate(const estimate_buffer& r) {
    const std::string_view s(r.chars.data(), r.length);
    return !s.empty() && s != "V" && s != "v";
}

void store(short_string& text, const estimate_buffer& r) {
    std::memcpy(text.chars.data(), r.chars.data(), r.length);
    text.length = static_cast<std::uint8_t>(r.length);
}

void store_capital_mark(short_string& text) {
    text.chars[0] = 'V';
    text.length = 1;
}

short_string as_result(const estimate_buffer& r) {
    short_string s;
    if (r.length == 0) {
        store_capital_mark(s);
    } else {
        store(s, r);
    }
    return s;
}

// Builds into `out` the estimate of the first spaced-form mark of `t`;
// leaves `out` empty where there is none.
void build_spaced(const short_string& t, estimate_buffer& out) {
    const int n = t.length;
    if (n <= 3) return;

    // The first mark with a blank on each side, the blank after it not being
    // the last character of the text.
    // Positions p - 1 to p + 1 lie inside the text for every p tried.
    int p = 3;
    while (p <= n - 2 && !(is_mark(at(t, p)) && at(t, p - 1) == blank && at(t, p + 1) == blank))
        ++p;
    if (p > n - 2) return;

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
    const int left_first =
        left_is_number ? run_start(t, q - 1, digit_at) : run_start(t, q - 1, letter_at);
    const bool right_is_number = digit_at(t, r + 1);
    const int right_last =
        right_is_number ? run_end(t, r + 1, digit_at) : run_end(t, r + 1, letter_at);

    // Each marker takes the place of the blank it stands for, so the
    // estimate is never longer than the text.
    put_span(out, t, left_first, q - 1);
    if (left_is_number) put(out, number_marker);
    put_span(out, t, q + 1, p - 2);
    put(out, at(t, p));
    put_span(out, t, p + 2, r - 1);
    if (right_is_number) put(out, number_marker);
    put_span(out, t, r + 1, right_last);
}

// Builds into `out` the estimate of the first compact-form mark of `t`;
// leaves `out` empty where there is none.
void build_compact(const short_string& t, estimate_buffer& out) {
    const int n = t.length;
    if (n <= 3) return;

    // The first digit, mark, digit group whose mark stands at 3 or later.
    // Positions p - 1 to p + 1 lie inside the text for every p tried.
    int p = 3;
    while (p <= n - 1 && !(is_mark(at(t, p)) && is_digit(at(t, p - 1)) && is_digit(at(t, p + 1))))
        ++p;
    if (p > n - 1) return;

    // A number is taken only with the marker written before its step digit;
    // a label only where its letters touch the step digit. Only characters
    // of the text are copied, in their order.
    if (marker_at(t, p - 2)) {
        put_span(out, t, run_start(t, p - 3, digit_at), p - 3);
        put(out, number_marker);
    } else {
        put_span(out, t, run_start(t, p - 2, letter_at), p - 2);
    }
    put_span(out, t, p - 1, p + 1);
    if (marker_at(t, p + 2)) {
        put(out, number_marker);
        put_span(out, t, p + 3, run_end(t, p + 3, digit_at));
    } else {
        put_span(out, t, p + 2, run_end(t, p + 2, letter_at));
    }
}

}  // namespace

bool is_letter(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

short_string spaced_estimate(short_string text) {
    estimate_buffer r;
    build_spaced(text, r);
    return as_result(r);
}

short_string compact_estimate(short_string text) {
    estimate_buffer r;
    build_compact(text, r);
    return as_result(r);
}

void normalise_estimate(short_string& text) {
    // The spaced form goes first, so it wins even over a compact estimate
    // that stands earlier in the text; a lone mark is turned away.
    estimate_buffer r;
    build_spaced(text, r);
    if (carries_estimate(r)) {
        store(text, r);
        return;
    }
    r.length = 0;
    build_compact(text, r);
    if (carries_estimate(r)) {
        store(text, r);
        return;
    }
    store_capital_mark(text);
}

}  // namespace varkon
