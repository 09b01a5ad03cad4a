// The program run as a user runs it: help, file failures and their reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/run_program.h"

namespace varkon::testing {
namespace {

namespace fs = std::filesystem;

// Compared byte for byte, with CR LF at each line end. VARKON_CONTACT_ADDRESS is joined to the
// literals beside it by the compiler, so it must be defined as a string literal.
const std::string help_bytes =
    "Program varkon ver. 1.3\r\n"
    "Konvertor dat z formatu aavso do formatu lumida\r\n"
    "Pred odeslanim dat do Lumidy nezapomente doplnit\r\n"
    "tvar odhadu. Zacinaji na pozici 65 - je tam V\r\n"
    "Odhad je mozne zadat do *.sum souboru ve forme:\r\n"
    "a2V3b, 123-3V2-135, a2V-123, ci a 3 V 4 145\r\n"
    "vysledkem je vzdy odhad ve forme pro Lumidu\r\n"
    "\r\n"
    "Pouziti:\r\n"
    "\r\n"
    "varkon vstup vystup\r\n"
    "\r\n"
    "Na vstupu se predpoklada soubor formatu *.sum\r\n"
    "neboli soubor vytvoreny programem hvlog 4.2\r\n"
    "Vystup lze po doplneni tvaru odhadu odeslat do Lumidy.\r\n"
    "\r\n"
    "Pripadne problemy hlaste na adresu:\r\n" VARKON_CONTACT_ADDRESS "\r\n";

// Enough for one result line. The failure tests also compare the observation file with it
// afterwards, to see that no byte has changed.
const std::string one_row =
    "0214-03 OMI CET   2448765.4321  3.4:                          C 12\r\n"
    "a 3 V 4 b\r\n";

class Entry : public ::testing::Test {
  protected:
    void SetUp() override { folder = make_temp_folder(); }
    void TearDown() override { fs::remove_all(folder); }

    run_result run(std::vector<std::string> arguments) {
        return run_varkon({.arguments = std::move(arguments), .directory = folder});
    }
    bool folder_is_empty() const { return fs::is_empty(folder); }

    fs::path folder;
};

TEST_F(Entry, AnyOtherNumberOfArgumentsShowsTheHelpOnTheConsoleAndCreatesNothing) {
    // A conversion takes two arguments, so the lists hold none, one and three. The files named do
    // not exist: trying to open the observation file would end with status 2 instead of 0.
    const std::vector<std::vector<std::string>> argument_lists = {
        {}, {"observations.sum"}, {"a.sum", "b.txt", "c.txt"}};
    for (const auto& arguments : argument_lists) {
        const run_result r = run(arguments);
        EXPECT_EQ(r.status, 0) << arguments.size() << " arguments";
        EXPECT_EQ(r.err, help_bytes) << "without a terminal the console is standard error";
        EXPECT_EQ(r.out, "") << "standard output never captures the help";
        EXPECT_TRUE(folder_is_empty()) << "no file is created";
    }
}

TEST_F(Entry, MissingObservationFileReportsTwoAndCreatesNoResult) {
    const run_result r = run({"missing.sum", "result.txt"});
    EXPECT_EQ(r.status, 2);
    // The last group tells where the run failed: 0001 at the opening of the observation file, 0002
    // at the refusal of a result file that is the observation file, 0003 at a result file that
    // cannot be opened.
    EXPECT_EQ(r.out, "Runtime error 002 at 0011:0001.\r\n");
    // The observation file is opened first, so a failure there must not leave an empty result file
    // behind.
    EXPECT_FALSE(fs::exists(folder / "result.txt"));
}

TEST_F(Entry, ResultFileFailuresAreReportedWithTheirNumbers) {
    write_file(folder / "in.sum", one_row);
    fs::create_directory(folder / "a-folder");
    struct failure_case {
        std::string output;
        int status;
        const char* why;
    };
    const failure_case cases[] = {
        {"no/such/folder/result.txt", 3, "a missing directory on the way"},
        {"a-folder", 5, "a directory is no result file"},
        {"in.sum", 5, "the observation file itself"},
        {"./in.sum", 5, "the observation file under another spelling"},
    };
    for (const auto& c : cases) {
        const run_result r = run({"in.sum", c.output});
        EXPECT_EQ(r.status, c.status) << c.why;
        // The text has 16 characters before the last digit, so this comparison works only for
        // statuses below 10.
        EXPECT_EQ(r.out.substr(0, 17), "Runtime error 00" + std::to_string(c.status)) << c.why;
        EXPECT_EQ(r.out.size(), 33u) << c.why << ": one report line";
        // The cases share this one file, so it is checked after each of them and not once at the
        // end.
        EXPECT_EQ(read_file(folder / "in.sum"), one_row) << c.why << ": observations unchanged";
    }
}

TEST_F(Entry, ObservationFileReachedThroughALinkIsNeverEmptied) {
    write_file(folder / "in.sum", one_row);
    // The target is relative to the folder the link stands in, not to the working directory of the
    // test.
    fs::create_symlink("in.sum", folder / "link.txt");
    // A hard link is a second name of equal standing, with no link to follow: only the identity of
    // the file shows that it is the observation file.
    fs::create_hard_link(folder / "in.sum", folder / "hard.txt");
    for (const char* output : {"link.txt", "hard.txt"}) {
        const run_result r = run({"in.sum", output});
        EXPECT_EQ(r.status, 5) << output;
        EXPECT_EQ(r.out, "Runtime error 005 at 0011:0002.\r\n") << output;
        // The right status is not enough: a file emptied by its opening would be lost before it
        // could be refused.
        EXPECT_EQ(read_file(folder / "in.sum"), one_row) << output;
    }
}

TEST_F(Entry, ReadOnlyObservationFileGivenAsResultIsRefusedAsTheObservationFile) {
    write_file(folder / "in.sum", one_row);
    fs::create_symlink("in.sum", folder / "link.txt");
    fs::permissions(folder / "in.sum",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Another user must be able to enter the folder, so that only the mode of the file itself
    // stands in the way.
    fs::permissions(folder, fs::perms::all);
    // Refused by its opening for writing already, unless the user may write
    // anyway (root; Wine run by root, where the attribute refuses it).
    const std::optional<uid_t> user =
        runs_through_runner() ? std::nullopt : user_refused_by_modes();
    // Without a value the run stays with the current user, and there is no change of user to check
    // for.
    if (user) {
        if (const std::string why = why_not_as_unprivileged_user(folder); !why.empty())
            GTEST_SKIP() << why;
    }
    for (const char* output : {"in.sum", "link.txt"}) {
        const run_result r =
            run_varkon({.arguments = {"in.sum", output}, .directory = folder, .user = user});
        EXPECT_EQ(r.status, 5) << output;
        // A failed opening and the refusal as the same file both end with status 5; 0002 instead
        // of 0003 shows that the observation file was recognised although it could not be opened
        // for writing.
        EXPECT_EQ(r.out, "Runtime error 005 at 0011:0002.\r\n") << output;
        EXPECT_EQ(read_file(folder / "in.sum"), one_row) << output;
    }
}

TEST_F(Entry, ReadOnlyResultFileIsRefusedAndKept) {
    write_file(folder / "in.sum", one_row);
    write_file(folder / "kept.txt", "earlier result\r\n");
    fs::permissions(folder / "kept.txt",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(folder, fs::perms::all);  // let the unprivileged user in
    // If the other user could not read the observations, the run would end at 0001 and never come
    // to the result file.
    fs::permissions(folder / "in.sum", fs::perms::all);
    // A Windows program run by Wine must refuse the file for its read-only
    // attribute alone: Wine runs only as the owner of its prefix, here root.
    const std::optional<uid_t> user =
        runs_through_runner() ? std::nullopt : user_refused_by_modes();
    if (user) {
        if (const std::string why = why_not_as_unprivileged_user(folder); !why.empty())
            GTEST_SKIP() << why;
    }
    const run_result r =
        run_varkon({.arguments = {"in.sum", "kept.txt"}, .directory = folder, .user = user});
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.out, "Runtime error 005 at 0011:0003.\r\n");
    // The folder is writable, so the file could be deleted and created anew despite its mode; the
    // old bytes show that it was not.
    EXPECT_EQ(read_file(folder / "kept.txt"), "earlier result\r\n");
}

TEST_F(Entry, UnreadableObservationFileReportsFive) {
    if (runs_through_runner()) {
        GTEST_SKIP() << "needs another user than the file's owner; Wine runs only as the owner "
                        "of its prefix, and Windows has no owner-only mode bits";
    }
    // Root reads any file: the run is then another user's, whom the owner's
    // modes keep out; a plain user's run is kept out of a file with no modes.
    write_file(folder / "in.sum", one_row);
    fs::permissions(folder, fs::perms::all);
    const std::optional<uid_t> user = user_refused_by_modes();
    fs::permissions(folder / "in.sum",
                    user ? fs::perms::owner_read | fs::perms::owner_write : fs::perms::none);
    if (const std::string why = user ? why_not_as_unprivileged_user(folder) : ""; !why.empty())
        GTEST_SKIP() << why;
    const run_result r =
        run_varkon({.arguments = {"in.sum", "out.txt"}, .directory = folder, .user = user});
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.out, "Runtime error 005 at 0011:0001.\r\n");
    EXPECT_FALSE(fs::exists(folder / "out.txt"));
    // Without another user the file has no modes at all by now, and the test itself could not read
    // it back.
    fs::permissions(folder / "in.sum", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(read_file(folder / "in.sum"), one_row);
}

TEST_F(Entry, LongFileNamesAreUsedWhole) {
    // Nested folders give a path of well over 255 characters; a name cut at
    // 79 or 255 characters would open or create another file.
    fs::path deep = folder;
    // Six names of 60 characters, each with a separator, add 366 to the path, while each single
    // name stays below the 255 that file systems commonly allow.
    for (int i = 0; i < 6; ++i) deep /= std::string(60, static_cast<char>('a' + i));
    fs::create_directories(deep);
    const fs::path input = deep / "observations-of-a-long-night.sum";
    // The two paths differ only in their last three letters, so if both were cut they would name
    // the same file.
    const fs::path output = deep / "observations-of-a-long-night.txt";
    ASSERT_GT(output.string().size(), 255u);
    write_file(input, one_row);
    const run_result r = run({input.string(), output.string()});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(fs::exists(output));
}

TEST_F(Entry, NullDeviceAsResultFileIsNoFailure) {
    write_file(folder / "in.sum", one_row);
    const char* null_device = runs_through_runner() ? "NUL" : "/dev/null";
    const run_result r = run({"in.sum", null_device});
    // The null device keeps no bytes and is no regular file; neither opening nor emptying it as a
    // result may count as a failure.
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "");
}

TEST_F(Entry, ExistingResultFileIsEmptiedEvenWithoutObservations) {
    write_file(folder / "in.sum", "OBSERVER XYZ\r\nno rows tonight\r\n");
    write_file(folder / "out.txt", "an older result that must go\r\n");
    const run_result r = run({"in.sum", "out.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "") << "a conversion writes nothing to the console";
    // Without a row nothing is written, so the old text can have gone only because the file is
    // emptied before the conversion, whatever that yields.
    EXPECT_EQ(read_file(folder / "out.txt"), "");
}

}  // namespace
}  // namespace varkon::testing
