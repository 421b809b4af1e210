#include "platform/file_being_written.h"

#include <windows.h>

#include "platform/error.h"
#include "platform/win32/file_io.h"
#include "platform/win32/handle.h"
#include "platform/win32/owner_only.h"

namespace platform {

// Readers tell a file still being written by the lock held here on a byte past any end: locks
// belong to one opening of the file, so a reader in this same process sees it too.
class FileBeingWritten::Impl {
public:
    win32::Handle file;
};

FileBeingWritten::FileBeingWritten(const std::string& path) : impl_(std::make_unique<Impl>()) {
    // Read access alone, which the lock needs, and every sharing: the writer opens the file by
    // its name to fill it, and whoever runs the writer may rename or remove it meanwhile.
    win32::NewObjectSecurity security;
    impl_->file = win32::OpenPath(path, GENERIC_READ, win32::kShareAll, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, security.Attributes());
    if (!impl_->file.Valid() || !win32::LockByte(impl_->file.Get(), win32::kWriterAtWorkByte, true, true))
        throw SystemFailure(Operation::Create, path, static_cast<int>(::GetLastError()));
}

FileBeingWritten::~FileBeingWritten() = default;

void FileBeingWritten::Release() { impl_->file.Close(); }

}  // namespace platform
