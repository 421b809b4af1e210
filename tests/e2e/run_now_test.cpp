// The whole program against the real backup tool: a Firebird database made here (embedded, no
// server), backed up by fabrano-backup --run-now and restored with gbak -c.

#include <sys/stat.h>

#include <chrono>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "run_now_fixture.h"

using e2e_testing::RunNow;
using testing_support::FolderNames;
using testing_support::ReadFile;
using testing_support::RunCommand;
using testing_support::ShellQuote;
using testing_support::WriteFile;

namespace {

// Every run that got under way leaves one line beside the settings file it ran with: what it made,
// copied and deleted, and how it ended.
TEST_F(RunNow, HistoryHasALinePerRunWithWhatItDid) {
    // PACKBSE=1 makes each run pack its backup into an archive. The ARMAZENAR=3 that WriteConfig
    // adds lets three stay in each destination, so the fourth run has one to prune.
    WriteConfig("PACKBSE=1\n");
    // FABRANO_NOW sets the clock each run sees. One minute apart, the four runs get distinct names
    // such as CORVANTA_200405311717.GBK, whose time is written as yyyymmddhhmm.
    for (const char* now : {"2004-05-31 17:17:00", "2004-05-31 17:18:00", "2004-05-31 17:19:00", "2004-05-31 17:20:00"})
        ASSERT_EQ(RunTool(now).exitCode, 0);
    // The data source now points at a database that is not there, so the fifth run fails with exit
    // code 1 after the four good lines are written.
    WriteFile(server + "zopdatasources.ini", "[DataSources]\nCORVANTA=" + server + "MISSING.FDB\n");
    ASSERT_EQ(RunTool("2004-05-31 17:21:00").exitCode, 1);

    // There is one line per run, oldest first: lines[0] is the 17:17 run, lines[3] the 17:20 run
    // and lines[4] the failure. The checks cut each line at the first "|2004" so that the start
    // and end times, the last two fields, stay out of the exact comparison.
    auto lines = History();
    ASSERT_EQ(lines.size(), 5u);
    // The first run's archive was pruned from its folder since; its backup went once packed.
    EXPECT_EQ(lines[0].substr(0, lines[0].find("|2004")),
              "ok||CORVANTA_200405311717.GBK|>0|CORVANTA_200405311717-1.ZIP|>0|espelho:ok|");
    // The 17:20 run was the fourth, so its archive ends in -4 and still has the size recorded
    // ("="). Keeping three, it pruned the 17:17 archive from both copias and espelho. Its copies
    // field lists espelho alone.
    EXPECT_EQ(lines[3].substr(0, lines[3].find("|2004")),
              "ok||CORVANTA_200405311720.GBK|>0|CORVANTA_200405311720-4.ZIP|=|espelho:ok|"
              "copias/CORVANTA_200405311717-1.ZIP,espelho/CORVANTA_200405311717-1.ZIP");
    // Start and end are ISO 8601 times with a zone offset. The end may fall in the next minute if
    // the run crosses it, hence 2[01].
    EXPECT_THAT(lines[3], ::testing::MatchesRegex(".*\\|2004-05-31T17:20:[0-9][0-9][-+][0-9][0-9]:[0-9][0-9]\\|"
                                                   "2004-05-31T17:2[01]:[0-9][0-9][-+][0-9][0-9]:[0-9][0-9]"));
    EXPECT_THAT(lines[4], ::testing::StartsWith("failed|"));
    EXPECT_NE(lines[4].find("MISSING.FDB"), std::string::npos) << lines[4];
    // Seven bars in a row mean the six fields from backup to pruned are all empty between the
    // cause and the start time.
    EXPECT_NE(lines[4].find("|||||||"), std::string::npos) << "a failed backup made nothing: " << lines[4];
    struct stat info {};
    ASSERT_EQ(::stat((folder / "config.history.jsonl").c_str(), &info), 0);
    // The history file is readable and writable by its owner alone: mode 0600 once the type bits
    // are masked off with 0777.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(RunNow, BackupRestoresCopiesFollowAndOldCopiesGo) {
    // Without PACKBSE the backups stay as plain .GBK files in both destinations.
    WriteConfig("");
    for (const char* now : {"2004-05-31 17:17:00", "2004-05-31 17:18:00", "2004-05-31 17:19:00", "2004-05-31 17:20:00"}) {
        auto run = RunTool(now);
        ASSERT_EQ(run.exitCode, 0) << run.output;
    }
    // Four runs with three kept: the 17:17 backup is gone from both folders.
    const std::vector<std::string> kept{"CORVANTA_200405311718.GBK", "CORVANTA_200405311719.GBK",
                                        "CORVANTA_200405311720.GBK"};
    EXPECT_EQ(FolderNames(folder / "copias"), kept);
    EXPECT_EQ(FolderNames(folder / "espelho"), kept);
    // Rows restores the newest copy with gbak -c into a fresh file and lists the table, which
    // shows the backup holds the three rows the fixture made.
    std::string rows = Rows(folder / "copias/CORVANTA_200405311720.GBK");
    for (const char* name : {"Ana", "Bruno", "Carla"}) EXPECT_NE(rows.find(name), std::string::npos) << rows;
    // The mirror copy must match the first destination's copy byte for byte.
    EXPECT_EQ(ReadFile(folder / "copias/CORVANTA_200405311720.GBK"), ReadFile(folder / "espelho/CORVANTA_200405311720.GBK"));
    std::string settings = ReadFile(config);
    // The settings file gets the last backup time written back as dd/mm/yyyy hh:mm, and the loop
    // counter at 4 after four runs.
    EXPECT_NE(settings.find("LASTBACKTIME=31/05/2004 17:20:"), std::string::npos) << settings;
    EXPECT_NE(settings.find("LASTBACKLOOP=4"), std::string::npos) << settings;
}

// One archive format. format is both the file extension and the test name, packCab is the PACKCAB
// value that picks it, and the two commands are the outside tools that test and unpack it.
struct ArchiveCase {
    const char* format;
    const char* packCab;
    const char* testCommand;
    const char* extractCommand;  // into the current folder
};

// Makes gtest print a case by its format instead of dumping its raw bytes.
void PrintTo(const ArchiveCase& c, std::ostream* out) { *out << c.format; }

class RunNowArchive : public RunNow, public ::testing::WithParamInterface<ArchiveCase> {};

TEST_P(RunNowArchive, ArchivesHoldARestorableBackup) {
    const auto& c = GetParam();
    // LASTBACKLOOP=3 stands as if three runs came before, so this run is the fourth and its
    // archive is named with -4.
    WriteConfig(std::string("PACKBSE=1\nPACKCAB=") + c.packCab + "\nLASTBACKLOOP=3\n");
    auto run = RunTool("2004-05-31 17:20:00");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::string name = std::string("CORVANTA_200405311720-4.") + c.format;
    // Each destination holds only the archive; the .GBK it was made from is not left beside it.
    EXPECT_EQ(FolderNames(folder / "copias"), std::vector<std::string>{name});
    EXPECT_EQ(FolderNames(folder / "espelho"), std::vector<std::string>{name});
    auto test = RunCommand(std::string(c.testCommand) + " " + ShellQuote(folder / "espelho/" + name));
    EXPECT_EQ(test.exitCode, 0) << test.output;
    testing_support::MakeFolders(folder / "out");
    // extractCommand unpacks into the current folder, so the shell first enters out. The archive
    // must hold just the .GBK, named without the -4 suffix.
    auto extract = RunCommand("cd " + ShellQuote(folder / "out") + " && " + c.extractCommand + " " +
                              ShellQuote(folder / "copias/" + name));
    ASSERT_EQ(extract.exitCode, 0) << extract.output;
    EXPECT_EQ(FolderNames(folder / "out"), std::vector<std::string>{"CORVANTA_200405311720.GBK"});
    std::string rows = Rows(folder / "out/CORVANTA_200405311720.GBK");
    for (const char* client : {"Ana", "Bruno", "Carla"}) EXPECT_NE(rows.find(client), std::string::npos) << rows;
}

// The third argument names each instance by its format, so the test names end in /ZIP and /CAB.
INSTANTIATE_TEST_SUITE_P(Formats, RunNowArchive,
                         ::testing::Values(ArchiveCase{"ZIP", "0", "unzip -t", "unzip -q"},
                                           ArchiveCase{"CAB", "1", "cabextract -t", "cabextract -q"}),
                         [](const auto& info) { return std::string(info.param.format); });

// A history that cannot be written is said on standard error and costs the backup nothing; a link
// planted under its name is not written through.
TEST_F(RunNow, AHistoryThatCannotBeWrittenNeverFailsTheBackup) {
    WriteConfig("");
    WriteFile(folder / "victim", "precious\n");
    // The history path is made a symbolic link to a file with known content before the run.
    ASSERT_EQ(::symlink((folder / "victim").c_str(), (folder / "config.history.jsonl").c_str()), 0);
    auto run = RunTool("2004-05-31 17:20:00");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The run still ends with 0 and prints the notice that the history was not saved. The linked
    // file stays unchanged, and the backup still reaches espelho.
    EXPECT_NE(run.output.find("O histórico de backups não foi gravado: "), std::string::npos) << run.output;
    EXPECT_EQ(ReadFile(folder / "victim"), "precious\n");
    EXPECT_EQ(FolderNames(folder / "espelho"), std::vector<std::string>{"CORVANTA_200405311720.GBK"});
}

// --status for monitoring: its exit code and verdict from the history, against the age the schedule
// allows (a day plus its interval) or the one given.
TEST_F(RunNow, StatusSaysWhetherTheLatestBackupIsGoodAndRecent) {
    WriteConfig("");
    // With no history yet, status exits 2.
    EXPECT_EQ(Status("2004-05-31 17:00:00", "").exitCode, 2) << "no history";
    ASSERT_EQ(RunTool("2004-05-31 17:20:00").exitCode, 0);

    struct Case {
        const char* interval;
        const char* now;
        const char* options;
        int exitCode;
        const char* verdict;
    };
    // With INTERVALO 00:00 the allowed age is one day. At 18:00, 40 minutes after the 17:20
    // backup, it is ok; at 17:40 the next day it is 24h20m old and stale. An interval of 02:00
    // stretches the age to 26 hours. --max-age overrides both, read as hours: 30 passes the
    // 24h20m, while 0.5 allows 30 minutes against the 40 elapsed.
    for (const Case& c : std::vector<Case>{
             {"00:00", "2004-05-31 18:00:00", "", 0, "ok: last good backup 31/05/2004 17:2"},
             {"00:00", "2004-06-01 17:40:00", "", 2, "stale: last good backup 31/05/2004 17:2"},
             {"02:00", "2004-06-01 17:40:00", "", 0, "ok: last good backup"},
             {"00:00", "2004-06-01 17:40:00", "--max-age 30", 0, "ok: last good backup"},
             {"02:00", "2004-05-31 18:00:00", "--max-age 0.5", 2, "stale: last good backup"},
             // A backup dated ahead of the clock says nothing about backups now.
             {"00:00", "2004-05-30 17:20:00", "", 2, "stale: last good backup 31/05/2004 17:2"},
         }) {
        // Rewriting the settings file leaves the history beside it untouched, so every case judges
        // the single 17:20 run.
        WriteConfig(std::string("INTERVALO=") + c.interval + "\n");
        auto status = Status(c.now, c.options);
        EXPECT_EQ(status.exitCode, c.exitCode) << c.interval << " " << c.now << " " << c.options << "\n" << status.output;
        EXPECT_NE(status.output.find(c.verdict), std::string::npos) << status.output;
        // Every verdict also names the backup file it judged.
        EXPECT_NE(status.output.find("CORVANTA_200405311720.GBK"), std::string::npos) << status.output;
    }

    WriteFile(server + "zopdatasources.ini", "[DataSources]\nCORVANTA=" + server + "MISSING.FDB\n");
    // A failed run after the good one makes the latest result a failure. Status then exits 1 and
    // gives the failed run's time.
    ASSERT_EQ(RunTool("2004-05-31 18:20:00").exitCode, 1);
    auto failed = Status("2004-05-31 18:30:00", "");
    EXPECT_EQ(failed.exitCode, 1) << failed.output;
    EXPECT_NE(failed.output.find("failed: 31/05/2004 18:2"), std::string::npos) << failed.output;

    // The same as JSON, parsed back: newest run first, each the history's own line.
    auto json =
        StatusJsonThrough("2004-05-31 18:30:00",
                          "import json, sys\n"
                          "s = json.load(sys.stdin)\n"
                          "print(s['status'], s['exit'], s['last_good'][:16], len(s['runs']), s['runs'][0]['result'],\n"
                          "      s['runs'][1]['result'], 'MISSING.FDB' in s['runs'][0]['cause'], s['verdict'][:7])\n");
    // Two runs, newest first: the failure, whose cause names the missing file, then the good one.
    // last_good keeps the 17:20 run's time, cut here to its first 16 characters.
    EXPECT_EQ(json.output, "failed 1 2004-05-31T17:20 2 failed ok True failed:\n");
}

TEST_F(RunNow, FailedBackupSaysSoAndRecordsNothing) {
    WriteConfig("");
    WriteFile(server + "zopdatasources.ini", "[DataSources]\nCORVANTA=" + server + "MISSING.FDB\n");
    // No time is given, so the run uses the real clock.
    auto run = RunTool();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("Houve Falha na tentativa de restaurar a Base\n"
                              "Ligar para a Corvanta informando o problema abaixo.\n\nCausa: "),
              std::string::npos)
        << run.output;
    const auto cause = run.output.find("Causa: ");
    // The search starts at "Causa: ", so the missing database's name must come after it.
    EXPECT_NE(run.output.find("MISSING.FDB", cause), std::string::npos) << "the cause is the tool's own error";
    // The LASTBACK search covers both LASTBACKTIME and LASTBACKLOOP: a failed run writes neither,
    // and nothing reaches the mirror.
    EXPECT_EQ(ReadFile(config).find("LASTBACK"), std::string::npos);
    EXPECT_TRUE(FolderNames(folder / "espelho").empty());
}

TEST_F(RunNow, ZipFailureKeepsTheBackupAndExitsWithOne) {
    WriteConfig("PACKBSE=1\n");
    // A folder already sitting at the archive's path makes packing fail.
    testing_support::MakeFolders(folder / "copias/CORVANTA_200405311720-1.ZIP");  // in the archive's way
    auto run = RunTool("2004-05-31 17:20:00");
    EXPECT_EQ(run.exitCode, 1);
    const std::string backup = folder / "copias/CORVANTA_200405311720.GBK";
    // The plain backup is kept in copias and named in the message. Exit code 1 reports the packing
    // failure, and the loop counter still moves to 1.
    EXPECT_NE(run.output.find("A compactação falhou; o backup ficou sem compactar em " + backup), std::string::npos)
        << run.output;
    EXPECT_NE(Rows(backup).find("Carla"), std::string::npos);
    EXPECT_NE(ReadFile(config).find("LASTBACKLOOP=1"), std::string::npos);
}

TEST_F(RunNow, SettingsThatCannotBeLoadedExitWithTwo) {
    // BROKERDIR points at a folder that does not exist, so the server's settings cannot be found
    // and the run exits 2.
    WriteFile(config, "[Settings]\nBROKERDIR=" + folder / "nowhere/" + "\n");
    auto run = RunTool();
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.output.find("Configuração do Servidor não encontrada..."), std::string::npos) << run.output;
}

TEST_F(RunNow, RegistryStoreBacksUpWithOneCopy) {
    // The older store holds no copy count: the run keeps one copy, as config.ini's default does.
    testing_support::MakeFolders(folder / "registry");
    // With no --config, the tool reads this store from the folder FABRANO_REGISTRY names. With no
    // DESTINO there, the backup lands in BACKUP under BROKERDIR as CORVANTA.FDB.GBK.
    WriteFile(folder / "registry/HKEY_CURRENT_USER.reg",
              "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Corvanta\\Fabrano\\Settings]\n"
              "\"BROKERDIR\"=\"" + server + "\"\n\"LASTBACKLOOP\"=\"10\"\n");
    auto run = RunTool("", false);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(FolderNames(server + "BACKUP"), std::vector<std::string>{"CORVANTA.FDB.GBK"});
    EXPECT_NE(Rows(server + "BACKUP/CORVANTA.FDB.GBK").find("Carla"), std::string::npos);
    std::string registry = ReadFile(folder / "registry/HKEY_CURRENT_USER.reg");
    // The stored counter of 10 comes back as 1, since one copy is kept.
    EXPECT_NE(registry.find("\"LASTBACKLOOP\"=\"1\""), std::string::npos) << registry;
}

TEST_F(RunNow, PasswordNeverShowsInTheProcessList) {
    // The real tool behind a wrapper that lingers, so that the process list can be read while it runs.
    WrapTool("sleep 2\nexec gbak \"$@\"\n");
    // The settings file holds the password, so it is made readable by its owner only before the
    // run.
    WriteConfig("DBPASSWORD=Segredo.9x7\n");
    ::chmod(config.c_str(), 0600);

    // The tool runs on its own thread while this thread polls the process list.
    std::thread runner([&] { EXPECT_EQ(RunTool().exitCode, 0); });
    bool sawTool = false;
    // 100 polls 50 ms apart span at least five seconds, which covers the wrapper's two-second
    // pause before gbak starts. No listing may show the password, and at least one must show the
    // database path, proving the run was seen.
    for (int i = 0; i < 100; ++i) {
        auto list = RunCommand("ps -eo args");
        EXPECT_EQ(list.output.find("Segredo.9x7"), std::string::npos);
        sawTool = sawTool || list.output.find("CORVANTA.FDB") != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    runner.join();
    EXPECT_TRUE(sawTool) << "the tool was never seen running";
}

}  // namespace
