#include "platform/error.h"

namespace platform {

Error SystemFailure(const std::string& prefix, int systemCode) {
    return Error(prefix + SystemErrorText(systemCode), KindOfSystemError(systemCode), systemCode);
}

std::string FormatMessage(std::string_view pattern, std::string_view argument) {
    std::string text(pattern);
    for (std::string_view marker : {"%s", "%d"}) {
        if (auto at = text.find(marker); at != std::string::npos) {
            text.replace(at, marker.size(), argument);
            break;
        }
    }
    return text;
}

}  // namespace platform
