// libdzip32: the zip library behind the binding's single entry point. Function code 4 adds the
// item list to the archive; every other code is refused with kDzipUnsupportedFunction.
// Flags it follows: RecurseFlag, NoDirectoryNamesFlag, NoDirectoryEntriesFlag,
// IncludeSysHiddenFlag (wildcards also take hidden names), CompFactor (0 stores, 1 to 9
// deflate levels), Extra1 (deflate threads) and Extra2 (following items still being written; see
// dzip_results.h). Every other field is accepted and left without effect.
// A link, pipe, socket, device or unreadable file met among the items, a folder that cannot be
// listed, and a file gone or unreadable by the time it is written are left out with a message and
// the archive is made with the rest.

#include <algorithm>
#include <string>
#include <vector>

#include "platform/library_export.h"
#include "platform/processors.h"
#include "zip/dzip32/archive_writer.h"
#include "zip/dzip32/dzip_results.h"
#include "zip/dzip32/item_list.h"
#include "zip/dzip32/reporter.h"
#include "zip/zip_command_record.h"

namespace compression {
namespace {

std::int32_t AddItems(const ZipCommandRecord& command) {
    Reporter reporter(command);
    ItemRules rules;
    rules.recurse = command.RecurseFlag != kRecordFalse;
    rules.noDirectoryNames = command.NoDirectoryNamesFlag != kRecordFalse;
    rules.noDirectoryEntries = command.NoDirectoryEntriesFlag != kRecordFalse;
    rules.includeHidden = command.IncludeSysHiddenFlag != kRecordFalse;

    ArchiveItems items;
    for (const std::string& item : SplitItemList(command.lpszItemList)) {
        std::vector<LeftOutFile> leftOut;
        if (!ExpandItem(item, rules, items, leftOut))
            reporter.Message(kDzipMessageItemSkipped, item, "matches nothing");
        for (const LeftOutFile& file : leftOut) reporter.Message(kDzipMessageFileLeftOut, file.path, file.reason);
    }
    if (items.All().empty()) return kDzipNothingToDo;
    WriteOptions options;
    options.level = std::clamp(command.CompFactor, 0, 9);
    options.threads = command.Extra1 > 0 ? std::min(command.Extra1, kDzipMostThreads)
                                         : std::min(platform::UsableProcessors(), kDzipMostThreads);
    options.follow = (command.Extra2 & kDzipFollowWriters) != 0;
    return WriteArchive(command.lpszZipFile, items.All(), options, reporter);
}

}  // namespace
}  // namespace compression

extern "C" FABRANO_EXPORT std::int32_t dzip(compression::ZipCommandRecord* command) {
    using namespace compression;
    if (!command || command->StructSize != static_cast<std::int32_t>(sizeof(ZipCommandRecord))) return kDzipBadCommand;
    if (command->FunctionCode != kDzipAddFunction) return kDzipUnsupportedFunction;
    if (!command->lpszZipFile || !*command->lpszZipFile || !command->lpszItemList) return kDzipBadCommand;
    // Nothing may unwind into the caller, which may not be C++ at all.
    try {
        return AddItems(*command);
    } catch (...) {
        return kDzipWriteError;
    }
}
