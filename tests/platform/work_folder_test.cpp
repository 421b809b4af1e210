#include "platform/work_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "other_user.h"
#include "platform/error.h"
#include "platform/files.h"
#include "test_support.h"
#include "texts/failure_text.h"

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

// A folder named through a link another user planted in a folder everyone may write to (as in
// /tmp) is refused: no other user chooses where a run writes. A link of the folder's owner is used.
TEST(WorkFolder, ALinkAnotherUserPlantedInASharedFolderIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "planting a link as another user needs root";
    TemporaryFolder folder;
    ::chmod(folder.Path().c_str(), 0755);
    testing_support::MakeFolders(folder / "publica");
    testing_support::MakeFolders(folder / "alvo");
    ::chmod((folder / "publica").c_str(), 01777);
    ::chown((folder / "alvo").c_str(), platform_testing::kOtherUser, platform_testing::kOtherUser);
    EXPECT_EQ(platform_testing::AsOtherUser([&] {
                  return std::to_string(::symlink((folder / "alvo").c_str(), (folder / "publica/teste").c_str()));
              }),
              "0");
    try {
        platform::WorkFolder work(folder / "publica/teste/");
        ADD_FAILURE() << "a work folder was made through the planted link";
    } catch (const platform::Error& error) {
        EXPECT_NE(texts::FailureText(error).find(folder / "publica/teste" + " é um link de outro usuário"),
                  std::string::npos)
            << texts::FailureText(error);
    }
    EXPECT_TRUE(FolderNames(folder / "alvo").empty());

    ASSERT_EQ(::symlink((folder / "alvo").c_str(), (folder / "publica/nosso").c_str()), 0);
    platform::WorkFolder ours(folder / "publica/nosso");
    EXPECT_EQ(FolderNames(folder / "alvo").size(), 1u);
}

}  // namespace
