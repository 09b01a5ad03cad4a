// Per-row costs of a conversion, beside the whole-process times of
// bench/throughput.sh: reading a line, writing a record, normalising an
// estimate, the calendar date, the Julian Date field read the integer way,
// and the scan of a whole night, each on the lines of a generated night's
// log (night_log.h).
//
// The memory host serves the log from memory and takes every written byte
// without keeping it, so these cases time the program's own work without a
// system call; read_line_from_file adds the 128-byte read requests of a real
// file, which are the input side of the floor.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "driver/scan.h"
#include "estimate/estimate.h"
#include "host/host.h"
#include "host/memory_host.h"
#include "night_log.h"
#include "numeric/calendar.h"
#include "numeric/decimal.h"
#include "numeric/real.h"
#include "record/record.h"
#include "textio/short_string.h"
#include "textio/text_file.h"

namespace {

using namespace varkon;

constexpr std::uint64_t seed = 1;
constexpr std::uint64_t night_rows = 20000;

// The generated log: its lines and its bytes with CR LF line ends.
struct night {
    std::vector<std::string> lines;
    std::string bytes;
};

const night& the_night() {
    static const night n = [] {
        night made;
        night_log::generate_night_log(seed, night_rows, [&](std::string_view line) {
            made.lines.emplace_back(line);
            made.bytes.append(line);
            made.bytes += "\r\n";
        });
        return made;
    }();
    return n;
}

bool is_row(const std::string& line) { return is_observation_row(to_short(line)); }

// The result file's bytes, taken and dropped.
void drop_bytes(void*, const unsigned char* bytes, std::size_t) { benchmark::DoNotOptimize(bytes); }

// Opens the log on the memory host as the observation file and a result
// file that drops what it is given; gives the native host back at the end
// of a case.
struct files_in_memory {
    varkon::memory_files files;
    files_in_memory() {
        files.whole_input = the_night().bytes;
        files.output = {drop_bytes, nullptr};
        files.record_requests = false;
        set_host(memory_host(files));
        assign_file(input_file, memory_observation_name);
        open_for_reading(input_file);
        assign_file(output_file, memory_result_name);
        create_for_writing(output_file);
    }
    ~files_in_memory() {
        close_file(input_file);
        close_file(output_file);
        set_host(native_host());
    }
};

// read_line over input_file, the log, from its start again at its end.
void time_read_line(benchmark::State& state) {
    short_string line;
    for (auto _ : state) {
        if (at_end_of_file(input_file)) open_for_reading(input_file);
        read_line(input_file, line);
        benchmark::DoNotOptimize(line);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(
        state.iterations() * the_night().bytes.size() / the_night().lines.size()));
}

// read_line over the log in memory.
void read_line_from_memory(benchmark::State& state) {
    const files_in_memory files;
    time_read_line(state);
}

// read_line over the log in a temporary file: one read request per 128
// bytes, as in a conversion.
void read_line_from_file(benchmark::State& state) {
    char name[] = "/tmp/varkon-conversion-bench-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    const std::string& bytes = the_night().bytes;
    const bool written =
        ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    if (!written) {
        ::unlink(name);
        state.SkipWithError("temporary file not written");
        return;
    }
    assign_file(input_file, name);
    open_for_reading(input_file);
    time_read_line(state);
    close_file(input_file);
    ::unlink(name);
}

// write_record on the log's observation rows in turn, into a result file on
// the memory host (128-byte blocks, no system call).
void write_record_rows(benchmark::State& state) {
    std::vector<short_string> rows;
    for (const std::string& line : the_night().lines) {
        if (is_row(line)) rows.push_back(to_short(line));
    }
    const files_in_memory files;
    std::size_t next = 0;
    line_writer line(output_file);
    for (auto _ : state) {
        write_record(rows[next], line);
        hand_over(line);
        next = next + 1 == rows.size() ? 0 : next + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

// normalise_estimate on the texts the scan hands it, in the log's order: a
// row's columns 78 on when a row follows, else the next line.
void normalise_estimate_texts(benchmark::State& state) {
    std::vector<short_string> texts;
    const std::vector<std::string>& lines = the_night().lines;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (!is_row(lines[i])) continue;
        if (!is_row(lines[i + 1])) {
            texts.push_back(to_short(lines[i + 1]));
        } else if (lines[i].size() >= 78) {
            texts.push_back(to_short(std::string_view(lines[i]).substr(77)));
        }
    }
    std::size_t next = 0;
    for (auto _ : state) {
        short_string text = texts[next];
        normalise_estimate(text);
        benchmark::DoNotOptimize(text);
        next = next + 1 == texts.size() ? 0 : next + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

// The Julian Dates of the log's rows, as read.
std::vector<real> row_dates() {
    std::vector<real> dates;
    for (const std::string& line : the_night().lines) {
        if (!is_row(line)) continue;
        std::uint16_t code = 0;
        dates.push_back(read_real(std::string_view(line).substr(18, 12), code));
    }
    return dates;
}

// julian_to_calendar, every step, on the Julian Dates of the log's rows.
void julian_to_calendar_dates(benchmark::State& state) {
    const std::vector<real> dates = row_dates();
    std::size_t next = 0;
    for (auto _ : state) {
        real year, month, day;
        julian_to_calendar(dates[next], year, month, day);
        benchmark::DoNotOptimize(year);
        benchmark::DoNotOptimize(month);
        benchmark::DoNotOptimize(day);
        next = next + 1 == dates.size() ? 0 : next + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

// julian_to_calendar_thousandths on the same Julian Dates, as the rows are
// converted.
void julian_to_calendar_thousandths_dates(benchmark::State& state) {
    const std::vector<real> dates = row_dates();
    constexpr location here{0x7777, 0x0001};
    std::size_t next = 0;
    for (auto _ : state) {
        const calendar_thousandths date = julian_to_calendar_thousandths(dates[next], here, here);
        benchmark::DoNotOptimize(date);
        next = next + 1 == dates.size() ? 0 : next + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

// A row's Julian Date field the integer way, as the rows are converted: the
// plain field read once, the thousandths of its fraction, its steps of
// 2^-18 day and the calendar date of those.
void plain_julian_date_fields(benchmark::State& state) {
    std::vector<std::string> fields;
    for (const std::string& line : the_night().lines) {
        if (is_row(line)) fields.push_back(line.substr(18, 12));
    }
    constexpr location here{0x7777, 0x0001};
    std::size_t next = 0;
    for (auto _ : state) {
        std::uint64_t n = 0;
        std::int64_t steps = 0;
        whole_calendar_thousandths date{};
        const bool plain = read_plain_julian_date(fields[next], n);
        benchmark::DoNotOptimize(
            thousandths_of_fraction(static_cast<std::uint32_t>(n % 10000), here, here));
        benchmark::DoNotOptimize(plain && julian_date_steps(n, steps) &&
                                 julian_steps_to_calendar_thousandths(steps, date));
        benchmark::DoNotOptimize(date);
        next = next + 1 == fields.size() ? 0 : next + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

// The scan of the whole log on the memory host: every row's work, no system
// call. Items are observation rows.
void scan_whole_night(benchmark::State& state) {
    std::int64_t rows = 0;
    for (const std::string& line : the_night().lines) rows += is_row(line) ? 1 : 0;
    for (auto _ : state) {
        const files_in_memory files;
        scan_observations();
    }
    state.SetItemsProcessed(state.iterations() * rows);
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * the_night().bytes.size()));
}

}  // namespace

BENCHMARK(read_line_from_memory);
BENCHMARK(read_line_from_file);
BENCHMARK(write_record_rows);
BENCHMARK(normalise_estimate_texts);
BENCHMARK(julian_to_calendar_dates);
BENCHMARK(julian_to_calendar_thousandths_dates);
BENCHMARK(plain_julian_date_fields);
BENCHMARK(scan_whole_night)->Unit(benchmark::kMillisecond);
