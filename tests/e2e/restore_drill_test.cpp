// Restore drills against the real tool: the run's backup, plain or packed, restored into a scratch
// folder and held against what the backup wrote; damage, and a restore left offline, fail the run.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "run_now_fixture.h"

using e2e_testing::RunNow;
using testing_support::FolderNames;
using testing_support::RunCommand;
using testing_support::ShellQuote;
using testing_support::WriteFile;

namespace {

class RestoreDrill : public RunNow {
protected:
    RestoreDrill() { testing_support::MakeFolders(scratch); }

    std::string DrillSettings(const std::string& extra) {
        return "TESTARESTAURO=1\nPASTATESTE=" + scratch + "\n" + extra;
    }

    // Each run's drill from the history: "passed", "failed: <cause>", or "-" when none ran.
    std::vector<std::string> Drills() {
        return ReadHistoryWith(
            "import json, sys\n"
            "for line in open(sys.argv[1], encoding='utf-8'):\n"
            "    d = json.loads(line).get('drill')\n"
            "    print('-' if not d else d['result'] + (': ' + d['cause'] if 'cause' in d else ''))\n");
    }

    std::string scratch = folder / "rascunho";
};

struct ResultCase {
    const char* name;
    const char* settings;
};

void PrintTo(const ResultCase& c, std::ostream* out) { *out << c.name; }

class DrillOfEachResult : public RestoreDrill, public ::testing::WithParamInterface<ResultCase> {};

// From a packed run the backup comes out of the archive, which proves the archive as well.
TEST_P(DrillOfEachResult, PassesAndLeavesNothingInTheScratchFolder) {
    WriteConfig(DrillSettings(GetParam().settings));
    auto run = RunTool("2004-05-31 17:17:00");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Drills(), std::vector<std::string>{"passed"});
    EXPECT_TRUE(FolderNames(scratch).empty());
    auto status = Status("2004-05-31 17:30:00", "");
    EXPECT_EQ(status.exitCode, 0) << status.output;
    EXPECT_THAT(status.output, ::testing::HasSubstr("ok: last good backup 31/05/2004 17:17, drill passed 31/05/2004"));
}

INSTANTIATE_TEST_SUITE_P(Results, DrillOfEachResult,
                         ::testing::Values(ResultCase{"Backup", ""}, ResultCase{"ZIP", "PACKBSE=1\n"},
                                           ResultCase{"CAB", "PACKBSE=1\nPACKCAB=1\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct DamageCase {
    const char* name;
    const char* settings;      // besides the two destinations
    int earlierRuns;           // good runs before the damaged one, a minute apart from 17:17
    const char* drilled;       // what the drill restored, in copias, by the name it would have had
    const char* kept;          // the damaged backup, kept in copias for inspection
};

void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

class DamagedBackup : public RestoreDrill, public ::testing::WithParamInterface<DamageCase> {
protected:
    void WriteSettings() {
        WriteFile(config, "[Settings]\nBROKERDIR=" + server + "\nDESTINO=" + folder / "copias/CORVANTA.GBK" + "," +
                              folder / "espelho/CORVANTA.GBK" + "\n" + GetParam().settings + "TESTARESTAURO=0\n");
    }

    // The drill on every run from now on; what the earlier runs recorded stays.
    void TurnDrillsOn() {
        std::string settings = testing_support::ReadFile(config);
        settings.replace(settings.find("TESTARESTAURO=0\n"), 16, DrillSettings(""));
        WriteFile(config, settings);
    }

    // Every file of both destinations with its bytes.
    std::map<std::string, std::string> Destinations() {
        std::map<std::string, std::string> files;
        for (const char* destination : {"copias", "espelho"})
            for (const auto& name : FolderNames(folder / destination))
                files[std::string(destination) + "/" + name] =
                    testing_support::ReadFile(folder / (std::string(destination) + "/" + name));
        return files;
    }
};

// A tool that ends well but wrote a damaged backup: only the drill can tell. The drill runs before
// the backup or its archive takes a name, so every earlier backup and copy stays byte for byte, the
// settings record nothing, and the damaged backup is kept under a name no pruning counts.
TEST_P(DamagedBackup, FailsItsDrillBeforeReplacingAnything) {
    WriteSettings();
    const char* times[] = {"2004-05-31 17:17:00", "2004-05-31 17:18:00", "2004-05-31 17:19:00"};
    for (int run = 0; run < GetParam().earlierRuns; ++run) ASSERT_EQ(RunTool(times[run]).exitCode, 0);
    TurnDrillsOn();
    const auto before = Destinations();
    const std::string settingsBefore = testing_support::ReadFile(config);
    // The real tool writes beside the backup; eight bytes in its middle turn to 0xff, and the file
    // then reaches the backup's name as a tool would write it, so a packer that follows it sees the
    // damage too.
    WrapTool(
        "[ \"$1\" = -G ] || exec gbak \"$@\"\n"
        "n=$#; i=0\n"
        "for a; do\n"
        "  i=$((i + 1)); [ $i = 1 ] && set --\n"
        "  if [ $i -lt $n ]; then set -- \"$@\" \"$a\"; else last=$a; fi\n"
        "done\n"
        "gbak \"$@\" \"$last.w\" || exit $?\n"
        "size=$(stat -c %s \"$last.w\")\n"
        "printf '\\377\\377\\377\\377\\377\\377\\377\\377' | "
        "dd of=\"$last.w\" bs=1 seek=$((size / 2)) conv=notrunc 2>/dev/null\n"
        "cat \"$last.w\" >>\"$last\" && rm \"$last.w\"\n");
    auto run = RunTool("2004-05-31 17:20:00");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    const std::string kept = folder / (std::string("copias/") + GetParam().kept);
    EXPECT_THAT(run.output, ::testing::HasSubstr("O teste de restauração de " +
                                                 folder / (std::string("copias/") + GetParam().drilled) + " falhou: "));
    EXPECT_THAT(run.output, ::testing::HasSubstr("O backup novo foi guardado como " + kept +
                                                 ". Os backups e as cópias anteriores ficaram como estavam."));
    auto after = Destinations();
    ASSERT_EQ(after.erase(std::string("copias/") + GetParam().kept), 1u) << run.output;
    EXPECT_EQ(after, before);
    EXPECT_EQ(testing_support::ReadFile(config), settingsBefore);
    struct stat info {};
    ASSERT_EQ(::stat(kept.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_GT(info.st_size, 0);
    EXPECT_TRUE(FolderNames(scratch).empty());
    auto drills = Drills();
    ASSERT_EQ(drills.size(), static_cast<std::size_t>(GetParam().earlierRuns + 1));
    EXPECT_THAT(drills.back(), ::testing::StartsWith("failed: o gbak informou: ERROR:")) << drills.back();

    // A second failure takes the first one's place: failing night after night never fills the disk.
    EXPECT_EQ(RunTool("2004-05-31 17:21:00").exitCode, 1);
    std::vector<std::string> failures;
    for (const auto& name : FolderNames(folder / "copias"))
        if (name.find(".falhou-") != std::string::npos) failures.push_back(name);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_THAT(failures[0], ::testing::EndsWith(".falhou-200405311721"));
    const std::string keptAgain = folder / ("copias/" + failures[0]);

    // The next good run drills again, passes, and is published as usual; the kept file stays.
    WrapTool("exec gbak \"$@\"\n");
    ASSERT_EQ(RunTool("2004-05-31 17:22:00").exitCode, 0);
    EXPECT_EQ(::access(keptAgain.c_str(), F_OK), 0);
    EXPECT_EQ(Drills().back(), "passed");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DamagedBackup,
    ::testing::Values(
        DamageCase{"TheOnlyBackup", "ARMAZENAR=1\n", 1, "CORVANTA.GBK", "CORVANTA.GBK.falhou-200405311720"},
        DamageCase{"TheOnlyArchive", "ARMAZENAR=1\nPACKBSE=1\n", 1, "CORVANTA-2.ZIP",
                   "CORVANTA.GBK.falhou-200405311720"},
        DamageCase{"TheOnlyCabinet", "ARMAZENAR=1\nPACKBSE=1\nPACKCAB=1\n", 1, "CORVANTA-2.CAB",
                   "CORVANTA.GBK.falhou-200405311720"},
        DamageCase{"DatedCopies", "ARMAZENAR=3\n", 3, "CORVANTA_200405311720.GBK",
                   "CORVANTA_200405311720.GBK.falhou-200405311720"}),
    [](const auto& info) { return std::string(info.param.name); });

// A unique index on what a function returns; the function changed after the rows went in, so the
// restore, building the index anew, finds duplicates and leaves the database offline.
TEST_F(RestoreDrill, ARestoreLeftOfflineFailsTheRun) {
    WriteFile(
        folder / "offline.sql",
        "CONNECT '" + server +
            "CORVANTA.FDB' USER 'SYSDBA' PASSWORD 'x';\n"
            "SET TERM ^;\nCREATE FUNCTION CHAVE(V INTEGER) RETURNS INTEGER AS BEGIN RETURN V; END^\nSET TERM ;^\n"
            "CREATE TABLE CODIGOS (V INTEGER);\nCREATE UNIQUE INDEX CODIGO_UNICO ON CODIGOS COMPUTED BY (CHAVE(V));\n"
            "INSERT INTO CODIGOS VALUES (1);\nINSERT INTO CODIGOS VALUES (2);\nCOMMIT;\n"
            "SET TERM ^;\nALTER FUNCTION CHAVE(V INTEGER) RETURNS INTEGER AS BEGIN RETURN 0; END^\nSET TERM ;^\n"
            "COMMIT;\n");
    auto prepared = RunCommand("isql-fb -q -i " + ShellQuote(folder / "offline.sql"));
    ASSERT_EQ(prepared.exitCode, 0) << prepared.output;
    WriteConfig(DrillSettings("PACKBSE=1\n"));
    auto run = RunTool("2004-05-31 17:17:00");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_THAT(run.output, ::testing::HasSubstr(
                                "falhou: a base restaurada ficou fora do ar: Database is not online due to failure to "
                                "activate one or more indices."));
    EXPECT_EQ(FolderNames(folder / "copias"), std::vector<std::string>{"CORVANTA_200405311717.GBK.falhou-200405311717"});
    EXPECT_TRUE(FolderNames(scratch).empty());
    auto status = Status("2004-05-31 17:30:00", "--json");
    EXPECT_EQ(status.exitCode, 1) << status.output;
    EXPECT_THAT(status.output, ::testing::HasSubstr("\"last_drill\":{\"result\":\"failed\""));
}

}  // namespace
