/*
 * Tests the registry exporter by building keys in a private registry kept in a temporary folder,
 * exporting one key to a .reg file and comparing the text with files under
 * tests/regexport/expected. The RegistryExportTest fixture gives each test its own registry folder
 * and output folder, and MakeCorvanta fills one key with values of every type and a tree of
 * subkeys. Other tests cover a missing key, a read-only registry file, a destination that cannot
 * be created or is a link, and a reader that fails partway through. On POSIX, a round trip appends
 * the exported text, moved to a new key path, to a fresh registry's root file and compares every
 * value through FactsOf.
 */
#include "regexport/regexpo.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/files.h"
#include "test_support.h"

using platform::RegistryKey;
using platform::RegistryRoot;
using regexport::ExportRegistryKey;
using testing_support::ReadFile;
using testing_support::ScopedEnvironment;
using testing_support::SourceFolder;
using testing_support::TemporaryFolder;

namespace {

// Gives count bytes counting up from zero, so Bytes(3) is the bytes 00 01 02.
std::string Bytes(int count) {
    std::string data;
    for (int i = 0; i < count; ++i) data += static_cast<char>(i);
    return data;
}

// Little-endian, least significant byte first: Dword(10) is 0A 00 00 00 and Dword(0xFFFFFFFF) is
// four FF bytes.
std::string Dword(std::uint32_t number) {
    std::string data;
    for (int i = 0; i < 4; ++i) data += static_cast<char>((number >> (8 * i)) & 0xFF);
    return data;
}

// The expected file's path is built with forward slashes and turned into the platform's form
// before reading.
std::string Expected(const std::string& name) {
    return ReadFile(SourceFolder() + testing_support::NativePath("/tests/regexport/expected/" + name));
}

// registry is built from registryFolder's path, so registryFolder must stay declared before it; it
// is also destroyed after the registry.
class RegistryExportTest : public ::testing::Test {
protected:
    TemporaryFolder registryFolder;
    testing_support::PrivateRegistry registry{registryFolder.Path()};
    TemporaryFolder output;

    // HKEY_CURRENT_USER\Software\Corvanta with a value of every kind and nested subkeys, and texts
    // with quote marks, backslashes and a line break.
    void MakeCorvanta() {
        // Opening with true creates the key, and the optional is dereferenced without a check, so
        // creation must succeed.
        auto key = *RegistryKey::Open(RegistryRoot::CurrentUser, "Software\\Corvanta", true);
        // The empty name sets the key's default value.
        key.SetString("", "C:\\dados");
        key.SetString("Quote", "a\"b");
        key.SetString("Empty", "");
        key.SetValue("Ten", platform::kRegDword, Dword(10));
        key.SetValue("Minus", platform::kRegDword, Dword(0xFFFFFFFFu));
        key.SetString("Path\\Name", "x");
        key.SetString("Say \"hi\" to C:\\", "\"C:\\x\"\\");
        key.SetString("Lines", "a\r\nb");
        // A DWORD holding only two bytes, so the export meets data whose length does not match its
        // type.
        key.SetValue("Short", platform::kRegDword, std::string("\1\2", 2));
        // The lengths are given explicitly so the embedded NULs stay in the data: 12 + 2
        // characters plus the terminating NUL make 15, and the multi-string's 17 + 1 + 9 + 2 bytes
        // make 29.
        key.SetValue("Expand", platform::kRegExpandString, std::string("%SystemRoot%\\x\0", 15));
        key.SetValue("Multi", platform::kRegMultiString, std::string("C:\\Corvanta\\dados\0D:\\copias\0\0", 29));
        key.SetValue("Qword", platform::kRegQword, std::string("\1\0\0\0\0\0\0\0", 8));
        key.SetValue("None", platform::kRegNone, "");
        key.SetValue("BigEndian", platform::kRegDwordBigEndian, Dword(7));
        key.SetValue("Bin0", platform::kRegBinary, "");
        key.SetValue("Bin26", platform::kRegBinary, Bytes(26));
        key.SetValue("Bin27", platform::kRegBinary, Bytes(27));
        key.SetValue("Bin52", platform::kRegBinary, Bytes(52));
        // Subkeys differ in case (Beta, alpha) and nest three levels deep, which the depth-first
        // export must order.
        RegistryKey::Open(RegistryRoot::CurrentUser, "Software\\Corvanta\\Beta", true)
            ->SetValue("v", platform::kRegDword, Dword(1));
        RegistryKey::Open(RegistryRoot::CurrentUser, "Software\\Corvanta\\alpha", true)->SetString("s", "1");
        // The result is discarded, so this only creates Zed as an empty key; Deep likewise gets
        // only its subkey Deepest.
        RegistryKey::Open(RegistryRoot::CurrentUser, "Software\\Corvanta\\alpha\\Zed", true);
        RegistryKey::Open(RegistryRoot::CurrentUser, "Software\\Corvanta\\alpha\\Deep\\Deepest", true)
            ->SetValue("last", platform::kRegDword, Dword(3));
    }
};

TEST_F(RegistryExportTest, WritesEveryKindOfValueAndSubkeysDepthFirst) {
    // The expected file lists values in creation order, which Wine does not keep.
    if (testing_support::UnderWine()) GTEST_SKIP() << "Wine lists a key's values by name, not in their creation order";
    MakeCorvanta();
    std::string file = output / "corvanta.reg";
    ExportRegistryKey(RegistryRoot::CurrentUser, "Software\\Corvanta", file);
    EXPECT_EQ(ReadFile(file), Expected("corvanta.reg"));
}

TEST_F(RegistryExportTest, ATrailingBackslashExportsTheSameKey) {
    if (testing_support::UnderWine()) GTEST_SKIP() << "Wine lists a key's values by name, not in their creation order";
    MakeCorvanta();
    std::string file = output / "trailing.reg";
    ExportRegistryKey(RegistryRoot::CurrentUser, "Software\\Corvanta\\", file);
    EXPECT_EQ(ReadFile(file), Expected("corvanta.reg"));
}

// No key is created, so the export holds only what a missing key gives.
TEST_F(RegistryExportTest, AMissingKeyGivesThreeLines) {
    std::string file = output / "missing.reg";
    ExportRegistryKey(RegistryRoot::CurrentUser, "Software\\Missing", file);
    EXPECT_EQ(ReadFile(file), Expected("missing.reg"));
}

// A key's access list (a file's permissions on POSIX); Wine shows no key access lists.
#ifndef _WIN32
TEST_F(RegistryExportTest, AKeyThatCannotBeOpenedWithFullAccessGivesItsKeyLineOnly) {
    // The subkey is created before its parent gets a value; both live in the HKEY_LOCAL_MACHINE
    // file that is then made read-only.
    RegistryKey::Open(RegistryRoot::LocalMachine, "Software\\Quendrel\\VELTA", true)->SetString("a", "b");
    RegistryKey::Open(RegistryRoot::LocalMachine, "Software\\Quendrel", true)->SetString("c", "d");
    // With mode 0444 an open for writing fails while reading still works, which is the case this
    // test exports.
    ASSERT_EQ(::chmod((registryFolder / "HKEY_LOCAL_MACHINE.reg").c_str(), 0444), 0);
    EXPECT_TRUE(RegistryKey::Open(RegistryRoot::LocalMachine, "Software\\Quendrel", false));  // readable still
    std::string file = output / "readonly.reg";
    ExportRegistryKey(RegistryRoot::LocalMachine, "Software\\Quendrel", file);
    EXPECT_EQ(ReadFile(file), Expected("readonly.reg"));
}
#endif

// HKEY_DYN_DATA, written through the registry files of POSIX; Windows NT has no such root.
#ifndef _WIN32
TEST_F(RegistryExportTest, EightBitTextAndOtherRootNames) {
    // Key and value hold eight-bit Latin characters, and the value also holds a backslash.
    RegistryKey::Open(RegistryRoot::DynData, "Config\\Caf\xe9", true)->SetString("Nome", "S\xe3o Paulo\\Centro");
    std::string file = output / "dyndata.reg";
    ExportRegistryKey(RegistryRoot::DynData, "Config\\Caf\xe9", file);
    EXPECT_EQ(ReadFile(file), Expected("dyndata.reg"));

    ExportRegistryKey(RegistryRoot::PerformanceData, "X", file);
    EXPECT_EQ(ReadFile(file), "REGEDIT4\r\n\r\n[HKEY_PERFORMANCE_DATA\\X]\r\n");
    ExportRegistryKey(RegistryRoot::ClassesRoot, "X", file);
    EXPECT_EQ(ReadFile(file), "REGEDIT4\r\n\r\n[HKEY_CLASSES_ROOT\\X]\r\n");
    // A value outside the predefined roots gives an empty root name, so the key line reads [\X].
    ExportRegistryKey(static_cast<RegistryRoot>(77), "X", file);  // not a predefined root
    EXPECT_EQ(ReadFile(file), "REGEDIT4\r\n\r\n[\\X]\r\n");
}
#endif

TEST_F(RegistryExportTest, AFileThatCannotBeCreatedMeansSilentlyNoExport) {
    MakeCorvanta();
    std::string file = output / "no-such-folder/x.reg";
    // A destination folder that does not exist makes the export give up without throwing and
    // without leaving a file.
    EXPECT_NO_THROW(ExportRegistryKey(RegistryRoot::CurrentUser, "Software\\Corvanta", file));
    EXPECT_FALSE(platform::PathExists(file));
}

TEST_F(RegistryExportTest, AnExistingFileIsEmptiedFirst) {
    std::string file = output / "old.reg";
    // 5000 bytes, longer than the new export, so any leftover tail would show in the comparison.
    testing_support::WriteFile(file, std::string(5000, 'x'));
    ExportRegistryKey(RegistryRoot::CurrentUser, "Software\\Missing", file);
    EXPECT_EQ(ReadFile(file), Expected("missing.reg"));
}

// Symbolic links and POSIX permissions: Wine has neither.
#ifndef _WIN32
TEST_F(RegistryExportTest, ALinkAtTheFilesNameIsReplacedNotFollowed) {
    std::string file = output / "corvanta.reg";
    testing_support::WriteFile(output / "victim", "someone else's file");
    // The output name starts as a link to another file, which must stay untouched.
    ASSERT_EQ(::symlink((output / "victim").c_str(), file.c_str()), 0);
    ExportRegistryKey(RegistryRoot::CurrentUser, "Software\\Missing", file);
    EXPECT_EQ(ReadFile(output / "victim"), "someone else's file");
    struct stat info {};
    ASSERT_EQ(::lstat(file.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadFile(file), Expected("missing.reg"));
    // Exactly two entries remain, so the export leaves no other file behind in the folder.
    EXPECT_EQ(testing_support::FolderNames(output.Path()), (std::vector<std::string>{"corvanta.reg", "victim"}));
}
#endif

TEST_F(RegistryExportTest, ARegistryErrorEndsTheExportWithWhatWasWritten) {
    std::string file = output / "error.reg";
    // The reader answers by path: Root has one DWORD and subkeys A and B, A is empty, and any
    // other path, here Root\B, throws.
    auto reader = [](std::string_view path) -> std::optional<regexport::KeyContents> {
        if (path == "Root") return regexport::KeyContents{{{"v", platform::kRegDword, Dword(1)}}, {"A", "B"}};
        if (path == "Root\\A") return regexport::KeyContents{};
        throw platform::Error("registry read failed");
    };
    try {
        ExportRegistryKey(RegistryRoot::CurrentUser, "Root", file, reader);
        FAIL() << "no exception";
    } catch (const platform::Error& error) {
        EXPECT_STREQ(error.what(), "registry read failed");
    }
    // The text ends with B's key line, so a key's line is written before its contents are read,
    // and what was written before the failure stays in the file.
    EXPECT_EQ(ReadFile(file),
              "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Root]\r\n\"v\"=dword:00000001\r\n\r\n"
              "[HKEY_CURRENT_USER\\Root\\A]\r\n\r\n[HKEY_CURRENT_USER\\Root\\B]\r\n");
}

// The import goes through the registry files of POSIX.
#ifndef _WIN32

// A key's values and those of its subkeys, by path below it: name, type and bytes, in the
// registry's order.
using ValueFacts = std::vector<std::tuple<std::string, std::uint32_t, std::string>>;
using KeyFacts = std::map<std::string, ValueFacts>;

// Records the values of keyPath + below under the key below (empty for the key itself, \alpha\Zed
// for a nested one), then recurses into each subkey; a failed ASSERT returns from this call only.
void AddKeyFacts(const std::string& keyPath, const std::string& below, KeyFacts& facts) {
    auto key = RegistryKey::Open(RegistryRoot::CurrentUser, keyPath + below, false);
    ASSERT_TRUE(key) << keyPath + below;
    ValueFacts& values = facts[below];
    for (const auto& value : key->Values()) values.emplace_back(value.name, value.type, value.data);
    for (const auto& name : key->SubKeyNames()) AddKeyFacts(keyPath, below + "\\" + name, facts);
}

// For Corvanta this gives six entries: "", \Beta, \alpha, \alpha\Zed, \alpha\Deep and
// \alpha\Deep\Deepest.
KeyFacts FactsOf(const std::string& keyPath) {
    KeyFacts facts;
    AddKeyFacts(keyPath, "", facts);
    return facts;
}

// An export's text with the key lines of keyPath and its subkeys moved to newPath.
std::string MovedKeys(const std::string& text, const std::string& keyPath, const std::string& newPath) {
    const std::string from = "[HKEY_CURRENT_USER\\" + keyPath, to = "[HKEY_CURRENT_USER\\" + newPath;
    std::string moved;
    for (std::size_t start = 0; start < text.size();) {
        // Each line keeps its '\n'; for a last line without one, find gives npos and the min
        // clamps the end to text.size().
        std::size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
        std::string line = text.substr(start, end - start);
        // The character after the prefix must be ']' or '\', so a sibling such as
        // Software\CorvantaX is left alone, while [HKEY_CURRENT_USER\Software\Corvanta\alpha]
        // becomes [HKEY_CURRENT_USER\Software\Restored\alpha].
        if (line.rfind(from, 0) == 0 && (line[from.size()] == ']' || line[from.size()] == '\\'))
            line = to + line.substr(from.size());
        moved += line;
        start = end;
    }
    return moved;
}

TEST_F(RegistryExportTest, AnExportImportedIntoAnEmptyKeyRestoresEveryValue) {
    MakeCorvanta();
    const KeyFacts original = FactsOf("Software\\Corvanta");
    ASSERT_EQ(original.size(), 6u);  // the key and its five subkeys
    // The default value plus seventeen named values set in MakeCorvanta.
    ASSERT_EQ(original.at("").size(), 18u);
    std::string file = output / "corvanta.reg";
    ExportRegistryKey(RegistryRoot::CurrentUser, "Software\\Corvanta", file);
    const std::string exported = ReadFile(file);
    ASSERT_EQ(exported.rfind("REGEDIT4\r\n", 0), 0u);

    // The import into an empty key of a fresh registry: the export's keys moved under that key and
    // added to the root's file, which the registry then reads as its own.
    TemporaryFolder fresh;
    // For this scope the registry is looked for in the fresh folder, so the keys opened below
    // belong to it.
    ScopedEnvironment freshRegistry{"FABRANO_REGISTRY", fresh.Path()};
    auto restored = RegistryKey::Open(RegistryRoot::CurrentUser, "Software\\Restored", true);
    ASSERT_TRUE(restored);
    ASSERT_TRUE(restored->Values().empty());
    ASSERT_TRUE(restored->SubKeyNames().empty());
    const std::string rootFile = fresh / "HKEY_CURRENT_USER.reg";
    // Only the text after the REGEDIT4 line is appended, after the root file's current contents.
    testing_support::WriteFile(rootFile,
                               ReadFile(rootFile) + MovedKeys(exported.substr(std::string("REGEDIT4\r\n").size()),
                                                              "Software\\Corvanta", "Software\\Restored"));

    EXPECT_EQ(FactsOf("Software\\Restored"), original);
    std::string again = output / "restored.reg";
    ExportRegistryKey(RegistryRoot::CurrentUser, "Software\\Restored", again);
    // Re-exporting the restored key must give the first export's text with only the key paths
    // changed.
    EXPECT_EQ(ReadFile(again), MovedKeys(exported, "Software\\Corvanta", "Software\\Restored"));
}

#endif

}  // namespace
