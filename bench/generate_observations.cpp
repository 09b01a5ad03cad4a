// generate_observations: writes a large observation summary for timing whole
// conversions (bench/throughput.sh).
//
// Usage: generate_observations [--night-every-row | --far-dates] SEED ROWS [FILE]
//
// Writes a night's log of ROWS observation rows (1 or more; the throughput
// script uses 1 and 10 million) to FILE, or to the standard output when FILE
// is not given, with CR LF line ends; night_log.h tells what the log holds.
// With --night-every-row each row has a night, and a day, of its own; with
// --far-dates too, on days from 4194304 on, past our era. The same
// arguments always give the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "night_log.h"

namespace {

class output {
  public:
    explicit output(std::FILE* file) : file_(file) {}

    void line(std::string_view text) {
        buffer_.append(text);
        buffer_ += "\r\n";
        if (buffer_.size() >= 1 << 16) flush();
    }

    bool finish() {
        flush();
        return std::fflush(file_) == 0 && std::ferror(file_) == 0;
    }

  private:
    void flush() {
        std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
        buffer_.clear();
    }

    std::FILE* file_;
    std::string buffer_;
};

bool parse_count(const char* text, std::uint64_t& value) {
    char* end = nullptr;
    value = std::strtoull(text, &end, 10);
    return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t seed = 0;
    std::uint64_t rows = 0;
    using varkon::night_log::log_kind;
    log_kind kind = log_kind::nights;
    if (argc > 1 && std::string_view(argv[1]) == "--night-every-row")
        kind = log_kind::night_every_row;
    if (argc > 1 && std::string_view(argv[1]) == "--far-dates") kind = log_kind::far_dates;
    if (kind != log_kind::nights) {
        --argc;
        ++argv;
    }
    if (argc < 3 || argc > 4 || !parse_count(argv[1], seed) || !parse_count(argv[2], rows) ||
        rows == 0) {
        std::fprintf(stderr,
                     "usage: generate_observations [--night-every-row | --far-dates] SEED ROWS "
                     "[FILE]\n");
        return 2;
    }
    std::FILE* file = argc == 4 ? std::fopen(argv[3], "wb") : stdout;
    if (file == nullptr) {
        std::perror(argv[3]);
        return 1;
    }

    output out(file);
    varkon::night_log::generate_night_log(
        seed, rows, [&](std::string_view line) { out.line(line); }, kind);

    const bool written = out.finish();
    if (file != stdout && std::fclose(file) != 0) return 1;
    return written ? 0 : 1;
}
