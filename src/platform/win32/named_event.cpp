// Named auto-reset events as Windows has them: an event object under the bare name in the session's
// namespace. Beside it, a small mapping "<name>:owner" holds the owner's process id (0 once it has
// closed the event), so that a holder that keeps the event open learns when setting it reaches
// nobody. Windows keeps a name while anyone holds it open, so a creator that finds one left takes
// that same event over: those who kept it open then reach the new owner. Both objects are made the
// user's alone; another user's under the name is refused (it could forge the owner's record).

#include "platform/named_event.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/error.h"
#include "platform/process_info.h"
#include "platform/shared_memory.h"
#include "platform/win32/handle.h"
#include "platform/win32/owner_only.h"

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
    // Names the object at fault: the event, or its owner's record.
    auto fail = [](std::string_view object, DWORD code) {
        return SystemFailure(Operation::CreateEvent, std::string(object), static_cast<int>(code));
    };
    auto impl = std::make_unique<Impl>();
    impl->owns = true;
    const std::wstring systemName = win32::Wide(SystemObjectName("event", name));
    win32::NewObjectSecurity eventSecurity(EVENT_ALL_ACCESS);
    impl->event = win32::Handle(::CreateEventW(eventSecurity.Attributes(), FALSE, FALSE, systemName.c_str()));
    if (!impl->event.Valid()) throw fail(name, ::GetLastError());
    win32::RequireOwnKernelObject(impl->event.Get(), name);
    // Taken over from an owner that is gone: it starts not signalled, as a new one does.
    ::ResetEvent(impl->event.Get());
    win32::NewObjectSecurity recordSecurity(FILE_MAP_ALL_ACCESS);
    const std::wstring recordName = OwnerRecordName(name);
    const std::string record = win32::Narrow(recordName);
    impl->ownerMapping =
        win32::Handle(::CreateFileMappingW(INVALID_HANDLE_VALUE, recordSecurity.Attributes(), PAGE_READWRITE, 0,
                                           sizeof(std::uint32_t), recordName.c_str()));
    if (!impl->ownerMapping.Valid()) throw fail(record, ::GetLastError());
    win32::RequireOwnKernelObject(impl->ownerMapping.Get(), record);
    if (!impl->MapOwner()) throw fail(record, ::GetLastError());
    impl->owner->store(CurrentProcessId());
    return std::unique_ptr<NamedEvent>(new NamedEvent(std::move(impl)));
}

std::unique_ptr<NamedEvent> NamedEvent::Open(std::string_view name) {
    auto impl = std::make_unique<Impl>();
    const std::wstring systemName = win32::Wide(SystemObjectName("event", name));
    impl->event =
        win32::Handle(::OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE | READ_CONTROL, FALSE, systemName.c_str()));
    if (!impl->event.Valid() || win32::WhyNotOwnKernelObject(impl->event.Get())) return nullptr;
    impl->ownerMapping = win32::Handle(
        ::OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE | READ_CONTROL, FALSE, OwnerRecordName(name).c_str()));
    if (!impl->ownerMapping.Valid() || win32::WhyNotOwnKernelObject(impl->ownerMapping.Get()) || !impl->MapOwner())
        return nullptr;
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
