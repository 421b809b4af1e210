#pragma once
// The library's side of the record's callbacks: messages and the two status reports, with the
// caller's wish to cancel remembered once it has been given.

#include <cstdint>
#include <string>

#include "zip/zip_command_record.h"

namespace compression {

class Reporter {
public:
    explicit Reporter(const ZipCommandRecord& command) : command_(command) {}

    void Message(std::int32_t id, const std::string& subject, const std::string& reason) const;
    // Whole archive and current item; false once the caller has asked to cancel.
    bool Major(const std::string& item, std::int32_t percent);
    bool Minor(const std::string& item, std::int32_t percent);
    bool Cancelled() const { return cancelled_; }

private:
    bool Status(ZipStatusCallback callback, void* data, const std::string& item, std::int32_t percent);

    const ZipCommandRecord& command_;
    bool cancelled_ = false;
};

}  // namespace compression
