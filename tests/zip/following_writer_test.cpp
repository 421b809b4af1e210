// The zip library following a file while another writer fills it: every byte the writer wrote
// goes in once it lets the file go, and a writer that fails leaves no archive behind.
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/file_being_written.h"
#include "platform/files.h"
#include "test_support.h"
#include "zip/dzip32/dzip_results.h"
#include "zip/zip_file.h"
#include "zip_readers.h"

using namespace compression;
using testing_support::TemporaryFolder;
using zip_testing::ZipEntryContent;

namespace {

// The packer on a thread of its own, following path; each of its waits at the file's end is
// counted, so that the writer can go on only once the packer has caught up with it.
class FollowingPacker {
public:
    FollowingPacker(const std::string& archive, const std::string& path) {
        thread_ = std::thread([this, archive, path] {
            TZipFile zip;
            zip.ZipFormats = {TZipFormat::QuietFlag};
            zip.Options = {TZipFlag::NoDirectoryNamesFlag, TZipFlag::NoDirectoryEntriesFlag};
            zip.Extra1 = 2;
            zip.Extra2 = kDzipFollowWriters;
            zip.lpszZipFile.SetText(archive.c_str());
            zip.lpszItemList.SetText(path.c_str());
            zip.OnMajorCallback = [this](const char*, std::int32_t, bool& cancel) {
                std::lock_guard lock(mutex_);
                ++statusCalls_;
                cancel = cancel_;
                changed_.notify_all();
            };
            bool packed = zip.Execute(kDzipAddFunction);
            std::lock_guard lock(mutex_);
            result_ = packed ? kDzipSuccess : zip.LastResult();
            ended_ = true;
            changed_.notify_all();
        });
    }
    ~FollowingPacker() {
        if (thread_.joinable()) thread_.join();
    }

    // Waits until the packer has asked its caller again since calls, i.e. it waits for more or ended.
    void AwaitCaughtUp(int calls) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return statusCalls_ > calls + 1 || ended_; });
    }
    int StatusCalls() {
        std::lock_guard lock(mutex_);
        return statusCalls_;
    }
    void Cancel() {
        std::lock_guard lock(mutex_);
        cancel_ = true;
    }
    int Result() {
        thread_.join();
        return result_;
    }
    bool Ended() {
        std::lock_guard lock(mutex_);
        return ended_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int statusCalls_ = 0;
    bool cancel_ = false;
    bool ended_ = false;
    int result_ = -1;
    std::thread thread_;
};

void Append(const std::string& path, const std::string& piece) {
    ASSERT_TRUE(platform::FileExists(path));
    std::ofstream out(path, std::ios::binary | std::ios::app);
    ASSERT_TRUE(out.write(piece.data(), static_cast<std::streamsize>(piece.size())).flush());
}

std::string Piece(int i) { return std::string(100000 + i * 777, static_cast<char>('a' + i % 26)) + std::to_string(i); }

TEST(FollowingWriter, EveryByteWrittenBeforeTheWriterLetsGoIsPacked) {
    TemporaryFolder folder;
    const std::string path = folder / "BASE.GBK";
    const std::string archive = folder / "BASE.ZIP";
    platform::FileBeingWritten writing(path);
    FollowingPacker packer(archive, path);
    std::string written;
    for (int i = 0; i < 12; ++i) {
        int calls = packer.StatusCalls();
        Append(path, Piece(i));
        written += Piece(i);
        packer.AwaitCaughtUp(calls);
        ASSERT_FALSE(packer.Ended()) << "the packer took the file as whole while it was being written";
    }
    // The writer's last write is what dates the entry.
    ASSERT_TRUE(testing_support::SetModifiedTime(path, "2004-05-31 17:20:00"));
    writing.Release();
    ASSERT_EQ(packer.Result(), kDzipSuccess);
    auto test = zip_testing::TestZip(archive);
    EXPECT_EQ(test.exitCode, 0) << test.output;
    EXPECT_TRUE(ZipEntryContent(archive, "BASE.GBK") == written);
    // Both the file's time and the entry's are local time: one zone, whatever it is.
    auto listing = zip_testing::ZipEntryListing(archive, "BASE.GBK");
    EXPECT_NE(listing.find("20040531.1720"), std::string::npos) << listing;
}

TEST(FollowingWriter, AWriterThatFailsLeavesNoArchive) {
    TemporaryFolder folder;
    const std::string path = folder / "BASE.GBK";
    const std::string archive = folder / "BASE.ZIP";
    {
        platform::FileBeingWritten writing(path);
        FollowingPacker packer(archive, path);
        int calls = packer.StatusCalls();
        Append(path, Piece(1));
        packer.AwaitCaughtUp(calls);
        packer.Cancel();
        EXPECT_EQ(packer.Result(), kDzipCancelled);
    }
    EXPECT_FALSE(platform::FileExists(archive));
    EXPECT_EQ(testing_support::FolderNames(folder.Path()), std::vector<std::string>{"BASE.GBK"});
}

TEST(FollowingWriter, AFileNoWriterHoldsIsPackedAsItStands) {
    TemporaryFolder folder;
    const std::string path = folder / "BASE.GBK";
    const std::string archive = folder / "BASE.ZIP";
    testing_support::WriteFile(path, Piece(3));
    FollowingPacker packer(archive, path);
    ASSERT_EQ(packer.Result(), kDzipSuccess);
    EXPECT_TRUE(ZipEntryContent(archive, "BASE.GBK") == Piece(3));
}

}  // namespace
