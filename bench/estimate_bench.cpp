// Time of the estimate normaliser on the lines it meets in a conversion; it
// runs once per observation, on a copy of the line, as the scan calls it.
#include <benchmark/benchmark.h>

#include <string>

#include "estimate/estimate.h"
#include "textio/short_string.h"

namespace {

void normalise_line(benchmark::State& state, const std::string& line) {
    const varkon::short_string text = varkon::to_short(line);
    for (auto _ : state) {
        varkon::short_string copy = text;
        benchmark::DoNotOptimize(copy);
        varkon::normalise_estimate(copy);
        benchmark::DoNotOptimize(copy);
    }
}

// Columns 78 on of an observation row: a compact estimate with its tail.
void compact_in_row_tail(benchmark::State& state) { normalise_line(state, "a2V3b  "); }

// An estimate line of its own after the row, spaced.
void spaced_line(benchmark::State& state) { normalise_line(state, "a 3 V 4 145"); }

// A remark line with no estimate: both forms are searched to the end.
void free_text(benchmark::State& state) {
    normalise_line(state, "seeing poor, thin cirrus, moon 40 deg away; chart revised");
}

// The longest line, its estimate at the very end.
void long_line_estimate_at_end(benchmark::State& state) {
    normalise_line(state, std::string(244, ' ') + "a 3 V 4 145");
}

// The longest line with no estimate: its first spaced mark stands alone, so
// the compact search runs to the end.
void long_line_without_estimate(benchmark::State& state) {
    std::string line;
    while (line.size() < 255) line += "no estimate v here ";
    line.resize(255);
    normalise_line(state, line);
}

}  // namespace

BENCHMARK(compact_in_row_tail);
BENCHMARK(spaced_line);
BENCHMARK(free_text);
BENCHMARK(long_line_estimate_at_end);
BENCHMARK(long_line_without_estimate);
