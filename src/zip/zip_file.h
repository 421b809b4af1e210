#pragma once
// TZipFile: the zip library binding. Its properties become one command record, rebuilt before
// every call of the library's entry point; Execute tells whether the library returned 0.

#include <cstdint>

#include "zip/dyna_zip.h"
#include "zip/dzip_library.h"
#include "zip/lp_str.h"
#include "zip/zip_command_record.h"
#include "zip/zip_flags.h"

namespace compression {

class TZipFile : public TDynaZip {
private:
    // First, so that the library is loaded before anything else of the component exists.
    DzipLibrary library_;

public:
    TZipFile() = default;
    TZipFile(const TZipFile&) = delete;

    // Codes outside 1 to 9 return false without calling the library.
    bool Execute(std::int32_t code);
    void FillCommand();

    std::int32_t LastResult() const { return lastResult_; }
    const ZipCommandRecord& Command() const { return command_; }

    std::int32_t CompFactor = 5;
    TZipFlags Options;
    TZipFormats ZipFormats;
    TMultiVolFlags wMultiVolControl;
    TZipSubOptions wZipSubOptions;
    // The record points into these, so their texts must stay put until Execute returns.
    TLPStr lpszZipFile;
    TLPStr lpszItemList;
    TLPStr lpszEncryptCode;
    TLPStr lpszExtProgTitle;
    TLPStr lpszTempPath;
    TLPStr lpszComment;
    TLPStr lpszDate;
    TLPStr lpszIncludeFollowing;
    TLPStr lpszExcludeFollowing;
    TLPStr lpszStoreSuffixes;
    std::int32_t Extra1 = 0;
    std::int32_t Extra2 = 0;

private:
    std::int32_t lastResult_ = 0;
    ZipCommandRecord command_{};
};

}  // namespace compression
