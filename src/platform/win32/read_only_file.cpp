#include "platform/read_only_file.h"

#include <windows.h>

#include <algorithm>

#include "platform/error.h"
#include "platform/win32/file_io.h"
#include "platform/win32/handle.h"

namespace platform {
namespace {

Error Unreadable(const std::string& path, DWORD code) {
    return SystemFailure(Operation::OpenToRead, path, static_cast<int>(code));
}

Error IsLink(const std::string& path) {
    return Error(Operation::OpenToRead, path, Problem::IsLink, ErrorKind::AccessDenied);
}

Error NotPlain(const std::string& path, FileType type) {
    return Error(Operation::OpenToRead, path, Problem::NotPlainFile, ErrorKind::Other, {FileTypeName(type)});
}

// Throws unless the attributes are a plain file's.
void RequirePlainFile(const std::string& path, DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) throw IsLink(path);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) throw NotPlain(path, FileType::Folder);
    if (attributes & FILE_ATTRIBUTE_DEVICE) throw NotPlain(path, FileType::CharacterDevice);
}

}  // namespace

class ReadOnlyFile::Impl {
public:
    explicit Impl(win32::Handle opened) : file(std::move(opened)) {}
    win32::Handle file;
};

std::unique_ptr<ReadOnlyFile> ReadOnlyFile::Open(const std::string& path) {
    // Looked at before opening, as merely opening a device can act on it.
    const DWORD attributes = ::GetFileAttributesW(win32::Wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) throw Unreadable(path, ::GetLastError());
    RequirePlainFile(path, attributes);
    // What stands at the name may change in between: the opening follows no link, and what it
    // opened is looked at again. Others may still write, rename and remove the file meanwhile.
    win32::Handle file =
        win32::OpenPath(path, GENERIC_READ, win32::kShareAll, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
    if (!file.Valid()) throw Unreadable(path, ::GetLastError());
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.Get(), &info)) throw Unreadable(path, ::GetLastError());
    RequirePlainFile(path, info.dwFileAttributes);
    switch (::GetFileType(file.Get())) {
        case FILE_TYPE_DISK: break;
        case FILE_TYPE_PIPE: throw NotPlain(path, FileType::Fifo);
        case FILE_TYPE_CHAR: throw NotPlain(path, FileType::CharacterDevice);
        default: throw NotPlain(path, FileType::Unknown);
    }
    const win32::UnixTime written = win32::FromFileTime(info.ftLastWriteTime);
    const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return std::unique_ptr<ReadOnlyFile>(
        new ReadOnlyFile(std::make_unique<Impl>(std::move(file)), path, size, written.seconds, written.nanoseconds));
}

ReadOnlyFile::ReadOnlyFile(std::unique_ptr<Impl> impl, std::string path, std::uint64_t size,
                           std::int64_t modifiedSeconds, std::int64_t modifiedNanoseconds)
    : impl_(std::move(impl)),
      path_(std::move(path)),
      size_(size),
      modifiedSeconds_(modifiedSeconds),
      modifiedNanoseconds_(modifiedNanoseconds) {}

ReadOnlyFile::~ReadOnlyFile() = default;

std::size_t ReadOnlyFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const {
    std::size_t got = 0;
    if (!win32::ReadAllAt(impl_->file.Get(), offset, buffer, size, got)) throw Unreadable(path_, ::GetLastError());
    return got;
}

bool ReadOnlyFile::WriterAtWork() const {
    // The writer's lock on its byte stands in the way of this opening's own, which goes at once.
    if (win32::LockByte(impl_->file.Get(), win32::kWriterAtWorkByte, false, true)) {
        win32::UnlockByte(impl_->file.Get(), win32::kWriterAtWorkByte);
        return false;
    }
    return ::GetLastError() == ERROR_LOCK_VIOLATION;
}

std::int64_t ReadOnlyFile::ModifiedSecondsNow() const {
    FILE_BASIC_INFO info{};
    if (!::GetFileInformationByHandleEx(impl_->file.Get(), FileBasicInfo, &info, sizeof info))
        throw Unreadable(path_, ::GetLastError());
    FILETIME written{static_cast<DWORD>(info.LastWriteTime.QuadPart),
                     static_cast<DWORD>(static_cast<std::uint64_t>(info.LastWriteTime.QuadPart) >> 32)};
    return win32::FromFileTime(written).seconds;
}

std::uint64_t ReadOnlyFile::SizeNow() const {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(impl_->file.Get(), &size)) throw Unreadable(path_, ::GetLastError());
    return static_cast<std::uint64_t>(size.QuadPart);
}

void ReadOnlyFile::WaitForMore(std::uint64_t knownSize, int timeoutMs) const {
    // The folder the file is in now, wherever its name has gone since it was opened.
    std::string folder = win32::FolderOf(win32::FinalPathOf(impl_->file.Get()));
    if (folder.empty()) folder = win32::FolderOf(path_);
    HANDLE change = ::FindFirstChangeNotificationW(win32::Wide(folder.empty() ? "." : folder).c_str(), FALSE,
                                                   FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE);
    if (change == INVALID_HANDLE_VALUE) {
        // No way to be told: a short wait stands in for the news.
        ::Sleep(static_cast<DWORD>(std::clamp(timeoutMs, 0, 10)));
        return;
    }
    // What was written before the watch began is not announced: look once more first.
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(impl_->file.Get(), &size) || static_cast<std::uint64_t>(size.QuadPart) <= knownSize)
        ::WaitForSingleObject(change, static_cast<DWORD>(std::max(timeoutMs, 0)));
    ::FindCloseChangeNotification(change);
}

}  // namespace platform
