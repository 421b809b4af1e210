// The whole program and its settings as an administrator sets them up: config.ini linked, owned by
// a service user, in a folder that user cannot write, with an editor's byte-order mark; the registry
// store edited by hand; settings files that cannot be read or do not exist.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "test_support.h"

using testing_support::FolderNames;
using testing_support::MakeFolders;
using testing_support::ReadFile;
using testing_support::RunCommand;
using testing_support::ShellQuote;
using testing_support::WriteFile;

namespace {

constexpr unsigned kServiceUser = 65534;

bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

struct stat StatOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

class Settings : public ::testing::Test {
protected:
    Settings() {
        ::chmod(folder.Path().c_str(), 0755);
        MakeFolders(server);
        MakeFolders(folder / "copias");
        WriteFile(server + "zopdatasources.ini", "[DataSources]\nCORVANTA=" + server + "CORVANTA.FDB\n");
    }

    // A real database to back up, made with the real isql-fb.
    void MakeDatabase() {
        WriteFile(folder / "create.sql", "CREATE DATABASE '" + server + "CORVANTA.FDB' USER 'SYSDBA' PASSWORD 'x';\n"
                                         "CREATE TABLE T (ID INTEGER);\nCOMMIT;\n");
        auto created = RunCommand("isql-fb -q -i " + ShellQuote(folder / "create.sql"));
        ASSERT_EQ(created.exitCode, 0) << created.output;
    }

    std::string SettingsText(const std::string& lineEnd = "\n") const {
        return "[Settings]" + lineEnd + "BROKERDIR=" + server + lineEnd + "DESTINO=" + folder / "copias/CORVANTA.GBK" +
               lineEnd + "ARMAZENAR=1" + lineEnd;
    }

    // The tool with the given arguments; prefix goes before it (an environment, a change of user).
    testing_support::CommandResult RunTool(const std::string& arguments, const std::string& prefix = "") {
        return RunCommand(prefix + ShellQuote(testing_support::BinaryFolder() + "/fabrano-backup") + " " + arguments);
    }

    testing_support::TemporaryFolder folder;
    std::string server = folder / "zop/";
};

// A systemd service user: no home, config.ini owned by it in a folder of root's that it cannot
// write, reached through a link. The backup is recorded in the file itself, which keeps its owner
// and mode; the link stays; nothing is made for the registry store.
TEST_F(Settings, AServiceUserWithoutAHomeRecordsInPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the tool as another user";
    MakeDatabase();
    MakeFolders(folder / "etc");
    MakeFolders(folder / "lock");
    const std::string real = folder / "etc/fabrano.ini";
    WriteFile(real, SettingsText());
    ::chmod(real.c_str(), 0600);
    ::symlink(real.c_str(), (folder / "config.ini").c_str());
    for (const std::string& owned : {real, folder / "lock", server, server + "CORVANTA.FDB", folder / "copias"})
        ::chown(owned.c_str(), kServiceUser, kServiceUser);
    const ino_t inode = StatOf(real).st_ino;
    const bool rootHadConfig = ::access("/.config", F_OK) == 0;

    auto run = RunTool("--config " + ShellQuote(folder / "config.ini") + " --run-now",
                       "setpriv --reuid=65534 --regid=65534 --clear-groups env -i PATH=\"$PATH\" FIREBIRD_LOCK=" +
                           ShellQuote(folder / "lock") + " ");
    ASSERT_EQ(run.exitCode, 0) << run.output;

    EXPECT_EQ(FolderNames(folder / "copias"), std::vector<std::string>{"CORVANTA.GBK"});
    const std::string recorded = ReadFile(real);
    EXPECT_EQ(recorded.rfind(SettingsText(), 0), 0u) << recorded;
    EXPECT_NE(recorded.find("LASTBACKTIME="), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("LASTBACKLOOP=1"), std::string::npos) << recorded;
    const auto info = StatOf(real);
    EXPECT_EQ(info.st_ino, inode) << "rewritten in place";
    EXPECT_EQ(info.st_uid, kServiceUser);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_TRUE(S_ISLNK(StatOf(folder / "config.ini").st_mode));
    EXPECT_EQ(FolderNames(folder / "etc"), std::vector<std::string>{"fabrano.ini"});
    EXPECT_EQ(::access("/.config", F_OK) == 0, rootHadConfig);
}

// Saved by an editor that puts a byte-order mark first and ends lines the Windows way: read past,
// and still there after the record.
TEST_F(Settings, AByteOrderMarkIsReadPastAndKept) {
    MakeDatabase();
    const std::string config = folder / "config.ini";
    const std::string marked = "\xEF\xBB\xBF" + SettingsText("\r\n");
    WriteFile(config, marked);
    auto run = RunTool("--config " + ShellQuote(config) + " --run-now",
                       "FABRANO_REGISTRY=" + ShellQuote(folder / "registry") + " ");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string recorded = ReadFile(config);
    EXPECT_EQ(recorded.rfind(marked, 0), 0u) << recorded;
    EXPECT_NE(recorded.find("\r\nLASTBACKLOOP=1\r\n"), std::string::npos) << recorded;
    EXPECT_EQ(StatOf(config).st_mode & 07777, 0644u) << "the mode it had";
    EXPECT_FALSE(Exists(folder / "registry")) << "nothing made for the store not in use";
}

// The registry store serves while there is no config.ini beside the program: loading it leaves the
// hand-edited file as it was, to the byte and the second, and makes nothing beside it.
TEST_F(Settings, LoadingTheRegistryStoreWritesNothing) {
    ASSERT_FALSE(Exists(testing_support::BinaryFolder() + "/config.ini"));
    MakeFolders(folder / "registry");
    const std::string userFile = folder / "registry/HKEY_CURRENT_USER.reg";
    const std::string handWritten =
        "REGEDIT4\n\n; the old store, kept by hand\n[HKEY_CURRENT_USER\\Software\\Corvanta\\Fabrano\\Settings]\n"
        "\"BROKERDIR\" = \"" + server + "\"\n\"DESTINO\"=\"" + folder / "copias/CORVANTA.GBK" + "\"\n";
    WriteFile(userFile, handWritten);
    const auto before = StatOf(userFile);

    // The load goes through; the server here has no database, so the backup fails and records nothing.
    auto run = RunTool("--run-now", "XDG_STATE_HOME=" + ShellQuote(folder / "state") +
                                        " FABRANO_REGISTRY=" + ShellQuote(folder / "registry") + " ");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("Causa: I/O error"), std::string::npos) << run.output;

    const auto after = StatOf(userFile);
    EXPECT_EQ(ReadFile(userFile), handWritten);
    EXPECT_TRUE(after.st_mtim.tv_sec == before.st_mtim.tv_sec && after.st_mtim.tv_nsec == before.st_mtim.tv_nsec);
    EXPECT_EQ(FolderNames(folder / "registry"), std::vector<std::string>{"HKEY_CURRENT_USER.reg"});
}

// A config.ini that is there but cannot be read stops the run with its name, and stays as it was.
const char* const kUnreadableText = "[Settings]\nBROKERDIR=/opt/zop/\n";

struct UnreadableCase {
    const char* name;
    bool asServiceUser;
    void (*make)(const std::string& path);
    const char* reason;
};

void PrintTo(const UnreadableCase& c, std::ostream* out) { *out << c.name; }

class UnreadableSettings : public Settings, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableSettings, ExitWithTwoNamingTheFile) {
    const auto& c = GetParam();
    if (c.asServiceUser && ::geteuid() != 0) GTEST_SKIP() << "needs root to run the tool as another user";
    const std::string config = folder / "config.ini";
    c.make(config);
    auto run = RunTool("--config " + ShellQuote(config) + " --run-now",
                       std::string(c.asServiceUser ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "") +
                           "env FABRANO_REGISTRY=" + ShellQuote(folder / "registry") + " ");
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find("Não foi possível ler " + config + ": " + c.reason), std::string::npos) << run.output;
    if (c.asServiceUser) {
        EXPECT_EQ(ReadFile(config), kUnreadableText);
    }
    EXPECT_EQ(FolderNames(folder / "copias"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableSettings,
    ::testing::Values(
        UnreadableCase{"FolderInItsPlace", false, [](const std::string& p) { MakeFolders(p); },
                       "não é um arquivo comum (pasta)"},
        UnreadableCase{"LinkToNowhere", false, [](const std::string& p) { ::symlink("moved.ini", p.c_str()); },
                       "No such file or directory"},
        UnreadableCase{"WritableButNotReadable", true,
                       [](const std::string& p) {
                           WriteFile(p, kUnreadableText);
                           ::chmod(p.c_str(), 0622);
                       },
                       "Permission denied"}),
    [](const auto& info) { return std::string(info.param.name); });

// A copy count beyond what a run can use is a settings error: exit code 2, before gbak.
TEST_F(Settings, ACopyCountOutOfRangeStopsTheRunBeforeTheBackup) {
    MakeDatabase();
    const std::string config = folder / "config.ini";
    WriteFile(config, "[Settings]\nBROKERDIR=" + server + "\nDESTINO=" + folder / "copias/CORVANTA.GBK" +
                          "\nARMAZENAR=99999999999999\n");
    auto run = RunTool("--run-now --config " + ShellQuote(config),
                       "FABRANO_REGISTRY=" + ShellQuote(folder / "registry") + " XDG_STATE_HOME=" +
                           ShellQuote(folder / "state") + " ");
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find("ARMAZENAR=99999999999999 em " + config + " não é válido"), std::string::npos)
        << run.output;
    EXPECT_EQ(FolderNames(folder / "copias"), std::vector<std::string>{});
}

// A settings file named on the command line must be there, whatever the mode: the tool never runs on
// other settings than the ones it was told to use.
struct ModeCase {
    const char* name;
    const char* option;
};

void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.name; }

class MissingNamedSettings : public Settings, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(MissingNamedSettings, ExitWithTwoNamingTheFile) {
    const std::string config = folder / "nowhere/config.ini";
    auto run = RunTool(std::string(GetParam().option) + " --config " + ShellQuote(config),
                       "FABRANO_REGISTRY=" + ShellQuote(folder / "registry") + " ");
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find("o arquivo de configuração " + config + " não existe"), std::string::npos)
        << run.output;
    EXPECT_FALSE(Exists(folder / "registry"));
}

INSTANTIATE_TEST_SUITE_P(Modes, MissingNamedSettings,
                         ::testing::Values(ModeCase{"RunNow", "--run-now"}, ModeCase{"Headless", "--headless"},
                                           ModeCase{"Tray", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// Destinations as an administrator writes them in config.ini. A path with a blank goes in double
// quotes and is one path; what would send a backup to a place nobody named (a path from the current
// folder, an empty first item, a list longer than config.ini's values may be) stops the run before
// gbak with exit code 2.
struct DestinationCase {
    const char* name;
    std::string value;  // "$F" stands for the test's folder
    int exitCode;
    std::string said;             // a part of the output
    std::vector<std::string> made;  // what is in "minhas copias" afterwards
};

void PrintTo(const DestinationCase& c, std::ostream* out) { *out << c.name; }

class Destinations : public Settings, public ::testing::WithParamInterface<DestinationCase> {};

TEST_P(Destinations, AreOnePathInQuotesAndNeverRelativeEmptyOrCut) {
    MakeDatabase();
    MakeFolders(folder / "minhas copias");
    std::string value = GetParam().value;
    for (auto at = value.find("$F"); at != std::string::npos; at = value.find("$F")) value.replace(at, 2, folder.Path());
    const std::string config = folder / "config.ini";
    WriteFile(config, "[Settings]\nBROKERDIR=" + server + "\nDESTINO=" + value + "\nARMAZENAR=1\n");
    auto run = RunTool("--run-now --config " + ShellQuote(config),
                       "cd " + ShellQuote(folder / "copias") + " && FABRANO_REGISTRY=" + ShellQuote(folder / "registry") +
                           " XDG_STATE_HOME=" + ShellQuote(folder / "state") + " ");
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.output;
    EXPECT_NE(run.output.find(GetParam().said), std::string::npos) << run.output;
    EXPECT_EQ(FolderNames(folder / "minhas copias"), GetParam().made);
    if (GetParam().exitCode == 2) {
        EXPECT_TRUE(FolderNames(folder / "copias").empty()) << "gbak ran";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Destinations,
    ::testing::Values(
        DestinationCase{"QuotedPathWithABlank", "\"$F/minhas copias/C.GBK\"", 0, "", {"C.GBK"}},
        DestinationCase{"QuotedPathsInAList", "\"$F/minhas copias/C.GBK\", \"$F/minhas copias/D.GBK\"", 0, "",
                        {"C.GBK", "D.GBK"}},
        DestinationCase{"Relative", "minhas copias/C.GBK", 2, "não é um caminho completo", {}},
        DestinationCase{"EmptyFirstItem", ",$F/minhas copias/C.GBK", 2, "O primeiro destino do backup está vazio", {}},
        DestinationCase{"LongerThanAValue", "$F/minhas copias/C.GBK,$F/" + std::string(2100, 'x') + "/C.GBK", 2,
                        "DESTINO tem ", {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
