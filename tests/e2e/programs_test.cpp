// The two programs as they are installed side by side: fabrano-backup, the console program, hands
// over to fabrano-backup-tray when given no option, and says so plainly where there is none.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "test_support.h"

using testing_support::ReadFile;
using testing_support::RunCommand;
using testing_support::ShellQuote;
using testing_support::WriteFile;

namespace {

class Programs : public ::testing::Test {
protected:
    // A copy of the console program alone in a folder of the test's own.
    Programs() {
        auto copied = RunCommand("cp " + ShellQuote(testing_support::BinaryFolder() + "/fabrano-backup") + " " +
                                 ShellQuote(console));
        EXPECT_EQ(copied.exitCode, 0) << copied.output;
        WriteFile(folder / "config.ini", "[Settings]\n");
    }

    testing_support::TemporaryFolder folder;
    std::string console = folder / "fabrano-backup";
};

// A stand-in tray application beside it hears the settings file named, and its exit code is the
// console program's: the console program ran it in its own place.
TEST_F(Programs, WithNoOptionTheConsoleProgramHandsOverToTheTrayBesideIt) {
    WriteFile(folder / "fabrano-backup-tray", "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/heard\"\nexit 7\n");
    ASSERT_EQ(::chmod((folder / "fabrano-backup-tray").c_str(), 0700), 0);
    auto run = RunCommand(ShellQuote(console) + " --config " + ShellQuote(folder / "config.ini"));
    EXPECT_EQ(run.exitCode, 7) << run.output;
    EXPECT_EQ(ReadFile(folder / "heard"), "--config " + folder / "config.ini" + "\n");
}

// Only beside the program's own file: a tray program in the current folder is never run.
TEST_F(Programs, WithoutATrayBesideItTheConsoleProgramSaysSo) {
    testing_support::TemporaryFolder elsewhere;
    WriteFile(elsewhere / "fabrano-backup-tray", "#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\n");
    ASSERT_EQ(::chmod((elsewhere / "fabrano-backup-tray").c_str(), 0700), 0);
    auto run = RunCommand("cd " + ShellQuote(elsewhere.Path()) + " && " + ShellQuote(console));
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find("this installation has no desktop application; use --run-now or --headless"),
              std::string::npos)
        << run.output;
    struct stat info {};
    EXPECT_NE(::stat((elsewhere / "ran").c_str(), &info), 0);
}

}  // namespace
