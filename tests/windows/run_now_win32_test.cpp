// The Windows console program end to end under Wine: fabrano-backup.exe --run-now with the
// stand-in gbak.exe found on the search path, archives read back in process (a Windows program
// cannot run the Linux checkers), copies and pruning as on Linux.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "test_support.h"
#include "zip/cabinet_check.h"
#include "zip/zip_check.h"

namespace {

using testing_support::FolderNames;
using testing_support::ReadFile;
using testing_support::WriteFile;

// exitCode stays -1 unless Wait returns a code.
struct ToolRun {
    int exitCode = -1;
    std::string output;
};

class RunNowOnWindows : public ::testing::Test {
protected:
    RunNowOnWindows() {
        for (const char* sub : {"zop", "fb", "copias", "espelho"}) testing_support::MakeFolders(folder / sub);
        std::filesystem::copy_file(testing_support::BinaryFolder() + "\\stand-in\\gbak.exe", tool + "gbak.exe");
        // The CORVANTA data source points at the database file written on the next line; lines end
        // in CR LF as Windows ini files do.
        WriteFile(server + "zopdatasources.ini",
                  "[DataSources]\r\nCORVANTA=" + server + "CORVANTA.FDB, USER=SYSDBA\r\n");
        WriteFile(server + "CORVANTA.FDB", "the database");
    }

    // Overwrites the whole config on each call. It names two destinations and keeps three backups,
    // and extra is appended so a case can add packing settings.
    void WriteConfig(const std::string& extra) {
        WriteFile(config, "[Settings]\r\nBROKERDIR=" + server + "\r\nDESTINO=" + Path("copias\\CORVANTA.GBK") + "," +
                              Path("espelho\\CORVANTA.GBK") + "\r\nARMAZENAR=3\r\n" + extra);
    }

    ToolRun RunTool(const std::string& now) {
        platform::ProcessOptions options;
        options.program = testing_support::BinaryFolder() + "\\fabrano-backup.exe";
        options.arguments = {options.program, "--config", config, "--run-now"};
        options.environment = {{"FABRANO_NOW", now}, {"PATH", tool + ";" + platform::EnvironmentValue("PATH")}};
        auto process = platform::Process::Start(options);
        ToolRun run;
        char buffer[4096];
        while (std::size_t got = process->ReadOutput(buffer, sizeof buffer)) run.output.append(buffer, got);
        run.exitCode = process->Wait();
        return run;
    }

    // Used by the member initializers below, so it needs folder to be constructed already.
    std::string Path(const std::string& relative) const { return folder / relative; }

    // Declared before server, tool and config, so it is initialized before their initializers call
    // Path; moving it below them would use an unconstructed folder.
    testing_support::TemporaryFolder folder;
    // Ends in a backslash so file names can be appended directly.
    std::string server = Path("zop\\");
    std::string tool = Path("fb\\");
    std::string config = Path("config.ini");
};

TEST_F(RunNowOnWindows, StampedBackupsAreCopiedAndOnlyTheNewestKept) {
    WriteConfig("");
    for (const char* now :
         {"2004-05-31 17:17:00", "2004-05-31 17:18:00", "2004-05-31 17:19:00", "2004-05-31 17:20:00"}) {
        ToolRun run = RunTool(now);
        ASSERT_EQ(run.exitCode, 0) << run.output;
    }
    // Four runs with ARMAZENAR=3: the 17:17 backup is pruned from both destinations. Each name is
    // the database's plus the yyyymmddhhmm of FABRANO_NOW.
    const std::vector<std::string> kept{"CORVANTA_200405311718.GBK", "CORVANTA_200405311719.GBK",
                                        "CORVANTA_200405311720.GBK"};
    EXPECT_EQ(FolderNames(Path("copias")), kept);
    EXPECT_EQ(FolderNames(Path("espelho")), kept);
    EXPECT_EQ(ReadFile(Path("espelho\\CORVANTA_200405311720.GBK")),
              ReadFile(Path("copias\\CORVANTA_200405311720.GBK")));
    // The tool got the database and a private temporary target beside the first destination.
    const std::string arguments = ReadFile(tool + "arguments");
    EXPECT_NE(arguments.find(server + "CORVANTA.FDB\n"), std::string::npos) << arguments;
    EXPECT_NE(arguments.find(Path("copias\\")), std::string::npos) << arguments;
}

TEST_F(RunNowOnWindows, ArchivesAreNumberedAndReadBack) {
    // backup is the stamped name the tool writes; archive is what it must become, numbered -1 as
    // the first of its series.
    struct Case {
        const char* settings;
        const char* now;
        const char* backup;
        const char* archive;
    };
    // Each case writes its settings anew, so each archive is the first of its series.
    for (const Case& format :
         {Case{"PACKBSE=1\r\n", "2004-05-31 17:17:00", "CORVANTA_200405311717.GBK", "CORVANTA_200405311717-1.ZIP"},
          Case{"PACKBSE=1\r\nPACKCAB=1\r\n", "2004-05-31 17:18:00", "CORVANTA_200405311718.GBK",
               "CORVANTA_200405311718-1.CAB"}}) {
        SCOPED_TRACE(format.archive);
        WriteConfig(format.settings);
        ToolRun run = RunTool(format.now);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::string archive = Path(std::string("copias\\") + format.archive);
        ASSERT_TRUE(platform::FileExists(archive)) << run.output;
        const std::string backup = format.backup;
        const compression::RequiredEntry entry{backup, ("backup of " + backup + "\n").size()};
        if (archive.ends_with(".ZIP"))
            compression::CheckZipArchive(archive, entry);
        else
            compression::CheckCabinet(archive, entry);
        EXPECT_EQ(ReadFile(Path(std::string("espelho\\") + format.archive)), ReadFile(archive));
        // Once packed, the bare backup is removed from the first destination.
        EXPECT_FALSE(platform::FileExists(Path("copias\\" + backup))) << "the packed backup goes";
    }
}

// The application server's stand-in on the real channel: the shared block ZOP_IPC_SHAREDDATA_1, its
// mutex, and events handed over as duplicated handles. It hears the tool before and after the
// tool takes its files into the cabinet.
TEST_F(RunNowOnWindows, TheServerHearsBeforeAndAfterItsFilesGoIntoTheCabinet) {
    testing_support::MakeFolders(server + "LOGS");
    testing_support::MakeFolders(server + "Files\\Documentos");
    WriteFile(server + "LOGS\\zop.log", "servidor iniciado\r\n");
    WriteFile(server + "counters.qel", "1042");
    WriteFile(server + "Files\\Documentos\\contrato.txt", "contrato");
    // Packing into a cabinet, with PACKLOG set as well, for the server folder filled above.
    WriteConfig("PACKBSE=1\r\nPACKCAB=1\r\nPACKLOG=1\r\n");

    platform::ProcessOptions options;
    options.program = testing_support::BinaryFolder() + "\\zop-server-sim.exe";
    options.arguments = {options.program};
    // Started before the tool and must report "registered" first, so the tool finds the channel
    // already open.
    auto simulator = platform::Process::Start(options);
    std::string heard;
    // Keeps reading the simulator's output into heard until the line shows up, and returns false
    // if the output ends first. The text piles up across calls, so earlier lines can still be
    // found.
    auto hearUntil = [&](const std::string& line) {
        char buffer[512];
        while (heard.find(line) == std::string::npos)
            if (std::size_t got = simulator->ReadOutput(buffer, sizeof buffer))
                heard.append(buffer, got);
            else
                return false;
        return true;
    };
    ASSERT_TRUE(hearUntil("registered")) << heard;

    ToolRun run = RunTool("2004-05-31 17:17:00");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_TRUE(hearUntil("event 20001")) << heard;
    // If event 20000 never came, find returns npos, the largest value, so this check fails.
    EXPECT_LT(heard.find("event 20000"), heard.find("event 20001")) << heard;
    const std::string backup = "CORVANTA_200405311717.GBK";
    compression::CheckCabinet(Path("copias\\CORVANTA_200405311717-1.CAB"),
                              {backup, ("backup of " + backup + "\n").size()});
}

TEST_F(RunNowOnWindows, AFailedToolPublishesNothingAndExitsWithOne) {
    WriteConfig("");
    WriteFile(tool + "exit-code", "1");
    ToolRun run = RunTool("2004-05-31 17:17:00");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(FolderNames(Path("copias")), std::vector<std::string>{});
    EXPECT_EQ(FolderNames(Path("espelho")), std::vector<std::string>{});
}

}  // namespace
