#include "textio/failure.h"

#include <cstdio>
#include <cstdlib>

#include "host/host.h"
#include "textio/console.h"
#include "textio/text_file.h"

namespace varkon {

namespace {

// The report goes out whole, however the stream takes it; nothing is left to
// report a failure to, so a refusal just ends the attempt.
void write_to_standard_output(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t left = text.size();
    while (left > 0) {
        std::size_t taken = 0;
        if (host().write_bytes(standard_output_handle, bytes, left, taken) != 0 || taken == 0) {
            return;
        }
        bytes += taken;
        left -= taken;
    }
}

[[noreturn]] void end_run(std::uint8_t status) {
    show_pending_console_text();
    host().end_process(status);
    std::_Exit(status);  // only a host that failed to end the process gets here
}

[[noreturn]] void report_and_end(std::uint8_t number, location where) {
    show_pending_console_text();
    write_to_standard_output(runtime_error_text(number, where) + "\r\n");
    end_run(number);
}

}  // namespace

std::string runtime_error_text(std::uint8_t number, location where) {
    char text[40];
    std::snprintf(text, sizeof text, "Runtime error %03u at %04X:%04X.", unsigned{number},
                  unsigned{where.segment}, unsigned{where.offset});
    return text;
}

void detail::end_statement(location where) {
    finish_write_statement(where);
    if (io_result != 0) run_time_error(static_cast<std::uint8_t>(io_result), failure_place(where));
}

void run_time_error(std::uint8_t number, location where) {
    std::uint16_t failure = number;
    if (write_out_whole_blocks(failure, where)) number = static_cast<std::uint8_t>(failure);
    report_and_end(number, where);
}

void exit_program(std::uint8_t status) {
    std::uint16_t failure = 0;
    location where{0, 0};
    if (write_out_whole_blocks(failure, where)) {
        report_and_end(static_cast<std::uint8_t>(failure), where);
    }
    end_run(status);
}

}  // namespace varkon
