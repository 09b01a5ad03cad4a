// The memory host (host/memory_host.h) as the text-file tests use it: files
// in memory, every read and write request recorded, refusals or a full disk
// on demand, put in place for each test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host/host.h"
#include "host/memory_host.h"
#include "textio/text_file.h"

namespace varkon::fake {

using file = memory_file;
using host_state = memory_files;
using process_ended = memory_process_end;  // thrown by the host's end of the process
inline constexpr host_handle console_handle = memory_console_handle;

inline host_state& state() {
    static host_state s;
    return s;
}

// The memory host's own services and two of them by name, for a test that
// puts some of its own in front of them.
inline const host_services& services = memory_host(state());
inline std::uint16_t write_bytes(host_handle handle, const unsigned char* bytes, std::size_t size,
                                 std::size_t& count) {
    return services.write_bytes(handle, bytes, size, count);
}
[[noreturn]] inline void end_process(std::uint8_t status) {
    services.end_process(status);
    throw process_ended{status};  // not reached: the memory host throws it
}

// Puts the memory host in place with an empty state and the text files as
// at start-up for each test, and gives the native host back afterwards.
// Text files used in a test are members, so they outlive a statement left
// open until TearDown forgets it.
class host_test : public ::testing::Test {
  protected:
    void SetUp() override {
        state() = host_state{};
        set_host(memory_host(state()));
        reset_text_files();
    }
    void TearDown() override {
        reset_text_files();
        set_host(native_host());
    }

    // A file of the memory host with the given content.
    static void make_file(const std::string& name, std::string content, bool device = false) {
        state().files[name] = file{std::move(content), device};
    }
};

}  // namespace varkon::fake
