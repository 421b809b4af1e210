#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <sstream>

#include <gmock/gmock.h>

#include "app/history/run_history.h"
#include "app/settings/backup_record.h"
#include "app/settings/conversions.h"
#include "app_fixture.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/ini_file.h"
#include "texts/failure_text.h"

using app::CheckControl;
using app::TextControl;
using testing_support::FolderNames;
using testing_support::ReadFile;
using testing_support::WriteFile;

namespace app_testing {
namespace {

using ::testing::ElementsAre;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A file in the run's private work folder as the tool is given it: on POSIX a path through the
// descriptor the run holds open; under Windows a path into the run's own folder in the destination.
::testing::Matcher<std::string> InWorkFolder(const std::string& name) {
#ifdef _WIN32
    return ::testing::AllOf(::testing::HasSubstr("\\.fabrano-run-"), ::testing::EndsWith("\\" + name));
#else
    return ::testing::MatchesRegex("/proc/[0-9]+/fd/[0-9]+/" + name);
#endif
}

class BackupRun : public AppFixture {
protected:
    void Load(const std::string& destinations, int keep) { LoadConfig(destinations, keep); }
    std::string Config() const { return ReadFile(configPath); }
};

TEST_F(BackupRun, StampsCopiesRecordsAndPrunes) {
    Load(Path("copias/BASE.GBK") + "," + Path("espelho/COPIA.BAK"), 3);
    // Older copies, written in an order that is not name order.
    for (const char* old : {"BASE_200405300900.GBK", "BASE_200405281720.GBK", "BASE_200405291720.GBK"})
        WriteFile(Path("copias/") + old, "old");
    SetClock(2004, 5, 31, 17, 20);

    core.RunBackup();

    EXPECT_EQ(core.LastRunNames().stampSuffix, "_200405311720");
    EXPECT_EQ(core.LastRunNames().backupPath, Path("copias/BASE_200405311720.GBK"));
    EXPECT_EQ(ReadFile(core.LastRunNames().backupPath), "backup of BASE_200405311720.GBK\n");
    // Four stamped files, three kept: the oldest by name went.
    EXPECT_EQ(FolderNames(Path("copias")),
              (std::vector<std::string>{"BASE_200405291720.GBK", "BASE_200405300900.GBK", "BASE_200405311720.GBK"}));
    EXPECT_EQ(FolderNames(Path("espelho")), std::vector<std::string>{"COPIA_200405311720.BAK"});
    EXPECT_EQ(ReadFile(Path("espelho/COPIA_200405311720.BAK")), ReadFile(core.LastRunNames().backupPath));
    EXPECT_NE(Config().find("LASTBACKTIME=31/05/2004 17:20:00"), std::string::npos);
    EXPECT_NE(Config().find("LASTBACKLOOP=1"), std::string::npos);
    EXPECT_TRUE(core.LastRunRecorded());
    EXPECT_FALSE(core.Busy());
    EXPECT_EQ(indicators.created, 1);
    EXPECT_EQ(indicators.lastText, "Executando Backup...");
    EXPECT_EQ(indicators.alive, 0);
    EXPECT_TRUE(messages.shown.empty());
}

// Runs cancelled for an end that does not come (a logoff called off) start again once resumed.
TEST_F(BackupRun, CancelledRunsStartAgainOnceResumed) {
    Load(Path("copias/BASE.GBK"), 3);
    SetClock(2004, 5, 31, 17, 20);
    core.CancelRuns();
    core.RunBackup();
    EXPECT_FALSE(core.LastRunRecorded());
    EXPECT_THAT(FolderNames(Path("copias")), ElementsAre());
    core.ResumeRuns();
    core.RunBackup();
    EXPECT_TRUE(core.LastRunRecorded());
    EXPECT_THAT(FolderNames(Path("copias")), ElementsAre("BASE_200405311720.GBK"));
}

TEST_F(BackupRun, PruningPassesOverWhatIsNoDatedCopy) {
    Load(Path("copias/BASE.GBK"), 2);
    // A folder and a file whose names only begin like the copies: neither counts, neither goes.
    testing_support::MakeFolders(Path("copias/BASE_100"));
    WriteFile(Path("copias/BASE_101"), "x");  // no extension: "_*.*" matches it too
    SetClock(2004, 5, 31, 17, 20);
    core.RunBackup();
    EXPECT_EQ(FolderNames(Path("copias")), (std::vector<std::string>{"BASE_100", "BASE_101", "BASE_200405311720.GBK"}));
}

TEST_F(BackupRun, ToolGetsItsArgumentsAndThePasswordOnlyInItsEnvironment) {
    LoadConfig(Path("copias/BASE.GBK"), 1, "TESTARESTAURO=0\n");
    ibMan.Password = "s3cret";
    core.RunBackup();
    // The tool writes into the run's private work folder, reached through the folder the run holds
    // open, never under the backup's own name.
    EXPECT_THAT(ToolArguments(), ::testing::EndsWith("\n"));
    EXPECT_THAT(Lines(ToolArguments()),
                ElementsAre("-G", "-VERBOSE", "-USER", "SYSDBA", serverDir + "CORVANTA.FDB", InWorkFolder("BASE.GBK")));
    EXPECT_EQ(ToolPassword(), "s3cret");
    EXPECT_EQ(FolderNames(Path("copias")), std::vector<std::string>{"BASE.GBK"});
}

// The drill restores the new backup where it lies, into a private scratch folder, at low priority,
// and leaves nothing there.
TEST_F(BackupRun, DrillRestoresTheBackupIntoTheScratchFolderAtLowPriority) {
    testing_support::MakeFolders(Path("rascunho"));
    LoadConfig(Path("copias/BASE.GBK"), 1, "TESTARESTAURO=1\nPASTATESTE=" + Path("rascunho") + "\n");
    core.RunBackup();
    // The backup is restored while it is still in the run's work folder, before it takes its name.
    EXPECT_THAT(ToolArguments(), ::testing::EndsWith("\n"));
    EXPECT_THAT(Lines(ToolArguments()), ElementsAre("-C", "-VERBOSE", "-USER", "SYSDBA", InWorkFolder("BASE.GBK"),
                                                    InWorkFolder("BASE.drill.fdb")));
#ifdef _WIN32
    EXPECT_EQ(testing_support::ReadFile(Path("fb/bin/priority")), "16384");  // BELOW_NORMAL_PRIORITY_CLASS
#else
    EXPECT_EQ(testing_support::ReadFile(Path("fb/bin/nice")), "10\n");
#endif
    EXPECT_TRUE(FolderNames(Path("rascunho")).empty());
    EXPECT_EQ(FolderNames(Path("copias")), std::vector<std::string>{"BASE.GBK"});
    const auto history = app::ReadHistory(configPath);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history.back().drill, app::DrillOutcome::Passed);
}

TEST_F(BackupRun, CountOfOneReplacesTheBackupAndItsCopiesKeepingTheirModes) {
    Load(Path("copias/BASE.GBK") + " " + Path("espelho/COPIA.BAK"), 1);
    WriteFile(Path("copias/BASE.GBK"), "earlier backup");
    WriteFile(Path("espelho/COPIA.BAK"), "earlier copy");
#ifndef _WIN32  // POSIX permissions
    ::chmod(Path("espelho/COPIA.BAK").c_str(), 0640);
#endif
    WriteFile(Path("copias/BASE_1.GBK"), "not pruned with a count of 1");
    core.RunBackup();
    EXPECT_EQ(core.LastRunNames().stampSuffix, "");
    EXPECT_EQ(core.LastRunNames().backupPath, Path("copias/BASE.GBK"));
    EXPECT_EQ(ReadFile(Path("copias/BASE.GBK")), "backup of BASE.GBK\n");
    EXPECT_EQ(ReadFile(Path("espelho/COPIA.BAK")), "backup of BASE.GBK\n");
    EXPECT_EQ(FolderNames(Path("copias")), (std::vector<std::string>{"BASE.GBK", "BASE_1.GBK"}));
#ifndef _WIN32
    struct stat copy {};
    ::stat(Path("espelho/COPIA.BAK").c_str(), &copy);
    EXPECT_EQ(copy.st_mode & 0777, 0640u);
#endif
}

TEST_F(BackupRun, EmptyDestinationItemsNameNoFile) {
    // A leading comma: the settings cannot be used, a run stops before the tool, and nothing in the
    // current folder is touched.
    EXPECT_THROW(Load("," + Path("copias/BASE.GBK"), 3), platform::Error);
    EXPECT_THROW(core.RunBackup(), platform::Error);
    EXPECT_FALSE(platform::FileExists(folder / "fb/bin/arguments"));
    EXPECT_FALSE(core.Busy());

    // Two commas in a row: the empty item gets no copy and no pruning.
    Load(Path("copias/BASE.GBK") + ",," + Path("espelho/COPIA.BAK"), 3);
    SetClock(2004, 5, 31, 17, 20);
    core.RunBackup();
    EXPECT_EQ(FolderNames(Path("espelho")), std::vector<std::string>{"COPIA_200405311720.BAK"});
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(BackupRun, TheRecordedTimeIsWhenTheToolEnded) {
    Load(Path("copias/BASE.GBK"), 2);
    // The first reading names the run; every later one comes after the tool.
    int readings = 0;
    platform::SetClockForTesting([&readings] {
        platform::DateTime value = 0;
        platform::TryEncodeDateTime({2004, 5, 31, 17, readings++ == 0 ? 20 : 27, 0, 0}, value);
        return value;
    });
    core.RunBackup();
    EXPECT_EQ(core.LastRunNames().stampSuffix, "_200405311720");
    EXPECT_NE(Config().find("LASTBACKTIME=31/05/2004 17:27:00"), std::string::npos) << Config();
}

TEST_F(BackupRun, ArchiveNumberWrapsFromTenToOne) {
    Load(Path("copias/BASE.GBK"), 1);
    platform::IniFile(configPath).WriteString("Settings", "LASTBACKLOOP", "10");
    core.RunBackup();
    EXPECT_EQ(core.ArchiveNumber(), 1);
    EXPECT_NE(Config().find("LASTBACKLOOP=1\n"), std::string::npos) << Config();
}

TEST_F(BackupRun, RegistryStoreRecordsWhenThereIsNoConfigFile) {
    auto settings = *platform::RegistryKey::Open(platform::RegistryRoot::CurrentUser,
                                                 "Software\\Corvanta\\Fabrano\\Settings", true);
    settings.SetString("BROKERDIR", serverDir);
    settings.SetString("DESTINO", Path("copias/BASE.GBK"));
    settings.SetString("LASTBACKLOOP", "4");
    core.LoadSettings();
    controls.SetText(TextControl::CopiesToKeep, "1");
    SetClock(2004, 5, 31, 17, 20);
    core.RunBackup();
    EXPECT_EQ(core.ArchiveNumber(), 5);
    EXPECT_EQ(settings.Value("LASTBACKLOOP")->data, "5");
    EXPECT_NEAR(app::ReadLastBackupTime(configPath), 38138.0 + (17 * 60 + 20) / 1440.0, 1e-9);
    EXPECT_FALSE(platform::FileExists(configPath));
}

TEST_F(BackupRun, FailedBackupShowsTheMessageAndRecordsNothing) {
    Load(Path("copias/BASE.GBK") + "," + Path("espelho/COPIA.BAK"), 2);
    SetToolExitCode(1);
    std::string before = Config();
    core.RunBackup();
    ASSERT_EQ(messages.shown.size(), 1u);
    // Without "Verbose" no window shows the tool's reasons: the box names the cause itself.
    EXPECT_EQ(
        messages.shown[0],
        testing_support::HostLines(
            "Houve Falha na tentativa de restaurar a Base\nLigar para a Corvanta informando o problema abaixo.\n\n"
            "Causa: o gbak terminou com o código 1"));
    EXPECT_EQ(Config(), before);
    EXPECT_FALSE(core.LastRunRecorded());
    EXPECT_TRUE(FolderNames(Path("espelho")).empty());
    EXPECT_FALSE(core.Busy());
    EXPECT_EQ(indicators.alive, 0);
}

// The window's controls are edits until saved: a run goes by config.ini, whatever they hold.
TEST_F(BackupRun, UnsavedEditsAreNotWhatTheRunUses) {
    Load(Path("copias/BASE.GBK"), 1);
    controls.SetText(TextControl::CopiesToKeep, "3");
    controls.SetText(TextControl::Destinations, Path("espelho/OUTRO.GBK"));
    controls.SetChecked(CheckControl::Compress, true);
    SetClock(2004, 5, 31, 17, 20);
    core.RunBackup();
    EXPECT_EQ(core.LastRunNames().backupPath, Path("copias/BASE.GBK"));
    EXPECT_EQ(FolderNames(Path("copias")), std::vector<std::string>{"BASE.GBK"});
    EXPECT_TRUE(FolderNames(Path("espelho")).empty());
    EXPECT_TRUE(messages.shown.empty());
}

// The tool writes into the run's work folder; what it says, and what the box and hint say after
// it, name the backup where the user will look for it.
// A tool of the test's own, a shell script: POSIX alone.
#ifndef _WIN32
TEST_F(BackupRun, TheToolsLinesNameTheBackupAsTheUserFindsIt) {
    Load(Path("copias/BASE.GBK"), 1);
    WriteFile(Path("fb/bin/gbak"),
              "#!/bin/sh\nfor last; do :; done\necho \"gbak: ERROR:cannot write $last\"\nexit 1\n");
    std::vector<std::string> lines;
    ibMan.OnLine = [&lines](const std::string& line) { lines.push_back(line); };
    core.RunBackup();
    const std::string said = "cannot write " + Path("copias/BASE.GBK");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "gbak: ERROR:" + said);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.shown[0].find("Causa: " + said), std::string::npos) << messages.shown[0];
    EXPECT_EQ(core.LastRunResult()->cause, said);
}
#endif

// Saved settings changed behind the window (by hand, or by another program): the run reads them.
TEST_F(BackupRun, ARunReadsTheSettingsAsStoredNow) {
    Load(Path("copias/BASE.GBK"), 1);
    WriteConfig("BROKERDIR=" + serverDir + "\nDESTINO=" + Path("espelho/NOVO.GBK") + "\nARMAZENAR=2\n");
    SetClock(2004, 5, 31, 17, 20);
    core.RunBackup();
    EXPECT_EQ(FolderNames(Path("espelho")), std::vector<std::string>{"NOVO_200405311720.GBK"});
    EXPECT_TRUE(FolderNames(Path("copias")).empty());

    // Settings that cannot be used stop the run before the tool, with the load's own message.
    WriteConfig("BROKERDIR=" + Path("nowhere/") + "\nDESTINO=" + Path("espelho/NOVO.GBK") + "\n");
    try {
        core.RunBackup();
        FAIL();
    } catch (const platform::Error& e) {
        EXPECT_EQ(texts::FailureText(e).rfind("Configuração do Servidor não encontrada...", 0), 0u)
            << texts::FailureText(e);
    }
    EXPECT_FALSE(core.Busy());
    EXPECT_EQ(indicators.alive, 0);
}

TEST_F(BackupRun, MissingToolIsReportedAndLeavesNothingRunning) {
    Load(Path("copias/BASE.GBK"), 1);
    platform::RegistryKey::Open(platform::RegistryRoot::LocalMachine,
                                "Software\\Firebird Project\\Firebird Server\\Instances", false)
        ->SetString("DefaultInstance", Path("nowhere/"));
    core.RunBackup();  // the process cannot start: a failed backup, not a crash
    EXPECT_EQ(messages.shown.size(), 1u);
    EXPECT_FALSE(ibMan.Running());
    ASSERT_FALSE(ibMan.RecentLines().empty());
    EXPECT_EQ(ibMan.RecentLines().back(), "Without result");
}

TEST_F(BackupRun, WithoutALoadTheRunEndsWithAMessage) {
    EXPECT_THROW(core.RunBackup(), platform::Error);
    EXPECT_FALSE(core.Busy());
    EXPECT_EQ(indicators.alive, 0);
}

TEST_F(BackupRun, ARequestDuringARunIsAnswered) {
    Load(Path("copias/BASE.GBK"), 1);
    core.SetBusyForTesting(true);
    core.RunBackup();
    EXPECT_EQ(messages.shown, std::vector<std::string>{"EM PROCESSO DE BACKUP..."});
    EXPECT_FALSE(platform::FileExists(folder / "fb/bin/arguments"));
}

}  // namespace
}  // namespace app_testing
