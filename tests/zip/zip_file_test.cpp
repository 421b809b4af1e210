/*
 * Tests TZipFile, the binding that fills a ZipCommandRecord and runs the zip library through
 * Execute. The record's callbacks forward to the binding's On handlers, which are looked up at
 * call time, so handlers set after FillCommand still receive calls. A cancel comes back as -1, and
 * message codes are cut to their low 16 bits. Execute checks the function code before calling the
 * library, keeps the library's answer in LastResult, and lets a handler's exception out once the
 * library has stopped.
 */
#include "zip/zip_file.h"

#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "test_support.h"
#include "zip/dzip32/dzip_results.h"

using namespace compression;
using testing_support::TemporaryFolder;
using testing_support::WriteFile;

namespace {

// A binding set up as the backup run sets it for the backup file alone.
void PrepareBackupAlone(TZipFile& zip, const std::string& archive, const std::string& backup) {
    zip.ZipFormats = {TZipFormat::QuietFlag};
    zip.Options = TZipFlags::FromValue(8320);
    zip.lpszZipFile.SetText(archive.c_str());
    zip.lpszItemList.SetText(backup.c_str());
}

TEST(Execute, CodesOutsideOneToNineNeverReachTheLibrary) {
    TemporaryFolder folder;
    WriteFile(folder / "BASE.GBK", "backup");
    TZipFile zip;
    PrepareBackupAlone(zip, folder / "missing/BASE-1.ZIP", folder / "BASE.GBK");
    // The archive's folder does not exist, so the library fails with a write error; the next calls
    // must leave that result untouched.
    EXPECT_FALSE(zip.Execute(kDzipAddFunction));
    EXPECT_EQ(zip.LastResult(), kDzipWriteError);

    zip.lpszZipFile.SetText((folder / "BASE-1.ZIP").c_str());
    // Codes 0, 10 and -1 fail without reaching the library. LastResult keeps the earlier write
    // error, and no archive appears even though the path is now valid.
    for (int code : {0, 10, -1}) {
        EXPECT_FALSE(zip.Execute(code)) << code;
        EXPECT_EQ(zip.LastResult(), kDzipWriteError) << "the library was called with " << code;
    }
    EXPECT_FALSE(platform::PathExists(folder / "BASE-1.ZIP"));

    // Code 3 is within range, so it reaches the library, which answers unsupported; the record
    // still shows the code that was passed.
    EXPECT_FALSE(zip.Execute(3));
    EXPECT_EQ(zip.LastResult(), kDzipUnsupportedFunction);
    EXPECT_EQ(zip.Command().FunctionCode, 3);
    EXPECT_TRUE(zip.Execute(kDzipAddFunction));
    EXPECT_EQ(zip.LastResult(), kDzipSuccess);
    EXPECT_TRUE(platform::FileExists(folder / "BASE-1.ZIP"));
}

TEST(Forwarders, StatusAnswersMinusOneWhenTheHandlerCancels) {
    TZipFile zip;
    zip.FillCommand();
    const ZipCommandRecord& c = zip.Command();
    // With no handler set, the forwarder answers 0, so the library goes on.
    EXPECT_EQ(c.MajorCallback("item", 10, c.MajorData), 0);  // no handler: go on

    std::string seenItem;
    int seenPercent = -1;
    bool cancel = false;
    zip.OnMajorCallback = [&](const char* item, std::int32_t percent, bool& doCancel) {
        seenItem = item;
        seenPercent = percent;
        EXPECT_FALSE(doCancel);
        doCancel = cancel;
    };
    EXPECT_EQ(c.MajorCallback("BASE.GBK", 42, c.MajorData), 0);
    EXPECT_EQ(seenItem, "BASE.GBK");
    EXPECT_EQ(seenPercent, 42);
    cancel = true;
    EXPECT_EQ(c.MajorCallback("BASE.GBK", 43, c.MajorData), -1);

    zip.OnMinorCallback = [](const char*, std::int32_t, bool& doCancel) { doCancel = true; };
    EXPECT_EQ(c.MinorCallback("BASE.GBK", 1, c.MinorData), -1);
}

TEST(Forwarders, MessagePassesLowWordsAndReturnsTheHandlersResult) {
    TZipFile zip;
    zip.FillCommand();
    const ZipCommandRecord& c = zip.Command();
    EXPECT_EQ(c.MessageCallback(1, 2, 3, 4, "a", "b", c.MessageData), 0);
    zip.OnMessageCallback = [](std::uint16_t msgId, std::uint16_t mbType, std::int32_t p1, std::int32_t p2,
                               const char* lpsz1, const char* lpsz2, std::int32_t& result) {
        EXPECT_EQ(msgId, 0x2345);
        EXPECT_EQ(mbType, 0x0004);
        EXPECT_EQ(p1, -7);
        EXPECT_EQ(p2, 70000);
        EXPECT_STREQ(lpsz1, "one");
        EXPECT_STREQ(lpsz2, "two");
        EXPECT_EQ(result, 0);
        result = 6;
    };
    // 0x12345 and 0x10004 arrive as 0x2345 and 0x0004, because only their low 16 bits pass; p1 and
    // p2 keep their full 32-bit values.
    EXPECT_EQ(c.MessageCallback(0x12345, 0x10004, -7, 70000, "one", "two", c.MessageData), 6);
}

TEST(Forwarders, RenamePassesTheRecordAndAnswersZero) {
    TZipFile zip;
    zip.FillCommand();
    const ZipCommandRecord& c = zip.Command();
    // Any distinct pointer works as the record here, since it only has to come through unchanged.
    auto* record = reinterpret_cast<PDZRename>(&zip);
    PDZRename seen = nullptr;
    zip.OnRenameCallback = [&](PDZRename dzr) { seen = dzr; };
    EXPECT_EQ(c.RenameCallback(record, c.RenameData), 0);
    EXPECT_EQ(seen, record);
}

TEST(Execute, AHandlersExceptionStopsTheLibraryAndGoesOn) {
    TemporaryFolder folder;
    WriteFile(folder / "BASE.GBK", std::string(1 << 20, 'b'));
    TZipFile zip;
    PrepareBackupAlone(zip, folder / "BASE-1.ZIP", folder / "BASE.GBK");
    // The handler throws on the library's first progress call. Execute stops the library, records
    // a cancel and rethrows, and no archive is left behind.
    zip.OnMajorCallback = [](const char*, std::int32_t, bool&) { throw std::runtime_error("handler failed"); };
    EXPECT_THROW(zip.Execute(kDzipAddFunction), std::runtime_error);
    EXPECT_EQ(zip.LastResult(), kDzipCancelled);
    EXPECT_FALSE(platform::PathExists(folder / "BASE-1.ZIP"));
}

// Each binding holds the library on its own: freeing one leaves the other working.
TEST(Execute, ABindingOutlivesAnotherOne) {
    TemporaryFolder folder;
    WriteFile(folder / "BASE.GBK", "backup");
    auto first = std::make_unique<TZipFile>();
    TZipFile second;
    // The first binding is destroyed before the second runs, so the second must hold the library
    // by itself.
    first.reset();
    PrepareBackupAlone(second, folder / "BASE-2.ZIP", folder / "BASE.GBK");
    EXPECT_TRUE(second.Execute(kDzipAddFunction));
}

}  // namespace
