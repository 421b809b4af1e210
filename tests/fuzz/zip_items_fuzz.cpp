// The item list: the input is a set of paths, each ended by a NUL byte as paths end on disk. An
// item made for a path either is refused with the user's message or comes back from the zip
// library's parser as exactly that path, alone or among others joined by any blanks; and an entry
// name made from a path never leaves the archive's root.

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/error.h"
#include "zip/dzip32/item_list.h"
#include "zip/zip_item.h"

namespace {

std::vector<std::string> Paths(const std::string& input) {
    std::vector<std::string> paths;
    std::size_t start = 0;
    while (start <= input.size()) {
        std::size_t end = input.find('\0', start);
        if (end == std::string::npos) end = input.size();
        paths.push_back(input.substr(start, end - start));
        start = end + 1;
    }
    return paths;
}

// Every item alone, then all in one list with the blanks between them taken in turn.
void CheckRoundTrip(const std::vector<std::string>& paths, std::string (*makeItem)(const std::string&)) {
    static const char* const kBlanks[] = {" ", "\t", "\r\n", "  \n", "\r"};
    std::vector<std::string> carried;
    std::string list;
    for (const std::string& path : paths) {
        std::string item;
        try {
            item = makeItem(path);
        } catch (const platform::Error&) {
            continue;
        }
        FUZZ_CHECK(compression::SplitItemList(item) == std::vector<std::string>{path});
        if (!carried.empty()) list += kBlanks[carried.size() % std::size(kBlanks)];
        list += item;
        carried.push_back(path);
    }
    FUZZ_CHECK(compression::SplitItemList(list) == carried);
}

void CheckEntryName(const std::string& path) {
    std::string name = compression::EntryNameOf(path);
    FUZZ_CHECK(name.empty() || (name.front() != '/' && name.back() != '/'));
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        std::string step = name.substr(start, end - start);
        FUZZ_CHECK(name.empty() || (!step.empty() && step != "." && step != ".."));
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> paths = Paths(fuzzing::Text(data, size));
    CheckRoundTrip(paths, compression::ZipFileItem);
    CheckRoundTrip(paths, compression::ZipMaskItem);
    for (const std::string& path : paths) CheckEntryName(path);
    return 0;
}
