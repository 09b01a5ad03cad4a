#include "review/command.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "review/review.h"

namespace varkon {

namespace {

constexpr std::string_view program_name = "varkon-review";

constexpr std::string_view usage_text =
    "Usage: varkon-review [--format=text|tsv] OBSERVATIONS\n"
    "\n"
    "Converts the observation file OBSERVATIONS as varkon does, in memory, and\n"
    "tells what to check in the result before sending it: every line to complete\n"
    "by hand (a lone V) and why, estimates written otherwise than typed, fields\n"
    "that are no number, dates outside the observing range, lines that look like\n"
    "observation rows but are none, lines cut at 255 characters, text after a\n"
    "Ctrl-Z, and the row that stops the conversion. One finding a line,\n"
    "\"FILE:LINE: ...\", then a summary. Nothing is written to any file.\n"
    "\n"
    "  --format=text  findings for people (the default)\n"
    "  --format=tsv   tab-separated records for scripts (see varkon-review(1))\n"
    "  --help         this text\n"
    "  --version      the version\n"
    "\n"
    "Exit status: 0 nothing to check, 1 something to check, 2 the file cannot\n"
    "be read (or the command line is wrong).\n";

enum class output_format { text, tsv };

struct command_run {
    std::FILE* out = nullptr;
    std::FILE* file = nullptr;
    std::string name;
    output_format format = output_format::text;
    int read_error = 0;  // errno of a failed read
};

// A field of a tab-separated record: tabs, line ends and backslashes are
// written as \t, \n, \r and \\, other control bytes as \xNN.
std::string tsv_field(std::string_view text) {
    std::string field;
    for (const char c : text) {
        switch (c) {
            case '\t':
                field += "\\t";
                break;
            case '\n':
                field += "\\n";
                break;
            case '\r':
                field += "\\r";
                break;
            case '\\':
                field += "\\\\";
                break;
            default:
                if (static_cast<unsigned char>(c) < 32) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\x%02X",
                                  unsigned{static_cast<unsigned char>(c)});
                    field += hex;
                } else {
                    field += c;
                }
        }
    }
    return field;
}

void write_line(std::FILE* out, const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), out);
    std::fputc('\n', out);
}

void print_line(void* context, const reviewed_line& line) {
    const command_run& run = *static_cast<command_run*>(context);
    for (const finding& f : line.findings) {
        if (run.format == output_format::text) {
            write_line(run.out, finding_line(run.name, f));
        } else {
            write_line(
                run.out,
                "finding\t" + std::to_string(f.line) + "\t" + finding_kind_name(f.kind) + "\t" +
                    (f.weight == finding_weight::to_complete ? "to_complete" : "warning") + "\t" +
                    tsv_field(f.text) + "\t" + tsv_field(f.typed) + "\t" + tsv_field(f.written));
        }
    }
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
        } else if (!options_end && word == "--help") {
            std::fwrite(usage_text.data(), 1, usage_text.size(), out);
            return review_nothing_to_check;
        } else if (!options_end && word == "--version") {
            write_line(out, std::string(program_name) + " " VARKON_VERSION);
            return review_nothing_to_check;
        } else if (!options_end && word == "--format=text") {
            run.format = output_format::text;
        } else if (!options_end && word == "--format=tsv") {
            run.format = output_format::tsv;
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

    const review_summary summary =
        review_observations(memory_input{read_file, &run}, print_line, &run);
    std::fclose(run.file);
    if (summary.unread) {
        std::fflush(out);
        return fail(err,
                    run.name + ": cannot be read to its end: " +
                        (run.read_error != 0 ? std::strerror(run.read_error) : "a read failed"));
    }
    if (run.format == output_format::text) {
        write_line(out, summary_line(run.name, summary));
    } else {
        write_line(out, "summary\t" + std::to_string(summary.rows) + "\t" +
                            std::to_string(summary.result_lines) + "\t" +
                            std::to_string(summary.to_complete) + "\t" +
                            std::to_string(summary.warnings) + "\t" +
                            std::to_string(summary.status) + "\t" + tsv_field(summary.report));
    }
    return needs_review(summary) ? review_something_to_check : review_nothing_to_check;
}

}  // namespace varkon
