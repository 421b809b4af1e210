// Reading a cabinet back: a whole one passes; damage to its data, its end or its records is caught
// and told with the archive's name.
#include "zip/cabinet_check.h"

#include <cstdint>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "platform/error.h"
#include "test_support.h"
#include "texts/failure_text.h"
#include "zip/cabinet_maker.h"

using compression::CabinetMaker;
using compression::CheckCabinet;
using testing_support::ReadFile;
using testing_support::TemporaryFolder;
using testing_support::WriteFile;

namespace {

// Numbered lines, as a log holds: compressible, and different in every block.
std::string LogLines(std::size_t size) {
    std::string text;
    for (std::size_t line = 0; text.size() < size; ++line)
        text += "pedido " + std::to_string(line * 7919 % 100003) + " gravado\n";
    text.resize(size);
    return text;
}

// Places in the cabinet's records (little-endian fields).
constexpr std::size_t kCabinetSize = 8;
constexpr std::size_t kFirstFileRecord = 16;
constexpr std::size_t kFirstDataBlock = 36;  // the folder record: where its data starts
constexpr std::size_t kFolderBlockCount = 40;
constexpr std::size_t kDataBlockHeader = 8;

std::uint32_t Field(const std::string& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}
void SetField(std::string& bytes, std::size_t at, int size, std::uint32_t value) {
    for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// A log, an empty file and a backup of several data blocks, in a fresh cabinet.
std::string MakeCabinet(const TemporaryFolder& folder) {
    WriteFile(folder / "server.log", "servidor iniciado\n");
    WriteFile(folder / "empty.txt", "");
    WriteFile(folder / "BASE.GBK", LogLines(150000));
    CabinetMaker maker;
    maker.SetFileName(folder / "BASE-1.CAB");
    for (const char* name : {"server.log", "empty.txt", "BASE.GBK"}) maker.AddFiles(folder / name, 0);
    maker.Close();
    return folder / "BASE-1.CAB";
}

// The backup the cabinet of MakeCabinet must hold.
const compression::RequiredEntry kBackup{"BASE.GBK", 150000};

TEST(CheckCabinet, AWholeCabinetPasses) {
    TemporaryFolder folder;
    EXPECT_NO_THROW(CheckCabinet(MakeCabinet(folder), kBackup));
}

TEST(CheckCabinet, AWholeCabinetWithoutTheBackupFails) {
    TemporaryFolder folder;
    std::string cabinet = MakeCabinet(folder);
    for (const compression::RequiredEntry& other :
         {compression::RequiredEntry{"OTHER.GBK", 150000}, compression::RequiredEntry{"BASE.GBK", 150001}}) {
        try {
            CheckCabinet(cabinet, other);
            FAIL() << "passed";
        } catch (const platform::Error& error) {
            EXPECT_EQ(texts::FailureText(error), "O arquivo compactado " + cabinet +
                                                     " não confere ao ser lido de volta: não guarda o backup \"" +
                                                     other.name + "\" de " + std::to_string(other.size) + " bytes");
        }
    }
}

struct Damage {
    const char* name;
    void (*apply)(std::string& bytes);
    std::string said;  // after "... não confere ao ser lido de volta: "
};
void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

const Damage kDamages[] = {
    {"OneDataByteFlipped",
     [](std::string& bytes) { bytes[Field(bytes, kFirstDataBlock, 4) + kDataBlockHeader + 5] ^= 0x10; },
     "a soma de verificação de um bloco de dados não confere"},
    {"LastBlockFlipped", [](std::string& bytes) { bytes[bytes.size() - 3] ^= 0x01; },
     "a soma de verificação de um bloco de dados não confere"},
    {"Truncated", [](std::string& bytes) { bytes.resize(bytes.size() - 1000); }, ""},  // said: sizes, below
    // The end is lost and the header agrees: the data runs out while it is read.
    {"TruncatedWithItsRecordedSize",
     [](std::string& bytes) {
         bytes.resize(bytes.size() - 1000);
         SetField(bytes, kCabinetSize, 4, static_cast<std::uint32_t>(bytes.size()));
     },
     "os dados terminam antes do fim"},
    {"NotACabinet", [](std::string& bytes) { bytes[0] = 'X'; }, "não é um arquivo CAB"},
    // What a faulty writer could leave: an entry one byte longer than its place, a block too many.
    {"EntriesThatDoNotMeet",
     [](std::string& bytes) {
         std::size_t record = Field(bytes, kFirstFileRecord, 4);
         SetField(bytes, record, 4, Field(bytes, record, 4) + 1);
     },
     "a entrada \"empty.txt\" começa no byte 18 dos dados, não no 19"},
    {"ABlockTooMany",
     [](std::string& bytes) { SetField(bytes, kFolderBlockCount, 2, Field(bytes, kFolderBlockCount, 2) + 1); },
     "uma pasta tem 6 blocos de dados para 150018 bytes, que pedem 5"},
};

class CheckCabinetCatches : public testing::TestWithParam<Damage> {};

TEST_P(CheckCabinetCatches, DamageAndSaysWhatIsWrong) {
    TemporaryFolder folder;
    std::string cabinet = MakeCabinet(folder);
    std::string bytes = ReadFile(cabinet);
    std::string said = GetParam().said.empty() ? "tem " + std::to_string(bytes.size() - 1000) +
                                                     " bytes, e o cabeçalho diz " + std::to_string(bytes.size())
                                               : GetParam().said;
    GetParam().apply(bytes);
    WriteFile(cabinet, bytes);
    try {
        CheckCabinet(cabinet, kBackup);
        FAIL() << "passed";
    } catch (const platform::Error& error) {
        EXPECT_EQ(texts::FailureText(error),
                  "O arquivo compactado " + cabinet + " não confere ao ser lido de volta: " + said);
    }
}

INSTANTIATE_TEST_SUITE_P(Damages, CheckCabinetCatches, testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
