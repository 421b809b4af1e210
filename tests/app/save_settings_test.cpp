#include <sys/stat.h>

#include "app/backup_record.h"
#include "app/conversions.h"
#include "app_fixture.h"
#include "platform/error.h"
#include "platform/files.h"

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

    EXPECT_EQ(testing_support::ReadFile(configPath),
              "[Settings]\nBACKTIME=17:20\nBROKERDIR=" + serverDir +
                  "\nPACKBSE=0\nPACKLOG=0\nPACKCAB=0\nBACKOK=1\nVERBOSE=0\nBD=\nDESTINO=\"" + Path("a b/x.gbk") +
                  "\"\nBACKTIME_F=17:20\nINTERVALO=02:00\nARMAZENAR=3\nLASTBACKTIME=31/05/2004 17:20:00\n");
    struct stat info {};
    ::stat(configPath.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The reload reads the quoted destination back without its marks: two items now.
    EXPECT_EQ(core.Loaded().destinations->size(), 2u);
    EXPECT_TRUE(timer.Enabled());
    EXPECT_DOUBLE_EQ(app::ReadLastBackupTime(configPath), last);
}

// The user's own configuration folder, where an installed program keeps its settings, may not be
// there before the first "Salvar".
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

TEST_F(SaveSettings, EmptyCopyCountStopsAfterTheKeysBeforeIt) {
    controls.SetText(TextControl::ServerFolder, serverDir);
    try {
        core.SaveSettings();
        FAIL();
    } catch (const platform::Error& e) {
        EXPECT_STREQ(e.what(), "'' não é um valor inteiro válido");
    }
    std::string written = testing_support::ReadFile(configPath);
    EXPECT_NE(written.find("INTERVALO=02:00"), std::string::npos);
    EXPECT_EQ(written.find("ARMAZENAR"), std::string::npos);
}

TEST_F(SaveSettings, WithoutAtivarNothingIsReloaded) {
    WriteConfig("BROKERDIR=" + serverDir + "\nARMAZENAR=2\n");
    core.LoadSettings();
    std::string loadedBackup = core.Loaded().backupPath;
    controls.SetText(TextControl::Destinations, Path("copias/NOVO.GBK"));
    core.SaveSettings();
    EXPECT_EQ(core.Loaded().backupPath, loadedBackup);
    EXPECT_FALSE(timer.Enabled());
    // No last backup anywhere: written as never.
    EXPECT_NE(testing_support::ReadFile(configPath).find("LASTBACKTIME=30/12/1899"), std::string::npos);
    EXPECT_EQ(app::ReadLastBackupTime(configPath), 0.0);
}

TEST_F(SaveSettings, CancelReloadsOnlyWithAtivar) {
    WriteConfig("BROKERDIR=" + serverDir + "\nBACKOK=1\nBD=CORVANTA\n");
    core.LoadSettings();
    controls.SetText(TextControl::DatabaseAlias, "VENDARIS");
    core.DiscardChanges();
    EXPECT_EQ(controls.Text(TextControl::DatabaseAlias), "CORVANTA");

    controls.SetChecked(CheckControl::Active, false);
    controls.SetText(TextControl::DatabaseAlias, "VENDARIS");
    core.DiscardChanges();
    EXPECT_EQ(controls.Text(TextControl::DatabaseAlias), "VENDARIS");
}

TEST_F(SaveSettings, RefusedWriteNamesTheFile) {
    core.SetConfigPath(Path("no-such-folder/config.ini"));
    controls.SetText(TextControl::CopiesToKeep, "1");
    try {
        core.SaveSettings();
        FAIL();
    } catch (const platform::Error& e) {
        EXPECT_EQ(std::string(e.what()), "Incapaz de gravar para " + Path("no-such-folder/config.ini"));
    }
}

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

    struct stat link {}, file {};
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
        EXPECT_EQ(std::string(e.what()).rfind("Não foi possível ler " + configPath + ": ", 0), 0u) << e.what();
    }
    struct stat link {};
    ::lstat(configPath.c_str(), &link);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_FALSE(platform::PathExists(Path("etc")));
}

}  // namespace
}  // namespace app_testing
