/*
 * Checks two sizes a run weighs before the tool starts: LackOfRoom, which gives a message only
 * when a folder's free space falls short of a size, and RoomForNextBackup, which derives that size
 * from the run history. The first is measured on a 1 MB tmpfs mounted as root, where free space is
 * exact, and on paths whose free space cannot be read. The second writes a config.ini, appends one
 * history entry per run, reads them back and compares the result.
 */
#include "app/run/free_space.h"

#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/history/run_history.h"
#include "small_disk.h"
#include "test_support.h"

using testing_support::SmallDisk;
using testing_support::TemporaryFolder;
using testing_support::WriteFile;

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kGiB = 1024 * kMiB;

struct RoomCase {
    const char* name;
    // Filled before LackOfRoom is asked, so the free space it sees is 1 MiB minus this many bytes.
    std::uint64_t filled;  // bytes written on the 1 MB disk first
    std::uint64_t needed;
    // Sizes appear with a decimal comma and a unit chosen by magnitude, as the cases below show.
    const char* sizes;  // "<free> livres, <needed> necessários", or empty when it fits
};

class LackOfRoomOnASmallDisk : public ::testing::TestWithParam<RoomCase> {};

// On a 1 MB tmpfs the free space is known to the byte, so the limit and the sizes in the message are.
TEST_P(LackOfRoomOnASmallDisk, SaysWhyOnlyWhenItDoesNotFit) {
    // Mounting a tmpfs needs root, so other users skip this test instead of failing it.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
    TemporaryFolder folder;
    const std::string disk = folder / "disk";
    SmallDisk small(disk, "1m");
    if (!small.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    if (GetParam().filled > 0) WriteFile(disk + "/earlier.GBK", std::string(GetParam().filled, 'b'));

    const auto lack = app::LackOfRoom(disk, GetParam().needed);
    // An empty sizes string marks a case that fits, so no message may come back.
    if (*GetParam().sizes == '\0') {
        // The message is streamed only if the check fails, and only then does lack hold a value to
        // dereference.
        EXPECT_FALSE(lack) << *lack;
    } else {
        ASSERT_TRUE(lack);
        EXPECT_EQ(*lack, "Não há espaço livre suficiente em " + disk + ": " + GetParam().sizes + ".");
    }
}

// Tracing two cases: ExactlyTheFreeSpace asks for exactly 1 MiB and gets nothing, so needing all
// the free space still fits; AfterAFile fills 256 KiB, leaving 768 KB, and 1 MiB no longer fits.
// Gigabytes asks 1 GiB plus a fifth, shown as 1,2 GB, and Terabytes asks 1536 GiB, shown as 1,5
// TB.
INSTANTIATE_TEST_SUITE_P(
    Cases, LackOfRoomOnASmallDisk,
    ::testing::Values(RoomCase{"NothingNeeded", 0, 0, ""}, RoomCase{"ExactlyTheFreeSpace", 0, kMiB, ""},
                      RoomCase{"OneByteMore", 0, kMiB + 1, "1,0 MB livres, 1,0 MB necessários"},
                      RoomCase{"AfterAFile", 256 * 1024, kMiB, "768 KB livres, 1,0 MB necessários"},
                      RoomCase{"Megabytes", 0, 830 * kMiB, "1,0 MB livres, 830 MB necessários"},
                      RoomCase{"Gigabytes", 0, kGiB + kGiB / 5, "1,0 MB livres, 1,2 GB necessários"},
                      RoomCase{"Terabytes", 0, 1536 * kGiB, "1,0 MB livres, 1,5 TB necessários"},
                      RoomCase{"FullDisk", kMiB, 1000, "0 bytes livres, 1000 bytes necessários"}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder whose free space cannot be read stops nothing.
TEST(LackOfRoom, NothingWhenTheFolderCannotBeLookedAt) {
    TemporaryFolder folder;
    // Even the largest possible size gives no message when the folder does not exist.
    EXPECT_FALSE(app::LackOfRoom(folder / "not/there", UINT64_MAX));
    WriteFile(folder / "a-file", "x");
    // A path below a regular file cannot be looked at either, and again nothing stops the run.
    EXPECT_FALSE(app::LackOfRoom(folder / "a-file/below", UINT64_MAX));
}

struct Run {
    app::RunOutcome outcome;
    std::uint64_t backupSize;
    // Zero also leaves the archive name unset in the history entry.
    std::uint64_t archiveSize;  // 0: not packed
};

struct HistoryCase {
    const char* name;
    std::vector<Run> runs;  // oldest first
    std::uint64_t room;
};

class RoomForNextBackup : public ::testing::TestWithParam<HistoryCase> {};

// The newest run that made its backup gives the room: the backup and, beside it, its archive.
TEST_P(RoomForNextBackup, FromTheNewestSuccessfulRun) {
    TemporaryFolder folder;
    const std::string config = folder / "config.ini";
    WriteFile(config, "[Settings]\n");
    // Each run starts where the previous one ended, 0.01 later, so the entries keep the
    // oldest-first order of the case.
    platform::DateTime at = 46372.125;
    for (const auto& run : GetParam().runs) {
        app::HistoryEntry entry;
        entry.startedAt = at;
        entry.endedAt = at += 0.01;
        entry.outcome = run.outcome;
        // Only failed runs carry a cause, as the history records them.
        entry.cause = run.outcome == app::RunOutcome::Failed ? "o gbak terminou com o código 1" : "";
        // A size of zero leaves the backup facts unset, as a run that made no backup would.
        if (run.backupSize > 0) {
            entry.facts.backupName = "CORVANTA_202612160300.GBK";
            entry.facts.backupSize = run.backupSize;
        }
        if (run.archiveSize > 0) {
            entry.facts.archiveName = "CORVANTA_202612160300-1.ZIP";
            entry.facts.archiveSize = run.archiveSize;
        }
        app::AppendHistory(config, entry);
    }
    // FailedAfterOk traced: the runs are Ok 100, Ok 200 with a 50 archive, then Failed 900; the
    // newest Ok run gives 200 + 50 = 250 and the failed run's 900 is ignored. Packed likewise
    // gives 239 + 31 = 270 MiB.
    EXPECT_EQ(app::RoomForNextBackup(app::ReadHistory(config)), GetParam().room);
}

using app::RunOutcome;
INSTANTIATE_TEST_SUITE_P(
    Cases, RoomForNextBackup,
    ::testing::Values(HistoryCase{"NoHistory", {}, 0},
                      HistoryCase{"OnlyFailures", {{RunOutcome::Failed, 0, 0}, {RunOutcome::Cancelled, 0, 0}}, 0},
                      HistoryCase{"NotPacked", {{RunOutcome::Ok, 5 * kGiB, 0}}, 5 * kGiB},
                      HistoryCase{"Packed", {{RunOutcome::Ok, 239 * kMiB, 31 * kMiB}}, 270 * kMiB},
                      HistoryCase{"FailedAfterOk",
                                  {{RunOutcome::Ok, 100, 0}, {RunOutcome::Ok, 200, 50}, {RunOutcome::Failed, 900, 0}},
                                  250},
                      HistoryCase{"CancelledAfterOk", {{RunOutcome::Ok, 300, 0}, {RunOutcome::Cancelled, 0, 0}}, 300}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
