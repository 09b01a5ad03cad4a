// varkon-review as the observer runs it: what it prints, its exit status, and
// a clear message with status 2 for every file it cannot read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace varkon::testing {
namespace {

namespace fs = std::filesystem;

// The row is 66 characters: the lead in columns 1-8, the star in 9-18, the Julian Date in 19-30,
// the magnitude in 32-35 and C 12 in 63-66. It ends before column 78, so it carries no estimate of
// its own and depends on the line a test puts after it. It has no line end; each test adds "\r\n".
const std::string plain_row = "0214-03 OMI CET   2448765.4321  3.4:                          C 12";

// GoogleTest builds a new fixture object for each test, so each one starts with its own folder and
// sees only the files it wrote itself. The test that lists the folder depends on this.
class ReviewCommand : public ::testing::Test {
  protected:
    void SetUp() override { folder = make_temp_folder(); }
    void TearDown() override { fs::remove_all(folder); }

    // The program runs with `folder` as its working directory, so tests pass bare names such as
    // night.sum and the expected texts hold no temporary path. The permission test is the one that
    // passes a user.
    run_result review(std::vector<std::string> arguments, std::optional<uid_t> user = {}) {
        // Designated initialisers must follow the order in which run_result's argument type
        // declares its members; reordering them here does not compile.
        return run_varkon({.arguments = std::move(arguments),
                           .directory = folder,
                           .user = user,
                           .program = VARKON_REVIEW_BINARY,
                           .runner = ""});
    }

    fs::path folder;
};

// The second line gives the row a complete estimate, so there is no finding and standard output
// holds the summary alone. One row and one result line also pin the singular wording.
TEST_F(ReviewCommand, NothingToCheckEndsWithZero) {
    write_file(folder / "night.sum", plain_row + "\r\na 3 V 4 145\r\n");
    const run_result r = review({"night.sum"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "night.sum: 1 row, 1 result line, 0 lines to complete by hand, 0 other warnings\n");
    EXPECT_EQ(r.err, "");
}

// Differs from plain_row in the decimals of the Julian Date alone (.4400 for .4321). With an equal
// date the review would add a finding about a repeated row and the expected output would no longer
// match.
const std::string second_row = "0214-03 OMI CET   2448765.4400  3.4:                          C 12";

TEST_F(ReviewCommand, FindingsOneALineThenTheSummaryEndWithOne) {
    // Both findings name the line of the row (1 and 3), not the line below it that holds the text.
    // The first counts as a line to complete by hand and the second as another warning, hence "1
    // line" and "1 other warning" in the summary.
    write_file(folder / "night.sum",
               plain_row + "\r\nclouds\r\n" + second_row + "\r\na  2 V 3 b\r\n");
    const run_result r = review({"night.sum"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "night.sum:1: warning: lone V to complete by hand in result line 1: the line after "
              "the row (line 2) holds no estimate in a form varkon reads: \"clouds\"; write the "
              "estimate on line 2 as a 3 V 4 b or a3V4b\n"
              "night.sum:3: warning: estimate written as 2V3b in result line 2, but \"a  2 V 3 "
              "b\" was typed: a is lost; write one blank between the parts of the estimate (a 3 "
              "V 4 b)\n"
              "night.sum: 2 rows, 2 result lines, 1 line to complete by hand, 1 other warning\n");
    EXPECT_EQ(r.err, "");
    // Nothing is written beside the observation file.
    std::vector<std::string> names;
    // The order of a directory_iterator is unspecified, which does not matter while a single name
    // is expected; a second expected name would need sorting first.
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"night.sum"});
}

TEST_F(ReviewCommand, TabSeparatedForScripts) {
    write_file(folder / "night.sum", plain_row +
                                         "\r\nclouds\tand haze\r\n0214-03 OMI CET   "
                                         "00000001e+38  3.4:\r\nx\r\n");
    const run_result r = review({"--format=tsv", "night.sum"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "record\tfile\tline\tcolumn\tseverity\tkind\tmessage\thint\tresult_line\ttyped\t"
              "written\n"
              "finding\tnight.sum\t1\t\twarning\tlone_v\tlone V to complete by hand in result "
              "line 1: the line after the row (line 2) holds no estimate in a form varkon reads: "
              "\"clouds and haze\", with a tab in it\twrite the estimate on line 2 as a 3 V 4 b "
              "or a3V4b\t1\t"
              "clouds\\tand haze\tV\n"
              "finding\tnight.sum\t3\t19\terror\tstop\tthe conversion stops at this row with "
              "\"Runtime error 205 at 0021:0003.\": the Julian Date \"00000001e+38\" (columns "
              "19-30) is too large for the date arithmetic; the result file keeps no line and "
              "loses the rows of lines 1 and 3 (this row)\twrite the Julian Date in columns "
              "19-30 as seven digits, a point and four decimals (2448765.4321), then convert "
              "again\t\t\t\n"
              "summary\tnight.sum\t2\t0\t1\t0\t205\tRuntime error 205 at 0021:0003.\t0\t1\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(ReviewCommand, JsonLinesForScripts) {
    // The literal is broken after \xA0 because a hex escape takes in every hex digit that follows,
    // and b is one.
    write_file(folder / "night.sum", plain_row +
                                         "\r\na 3 V 4 \xA0"
                                         "b\r\n");
    const run_result r = review({"--format=json", "night.sum"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "{\"file\":\"night.sum\",\"line\":1,\"column\":null,\"severity\":\"warning\","
              "\"kind\":\"not_ascii\",\"message\":\"the line after the row (line 2) holds a "
              "non-breaking space saved in a code page of Windows, which varkon takes for no "
              "blank and no letter: b is lost (written a3V4 in result line 1)\",\"hint\":\"type "
              "the estimate with plain letters, digits and blanks (a3V4b)\",\"result_line\":1,"
              "\"typed\":\"a 3 V 4 \\u00a0b\",\"written\":\"a3V4\"}\n"
              "{\"file\":\"night.sum\",\"summary\":\"night.sum: 1 row, 1 result line, 0 lines to "
              "complete by hand, 1 other warning\",\"rows\":1,\"result_lines\":1,\"to_complete\":0,"
              "\"warnings\":1,\"notes\":0,\"errors\":0,\"status\":0,\"stopped\":false,\"report\":"
              "\"\",\"unread\":false}\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(ReviewCommand, HelpAndVersion) {
    for (const char* word : {"--help", "-h"}) {
        const run_result help = review({word});
        SCOPED_TRACE(word);
        EXPECT_EQ(help.status, 0);
        // Only the usage line and the start of the exit status text are compared, so the rest of
        // the help can be reworded without touching this test.
        EXPECT_TRUE(
            help.out.starts_with("Usage: varkon-review [--format=text|tsv|json] OBSERVATIONS\n"))
            << help.out;
        EXPECT_NE(help.out.find("Exit status: 0 nothing to check, 1 something to check, 2"),
                  std::string::npos);
    }
    const run_result version = review({"--version"});
    EXPECT_EQ(version.status, 0);
    // VARKON_VERSION must be a string literal, because the three parts are joined by the compiler
    // as adjacent literals.
    EXPECT_EQ(version.out, "varkon-review " VARKON_VERSION "\n");
}

// Runs varkon-review in `folder` with its standard output on `out` and its
// standard error into a file; returns the exit status and what it wrote
// there.
std::pair<int, std::string> review_into(const fs::path& folder, int out,
                                        std::vector<std::string> arguments) {
    // The error text goes into the test's own folder, and O_TRUNC empties it at each start, so a
    // second call in the same test does not read the message of the first.
    const fs::path err = folder / "err.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate is made in the child. The caller's `out` stays open here, and closing it
    // remains the caller's task.
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> words{VARKON_REVIEW_BINARY};
    // The child inherits the working directory of the test program, so file names are put under
    // `folder` while options pass unchanged.
    for (std::string& a : arguments)
        words.push_back(a.starts_with("-") ? a : (folder / a).string());
    // The pointers lead into the strings of `words`, which must therefore not grow or change until
    // the child is started. The list ends with a null pointer, as posix_spawn requires.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawn takes the path as given, without a search through PATH, and returns an error
    // number instead of setting errno.
    const int spawned =
        posix_spawn(&child, VARKON_REVIEW_BINARY, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return {-1, "cannot start"};
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal gives the negative signal number, so it cannot be mistaken for an
    // exit status: death by SIGPIPE, 13 on Linux, would return -13 and fail the test for 2.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status), read_file(err)};
}

// The review's own output failing: a full disk, a reader gone away. Like
// the standard tools it says so on standard error and ends with status 2.
TEST_F(ReviewCommand, AFailureToWriteTheReviewEndsWithTwo) {
    if (runs_through_runner()) GTEST_SKIP() << "a POSIX host's devices and pipes";
    write_file(folder / "night.sum", plain_row + "\r\nclouds\r\n");
    // Every write to /dev/full fails with ENOSPC, which stands in for a full disk without filling
    // one.
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    // The three runs cover the text form, the JSON form and the help text, each of which must
    // notice that its output was lost.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"night.sum"}, {"--format=json", "night.sum"}, {"--help"}}) {
        const auto [status, err] = review_into(folder, full, arguments);
        SCOPED_TRACE(arguments.front());
        EXPECT_EQ(status, 2);
        EXPECT_EQ(err, "varkon-review: cannot write the review: No space left on device\n");
    }
    close(full);

    // Writing to a pipe with no reader raises SIGPIPE, which ends a process by default, and gives
    // EPIPE where the signal is ignored or handled. Expecting status 2 and a message means the
    // program has to outlive the signal.
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    close(pipe_ends[0]);  // the reader is gone before the first line
    const auto [status, err] = review_into(folder, pipe_ends[1], {"night.sum"});
    close(pipe_ends[1]);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(err, "varkon-review: cannot write the review: Broken pipe\n");
}

struct refusal_case {
    std::vector<std::string> arguments;
    std::string message;
};

TEST_F(ReviewCommand, FilesItCannotReadAndWrongCommandLinesEndWithTwo) {
    write_file(folder / "night.sum", plain_row + "\r\n");
    fs::create_directory(folder / "nights");
    // The first four cases fail on the file, the last three on the command line. night.sum/x.sum
    // treats an existing file as a folder and gets another message than no-folder/x.sum, where
    // nothing exists. night.txt does not exist either, yet the message is about the number of
    // files.
    const std::vector<refusal_case> cases = {
        {{"missing.sum"}, "varkon-review: missing.sum: cannot be read: there is no such file\n"},
        {{"nights"}, "varkon-review: nights: cannot be read: it is a folder, not a file\n"},
        {{"night.sum/x.sum"},
         "varkon-review: night.sum/x.sum: cannot be read: a part of its path is a file, not a "
         "folder\n"},
        {{"no-folder/x.sum"},
         "varkon-review: no-folder/x.sum: cannot be read: there is no such file\n"},
        {{}, "varkon-review: give the observation file to review; see varkon-review --help\n"},
        {{"night.sum", "night.txt"},
         "varkon-review: give one observation file; see varkon-review --help\n"},
        {{"--format=xml", "night.sum"},
         "varkon-review: unknown option --format=xml; see varkon-review --help\n"},
    };
    for (const refusal_case& c : cases) {
        const run_result r = review(c.arguments);
        SCOPED_TRACE(c.message);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.message);
    }
}

TEST_F(ReviewCommand, AFileWithoutReadPermissionEndsWithTwo) {
    // Root reads any file: the review is then another user's, whom the
    // owner's modes keep out; a plain user is kept out of a file with no modes.
    write_file(folder / "night.sum", plain_row + "\r\n");
    // Another user must be able to enter the folder, or the refusal could come from the folder and
    // not from the file under test.
    fs::permissions(folder, fs::perms::all);
    const std::optional<uid_t> user = user_refused_by_modes();
    // With another user, owner-only modes are enough to refuse the file. Without one the test's
    // own user owns it, so even the owner's read bit has to go.
    fs::permissions(folder / "night.sum",
                    user ? fs::perms::owner_read | fs::perms::owner_write : fs::perms::none);
    if (const std::string why =
            user ? why_not_as_unprivileged_user(folder, VARKON_REVIEW_BINARY) : "";
        !why.empty())
        GTEST_SKIP() << why;
    const run_result r = review({"night.sum"}, user);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "varkon-review: night.sum: cannot be read: you have no permission to read it\n");
}

// Random bytes with a Ctrl-Z in the first kilobyte, and 100 MiB of them
// without one (16 under AddressSanitizer): every line printed names the file, the summary comes
// last, and the status is 1 (the control bytes alone are worth a look).
TEST_F(ReviewCommand, BinaryJunkGivesFindingsAndNoCrash) {
    // A fixed seed gives the same bytes on every run and platform, so a failure can be repeated.
    std::mt19937_64 random(20261222);
    for (const std::size_t size : {std::size_t{4096}, random_input_size()}) {
        std::string junk(size, '\0');
        // One 64-bit draw fills eight bytes, lowest first. The second bound on j stops the last
        // group at the end when the size is no multiple of eight.
        for (std::size_t i = 0; i < junk.size(); i += 8) {
            std::uint64_t bits = random();
            for (std::size_t j = i; j < i + 8 && j < junk.size(); ++j, bits >>= 8)
                junk[j] = static_cast<char>(bits & 0xFF);
        }
        // In the large file each Ctrl-Z becomes the next byte value, so nothing ends the file
        // early and all of it is read. In the small one the mark at offset 700 ends the text there
        // at the latest, as the random bytes may hold an earlier one.
        if (size > 4096) {
            for (char& c : junk) c = c == '\x1a' ? '\x1b' : c;
        } else {
            junk[700] = '\x1a';
        }
        write_file(folder / "junk.sum", junk);
        const run_result r = review({"junk.sum"});
        SCOPED_TRACE(size);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "");
        std::istringstream lines(r.out);
        std::string line;
        std::string last;
        // The output is cut at each newline, so a raw newline from the junk copied into a message
        // would leave a line that does not begin with the file name.
        while (std::getline(lines, line)) {
            EXPECT_TRUE(line.starts_with("junk.sum:") || line.starts_with("junk.sum: ")) << line;
            last = line;
        }
        EXPECT_NE(last.find(" rows, "), std::string::npos) << last;
        EXPECT_NE(r.out.find("control bytes (NUL and the like)"), std::string::npos);
    }
}

}  // namespace
}  // namespace varkon::testing
