#pragma once
// What starting a child takes on Windows, for Process and HandOverTo alike: the command line the
// child's C runtime parses back into the same arguments, the list of the only handles it inherits,
// and the job that takes it down with us.

#include <windows.h>

#include <string>
#include <vector>

#include "platform/win32/handle.h"

namespace platform::win32 {

// The arguments, program name first, quoted by the C runtime's rules: an argument that is empty or
// holds a blank or a quote mark goes between quote marks, with backslashes doubled where a quote
// mark follows them. The program's name is taken without escapes, as the runtime reads it.
std::wstring CommandLine(const std::vector<std::string>& arguments);

// A job whose processes all end when its last handle closes, none of them able to leave it; empty,
// with GetLastError() set, when it cannot be made.
Handle KillOnCloseJob();

// The attribute list of STARTUPINFOEXW that lets the child inherit these handles and no other.
class InheritedHandles {
public:
    explicit InheritedHandles(std::vector<HANDLE> handles);
    ~InheritedHandles();
    InheritedHandles(const InheritedHandles&) = delete;
    InheritedHandles& operator=(const InheritedHandles&) = delete;

    // Null, with GetLastError() set, when the list could not be made.
    LPPROC_THREAD_ATTRIBUTE_LIST List() const { return list_; }

private:
    std::vector<HANDLE> handles_;
    std::vector<unsigned char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

}  // namespace platform::win32
