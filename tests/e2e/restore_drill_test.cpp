// Restore drills against the real tool: the run's backup, plain or packed, restored into a scratch
// folder and held against what the backup wrote; damage, and a restore left offline, fail the run.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

// The backup is damaged once the tool has written it; the drill catches it, the run fails, and the
// older copies, the only ones known to restore, all stay.
TEST_F(RestoreDrill, ABackupDamagedAfterTheToolFailsTheRunAndKeepsTheOlderCopies) {
    WriteConfig("TESTARESTAURO=0\n");
    for (const char* now : {"2004-05-31 17:17:00", "2004-05-31 17:18:00", "2004-05-31 17:19:00"})
        ASSERT_EQ(RunTool(now).exitCode, 0);
    // Eight bytes in the middle of the backup turned to 0xff after the tool ended well.
    WrapTool(
        "gbak \"$@\" || exit $?\n"
        "if [ \"$1\" = -G ]; then\n"
        "  for last; do :; done\n"
        "  size=$(stat -c %s \"$last\")\n"
        "  printf '\\377\\377\\377\\377\\377\\377\\377\\377' | "
        "dd of=\"$last\" bs=1 seek=$((size / 2)) conv=notrunc 2>/dev/null\n"
        "fi\n");
    WriteConfig(DrillSettings(""));
    auto run = RunTool("2004-05-31 17:20:00");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_THAT(run.output, ::testing::HasSubstr("O teste de restauração de " +
                                                 folder / "copias/CORVANTA_200405311720.GBK" + " falhou: "));
    EXPECT_THAT(run.output, ::testing::HasSubstr("As cópias antigas foram mantidas"));
    const std::vector<std::string> all{"CORVANTA_200405311717.GBK", "CORVANTA_200405311718.GBK",
                                       "CORVANTA_200405311719.GBK", "CORVANTA_200405311720.GBK"};
    EXPECT_EQ(FolderNames(folder / "copias"), all);
    EXPECT_EQ(FolderNames(folder / "espelho"), all);
    EXPECT_TRUE(FolderNames(scratch).empty());
    auto drills = Drills();
    ASSERT_EQ(drills.size(), 4u);
    EXPECT_THAT(drills[3], ::testing::StartsWith("failed: o gbak informou: ERROR:")) << drills[3];
}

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
    EXPECT_EQ(FolderNames(folder / "copias"), std::vector<std::string>{"CORVANTA_200405311717-1.ZIP"});
    EXPECT_TRUE(FolderNames(scratch).empty());
    auto status = Status("2004-05-31 17:30:00", "--json");
    EXPECT_EQ(status.exitCode, 1) << status.output;
    EXPECT_THAT(status.output, ::testing::HasSubstr("\"last_drill\":{\"result\":\"failed\""));
}

}  // namespace
