// The page's entry points into the converter, compiled to WebAssembly.
//
// The page hands over the observation file's bytes; the conversion runs the
// program itself (start-up, the two-argument command line, the scan, the
// close) on a host that keeps both files in memory, so the result bytes and
// the failure report are those the command-line program gives for the same
// file. The estimate a user types is made canonical by the same normaliser.
#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "driver/entry.h"
#include "estimate/estimate.h"
#include "textio/host.h"
#include "textio/process.h"
#include "textio/short_string.h"

namespace {

using namespace varkon;

// The names the page's run gives the two files.
constexpr const char* input_name = "observations.sum";
constexpr const char* output_name = "result.txt";
constexpr host_handle input_handle = 10;
constexpr host_handle output_handle = 11;

std::vector<unsigned char> input;
std::size_t input_read = 0;
bool input_open = false;
std::vector<unsigned char> result;
bool output_open = false;
std::string report;
std::uint8_t exit_status = 0;
std::jmp_buf run_end;

std::uint16_t open_existing(const char* name, host_handle& handle) {
    handle = no_handle;
    if (std::string_view(name) != input_name) return file_not_found;
    input_read = 0;
    input_open = true;
    handle = input_handle;
    return 0;
}

std::uint16_t create_file(const char* name, host_handle& handle) {
    handle = no_handle;
    if (std::string_view(name) != output_name) return path_not_found;
    result.clear();
    output_open = true;
    handle = output_handle;
    return 0;
}

std::uint16_t query_device(host_handle handle, bool& device) {
    device = handle == standard_output_handle || handle == standard_error_handle;
    return 0;
}

std::uint16_t read_bytes(host_handle handle, unsigned char* bytes, std::size_t size,
                         std::size_t& count) {
    count = 0;
    if (handle != input_handle || !input_open) return invalid_handle;
    count = std::min(size, input.size() - input_read);
    std::memcpy(bytes, input.data() + input_read, count);
    input_read += count;
    return 0;
}

std::uint16_t write_bytes(host_handle handle, const unsigned char* bytes, std::size_t size,
                          std::size_t& count) {
    count = size;
    if (handle == output_handle && output_open) {
        result.insert(result.end(), bytes, bytes + size);
    } else if (handle == standard_output_handle) {
        report.append(reinterpret_cast<const char*>(bytes), size);
    } else if (handle != standard_error_handle) {
        count = 0;
        return invalid_handle;
    }
    return 0;
}

std::uint16_t close_handle(host_handle handle) {
    if (handle == input_handle) input_open = false;
    if (handle == output_handle) output_open = false;
    return 0;
}

bool same_file(host_handle handle, const char* name) {
    return handle == input_handle && std::string_view(name) == input_name;
}

host_handle open_console() { return no_handle; }
bool is_terminal(host_handle) { return false; }
void clear_screen(host_handle) {}
void take_over_signals() {}

// The run ends here, normally or with a failure: back to the entry point.
void end_process(std::uint8_t status) {
    exit_status = status;
    std::longjmp(run_end, 1);
}

constexpr host_services memory_host = {
    open_existing, create_file,  query_device, read_bytes,   write_bytes,       close_handle,
    same_file,     open_console, is_terminal,  clear_screen, take_over_signals, end_process,
};

short_string normalised;

}  // namespace

extern "C" {

/// Room for an observation file of `size` bytes, to be filled before
/// `varkon_web_convert`.
unsigned char* varkon_web_input(std::size_t size) {
    input.assign(size, 0);
    return input.data();
}

/// Converts the observation file given to `varkon_web_input`: returns the
/// program's exit status (0, or the failure number).
int varkon_web_convert() {
    static char program[] = "varkon";
    static char in[] = "observations.sum";
    static char out[] = "result.txt";
    static char* argv[] = {program, in, out, nullptr};
    result.clear();
    report.clear();
    exit_status = 0;
    set_host(memory_host);
    if (setjmp(run_end) == 0) {
        start_up(3, argv);
        main_program();
    }
    return exit_status;
}

const unsigned char* varkon_web_result() { return result.data(); }
std::size_t varkon_web_result_size() { return result.size(); }
const char* varkon_web_report() { return report.data(); }
std::size_t varkon_web_report_size() { return report.size(); }

/// The canonical estimate of the `size` bytes at `text` (at most 255 are
/// looked at), or "V"; its length from `varkon_web_normalised_size`.
const char* varkon_web_normalise(const char* text, std::size_t size) {
    normalised = to_short(std::string_view(text, size));
    normalise_estimate(normalised);
    return normalised.chars.data();
}
std::size_t varkon_web_normalised_size() { return normalised.length; }
}
