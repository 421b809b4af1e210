/*
 * Tests how the server's files are gathered for a backup archive. AppendLogItem decides whether
 * one entry of the LOGS folder is listed and in what form. BuildZipItemList joins the backup file,
 * the kept log items, a registry-export mask, the counters file and a documents mask into one
 * blank-separated list, and writes the .reg exports into BACKUP as it goes. AddServerFilesToCab,
 * with a ServerFileSnapshot, puts file contents into the cabinet as they were when added, so later
 * changes to the server's files do not reach it.
 */
#include "app/server_files.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "zip/cabinet_maker.h"
#include "platform/registry.h"
#include "test_support.h"

using testing_support::MakeFolders;
using testing_support::WriteFile;

namespace {

// One LOGS entry and the text expected after the "L" prefix.
struct LogItemCase {
    const char* name;
    std::uint32_t attributes;
    const char* appended;  // what lands after the list, "" when nothing
};

// Lets gtest name a failing case by its name and attributes.
void PrintTo(const LogItemCase& c, std::ostream* out) { *out << c.name << " " << c.attributes; }

class AppendLogItemTest : public ::testing::TestWithParam<LogItemCase> {};

TEST_P(AppendLogItemTest, KeptEntriesAndTheirItems) {
    const auto& c = GetParam();
    platform::FolderEntry entry{c.name, c.attributes, 0};
    // A kept entry is appended with a leading blank, as in "a.txt" under "/zop/" giving "L
    // /zop/LOGS/a.txt"; a dropped entry leaves "L" unchanged.
    EXPECT_EQ(app::AppendLogItem("L", entry, "/zop/"), std::string("L") + c.appended);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, AppendLogItemTest,
    ::testing::Values(LogItemCase{"a.txt", 0, " /zop/LOGS/a.txt"},
                      LogItemCase{"2004", platform::kAttributeFolder, " /zop/LOGS/2004/*.*"},
                      // A folder with any further attribute is named as it is, without its contents' mask.
                      LogItemCase{"ro", platform::kAttributeFolder | platform::kAttributeReadOnly, " /zop/LOGS/ro"},
                      LogItemCase{"_OldLogs", platform::kAttributeFolder, ""},
                      LogItemCase{"x_inbox.txt", 0, ""},
                      LogItemCase{"MAIL_OUTBOX", platform::kAttributeFolder, ""},
                      LogItemCase{".", platform::kAttributeFolder, ""},
                      LogItemCase{"..", platform::kAttributeFolder, ""}));

class ZipItemList : public ::testing::Test {
protected:
    // Makes BACKUP and LOGS and stores a BD value so the registry export has a known line to look
    // for.
    ZipItemList() {
        MakeFolders(server + "BACKUP");
        MakeFolders(server + "LOGS");
        platform::RegistryKey::Open(platform::RegistryRoot::CurrentUser, "SOFTWARE\\Corvanta\\Fabrano", true)
            ->SetString("BD", "CORVANTA");
    }
    app::ServerFiles Files() const { return {server, server + "counters.qel", folder / "copias/B.GBK"}; }

    testing_support::TemporaryFolder folder;
    // Members are built in declaration order, so this must follow folder, whose path it uses.
    testing_support::ScopedEnvironment registry{"FABRANO_REGISTRY", folder / "registry"};
    std::string server = folder / "zop/";
};

TEST_F(ZipItemList, ExactTextAndTheExportsItWrites) {
    WriteFile(server + "LOGS/a.txt", "a");
    WriteFile(server + "LOGS/.hidden", "h");
    MakeFolders(server + "LOGS/2004");
    MakeFolders(server + "LOGS/_OldLogs");
    // The hidden file and the _OldLogs folder are missing from the expected text, and the 2004
    // folder is listed before a.txt.
    EXPECT_EQ(app::BuildZipItemList(Files()),
              folder / "copias/B.GBK" + "  " + server + "LOGS/2004/*.* " + server + "LOGS/a.txt " + server +
                  "BACKUP/*.reg " + server + "counters.qel " + server + "Files/Documentos/*.*");
    std::string exported = testing_support::ReadFile(server + "BACKUP/corvanta.reg");
    // The export must start with the REGEDIT4 header and a CRLF line break.
    EXPECT_EQ(exported.rfind("REGEDIT4\r\n", 0), 0u);
    EXPECT_NE(exported.find("\"BD\"=\"CORVANTA\""), std::string::npos) << exported;
    EXPECT_TRUE(platform::FileExists(server + "BACKUP/quendrel.reg"));  // a missing key still gives its file
}

TEST_F(ZipItemList, EmptyOrMissingLogFolder) {
    const std::string tail = server + "BACKUP/*.reg " + server + "counters.qel " + server + "Files/Documentos/*.*";
    // With no log entries the backup path is followed directly by the fixed tail.
    EXPECT_EQ(app::BuildZipItemList(Files()), folder / "copias/B.GBK" + "  " + tail);
    ::rmdir((server + "LOGS").c_str());
    EXPECT_EQ(app::BuildZipItemList(Files()), folder / "copias/B.GBK" + "  " + tail);
}

TEST_F(ZipItemList, PathsWithBlanksTravelQuoted) {
    std::string spaced = folder / "zop server/";
    MakeFolders(spaced + "LOGS");
    WriteFile(spaced + "LOGS/a.txt", "a");
    std::string list = app::BuildZipItemList({spaced, spaced + "counters.qel", folder / "copias/B.GBK"});
    // The spaced item stays between blanks but gains double quotes.
    EXPECT_NE(list.find(" \"" + spaced + "LOGS/a.txt\" "), std::string::npos) << list;
}

TEST_F(ZipItemList, CabinetKeepsTheServerFilesAsTheyWereWhenTaken) {
    // The server may rotate its logs once told; the cabinet is written only afterwards.
    WriteFile(server + "LOGS/a.txt", "the log as it was");
    WriteFile(server + "counters.qel", "1042");
    MakeFolders(folder / "copias");
    const std::string cabinet = folder / "copias/B-1.CAB";
    {
        // The braces end the snapshot and maker before the folder is listed, so anything left
        // beside the cabinet would show up there.
        app::ServerFileSnapshot snapshot(cabinet);
        compression::CabinetMaker maker;
        maker.SetFileName(cabinet);
        std::vector<std::string> leftOut;
        app::AddServerFilesToCab(maker, Files(), snapshot, leftOut);
        WriteFile(server + "LOGS/a.txt", "");  // rotated: emptied in place
        ::unlink((server + "counters.qel").c_str());
        // Closed only after the log was emptied and the counters deleted, so the extracted text
        // can only come from the snapshot.
        maker.Close();
    }
    EXPECT_EQ(testing_support::FolderNames(folder / "copias"), std::vector<std::string>{"B-1.CAB"});
    MakeFolders(folder / "out");
    // Needs the cabextract tool on the path, and extracts into out.
    auto extract = testing_support::RunCommand("cd " + testing_support::ShellQuote(folder / "out") + " && cabextract -q " +
                                               testing_support::ShellQuote(cabinet));
    ASSERT_EQ(extract.exitCode, 0) << extract.output;
    EXPECT_EQ(testing_support::ReadFile(folder / "out/a.txt"), "the log as it was");
    EXPECT_EQ(testing_support::ReadFile(folder / "out/counters.qel"), "1042");
}

}  // namespace
