#include <string>

#include <gtest/gtest.h>

#include "test_support.h"

using testing_support::RunCommand;
using testing_support::ShellQuote;

namespace {

struct LoadCase {
    const char* name;
    const char* folder;  // below the build's zip-probes folder
    int exitCode;
    const char* output;
};
void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }

class LibraryLoading : public testing::TestWithParam<LoadCase> {};

// The probes run without a library search path, so only the program's own folder can help.
TEST_P(LibraryLoading, ShowsTheErrorAndFailsWhenTheLibraryIsUnusable) {
    std::string probe = testing_support::BinaryFolder() + "/../zip-probes/" + GetParam().folder + "/zip_load_probe";
    auto result = RunCommand("env -u LD_LIBRARY_PATH " + ShellQuote(probe));
    EXPECT_EQ(result.exitCode, GetParam().exitCode) << result.output;
    EXPECT_EQ(result.output, GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(
    Probes, LibraryLoading,
    testing::Values(LoadCase{"NoLibrary", "without-library", 1, "Error: Could not load DZIP32.DLL!\n"},
                    LoadCase{"NoEntryPoint", "without-entry", 1, "Error: Could not load dzip function!\n"}));

TEST(LibraryLoading, FindsTheLibraryBesideTheProgram) {
    // A copy of a probe beside the real library, which lies on no search path.
    testing_support::TemporaryFolder folder;
    std::string bin = testing_support::BinaryFolder();
    RunCommand("cp " + ShellQuote(bin + "/../zip-probes/without-library/zip_load_probe") + " " +
               ShellQuote(bin + "/libdzip32.so") + " " + ShellQuote(folder.Path()));
    auto result = RunCommand("env -u LD_LIBRARY_PATH " + ShellQuote(folder / "zip_load_probe"));
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output, "loaded\n");
}

}  // namespace
