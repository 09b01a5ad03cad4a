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

// The characters of a text by position, 1 to n: held apart from the text's
// own length, so that the estimate's stores, which may be taken to change
// any byte, never make the length be fetched again. `chars` is the storage
// of a short string, all 255 bytes of it.
struct positions {
    const char* chars;
    int n;
};

positions positions_of(const short_string& text) { return {text.chars.data(), text.length}; }

// Tests by position, 1 to n. A position outside the text holds no character,
// so each test there is false and the byte storage is never touched.

bool holds(positions t, int k) { return k >= 1 && k <= t.n; }

char at(positions t, int k) { return t.chars[k - 1]; }

bool blank_at(positions t, int k) { return holds(t, k) && at(t, k) == blank; }

// "V" or "v": the two differ only in the bit of the small letters.
bool is_mark(char c) { return (static_cast<unsigned char>(c) | 0x20) == 'v'; }

bool marker_at(positions t, int k) { return holds(t, k) && at(t, k) == number_marker; }

bool digit_at(positions t, int k) { return holds(t, k) && is_digit(at(t, k)); }

bool letter_at(positions t, int k) { return holds(t, k) && is_letter(at(t, k)); }

// The first position of the longest run passing `test` that ends at `last`;
// last + 1 when the run is empty. The run stops at position 1.
template <typename position_test>
int run_start(positions t, int last, position_test test) {
    int k = last;
    while (test(t, k)) --k;
    return k + 1;
}

// The last position of the longest run passing `test` that starts at
// `first`; first - 1 when the run is empty. The run stops at position n.
template <typename position_test>
int run_end(positions t, int first, position_test test) {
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

// The builders write through a cursor of their own into the buffer.
char* put(char* out, char c) {
    *out = c;
    return out + 1;
}

// Appends positions `first` to `last` of `t`; nothing when first > last.
// Callers pass only spans inside the text.
char* put_span(char* out, positions t, int first, int last) {
    for (int k = first; k <= last; ++k) *out++ = at(t, k);
    return out;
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

// A mark of the spaced form at p: a blank on each side, the blank after it
// not being the last character of the text. Given a mark at p, 3 <= p < n.
bool spaced_mark_at(positions t, int p) {
    return p <= t.n - 2 && at(t, p - 1) == blank && at(t, p + 1) == blank;
}

// A mark of the compact form at p: a digit on each side. Given a mark at p,
// 3 <= p < n.
bool compact_mark_at(positions t, int p) {
    return is_digit(at(t, p - 1)) && is_digit(at(t, p + 1));
}

// The position of the first mark from `first` to `last`, both inside the
// text; 0 when there is none.
int next_mark(positions t, int first, int last) {
    for (int k = first; k <= last; ++k) {
        if (is_mark(at(t, k))) return k;
    }
    return 0;
}

// Builds into `out` the estimate of the spaced-form mark at p.
void build_spaced_at(positions t, int p, estimate_buffer& out) {
    const int n = t.n;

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
    char* w = put_span(out.chars.data(), t, left_first, q - 1);
    if (left_is_number) w = put(w, number_marker);
    w = put_span(w, t, q + 1, p - 2);
    w = put(w, at(t, p));
    w = put_span(w, t, p + 2, r - 1);
    if (right_is_number) w = put(w, number_marker);
    w = put_span(w, t, r + 1, right_last);
    out.length = static_cast<std::size_t>(w - out.chars.data());
}

// Builds into `out` the estimate of the compact-form mark at p.
void build_compact_at(positions t, int p, estimate_buffer& out) {
    // A number is taken only with the marker written before its step digit;
    // a label only where its letters touch the step digit. Only characters
    // of the text are copied, in their order.
    char* w = out.chars.data();
    if (marker_at(t, p - 2)) {
        w = put_span(w, t, run_start(t, p - 3, digit_at), p - 3);
        w = put(w, number_marker);
    } else {
        w = put_span(w, t, run_start(t, p - 2, letter_at), p - 2);
    }
    w = put_span(w, t, p - 1, p + 1);
    if (marker_at(t, p + 2)) {
        w = put(w, number_marker);
        w = put_span(w, t, p + 3, run_end(t, p + 3, digit_at));
    } else {
        w = put_span(w, t, p + 2, run_end(t, p + 2, letter_at));
    }
    out.length = static_cast<std::size_t>(w - out.chars.data());
}

// Marks are looked for from position 3 to n - 1: a spaced-form mark needs a
// blank and a character before it and a blank and a character after it, a
// compact-form mark a character before its digit and a digit after it.
constexpr int first_mark_position = 3;

// The position of the first mark from `first` on that passes `of_form`
// (spaced_mark_at or compact_mark_at); 0 when there is none.
int first_mark_of_form(positions t, int first, bool (*of_form)(positions, int)) {
    for (int p = first - 1; (p = next_mark(t, p + 1, t.n - 1)) != 0;) {
        if (of_form(t, p)) return p;
    }
    return 0;
}

}  // namespace

bool is_letter(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

short_string spaced_estimate(short_string text) {
    const positions t = positions_of(text);
    estimate_buffer r;
    if (const int p = first_mark_of_form(t, first_mark_position, spaced_mark_at); p != 0) {
        build_spaced_at(t, p, r);
    }
    return as_result(r);
}

short_string compact_estimate(short_string text) {
    const positions t = positions_of(text);
    estimate_buffer r;
    if (const int p = first_mark_of_form(t, first_mark_position, compact_mark_at); p != 0) {
        build_compact_at(t, p, r);
    }
    return as_result(r);
}

void normalise_estimate(short_string& text) {
    // The spaced form goes first, so it wins even over a compact estimate
    // that stands earlier in the text; a lone mark is turned away. One pass
    // over the marks finds the first spaced-form mark and the first
    // compact-form mark before it; a compact-form one after it is looked
    // for only when the spaced one carries no estimate.
    const positions t = positions_of(text);
    int compact = 0;
    int p = first_mark_position - 1;
    while ((p = next_mark(t, p + 1, t.n - 1)) != 0) {
        if (spaced_mark_at(t, p)) break;
        if (compact == 0 && compact_mark_at(t, p)) compact = p;
    }
    estimate_buffer r;
    if (p != 0) {
        build_spaced_at(t, p, r);
        if (carries_estimate(r)) {
            store(text, r);
            return;
        }
        if (compact == 0) compact = first_mark_of_form(t, p + 1, compact_mark_at);
    }
    if (compact != 0) {
        build_compact_at(t, compact, r);  // digit, mark, digit: always an estimate
        store(text, r);
        return;
    }
    store_capital_mark(text);
}

}  // namespace varkon
