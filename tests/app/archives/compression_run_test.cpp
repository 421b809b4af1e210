#include <sys/stat.h>

#include "app/archives/archive_format.h"
#include "app/settings/conversions.h"
#include "app_fixture.h"
#include "platform/error.h"
#include "platform/files.h"
#include "texts/failure_text.h"

using app::CheckControl;
using testing_support::FolderNames;
using testing_support::ReadFile;
using testing_support::RunCommand;
using testing_support::ShellQuote;
using testing_support::WriteFile;

namespace app_testing {
namespace {

class CompressionRun : public AppFixture {
protected:
    // lastArchive goes to LASTBACKLOOP. The tests show the next archive numbered one past it, with
    // 1 after 10: 3 gives -4, 9 gives -10, 10 gives -1.
    void Load(const std::string& destinations, int keep, bool cab, int lastArchive = 0) {
        LoadConfig(destinations, keep,
                   std::string("PACKBSE=1\nPACKCAB=") + (cab ? "1" : "0") +
                       "\nLASTBACKLOOP=" + std::to_string(lastArchive) + "\n");
    }
};

// The frozen clock adds _200405311720, and LASTBACKLOOP 3 gives number 4. The archive replaces the
// uncompressed backup. The mirror's archive takes the COPIA name but holds the entry named after
// the backup.
TEST_F(CompressionRun, ZipArchiveReplacesTheBackupAndItsCopyFollows) {
    Load(Path("copias/BASE.GBK") + "," + Path("espelho/COPIA.BAK"), 3, false, 3);
    SetClock(2004, 5, 31, 17, 20);
    core.RunBackup();
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(FolderNames(Path("copias")), std::vector<std::string>{"BASE_200405311720-4.ZIP"});
    EXPECT_EQ(FolderNames(Path("espelho")), std::vector<std::string>{"COPIA_200405311720-4.ZIP"});
    // unzip -t checks every entry's CRC, -Z1 lists bare names, and -p writes the content to
    // stdout.
    auto test = RunCommand("unzip -t " + ShellQuote(Path("copias/BASE_200405311720-4.ZIP")));
    EXPECT_EQ(test.exitCode, 0) << test.output;
    auto names = RunCommand("unzip -Z1 " + ShellQuote(Path("espelho/COPIA_200405311720-4.ZIP")));
    EXPECT_EQ(names.output, "BASE_200405311720.GBK\n");
    auto content = RunCommand("unzip -p " + ShellQuote(Path("copias/BASE_200405311720-4.ZIP")));
    EXPECT_EQ(content.output, "backup of BASE_200405311720.GBK\n");
}

class FollowingArchive : public CompressionRun, public ::testing::WithParamInterface<bool> {};

// The archive follows the tool through the backup: a tool that fails after writing part of it
// leaves no archive, no backup and nothing in the work folders, and the older copies as they were.
TEST_P(FollowingArchive, AToolThatFailsWhileTheArchiveFollowsItLeavesNoArchive) {
    // true means a cabinet.
    const bool cab = GetParam();
    const std::string older = cab ? "BASE_200405301720-3.CAB" : "BASE_200405301720-3.ZIP";
    Load(Path("copias/BASE.GBK") + "," + Path("espelho/COPIA.BAK"), 3, cab, 3);
    WriteFile(Path("copias/" + older), "an older archive");
    SetToolExitCode(1);
    SetClock(2004, 5, 31, 17, 20);
    core.RunBackup();
    EXPECT_FALSE(core.LastRunRecorded());
    // The older archive survives untouched, with the same content.
    EXPECT_EQ(FolderNames(Path("copias")), std::vector<std::string>{older});
    EXPECT_EQ(ReadFile(Path("copias/" + older)), "an older archive");
    // ls -A also lists names starting with a dot, so this proves that no hidden work file remains
    // either.
    EXPECT_EQ(RunCommand("ls -A " + ShellQuote(Path("copias"))).output, older + "\n");
    EXPECT_TRUE(FolderNames(Path("espelho")).empty());
    EXPECT_FALSE(core.Busy());
}

INSTANTIATE_TEST_SUITE_P(Formats, FollowingArchive, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "CAB" : "ZIP"); });

// Packed while the tool writes, on a thread of its own: the run's indicator shows no meter.
TEST_F(CompressionRun, CabArchiveFollowsTheToolAndHoldsTheBackupAlone) {
    // The first destination has no extension, keep is 1, and LASTBACKLOOP is 10.
    Load(Path("copias/BASE") + "," + Path("espelho/COPIA.BAK"), 1, true, 10);
    core.RunBackup();
    EXPECT_TRUE(messages.shown.empty());
    // No extension: the number and format are appended; after 10 comes 1.
    EXPECT_EQ(FolderNames(Path("copias")), std::vector<std::string>{"BASE-1.CAB"});
    EXPECT_EQ(FolderNames(Path("espelho")), std::vector<std::string>{"COPIA-1.CAB"});
    auto test = RunCommand("cabextract -t " + ShellQuote(Path("copias/BASE-1.CAB")));
    EXPECT_EQ(test.exitCode, 0) << test.output;
    auto list = RunCommand("cabextract -q -l " + ShellQuote(Path("copias/BASE-1.CAB")));
    EXPECT_NE(list.output.find(" | BASE\n"), std::string::npos) << list.output;
    EXPECT_EQ(RunCommand("cabextract -q -p " + ShellQuote(Path("copias/BASE-1.CAB"))).output, "backup of BASE\n");
    EXPECT_TRUE(indicators.events.empty());
}

TEST_F(CompressionRun, BlanksInTheBackupPathDoNotBreakTheZip) {
    testing_support::MakeFolders(Path("minhas copias"));
    // In double quotes in config.ini, as a path with a blank must be written.
    Load("\"" + Path("minhas copias/BASE.GBK") + "\"", 1, false);
    core.RunBackup();
    EXPECT_EQ(FolderNames(Path("minhas copias")), std::vector<std::string>{"BASE-1.ZIP"});
    // The entry is stored under the bare file name, with no part of the folder that holds the
    // blank.
    EXPECT_EQ(RunCommand("unzip -Z1 " + ShellQuote(Path("minhas copias/BASE-1.ZIP"))).output, "BASE.GBK\n");
}

TEST_F(CompressionRun, TenthArchive) {
    // LASTBACKLOOP 9 gives 10, a two-digit number with no wrap.
    Load(Path("copias/BASE.GBK"), 1, false, 9);
    core.RunBackup();
    EXPECT_EQ(FolderNames(Path("copias")), std::vector<std::string>{"BASE-10.ZIP"});
}

class CompressionFailure : public CompressionRun, public ::testing::WithParamInterface<bool> {};

// An archive that cannot take its name: the backup stays uncompressed, the copies are made of it,
// and the run ends saying so.
TEST_P(CompressionFailure, KeepsTheBackupCopiesItAndSaysSo) {
    bool cab = GetParam();
    Load(Path("copias/BASE.GBK") + "," + Path("espelho/COPIA.BAK"), 1, cab);
    std::string archive = cab ? "BASE-1.CAB" : "BASE-1.ZIP";
    // A folder standing at the archive's own name makes creating the archive fail.
    testing_support::MakeFolders(Path("copias/") + archive);
    try {
        core.RunBackup();
        FAIL() << "the failed archive must be reported";
    } catch (const platform::Error& error) {
        // rfind with position 0 returning 0 checks that the message begins with this prefix.
        EXPECT_EQ(texts::FailureText(error).rfind(
                      "A compactação falhou; o backup ficou sem compactar em " + Path("copias/BASE.GBK") + ": ", 0),
                  0u)
            << texts::FailureText(error);
    }
    EXPECT_EQ(ReadFile(Path("copias/BASE.GBK")), "backup of BASE.GBK\n");
    // The run still counts as done, since a backup exists.
    EXPECT_TRUE(core.LastRunRecorded());
    // The blocking folder stays beside the uncompressed backup. Names come back sorted.
    EXPECT_EQ(FolderNames(Path("copias")), (std::vector<std::string>{archive, "BASE.GBK"}));
    EXPECT_EQ(FolderNames(Path("espelho")), std::vector<std::string>{"COPIA.BAK"});
    // The copy is made from the uncompressed backup, byte for byte.
    EXPECT_EQ(ReadFile(Path("espelho/COPIA.BAK")), ReadFile(Path("copias/BASE.GBK")));
    EXPECT_FALSE(core.Busy());
    // Every indicator was destroyed, even though RunBackup threw.
    EXPECT_EQ(indicators.alive, 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, CompressionFailure, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "CAB" : "ZIP"); });

// Flips the first byte of a ZIP archive's first entry data, after its local header.
void DamageZipData(const std::string& archive) {
    std::string bytes = ReadFile(archive);
    ASSERT_GT(bytes.size(), 30u);
    // A local file header has 30 fixed bytes. Bytes 26 and 28 hold the little-endian name and
    // extra lengths. A 21-byte name with no extra puts the data at 51.
    std::size_t nameLength = static_cast<unsigned char>(bytes[26]) | static_cast<unsigned char>(bytes[27]) << 8;
    std::size_t extraLength = static_cast<unsigned char>(bytes[28]) | static_cast<unsigned char>(bytes[29]) << 8;
    std::size_t data = 30 + nameLength + extraLength;
    ASSERT_LT(data, bytes.size());
    bytes[data] = static_cast<char>(bytes[data] ^ 0x5A);
    testing_support::WriteFile(archive, bytes);
}

// Flips the last byte of a cabinet: the end of its last data block.
void DamageCabinetData(const std::string& archive) {
    std::string bytes = ReadFile(archive);
    ASSERT_FALSE(bytes.empty());
    // A cabinet that holds the backup alone ends with its last data block.
    bytes.back() = static_cast<char>(bytes.back() ^ 0x5A);
    testing_support::WriteFile(archive, bytes);
}

class DamagedArchive : public CompressionRun, public ::testing::WithParamInterface<bool> {};

TEST_P(DamagedArchive, IsCaughtAndTheBackupStays) {
    Load(Path("copias/BASE.GBK") + "," + Path("espelho/COPIA.BAK"), 1, GetParam(), 4);
    // The hook damages the archive once it is made, so only the read-back can catch it.
    app::SetArchiveMadeHookForTesting(GetParam() ? DamageCabinetData : DamageZipData);
    std::string error;
    try {
        core.RunBackup();
    } catch (const platform::Error& e) {
        error = texts::FailureText(e);
    }
    // Cleared so later tests pack without damage.
    app::SetArchiveMadeHookForTesting({});
    EXPECT_EQ(error.rfind("A compactação falhou; o backup ficou sem compactar em " + Path("copias/BASE.GBK") + ": ", 0),
              0u)
        << error;
    // Named as the user would find it, with the number this run got, never by the work folder's path.
    const std::string archive = Path(GetParam() ? "copias/BASE-5.CAB" : "copias/BASE-5.ZIP");
    EXPECT_NE(error.find("O arquivo compactado " + archive + " não confere ao ser lido de volta"), std::string::npos)
        << error;
    EXPECT_EQ(error.find("/proc/"), std::string::npos) << error;
    // The damaged archive is removed and the uncompressed backup is left in its place.
    EXPECT_EQ(FolderNames(Path("copias")), std::vector<std::string>{"BASE.GBK"});
    EXPECT_EQ(ReadFile(Path("copias/BASE.GBK")), "backup of BASE.GBK\n");
    EXPECT_EQ(FolderNames(Path("espelho")), std::vector<std::string>{"COPIA.BAK"});
}

INSTANTIATE_TEST_SUITE_P(Formats, DamagedArchive, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "CAB" : "ZIP"); });

TEST_F(CompressionRun, AnArchiveWithoutTheBackupIsAFailure) {
    WriteFile(Path("real.GBK"), "backup");
    // The backup path is a symbolic link to a real file. Packing must leave it out, and must then
    // report the archive as lacking the backup.
    ASSERT_EQ(::symlink(Path("real.GBK").c_str(), Path("copias/BASE.GBK").c_str()), 0);
    std::vector<std::string> leftOut;
    auto indicator = indicators.ShowBusyIndicator("");
    // Pack is called directly, without a run, so its own check against a missing backup is what
    // fails.
    app::ArchiveJob job{
        Path("copias/BASE-1.ZIP"), Path("copias/BASE-1.ZIP"), Path("copias/BASE.GBK"), nullptr, messages, *indicator};
    try {
        app::ArchiveFormatFor(app::ArchiveKind::Zip)->Pack(job, leftOut);
        FAIL() << "an archive without the backup passed";
    } catch (const platform::Error& error) {
        EXPECT_EQ(texts::FailureText(error), "o backup ficou de fora do arquivo compactado: link simbólico");
    }
}

TEST_F(CompressionRun, PruningFollowsTheArchives) {
    // keep 2 and LASTBACKLOOP 1 give the new archive number 2. Of the two old archives, only the
    // later one, from the 30th, should survive beside it.
    Load(Path("copias/BASE.GBK"), 2, false, 1);
    for (const char* old : {"BASE_200405300900-8.ZIP", "BASE_200405291720-7.ZIP"})
        testing_support::WriteFile(Path("copias/") + old, "old");
    SetClock(2004, 5, 31, 17, 20);
    core.RunBackup();
    EXPECT_EQ(FolderNames(Path("copias")),
              (std::vector<std::string>{"BASE_200405300900-8.ZIP", "BASE_200405311720-2.ZIP"}));
}

}  // namespace
}  // namespace app_testing
