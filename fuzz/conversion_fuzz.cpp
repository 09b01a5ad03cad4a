// Converts arbitrary observation files of up to 64 KiB, the whole run as the
// program makes it (start-up, the argument test, opening, the scan, closing,
// the end of the run), over a host that keeps its files in memory and whose
// end of the process comes back here as an exception. Stops at the first file
// whose run breaks a property that every run must have:
//
// - it ends normally (status 0, nothing on standard output) or with one of
//   the arithmetic failures 200, 205, 207 and exactly its report line;
// - it opens only the observation file, creates only the result file, never
//   writes to the observation file and never reads the result file;
// - it reads the observation file once, in requests of the text files'
//   buffer size, so the number of reads is bounded by the file's size;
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

// Thrown by the host's end of the process: the run is over.
struct process_ended {
    std::uint8_t status;
};

struct open_entry {
    std::string name;
    bool writing = false;
    std::size_t offset = 0;  // next byte to read
};

struct memory_host {
    std::map<std::string, std::string> files;
    std::map<host_handle, open_entry> open;
    host_handle next_handle = 10;
    std::size_t read_requests = 0;
    std::vector<std::size_t> result_writes;  // bytes offered per write request
    std::string standard_output;
    std::string standard_error;
    int screen_clears = 0;
};

memory_host& state() {
    static memory_host s;
    return s;
}

std::uint16_t open_existing(const char* name, host_handle& handle) {
    handle = varkon::no_handle;
    require(std::strcmp(name, observation_name) == 0, "opened a file other than its input");
    const auto file = state().files.find(name);
    if (file == state().files.end()) return varkon::file_not_found;
    handle = state().next_handle++;
    state().open[handle] = open_entry{name, false, 0};
    return 0;
}

std::uint16_t open_or_create(const char* name, host_handle& handle) {
    handle = varkon::no_handle;
    require(std::strcmp(name, result_name) == 0, "created a file other than its result");
    bool input_open = false;
    for (const auto& [h, entry] : state().open) input_open |= entry.name == observation_name;
    require(input_open, "created the result before the observation file was open");
    state().files[name];
    handle = state().next_handle++;
    state().open[handle] = open_entry{name, true, 0};
    return 0;
}

std::uint16_t empty_file(host_handle handle) {
    const auto entry = state().open.find(handle);
    require(entry != state().open.end(), "emptied a handle that is not open");
    require(entry->second.writing && entry->second.name == result_name,
            "emptied a file other than its result");
    state().files.at(entry->second.name).clear();
    return 0;
}

std::uint16_t query_device(host_handle handle, bool& device) {
    require(state().open.count(handle) == 1, "asked about a handle that is not open");
    device = false;
    return 0;
}

std::uint16_t read_bytes(host_handle handle, unsigned char* bytes, std::size_t size,
                         std::size_t& count) {
    count = 0;
    const auto entry = state().open.find(handle);
    require(entry != state().open.end(), "read from a handle that is not open");
    require(!entry->second.writing, "read from the result file");
    require(size == varkon::text_buffer_size, "a read request of other than a buffer");
    ++state().read_requests;
    const std::string& content = state().files.at(entry->second.name);
    const std::size_t offset = entry->second.offset;
    count = offset < content.size() ? std::min(size, content.size() - offset) : 0;
    std::memcpy(bytes, content.data() + offset, count);
    entry->second.offset += count;
    return 0;
}

std::uint16_t write_bytes(host_handle handle, const unsigned char* bytes, std::size_t size,
                          std::size_t& count) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    count = size;
    if (handle == varkon::standard_output_handle) {
        state().standard_output += text;
        return 0;
    }
    if (handle == varkon::standard_error_handle) {
        state().standard_error += text;
        return 0;
    }
    const auto entry = state().open.find(handle);
    require(entry != state().open.end(), "wrote to a handle that is not open");
    require(entry->second.writing, "wrote to the observation file");
    state().result_writes.push_back(size);
    state().files.at(entry->second.name) += text;
    return 0;
}

std::uint16_t close_handle(host_handle handle) {
    require(state().open.erase(handle) == 1, "closed a handle that is not open");
    return 0;
}

bool same_file(host_handle one, host_handle other) {
    const auto one_entry = state().open.find(one);
    const auto other_entry = state().open.find(other);
    return one_entry != state().open.end() && other_entry != state().open.end() &&
           one_entry->second.name == other_entry->second.name;
}

host_handle open_console() { return varkon::no_handle; }

bool is_terminal(host_handle) { return false; }

void clear_screen(host_handle) { ++state().screen_clears; }

void take_over_process() {}

void end_process(std::uint8_t status) { throw process_ended{status}; }

constexpr varkon::host_services memory_services{
    .open_existing = open_existing,
    .open_or_create = open_or_create,
    .empty_file = empty_file,
    .query_device = query_device,
    .read_bytes = read_bytes,
    .write_bytes = write_bytes,
    .close_handle = close_handle,
    .same_file = same_file,
    .open_console = open_console,
    .is_terminal = is_terminal,
    .clear_screen = clear_screen,
    .take_over_process = take_over_process,
    .end_process = end_process,
};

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
    varkon::set_host(memory_services);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > largest_input) return -1;  // not added to the corpus
    const std::string observations(reinterpret_cast<const char*>(data), size);

    // A fresh host and no trace of the previous run: its files were left
    // open by a failure and are forgotten with the host's handles.
    state() = memory_host{};
    state().files[observation_name] = observations;
    varkon::io_result = 0;
    varkon::input_file = varkon::text_file{};
    varkon::output_file = varkon::text_file{};

    static char program[] = "varkon";
    static char input_word[] = "night.sum";
    static char output_word[] = "night.txt";
    char* argv[] = {program, input_word, output_word, nullptr};
    int status = -1;
    try {
        varkon::start_up(3, argv);
        varkon::main_program();
    } catch (const process_ended& ended) {
        status = ended.status;
    }
    const memory_host& s = state();

    require(status == 0 || status == 200 || status == 205 || status == 207,
            "ended with a status other than 0, 200, 205 or 207");
    require(s.files.size() == 2, "a file other than the two appeared");
    require(s.files.at(observation_name) == observations, "the observation file changed");
    require(s.standard_error.empty(), "wrote to the console during a conversion");
    require(s.screen_clears == 0, "cleared a screen that is no terminal");
    require(s.read_requests <= size / varkon::text_buffer_size + 4,
            "read the observation file more than once");

    const std::string& result = s.files.at(result_name);
    const std::string marks = expected_marks(observations);
    if (status == 0) {
        require(s.standard_output.empty(), "a report at a normal end");
        require(s.open.empty(), "a file left open at a normal end");
        for (std::size_t i = 0; i + 1 < s.result_writes.size(); ++i) {
            require(s.result_writes[i] == varkon::text_buffer_size,
                    "a disk write of other than a whole buffer");
        }
        require(s.result_writes.empty() || s.result_writes.back() <= varkon::text_buffer_size,
                "a last disk write of more than a buffer");
        require(check_result_lines(result, marks, true) == marks.size(),
                "fewer result lines than observation rows");
    } else {
        require(is_report_of(s.standard_output, static_cast<std::uint8_t>(status)),
                "no report line, or one of another number");
        require(result.size() % block == 0, "a failure left a part of a block");
        for (const std::size_t written : s.result_writes) {
            require(written % block == 0, "a failure left a part of a block");
        }
        check_result_lines(result, marks, false);
    }
    return 0;
}
