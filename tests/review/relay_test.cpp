// The relay hands the receiver, on its own thread, exactly what the scan
// told it and of the result file's bytes those of the line being put (and
// how many the others are), in order; a receiver that fails ends neither
// the conversion nor the relay in a hang, and its failure comes back.
#include "review/relay.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "../../bench/night_log.h"
#include "driver/entry.h"
#include "textio/memory_run.h"

namespace varkon::testing {
namespace {

// Every call an observer gets, written out field by field.
struct recording {
    std::string events;
    std::string result;
    std::string given;  // for each byte of `result`: 1 when it was given
    std::uint64_t rows = 0;
    std::uint64_t fail_at_row = 0;  // 0: never
};

void put_line(std::string& out, const observed_line* line) {
    if (line == nullptr) {
        out += "(none)";
        return;
    }
    out += std::to_string(line->number) + ' ' + std::to_string(line->is_row) + ' ' +
           std::to_string(line->offset) + ' ' + std::to_string(line->bytes_taken) + ' ' +
           std::to_string(line->length_in_file) + ' ' + std::to_string(line->cut_length) + ' ' +
           std::to_string(line->cut_kinds) + ' ' + std::to_string(line->kept_kinds) + ' ' +
           std::to_string(line->beyond_end) + " [";
    if (line->text != nullptr) out += view(*line->text);
    out += ']';
}

scan_observer recorder(recording& r) {
    scan_observer o;
    o.context = &r;
    o.line = [](void* context, const observed_line& line) {
        std::string& out = static_cast<recording*>(context)->events;
        out += "line ";
        put_line(out, &line);
        out += '\n';
    };
    o.row = [](void* context, const observed_row& row) {
        recording& r = *static_cast<recording*>(context);
        if (++r.rows == r.fail_at_row) throw std::runtime_error("the receiver fails");
        r.events += "row " + std::to_string(row.own_estimate) + ' ' +
                    std::to_string(row.result_number) + ' ' + std::to_string(row.result_offset) +
                    ' ';
        put_line(r.events, row.row);
        r.events += " next ";
        put_line(r.events, row.next);
        r.events += '\n';
    };
    o.result = [](void* context, const observed_result& result) {
        const recording& r = *static_cast<recording*>(context);
        std::string& out = static_cast<recording*>(context)->events;
        // What of the line is written out already is given.
        if (r.given.find('0', result.offset) != std::string::npos) out += "(not given) ";
        out += "result " + std::to_string(result.row_number) + ' ' +
               std::to_string(result.result_number) + ' ' + std::to_string(result.offset) + ' ' +
               std::to_string(result.length) + " [" + std::string(result.unwritten) + "] [";
        if (result.estimate != nullptr) out += view(*result.estimate);
        out += "]\n";
    };
    o.end = [](void* context, const observed_end& end) {
        std::string& out = static_cast<recording*>(context)->events;
        out += "end " + std::to_string(end.lines) + ' ' + std::to_string(end.offset) + ' ' +
               std::to_string(end.at_end_mark) + '\n';
    };
    return o;
}

void take_written(void* context, const unsigned char* bytes, std::size_t size) {
    recording& r = *static_cast<recording*>(context);
    if (bytes == nullptr) {
        r.result.append(size, '\0');
        r.given.append(size, '0');
        return;
    }
    r.result.append(reinterpret_cast<const char*>(bytes), size);
    r.given.append(size, '1');
}

// The bytes given are those written, at their places, and as many.
void expect_given_bytes(const recording& got, const recording& written) {
    ASSERT_EQ(got.result.size(), written.result.size());
    for (std::size_t k = 0; k < got.result.size(); ++k) {
        if (got.given[k] == '1' && got.result[k] != written.result[k]) {
            ADD_FAILURE() << "byte " << k << " of the result file differs";
            return;
        }
    }
}

struct conversion {
    scan_observer observer;
    scan_relay* relay = nullptr;     // finished once the run ends, when given
    recording* after_end = nullptr;  // told of the lines after a stop
};

// Converts `observations` in memory, telling `observer`, and after a stop
// the recording `after_end` of the lines the scan did not come to.
memory_run convert(const std::string& observations, conversion& c, memory_output output) {
    memory_files files;
    files.whole_input = observations;
    files.output = output;
    files.record_requests = false;
    return run_in_memory(
        files,
        [](void* context) {
            const conversion& c = *static_cast<conversion*>(context);
            open_files(memory_observation_name, memory_result_name);
            scan_observations(c.observer);
            read_past_end_mark(c.observer);
            close_files();
        },
        &c,
        [](void* context, const memory_run& run) {
            conversion& c = *static_cast<conversion*>(context);
            if (c.relay != nullptr) finish_relay(*c.relay);
            if (run.stopped) read_unconverted_lines(recorder(*c.after_end));
        });
}

std::string generated_log(std::uint64_t seed, std::uint64_t rows) {
    return night_log::night_log_text(seed, rows);
}

// Long records compared by their first difference, shown as the lines
// around it.
void expect_same_record(const std::string& got, const std::string& expected) {
    if (got == expected) return;
    std::size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
    const std::size_t line = expected.rfind('\n', at == 0 ? 0 : at - 1);
    const std::size_t from = line == std::string::npos ? 0 : line + 1;
    ADD_FAILURE() << "first difference at byte " << at
                  << "\n  got:      " << got.substr(from, got.find('\n', at) - from)
                  << "\n  expected: " << expected.substr(from, expected.find('\n', at) - from);
}

TEST(Relay, HandsOnEveryEventAndByteInOrder) {
    std::string stopping = generated_log(3, 5000);
    stopping.replace(stopping.find("\r\n", stopping.size() / 2) + 2 + 18, 12, "00000009e+09");
    const std::pair<const char*, std::string> files[] = {
        // Enough events for many batches, and lines behind a Ctrl-Z.
        {"a long night and text after a Ctrl-Z",
         generated_log(1, 30000) + "\x1a" + "0214-03 behind the mark\r\n"},
        {"a night that stops", stopping},
        {"an empty file", ""},
        {"a line of 300 characters", "0214-03 " + std::string(300, 'x') + "\r\nnote"},
    };
    for (const auto& [what, observations] : files) {
        SCOPED_TRACE(what);
        recording direct;
        recording direct_after;
        conversion plain{recorder(direct), nullptr, &direct_after};
        const memory_run expected = convert(observations, plain, {take_written, &direct});

        recording relayed;
        recording relayed_after;
        scan_relay relay;
        ASSERT_TRUE(start_relay(relay, relay_receiver{recorder(relayed), take_written, &relayed}));
        const relay_receiver to = relay_to(relay);
        conversion beside{to.observer, &relay, &relayed_after};
        const memory_run run = convert(observations, beside, {to.written, to.context});

        EXPECT_EQ(run.status, expected.status);
        EXPECT_EQ(run.stopped, std::string_view(what) == "a night that stops");
        expect_same_record(relayed.events, direct.events);
        EXPECT_EQ(direct.given.find('0'), std::string::npos) << "told directly, every byte";
        expect_given_bytes(relayed, direct);
        expect_same_record(relayed_after.events, direct_after.events);
        EXPECT_FALSE(direct.events.empty());
    }
}

TEST(Relay, GivesBackTheReceiversFailureWithoutHolding) {
    recording failing;
    failing.fail_at_row = 1000;
    scan_relay relay;
    ASSERT_TRUE(start_relay(relay, relay_receiver{recorder(failing), take_written, &failing}));
    recording after;
    const relay_receiver to = relay_to(relay);
    conversion c{to.observer, nullptr, &after};
    // The conversion goes on to its end: the batches after the failure are
    // dropped, not left to fill up.
    const memory_run run = convert(generated_log(2, 50000), c, {to.written, to.context});
    EXPECT_EQ(run.status, 0);
    EXPECT_THROW(finish_relay(relay), std::runtime_error);
    EXPECT_EQ(failing.rows, 1000u);
    finish_relay(relay);  // finished already: nothing more
}

}  // namespace
}  // namespace varkon::testing
