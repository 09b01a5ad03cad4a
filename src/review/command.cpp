#include "review/command.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "review/message.h"
#include "review/review.h"

namespace varkon {

namespace {

constexpr std::string_view program_name = "varkon-review";

constexpr std::string_view usage_text =
    "Usage: varkon-review [--format=text|tsv|json] OBSERVATIONS\n"
    "\n"
    "Converts the observation file OBSERVATIONS as varkon does, in memory, and\n"
    "tells what to check in the result before sending it: every line to complete\n"
    "by hand (a lone V) and why, estimates written otherwise than typed or lost,\n"
    "fields that are no number, dates outside the observing range or far from\n"
    "the night's, star names the result shows wrongly, lines that look like\n"
    "observation rows but are not converted, characters that are not ASCII,\n"
    "rows repeated, lines cut at 255 characters, text after a Ctrl-Z, files\n"
    "that are no plain text, and the row that stops the conversion. One finding\n"
    "a line, \"FILE:LINE:COLUMN: warning: message; hint\", then a summary.\n"
    "Nothing is written to any file.\n"
    "\n"
    "  --format=text  findings for people (the default)\n"
    "  --format=tsv   tab-separated records under a header line, for scripts\n"
    "  --format=json  one JSON object a line, the summary last\n"
    "  -h, --help     this text\n"
    "  --version      the version\n"
    "\n"
    "Exit status: 0 nothing to check, 1 something to check, 2 the file cannot\n"
    "be read, the review cannot be written (or the command line is wrong).\n";

enum class output_format { text, tsv, json };

struct command_run {
    std::FILE* out = nullptr;
    std::FILE* file = nullptr;
    std::string name;
    output_format format = output_format::text;
    int read_error = 0;   // errno of a failed read
    int write_error = 0;  // errno of the first failed write of the review
    // The lines printed and not yet written to `out`, the first
    // `output_used` bytes of `output`: written in pieces of `output_piece`
    // bytes or more, not a line at a time. The buffer keeps its size from
    // piece to piece, so that a line is written into it with no bytes
    // cleared first; it grows only for a line that does not fit.
    std::string output;
    std::size_t output_used = 0;
    std::string record;  // a tab-separated or JSON record, its storage kept
};

constexpr std::size_t output_piece = std::size_t{1} << 16;

// Writes a line to `out`; the first failure's errno is kept in `error`.
void write_line(std::FILE* out, std::string_view line, int& error) {
    errno = 0;
    const bool written = std::fwrite(line.data(), 1, line.size(), out) == line.size() &&
                         std::fputc('\n', out) != EOF;
    if (!written && error == 0) error = errno != 0 ? errno : EIO;
}

void write_line(std::FILE* out, std::string_view line) {
    int ignored = 0;
    write_line(out, line, ignored);
}

// Writes the lines printed so far to `out`; the first failure's errno is
// kept, and nothing is written after it.
void write_output(command_run& run) {
    if (run.write_error == 0 && run.output_used != 0) {
        errno = 0;
        if (std::fwrite(run.output.data(), 1, run.output_used, run.out) != run.output_used)
            run.write_error = errno != 0 ? errno : EIO;
    }
    run.output_used = 0;
}

// Room for `most` bytes after the lines printed.
char* output_room(command_run& run, std::size_t most) {
    if (run.output.size() - run.output_used < most) run.output.resize(run.output_used + most);
    return run.output.data() + run.output_used;
}

void print(command_run& run, std::string_view line) {
    char* const at = output_room(run, line.size() + 1);
    std::memcpy(at, line.data(), line.size());
    at[line.size()] = '\n';
    run.output_used += line.size() + 1;
}

void print_line(void* context, const reviewed_line& line) {
    command_run& run = *static_cast<command_run*>(context);
    if (run.write_error != 0) return;  // the output is gone: nothing more to tell there
    for (const finding& f : line.findings) {
        switch (run.format) {
            case output_format::text: {
                char* const first = output_room(run, finding_line_room(run.name, f) + 1);
                char* const end = put_finding_line(first, run.name, f);
                *end = '\n';
                run.output_used += static_cast<std::size_t>(end + 1 - first);
                break;
            }
            case output_format::tsv:
                run.record.clear();
                append_finding_tsv(run.record, run.name, f);
                print(run, run.record);
                break;
            case output_format::json:
                run.record.clear();
                append_finding_json(run.record, run.name, f);
                print(run, run.record);
                break;
        }
    }
    if (run.output_used >= output_piece) write_output(run);
}

std::uint16_t read_file(void* context, unsigned char* bytes, std::size_t size, std::size_t& count) {
    command_run& run = *static_cast<command_run*>(context);
    count = std::fread(bytes, 1, size, run.file);
    if (count < size && std::ferror(run.file)) {
        run.read_error = errno;
        if (count == 0) return read_fault;
    }
    return 0;
}

// Why the named file cannot be read, in words; empty when it can be opened.
std::string why_unreadable(const std::string& name, std::FILE*& file) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(name, error);
    if (error == std::errc::not_a_directory) return "a part of its path is a file, not a folder";
    if (status.type() == std::filesystem::file_type::not_found) return "there is no such file";
    if (status.type() == std::filesystem::file_type::directory) return "it is a folder, not a file";
    file = std::fopen(name.c_str(), "rb");
    if (file != nullptr) return {};
    const int cause = errno;
    if (cause == EACCES || cause == EPERM) return "you have no permission to read it";
    if (cause == ENOENT) return "there is no such file";
    return std::strerror(cause);
}

int fail(std::FILE* err, const std::string& message) {
    write_line(err, std::string(program_name) + ": " + message);
    return review_cannot_read;
}

// The end of a command whose output may have failed: the buffered rest is
// written out, and a failure to write ends it with status 2 and the reason
// on `err`, as the standard tools do.
int finish(std::FILE* out, std::FILE* err, int write_error, int status) {
    errno = 0;
    if (std::fflush(out) != 0 && write_error == 0) write_error = errno != 0 ? errno : EIO;
    if (write_error == 0 && std::ferror(out)) write_error = EIO;
    if (write_error == 0) return status;
    return fail(err, std::string("cannot write the review: ") + std::strerror(write_error));
}

}  // namespace

int review_command(int argc, char** argv, std::FILE* out, std::FILE* err) {
    command_run run;
    run.out = out;
    bool have_name = false;
    bool options_end = false;
    for (int k = 1; k < argc; ++k) {
        const std::string_view word = argv[k] != nullptr ? argv[k] : "";
        if (!options_end && word == "--") {
            options_end = true;
        } else if (!options_end && (word == "--help" || word == "-h")) {
            int error = 0;
            errno = 0;
            if (std::fwrite(usage_text.data(), 1, usage_text.size(), out) != usage_text.size())
                error = errno != 0 ? errno : EIO;
            return finish(out, err, error, review_nothing_to_check);
        } else if (!options_end && word == "--version") {
            int error = 0;
            write_line(out, std::string(program_name) + " " VARKON_VERSION, error);
            return finish(out, err, error, review_nothing_to_check);
        } else if (!options_end && word == "--format=text") {
            run.format = output_format::text;
        } else if (!options_end && word == "--format=tsv") {
            run.format = output_format::tsv;
        } else if (!options_end && word == "--format=json") {
            run.format = output_format::json;
        } else if (!options_end && word.starts_with("-") && word.size() > 1) {
            return fail(err, "unknown option " + std::string(word) + "; see varkon-review --help");
        } else if (have_name) {
            return fail(err, "give one observation file; see varkon-review --help");
        } else {
            run.name = word;
            have_name = true;
        }
    }
    if (!have_name)
        return fail(err, "give the observation file to review; see varkon-review --help");

    const std::string reason = why_unreadable(run.name, run.file);
    if (!reason.empty()) return fail(err, run.name + ": cannot be read: " + reason);

    run.output.reserve(output_piece + output_piece / 2);
    if (run.format == output_format::tsv) print(run, tsv_header());
    // The findings beside the conversion where there is a second processor
    // to work them out on; on one, the relay would only add its copying.
    const review_threads threads =
        std::thread::hardware_concurrency() > 1 ? review_threads::two : review_threads::one;
    const review_summary summary =
        review_observations(memory_input{read_file, &run}, print_line, &run, threads);
    std::fclose(run.file);
    if (summary.unread) {
        write_output(run);
        std::fflush(out);
        return fail(err,
                    run.name + ": cannot be read to its end: " +
                        (run.read_error != 0 ? std::strerror(run.read_error) : "a read failed"));
    }
    if (run.write_error == 0) {
        switch (run.format) {
            case output_format::text:
                print(run, summary_line(run.name, summary));
                break;
            case output_format::tsv:
                print(run, summary_tsv(run.name, summary));
                break;
            case output_format::json:
                print(run, summary_json(run.name, summary));
                break;
        }
    }
    write_output(run);
    return finish(out, err, run.write_error,
                  needs_review(summary) ? review_something_to_check : review_nothing_to_check);
}

}  // namespace varkon
