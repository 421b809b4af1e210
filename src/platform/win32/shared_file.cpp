/*
 * Opens a file that several writers append to together, and writes buffers to it. OpenForWriting
 * opens or creates the path for writing while letting others read and write it too, and hands the
 * handle to the Impl that the SharedFile owns. SeekToEnd moves this handle's own position to the
 * file's current end, and Write passes the data to win32::WriteAll and returns its result. The
 * position belongs to this handle alone, so what other writers add is followed only when SeekToEnd
 * is called again.
 */
#include "platform/shared_file.h"

#include <windows.h>

#include "platform/error.h"
#include "platform/win32/file_io.h"
#include "platform/win32/handle.h"

namespace platform {

class SharedFile::Impl {
public:
    explicit Impl(win32::Handle opened) : file(std::move(opened)) {}
    win32::Handle file;
};

std::unique_ptr<SharedFile> SharedFile::OpenForWriting(const std::string& path) {
    // A file every writer shares: it takes the access its folder hands down, as any other log there.
    win32::Handle file =
        win32::OpenPath(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    if (!file.Valid()) throw SystemFailure(Operation::OpenSharedFile, path, static_cast<int>(::GetLastError()));
    return std::unique_ptr<SharedFile>(new SharedFile(std::make_unique<Impl>(std::move(file))));
}

SharedFile::SharedFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SharedFile::~SharedFile() = default;

void SharedFile::SeekToEnd() {
    // A zero distance from FILE_END puts the position at wherever the file ends at this moment.
    const LARGE_INTEGER none{};
    ::SetFilePointerEx(impl_->file.Get(), none, nullptr, FILE_END);
}

bool SharedFile::Write(std::string_view data) { return win32::WriteAll(impl_->file.Get(), data.data(), data.size()); }

}  // namespace platform
