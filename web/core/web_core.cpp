// The page's entry points into the converter, compiled to WebAssembly.
//
// The page hands over the observation file's bytes; the conversion is the
// program's own (opening the two files, the scan, the close) on the memory
// host, which keeps both files in memory, so the result bytes and the
// failure report are those the command-line program gives for the same file. The estimate a user types is made canonical by the same normaliser.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "driver/entry.h"
#include "driver/scan.h"
#include "estimate/estimate.h"
#include "textio/memory_host.h"
#include "textio/short_string.h"

namespace {

using namespace varkon;

std::string input;
memory_files files;
memory_run run;
short_string normalised;

// A conversion as the program makes it from its two arguments.
void convert(void*) {
    open_files(memory_observation_name, memory_result_name);
    scan_observations();
    close_files();
}

}  // namespace

extern "C" {

/// Room for an observation file of `size` bytes, to be filled before
/// `varkon_web_convert`.
unsigned char* varkon_web_input(std::size_t size) {
    input.assign(size, '\0');
    return reinterpret_cast<unsigned char*>(input.data());
}

/// Converts the observation file given to `varkon_web_input`: returns the
/// program's exit status (0, or the failure number).
int varkon_web_convert() {
    files = memory_files{};
    files.whole_input = input;
    run = run_in_memory(files, convert, nullptr);
    return run.status;
}

const char* varkon_web_result() { return files.result.data(); }
std::size_t varkon_web_result_size() { return files.result.size(); }
const char* varkon_web_report() { return run.report.data(); }
std::size_t varkon_web_report_size() { return run.report.size(); }

/// The canonical estimate of the `size` bytes at `text` (at most 255 are
/// looked at), or "V"; its length from `varkon_web_normalised_size`.
const char* varkon_web_normalise(const char* text, std::size_t size) {
    normalised = to_short(std::string_view(text, size));
    normalise_estimate(normalised);
    return normalised.chars.data();
}
std::size_t varkon_web_normalised_size() { return normalised.length; }
}
