#include "review/relay.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <system_error>
#include <type_traits>
#include <utility>

namespace varkon {

namespace {

// An event in a batch: its kind, then its fields, then the texts it points
// at, each text as its length and its bytes. Numbers go in as many bytes as
// they need, seven bits a byte, the lowest first.
enum class event_kind : unsigned char {
    line,
    row,
    result,
    end,
    written,  // bytes of the result file
    skipped,  // bytes of the result file not given
    stopped,
    finished
};

static_assert(std::is_trivially_copyable_v<observed_end>);

// The most bytes a number takes.
constexpr std::size_t number_bytes = 10;
// The most bytes a line takes in a batch.
constexpr std::size_t line_bytes = 3 + 5 * number_bytes + 1 + short_string_capacity;
// The most bytes of the result file a `written` event carries: larger
// writes go in several.
constexpr std::size_t written_piece = relay_batch_bytes / 4;

// What a line event tells beside its numbers: which of them follow it.
enum : unsigned char {
    line_is_row = 1,
    line_beyond_end = 2,
    line_number_given = 4,   // else the one after the line before
    line_offset_given = 8,   // else where the line before ends
    line_length_given = 16,  // else the text's length and the cut's
    line_cut_given = 32,     // a cut length and its kinds
    line_end_shift = 6       // the line end's bytes, 0 to 2; 3: the bytes taken given
};

// What a row event tells beside its numbers.
enum : unsigned char {
    next_given = 1,            // there is a line after the row
    own_estimate_bit = 2,      // the row takes its own estimate
    row_is_line_before = 4,    // the row is the line before the last told
    row_number_given = 8,      // else the row is the last line told
    next_number_given = 16,    // else the line after is the last line told
    result_number_given = 32,  // else the one after the last row's
    result_offset_given = 64   // else where the last result line ends
};

// What a result event tells beside its numbers: which of them are those of
// its row's event.
enum : unsigned char { result_row_given = 1, result_number_differs = 2, result_offset_differs = 4 };

// Puts the bytes of the fields of an event, from `at` on.
struct batch_writer {
    char* at;

    template <class T>
    void put(const T& value) {
        std::memcpy(at, &value, sizeof value);
        at += sizeof value;
    }
    void put_number(std::uint64_t value) {
        while (value >= 0x80) {
            *at++ = static_cast<char>((value & 0x7f) | 0x80);
            value >>= 7;
        }
        *at++ = static_cast<char>(value);
    }
    void put_bytes(const void* bytes, std::size_t size) {
        std::memcpy(at, bytes, size);
        at += size;
    }
    void put_text(const short_string& text) {
        put(text.length);
        copy_short_bytes(at, text.chars.data(), text.length);
        at += text.length;
    }
    void put_view(std::string_view text) {
        put_number(text.size());
        put_bytes(text.data(), text.size());
    }
};

// Reads a batch from its start: each field as it was put.
struct batch_reader {
    const char* at;

    template <class T>
    T take() {
        T value;
        std::memcpy(&value, at, sizeof value);
        at += sizeof value;
        return value;
    }
    std::uint64_t take_number() {
        std::uint64_t value = 0;
        for (unsigned shift = 0;; shift += 7) {
            const auto byte = static_cast<unsigned char>(*at++);
            value |= std::uint64_t{byte & 0x7fu} << shift;
            if (byte < 0x80) return value;
        }
    }
    const short_string* take_text(short_string& storage) {
        storage.length = take<std::uint8_t>();
        copy_short_bytes(storage.chars.data(), at, storage.length);
        at += storage.length;
        return &storage;
    }
    std::string_view take_view() {
        const auto size = static_cast<std::size_t>(take_number());
        const std::string_view text(at, size);
        at += size;
        return text;
    }
};

// The trail after each event, the same for the encoder and the decoder.
void follow_line(relay_trail& trail, const observed_line& line) {
    trail.next_number = line.number + 1;
    trail.next_offset = line.offset + line.bytes_taken;
    trail.line_before = trail.last_line;
    trail.last_line = line.number;
}

void follow_row(relay_trail& trail, const observed_row& row) {
    trail.row_line = row.row->number;
    trail.result_number = row.result_number;
    trail.result_offset = row.result_offset;
    trail.row_open = true;
}

void follow_result(relay_trail& trail, const observed_result& result) {
    trail.result_end = result.offset + result.length;
    trail.row_open = false;
}

// ---------------------------------------------------------------------------
// The encoder.

// Hands the batch being filled on and starts the next.
void hand_on(relay_encoder& encoder) {
    encoder.hand(encoder.context, encoder.filling);
    encoder.filling.used = 0;
    if (encoder.filling.bytes.size() < encoder.batch_bytes)
        encoder.filling.bytes.resize(encoder.batch_bytes);
}

// Room for an event that does not fit in the batch being filled: the start
// of the next batch, made large enough for it.
[[gnu::noinline]] batch_writer room_in_next(relay_encoder& encoder, std::size_t most) {
    relay_batch& batch = encoder.filling;
    if (batch.used != 0) {
        hand_on(encoder);
    } else if (batch.bytes.size() < encoder.batch_bytes) {
        batch.bytes.resize(encoder.batch_bytes);
    }
    if (most > batch.bytes.size()) batch.bytes.resize(most);  // a long result line
    return batch_writer{batch.bytes.data() + batch.used};
}

// Where an event of at most `most` bytes goes: after the events in the
// batch being filled, or at the start of the next one when it does not
// fit, so that an event is never put in part.
inline batch_writer room_for(relay_encoder& encoder, std::size_t most) {
    relay_batch& batch = encoder.filling;
    if (batch.used + most <= batch.bytes.size()) [[likely]]
        return batch_writer{batch.bytes.data() + batch.used};
    return room_in_next(encoder, most);
}

void sent(relay_encoder& encoder, const batch_writer& out) {
    encoder.filling.used = static_cast<std::size_t>(out.at - encoder.filling.bytes.data());
}

void encode_line(void* context, const observed_line& line) {
    relay_encoder& encoder = *static_cast<relay_encoder*>(context);
    relay_trail& trail = encoder.trail;
    const short_string& text = *line.text;
    unsigned char how = 0;
    if (line.is_row) how |= line_is_row;
    if (line.beyond_end) how |= line_beyond_end;
    if (line.number != trail.next_number) how |= line_number_given;
    if (line.offset != trail.next_offset) how |= line_offset_given;
    if (line.length_in_file != text.length + line.cut_length) how |= line_length_given;
    if (line.cut_length != 0 || line.cut_kinds != no_special_bytes) how |= line_cut_given;
    const std::uint64_t line_end =
        line.bytes_taken >= line.length_in_file ? line.bytes_taken - line.length_in_file : 3;
    how |= static_cast<unsigned char>((line_end < 3 ? line_end : 3) << line_end_shift);
    batch_writer out = room_for(encoder, line_bytes);
    out.put(event_kind::line);
    out.put(how);
    out.put(line.kept_kinds);
    if ((how & line_number_given) != 0) out.put_number(line.number);
    if ((how & line_offset_given) != 0) out.put_number(line.offset);
    if ((how & line_length_given) != 0) out.put_number(line.length_in_file);
    if (line_end >= 3) out.put_number(line.bytes_taken);
    if ((how & line_cut_given) != 0) {
        out.put_number(line.cut_length);
        out.put(line.cut_kinds);
    }
    out.put_text(text);
    sent(encoder, out);
    follow_line(trail, line);
}

void encode_row(void* context, const observed_row& row) {
    relay_encoder& encoder = *static_cast<relay_encoder*>(context);
    relay_trail& trail = encoder.trail;
    unsigned char how = 0;
    if (row.own_estimate) how |= own_estimate_bit;
    if (row.next != nullptr) how |= next_given;
    if (row.row->number == trail.line_before && trail.line_before != trail.last_line) {
        how |= row_is_line_before;
    } else if (row.row->number != trail.last_line) {
        how |= row_number_given;
    }
    if (row.next != nullptr && row.next->number != trail.last_line) how |= next_number_given;
    if (row.result_number != trail.result_number + 1) how |= result_number_given;
    if (row.result_offset != trail.result_end) how |= result_offset_given;
    batch_writer out = room_for(encoder, 2 + 4 * number_bytes);
    out.put(event_kind::row);
    out.put(how);
    if ((how & row_number_given) != 0) out.put_number(row.row->number);
    if ((how & next_number_given) != 0) out.put_number(row.next->number);
    if ((how & result_number_given) != 0) out.put_number(row.result_number);
    if ((how & result_offset_given) != 0) out.put_number(row.result_offset);
    sent(encoder, out);
    follow_row(trail, row);
}

void encode_result(void* context, const observed_result& result) {
    relay_encoder& encoder = *static_cast<relay_encoder*>(context);
    relay_trail& trail = encoder.trail;
    unsigned char how = 0;
    if (result.row_number != trail.row_line) how |= result_row_given;
    if (result.result_number != trail.result_number) how |= result_number_differs;
    if (result.offset != trail.result_offset) how |= result_offset_differs;
    batch_writer out = room_for(
        encoder, 2 + 5 * number_bytes + result.unwritten.size() + 1 + short_string_capacity);
    out.put(event_kind::result);
    out.put(how);
    if ((how & result_row_given) != 0) out.put_number(result.row_number);
    if ((how & result_number_differs) != 0) out.put_number(result.result_number);
    if ((how & result_offset_differs) != 0) out.put_number(result.offset);
    out.put_number(result.length);
    out.put_view(result.unwritten);
    out.put_text(*result.estimate);
    sent(encoder, out);
    follow_result(trail, result);
}

void encode_end(void* context, const observed_end& end) {
    relay_encoder& encoder = *static_cast<relay_encoder*>(context);
    batch_writer out = room_for(encoder, 1 + sizeof end);
    out.put(event_kind::end);
    out.put(end);
    sent(encoder, out);
}

// Of the result file's bytes, those of the result line being put go along;
// of the others only their count.
void encode_written(void* context, const unsigned char* bytes, std::size_t size) {
    relay_encoder& encoder = *static_cast<relay_encoder*>(context);
    relay_trail& trail = encoder.trail;
    const std::uint64_t at = trail.written;
    trail.written += size;
    const std::uint64_t from = trail.row_open ? trail.result_offset : trail.written;
    if (from > at) {
        const auto skipped = static_cast<std::size_t>(std::min<std::uint64_t>(from - at, size));
        batch_writer out = room_for(encoder, 1 + number_bytes);
        out.put(event_kind::skipped);
        out.put_number(skipped);
        sent(encoder, out);
        bytes += skipped;
        size -= skipped;
    }
    while (size != 0) {
        const std::size_t piece = size < written_piece ? size : written_piece;
        batch_writer out = room_for(encoder, 1 + number_bytes + piece);
        out.put(event_kind::written);
        out.put_number(piece);
        out.put_bytes(bytes, piece);
        sent(encoder, out);
        bytes += piece;
        size -= piece;
    }
}

void encode_stopped(void* context) {
    relay_encoder& encoder = *static_cast<relay_encoder*>(context);
    batch_writer out = room_for(encoder, 1);
    out.put(event_kind::stopped);
    sent(encoder, out);
}

void encode_finished(void* context, const conversion_end& end) {
    relay_encoder& encoder = *static_cast<relay_encoder*>(context);
    batch_writer out =
        room_for(encoder, 3 + 5 * number_bytes + end.report.size() + end.result_unwritten.size());
    out.put(event_kind::finished);
    out.put(end.status);
    out.put(end.stopped);
    out.put_view(end.report);
    out.put_view(end.result_unwritten);
    out.put_number(end.result_bytes);
    out.put_number(end.bytes_beyond);
    out.put_number(end.source_failure);
    sent(encoder, out);
    hand_on(encoder);
}

}  // namespace

relay_receiver encoder_receiver(relay_encoder& encoder) {
    return relay_receiver{.observer = scan_observer{.line = encode_line,
                                                    .row = encode_row,
                                                    .result = encode_result,
                                                    .end = encode_end,
                                                    .context = &encoder},
                          .written = encode_written,
                          .context = &encoder,
                          .stopped = encode_stopped,
                          .finished = encode_finished};
}

void replay_batch(const relay_receiver& to, relay_decoder& decoder, const char* bytes,
                  std::size_t size) {
    const scan_observer& o = to.observer;
    relay_trail& trail = decoder.trail;
    batch_reader in{bytes};
    const char* const end = bytes + size;
    short_string estimate;
    // A line kept from its line event, by its number.
    auto kept_line_of = [&](std::uint64_t number) -> const observed_line* {
        const observed_line& line = decoder.kept[number & 1].line;
        assert(line.number == number);
        return &line;
    };
    while (in.at < end) {
        switch (in.take<event_kind>()) {
            case event_kind::line: {
                // Decoded straight into the place the line is kept in, for
                // the row events that name it.
                const auto how = in.take<unsigned char>();
                const auto kept_kinds = in.take<std::uint8_t>();
                const std::uint64_t number =
                    (how & line_number_given) != 0 ? in.take_number() : trail.next_number;
                relay_decoder::kept_line& k = decoder.kept[number & 1];
                observed_line& line = k.line;
                line.number = number;
                line.kept_kinds = kept_kinds;
                line.is_row = (how & line_is_row) != 0;
                line.beyond_end = (how & line_beyond_end) != 0;
                line.offset = (how & line_offset_given) != 0 ? in.take_number() : trail.next_offset;
                const bool length_given = (how & line_length_given) != 0;
                if (length_given) line.length_in_file = in.take_number();
                const unsigned line_end = how >> line_end_shift;
                if (line_end == 3) line.bytes_taken = in.take_number();
                line.cut_length = 0;
                line.cut_kinds = no_special_bytes;
                if ((how & line_cut_given) != 0) {
                    line.cut_length = in.take_number();
                    line.cut_kinds = in.take<std::uint8_t>();
                }
                line.text = in.take_text(k.text);
                if (!length_given) line.length_in_file = k.text.length + line.cut_length;
                if (line_end < 3) line.bytes_taken = line.length_in_file + line_end;
                follow_line(trail, line);
                if (o.line != nullptr) o.line(o.context, line);
                break;
            }
            case event_kind::row: {
                const auto how = in.take<unsigned char>();
                observed_row row;
                row.own_estimate = (how & own_estimate_bit) != 0;
                std::uint64_t row_number = trail.last_line;
                if ((how & row_is_line_before) != 0) row_number = trail.line_before;
                if ((how & row_number_given) != 0) row_number = in.take_number();
                row.row = kept_line_of(row_number);
                if ((how & next_given) != 0) {
                    row.next = kept_line_of((how & next_number_given) != 0 ? in.take_number()
                                                                           : trail.last_line);
                }
                row.result_number =
                    (how & result_number_given) != 0 ? in.take_number() : trail.result_number + 1;
                row.result_offset =
                    (how & result_offset_given) != 0 ? in.take_number() : trail.result_end;
                follow_row(trail, row);
                if (o.row != nullptr) o.row(o.context, row);
                break;
            }
            case event_kind::result: {
                const auto how = in.take<unsigned char>();
                observed_result result;
                result.row_number =
                    (how & result_row_given) != 0 ? in.take_number() : trail.row_line;
                result.result_number =
                    (how & result_number_differs) != 0 ? in.take_number() : trail.result_number;
                result.offset =
                    (how & result_offset_differs) != 0 ? in.take_number() : trail.result_offset;
                result.length = in.take_number();
                result.unwritten = in.take_view();
                result.estimate = in.take_text(estimate);
                follow_result(trail, result);
                if (o.result != nullptr) o.result(o.context, result);
                break;
            }
            case event_kind::end: {
                const auto told = in.take<observed_end>();
                if (o.end != nullptr) o.end(o.context, told);
                break;
            }
            case event_kind::written: {
                const auto piece = static_cast<std::size_t>(in.take_number());
                const auto* written = reinterpret_cast<const unsigned char*>(in.at);
                in.at += piece;
                trail.written += piece;
                if (to.written != nullptr) to.written(to.context, written, piece);
                break;
            }
            case event_kind::skipped: {
                const auto skipped = static_cast<std::size_t>(in.take_number());
                trail.written += skipped;
                if (to.written != nullptr) to.written(to.context, nullptr, skipped);
                break;
            }
            case event_kind::stopped:
                if (to.stopped != nullptr) to.stopped(to.context);
                break;
            case event_kind::finished: {
                conversion_end told;
                told.status = in.take<std::uint8_t>();
                told.stopped = in.take<bool>();
                told.report = in.take_view();
                told.result_unwritten = in.take_view();
                told.result_bytes = in.take_number();
                told.bytes_beyond = in.take_number();
                told.source_failure = static_cast<std::uint16_t>(in.take_number());
                if (to.finished != nullptr) to.finished(to.context, told);
                break;
            }
        }
    }
}

namespace {

// ---------------------------------------------------------------------------
// The relay's thread.

// Batch after batch until the relay closes and none is left. After a
// failure of the receiver the batches are only emptied.
void serve(scan_relay* relay) {
    relay_batch batch;
    bool have_batch = false;
    bool failed = false;
    relay_decoder decoder;
    for (;;) {
        {
            std::unique_lock<std::mutex> held(relay->lock);
            if (have_batch) {
                batch.used = 0;
                relay->spare.push_back(std::move(batch));
                have_batch = false;
            }
            relay->relay_waits = true;
            relay->work.wait(held, [&] { return !relay->waiting.empty() || relay->closing; });
            relay->relay_waits = false;
            if (relay->waiting.empty()) return;
            batch = std::move(relay->waiting.front());
            relay->waiting.pop_front();
            have_batch = true;
            if (relay->conversion_waits && relay->waiting.size() <= relay_batches_waiting / 2)
                relay->room.notify_one();
        }
        if (failed) continue;
        try {
            replay_batch(relay->receiver, decoder, batch.bytes.data(), batch.used);
        } catch (...) {
            failed = true;
            const std::lock_guard<std::mutex> held(relay->lock);
            relay->failed = true;
            relay->failure = std::current_exception();
            relay->room.notify_one();
        }
    }
}

// The encoder's `hand`: hands the full batch to the relay's thread, once
// there is room for it among those waiting, and leaves an empty one to fill.
void hand_batch(void* context, relay_batch& full) {
    scan_relay& relay = *static_cast<scan_relay*>(context);
    std::unique_lock<std::mutex> held(relay.lock);
    if (relay.waiting.size() >= relay_batches_waiting && !relay.failed) {
        relay.conversion_waits = true;
        relay.room.wait(held, [&] {
            return relay.waiting.size() <= relay_batches_waiting / 2 || relay.failed;
        });
        relay.conversion_waits = false;
    }
    if (relay.failed) return;  // dropped: the encoder fills it again
    relay.waiting.push_back(std::move(full));
    full = relay_batch();
    if (!relay.spare.empty()) {
        full = std::move(relay.spare.back());
        relay.spare.pop_back();
    }
    // A relay's thread that waits is woken once half the batches it may be
    // given wait, not for each: waking a thread costs the conversion's a
    // call into the system.
    if (relay.relay_waits && relay.waiting.size() >= relay_batches_waiting / 2)
        relay.work.notify_one();
}

}  // namespace

scan_relay::~scan_relay() {
    if (!thread.joinable()) return;
    // Left by a failure on the conversion's side: what is still being
    // filled is dropped, the rest handed on.
    encoder.filling.used = 0;
    try {
        finish_relay(*this);
    } catch (...) {
        // The receiver's own failure: the failure that ends the relay so
        // early is the one that counts.
    }
}

bool start_relay(scan_relay& relay, const relay_receiver& receiver) {
    relay.receiver = receiver;
    relay.closing = false;
    relay.failed = false;
    relay.failure = nullptr;
    relay.encoder.hand = hand_batch;
    relay.encoder.context = &relay;
    relay.encoder.filling.used = 0;
    relay.encoder.filling.bytes.resize(relay.encoder.batch_bytes);
    try {
        relay.thread = std::thread(serve, &relay);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

relay_receiver relay_to(scan_relay& relay) { return encoder_receiver(relay.encoder); }

void finish_relay(scan_relay& relay) {
    if (!relay.thread.joinable()) return;
    if (relay.encoder.filling.used != 0) hand_batch(&relay, relay.encoder.filling);
    {
        const std::lock_guard<std::mutex> held(relay.lock);
        relay.closing = true;
        relay.work.notify_one();
    }
    relay.thread.join();
    relay.waiting.clear();
    relay.spare.clear();
    relay.encoder.filling = relay_batch();
    if (relay.failure != nullptr) {
        const std::exception_ptr failure = std::exchange(relay.failure, nullptr);
        std::rethrow_exception(failure);
    }
}

}  // namespace varkon
