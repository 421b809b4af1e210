/*
 * Checks the path helpers against fixed inputs in both the Windows and the Posix style: replacing
 * and reading a file's extension, splitting a path into folder and name, and telling whether a
 * path is absolute. Each parameterized table pairs a style and an input with the exact string or
 * flag expected. A change in how separators, drive letters or a prefix before the drive are read
 * therefore fails on a row that names its path.
 */
#include "platform/path_rules.h"

#include <gtest/gtest.h>

using platform::PathStyle;

namespace {

// One row: a path in a style, the text to put in place of its last extension, the expected
// ChangeFileExt result, and what ExtractFileExt gives for the unchanged path.
struct ExtensionCase {
    PathStyle style;
    const char* path;
    const char* newExtension;
    const char* changed;
    const char* extension;
};

// Names a failing row by its path and new extension, so the test output shows which case broke
// instead of the struct's raw bytes.
void PrintTo(const ExtensionCase& c, std::ostream* out) { *out << c.path << " + " << c.newExtension; }

class ChangeFileExtTest : public ::testing::TestWithParam<ExtensionCase> {};

// Both helpers run on the same row. For example, "BASE.GDB.GBK" with "_200405311720.GBK" loses
// only ".GBK" and becomes "BASE.GDB_200405311720.GBK", and ExtractFileExt reports ".GBK".
TEST_P(ChangeFileExtTest, ReplacesTheLastExtensionOfTheName) {
    const auto& c = GetParam();
    EXPECT_EQ(platform::ChangeFileExt(c.path, c.newExtension, c.style), c.changed);
    EXPECT_EQ(platform::ExtractFileExt(c.path, c.style), c.extension);
}

// The rows show that a dot in a folder name ("co.pias") is no extension, so the new text is
// appended. A name after "C:" or "srv:C:" is still a name. A Posix backslash is part of the name.
// An empty path yields just the new extension.
INSTANTIATE_TEST_SUITE_P(
    BothStyles, ChangeFileExtTest,
    ::testing::Values(
        ExtensionCase{PathStyle::Windows, "D:\\copias\\BASE.GDB.GBK", "_200405311720.GBK",
                      "D:\\copias\\BASE.GDB_200405311720.GBK", ".GBK"},
        ExtensionCase{PathStyle::Windows, "D:\\copias\\BASE", "-3.ZIP", "D:\\copias\\BASE-3.ZIP", ""},
        ExtensionCase{PathStyle::Windows, "D:\\co.pias\\BASE", "_*.*", "D:\\co.pias\\BASE_*.*", ""},
        ExtensionCase{PathStyle::Windows, "C:BASE", ".gbk", "C:BASE.gbk", ""},
        ExtensionCase{PathStyle::Windows, "srv:C:\\data\\db.gdb", ".gbk", "srv:C:\\data\\db.gbk", ".gdb"},
        // A slash is no folder end for the Windows extension rule.
        ExtensionCase{PathStyle::Windows, "D:\\a.b/c", ".x", "D:\\a.x", ".b/c"},
        ExtensionCase{PathStyle::Posix, "/copias/BASE.GDB.GBK", "_200405311720.GBK",
                      "/copias/BASE.GDB_200405311720.GBK", ".GBK"},
        ExtensionCase{PathStyle::Posix, "/co.pias/BASE", "-10.CAB", "/co.pias/BASE-10.CAB", ""},
        ExtensionCase{PathStyle::Posix, "/a\\b.c", ".x", "/a\\b.x", ".c"},
        ExtensionCase{PathStyle::Posix, "", ".GBK", ".GBK", ""}));

// In the Windows style the folder part keeps its trailing separator, and a bare drive "C:" counts
// as the folder. The Windows name part ends at either slash. The Posix style treats a backslash as
// an ordinary character, so "db\\X.FDB" is the whole name.
TEST(PathRules, FolderAndNameParts) {
    EXPECT_EQ(platform::ExtractFileFolder("D:\\copias\\BASE.GBK", PathStyle::Windows), "D:\\copias\\");
    EXPECT_EQ(platform::ExtractFileFolder("C:BASE.GBK", PathStyle::Windows), "C:");
    EXPECT_EQ(platform::ExtractFileFolder("BASE.GBK", PathStyle::Windows), "");
    EXPECT_EQ(platform::ExtractFileFolder("/copias/BASE.GBK", PathStyle::Posix), "/copias/");

    EXPECT_EQ(platform::ExtractNamePart("D:\\data\\X.GDB", PathStyle::Windows), "X.GDB");
    EXPECT_EQ(platform::ExtractNamePart("srv:C:/data/X.GDB", PathStyle::Windows), "X.GDB");
    EXPECT_EQ(platform::ExtractNamePart("D:\\copias/sub/BASE.GBK", PathStyle::Windows), "BASE.GBK");
    EXPECT_EQ(platform::ExtractNamePart("X.GDB", PathStyle::Windows), "X.GDB");
    EXPECT_EQ(platform::ExtractNamePart("localhost:/var/db/X.FDB", PathStyle::Posix), "X.FDB");
    EXPECT_EQ(platform::ExtractNamePart("/var/db\\X.FDB", PathStyle::Posix), "db\\X.FDB");
    EXPECT_EQ(platform::ExtractNamePart("", PathStyle::Posix), "");
}

// One row: a path, its style, and whether IsAbsolutePath must call it absolute.
struct AbsoluteCase {
    PathStyle style;
    const char* path;
    bool absolute;
};

class AbsolutePath : public ::testing::TestWithParam<AbsoluteCase> {};

// A path that depends on the current folder never names where a backup goes.
TEST_P(AbsolutePath, NamesItsPlaceFromTheRoot) {
    EXPECT_EQ(platform::IsAbsolutePath(GetParam().path, GetParam().style), GetParam().absolute) << GetParam().path;
}

// In the Windows style only a letter drive followed by a separator, or a double-backslash server
// share, is absolute. "C:B.GBK" depends on that drive's current folder, "\\copias" on the current
// drive, and "1:" is no drive letter.
INSTANTIATE_TEST_SUITE_P(Cases, AbsolutePath,
                         ::testing::Values(AbsoluteCase{PathStyle::Posix, "/srv/B.GBK", true},
                                           AbsoluteCase{PathStyle::Posix, "copias/B.GBK", false},
                                           AbsoluteCase{PathStyle::Posix, "./B.GBK", false},
                                           AbsoluteCase{PathStyle::Posix, "", false},
                                           AbsoluteCase{PathStyle::Windows, "D:\\copias\\B.GBK", true},
                                           AbsoluteCase{PathStyle::Windows, "d:/copias/B.GBK", true},
                                           AbsoluteCase{PathStyle::Windows, "\\\\srv\\share\\B.GBK", true},
                                           AbsoluteCase{PathStyle::Windows, "C:B.GBK", false},
                                           AbsoluteCase{PathStyle::Windows, "\\copias\\B.GBK", false},
                                           AbsoluteCase{PathStyle::Windows, "copias\\B.GBK", false},
                                           AbsoluteCase{PathStyle::Windows, "1:\\B.GBK", false}));

}  // namespace
