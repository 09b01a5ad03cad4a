#include "review/relay.h"

#include <cassert>
#include <cstddef>
#include <cstring>
#include <system_error>
#include <type_traits>
#include <utility>

namespace varkon {

namespace {

// An event in a batch: its kind, then its fields, then the texts it points
// at, each text as its length and its bytes.
enum class event_kind : unsigned char { line, row, result, end, written, stopped, finished };

static_assert(std::is_trivially_copyable_v<observed_line>);
static_assert(std::is_trivially_copyable_v<observed_end>);

// The most bytes a line takes in a batch.
constexpr std::size_t line_bytes = sizeof(observed_line) + 1 + short_string_capacity;
// The most bytes of the result file a `written` event carries: larger
// writes go in several.
constexpr std::size_t written_piece = relay_batch_bytes / 4;

// What a row event tells beside its numbers. Its row and the line after
// it are named by their numbers: the scan tells a row just after the line
// events of both, so the decoder keeps them still.
enum : unsigned char {
    next_given = 1,       // there is a line after the row
    own_estimate_bit = 2  // the row takes its own estimate
};

// Puts the bytes of the fields of an event, from `at` on.
struct batch_writer {
    char* at;

    template <class T>
    void put(const T& value) {
        std::memcpy(at, &value, sizeof value);
        at += sizeof value;
    }
    void put_bytes(const void* bytes, std::size_t size) {
        std::memcpy(at, bytes, size);
        at += size;
    }
    void put_text(const short_string& text) {
        put(text.length);
        put_bytes(text.chars.data(), text.length);
    }
    void put_view(std::string_view text) {
        put(text.size());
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
    const short_string* take_text(short_string& storage) {
        storage.length = take<std::uint8_t>();
        std::memcpy(storage.chars.data(), at, storage.length);
        at += storage.length;
        return &storage;
    }
    std::string_view take_view() {
        const auto size = take<std::size_t>();
        const std::string_view text(at, size);
        at += size;
        return text;
    }
};

// ---------------------------------------------------------------------------
// The encoder.

// Hands the batch being filled on and starts the next.
void hand_on(relay_encoder& encoder) {
    encoder.hand(encoder.context, encoder.filling);
    encoder.filling.used = 0;
    if (encoder.filling.bytes.size() < encoder.batch_bytes)
        encoder.filling.bytes.resize(encoder.batch_bytes);
}

// Where an event of at most `most` bytes goes: after the events in the
// batch being filled, or at the start of the next one when it does not
// fit, so that an event is never put in part.
batch_writer room_for(relay_encoder& encoder, std::size_t most) {
    relay_batch& batch = encoder.filling;
    if (batch.used + most > batch.bytes.size()) {
        if (batch.used != 0) {
            hand_on(encoder);
        } else if (batch.bytes.size() < encoder.batch_bytes) {
            batch.bytes.resize(encoder.batch_bytes);
        }
    }
    if (most > batch.bytes.size()) batch.bytes.resize(most);  // a long result line
    return batch_writer{batch.bytes.data() + batch.used};
}

void sent(relay_encoder& encoder, const batch_writer& out) {
    encoder.filling.used = static_cast<std::size_t>(out.at - encoder.filling.bytes.data());
}

void encode_line(void* context, const observed_line& line) {
    relay_encoder& encoder = *static_cast<relay_encoder*>(context);
    batch_writer out = room_for(encoder, 1 + line_bytes);
    out.put(event_kind::line);
    out.put(line);
    out.put_text(*line.text);
    sent(encoder, out);
}

void encode_row(void* context, const observed_row& row) {
    relay_encoder& encoder = *static_cast<relay_encoder*>(context);
    batch_writer out = room_for(encoder, 2 + 4 * sizeof(std::uint64_t));
    out.put(event_kind::row);
    out.put(static_cast<unsigned char>((row.own_estimate ? own_estimate_bit : 0) |
                                       (row.next != nullptr ? next_given : 0)));
    out.put(row.result_number);
    out.put(row.result_offset);
    out.put(row.row->number);
    if (row.next != nullptr) out.put(row.next->number);
    sent(encoder, out);
}

void encode_result(void* context, const observed_result& result) {
    relay_encoder& encoder = *static_cast<relay_encoder*>(context);
    batch_writer out = room_for(encoder, 1 + 4 * sizeof(std::uint64_t) + sizeof(std::size_t) +
                                             result.unwritten.size() + 1 + short_string_capacity);
    out.put(event_kind::result);
    out.put(result.row_number);
    out.put(result.result_number);
    out.put(result.offset);
    out.put(result.length);
    out.put_view(result.unwritten);
    out.put_text(*result.estimate);
    sent(encoder, out);
}

void encode_end(void* context, const observed_end& end) {
    relay_encoder& encoder = *static_cast<relay_encoder*>(context);
    batch_writer out = room_for(encoder, 1 + sizeof end);
    out.put(event_kind::end);
    out.put(end);
    sent(encoder, out);
}

void encode_written(void* context, const unsigned char* bytes, std::size_t size) {
    relay_encoder& encoder = *static_cast<relay_encoder*>(context);
    do {
        const std::size_t piece = size < written_piece ? size : written_piece;
        batch_writer out = room_for(encoder, 1 + sizeof piece + piece);
        out.put(event_kind::written);
        out.put(piece);
        out.put_bytes(bytes, piece);
        sent(encoder, out);
        bytes += piece;
        size -= piece;
    } while (size != 0);
}

void encode_stopped(void* context) {
    relay_encoder& encoder = *static_cast<relay_encoder*>(context);
    batch_writer out = room_for(encoder, 1);
    out.put(event_kind::stopped);
    sent(encoder, out);
}

void encode_finished(void* context, const conversion_end& end) {
    relay_encoder& encoder = *static_cast<relay_encoder*>(context);
    batch_writer out = room_for(encoder, 1 + sizeof end.status + sizeof end.stopped +
                                             2 * sizeof(std::size_t) + end.report.size() +
                                             end.result_unwritten.size() + sizeof end.result_bytes +
                                             sizeof end.bytes_beyond + sizeof end.source_failure);
    out.put(event_kind::finished);
    out.put(end.status);
    out.put(end.stopped);
    out.put_view(end.report);
    out.put_view(end.result_unwritten);
    out.put(end.result_bytes);
    out.put(end.bytes_beyond);
    out.put(end.source_failure);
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
                std::uint64_t number;
                std::memcpy(&number, in.at + offsetof(observed_line, number), sizeof number);
                relay_decoder::kept_line& k = decoder.kept[number & 1];
                k.line = in.take<observed_line>();
                k.line.text = in.take_text(k.text);
                if (o.line != nullptr) o.line(o.context, k.line);
                break;
            }
            case event_kind::row: {
                const auto how = in.take<unsigned char>();
                observed_row row;
                row.own_estimate = (how & own_estimate_bit) != 0;
                row.result_number = in.take<std::uint64_t>();
                row.result_offset = in.take<std::uint64_t>();
                row.row = kept_line_of(in.take<std::uint64_t>());
                if ((how & next_given) != 0) row.next = kept_line_of(in.take<std::uint64_t>());
                if (o.row != nullptr) o.row(o.context, row);
                break;
            }
            case event_kind::result: {
                observed_result result;
                result.row_number = in.take<std::uint64_t>();
                result.result_number = in.take<std::uint64_t>();
                result.offset = in.take<std::uint64_t>();
                result.length = in.take<std::uint64_t>();
                result.unwritten = in.take_view();
                result.estimate = in.take_text(estimate);
                if (o.result != nullptr) o.result(o.context, result);
                break;
            }
            case event_kind::end: {
                const auto told = in.take<observed_end>();
                if (o.end != nullptr) o.end(o.context, told);
                break;
            }
            case event_kind::written: {
                const auto piece = in.take<std::size_t>();
                const auto* written = reinterpret_cast<const unsigned char*>(in.at);
                in.at += piece;
                if (to.written != nullptr) to.written(to.context, written, piece);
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
                told.result_bytes = in.take<std::uint64_t>();
                told.bytes_beyond = in.take<std::uint64_t>();
                told.source_failure = in.take<std::uint16_t>();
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

scan_observer relay_observer(scan_relay& relay) { return encoder_receiver(relay.encoder).observer; }

relay_receiver relay_to(scan_relay& relay) { return encoder_receiver(relay.encoder); }

void relay_written(void* relay, const unsigned char* bytes, std::size_t size) {
    encode_written(&static_cast<scan_relay*>(relay)->encoder, bytes, size);
}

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
