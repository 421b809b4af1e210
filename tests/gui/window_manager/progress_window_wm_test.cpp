// The progress window of a "Verbose" run under openbox, started from the tray as a user starts it:
// it takes the focus, yet Return and Space typed into it never cancel the backup while Escape does,
// and a cancel is told as one, not as a failure;
// and the tray's menu opens while it is up, its Escape closing only the menu, its commands
// answering "EM PROCESSO DE BACKUP...".

#include <signal.h>

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>

#include "app/history/run_history.h"
#include "gui/tfcopy_progress_ib.h"
#include "on_a_desktop.h"
#include "test_support.h"

namespace wm_testing {
namespace {

using gui_testing::PumpUntil;

constexpr const char* kBusy = "EM PROCESSO DE BACKUP...";

// Counts the presses of a key that reach a widget.
class KeyCounter : public QObject {
public:
    KeyCounter(QWidget& widget, int key) : key_(key) { widget.installEventFilter(this); }
    int presses = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == key_) ++presses;
        return false;
    }

private:
    int key_;
};

class ProgressWindowOnADesktop : public OnADesktop {
protected:
    // Runs the action on the progress window once it is the active window and lists the line.
    void WhenUpWithLine(const std::string& line, std::function<void(gui::TFCopyProgressIB&)> action) {
        gui_testing::WhenModal(
            [this, line, action](QWidget* modal) {
                auto& window = *static_cast<gui::TFCopyProgressIB*>(modal);
                ASSERT_TRUE(PumpUntil([&] {
                    return !window.LMessages->findItems(QString::fromStdString(line), Qt::MatchExactly).isEmpty();
                }));
                ASSERT_TRUE(AwaitActive(window)) << "the window did not take the focus";
                action(window);
            },
            [](QWidget* modal) { return dynamic_cast<gui::TFCopyProgressIB*>(modal) != nullptr; });
    }
    // "Executar Agora" from the tray's menu; returns once the run has ended.
    void RunFromTheTray() {
        ASSERT_TRUE(OpenTrayMenu());
        bool ended = false;
        // The run goes on inside the menu's click; its end comes back to this loop.
        gui_testing::When([this] { return form->Core().Busy(); },
                          [this, &ended] { gui_testing::When([this] { return !form->Core().Busy(); }, [&ended] { ended = true; }); });
        ASSERT_TRUE(Choose(form->ExecutarAgora1));
        ASSERT_TRUE(PumpUntil([&ended] { return ended; }, 90));
    }
    std::string ToolPid() { return testing_support::ReadFile(Path("fb/bin/pid")); }
};

TEST_F(ProgressWindowOnADesktop, ReturnAndSpaceNeverCancelTheBackupEscapeDoes) {
    REQUIRE_DESKTOP();
    Start("VERBOSE=1\nARMAZENAR=1\n");
    SetToolScript("echo $$ > \"$(dirname \"$0\")/pid\"\necho started\nsleep 60\n");
    std::vector<std::string> boxes;
    bool runningAfterTheKeys = false;
    bool iconInTitleBar = false;
    WhenUpWithLine("started", [&](gui::TFCopyProgressIB& window) {
        iconInTitleBar = HasProperty(static_cast<std::uint32_t>(window.winId()), "_NET_WM_ICON");
        ASSERT_EQ(QApplication::focusWidget(), window.LMessages) << "the list does not hold the focus";
        KeyCounter returns(*window.LMessages, Qt::Key_Return), spaces(*window.LMessages, Qt::Key_Space);
        ASSERT_TRUE(Xdotool("key Return space Return"));
        ASSERT_TRUE(PumpUntil([&] { return returns.presses == 2 && spaces.presses == 1; }))
            << "the keys did not reach the list";
        runningAfterTheKeys = window.isVisible() && window.BCancel->text() == "&Cancel" && boxes.empty();
        gui_testing::AnswerEveryMessageBox(&boxes);
        ASSERT_TRUE(Xdotool("key Escape"));
    });
    RunFromTheTray();
    EXPECT_TRUE(runningAfterTheKeys);
    EXPECT_TRUE(iconInTitleBar);
    ASSERT_TRUE(PumpUntil([&] { return !boxes.empty(); }));
    EXPECT_EQ(boxes, std::vector<std::string>{"Operation aborted"});
    EXPECT_TRUE(form->CoolTrayIcon1->toolTip().endsWith(QString::fromUtf8("– cancelado")))
        << form->CoolTrayIcon1->toolTip().toStdString();
    EXPECT_NE(testing_support::ReadFile(app::HistoryPath(configPath)).find("\"result\":\"cancelled\""), std::string::npos);
    EXPECT_FALSE(form->Core().LastRunRecorded());
    EXPECT_NE(::kill(std::stoi(ToolPid()), 0), 0) << "the tool still runs";
}

TEST_F(ProgressWindowOnADesktop, TheTrayMenuAnswersWhileTheWindowIsUp) {
    REQUIRE_DESKTOP();
    Start("VERBOSE=1\nARMAZENAR=1\n");
    // A tool that runs until the test lets it finish.
    SetToolScript("echo started\nwhile [ ! -e \"$(dirname \"$0\")/go\" ]; do sleep 0.05; done\n"
                  "for last; do :; done\necho b > \"$last\"\n");
    std::vector<std::string> boxes;
    bool runningAfterEscape = false;
    WhenUpWithLine("started", [&](gui::TFCopyProgressIB& window) {
        // Escape closes the menu, and only the menu.
        ASSERT_TRUE(OpenTrayMenu());
        ASSERT_TRUE(Xdotool("key Escape"));
        ASSERT_TRUE(PumpUntil([this] { return !form->PopupMenu1->isVisible(); }));
        runningAfterEscape = window.isVisible() && window.BCancel->text() == "&Cancel";
        // Its commands answer as during any run.
        gui_testing::AnswerEveryMessageBox(&boxes);
        for (QAction* item : {form->Configurar1, form->ExecutarAgora1}) {
            const std::size_t before = boxes.size();
            ASSERT_TRUE(OpenTrayMenu());
            ASSERT_TRUE(Choose(item));
            ASSERT_TRUE(PumpUntil([&] { return boxes.size() == before + 1; }));
        }
        testing_support::WriteFile(Path("fb/bin/go"), "");
    });
    RunFromTheTray();
    EXPECT_TRUE(runningAfterEscape);
    EXPECT_EQ(boxes, (std::vector<std::string>{kBusy, kBusy}));
    EXPECT_TRUE(form->Core().LastRunRecorded());
    EXPECT_FALSE(form->isVisible());
}

}  // namespace
}  // namespace wm_testing
