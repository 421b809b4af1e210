#include "app/archives/server_files.h"

#include <sys/stat.h>

#include <set>

#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "test_support.h"
#include "zip/cabinet_maker.h"

using testing_support::MakeFolders;
using testing_support::WriteFile;

namespace {

// One entry of the log folder passed to AppendLogItem, together with the text expected after the
// list's opening "L" and the path expected among the refusals.
struct LogItemCase {
    const char* name;
    std::uint32_t attributes;
    const char* appended;  // what lands after the list, "" when nothing
    const char* refused;   // the path left out of the list, "" when none
};

// Names each table row in test output by its name and attributes, so that rows with the same name
// but different attributes can be told apart.
void PrintTo(const LogItemCase& c, std::ostream* out) { *out << c.name << " " << c.attributes; }

class AppendLogItemTest : public ::testing::TestWithParam<LogItemCase> {};

TEST_P(AppendLogItemTest, KeptEntriesAndTheirItems) {
    const auto& c = GetParam();
    platform::FolderEntry entry{c.name, c.attributes, 0};
    // The list opens as "L", so the expected text is "L" plus the row's appended part. A skipped
    // or refused entry leaves the text as just "L".
    app::ZipItemList list("L");
    // "/zop/" stands as the server folder, and items come out under its LOGS folder with a leading
    // blank. For example, "a.txt" gives " /zop/LOGS/a.txt".
    app::AppendLogItem(list, entry, "/zop/");
    EXPECT_EQ(list.Text(), std::string("L") + c.appended);
    // An empty refused text means the row expects no refusal at all.
    if (*c.refused == '\0') {
        EXPECT_TRUE(list.Refused().empty());
    } else {
        ASSERT_EQ(list.Refused().size(), 1u);
        EXPECT_EQ(list.Refused()[0].path, c.refused);
        // rfind with position 0 tests that the reason starts with the fixed prefix. The particular
        // cause that follows the prefix is checked only in the whole-list test below.
        EXPECT_EQ(list.Refused()[0].reason.rfind("não pode ir para a lista do compactador: ", 0), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Entries, AppendLogItemTest,
    ::testing::Values(LogItemCase{"a.txt", 0, " /zop/LOGS/a.txt", ""},
                      LogItemCase{"2004", platform::kAttributeFolder, " /zop/LOGS/2004/*.*", ""},
                      // A folder with any further attribute is named as it is, without its contents' mask.
                      LogItemCase{"ro", platform::kAttributeFolder | platform::kAttributeReadOnly, " /zop/LOGS/ro", ""},
                      LogItemCase{"_OldLogs", platform::kAttributeFolder, "", ""},
                      LogItemCase{"x_inbox.txt", 0, "", ""},
                      LogItemCase{"MAIL_OUTBOX", platform::kAttributeFolder, "", ""},
                      LogItemCase{".", platform::kAttributeFolder, "", ""},
                      LogItemCase{"..", platform::kAttributeFolder, "", ""},
                      LogItemCase{"com espaço.log", 0, " \"/zop/LOGS/com espaço.log\"", ""},
                      LogItemCase{"aspas\"só.log", 0, " /zop/LOGS/aspas\"só.log", ""},
                      // Names the list would take for wildcards, or could not close in quotes, stay out.
                      LogItemCase{"a*b.log", 0, "", "/zop/LOGS/a*b.log"},
                      LogItemCase{"c?.log", 0, "", "/zop/LOGS/c?.log"},
                      LogItemCase{"d\" e.log", 0, "", "/zop/LOGS/d\" e.log"},
                      // In a folder's name a wildcard is no wildcard; a quote with a blank still is refused.
                      LogItemCase{"x*y", platform::kAttributeFolder, " /zop/LOGS/x*y/*.*", ""},
                      LogItemCase{"h\" i", platform::kAttributeFolder, "", "/zop/LOGS/h\" i/*.*"}));

// Each test gets a fresh temporary folder with the server folder "zop/" and its BACKUP and LOGS
// folders. The registry is redirected into the temporary folder, and one value is set so that the
// export has known content.
class ZipItemList : public ::testing::Test {
protected:
    ZipItemList() {
        MakeFolders(server + "BACKUP");
        MakeFolders(server + "LOGS");
        platform::RegistryKey::Open(platform::RegistryRoot::CurrentUser, "SOFTWARE\\Corvanta\\Fabrano", true)
            ->SetString("BD", "CORVANTA");
    }
    // The server folder, its counters file and the backup file in "copias". The backup path is the
    // first item of every list built from these.
    app::ServerFiles Files() const { return {server, server + "counters.qel", folder / "copias/B.GBK"}; }

    testing_support::TemporaryFolder folder;
    // folder is declared first, so it exists before registry and server are initialised from it.
    // The constructor body runs only after all three.
    testing_support::ScopedEnvironment registry{"FABRANO_REGISTRY", folder / "registry"};
    std::string server = folder / "zop/";
};

TEST_F(ZipItemList, ExactTextAndTheExportsItWrites) {
    WriteFile(server + "LOGS/a.txt", "a");
    WriteFile(server + "LOGS/.hidden", "h");
    MakeFolders(server + "LOGS/2004");
    MakeFolders(server + "LOGS/_OldLogs");
    // The backup path is followed by two blanks, then the log items. ".hidden" and "_OldLogs" do
    // not appear, and the folder "2004" comes before "a.txt".
    EXPECT_EQ(app::BuildZipItemList(Files()).Text(),
              folder / "copias/B.GBK" + "  " + server + "LOGS/2004/*.* " + server + "LOGS/a.txt " + server +
                  "BACKUP/*.reg " + server + "counters.qel " + server + "Files/Documentos/*.*");
    // Building the list also wrote the registry export. The header check requires the REGEDIT4
    // line with CRLF, and the value set in the fixture must appear in it.
    std::string exported = testing_support::ReadFile(server + "BACKUP/corvanta.reg");
    EXPECT_EQ(exported.rfind("REGEDIT4\r\n", 0), 0u);
    EXPECT_NE(exported.find("\"BD\"=\"CORVANTA\""), std::string::npos) << exported;
    EXPECT_TRUE(platform::FileExists(server + "BACKUP/quendrel.reg"));  // a missing key still gives its file
}

// An empty log folder and a missing one give the same text, and the missing folder raises nothing.
TEST_F(ZipItemList, EmptyOrMissingLogFolder) {
    const std::string tail = server + "BACKUP/*.reg " + server + "counters.qel " + server + "Files/Documentos/*.*";
    EXPECT_EQ(app::BuildZipItemList(Files()).Text(), folder / "copias/B.GBK" + "  " + tail);
    ::rmdir((server + "LOGS").c_str());
    EXPECT_EQ(app::BuildZipItemList(Files()).Text(), folder / "copias/B.GBK" + "  " + tail);
}

// A blank in the server folder's own path makes each item under it travel quoted.
TEST_F(ZipItemList, PathsWithBlanksTravelQuoted) {
    std::string spaced = folder / "zop server/";
    MakeFolders(spaced + "LOGS");
    WriteFile(spaced + "LOGS/a.txt", "a");
    std::string list = app::BuildZipItemList({spaced, spaced + "counters.qel", folder / "copias/B.GBK"}).Text();
    EXPECT_NE(list.find(" \"" + spaced + "LOGS/a.txt\" "), std::string::npos) << list;
}

// Each refusal carries a path and a reason. They are gathered into a set, so the order of the
// refusals does not matter here.
TEST_F(ZipItemList, NamesTheListCannotCarryStayOutAndTheRestIsListed) {
    WriteFile(server + "LOGS/a.txt", "a");
    for (const char* odd : {"LOGS/a*b.log", "LOGS/c?.log", "LOGS/d\" e.log"}) WriteFile(server + odd, "odd");
    app::ZipItemList list = app::BuildZipItemList(Files());
    EXPECT_EQ(list.Text(), folder / "copias/B.GBK" + "  " + server + "LOGS/a.txt " + server + "BACKUP/*.reg " + server +
                               "counters.qel " + server + "Files/Documentos/*.*");
    std::set<std::string> refused;
    for (const auto& item : list.Refused()) refused.insert(item.path + ": " + item.reason);
    EXPECT_EQ(refused,
              (std::set<std::string>{
                  server + "LOGS/a*b.log: não pode ir para a lista do compactador: o nome tem \"*\" ou \"?\"",
                  server + "LOGS/c?.log: não pode ir para a lista do compactador: o nome tem \"*\" ou \"?\"",
                  server + "LOGS/d\" e.log: não pode ir para a lista do compactador: tem aspas junto com espaços"}));
}

// A quote with blanks in the server folder's path refuses every server item, in list order, and
// leaves only the backup path and one blank. When the backup path itself cannot be carried,
// BuildZipItemList throws platform::Error instead.
TEST_F(ZipItemList, AServerFolderTheListCannotCarryLeavesOutItsItemsButNeverTheBackup) {
    std::string odd = folder / "zop \"velho\"/";
    MakeFolders(odd + "LOGS");
    MakeFolders(odd + "BACKUP");
    WriteFile(odd + "LOGS/a.txt", "a");
    app::ZipItemList list = app::BuildZipItemList({odd, odd + "counters.qel", folder / "copias/B.GBK"});
    EXPECT_EQ(list.Text(), folder / "copias/B.GBK" + " ");
    std::vector<std::string> refused;
    for (const auto& item : list.Refused()) refused.push_back(item.path);
    EXPECT_EQ(refused, (std::vector<std::string>{odd + "LOGS/a.txt", odd + "BACKUP/*.reg", odd + "counters.qel",
                                                 odd + "Files/Documentos/*.*"}));
    EXPECT_THROW(app::BuildZipItemList({server, server + "counters.qel", odd + "B.GBK"}), platform::Error);
}

TEST_F(ZipItemList, CabinetKeepsTheServerFilesAsTheyWereWhenTaken) {
    // The server may rotate its logs once told; the cabinet is written only afterwards.
    WriteFile(server + "LOGS/a.txt", "the log as it was");
    WriteFile(server + "counters.qel", "1042");
    MakeFolders(folder / "copias");
    const std::string cabinet = folder / "copias/B-1.CAB";
    {
        // The block ends the snapshot and the maker before the checks below, so the folder is
        // inspected after both are gone.
        app::ServerFileSnapshot snapshot(cabinet);
        compression::CabinetMaker maker;
        maker.SetFileName(cabinet);
        std::vector<std::string> leftOut;
        // leftOut receives whatever was not added; this test does not inspect it.
        app::AddServerFilesToCab(maker, Files(), snapshot, leftOut);
        WriteFile(server + "LOGS/a.txt", "");  // rotated: emptied in place
        ::unlink((server + "counters.qel").c_str());
        // Close runs after the log is emptied and the counters file is deleted. The extracted
        // contents below show that the earlier contents were kept.
        maker.Close();
    }
    // Nothing but the cabinet is left in "copias" once the snapshot and the maker are destroyed.
    EXPECT_EQ(testing_support::FolderNames(folder / "copias"), std::vector<std::string>{"B-1.CAB"});
    MakeFolders(folder / "out");
    // The cabinet is unpacked with an external extractor into "out". A nonzero exit code fails the
    // test and prints the extractor's output.
    auto extract = testing_support::RunCommand("cd " + testing_support::ShellQuote(folder / "out") + " && cabextract -q " +
                                               testing_support::ShellQuote(cabinet));
    ASSERT_EQ(extract.exitCode, 0) << extract.output;
    // The files come out under their bare names, not under their server paths.
    EXPECT_EQ(testing_support::ReadFile(folder / "out/a.txt"), "the log as it was");
    EXPECT_EQ(testing_support::ReadFile(folder / "out/counters.qel"), "1042");
}

}  // namespace
