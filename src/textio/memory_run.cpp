/*
 * Swaps in the memory host, runs the program and turns a thrown `memory_process_end` into a
 * returned record, while a local destructor undoes the swap on the way out.
 */
#include "textio/memory_run.h"

#include "textio/text_file.h"

namespace varkon {

memory_run run_in_memory(memory_files& files, void (*program)(void* context), void* context,
                         void (*after_end)(void* context, const memory_run& run)) {
    const host_services before = host();
    // Whatever way the run leaves, the text files and the host are put back.
    struct restore {
        const host_services& before;
        memory_files& files;
        ~restore() {
            reset_text_files();
            files.open.clear();
            set_host(before);
        }
    } restore_at_end{before, files};

    files.standard_output.clear();
    files.console.clear();
    files.open.clear();
    set_host(memory_host(files));
    reset_text_files();
    memory_run run;
    try {
        program(context);
    } catch (const memory_process_end& end) {
        run.ended = true;
        run.status = end.status;
        run.stopped = end.status != 0;
        // A result file still open here was not closed by the program, so its buffered bytes are
        // copied before the restore resets it.
        if (output_file.state == file_state::writing) {
            run.result_unwritten.assign(reinterpret_cast<const char*>(output_file.buffer.data()),
                                        output_file.position);
        }
    }
    run.report = files.standard_output;
    run.console = files.console;
    // `restore_at_end` is destroyed only after this call, so even a throwing callback leaves the
    // earlier host back in place.
    if (after_end != nullptr) after_end(context, run);
    return run;
}

}  // namespace varkon
