#include "platform/new_file.h"

#include <windows.h>

#include "platform/error.h"
#include "platform/win32/file_io.h"
#include "platform/win32/handle.h"
#include "platform/win32/owner_only.h"

namespace platform {

class NewFile::Impl {
public:
    win32::Handle file;
    win32::FileIdentity made;    // which file it is, so that only this one is removed
    std::uint64_t appendAt = 0;  // where the next Write goes
};

namespace {

Error WriteError(const std::string& path, DWORD code) {
    return SystemFailure(Operation::Write, path, static_cast<int>(code));
}

}  // namespace

NewFile::NewFile(const std::string& path) : path_(path), impl_(std::make_unique<Impl>()) {
    // CREATE_NEW takes nothing that stands under the name, a link included. DELETE lets an
    // unfinished file go through the opening itself, whatever its name is by then.
    win32::NewObjectSecurity security;
    impl_->file = win32::OpenPath(path, GENERIC_WRITE | DELETE, FILE_SHARE_READ, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, security.Attributes());
    if (!impl_->file.Valid() || !win32::IdentityOf(impl_->file.Get(), impl_->made)) {
        const DWORD failure = ::GetLastError();
        if (impl_->file.Valid()) win32::DeleteThroughHandle(impl_->file.Get());
        impl_.reset();
        throw SystemFailure(Operation::Create, path, static_cast<int>(failure));
    }
}

NewFile::~NewFile() {
    if (!impl_) return;
    if (impl_->file.Valid()) {
        win32::DeleteThroughHandle(impl_->file.Get());
        return;
    }
    // Closed by a Finish that failed: the name is removed only while it still holds the file made.
    win32::Handle there = win32::OpenPath(path_, DELETE | FILE_READ_ATTRIBUTES, win32::kShareAll, OPEN_EXISTING,
                                          FILE_FLAG_OPEN_REPARSE_POINT);
    win32::FileIdentity identity;
    if (there.Valid() && win32::IdentityOf(there.Get(), identity) && identity == impl_->made)
        win32::DeleteThroughHandle(there.Get());
}

void NewFile::Write(const void* data, std::size_t size) {
    if (!win32::WriteAll(impl_->file.Get(), data, size, impl_->appendAt)) throw WriteError(path_, ::GetLastError());
    impl_->appendAt += size;
}

void NewFile::WriteAt(std::uint64_t offset, const void* data, std::size_t size) {
    if (!win32::WriteAll(impl_->file.Get(), data, size, offset)) throw WriteError(path_, ::GetLastError());
}

void NewFile::SetModifiedTime(std::int64_t seconds, std::int64_t nanoseconds) {
    const FILETIME written = win32::ToFileTime(seconds, nanoseconds);
    if (!::SetFileTime(impl_->file.Get(), nullptr, nullptr, &written)) throw WriteError(path_, ::GetLastError());
}

void NewFile::Finish() {
    if (!impl_->file.Close()) throw WriteError(path_, ::GetLastError());
    impl_.reset();
}

}  // namespace platform
