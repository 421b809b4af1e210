// The last run's result: its texts, the file beside config.ini that keeps it over a restart, and
// how every way a run ends leaves it, told before any box about it.

#include "app/history/last_result.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <ostream>

#include "app_fixture.h"
#include "platform/files.h"

using app::LastResult;
using testing_support::ReadFile;
using testing_support::WriteFile;

namespace app_testing {
namespace {

// The arguments go day, month, year, in the same order as the dates in the hint texts.
platform::DateTime At(int day, int month, int year, int hour, int minute) {
    platform::DateTime value = 0;
    platform::TryEncodeDateTime({year, month, day, hour, minute, 0, 0}, value);
    return value;
}

TEST(LastResultText, HintTellsWhenAndHowTheRunEnded) {
    // The hint gives dd/mm/yyyy hh:mm and then "concluído", "falhou:" with the cause, or
    // "cancelado". The fourth field set to true marks a cancelled run.
    EXPECT_EQ(app::LastResultHint({At(16, 12, 2026, 3, 0), true, ""}), "Último backup: 16/12/2026 03:00 – concluído");
    EXPECT_EQ(app::LastResultHint({At(1, 2, 2027, 14, 5), false, "disco cheio"}),
              "Último backup: 01/02/2027 14:05 – falhou: disco cheio");
    EXPECT_EQ(app::LastResultHint({At(1, 2, 2027, 14, 6), false, "", true}), "Último backup: 01/02/2027 14:06 – cancelado");
}

TEST(LastResultText, ShortCauseIsTheFirstLineCutOnACharacter) {
    // ShortCause drops leading blanks and keeps only the first line.
    EXPECT_EQ(app::ShortCause("  A cópia para /x não foi feita: No space left on device\nA cópia antiga /y ..."),
              "A cópia para /x não foi feita: No space left on device");
    const std::string longCause = std::string(98, 'a') + "çççç";
    const std::string cut = app::ShortCause(longCause);
    // The limit counts characters, not bytes. 98 "a" plus one "ç" plus "…" make 100, and no
    // multibyte "ç" is split.
    EXPECT_EQ(cut, std::string(98, 'a') + "ç…");  // 100 characters, the accented one whole
}

// lines holds the tool's output lines; startError holds the text given when the tool could not
// start.
struct ToolCase {
    const char* name;
    std::deque<std::string> lines;
    std::string startError;
    std::string cause;
};

void PrintTo(const ToolCase& c, std::ostream* out) { *out << c.name; }

class ToolFailure : public ::testing::TestWithParam<ToolCase> {};

TEST_P(ToolFailure, CauseIsTheToolsFirstErrorElseWhatIsKnown) {
    const auto& c = GetParam();
    EXPECT_EQ(app::ToolFailureCause(c.lines, c.startError), c.cause);
}

// The cause is the first ERROR line with its prefix dropped; else the first line of the start
// error; else the exit code from the last line; else a note that there was no result.
INSTANTIATE_TEST_SUITE_P(
    Table, ToolFailure,
    ::testing::Values(
        // What gbak says for a database that is not there.
        ToolCase{"GbakError",
                 {"gbak: ERROR:I/O error during \"open\" operation for file \"/dados/CORVANTA.FDB\"",
                  "gbak: ERROR:    Error while trying to open file", "gbak: ERROR:    No such file or directory",
                  "gbak:Exiting before completion due to errors", "1"},
                 "",
                 "I/O error during \"open\" operation for file \"/dados/CORVANTA.FDB\""},
        ToolCase{"NotStarted", {"Without result"}, "gbak não pôde ser iniciado: Permission denied\nmais",
                 "gbak não pôde ser iniciado: Permission denied"},
        ToolCase{"OnlyAnExitCode", {"gbak:readied database", "2"}, "", "o gbak terminou com o código 2"},
        ToolCase{"NoExitCode", {"Without result"}, "", "o gbak terminou sem resultado"}));

// Records each result the core tells, whether it came from a scheduled run, and how many boxes had
// already been shown, so tests can check the result came before any box.
class KeptResult : public AppFixture {
protected:
    KeptResult() {
        core.SetResultListener([this](const LastResult& result, bool scheduled) {
            told.push_back({result, scheduled, messages.shown.size()});
        });
    }
    struct Told {
        LastResult result;
        bool scheduled;
        std::size_t boxesBefore;  // boxes already shown when the result was told
    };
    std::vector<Told> told;
};

TEST_F(KeptResult, ASuccessIsKeptBesideTheSettingsAndSurvivesARestart) {
    LoadConfig(Path("copias/BASE.GBK"), 1);
    SetClock(2026, 12, 16, 3, 0);
    core.RunBackup();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].result.succeeded);
    EXPECT_FALSE(told[0].scheduled);
    EXPECT_EQ(app::LastResultPath(configPath), Path("config.last.ini"));
    // The file holds a [Settings] section with the time written as dd/mm/yyyy hh:mm:ss.
    EXPECT_EQ(ReadFile(Path("config.last.ini")),
              "[Settings]\nLASTRESULTTIME=16/12/2026 03:00:00\nLASTRESULT=concluído\n");
#ifndef _WIN32  // POSIX permissions
    struct stat info {};
    ::stat(Path("config.last.ini").c_str(), &info);
    // Masking with 07777 also catches any set-id or sticky bit.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
#endif

    // The program starts again: the result is read back before any run.
    app::BackupCore restarted{controls, ui, ibMan, configPath};
    auto kept = restarted.LastRunResult();
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(app::LastResultHint(*kept), "Último backup: 16/12/2026 03:00 – concluído");
}

TEST_F(KeptResult, AFailedToolIsToldBeforeItsBoxAndLeavesTheSettingsAlone) {
    LoadConfig(Path("copias/BASE.GBK"), 1);
    // The tool exits with code 3, which gives the cause. config.ini must stay byte for byte as it
    // was.
    SetToolExitCode(3);
    const std::string settings = ReadFile(configPath);
    core.RunBackup();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_FALSE(told[0].result.succeeded);
    EXPECT_EQ(told[0].result.cause, "o gbak terminou com o código 3");
    EXPECT_EQ(told[0].boxesBefore, 0u);
    ASSERT_EQ(messages.shown.size(), 1u);  // "Houve Falha..." came after
    EXPECT_EQ(ReadFile(configPath), settings);
    EXPECT_NE(ReadFile(Path("config.last.ini")).find("LASTRESULT=falhou: o gbak terminou com o código 3\n"),
              std::string::npos);
}

TEST_F(KeptResult, AScheduledRunThatFailsLaterKeepsTheFirstLineOfItsError) {
    // The second destination's folder does not exist, so the copy there fails after the backup
    // itself succeeded.
    testing_support::WriteFile(configPath, "[Settings]\nBROKERDIR=" + serverDir + "\nDESTINO=" + Path("copias/BASE.GBK") +
                                               "," + Path("nowhere/COPIA.BAK") +
                                               "\nARMAZENAR=1\nBACKOK=1\nBACKTIME=17:20\nBACKTIME_F=17:20\n");
    core.LoadSettings();
    // 3.0 / 86400 is three seconds as a fraction of a day, which puts the clock just past the
    // scheduled 17:20.
    platform::SetClockForTesting([] { return At(31, 5, 2004, 17, 20) + 3.0 / 86400; });
    EXPECT_THROW(core.OnScheduleTick(), std::exception);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].scheduled);
    EXPECT_FALSE(told[0].result.succeeded);
    EXPECT_EQ(told[0].result.cause.rfind("A cópia para " + Path("nowhere/COPIA.BAK") + " não foi feita: ", 0), 0u)
        << told[0].result.cause;
    EXPECT_EQ(core.LastRunResult()->cause, told[0].result.cause);
}

TEST_F(KeptResult, ARefusedRequestKeepsNothingAndLeavesTheRunsResult) {
    LoadConfig(Path("copias/BASE.GBK"), 1);
    // "Executar Agora" while the run waits for the tool: refused with the box, the run goes on.
    bool asked = false;
    // The first line of tool output starts a second RunBackup, once only. That request is refused
    // with the busy box and tells no result of its own.
    ibMan.OnLine = [&](const std::string&) {
        if (asked) return;
        asked = true;
        core.RunBackup();
    };
    core.RunBackup();
    EXPECT_EQ(messages.shown, std::vector<std::string>{"EM PROCESSO DE BACKUP..."});
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].result.succeeded);
}

// With settings in the registry, no file is written beside the settings; the result is kept only
// in memory.
TEST_F(KeptResult, WithTheRegistryStoreTheResultLivesAsLongAsTheProgram) {
    auto settings = *platform::RegistryKey::Open(platform::RegistryRoot::CurrentUser,
                                                 "Software\\Corvanta\\Fabrano\\Settings", true);
    settings.SetString("BROKERDIR", serverDir);
    settings.SetString("DESTINO", Path("copias/BASE.GBK"));
    core.LoadSettings();
    controls.SetText(app::TextControl::CopiesToKeep, "1");
    core.RunBackup();
    ASSERT_TRUE(core.LastRunResult().has_value());
    EXPECT_TRUE(core.LastRunResult()->succeeded);
    EXPECT_FALSE(platform::PathExists(Path("config.last.ini")));
}

// Symbolic links: Wine has none.
#ifndef _WIN32
TEST_F(KeptResult, ALinkInPlaceOfTheFileIsNeverWrittenThrough) {
    LoadConfig(Path("copias/BASE.GBK"), 1);
    WriteFile(Path("theirs"), "theirs");
    ::symlink(Path("theirs").c_str(), Path("config.last.ini").c_str());
    // A link stands where the result file goes. The test expects LastRunRecorded to be true and
    // the link's target to keep its contents.
    core.RunBackup();
    EXPECT_TRUE(core.LastRunRecorded());
    EXPECT_EQ(ReadFile(Path("theirs")), "theirs");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(core.LastRunResult()->succeeded);  // kept for this program all the same
}
#endif

}  // namespace
}  // namespace app_testing
