// The settings window under openbox, which draws minimise and close boxes whatever the window asks
// for: minimised it goes to the tray and "Configurar" always brings it back normal, raised and
// active; its close box is "Cancelar"; the schedule's timer follows Salvar, Cancelar and the close
// box alike, and stays off while the window waits in the tray with its edits.

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <ostream>

#include "on_a_desktop.h"
#include "test_support.h"

namespace wm_testing {
namespace {

using gui_testing::PumpUntil;

class SettingsWindowOnADesktop : public OnADesktop {
protected:
    std::uint32_t Window() const { return static_cast<std::uint32_t>(form->winId()); }
    // "Configurar" from the tray's menu, as a user chooses it.
    void Configure() {
        ASSERT_TRUE(OpenTrayMenu());
        ASSERT_TRUE(Choose(form->Configurar1));
        ASSERT_TRUE(AwaitActive(*form));
    }
    // The close box, at the right end of the title bar openbox draws.
    // Its place comes from openbox's own account of the frame: Qt's may lag behind it.
    void ClickCloseBox() {
        const FrameExtents frame = FrameOf(Window());
        ASSERT_GT(frame.top, 0) << "no title bar";
        const QRect client = form->geometry();
        ASSERT_TRUE(ClickAt({client.right() + frame.right - 9, client.top() - frame.top / 2}, 1));
    }
    void Click(QWidget* control) { ASSERT_TRUE(ClickAt(control->mapToGlobal(control->rect().center()), 1)); }
    void Minimise() { ASSERT_TRUE(Xdotool("windowminimize " + std::to_string(Window()))); }
};

TEST_F(SettingsWindowOnADesktop, MinimisedItGoesToTheTrayAndConfigurarBringsItBackRaisedAndActive) {
    REQUIRE_DESKTOP();
    Start("BACKOK=1\n");
    Configure();
    Minimise();
    ASSERT_TRUE(PumpUntil([this] { return !form->isVisible() && WindowState(Window()) == 0; }))
        << "still on the screen, or iconified where no taskbar shows it";
    EXPECT_FALSE(form->Timer1.isActive());  // its edits are waiting in the tray

    Configure();
    EXPECT_FALSE(form->isMinimized());

    // Behind another window, it comes to the front.
    QWidget other;
    ASSERT_TRUE(CoverWith(other, *form));
    Configure();
    EXPECT_TRUE(StacksAbove(Window(), static_cast<std::uint32_t>(other.winId())));
}

enum class WayOut { Salvar, Cancelar, CloseBox, Minimise };

struct TimerCase {
    const char* name;
    WayOut way;
    bool ativar;
    bool timerAfter;
};

void PrintTo(const TimerCase& c, std::ostream* out) { *out << c.name; }

class TimerAfterTheWindow : public SettingsWindowOnADesktop, public ::testing::WithParamInterface<TimerCase> {};

TEST_P(TimerAfterTheWindow, FollowsTheScheduleWhicheverWayTheWindowGoes) {
    REQUIRE_DESKTOP();
    const auto& c = GetParam();
    Start(c.ativar ? "BACKOK=1\n" : "BACKOK=0\n");
    Configure();
    ASSERT_FALSE(form->Timer1.isActive());
    switch (c.way) {
        case WayOut::Salvar: Click(form->Button1); break;
        case WayOut::Cancelar: Click(form->Button2); break;
        case WayOut::CloseBox: ClickCloseBox(); break;
        case WayOut::Minimise: Minimise(); break;
    }
    ASSERT_TRUE(PumpUntil([this] { return !form->isVisible(); }));
    EXPECT_EQ(form->Timer1.isActive(), c.timerAfter);
}

INSTANTIATE_TEST_SUITE_P(Table, TimerAfterTheWindow,
                         ::testing::Values(TimerCase{"SalvarWithAtivar", WayOut::Salvar, true, true},
                                           TimerCase{"CancelarWithAtivar", WayOut::Cancelar, true, true},
                                           TimerCase{"CloseBoxWithAtivar", WayOut::CloseBox, true, true},
                                           TimerCase{"CloseBoxWithoutAtivar", WayOut::CloseBox, false, false},
                                           TimerCase{"MinimisedWithAtivar", WayOut::Minimise, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsWindowOnADesktop, TheCloseBoxWaitsForARunStartedFromTheWindow) {
    REQUIRE_DESKTOP();
    Start("BACKOK=1\nARMAZENAR=1\n");
    // A tool that runs until the test lets it finish.
    SetToolScript("while [ ! -e \"$(dirname \"$0\")/go\" ]; do sleep 0.05; done\nfor last; do :; done\necho b > \"$last\"\n");
    Configure();
    int closeRequests = 0;
    struct CloseCounter : QObject {
        int& count;
        explicit CloseCounter(int& c) : count(c) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Close) ++count;
            return false;
        }
    } counter(closeRequests);
    form->installEventFilter(&counter);
    bool visibleAfterTheCloseBox = false;
    gui_testing::When([this] { return form->Core().Busy(); },
                      [&] {
                          ClickCloseBox();
                          gui_testing::When([&] { return closeRequests == 1; },
                                            [&] {
                                                visibleAfterTheCloseBox = form->isVisible();
                                                testing_support::WriteFile(Path("fb/bin/go"), "");
                                            });
                      });
    Click(form->Button3);  // "Executar Agora": the run goes on inside the click
    ASSERT_TRUE(PumpUntil([&] { return closeRequests == 1 && !form->Core().Busy(); }));
    EXPECT_TRUE(visibleAfterTheCloseBox);
    EXPECT_TRUE(form->Core().LastRunRecorded());
    ClickCloseBox();
    ASSERT_TRUE(PumpUntil([this] { return !form->isVisible(); }));
    EXPECT_TRUE(form->Timer1.isActive());
}

}  // namespace
}  // namespace wm_testing
