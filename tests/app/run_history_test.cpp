/*
 * Checks the run history two ways. First, the quoting that app::JsonString gives a text. Second,
 * that an entry appended beside a config.ini is read back by ReadHistory with its backup, archive
 * and result sizes, its outcome and its drill outcome. Both checks are value-parameterised gtest
 * tables, one row per case.
 */
#include "app/run_history.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

// One escaping row: the raw text given to app::JsonString and the exact output expected,
// surrounding quotes included.
struct Escape {
    const char* text;
    const char* json;
};

class JsonStringEscapes : public ::testing::TestWithParam<Escape> {};

// Quotes, backslashes and every control character escaped; other text, UTF-8 included, as it is.
TEST_P(JsonStringEscapes, AsJsonRequires) { EXPECT_EQ(app::JsonString(GetParam().text), GetParam().json); }

INSTANTIATE_TEST_SUITE_P(Cases, JsonStringEscapes,
                         ::testing::Values(Escape{"", "\"\""},
                                           Escape{"C:\\dados\\\"x\".gbk", "\"C:\\\\dados\\\\\\\"x\\\".gbk\""},
                                           Escape{"a\nb\r\t\b\f", "\"a\\nb\\r\\t\\b\\f\""},
                                           Escape{"\x01\x1f\x7f", "\"\\u0001\\u001f\x7f\""},
                                           Escape{"não/é", "\"não/é\""}));

// One history row; name also becomes the test-case suffix through the lambda given to the
// instantiation.
struct Sizes {
    const char* name;
    std::uint64_t backupSize;
    std::uint64_t archiveSize;  // 0: not packed
    bool drill;
};

class HistorySizes : public ::testing::TestWithParam<Sizes> {};

// The backup's and the archive's sizes are read back each from its own object, the result being the
// archive when there is one; a drill last on the line, whose keys repeat the run's, changes nothing.
TEST_P(HistorySizes, ReadBackAsWritten) {
    testing_support::TemporaryFolder folder;
    const std::string config = folder / "config.ini";
    app::HistoryEntry entry;
    entry.startedAt = 46372.125;
    entry.endedAt = 46372.13;
    entry.facts.backupName = "CORVANTA_202612160300.GBK";
    entry.facts.backupSize = GetParam().backupSize;
    // The archive name and size are set only for packed rows; for the others the read-back is
    // expected to give archiveSize 0 and a result taken from the backup.
    if (GetParam().archiveSize > 0) {
        entry.facts.archiveName = "CORVANTA_202612160300-2.ZIP";
        entry.facts.archiveSize = GetParam().archiveSize;
    }
    // A drill whose first field is false, with a reason and two figures; it must read back only as
    // DrillOutcome::Failed, and the run itself must still read back as Ok.
    if (GetParam().drill) entry.facts.drill = app::RunFacts::Drill{false, "size 7 differs", 46372.14, 12.5};
    app::AppendHistory(config, entry);

    const auto runs = app::ReadHistory(config);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].backupSize, GetParam().backupSize);
    EXPECT_EQ(runs[0].archiveSize, GetParam().archiveSize);
    const bool packed = GetParam().archiveSize > 0;
    // When packed, the result follows the archive: for Packed, 31457280 and the .ZIP name rather
    // than 250604032 and the .GBK.
    EXPECT_EQ(runs[0].resultName, packed ? "CORVANTA_202612160300-2.ZIP" : "CORVANTA_202612160300.GBK");
    EXPECT_EQ(runs[0].resultSize, packed ? GetParam().archiveSize : GetParam().backupSize);
    EXPECT_EQ(runs[0].outcome, app::RunOutcome::Ok);
    EXPECT_EQ(runs[0].drill, GetParam().drill ? app::DrillOutcome::Failed : app::DrillOutcome::None);
}

// 5368709120 is above the 32-bit maximum 4294967295, so BackupWithDrill also checks that a size
// survives as a full 64-bit value.
INSTANTIATE_TEST_SUITE_P(Cases, HistorySizes,
                         ::testing::Values(Sizes{"Backup", 250604032, 0, false},
                                           Sizes{"Packed", 250604032, 31457280, false},
                                           Sizes{"PackedWithDrill", 250604032, 31457280, true},
                                           Sizes{"BackupWithDrill", 5368709120, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
