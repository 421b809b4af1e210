#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "app/settings/backup_record.h"
#include "app_fixture.h"
#include "platform/error.h"
#include "platform/files.h"
#include "texts/failure_text.h"

using app::CheckControl;
using app::TextControl;
using platform::RegistryKey;
using platform::RegistryRoot;
using testing_support::HostPath;
using testing_support::NativePath;

namespace app_testing {
namespace {

using LoadSettings = AppFixture;

TEST_F(LoadSettings, FromConfigFileWithDefaults) {
    WriteConfig("BROKERDIR=" + serverDir + "\nPACKBSE=1\nPACKCAB=0x1\nBACKOK=1\nBACKTIME=08:00\nDBPASSWORD=s3cret\n");
    core.LoadSettings();
    EXPECT_EQ(controls.Text(TextControl::StartTime), "08:00");
    EXPECT_EQ(controls.Text(TextControl::EndTime), "08:00");  // the end time defaults to the start
    EXPECT_EQ(controls.Text(TextControl::RepeatInterval), "00:00");
    EXPECT_EQ(controls.Text(TextControl::CopiesToKeep), "1");
    EXPECT_EQ(controls.Text(TextControl::DatabaseAlias), "CORVANTA");
    EXPECT_TRUE(controls.Checked(CheckControl::CabinetFormat));
    EXPECT_TRUE(controls.LogsVisible());
    EXPECT_FALSE(controls.Checked(CheckControl::Verbose));
    EXPECT_EQ(core.Loaded().serverDir, serverDir);
    EXPECT_EQ(core.Loaded().databasePath, serverDir + "CORVANTA.FDB");
    EXPECT_EQ(core.Loaded().countersPath, serverDir + "counters.qel");
    // An empty destination becomes the server's BACKUP folder and the database's file name.
    EXPECT_EQ(controls.Text(TextControl::Destinations), serverDir + NativePath("BACKUP/CORVANTA.FDB.GBK"));
    EXPECT_EQ(core.Loaded().backupPath, serverDir + NativePath("BACKUP/CORVANTA.FDB.GBK"));
    // A load only reads: the folder is a run's to make, as the settings may be another user's.
    EXPECT_FALSE(platform::PathExists(serverDir + "BACKUP"));
    EXPECT_TRUE(timer.Enabled());
    EXPECT_EQ(ibMan.Password, "s3cret");
    EXPECT_EQ(ibMan.Username, "SYSDBA");
}

// A copy count no run can use stops the load, as every other settings error does, instead of a run
// that fails once under way; counts below one still load (the newest copy is kept).
TEST_F(LoadSettings, ACopyCountBeyondAnyNumberIsASettingsError) {
    for (const std::string count : {"99999999999999", "-99999999999999", "99999999999999999999999"}) {
        WriteConfig("BROKERDIR=" + serverDir + "\nARMAZENAR=" + count + "\n");
        try {
            core.LoadSettings();
            FAIL() << count << " was loaded";
        } catch (const platform::Error& e) {
            EXPECT_EQ(texts::FailureText(e), "ARMAZENAR=" + count + " em " + configPath +
                                                 " não é válido: use um número inteiro de cópias até 2147483647.");
        }
    }
    for (const std::string count : {"2147483647", "0", "-1"}) {
        WriteConfig("BROKERDIR=" + serverDir + "\nARMAZENAR=" + count + "\n");
        EXPECT_NO_THROW(core.LoadSettings()) << count;
        EXPECT_EQ(controls.Text(TextControl::CopiesToKeep), count);
    }
}

TEST_F(LoadSettings, ServerFolderGetsItsSeparatorOnlyWhenNeeded) {
    std::string withoutSlash = serverDir.substr(0, serverDir.size() - 1);
    WriteConfig("BROKERDIR=" + withoutSlash + "\n");
    core.LoadSettings();
    EXPECT_EQ(core.Loaded().serverDir, serverDir);

    WriteConfig("BROKERDIR=" + Path("empty/") + "\nBACKOK=1\n");
    timer.SetEnabled(true);
    try {
        core.LoadSettings();
        FAIL();
    } catch (const platform::Error& e) {
        // The folder looked in is named: "not found" alone leaves the user guessing.
        EXPECT_EQ(texts::FailureText(e), "Configuração do Servidor não encontrada... (não há zopdatasources.ini em \"" +
                                             Path("empty/") + "\")");
    }
    EXPECT_EQ(core.Loaded().serverDir, Path("empty//"));
    EXPECT_FALSE(timer.Enabled());
}

TEST_F(LoadSettings, FromRegistryStoreWhenThereIsNoConfigFile) {
    auto settings = *RegistryKey::Open(RegistryRoot::CurrentUser, "Software\\Corvanta\\Fabrano\\Settings", true);
    settings.SetString("BROKERDIR", serverDir);
    settings.SetString("DESTINO", Path("copias/BASE.GBK"));
    settings.SetString("VERBOSE", "1");
    settings.SetString("ARMAZENAR", "5");  // not read from this store
    core.LoadSettings();
    EXPECT_TRUE(controls.Checked(CheckControl::Verbose));
    EXPECT_EQ(controls.Text(TextControl::StartTime), "18:30");
    // What this store lacks takes config.ini's defaults: a window that can run, and can back up.
    EXPECT_EQ(controls.Text(TextControl::EndTime), "18:30");
    EXPECT_EQ(controls.Text(TextControl::RepeatInterval), "00:00");
    EXPECT_EQ(controls.Text(TextControl::CopiesToKeep), "1");
    EXPECT_EQ(core.Loaded().backupPath, Path("copias/BASE.GBK"));
}

// The server's folder when nothing names one, on each system.
#ifdef _WIN32
const char* kDefaultServerFolder = "c:\\zop\\";
#else
const char* kDefaultServerFolder = "/opt/zop/";
#endif

TEST_F(LoadSettings, NoStoreAtAllCreatesNothingAndFailsOnTheDefaultFolder) {
#ifndef _WIN32  // the registry's files of POSIX
    const auto registryBefore = testing_support::FolderNames(Path("registry"));
#endif
    EXPECT_THROW(core.LoadSettings(), platform::Error);
    EXPECT_FALSE(RegistryKey::Exists(RegistryRoot::CurrentUser, "Software\\Corvanta\\Fabrano"));
#ifndef _WIN32
    EXPECT_EQ(testing_support::FolderNames(Path("registry")), registryBefore);
#endif
    EXPECT_EQ(controls.Text(TextControl::ServerFolder), kDefaultServerFolder);
    EXPECT_EQ(controls.Text(TextControl::DatabaseAlias), "CORVANTA");
    EXPECT_FALSE(timer.Enabled());
}

TEST_F(LoadSettings, CountersFolderFromTheRegistry) {
    WriteConfig("BROKERDIR=" + serverDir + "\n");
    auto key = *RegistryKey::Open(RegistryRoot::CurrentUser, "SOFTWARE\\QUENDREL\\VELTA\\QELLIB", true);
    key.SetString("CounterPath", HostPath("/var/qel"));
    core.LoadSettings();
    EXPECT_EQ(core.Loaded().countersPath, HostPath("/var/qel/counters.qel"));

    key.SetValue("CounterPath", platform::kRegDword, std::string(4, '\0'));
    try {
        core.LoadSettings();
        FAIL();
    } catch (const platform::Error& e) {
        EXPECT_STREQ(e.what(), "Tipo de dado inválido para 'CounterPath'");
    }
}

TEST_F(LoadSettings, UnknownAliasAndBlankDestination) {
    WriteConfig("BROKERDIR=" + serverDir + "\nBD=OUTRA\n");
    core.LoadSettings();
    EXPECT_EQ(core.Loaded().databasePath, "");
    EXPECT_EQ(core.Loaded().backupPath, serverDir + NativePath("BACKUP/.GBK"));

    // Quoted, the blanks are one path, which names no place from the root.
    WriteConfig("BROKERDIR=" + serverDir + "\nDESTINO=\"   \"\n");
    try {
        core.LoadSettings();
        FAIL();
    } catch (const platform::Error& e) {
        EXPECT_STREQ(e.what(), "O destino \"   \" não é um caminho completo (a partir da raiz): confira \"Destino:\".");
    }
    // Typed in the window, blanks alone are no item at all.
    controls.SetText(TextControl::Destinations, "   ");
    core.BuildDestinations();
    EXPECT_TRUE(core.Loaded().destinations->empty());
}

TEST_F(LoadSettings, StartUpSwallowsAFailedLoad) {
    core.LoadAtStart();
    EXPECT_FALSE(core.Busy());
    EXPECT_FALSE(timer.Enabled());
    EXPECT_TRUE(messages.shown.empty());
}

// The registry's files of POSIX, its folder and the user's home:
#ifndef _WIN32

// Loading reads, whichever store serves: the registry file keeps its bytes and its time, and no
// folder or file appears where the store would be, also where it cannot be made or there is no home.
struct QuietLoadCase {
    const char* name;
    bool withConfigFile;
    const char* registry;  // FABRANO_REGISTRY: below the test folder, or a path as given when it starts with '/'
    const char* home;
};

void PrintTo(const QuietLoadCase& c, std::ostream* out) { *out << c.name; }

class LoadWritesNothing : public AppFixture, public ::testing::WithParamInterface<QuietLoadCase> {};

TEST_P(LoadWritesNothing, InEitherStore) {
    const auto& c = GetParam();
    const std::string registryFolder = *c.registry == '/' ? std::string(c.registry)
                                       : *c.registry      ? Path(c.registry)
                                                          : std::string();
    testing_support::ScopedEnvironment registryVariable("FABRANO_REGISTRY", registryFolder);
    testing_support::ScopedEnvironment configHome("XDG_CONFIG_HOME", "");
    testing_support::ScopedEnvironment home("HOME", c.home);
    const std::string handWritten =
        "REGEDIT4\n\n; written by hand\n[HKEY_CURRENT_USER\\Software\\Corvanta\\Fabrano\\Settings]\n"
        "\"BROKERDIR\" = \"" +
        serverDir + "\"\n\"BACKOK\"=\"0x1\"\n";
    const std::string userFile = registryFolder + "/HKEY_CURRENT_USER.reg";
    if (c.withConfigFile) {
        WriteConfig("BROKERDIR=" + serverDir + "\nBACKOK=1\n");
    } else {
        testing_support::MakeFolders(registryFolder);
        testing_support::WriteFile(userFile, handWritten);
    }
    struct stat before {};
    ::stat(userFile.c_str(), &before);
    const auto folderBefore = testing_support::FolderNames(folder.Path());
    const bool rootHadConfig = ::access("/.config", F_OK) == 0;

    core.LoadSettings();
    EXPECT_EQ(core.Loaded().serverDir, serverDir);
    EXPECT_TRUE(timer.Enabled());
    EXPECT_EQ(core.Loaded().countersPath, serverDir + "counters.qel");

    if (!c.withConfigFile) {
        struct stat after {};
        ::stat(userFile.c_str(), &after);
        EXPECT_EQ(testing_support::ReadFile(userFile), handWritten);
        EXPECT_TRUE(after.st_mtim.tv_sec == before.st_mtim.tv_sec && after.st_mtim.tv_nsec == before.st_mtim.tv_nsec);
        EXPECT_EQ(testing_support::FolderNames(registryFolder), std::vector<std::string>{"HKEY_CURRENT_USER.reg"});
    }
    EXPECT_EQ(testing_support::FolderNames(folder.Path()), folderBefore);
    EXPECT_EQ(::access("/.config", F_OK) == 0, rootHadConfig);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadWritesNothing,
    ::testing::Values(QuietLoadCase{"RegistryStoreInUse", false, "by-hand", "/root"},
                      QuietLoadCase{"ConfigFileAndNoRegistryFolder", true, "no/registry/here", "/root"},
                      QuietLoadCase{"ConfigFileAndARegistryFolderThatCannotBe", true, "/dev/null/registry", "/root"},
                      QuietLoadCase{"ConfigFileAndNoHome", true, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

#endif

// A config.ini that is there but cannot be read must not pass for "no settings": the load names it,
// and at start-up the window says so instead of starting on defaults.
struct UnreadableConfigCase {
    const char* name;
    void (*make)(const std::string& path);
};

void PrintTo(const UnreadableConfigCase& c, std::ostream* out) { *out << c.name; }

class UnreadableConfig : public AppFixture, public ::testing::WithParamInterface<UnreadableConfigCase> {};

TEST_P(UnreadableConfig, IsAnErrorThatNamesItAlsoAtStartUp) {
    GetParam().make(configPath);
    try {
        core.LoadSettings();
        FAIL() << "the load went on";
    } catch (const platform::Error& e) {
        EXPECT_EQ(texts::FailureText(e).rfind("Não foi possível ler " + configPath + ": ", 0), 0u)
            << texts::FailureText(e);
    }
    core.LoadAtStart();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].rfind("error: Não foi possível ler " + configPath + ": ", 0), 0u) << messages.shown[0];
    EXPECT_FALSE(timer.Enabled());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableConfig,
    ::testing::Values(
        UnreadableConfigCase{"FolderInItsPlace", [](const std::string& p) { testing_support::MakeFolders(p); }}
#ifndef _WIN32  // symbolic links: Wine has none
        ,
        UnreadableConfigCase{"LinkToNowhere", [](const std::string& p) { ::symlink("nowhere.ini", p.c_str()); }}
#endif
        ),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace app_testing
