// --status on histories that are not only the writer's own lines: the keys of a line in another
// order or with blanks between them, and lines that cannot be read, which it counts and never takes
// for a good run.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "run_now_fixture.h"

using e2e_testing::RunNow;
using testing_support::WriteFile;

namespace {

const char* const kGoodRun = R"({"start":"2004-05-31T17:17:00-03:00","end":"2004-05-31T17:20:00-03:00","result":"ok",)"
                             R"("backup":{"name":"/c/CORVANTA_200405311717.GBK","size":700},"copies":[],"pruned":[]})";
// A failed run whose keys come in another order: a copy's "result":"ok" before the run's own.
const char* const kFailedReordered =
    R"({"copies":[{"destination":"/a/CORVANTA.GBK","result":"ok"}],"pruned":[],)"
    R"("drill":{"result":"passed","time":"2004-05-31T18:21:00-03:00","seconds":6.4},)"
    R"("backup":{"name":"/c/CORVANTA_200405311817.GBK","size":700},"start":"2004-05-31T18:17:00-03:00",)"
    R"("end":"2004-05-31T18:21:00-03:00","cause":"a cópia para /b falhou","result":"failed"})";
const char* const kFailedSpaced =
    R"({ "start" : "2004-05-31T18:17:00-03:00", "end" : "2004-05-31T18:21:00-03:00", "result" : "failed" ,)"
    R"( "cause" : "a cópia para /b falhou", "copies" : [ { "destination" : "/a/CORVANTA.GBK", "result" : "ok" } ] })";
// An ok run whose drill seconds a comma locale wrote.
const char* const kDecimalComma =
    R"({"start":"2004-05-31T17:57:00-03:00","end":"2004-05-31T18:00:00-03:00","result":"ok","copies":[],)"
    R"("pruned":[],"drill":{"result":"passed","time":"2004-05-31T18:00:00-03:00","seconds":6,4}})";
const char* const kCut = R"({"start":"2004-05-31T18:17:00-03:00","end":"2004-05-31T18:21:00-03:00","resu)";
const char* const kNoResult = R"({"start":"2004-05-31T18:17:00-03:00","end":"2004-05-31T18:21:00-03:00",)"
                              R"("copies":[{"destination":"/a/CORVANTA.GBK","result":"ok"}]})";

struct StatusCase {
    const char* name;
    std::vector<const char*> lines;
    int exitCode;
    const char* verdict;
    int unreadable;
    const char* json;  // status, exit, unreadable_lines and the runs' results, newest first, parsed back
};

void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.name; }

class StatusOfAHistory : public RunNow, public ::testing::WithParamInterface<StatusCase> {
protected:
    void SetUp() override {
        WriteConfig("");
        std::string history;
        for (const char* line : GetParam().lines) history += std::string(line) + "\n";
        WriteFile(folder / "config.history.jsonl", history);
    }
};

TEST_P(StatusOfAHistory, ReadsEachRunByItsOwnKeysAndCountsWhatItCannotRead) {
    const auto& c = GetParam();
    auto status = Status("2004-05-31 18:30:00", "");
    EXPECT_EQ(status.exitCode, c.exitCode) << status.output;
    EXPECT_THAT(status.output, ::testing::HasSubstr(c.verdict));
    if (c.exitCode != 0) {
        EXPECT_THAT(status.output, ::testing::Not(::testing::HasSubstr("ok:")));
    }
    const std::string count = std::to_string(c.unreadable) + " linha(s) do histórico não puderam ser lidas\n";
    if (c.unreadable > 0)
        EXPECT_THAT(status.output, ::testing::HasSubstr(count));
    else
        EXPECT_THAT(status.output, ::testing::Not(::testing::HasSubstr("não puderam ser lidas")));

    auto json = StatusJsonThrough(
        "2004-05-31 18:30:00",
        "import json, sys\n"
        "s = json.load(sys.stdin)\n"
        "print(s['status'], s['exit'], s['unreadable_lines'], ','.join(r['result'] for r in s['runs']))\n");
    EXPECT_EQ(json.exitCode, 0) << json.output;
    EXPECT_EQ(json.output, std::string(c.json) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StatusOfAHistory,
    ::testing::Values(
        StatusCase{"FailedRunReordered",
                   {kGoodRun, kFailedReordered},
                   1,
                   "failed: 31/05/2004 18:21 a cópia para /b falhou; last good backup 31/05/2004 17:20",
                   0,
                   "failed 1 0 failed,ok"},
        StatusCase{
            "FailedRunSpaced", {kGoodRun, kFailedSpaced}, 1, "failed: 31/05/2004 18:21", 0, "failed 1 0 failed,ok"},
        StatusCase{"UnreadableLinesBeforeAGoodRun",
                   {kCut, kDecimalComma, kGoodRun},
                   0,
                   "ok: last good backup 31/05/2004 17:20",
                   2,
                   "ok 0 2 ok"},
        // How the newest run went is not known: never told as the older success.
        StatusCase{"UnreadableNewestLine",
                   {kCut, kGoodRun, kDecimalComma},
                   1,
                   "unreadable: the newest line of the history cannot be read; last good backup 31/05/2004 17:20",
                   2,
                   "unreadable 1 2 ok"},
        StatusCase{"EveryLineUnreadable",
                   {kDecimalComma, kCut, kNoResult},
                   2,
                   "stale: no readable backup run in the history",
                   3,
                   "stale 2 3 "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
