// What a run must never do, on the real core with real files: lose an earlier backup, delete what
// is not its own, write through a link, leave its files readable by others, or call a failed step
// a success.

#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "app/history/run_history.h"
#include "app/settings/backup_record.h"
#include "app_fixture.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/ini_file.h"
#include "platform/run_lock.h"
#include "platform/work_folder.h"
#include "small_disk.h"
#include "texts/failure_text.h"

using testing_support::FolderNames;
using testing_support::MakeFolders;
using testing_support::ReadFile;
using testing_support::WriteFile;

namespace app_testing {
namespace {

// The run's error text, or "" when it ended well.
std::string RunError(app::BackupCore& core) {
    try {
        core.RunBackup();
    } catch (const platform::Error& error) {
        return texts::FailureText(error);
    }
    return "";
}

unsigned ModeOf(const std::string& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

bool IsLink(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

class RunSafety : public AppFixture {};

TEST_F(RunSafety, PruningTakesOnlyTheToolsOwnDatedCopies) {
    WriteFile(Path("victim"), "not the tool's");
    for (const char* other : {"BASE_antes.GBK", "BASE_manual.GBK", "_a.doc", "_b", "BASE_200405291720.GBK.txt"})
        WriteFile(Path("copias/") + other, "kept");
    MakeFolders(Path("copias/BASE_200405271720.GBK"));
    ASSERT_EQ(::symlink(Path("victim").c_str(), Path("copias/BASE_200405281720.GBK").c_str()), 0);
    for (const char* old : {"BASE_200405291720.GBK", "BASE_200405301720-3.ZIP"})
        WriteFile(Path("copias/") + old, "old");
    // Another user's files under dated names, one of them stamped far ahead, would push the real
    // copies out if they counted.
    for (const char* planted : {"BASE_200405301721.GBK", "BASE_209912311720.GBK"}) {
        WriteFile(Path("copias/") + planted, "planted");
        ASSERT_EQ(::chown(Path(std::string("copias/") + planted).c_str(), 65534, 65534), 0);
    }
    LoadConfig(Path("copias/BASE.GBK"), 2);
    SetClock(2004, 5, 31, 17, 20);
    EXPECT_EQ(RunError(core), "");
    EXPECT_EQ(FolderNames(Path("copias")),
              (std::vector<std::string>{"BASE_200405271720.GBK", "BASE_200405281720.GBK", "BASE_200405291720.GBK.txt",
                                        "BASE_200405301720-3.ZIP", "BASE_200405301721.GBK", "BASE_200405311720.GBK",
                                        "BASE_209912311720.GBK", "BASE_antes.GBK", "BASE_manual.GBK", "_a.doc", "_b"}));
    EXPECT_EQ(ReadFile(Path("victim")), "not the tool's");
}

TEST_F(RunSafety, ADestinationWithoutAFileNameDeletesNothing) {
    WriteFile(Path("copias/_a.doc"), "kept");
    WriteFile(Path("copias/_200405291720.GBK"), "kept");
    EXPECT_THROW(LoadConfig(Path("copias/") + "," + Path("espelho/COPIA.BAK"), 2), platform::Error);
    EXPECT_NE(RunError(core).find("não tem nome de arquivo"), std::string::npos);
    EXPECT_FALSE(platform::FileExists(Path("fb/bin/arguments")));
    EXPECT_EQ(FolderNames(Path("copias")), (std::vector<std::string>{"_200405291720.GBK", "_a.doc"}));
}

class FailedTool : public RunSafety, public ::testing::WithParamInterface<int> {};

// A tool that fails after writing part of its file: the earlier backups, with a count of 1 the one
// under the same name too, are as they were, and nothing of the failed run is left.
TEST_P(FailedTool, LeavesEveryEarlierBackupAsItWas) {
    int keep = GetParam();
    WriteFile(Path("copias/BASE.GBK"), "earlier backup");
    WriteFile(Path("copias/BASE_200405301720.GBK"), "earlier stamped backup");
    LoadConfig(Path("copias/BASE.GBK") + "," + Path("espelho/COPIA.BAK"), keep);
    // The stand-in writes half a file, then fails.
    WriteFile(folder / "fb/bin/gbak", "#!/bin/sh\nfor last; do :; done\nprintf partial > \"$last\"\nexit 1\n");
    SetClock(2004, 5, 31, 17, 20);
    EXPECT_EQ(RunError(core), "");
    EXPECT_FALSE(core.LastRunRecorded());
    EXPECT_EQ(FolderNames(Path("copias")), (std::vector<std::string>{"BASE.GBK", "BASE_200405301720.GBK"}));
    EXPECT_EQ(ReadFile(Path("copias/BASE.GBK")), "earlier backup");
    EXPECT_EQ(ReadFile(Path("copias/BASE_200405301720.GBK")), "earlier stamped backup");
    EXPECT_TRUE(FolderNames(Path("espelho")).empty());
}

INSTANTIATE_TEST_SUITE_P(CopiesToKeep, FailedTool, ::testing::Values(1, 3));

struct LinkCase {
    const char* name;
    const char* compression;  // config lines
    const char* linked;       // the name a link is planted at, before the run
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

class PlantedLink : public RunSafety, public ::testing::WithParamInterface<LinkCase> {};

// A link planted where the run will write is replaced by the run's file; what it pointed at stays.
TEST_P(PlantedLink, IsReplacedNeverFollowed) {
    const auto& c = GetParam();
    WriteFile(Path("victim"), "someone else's file");
    MakeFolders(Path("espelho"));
    ASSERT_EQ(::symlink(Path("victim").c_str(), Path(c.linked).c_str()), 0);
    LoadConfig(Path("copias/BASE.GBK") + "," + Path("espelho/COPIA.BAK"), 2, c.compression);
    SetClock(2004, 5, 31, 17, 20);
    EXPECT_EQ(RunError(core), "");
    EXPECT_EQ(ReadFile(Path("victim")), "someone else's file");
    EXPECT_FALSE(IsLink(Path(c.linked)));
    EXPECT_TRUE(platform::FileExists(Path(c.linked)));
    EXPECT_EQ(ModeOf(Path(c.linked)), 0600u);
}

INSTANTIATE_TEST_SUITE_P(Places, PlantedLink,
                         ::testing::Values(LinkCase{"Backup", "", "copias/BASE_200405311720.GBK"},
                                           LinkCase{"Copy", "", "espelho/COPIA_200405311720.BAK"},
                                           LinkCase{"Zip", "PACKBSE=1\n", "copias/BASE_200405311720-1.ZIP"},
                                           LinkCase{"Cab", "PACKBSE=1\nPACKCAB=1\n",
                                                    "espelho/COPIA_200405311720-1.CAB"}),
                         [](const auto& info) { return std::string(info.param.name); });

class PrivateFiles : public RunSafety, public ::testing::WithParamInterface<const char*> {};

TEST_P(PrivateFiles, WhatTheRunCreatesOnlyItsUserReads) {
    mode_t old = ::umask(022);
    std::remove(Path("zop/BACKUP").c_str());
    LoadConfig(Path("copias/BASE.GBK") + "," + Path("espelho/COPIA.BAK"), 1, GetParam());
    std::string error = RunError(core);
    ::umask(old);
    EXPECT_EQ(error, "");
    for (const std::string& made : {Path("copias"), Path("espelho")})
        for (const auto& name : FolderNames(made)) EXPECT_EQ(ModeOf(made + "/" + name), 0600u) << name;
    EXPECT_EQ(ModeOf(Path("zop/BACKUP")), 0700u);
}

INSTANTIATE_TEST_SUITE_P(Results, PrivateFiles, ::testing::Values("", "PACKBSE=1\n", "PACKBSE=1\nPACKCAB=1\n"));

TEST_F(RunSafety, FailedCopiesAreNamedAfterTheOtherStepsHaveRun) {
    MakeFolders(Path("outro/COPIA_200405311720.BAK"));  // a folder stands at the copy's name
    for (const char* old : {"BASE_200405281720.GBK", "BASE_200405291720.GBK"}) WriteFile(Path("copias/") + old, "old");
    LoadConfig(Path("copias/BASE.GBK") + "," + Path("sumiu/COPIA.BAK") + "," + Path("outro/COPIA.BAK") + "," +
                   Path("espelho/COPIA.BAK"),
               2);
    SetClock(2004, 5, 31, 17, 20);
    std::string error = RunError(core);
    EXPECT_EQ(error.find("A cópia para " + Path("sumiu/COPIA_200405311720.BAK") + " não foi feita: "), 0u) << error;
    EXPECT_NE(error.find("\nA cópia para " + Path("outro/COPIA_200405311720.BAK") + " não foi feita: "),
              std::string::npos)
        << error;
    EXPECT_TRUE(core.LastRunRecorded());
    EXPECT_EQ(FolderNames(Path("espelho")), std::vector<std::string>{"COPIA_200405311720.BAK"});
    EXPECT_EQ(FolderNames(Path("copias")),
              (std::vector<std::string>{"BASE_200405291720.GBK", "BASE_200405311720.GBK"}));
    EXPECT_EQ(FolderNames(Path("outro")), std::vector<std::string>{"COPIA_200405311720.BAK"});
    EXPECT_FALSE(core.Busy());
}

TEST_F(RunSafety, WorkLeftByKilledRunsGoesAndLivingWorkStays) {
    // Left by killed runs: one whose run died as it was made (no lock file yet), one with a lock
    // file nobody holds.
    MakeFolders(Path("copias/.fabrano-run-dead01/sub"));
    WriteFile(Path("copias/.fabrano-run-dead01/BASE.GBK"), "partial");
    WriteFile(Path("copias/.fabrano-run-dead01/sub/x"), "partial");
    MakeFolders(Path("espelho/.fabrano-run-dead02"));
    WriteFile(Path("espelho/.fabrano-run-dead02/.lock"), "");
    for (const char* dead : {"copias/.fabrano-run-dead01", "espelho/.fabrano-run-dead02"})
        ::chmod(Path(dead).c_str(), 0700);
    // Not the tool's: a link to another folder, and a folder others may read.
    MakeFolders(Path("elsewhere"));
    WriteFile(Path("elsewhere/keep"), "not the tool's");
    ASSERT_EQ(::symlink(Path("elsewhere").c_str(), Path("copias/.fabrano-run-link01").c_str()), 0);
    MakeFolders(Path("copias/.fabrano-run-open01"));
    ::chmod(Path("copias/.fabrano-run-open01").c_str(), 0755);
    platform::WorkFolder living(Path("copias"));  // another run, still going
    WriteFile(living.Path() + "BASE.GBK", "being written");
    std::vector<std::string> expected = FolderNames(Path("copias"));
    expected.erase(std::find(expected.begin(), expected.end(), ".fabrano-run-dead01"));
    expected.push_back("BASE.GBK");
    std::sort(expected.begin(), expected.end());
    LoadConfig(Path("copias/BASE.GBK") + "," + Path("espelho/COPIA.BAK"), 1);
    EXPECT_EQ(RunError(core), "");
    EXPECT_EQ(FolderNames(Path("copias")), expected);
    EXPECT_EQ(FolderNames(Path("espelho")), std::vector<std::string>{"COPIA.BAK"});
    EXPECT_EQ(ReadFile(living.Path() + "BASE.GBK"), "being written");
    EXPECT_EQ(ReadFile(Path("elsewhere/keep")), "not the tool's");
}

TEST_F(RunSafety, ARunOfTheSameSettingsElsewhereRefusesThisOne) {
    LoadConfig(Path("copias/BASE.GBK"), 1);
    auto other = platform::RunLock::TryAcquire(configPath);
    ASSERT_TRUE(other);
    EXPECT_EQ(RunError(core), "Já há um backup em andamento com as configurações " + configPath + ".");
    EXPECT_FALSE(platform::FileExists(Path("fb/bin/arguments")));
    EXPECT_FALSE(core.Busy());
    other.reset();
    EXPECT_EQ(RunError(core), "");
}

TEST_F(RunSafety, AnAliasWithoutADatabaseIsNamed) {
    LoadConfig(Path("copias/BASE.GBK"), 1, "BD=VENDARIS\n");
    EXPECT_EQ(RunError(core), "Alias not found: VENDARIS");
}

struct NumberCase {
    const char* stored;
    int next;
};

class ArchiveNumber : public RunSafety, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(ArchiveNumber, AnyStoredValueGivesOneToTen) {
    WriteConfig(std::string("LASTBACKLOOP=") + GetParam().stored + "\n");
    EXPECT_EQ(app::RecordBackup(configPath, 38138.5), GetParam().next);
}

INSTANTIATE_TEST_SUITE_P(Stored, ArchiveNumber,
                         ::testing::Values(NumberCase{"0", 1}, NumberCase{"4", 5}, NumberCase{"9", 10},
                                           NumberCase{"10", 1}, NumberCase{"11", 1}, NumberCase{"-5", 1},
                                           NumberCase{"9223372036854775807", 1}, NumberCase{"-9223372036854775808", 1},
                                           NumberCase{"garbage", 1}));

// The last good backup was larger than the free space: the run says so before the tool starts,
// instead of filling the disk, and leaves the backups there alone.
TEST_F(RunSafety, NoRoomForTheNextBackupStopsItBeforeTheTool) {
    testing_support::SmallDisk disk(Path("pequeno"), "64k");
    if (!disk.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    WriteFile(Path("pequeno/BASE_200405301720.GBK"), "earlier");
    app::HistoryEntry earlier;
    earlier.facts.backupName = Path("pequeno/BASE_200405301720.GBK");
    earlier.facts.backupSize = 1024 * 1024;
    app::AppendHistory(configPath, earlier);
    LoadConfig(Path("pequeno/BASE.GBK"), 3);
    SetClock(2004, 5, 31, 17, 20);
    const std::string error = RunError(core);
    EXPECT_EQ(error.find("Não há espaço livre suficiente em " + Path("pequeno/") + ": "), 0u) << error;
    EXPECT_NE(error.find("O backup não foi feito."), std::string::npos) << error;
    EXPECT_FALSE(platform::FileExists(Path("fb/bin/arguments"))) << "the tool ran";
    EXPECT_EQ(FolderNames(Path("pequeno")), std::vector<std::string>{"BASE_200405301720.GBK"});
    EXPECT_EQ(app::ReadHistory(configPath).back().outcome, app::RunOutcome::Failed);
}

// A drill whose scratch folder cannot hold the database is not made, and the run says so; the
// backup stands and the older copies are pruned as usual.
TEST_F(RunSafety, ADrillThatCannotFitIsSaidAndTheBackupStands) {
    testing_support::SmallDisk disk(Path("rascunho"), "64k");
    if (!disk.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    WriteFile(serverDir + "CORVANTA.FDB", std::string(256 * 1024, 'd'));
    for (const char* old : {"BASE_200405281720.GBK", "BASE_200405291720.GBK"}) WriteFile(Path("copias/") + old, "old");
    LoadConfig(Path("copias/BASE.GBK"), 2, "TESTARESTAURO=1\nPASTATESTE=" + Path("rascunho") + "\n");
    SetClock(2004, 5, 31, 17, 20);
    const std::string error = RunError(core);
    EXPECT_EQ(error.find("O teste de restauração não foi feito. Não há espaço livre suficiente em " + Path("rascunho")),
              0u)
        << error;
    EXPECT_EQ(FolderNames(Path("copias")),
              (std::vector<std::string>{"BASE_200405291720.GBK", "BASE_200405311720.GBK"}));
    EXPECT_THAT(ReadFile(Path("fb/bin/arguments")), ::testing::StartsWith("-G\n"));
    const auto history = app::ReadHistory(configPath);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history.back().drill, app::DrillOutcome::None);
    EXPECT_EQ(history.back().outcome, app::RunOutcome::Failed);
}

// A scratch folder the drill cannot use (another user's link in a folder all may write) is not
// written through: the drill is not made and said so, and the backup stands, neither proven nor
// found wanting.
TEST_F(RunSafety, ADrillWhoseScratchFolderCannotBeUsedIsSaidAndTheBackupStands) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant another user's link";
    testing_support::MakeFolders(Path("publica"));
    testing_support::MakeFolders(Path("alvo"));
    ::chmod(Path("publica").c_str(), 01777);
    ASSERT_EQ(::symlink(Path("alvo").c_str(), Path("publica/teste").c_str()), 0);
    ASSERT_EQ(::lchown(Path("publica/teste").c_str(), 65534, 65534), 0);
    LoadConfig(Path("copias/BASE.GBK"), 1, "TESTARESTAURO=1\nPASTATESTE=" + Path("publica/teste") + "\n");
    const std::string error = RunError(core);
    EXPECT_EQ(error.find("O teste de restauração não foi feito. "), 0u) << error;
    EXPECT_NE(error.find(Path("publica/teste")), std::string::npos) << error;
    EXPECT_EQ(FolderNames(Path("copias")), std::vector<std::string>{"BASE.GBK"});
    EXPECT_TRUE(FolderNames(Path("alvo")).empty());
    EXPECT_EQ(app::ReadHistory(configPath).back().drill, app::DrillOutcome::None);
}

}  // namespace
}  // namespace app_testing
