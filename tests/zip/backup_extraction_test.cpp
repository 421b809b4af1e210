// Taking the backup out of archives that other tools made: the stock zip tool and gcab, entries
// kept in folders among them, and a damage only the CRC-32 tells.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "platform/error.h"
#include "test_support.h"
#include "texts/failure_text.h"
#include "zip/cabinet_extract.h"
#include "zip/zip_extract.h"

using testing_support::FolderNames;
using testing_support::ReadFile;
using testing_support::RunCommand;
using testing_support::ShellQuote;
using testing_support::WriteFile;

namespace {

using Extractor = void (*)(const std::string&, const compression::RequiredEntry&, const std::string&);

struct MadeArchive {
    const char* name;
    const char* tool;     // the program that must be installed
    const char* command;  // makes the archive of the files named after it
    const char* archive;  // its name
    Extractor extract;
};
void PrintTo(const MadeArchive& made, std::ostream* out) { *out << made.name; }

class ForeignArchive : public ::testing::TestWithParam<MadeArchive> {
protected:
    void SetUp() override {
        if (RunCommand(std::string("command -v ") + GetParam().tool).exitCode != 0)
            GTEST_SKIP() << GetParam().tool << " is not installed";
        for (int i = 0; i < 30000; ++i) backup += std::to_string(i * 7919 % 100003) + " ";
        testing_support::MakeFolders(folder / "srv");
        testing_support::MakeFolders(folder / "drill");
        WriteFile(folder / "outro.txt", "outro\n");
    }
    // Makes the archive of these files, relative to the test's folder.
    void Make(const std::string& files) {
        auto made = RunCommand("cd " + ShellQuote(folder.Path()) + " && " + GetParam().command + " " + files);
        ASSERT_EQ(made.exitCode, 0) << made.output;
    }
    std::string Extracted(const compression::RequiredEntry& backup) {
        GetParam().extract(folder / GetParam().archive, backup, folder / "drill/BASE.GBK");
        return ReadFile(folder / "drill/BASE.GBK");
    }
    testing_support::TemporaryFolder folder;
    std::string backup;
};

// A file of the same name and size in a folder is not the backup when the backup is there by its
// bare name, wherever each stands in the archive.
TEST_P(ForeignArchive, GivesTheBackupOutByItsBareName) {
    std::string other = backup;
    other[0] = 'X';
    WriteFile(folder / "BASE.GBK", backup);
    WriteFile(folder / "srv/BASE.GBK", other);
    Make("srv/BASE.GBK outro.txt BASE.GBK");
    EXPECT_TRUE(Extracted({"BASE.GBK", backup.size()}) == backup);
}

// An entry that keeps its folders is the backup too, its size known or not.
TEST_P(ForeignArchive, GivesTheBackupKeptInAFolderOut) {
    WriteFile(folder / "srv/BASE.GBK", backup);
    Make("outro.txt srv/BASE.GBK");
    EXPECT_TRUE(Extracted({"BASE.GBK", backup.size()}) == backup);
    ::unlink((folder / "drill/BASE.GBK").c_str());
    EXPECT_TRUE(Extracted({"BASE.GBK", 0}) == backup);
}

INSTANTIATE_TEST_SUITE_P(
    Tools, ForeignArchive,
    ::testing::Values(MadeArchive{"ZipDeflated", "zip", "zip -q -9 a.zip", "a.zip", compression::ExtractZipBackup},
                      MadeArchive{"ZipStored", "zip", "zip -q -0 a.zip", "a.zip", compression::ExtractZipBackup},
                      MadeArchive{"GcabCompressed", "gcab", "gcab -c -z a.cab", "a.cab",
                                  compression::ExtractCabinetBackup},
                      MadeArchive{"GcabStored", "gcab", "gcab -c a.cab", "a.cab", compression::ExtractCabinetBackup}),
    [](const auto& info) { return std::string(info.param.name); });

// A byte flipped in stored data decompresses without a complaint: the CRC-32 read at the entry's
// end catches it, and the target goes.
TEST(ZipExtraction, ACrcThatDoesNotMatchLeavesNoTarget) {
    testing_support::TemporaryFolder folder;
    std::string backup(100000, 'b');
    WriteFile(folder / "BASE.GBK", backup);
    ASSERT_EQ(RunCommand("cd " + ShellQuote(folder.Path()) + " && zip -q -0 a.zip BASE.GBK").exitCode, 0);
    std::string bytes = ReadFile(folder / "a.zip");
    bytes[30 + 8 + 28 + 50000] ^= 0x01;  // local header, name, the zip tool's extra fields
    WriteFile(folder / "a.zip", bytes);
    testing_support::MakeFolders(folder / "drill");
    try {
        compression::ExtractZipBackup(folder / "a.zip", {"BASE.GBK", backup.size()}, folder / "drill/BASE.GBK");
        FAIL() << "extracted";
    } catch (const platform::Error& error) {
        EXPECT_EQ(texts::FailureText(error),
                  "O backup não pôde ser extraído de " + folder / "a.zip" + ": BASE.GBK: CRC error");
    }
    EXPECT_TRUE(FolderNames(folder / "drill").empty());
}

}  // namespace
