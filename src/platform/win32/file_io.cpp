/*
 * Wraps the Windows file calls that the platform routines share. Positioned reads and writes pass
 * the offset through an OVERLAPPED built by At, go in pieces a DWORD count can hold, and loop
 * until they are done or the file ends; byte locks take their offset the same way. The time
 * conversions move between the 1601 epoch of FILETIME and Unix seconds. FinalPathOf and FolderOf
 * work on path text. CreateTemporaryBeside and RenameReplacing supply the two halves of writing a
 * file aside and then renaming it over its target.
 */
#include "platform/win32/file_io.h"

#include <algorithm>
#include <random>

namespace platform::win32 {
namespace {

// One ReadFile or WriteFile call takes a DWORD count: larger transfers go in pieces.
constexpr std::size_t kLargestTransfer = std::size_t{1} << 30;

// 100-nanosecond steps between 1601 and 1970.
constexpr std::int64_t kUnixEpochInFileTime = 116444736000000000;

// The offset is split into the low and high 32-bit halves that OVERLAPPED holds; for example,
// 0x100000005 gives Offset 5 and OffsetHigh 1.
OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

}  // namespace

Handle OpenPath(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                SECURITY_ATTRIBUTES* security) {
    return Handle(::CreateFileW(Wide(path).c_str(), access, share, security, disposition, flags, nullptr));
}

bool WriteAll(HANDLE file, const void* data, std::size_t size, std::uint64_t offset) {
    const char* bytes = static_cast<const char*>(data);
    for (std::size_t done = 0; done < size;) {
        const DWORD piece = static_cast<DWORD>(std::min(size - done, kLargestTransfer));
        DWORD written = 0;
        OVERLAPPED at = At(offset + done);
        // With kAtPosition no OVERLAPPED is passed, so the write lands at the handle's position
        // and moves it along. Otherwise each piece goes at offset plus what is already done.
        if (!::WriteFile(file, bytes + done, piece, &written, offset == kAtPosition ? nullptr : &at)) return false;
        // A call that succeeds yet writes nothing would loop for ever, so it is reported as a full
        // disk instead.
        if (written == 0) {
            ::SetLastError(ERROR_DISK_FULL);
            return false;
        }
        done += written;
    }
    return true;
}

bool ReadAllAt(HANDLE file, std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    while (got < size) {
        const DWORD piece = static_cast<DWORD>(std::min(size - got, kLargestTransfer));
        DWORD read = 0;
        OVERLAPPED at = At(offset + got);
        if (!::ReadFile(file, static_cast<char*>(buffer) + got, piece, &read, &at)) {
            // Reading at or past the end is not a failure: got holds whatever came before the end,
            // possibly 0.
            if (::GetLastError() == ERROR_HANDLE_EOF) return true;
            return false;
        }
        if (read == 0) return true;
        got += read;
    }
    return true;
}

bool LockByte(HANDLE file, std::uint64_t offset, bool exclusive, bool failIfHeld) {
    OVERLAPPED at = At(offset);
    const DWORD flags = (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | (failIfHeld ? LOCKFILE_FAIL_IMMEDIATELY : 0);
    // The lock is one byte long (low count 1, high count 0). With failIfHeld the call returns at
    // once instead of waiting for the holder.
    return ::LockFileEx(file, flags, 0, 1, 0, &at) != 0;
}

void UnlockByte(HANDLE file, std::uint64_t offset) {
    OVERLAPPED at = At(offset);
    ::UnlockFileEx(file, 0, 1, 0, &at);
}

UnixTime FromFileTime(const FILETIME& time) {
    const std::int64_t ticks =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime) -
        kUnixEpochInFileTime;
    // Floor division, so that a time before 1970 still has a part of a second in [0, 1 s).
    std::int64_t seconds = ticks / 10000000;
    // For example, 1.5 s before 1970 is -15000000 ticks. That gives seconds -1 and rest -5000000,
    // adjusted to seconds -2 and rest 5000000, which is 500000000 ns.
    std::int64_t rest = ticks % 10000000;
    if (rest < 0) {
        rest += 10000000;
        --seconds;
    }
    return {seconds, rest * 100};
}

FILETIME ToFileTime(std::int64_t seconds, std::int64_t nanoseconds) {
    // Before 1601 there is no file time: the earliest one stands in.
    constexpr std::int64_t kEarliest = -kUnixEpochInFileTime / 10000000;
    // The seconds are capped so that seconds × 10000000 plus the epoch plus at most 9999999
    // nanosecond ticks stays within int64; the - 1 leaves room for those ticks.
    constexpr std::int64_t kLatest = (INT64_MAX - kUnixEpochInFileTime) / 10000000 - 1;
    const std::int64_t ticks = std::clamp(seconds, kEarliest, kLatest) * 10000000 + kUnixEpochInFileTime +
                               std::clamp<std::int64_t>(nanoseconds, 0, 999999999) / 100;
    // The clamp to kEarliest already yields at least 0 ticks. The value is split low half first,
    // as FILETIME holds it.
    const auto value = static_cast<std::uint64_t>(std::max<std::int64_t>(ticks, 0));
    return {static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

bool IdentityOf(HANDLE file, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info)) return false;
    identity.volume = info.dwVolumeSerialNumber;
    // The high half of the file index goes above the low one.
    identity.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

std::string FinalPathOf(HANDLE file) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        // 0 means failure. A length not below the buffer size is the size the call needs, so the
        // buffer grows and the call is repeated.
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(length + 1);
    }
    // "\\?\C:\x" is "C:\x", "\\?\UNC\server\share\x" is "\\server\share\x", where the plain form
    // is short enough for every program the path is handed to.
    constexpr std::wstring_view kLocal = L"\\\\?\\";
    constexpr std::wstring_view kNetwork = L"\\\\?\\UNC\\";
    // The network form keeps two leading backslashes, hence the + 2 when checking the length
    // against MAX_PATH. For example, \\?\UNC\srv\share\x becomes \\srv\share\x.
    if (path.starts_with(kNetwork) && path.size() - kNetwork.size() + 2 < MAX_PATH)
        path.replace(0, kNetwork.size(), L"\\\\");
    else if (path.starts_with(kLocal) && path.size() - kLocal.size() < MAX_PATH)
        path.erase(0, kLocal.size());
    return Narrow(path);
}

std::string FolderOf(const std::string& path) {
    // A drive colon counts as the end of a folder, so C:x gives C: and a bare name gives an empty
    // string.
    const auto end = path.find_last_of("\\/:");
    return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

std::string UpperCase(const std::string& text) {
    std::wstring wide = Wide(text);
    if (!wide.empty()) ::CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    return Narrow(wide);
}

bool DeleteThroughHandle(HANDLE file) {
    // Marks the file for deletion; it goes once the last handle to it closes.
    FILE_DISPOSITION_INFO disposition{TRUE};
    return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

Handle CreateTemporaryBeside(const std::string& target, std::string& temporaryName, SECURITY_ATTRIBUTES* security) {
    // An unpredictable tail: no one prepares something under the name the next write will take.
    static thread_local std::mt19937_64 tails{std::random_device{}()};
    // Up to 100 names are tried, each like target.tmp4242_123456. Only a clash with an existing
    // name moves on to the next try; any other failure returns the empty handle at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryName =
            target + ".tmp" + std::to_string(::GetCurrentProcessId()) + "_" + std::to_string(tails() % 1000000);
        Handle made = OpenPath(temporaryName, GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC, FILE_SHARE_READ,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, security);
        if (made.Valid() || ::GetLastError() != ERROR_FILE_EXISTS) return made;
    }
    return Handle();
}

bool RenameReplacing(const std::string& from, const std::string& to) {
    return ::MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace platform::win32
