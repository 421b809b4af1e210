// Named shared memory as Windows has it: a file mapping on the paging file, under the bare name in
// the session's namespace, as the application server names its blocks. The system keeps it while
// any process has it open and drops it with the last handle, so that a block whose users were all
// killed is found new and empty. The block is made the user's alone, and one that another user
// made first under the name is refused: its maker could read or forge what is in it.

#include "platform/shared_memory.h"

#include <windows.h>

#include <cstdint>

#include "platform/error.h"
#include "platform/win32/handle.h"
#include "platform/win32/owner_only.h"

namespace platform {
// The session's namespace keeps one user's objects from another's; the kind needs no place in the
// name, since the application server's names already tell its objects apart.
std::string SystemObjectName(std::string_view, std::string_view name) { return std::string(name); }

class SharedMemory::Impl {
public:
    win32::Handle mapping;
};

SharedMemory::SharedMemory(std::unique_ptr<Impl> impl, unsigned char* data, std::size_t size, bool created)
    : impl_(std::move(impl)), data_(data), size_(size), created_(created) {}

std::unique_ptr<SharedMemory> SharedMemory::Open(std::string_view name, std::size_t size) {
    auto impl = std::make_unique<Impl>();
    const std::wstring systemName = win32::Wide(SystemObjectName("shm", name));
    const auto size64 = static_cast<std::uint64_t>(size);
    win32::NewObjectSecurity security(FILE_MAP_ALL_ACCESS);
    impl->mapping = win32::Handle(::CreateFileMappingW(INVALID_HANDLE_VALUE, security.Attributes(), PAGE_READWRITE,
                                                       static_cast<DWORD>(size64 >> 32), static_cast<DWORD>(size64),
                                                       systemName.c_str()));
    // Read at once: the next call may change it.
    const DWORD code = ::GetLastError();
    if (!impl->mapping.Valid())
        throw SystemFailure(Operation::OpenSharedMemory, std::string(name), static_cast<int>(code));
    const bool created = code != ERROR_ALREADY_EXISTS;
    win32::RequireOwnKernelObject(impl->mapping.Get(), name);
    void* data = ::MapViewOfFile(impl->mapping.Get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, size);
    if (!data) throw SystemFailure(Operation::MapSharedMemory, std::string(name), static_cast<int>(::GetLastError()));
    return std::unique_ptr<SharedMemory>(
        new SharedMemory(std::move(impl), static_cast<unsigned char*>(data), size, created));
}

SharedMemory::~SharedMemory() { ::UnmapViewOfFile(data_); }

}  // namespace platform
