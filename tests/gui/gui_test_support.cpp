/*
 * Sets up the desktop tests' Qt application and gives them bounded ways to wait and to answer
 * modal windows. PumpUntil turns Qt's events and the core's queue until a condition holds. When,
 * WhenModal and the message-box helpers each leave a 20 ms timer, owned by the application and
 * named kPollName, that checks the screen from whatever event loop is turning. DesktopFixture arms
 * a SIGALRM deadline for each test; its destructor deletes those named timers and any message box
 * still open, so nothing carries into the next test.
 */
#include "gui_test_support.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <chrono>

#include "gui/tform1.h"
#include "platform/main_thread_queue.h"

namespace gui_testing {
namespace {

constexpr unsigned kTestSeconds = 120;
constexpr const char* kPollName = "modal-window-poll";

}  // namespace

// argc and argv are static because QApplication keeps references to them for as long as it lives.
QApplication* NewTestApplication() {
    static int argc = 1;
    static char name[] = "fabrano-desktop-tests";
    static char* argv[] = {name, nullptr};
    auto* application = new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    platform::MainThread();  // this thread is the main thread
    return application;
}

// The condition is checked before each 20 ms round of events, so a condition that already holds
// returns true without pumping; once past the deadline it returns false.
bool PumpUntil(const std::function<bool()>& condition, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        platform::ProcessMessages(std::chrono::milliseconds(20));
    }
    return true;
}

void When(std::function<bool()> condition, std::function<void()> action) {
    auto* poll = new QTimer(QApplication::instance());
    poll->setObjectName(kPollName);
    QObject::connect(poll, &QTimer::timeout, poll,
                     [poll, condition = std::move(condition), action = std::move(action)] {
                         if (!condition()) return;
                         // deleteLater is used because the timer is the sender whose slot is
                         // running. stop comes before the action, so a modal loop the action opens
                         // cannot fire this hand a second time.
                         poll->deleteLater();
                         poll->stop();
                         action();
                     });
    poll->start(20);
}

void WhenModal(std::function<void(QWidget* modal)> action, std::function<bool(QWidget* modal)> wanted) {
    When(
        [wanted = std::move(wanted)] {
            // The action reads the active modal widget again rather than receiving it from the
            // condition.
            QWidget* modal = QApplication::activeModalWidget();
            return modal && modal->isVisible() && (!wanted || wanted(modal));
        },
        [action = std::move(action)] { action(QApplication::activeModalWidget()); });
}

void AnswerNextMessageBox(std::string* text) {
    // Another modal window (the progress window) may come up first: wait for the box itself.
    WhenModal(
        [text](QWidget* modal) {
            // No null check is needed: in the same timer tick, the filter below has just accepted
            // this window as a message box.
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (text) *text = box->text().toStdString();
            box->button(QMessageBox::Ok)->click();
        },
        [](QWidget* modal) { return qobject_cast<QMessageBox*>(modal) != nullptr; });
}

// Unlike AnswerNextMessageBox, this timer never stops; only DropWaitingHands or the fixture's
// destructor removes it, finding it by its object name.
void AnswerEveryMessageBox(std::vector<std::string>* texts) {
    auto* poll = new QTimer(QApplication::instance());
    poll->setObjectName(kPollName);
    QObject::connect(poll, &QTimer::timeout, poll, [texts] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        texts->push_back(box->text().toStdString());
        box->button(QMessageBox::Ok)->click();
    });
    poll->start(20);
}

// A test that hangs says so and ends the program, so that the run goes on.
void OnTimeout(int) {
    // Only write and _exit are used, because stdio and normal exit are not async-signal-safe
    // inside a signal handler.
    const char message[] = "\ngui test timed out\n";
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, message, sizeof message - 1);
    ::_exit(1);
}

// Each test has kTestSeconds (120) before SIGALRM ends the whole program.
DesktopFixture::DesktopFixture() {
    ::signal(SIGALRM, OnTimeout);
    ::alarm(kTestSeconds);
}

void DesktopFixture::SetToolScript(const std::string& body) {
    const std::string tool = Path("fb/bin/gbak");
    testing_support::WriteFile(tool, "#!/bin/sh\n" + body);
    ::chmod(tool.c_str(), 0755);
}

std::unique_ptr<gui::TForm1> DesktopFixture::NewForm(const std::string& settings) {
    // The sample installation's BROKERDIR and DESTINO come first; the caller's lines are appended
    // after them.
    WriteConfig("BROKERDIR=" + serverDir + "\nDESTINO=" + Path("copias/BASE.GBK") + "\n" + settings);
    return std::make_unique<gui::TForm1>(configPath);
}

void DesktopFixture::DropWaitingHands() {
    for (QTimer* poll : QApplication::instance()->findChildren<QTimer*>(kPollName)) delete poll;
}

DesktopFixture::~DesktopFixture() {
    ::alarm(0);
    // A hand no modal window came for must not answer the next test's.
    DropWaitingHands();
    // Nor may a box a test left open be taken for the next test's.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(window)) delete box;
}

}  // namespace gui_testing
