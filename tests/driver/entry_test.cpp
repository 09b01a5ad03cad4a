// Opening the two files of a conversion on the real host, with the name of
// the result file swapped for a link to the observation file at the worst
// moments a run has.
#include "driver/entry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/host.h"
#include "support/posix_support.h"
#include "textio/process.h"
#include "textio/text_file.h"

namespace varkon {
namespace {

using posix_test::read_whole_file;
using posix_test::run_child;
using posix_test::temp_folder;
using posix_test::write_whole_file;

enum class swap_moment { before_opening, before_emptying };

// The native host, but the result name is made a symbolic link to the
// observation file (by an atomic rename, as another program would) right
// before the result is opened, which is after every look at the name that a
// check by name could make, or right after it is opened, before it is
// emptied.
struct swapping_host {
    static inline std::string result_name;
    static inline std::string observation_name;
    static inline swap_moment moment = swap_moment::before_opening;

    static void swap_in_link() {
        const std::string link = result_name + ".link";
        if (::symlink(observation_name.c_str(), link.c_str()) != 0 ||
            ::rename(link.c_str(), result_name.c_str()) != 0) {
            ::_exit(98);
        }
    }
    static std::uint16_t open_or_create(const char* name, host_handle& handle) {
        if (moment == swap_moment::before_opening && name == result_name) swap_in_link();
        return native_host().open_or_create(name, handle);
    }
    static std::uint16_t empty_file(host_handle handle) {
        if (moment == swap_moment::before_emptying) swap_in_link();
        return native_host().empty_file(handle);
    }
};

TEST(OpenFiles, ANameSwappedForALinkAtTheWorstMomentNeverEmptiesTheObservations) {
    const std::string observations =
        "0214-03 OMI CET   2448765.4321  3.4:                          C 12\r\n";
    const std::string older = "an older result\r\n";
    struct swap_case {
        swap_moment moment;
        int status;
        std::string report;
        std::string plain_file;  // what the replaced plain result file holds
        std::string why;
    };
    const std::vector<swap_case> cases = {
        {swap_moment::before_opening, 5, "Runtime error 005 at 0011:0002.\r\n", older,
         "the link is opened, and refused as the observation file"},
        {swap_moment::before_emptying, 0, "", "",
         "the plain file was opened, and only it is emptied"},
    };
    for (const swap_case& c : cases) {
        SCOPED_TRACE(c.why);
        temp_folder folder;
        const std::string in = folder / "in.sum";
        const std::string out = folder / "out.txt";
        write_whole_file(in, observations);
        write_whole_file(out, older);
        ASSERT_EQ(::link(out.c_str(), (folder / "plain.txt").c_str()), 0);
        const auto outcome = run_child([&] {
            start_up(0, nullptr);
            swapping_host::result_name = out;
            swapping_host::observation_name = in;
            swapping_host::moment = c.moment;
            host_services services = native_host();
            services.open_or_create = swapping_host::open_or_create;
            services.empty_file = swapping_host::empty_file;
            set_host(services);
            open_files(in, out);
            return 0;
        });
        EXPECT_TRUE(outcome.exited);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.standard_output, c.report);
        EXPECT_TRUE(std::filesystem::is_symlink(out)) << "the name was swapped";
        EXPECT_EQ(read_whole_file(in), observations);
        EXPECT_EQ(read_whole_file(folder / "plain.txt"), c.plain_file);
    }
}

}  // namespace
}  // namespace varkon
