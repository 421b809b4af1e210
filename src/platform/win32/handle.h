#pragma once
// The one owner of a Windows handle, and the conversions every Windows call needs: the tool keeps
// UTF-8 inside and speaks UTF-16 to the W functions.

#include <windows.h>

// The tool calls the W variants by name: the macros of the text variants would rename the
// operations of the same names (platform::Operation).
#undef CreateMutex
#undef OpenMutex
#undef CreateEvent
#undef OpenEvent

#include <string>
#include <string_view>
#include <utility>

namespace platform::win32 {

// Owns a handle and closes it once, on every way out; moves, never copies. Both null and
// INVALID_HANDLE_VALUE count as empty.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() { Close(); }
    Handle(Handle&& other) noexcept : handle_(other.Release()) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            Close();
            handle_ = other.Release();
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE Get() const { return handle_; }
    bool Valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Release() { return std::exchange(handle_, nullptr); }
    // Closes now; false when the system reports the close failed. An empty owner gives true.
    bool Close() {
        HANDLE handle = Release();
        return handle == nullptr || handle == INVALID_HANDLE_VALUE || ::CloseHandle(handle) != 0;
    }

private:
    HANDLE handle_ = nullptr;
};

// UTF-8 to UTF-16 and back; invalid sequences become the replacement character.
std::wstring Wide(std::string_view text);
std::string Narrow(std::wstring_view text);

}  // namespace platform::win32
