#include "platform/work_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "test_support.h"

using testing_support::FolderNames;
using testing_support::ReadFile;
using testing_support::TemporaryFolder;
using testing_support::WriteFile;

namespace {

TEST(WorkFolder, IsPrivateAndGoesWithEverythingInIt) {
    TemporaryFolder folder;
    {
        platform::WorkFolder work(folder.Path());
        WriteFile(work.Path() + "BASE.GBK", "partial");
        auto names = FolderNames(folder.Path());
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(names[0].rfind(".fabrano-run-", 0), 0u);
        struct stat info {};
        ::stat((folder / names[0]).c_str(), &info);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
    EXPECT_TRUE(FolderNames(folder.Path()).empty());
}

TEST(WorkFolder, ItsPathStaysOnItWhenALinkTakesItsName) {
    // Someone who may write the destination folder moves the work folder away and puts a link to
    // a folder of their choice under its name: what the run writes still lands in its own folder.
    TemporaryFolder folder;
    testing_support::MakeFolders(folder / "elsewhere");
    testing_support::MakeFolders(folder / "dest");
    platform::WorkFolder held(folder / "dest");
    std::string name = FolderNames(folder / "dest")[0];
    ASSERT_EQ(std::rename((folder / "dest/" + name).c_str(), (folder / "moved").c_str()), 0);
    ASSERT_EQ(::symlink((folder / "elsewhere").c_str(), (folder / "dest/" + name).c_str()), 0);
    WriteFile(held.Path() + "BASE.GBK", "backup");
    EXPECT_TRUE(FolderNames(folder / "elsewhere").empty());
    EXPECT_EQ(ReadFile(folder / "moved/BASE.GBK"), "backup");
}

}  // namespace
