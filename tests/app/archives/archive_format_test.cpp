// Both archive formats behind the one interface: the run tells them apart only by the kind it
// chose, they fail the same way, and the backup comes out of either as it went in.

#include "app/archives/archive_format.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>

#include "app_fixture.h"
#include "platform/error.h"
#include "platform/files.h"
#include "texts/failure_text.h"
#include "zip/read_back.h"

using testing_support::FolderNames;
using testing_support::ReadFile;
using testing_support::WriteFile;

namespace app_testing {
namespace {

// Bytes that no compressor shrinks much, different in every block.
std::string RandomBytes(std::size_t size, std::uint64_t seed) {
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        byte = static_cast<char>(seed);
    }
    return bytes;
}

const char* FormatName(app::ArchiveKind kind) { return kind == app::ArchiveKind::Zip ? "ZIP" : "CAB"; }

// copias/BASE.GBK, the backup, and an archive format to pack it with.
class ArchiveFixture : public AppFixture {
protected:
    void Use(app::ArchiveKind chosen) {
        kind = chosen;
        format = app::ArchiveFormatFor(kind);
        WriteFile(Path("copias/BASE.GBK"), "backup of BASE.GBK\n");
    }
    app::ArchiveJob Job(const std::string& archive, const app::ServerFiles* serverFiles = nullptr) {
        return app::ArchiveJob{archive, archive, Path("copias/BASE.GBK"), serverFiles, messages, *indicator};
    }
    // Packs the backup, alone or with the server's files, into copias/BASE-1.<format>.
    std::string Pack(const app::ServerFiles* serverFiles = nullptr) {
        const std::string archive = Path(std::string("copias/BASE-1") + format->Extension());
        format->Pack(Job(archive, serverFiles), leftOut);
        EXPECT_TRUE(leftOut.empty());
        return archive;
    }
    compression::RequiredEntry Backup() const { return {"BASE.GBK", ReadFile(Path("copias/BASE.GBK")).size()}; }

    std::unique_ptr<app::BusyIndicator> indicator = indicators.ShowBusyIndicator("");
    app::ArchiveKind kind = app::ArchiveKind::Zip;
    std::unique_ptr<app::ArchiveFormat> format;
    std::vector<std::string> leftOut;
};

class ArchiveFormats : public ArchiveFixture, public ::testing::WithParamInterface<app::ArchiveKind> {
protected:
    void SetUp() override { Use(GetParam()); }
};

TEST_P(ArchiveFormats, PackAndReadBack) {
    const std::string archive = Path(std::string("copias/BASE-1") + format->Extension());
    format->Pack(Job(archive), leftOut);
    EXPECT_TRUE(leftOut.empty());
    EXPECT_NO_THROW(format->ReadBack(archive, Path("copias/BASE.GBK")));
}

TEST_P(ArchiveFormats, AnArchiveThatCannotBeMadeThrows) {
    EXPECT_THROW(format->Pack(Job(Path("nao-existe/BASE-1.ARC")), leftOut), platform::Error);
}

TEST_P(ArchiveFormats, AFileThatIsNoArchiveFailsItsReadBack) {
    WriteFile(Path("copias/BASE-1.ARC"), "no archive at all");
    EXPECT_THROW(format->ReadBack(Path("copias/BASE-1.ARC"), Path("copias/BASE.GBK")), platform::Error);
}

// The server's files go in too, logs of the backup's size among them under names that end in its
// own: the backup is the entry that comes out.
TEST_P(ArchiveFormats, TheBackupComesOutWholeFromAmongTheServerFiles) {
    const std::string backup = RandomBytes(300000, 1);
    WriteFile(Path("copias/BASE.GBK"), backup);
    testing_support::MakeFolders(serverDir + "LOGS");
    testing_support::MakeFolders(serverDir + "Files/Documentos");
    WriteFile(serverDir + "LOGS/OLD_BASE.GBK", RandomBytes(backup.size(), 2));
    // A cabinet holds one entry of a name: its maker refuses a second.
    if (kind == app::ArchiveKind::Zip) WriteFile(serverDir + "LOGS/BASE.GBK", RandomBytes(backup.size(), 3));
    WriteFile(serverDir + "LOGS/servidor.log", "servidor iniciado\n");
    WriteFile(serverDir + "Files/Documentos/pedido.txt", "pedido 1\n");
    WriteFile(serverDir + "counters.qel", "7\n");
    app::ServerFiles serverFiles{serverDir, serverDir + "counters.qel", Path("copias/BASE.GBK")};
    const std::string archive = Pack(&serverFiles);

    testing_support::MakeFolders(Path("drill"));
    format->ExtractBackup(archive, Backup(), Path("drill/BASE.GBK"));
    EXPECT_TRUE(ReadFile(Path("drill/BASE.GBK")) == backup);
    struct stat info {};
    ASSERT_EQ(::stat(Path("drill/BASE.GBK").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // A size not known: the name alone picks it.
    format->ExtractBackup(archive, {"BASE.GBK", 0}, Path("drill/unsized.GBK"));
    EXPECT_TRUE(ReadFile(Path("drill/unsized.GBK")) == backup);
}

// Large enough that holding it whole in memory would show; it passes through in pieces.
TEST_P(ArchiveFormats, ALargeBackupComesOutWhole) {
    const std::string backup = RandomBytes(50 << 20, 4);
    WriteFile(Path("copias/BASE.GBK"), backup);
    const std::string archive = Pack();
    format->ExtractBackup(archive, Backup(), Path("BASE.GBK"));
    EXPECT_TRUE(ReadFile(Path("BASE.GBK")) == backup);
}

// Packed after the tool, a cabinet fills the run's meter as it reads the backup.
TEST_F(ArchiveFixture, ACabinetPackedAfterTheToolFillsTheMeter) {
    Use(app::ArchiveKind::Cabinet);
    Pack();
    EXPECT_EQ(indicators.events, (std::vector<std::string>{"meter Compactando...", "full", "meter removed"}));
}

// Flips a byte of the backup's compressed data: a ZIP archive's first entry starts after its local
// header, a cabinet holding the backup alone ends with it.
void DamageBackupData(app::ArchiveKind kind, const std::string& archive) {
    std::string bytes = ReadFile(archive);
    ASSERT_GT(bytes.size(), 100u);
    std::size_t at = bytes.size() - 3;
    if (kind == app::ArchiveKind::Zip) {
        auto field = [&bytes](std::size_t place) {
            return static_cast<std::size_t>(static_cast<unsigned char>(bytes[place]) |
                                            static_cast<unsigned char>(bytes[place + 1]) << 8);
        };
        at = 30 + field(26) + field(28) + 10;
    }
    bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
    WriteFile(archive, bytes);
}

constexpr std::size_t kBackupBytes = 200000;

struct ExtractionFailure {
    const char* name;
    compression::RequiredEntry asked;
    bool damage;                        // bytes of the backup's compressed data flipped first
    const char* said;                   // the reason, after "O backup não pôde ser extraído de <archive>: "
    const char* cabinetSaid = nullptr;  // where a cabinet tells it otherwise
};
void PrintTo(const ExtractionFailure& failure, std::ostream* out) { *out << failure.name; }

const ExtractionFailure kExtractionFailures[] = {
    {"NoSuchEntry", {"OTHER.GBK", kBackupBytes}, false, "não guarda o backup \"OTHER.GBK\" de 200000 bytes"},
    {"NoneOfItsSize", {"BASE.GBK", kBackupBytes + 1}, false, "não guarda o backup \"BASE.GBK\" de 200001 bytes"},
    {"NoSuchEntryOfAnySize", {"OTHER.GBK", 0}, false, "não guarda o backup \"OTHER.GBK\""},
    {"DamagedData",
     {"BASE.GBK", kBackupBytes},
     true,
     "BASE.GBK: CRC error",
     "a soma de verificação de um bloco de dados não confere"},
};

class ExtractionFailures : public ArchiveFixture,
                           public ::testing::WithParamInterface<std::tuple<app::ArchiveKind, ExtractionFailure>> {
protected:
    void SetUp() override { Use(std::get<0>(GetParam())); }
};

// Each failure names the archive and leaves no target behind.
TEST_P(ExtractionFailures, NameTheArchiveAndLeaveNoTarget) {
    const ExtractionFailure& failure = std::get<1>(GetParam());
    WriteFile(Path("copias/BASE.GBK"), RandomBytes(kBackupBytes, 5));
    const std::string archive = Pack();
    if (failure.damage) DamageBackupData(kind, archive);
    testing_support::MakeFolders(Path("drill"));
    try {
        format->ExtractBackup(archive, failure.asked, Path("drill/BASE.GBK"));
        FAIL() << "extracted";
    } catch (const platform::Error& error) {
        const char* said =
            kind == app::ArchiveKind::Cabinet && failure.cabinetSaid ? failure.cabinetSaid : failure.said;
        EXPECT_EQ(texts::FailureText(error), "O backup não pôde ser extraído de " + archive + ": " + said);
    }
    EXPECT_TRUE(FolderNames(Path("drill")).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ExtractionFailures,
                         ::testing::Combine(::testing::Values(app::ArchiveKind::Zip, app::ArchiveKind::Cabinet),
                                            ::testing::ValuesIn(kExtractionFailures)),
                         [](const auto& info) {
                             return std::string(FormatName(std::get<0>(info.param))) + "_" +
                                    std::get<1>(info.param).name;
                         });

// Whatever stands at the target stays as it was, and what a link points to is not written.
TEST_P(ArchiveFormats, AnExistingTargetOrLinkIsNeitherFollowedNorReplaced) {
    const std::string archive = Pack();
    WriteFile(Path("existing.GBK"), "kept");
    WriteFile(Path("pointed.txt"), "kept");
    ASSERT_EQ(::symlink(Path("pointed.txt").c_str(), Path("link.GBK").c_str()), 0);
    ASSERT_EQ(::symlink(Path("nowhere.txt").c_str(), Path("dangling.GBK").c_str()), 0);
    for (const char* target : {"existing.GBK", "link.GBK", "dangling.GBK"}) {
        SCOPED_TRACE(target);
        try {
            format->ExtractBackup(archive, Backup(), Path(target));
            ADD_FAILURE() << "extracted";
        } catch (const platform::Error& error) {
            EXPECT_EQ(texts::FailureText(error), "O backup não pôde ser extraído de " + archive +
                                                     ": Não foi possível criar " + Path(target) + ": File exists");
        }
    }
    EXPECT_EQ(ReadFile(Path("existing.GBK")), "kept");
    EXPECT_EQ(ReadFile(Path("pointed.txt")), "kept");
    EXPECT_FALSE(platform::PathExists(Path("nowhere.txt")));
    char pointsTo[512] = {};
    ASSERT_GT(::readlink(Path("link.GBK").c_str(), pointsTo, sizeof pointsTo - 1), 0);
    EXPECT_EQ(std::string(pointsTo), Path("pointed.txt"));
}

// A write that fails half-way (the file size limit of a child process stands for a full disk): the
// error says why and no partial target is left.
TEST_P(ArchiveFormats, AFailedWriteLeavesNoPartialTarget) {
    WriteFile(Path("copias/BASE.GBK"), RandomBytes(kBackupBytes, 6));
    const std::string archive = Pack();
    testing_support::MakeFolders(Path("drill"));
    const std::string expected = "O backup não pôde ser extraído de " + archive + ": Não foi possível gravar " +
                                 Path("drill/BASE.GBK") + ": File too large";
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of ending the process
        rlimit limit{65536, 65536};
        int code = 3;
        if (::setrlimit(RLIMIT_FSIZE, &limit) == 0) {
            try {
                format->ExtractBackup(archive, Backup(), Path("drill/BASE.GBK"));
                code = 1;
            } catch (const platform::Error& error) {
                code = texts::FailureText(error) == expected ? 0 : 2;
                if (code) WriteFile(Path("said"), texts::FailureText(error));
            }
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << (WEXITSTATUS(status) == 2 ? ReadFile(Path("said")) : "");
    EXPECT_TRUE(FolderNames(Path("drill")).empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, ArchiveFormats, ::testing::Values(app::ArchiveKind::Zip, app::ArchiveKind::Cabinet),
                         [](const auto& info) { return std::string(FormatName(info.param)); });

}  // namespace
}  // namespace app_testing
