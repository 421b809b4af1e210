#pragma once
// TDynaZip: the events through which the zip library talks back while it works, and the plain
// procedures the library calls, which find the component in their last argument.

#include <cstdint>
#include <exception>
#include <functional>

#include "zip/zip_command_record.h"

namespace compression {

using TStatusCallback = std::function<void(const char* szItem, std::int32_t Percent, bool& DoCancel)>;
using TMessageCallback = std::function<void(std::uint16_t MsgID, std::uint16_t mbType, std::int32_t p1, std::int32_t p2,
                                            const char* lpsz1, const char* lpsz2, std::int32_t& RtnResult)>;
using TRenameCallback = std::function<void(PDZRename dzr)>;

class TDynaZip {
public:
    TStatusCallback OnMajorCallback;
    TStatusCallback OnMinorCallback;
    TMessageCallback OnMessageCallback;
    TRenameCallback OnRenameCallback;

protected:
    TDynaZip() = default;
    ~TDynaZip() = default;

    static std::int32_t MajorStatusForwarder(const char* item, std::int32_t percent, void* component);
    static std::int32_t MinorStatusForwarder(const char* item, std::int32_t percent, void* component);
    static std::int32_t MessageForwarder(std::int32_t msgId, std::int32_t mbType, std::int32_t p1, std::int32_t p2,
                                         const char* lpsz1, const char* lpsz2, void* component);
    static std::int32_t RenameForwarder(PDZRename rename, void* component);

    // An exception of a handler cannot cross the library: it is kept, the library is asked to
    // stop, and the exception goes on once the library has returned.
    void RethrowHandlerFailure();

private:
    std::int32_t Status(const TStatusCallback& handler, const char* item, std::int32_t percent);
    void KeepFailure();

    std::exception_ptr handlerFailure_;
};

}  // namespace compression
