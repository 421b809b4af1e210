// libdzip32 through the binding, checked with unzip.
#include <sys/stat.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "test_support.h"
#include "zip/dzip32/dzip_results.h"
#include "zip/zip_file.h"

using namespace compression;
using testing_support::MakeFolders;
using testing_support::ReadFile;
using testing_support::RunCommand;
using testing_support::ShellQuote;
using testing_support::TemporaryFolder;
using testing_support::WriteFile;

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Entry names, sorted, after unzip -t has passed the archive.
std::vector<std::string> Entries(const std::string& archive) {
    auto test = RunCommand("unzip -t " + ShellQuote(archive));
    EXPECT_EQ(test.exitCode, 0) << test.output;
    auto names = Lines(RunCommand("unzip -Z1 " + ShellQuote(archive)).output);
    std::sort(names.begin(), names.end());
    return names;
}

std::string Extracted(const std::string& archive, const std::string& entry) {
    return RunCommand("unzip -p " + ShellQuote(archive) + " " + ShellQuote(entry)).output;
}

// Replaces every "@" of a pattern with the folder's path without its leading "/".
std::string Rooted(const std::string& pattern, const std::string& root) {
    std::string text;
    for (char c : pattern) text += c == '@' ? root : std::string(1, c);
    return text;
}

struct Message {
    int id;
    std::string subject;
};

struct Packing {
    bool ok = false;
    std::int32_t result = -1;
    std::vector<Message> messages;
};

Packing Pack(const std::string& archive, const std::string& items, std::uint16_t options, int compFactor = 5) {
    TZipFile zip;
    Packing packing;
    zip.ZipFormats = {TZipFormat::QuietFlag};
    zip.Options = TZipFlags::FromValue(options);
    zip.CompFactor = compFactor;
    zip.lpszZipFile.SetText(archive.c_str());
    zip.lpszItemList.SetText(items.c_str());
    zip.OnMessageCallback = [&](std::uint16_t id, std::uint16_t, std::int32_t, std::int32_t, const char* subject,
                                const char*, std::int32_t&) { packing.messages.push_back({id, subject}); };
    packing.ok = zip.Execute(4);
    packing.result = zip.LastResult();
    return packing;
}

constexpr std::uint16_t kServerFiles = 8193;   // recurse, no directory entries
constexpr std::uint16_t kBackupAlone = 8320;   // no directory names, no directory entries
constexpr std::uint16_t kRecurse = 1;
constexpr std::uint16_t kWithHidden = 8193 | (1u << 14);

// A server folder as the backup run finds it.
void MakeServerTree(const std::string& root) {
    MakeFolders(root + "/LOGS/2004/deep");
    MakeFolders(root + "/LOGS/_OldLogs");
    MakeFolders(root + "/BACKUP");
    MakeFolders(root + "/Files/Documentos/sub");
    WriteFile(root + "/BASE_200405311720.GBK", "backup");
    WriteFile(root + "/LOGS/a.txt", "a");
    WriteFile(root + "/LOGS/2004/x.log", "x");
    WriteFile(root + "/LOGS/2004/noext", "n");
    WriteFile(root + "/LOGS/2004/.hidden", "h");
    WriteFile(root + "/LOGS/2004/deep/y.log", "y");
    WriteFile(root + "/LOGS/_OldLogs/old.log", "o");
    WriteFile(root + "/BACKUP/corvanta.reg", "REGEDIT4");
    WriteFile(root + "/BACKUP/old.reg", "REGEDIT4");
    WriteFile(root + "/BACKUP/notes.txt", "n");
    WriteFile(root + "/counters.dat", "c");
    WriteFile(root + "/Files/Documentos/doc.txt", "d");
    WriteFile(root + "/Files/Documentos/sub/z.txt", "z");
}

struct ItemCase {
    const char* name;
    const char* items;  // "@" stands for the server folder
    std::uint16_t options;
    std::vector<std::string> entries;  // "@" stands for the server folder without its leading "/"
};
void PrintTo(const ItemCase& c, std::ostream* out) { *out << c.name; }

class ItemList : public testing::TestWithParam<ItemCase> {};

TEST_P(ItemList, ArchiveHoldsExactlyTheMatchedEntries) {
    TemporaryFolder folder;
    MakeServerTree(folder.Path());
    std::string archive = folder / "BASE_200405311720-3.ZIP";
    Packing packing = Pack(archive, Rooted(GetParam().items, folder.Path()), GetParam().options);
    ASSERT_TRUE(packing.ok) << packing.result;
    std::vector<std::string> expected;
    for (const std::string& entry : GetParam().entries) expected.push_back(Rooted(entry, folder.Path().substr(1)));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(archive), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ItemList,
    testing::Values(
        ItemCase{"BackupAloneHasItsBareName", "@/BASE_200405311720.GBK", kBackupAlone, {"BASE_200405311720.GBK"}},
        ItemCase{"ServerFilesKeepTheirFolders",
                 "@/BASE_200405311720.GBK  @/LOGS/a.txt @/LOGS/2004/*.* @/BACKUP/*.reg @/counters.dat "
                 "@/Files/Documentos/*.*",
                 kServerFiles,
                 {"@/BASE_200405311720.GBK", "@/LOGS/a.txt", "@/LOGS/2004/x.log", "@/LOGS/2004/noext",
                  "@/LOGS/2004/deep/y.log", "@/BACKUP/corvanta.reg", "@/BACKUP/old.reg", "@/counters.dat",
                  "@/Files/Documentos/doc.txt", "@/Files/Documentos/sub/z.txt"}},
        ItemCase{"WithoutRecursionOnlyTheFolderItself", "@/LOGS/2004/*.*", kBackupAlone, {"noext", "x.log"}},
        ItemCase{"QuestionMarkIsOneCharacter", "@/LOGS/2004/?.log @/LOGS/?.txt", kBackupAlone, {"a.txt", "x.log"}},
        ItemCase{"DirectoryEntriesWhenAskedFor", "@/LOGS/2004/*.log", kRecurse,
                 {"@/LOGS/2004/deep/", "@/LOGS/2004/deep/y.log", "@/LOGS/2004/x.log"}},
        ItemCase{"NamedFolderBringsItsTree", "@/Files/Documentos", kServerFiles,
                 {"@/Files/Documentos/doc.txt", "@/Files/Documentos/sub/z.txt"}},
        ItemCase{"HiddenNamesWhenAskedFor", "@/LOGS/2004/*.*", kWithHidden,
                 {"@/LOGS/2004/.hidden", "@/LOGS/2004/x.log", "@/LOGS/2004/noext", "@/LOGS/2004/deep/y.log"}},
        ItemCase{"AHiddenFileNamedInFull", "@/LOGS/2004/.hidden", kBackupAlone, {".hidden"}},
        ItemCase{"SameBareNameKeepsTheLastOne", "@/LOGS/2004/x.log @/LOGS/2004/deep/y.log @/LOGS/a.txt", kBackupAlone,
                 {"a.txt", "x.log", "y.log"}}));

TEST(Dzip32, UpdateReplacesSameNamedEntriesAndKeepsTheOthers) {
    TemporaryFolder folder;
    std::string archive = folder / "BASE-1.ZIP";
    WriteFile(folder / "BASE.GBK", "first");
    WriteFile(folder / "other.txt", "other");
    ASSERT_TRUE(Pack(archive, folder / "BASE.GBK " + folder / "other.txt", kBackupAlone).ok);
    WriteFile(folder / "BASE.GBK", "second, longer backup");
    ASSERT_TRUE(Pack(archive, folder / "BASE.GBK", kBackupAlone).ok);
    EXPECT_EQ(Entries(archive), (std::vector<std::string>{"BASE.GBK", "other.txt"}));
    EXPECT_EQ(Extracted(archive, "BASE.GBK"), "second, longer backup");
    EXPECT_EQ(Extracted(archive, "other.txt"), "other");
}

TEST(Dzip32, CompFactorChoosesMethodAndLevel) {
    TemporaryFolder folder;
    std::string text;
    for (unsigned i = 0; i < 60000; ++i) text += std::to_string(i * i % 7919) + (i % 7 ? " pedido " : "\n");
    WriteFile(folder / "BASE.GBK", text);
    for (int factor : {0, 1, 9}) {
        std::string archive = folder / ("f" + std::to_string(factor) + ".ZIP");
        ASSERT_TRUE(Pack(archive, folder / "BASE.GBK", kBackupAlone, factor).ok);
    }
    EXPECT_NE(RunCommand("unzip -v " + ShellQuote(folder / "f0.ZIP")).output.find("Stored"), std::string::npos);
    EXPECT_NE(RunCommand("unzip -v " + ShellQuote(folder / "f9.ZIP")).output.find("Defl:"), std::string::npos);
    EXPECT_LT(ReadFile(folder / "f9.ZIP").size(), ReadFile(folder / "f1.ZIP").size());
    EXPECT_LT(ReadFile(folder / "f1.ZIP").size(), ReadFile(folder / "f0.ZIP").size());
    EXPECT_EQ(Extracted(folder / "f9.ZIP", "BASE.GBK"), text);
}

TEST(Dzip32, ItemsThatMatchNothingAreSkippedWithAMessage) {
    TemporaryFolder folder;
    WriteFile(folder / "BASE.GBK", "backup");
    std::string items = folder / "BASE.GBK  " + folder / "LOGS/*.*" + " " + folder / "counters.dat";
    Packing packing = Pack(folder / "BASE-1.ZIP", items, kServerFiles);
    ASSERT_TRUE(packing.ok);
    ASSERT_EQ(packing.messages.size(), 2u);
    EXPECT_EQ(packing.messages[0].id, kDzipMessageItemSkipped);
    EXPECT_EQ(packing.messages[0].subject, folder / "LOGS/*.*");
    EXPECT_EQ(packing.messages[1].subject, folder / "counters.dat");
    EXPECT_EQ(Entries(folder / "BASE-1.ZIP"), (std::vector<std::string>{(folder / "BASE.GBK").substr(1)}));

    Packing nothing = Pack(folder / "BASE-2.ZIP", folder / "missing.GBK", kBackupAlone);
    EXPECT_FALSE(nothing.ok);
    EXPECT_EQ(nothing.result, kDzipNothingToDo);
    EXPECT_FALSE(platform::PathExists(folder / "BASE-2.ZIP"));
}

TEST(Dzip32, AnArchiveThatCannotBeWrittenFails) {
    TemporaryFolder folder;
    WriteFile(folder / "BASE.GBK", "backup");
    Packing packing = Pack(folder / "no-folder/BASE-1.ZIP", folder / "BASE.GBK", kBackupAlone);
    EXPECT_FALSE(packing.ok);
    EXPECT_EQ(packing.result, kDzipWriteError);
    ASSERT_EQ(packing.messages.size(), 1u);
    EXPECT_EQ(packing.messages[0].id, kDzipMessageWriteError);

    WriteFile(folder / "BASE-2.ZIP", "not an archive");
    EXPECT_EQ(Pack(folder / "BASE-2.ZIP", folder / "BASE.GBK", kBackupAlone).result, kDzipWriteError);
    EXPECT_EQ(ReadFile(folder / "BASE-2.ZIP"), "not an archive");
}

// /proc/self/mem exists but fails to read from its start, even for root.
TEST(Dzip32, AReadFailureLeavesTheOldArchiveOrNone) {
    TemporaryFolder folder;
    WriteFile(folder / "BASE.GBK", std::string(300000, 'g'));
    Packing fresh = Pack(folder / "new.ZIP", folder / "BASE.GBK /proc/self/mem", kBackupAlone);
    EXPECT_FALSE(fresh.ok);
    EXPECT_EQ(fresh.result, kDzipReadError);
    ASSERT_FALSE(fresh.messages.empty());
    EXPECT_EQ(fresh.messages.back().id, kDzipMessageReadError);
    EXPECT_EQ(fresh.messages.back().subject, "/proc/self/mem");

    ASSERT_TRUE(Pack(folder / "old.ZIP", folder / "BASE.GBK", kBackupAlone).ok);
    std::string before = ReadFile(folder / "old.ZIP");
    EXPECT_EQ(Pack(folder / "old.ZIP", folder / "BASE.GBK /proc/self/mem", kBackupAlone).result, kDzipReadError);
    EXPECT_EQ(ReadFile(folder / "old.ZIP"), before);
    EXPECT_EQ(testing_support::FolderNames(folder.Path()), (std::vector<std::string>{"BASE.GBK", "old.ZIP"}));
}

TEST(Dzip32, StatusReportsProgressAndHonoursCancel) {
    TemporaryFolder folder;
    std::string data(3 << 20, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 2654435761u) >> 13);
    WriteFile(folder / "BASE.GBK", data);
    WriteFile(folder / "small.txt", "s");

    TZipFile zip;
    zip.Options = TZipFlags::FromValue(kBackupAlone);
    zip.lpszZipFile.SetText((folder / "BASE-1.ZIP").c_str());
    std::string items = folder / "BASE.GBK " + folder / "small.txt";
    zip.lpszItemList.SetText(items.c_str());
    std::vector<int> major;
    std::vector<std::string> minorItems;
    zip.OnMajorCallback = [&](const char*, std::int32_t percent, bool&) { major.push_back(percent); };
    zip.OnMinorCallback = [&](const char* item, std::int32_t percent, bool&) {
        if (percent == 100) minorItems.push_back(item);
    };
    ASSERT_TRUE(zip.Execute(4));
    ASSERT_GT(major.size(), 3u);
    EXPECT_TRUE(std::is_sorted(major.begin(), major.end()));
    EXPECT_EQ(major.back(), 100);
    EXPECT_EQ(minorItems, (std::vector<std::string>{"BASE.GBK", "small.txt"}));

    zip.lpszZipFile.SetText((folder / "BASE-2.ZIP").c_str());
    zip.OnMajorCallback = [](const char*, std::int32_t percent, bool& doCancel) { doCancel = percent >= 30; };
    EXPECT_FALSE(zip.Execute(4));
    EXPECT_EQ(zip.LastResult(), kDzipCancelled);
    EXPECT_FALSE(platform::PathExists(folder / "BASE-2.ZIP"));
}

}  // namespace
