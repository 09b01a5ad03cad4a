// A fake host for the text-file tests: files in memory, every read and write
// request recorded, and refusals or a full disk on demand.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "host/host.h"
#include "textio/text_file.h"

namespace varkon::fake {

struct file {
    std::string bytes;
    bool device = false;
};

struct open_entry {
    std::string name;
    std::size_t offset = 0;  // next byte to read
};

// Thrown by the fake `end_process`, so a test sees the end of the run.
struct process_ended {
    std::uint8_t status;
};

inline constexpr host_handle console_handle = 900;

struct host_state {
    std::map<std::string, file> files;
    std::map<host_handle, open_entry> open;
    host_handle next_handle = 10;
    std::vector<std::size_t> read_requests;                           // bytes asked for, in order
    std::vector<std::size_t> write_requests;                          // bytes offered, in order
    std::size_t disk_room = std::numeric_limits<std::size_t>::max();  // bytes the disk still takes
    std::size_t device_takes = std::numeric_limits<std::size_t>::max();  // per request
    std::size_t read_takes = std::numeric_limits<std::size_t>::max();    // per request
    // A disk that fails with write_refusal once it holds this many bytes
    // (a bad sector, say): the request that reaches it takes the bytes
    // before, the next one is refused.
    std::size_t refusal_at = std::numeric_limits<std::size_t>::max();
    std::uint16_t open_refusal = 0;
    std::uint16_t create_refusal = 0;
    std::uint16_t read_refusal = 0;
    std::uint16_t write_refusal = 0;
    std::uint16_t close_refusal = 0;
    std::uint16_t empty_refusal = 0;  // e.g. 5: another run writes the file
    int closes = 0;
    int empties = 0;
    bool console_terminal = false;
    std::string console;          // bytes written to the console
    std::string standard_output;  // bytes written to standard output
    std::string standard_error;   // bytes written to standard error
};

inline host_state& state() {
    static host_state s;
    return s;
}

inline std::uint16_t open_existing(const char* name, host_handle& handle) {
    handle = no_handle;
    if (state().open_refusal != 0) return state().open_refusal;
    if (state().files.count(name) == 0) return file_not_found;
    handle = state().next_handle++;
    state().open[handle] = open_entry{name, 0};
    return 0;
}

// Creates a missing file; an existing one keeps its bytes until `empty_file`.
inline std::uint16_t open_or_create(const char* name, host_handle& handle) {
    handle = no_handle;
    if (state().create_refusal != 0) return state().create_refusal;
    state().files[name];
    handle = state().next_handle++;
    state().open[handle] = open_entry{name, 0};
    return 0;
}

inline std::uint16_t empty_file(host_handle handle) {
    ++state().empties;
    if (state().empty_refusal != 0) return state().empty_refusal;
    state().files.at(state().open.at(handle).name).bytes.clear();
    return 0;
}

inline std::uint16_t query_device(host_handle handle, bool& device) {
    device = state().files[state().open.at(handle).name].device;
    return 0;
}

inline std::uint16_t read_bytes(host_handle handle, unsigned char* bytes, std::size_t size,
                                std::size_t& count) {
    state().read_requests.push_back(size);
    count = 0;
    if (state().read_refusal != 0) return state().read_refusal;
    open_entry& entry = state().open.at(handle);
    const std::string& content = state().files.at(entry.name).bytes;
    count = std::min(
        {size, state().read_takes, content.size() - std::min(entry.offset, content.size())});
    std::copy_n(content.data() + entry.offset, count, bytes);
    entry.offset += count;
    return 0;
}

inline std::uint16_t write_bytes(host_handle handle, const unsigned char* bytes, std::size_t size,
                                 std::size_t& count) {
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    count = size;
    if (handle == console_handle) {
        state().console += text;
        return 0;
    }
    if (handle == standard_output_handle) {
        state().standard_output += text;
        return 0;
    }
    if (handle == standard_error_handle) {
        state().standard_error += text;
        return 0;
    }
    state().write_requests.push_back(size);
    count = 0;
    file& f = state().files.at(state().open.at(handle).name);
    if (state().refusal_at != std::numeric_limits<std::size_t>::max() && !f.device) {
        if (f.bytes.size() >= state().refusal_at) return state().write_refusal;
        size = std::min(size, state().refusal_at - f.bytes.size());
    } else if (state().write_refusal != 0) {
        return state().write_refusal;
    }
    if (f.device) {
        count = std::min(size, state().device_takes);
    } else {
        count = std::min(size, state().disk_room);
        state().disk_room -= count;
    }
    f.bytes.append(text, 0, count);
    return 0;
}

inline std::uint16_t close_handle(host_handle handle) {
    ++state().closes;
    state().open.erase(handle);
    return state().close_refusal;
}

inline bool same_file(host_handle one, host_handle other) {
    const auto one_entry = state().open.find(one);
    const auto other_entry = state().open.find(other);
    return one_entry != state().open.end() && other_entry != state().open.end() &&
           one_entry->second.name == other_entry->second.name;
}

inline host_handle open_console() { return console_handle; }

inline bool is_terminal(host_handle handle) {
    return handle == console_handle && state().console_terminal;
}

inline void clear_screen(host_handle terminal) {
    if (terminal == console_handle) state().console += "<cleared>";
}

inline void take_over_process() {}

inline void end_process(std::uint8_t status) { throw process_ended{status}; }

inline const host_services services{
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

// Puts the fake host in place with an empty state for each test and gives
// the native host back afterwards. Text files used in a test are members,
// so they outlive the end of a statement left open in TearDown.
class host_test : public ::testing::Test {
  protected:
    void SetUp() override {
        state() = host_state{};
        set_host(services);
        io_result = 0;
    }
    void TearDown() override {
        io_result = 0;
        finish_write_statement();
        set_host(native_host());
        io_result = 0;
    }

    // A file of the fake host with the given content.
    static void make_file(const std::string& name, std::string content, bool device = false) {
        state().files[name] = file{std::move(content), device};
    }
};

}  // namespace varkon::fake
