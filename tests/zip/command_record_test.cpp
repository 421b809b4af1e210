/*
 * Pins the command record to the library's layout and checks how a TZipFile fills it.
 * Parameterised tests compare each field's offset with a 32-bit and a 64-bit table. They also
 * check that FillCommand turns the option and format sets into -1 or 0 int fields, and the
 * multi-volume and sub-option sets into 16-bit words. Other tests check the copied numbers, text
 * pointers, callbacks and data pointers. Every test sets members on a fresh TZipFile, calls
 * FillCommand, and only then reads Command().
 */
#include <cstddef>
#include <cstring>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "zip/zip_file.h"

using namespace compression;

namespace {

// One row of the layout table: the offset this build gave the field, plus the offsets expected on
// 32 and 64 bits; the test picks the expectation by pointer size.
struct FieldPlace {
    const char* name;
    std::size_t actual;
    std::size_t on32Bits;
    std::size_t on64Bits;
};
// Lets gtest name a failing row by its field rather than printing the struct's bytes.
void PrintTo(const FieldPlace& place, std::ostream* out) { *out << place.name; }

// offsetof is taken where each row is written, so actual always reflects the build under test, and
// #field gives the row its name.
#define PLACE(field, at32, at64) FieldPlace{#field, offsetof(ZipCommandRecord, field), at32, at64}

class RecordLayout : public testing::TestWithParam<FieldPlace> {};

// 64-bit: the same order with pointer-sized address fields on their natural alignment.
TEST_P(RecordLayout, FieldSitsAtItsOffset) {
    const FieldPlace& place = GetParam();
    // Example: lpszItemList is expected at 12 on 32 bits but at 16 on 64 bits, because lpszZipFile
    // at 8 is then eight bytes wide.
    EXPECT_EQ(place.actual, sizeof(void*) == 4 ? place.on32Bits : place.on64Bits);
}

// In the 64-bit column a four-byte field before a pointer leaves padding. PathForTempFlag at 72
// ends at 76, so lpszTempPath moves to 80. Likewise ZipReserved at 236 ends at 244 and
// RenameCallback sits at 248.
INSTANTIATE_TEST_SUITE_P(
    Fields, RecordLayout,
    testing::Values(
        PLACE(StructSize, 0, 0), PLACE(FunctionCode, 4, 4), PLACE(lpszZipFile, 8, 8), PLACE(lpszItemList, 12, 16),
        PLACE(MajorCallback, 16, 24), PLACE(MajorData, 20, 32), PLACE(MinorCallback, 24, 40),
        PLACE(MinorData, 28, 48), PLACE(DosifyFlag, 32, 56), PLACE(RecurseFlag, 36, 60), PLACE(CompFactor, 40, 64),
        PLACE(QuietFlag, 44, 68), PLACE(PathForTempFlag, 48, 72), PLACE(lpszTempPath, 52, 80), PLACE(FixFlag, 56, 88),
        PLACE(FixHarderFlag, 60, 92), PLACE(IncludeVolumeFlag, 64, 96), PLACE(DeleteOriginalFlag, 68, 100),
        PLACE(GrowExistingFlag, 72, 104), PLACE(NoDirectoryNamesFlag, 76, 108), PLACE(ConvertLFtoCRLFFlag, 80, 112),
        PLACE(AddCommentFlag, 84, 116), PLACE(lpszComment, 88, 120), PLACE(AfterDateFlag, 92, 128),
        PLACE(lpszDate, 96, 136), PLACE(OldAsLatestFlag, 100, 144), PLACE(IncludeOnlyFollowingFlag, 104, 148),
        PLACE(lpszIncludeFollowing, 108, 152), PLACE(ExcludeFollowingFlag, 112, 160),
        PLACE(lpszExcludeFollowing, 116, 168), PLACE(NoDirectoryEntriesFlag, 120, 176),
        PLACE(IncludeSysHiddenFlag, 124, 180), PLACE(DontCompressTheseSuffixesFlag, 128, 184),
        PLACE(lpszStoreSuffixes, 132, 192), PLACE(bDiagnostic, 136, 200), PLACE(EncryptFlag, 140, 204),
        PLACE(lpszEncryptCode, 144, 208), PLACE(MessageCallback, 148, 216), PLACE(MessageData, 152, 224),
        PLACE(wMultiVolControl, 156, 232), PLACE(wZipSubOptions, 158, 234), PLACE(ZipReserved, 160, 236),
        PLACE(RenameCallback, 168, 248), PLACE(RenameData, 172, 256), PLACE(lpszExtProgTitle, 176, 264),
        PLACE(Extra1, 180, 272), PLACE(Extra2, 184, 276)));

TEST(RecordLayout, SizeIsTheStructSizeField) {
    // 280 is Extra2's offset 276 plus four, already a multiple of eight, so the 64-bit record has
    // no tail padding.
    EXPECT_EQ(sizeof(ZipCommandRecord), sizeof(void*) == 4 ? 188u : 280u);
    TZipFile zip;
    // StructSize is written by FillCommand, so it is compared only after the record has been
    // filled.
    zip.FillCommand();
    EXPECT_EQ(static_cast<std::size_t>(zip.Command().StructSize), sizeof(ZipCommandRecord));
}

// Every flag field of the record by name.
std::map<std::string, std::int32_t> FlagFields(const ZipCommandRecord& c) {
    // The keys must match the names used in FlagCase sets. A field missing here is never checked,
    // and a misspelled name in a set leaves the real field expected to be 0.
    return {{"DosifyFlag", c.DosifyFlag}, {"RecurseFlag", c.RecurseFlag}, {"QuietFlag", c.QuietFlag},
            {"PathForTempFlag", c.PathForTempFlag}, {"FixFlag", c.FixFlag}, {"FixHarderFlag", c.FixHarderFlag},
            {"IncludeVolumeFlag", c.IncludeVolumeFlag}, {"DeleteOriginalFlag", c.DeleteOriginalFlag},
            {"GrowExistingFlag", c.GrowExistingFlag}, {"NoDirectoryNamesFlag", c.NoDirectoryNamesFlag},
            {"ConvertLFtoCRLFFlag", c.ConvertLFtoCRLFFlag}, {"AddCommentFlag", c.AddCommentFlag},
            {"AfterDateFlag", c.AfterDateFlag}, {"OldAsLatestFlag", c.OldAsLatestFlag},
            {"IncludeOnlyFollowingFlag", c.IncludeOnlyFollowingFlag}, {"ExcludeFollowingFlag", c.ExcludeFollowingFlag},
            {"NoDirectoryEntriesFlag", c.NoDirectoryEntriesFlag}, {"IncludeSysHiddenFlag", c.IncludeSysHiddenFlag},
            {"DontCompressTheseSuffixesFlag", c.DontCompressTheseSuffixesFlag}, {"bDiagnostic", c.bDiagnostic},
            {"EncryptFlag", c.EncryptFlag}};
}

struct FlagCase {
    const char* name;
    // Raw values of the option and format sets, turned back into sets through FromValue.
    std::uint16_t options;
    std::uint8_t formats;
    std::set<std::string> set;  // the fields that must be -1; all others 0
};
void PrintTo(const FlagCase& c, std::ostream* out) { *out << c.name; }

class FlagFieldsTest : public testing::TestWithParam<FlagCase> {};

TEST_P(FlagFieldsTest, MembersBecomeMinusOneAndTheRestZero) {
    const FlagCase& c = GetParam();
    TZipFile zip;
    // Built from raw numbers so the cases use the same values the archive tests pass as options.
    zip.Options = TZipFlags::FromValue(c.options);
    zip.ZipFormats = TZipFormats::FromValue(c.formats);
    zip.FillCommand();
    for (const auto& [name, value] : FlagFields(zip.Command()))
        EXPECT_EQ(value, c.set.count(name) ? -1 : 0) << name;
}

// 8193 is 8192 + 1 and 8320 is 8192 + 128; the FlagSets test gives the same sums from named
// members. 0xFFFF must produce the sixteen option fields listed, and 0x1F the five format fields.
INSTANTIATE_TEST_SUITE_P(
    Sets, FlagFieldsTest,
    testing::Values(
        FlagCase{"ServerFiles8193", 8193, 0, {"RecurseFlag", "NoDirectoryEntriesFlag"}},
        FlagCase{"BackupAlone8320", 8320, 0, {"NoDirectoryNamesFlag", "NoDirectoryEntriesFlag"}},
        FlagCase{"QuietOnly", 0, 1u << 4, {"QuietFlag"}},
        FlagCase{"Nothing", 0, 0, {}},
        FlagCase{"AllOptions", 0xFFFF, 0,
                 {"RecurseFlag", "PathForTempFlag", "FixFlag", "FixHarderFlag", "IncludeVolumeFlag",
                  "DeleteOriginalFlag", "GrowExistingFlag", "NoDirectoryNamesFlag", "AddCommentFlag", "AfterDateFlag",
                  "OldAsLatestFlag", "IncludeOnlyFollowingFlag", "ExcludeFollowingFlag", "NoDirectoryEntriesFlag",
                  "IncludeSysHiddenFlag", "bDiagnostic"}},
        FlagCase{"AllFormats", 0, 0x1F,
                 {"DosifyFlag", "EncryptFlag", "DontCompressTheseSuffixesFlag", "ConvertLFtoCRLFFlag", "QuietFlag"}}));

TEST(FlagSets, ValuesFollowTheMembersPositions) {
    using F = TZipFlag;
    // These sums match the raw values used in the FlagFieldsTest cases, so those cases and these
    // member names describe the same sets.
    EXPECT_EQ((TZipFlags{F::RecurseFlag, F::NoDirectoryEntriesFlag}.Value()), 8193);
    EXPECT_EQ((TZipFlags{F::NoDirectoryNamesFlag, F::NoDirectoryEntriesFlag}.Value()), 8320);
    EXPECT_EQ(TZipFormats{TZipFormat::QuietFlag}.Value(), 16);
}

// Pairs the two sets with the raw 16-bit words the record must hold after FillCommand.
struct WordCase {
    const char* name;
    TMultiVolFlags multiVolume;
    TZipSubOptions subOptions;
    std::uint16_t multiVolumeWord;
    std::uint16_t subOptionsWord;
};
void PrintTo(const WordCase& c, std::ostream* out) { *out << c.name; }

class WordsTest : public testing::TestWithParam<WordCase> {};

TEST_P(WordsTest, SetsBecomeTheLibrarysWords) {
    TZipFile zip;
    zip.wMultiVolControl = GetParam().multiVolume;
    zip.wZipSubOptions = GetParam().subOptions;
    zip.FillCommand();
    EXPECT_EQ(zip.Command().wMultiVolControl, GetParam().multiVolumeWord);
    EXPECT_EQ(zip.Command().wZipSubOptions, GetParam().subOptionsWord);
}

using M = TMultiVolFlag;
using S = TZipSubOption;
INSTANTIATE_TEST_SUITE_P(
    Words, WordsTest,
    testing::Values(WordCase{"Empty", {}, {}, 0, 0},
                    WordCase{"UseMultiAndFormat", {M::MV_USEMULTI, M::MV_FORMAT}, {}, 32769, 0},
                    WordCase{"AllSevenVolumeFlags",
                             {M::MV_USEMULTI, M::MV_FORMAT, M::MV_LOWDENSE, M::MV_WIPE, M::MV_SUBDIR, M::MV_SYSHIDE,
                              M::MV_CDFIRST},
                             {}, 38659, 0},
                    WordCase{"RelativePathAndMangle", {}, {S::ZSO_RELATIVEPATH, S::ZSO_MANGLELONGNAMES}, 0, 33},
                    WordCase{"AllSubOptions", {},
                             {S::ZSO_RELATIVEPATH, S::ZSO_MINORCANCEL, S::ZSO_EXTERNALPROG, S::ZSO_EXTPROGCANCEL,
                              S::ZSO_IGNORELONGNAMES, S::ZSO_MANGLELONGNAMES},
                             0, 63}));

TEST(FillCommand, CopiesNumbersCallbacksAndTexts) {
    TZipFile zip;
    zip.Extra1 = 7;
    zip.Extra2 = -9;
    zip.lpszZipFile.SetText("/copias/BASE_200405311720-3.ZIP");
    zip.FillCommand();
    const ZipCommandRecord& c = zip.Command();
    // CompFactor is never assigned here, so 5 is what a fresh TZipFile carries into the record.
    EXPECT_EQ(c.CompFactor, 5);
    EXPECT_EQ(c.Extra1, 7);
    EXPECT_EQ(c.Extra2, -9);
    // FillCommand alone leaves FunctionCode at 0.
    EXPECT_EQ(c.FunctionCode, 0);
    ASSERT_NE(c.lpszZipFile, nullptr);
    // The record holds the text object's own pointer, not a copy, so the text must stay alive and
    // unchanged while the record is used.
    EXPECT_EQ(c.lpszZipFile, zip.lpszZipFile.Text());
    EXPECT_STREQ(c.lpszZipFile, "/copias/BASE_200405311720-3.ZIP");
    // Texts never set come through as null, not as empty strings.
    for (const char* text : {c.lpszItemList, c.lpszTempPath, c.lpszComment, c.lpszDate, c.lpszIncludeFollowing,
                             c.lpszExcludeFollowing, c.lpszStoreSuffixes, c.lpszEncryptCode, c.lpszExtProgTitle})
        EXPECT_EQ(text, nullptr);
    for (void* data : {c.MajorData, c.MinorData, c.MessageData, c.RenameData})
        EXPECT_EQ(data, static_cast<void*>(static_cast<TDynaZip*>(&zip)));
    // The four callbacks are filled even though no handler was assigned on the component.
    EXPECT_NE(c.MajorCallback, nullptr);
    EXPECT_NE(c.MinorCallback, nullptr);
    EXPECT_NE(c.MessageCallback, nullptr);
    EXPECT_NE(c.RenameCallback, nullptr);
    // The eight bytes of ZipReserved, between wZipSubOptions and RenameCallback on 32 bits, must
    // all be zero.
    const std::uint8_t zeros[8] = {};
    EXPECT_EQ(std::memcmp(c.ZipReserved, zeros, sizeof zeros), 0);
}

}  // namespace
