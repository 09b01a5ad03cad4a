// Converts arbitrary observation files of up to 64 KiB, the whole run as the
// program makes it (start-up, the argument test, opening, the scan, closing,
// the end of the run), over the memory host, whose end of the process comes
// back here as an exception, with every request it is asked looked at. Stops at the first file
// whose run breaks a property that every run must have:
//
// - it ends normally (status 0, nothing on standard output) or with one of
//   the arithmetic failures 200, 205, 207 and exactly its report line;
// - it opens only the observation file, creates only the result file, never
//   writes to the observation file and never reads the result file;
// - it reads the observation file once, in requests of the text files'
//   buffer size (the rest of the buffer while the first bytes may still
//   begin a byte-order mark), so the number of reads is bounded by the
//   file's size;
// - a normal end writes one CR LF-ended line per observation row, each at
//   least 66 characters long and ending in that row's column-36 mark, and
//   closes both files, every disk write but the last a whole buffer; a
//   failure leaves whole 128-byte blocks only, written in whole blocks,
//   whose complete lines obey the same rule.
//
// The rows expected are worked out here from the bytes, by the line rules of
// the text files: a byte-order mark that starts the file is skipped, a line
// ends at CR LF, CR or LF, is cut at 255 characters, and a Ctrl-Z ends the
// file; every line that is an observation row gives a result line, the last
// one included.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "driver/entry.h"
#include "host/host.h"
#include "host/memory_host.h"
#include "textio/process.h"
#include "textio/text_file.h"

namespace {

using varkon::host_handle;

constexpr std::size_t largest_input = 64 * 1024;
constexpr std::size_t block = 128;
constexpr const char* observation_name = "night.sum";
constexpr const char* result_name = "night.txt";

[[noreturn]] void broken(const char* property) {
    std::fprintf(stderr, "conversion_fuzz: %s\n", property);
    std::abort();
}

void require(bool holds, const char* property) {
    if (!holds) broken(property);
}

// ---------------------------------------------------------------- the host

// The memory host, each request looked at before it is passed on.
varkon::memory_files& state() {
    static varkon::memory_files s;
    return s;
}
varkon::host_services memory;  // the memory host's own services

bool is_open_as(host_handle handle, const char* name) {
    const auto entry = state().open.find(handle);
    return entry != state().open.end() && entry->second.name == name;
}

std::uint16_t open_existing(const char* name, host_handle& handle) {
    require(std::strcmp(name, observation_name) == 0, "opened a file other than its input");
    return memory.open_existing(name, handle);
}

std::uint16_t open_or_create(const char* name, host_handle& handle) {
    require(std::strcmp(name, result_name) == 0, "created a file other than its result");
    bool input_open = false;
    for (const auto& [h, entry] : state().open) input_open |= entry.name == observation_name;
    require(input_open, "created the result before the observation file was open");
    return memory.open_or_create(name, handle);
}

std::uint16_t empty_file(host_handle handle) {
    require(state().open.count(handle) == 1, "emptied a handle that is not open");
    require(is_open_as(handle, result_name), "emptied a file other than its result");
    return memory.empty_file(handle);
}

std::uint16_t query_device(host_handle handle, bool& device) {
    require(state().open.count(handle) == 1, "asked about a handle that is not open");
    return memory.query_device(handle, device);
}

std::uint16_t read_bytes(host_handle handle, unsigned char* bytes, std::size_t size,
                         std::size_t& count) {
    require(state().open.count(handle) == 1, "read from a handle that is not open");
    require(!is_open_as(handle, result_name), "read from the result file");
    // A file whose first bytes may begin a byte-order mark is read on into
    // the rest of the buffer until the mark is decided.
    const bool completing_mark = size < varkon::text_buffer_size &&
                                 size + varkon::byte_order_mark.size() > varkon::text_buffer_size;
    require(size == varkon::text_buffer_size || completing_mark,
            "a read request of other than a buffer");
    return memory.read_bytes(handle, bytes, size, count);
}

std::uint16_t write_bytes(host_handle handle, const unsigned char* bytes, std::size_t size,
                          std::size_t& count) {
    if (handle != varkon::standard_output_handle && handle != varkon::standard_error_handle &&
        handle != varkon::memory_console_handle) {
        require(state().open.count(handle) == 1, "wrote to a handle that is not open");
        require(!is_open_as(handle, observation_name), "wrote to the observation file");
    }
    return memory.write_bytes(handle, bytes, size, count);
}

std::uint16_t close_handle(host_handle handle) {
    // The console is bound afresh at each start-up: its handle is closed.
    require(handle == varkon::memory_console_handle || state().open.count(handle) == 1,
            "closed a handle that is not open");
    return memory.close_handle(handle);
}

// ------------------------------------------------- the rows to be expected

bool is_row(std::string_view line) {
    return line.size() >= 6 && (line[4] == '+' || line[4] == '-') && line[3] >= '0' &&
           line[3] <= '9';
}

// The lines as the text files read them, up to the first Ctrl-Z, after a
// UTF-8 byte-order mark that starts the file.
class line_reader {
  public:
    explicit line_reader(std::string_view bytes) : bytes_(bytes) {
        if (bytes_.starts_with("\xEF\xBB\xBF")) at_ = 3;
    }

    bool at_end() const { return at_ >= bytes_.size() || bytes_[at_] == ctrl_z; }

    std::string_view next() {
        const std::size_t first = at_;
        while (at_ - first < 255 && at_ < bytes_.size() && !ends_line(bytes_[at_])) ++at_;
        const std::string_view line = bytes_.substr(first, at_ - first);
        while (at_ < bytes_.size() && bytes_[at_] != ctrl_z) {
            const char c = bytes_[at_++];
            if (c == lf) break;
            if (c == cr) {
                if (at_ < bytes_.size() && bytes_[at_] == lf) ++at_;
                break;
            }
        }
        return line;
    }

  private:
    static constexpr char cr = '\r';
    static constexpr char lf = '\n';
    static constexpr char ctrl_z = '\x1a';
    static bool ends_line(char c) { return c == cr || c == lf || c == ctrl_z; }

    std::string_view bytes_;
    std::size_t at_ = 0;
};

// The column-36 mark of every observation row, in the order of the rows;
// a row shorter than 36 characters has a blank there.
std::string expected_marks(std::string_view observations) {
    std::string marks;
    line_reader reader(observations);
    std::string_view current = reader.next();
    while (!reader.at_end()) {
        const std::string_view previous = current;
        current = reader.next();
        if (is_row(previous)) marks += previous.size() >= 36 ? previous[35] : ' ';
    }
    if (is_row(current)) marks += current.size() >= 36 ? current[35] : ' ';
    return marks;
}

// Checks the complete result lines against the rows and returns how many
// there are; `whole` asks that nothing follow the last line end.
std::size_t check_result_lines(std::string_view result, const std::string& marks, bool whole) {
    std::size_t lines = 0;
    std::size_t start = 0;
    for (std::size_t end; (end = result.find("\r\n", start)) != std::string_view::npos;
         start = end + 2) {
        const std::string_view line = result.substr(start, end - start);
        require(lines < marks.size(), "more result lines than observation rows");
        require(line.size() >= 66, "a result line shorter than 66 characters");
        require(line.find_first_of("\r\n") == std::string_view::npos,
                "a line end inside a result line");
        require(line.back() == marks[lines], "a result line not ending in its row's mark");
        ++lines;
    }
    if (whole) require(start == result.size(), "text after the last line end");
    return lines;
}

bool is_report_of(std::string_view out, std::uint8_t status) {
    char number[4];
    std::snprintf(number, sizeof number, "%03u", unsigned{status});
    const std::string head = std::string("Runtime error ") + number + " at ";
    if (out.size() != head.size() + 12 || out.substr(0, head.size()) != head) return false;
    const std::string_view place = out.substr(head.size());
    for (std::size_t i = 0; i < 9; ++i) {
        const char c = place[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        if (i == 4 ? c != ':' : !hex) return false;
    }
    return place.substr(9) == ".\r\n";
}

}  // namespace

// Raises the input size to 64 KiB (libFuzzer's default stops at 4 KiB for a
// corpus of small files) and bounds a run, so a hang is reported, unless the
// command line asks otherwise.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static std::vector<char*> words;
    static char max_len[] = "-max_len=65536";
    static char timeout[] = "-timeout=25";
    bool has_max_len = false;
    bool has_timeout = false;
    for (int i = 0; i < *argc; ++i) {
        words.push_back((*argv)[i]);
        has_max_len |= std::strncmp((*argv)[i], "-max_len=", 9) == 0;
        has_timeout |= std::strncmp((*argv)[i], "-timeout=", 9) == 0;
    }
    if (!has_max_len) words.push_back(max_len);
    if (!has_timeout) words.push_back(timeout);
    *argc = static_cast<int>(words.size());
    words.push_back(nullptr);
    *argv = words.data();
    memory = varkon::memory_host(state());
    varkon::host_services checked = memory;
    checked.open_existing = open_existing;
    checked.open_or_create = open_or_create;
    checked.empty_file = empty_file;
    checked.query_device = query_device;
    checked.read_bytes = read_bytes;
    checked.write_bytes = write_bytes;
    checked.close_handle = close_handle;
    varkon::set_host(checked);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > largest_input) return -1;  // not added to the corpus
    const std::string observations(reinterpret_cast<const char*>(data), size);

    // A fresh host and no trace of the previous run: its files were left
    // open by a failure and are forgotten with the host's handles.
    state() = varkon::memory_files{};
    state().files[observation_name].bytes = observations;

    static char program[] = "varkon";
    static char input_word[] = "night.sum";
    static char output_word[] = "night.txt";
    char* argv[] = {program, input_word, output_word, nullptr};
    int status = -1;
    try {
        varkon::start_up(3, argv);
        varkon::main_program();
    } catch (const varkon::memory_process_end& ended) {
        status = ended.status;
    }
    const varkon::memory_files& s = state();

    require(status == 0 || status == 200 || status == 205 || status == 207,
            "ended with a status other than 0, 200, 205 or 207");
    require(s.files.size() == 2, "a file other than the two appeared");
    require(s.files.at(observation_name).bytes == observations, "the observation file changed");
    require(s.standard_error.empty() && s.console.empty(),
            "wrote to the console during a conversion, or cleared a screen that is no terminal");
    // A request a buffer, one to complete a byte-order mark, and the few
    // that find the end.
    require(s.read_requests.size() <= size / varkon::text_buffer_size + 5,
            "read the observation file more than once");

    const std::string& result = s.files.at(result_name).bytes;
    const std::string marks = expected_marks(observations);
    if (status == 0) {
        require(s.standard_output.empty(), "a report at a normal end");
        require(s.open.empty(), "a file left open at a normal end");
        for (std::size_t i = 0; i + 1 < s.write_requests.size(); ++i) {
            require(s.write_requests[i] == varkon::text_buffer_size,
                    "a disk write of other than a whole buffer");
        }
        require(s.write_requests.empty() || s.write_requests.back() <= varkon::text_buffer_size,
                "a last disk write of more than a buffer");
        require(check_result_lines(result, marks, true) == marks.size(),
                "fewer result lines than observation rows");
    } else {
        require(is_report_of(s.standard_output, static_cast<std::uint8_t>(status)),
                "no report line, or one of another number");
        require(result.size() % block == 0, "a failure left a part of a block");
        for (const std::size_t written : s.write_requests) {
            require(written % block == 0, "a failure left a part of a block");
        }
        check_result_lines(result, marks, false);
    }
    return 0;
}
