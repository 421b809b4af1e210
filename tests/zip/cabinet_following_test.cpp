// The cabinet maker following a file while another writer fills it: every byte written before the
// writer lets go goes in, dated by the writer's last write; a writer that fails leaves neither a
// cabinet nor a temporary file; a file beyond what a cabinet holds is refused, whether that is
// known when it is added or shows as it grows, naming the archive as the user will know it.
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/file_being_written.h"
#include "test_support.h"
#include "text_and_noise.h"
#include "texts/failure_text.h"
#include "zip/cabinet_check.h"
#include "zip/cabinet_maker.h"
#include "zip_readers.h"

using compression::CabinetMaker;
using testing_support::FolderNames;
using testing_support::MakeFolders;
using testing_support::TemporaryFolder;

namespace {

// The maker closing the cabinet on a thread of its own while it follows path; each time it tells
// its progress is counted (it does on every wait for the writer), so that the writer can go on
// only once the maker has caught up with it.
class FollowingMaker {
public:
    FollowingMaker(const std::string& cabinet, const std::string& archiveName, const std::string& path) {
        maker_.SetFileName(cabinet, archiveName);
        maker_.SetThreads(2);
        maker_.FollowWriters(stop_);
        maker_.OnArchiveProgress = [this](int) {
            std::lock_guard lock(mutex_);
            ++calls_;
            changed_.notify_all();
        };
        maker_.AddFiles(path, 0);
        thread_ = std::thread([this] {
            std::string failure;
            try {
                maker_.Close();
            } catch (const platform::Error& error) {
                failure = texts::FailureText(error);
            }
            std::lock_guard lock(mutex_);
            failure_ = failure;
            ended_ = true;
            changed_.notify_all();
        });
    }
    // A test that gave up early still ends the maker before its writer goes.
    ~FollowingMaker() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

    int Calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // Waits until the maker has told its progress twice since calls, i.e. waited again, or ended.
    void AwaitCaughtUp(int calls) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return calls_ > calls + 1 || ended_; });
    }
    bool Ended() {
        std::lock_guard lock(mutex_);
        return ended_;
    }
    void Stop() { stop_ = true; }
    // What Close threw; empty when the cabinet was made.
    std::string Failure() {
        thread_.join();
        return failure_;
    }

private:
    CabinetMaker maker_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    int calls_ = 0;
    bool ended_ = false;
    std::string failure_;
    std::thread thread_;
};

// The writer's side: appends to the file, or makes it longer at once without writing (sparse).
class Writer {
public:
    explicit Writer(const std::string& path) : path_(path), out_(path, std::ios::binary | std::ios::app) {}
    void Append(const std::string& piece) {
        ASSERT_TRUE(out_.write(piece.data(), static_cast<std::streamsize>(piece.size())).flush());
    }
    void Extend(std::uint64_t size) {
        std::error_code error;
        std::filesystem::resize_file(path_, size, error);
        ASSERT_FALSE(error) << error.message();
    }

private:
    std::string path_;
    std::ofstream out_;
};

std::string Piece(int i) { return cabinet_testing::TextAndNoise(70000 + 3331 * i, static_cast<unsigned>(i)); }

TEST(CabinetFollowing, EveryByteWrittenBeforeTheWriterLetsGoGoesIn) {
    TemporaryFolder folder;
    const std::string path = folder / "BASE.GBK";
    const std::string cabinet = folder / "BASE-1.CAB";
    platform::FileBeingWritten writing(path);
    FollowingMaker maker(cabinet, "BASE-1.CAB", path);
    Writer writer(path);
    std::string written;
    for (int i = 0; i < 12; ++i) {
        int calls = maker.Calls();
        writer.Append(Piece(i));
        written += Piece(i);
        maker.AwaitCaughtUp(calls);
        ASSERT_FALSE(maker.Ended()) << "the maker took the file as whole while it was being written";
    }
    // The writer's last write is what dates the entry.
    ASSERT_TRUE(testing_support::SetModifiedTime(path, "2004-05-31 17:20:00"));
    writing.Release();
    ASSERT_EQ(maker.Failure(), "");
    EXPECT_NO_THROW(compression::CheckCabinet(cabinet, {"BASE.GBK", written.size()}));
    auto test = zip_testing::TestCabinet(cabinet);
    EXPECT_EQ(test.exitCode, 0) << test.output;
    EXPECT_TRUE(zip_testing::CabinetContent(cabinet) == written);
    // Both the file's time and the entry's are local time: one zone, whatever it is.
    auto listing = zip_testing::CabinetListing(cabinet);
    EXPECT_NE(listing.find(std::to_string(written.size()) + " | 31.05.2004 17:20:00 | BASE.GBK"), std::string::npos)
        << listing;
}

// How the writer fails: the run stops the maker, and lets the file go at once or only later.
struct WriterFailure {
    const char* name;
    bool goneRightAfterTheStop;
};
void PrintTo(const WriterFailure& failure, std::ostream* out) { *out << failure.name; }

class CabinetFollowingAFailedWriter : public testing::TestWithParam<WriterFailure> {};

TEST_P(CabinetFollowingAFailedWriter, LeavesNeitherCabinetNorTemporaryFile) {
    TemporaryFolder folder;
    const std::string path = folder / "BASE.GBK";
    std::optional<platform::FileBeingWritten> writing(std::in_place, path);
    FollowingMaker maker(folder / "BASE-1.CAB", "/backups/BASE-1.CAB", path);
    {
        Writer writer(path);
        int calls = maker.Calls();
        writer.Append(Piece(1));
        maker.AwaitCaughtUp(calls);
    }
    maker.Stop();
    if (GetParam().goneRightAfterTheStop) writing.reset();
    EXPECT_EQ(maker.Failure(), "O arquivo CAB /backups/BASE-1.CAB não foi gravado: a compactação foi interrompida");
    writing.reset();
    EXPECT_EQ(FolderNames(folder.Path()), (std::vector<std::string>{"BASE.GBK"}));
}

INSTANTIATE_TEST_SUITE_P(Failures, CabinetFollowingAFailedWriter,
                         testing::Values(WriterFailure{"StoppedWhileItWaits", false},
                                         WriterFailure{"GoneRightAfterTheStop", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A backup one byte beyond the limit, sparse so that it takes no room; refused either when it is
// added or as it is read, with the refusal as the maker threw it.
struct Oversize {
    const char* name;
    std::string (*refusal)(const std::string& work, const std::string& backup, const std::string& archiveName);
};
void PrintTo(const Oversize& oversize, std::ostream* out) { *out << oversize.name; }

const Oversize kOversizes[] = {
    {"KnownWhenAdded",
     [](const std::string& work, const std::string& backup, const std::string& archiveName) -> std::string {
         testing_support::WriteFile(backup, "");
         Writer(backup).Extend(compression::kCabinetMostFolderBytes + 1);
         CabinetMaker maker;
         maker.SetFileName(work + testing_support::kSeparator + "BASE-1.CAB", archiveName);
         try {
             maker.AddFiles(backup, 0);
         } catch (const platform::Error& error) {
             return texts::FailureText(error);
         }
         return "added";
     }},
    {"GrownWhileFollowed",
     [](const std::string& work, const std::string& backup, const std::string& archiveName) -> std::string {
         platform::FileBeingWritten writing(backup);
         FollowingMaker maker(work + testing_support::kSeparator + "BASE-1.CAB", archiveName,
                              backup);  // empty when added
         Writer(backup).Extend(compression::kCabinetMostFolderBytes + 1);
         return maker.Failure();
     }},
};

class CabinetBeyondTheLimit : public testing::TestWithParam<Oversize> {};

TEST_P(CabinetBeyondTheLimit, IsRefusedNamingTheFinalArchive) {
    TemporaryFolder folder;
    MakeFolders(folder / "work");
    const std::string backup = folder / "BASE.GBK";
    const std::string archiveName = folder / "final/BASE-1.CAB";
    EXPECT_EQ(GetParam().refusal(folder / "work", backup, archiveName),
              "\"" + backup + "\" (2147450881 bytes) não cabe no arquivo CAB " + archiveName +
                  ": um arquivo CAB guarda no máximo 2147450880 bytes");
    EXPECT_EQ(FolderNames(folder / "work"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Backups, CabinetBeyondTheLimit, testing::ValuesIn(kOversizes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
