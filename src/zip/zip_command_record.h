#pragma once
// The command record that the binding hands to the zip library's entry point "dzip".
// On a 32-bit target it is the library's fixed 188-byte layout (every field falls on its natural
// alignment, so no packing is needed); on a 64-bit target the same fields in the same order, with
// the address fields pointer-sized, and StructSize giving the record's size.

#include <cstdint>

namespace compression {

// Passed through to a rename handler untouched; only the library knows its layout.
struct DZRename;
using PDZRename = DZRename*;

// Status: (item, percent, user data) -> -1 asks the library to cancel, 0 to go on.
using ZipStatusCallback = std::int32_t (*)(const char* item, std::int32_t percent, void* userData);
// Message: (id, box type, p1, p2, text 1, text 2, user data) -> the answer to the message.
using ZipMessageCallback = std::int32_t (*)(std::int32_t msgId, std::int32_t mbType, std::int32_t p1,
                                            std::int32_t p2, const char* lpsz1, const char* lpsz2,
                                            void* userData);
using ZipRenameCallback = std::int32_t (*)(PDZRename rename, void* userData);

// A flag field holds -1 for a member that is in its set, 0 otherwise.
inline constexpr std::int32_t kRecordTrue = -1;
inline constexpr std::int32_t kRecordFalse = 0;

struct ZipCommandRecord {
    std::int32_t StructSize;
    std::int32_t FunctionCode;
    const char* lpszZipFile;
    const char* lpszItemList;
    ZipStatusCallback MajorCallback;
    void* MajorData;
    ZipStatusCallback MinorCallback;
    void* MinorData;
    std::int32_t DosifyFlag;
    std::int32_t RecurseFlag;
    std::int32_t CompFactor;
    std::int32_t QuietFlag;
    std::int32_t PathForTempFlag;
    const char* lpszTempPath;
    std::int32_t FixFlag;
    std::int32_t FixHarderFlag;
    std::int32_t IncludeVolumeFlag;
    std::int32_t DeleteOriginalFlag;
    std::int32_t GrowExistingFlag;
    std::int32_t NoDirectoryNamesFlag;
    std::int32_t ConvertLFtoCRLFFlag;
    std::int32_t AddCommentFlag;
    const char* lpszComment;
    std::int32_t AfterDateFlag;
    const char* lpszDate;
    std::int32_t OldAsLatestFlag;
    std::int32_t IncludeOnlyFollowingFlag;
    const char* lpszIncludeFollowing;
    std::int32_t ExcludeFollowingFlag;
    const char* lpszExcludeFollowing;
    std::int32_t NoDirectoryEntriesFlag;
    std::int32_t IncludeSysHiddenFlag;
    std::int32_t DontCompressTheseSuffixesFlag;
    const char* lpszStoreSuffixes;
    std::int32_t bDiagnostic;
    std::int32_t EncryptFlag;
    const char* lpszEncryptCode;
    ZipMessageCallback MessageCallback;
    void* MessageData;
    std::uint16_t wMultiVolControl;
    std::uint16_t wZipSubOptions;
    std::uint8_t ZipReserved[8];
    ZipRenameCallback RenameCallback;
    void* RenameData;
    const char* lpszExtProgTitle;
    std::int32_t Extra1;
    std::int32_t Extra2;
};

// The entry point's type: 0 means success.
using DzipEntry = std::int32_t (*)(ZipCommandRecord* command);

}  // namespace compression
