/*
 * For the object's lifetime, sets a wakeup that queues ProcessPending onto Qt's event loop and a
 * message pump that runs Qt's events for up to maxWait, then drains the queue; the destructor
 * clears both.
 */
#include "gui/main_thread_hooks.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "platform/main_thread_queue.h"

namespace gui {

MainThreadHooks::MainThreadHooks() {
    auto& queue = platform::MainThread();
    queue.SetWakeup([] {
        // The wakeup needs a live QCoreApplication, and the queued call runs the drain later in
        // the event loop, not inside the caller.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { platform::MainThread().ProcessPending(); }, Qt::QueuedConnection);
    });
    // One slice of Qt's event loop, then whatever the workers queued meanwhile.
    platform::SetMessagePump([](std::chrono::milliseconds maxWait) {
        QEventLoop slice;
        QTimer::singleShot(maxWait, &slice, &QEventLoop::quit);
        slice.exec();
        platform::MainThread().ProcessPending();
    });
}

MainThreadHooks::~MainThreadHooks() {
    platform::SetMessagePump({});
    platform::MainThread().SetWakeup({});
}

}  // namespace gui
