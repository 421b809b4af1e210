// The progress window with a real child process standing in for the backup tool: its lines, exit
// codes 0 and 2, a missing tool, a cancel, and a window closed after a cancel.

#include "gui/tfcopy_progress_ib.h"

#include <sys/stat.h>

#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "gui/window_font.h"
#include "gui_test_support.h"
#include "platform/error.h"
#include "platform/files.h"

namespace gui_testing {
namespace {

// What the window showed when it went.
struct ProgressRecord {
    std::vector<std::string> lines;  // top first
    std::string button;
    int windows = 0;
};

class RecordingProgress : public gui::ProgressWindowOnScreen {
public:
    explicit RecordingProgress(ProgressRecord& record) : record_(record) { ++record_.windows; }
    ~RecordingProgress() override {
        record_.lines.clear();
        const QListWidget* list = Window().LMessages;
        for (int row = 0; row < list->count(); ++row) record_.lines.push_back(list->item(row)->text().toStdString());
        record_.button = ButtonText();
    }

private:
    ProgressRecord& record_;
};

class ProgressWindow : public DesktopFixture {
protected:
    ProgressWindow() {
        ibMan.ShowProgress = true;
        ibMan.Filename = Path("db.fdb");
        ibMan.Destination = Path("copias/db.gbk");
        ibMan.ProgressWindows = [this] { return std::make_unique<RecordingProgress>(record); };
    }
    // Acts on the open progress window once its list holds the line.
    void WhenLineShown(const std::string& line, std::function<void(gui::TFCopyProgressIB*)> action) {
        WhenModal([line, action](QWidget* modal) {
            auto* window = dynamic_cast<gui::TFCopyProgressIB*>(modal);
            ASSERT_NE(window, nullptr);
            ASSERT_TRUE(PumpUntil([window, line] {
                return !window->LMessages->findItems(QString::fromStdString(line), Qt::MatchExactly).isEmpty();
            }));
            action(window);
        });
    }

    ProgressRecord record;
};

TEST_F(ProgressWindow, SuccessClosesByItselfWithTheNewestLineOnTop) {
    EXPECT_TRUE(ibMan.Backup(false, true));
    EXPECT_EQ(record.windows, 1);
    EXPECT_EQ(record.lines, (std::vector<std::string>{"0", "", "gbak:closing file", "gbak:readied database"}));
    EXPECT_EQ(record.button, "OK");
    EXPECT_FALSE(ibMan.Running());
}

TEST_F(ProgressWindow, WithoutCloseWhenDoneItWaitsForOk) {
    WhenModal([](QWidget* modal) {
        auto* window = dynamic_cast<gui::TFCopyProgressIB*>(modal);
        ASSERT_TRUE(PumpUntil([window] { return window->BCancel->text() == "OK"; }));
        // The label and the window's title are the manager's texts.
        EXPECT_EQ(window->LProceso->text(), "Progress");
        EXPECT_EQ(window->windowTitle(), "Backup");
        // The program's font, and a label tall enough for its descenders.
        EXPECT_EQ(window->font(), gui::WindowFont());
        EXPECT_GE(window->LProceso->height(), QFontMetrics(window->LProceso->font()).height());
        window->BCancel->click();
    });
    EXPECT_TRUE(ibMan.Backup(false, false));
    EXPECT_EQ(record.button, "OK");
}

TEST_F(ProgressWindow, ExitCodeTwoShowsNoMessageAndFails) {
    SetToolExitCode(2);
    EXPECT_FALSE(ibMan.Backup(false, true));
    ASSERT_FALSE(record.lines.empty());
    EXPECT_EQ(record.lines.front(), "2");
    EXPECT_EQ(record.button, "OK");
}

TEST_F(ProgressWindow, MissingToolIsReportedAndFails) {
    std::remove(Path("fb/bin/gbak").c_str());
    std::string shown;
    AnswerNextMessageBox(&shown);
    EXPECT_FALSE(ibMan.Backup(false, true));
    ASSERT_TRUE(PumpUntil([&] { return !shown.empty(); }));
    EXPECT_EQ(shown, "Error in database copyError in backup processing");
    EXPECT_FALSE(ibMan.LastRunCancelled());
    EXPECT_EQ(record.lines, std::vector<std::string>{"Without result"});
}

TEST_F(ProgressWindow, ReturnAndSpaceDoNothingEscapeCancelsTheToolAndTheRunFails) {
    SetToolScript("echo $$ > \"$(dirname \"$0\")/pid\"\necho started\nsleep 60\n");
    std::string shown;
    WhenLineShown("started", [&shown](gui::TFCopyProgressIB* window) {
        // The close box does nothing while the tool runs.
        QCloseEvent close;
        QCoreApplication::sendEvent(window, &close);
        EXPECT_TRUE(window->isVisible());
        // The list holds the focus and the button is no default: Return and Space change nothing.
        EXPECT_EQ(window->focusWidget(), window->LMessages);
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) QTest::keyClick(window->LMessages, key);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->BCancel->text(), "&Cancel");
        AnswerNextMessageBox(&shown);
        QTest::keyClick(window->LMessages, Qt::Key_Escape);
    });
    EXPECT_FALSE(ibMan.Backup(false, true));
    EXPECT_TRUE(ibMan.LastRunCancelled());
    ASSERT_TRUE(PumpUntil([&] { return !shown.empty(); }));
    EXPECT_EQ(shown, "Operation aborted");
    pid_t tool = std::stoi(testing_support::ReadFile(Path("fb/bin/pid")));
    EXPECT_NE(::kill(tool, 0), 0);
    EXPECT_FALSE(ibMan.Running());
}

TEST_F(ProgressWindow, WindowClosedAfterCancelNeverGetsTheOldWorkersLines) {
    // A tool that shrugs off the interruption and talks on after the window has gone.
    SetToolScript("trap '' INT QUIT\necho started\nsleep 2\necho late line\nexit 0\n");
    WhenLineShown("started", [](gui::TFCopyProgressIB* window) {
        window->BCancel->click();
        window->close();  // allowed once the button was pressed
    });
    EXPECT_FALSE(ibMan.Backup(false, true));
    EXPECT_EQ(record.lines.front(), "started");
    // No new run starts before the old worker has ended.
    EXPECT_TRUE(ibMan.Running());
    try {
        ibMan.Backup(false, true);
        FAIL();
    } catch (const platform::Error& error) {
        EXPECT_STREQ(error.what(), "Server busy");
    }
    ASSERT_TRUE(PumpUntil([this] { return !ibMan.Running(); }));
    // The worker's later lines reached the manager, never a window.
    const auto& recent = ibMan.RecentLines();
    EXPECT_NE(std::find(recent.begin(), recent.end(), "late line"), recent.end());
    EXPECT_EQ(std::find(record.lines.begin(), record.lines.end(), "late line"), record.lines.end());
    EXPECT_EQ(record.windows, 1);
}

}  // namespace
}  // namespace gui_testing
