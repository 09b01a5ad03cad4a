// File names with blanks: the program takes the words the system hands it.
// A name with a blank that reaches it as one word (quoted in the shell or in
// the Command Prompt) is converted like any other; the same name unquoted
// is two words, and three words bring the help.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/run_program.h"

namespace varkon::testing {
namespace {

namespace fs = std::filesystem;

const std::string one_row =
    "0214-03 OMI CET   2448765.4321  3.4:                          C 12\r\n"
    "a 3 V 4 b\r\n";

class FileName : public ::testing::Test {
  protected:
    void SetUp() override { folder = make_temp_folder(); }
    void TearDown() override { fs::remove_all(folder); }

    run_result run(std::vector<std::string> arguments) {
        return run_varkon({.arguments = std::move(arguments), .directory = folder});
    }

    fs::path folder;
};

TEST_F(FileName, NameWithABlankGivenAsOneWordIsConverted) {
    write_file(folder / "night.sum", one_row);
    write_file(folder / "my night.sum", one_row);
    ASSERT_EQ(run({"night.sum", "night.txt"}).status, 0);

    const run_result r = run({"my night.sum", "my night.txt"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "") << "a conversion writes nothing to the console";
    ASSERT_TRUE(fs::exists(folder / "my night.txt"));
    EXPECT_EQ(read_file(folder / "my night.txt"), read_file(folder / "night.txt"));
}

TEST_F(FileName, WordsOfANameGivenApartBringTheHelp) {
    write_file(folder / "my night.sum", one_row);
    const run_result r = run({"my", "night.sum", "night.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.rfind("Program varkon ver. ", 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(folder / "night.txt"));
    EXPECT_FALSE(fs::exists(folder / "my"));
}

}  // namespace
}  // namespace varkon::testing
