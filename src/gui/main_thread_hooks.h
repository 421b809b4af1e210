#pragma once
// Joins the core's main-thread queue to Qt's event loop: work posted by a worker runs on the Qt
// main thread, and the core's waits keep Qt's events moving. Undone with the object.

namespace gui {

class MainThreadHooks {
public:
    MainThreadHooks();
    ~MainThreadHooks();
    MainThreadHooks(const MainThreadHooks&) = delete;
    MainThreadHooks& operator=(const MainThreadHooks&) = delete;
};

}  // namespace gui
