// libdzip32 through the binding, checked with unzip.
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../platform/other_user.h"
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

// Splits on newlines. A last line without a trailing newline is kept, and a trailing newline adds
// no empty line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Entry names, sorted, after unzip -t has passed the archive.
std::vector<std::string> Entries(const std::string& archive) {
    // EXPECT rather than ASSERT, so a failing archive still has its names listed and both failures
    // show.
    auto test = RunCommand("unzip -t " + ShellQuote(archive));
    EXPECT_EQ(test.exitCode, 0) << test.output;
    // unzip -Z1 prints one entry name per line; sorting makes the comparison independent of
    // archive order.
    auto names = Lines(RunCommand("unzip -Z1 " + ShellQuote(archive)).output);
    std::sort(names.begin(), names.end());
    return names;
}

std::string Extracted(const std::string& archive, const std::string& entry) {
    // unzip -p writes the entry's bytes to standard output, so the result compares directly with
    // what was written.
    return RunCommand("unzip -p " + ShellQuote(archive) + " " + ShellQuote(entry)).output;
}

// Replaces every "@" of a pattern with the folder's path without its leading "/".
std::string Rooted(const std::string& pattern, const std::string& root) {
    std::string text;
    // Example: pattern "@/LOGS/a.txt" with root "tmp/t1" gives "tmp/t1/LOGS/a.txt". Item lists
    // pass the full path; entry lists pass it through substr(1), since entries are stored without
    // the leading slash.
    for (char c : pattern) text += c == '@' ? root : std::string(1, c);
    return text;
}

// One message callback call: its id, the item it concerns and the reason text.
struct Message {
    int id;
    std::string subject;
    std::string reason;
};

struct Packing {
    bool ok = false;
    std::int32_t result = -1;
    std::vector<Message> messages;
};

// prepare: sets up the component further before the call, such as status handlers.
Packing Pack(const std::string& archive, const std::string& items, std::uint16_t options, int compFactor = 5,
             const std::function<void(TZipFile&)>& prepare = {}) {
    TZipFile zip;
    Packing packing;
    // Every packing runs with QuietFlag set, and options arrive as raw numbers like the constants
    // below.
    zip.ZipFormats = {TZipFormat::QuietFlag};
    zip.Options = TZipFlags::FromValue(options);
    zip.CompFactor = compFactor;
    zip.lpszZipFile.SetText(archive.c_str());
    zip.lpszItemList.SetText(items.c_str());
    // The handler appends to packing by reference; it is held by zip, which ends with this
    // function, so it never outlives packing.
    zip.OnMessageCallback = [&](std::uint16_t id, std::uint16_t, std::int32_t, std::int32_t, const char* subject,
                                const char* reason, std::int32_t&) {
        packing.messages.push_back({id, subject, reason});
    };
    // prepare runs after the defaults, so it can replace them, for example with a minor callback
    // that alters files mid-run.
    if (prepare) prepare(zip);
    packing.ok = zip.Execute(kDzipAddFunction);
    // LastResult is kept on success too, where the other-user tests expect it to be 0.
    packing.result = zip.LastResult();
    return packing;
}

constexpr std::uint16_t kServerFiles = 8193;   // recurse, no directory entries
constexpr std::uint16_t kBackupAlone = 8320;   // no directory names, no directory entries
constexpr std::uint16_t kRecurse = 1;
// Bit 14 on top of kServerFiles; the HiddenNamesWhenAskedFor case shows that it lets in names
// starting with a dot.
constexpr std::uint16_t kWithHidden = 8193 | (1u << 14);

// A server folder as the backup run finds it.
void MakeServerTree(const std::string& root) {
    // The two backups differ only in case, so a wildcard can be shown to match both. .hidden,
    // noext and deep exercise the dot, no-dot and recursion rules, while _OldLogs and notes.txt
    // lie outside every item list below.
    MakeFolders(root + "/LOGS/2004/deep");
    MakeFolders(root + "/LOGS/_OldLogs");
    MakeFolders(root + "/BACKUP");
    MakeFolders(root + "/Files/Documentos/sub");
    WriteFile(root + "/BASE_200405311720.GBK", "backup");
    WriteFile(root + "/base_200405311720.gbk", "an older backup, named in lower case");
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

// kBackupAlone drops folders, so entries get bare names; kServerFiles keeps them and recurses;
// kRecurse alone adds folder entries such as "deep/". Two spaces still separate items. "*.*" takes
// noext, which has no dot, but skips .hidden unless kWithHidden is used; naming .hidden in full
// takes it. "?" stands for one character. A folder named alone brings its whole tree when
// recursing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ItemList,
    testing::Values(
        ItemCase{"BackupAloneHasItsBareName", "@/BASE_200405311720.GBK", kBackupAlone, {"BASE_200405311720.GBK"}},
        ItemCase{"WildcardsStayCaseBlind", "@/base_*.GBK", kBackupAlone,
                 {"BASE_200405311720.GBK", "base_200405311720.gbk"}},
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

// A second run on the same archive replaces the entry with the same name and keeps other.txt; the
// extracted bytes show the new content won.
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
    // Numbers and a repeated word give text that deflate shrinks well, so the three factors give
    // distinct sizes.
    for (unsigned i = 0; i < 60000; ++i) text += std::to_string(i * i % 7919) + (i % 7 ? " pedido " : "\n");
    WriteFile(folder / "BASE.GBK", text);
    // Factor 0 must store, as unzip -v shows, and factor 9 must deflate. On size, 9 must beat 1
    // and 1 must beat 0.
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
    // LOGS and counters.dat do not exist. Each unmatched item gets its own message, in list order,
    // and the run still succeeds.
    std::string items = folder / "BASE.GBK  " + folder / "LOGS/*.*" + " " + folder / "counters.dat";
    Packing packing = Pack(folder / "BASE-1.ZIP", items, kServerFiles);
    ASSERT_TRUE(packing.ok);
    ASSERT_EQ(packing.messages.size(), 2u);
    EXPECT_EQ(packing.messages[0].id, kDzipMessageItemSkipped);
    EXPECT_EQ(packing.messages[0].subject, folder / "LOGS/*.*");
    EXPECT_EQ(packing.messages[1].subject, folder / "counters.dat");
    // kServerFiles keeps folders, so the entry is the full path without its leading slash.
    EXPECT_EQ(Entries(folder / "BASE-1.ZIP"), (std::vector<std::string>{(folder / "BASE.GBK").substr(1)}));

    // When no item matches, Execute fails with kDzipNothingToDo and no archive file is created at
    // all.
    Packing nothing = Pack(folder / "BASE-2.ZIP", folder / "missing.GBK", kBackupAlone);
    EXPECT_FALSE(nothing.ok);
    EXPECT_EQ(nothing.result, kDzipNothingToDo);
    EXPECT_FALSE(platform::PathExists(folder / "BASE-2.ZIP"));
}

TEST(Dzip32, AnArchiveThatCannotBeWrittenFails) {
    TemporaryFolder folder;
    WriteFile(folder / "BASE.GBK", "backup");
    // The archive's folder does not exist, so the write fails with exactly one write-error
    // message.
    Packing packing = Pack(folder / "no-folder/BASE-1.ZIP", folder / "BASE.GBK", kBackupAlone);
    EXPECT_FALSE(packing.ok);
    EXPECT_EQ(packing.result, kDzipWriteError);
    ASSERT_EQ(packing.messages.size(), 1u);
    EXPECT_EQ(packing.messages[0].id, kDzipMessageWriteError);

    // A file in the archive's place that is not an archive also gives kDzipWriteError and keeps
    // its bytes unchanged.
    WriteFile(folder / "BASE-2.ZIP", "not an archive");
    EXPECT_EQ(Pack(folder / "BASE-2.ZIP", folder / "BASE.GBK", kBackupAlone).result, kDzipWriteError);
    EXPECT_EQ(ReadFile(folder / "BASE-2.ZIP"), "not an archive");
}

// /proc/self/mem exists and opens but fails to read from its start, even for root: it is left out
// at write time and the archive written again without it, leaving no trace of the failed write.
TEST(Dzip32, AFileThatFailsToReadIsLeftOutAndTheArchiveWrittenWithoutIt) {
    TemporaryFolder folder;
    WriteFile(folder / "BASE.GBK", std::string(300000, 'g'));
    WriteFile(folder / "other.txt", "other");
    // The message's reason carries the system error text after the library's own prefix. BASE.GBK,
    // 300000 bytes, must still come out whole from the archive written again.
    Packing fresh = Pack(folder / "new.ZIP", folder / "BASE.GBK /proc/self/mem", kBackupAlone);
    EXPECT_TRUE(fresh.ok) << fresh.result;
    ASSERT_EQ(fresh.messages.size(), 1u);
    EXPECT_EQ(fresh.messages[0].id, kDzipMessageFileLeftOut);
    EXPECT_EQ(fresh.messages[0].subject, "/proc/self/mem");
    EXPECT_EQ(fresh.messages[0].reason, "não pode ser lido: Input/output error");
    EXPECT_EQ(Entries(folder / "new.ZIP"), (std::vector<std::string>{"BASE.GBK"}));
    EXPECT_EQ(Extracted(folder / "new.ZIP", "BASE.GBK"), std::string(300000, 'g'));

    // An update written again keeps the entries it had; one left with nothing to write keeps the
    // old archive as it was.
    ASSERT_TRUE(Pack(folder / "old.ZIP", folder / "BASE.GBK", kBackupAlone).ok);
    EXPECT_TRUE(Pack(folder / "old.ZIP", folder / "other.txt /proc/self/mem", kBackupAlone).ok);
    EXPECT_EQ(Entries(folder / "old.ZIP"), (std::vector<std::string>{"BASE.GBK", "other.txt"}));
    std::string before = ReadFile(folder / "old.ZIP");
    Packing nothing = Pack(folder / "old.ZIP", "/proc/self/mem", kBackupAlone);
    EXPECT_EQ(nothing.result, kDzipNothingToDo);
    ASSERT_EQ(nothing.messages.size(), 1u);
    EXPECT_EQ(nothing.messages[0].id, kDzipMessageFileLeftOut);
    EXPECT_EQ(ReadFile(folder / "old.ZIP"), before);
    // No temporary file is left in the folder by the rewrites or by the update that had nothing to
    // write.
    EXPECT_EQ(testing_support::FolderNames(folder.Path()),
              (std::vector<std::string>{"BASE.GBK", "new.ZIP", "old.ZIP", "other.txt"}));
}

// Every rewrite reads everything again, so the files left out while writing are few: past that
// the archive fails as a whole, as before, and nothing is left of it.
TEST(Dzip32, OnlySoManyFilesAreLeftOutWhileWriting) {
    TemporaryFolder folder;
    // The logs are listed before the first minor callback and removed inside it, so each one fails
    // only when it is read.
    WriteFile(folder / "BASE.GBK", std::string(1 << 20, 'g'));
    std::string items = folder / "BASE.GBK";
    for (int i = 0; i < 9; ++i) {
        WriteFile(folder / ("log" + std::to_string(i) + ".txt"), "l");
        items += " " + folder / ("log" + std::to_string(i) + ".txt");
    }
    bool removed = false;
    Packing packing = Pack(folder / "BASE-1.ZIP", items, kServerFiles, 5, [&](TZipFile& zip) {
        zip.OnMinorCallback = [&](const char*, std::int32_t, bool&) {
            // Removes all nine logs once, on the first call; later calls find removed set and do
            // nothing.
            for (int i = 0; i < 9 && !removed; ++i) ::unlink((folder / ("log" + std::to_string(i) + ".txt")).c_str());
            removed = true;
        };
    });
    // Eight files are left out with messages; the ninth failure ends the run with kDzipReadError,
    // and no archive or temporary file stays behind.
    EXPECT_EQ(packing.result, kDzipReadError);
    ASSERT_EQ(packing.messages.size(), 9u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(packing.messages[i].id, kDzipMessageFileLeftOut);
        EXPECT_EQ(packing.messages[i].subject, folder / ("log" + std::to_string(i) + ".txt"));
    }
    EXPECT_EQ(packing.messages[8].id, kDzipMessageReadError);
    EXPECT_EQ(packing.messages[8].subject, folder / "log8.txt");
    EXPECT_EQ(testing_support::FolderNames(folder.Path()), (std::vector<std::string>{"BASE.GBK"}));
}

TEST(Dzip32, StatusReportsProgressAndHonoursCancel) {
    TemporaryFolder folder;
    std::string data(3 << 20, '\0');
    // 3 MiB of bytes that vary with the index, enough for the major callback to report more than
    // three percentages.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 2654435761u) >> 13);
    WriteFile(folder / "BASE.GBK", data);
    WriteFile(folder / "small.txt", "s");

    TZipFile zip;
    // The same component runs twice below; only the archive name and the major handler change
    // between runs.
    zip.Options = TZipFlags::FromValue(kBackupAlone);
    zip.lpszZipFile.SetText((folder / "BASE-1.ZIP").c_str());
    std::string items = folder / "BASE.GBK " + folder / "small.txt";
    zip.lpszItemList.SetText(items.c_str());
    std::vector<int> major;
    std::vector<std::string> minorItems;
    // Major percentages must never decrease and must end at 100.
    zip.OnMajorCallback = [&](const char*, std::int32_t percent, bool&) { major.push_back(percent); };
    zip.OnMinorCallback = [&](const char* item, std::int32_t percent, bool&) {
        // Only the 100% report is kept, once per file, carrying the entry's bare name under
        // kBackupAlone.
        if (percent == 100) minorItems.push_back(item);
    };
    ASSERT_TRUE(zip.Execute(kDzipAddFunction));
    ASSERT_GT(major.size(), 3u);
    EXPECT_TRUE(std::is_sorted(major.begin(), major.end()));
    EXPECT_EQ(major.back(), 100);
    EXPECT_EQ(minorItems, (std::vector<std::string>{"BASE.GBK", "small.txt"}));

    zip.lpszZipFile.SetText((folder / "BASE-2.ZIP").c_str());
    // Asks to cancel once progress reaches 30; Execute then fails with kDzipCancelled and leaves
    // no BASE-2.ZIP behind.
    zip.OnMajorCallback = [](const char*, std::int32_t percent, bool& doCancel) { doCancel = percent >= 30; };
    EXPECT_FALSE(zip.Execute(kDzipAddFunction));
    EXPECT_EQ(zip.LastResult(), kDzipCancelled);
    EXPECT_FALSE(platform::PathExists(folder / "BASE-2.ZIP"));
}

// One server folder holding one bad entry: the entry is left out with a message, the rest packed.
struct LeftOutCase {
    const char* name;
    // Builds the bad entry in the server folder; false means a system call failed, and the test
    // prints errno.
    std::function<bool(const std::string& root)> make;
    const char* items;    // "@" stands for the server folder
    const char* leftOut;  // likewise
    const char* reason;
    std::vector<std::string> entries;  // "@" stands for the server folder without its leading "/"
};
void PrintTo(const LeftOutCase& c, std::ostream* out) { *out << c.name; }

// symlink makes at point to target; the target need not exist, which the dangling case relies on.
bool Link(const std::string& target, const std::string& at) { return ::symlink(target.c_str(), at.c_str()) == 0; }

// Every link is left out as a link, whatever it points to, and FIFOs are refused as not ordinary
// files. In LinkToATreeOutside, for example, the LOGS/2004 name becomes a link to outside, so the
// outside tree's x.log never appears.
const LeftOutCase kLeftOutCases[] = {
    {"DanglingLink", [](const std::string& r) { return Link(r + "/nowhere", r + "/LOGS/gone.log"); },
     "@/BASE.GBK  @/LOGS/*.*", "@/LOGS/gone.log", "link simbólico", {"@/BASE.GBK", "@/LOGS/a.txt"}},
    {"LinkLoop", [](const std::string& r) { return Link(r + "/LOGS/loop.log", r + "/LOGS/loop.log"); },
     "@/BASE.GBK  @/LOGS/*.*", "@/LOGS/loop.log", "link simbólico", {"@/BASE.GBK", "@/LOGS/a.txt"}},
    {"LinkToAFileOutside", [](const std::string& r) { return Link(r + "/outside/secret.txt", r + "/LOGS/shadow.log"); },
     "@/BASE.GBK  @/LOGS/*.*", "@/LOGS/shadow.log", "link simbólico", {"@/BASE.GBK", "@/LOGS/a.txt"}},
    {"LinkToATreeOutside", [](const std::string& r) { return Link(r + "/outside", r + "/LOGS/2004"); },
     "@/BASE.GBK  @/LOGS/*.*", "@/LOGS/2004", "link simbólico", {"@/BASE.GBK", "@/LOGS/a.txt"}},
    {"LinkToATreeMetWhileRecursing",
     [](const std::string& r) {
         // A real 2004 folder is needed so that recursion under "*.log" reaches the link called
         // older.
         MakeFolders(r + "/LOGS/2004");
         WriteFile(r + "/LOGS/2004/x.log", "x");
         return Link(r + "/outside", r + "/LOGS/2004/older");
     },
     "@/BASE.GBK  @/LOGS/*.log", "@/LOGS/2004/older", "link simbólico", {"@/BASE.GBK", "@/LOGS/2004/x.log"}},
    {"Fifo", [](const std::string& r) { return ::mkfifo((r + "/LOGS/pipe").c_str(), 0600) == 0; },
     "@/BASE.GBK  @/LOGS/*.*", "@/LOGS/pipe", "não é um arquivo comum", {"@/BASE.GBK", "@/LOGS/a.txt"}},
    {"CountersFileIsAFifo", [](const std::string& r) { return ::mkfifo((r + "/counters.dat").c_str(), 0600) == 0; },
     "@/BASE.GBK  @/LOGS/*.* @/counters.dat", "@/counters.dat", "não é um arquivo comum",
     {"@/BASE.GBK", "@/LOGS/a.txt"}},
    {"BackupIsALink",
     [](const std::string& r) {
         // The backup file itself is replaced by a link, so only a.txt is packed.
         return ::unlink((r + "/BASE.GBK").c_str()) == 0 && Link(r + "/outside/secret.txt", r + "/BASE.GBK");
     },
     "@/BASE.GBK  @/LOGS/*.*", "@/BASE.GBK", "link simbólico", {"@/LOGS/a.txt"}},
};

class LeftOut : public testing::TestWithParam<LeftOutCase> {};

TEST_P(LeftOut, OneBadEntryIsLeftOutWithAMessageAndTheRestPacked) {
    const LeftOutCase& c = GetParam();
    TemporaryFolder folder;
    const std::string& root = folder.Path();
    // Each file holds its own path as text; outside/ is what the links point at, and no item names
    // it.
    MakeFolders(root + "/LOGS");
    MakeFolders(root + "/outside/tree");
    for (const char* file : {"/BASE.GBK", "/LOGS/a.txt", "/outside/secret.txt", "/outside/tree/x.log"})
        WriteFile(root + file, file);
    ASSERT_TRUE(c.make(root)) << std::strerror(errno);

    Packing packing = Pack(folder / "BASE-1.ZIP", Rooted(c.items, root), kServerFiles);
    ASSERT_TRUE(packing.ok) << packing.result;
    ASSERT_EQ(packing.messages.size(), 1u);
    EXPECT_EQ(packing.messages[0].id, kDzipMessageFileLeftOut);
    EXPECT_EQ(packing.messages[0].subject, Rooted(c.leftOut, root));
    EXPECT_EQ(packing.messages[0].reason, c.reason);
    std::vector<std::string> expected;
    for (const std::string& entry : c.entries) expected.push_back(Rooted(entry, root.substr(1)));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(folder / "BASE-1.ZIP"), expected);
}

// Each instance's name ends in its case name rather than an index.
INSTANTIATE_TEST_SUITE_P(Cases, LeftOut, testing::ValuesIn(kLeftOutCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Dzip32, FilesAndFoldersAnOrdinaryUserCannotReadAreLeftOut) {
    // Skipped unless running as root, which is needed to set owners and to switch to the other
    // user.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TemporaryFolder folder;
    ::chmod(folder.Path().c_str(), 0755);
    MakeFolders(folder / "LOGS/closed");
    MakeFolders(folder / "out");
    WriteFile(folder / "LOGS/a.txt", "a");
    WriteFile(folder / "LOGS/secret.log", "root's only");
    WriteFile(folder / "LOGS/closed/inner.log", "i");
    // LOGS and a.txt stay open to others. secret.log at 0600 and closed at 0700 belong to root, so
    // the other user can neither read the file nor list the folder.
    for (auto [path, mode] : {std::pair{folder / "LOGS", 0755}, {folder / "LOGS/a.txt", 0644},
                              {folder / "LOGS/secret.log", 0600}, {folder / "LOGS/closed", 0700}})
        ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(mode)), 0);
    // out belongs to the other user so it may write the archive there.
    ASSERT_EQ(::chown((folder / "out").c_str(), platform_testing::kOtherUser, platform_testing::kOtherUser), 0);

    // AsOtherUser hands back a string, so the result and each message are flattened into text:
    // result first, then one line per message.
    std::string answer = platform_testing::AsOtherUser([&] {
        Packing packing = Pack(folder / "out/BASE-1.ZIP", folder / "LOGS/*.*", kServerFiles);
        std::string text = std::to_string(packing.result);
        for (const Message& m : packing.messages)
            text += "\n" + std::to_string(m.id) + " " + m.subject + ": " + m.reason;
        return text;
    });
    // The run succeeds with result 0 and two messages, secret.log then closed, each with the
    // permission error.
    EXPECT_EQ(answer, "0\n4 " + folder / "LOGS/secret.log" + ": não pode ser lido: Permission denied\n4 " +
                          folder / "LOGS/closed" + ": não pode ser lido: Permission denied");
    EXPECT_EQ(Entries(folder / "out/BASE-1.ZIP"), (std::vector<std::string>{(folder / "LOGS/a.txt").substr(1)}));
}

// Folders an ordinary user may not list or search (as after chmod -R 644 LOGS), met while
// recursing or as an item's own folder part: each is named with the reason, never taken for empty.
struct ClosedFolderCase {
    const char* name;
    std::vector<std::pair<const char*, mode_t>> modes;  // below the server folder, applied in order
    const char* items;                                   // "@" stands for the server folder
    const char* leftOut;                                 // likewise
    std::vector<std::string> entries;  // "@" stands for the server folder without its leading "/"
};
void PrintTo(const ClosedFolderCase& c, std::ostream* out) { *out << c.name; }

class ClosedFolder : public testing::TestWithParam<ClosedFolderCase> {};

TEST_P(ClosedFolder, IsNamedAndTheRestPacked) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    const ClosedFolderCase& c = GetParam();
    TemporaryFolder folder;
    const std::string& root = folder.Path();
    ::chmod(root.c_str(), 0755);
    MakeFolders(root + "/LOGS/2004");
    MakeFolders(root + "/Files/Documentos");
    MakeFolders(root + "/out");
    // Every file is set to 0644 and every folder to 0755 first, so the case's modes alone decide
    // what the other user cannot reach.
    for (const char* file : {"/BASE.GBK", "/LOGS/a.txt", "/LOGS/2004/x.log", "/Files/Documentos/doc.txt"}) {
        WriteFile(root + file, file);
        ASSERT_EQ(::chmod((root + file).c_str(), 0644), 0);
    }
    for (const char* path : {"/LOGS", "/LOGS/2004", "/Files", "/Files/Documentos"})
        ASSERT_EQ(::chmod((root + path).c_str(), 0755), 0);
    // 0644 on a folder allows listing its names but not searching it, so nothing inside can be
    // opened; 0711 allows searching but not listing.
    for (const auto& [path, mode] : c.modes) ASSERT_EQ(::chmod((root + path).c_str(), mode), 0);
    ASSERT_EQ(::chown((root + "/out").c_str(), platform_testing::kOtherUser, platform_testing::kOtherUser), 0);

    std::string answer = platform_testing::AsOtherUser([&] {
        Packing packing = Pack(root + "/out/BASE-1.ZIP", Rooted(c.items, root), kServerFiles);
        std::string text = std::to_string(packing.result);
        for (const Message& m : packing.messages)
            text += "\n" + std::to_string(m.id) + " " + m.subject + ": " + m.reason;
        return text;
    });
    // Exactly one message, for the case's leftOut path, with result 0.
    EXPECT_EQ(answer, "0\n4 " + Rooted(c.leftOut, root) + ": não pode ser lido: Permission denied");
    std::vector<std::string> expected;
    for (const std::string& entry : c.entries) expected.push_back(Rooted(entry, root.substr(1)));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(root + "/out/BASE-1.ZIP"), expected);
}

// In ItemFolderBehindOneThatCannotBeSearched only Files is closed, yet the message names the
// item's folder Files/Documentos. With LOGS and LOGS/2004 both closed, only LOGS is named.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClosedFolder,
    testing::Values(
        ClosedFolderCase{"MetWhileRecursing", {{"/LOGS/2004", 0644}}, "@/BASE.GBK @/LOGS/*.*", "@/LOGS/2004",
                         {"@/BASE.GBK", "@/LOGS/a.txt"}},
        ClosedFolderCase{"ItemFolderThatCannotBeSearched", {{"/LOGS/2004", 0644}, {"/LOGS", 0644}},
                         "@/BASE.GBK @/LOGS/*.*", "@/LOGS", {"@/BASE.GBK"}},
        ClosedFolderCase{"ItemFolderThatCannotBeListed", {{"/Files/Documentos", 0711}},
                         "@/BASE.GBK @/Files/Documentos/*.*", "@/Files/Documentos", {"@/BASE.GBK"}},
        ClosedFolderCase{"ItemFolderBehindOneThatCannotBeSearched", {{"/Files", 0644}},
                         "@/BASE.GBK @/Files/Documentos/*.*", "@/Files/Documentos", {"@/BASE.GBK"}},
        ClosedFolderCase{"NamedFolderThatCannotBeSearched", {{"/Files/Documentos", 0644}},
                         "@/BASE.GBK @/Files/Documentos", "@/Files/Documentos", {"@/BASE.GBK"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that is gone, or turns into a pipe or a link, after the listing is left out with what
// happened and the archive written with the rest; nothing waits on it and nothing is read through
// the link.
struct SwapCase {
    const char* name;
    std::function<bool(const std::string& path)> swap;
    const char* reason;
};
void PrintTo(const SwapCase& c, std::ostream* out) { *out << c.name; }

class SwappedAfterListing : public testing::TestWithParam<SwapCase> {};

TEST_P(SwappedAfterListing, IsLeftOutWithoutWaitingAndTheRestPacked) {
    TemporaryFolder folder;
    // BASE.GBK comes first in the list, and counters.dat is swapped on the first minor callback,
    // after the listing found it as a plain file.
    WriteFile(folder / "BASE.GBK", std::string(1 << 20, 'g'));
    WriteFile(folder / "counters.dat", "c");
    WriteFile(folder / "secret.txt", "root's only");
    bool swapped = false;
    Packing packing = Pack(folder / "BASE-1.ZIP", folder / "BASE.GBK " + folder / "counters.dat", kBackupAlone, 5,
                           [&](TZipFile& zip) {
                               zip.OnMinorCallback = [&](const char*, std::int32_t, bool&) {
                                   // Swaps only once; the flag also lets the test assert that the
                                   // swap happened.
                                   if (swapped) return;
                                   // unlink comes first, so for Gone the swap has nothing left to
                                   // do and just returns true.
                                   swapped = ::unlink((folder / "counters.dat").c_str()) == 0 &&
                                             GetParam().swap(folder / "counters.dat");
                               };
                           });
    ASSERT_TRUE(swapped);
    EXPECT_TRUE(packing.ok) << packing.result;
    ASSERT_EQ(packing.messages.size(), 1u);
    EXPECT_EQ(packing.messages[0].id, kDzipMessageFileLeftOut);
    EXPECT_EQ(packing.messages[0].subject, folder / "counters.dat");
    EXPECT_EQ(packing.messages[0].reason, GetParam().reason);
    EXPECT_EQ(Entries(folder / "BASE-1.ZIP"), (std::vector<std::string>{"BASE.GBK"}));
    EXPECT_EQ(Extracted(folder / "BASE-1.ZIP", "BASE.GBK"), std::string(1 << 20, 'g'));
    // Only the four expected names may remain: no temporary file is left, and counters.dat stays
    // as the swap made it.
    for (const std::string& name : testing_support::FolderNames(folder.Path()))
        EXPECT_TRUE(name == "BASE-1.ZIP" || name == "BASE.GBK" || name == "counters.dat" || name == "secret.txt")
            << name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SwappedAfterListing,
    testing::Values(SwapCase{"Gone", [](const std::string&) { return true; },
                             "não pode ser lido: No such file or directory"},
                    SwapCase{"Pipe", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; },
                             "não é um arquivo comum (FIFO)"},
                    SwapCase{"Link",
                             [](const std::string& p) { return Link(p.substr(0, p.rfind('/')) + "/secret.txt", p); },
                             "é um link simbólico"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without wildcards the name is case-exact: X.GBK takes only the upper-case file, unlike the
// case-blind wildcard items.
TEST(Dzip32, AnExactNameTakesThatNameOnly) {
    TemporaryFolder folder;
    WriteFile(folder / "X.GBK", "upper");
    WriteFile(folder / "x.gbk", "lower");
    ASSERT_TRUE(Pack(folder / "upper.ZIP", folder / "X.GBK", kBackupAlone).ok);
    EXPECT_EQ(Entries(folder / "upper.ZIP"), (std::vector<std::string>{"X.GBK"}));
    EXPECT_EQ(Extracted(folder / "upper.ZIP", "X.GBK"), "upper");
    ASSERT_TRUE(Pack(folder / "lower.ZIP", folder / "x.gbk", kServerFiles).ok);
    // kServerFiles keeps the folder, so the entry is the full path less its leading slash.
    EXPECT_EQ(Entries(folder / "lower.ZIP"), (std::vector<std::string>{(folder / "x.gbk").substr(1)}));
}

// zipinfo's short listing of one entry: its mode, the system that made it, the method and the
// local time it gives the entry (yyyymmdd.hhmmss).
struct EntryFacts {
    std::string mode;
    std::string system;
    std::string method;
    std::string time;
};

std::map<std::string, EntryFacts> EntryFactsOf(const std::string& archive) {
    std::map<std::string, EntryFacts> facts;
    // -T makes zipinfo print each entry's time as one decimal yyyymmdd.hhmmss field.
    for (const std::string& line : Lines(RunCommand("unzip -Zs -T " + ShellQuote(archive)).output)) {
        std::istringstream in(line);
        std::vector<std::string> fields;
        for (std::string field; in >> field;) fields.push_back(field);
        // mode, version, system, size, text or binary, method, time, name
        if (fields.size() != 8 || fields[0].size() != 10) continue;
        facts[fields[7]] = {fields[0], fields[2], fields[5], fields[6]};
    }
    return facts;
}

TEST(Dzip32, EntriesKeepTheFilesPermissionBits) {
    struct ModeCase {
        const char* name;
        mode_t mode;
        const char* shown;
    };
    // Three modes, one of them executable; each file's content is its own name.
    const ModeCase cases[] = {{"BASE.GBK", 0600, "-rw-------"}, {"counters.dat", 0640, "-rw-r-----"},
                              {"start.sh", 0755, "-rwxr-xr-x"}};
    TemporaryFolder folder;
    MakeFolders(folder / "in");
    std::string items;
    for (const ModeCase& c : cases) {
        WriteFile(folder / "in/" + c.name, c.name);
        ASSERT_EQ(::chmod((folder / "in/" + c.name).c_str(), c.mode), 0);
        items += folder / "in/" + c.name + " ";
    }
    ASSERT_TRUE(Pack(folder / "BASE-1.ZIP", items, kBackupAlone).ok);
    std::map<std::string, EntryFacts> facts = EntryFactsOf(folder / "BASE-1.ZIP");
    // Extraction must succeed before the restored modes can be checked.
    auto extraction = RunCommand("unzip -q " + ShellQuote(folder / "BASE-1.ZIP") + " -d " + ShellQuote(folder / "out"));
    ASSERT_EQ(extraction.exitCode, 0) << extraction.output;
    for (const ModeCase& c : cases) {
        EXPECT_EQ(facts[c.name].mode, c.shown) << c.name;
        EXPECT_EQ(facts[c.name].system, "unx") << c.name;
        struct stat info {};
        ASSERT_EQ(::stat((folder / "out/" + c.name).c_str(), &info), 0) << c.name;
        // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits,
        // so the restored mode must equal the one set.
        EXPECT_EQ(info.st_mode & 07777, c.mode) << c.name;
    }
}

// Folder entries carry the folder's own time, as file entries carry the file's.
TEST(Dzip32, FolderEntriesKeepTheFoldersTime) {
    TemporaryFolder folder;
    MakeFolders(folder / "LOGS/2004");
    WriteFile(folder / "LOGS/2004/x.log", "x");
    const std::time_t kThen = 1086020400;  // 31 May 2004, an even second as the entries keep them
    // Sets the access and modification times of the file and both folders to kThen, so every entry
    // is expected to show the same time.
    for (const char* path : {"LOGS/2004/x.log", "LOGS/2004", "LOGS"}) {
        const timeval times[2] = {{kThen, 0}, {kThen, 0}};
        ASSERT_EQ(::utimes((folder / path).c_str(), times), 0) << path;
    }
    ASSERT_TRUE(Pack(folder / "BASE-1.ZIP", folder / "LOGS", kRecurse).ok);
    std::tm local {};
    // zipinfo shows local time, so the expectation is formatted through localtime_r in the same
    // layout.
    ASSERT_NE(::localtime_r(&kThen, &local), nullptr);
    char shown[32];
    std::strftime(shown, sizeof shown, "%Y%m%d.%H%M%S", &local);
    std::map<std::string, EntryFacts> facts = EntryFactsOf(folder / "BASE-1.ZIP");
    const std::string logs = (folder / "LOGS").substr(1);
    // kRecurse keeps folder entries, named with a trailing slash.
    for (const std::string& entry : {logs + "/", logs + "/2004/", logs + "/2004/x.log"}) {
        ASSERT_EQ(facts.count(entry), 1u) << entry;
        EXPECT_EQ(facts[entry].time, shown) << entry;
    }
}

std::string PseudoRandom(std::size_t size) {
    // A fixed seed keeps the data the same on every run; random bytes do not shrink under deflate,
    // so such an entry must be stored.
    std::mt19937 generator(20040531);
    std::string data(size, '\0');
    for (char& c : data) c = static_cast<char>(generator());
    return data;
}

std::string Text(std::size_t size) {
    std::string text;
    // Appends whole chunks until size is reached, so the text may run a few bytes past it.
    for (unsigned i = 0; text.size() < size; ++i) text += std::to_string(i * i % 7919) + (i % 7 ? " pedido " : "\n");
    return text;
}

TEST(Dzip32, EntriesAreStoredWhereDeflateDoesNotMakeThemSmaller) {
    struct MethodCase {
        const char* name;
        std::string data;
        const char* method;
    };
    // "stor" for the tiny, empty and random entries, where deflate gains nothing; "defN" for text,
    // deflated at the normal level.
    const MethodCase cases[] = {
        {"two.txt", "ok", "stor"},
        {"empty.txt", "", "stor"},
        {"packed.jpg", PseudoRandom(300 << 10), "stor"},
        {"text.log", Text(100 << 10), "defN"},
        {"BASE.GBK", Text(3 << 20), "defN"},  // beyond what is tried in memory: deflated as read
    };
    TemporaryFolder folder;
    std::string items;
    for (const MethodCase& c : cases) {
        WriteFile(folder / c.name, c.data);
        items += folder / c.name + " ";
    }
    ASSERT_TRUE(Pack(folder / "BASE-1.ZIP", items, kBackupAlone).ok);
    EXPECT_EQ(Entries(folder / "BASE-1.ZIP").size(), std::size(cases));  // after unzip -t has passed
    std::map<std::string, EntryFacts> facts = EntryFactsOf(folder / "BASE-1.ZIP");
    for (const MethodCase& c : cases) {
        EXPECT_EQ(facts[c.name].method, c.method) << c.name;
        // Each entry's bytes must come back unchanged, whatever method was chosen.
        EXPECT_EQ(Extracted(folder / "BASE-1.ZIP", c.name), c.data) << c.name;
    }
}

}  // namespace
