// A process's events as Windows has them: an unnamed auto-reset event whose handle value is the
// token, and that another process duplicates into itself to set it.

#include "platform/process_event.h"

#include <windows.h>
#include <winternl.h>

#include <cstdint>
#include <string_view>

#include "platform/error.h"
#include "platform/win32/handle.h"

namespace platform {
namespace {

// True when the handle names an event: a value the owner closed may have been reused for another
// kind of object, which must never be touched in its place.
// NtQueryObject is looked up in ntdll, which every process has loaded, rather than linked.
bool IsEvent(HANDLE handle) {
    using QueryObject = NTSTATUS(NTAPI*)(HANDLE, OBJECT_INFORMATION_CLASS, PVOID, ULONG, PULONG);
    static const auto query = reinterpret_cast<QueryObject>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryObject")));
    alignas(PUBLIC_OBJECT_TYPE_INFORMATION) unsigned char buffer[512];
    ULONG length = 0;
    if (!query || query(handle, ObjectTypeInformation, buffer, sizeof buffer, &length) != 0) return false;
    const auto& type = *reinterpret_cast<const PUBLIC_OBJECT_TYPE_INFORMATION*>(buffer);
    return std::wstring_view(type.TypeName.Buffer, type.TypeName.Length / sizeof(wchar_t)) == L"Event";
}

}  // namespace

class ProcessEvent::Impl {
public:
    win32::Handle event;
    bool foreign = false;
};

ProcessEvent::ProcessEvent(std::unique_ptr<Impl> impl, std::uint32_t token) : impl_(std::move(impl)), token_(token) {}
ProcessEvent::~ProcessEvent() = default;

std::unique_ptr<ProcessEvent> ProcessEvent::Create() {
    auto impl = std::make_unique<Impl>();
    impl->event = win32::Handle(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!impl->event.Valid()) throw SystemFailure(Operation::CreateEvent, "", static_cast<int>(::GetLastError()));
    // Handle values of 64-bit Windows fit in 32 bits, so that 32-bit processes can share them.
    const auto token = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(impl->event.Get()));
    return std::unique_ptr<ProcessEvent>(new ProcessEvent(std::move(impl), token));
}

std::unique_ptr<ProcessEvent> ProcessEvent::OpenForeign(std::uint32_t processId, std::uint32_t token) {
    // Another user's process cannot be opened for this: its events stay out of reach.
    win32::Handle owner(::OpenProcess(PROCESS_DUP_HANDLE, FALSE, processId));
    if (!owner.Valid()) return nullptr;
    HANDLE duplicate = nullptr;
    if (!::DuplicateHandle(owner.Get(), reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(token)),
                           ::GetCurrentProcess(), &duplicate, EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, 0))
        return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->event = win32::Handle(duplicate);
    impl->foreign = true;
    if (!IsEvent(impl->event.Get())) return nullptr;
    return std::unique_ptr<ProcessEvent>(new ProcessEvent(std::move(impl), token));
}

void ProcessEvent::Set() { ::SetEvent(impl_->event.Get()); }

bool ProcessEvent::Wait(int timeoutMs) {
    const DWORD timeout = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
    return ::WaitForSingleObject(impl_->event.Get(), timeout) == WAIT_OBJECT_0;
}

// A duplicate is the event as it was when it was opened: once its owner closes it, the owner may
// give the same handle value to a new event, and nothing cheaper than duplicating the value again
// tells the two apart. So an opened event is never trusted to be the current one: whoever keeps
// one opens it anew for every set, which costs one OpenProcess and one DuplicateHandle.
bool ProcessEvent::Withdrawn() const { return impl_->foreign; }

}  // namespace platform
