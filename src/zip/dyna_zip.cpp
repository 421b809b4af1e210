/*
 * Static forwarders are handed to the zip library as plain callbacks, and each casts its last
 * argument back to the TDynaZip before calling the matching handler. Handler exceptions are caught
 * here because they cannot unwind through the library, and the first one is kept for
 * RethrowHandlerFailure. A status handler that throws also returns the cancel code. Message and
 * rename failures return their usual result.
 */
#include "zip/dyna_zip.h"

namespace compression {
namespace {

constexpr std::int32_t kCancel = -1;
constexpr std::int32_t kGoOn = 0;

TDynaZip* Component(void* data) { return static_cast<TDynaZip*>(data); }

}  // namespace

std::int32_t TDynaZip::Status(const TStatusCallback& handler, const char* item, std::int32_t percent) {
    // With no handler set, the library is told to go on.
    if (!handler) return kGoOn;
    bool doCancel = false;
    try {
        handler(item, percent, doCancel);
    } catch (...) {
        KeepFailure();
        return kCancel;
    }
    return doCancel ? kCancel : kGoOn;
}

void TDynaZip::KeepFailure() {
    // Only the first failure is kept, and later ones are dropped.
    if (!handlerFailure_) handlerFailure_ = std::current_exception();
}

void TDynaZip::RethrowHandlerFailure() {
    if (!handlerFailure_) return;
    std::exception_ptr failure = handlerFailure_;
    // Cleared before rethrowing, so the same failure is not thrown again by a later call.
    handlerFailure_ = nullptr;
    std::rethrow_exception(failure);
}

std::int32_t TDynaZip::MajorStatusForwarder(const char* item, std::int32_t percent, void* component) {
    TDynaZip* self = Component(component);
    return self->Status(self->OnMajorCallback, item, percent);
}

std::int32_t TDynaZip::MinorStatusForwarder(const char* item, std::int32_t percent, void* component) {
    TDynaZip* self = Component(component);
    return self->Status(self->OnMinorCallback, item, percent);
}

std::int32_t TDynaZip::MessageForwarder(std::int32_t msgId, std::int32_t mbType, std::int32_t p1, std::int32_t p2,
                                        const char* lpsz1, const char* lpsz2, void* component) {
    TDynaZip* self = Component(component);
    // Starts at 0, which is what the library gets when no handler is set or the handler throws
    // before setting it.
    std::int32_t result = 0;
    if (!self->OnMessageCallback) return result;
    try {
        self->OnMessageCallback(static_cast<std::uint16_t>(msgId), static_cast<std::uint16_t>(mbType), p1, p2, lpsz1,
                                lpsz2, result);
    } catch (...) {
        self->KeepFailure();
    }
    return result;
}

std::int32_t TDynaZip::RenameForwarder(PDZRename rename, void* component) {
    TDynaZip* self = Component(component);
    if (!self->OnRenameCallback) return 0;
    try {
        self->OnRenameCallback(rename);
    } catch (...) {
        self->KeepFailure();
    }
    return 0;
}

}  // namespace compression
