/*
 * Tests CheckZipArchive on archives made by the stock zip tool. Each damaging case alters the
 * bytes one way and expects a platform::Error whose text starts with the Portuguese read-back
 * failure message. The sound archive must pass, but must still fail when asked for another name or
 * a size one byte larger. An entry stored under a folder must also pass for the bare file name.
 */
#include "zip/zip_check.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/error.h"
#include "test_support.h"
#include "texts/failure_text.h"
#include "zip_readers.h"

using testing_support::ReadFile;
using testing_support::WriteFile;
using zip_testing::ZipWithStockTool;

namespace {

// Each case has a name shown in test output and an optional function that alters the archive bytes
// in place.
struct DamageCase {
    const char* name;
    std::function<void(std::string& bytes)> damage;  // nothing for a sound archive
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

class ZipReadBack : public ::testing::TestWithParam<DamageCase> {};

// An archive made by another writer (the stock zip tool), damaged or not, read back by the checker.
TEST_P(ZipReadBack, FindsEveryDamageAndPassesASoundArchive) {
    testing_support::TemporaryFolder folder;
    std::string data;
    for (int i = 0; i < 20000; ++i) data += std::to_string(i * 7919) + " ";
    WriteFile(folder / "BASE.GBK", data);
    WriteFile(folder / "small", "x");
    ASSERT_TRUE(ZipWithStockTool(folder.Path(), "a.zip", {"BASE.GBK", "small"}));
    std::string bytes = ReadFile(folder / "a.zip");
    if (GetParam().damage) {
        GetParam().damage(bytes);
        WriteFile(folder / "a.zip", bytes);
        try {
            compression::CheckZipArchive(folder / "a.zip", {"BASE.GBK", data.size()});
            FAIL() << "the damage went unnoticed";
        } catch (const platform::Error& error) {
            // rfind from position 0 can match only at the start, so this checks that the message
            // begins with the prefix.
            EXPECT_EQ(texts::FailureText(error).rfind(
                          "O arquivo compactado " + folder / "a.zip" + " não confere ao ser lido de volta: ", 0),
                      0u)
                << texts::FailureText(error);
        }
    } else {
        EXPECT_NO_THROW(compression::CheckZipArchive(folder / "a.zip", {"BASE.GBK", data.size()}));
        // Sound, but not holding the backup asked for: a name or size of its own.
        EXPECT_THROW(compression::CheckZipArchive(folder / "a.zip", {"OTHER.GBK", data.size()}), platform::Error);
        EXPECT_THROW(compression::CheckZipArchive(folder / "a.zip", {"BASE.GBK", data.size() + 1}), platform::Error);
        // An entry that keeps its folders is the backup too.
        testing_support::MakeFolders(folder / "srv");
        WriteFile(folder / "srv/BASE.GBK", data);
        ASSERT_TRUE(ZipWithStockTool(folder.Path(), "b.zip", {"srv/BASE.GBK"}));
        // The entry is stored as srv/BASE.GBK, yet it is accepted for BASE.GBK, so the checker
        // matches on the last part of the name.
        EXPECT_NO_THROW(compression::CheckZipArchive(folder / "b.zip", {"BASE.GBK", data.size()}));
    }
}

// The byte flip steps past the 30-byte fixed local header and the 8-byte name BASE.GBK, then
// further into the first entry. Halving the archive cuts off its end, which is where the central
// directory lies.
INSTANTIATE_TEST_SUITE_P(Archives, ZipReadBack,
                         ::testing::Values(DamageCase{"Sound", {}},
                                           DamageCase{"ByteFlippedInData",
                                                      [](std::string& b) { b[30 + 8 + 28 + 500] ^= 0x10; }},
                                           DamageCase{"CrcChangedInCentralDirectory",
                                                      [](std::string& b) {
                                                          // The first central directory header belongs to
                                                          // BASE.GBK, the first file given to the tool. Offset
                                                          // 16 in that header is the CRC-32, so the recorded
                                                          // CRC changes while the data stays intact.
                                                          auto central = b.find(std::string("PK\1\2", 4));
                                                          b[central + 16] ^= 0x01;
                                                      }},
                                           DamageCase{"Truncated", [](std::string& b) { b.resize(b.size() / 2); }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
