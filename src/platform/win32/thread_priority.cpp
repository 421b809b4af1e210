#include "platform/thread_priority.h"

#include <windows.h>

namespace platform {
namespace {

// ERROR_THREAD_MODE_ALREADY_BACKGROUND, which MinGW's headers lack.
constexpr DWORD kAlreadyInBackground = 400;

}  // namespace

// Background mode lowers the thread's processor, disk and memory priorities at once. Where the
// system refuses it (Wine does) the processor priority alone goes down, to the level of a
// below-normal process, and never up.
void LowerThisThreadPriority() {
    const HANDLE thread = ::GetCurrentThread();
    if (::SetThreadPriority(thread, THREAD_MODE_BACKGROUND_BEGIN)) return;
    if (::GetLastError() == kAlreadyInBackground) return;
    const int priority = ::GetThreadPriority(thread);
    if (priority != THREAD_PRIORITY_ERROR_RETURN && priority > THREAD_PRIORITY_LOWEST)
        ::SetThreadPriority(thread, THREAD_PRIORITY_LOWEST);
}

}  // namespace platform
