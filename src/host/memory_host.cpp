#include "host/memory_host.h"

#include <algorithm>
#include <cstring>

namespace varkon {

namespace {

// Handles of the memory host; far from those a native console may use.
constexpr host_handle first_handle = 1'000'000;

// The open handles: a few at most (the observation file, the result file,
// one more while the result file is compared with it).
struct open_handle {
    host_handle handle = no_handle;
    bool writing = false;
    std::uint64_t offset = 0;  // observation bytes given to this handle
};
constexpr std::size_t most_open = 8;

struct memory_state {
    memory_files* files = nullptr;
    open_handle open[most_open];
    host_handle next_handle = first_handle;
};

memory_state state;

open_handle* find(host_handle handle) {
    if (handle == no_handle) return nullptr;
    for (open_handle& h : state.open) {
        if (h.handle == handle) return &h;
    }
    return nullptr;
}

open_handle* find_free() {
    for (open_handle& h : state.open) {
        if (h.handle == no_handle) return &h;
    }
    return nullptr;
}

std::uint16_t open_new(bool writing, host_handle& handle) {
    open_handle* const free = find_free();
    if (free == nullptr) return too_many_open_files;
    *free = open_handle{state.next_handle++, writing, 0};
    handle = free->handle;
    return 0;
}

std::uint16_t open_existing(const char* name, host_handle& handle) {
    handle = no_handle;
    if (std::strcmp(name, memory_observation_name) != 0) return file_not_found;
    return open_new(false, handle);
}

// The result file is opened as it is and emptied only by `empty_file`,
// after the caller has made sure it is not the observation file.
std::uint16_t open_or_create(const char* name, host_handle& handle) {
    handle = no_handle;
    if (std::strcmp(name, memory_result_name) != 0) return access_denied;
    return open_new(true, handle);
}

std::uint16_t empty_file(host_handle handle) {
    const open_handle* const h = find(handle);
    if (h == nullptr || !h->writing) return invalid_handle;
    state.files->result.clear();
    state.files->result_size = 0;
    return 0;
}

std::uint16_t query_device(host_handle handle, bool& device) {
    device = false;  // a disk file: written out in whole 128-byte blocks
    return find(handle) != nullptr ? 0 : invalid_handle;
}

std::uint16_t read_bytes(host_handle handle, unsigned char* bytes, std::size_t size,
                         std::size_t& count) {
    count = 0;
    open_handle* const h = find(handle);
    if (h == nullptr || h->writing) return invalid_handle;
    const memory_files& files = *state.files;
    if (files.input.read != nullptr) {
        const std::uint16_t failure = files.input.read(files.input.context, bytes, size, count);
        count = std::min(count, size);
        h->offset += count;
        return failure;
    }
    const std::string_view whole = files.whole_input;
    if (h->offset < whole.size()) {
        count = std::min<std::size_t>(size, whole.size() - static_cast<std::size_t>(h->offset));
        std::memcpy(bytes, whole.data() + h->offset, count);
        h->offset += count;
    }
    return 0;
}

std::uint16_t write_bytes(host_handle handle, const unsigned char* bytes, std::size_t size,
                          std::size_t& count) {
    count = size;
    memory_files& files = *state.files;
    if (const open_handle* const h = find(handle)) {
        if (!h->writing) return access_denied;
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
        files.standard_output += text;
    } else {
        files.console += text;
    }
    return 0;
}

std::uint16_t close_handle(host_handle handle) {
    open_handle* const h = find(handle);
    if (h == nullptr) return invalid_handle;
    *h = open_handle{};
    return 0;
}

// Two handles are one file when both are the observation file or both the
// result file: the memory host holds no other files.
bool same_file(host_handle one, host_handle other) {
    const open_handle* const first = find(one);
    const open_handle* const second = find(other);
    return first != nullptr && second != nullptr && first->writing == second->writing;
}

host_handle open_console() { return no_handle; }
bool is_terminal(host_handle) { return false; }
void clear_screen(host_handle) {}
void take_over_process() {}
[[noreturn]] void end_process(std::uint8_t status) { throw memory_process_end{status}; }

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

}  // namespace

const host_services& memory_host(memory_files& files) {
    state = memory_state{};
    state.files = &files;
    return memory_services;
}

}  // namespace varkon
