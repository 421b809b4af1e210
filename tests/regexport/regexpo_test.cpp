#include "regexport/regexpo.h"

#include <sys/stat.h>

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

std::string Bytes(int count) {
    std::string data;
    for (int i = 0; i < count; ++i) data += static_cast<char>(i);
    return data;
}

std::string Dword(std::uint32_t number) {
    std::string data;
    for (int i = 0; i < 4; ++i) data += static_cast<char>((number >> (8 * i)) & 0xFF);
    return data;
}

std::string Expected(const std::string& name) { return ReadFile(SourceFolder() + "/tests/regexport/expected/" + name); }

class RegistryExportTest : public ::testing::Test {
protected:
    TemporaryFolder registryFolder;
    ScopedEnvironment registry{"FABRANO_REGISTRY", registryFolder.Path()};
    TemporaryFolder output;

    // HKEY_CURRENT_USER\Software\Corvanta with a value of every kind and nested subkeys.
    void MakeCorvanta() {
        auto key = *RegistryKey::Open(RegistryRoot::CurrentUser, "Software\\Corvanta", true);
        key.SetString("", "C:\\dados");
        key.SetString("Quote", "a\"b");
        key.SetString("Empty", "");
        key.SetValue("Ten", platform::kRegDword, Dword(10));
        key.SetValue("Minus", platform::kRegDword, Dword(0xFFFFFFFFu));
        key.SetString("Path\\Name", "x");
        key.SetValue("Expand", platform::kRegExpandString, std::string("%SystemRoot%\\x\0", 16));
        key.SetValue("Multi", platform::kRegMultiString, std::string("a\0b\0\0", 5));
        key.SetValue("Qword", platform::kRegQword, std::string("\1\0\0\0\0\0\0\0", 8));
        key.SetValue("None", platform::kRegNone, "");
        key.SetValue("BigEndian", platform::kRegDwordBigEndian, Dword(7));
        key.SetValue("Bin0", platform::kRegBinary, "");
        key.SetValue("Bin26", platform::kRegBinary, Bytes(26));
        key.SetValue("Bin27", platform::kRegBinary, Bytes(27));
        key.SetValue("Bin52", platform::kRegBinary, Bytes(52));
        RegistryKey::Open(RegistryRoot::CurrentUser, "Software\\Corvanta\\Beta", true)
            ->SetValue("v", platform::kRegDword, Dword(1));
        RegistryKey::Open(RegistryRoot::CurrentUser, "Software\\Corvanta\\alpha", true)->SetString("s", "1");
        RegistryKey::Open(RegistryRoot::CurrentUser, "Software\\Corvanta\\alpha\\Zed", true);
        RegistryKey::Open(RegistryRoot::CurrentUser, "Software\\Corvanta\\alpha\\Deep\\Deepest", true)
            ->SetValue("last", platform::kRegDword, Dword(3));
    }
};

TEST_F(RegistryExportTest, WritesEveryKindOfValueAndSubkeysDepthFirst) {
    MakeCorvanta();
    std::string file = output / "corvanta.reg";
    ExportRegistryKey(RegistryRoot::CurrentUser, "Software\\Corvanta", file);
    EXPECT_EQ(ReadFile(file), Expected("corvanta.reg"));
}

TEST_F(RegistryExportTest, ATrailingBackslashExportsTheSameKey) {
    MakeCorvanta();
    std::string file = output / "trailing.reg";
    ExportRegistryKey(RegistryRoot::CurrentUser, "Software\\Corvanta\\", file);
    EXPECT_EQ(ReadFile(file), Expected("corvanta.reg"));
}

TEST_F(RegistryExportTest, AMissingKeyGivesThreeLines) {
    std::string file = output / "missing.reg";
    ExportRegistryKey(RegistryRoot::CurrentUser, "Software\\Missing", file);
    EXPECT_EQ(ReadFile(file), Expected("missing.reg"));
}

TEST_F(RegistryExportTest, AKeyThatCannotBeOpenedWithFullAccessGivesItsKeyLineOnly) {
    RegistryKey::Open(RegistryRoot::LocalMachine, "Software\\Quendrel\\VELTA", true)->SetString("a", "b");
    RegistryKey::Open(RegistryRoot::LocalMachine, "Software\\Quendrel", true)->SetString("c", "d");
    ASSERT_EQ(::chmod((registryFolder / "HKEY_LOCAL_MACHINE.reg").c_str(), 0444), 0);
    EXPECT_TRUE(RegistryKey::Open(RegistryRoot::LocalMachine, "Software\\Quendrel", false));  // readable still
    std::string file = output / "readonly.reg";
    ExportRegistryKey(RegistryRoot::LocalMachine, "Software\\Quendrel", file);
    EXPECT_EQ(ReadFile(file), Expected("readonly.reg"));
}

TEST_F(RegistryExportTest, EightBitTextAndOtherRootNames) {
    RegistryKey::Open(RegistryRoot::DynData, "Config\\Caf\xe9", true)->SetString("Nome", "S\xe3o Paulo\\Centro");
    std::string file = output / "dyndata.reg";
    ExportRegistryKey(RegistryRoot::DynData, "Config\\Caf\xe9", file);
    EXPECT_EQ(ReadFile(file), Expected("dyndata.reg"));

    ExportRegistryKey(RegistryRoot::PerformanceData, "X", file);
    EXPECT_EQ(ReadFile(file), "REGEDIT4\r\n\r\n[HKEY_PERFORMANCE_DATA\\X]\r\n");
    ExportRegistryKey(RegistryRoot::ClassesRoot, "X", file);
    EXPECT_EQ(ReadFile(file), "REGEDIT4\r\n\r\n[HKEY_CLASSES_ROOT\\X]\r\n");
    ExportRegistryKey(static_cast<RegistryRoot>(77), "X", file);  // not a predefined root
    EXPECT_EQ(ReadFile(file), "REGEDIT4\r\n\r\n[\\X]\r\n");
}

TEST_F(RegistryExportTest, AFileThatCannotBeCreatedMeansSilentlyNoExport) {
    MakeCorvanta();
    std::string file = output / "no-such-folder/x.reg";
    EXPECT_NO_THROW(ExportRegistryKey(RegistryRoot::CurrentUser, "Software\\Corvanta", file));
    EXPECT_FALSE(platform::PathExists(file));
}

TEST_F(RegistryExportTest, AnExistingFileIsEmptiedFirst) {
    std::string file = output / "old.reg";
    testing_support::WriteFile(file, std::string(5000, 'x'));
    ExportRegistryKey(RegistryRoot::CurrentUser, "Software\\Missing", file);
    EXPECT_EQ(ReadFile(file), Expected("missing.reg"));
}

TEST_F(RegistryExportTest, ALinkAtTheFilesNameIsReplacedNotFollowed) {
    std::string file = output / "corvanta.reg";
    testing_support::WriteFile(output / "victim", "someone else's file");
    ASSERT_EQ(::symlink((output / "victim").c_str(), file.c_str()), 0);
    ExportRegistryKey(RegistryRoot::CurrentUser, "Software\\Missing", file);
    EXPECT_EQ(ReadFile(output / "victim"), "someone else's file");
    struct stat info {};
    ASSERT_EQ(::lstat(file.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadFile(file), Expected("missing.reg"));
    EXPECT_EQ(testing_support::FolderNames(output.Path()), (std::vector<std::string>{"corvanta.reg", "victim"}));
}

TEST_F(RegistryExportTest, ARegistryErrorEndsTheExportWithWhatWasWritten) {
    std::string file = output / "error.reg";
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
    EXPECT_EQ(ReadFile(file),
              "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Root]\r\n\"v\"=dword:00000001\r\n\r\n"
              "[HKEY_CURRENT_USER\\Root\\A]\r\n\r\n[HKEY_CURRENT_USER\\Root\\B]\r\n");
}

TEST_F(RegistryExportTest, EscapeBackslashesDoublesEveryOne) {
    EXPECT_EQ(regexport::EscapeBackslashes(""), "");
    EXPECT_EQ(regexport::EscapeBackslashes("\\"), "\\\\");
    EXPECT_EQ(regexport::EscapeBackslashes("a\\\\b\\"), "a\\\\\\\\b\\\\");
    EXPECT_EQ(regexport::EscapeBackslashes("no \"quotes\" escaped"), "no \"quotes\" escaped");
}

TEST_F(RegistryExportTest, AnExportOfEveryValueTypeReadsBackThroughTheFileRegistry) {
    MakeCorvanta();
    std::string file = output / "corvanta.reg";
    ExportRegistryKey(RegistryRoot::CurrentUser, "Software\\Corvanta", file);

    // The export is a valid store of its own: read it as another user's HKEY_CURRENT_USER.
    TemporaryFolder other;
    testing_support::WriteFile(other / "HKEY_CURRENT_USER.reg", ReadFile(file));
    ScopedEnvironment otherRegistry{"FABRANO_REGISTRY", other.Path()};
    auto key = RegistryKey::Open(RegistryRoot::CurrentUser, "Software\\Corvanta", false);
    ASSERT_TRUE(key);
    auto values = key->Values();
    ASSERT_EQ(values.size(), 15u);
    auto value = [&](const std::string& name) { return *key->Value(name); };
    EXPECT_EQ(value("").data, "C:\\dados");
    EXPECT_EQ(value("Empty").data, "");
    EXPECT_EQ(value("Ten").type, platform::kRegDword);
    EXPECT_EQ(value("Ten").data, Dword(10));
    EXPECT_EQ(value("Minus").data, Dword(0xFFFFFFFFu));
    EXPECT_EQ(value("Path\\Name").data, "x");
    EXPECT_EQ(value("Expand").type, platform::kRegString);  // written in the plain string's form
    EXPECT_EQ(value("Expand").data, "%SystemRoot%\\x");
    for (const char* name : {"Multi", "Qword", "None", "BigEndian"}) {
        EXPECT_EQ(value(name).type, platform::kRegString) << name;
        EXPECT_EQ(value(name).data, "") << name;
    }
    EXPECT_EQ(value("Bin0").type, platform::kRegBinary);
    EXPECT_EQ(value("Bin0").data, "");
    EXPECT_EQ(value("Bin26").data, Bytes(26));
    EXPECT_EQ(value("Bin27").data, Bytes(27));
    EXPECT_EQ(value("Bin52").data, Bytes(52));
    // A quote inside a text is not escaped by the format: the text reads back cut at it.
    EXPECT_EQ(value("Quote").data, "a");
    EXPECT_EQ(key->SubKeyNames(), (std::vector<std::string>{"alpha", "Beta"}));
    EXPECT_EQ(RegistryKey::Open(RegistryRoot::CurrentUser, "Software\\Corvanta\\alpha\\Deep\\Deepest", false)
                  ->Value("last")
                  ->data,
              Dword(3));
}

}  // namespace
