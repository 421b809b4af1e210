// "Histórico": the tray's item and the window that lists the run history, on real widgets and a
// history written by the core's own writer.

#include "gui/history_window.h"

#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include "app/history/last_result.h"
#include "app/history/run_history.h"
#include "gui/tform1.h"
#include "gui_test_support.h"

namespace gui_testing {
namespace {

platform::DateTime At(int day, int hour, int minute) {
    platform::DateTime value = 0;
    platform::TryEncodeDateTime({2026, 12, day, hour, minute, 0, 0}, value);
    return value;
}

class HistoryWindowTest : public DesktopFixture {
protected:
    void SetUp() override { form = NewForm("ARMAZENAR=1\n"); }

    void Append(const app::HistoryEntry& entry) { app::AppendHistory(configPath, entry); }
    // A good run at that time: its archive, and a passed drill when asked.
    void AppendGoodRun(platform::DateTime start, std::uint64_t size = 1000, bool drill = false) {
        // The run ends just after it starts, is Ok with no cause, and starts with empty facts that
        // the lines below fill in.
        app::HistoryEntry entry{start, start + 0.01, app::RunOutcome::Ok, "", {}};
        entry.facts.backupName = Path("copias/BASE.GBK");
        // The backup is four times the archive, so the list can only show "12,3 MB" for a large
        // run if it uses the archive's size and not the backup's.
        entry.facts.backupSize = size * 4;
        entry.facts.archiveName = Path("copias/BASE202612150300-1.zip");
        entry.facts.archiveSize = size;
        // A drill whose first field is true shows as "Passou" in the list, and one whose first
        // field is false shows as "Falhou".
        if (drill) entry.facts.drill = app::RunFacts::Drill{true, "", start + 0.02, 95};
        Append(entry);
    }
    // "Histórico" as the tray's menu has it, found by its name.
    gui::HistoryWindow* OpenHistory() {
        // The item is looked up by its object name, so if it is renamed the expectation fails and
        // the window is returned without being triggered.
        QAction* item = form->PopupMenu1->findChild<QAction*>("Historico1");
        EXPECT_NE(item, nullptr);
        if (item) item->trigger();
        // The form keeps one window, and every open returns the same pointer, as the reopen test
        // checks.
        return form->History();
    }
    // Collects the texts of every column of one row, in order. The row must exist.
    static QStringList Row(const QTreeWidget* list, int row) {
        QStringList texts;
        for (int column = 0; column < list->columnCount(); ++column) texts << list->topLevelItem(row)->text(column);
        return texts;
    }

    std::unique_ptr<gui::TForm1> form;
};

TEST_F(HistoryWindowTest, ListsTheRunsNewestFirstWithTheirResultsSizesAndDrills) {
    // 12897485 bytes is 12897485 / 1048576, about 12.30 MiB, which shows as "12,3 MB" with a
    // decimal comma.
    AppendGoodRun(At(14, 3, 0), 12897485, true);
    app::HistoryEntry failedDrill{At(15, 3, 0), At(15, 3, 9), app::RunOutcome::Failed,
                                  "o teste de restauração falhou: CLIENTES tem 9 registros, o backup tinha 10", {}};
    // This entry has a backup but no archive, so its size column shows the backup's 700 bytes and
    // its last column shows the cause, because it failed.
    failedDrill.facts.backupName = Path("copias/BASE.GBK");
    failedDrill.facts.backupSize = 700;
    failedDrill.facts.drill = app::RunFacts::Drill{false, "CLIENTES: 9 <> 10", At(15, 3, 9), 12};
    Append(failedDrill);
    // A failure with no facts leaves the size and drill columns empty.
    Append({At(16, 3, 0), At(16, 3, 1), app::RunOutcome::Failed, "o gbak terminou com o código 2", {}});
    // A cancelled run keeps its cause column empty even though its cause is kCancelledCause.
    Append({At(16, 10, 5), At(16, 10, 6), app::RunOutcome::Cancelled, app::kCancelledCause, {}});

    gui::HistoryWindow* window = OpenHistory();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Histórico de backups"));
    EXPECT_FALSE(window->windowIcon().isNull());
    QTreeWidget* list = window->RunList;
    ASSERT_EQ(list->columnCount(), 5);
    QStringList headers;
    for (int column = 0; column < 5; ++column) headers << list->headerItem()->text(column);
    EXPECT_EQ(headers, QString::fromUtf8("Início|Resultado|Tamanho|Teste de restauração|Arquivo / causa").split('|'));

    // The four rows are ordered by start time, newest first, not by the order they were appended.
    ASSERT_EQ(list->topLevelItemCount(), 4);
    EXPECT_EQ(Row(list, 0), QStringList({"16/12/2026 10:05", "Cancelado", "", "", ""}));
    EXPECT_EQ(Row(list, 1),
              QStringList({"16/12/2026 03:00", "Falhou", "", "", QString::fromUtf8("o gbak terminou com o código 2")}));
    EXPECT_EQ(Row(list, 2), QStringList({"15/12/2026 03:00", "Falhou", "700 bytes", "Falhou",
                                         QString::fromStdString(failedDrill.cause)}));
    EXPECT_EQ(Row(list, 3), QStringList({"14/12/2026 03:00", "OK", "12,3 MB", "Passou",
                                         QString::fromStdString(Path("copias/BASE202612150300-1.zip"))}));
    // The whole cause, or the whole name, whatever column the pointer rests on.
    EXPECT_EQ(list->topLevelItem(2)->toolTip(0), QString::fromStdString(failedDrill.cause));
    // A long cause is the tooltip of every column, the first column as much as the last.
    EXPECT_EQ(list->topLevelItem(2)->toolTip(4), QString::fromStdString(failedDrill.cause));
    EXPECT_EQ(list->topLevelItem(3)->toolTip(1), QString::fromStdString(Path("copias/BASE202612150300-1.zip")));
    // Sizes are right-aligned so that their digits line up.
    EXPECT_TRUE(list->topLevelItem(3)->textAlignment(2) & Qt::AlignRight);
}

// Only shows: nothing in it can be edited, and a click picks a whole run.
TEST_F(HistoryWindowTest, IsReadOnlyWithWholeRowsSelected) {
    AppendGoodRun(At(14, 3, 0));
    QTreeWidget* list = OpenHistory()->RunList;
    EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(list->topLevelItem(0)->flags() & Qt::ItemIsEditable);
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    // The current item is put on a middle column before F2 and a double-click, the usual edit
    // triggers, are tried. Neither may open a line editor.
    list->setCurrentItem(list->topLevelItem(0), 3);
    QTest::keyClick(list, Qt::Key_F2);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(0)).center());
    EXPECT_EQ(list->findChild<QLineEdit*>(), nullptr);
    // Five indexes are the five columns of the one row, so a whole row is selected.
    EXPECT_EQ(list->selectionModel()->selectedIndexes().size(), 5);
}

TEST_F(HistoryWindowTest, AMissingOrEmptyHistoryShowsOneLineSayingSo) {
    // The same window is opened twice: first with no history file, then with an empty one.
    for (const bool fileThere : {false, true}) {
        SCOPED_TRACE(fileThere ? "empty file" : "no file");
        if (fileThere) testing_support::WriteFile(app::HistoryPath(configPath), "");
        QTreeWidget* list = OpenHistory()->RunList;
        ASSERT_EQ(list->topLevelItemCount(), 1);
        EXPECT_EQ(list->topLevelItem(0)->text(0), "Nenhum backup registrado ainda.");
        EXPECT_TRUE(list->topLevelItem(0)->isFirstColumnSpanned());
        // The placeholder row spans all columns and cannot be selected, so it never looks like a
        // run.
        EXPECT_FALSE(list->topLevelItem(0)->flags() & Qt::ItemIsSelectable);
    }
}

// A FIFO under the history's name is refused at once, never waited on, and its line says why
// instead of "no runs".
TEST_F(HistoryWindowTest, AHistoryThatIsNoFileIsToldNotWaitedOn) {
    const std::string history = app::HistoryPath(configPath);
    // A reader that opened this FIFO normally would block until a writer came, so the test
    // reaching the next line shows that the reader refused it.
    ASSERT_EQ(::mkfifo(history.c_str(), 0600), 0);
    QTreeWidget* list = OpenHistory()->RunList;
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0).toStdString(),
              "Não foi possível ler " + history + ": não é um arquivo comum (FIFO)");
    EXPECT_TRUE(list->topLevelItem(0)->isFirstColumnSpanned());
}

// Each "Histórico" reads the history again and brings up the same window, open or closed.
TEST_F(HistoryWindowTest, HistoricoAgainRaisesTheSameWindowWithTheRunsAddedSince) {
    AppendGoodRun(At(14, 3, 0));
    gui::HistoryWindow* window = OpenHistory();
    ASSERT_EQ(window->RunList->topLevelItemCount(), 1);

    AppendGoodRun(At(15, 3, 0));
    // The second open returns the same pointer and has reread the file.
    EXPECT_EQ(OpenHistory(), window);
    EXPECT_EQ(window->RunList->topLevelItemCount(), 2);
    EXPECT_EQ(window->RunList->topLevelItem(0)->text(0), "15/12/2026 03:00");

    // Closing hides the window but keeps it, so the pointer stays valid for the open that follows.
    window->CloseButton->click();
    EXPECT_FALSE(window->isVisible());
    Append({At(16, 3, 0), At(16, 3, 1), app::RunOutcome::Failed, "o gbak terminou com o código 2", {}});
    EXPECT_EQ(OpenHistory(), window);
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(window->RunList->topLevelItemCount(), 3);
    EXPECT_EQ(window->RunList->topLevelItem(0)->text(1), "Falhou");

    // Escape hides the window just as the close button does.
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

// Reading the history disturbs no run: the window opens during one, without the box the other
// items answer with, and the run's end adds its line to the open window.
TEST_F(HistoryWindowTest, OpensDuringARunAndTheRunsEndShowsInIt) {
    std::vector<std::string> boxes;
    AnswerEveryMessageBox(&boxes);
    // With the core marked busy, the other items answer with a box, but "Histórico" still opens.
    form->Core().SetBusyForTesting(true);
    gui::HistoryWindow* window = OpenHistory();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    form->Core().SetBusyForTesting(false);
    EXPECT_EQ(window->RunList->topLevelItem(0)->text(0), "Nenhum backup registrado ainda.");

    // The window is already open, so the row it gets when the run ends shows it refreshes itself
    // without being reopened.
    form->ExecutarAgora1->trigger();  // the stand-in gbak succeeds
    ASSERT_EQ(window->RunList->topLevelItemCount(), 1);
    EXPECT_EQ(window->RunList->topLevelItem(0)->text(1), "OK");
    EXPECT_EQ(window->RunList->topLevelItem(0)->text(4).toStdString(), form->Core().LastRunNames().backupPath);
    // gtest streams the front box only when the expectation fails, that is, when the list is not
    // empty.
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

TEST_F(HistoryWindowTest, ShowsTheLatestHundredRuns) {
    // Run n starts on day 1 + n / 24 at hour n % 24. Run 104 is 05/12 08:00, and run 5, the oldest
    // of the 100 kept, is 01/12 05:00. Runs 0 to 4 are dropped.
    for (int run = 0; run < 105; ++run) AppendGoodRun(At(1 + run / 24, run % 24, 0));
    QTreeWidget* list = OpenHistory()->RunList;
    ASSERT_EQ(list->topLevelItemCount(), 100);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "05/12/2026 08:00");
    EXPECT_EQ(list->topLevelItem(99)->text(0), "01/12/2026 05:00");
}

// The window opens wide enough for every column, within the screen, also when it was first opened
// on an empty history.
TEST_F(HistoryWindowTest, OpensWideEnoughForItsColumns) {
    gui::HistoryWindow* window = OpenHistory();
    // This is the width it got on an empty history. The second open must not be narrower.
    const int emptyWidth = window->width();
    window->CloseButton->click();
    AppendGoodRun(At(14, 3, 0), 123456789, true);
    Append({At(16, 3, 0), At(16, 3, 1), app::RunOutcome::Failed,
            "I/O error during \"open\" operation for file \"/srv/zop/VENDARIS.FDB\"", {}});
    OpenHistory();
    // The window must be mapped before its width and the header's sections are final.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_GE(window->width(), emptyWidth);
    QTreeWidget* list = window->RunList;
    // Lets pending resize events reach the header before its sections are measured.
    QApplication::processEvents();
    for (int column = 0; column < list->columnCount(); ++column) {
        // Every section is at least as wide as its header and as each cell of its column.
        EXPECT_GE(list->header()->sectionSize(column), list->header()->sectionSizeHint(column)) << column;
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            EXPECT_GE(list->header()->sectionSize(column),
                      list->sizeHintForIndex(list->model()->index(row, column)).width())
                << row << "," << column;
    }
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    // Wide enough, but the whole frame still fits on the primary screen.
    EXPECT_LE(window->frameGeometry().width(), QApplication::primaryScreen()->availableGeometry().width());
}

}  // namespace
}  // namespace gui_testing
