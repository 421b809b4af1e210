// --status on histories that are not only the writer's own lines: the keys of a line in another
// order or with blanks between them, and lines that cannot be read, which it counts and never takes
// for a good run; histories that are no plain file; JSON whatever the paths hold; and a --status
// that only reads, also when root runs it on a service user's settings.

#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "run_now_fixture.h"

using e2e_testing::RunNow;
using testing_support::RunCommand;
using testing_support::ShellQuote;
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

// A history that is no plain file: --status tells it at once (exit 1, also as JSON) and reads
// nothing from it; a run reads no runs from it, makes its backup, and says the history was not
// written. Neither waits on a FIFO nor reads a device.
struct OddHistoryCase {
    const char* name;
    bool (*make)(const std::string& path);
    const char* reason;
};

void PrintTo(const OddHistoryCase& c, std::ostream* out) { *out << c.name; }

class OddHistory : public RunNow, public ::testing::WithParamInterface<OddHistoryCase> {};

TEST_P(OddHistory, IsToldAtOnceAndCostsTheRunNothing) {
    WriteConfig("");
    const std::string history = folder / "config.history.jsonl";
    ASSERT_TRUE(GetParam().make(history));
    const std::string verdict = "unreadable: Não foi possível ler " + history + ": " + GetParam().reason + "\n";

    auto status = Status("2004-05-31 18:30:00", "");
    EXPECT_EQ(status.exitCode, 1) << status.output;
    EXPECT_EQ(status.output, verdict);
    auto json = StatusJsonThrough("2004-05-31 18:30:00",
                                  "import json, sys\n"
                                  "s = json.load(sys.stdin)\n"
                                  "print(s['status'], s['exit'], s['verdict'], len(s['runs']))\n");
    EXPECT_EQ(json.exitCode, 0) << json.output;
    EXPECT_EQ(json.output, "unreadable 1 " + verdict.substr(0, verdict.size() - 1) + " 0\n");

    auto run = RunTool("2004-05-31 17:20:00");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("O histórico de backups não foi gravado: "), std::string::npos) << run.output;
    EXPECT_EQ(testing_support::FolderNames(folder / "copias"), std::vector<std::string>{"CORVANTA_200405311720.GBK"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OddHistory,
    ::testing::Values(
        OddHistoryCase{"Fifo", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; },
                       "não é um arquivo comum (FIFO)"},
        OddHistoryCase{"LinkToZeros", [](const std::string& p) { return ::symlink("/dev/zero", p.c_str()) == 0; },
                       "não é um arquivo comum (dispositivo de caracteres)"}),
    [](const auto& info) { return std::string(info.param.name); });

// --status --json is JSON whatever the paths hold: a byte that is not UTF-8 becomes U+FFFD, the rest
// of the path staying as it is.
TEST_F(RunNow, StatusJsonStaysJsonWithBytesThatAreNotUtf8) {
    const std::string odd = folder / "ab\xff" "cd";
    testing_support::MakeFolders(odd);
    config = odd + "/config.ini";
    WriteConfig("");
    ASSERT_EQ(::mkfifo((odd + "/config.history.jsonl").c_str(), 0600), 0);
    auto json = StatusJsonThrough("2004-05-31 18:30:00",
                                  "import json, sys\n"
                                  "s = json.load(sys.stdin)\n"
                                  "print(s['verdict'].encode('utf-8').hex())\n");
    EXPECT_EQ(json.exitCode, 0) << json.output;
    std::string hex;
    for (unsigned char c : std::string("/ab\xef\xbf\xbd" "cd/config.history.jsonl")) {
        const char digits[] = "0123456789abcdef";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    EXPECT_NE(json.output.find(hex), std::string::npos) << json.output;
}

// --max-age takes a positive finite number of hours: anything else is a usage error (exit 2), as
// JSON has no infinity and an age nothing exceeds would check nothing.
TEST_F(RunNow, MaxAgeIsAPositiveFiniteNumber) {
    WriteConfig("");
    for (const char* age : {"inf", "1e309", "nan", "0", "-1", "1e-400", "12h"}) {
        auto status = Status("2004-05-31 18:30:00", std::string("--json --max-age ") + age);
        EXPECT_EQ(status.exitCode, 2) << age << ": " << status.output;
        EXPECT_NE(status.output.find("--max-age needs a number of hours"), std::string::npos) << status.output;
    }
    EXPECT_EQ(Status("2004-05-31 18:30:00", "--max-age 1e300").exitCode, 2) << "no history: stale";
}

// Root's --status on a service user's settings writes nothing there, nor anywhere the settings lead
// to: the service user's next run then makes its backup as before.
TEST_F(RunNow, StatusByRootOnAServiceUsersSettingsWritesNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the tool as another user";
    constexpr unsigned kServiceUser = 65534;
    WriteConfig("TESTARESTAURO=0\n");
    testing_support::MakeFolders(folder / "lock");
    ASSERT_EQ(RunCommand("chown -R 65534:65534 " + ShellQuote(folder.Path())).exitCode, 0);
    ::chmod(folder.Path().c_str(), 0755);
    const std::string tree = "find " + ShellQuote(folder.Path()) + " -printf '%p %y %U %m %C@\\n' | LC_ALL=C sort";
    const std::string before = RunCommand(tree).output;

    auto status = RunCommand("FABRANO_REGISTRY=" + ShellQuote(folder / "registry") + " " +
                             ShellQuote(testing_support::BinaryFolder() + "/fabrano-backup") + " --config " +
                             ShellQuote(config) + " --status");
    EXPECT_EQ(status.exitCode, 2) << status.output;
    EXPECT_EQ(RunCommand(tree).output, before);

    auto run = RunCommand("setpriv --reuid=65534 --regid=65534 --clear-groups env -i PATH=\"$PATH\" FIREBIRD_LOCK=" +
                          ShellQuote(folder / "lock") + " FABRANO_REGISTRY=" + ShellQuote(folder / "registry") + " " +
                          ShellQuote(testing_support::BinaryFolder() + "/fabrano-backup") + " --config " +
                          ShellQuote(config) + " --run-now");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const auto made = testing_support::FolderNames(folder / "copias");
    ASSERT_EQ(made.size(), 1u);
    struct stat backup {};
    ASSERT_EQ(::stat((folder / "copias/" + made[0]).c_str(), &backup), 0);
    EXPECT_EQ(backup.st_uid, kServiceUser);
}

}  // namespace
