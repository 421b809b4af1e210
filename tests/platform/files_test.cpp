#include "platform/files.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/error.h"
#include "test_support.h"

using testing_support::ReadFile;
using testing_support::TemporaryFolder;
using testing_support::WriteFile;

namespace {

TEST(Files, ListingIsSortedByNameWithAttributes) {
    TemporaryFolder folder;
    // Created in an order that readdir would not sort.
    for (const char* name : {"BASE_200405311722.GBK", "BASE_200405311720.GBK", "BASE_200405311721.GBK", ".hidden"})
        WriteFile(folder / name, "x");
    ::mkdir((folder / "BASE_sub").c_str(), 0755);
    WriteFile(folder / "BASE_ro.txt", "x");
    ::chmod((folder / "BASE_ro.txt").c_str(), 0444);

    auto entries = platform::ListFolder(folder.Path(), "BASE_*.*");
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"BASE_200405311720.GBK", "BASE_200405311721.GBK",
                                               "BASE_200405311722.GBK", "BASE_ro.txt", "BASE_sub"}));
    EXPECT_EQ(entries[3].attributes & platform::kAttributeReadOnly, platform::kAttributeReadOnly);
    EXPECT_TRUE(entries[4].IsFolder());

    auto all = platform::ListFolder(folder.Path());
    ASSERT_EQ(all.front().name, ".hidden");
    EXPECT_EQ(all.front().attributes, platform::kAttributeHidden);
    EXPECT_TRUE(platform::ListFolder(folder / "missing").empty());
}

TEST(Files, NameOrderIgnoresLetterCase) {
    TemporaryFolder folder;
    for (const char* name : {"BASE_2005.GBK", "base_2004.gbk", "Base_2006.GBK"}) WriteFile(folder / name, "x");
    std::vector<std::string> names;
    for (const auto& e : platform::ListFolder(folder.Path(), "BASE_*.*")) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"base_2004.gbk", "BASE_2005.GBK", "Base_2006.GBK"}));
}

TEST(Files, CopyRefusesToOverwriteAndLeavesNoPartialFile) {
    TemporaryFolder folder;
    WriteFile(folder / "source", std::string(3 << 20, 'a'));
    ASSERT_TRUE(platform::CopyFileNoOverwrite(folder / "source", folder / "copy"));
    EXPECT_EQ(ReadFile(folder / "copy"), ReadFile(folder / "source"));

    WriteFile(folder / "source", "new");
    EXPECT_FALSE(platform::CopyFileNoOverwrite(folder / "source", folder / "copy"));
    EXPECT_EQ(ReadFile(folder / "copy").size(), 3u << 20);

    EXPECT_FALSE(platform::CopyFileNoOverwrite(folder / "missing", folder / "other"));
    EXPECT_FALSE(platform::CopyFileNoOverwrite(folder / "source", folder / "no-folder/copy"));
    EXPECT_EQ(testing_support::FolderNames(folder.Path()), (std::vector<std::string>{"copy", "source"}));
}

}  // namespace
