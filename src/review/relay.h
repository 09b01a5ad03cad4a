// The scan's events as batches of bytes, and a relay of them to an observer
// on a thread of its own, so that the review's findings are worked out
// beside the conversion rather than between its rows.
//
// What the conversion tells (each line, row, result line and the end the
// scan tells, the result file's bytes as the memory host takes them, a stop
// and how the run ended) goes to a `relay_receiver`. An encoder is a
// receiver that copies each event with the texts it points at into a batch
// (`encoder_receiver`) and hands each full batch on; `replay_batch` hands
// the events of a batch, in the order they came, to another receiver, which
// sees the same calls with the same contents as it would have seen from the
// conversion itself, only later and wherever the batch was taken; of the
// result file's bytes it is given those of the result line being put (from
// a row's event to its result's), and of the others only how many there
// are, which is all the review needs of them. Nothing the receiver does
// goes back to the conversion.
//
// An event is put in as few bytes as its place among the others allows:
// what follows from the events before it (a line's number and offset after
// the line before, a result line's row and place after its row's event) is
// not put again, and numbers go in as many bytes as they need.
//
// The relay (`scan_relay`) is that over a thread: the conversion's thread
// encodes, the relay's thread replays. The events go in batches of about
// `relay_batch_bytes`, and at most `relay_batches_waiting` wait for the
// receiver: a conversion that runs ahead waits for it, so memory stays flat
// however long the night.
//
// Use:
//
//     scan_relay relay;
//     start_relay(relay, receiver);  // false: no thread, observe directly
//     convert_for_review(input, relay_to(relay));  // review/review.h
//     finish_relay(relay);  // every event handed on; the receiver's state is the caller's again
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "driver/scan.h"

namespace varkon {

inline constexpr std::size_t relay_batch_bytes = std::size_t{1} << 16;
inline constexpr std::size_t relay_batches_waiting = 8;

/// A batch of events: `used` bytes of `bytes`, which keeps its size.
struct relay_batch {
    std::vector<char> bytes;
    std::size_t used = 0;
};

/// How a conversion in memory ended (textio/memory_run.h), told after its
/// last other event.
struct conversion_end {
    std::uint8_t status = 0;  // the exit status
    bool stopped = false;     // a run-time error stopped it
    std::string_view report;  // what it printed, with its CR LF
    /// The bytes left in the result file's buffer, lost with the stop.
    std::string_view result_unwritten;
    std::uint64_t result_bytes = 0;  // the bytes the result file took
    /// The bytes after a Ctrl-Z that ends the file (scan.h's
    /// `read_past_end_mark`).
    std::uint64_t bytes_beyond = 0;
    /// The failure number of the first read of the observation file that
    /// failed; 0 when every read succeeded.
    std::uint16_t source_failure = 0;
};

/// Who the events go to: the scan's observer, what takes the result file's
/// bytes (`bytes` null when they are not given, through a relay; never
/// within the result line of a row told whose result is not told yet),
/// what is told of a stop (the lines told after it are read only to
/// be counted and looked behind a Ctrl-Z at: scan.h's
/// `read_unconverted_lines` and `read_past_end_mark`) and of the run's end.
/// Each pointer may be null; `context` is given back to all but the
/// observer's. Behind a relay, all are called on the relay's thread only,
/// until `finish_relay` returns.
struct relay_receiver {
    scan_observer observer;
    void (*written)(void* context, const unsigned char* bytes, std::size_t size) = nullptr;
    void* context = nullptr;
    void (*stopped)(void* context) = nullptr;
    void (*finished)(void* context, const conversion_end& end) = nullptr;
};

/// What the events told so far say of the next ones, kept alike by the
/// encoder and the decoder, so that what follows from them is not put.
struct relay_trail {
    std::uint64_t next_number = 1;  // of the next line, and its offset
    std::uint64_t next_offset = 0;
    std::uint64_t last_line = 0;  // the numbers of the last two lines told
    std::uint64_t line_before = 0;
    std::uint64_t row_line = 0;  // the last row told: its line, its result line's number and place
    std::uint64_t result_number = 0;
    std::uint64_t result_offset = 0;
    std::uint64_t result_end = 0;  // where the last result line told ends
    bool row_open = false;         // a row told whose result is not told yet
    std::uint64_t written = 0;     // the result file's bytes told
};

/// What puts events into batches: the batch being filled, and what it is
/// handed to once full, or once the run's end is in it. `hand` takes the
/// events of `full` (its first `used` bytes) and leaves in it the batch to
/// fill next, its storage kept or, when empty, made anew by the encoder, of
/// `batch_bytes` (larger while one event needs more).
struct relay_encoder {
    relay_batch filling;
    relay_trail trail;
    void (*hand)(void* context, relay_batch& full) = nullptr;
    void* context = nullptr;
    std::size_t batch_bytes = relay_batch_bytes;
};

/// The receiver that encodes every event into `encoder`'s batches; the
/// last batch is handed on with the run's end (`finished`).
relay_receiver encoder_receiver(relay_encoder& encoder);

/// What `replay_batch` keeps from batch to batch: the two lines last told
/// whole, which the row events after them name by their numbers.
struct relay_decoder {
    struct kept_line {
        observed_line line;
        short_string text;
    };
    kept_line kept[2];
    relay_trail trail;
};

/// Hands the events of one batch (`size` bytes at `bytes`, as an encoder
/// filled it) to `to`, in order. The batches of one run go through one
/// decoder, in the order they were handed on.
void replay_batch(const relay_receiver& to, relay_decoder& decoder, const char* bytes,
                  std::size_t size);

/// A relay in use. Its fields are the relay's own: use it through the
/// functions below. A relay still running when it is destroyed is
/// finished first (its receiver's failure, if any, is dropped then).
struct scan_relay {
    relay_receiver receiver;
    relay_encoder encoder;  // the conversion's thread's
    std::mutex lock;
    // The conversion's thread waits for room once `relay_batches_waiting`
    // batches wait, until half of them are taken; the relay's thread waits
    // for batches, until half that many wait or the relay closes. Each is
    // woken only when it waits.
    std::condition_variable room;
    std::condition_variable work;
    bool conversion_waits = false;
    bool relay_waits = false;
    std::deque<relay_batch> waiting;  // full batches, oldest first
    std::vector<relay_batch> spare;   // emptied batches, kept with their storage
    bool closing = false;             // no more batches come
    bool failed = false;              // the receiver threw: the rest is dropped
    std::exception_ptr failure;
    std::thread thread;

    scan_relay() = default;
    scan_relay(const scan_relay&) = delete;
    scan_relay& operator=(const scan_relay&) = delete;
    ~scan_relay();
};

/// Starts the relay's thread, which hands every event to `receiver`; false
/// when the system starts no thread for it (the relay is not in use then).
bool start_relay(scan_relay& relay, const relay_receiver& receiver);

/// What to tell a conversion's every event to: it relays each to the
/// receiver (its observer for the scan, its `written` with its context for
/// the result file's bytes).
relay_receiver relay_to(scan_relay& relay);

/// Hands on the events not yet handed on, waits until the receiver has
/// taken them all, and ends the relay's thread. A failure the receiver
/// threw is thrown again here. Does nothing on a relay already finished or
/// never started.
void finish_relay(scan_relay& relay);

}  // namespace varkon
