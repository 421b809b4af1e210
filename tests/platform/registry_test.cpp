#include "platform/registry.h"

#include <gtest/gtest.h>

#include "test_support.h"

using platform::RegistryKey;
using platform::RegistryRoot;
using testing_support::ReadFile;
using testing_support::ScopedEnvironment;
using testing_support::TemporaryFolder;
using testing_support::WriteFile;

namespace {

class RegistryTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    ScopedEnvironment registry{"FABRANO_REGISTRY", folder.Path()};
};

TEST_F(RegistryTest, OpenCreatesKeysOnlyWhenAsked) {
    EXPECT_FALSE(RegistryKey::Open(RegistryRoot::CurrentUser, "Software\\Corvanta\\Fabrano", false));
    ASSERT_TRUE(RegistryKey::Open(RegistryRoot::CurrentUser, "Software\\Corvanta\\Fabrano", true));
    EXPECT_TRUE(RegistryKey::Exists(RegistryRoot::CurrentUser, "SOFTWARE\\corvanta\\FABRANO"));
    EXPECT_FALSE(RegistryKey::Exists(RegistryRoot::LocalMachine, "Software\\Corvanta"));
    EXPECT_EQ(ReadFile(folder / "HKEY_CURRENT_USER.reg"),
              "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software]\n\n[HKEY_CURRENT_USER\\Software\\Corvanta]\n\n"
              "[HKEY_CURRENT_USER\\Software\\Corvanta\\Fabrano]\n");
}

TEST_F(RegistryTest, ValuesOfEveryTypeSurviveTheFile) {
    auto key = *RegistryKey::Open(RegistryRoot::CurrentUser, "Software\\Test", true);
    key.SetString("Path", "c:\\zop\\ \"quoted\"");
    key.SetValue("Count", platform::kRegDword, std::string("\x2a\0\0\0", 4));
    key.SetValue("Settings/LASTBACKTIME", platform::kRegBinary, std::string("\x00\x01\xff\x80\x7f\x10\x20\x30", 8));
    key.SetValue("Expand", platform::kRegExpandString, std::string("%PATH%\0", 7));
    key.SetValue("", platform::kRegString, "default");
    key.SetString("path", "replaced");  // names compare without case: same value

    auto values = RegistryKey::Open(RegistryRoot::CurrentUser, "software\\test", false)->Values();
    ASSERT_EQ(values.size(), 5u);
    EXPECT_EQ(values[0].name, "Path");  // creation order, first spelling kept
    EXPECT_EQ(values[0].data, "replaced");
    EXPECT_EQ(values[1].type, platform::kRegDword);
    EXPECT_EQ(values[1].data, std::string("\x2a\0\0\0", 4));
    EXPECT_EQ(values[2].data, std::string("\x00\x01\xff\x80\x7f\x10\x20\x30", 8));
    EXPECT_EQ(values[3].type, platform::kRegExpandString);
    EXPECT_EQ(values[3].Text(), "%PATH%");
    EXPECT_EQ(values[4].name, "");
    EXPECT_EQ(values[4].data, "default");
}

TEST_F(RegistryTest, RewritesKeepTypesTextsAndRootValues) {
    auto key = *RegistryKey::Open(RegistryRoot::CurrentUser, "Software\\Test", true);
    key.SetValue("Big", platform::kRegQword, std::string("\x01\0\0\0\0\0\0\x80", 8));
    key.SetString("Lines", "one\r\ntwo");
    auto root = *RegistryKey::Open(RegistryRoot::CurrentUser, "", false);
    root.SetString("AtRoot", "r");
    for (int rewrite = 0; rewrite < 3; ++rewrite) key.SetString("Touch", std::to_string(rewrite));

    EXPECT_EQ(key.Value("Big")->type, platform::kRegQword);
    EXPECT_EQ(key.Value("Big")->data, std::string("\x01\0\0\0\0\0\0\x80", 8));
    EXPECT_EQ(key.Value("Lines")->type, platform::kRegString);
    EXPECT_EQ(key.Value("Lines")->data, "one\r\ntwo");
    EXPECT_EQ(root.Value("AtRoot")->data, "r");
    EXPECT_NE(ReadFile(folder / "HKEY_CURRENT_USER.reg").find("\"Big\"=hex(b):"), std::string::npos);
}

TEST_F(RegistryTest, ReadsAHandEditedFile) {
    WriteFile(folder / "HKEY_LOCAL_MACHINE.reg",
              "Windows Registry Editor Version 5.00\r\n\r\n"
              "; edited by hand\r\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Firebird Project\\Firebird Server\\Instances]\r\n"
              "\"DefaultInstance\"=\"/opt/firebird/\"\r\n"
              "[HKEY_LOCAL_MACHINE\\Software\\b]\r\n"
              "[HKEY_LOCAL_MACHINE\\Software\\A]\r\n"
              "\"Long\"=hex(7):61,00,62,\\\r\n  00,00\r\n"
              "\"Broken\"=dword:zz\r\n"
              "@=\"d\"\r\n");
    auto instances = RegistryKey::Open(RegistryRoot::LocalMachine,
                                       "Software\\Firebird Project\\Firebird Server\\Instances", false);
    ASSERT_TRUE(instances);
    EXPECT_EQ(instances->Value("defaultinstance")->data, "/opt/firebird/");
    auto software = RegistryKey::Open(RegistryRoot::LocalMachine, "Software", false);
    EXPECT_EQ(software->SubKeyNames(), (std::vector<std::string>{"A", "b", "Firebird Project"}));
    auto a = *RegistryKey::Open(RegistryRoot::LocalMachine, "Software\\A", false);
    EXPECT_EQ(a.Value("Long")->type, platform::kRegMultiString);
    EXPECT_EQ(a.Value("Long")->data, std::string("a\0b\0\0", 5));
    EXPECT_FALSE(a.Value("Broken"));
    EXPECT_EQ(a.Value("")->data, "d");
}

}  // namespace
