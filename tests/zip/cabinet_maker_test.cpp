// The cabinet maker, checked with cabextract: entries, refused files, local times, progress, and
// files that change after they were added.
#include "zip/cabinet_maker.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../platform/other_user.h"
#include "platform/error.h"
#include "platform/files.h"
#include "small_disk.h"
#include "test_support.h"
#include "texts/failure_text.h"

using compression::CabinetMaker;
using testing_support::MakeFolders;
using testing_support::ReadFile;
using testing_support::RunCommand;
using testing_support::ShellQuote;
using testing_support::TemporaryFolder;
using testing_support::WriteFile;

namespace {

// Entry names from cabextract -l, after cabextract -t has passed the cabinet.
std::vector<std::string> Entries(const std::string& cabinet) {
    auto test = RunCommand("cabextract -q -t " + ShellQuote(cabinet));
    EXPECT_EQ(test.exitCode, 0) << test.output;
    std::vector<std::string> names;
    std::istringstream listing(RunCommand("cabextract -l " + ShellQuote(cabinet)).output);
    for (std::string line; std::getline(listing, line);) {
        auto bar = line.rfind(" | ");
        if (bar != std::string::npos && line.find("Name") == std::string::npos) names.push_back(line.substr(bar + 3));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string Pseudorandom(std::size_t size) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 2654435761u) >> 11);
    return data;
}

TEST(CabinetMaker, WritesOneMszipCabinetWithBareNames) {
    TemporaryFolder folder;
    MakeFolders(folder / "LOGS");
    WriteFile(folder / "BASE.GBK", Pseudorandom(200000));
    WriteFile(folder / "LOGS/a.txt", "log");
    std::string cabinet = folder / "BASE-3.CAB";
    {
        CabinetMaker maker;
        maker.SetFileName(cabinet);
        maker.AddFiles(folder / "LOGS/a.txt", 0);
        maker.AddFiles(folder / "BASE.GBK", 0);
        maker.Close();
    }
    EXPECT_EQ(Entries(cabinet), (std::vector<std::string>{"BASE.GBK", "a.txt"}));
    std::string bytes = ReadFile(cabinet);
    ASSERT_GT(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(0, 4), "MSCF");
    EXPECT_EQ(bytes[26], 1);      // one folder
    EXPECT_EQ(bytes[32], 0);      // no set identifier, no spanning flags
    EXPECT_EQ(bytes[36 + 6], 1);  // the folder's compression: MSZIP
    MakeFolders(folder / "out");
    RunCommand("cabextract -q -d " + ShellQuote(folder / "out") + " " + ShellQuote(cabinet));
    EXPECT_EQ(ReadFile(folder / "out/BASE.GBK"), ReadFile(folder / "BASE.GBK"));
}

TEST(CabinetMaker, MaskAndFilterTakeOrdinaryFilesOnly) {
    TemporaryFolder folder;
    MakeFolders(folder / "LOGS/2004");
    WriteFile(folder / "LOGS/a.txt", "a");
    WriteFile(folder / "LOGS/b", "b");
    WriteFile(folder / "LOGS/.hidden", "h");
    // Links are not followed, whatever they point at.
    ASSERT_EQ(::symlink("a.txt", (folder / "LOGS/c.txt").c_str()), 0);
    ASSERT_EQ(::symlink("2004", (folder / "LOGS/d").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (folder / "LOGS/e").c_str()), 0);
    CabinetMaker maker;
    maker.SetFileName(folder / "plain.CAB");
    maker.AddFiles(folder / "LOGS/*.*", 0);
    EXPECT_THROW(maker.AddFiles(folder / "LOGS/2004", 0), platform::Error);  // a folder is no file
    maker.Close();
    EXPECT_EQ(Entries(folder / "plain.CAB"), (std::vector<std::string>{"a.txt", "b"}));

    maker.SetFileName(folder / "hidden.CAB");
    maker.AddFiles(folder / "LOGS/.*", platform::kAttributeHidden);
    maker.Close();
    EXPECT_EQ(Entries(folder / "hidden.CAB"), (std::vector<std::string>{".hidden"}));
}

// The run adds each server file by its full name: what is no plain readable file is refused with a
// message that names it and says why, and the cabinet is made with the rest. As an ordinary user,
// since root reads everything.
TEST(CabinetMaker, RefusesWhatIsNoPlainReadableFileAndGoesOn) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TemporaryFolder folder;
    ::chmod(folder.Path().c_str(), 0777);
    MakeFolders(folder / "LOGS/2004");
    WriteFile(folder / "LOGS/a.log", "log");
    ::chmod((folder / "LOGS/a.log").c_str(), 0644);
    WriteFile(folder / "LOGS/root.log", "root's only");
    ::chmod((folder / "LOGS/root.log").c_str(), 0600);
    ASSERT_EQ(::symlink("a.log", (folder / "LOGS/link.log").c_str()), 0);
    ASSERT_EQ(::symlink("loop.log", (folder / "LOGS/loop.log").c_str()), 0);
    ASSERT_EQ(::mkfifo((folder / "LOGS/pipe").c_str(), 0666), 0);
    const std::vector<std::string> names = {"2004", "a.log", "link.log", "loop.log", "missing.log", "pipe", "root.log"};
    std::string messages = platform_testing::AsOtherUser([&] {
        std::string said;
        CabinetMaker maker;
        maker.SetFileName(folder / "LOGS.CAB");
        for (const std::string& name : names) {
            try {
                maker.AddFiles(folder / ("LOGS/" + name), 0);
            } catch (const platform::Error& error) {
                said += texts::FailureText(error) + "\n";
            }
        }
        maker.Close();
        return said;
    });
    auto quoted = [&](const std::string& name) { return "\"" + folder / ("LOGS/" + name) + "\""; };
    EXPECT_EQ(messages, quoted("2004") + " não é um arquivo comum (pasta)\n" + quoted("link.log") +
                            " é um link simbólico\n" + quoted("loop.log") + " é um link simbólico\n" +
                            quoted("missing.log") + " não pode ser lido: No such file or directory\n" + quoted("pipe") +
                            " não é um arquivo comum (FIFO)\n" + quoted("root.log") +
                            " não pode ser lido: Permission denied\n");
    EXPECT_EQ(Entries(folder / "LOGS.CAB"), (std::vector<std::string>{"a.log"}));
}

// A name without wildcards is that one file, also where another differs from it only in case.
TEST(CabinetMaker, ANameWithoutWildcardsIsExactlyThatFile) {
    TemporaryFolder folder;
    WriteFile(folder / "X.GBK", "upper");
    WriteFile(folder / "x.gbk", "lower");
    CabinetMaker maker;
    maker.SetFileName(folder / "X-1.CAB");
    maker.AddFiles(folder / "X.GBK", 0);
    EXPECT_THROW(maker.AddFiles(folder / "X.gbk", 0), platform::Error);
    maker.Close();
    EXPECT_EQ(Entries(folder / "X-1.CAB"), (std::vector<std::string>{"X.GBK"}));
    maker.SetFileName(folder / "both.CAB");
    maker.AddFiles(folder / "X.GB?", 0);  // a mask keeps the case-blind match
    maker.Close();
    EXPECT_EQ(Entries(folder / "both.CAB"), (std::vector<std::string>{"X.GBK", "x.gbk"}));
}

// Entries are found by name: a second file of a name already taken is refused, and the first one
// stays as it went in.
TEST(CabinetMaker, ANameIsTakenOnce) {
    TemporaryFolder folder;
    MakeFolders(folder / "a");
    MakeFolders(folder / "b");
    WriteFile(folder / "a/x.txt", "first");
    WriteFile(folder / "b/x.txt", "second");
    CabinetMaker maker;
    maker.SetFileName(folder / "x.CAB");
    maker.AddFiles(folder / "a/x.txt", 0);
    try {
        maker.AddFiles(folder / "b/x.txt", 0);
        FAIL() << "no error";
    } catch (const platform::Error& error) {
        EXPECT_EQ(texts::FailureText(error),
                  "\"" + folder / "b/x.txt" + "\" não pôde entrar no arquivo CAB: já há nele um arquivo chamado x.txt");
    }
    maker.Close();
    EXPECT_EQ(Entries(folder / "x.CAB"), (std::vector<std::string>{"x.txt"}));
    EXPECT_EQ(RunCommand("cabextract -q -p " + ShellQuote(folder / "x.CAB")).output, "first");
}

// Cabinet readers take an entry's time as local time: the listing shows the local clock of the
// zone the cabinet was made in, and extracting in that zone gives the file its time back (in the
// format's two-second steps). Times the format cannot hold are kept at its ends.
struct LocalTimeCase {
    const char* name;
    const char* zone;
    std::int64_t modified;  // seconds since 1970, UTC
    const char* listed;     // cabextract -l
    std::int64_t restored;  // the extracted file's time, or -1 when not comparable
};
void PrintTo(const LocalTimeCase& c, std::ostream* out) { *out << c.name; }

const LocalTimeCase kLocalTimeCases[] = {
    {"SaoPauloStandard", "America/Sao_Paulo", 1117570651, "31.05.2005 17:17:30", 1117570650},
    {"SaoPauloSummer", "America/Sao_Paulo", 1105790400, "15.01.2005 10:00:00", 1105790400},
    {"Utc", "UTC", 1117570651, "31.05.2005 20:17:30", 1117570650},
    {"Before1980", "America/Sao_Paulo", 0, "01.01.1980 00:00:00", -1},
    {"After2107", "UTC", 4354819200, "31.12.2107 23:59:58", -1},  // 2108-01-01
};

class CabinetMakerLocalTime : public testing::TestWithParam<LocalTimeCase> {};

TEST_P(CabinetMakerLocalTime, EntriesCarryTheModificationTimeInLocalTime) {
    const LocalTimeCase& c = GetParam();
    TemporaryFolder folder;
    WriteFile(folder / "a.log", "log");
    const timespec times[2] = {{c.modified, 0}, {c.modified, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder / "a.log").c_str(), times, 0), 0);
    {
        testing_support::ScopedEnvironment zone("TZ", c.zone);
        CabinetMaker maker;
        maker.SetFileName(folder / "a.CAB");
        maker.AddFiles(folder / "a.log", 0);
        maker.Close();
    }
    std::string inZone = "TZ=" + std::string(c.zone) + " ";
    auto listing = RunCommand(inZone + "cabextract -l " + ShellQuote(folder / "a.CAB"));
    EXPECT_NE(listing.output.find("| " + std::string(c.listed) + " | a.log"), std::string::npos) << listing.output;
    if (c.restored < 0) return;
    MakeFolders(folder / "out");
    ASSERT_EQ(RunCommand(inZone + "cabextract -q -d " + ShellQuote(folder / "out") + " " + ShellQuote(folder / "a.CAB"))
                  .exitCode,
              0);
    struct stat extracted {};
    ASSERT_EQ(::stat((folder / "out/a.log").c_str(), &extracted), 0);
    EXPECT_EQ(extracted.st_mtime, c.restored);
}

INSTANTIATE_TEST_SUITE_P(Zones, CabinetMakerLocalTime, testing::ValuesIn(kLocalTimeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CabinetMaker, WithoutACabinetOrAMatchItRaises) {
    TemporaryFolder folder;
    WriteFile(folder / "BASE.GBK", "b");
    CabinetMaker maker;
    EXPECT_THROW(maker.AddFiles(folder / "BASE.GBK", 0), platform::Error);
    EXPECT_THROW(maker.Close(), platform::Error);
    maker.SetFileName(folder / "BASE-1.CAB");
    EXPECT_THROW(maker.AddFiles(folder / "missing.GBK", 0), platform::Error);
    maker.AddFiles(folder / "BASE.GBK", 0);
    maker.Close();
    EXPECT_THROW(maker.AddFiles(folder / "BASE.GBK", 0), platform::Error);  // closed: none held
    EXPECT_THROW(maker.Close(), platform::Error);
}

TEST(CabinetMaker, ANewFileNameDropsTheHeldCabinet) {
    TemporaryFolder folder;
    WriteFile(folder / "one.txt", "1");
    WriteFile(folder / "two.txt", "2");
    CabinetMaker maker;
    maker.SetFileName(folder / "first.CAB");
    maker.AddFiles(folder / "one.txt", 0);
    maker.SetFileName(folder / "second.CAB");
    maker.AddFiles(folder / "two.txt", 0);
    maker.Close();
    EXPECT_FALSE(platform::PathExists(folder / "first.CAB"));
    EXPECT_EQ(Entries(folder / "second.CAB"), (std::vector<std::string>{"two.txt"}));
}

TEST(CabinetMaker, AFailedCloseLeavesTheOldCabinetAndNoPart) {
    TemporaryFolder folder;
    WriteFile(folder / "BASE.GBK", Pseudorandom(100000));
    WriteFile(folder / "BASE-1.CAB", "old cabinet");
    CabinetMaker maker;
    maker.SetFileName(folder / "BASE-1.CAB");
    maker.AddFiles(folder / "BASE.GBK", 0);
    ASSERT_EQ(::truncate((folder / "BASE.GBK").c_str(), 50000), 0);  // it can no longer give what was recorded
    try {
        maker.Close();
        FAIL() << "no error";
    } catch (const platform::Error& error) {
        EXPECT_NE(texts::FailureText(error).find("\"" + folder / "BASE.GBK" + "\" ficou menor"), std::string::npos)
            << texts::FailureText(error);
    }
    EXPECT_EQ(ReadFile(folder / "BASE-1.CAB"), "old cabinet");
    EXPECT_EQ(testing_support::FolderNames(folder.Path()), (std::vector<std::string>{"BASE-1.CAB", "BASE.GBK"}));

    maker.SetFileName(folder / "missing-folder/BASE-2.CAB");
    WriteFile(folder / "x.txt", "x");
    maker.AddFiles(folder / "x.txt", 0);
    EXPECT_THROW(maker.Close(), platform::Error);
}

// A full disk: nothing is left where the cabinet was to be, and the error names the archive as the
// user knows it, with the system's reason, never the temporary file written.
TEST(CabinetMaker, AFullDiskLeavesNothingAndNamesTheArchive) {
    TemporaryFolder folder;
    testing_support::SmallDisk disk(folder / "cheio", "64k");
    if (!disk.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    // Bytes deflate cannot shrink, four times what the disk holds.
    std::mt19937 random(7);
    std::string noise(256 * 1024, '\0');
    for (char& byte : noise) byte = static_cast<char>(random());
    WriteFile(folder / "BASE.GBK", noise);
    CabinetMaker maker;
    maker.SetFileName(folder / "cheio/BASE-1.CAB", "BASE_200405311720-1.CAB");
    maker.AddFiles(folder / "BASE.GBK", 0);
    try {
        maker.Close();
        FAIL() << "no error";
    } catch (const platform::Error& error) {
        const std::string text = texts::FailureText(error);
        EXPECT_EQ(text.rfind("Não foi possível gravar o arquivo CAB BASE_200405311720-1.CAB: ", 0), 0u) << text;
        EXPECT_EQ(text.find("partial"), std::string::npos) << text;
        EXPECT_EQ(text.find("Não foi possível", 1), std::string::npos) << text;
    }
    EXPECT_TRUE(testing_support::FolderNames(folder / "cheio").empty());
}

// A sparse file stands for a backup beyond the format's limit without taking the disk.
TEST(CabinetMaker, ABackupTooLargeForOneCabinetIsAnError) {
    TemporaryFolder folder;
    WriteFile(folder / "BASE.GBK", "");
    ASSERT_EQ(::truncate((folder / "BASE.GBK").c_str(), static_cast<off_t>(compression::kCabinetMostFolderBytes - 10)),
              0);
    WriteFile(folder / "log.txt", std::string(11, 'l'));
    CabinetMaker maker;
    maker.SetFileName(folder / "BASE-1.CAB");
    maker.AddFiles(folder / "BASE.GBK", 0);
    try {
        maker.AddFiles(folder / "log.txt", 0);
        FAIL() << "no error";
    } catch (const platform::Error& error) {
        EXPECT_NE(texts::FailureText(error).find("no máximo 2147450880 bytes"), std::string::npos)
            << texts::FailureText(error);
    }
}

// Made where a run works, a folder reached through /proc: the refusal names the cabinet by its file
// name, never by that path. A sparse file stands for a backup of 2 GiB and more.
TEST(CabinetMaker, ARefusalNamesTheCabinetAsTheUserFindsIt) {
    TemporaryFolder folder;
    MakeFolders(folder / "work");
    WriteFile(folder / "BASE.GBK", "");
    ASSERT_EQ(::truncate((folder / "BASE.GBK").c_str(), static_cast<off_t>(compression::kCabinetMostFolderBytes + 1)),
              0);
    const int work = ::open((folder / "work").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(work, 0);
    CabinetMaker maker;
    maker.SetFileName("/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(work) + "/BASE-1.CAB");
    try {
        maker.AddFiles(folder / "BASE.GBK", 0);
        FAIL() << "no error";
    } catch (const platform::Error& error) {
        EXPECT_EQ(texts::FailureText(error), "\"" + folder / "BASE.GBK" +
                                                 "\" (2147450881 bytes) não cabe no arquivo CAB " +
                                                 "BASE-1.CAB: um arquivo CAB guarda no máximo 2147450880 bytes");
    }
    ::close(work);
}

TEST(CabinetMaker, ProgressFillsFromEmptyToFull) {
    TemporaryFolder folder;
    WriteFile(folder / "BASE.GBK", Pseudorandom(4 << 20));
    WriteFile(folder / "small.txt", "s");
    CabinetMaker maker;
    std::vector<int> archive;
    std::vector<int> item;
    maker.OnArchiveProgress = [&](int percent) { archive.push_back(percent); };
    maker.OnItemProgress = [&](int percent) { item.push_back(percent); };
    maker.SetFileName(folder / "BASE-1.CAB");
    maker.AddFiles(folder / "small.txt", 0);
    maker.AddFiles(folder / "BASE.GBK", 0);
    maker.Close();
    ASSERT_GT(archive.size(), 5u);
    EXPECT_EQ(archive.front(), 0);
    EXPECT_EQ(archive.back(), 100);
    EXPECT_TRUE(std::is_sorted(archive.begin(), archive.end()));
    EXPECT_EQ(std::count(item.begin(), item.end(), 100), 2);
}

// What happens to a server's log between being added and the cabinet being written.
struct LaterChange {
    const char* name;
    void (*apply)(const std::string& log);
};
void PrintTo(const LaterChange& change, std::ostream* out) { *out << change.name; }

class CabinetMakerAfterAdding : public testing::TestWithParam<LaterChange> {};

// The file goes in as it was added, whatever became of its name; a grown one with its first bytes.
TEST_P(CabinetMakerAfterAdding, TheFileGoesInAsItWasAdded) {
    TemporaryFolder folder;
    MakeFolders(folder / "LOGS");
    std::string log = folder / "LOGS/server.log";
    std::string content = Pseudorandom(70000);
    WriteFile(log, content);
    WriteFile(folder / "BASE.GBK", Pseudorandom(300000));
    CabinetMaker maker;
    std::vector<int> archive;
    maker.OnArchiveProgress = [&](int percent) { archive.push_back(percent); };
    maker.SetFileName(folder / "BASE-1.CAB");
    maker.AddFiles(folder / "LOGS/*.log", 0);
    GetParam().apply(log);
    maker.AddFiles(folder / "BASE.GBK", 0);
    maker.Close();
    EXPECT_EQ(Entries(folder / "BASE-1.CAB"), (std::vector<std::string>{"BASE.GBK", "server.log"}));
    MakeFolders(folder / "out");
    auto extract =
        RunCommand("cabextract -q -d " + ShellQuote(folder / "out") + " " + ShellQuote(folder / "BASE-1.CAB"));
    ASSERT_EQ(extract.exitCode, 0) << extract.output;
    EXPECT_TRUE(ReadFile(folder / "out/server.log") == content);
    EXPECT_TRUE(ReadFile(folder / "out/BASE.GBK") == ReadFile(folder / "BASE.GBK"));
    ASSERT_FALSE(archive.empty());
    EXPECT_EQ(archive.back(), 100);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, CabinetMakerAfterAdding,
    testing::Values(LaterChange{"removed", [](const std::string& log) { ASSERT_EQ(::unlink(log.c_str()), 0); }},
                    LaterChange{
                        "renamed",
                        [](const std::string& log) { ASSERT_EQ(::rename(log.c_str(), (log + ".1").c_str()), 0); }},
                    LaterChange{"rotated",
                                [](const std::string& log) {
                                    ASSERT_EQ(::rename(log.c_str(), (log + ".1").c_str()), 0);
                                    WriteFile(log, "a new log");
                                }},
                    LaterChange{"grown",
                                [](const std::string& log) {
                                    std::FILE* file = std::fopen(log.c_str(), "ab");
                                    ASSERT_NE(file, nullptr);
                                    std::fputs("written after adding", file);
                                    std::fclose(file);
                                }}),
    [](const testing::TestParamInfo<LaterChange>& info) { return std::string(info.param.name); });

// Packs the folder's logs with a low limit on open files, removing the first log after adding it;
// exits with 0 when the cabinet was written.
[[noreturn]] void PackLogsWithFewDescriptors(const std::string& folder, const std::string& cabinet) {
    const rlimit low{40, 40};
    if (::setrlimit(RLIMIT_NOFILE, &low) != 0) ::_exit(2);
    try {
        CabinetMaker maker;
        maker.SetFileName(cabinet);
        maker.AddFiles(folder + "/*.log", 0);
        if (::unlink((folder + "/f1000.log").c_str()) != 0) ::_exit(3);
        maker.Close();
    } catch (const platform::Error& error) {
        std::fprintf(stderr, "%s\n", texts::FailureText(error).c_str());
        ::_exit(1);
    }
    ::_exit(0);
}

// Far more files than the maker may hold open all go in, and one held open goes in after its
// removal. In a child, as the limit belongs to the whole process.
TEST(CabinetMaker, MoreFilesThanItMayHoldOpenAllGoIn) {
    constexpr int kFiles = 150;
    TemporaryFolder folder;
    MakeFolders(folder / "LOGS");
    for (int i = 0; i < kFiles; ++i)
        WriteFile(folder / ("LOGS/f" + std::to_string(1000 + i) + ".log"), "log " + std::to_string(i));
    std::string cabinet = folder / "LOGS.CAB";
    EXPECT_EXIT(PackLogsWithFewDescriptors(folder / "LOGS", cabinet), testing::ExitedWithCode(0), "");
    EXPECT_EQ(Entries(cabinet).size(), static_cast<std::size_t>(kFiles));
    MakeFolders(folder / "out");
    RunCommand("cabextract -q -d " + ShellQuote(folder / "out") + " " + ShellQuote(cabinet));
    EXPECT_EQ(ReadFile(folder / "out/f1000.log"), "log 0");
    EXPECT_EQ(ReadFile(folder / "out/f1149.log"), "log 149");
}

}  // namespace
