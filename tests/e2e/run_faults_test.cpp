// The whole program under faults, with the real gbak: the tool killed outright or told to stop
// while gbak writes, gbak killed, a full disk, a link planted by someone else, runs at once.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "test_support.h"

using testing_support::FolderNames;
using testing_support::MakeFolders;
using testing_support::ReadFile;
using testing_support::RunCommand;
using testing_support::ShellQuote;
using testing_support::WriteFile;

namespace {

// Runs the built console program as a separate process against copies of a large database and
// checks destinations, settings and history after faults are injected into it. Launched forks and
// execs the program with its clock and registry set through the environment. ProcessInfo,
// ChildGbak, Gone and PartialSize read /proc and the run's work folder, so that
// StartAndCatchGbakWriting can freeze gbak with SIGSTOP partway through its file before a fault is
// applied. WaitFor polls any such condition for up to kPatience, two minutes here. SmallDisk
// mounts a tmpfs for the full-disk cases, which skip when mounting is refused.
constexpr auto kPatience = std::chrono::seconds(120);

// A database whose backup takes gbak a noticeable time (about 70 MB), made once for the build and
// copied for each test: two embedded engines cannot open one file at once.
std::string SharedDatabase() {
    // The database sits in a test-data folder beside the build, outside any test's temporary
    // folder, so it outlives one test run and is made only once.
    std::string folder = testing_support::BinaryFolder() + "/../test-data";
    MakeFolders(folder);
    std::string database = folder + "/faults.fdb";
    // An exclusive flock on this file makes parallel test processes take turns: a second one waits
    // here until the first has finished making the database, then finds it already there.
    int lock = ::open((folder + "/faults.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ::flock(lock, LOCK_EX);
    struct stat info {};
    // A failing stat is taken to mean the database is not there yet.
    if (::stat(database.c_str(), &info) != 0) {
        // Built under another name and renamed only at the end, so an interrupted build never
        // leaves a half-made file at the final name; the remove clears one left by such an
        // attempt.
        std::string making = folder + "/faults-making.fdb";
        std::remove(making.c_str());
        WriteFile(folder + "/faults.sql",
                  "CREATE DATABASE '" + making + "' USER 'SYSDBA' PASSWORD 'x';\n"
                  "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, TXT VARCHAR(200));\n"
                  "SET TERM ^;\nEXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 300000) DO BEGIN\n"
                  "INSERT INTO T VALUES (:I, LPAD(HASH(:I) || '-' || HASH(:I * 7), 200, UUID_TO_CHAR(GEN_UUID())));\n"
                  "I = I + 1; END END^\nSET TERM ;^\nCOMMIT;\n");
        auto made = RunCommand("isql-fb -q -i " + ShellQuote(folder + "/faults.sql"));
        EXPECT_EQ(made.exitCode, 0) << made.output;
        // A rename within one folder puts the finished file at its name in one step.
        std::rename(making.c_str(), database.c_str());
    }
    ::close(lock);
    return database;
}

// The program started in the background, its output in a file.
class Launched {
public:
    Launched(const std::vector<std::string>& environment, const std::vector<std::string>& arguments,
             const std::string& outputFile)
        : outputFile_(outputFile) {
        // In the child, stdout and stderr go to the output file, the environment entries are
        // added, and the program replaces the child; the parent only keeps the pid.
        pid_ = ::fork();
        if (pid_ == 0) {
            int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, 1);
            ::dup2(out, 2);
            // putenv keeps the pointers themselves; the strings live in the child's copy of the
            // caller's memory until execv replaces the process.
            for (const auto& entry : environment) ::putenv(const_cast<char*>(entry.c_str()));
            std::vector<char*> argv;
            for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
            // execv does not search PATH, so the first argument must be the program's path.
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    // A test that never called Wait still leaves no running program and no zombie behind.
    ~Launched() {
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t Pid() const { return pid_; }
    // The exit code, 128 + the signal when a signal ended it.
    int Wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        waited_ = true;
        // For example, a program ended by SIGKILL (9) gives 137, and one ended by SIGTERM (15)
        // gives 143.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::string Output() const { return ReadFile(outputFile_); }

private:
    pid_t pid_ = -1;
    bool waited_ = false;
    std::string outputFile_;
};

// The process's parent and state from /proc; false when it is gone.
bool ProcessInfo(pid_t pid, pid_t& parent, char& state) {
    // The stat line reads "pid (comm) state ppid ..."; the command name may itself hold spaces or
    // parentheses, so parsing starts after the last ')'. A vanished process gives empty text and
    // so false.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    if (close == std::string::npos) return false;
    int parentId = 0;
    if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parentId) != 2) return false;
    parent = parentId;
    return true;
}

// gbak started by the program: its process id, or -1.
pid_t ChildGbak(pid_t program) {
    // Every /proc entry is tried; names that are not numbers give 0 from atoi and are skipped.
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    while (dirent* entry = ::readdir(proc.get())) {
        pid_t pid = std::atoi(entry->d_name);
        pid_t parent = 0;
        char state = 0;
        if (pid <= 0 || !ProcessInfo(pid, parent, state) || parent != program) continue;
        std::string name;
        // comm holds the executable's name, cut to 15 characters, which "gbak" fits.
        std::ifstream("/proc/" + std::to_string(pid) + "/comm") >> name;
        if (name == "gbak") return pid;
    }
    return -1;
}

bool Gone(pid_t pid) {
    pid_t parent = 0;
    char state = 0;
    // A zombie ('Z') or dead ('X') process has ended even if no parent has reaped it yet.
    return !ProcessInfo(pid, parent, state) || state == 'Z' || state == 'X';
}

bool WaitFor(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // A short poll, so gbak is caught soon after its file starts to grow.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The size of the file gbak writes in the run's work folder under folder; -1 while there is none.
long long PartialSize(const std::string& folder) {
    for (const auto& name : FolderNames(folder)) {
        // rfind with position 0 is a starts-with test for the run's work folder; the first entry
        // other than its .lock that can be stat'ed gives the size.
        if (name.rfind(".fabrano-run-", 0) != 0) continue;
        for (const auto& inner : FolderNames(folder + "/" + name)) {
            if (inner == ".lock") continue;
            struct stat info {};
            if (::stat((folder + "/" + name + "/" + inner).c_str(), &info) == 0) return info.st_size;
        }
    }
    return -1;
}

class RunFaults : public ::testing::Test {
protected:
    // Each test gets its own server folder, both destinations and its own copy of the database,
    // which the data-source file names as CORVANTA; server ends in '/', so names are appended to
    // it directly.
    RunFaults() {
        MakeFolders(server);
        MakeFolders(folder / "copias");
        MakeFolders(folder / "espelho");
        auto copied = RunCommand("cp " + ShellQuote(SharedDatabase()) + " " + ShellQuote(server + "CORVANTA.FDB"));
        EXPECT_EQ(copied.exitCode, 0) << copied.output;
        WriteFile(server + "zopdatasources.ini", "[DataSources]\nCORVANTA=" + server + "CORVANTA.FDB\n");
    }

    // Destinations are given comma-separated, keep becomes ARMAZENAR, and extra is appended as it
    // is, so it must end with a newline.
    void WriteConfig(const std::string& destinations, int keep, const std::string& extra = "") {
        WriteFile(config, "[Settings]\nBROKERDIR=" + server + "\nDESTINO=" + destinations +
                              "\nARMAZENAR=" + std::to_string(keep) + "\n" + extra);
    }

    // The time in FABRANO_NOW is the one later backup names carry, such as CORVANTA_200405311720;
    // number keeps the output files of runs started together apart.
    std::unique_ptr<Launched> Start(const std::string& now = "2004-05-31 17:20:00", int number = 0) {
        return std::make_unique<Launched>(
            std::vector<std::string>{"FABRANO_REGISTRY=" + folder / "registry", "FABRANO_NOW=" + now},
            std::vector<std::string>{testing_support::BinaryFolder() + "/fabrano-backup", "--config", config, "--run-now"},
            folder / ("output-" + std::to_string(number)));
    }

    // Starts a run and stops its gbak once gbak has written part of the backup in the work folder
    // of the destination folder. A gbak that finished first is tried again with a new run, after
    // prepare has set the scene again.
    std::unique_ptr<Launched> StartAndCatchGbakWriting(const std::string& destinationFolder, pid_t& gbak,
                                                       const std::function<void()>& prepare) {
        // Up to five attempts. The condition finds gbak among the program's children, then stops
        // it once its part is non-empty; a program that ends first, gbak having finished too fast,
        // also ends the wait.
        for (int attempt = 0; attempt < 5; ++attempt) {
            prepare();
            auto run = Start();
            gbak = -1;
            bool caught = WaitFor([&] {
                if (gbak < 0) gbak = ChildGbak(run->Pid());
                if (gbak > 0 && PartialSize(destinationFolder) > 0) {
                    ::kill(gbak, SIGSTOP);
                    return true;
                }
                return Gone(run->Pid());
            });
            pid_t parent = 0;
            char state = 0;
            // Checked again after the wait: gbak must still exist, not as a zombie, with its part
            // in place.
            if (caught && gbak > 0 && ProcessInfo(gbak, parent, state) && state != 'Z' && PartialSize(destinationFolder) > 0)
                return run;
            // A gbak stopped too late is resumed, and the run reaped, before prepare sets the
            // scene for the next attempt.
            if (gbak > 0) ::kill(gbak, SIGCONT);
            run->Wait();
        }
        ADD_FAILURE() << "gbak was never caught writing";
        return nullptr;
    }

    std::string Settings() const { return ReadFile(config); }

    testing_support::TemporaryFolder folder;
    std::string server = folder / "zop/";
    std::string config = folder / "config.ini";
};

class KilledOrStopped : public RunFaults, public ::testing::WithParamInterface<const char*> {};

// gbak killed, the tool told to stop, the tool killed outright: every time, the earlier backup is
// as it was, nothing is recorded, no partial file takes a name, and gbak is gone.
TEST_P(KilledOrStopped, LosesNothingAndLeavesNothing) {
    std::string fault = GetParam();
    pid_t gbak = -1;
    auto run = StartAndCatchGbakWriting(folder / "copias", gbak, [this] {
        WriteFile(folder / "copias/CORVANTA.GBK", "the earlier backup");
        std::remove((folder / "espelho/CORVANTA.GBK").c_str());
        WriteConfig(folder / "copias/CORVANTA.GBK" + "," + folder / "espelho/CORVANTA.GBK", 1);
    });
    ASSERT_TRUE(run);
    // For SIGTERM and SIGINT the tool is signalled while gbak is still stopped, and gbak is
    // resumed only afterwards.
    if (fault == "gbak killed") {
        ::kill(gbak, SIGKILL);
    } else if (fault == "tool killed") {
        // gbak runs on when its parent dies (a stopped one would be hung up by the system instead).
        ::kill(gbak, SIGCONT);
        ::kill(run->Pid(), SIGKILL);
    } else {
        ::kill(run->Pid(), fault == "SIGTERM" ? SIGTERM : SIGINT);
        ::kill(gbak, SIGCONT);
    }
    int exitCode = run->Wait();
    // Every one of the four faults must end the tool with a non-zero code.
    EXPECT_NE(exitCode, 0) << run->Output();
    // A killed tool leaves gbak orphaned, so gbak has to end on its own within the patience.
    EXPECT_TRUE(WaitFor([&] { return Gone(gbak); })) << "gbak outlived the tool";
    if (fault == "SIGTERM" || fault == "SIGINT") {
        EXPECT_NE(run->Output().find("O backup foi cancelado por um sinal de término; nada foi registrado."),
                  std::string::npos)
            << run->Output();
        const std::string history = ReadFile(folder / "config.history.jsonl");
        EXPECT_NE(history.find("\"result\":\"cancelled\""), std::string::npos) << history;
        EXPECT_EQ(history.find("\"backup\""), std::string::npos) << "a cancelled run made no backup: " << history;
    }
    // Only a killed tool leaves its work folder; gbak's file in it stayed a part.
    long long leftPart = PartialSize(folder / "copias");
    EXPECT_EQ(ReadFile(folder / "copias/CORVANTA.GBK"), "the earlier backup");
    EXPECT_EQ(Settings().find("LASTBACK"), std::string::npos);
    // The mirror was removed in prepare, so it stays empty when the run never reached its copies.
    EXPECT_TRUE(FolderNames(folder / "espelho").empty());

    // The next run finishes the job and clears what a killed run left behind.
    auto next = Start("2004-05-31 17:21:00", 1);
    EXPECT_EQ(next->Wait(), 0) << next->Output();
    EXPECT_EQ(FolderNames(folder / "copias"), std::vector<std::string>{"CORVANTA.GBK"});
    EXPECT_EQ(FolderNames(folder / "espelho"), std::vector<std::string>{"CORVANTA.GBK"});
    struct stat whole {};
    ::stat((folder / "copias/CORVANTA.GBK").c_str(), &whole);
    // leftPart is -1 when no work folder was left, which passes; a killed tool's part must be
    // under half the finished backup's size.
    EXPECT_LT(leftPart, static_cast<long long>(whole.st_size) / 2) << "gbak went on writing after the tool died";
}

INSTANTIATE_TEST_SUITE_P(Faults, KilledOrStopped, ::testing::Values("gbak killed", "SIGTERM", "SIGINT", "tool killed"),
                         [](const auto& info) {
                             // Spaces are removed because parameter names in test names must be
                             // alphanumeric: "gbak killed" becomes "gbakkilled".
                             std::string name = info.param;
                             name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
                             return name;
                         });

// A small file system of its own, mounted for the test's life; only root may mount.
class SmallDisk {
public:
    SmallDisk(const std::string& path, const char* size) : path_(path) {
        MakeFolders(path);
        std::string options = std::string("size=") + size + ",mode=0755";
        // Mounting fails without root; the object then records that, and the tests using it skip.
        mounted_ = ::mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk() {
        // A detached unmount goes through even while files on the disk are still open.
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }

private:
    std::string path_;
    bool mounted_ = false;
};

TEST_F(RunFaults, AFullDiskKeepsTheEarlierBackupAndLeavesNoPart) {
    // Eight megabytes is far below the roughly 70 MB backup, so gbak runs out of space while
    // writing.
    SmallDisk disk(folder / "cheio", "8m");
    if (!disk.Mounted()) GTEST_SKIP() << "a small disk needs root to mount";
    WriteFile(folder / "cheio/CORVANTA.GBK", "the earlier backup");
    WriteConfig(folder / "cheio/CORVANTA.GBK", 1);
    auto run = Start();
    EXPECT_EQ(run->Wait(), 1) << run->Output();
    EXPECT_NE(run->Output().find("Houve Falha na tentativa de restaurar a Base"), std::string::npos) << run->Output();
    // Only the earlier backup remains: the run's work folder and its part are gone too.
    EXPECT_EQ(FolderNames(folder / "cheio"), std::vector<std::string>{"CORVANTA.GBK"});
    EXPECT_EQ(ReadFile(folder / "cheio/CORVANTA.GBK"), "the earlier backup");
    EXPECT_EQ(Settings().find("LASTBACK"), std::string::npos);
}

TEST_F(RunFaults, ACopyToAFullDiskIsNamedAndTheOtherCopiesAreMade) {
    SmallDisk disk(folder / "cheio", "8m");
    if (!disk.Mounted()) GTEST_SKIP() << "a small disk needs root to mount";
    WriteConfig(folder / "copias/CORVANTA.GBK" + "," + folder / "cheio/CORVANTA.GBK" + "," + folder / "espelho/CORVANTA.GBK",
                1);
    auto run = Start();
    // The one failed copy makes the exit code 1, yet the run is still recorded and the other
    // copies are made.
    EXPECT_EQ(run->Wait(), 1) << run->Output();
    EXPECT_NE(run->Output().find("A cópia para " + folder / "cheio/CORVANTA.GBK" + " não foi feita: "),
              std::string::npos)
        << run->Output();
    EXPECT_TRUE(FolderNames(folder / "cheio").empty());
    EXPECT_EQ(ReadFile(folder / "espelho/CORVANTA.GBK"), ReadFile(folder / "copias/CORVANTA.GBK"));
    EXPECT_NE(Settings().find("LASTBACKLOOP=1"), std::string::npos);
}

TEST_F(RunFaults, ALinkPlantedAtTheNextNameIsNotWrittenThrough) {
    WriteFile(folder / "victim", "someone else's file");
    ::chmod((folder / "copias").c_str(), 01777);
    // With ARMAZENAR=3 at 17:20 this is the dated name the run will publish under.
    ASSERT_EQ(::symlink((folder / "victim").c_str(), (folder / "copias/CORVANTA_200405311720.GBK").c_str()), 0);
    WriteConfig(folder / "copias/CORVANTA.GBK", 3);
    ::umask(022);
    auto run = Start();
    EXPECT_EQ(run->Wait(), 0) << run->Output();
    EXPECT_EQ(ReadFile(folder / "victim"), "someone else's file");
    struct stat info {};
    ASSERT_EQ(::lstat((folder / "copias/CORVANTA_200405311720.GBK").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(RunFaults, RunsAtOnceTakeTurnsOrAreRefusedAndNoNumberIsLost) {
    // A tiny database, so eight runs finish quickly.
    WriteFile(server + "zopdatasources.ini", "[DataSources]\nCORVANTA=" + folder / "small.fdb" + "\n");
    WriteFile(folder / "small.sql", "CREATE DATABASE '" + folder / "small.fdb" + "' USER 'SYSDBA' PASSWORD 'x';\n"
                                    "CREATE TABLE T (ID INTEGER);\nCOMMIT;\n");
    ASSERT_EQ(RunCommand("isql-fb -q -i " + ShellQuote(folder / "small.sql")).exitCode, 0);
    WriteConfig(folder / "copias/CORVANTA.GBK", 20, "PACKBSE=1\n");
    std::vector<std::unique_ptr<Launched>> runs;
    // All eight start at once with the same minute; each either makes a backup or is refused with
    // code 1.
    for (int i = 0; i < 8; ++i) runs.push_back(Start("2004-05-31 17:20:00", i));
    int made = 0;
    for (auto& run : runs) {
        int code = run->Wait();
        if (code == 0) {
            ++made;
        } else {
            EXPECT_EQ(code, 1);
            EXPECT_NE(run->Output().find("Já há um backup em andamento com as configurações " + config),
                      std::string::npos)
                << run->Output();
        }
    }
    ASSERT_GE(made, 1);
    // The loop count recorded matches the number of runs that made a backup, so no increment was
    // lost among them.
    EXPECT_NE(Settings().find("LASTBACKLOOP=" + std::to_string(made) + "\n"), std::string::npos) << Settings();
    // Each run that was made has an archive of its own, though they share the minute.
    std::vector<std::string> expected;
    // Archives are numbered 1 to made with a suffix, for example CORVANTA_200405311720-1.ZIP; the
    // list is sorted to compare with the folder listing.
    for (int number = 1; number <= made; ++number)
        expected.push_back("CORVANTA_200405311720-" + std::to_string(number) + ".ZIP");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderNames(folder / "copias"), expected);
}

TEST_F(RunFaults, AToolThatCannotStartSaysWhy) {
    MakeFolders(folder / "fb/bin");
    // A plain file without execute permission, so starting it fails with EACCES.
    WriteFile(folder / "fb/bin/gbak", "not a program");
    ::chmod((folder / "fb/bin/gbak").c_str(), 0644);
    MakeFolders(folder / "registry");
    // The registry file names folder/fb/ as the Firebird default instance, which is how the
    // program comes to start fb/bin/gbak.
    WriteFile(folder / "registry/HKEY_LOCAL_MACHINE.reg",
              "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Firebird Project\\Firebird Server\\Instances]\n"
              "\"DefaultInstance\"=\"" + folder / "fb/" + "\"\n");
    WriteConfig(folder / "copias/CORVANTA.GBK", 1);
    auto run = Start();
    EXPECT_EQ(run->Wait(), 1);
    EXPECT_NE(run->Output().find("Cannot start " + folder / "fb/bin/gbak" + ": Permission denied"), std::string::npos)
        << run->Output();
}

}  // namespace
