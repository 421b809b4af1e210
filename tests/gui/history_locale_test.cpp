// The tray application under the Brazilian locale, which Qt takes from the environment at its start
// (a decimal comma): a run from the window, with a restore drill of a real database by the real
// gbak, still writes its history as JSON, and --status --json reads it. The test program runs with
// LANG and LC_ALL set to pt_BR.UTF-8 (tests/gui/CMakeLists.txt).

#include <QAction>

#include <clocale>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/history/run_history.h"
#include "gui/tform1.h"
#include "gui_test_support.h"

namespace gui_testing {
namespace {

using testing_support::RunCommand;
using testing_support::ShellQuote;

class HistoryUnderACommaLocale : public DesktopFixture {
protected:
    HistoryUnderACommaLocale() {
        testing_support::WriteFile(Path("create.sql"),
                                   "CREATE DATABASE '" + serverDir +
                                       "CORVANTA.FDB' USER 'SYSDBA' PASSWORD 'x';\n"
                                       "CREATE TABLE CLIENTES (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(40));\n"
                                       "INSERT INTO CLIENTES VALUES (1, 'Ana');\nCOMMIT;\n");
        auto created = RunCommand("isql-fb -q -i " + ShellQuote(Path("create.sql")));
        EXPECT_EQ(created.exitCode, 0) << created.output;
        SetToolScript("exec gbak \"$@\"\n");  // the real tool, as the server's installation
        testing_support::MakeFolders(Path("rascunho"));
    }
};

TEST_F(HistoryUnderACommaLocale, ARunWithADrillFromTheWindowWritesJsonThatStatusReads) {
    ASSERT_STREQ(std::localeconv()->decimal_point, ",")
        << "the program runs under LC_ALL=pt_BR.UTF-8, which scripts/install-deps.sh generates; locale now: "
        << std::setlocale(LC_ALL, nullptr);
    auto form = NewForm("ARMAZENAR=1\nTESTARESTAURO=1\nPASTATESTE=" + Path("rascunho") + "\n");
    std::vector<std::string> boxes;
    AnswerEveryMessageBox(&boxes);
    form->ExecutarAgora1->trigger();  // "Executar Agora": returns once the run has ended

    const std::string history = testing_support::ReadFile(app::HistoryPath(configPath));
    std::istringstream lines(history);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line)) << "no history";
    const auto run = nlohmann::json::parse(line, nullptr, false);
    ASSERT_TRUE(run.is_object()) << line;
    EXPECT_EQ(run.value("result", ""), "ok") << line << "\n" << ::testing::PrintToString(boxes);
    ASSERT_TRUE(run.contains("drill") && run["drill"].is_object()) << line;
    EXPECT_EQ(run["drill"].value("result", ""), "passed") << line;
    EXPECT_TRUE(run["drill"]["seconds"].is_number()) << line;
    EXPECT_FALSE(std::getline(lines, line)) << "one run, one line";

    auto status = RunCommand(ShellQuote(testing_support::BinaryFolder() + "/fabrano-backup") + " --config " +
                             ShellQuote(configPath) + " --status --json 2>" + ShellQuote(Path("status-errors")));
    EXPECT_EQ(status.exitCode, 0) << status.output;
    const auto json = nlohmann::json::parse(status.output, nullptr, false);
    ASSERT_TRUE(json.is_object()) << status.output;
    EXPECT_EQ(json.value("unreadable_lines", -1), 0) << status.output;
    EXPECT_TRUE(json["max_age_hours"].is_number()) << status.output;
    ASSERT_TRUE(json["runs"].is_array() && json["runs"].size() == 1) << status.output;
    EXPECT_TRUE(json["runs"][0]["drill"]["seconds"].is_number()) << status.output;
}

}  // namespace
}  // namespace gui_testing
