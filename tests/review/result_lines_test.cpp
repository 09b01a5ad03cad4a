// The review can never disagree with the converter: the result lines it
// shows are, byte for byte, what the built varkon writes for the same file,
// and its report and status are the converter's, for every fixture, the
// example night, generated logs and generated logs that stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "../../bench/night_log.h"
#include "review/relay.h"
#include "review/review.h"
#include "support/run_program.h"

namespace varkon::testing {
namespace {

namespace fs = std::filesystem;

// The result file as the review has it: the whole lines of the rows, then
// the part of the stopping row written before the stop, cut to the bytes
// the converter leaves.
std::string result_file_of(const review_result& review) {
    std::string bytes;
    for (const reviewed_line& line : review.lines) {
        if (!line.is_row) continue;
        bytes += line.result;
        if (line.converted) bytes += "\r\n";
    }
    bytes.resize(std::min<std::size_t>(bytes.size(), review.summary.result_bytes));
    return bytes;
}

// Two reviews of the same file are the same in every line, finding and
// count.
void expect_same_review(const std::vector<reviewed_line>& lines, const review_summary& summary,
                        const review_result& expected) {
    ASSERT_EQ(lines.size(), expected.lines.size());
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const reviewed_line& a = lines[k];
        const reviewed_line& b = expected.lines[k];
        SCOPED_TRACE("reviewed line " + std::to_string(b.line));
        EXPECT_EQ(a.line, b.line);
        EXPECT_EQ(a.is_row, b.is_row);
        EXPECT_EQ(a.result, b.result);
        EXPECT_EQ(a.result_line, b.result_line);
        EXPECT_EQ(a.converted, b.converted);
        ASSERT_EQ(a.findings.size(), b.findings.size());
        for (std::size_t f = 0; f < a.findings.size(); ++f) {
            const finding& x = a.findings[f];
            const finding& y = b.findings[f];
            EXPECT_EQ(x.kind, y.kind);
            EXPECT_EQ(x.weight, y.weight);
            EXPECT_EQ(x.severity, y.severity);
            EXPECT_EQ(x.line, y.line);
            EXPECT_EQ(x.column, y.column);
            EXPECT_EQ(x.text, y.text);
            EXPECT_EQ(x.hint, y.hint);
            EXPECT_EQ(x.result_line, y.result_line);
            EXPECT_EQ(x.typed, y.typed);
            EXPECT_EQ(x.written, y.written);
        }
    }
    EXPECT_EQ(summary_line("n", summary), summary_line("n", expected.summary));
    EXPECT_EQ(summary.lines, expected.summary.lines);
    EXPECT_EQ(summary.result_bytes, expected.summary.result_bytes);
    EXPECT_EQ(summary.status, expected.summary.status);
    EXPECT_EQ(summary.unread, expected.summary.unread);
}

// The review made apart from its conversion: the conversion's side runs to
// its end first, its batches of `batch_bytes` kept, and only then is a
// review fed them, so it has nothing of the conversion but the batches.
review_result reviewed_apart(const std::string& observations, std::size_t batch_bytes) {
    std::vector<std::string> batches;
    relay_encoder encoder;
    encoder.batch_bytes = batch_bytes;
    encoder.context = &batches;
    encoder.hand = [](void* context, relay_batch& full) {
        static_cast<std::vector<std::string>*>(context)->emplace_back(full.bytes.data(), full.used);
    };
    memory_pieces whole{observations};
    convert_for_review(pieces_input(whole), encoder_receiver(encoder));
    review_result result;
    review_feed review = start_fed_review(
        [](void* context, const reviewed_line& line) {
            static_cast<std::vector<reviewed_line>*>(context)->push_back(line);
        },
        &result.lines);
    bool finished = false;
    for (std::size_t k = 0; k < batches.size(); ++k) {
        EXPECT_FALSE(finished) << "the end is in the last batch";
        finished = feed_review(review, batches[k].data(), batches[k].size());
    }
    EXPECT_TRUE(finished);
    result.summary = fed_review_summary(review);
    return result;
}

class ResultLines : public ::testing::Test {
  protected:
    void SetUp() override { folder = make_temp_folder(); }
    void TearDown() override { fs::remove_all(folder); }

    // Reviews `observations` and converts them with varkon; the two must
    // agree on every byte of the result, the report and the status.
    review_summary expect_agreement(const std::string& observations, const std::string& what) {
        SCOPED_TRACE(what);
        write_file(folder / "night.sum", observations);
        const run_result run =
            run_varkon({.arguments = {"night.sum", "night.txt"}, .directory = folder});
        const std::string written = read_file(folder / "night.txt");
        const review_result review = review_observations(observations);
        // With its findings worked out beside the conversion, the same.
        const review_result beside = review_observations(observations, review_threads::two);
        expect_same_review(beside.lines, beside.summary, review);
        // Fed in batches from a conversion made apart, in batches of every
        // size, the same again.
        for (const std::size_t batch_bytes :
             {std::size_t{1}, std::size_t{700}, relay_batch_bytes}) {
            SCOPED_TRACE("fed batches of " + std::to_string(batch_bytes) + " bytes");
            const review_result apart = reviewed_apart(observations, batch_bytes);
            expect_same_review(apart.lines, apart.summary, review);
        }

        EXPECT_EQ(result_file_of(review), written);
        EXPECT_EQ(review.summary.result_bytes, written.size());
        EXPECT_EQ(review.summary.status, run.status);
        EXPECT_EQ(review.summary.stopped, run.status != 0);
        EXPECT_EQ(review.summary.report.empty() ? "" : review.summary.report + "\r\n", run.out);
        // Whole lines kept in the file are counted as result lines.
        EXPECT_EQ(review.summary.result_lines,
                  static_cast<std::uint64_t>(std::count(written.begin(), written.end(), '\n')));
        // Every row is there once, in the order of the file.
        std::uint64_t rows = 0;
        std::uint64_t last_line = 0;
        for (const reviewed_line& line : review.lines) {
            if (line.line == 0) continue;  // on the whole file
            EXPECT_GT(line.line, last_line);
            last_line = line.line;
            if (line.is_row) ++rows;
        }
        if (run.status == 0) {
            EXPECT_EQ(rows, review.summary.rows);
        }
        return review.summary;
    }

    fs::path folder;
};

TEST_F(ResultLines, EqualTheConvertersOverEveryFixtureAndTheExampleNight) {
    std::vector<fs::path> files = {fs::path(VARKON_SOURCE_DIR) / "examples/night.sum"};
    for (const auto& entry :
         fs::directory_iterator(fs::path(VARKON_SOURCE_DIR) / "tests/e2e/fixtures")) {
        if (entry.path().extension() == ".sum") files.push_back(entry.path());
    }
    for (const auto& entry :
         fs::directory_iterator(fs::path(VARKON_SOURCE_DIR) / "fuzz/corpus/conversion_fuzz")) {
        files.push_back(entry.path());
    }
    ASSERT_GT(files.size(), 3u);
    for (const fs::path& file : files) expect_agreement(read_file(file), file.filename().string());
}

std::string generated_log(std::uint64_t seed, std::uint64_t rows) {
    return night_log::night_log_text(seed, rows);
}

// The log with its row at `place` (a fraction of the rows) given a Julian
// Date that stops the arithmetic.
std::string stopping_at(std::string log, double place, const std::string& julian_date) {
    std::size_t seen = 0;
    std::size_t rows = 0;
    for (std::size_t at = 0; at < log.size(); at = log.find("\r\n", at) + 2) {
        const bool row = log.size() - at > 30 && (log[at + 4] == '+' || log[at + 4] == '-') &&
                         log[at + 3] >= '0' && log[at + 3] <= '9';
        if (row) ++rows;
    }
    const std::size_t target = static_cast<std::size_t>(static_cast<double>(rows) * place);
    for (std::size_t at = 0; at < log.size(); at = log.find("\r\n", at) + 2) {
        const bool row = log.size() - at > 30 && (log[at + 4] == '+' || log[at + 4] == '-') &&
                         log[at + 3] >= '0' && log[at + 3] <= '9';
        if (row && seen++ == target) {
            log.replace(at + 18, 12, julian_date);
            break;
        }
    }
    return log;
}

TEST_F(ResultLines, EqualTheConvertersOverGeneratedLogs) {
    for (const std::uint64_t seed : {1u, 2u, 3u}) {
        expect_agreement(generated_log(seed, 3000), "log of seed " + std::to_string(seed));
    }
}

TEST_F(ResultLines, EqualTheConvertersOverGeneratedLogsThatStop) {
    const std::string log = generated_log(7, 2000);
    for (const double place : {0.0, 0.37, 0.5, 1.0 - 1e-9}) {
        for (const char* date : {"00000001e+38", "00000009e+09"}) {
            const review_summary summary = expect_agreement(
                stopping_at(log, place, date), std::string(date) + " at " + std::to_string(place));
            EXPECT_TRUE(summary.stopped);
        }
    }
}

// Lines of free text without a row among them, `bytes` long.
std::string notes(std::size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += "note: clouds, nothing seen; a 1 V 2 b in the field\r\n";
    return text;
}

// Read in pieces of every size, the review is the same as from memory, also
// over long stretches without a row and a byte-order mark split, with its
// findings worked out on the conversion's thread or beside it.
TEST(Review, IsTheSameReadInPieces) {
    // A byte-order mark first, which a read of one byte brings in pieces.
    const std::string log = "\xEF\xBB\xBF" + generated_log(4, 100) + notes(300000) +
                            generated_log(6, 100) +
                            stopping_at(generated_log(5, 400), 0.6, "00000001e+38") +
                            "\x1a"
                            "0214-03 hidden\r\n";
    const review_result whole = review_observations(log);
    for (const review_threads threads : {review_threads::one, review_threads::two}) {
        for (const std::size_t piece : {1u, 3u, 127u, 128u, 129u, 4096u}) {
            memory_pieces s{log, piece};
            std::vector<reviewed_line> lines;
            const review_summary summary = review_observations(
                pieces_input(s),
                [](void* context, const reviewed_line& line) {
                    static_cast<std::vector<reviewed_line>*>(context)->push_back(line);
                },
                &lines, threads);
            SCOPED_TRACE("pieces of " + std::to_string(piece) +
                         (threads == review_threads::two ? ", two threads" : ", one thread"));
            expect_same_review(lines, summary, whole);
        }
    }
}

// The memory the review takes does not grow with the file: every line is
// handed over while the reading is at most a few buffers past it, over a
// long night, over a long stretch of notes without a row, and over random
// bytes. What the review holds is what stands between the two: on one
// thread the two files' buffers, beside the conversion also the batches of
// events waiting for the review's thread.
TEST(Review, HandsLinesOverCloseBehindTheReading) {
    struct source {
        std::string_view rest;
        std::atomic<std::uint64_t> read = 0;   // by the conversion's thread
        std::vector<std::uint64_t> line_ends;  // where each line ends in the file
        std::uint64_t farthest_ahead = 0;
        std::uint64_t handed_over = 0;
    };
    auto read = [](void* context, unsigned char* bytes, std::size_t size,
                   std::size_t& count) -> std::uint16_t {
        source& from = *static_cast<source*>(context);
        count = std::min({size, std::size_t{4096}, from.rest.size()});
        std::copy_n(from.rest.data(), count, bytes);
        from.rest.remove_prefix(count);
        from.read += count;
        return 0;
    };
    auto take = [](void* context, const reviewed_line& line) {
        source& from = *static_cast<source*>(context);
        ++from.handed_over;
        if (line.line == 0 || line.line > from.line_ends.size()) return;
        const std::uint64_t end = from.line_ends[line.line - 1];
        const std::uint64_t read = from.read;
        if (read > end) from.farthest_ahead = std::max(from.farthest_ahead, read - end);
    };
    std::string junk(8 << 20, '\0');
    std::uint64_t bits = 88172645463325252u;
    for (char& c : junk) {
        bits ^= bits << 13, bits ^= bits >> 7, bits ^= bits << 17;
        c = static_cast<char>(bits == 26 ? 27 : bits & 0xFF);
    }
    for (char& c : junk) c = c == '\x1a' ? '\x1b' : c;
    const std::vector<std::pair<const char*, std::string>> files = {
        {"a night of 60 000 rows", generated_log(8, 60000)},
        {"8 MB of notes", notes(8 << 20)},
        {"notes between rows", generated_log(2, 1000) + notes(8 << 20) + generated_log(3, 1000)},
        {"8 MB of random bytes", junk},
    };
    for (const auto& [what, bytes] : files) {
        for (const review_threads threads : {review_threads::one, review_threads::two}) {
            SCOPED_TRACE(std::string(what) +
                         (threads == review_threads::two ? ", two threads" : ", one thread"));
            source s;
            s.rest = bytes;
            // Lines end at CR LF, CR or LF, as the converter reads them.
            for (std::size_t k = 0; k < bytes.size(); ++k) {
                if (bytes[k] == '\n' ||
                    (bytes[k] == '\r' && (k + 1 == bytes.size() || bytes[k + 1] != '\n')))
                    s.line_ends.push_back(k + 1);
            }
            if (s.line_ends.empty() || s.line_ends.back() != bytes.size())
                s.line_ends.push_back(bytes.size());
            const review_summary summary =
                review_observations(memory_input{read, &s}, take, &s, threads);
            EXPECT_TRUE(s.rest.empty()) << "read to its end";
            EXPECT_GT(summary.lines, 0u);
            EXPECT_GT(s.handed_over, 0u);
            // The observation file's buffer and the result file's, with some
            // room, and the batches of events: far below the file's size.
            const std::uint64_t batches = relay_batch_bytes * (relay_batches_waiting + 2);
            EXPECT_LE(s.farthest_ahead,
                      (std::uint64_t{512} << 10) + (threads == review_threads::two ? batches : 0));
        }
    }
}

}  // namespace
}  // namespace varkon::testing
