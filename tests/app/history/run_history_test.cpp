#include "app/history/run_history.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include <clocale>

#include <nlohmann/json.hpp>

#include "test_support.h"

namespace {

struct Escape {
    const char* text;
    const char* json;
};

class CauseEscapes : public ::testing::TestWithParam<Escape> {};

// Quotes, backslashes and every control character escaped; other text, UTF-8 included, as it is; a
// byte that is not UTF-8 becomes U+FFFD, as JSON must be UTF-8. Read back, the cause is the text.
TEST_P(CauseEscapes, AsJsonRequiresAndReadsBack) {
    testing_support::TemporaryFolder folder;
    const std::string config = folder / "config.ini";
    const app::HistoryEntry entry{46372.125, 46372.13, app::RunOutcome::Failed, GetParam().text, {}};
    EXPECT_NE(app::HistoryLine(entry).find(std::string(",\"cause\":") + GetParam().json + ","), std::string::npos)
        << app::HistoryLine(entry);
    app::AppendHistory(config, entry);
    const auto runs = app::ReadHistory(config);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].cause, nlohmann::json::parse(GetParam().json).get<std::string>());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CauseEscapes,
    ::testing::Values(Escape{"", "\"\""}, Escape{"C:\\dados\\\"x\".gbk", "\"C:\\\\dados\\\\\\\"x\\\".gbk\""},
                      Escape{"a\nb\r\t\b\f", "\"a\\nb\\r\\t\\b\\f\""}, Escape{"\x01\x1f\x7f", "\"\\u0001\\u001f\x7f\""},
                      Escape{"não/é", "\"não/é\""}, Escape{"caf\xe9 frio", "\"caf\xef\xbf\xbd frio\""}));

// A failed run with a failed copy and a failed drill: every key of the line, in its order.
TEST(HistoryLine, KeepsItsKeysInTheirOrder) {
    app::HistoryEntry entry{46372.125, 46372.13, app::RunOutcome::Failed, "a cópia falhou", {}};
    entry.facts.backupName = "/c/B.GBK";
    entry.facts.backupSize = 700;
    entry.facts.archiveName = "/c/B-1.ZIP";
    entry.facts.archiveSize = 90;
    entry.facts.copies = {{"/a/B-1.ZIP", ""}, {"/b/B-1.ZIP", "disco cheio"}};
    entry.facts.pruned = {"/a/B-0.ZIP"};
    entry.facts.drill = app::RunFacts::Drill{false, "CLIENTES: 9 <> 10", 46372.14, 6.43};
    EXPECT_EQ(
        app::HistoryLine(entry),
        "{\"start\":\"" + app::IsoDateTime(46372.125) + "\",\"end\":\"" + app::IsoDateTime(46372.13) +
            "\",\"result\":\"failed\",\"cause\":\"a cópia falhou\",\"backup\":{\"name\":\"/c/B.GBK\",\"size\":700},"
            "\"archive\":{\"name\":\"/c/B-1.ZIP\",\"size\":90},\"copies\":[{\"destination\":\"/a/B-1.ZIP\","
            "\"result\":\"ok\"},{\"destination\":\"/b/B-1.ZIP\",\"result\":\"failed\",\"cause\":\"disco cheio\"}],"
            "\"pruned\":[\"/a/B-0.ZIP\"],\"drill\":{\"result\":\"failed\",\"cause\":\"CLIENTES: 9 <> 10\","
            "\"time\":\"" +
            app::IsoDateTime(46372.14) + "\",\"seconds\":6.4}}");
}

// The locale the tray application runs under for as long as the object lives, by the C runtime's
// name for it.
#ifdef _WIN32
constexpr const char* kBrazilianLocale = "Portuguese_Brazil";
#else
constexpr const char* kBrazilianLocale = "pt_BR.UTF-8";
#endif
class BrazilianLocale {
public:
    BrazilianLocale() : old_(std::setlocale(LC_ALL, nullptr)) { set_ = std::setlocale(LC_ALL, kBrazilianLocale); }
    ~BrazilianLocale() { std::setlocale(LC_ALL, old_.c_str()); }
    bool Set() const { return set_ && std::string(std::localeconv()->decimal_point) == ","; }

private:
    std::string old_;
    const char* set_ = nullptr;
};

// Under a decimal comma the drill's seconds are still a JSON number with a point.
TEST(HistoryLine, NumbersDoNotFollowTheLocale) {
    const BrazilianLocale brazil;
    ASSERT_TRUE(brazil.Set()) << "scripts/install-deps.sh generates the pt_BR.UTF-8 locale";
    app::HistoryEntry entry{46372.125, 46372.13, app::RunOutcome::Ok, "", {}};
    entry.facts.backupName = "/c/B.GBK";
    entry.facts.backupSize = 5368709120;
    entry.facts.drill = app::RunFacts::Drill{true, "", 46372.14, 6.4};
    const std::string line = app::HistoryLine(entry);
    EXPECT_NE(line.find("\"size\":5368709120}"), std::string::npos) << line;
    EXPECT_NE(line.find("\"seconds\":6.4}"), std::string::npos) << line;
    const auto parsed = nlohmann::json::parse(line, nullptr, false);
    ASSERT_TRUE(parsed.is_object()) << line;
    EXPECT_DOUBLE_EQ(parsed["drill"]["seconds"].get<double>(), 6.4);
}

struct ReadCase {
    const char* name;
    const char* line;
    bool read;  // else skipped and counted
    app::RunOutcome outcome;
    app::DrillOutcome drill;
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class HistoryLines : public ::testing::TestWithParam<ReadCase> {};

// Each line is read by its top-level keys, whatever their order or the blanks between them; a line
// that is not a run's is counted, never read as a run.
TEST_P(HistoryLines, ReadByTheRunsOwnKeys) {
    testing_support::TemporaryFolder folder;
    const std::string config = folder / "config.ini";
    testing_support::WriteFile(app::HistoryPath(config), std::string(GetParam().line) + "\n");
    const auto history = app::ReadHistoryFile(config);
    EXPECT_EQ(app::ReadHistory(config).size(), history.runs.size());
    if (!GetParam().read) {
        EXPECT_TRUE(history.runs.empty());
        EXPECT_EQ(history.unreadableLines, 1u);
        return;
    }
    EXPECT_EQ(history.unreadableLines, 0u);
    ASSERT_EQ(history.runs.size(), 1u);
    const auto& run = history.runs[0];
    EXPECT_EQ(run.outcome, GetParam().outcome);
    EXPECT_EQ(run.drill, GetParam().drill);
    EXPECT_EQ(run.resultName, "/c/B.GBK");
    EXPECT_EQ(run.resultSize, 700u);
    // A copy's or a drill's cause is not the run's.
    EXPECT_EQ(run.cause, run.outcome == app::RunOutcome::Failed ? "a cópia falhou" : "");
    EXPECT_EQ(run.line, GetParam().line);
}

using app::DrillOutcome;
using app::RunOutcome;

INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryLines,
    ::testing::Values(
        ReadCase{"AsWritten",
                 R"({"start":"2026-12-16T03:00:00-03:00","end":"2026-12-16T03:09:00-03:00","result":"failed",)"
                 R"("cause":"a cópia falhou","backup":{"name":"/c/B.GBK","size":700},"copies":[{"destination":)"
                 R"("/a/B.GBK","result":"ok"}],"pruned":[],"drill":{"result":"passed","time":)"
                 R"("2026-12-16T03:09:00-03:00","seconds":6.4}})",
                 true, RunOutcome::Failed, DrillOutcome::Passed},
        ReadCase{"CopyBeforeTheRunsResult",
                 R"({"copies":[{"destination":"/a/B.GBK","result":"ok"}],"backup":{"size":700,"name":"/c/B.GBK"},)"
                 R"("end":"2026-12-16T03:09:00-03:00","start":"2026-12-16T03:00:00-03:00","cause":"a cópia falhou",)"
                 R"("result":"failed","pruned":[]})",
                 true, RunOutcome::Failed, DrillOutcome::None},
        ReadCase{
            "BlanksAfterColonsAndAroundBraces",
            R"( { "start" : "2026-12-16T03:00:00-03:00" , "end" : "2026-12-16T03:09:00-03:00", )"
            R"("result" : "failed", "cause" : "a cópia falhou", "backup" : { "name" : "/c/B.GBK" , "size" : 700 } ,)"
            R"( "copies" : [ { "destination" : "/a/B.GBK", "result" : "ok" } ] } )",
            true, RunOutcome::Failed, DrillOutcome::None},
        ReadCase{"DrillsResultFirst",
                 R"({"drill":{"result":"passed","time":"2026-12-16T03:09:00-03:00","seconds":6.4},)"
                 R"("start":"2026-12-16T03:00:00-03:00","end":"2026-12-16T03:09:00-03:00","result":"cancelled",)"
                 R"("backup":{"name":"/c/B.GBK","size":700}})",
                 true, RunOutcome::Cancelled, DrillOutcome::Passed},
        ReadCase{"GoodRunAfterAFailedCopy",
                 R"({"copies":[{"destination":"/a/B.GBK","result":"failed","cause":"x"}],)"
                 R"("start":"2026-12-16T03:00:00-03:00","end":"2026-12-16T03:09:00-03:00","result":"ok",)"
                 R"("backup":{"name":"/c/B.GBK","size":700},"drill":{"result":"failed","cause":"y",)"
                 R"("time":"2026-12-16T03:09:00-03:00","seconds":1.0}})",
                 true, RunOutcome::Ok, DrillOutcome::Failed},
        ReadCase{"CutHalfway",
                 R"({"start":"2026-12-16T03:00:00-03:00","end":"2026-12-16T03:09:00-03:00","result":"ok","bac)", false,
                 RunOutcome::Ok, DrillOutcome::None},
        // What a comma locale made of a drill's seconds.
        ReadCase{"DecimalComma",
                 R"({"start":"2026-12-16T03:00:00-03:00","end":"2026-12-16T03:09:00-03:00","result":"ok",)"
                 R"("copies":[],"pruned":[],"drill":{"result":"passed","time":"2026-12-16T03:09:00-03:00",)"
                 R"("seconds":6,4}})",
                 false, RunOutcome::Ok, DrillOutcome::None},
        ReadCase{"NotJson", "2026-12-16 03:00 ok CORVANTA.GBK", false, RunOutcome::Ok, DrillOutcome::None},
        ReadCase{"NotAnObject", R"(["ok"])", false, RunOutcome::Ok, DrillOutcome::None},
        ReadCase{"NoResultOfItsOwn",
                 R"({"start":"2026-12-16T03:00:00-03:00","end":"2026-12-16T03:09:00-03:00",)"
                 R"("copies":[{"destination":"/a/B.GBK","result":"ok"}],"drill":{"result":"passed",)"
                 R"("time":"2026-12-16T03:09:00-03:00","seconds":6.4}})",
                 false, RunOutcome::Ok, DrillOutcome::None},
        ReadCase{"NoEnd", R"({"start":"2026-12-16T03:00:00-03:00","result":"ok"})", false, RunOutcome::Ok,
                 DrillOutcome::None}),
    [](const auto& info) { return std::string(info.param.name); });

// Blank lines are no runs and no faults; a last line without its line break is a run when whole,
// and, when not, may still be being written.
TEST(HistoryFile, BlankLinesAndTheLastLine) {
    testing_support::TemporaryFolder folder;
    const std::string config = folder / "config.ini";
    const std::string run = R"({"start":"2026-12-16T03:00:00-03:00","end":"2026-12-16T03:09:00-03:00","result":"ok"})";
    testing_support::WriteFile(app::HistoryPath(config), run + "\n\n \r\n" + run);
    auto history = app::ReadHistoryFile(config);
    EXPECT_EQ(history.runs.size(), 2u);
    EXPECT_EQ(history.unreadableLines, 0u);

    testing_support::WriteFile(app::HistoryPath(config), run + "\n" + run.substr(0, 40));
    history = app::ReadHistoryFile(config);
    EXPECT_EQ(history.runs.size(), 1u);
    EXPECT_EQ(history.unreadableLines, 0u);
}

// Years of runs: the newest are read, within the read limit, and the line the limit cut is neither
// a run nor an unreadable line.
TEST(HistoryFile, ALargeHistoryGivesItsNewestRuns) {
    testing_support::TemporaryFolder folder;
    const std::string config = folder / "config.ini";
    const std::string old = R"({"start":"2004-05-31T03:00:00-03:00","end":"2004-05-31T03:09:00-03:00","result":"ok"})";
    const std::string newest =
        R"({"start":"2026-12-16T03:00:00-03:00","end":"2026-12-16T03:09:00-03:00","result":"failed","cause":"x"})";
    std::string whole;
    while (whole.size() <= app::kHistoryReadLimit + 4096) whole += old + "\n";
    testing_support::WriteFile(app::HistoryPath(config), whole + newest + "\n");

    const auto history = app::ReadHistoryFile(config);
    EXPECT_EQ(history.readError, "");
    EXPECT_EQ(history.unreadableLines, 0u);
    ASSERT_FALSE(history.runs.empty());
    EXPECT_LT(history.runs.size(), whole.size() / (old.size() + 1));
    EXPECT_EQ(history.runs.back().outcome, app::RunOutcome::Failed);
    EXPECT_EQ(history.runs.back().cause, "x");
}

// A FIFO under the history's name is refused at once, never waited on: its reason is told, and a
// run reads no runs, as without a history. (Windows has no FIFOs among its files.)
#ifndef _WIN32
TEST(HistoryFile, AFifoIsRefusedWithItsReason) {
    testing_support::TemporaryFolder folder;
    const std::string config = folder / "config.ini";
    ASSERT_EQ(::mkfifo(app::HistoryPath(config).c_str(), 0600), 0);
    const auto history = app::ReadHistoryFile(config);
    EXPECT_EQ(history.readError,
              "Não foi possível ler " + app::HistoryPath(config) + ": não é um arquivo comum (FIFO)");
    EXPECT_TRUE(history.runs.empty());
    EXPECT_TRUE(app::ReadHistory(config).empty());
    EXPECT_EQ(app::ReadHistoryFile(folder / "other.ini").readError, "") << "no history is no error";
}
#endif

struct Sizes {
    const char* name;
    std::uint64_t backupSize;
    std::uint64_t archiveSize;  // 0: not packed
    bool drill;
};

class HistorySizes : public ::testing::TestWithParam<Sizes> {};

// The backup's and the archive's sizes are read back each from its own object, the result being the
// archive when there is one; a drill, whose keys repeat the run's, changes nothing.
TEST_P(HistorySizes, ReadBackAsWritten) {
    testing_support::TemporaryFolder folder;
    const std::string config = folder / "config.ini";
    app::HistoryEntry entry;
    entry.startedAt = 46372.125;
    entry.endedAt = 46372.13;
    entry.facts.backupName = "CORVANTA_202612160300.GBK";
    entry.facts.backupSize = GetParam().backupSize;
    if (GetParam().archiveSize > 0) {
        entry.facts.archiveName = "CORVANTA_202612160300-2.ZIP";
        entry.facts.archiveSize = GetParam().archiveSize;
    }
    if (GetParam().drill) entry.facts.drill = app::RunFacts::Drill{false, "size 7 differs", 46372.14, 12.5};
    app::AppendHistory(config, entry);

    const auto runs = app::ReadHistory(config);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].backupSize, GetParam().backupSize);
    EXPECT_EQ(runs[0].archiveSize, GetParam().archiveSize);
    const bool packed = GetParam().archiveSize > 0;
    EXPECT_EQ(runs[0].resultName, packed ? "CORVANTA_202612160300-2.ZIP" : "CORVANTA_202612160300.GBK");
    EXPECT_EQ(runs[0].resultSize, packed ? GetParam().archiveSize : GetParam().backupSize);
    EXPECT_EQ(runs[0].outcome, app::RunOutcome::Ok);
    EXPECT_EQ(runs[0].drill, GetParam().drill ? app::DrillOutcome::Failed : app::DrillOutcome::None);
}

INSTANTIATE_TEST_SUITE_P(Cases, HistorySizes,
                         ::testing::Values(Sizes{"Backup", 250604032, 0, false},
                                           Sizes{"Packed", 250604032, 31457280, false},
                                           Sizes{"PackedWithDrill", 250604032, 31457280, true},
                                           Sizes{"BackupWithDrill", 5368709120, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
