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

    controls.SetText(TextControl::EdBrok, serverDir);
    controls.SetText(TextControl::EdDestino, "\"" + Path("a b/x.gbk") + "\"");
    controls.SetText(TextControl::edArmazenar, "3");
    controls.SetChecked(CheckControl::ckActv, true);
    main.Button1Click();

    EXPECT_EQ(testing_support::ReadFile(configPath),
              "[Settings]\nBACKTIME=17:20\nBROKERDIR=" + serverDir +
                  "\nPACKBSE=0\nPACKLOG=0\nPACKCAB=0\nBACKOK=1\nVERBOSE=0\nBD=\nDESTINO=\"" + Path("a b/x.gbk") +
                  "\"\nBACKTIME_F=17:20\nINTERVALO=02:00\nARMAZENAR=3\nLASTBACKTIME=31/05/2004 17:20:00\n");
    struct stat info {};
    ::stat(configPath.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The reload reads the quoted destination back without its marks: two items now.
    EXPECT_EQ(main.Destinations->size(), 2u);
    EXPECT_TRUE(timer.Enabled());
    EXPECT_DOUBLE_EQ(app::ReadLastBackupTime(configPath), last);
}

TEST_F(SaveSettings, EmptyCopyCountStopsAfterTheKeysBeforeIt) {
    controls.SetText(TextControl::EdBrok, serverDir);
    try {
        main.Button1Click();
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
    main.LoadSettings();
    std::string loadedBackup = main.BackupPath;
    controls.SetText(TextControl::EdDestino, Path("copias/NOVO.GBK"));
    main.Button1Click();
    EXPECT_EQ(main.BackupPath, loadedBackup);
    EXPECT_FALSE(timer.Enabled());
    // No last backup anywhere: written as never.
    EXPECT_NE(testing_support::ReadFile(configPath).find("LASTBACKTIME=30/12/1899"), std::string::npos);
    EXPECT_EQ(app::ReadLastBackupTime(configPath), 0.0);
}

TEST_F(SaveSettings, CancelReloadsOnlyWithAtivar) {
    WriteConfig("BROKERDIR=" + serverDir + "\nBACKOK=1\nBD=CORVANTA\n");
    main.LoadSettings();
    controls.SetText(TextControl::CbBD, "VENDARIS");
    main.Button2Click();
    EXPECT_EQ(controls.Text(TextControl::CbBD), "CORVANTA");

    controls.SetChecked(CheckControl::ckActv, false);
    controls.SetText(TextControl::CbBD, "VENDARIS");
    main.Button2Click();
    EXPECT_EQ(controls.Text(TextControl::CbBD), "VENDARIS");
}

TEST_F(SaveSettings, RefusedWriteNamesTheFile) {
    main.ConfigPath = Path("no-such-folder/config.ini");
    controls.SetText(TextControl::edArmazenar, "1");
    try {
        main.Button1Click();
        FAIL();
    } catch (const platform::Error& e) {
        EXPECT_EQ(std::string(e.what()), "Incapaz de gravar para " + Path("no-such-folder/config.ini"));
    }
}

}  // namespace
}  // namespace app_testing
