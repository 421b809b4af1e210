/*
 * Checks how the main form loads its settings through AppFixture. When a config file exists, it is
 * read; otherwise the registry store is read. The load fills the window's controls, derives the
 * database, counters and backup paths from the server folder, and sets the timer and the database
 * credentials. Each test prepares a config file or registry values, calls LoadSettings and
 * compares controls and fields. A load that fails throws platform::Error with the message the user
 * would see, and the timer is left disabled.
 */
#include "app/backup_record.h"
#include "app_fixture.h"
#include "platform/error.h"
#include "platform/files.h"

using app::CheckControl;
using app::TextControl;
using platform::RegistryKey;
using platform::RegistryRoot;

namespace app_testing {
namespace {

using LoadSettings = AppFixture;

TEST_F(LoadSettings, FromConfigFileWithDefaults) {
    // PACKCAB given as "0x1" still checks rbCab, and BACKOK=1 turns the timer on. With no BD key
    // the alias is CORVANTA, the interval is "00:00" and the count to keep is "1".
    WriteConfig("BROKERDIR=" + serverDir + "\nPACKBSE=1\nPACKCAB=0x1\nBACKOK=1\nBACKTIME=08:00\nDBPASSWORD=s3cret\n");
    main.LoadSettings();
    EXPECT_EQ(controls.Text(TextControl::EdHora), "08:00");
    EXPECT_EQ(controls.Text(TextControl::edHora1), "08:00");  // the end time defaults to the start
    EXPECT_EQ(controls.Text(TextControl::edIntervalo), "00:00");
    EXPECT_EQ(controls.Text(TextControl::edArmazenar), "1");
    EXPECT_EQ(controls.Text(TextControl::CbBD), "CORVANTA");
    EXPECT_TRUE(controls.Checked(CheckControl::rbCab));
    EXPECT_TRUE(controls.LogsVisible());
    EXPECT_FALSE(controls.Checked(CheckControl::ckVerb));
    EXPECT_EQ(main.ServerDir, serverDir);
    // The database is the server folder plus the alias plus ".FDB", for example serverDir +
    // "CORVANTA.FDB".
    EXPECT_EQ(main.DatabasePath, serverDir + "CORVANTA.FDB");
    EXPECT_EQ(main.CountersPath, serverDir + "counters.qel");
    // An empty destination becomes the server's BACKUP folder and the database's file name.
    EXPECT_EQ(controls.Text(TextControl::EdDestino), serverDir + "BACKUP/CORVANTA.FDB.GBK");
    EXPECT_EQ(main.BackupPath, serverDir + "BACKUP/CORVANTA.FDB.GBK");
    EXPECT_TRUE(platform::DirectoryExists(serverDir + "BACKUP"));
    EXPECT_TRUE(timer.Enabled());
    EXPECT_EQ(ibMan.Password, "s3cret");
    EXPECT_EQ(ibMan.Username, "SYSDBA");
}

TEST_F(LoadSettings, ServerFolderGetsItsSeparatorOnlyWhenNeeded) {
    // serverDir ends in a separator. It is removed here, so the load must add exactly one back for
    // ServerDir to equal serverDir again.
    std::string withoutSlash = serverDir.substr(0, serverDir.size() - 1);
    WriteConfig("BROKERDIR=" + withoutSlash + "\n");
    main.LoadSettings();
    EXPECT_EQ(main.ServerDir, serverDir);

    WriteConfig("BROKERDIR=" + Path("empty/") + "\nBACKOK=1\n");
    // The timer is switched on first, so the check below shows that the failed load switches it
    // off.
    timer.SetEnabled(true);
    try {
        main.LoadSettings();
        FAIL();
    } catch (const platform::Error& e) {
        EXPECT_STREQ(e.what(), "Configuração do Servidor não encontrada...");
    }
    // A folder given with its trailing slash still comes out with a second one, as "empty//".
    EXPECT_EQ(main.ServerDir, Path("empty//"));
    EXPECT_FALSE(timer.Enabled());
}

TEST_F(LoadSettings, FromRegistryStoreWhenThereIsNoConfigFile) {
    auto settings = *RegistryKey::Open(RegistryRoot::CurrentUser, "Software\\Corvanta\\Fabrano\\Settings", true);
    settings.SetString("BROKERDIR", serverDir);
    settings.SetString("DESTINO", Path("copias/BASE.GBK"));
    settings.SetString("VERBOSE", "1");
    settings.SetString("ARMAZENAR", "5");  // not read from this store
    main.LoadSettings();
    EXPECT_TRUE(controls.Checked(CheckControl::ckVerb));
    // Keys the registry store does not hold leave the window's values as the fixture set them.
    EXPECT_EQ(controls.Text(TextControl::EdHora), "18:30");
    EXPECT_EQ(controls.Text(TextControl::edHora1), "17:20");  // the window's values stay
    EXPECT_EQ(controls.Text(TextControl::edIntervalo), "02:00");
    EXPECT_EQ(controls.Text(TextControl::edArmazenar), "");
    EXPECT_EQ(main.BackupPath, Path("copias/BASE.GBK"));
}

TEST_F(LoadSettings, NoStoreAtAllCreatesTheKeyAndFailsOnTheDefaultFolder) {
    // With neither a config file nor registry values, the load creates the key and fills the
    // defaults. It then throws, because the default folder "/opt/zop/" has no server
    // configuration.
    EXPECT_THROW(main.LoadSettings(), platform::Error);
    EXPECT_TRUE(RegistryKey::Exists(RegistryRoot::CurrentUser, "Software\\Corvanta\\Fabrano"));
    EXPECT_EQ(controls.Text(TextControl::EdBrok), "/opt/zop/");
    EXPECT_EQ(controls.Text(TextControl::CbBD), "CORVANTA");
    EXPECT_FALSE(timer.Enabled());
}

TEST_F(LoadSettings, CountersFolderFromTheRegistry) {
    WriteConfig("BROKERDIR=" + serverDir + "\n");
    auto key = *RegistryKey::Open(RegistryRoot::CurrentUser, "SOFTWARE\\QUENDREL\\VELTA\\QELLIB", true);
    key.SetString("CounterPath", "/var/qel");
    main.LoadSettings();
    EXPECT_EQ(main.CountersPath, "/var/qel/counters.qel");

    // A four-byte DWORD under CounterPath is the wrong type for this value, so the load throws
    // instead of building a path from it.
    key.SetValue("CounterPath", platform::kRegDword, std::string(4, '\0'));
    try {
        main.LoadSettings();
        FAIL();
    } catch (const platform::Error& e) {
        EXPECT_STREQ(e.what(), "Tipo de dado inválido para 'CounterPath'");
    }
}

TEST_F(LoadSettings, UnknownAliasAndBlankDestination) {
    // An alias the code does not know leaves DatabasePath empty, so the backup file name shrinks
    // to ".GBK".
    WriteConfig("BROKERDIR=" + serverDir + "\nBD=OUTRA\n");
    main.LoadSettings();
    EXPECT_EQ(main.DatabasePath, "");
    EXPECT_EQ(main.BackupPath, serverDir + "BACKUP/.GBK");

    // A destination made only of blanks makes the load throw a list index error.
    WriteConfig("BROKERDIR=" + serverDir + "\nDESTINO=\"   \"\n");
    try {
        main.LoadSettings();
        FAIL();
    } catch (const platform::Error& e) {
        EXPECT_STREQ(e.what(), "Índice da lista fora de faixa (0)");
    }
}

TEST_F(LoadSettings, StartUpSwallowsAFailedLoad) {
    // FormCreate runs on the same empty store that makes LoadSettings throw, yet it lets no
    // exception out, shows no message and leaves the form idle with the timer off.
    main.FormCreate();
    EXPECT_FALSE(main.Busy);
    EXPECT_FALSE(timer.Enabled());
    EXPECT_TRUE(messages.shown.empty());
}

}  // namespace
}  // namespace app_testing
