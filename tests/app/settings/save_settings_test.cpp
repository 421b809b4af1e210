#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "app/settings/backup_record.h"
#include "app/settings/conversions.h"
#include "app_fixture.h"
#include "platform/error.h"
#include "platform/files.h"
#include "texts/failure_text.h"

using app::CheckControl;
using app::TextControl;
using platform::RegistryKey;
using platform::RegistryRoot;

namespace app_testing {
namespace {

using SaveSettings = AppFixture;

TEST_F(SaveSettings, WritesEverySettingAndCarriesTheLastBackupTimeOver) {
    auto store = *RegistryKey::Open(RegistryRoot::CurrentUser, "Software\\Corvanta\\Fabrano", true);
    platform::DateTime last = 0;
    platform::TryEncodeDateTime({2004, 5, 31, 17, 20, 0, 0}, last);
    app::WriteLastBackupTime(configPath, last);  // no config.ini yet: the registry store

    controls.SetText(TextControl::ServerFolder, serverDir);
    controls.SetText(TextControl::Destinations, "\"" + Path("a b/x.gbk") + "\"");
    controls.SetText(TextControl::CopiesToKeep, "3");
    controls.SetChecked(CheckControl::Active, true);
    core.SaveSettings();

    // A new file, in the host's line breaks.
    EXPECT_EQ(testing_support::ReadFile(configPath),
              testing_support::HostLines(
                  "[Settings]\nBACKTIME=17:20\nBROKERDIR=" + serverDir +
                  "\nPACKBSE=0\nPACKLOG=0\nPACKCAB=0\nBACKOK=1\nVERBOSE=0\nBD=\nDESTINO=\"" + Path("a b/x.gbk") +
                  "\"\nBACKTIME_F=17:20\nINTERVALO=02:00\nARMAZENAR=3\nLASTBACKTIME=31/05/2004 17:20:00\n"));
#ifndef _WIN32  // POSIX permissions
    struct stat info {};
    ::stat(configPath.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
#endif
    // The reload reads the quoted destination back as it was written: one path with a blank.
    EXPECT_EQ(core.Loaded().destinations, std::vector<std::string>{Path("a b/x.gbk")});
    EXPECT_TRUE(timer.Enabled());
    EXPECT_DOUBLE_EQ(app::ReadLastBackupTime(configPath), last);
}

// The user's own configuration folder, where an installed program keeps its settings, may not be
// there before the first "Salvar". (The POSIX one, chosen by XDG_CONFIG_HOME.)
#ifndef _WIN32
TEST_F(SaveSettings, TheFirstSaveMakesTheUsersSettingsFolder) {
    testing_support::ScopedEnvironment xdg("XDG_CONFIG_HOME", Path("home/.config"));
    const std::string file = Path("home/.config/fabrano/config.ini");
    core.SetConfigPath(file);
    controls.SetText(TextControl::ServerFolder, serverDir);
    controls.SetText(TextControl::CopiesToKeep, "3");
    core.SaveSettings();
    EXPECT_NE(testing_support::ReadFile(file).find("ARMAZENAR=3"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(Path("home/.config/fabrano").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}
#endif

// An empty copy box (an installation coming from the registry store) keeps one copy; text that is
// no number stops the save before anything is written, instead of leaving half the keys new.
TEST_F(SaveSettings, TheCopyCountIsCheckedBeforeAnythingIsWritten) {
    controls.SetText(TextControl::ServerFolder, serverDir);
    controls.SetText(TextControl::CopiesToKeep, "");
    core.SaveSettings();
    EXPECT_NE(testing_support::ReadFile(configPath).find(testing_support::HostLines("ARMAZENAR=1\n")),
              std::string::npos);
    EXPECT_EQ(controls.Text(TextControl::CopiesToKeep), "1");

    const std::string before = testing_support::ReadFile(configPath);
    controls.SetText(TextControl::StartTime, "09:00");
    controls.SetText(TextControl::CopiesToKeep, "3x");
    try {
        core.SaveSettings();
        FAIL();
    } catch (const platform::Error& e) {
        EXPECT_STREQ(e.what(), "'3x' não é um valor inteiro válido");
    }
    EXPECT_EQ(testing_support::ReadFile(configPath), before);
}

// "Salvar" without "Ativar" reloads too: the next "Executar Agora" goes by what was just saved, and
// the schedule stays off.
TEST_F(SaveSettings, WithoutAtivarTheSavedSettingsAreLoadedAndTheScheduleStaysOff) {
    WriteConfig("BROKERDIR=" + serverDir + "\nARMAZENAR=2\n");
    core.LoadSettings();
    controls.SetText(TextControl::Destinations, Path("copias/NOVO.GBK"));
    core.SaveSettings();
    EXPECT_EQ(core.Loaded().backupPath, Path("copias/NOVO.GBK"));
    EXPECT_FALSE(core.HasUnsavedEdits());
    EXPECT_FALSE(timer.Enabled());
    // No last backup anywhere: written as never.
    EXPECT_NE(testing_support::ReadFile(configPath).find("LASTBACKTIME=30/12/1899"), std::string::npos);
    EXPECT_EQ(app::ReadLastBackupTime(configPath), 0.0);
}

// "Cancelar" puts back what is stored, and the schedule runs again when the stored settings say so.
TEST_F(SaveSettings, CancelPutsTheStoredValuesBack) {
    for (const char* active : {"1", "0"}) {
        WriteConfig("BROKERDIR=" + serverDir + "\nBACKOK=" + active + "\nBD=CORVANTA\n");
        core.LoadSettings();
        timer.SetEnabled(false);  // the window is open
        controls.SetText(TextControl::DatabaseAlias, "VENDARIS");
        controls.SetChecked(CheckControl::Active, std::string(active) == "0");
        EXPECT_TRUE(core.HasUnsavedEdits());
        core.DiscardChanges();
        EXPECT_EQ(controls.Text(TextControl::DatabaseAlias), "CORVANTA");
        EXPECT_FALSE(core.HasUnsavedEdits());
        EXPECT_EQ(timer.Enabled(), std::string(active) == "1");
    }
}

struct SavingCase {
    const char* name;
    std::string lines;                  // the window's settings, as config.ini lines, loaded before the edit
    std::vector<std::string> problems;  // what "Salvar" tells first; {} for nothing
};

void PrintTo(const SavingCase& c, std::ostream* out) { *out << c.name; }

class ProblemsBeforeSaving : public AppFixture, public ::testing::WithParamInterface<SavingCase> {};

// Loaded from a file, then checked as the window holds them: the texts name what they found.
TEST_P(ProblemsBeforeSaving, AreToldWithWhatTheyConcern) {
    std::string lines = GetParam().lines;
    for (const auto& [mark, value] : {std::pair<std::string, std::string>{"$SERVER", serverDir}, {"$ROOT", Path("")}})
        for (auto at = lines.find(mark); at != std::string::npos; at = lines.find(mark))
            lines.replace(at, mark.size(), value);
    WriteConfig(lines);
    try {
        core.LoadSettings();
    } catch (const platform::Error&) {
        // a window with settings that do not load is still saved from
    }
    std::vector<std::string> problems;
    for (const auto& problem : core.ProblemsBeforeSaving()) {
        std::string text = problem;
        for (const auto& [value, mark] :
             {std::pair<std::string, std::string>{serverDir, "$SERVER"}, {Path(""), "$ROOT"}})
            for (auto at = text.find(value); at != std::string::npos; at = text.find(value))
                text.replace(at, value.size(), mark);
        problems.push_back(text);
    }
    EXPECT_EQ(problems, GetParam().problems);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProblemsBeforeSaving,
    ::testing::Values(
        SavingCase{"Sound", "BROKERDIR=$SERVER\nBD=CORVANTA\nBACKOK=1\nBACKTIME=08:00\nBACKTIME_F=18:00\n", {}},
        SavingCase{"OneSlotADay", "BROKERDIR=$SERVER\nBD=CORVANTA\nBACKOK=1\nBACKTIME=18:30\nBACKTIME_F=18:30\n", {}},
        SavingCase{"EndBeforeStart",
                   "BROKERDIR=$SERVER\nBD=CORVANTA\nBACKOK=1\nBACKTIME=18:30\nBACKTIME_F=17:20\n",
                   {"O horário final (17:20) é anterior ao inicial (18:30): o agendamento nunca fará um backup."}},
        // Without "Ativar" the window's times are not used by anything.
        SavingCase{
            "EndBeforeStartWithoutAtivar", "BROKERDIR=$SERVER\nBD=CORVANTA\nBACKTIME=18:30\nBACKTIME_F=17:20\n", {}},
        SavingCase{
            "BrokerMissing", "BROKERDIR=$ROOTnada/\nBD=CORVANTA\n", {"A pasta do Broker não existe: \"$ROOTnada/\""}},
        SavingCase{"NoDataSourceFile",
                   "BROKERDIR=$ROOTcopias\nBD=CORVANTA\n",
                   {"Configuração do Servidor não encontrada... (não há zopdatasources.ini em \"$ROOTcopias\")"}},
        SavingCase{"UnknownAlias",
                   "BROKERDIR=$SERVER\nBD=OUTRA\n",
                   {"O banco \"OUTRA\" não está na seção DataSources de $SERVERzopdatasources.ini."}},
        SavingCase{"RelativeDestination",
                   "BROKERDIR=$SERVER\nBD=CORVANTA\nDESTINO=copias/BASE.GBK\n",
                   {"O destino \"copias/BASE.GBK\" não é um caminho completo (a partir da raiz): confira "
                    "\"Destino:\"."}},
        SavingCase{
            "Several",
            "BROKERDIR=$ROOTnada\nBD=CORVANTA\nBACKOK=1\nBACKTIME=10:00\nBACKTIME_F=09:00\nDESTINO=,$ROOTx.GBK\n",
            {"O horário final (09:00) é anterior ao inicial (10:00): o agendamento nunca fará um backup.",
             "A pasta do Broker não existe: \"$ROOTnada\"",
             "O primeiro destino do backup está vazio: confira \"Destino:\"."}}),
    [](const ::testing::TestParamInfo<SavingCase>& info) { return std::string(info.param.name); });

TEST_F(SaveSettings, RefusedWriteNamesTheFile) {
    core.SetConfigPath(Path("no-such-folder/config.ini"));
    controls.SetText(TextControl::CopiesToKeep, "1");
    try {
        core.SaveSettings();
        FAIL();
    } catch (const platform::Error& e) {
        EXPECT_EQ(texts::FailureText(e), "Incapaz de gravar para " + Path("no-such-folder/config.ini"));
    }
}

// Symbolic links, owners and modes: Wine shows none of them.
#ifndef _WIN32

// An administrator's config.ini linked from elsewhere and given to the service user: a save from
// root updates the file the link points to and leaves link, owner and mode as they were.
TEST_F(SaveSettings, KeepsTheLinkTheOwnerAndTheMode) {
    testing_support::MakeFolders(Path("etc"));
    const std::string real = Path("etc/fabrano.ini");
    testing_support::WriteFile(real, "; settings of this server\n[Settings]\nDBPASSWORD=s3cret\n");
    ::chmod(real.c_str(), 0640);
    const bool root = ::geteuid() == 0;
    if (root) ::chown(real.c_str(), 65534, 65534);
    ::symlink("etc/fabrano.ini", configPath.c_str());

    controls.SetText(TextControl::ServerFolder, serverDir);
    controls.SetText(TextControl::CopiesToKeep, "2");
    core.SaveSettings();

    struct stat link {
    }, file{};
    ::lstat(configPath.c_str(), &link);
    ::stat(real.c_str(), &file);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_EQ(file.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(file.st_uid, 65534u);
    }
    const std::string written = testing_support::ReadFile(real);
    EXPECT_EQ(written.rfind("; settings of this server\n[Settings]\nDBPASSWORD=s3cret\n", 0), 0u) << written;
    EXPECT_NE(written.find("ARMAZENAR=2"), std::string::npos) << written;
}

// What could not be read is never replaced: here a link to a file that is gone, which a replacing
// write would have turned into a plain file with only the saved keys.
TEST_F(SaveSettings, NeverReplacesAFileItCouldNotRead) {
    ::symlink("etc/moved.ini", configPath.c_str());
    controls.SetText(TextControl::CopiesToKeep, "1");
    try {
        core.SaveSettings();
        FAIL() << "the save went on";
    } catch (const platform::Error& e) {
        EXPECT_EQ(texts::FailureText(e).rfind("Não foi possível ler " + configPath + ": ", 0), 0u)
            << texts::FailureText(e);
    }
    struct stat link {};
    ::lstat(configPath.c_str(), &link);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_FALSE(platform::PathExists(Path("etc")));
}

#endif

}  // namespace
}  // namespace app_testing
