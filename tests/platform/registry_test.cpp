/*
 * Tests the registry emulation that keeps each root key as a .reg text file inside the folder
 * named by an environment variable. The fixture points that variable at a fresh temporary folder
 * for each test, so RegistryKey reads and writes files there. Tests then compare the file text
 * byte for byte, or reopen a key to see what survived. Cases cover key creation, value types,
 * names compared without case, hand-edited files, writes that leave untouched text alone, stores
 * that cannot exist, links, and file modes.
 */
#include "platform/registry.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/error.h"
#include "test_support.h"

using platform::RegistryKey;
using platform::RegistryRoot;
using testing_support::FolderNames;
using testing_support::ReadFile;
using testing_support::ScopedEnvironment;
using testing_support::TemporaryFolder;
using testing_support::WriteFile;

namespace {

// Members are built in declaration order, so the folder exists before the variable is set to its
// path.
class RegistryTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    ScopedEnvironment registry{"FABRANO_REGISTRY", folder.Path()};
};

// Each backslash and quote mark gets a backslash in front, and the whole is quoted. For example,
// a, two backslashes, b, one backslash becomes a quote, a, four backslashes, b, two backslashes
// and a quote.
TEST(RegistryText, QuotedTextEscapesEveryBackslashAndQuoteMark) {
    EXPECT_EQ(platform::QuotedRegistryText(""), "\"\"");
    EXPECT_EQ(platform::QuotedRegistryText("\\"), "\"\\\\\"");
    EXPECT_EQ(platform::QuotedRegistryText("a\\\\b\\"), "\"a\\\\\\\\b\\\\\"");
    EXPECT_EQ(platform::QuotedRegistryText("\"quotes\" and \\\""), "\"\\\"quotes\\\" and \\\\\\\"\"");
}

// Opening without create gives an empty result for a missing key. With create, each missing parent
// (Software, then Corvanta) gets its own section, written in order under a REGEDIT4 header. Exists
// matches the path whatever its case, and the other root stays untouched.
TEST_F(RegistryTest, OpenCreatesKeysOnlyWhenAsked) {
    EXPECT_FALSE(RegistryKey::Open(RegistryRoot::CurrentUser, "Software\\Corvanta\\Fabrano", false));
    ASSERT_TRUE(RegistryKey::Open(RegistryRoot::CurrentUser, "Software\\Corvanta\\Fabrano", true));
    EXPECT_TRUE(RegistryKey::Exists(RegistryRoot::CurrentUser, "SOFTWARE\\corvanta\\FABRANO"));
    EXPECT_FALSE(RegistryKey::Exists(RegistryRoot::LocalMachine, "Software\\Corvanta"));
    EXPECT_EQ(ReadFile(folder / "HKEY_CURRENT_USER.reg"),
              "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software]\n\n[HKEY_CURRENT_USER\\Software\\Corvanta]\n\n"
              "[HKEY_CURRENT_USER\\Software\\Corvanta\\Fabrano]\n");
}

// Values are raw bytes: the DWORD 42 is the four bytes 2a 00 00 00, and the expand string carries
// its trailing zero, which Text() leaves out. The empty name is the default value. Setting "path"
// replaces "Path", so five values remain in creation order, with the first spelling kept.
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

// Covers a QWORD, a string with CR LF inside, a value on the root key opened by an empty path, and
// three rewrites of one value. All of them must read back with their type and bytes unchanged.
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
    // In the file a QWORD appears as hex(b), the .reg form for value type 11.
    EXPECT_NE(ReadFile(folder / "HKEY_CURRENT_USER.reg").find("\"Big\"=hex(b):"), std::string::npos);
}

// The file uses the 5.00 header, CR LF line ends, a comment, a value continued over two lines by a
// trailing backslash, a dword that cannot be read, and "@" for the default value.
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
    // Subkeys come back sorted without regard to case ("A", "b", then the third), not in file
    // order ("b" before "A").
    EXPECT_EQ(software->SubKeyNames(), (std::vector<std::string>{"A", "b", "Firebird Project"}));
    auto a = *RegistryKey::Open(RegistryRoot::LocalMachine, "Software\\A", false);
    EXPECT_EQ(a.Value("Long")->type, platform::kRegMultiString);
    EXPECT_EQ(a.Value("Long")->data, std::string("a\0b\0\0", 5));
    // A value whose data cannot be read is absent, not an error.
    EXPECT_FALSE(a.Value("Broken"));
    EXPECT_EQ(a.Value("")->data, "d");
}

// lstat reports on a link itself rather than on its target; the link test below relies on this.
struct stat StatOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Reading, opening what exists and setting what a value already holds leave the file as it was,
// byte for byte and with its time, and make nothing beside it (not even the lock file).
TEST_F(RegistryTest, WhatChangesNothingWritesNothing) {
    // The spaces around "=" in the BD line must survive, and "Count" is set below through "count"
    // with the same four bytes as dword:0000002A. Neither counts as a change.
    const std::string text =
        "REGEDIT4\n\n; kept by hand\n[HKEY_CURRENT_USER\\Software\\Corvanta\\Fabrano\\Settings]\n"
        "\"BD\" = \"CORVANTA\"\n\"Count\"=dword:0000002A\n";
    WriteFile(folder / "HKEY_CURRENT_USER.reg", text);
    const auto before = StatOf(folder / "HKEY_CURRENT_USER.reg");

    auto key = RegistryKey::Open(RegistryRoot::CurrentUser, "Software\\Corvanta\\Fabrano\\Settings", false);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->Value("bd")->data, "CORVANTA");
    EXPECT_EQ(key->Values().size(), 2u);
    EXPECT_TRUE(RegistryKey::Open(RegistryRoot::CurrentUser, "Software\\Corvanta", false)->SubKeyNames().size() == 1);
    EXPECT_FALSE(RegistryKey::Open(RegistryRoot::CurrentUser, "SOFTWARE\\QUENDREL\\VELTA\\QELLIB", false));
    EXPECT_TRUE(RegistryKey::Open(RegistryRoot::CurrentUser, "Software\\Corvanta\\Fabrano", true));
    key->SetString("BD", "CORVANTA");
    key->SetValue("count", platform::kRegDword, std::string("\x2a\0\0\0", 4));

    EXPECT_EQ(ReadFile(folder / "HKEY_CURRENT_USER.reg"), text);
    EXPECT_TRUE(SameTime(StatOf(folder / "HKEY_CURRENT_USER.reg").st_mtim, before.st_mtim));
    // Only the .reg file is present, so no lock file was created by these calls.
    EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"HKEY_CURRENT_USER.reg"});
}

// Where the store cannot be: a registry folder that does not exist, and no home at all (never a
// folder at the root of the file system). Reads find nothing and make nothing.
struct AbsentStoreCase {
    const char* name;
    const char* registry;  // FABRANO_REGISTRY below the test folder, or empty
    const char* home;
};

void PrintTo(const AbsentStoreCase& c, std::ostream* out) { *out << c.name; }

class AbsentStore : public ::testing::TestWithParam<AbsentStoreCase> {};

// XDG_CONFIG_HOME is emptied so that only HOME can lead to a fallback location. rootHadConfig is
// recorded so the check blames only a "/.config" this code made. Creating must throw only when no
// registry folder is named at all.
TEST_P(AbsentStore, ReadsAsEmptyAndMakesNothing) {
    const auto& c = GetParam();
    TemporaryFolder folder;
    const std::string registryFolder = *c.registry ? folder / c.registry : std::string();
    ScopedEnvironment registry{"FABRANO_REGISTRY", registryFolder};
    ScopedEnvironment config{"XDG_CONFIG_HOME", ""};
    ScopedEnvironment home{"HOME", c.home};
    const bool rootHadConfig = ::access("/.config", F_OK) == 0;

    EXPECT_FALSE(RegistryKey::Open(RegistryRoot::CurrentUser, "Software\\Corvanta\\Fabrano", false));
    EXPECT_FALSE(RegistryKey::Exists(RegistryRoot::LocalMachine, "Software"));
    EXPECT_TRUE(RegistryKey::Open(RegistryRoot::CurrentUser, "", false)->Values().empty());
    EXPECT_TRUE(FolderNames(folder.Path()).empty());
    EXPECT_EQ(::access("/.config", F_OK) == 0, rootHadConfig);
    if (registryFolder.empty()) {
        EXPECT_THROW(RegistryKey::Open(RegistryRoot::CurrentUser, "Software\\Corvanta\\Fabrano", true),
                     platform::Error);
    }
}

// MissingFolder names a folder that does not exist, and reads must not create it. NoHome leaves
// neither variable nor home. HomeIsTheRoot sets home to "/", which must never lead to "/.config".
INSTANTIATE_TEST_SUITE_P(Cases, AbsentStore,
                         ::testing::Values(AbsentStoreCase{"MissingFolder", "no/such/registry", "/root"},
                                           AbsentStoreCase{"NoHome", "", ""},
                                           AbsentStoreCase{"HomeIsTheRoot", "", "/"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A change rewrites its own lines and adds its own; everything else stays as it was written:
// comments, line ends, a hand's spacing and spelling, lines this reader does not know, a last line
// without its line end.
TEST_F(RegistryTest, WritesKeepWhatTheyDoNotTouch) {
    // The head keeps its spaced "Path" line. The expected text shows four changes. "Long" is
    // rewritten on one line where its continued form stood. "New" is added after its key's last
    // value, before the unknown line. The final BD line, which had no line end, gains CR LF. The
    // Novo section follows after a blank line, using the file's CR LF.
    const std::string head =
        "Windows Registry Editor Version 5.00\r\n\r\n; edited by hand\r\n"
        "[HKEY_CURRENT_USER\\Software\\Corvanta\\Fabrano]\r\n"
        "\"Count\"=dword:0000002A\r\n"
        "\"Path\" = \"c:\\\\zop\\\\\"\r\n";
    const std::string tail =
        "a line this reader does not know\r\n"
        "[-HKEY_CURRENT_USER\\Software\\Old]\r\n\"Stray\"=\"x\"\r\n"
        "; about the next key\r\n"
        "[HKEY_CURRENT_USER\\Software\\Corvanta\\Fabrano\\Settings]\r\n";
    WriteFile(folder / "HKEY_CURRENT_USER.reg",
              head + "\"Long\"=hex(7):61,00,62,\\\r\n  00,00\r\n" + tail + "\"BD\"=\"CORVANTA\"");

    auto fabrano = *RegistryKey::Open(RegistryRoot::CurrentUser, "Software\\Corvanta\\Fabrano", false);
    fabrano.SetString("New", "n");
    fabrano.SetValue("Long", platform::kRegMultiString, std::string("c\0\0", 3));
    RegistryKey::Open(RegistryRoot::CurrentUser, "Software\\Corvanta\\Fabrano\\Settings", false)
        ->SetString("BD", "VENDARIS");
    RegistryKey::Open(RegistryRoot::CurrentUser, "Software\\Corvanta\\Fabrano\\Novo", true)->SetString("A", "1");

    EXPECT_EQ(ReadFile(folder / "HKEY_CURRENT_USER.reg"),
              head + "\"Long\"=hex(7):63,00,00\r\n\"New\"=\"n\"\r\n" + tail +
                  "\"BD\"=\"VENDARIS\"\r\n\r\n[HKEY_CURRENT_USER\\Software\\Corvanta\\Fabrano\\Novo]\r\n"
                  "\"A\"=\"1\"\r\n");
    // Count and path are still read from the lines the writes did not touch, including the doubled
    // backslashes in "c:\\zop\\".
    EXPECT_EQ(fabrano.Value("Count")->data, std::string("\x2a\0\0\0", 4));
    EXPECT_EQ(fabrano.Value("path")->data, "c:\\zop\\");
}

TEST_F(RegistryTest, ANewValueAfterAContinuedLastLineStandsOnItsOwn) {
    // The file ends in a continuation backslash with nothing after it. The new value must go on a
    // line of its own, or it would be read as more bytes of Data.
    WriteFile(folder / "HKEY_CURRENT_USER.reg", "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Test]\n\"Data\"=hex:01,02,\\");
    auto key = *RegistryKey::Open(RegistryRoot::CurrentUser, "Software\\Test", false);
    key.SetString("New", "n");
    // value_or gives an empty value where the lookup fails, so a missing value fails the
    // comparison instead of dereferencing an empty result.
    EXPECT_EQ(key.Value("Data").value_or(platform::RegistryValue{}).data, "\x01\x02");
    EXPECT_EQ(key.Value("New").value_or(platform::RegistryValue{}).data, "n");
}

// The registry files are the tool's own: a link under a file's name is read through but never
// written through.
TEST_F(RegistryTest, ALinkedRootFileIsNotWrittenThrough) {
    // The root file is a link to a file in another folder. Reading follows the link and sees "X",
    // but setting throws. Both the target text and the link itself stay as they were.
    TemporaryFolder elsewhere;
    const std::string theirs = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Corvanta\\Fabrano]\n\"BD\"=\"X\"\n";
    WriteFile(elsewhere / "theirs.reg", theirs);
    ::symlink((elsewhere / "theirs.reg").c_str(), (folder / "HKEY_CURRENT_USER.reg").c_str());

    auto key = *RegistryKey::Open(RegistryRoot::CurrentUser, "Software\\Corvanta\\Fabrano", false);
    EXPECT_EQ(key.Value("BD")->data, "X");
    EXPECT_THROW(key.SetString("BD", "Y"), platform::Error);
    EXPECT_EQ(ReadFile(elsewhere / "theirs.reg"), theirs);
    EXPECT_TRUE(S_ISLNK(StatOf(folder / "HKEY_CURRENT_USER.reg").st_mode));
}

// Uses no fixture: the variable points three folders deep where none exist yet. Creating a key
// makes each of them with mode 0700. The first write makes the root file and the ".lock" file,
// each with mode 0600.
TEST(Registry, FoldersAndFilesItMakesArePrivate) {
    TemporaryFolder folder;
    ScopedEnvironment registry{"FABRANO_REGISTRY", folder / "home/.config/registry"};
    RegistryKey::Open(RegistryRoot::CurrentUser, "Software\\Corvanta\\Fabrano", true)->SetString("BD", "X");
    for (const char* made : {"home", "home/.config", "home/.config/registry"})
        EXPECT_EQ(StatOf(folder / made).st_mode & 07777, 0700u) << made;
    for (const char* made : {"home/.config/registry/HKEY_CURRENT_USER.reg", "home/.config/registry/.lock"})
        EXPECT_EQ(StatOf(folder / made).st_mode & 07777, 0600u) << made;
}

}  // namespace
