/*
 * Tests IniFile against files on disk. Section and key lookups ignore letter case, values come
 * back trimmed and unquoted, and defaults stand in for what is absent or unparsable. Writes
 * rewrite the file but keep everything else in it, including line endings and a leading byte order
 * mark. A file that exists but cannot be read as a plain file is an error naming the path and the
 * reason, never an empty file.
 */
#include "platform/ini_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "other_user.h"
#include "platform/error.h"
#include "test_support.h"
#include "texts/failure_text.h"

using testing_support::ReadFile;
using testing_support::TemporaryFolder;
using testing_support::WriteFile;

namespace {

TEST(IniFile, ReadsWithTheProfileRules) {
    TemporaryFolder folder;
    WriteFile(folder / "a.ini",
              "; comment\r\n[Other]\r\nBD=WRONG\r\n[settings]\r\n  destino =  \"/a b/c.gbk\"  \r\n"
              "Quoted='x'\r\nHalf=\"x\r\nHex=0x1F\r\nBad=12a\r\nLong=" +
                  std::string(3000, 'z') + "\r\n");
    platform::IniFile ini(folder / "a.ini");
    // Section and key match in any case; the blanks around the value and the paired double quotes
    // are taken off.
    EXPECT_EQ(ini.ReadString("SETTINGS", "DESTINO", "d"), "/a b/c.gbk");
    EXPECT_EQ(ini.ReadString("Settings", "quoted", "d"), "x");
    // An opening quote with no closing one is kept.
    EXPECT_EQ(ini.ReadString("Settings", "Half", "d"), "\"x");
    // BD exists only under [Other], so the default comes back.
    EXPECT_EQ(ini.ReadString("Settings", "BD", "CORVANTA"), "CORVANTA");
    // 3000 characters come back cut to 2047.
    EXPECT_EQ(ini.ReadString("Settings", "Long", "").size(), 2047u);
    // 0x1F reads as 31, and the same value counts as true below; 12a is not a number, so the
    // default 7 stays.
    EXPECT_EQ(ini.ReadInteger("Settings", "Hex", 0), 31);
    EXPECT_EQ(ini.ReadInteger("Settings", "Bad", 7), 7);
    EXPECT_TRUE(ini.ReadBool("Settings", "Hex", false));
    EXPECT_TRUE(ini.ValueExists("Settings", "destino"));
    EXPECT_FALSE(ini.ValueExists("Settings", "BD"));
    // As the file holds it: quotes kept, nothing cut, only the blanks around it gone.
    EXPECT_EQ(ini.ReadVerbatim("Settings", "Destino"), "\"/a b/c.gbk\"");
    // ReadVerbatim gives an optional: the full 3000 characters here, nullopt for an absent key.
    EXPECT_EQ(ini.ReadVerbatim("Settings", "Long")->size(), 3000u);
    EXPECT_EQ(ini.ReadVerbatim("Settings", "BD"), std::nullopt);
}

TEST(IniFile, WritesKeepTheRestOfTheFile) {
    TemporaryFolder folder;
    WriteFile(folder / "a.ini", "[Settings]\nBD=X\n\n[DataSources]\nCORVANTA=/db.fdb, USER=u\n");
    platform::IniFile ini(folder / "a.ini");
    ini.WriteString("settings", "bd", "Y");
    ini.WriteString("Settings", "DESTINO", "/b.gbk");
    ini.WriteInteger("New", "N", 3);
    // bd replaces BD in place with the caller's spelling, DESTINO joins the end of its section
    // before the blank line, and the new section goes at the end.
    EXPECT_EQ(ReadFile(folder / "a.ini"),
              "[Settings]\nbd=Y\nDESTINO=/b.gbk\n\n[DataSources]\nCORVANTA=/db.fdb, USER=u\n[New]\nN=3\n");
    EXPECT_EQ(platform::IniFile(folder / "a.ini").ReadSectionValues("datasources"),
              std::vector<std::string>{"CORVANTA=/db.fdb, USER=u"});
}

TEST(IniFile, RefusedWriteNamesTheFile) {
    TemporaryFolder folder;
    platform::IniFile ini(folder / "missing/config.ini");
    try {
        ini.WriteString("Settings", "BD", "X");
        FAIL() << "no error";
    } catch (const platform::Error& e) {
        // The missing folder is not made, and the message carries the full path.
        EXPECT_EQ(texts::FailureText(e), "Incapaz de gravar para " + (folder / "missing/config.ini"));
    }
}

// A file that is there but cannot be read is no empty file: taking it for one would lose it at the
// next write. Write-only is the sharpest case: that file could be written, and must not be.
struct UnreadableCase {
    // make puts the unreadable thing at the path; reason is the text expected after the path in
    // the message.
    const char* name;
    bool asOtherUser;
    void (*make)(const std::string& path);
    const char* reason;
};

void PrintTo(const UnreadableCase& c, std::ostream* out) { *out << c.name; }

class UnreadableIniFile : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableIniFile, IsAnErrorThatNamesIt) {
    const auto& c = GetParam();
    if (c.asOtherUser && ::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TemporaryFolder folder;
    ::chmod(folder.Path().c_str(), 0755);
    // The folder is opened to 0755 so the other user can reach the file.
    const std::string path = folder / "config.ini";
    c.make(path);
    auto open = [&] {
        try {
            platform::IniFile ini(path);
            return std::string("read");
        } catch (const platform::Error& e) {
            return std::string("error: ") + texts::FailureText(e);
        }
    };
    std::string answer = c.asOtherUser ? platform_testing::AsOtherUser(open) : open();
    // The expected text is the read failure, then the path, then the case's reason.
    EXPECT_EQ(answer, "error: Não foi possível ler " + path + ": " + c.reason);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableIniFile,
    ::testing::Values(UnreadableCase{"FolderInItsPlace", false,
                                     [](const std::string& p) { testing_support::MakeFolders(p); },
                                     "não é um arquivo comum (pasta)"},
                      UnreadableCase{"LinkToNowhere", false,
                                     [](const std::string& p) { ::symlink("missing.ini", p.c_str()); },
                                     "No such file or directory"},
                      UnreadableCase{"FifoInItsPlace", false, [](const std::string& p) { ::mkfifo(p.c_str(), 0600); },
                                     "não é um arquivo comum (FIFO)"},
                      UnreadableCase{"WriteOnly", true,
                                     [](const std::string& p) {
                                         // 0622 lets the other user write the file but not read
                                         // it.
                                         WriteFile(p, "[Settings]\nBD=X\n");
                                         ::chmod(p.c_str(), 0622);
                                     },
                                     "Permission denied"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IniFile, ByteOrderMarkIsReadPastAndKept) {
    TemporaryFolder folder;
    // A UTF-8 byte order mark before the first section does not hide [Settings].
    WriteFile(folder / "a.ini", "\xEF\xBB\xBF[Settings]\r\nBD=X\r\n");
    platform::IniFile ini(folder / "a.ini");
    EXPECT_EQ(ini.ReadString("Settings", "BD", ""), "X");
    ini.WriteString("Settings", "DESTINO", "/b.gbk");
    // The mark stays at the start, and the added line ends in CRLF like the lines already there.
    EXPECT_EQ(ReadFile(folder / "a.ini"), "\xEF\xBB\xBF[Settings]\r\nBD=X\r\nDESTINO=/b.gbk\r\n");
}

TEST(IniFile, IntegerConversion) {
    long long value = 0;
    EXPECT_TRUE(platform::TryParseInteger("12", value));
    EXPECT_EQ(value, 12);
    // A $ prefix reads hex: $ff is 255.
    EXPECT_TRUE(platform::TryParseInteger("$ff", value));
    EXPECT_EQ(value, 255);
    EXPECT_TRUE(platform::TryParseInteger("-3", value));
    EXPECT_EQ(value, -3);
    // The largest long long is accepted; one more, and any wider hex, is refused.
    EXPECT_TRUE(platform::TryParseInteger("9223372036854775807", value));
    EXPECT_EQ(value, 9223372036854775807LL);
    for (const char* bad : {"", " ", "1 2", "0x", "x1", "99999999999999999999", "9223372036854775808",
                            "18446744073709551617", "0x10000000000000001"})
        EXPECT_FALSE(platform::TryParseInteger(bad, value)) << bad;
}

}  // namespace
