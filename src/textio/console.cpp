#include "textio/console.h"

namespace varkon {

namespace {

// The console as a text file written out at every statement.
text_file console_on(host_handle handle) {
    return text_file{
        .name = "console", .state = file_state::writing, .handle = handle, .device = true};
}

}  // namespace

text_file console_file = console_on(standard_error_handle);

namespace {

bool console_is_terminal = false;
bool console_opened = false;  // the handle is the console's own, not standard error

}  // namespace

void bind_console() {
    write_out_pending(console_file);
    if (console_opened) host().close_handle(console_file.handle);
    host_handle handle = host().open_console();
    console_opened = handle != no_handle;
    if (!console_opened) handle = standard_error_handle;
    console_is_terminal = host().is_terminal(handle);
    console_file = console_on(handle);
}

void clear_screen() {
    if (!console_is_terminal) return;
    write_out_pending(console_file);
    host().clear_screen(console_file.handle);
}

void show_pending_console_text() { write_out_pending(console_file); }

}  // namespace varkon
