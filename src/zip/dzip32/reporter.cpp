/*
 * Passes messages and progress to the callbacks in the command record. Major and Minor share
 * Status, which remembers a request to stop.
 */
#include "zip/dzip32/reporter.h"

namespace compression {

void Reporter::Message(std::int32_t id, const std::string& subject, const std::string& reason) const {
    if (command_.MessageCallback)
        command_.MessageCallback(id, 0, 0, 0, subject.c_str(), reason.c_str(), command_.MessageData);
}

bool Reporter::Major(const std::string& item, std::int32_t percent) {
    return Status(command_.MajorCallback, command_.MajorData, item, percent);
}

bool Reporter::Minor(const std::string& item, std::int32_t percent) {
    return Status(command_.MinorCallback, command_.MinorData, item, percent);
}

bool Reporter::Status(ZipStatusCallback callback, void* data, const std::string& item, std::int32_t percent) {
    // A callback that returns -1 cancels for good. Later calls skip the callbacks and keep
    // returning false.
    if (!cancelled_ && callback && callback(item.c_str(), percent, data) == -1) cancelled_ = true;
    return !cancelled_;
}

}  // namespace compression
