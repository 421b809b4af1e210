#include "gui_test_support.h"

#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>
#include <chrono>

#include "platform/main_thread_queue.h"

namespace gui_testing {
namespace {

constexpr unsigned kTestSeconds = 120;
constexpr const char* kPollName = "modal-window-poll";

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "gui_tests";
        static char* argv[] = {name, nullptr};
        application_ = new QApplication(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        platform::MainThread();  // this thread is the main thread
    }
    void TearDown() override { delete application_; }

private:
    QApplication* application_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

bool PumpUntil(const std::function<bool()>& condition, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        platform::ProcessMessages(std::chrono::milliseconds(20));
    }
    return true;
}

void WhenModal(std::function<void(QWidget* modal)> action, std::function<bool(QWidget* modal)> wanted) {
    auto* poll = new QTimer(QApplication::instance());
    poll->setObjectName(kPollName);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action = std::move(action), wanted = std::move(wanted)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        if (wanted && !wanted(modal)) return;
        poll->deleteLater();
        poll->stop();
        action(modal);
    });
    poll->start(20);
}

void AnswerNextMessageBox(std::string* text) {
    // Another modal window (the progress window) may come up first: wait for the box itself.
    WhenModal(
        [text](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (text) *text = box->text().toStdString();
            box->button(QMessageBox::Ok)->click();
        },
        [](QWidget* modal) { return qobject_cast<QMessageBox*>(modal) != nullptr; });
}

// A test that hangs says so and ends the program, so that the run goes on.
void OnTimeout(int) {
    const char message[] = "\ngui test timed out\n";
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, message, sizeof message - 1);
    ::_exit(1);
}

DesktopFixture::DesktopFixture() {
    ::signal(SIGALRM, OnTimeout);
    ::alarm(kTestSeconds);
}

DesktopFixture::~DesktopFixture() {
    ::alarm(0);
    // A hand no modal window came for must not answer the next test's.
    for (QTimer* poll : QApplication::instance()->findChildren<QTimer*>(kPollName)) delete poll;
}

}  // namespace gui_testing
