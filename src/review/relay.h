// A relay of the scan's events to an observer on a thread of its own, so
// that the review's findings are worked out beside the conversion rather
// than between its rows.
//
// The conversion's thread tells the relay what the scan tells it (each line,
// row, result line and the end, `relay_observer`) and the result file's
// bytes as the memory host takes them (`relay_written`); the relay copies
// each event with the texts it points at and hands the events, in the order
// they came, to the receiver on the relay's thread. The receiver is called
// just as it would be on the conversion's thread, only later: it sees the
// same calls with the same contents, so what it makes of them is the same.
// Nothing the receiver does goes back to the conversion.
//
// The events go in batches of about `relay_batch_bytes`, and at most
// `relay_batches_waiting` wait for the receiver: a conversion that runs
// ahead waits for it, so memory stays flat however long the night.
//
// Use:
//
//     scan_relay relay;
//     start_relay(relay, receiver);  // false: no thread, observe directly
//     scan_observations(relay_observer(relay));  // files.output: relay_written
//     finish_relay(relay);  // every event handed on; the receiver's state is the caller's again
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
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

/// Who the events go to: the scan's observer, and what takes the result
/// file's bytes. Both are called on the relay's thread only, until
/// `finish_relay` returns.
struct relay_receiver {
    scan_observer observer;
    void (*written)(void* context, const unsigned char* bytes, std::size_t size) = nullptr;
    void* written_context = nullptr;
};

/// A relay in use. Its fields are the relay's own: use it through the
/// functions below. A relay still running when it is destroyed is
/// finished first (its receiver's failure, if any, is dropped then).
struct scan_relay {
    relay_receiver receiver;
    relay_batch filling;  // the batch the conversion's thread is filling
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

/// The observer to give the scan: it relays every event to the receiver's
/// observer.
scan_observer relay_observer(scan_relay& relay);

/// Relays bytes of the result file to the receiver's `written`; a
/// `memory_output` (host/memory_host.h) with the relay as its context.
void relay_written(void* relay, const unsigned char* bytes, std::size_t size);

/// Hands on the events not yet handed on, waits until the receiver has
/// taken them all, and ends the relay's thread. A failure the receiver
/// threw is thrown again here. Does nothing on a relay already finished or
/// never started.
void finish_relay(scan_relay& relay);

}  // namespace varkon
