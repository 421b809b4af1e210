// Archives with the application server's files, made by the whole program against the real gbak,
// with zop-server-sim registered on the event channel (or not).

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/process.h"
#include "test_support.h"

using testing_support::MakeFolders;
using testing_support::ReadFile;
using testing_support::RunCommand;
using testing_support::ShellQuote;
using testing_support::WriteFile;

namespace {

// The application server's stand-in, registered under its usual name on the usual channel.
class ServerSimulator {
public:
    // Starts the simulator with its own path as the first argument and no environment pairs. It
    // then waits for the "registered" line, so a test goes on only once the simulator is on the
    // channel.
    explicit ServerSimulator(std::vector<std::string> options = {}) {
        std::string program = testing_support::BinaryFolder() + "/zop-server-sim";
        options.insert(options.begin(), program);
        process_ = platform::Process::Start({program, options, {}});
        EXPECT_TRUE(WaitFor("registered"));
    }
    // Interrupting and then waiting keeps the simulator from outliving its test, even one stopped
    // by a failed ASSERT.
    ~ServerSimulator() {
        process_->Interrupt();
        process_->Wait();
    }
    // Reads the simulator's lines until one starts with prefix.
    bool WaitFor(const std::string& prefix) {
        char buffer[256];
        for (;;) {
            // Each pass rescans every complete line from the start. seen_ records the offset of
            // each line already matched, so asking twice for the same prefix needs two such lines.
            // Offsets stay valid because output_ only grows. A line whose newline has not arrived
            // yet waits for a later pass.
            for (std::size_t start = 0, end; (end = output_.find('\n', start)) != std::string::npos; start = end + 1) {
                std::string line = output_.substr(start, end - start);
                if (line.rfind(prefix, 0) == 0 && seen_.insert(start).second) return true;
            }
            std::size_t got = process_->ReadOutput(buffer, sizeof buffer);
            // Reading zero bytes ends the search with false rather than waiting any longer.
            if (got == 0) return false;
            output_.append(buffer, got);
        }
    }
    const std::string& Output() const { return output_; }
    // Stops it and reads all it printed: WaitFor then looks at what it heard without waiting.
    void Stop() {
        process_->Interrupt();
        WaitFor("stopped");
    }

private:
    std::unique_ptr<platform::Process> process_;
    std::string output_;
    // Start offsets in output_ of the lines WaitFor has already returned true for.
    std::set<std::size_t> seen_;
};

class ServerFilesRun : public ::testing::Test {
protected:
    // Builds an installation tree with the cases the packing must sort: a hidden file, a dated
    // subfolder, _OldLogs, a read-only folder, an empty folder, nested documents, an older .reg in
    // BACKUP and a top-level counters file.
    ServerFilesRun() {
        for (const char* sub : {"LOGS/2004", "LOGS/_OldLogs", "LOGS/ro", "LOGS/vazia", "Files/Documentos/sub", "BACKUP"})
            MakeFolders(server + sub);
        MakeFolders(folder / "copias");
        WriteFile(server + "LOGS/a.txt", "log a");
        WriteFile(server + "LOGS/.hidden", "hidden");
        WriteFile(server + "LOGS/2004/x.log", "old log");
        WriteFile(server + "LOGS/_OldLogs/old.txt", "archived");
        WriteFile(server + "LOGS/ro/r.txt", "in a read-only folder");
        ::chmod((server + "LOGS/ro").c_str(), 0555);
        WriteFile(server + "Files/Documentos/doc.pdf", "%PDF");
        WriteFile(server + "Files/Documentos/sub/inner.txt", "inner");
        WriteFile(server + "BACKUP/old.reg", "REGEDIT4\r\n");
        WriteFile(server + "counters.qel", "counters");
        MakeFolders(folder / "registry");
        // This REGEDIT4 text under FABRANO_REGISTRY holds two keys. The tests expect one export of
        // each key in BACKUP while the archive is being made.
        WriteFile(folder / "registry/HKEY_CURRENT_USER.reg",
                  "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Corvanta\\Broker]\n\"Porta\"=dword:00000bb8\n"
                  "\n[HKEY_CURRENT_USER\\SOFTWARE\\Quendrel\\Velta]\n\"Nome\"=\"velta\"\n");
        // A one-table database made with embedded isql-fb; the .GBK in each archive is its backup.
        WriteFile(folder / "create.sql", "CREATE DATABASE '" + server + "CORVANTA.FDB' USER 'SYSDBA' PASSWORD 'x';\n"
                                          "CREATE TABLE T (ID INTEGER);\nINSERT INTO T VALUES (7);\nCOMMIT;\n");
        EXPECT_EQ(RunCommand("isql-fb -q -i " + ShellQuote(folder / "create.sql")).exitCode, 0);
        WriteFile(server + "zopdatasources.ini", "[DataSources]\nCORVANTA=" + server + "CORVANTA.FDB\n");
    }

    // Keeps one copy, packs both the database backup and the server's files, and PACKCAB picks CAB
    // (true) or ZIP. Each call rewrites the whole file.
    void WriteSettings(bool cab) {
        WriteFile(folder / "config.ini", "[Settings]\nBROKERDIR=" + server + "\nDESTINO=" + folder / "copias/CORVANTA.GBK" +
                                             "\nARMAZENAR=1\nPACKBSE=1\nPACKLOG=1\nPACKCAB=" + (cab ? "1" : "0") + "\n");
    }

    testing_support::CommandResult Run(bool cab) {
        WriteSettings(cab);
        // No FABRANO_NOW is set; the archives these runs make are named CORVANTA-1 with the
        // format's extension.
        return RunCommand("FABRANO_REGISTRY=" + ShellQuote(folder / "registry") + " " +
                          ShellQuote(testing_support::BinaryFolder() + "/fabrano-backup") + " --config " +
                          ShellQuote(folder / "config.ini") + " --run-now");
    }

    // Archive entry names below the test folder.
    std::set<std::string> ZipEntries(const std::string& archive) {
        std::set<std::string> names;
        // unzip lists these entries by full path without the leading slash, so the prefix is the
        // test folder's path minus its first character. For a folder /tmp/t the prefix is tmp/t/,
        // and tmp/t/zop/LOGS/a.txt becomes zop/LOGS/a.txt.
        std::string prefix = folder.Path().substr(1) + "/";
        std::string list = RunCommand("unzip -Z1 " + ShellQuote(archive)).output;
        for (std::size_t start = 0, end; (end = list.find('\n', start)) != std::string::npos; start = end + 1) {
            std::string name = list.substr(start, end - start);
            // A name outside the test folder is kept whole, so it shows up as a mismatch.
            names.insert(name.rfind(prefix, 0) == 0 ? name.substr(prefix.size()) : name);
        }
        return names;
    }

    // What a ZIP of the fixture's installation holds, named below the test folder.
    static std::set<std::string> UsualZipEntries() {
        // Left out are the hidden file, everything in _OldLogs and the empty folder. In are the
        // read-only folder's file, both fresh registry exports, the older old.reg and the .GBK
        // from the copias destination.
        return {"copias/CORVANTA.GBK",          "zop/LOGS/a.txt",
                "zop/LOGS/2004/x.log",          "zop/LOGS/ro/r.txt",
                "zop/BACKUP/corvanta.reg",      "zop/BACKUP/quendrel.reg",
                "zop/BACKUP/old.reg",           "zop/counters.qel",
                "zop/Files/Documentos/doc.pdf", "zop/Files/Documentos/sub/inner.txt"};
    }

    std::set<std::string> CabEntries(const std::string& archive) {
        std::set<std::string> names;
        // cabextract -l prints a table whose last column, after the final " | ", is the entry
        // name. The header's "Name" is skipped, and lines without a bar add nothing.
        std::string list = RunCommand("cabextract -q -l " + ShellQuote(archive)).output;
        for (std::size_t start = 0, end; (end = list.find('\n', start)) != std::string::npos; start = end + 1) {
            std::string line = list.substr(start, end - start);
            auto bar = line.rfind(" | ");
            if (bar != std::string::npos && line.substr(bar + 3) != "Name") names.insert(line.substr(bar + 3));
        }
        return names;
    }

    void ExpectExportsGone() {
        // The two exports made for the run are removed after packing, while old.reg, present
        // before the run, stays.
        EXPECT_FALSE(platform::FileExists(server + "BACKUP/corvanta.reg"));
        EXPECT_FALSE(platform::FileExists(server + "BACKUP/quendrel.reg"));
        EXPECT_TRUE(platform::FileExists(server + "BACKUP/old.reg"));
    }

    testing_support::TemporaryFolder folder;
    std::string server = folder / "zop/";
};

TEST_F(ServerFilesRun, ZipHoldsTheServersFilesAndTheServerHearsBeforeAndAfter) {
    // The first answer waits, so that the archive can be seen not to exist while the server is told.
    ServerSimulator simulator({"--first-delay-ms", "1500"});
    testing_support::CommandResult run;
    std::thread tool([&] { run = Run(false); });
    // Event 20000 is the "before" notice. At that point the registry exports exist but the ZIP
    // does not.
    ASSERT_TRUE(simulator.WaitFor("event 20000 0 0"));
    EXPECT_FALSE(platform::FileExists(folder / "copias/CORVANTA-1.ZIP"));
    EXPECT_TRUE(platform::FileExists(server + "BACKUP/corvanta.reg"));  // exported before the server is told
    ASSERT_TRUE(simulator.WaitFor("event 20001 0 0"));
    tool.join();
    // Event 20001 comes after packing, then the run exits 0 with no "Broker fora do ar" notice,
    // since the server answered.
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("Broker fora do ar"), std::string::npos);

    const std::string archive = folder / "copias/CORVANTA-1.ZIP";
    EXPECT_EQ(RunCommand("unzip -t " + ShellQuote(archive)).exitCode, 0);
    EXPECT_EQ(ZipEntries(archive), UsualZipEntries());
    std::string exported = RunCommand("unzip -p " + ShellQuote(archive) + " '*corvanta.reg'").output;
    // The export keeps the key's dword value, written with upper-case hex digits.
    EXPECT_NE(exported.find("\"Porta\"=dword:00000BB8"), std::string::npos) << exported;
    // The plain .GBK is gone once it is inside the archive.
    EXPECT_FALSE(platform::FileExists(folder / "copias/CORVANTA.GBK"));
    ExpectExportsGone();
}

// A signal while the server answers "before" does not leave it paused: the answer is awaited, and
// the server hears "after" once its files are taken.
TEST_F(ServerFilesRun, ASignalWhileTheServerAnswersStillLetsItHearAfter) {
    ServerSimulator simulator({"--first-delay-ms", "1500"});
    WriteSettings(false);
    const std::string program = testing_support::BinaryFolder() + "/fabrano-backup";
    auto tool = platform::Process::Start({program,
                                          {program, "--config", folder / "config.ini", "--run-now"},
                                          {{"FABRANO_REGISTRY", folder / "registry"}}});
    ASSERT_TRUE(simulator.WaitFor("event 20000 0 0"));
    // The interrupt lands while the tool waits on the delayed "before" answer. The tool must still
    // send event 20001 and leave a ZIP that tests good.
    tool->Interrupt();
    EXPECT_TRUE(simulator.WaitFor("event 20001 0 0"));
    tool->Wait();
    EXPECT_EQ(RunCommand("unzip -t " + ShellQuote(folder / "copias/CORVANTA-1.ZIP")).exitCode, 0);
    ExpectExportsGone();
}

TEST_F(ServerFilesRun, CabHoldsTheTopLevelFilesAndTheTwoExports) {
    ServerSimulator simulator;
    // Run returns only after the tool exits, so the simulator's events are read afterwards from
    // its output.
    auto run = Run(true);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(simulator.WaitFor("event 20000 0 0"));
    EXPECT_TRUE(simulator.WaitFor("event 20001 0 0"));
    const std::string archive = folder / "copias/CORVANTA-1.CAB";
    EXPECT_EQ(RunCommand("cabextract -t " + ShellQuote(archive)).exitCode, 0);
    // The CAB is flat. Only visible files at the top of LOGS and of Files/Documentos go in, with
    // the two fresh exports, counters.qel and the .GBK. Files in subfolders and the older old.reg
    // stay out.
    EXPECT_EQ(CabEntries(archive), (std::set<std::string>{"a.txt", "corvanta.reg", "quendrel.reg", "counters.qel",
                                                          "doc.pdf", "CORVANTA.GBK"}));
    ExpectExportsGone();
    // The copies the cabinet took of the server's files are gone with it.
    EXPECT_EQ(testing_support::FolderNames(folder / "copias"), std::vector<std::string>{"CORVANTA-1.CAB"});
}

TEST_F(ServerFilesRun, WithoutTheServerZipSaysSoAndCabStaysSilent) {
    // No simulator is running. The ZIP run still exits 0 and its archive tests good, but the
    // output says the server is down.
    auto zip = Run(false);
    EXPECT_EQ(zip.exitCode, 0) << zip.output;
    EXPECT_NE(zip.output.find("Broker fora do ar..."), std::string::npos) << zip.output;
    EXPECT_EQ(RunCommand("unzip -t " + ShellQuote(folder / "copias/CORVANTA-1.ZIP")).exitCode, 0);
    ExpectExportsGone();

    auto cab = Run(true);
    EXPECT_EQ(cab.exitCode, 0) << cab.output;
    // Without the server, the CAB run prints nothing at all.
    EXPECT_EQ(cab.output, "");
    EXPECT_EQ(RunCommand("cabextract -t " + ShellQuote(folder / "copias/CORVANTA-1.CAB")).exitCode, 0);
    ExpectExportsGone();
}

TEST_F(ServerFilesRun, MissingCountersFileAndEmptyLogs) {
    // LOGS is emptied and counters.qel removed before packing.
    RunCommand("rm -rf " + ShellQuote(server + "LOGS") + " && mkdir " + ShellQuote(server + "LOGS") + " && rm " +
               ShellQuote(server + "counters.qel"));
    auto cab = Run(true);
    ASSERT_EQ(cab.exitCode, 0) << cab.output;
    EXPECT_EQ(CabEntries(folder / "copias/CORVANTA-1.CAB"),
              (std::set<std::string>{"corvanta.reg", "quendrel.reg", "doc.pdf", "CORVANTA.GBK"}));
    auto zip = Run(false);
    ASSERT_EQ(zip.exitCode, 0) << zip.output;
    auto entries = ZipEntries(folder / "copias/CORVANTA-1.ZIP");
    EXPECT_EQ(entries.count("zop/counters.qel"), 0u);
    EXPECT_EQ(entries.count("copias/CORVANTA.GBK"), 1u);
}

}  // namespace

namespace {

// Runs each odd-file test in both formats: a false parameter packs a ZIP, true a CAB.
class OddServerFiles : public ServerFilesRun, public ::testing::WithParamInterface<bool> {
protected:
    // Gives the test folder to user 65534 but for the root-only paths, and runs the tool as that
    // user, for whom a file can be unreadable.
    testing_support::CommandResult RunAsServiceUser(const std::vector<std::string>& rootOnly) {
        // Uid and gid 65534 take over the whole test folder. Each rootOnly path then goes back to
        // root with mode 0600, so that user can neither read it nor, for a folder, list it.
        EXPECT_EQ(RunCommand("chown -R 65534:65534 " + ShellQuote(folder.Path())).exitCode, 0);
        for (const std::string& path : rootOnly) {
            EXPECT_EQ(::chown(path.c_str(), 0, 0), 0);
            ::chmod(path.c_str(), 0600);
        }
        WriteFile(folder / "config.ini", "[Settings]\nBROKERDIR=" + server + "\nDESTINO=" + folder / "copias/CORVANTA.GBK" +
                                             "\nARMAZENAR=1\nPACKBSE=1\nPACKLOG=1\nPACKCAB=" + (GetParam() ? "1" : "0") +
                                             "\n");
        ::chown((folder / "config.ini").c_str(), 65534, 65534);
        // setpriv drops to 65534 with no extra groups. env -i clears the environment except for
        // PATH (as the shell expands it), a Firebird lock folder inside the test tree and the
        // registry folder.
        return RunCommand("setpriv --reuid=65534 --regid=65534 --clear-groups env -i PATH=\"$PATH\" FIREBIRD_LOCK=" +
                          ShellQuote(folder / "lock") + " FABRANO_REGISTRY=" + ShellQuote(folder / "registry") + " " +
                          ShellQuote(testing_support::BinaryFolder() + "/fabrano-backup") + " --config " +
                          ShellQuote(folder / "config.ini") + " --run-now");
    }
    // The run's only archive: CORVANTA-1 in the format under test.
    std::string Archive() const { return folder / (GetParam() ? "copias/CORVANTA-1.CAB" : "copias/CORVANTA-1.ZIP"); }
};

// Whether a line of the output says that the archive was made without the file.
bool NamedLeftOut(const std::string& output, const std::string& archive, const std::string& file) {
    // A match needs a line that begins with this prefix and names the file somewhere after it.
    const std::string prefix = "Deixado de fora de " + archive + ": ";
    for (std::size_t start = 0, end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = output.substr(start, end - start);
        if (line.rfind(prefix, 0) == 0 && line.find(file, prefix.size()) != std::string::npos) return true;
    }
    return false;
}

// Links, a FIFO and a file the tool's user cannot read among the server's files: none is followed,
// opened or packed, each is named, and the archive holds everything else. The tool runs as an
// ordinary user, for whom a file can be unreadable.
TEST_P(OddServerFiles, AreLeftOutNamedAndNeverHangTheRun) {
    // Changing owners and switching users take root; without it the test is skipped.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the tool as another user";
    bool cab = GetParam();
    MakeFolders(folder / "outside/tree");
    WriteFile(folder / "outside/secret", "root's only");
    WriteFile(folder / "outside/tree/big.log", "a whole tree elsewhere");
    // Adds a link to a missing target, a link to itself, a link to a root-only file outside, a
    // link to a whole folder outside, and a FIFO, whose opening could block with no writer.
    ASSERT_EQ(::symlink((folder / "nowhere").c_str(), (server + "LOGS/dangling").c_str()), 0);
    ASSERT_EQ(::symlink((server + "LOGS/loop").c_str(), (server + "LOGS/loop").c_str()), 0);
    ASSERT_EQ(::symlink((folder / "outside/secret").c_str(), (server + "LOGS/outside.txt").c_str()), 0);
    ASSERT_EQ(::symlink((folder / "outside/tree").c_str(), (server + "LOGS/tree").c_str()), 0);
    ASSERT_EQ(::mkfifo((server + "LOGS/fifo").c_str(), 0644), 0);
    WriteFile(server + "Files/Documentos/private.doc", "not for the tool's user");
    auto run = RunAsServiceUser({folder / "outside/secret", server + "Files/Documentos/private.doc"});
    // Leaving anything out makes the run end with 1. Each odd path must still be named, and the
    // archive must equal the usual set, so nothing was packed through a link.
    EXPECT_EQ(run.exitCode, 1) << run.output;
    const std::string archive = Archive();
    for (const std::string& odd : {server + "LOGS/dangling", server + "LOGS/loop", server + "LOGS/outside.txt",
                                   server + "LOGS/tree", server + "LOGS/fifo", server + "Files/Documentos/private.doc"})
        EXPECT_TRUE(NamedLeftOut(run.output, archive, odd)) << odd << "\n" << run.output;
    if (cab) {
        EXPECT_EQ(CabEntries(archive), (std::set<std::string>{"a.txt", "corvanta.reg", "quendrel.reg", "counters.qel",
                                                              "doc.pdf", "CORVANTA.GBK"}));
    } else {
        EXPECT_EQ(RunCommand("unzip -t " + ShellQuote(archive)).exitCode, 0);
        EXPECT_EQ(ZipEntries(archive), UsualZipEntries());
    }
    // As in a good run, the plain .GBK does not remain beside the archive.
    EXPECT_FALSE(platform::FileExists(folder / "copias/CORVANTA.GBK"));
}

TEST_P(OddServerFiles, AFolderThatCannotBeListedIsNamed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the tool as another user";
    // The documents folder itself is made root-only. The tool cannot list it, names it, and exits
    // 1.
    auto run = RunAsServiceUser({server + "Files/Documentos"});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(NamedLeftOut(run.output, Archive(), server + "Files/Documentos")) << run.output;
    EXPECT_FALSE(platform::FileExists(folder / "copias/CORVANTA.GBK"));
}

// Names the zip library's item list cannot carry ("*", "?", a double quote with a blank) in the
// server's log folder: each such file is left out and named, the archive holds the rest, and the
// server hears both events.
TEST_F(ServerFilesRun, ZipLeavesOutTheNamesItsItemListCannotCarry) {
    // Three odd names go at the top of LOGS. A fourth, one folder down, is expected in the ZIP all
    // the same.
    const std::vector<std::string> odd = {server + "LOGS/a*b.log", server + "LOGS/c?.log", server + "LOGS/d\" e.log"};
    for (const std::string& path : odd) WriteFile(path, "odd name");
    WriteFile(server + "LOGS/2004/y*z.log", "found by the library's own listing");
    ServerSimulator simulator;
    auto run = Run(false);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    // Stop gathers every line printed, and both events must be among them.
    simulator.Stop();  // it prints each event before answering it, so before the run ended
    EXPECT_TRUE(simulator.WaitFor("event 20000 0 0")) << simulator.Output();
    EXPECT_TRUE(simulator.WaitFor("event 20001 0 0")) << simulator.Output();
    EXPECT_EQ(run.output.find("Broker fora do ar"), std::string::npos) << run.output;
    const std::string archive = folder / "copias/CORVANTA-1.ZIP";
    for (const std::string& path : odd) EXPECT_TRUE(NamedLeftOut(run.output, archive, path)) << path << "\n" << run.output;
    EXPECT_EQ(RunCommand("unzip -t " + ShellQuote(archive)).exitCode, 0);
    auto expected = UsualZipEntries();
    expected.insert("zop/LOGS/2004/y*z.log");
    // The archive holds the usual entries plus the nested odd name, and none of the three left
    // out.
    EXPECT_EQ(ZipEntries(archive), expected);
    EXPECT_FALSE(platform::FileExists(folder / "copias/CORVANTA.GBK"));
    ExpectExportsGone();
}

// Bool gives false, then true; the test names end in ZIP and CAB to match.
INSTANTIATE_TEST_SUITE_P(Formats, OddServerFiles, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "CAB" : "ZIP"); });

}  // namespace
