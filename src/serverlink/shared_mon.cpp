/*
 * Keeps the process-wide monitor in a function-local shared_ptr guarded by a mutex. Readers get a
 * copy, so a monitor that is replaced meanwhile stays alive until their call ends. Installing null
 * restores a do-nothing monitor.
 */
#include "serverlink/shared_mon.h"

#include <mutex>

namespace serverlink {
namespace {

std::mutex& MonitorMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<ISharedMon>& Current() {
    static std::shared_ptr<ISharedMon> current = std::make_shared<TVoidSharedMon>();
    return current;
}

}  // namespace

std::shared_ptr<ISharedMon> CurrentSharedMon() {
    std::lock_guard lock(MonitorMutex());
    return Current();
}

void SetSharedMon(std::shared_ptr<ISharedMon> monitor) {
    std::lock_guard lock(MonitorMutex());
    Current() = monitor ? std::move(monitor) : std::make_shared<TVoidSharedMon>();
}

}  // namespace serverlink
