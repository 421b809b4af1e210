#pragma once
// The one exception type of the tool: a failure that carries the text the user is shown, and what
// kind of failure it was, so that callers decide on the kind and never on the text.

#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

enum class ErrorKind {
    Other,
    NotFound,      // nothing under the name
    Exists,        // something already stands under the name
    AccessDenied,  // the system refused the user (rights, another user's object, a file in use)
    NoSpace,       // the disk or a size limit is full
    Cancelled,     // the run was told to stop
    WouldBlock,    // another holder keeps it, and waiting was not asked for
};

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message, ErrorKind kind = ErrorKind::Other, int systemCode = 0)
        : std::runtime_error(message), kind_(kind), systemCode_(systemCode) {}

    ErrorKind Kind() const { return kind_; }
    // The operating system's own code (errno, or GetLastError() on Windows); 0 when none applies.
    int SystemCode() const { return systemCode_; }

private:
    ErrorKind kind_;
    int systemCode_;
};

// The kind of a failure the operating system reported by its own code (errno on POSIX, a
// GetLastError() value on Windows).
ErrorKind KindOfSystemError(int systemCode);

// The operating system's text for its own error code, in the user's language where it has one.
std::string SystemErrorText(int systemCode);

// An Error whose text is prefix followed by the system's reason for systemCode, of that code's kind.
Error SystemFailure(const std::string& prefix, int systemCode);

// Replaces the first "%s" or "%d" of a message template, as the system's formatted messages do.
std::string FormatMessage(std::string_view pattern, std::string_view argument);

}  // namespace platform
