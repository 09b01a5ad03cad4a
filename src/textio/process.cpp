#include "textio/process.h"

#include <algorithm>
#include <limits>

#include "host/host.h"
#include "textio/console.h"
#include "textio/text_file.h"

namespace varkon {

namespace {

// The words as the host delivered them: argv[1] to argv[word_total].
char** words = nullptr;
std::uint16_t word_total = 0;

}  // namespace

void start_up(int argc, char** argv) {
    reset_text_files();
    words = argv;
    word_total = 0;
    if (argv != nullptr && argc > 1) {
        const int count = std::min(argc - 1, int{std::numeric_limits<std::uint16_t>::max()});
        // A host that ends the list early with a null pointer has fewer words.
        while (word_total < count && argv[word_total + 1] != nullptr) ++word_total;
    }
    host().take_over_process();
    bind_console();
}

std::uint16_t argument_count() { return word_total; }

std::string_view argument(std::uint16_t n) {
    if (n == 0 || n > word_total) return {};
    return words[n];
}

}  // namespace varkon
