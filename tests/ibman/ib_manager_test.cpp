/*
 * Tests TIbManager's backup runs and TThreadCopy's process handling against a real program in a
 * temporary installation folder, plus the BackupArguments builder. The fixture puts the tool in
 * folder/fb/bin and points the DefaultInstance value under kFirebird, in a private registry, at
 * folder/fb/. It also collects every line the manager reports through OnLine. On POSIX the tool is
 * a shell script that writes its arguments one per line to an arguments file beside it. The script
 * exits with the number in an exit-code file, or 0 when that file is absent, so tests read the
 * files back to see what the manager passed and how it judged the exit.
 */
#include "ibman/ib_manager.h"

#ifdef _WIN32
#include <filesystem>
#else
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/main_thread_queue.h"
#include "platform/registry.h"
#include "test_support.h"

using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {

// Registry path whose DefaultInstance value names the installation folder; the tool is then looked
// for in its bin subfolder.
const char* kFirebird = "Software\\Firebird Project\\Firebird Server\\Instances";

#ifdef _WIN32
// The build's stand-in gbak.exe (tests/windows/stand_in_gbak.cpp), copied into folder.
void InstallStandIn(const std::string& folder) {
    // std::filesystem::copy_file with default options throws when the target already exists, so
    // each folder gets this once.
    std::filesystem::copy_file(testing_support::BinaryFolder() + "\\stand-in\\gbak.exe", folder + "\\gbak.exe");
}
// The lines the stand-in prints.
const std::vector<std::string> kToolLines{"gbak:readied database", "gbak:closing file"};
#else
// The two lines the script below prints; the first ends in CR LF, and both still arrive without
// any trailing carriage return.
const std::vector<std::string> kToolLines{"gbak:first", "gbak:second"};
#endif

// A stand-in for the backup tool: a real program that records its arguments, prints two lines and
// exits with the code in its exit-code file.
class IbManager : public ::testing::Test {
protected:
    IbManager() {
        // MakeFolders creates fb/bin with any missing parents before the tool file is placed in
        // it.
        testing_support::MakeFolders(folder / "fb/bin");
#ifdef _WIN32
        InstallStandIn(folder / "fb/bin");
#else
        // The script saves "$@" one per line in arguments, prints a CR LF line and an LF line, and
        // exits with exit-code's contents, or 0 when that file cannot be read.
        WriteFile(folder / "fb/bin/gbak",
                  "#!/bin/sh\n"
                  "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/arguments\"\n"
                  "printf 'gbak:first\\r\\ngbak:second\\n'\n"
                  "exit $(cat \"$(dirname \"$0\")/exit-code\" 2>/dev/null || echo 0)\n");
        ::chmod((folder / "fb/bin/gbak").c_str(), 0755);
#endif
        // DefaultInstance ends in a separator; the search appends bin to it and so finds the
        // script in folder/fb/bin.
        platform::RegistryKey::Open(platform::RegistryRoot::LocalMachine, kFirebird, true)
            ->SetString("DefaultInstance", folder / "fb/");
        manager.ShowProgress = false;
        // Lines arrive in order; after the tool's own lines come the empty final text and then the
        // exit code as text.
        manager.OnLine = [this](const std::string& line) { lines.push_back(line); };
    }
    // One argument per line, each with its trailing newline, as the script's printf wrote them.
    std::string Arguments() { return ReadFile(folder / "fb/bin/arguments"); }

    testing_support::TemporaryFolder folder;
    // Must stay declared after folder: members are built in declaration order and this one uses
    // folder's path.
    testing_support::PrivateRegistry registry{folder / "registry"};
    // Points FABRANO_ALIASES at aliases.ini in the folder while the fixture lives; only the alias
    // test writes that file.
    testing_support::ScopedEnvironment aliases{"FABRANO_ALIASES", folder / "aliases.ini"};
    ibman::TIbManager manager;
    std::vector<std::string> lines;
};

// The first argument adds -IG in front; the user, database and target follow -G -VERBOSE -USER in
// that order.
TEST(BackupArguments, SwitchesUserAndPaths) {
    using V = std::vector<std::string>;
    EXPECT_EQ(ibman::BackupArguments(false, "SYSDBA", "/db.fdb", "/b.gbk"),
              (V{"-G", "-VERBOSE", "-USER", "SYSDBA", "/db.fdb", "/b.gbk"}));
    EXPECT_EQ(ibman::BackupArguments(true, "u", "srv:/db.fdb", "b.gbk"),
              (V{"-IG", "-G", "-VERBOSE", "-USER", "u", "srv:/db.fdb", "b.gbk"}));
    // A path that starts with a dash must not turn into a switch of the tool.
    EXPECT_EQ(ibman::BackupArguments(false, "u", "-TRANSPORTABLE", "-Y"),
              (V{"-G", "-VERBOSE", "-USER", "u", "./-TRANSPORTABLE", "./-Y"}));
}

// Filename and Destination pass through unchanged; exit code 0 makes Backup return true.
TEST_F(IbManager, ExitCodeZeroIsSuccessAndEveryLineArrives) {
    manager.Filename = "/data/x.fdb";
    manager.Destination = "/copias/x.gbk";
    EXPECT_TRUE(manager.Backup(false, true));
    EXPECT_EQ(Arguments(), "-G\n-VERBOSE\n-USER\nSYSDBA\n/data/x.fdb\n/copias/x.gbk\n");
    EXPECT_EQ(lines, (std::vector<std::string>{kToolLines[0], kToolLines[1], "", "0"}));
    // Running is already false when Backup returns, so Backup waits for the tool to end.
    EXPECT_FALSE(manager.Running());
}

TEST_F(IbManager, OtherExitCodesFail) {
    // The script reads this file and exits with 1, which Backup counts as failure and reports as
    // the last line.
    WriteFile(folder / "fb/bin/exit-code", "1");
    manager.Filename = "/data/x.fdb";
    EXPECT_FALSE(manager.Backup(false, true));
    EXPECT_EQ(lines.back(), "1");
    // Without a destination the target is the database with ".gbk".
    EXPECT_EQ(Arguments(), "-G\n-VERBOSE\n-USER\nSYSDBA\n/data/x.fdb\n/data/x.gbk\n");
}

TEST_F(IbManager, AliasGivesTheDatabaseWhenThereIsNoFilename) {
    // ERP has a "server name" entry, which becomes the database instead of PATH; the target swaps
    // its .gdb ending for .gbk.
    WriteFile(folder / "aliases.ini", "[ERP]\nPATH=/x\nserver name=srv:C:\\data\\db.gdb\n[NOSERVER]\nPATH=/y\n");
    manager.Databasename = "ERP";
    EXPECT_TRUE(manager.Backup(false, true));
    EXPECT_EQ(Arguments(), "-G\n-VERBOSE\n-USER\nSYSDBA\nsrv:C:\\data\\db.gdb\nsrv:C:\\data\\db.gbk\n");
    // No section of that name exists, so Backup throws rather than returning false.
    manager.Databasename = "MISSING";
    EXPECT_THROW(manager.Backup(false, true), platform::Error);
}

TEST_F(IbManager, NotInstalledLeavesNothingRunning) {
#ifdef _WIN32
    // The registry is turned once per process: the installation's key is emptied instead.
    platform::RegistryKey::Open(platform::RegistryRoot::LocalMachine, kFirebird, false)
        ->SetString("DefaultInstance", "");
#else
    // An empty private registry and a PATH of one empty folder leave no key and no search folder
    // that could name the tool.
    testing_support::ScopedEnvironment emptyRegistry("FABRANO_REGISTRY", folder / "empty-registry");
#endif
    testing_support::ScopedEnvironment path("PATH", folder / "empty");
    // A tool in that fixed folder is found even with no key and no PATH entry, so the test cannot
    // hold there and is skipped.
    if (platform::FileExists("/opt/firebird/bin/gbak")) GTEST_SKIP();
    manager.Filename = "/data/x.fdb";
    EXPECT_THROW(manager.Backup(false, true), platform::Error);
    EXPECT_FALSE(manager.Running());
}

TEST(ThreadCopy, CancelStopsTheToolAndGivesMinusOne) {
    ibman::TThreadCopy worker;
#ifdef _WIN32
    // The stand-in prints its first line and waits, its target open, while "hold" lies beside it.
    testing_support::TemporaryFolder folder;
    InstallStandIn(folder.Path());
    WriteFile(folder / "hold", "");
    worker.ToolPath = folder / "gbak.exe";
    worker.Arguments = {"gbak", folder / "BASE.GBK"};
    const std::string started = kToolLines[0];
#else
    worker.ToolPath = "/bin/sh";
    // The shell prints one line and then sleeps, so Cancel comes while the process is still alive.
    worker.Arguments = {"sh", "-c", "echo started; sleep 30"};
    const std::string started = "started";
#endif
    std::vector<std::string> lines;
    bool ended = false;
    worker.AddLine = [&](const std::string& line) { lines.push_back(line); };
    worker.OnTerminate = [&] { ended = true; };
    worker.Start();
    while (lines.empty()) platform::ProcessMessages(std::chrono::milliseconds(30));
    // True because a running process was there to stop.
    EXPECT_TRUE(worker.Cancel());
    while (!ended) platform::ProcessMessages(std::chrono::milliseconds(30));
    // A cancelled run reports ExitCode -1 without setting Failed; a start failure sets both.
    EXPECT_EQ(worker.ExitCode, -1);
    EXPECT_FALSE(worker.Failed);
    EXPECT_EQ(lines.front(), started);
}

TEST(ThreadCopy, CancelBeforeTheToolStartsHasNothingToStop) {
    ibman::TThreadCopy worker;
    // With no process started there is nothing to stop, so Cancel returns false, yet Cancelled()
    // is true.
    EXPECT_FALSE(worker.Cancel());
    EXPECT_TRUE(worker.Cancelled());
}

// A path that cannot be started and the system's reason for it, as TThreadCopy quotes them in
// StartError.
struct MissingProgram {
    std::string path;
    std::string reason;  // as the start error tells it
};
#ifdef _WIN32
// HostPath gives the path in the host's form.
const MissingProgram kMissing{testing_support::HostPath("/nonexistent/gbak.exe"), "Path not found"};
#else
const MissingProgram kMissing{"/nonexistent/gbak", "No such file or directory"};
#endif

// A failed start does not throw from Start: OnTerminate still runs, Failed is set, ExitCode is -1
// and the single line "Without result" is reported.
TEST(ThreadCopy, MissingProgramIsACaughtError) {
    ibman::TThreadCopy worker;
    worker.ToolPath = kMissing.path;
    std::vector<std::string> lines;
    bool ended = false;
    worker.AddLine = [&](const std::string& line) { lines.push_back(line); };
    worker.OnTerminate = [&] { ended = true; };
    worker.Start();
    while (!ended) platform::ProcessMessages(std::chrono::milliseconds(30));
    EXPECT_TRUE(worker.Failed);
    EXPECT_EQ(worker.ErrorText, "Error in backup processing");
    EXPECT_EQ(worker.ExitCode, -1);
    EXPECT_EQ(lines, std::vector<std::string>{"Without result"});
    EXPECT_EQ(worker.StartError, "Cannot start " + kMissing.path + ": " + kMissing.reason);
}

// POSIX permissions: Wine shows none.
#ifndef _WIN32
TEST_F(IbManager, AToolThatCannotStartSaysWhy) {
    ::chmod((folder / "fb/bin/gbak").c_str(), 0644);
    manager.Filename = folder / "BASE.FDB";
    // With the execute bits removed the start fails; Backup returns false instead of throwing, and
    // LastStartError carries the system's reason.
    EXPECT_FALSE(manager.Backup(false, true));
    EXPECT_EQ(manager.LastStartError(), "Cannot start " + folder / "fb/bin/gbak" + ": Permission denied");
    EXPECT_FALSE(manager.Running());
}

#endif

}  // namespace
