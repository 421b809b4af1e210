/*
 * Tests FindBackupToolFolder, which returns the folder that holds the backup tool and sets its
 * argument to say whether that folder is a client folder, or throws platform::Error. The fixture
 * gives each test a private registry and a PATH of one empty folder, so only the keys and folders
 * a test makes can answer. Each test shows which source wins in a pair of registry keys, or that
 * PATH is searched when no key exists.
 */
#include "ibman/tool_folder.h"

#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "test_support.h"

using platform::RegistryKey;
using platform::RegistryRoot;
using testing_support::HostPath;
using testing_support::kSearchPathSeparator;

namespace {

class ToolFolder : public ::testing::Test {
protected:
    void Key(const std::string& path, const std::string& name, const std::string& value) {
        RegistryKey::Open(RegistryRoot::LocalMachine, path, true)->SetString(name, value);
    }
    // clientFolder is set by the search; it starts true so that a false afterwards shows the
    // search cleared it.
    std::string Find() { return ibman::FindBackupToolFolder(clientFolder); }

    testing_support::TemporaryFolder folder;
    testing_support::PrivateRegistry registry{folder / "registry"};
    // Declared after folder, which it needs, because members are built in declaration order.
    testing_support::ScopedEnvironment path{"PATH", folder / "empty"};
    bool clientFolder = true;
};

const char* kFirebird = "Software\\Firebird Project\\Firebird Server\\Instances";

// The backup tool's file in a folder below the test's.
std::string Tool(const std::string& folder) { return folder + testing_support::kSeparator + ibman::BackupToolName(); }

// A trailing separator on ServerDirectory is dropped from the answer.
TEST_F(ToolFolder, FirebirdKeyWinsOverInterBase) {
    Key("Software\\Borland\\InterBase\\CurrentVersion", "ServerDirectory", HostPath("/ib/bin/"));
    EXPECT_EQ(Find(), HostPath("/ib/bin"));
    Key(kFirebird, "DefaultInstance", HostPath("/fb/"));
    // The instance key wins once present, gets bin appended, and clears clientFolder.
    EXPECT_EQ(Find(), HostPath("/fb/bin"));
    EXPECT_FALSE(clientFolder);
}

// An instance folder that is empty or relative would start "bin/gbak" from whichever folder is
// current: the search goes on as if the key held nothing.
TEST_F(ToolFolder, AnInstanceFolderThatIsNoWholePathIsPassedOver) {
    testing_support::MakeFolders(folder / "bin");
    testing_support::WriteFile(Tool(folder / "bin"), "");
    testing_support::ScopedEnvironment searchPath("PATH", folder / "bin");
    if (platform::FileExists("/opt/firebird/bin/gbak")) GTEST_SKIP() << "a vendor installation answers first";
    // Both the empty value and the relative "fb/" fall through to PATH, which gives folder/bin.
    for (const char* instance : {"", "fb/"}) {
        Key(kFirebird, "DefaultInstance", instance);
        EXPECT_EQ(Find(), folder / "bin") << instance;
    }
}

TEST_F(ToolFolder, InterBaseCorpBeforeBorland) {
    Key("Software\\Borland\\InterBase\\CurrentVersion", "ServerDirectory", HostPath("/borland"));
    Key("Software\\InterBase Corp\\InterBase\\CurrentVersion", "ServerDirectory", HostPath("/corp"));
    // With both ServerDirectory keys set, the one under InterBase Corp is returned.
    EXPECT_EQ(Find(), HostPath("/corp"));
}

TEST_F(ToolFolder, YaffilServerOrClientFolder) {
    Key("Software\\Yaffil", "RootDirectory", folder / "yaffil");
    Key("Software\\Yaffil", "ServerDirectory", HostPath("/yaffil/server"));
    // With no tool in RootDirectory/bin, the answer is RootDirectory's client subfolder and
    // clientFolder is true.
    EXPECT_EQ(Find(), folder / "yaffil/client");
    EXPECT_TRUE(clientFolder);
    testing_support::MakeFolders(folder / "yaffil/bin");
    testing_support::WriteFile(Tool(folder / "yaffil/bin"), "");
    // Once the tool exists in RootDirectory/bin, ServerDirectory is returned instead and
    // clientFolder is cleared.
    EXPECT_EQ(Find(), HostPath("/yaffil/server"));
    EXPECT_FALSE(clientFolder);
}

TEST_F(ToolFolder, SearchPathWhenNoKeyExists) {
    testing_support::MakeFolders(folder / "bin");
    testing_support::WriteFile(Tool(folder / "bin"), "");
    testing_support::ScopedEnvironment searchPath(
        "PATH", "relative" + (kSearchPathSeparator + folder / "empty") + kSearchPathSeparator + folder / "bin");
    if (platform::FileExists("/opt/firebird/bin/gbak")) GTEST_SKIP() << "a vendor installation answers first";
    EXPECT_EQ(Find(), folder / "bin");
}

TEST_F(ToolFolder, NothingFoundIsNotInstalled) {
    if (platform::FileExists("/opt/firebird/bin/gbak")) GTEST_SKIP() << "a vendor installation answers";
    try {
        Find();
        FAIL();
    } catch (const platform::Error& e) {
        // With no key and no PATH folder holding the tool, the error text is exactly this.
        EXPECT_STREQ(e.what(), "Interbase not installed");
    }
}

}  // namespace
