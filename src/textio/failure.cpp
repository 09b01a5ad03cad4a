// Interim: report and exit straight through POSIX until the host layer lands.
#include "textio/failure.h"

#include <unistd.h>

#include <cstdio>

#include "textio/text_file.h"

namespace varkon {

std::uint16_t io_result = 0;

std::string runtime_error_text(std::uint8_t number, location where) {
    char text[40];
    std::snprintf(text, sizeof text, "Runtime error %03u at %04X:%04X.", unsigned{number},
                  unsigned{where.segment}, unsigned{where.offset});
    return text;
}

void check_io(location where) {
    if (io_result != 0) run_time_error(static_cast<std::uint8_t>(io_result), where);
}

void run_time_error(std::uint8_t number, location where) {
    const std::string report = runtime_error_text(number, where) + "\r\n";
    [[maybe_unused]] auto n = ::write(1, report.data(), report.size());
    ::_exit(number);
}

void exit_program(std::uint8_t status) { ::_exit(status); }

}  // namespace varkon
