/*
 * Checks how the zip binding behaves when its dynamic library is missing, when the library lacks
 * its entry point, and when it lies only beside the program. It does this by running prebuilt
 * probe programs and comparing their exit code and output. The parameterized test takes one
 * LoadCase per probe folder under the build's zip-probes folder. The plain test copies a probe and
 * the real library into a temporary folder first. Both hand LD_LIBRARY_PATH to RunProgram, so the
 * loader cannot find the library through the environment.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/dynamic_library.h"
#include "platform/program_search.h"
#include "test_support.h"

using testing_support::RunProgram;
using testing_support::UnixLines;

namespace {

// One probe build: its test name, its folder, the exit code it must return and the exact text it
// must print.
struct LoadCase {
    const char* name;
    const char* folder;  // below the build's zip-probes folder
    int exitCode;
    const char* output;
};
// googletest prints a parameter through this overload, so a failing case is shown by its name
// instead of its raw bytes.
void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }

class LibraryLoading : public testing::TestWithParam<LoadCase> {};

// The probes run without a library search path, so only the program's own folder can help.
TEST_P(LibraryLoading, ShowsTheErrorAndFailsWhenTheLibraryIsUnusable) {
    std::string probe = testing_support::BinaryFolder() +
                        testing_support::NativePath(std::string("/../zip-probes/") + GetParam().folder + "/") +
                        platform::ExecutableName("zip_load_probe");
    auto result = RunProgram(probe, {}, {"LD_LIBRARY_PATH"});
    // Streaming the output means a wrong exit code also shows what the probe printed.
    EXPECT_EQ(result.exitCode, GetParam().exitCode) << result.output;
    EXPECT_EQ(UnixLines(result.output), GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(
    Probes, LibraryLoading,
    testing::Values(LoadCase{"NoLibrary", "without-library", 1, "Error: Could not load DZIP32.DLL!\n"},
                    LoadCase{"NoEntryPoint", "without-entry", 1, "Error: Could not load dzip function!\n"}));

TEST(LibraryLoading, FindsTheLibraryBesideTheProgram) {
    // A copy of a probe beside the real library, which lies on no search path.
    testing_support::TemporaryFolder folder;
    std::string bin = testing_support::BinaryFolder();
    const std::string probe = platform::ExecutableName("zip_load_probe");
    const std::string library = platform::LibraryFileName("dzip32");
    // The probe comes from the without-library folder, which holds no library of its own, so a
    // success can only come from the copy placed next to it.
    std::filesystem::copy_file(bin + testing_support::NativePath("/../zip-probes/without-library/") + probe,
                               folder / probe);
    std::filesystem::copy_file(bin + testing_support::kSeparator + library, folder / library);
    auto result = RunProgram(folder / probe, {}, {"LD_LIBRARY_PATH"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // "loaded" is printed by the probe only after the binding was constructed without throwing.
    EXPECT_EQ(UnixLines(result.output), "loaded\n");
}

}  // namespace
