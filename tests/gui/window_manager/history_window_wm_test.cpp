// The history window under openbox, with the fonts and frame of a real desktop: "Histórico" from
// the tray's menu brings it up active, also from minimised or from behind another window, and its
// columns fit without a scroll bar.

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include "app/history/run_history.h"
#include "on_a_desktop.h"

namespace wm_testing {
namespace {

using gui_testing::PumpUntil;

class HistoryWindowOnADesktop : public OnADesktop {
protected:
    // "Histórico" from the tray's menu, as a user chooses it; the window once it is up and active.
    gui::HistoryWindow* History() {
        const QWidget* before = form->History();
        EXPECT_TRUE(OpenTrayMenu());
        EXPECT_TRUE(Choose(form->Historico1));
        // The first choice makes the window; a later one brings the same window up.
        if (!PumpUntil([this] { return form->History() && !form->PopupMenu1->isVisible(); })) return nullptr;
        EXPECT_TRUE(!before || before == form->History());
        EXPECT_TRUE(AwaitActive(*form->History()));
        return form->History();
    }
};

TEST_F(HistoryWindowOnADesktop, HistoricoBringsItUpActiveFromMinimisedOrBehindAndItsColumnsFit) {
    REQUIRE_DESKTOP();
    platform::DateTime start = 0;
    platform::TryEncodeDateTime({2026, 12, 16, 3, 0, 0, 0}, start);
    app::HistoryEntry entry{start, start + 0.001, app::RunOutcome::Ok, "", {}};
    entry.facts.backupName = Path("copias/CORVANTA_202612160300.GBK");
    entry.facts.backupSize = 250'000'000;
    entry.facts.drill = app::RunFacts::Drill{true, "", start + 0.002, 80};
    app::AppendHistory(configPath, entry);
    app::AppendHistory(configPath, {start + 1, start + 1.001, app::RunOutcome::Failed,
                                    "I/O error during \"open\" operation for file \"/opt/zop/VENDARIS.FDB\"", {}});
    Start("");

    gui::HistoryWindow* window = History();
    ASSERT_NE(window, nullptr);
    const auto id = static_cast<std::uint32_t>(window->winId());
    QTreeWidget* list = window->RunList;
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    for (int column = 0; column < list->columnCount(); ++column)
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            EXPECT_GE(list->header()->sectionSize(column),
                      list->sizeHintForIndex(list->model()->index(row, column)).width())
                << row << "," << column;

    ASSERT_TRUE(Xdotool("windowminimize " + std::to_string(id)));
    ASSERT_TRUE(PumpUntil([window] { return window->isMinimized(); }));
    ASSERT_EQ(History(), window);
    EXPECT_FALSE(window->isMinimized());

    QWidget other;
    ASSERT_TRUE(CoverWith(other, *window));
    ASSERT_EQ(History(), window);
    EXPECT_TRUE(StacksAbove(id, static_cast<std::uint32_t>(other.winId())));

    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(PumpUntil([window] { return !window->isVisible(); }));
}

}  // namespace
}  // namespace wm_testing
