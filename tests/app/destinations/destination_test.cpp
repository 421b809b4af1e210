/*
 * Tests the destination that DestinationFor makes from one item of the destination setting. Name
 * gives the file name and Where joins a copy's name onto its folder. Put copies a file there,
 * ListCopies lists the dated copies present, and Remove deletes one and reports whether it did.
 * Each test works in its own temporary folder.
 */
#include "app/destinations/destination.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "platform/error.h"
#include "test_support.h"

using testing_support::FolderNames;
using testing_support::MakeFolders;
using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {

class DestinationTest : public ::testing::Test {
protected:
    // Resolves a name inside the test's temporary folder.
    std::string Path(const std::string& relative) const { return folder / relative; }
    testing_support::TemporaryFolder folder;
};

// An item of "Destino:" names the folder the copies go to and the name they are dated after.
TEST_F(DestinationTest, TheItemsTextChoosesTheFolderAndTheName) {
    MakeFolders(Path("espelho"));
    WriteFile(Path("BASE_200405311720.GBK"), "backup");
    {
        app::WorkFolders work;
        auto destination = app::DestinationFor(Path("espelho/COPIA.BAK"), work);
        EXPECT_EQ(destination->Name(), "COPIA.BAK");
        EXPECT_EQ(destination->Where("COPIA_200405311720.BAK"), Path("espelho/COPIA_200405311720.BAK"));
        destination->Put(Path("BASE_200405311720.GBK"), "COPIA_200405311720.BAK");
    }
    EXPECT_EQ(FolderNames(Path("espelho")), std::vector<std::string>{"COPIA_200405311720.BAK"});
    EXPECT_EQ(ReadFile(Path("espelho/COPIA_200405311720.BAK")), "backup");
#ifndef _WIN32  // POSIX permissions
    struct stat info {};
    ASSERT_EQ(::stat(Path("espelho/COPIA_200405311720.BAK").c_str(), &info), 0);
    // The copy is readable and writable by its owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
#endif
}

// ListCopies leaves out a folder with a copy's name, a symbolic link, and, when run as root, a
// file owned by another user. The remaining copies come back in name order, which here is oldest
// first. Removing the same copy twice gives true, then false.
TEST_F(DestinationTest, ListsOnlyTheUsersPlainFilesAndRemovesThem) {
    MakeFolders(Path("espelho/COPIA_200405281720.BAK"));  // a folder under a copy's name
    WriteFile(Path("espelho/COPIA_200405301720.BAK"), "old");
    WriteFile(Path("espelho/COPIA_200405291720.BAK"), "older");
#ifndef _WIN32  // symbolic links and another user, which Wine cannot show
    WriteFile(Path("alheio"), "not the tool's");
    ASSERT_EQ(::symlink(Path("alheio").c_str(), Path("espelho/COPIA_200405271720.BAK").c_str()), 0);
    // Changing the owner to 65534 needs root, so the other user's file is made only then.
    if (::geteuid() == 0) {
        WriteFile(Path("espelho/COPIA_200405261720.BAK"), "another user's");
        ASSERT_EQ(::chown(Path("espelho/COPIA_200405261720.BAK").c_str(), 65534, 65534), 0);
    }
#endif
    app::WorkFolders work;
    auto destination = app::DestinationFor(Path("espelho/COPIA.BAK"), work);
    EXPECT_EQ(destination->ListCopies(), (std::vector<std::string>{"COPIA_200405291720.BAK", "COPIA_200405301720.BAK"}));
    EXPECT_TRUE(destination->Remove("COPIA_200405291720.BAK"));
    EXPECT_FALSE(destination->Remove("COPIA_200405291720.BAK"));
    EXPECT_EQ(destination->ListCopies(), std::vector<std::string>{"COPIA_200405301720.BAK"});
}

// Put does not create a missing folder; it throws platform::Error.
TEST_F(DestinationTest, AFolderThatIsNotThereRefusesTheCopy) {
    WriteFile(Path("BASE.GBK"), "backup");
    app::WorkFolders work;
    auto destination = app::DestinationFor(Path("nao-existe/COPIA.BAK"), work);
    EXPECT_THROW(destination->Put(Path("BASE.GBK"), "COPIA.BAK"), platform::Error);
}

}  // namespace
