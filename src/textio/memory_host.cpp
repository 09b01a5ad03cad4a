#include "textio/memory_host.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "textio/failure.h"
#include "textio/text_file.h"

namespace varkon {

namespace {

// Thrown by the host's end of the process, caught by `run_in_memory`.
struct run_ended {
    std::uint8_t status;
};

// Handles of the memory host; far from those a native console may use.
constexpr host_handle first_handle = 1'000'000;

// How much the host asks of its source at once, and how many bytes it keeps
// before its slowest open reader: a text file's whole buffer, which it may
// not have taken yet, and a little more (for `memory_observation_bytes`).
constexpr std::size_t source_piece = 64 * 1024;
constexpr std::uint64_t kept_behind = text_buffer_size + 4 * 1024;

struct reader {
    bool writing = false;
    std::uint64_t offset = 0;  // observation bytes given to this handle
};

struct host_in_use {
    memory_files* files = nullptr;
    memory_run* run = nullptr;  // the innermost run, which captures reports
    std::map<host_handle, reader> open;
    host_handle next_handle = first_handle;
    // The bytes held from the source: `held` holds bytes held_from onwards.
    std::string held;
    std::uint64_t held_from = 0;
    std::uint64_t farthest_read = 0;  // the highest offset a reader reached
    std::uint16_t source_failure = 0;
    bool in_after_piece = false;
};

host_in_use* active = nullptr;

// The offset below which no open reader will read again.
std::uint64_t slowest_reader() {
    std::uint64_t slowest = active->farthest_read;
    for (const auto& [handle, r] : active->open) {
        if (!r.writing) slowest = std::min(slowest, r.offset);
    }
    return slowest;
}

// Drops the bytes that no reader needs any more, when they are at least a
// piece and half of what is held: the rest is moved at most once for every
// byte dropped.
void drop_passed_bytes() {
    const std::uint64_t keep_from =
        slowest_reader() > kept_behind ? slowest_reader() - kept_behind : 0;
    if (keep_from < active->held_from + source_piece) return;
    const std::uint64_t drop =
        std::min<std::uint64_t>(keep_from - active->held_from, active->held.size());
    if (drop < active->held.size() / 2) return;
    active->held.erase(0, static_cast<std::size_t>(drop));
    active->held_from += drop;
}

// Makes the bytes up to `end` held, as far as the file has them. Returns the
// source's failure number, 0 when none.
std::uint16_t fetch_up_to(std::uint64_t end) {
    memory_files& files = *active->files;
    if (files.input.read == nullptr) return 0;  // the whole input is in view
    drop_passed_bytes();
    bool read_a_piece = false;
    while (active->held_from + active->held.size() < end && !files.input_ended &&
           active->source_failure == 0) {
        read_a_piece = true;
        const std::size_t before = active->held.size();
        active->held.resize(before + source_piece);
        std::size_t count = 0;
        const std::uint16_t failure = files.input.read(
            files.input.context, reinterpret_cast<unsigned char*>(active->held.data() + before),
            source_piece, count);
        count = std::min(count, source_piece);
        active->held.resize(before + count);
        files.input_size += count;
        if (failure != 0) {
            active->source_failure = failure;
        } else if (count == 0) {
            files.input_ended = true;
        }
    }
    if (read_a_piece && files.after_piece != nullptr && !active->in_after_piece) {
        active->in_after_piece = true;
        files.after_piece(files.after_piece_context);
        active->in_after_piece = false;
    }
    return active->source_failure;
}

// The observation bytes from `offset`, as many as are held up to `size`.
std::string_view held_bytes(std::uint64_t offset, std::size_t size) {
    const memory_files& files = *active->files;
    if (files.input.read == nullptr) {
        const std::string_view whole = files.whole_input;
        if (offset >= whole.size()) return {};
        return whole.substr(static_cast<std::size_t>(offset), size);
    }
    if (offset < active->held_from) return {};
    const std::uint64_t at = offset - active->held_from;
    if (at >= active->held.size()) return {};
    return std::string_view(active->held).substr(static_cast<std::size_t>(at), size);
}

std::uint16_t open_existing(const char* name, host_handle& handle) {
    handle = no_handle;
    if (std::strcmp(name, memory_observation_name) != 0) return file_not_found;
    handle = active->next_handle++;
    active->open[handle] = reader{false, 0};
    return 0;
}

// The result file is opened as it is and emptied only by `empty_file`,
// after the caller has made sure it is not the observation file.
std::uint16_t open_or_create(const char* name, host_handle& handle) {
    handle = no_handle;
    if (std::strcmp(name, memory_result_name) != 0) return access_denied;
    handle = active->next_handle++;
    active->open[handle] = reader{true, 0};
    return 0;
}

std::uint16_t empty_file(host_handle handle) {
    const auto entry = active->open.find(handle);
    if (entry == active->open.end() || !entry->second.writing) return invalid_handle;
    memory_files& files = *active->files;
    files.result.clear();
    files.result_size = 0;
    return 0;
}

std::uint16_t query_device(host_handle handle, bool& device) {
    device = false;  // a disk file: written out in whole 128-byte blocks
    return active->open.count(handle) == 1 ? 0 : invalid_handle;
}

std::uint16_t read_bytes(host_handle handle, unsigned char* bytes, std::size_t size,
                         std::size_t& count) {
    count = 0;
    const auto entry = active->open.find(handle);
    if (entry == active->open.end() || entry->second.writing) return invalid_handle;
    reader& r = entry->second;
    const std::uint16_t failure = fetch_up_to(r.offset + size);
    const std::string_view piece = held_bytes(r.offset, size);
    if (piece.empty() && failure != 0) return failure;
    if (!piece.empty()) std::memcpy(bytes, piece.data(), piece.size());
    count = piece.size();
    r.offset += count;
    active->farthest_read = std::max(active->farthest_read, r.offset);
    return 0;
}

std::uint16_t write_bytes(host_handle handle, const unsigned char* bytes, std::size_t size,
                          std::size_t& count) {
    count = size;
    const auto entry = active->open.find(handle);
    if (entry != active->open.end()) {
        if (!entry->second.writing) return access_denied;
        memory_files& files = *active->files;
        if (files.output.take != nullptr) {
            files.output.take(files.output.context, bytes, size);
        } else {
            files.result.append(reinterpret_cast<const char*>(bytes), size);
        }
        files.result_size += size;
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    if (handle == standard_output_handle) {
        active->run->report += text;
    } else {
        active->run->console += text;
    }
    return 0;
}

std::uint16_t close_handle(host_handle handle) {
    return active->open.erase(handle) == 1 ? 0 : invalid_handle;
}

// Two handles are one file when both are the observation file or both the
// result file: the memory host holds no other files.
bool same_file(host_handle one, host_handle other) {
    const auto first = active->open.find(one);
    const auto second = active->open.find(other);
    if (first == active->open.end() || second == active->open.end()) return false;
    return first->second.writing == second->second.writing;
}

host_handle open_console() { return no_handle; }
bool is_terminal(host_handle) { return false; }
void clear_screen(host_handle) {}
void take_over_process() {}
[[noreturn]] void end_process(std::uint8_t status) { throw run_ended{status}; }

const host_services memory_services{
    .open_existing = open_existing,
    .open_or_create = open_or_create,
    .empty_file = empty_file,
    .query_device = query_device,
    .read_bytes = read_bytes,
    .write_bytes = write_bytes,
    .close_handle = close_handle,
    .same_file = same_file,
    .open_console = open_console,
    .is_terminal = is_terminal,
    .clear_screen = clear_screen,
    .take_over_process = take_over_process,
    .end_process = end_process,
};

// The state of start-up for the text files: nothing open, nothing pending.
void reset_text_files() {
    detail::statement_file = nullptr;
    // A run that ended early left its result file as what a user break
    // would write out; that file is gone with the run.
    blocks_at_break.handle.store(no_handle, std::memory_order_relaxed);
    blocks_at_break.held.store(0, std::memory_order_release);
    blocks_at_break.bytes.store(nullptr, std::memory_order_release);
    io_result = 0;
    input_file = text_file{};
    output_file = text_file{};
}

}  // namespace

memory_run run_in_memory(memory_files& files, void (*program)(void* context), void* context) {
    host_in_use own;
    const bool outermost = active == nullptr;
    host_services before{};
    if (outermost) {
        own.files = &files;
        before = host();
        active = &own;
        set_host(memory_services);
    }
    memory_run run;
    memory_run* const outer_run = active->run;
    active->run = &run;
    std::vector<host_handle> open_before;
    for (const auto& [handle, r] : active->open) open_before.push_back(handle);

    // Whatever way the program leaves, the text files, the handles it opened
    // and the host are put back as they were.
    struct restore {
        const bool outermost;
        const host_services& before;
        memory_run* const outer_run;
        const std::vector<host_handle>& open_before;
        ~restore() {
            reset_text_files();
            std::erase_if(active->open, [&](const auto& entry) {
                return std::find(open_before.begin(), open_before.end(), entry.first) ==
                       open_before.end();
            });
            active->run = outer_run;
            if (outermost) {
                set_host(before);
                active = nullptr;
            }
        }
    } restore_at_end{outermost, before, outer_run, open_before};

    reset_text_files();
    try {
        program(context);
    } catch (const run_ended& end) {
        run.ended = true;
        run.status = end.status;
        run.stopped = end.status != 0;
        if (output_file.state == file_state::writing) {
            run.result_unwritten.assign(reinterpret_cast<const char*>(output_file.buffer.data()),
                                        output_file.position);
        }
    }
    return run;
}

std::uint64_t memory_read_offset(host_handle handle) {
    if (active == nullptr) return 0;
    const auto entry = active->open.find(handle);
    if (entry == active->open.end() || entry->second.writing) return 0;
    return entry->second.offset;
}

std::string_view memory_observation_bytes(std::uint64_t offset, std::size_t size) {
    if (active == nullptr) return {};
    fetch_up_to(offset + size);
    return held_bytes(offset, size);
}

bool memory_run_in_progress() { return active != nullptr; }

std::size_t memory_held_size() {
    if (active == nullptr || active->files->input.read == nullptr) return 0;
    return active->held.capacity();
}

}  // namespace varkon
