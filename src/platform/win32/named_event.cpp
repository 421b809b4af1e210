// Named auto-reset events as Windows has them: an event object under the bare name in the session's
// namespace. Beside it, a small mapping "<name>:owner" holds the owner's process id (0 once it has
// closed the event), so that a holder that keeps the event open learns when setting it reaches
// nobody. Windows keeps a name while anyone holds it open, so a creator that finds one left takes
// that same event over: those who kept it open then reach the new owner.

#include "platform/named_event.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/error.h"
#include "platform/process_info.h"
#include "platform/shared_memory.h"
#include "platform/win32/handle.h"

namespace platform {
namespace {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

std::wstring OwnerRecordName(std::string_view name) { return win32::Wide(SystemObjectName("event", name) + ":owner"); }

}  // namespace

class NamedEvent::Impl {
public:
    win32::Handle event;
    win32::Handle ownerMapping;
    std::atomic<std::uint32_t>* owner = nullptr;  // the owner's process id, 0 when it has closed the event
    bool owns = false;

    ~Impl() {
        if (owner) {
            std::uint32_t self = CurrentProcessId();
            if (owns) owner->compare_exchange_strong(self, 0);
            ::UnmapViewOfFile(owner);
        }
    }

    bool MapOwner() {
        void* view = ::MapViewOfFile(ownerMapping.Get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(std::uint32_t));
        owner = static_cast<std::atomic<std::uint32_t>*>(view);
        return owner != nullptr;
    }
};

NamedEvent::NamedEvent(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
NamedEvent::~NamedEvent() = default;

std::unique_ptr<NamedEvent> NamedEvent::Create(std::string_view name) {
    auto fail = [&name](DWORD code) {
        return Error("Could not create event " + std::string(name) + ": " + SystemErrorText(static_cast<int>(code)),
                     KindOfSystemError(static_cast<int>(code)), static_cast<int>(code));
    };
    auto impl = std::make_unique<Impl>();
    impl->owns = true;
    const std::wstring systemName = win32::Wide(SystemObjectName("event", name));
    impl->event = win32::Handle(::CreateEventW(nullptr, FALSE, FALSE, systemName.c_str()));
    if (!impl->event.Valid()) throw fail(::GetLastError());
    // Taken over from an owner that is gone: it starts not signalled, as a new one does.
    ::ResetEvent(impl->event.Get());
    impl->ownerMapping = win32::Handle(::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                                            sizeof(std::uint32_t), OwnerRecordName(name).c_str()));
    if (!impl->ownerMapping.Valid() || !impl->MapOwner()) throw fail(::GetLastError());
    impl->owner->store(CurrentProcessId());
    return std::unique_ptr<NamedEvent>(new NamedEvent(std::move(impl)));
}

std::unique_ptr<NamedEvent> NamedEvent::Open(std::string_view name) {
    auto impl = std::make_unique<Impl>();
    const std::wstring systemName = win32::Wide(SystemObjectName("event", name));
    impl->event = win32::Handle(::OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, systemName.c_str()));
    if (!impl->event.Valid()) return nullptr;
    impl->ownerMapping =
        win32::Handle(::OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, OwnerRecordName(name).c_str()));
    if (!impl->ownerMapping.Valid() || !impl->MapOwner()) return nullptr;
    auto event = std::unique_ptr<NamedEvent>(new NamedEvent(std::move(impl)));
    if (event->Withdrawn()) return nullptr;  // its owner closed it or ended, but someone still holds it
    return event;
}

// An owner killed before it could clear the record is gone too.
bool NamedEvent::Withdrawn() const {
    if (impl_->owns) return false;
    const std::uint32_t owner = impl_->owner->load();
    return owner == 0 || !ProcessIsRunning(owner);
}

void NamedEvent::Set() { ::SetEvent(impl_->event.Get()); }

bool NamedEvent::Wait(int timeoutMs) {
    const DWORD timeout = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
    return ::WaitForSingleObject(impl_->event.Get(), timeout) == WAIT_OBJECT_0;
}

}  // namespace platform
