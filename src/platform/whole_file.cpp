// Whole-file reads on a held-open file, the same on every system; the links each system follows
// its own way (FollowTrustedLinks).

#include "platform/whole_file.h"

#include <memory>

#include "platform/read_only_file.h"
#include "platform/whole_file_reading.h"

namespace platform {
namespace {

struct OpenedForReading {
    std::unique_ptr<ReadOnlyFile> file;
    std::string name;  // the name it was opened by, as its errors give it
};

OpenedForReading OpenForReading(const std::string& path) {
    OpenedForReading opened{nullptr, FollowTrustedLinks(path)};
    try {
        opened.file = ReadOnlyFile::Open(opened.name);
    } catch (const Error& error) {
        throw error.As(Operation::Read, path);
    }
    return opened;
}

// The opened file from offset to the size it had when opened; less when it has since shrunk.
std::string ReadPart(const OpenedForReading& opened, const std::string& path, std::uint64_t offset) {
    std::string content(static_cast<std::size_t>(opened.file->Size() - offset), '\0');
    try {
        content.resize(opened.file->ReadAt(offset, content.data(), content.size()));
    } catch (const Error& error) {
        throw error.As(Operation::Read, path);
    }
    return content;
}

}  // namespace

std::string ReadWholeFile(const std::string& path, std::size_t sizeLimit) {
    OpenedForReading opened = OpenForReading(path);
    if (opened.file->Size() > sizeLimit)
        throw Error(Operation::Read, path, Problem::TooLarge, ErrorKind::Other,
                    {std::to_string(opened.file->Size()), std::to_string(sizeLimit)});
    return ReadPart(opened, path, 0);
}

std::string ReadLastLines(const std::string& path, std::size_t sizeLimit) {
    OpenedForReading opened = OpenForReading(path);
    const std::uint64_t size = opened.file->Size();
    if (size <= sizeLimit) return ReadPart(opened, path, 0);
    // One byte more, before the limit: a line that starts right at it is whole.
    std::string tail = ReadPart(opened, path, size - sizeLimit - 1);
    const auto firstBreak = tail.find('\n');
    tail.erase(0, firstBreak == std::string::npos ? tail.size() : firstBreak + 1);
    return tail;
}

}  // namespace platform
