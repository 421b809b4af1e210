/*
 * Turns TZipFile's properties into the command record and calls the library's entry point with it.
 * Execute rebuilds the record through FillCommand before each call, so nothing from an earlier run
 * survives. It stores the returned code, then calls RethrowHandlerFailure. Set membership becomes
 * -1 or 0 in each flag field, the multi-volume set is remapped to the library's bit weights, and
 * text fields point straight into the TLPStr buffers.
 */
#include "zip/zip_file.h"

namespace compression {
namespace {

template <typename Set, typename Member>
std::int32_t Flag(const Set& set, Member member) {
    // kRecordTrue is -1, the record's value for a member in the set.
    return set.Contains(member) ? kRecordTrue : kRecordFalse;
}

// The library's multi-volume word does not follow the set's bit order.
std::uint16_t MultiVolumeWord(const TMultiVolFlags& flags) {
    struct Weight {
        TMultiVolFlag member;
        std::uint16_t value;
    };
    // For {MV_USEMULTI, MV_WIPE} the word is 32768 | 256 = 33024, while the set's own value would
    // be bits 0 and 3, that is 9.
    static constexpr Weight kWeights[] = {
        {TMultiVolFlag::MV_USEMULTI, 32768}, {TMultiVolFlag::MV_FORMAT, 1},    {TMultiVolFlag::MV_LOWDENSE, 2},
        {TMultiVolFlag::MV_WIPE, 256},       {TMultiVolFlag::MV_SUBDIR, 512},  {TMultiVolFlag::MV_SYSHIDE, 1024},
        {TMultiVolFlag::MV_CDFIRST, 4096},
    };
    std::uint16_t word = 0;
    for (const Weight& weight : kWeights)
        if (flags.Contains(weight.member)) word = static_cast<std::uint16_t>(word | weight.value);
    return word;
}

}  // namespace

bool TZipFile::Execute(std::int32_t code) {
    // Out-of-range codes leave the record and lastResult_ as they were.
    if (code < 1 || code > 9) return false;
    FillCommand();
    command_.FunctionCode = code;
    lastResult_ = library_.Call(&command_);
    // Runs after lastResult_ is stored, so LastResult holds the library's code whatever this call
    // does.
    RethrowHandlerFailure();
    return lastResult_ == 0;
}

void TZipFile::FillCommand() {
    using F = TZipFlag;
    using Z = TZipFormat;
    ZipCommandRecord& c = command_;
    // Resetting zeroes every field not set below, including ZipReserved and the rename and message
    // defaults.
    c = ZipCommandRecord{};
    c.StructSize = static_cast<std::int32_t>(sizeof(ZipCommandRecord));
    c.CompFactor = CompFactor;
    c.Extra1 = Extra1;
    c.Extra2 = Extra2;
    // The object is converted to TDynaZip* before void*, so each user-data field holds the
    // TDynaZip subobject's address, and reading it back needs a cast to TDynaZip*.
    void* self = static_cast<TDynaZip*>(this);
    c.MajorCallback = &MajorStatusForwarder;
    c.MajorData = self;
    c.MinorCallback = &MinorStatusForwarder;
    c.MinorData = self;
    c.MessageCallback = &MessageForwarder;
    c.MessageData = self;
    c.RenameCallback = &RenameForwarder;
    c.RenameData = self;

    c.RecurseFlag = Flag(Options, F::RecurseFlag);
    c.PathForTempFlag = Flag(Options, F::PathForTempFlag);
    c.FixFlag = Flag(Options, F::FixFlag);
    c.FixHarderFlag = Flag(Options, F::FixHarderFlag);
    c.IncludeVolumeFlag = Flag(Options, F::IncludeVolumeFlag);
    c.DeleteOriginalFlag = Flag(Options, F::DeleteOriginalFlag);
    c.GrowExistingFlag = Flag(Options, F::GrowExistingFlag);
    c.NoDirectoryNamesFlag = Flag(Options, F::NoDirectoryNamesFlag);
    c.AddCommentFlag = Flag(Options, F::AddCommentFlag);
    c.AfterDateFlag = Flag(Options, F::AfterDateFlag);
    c.OldAsLatestFlag = Flag(Options, F::OldAsLatestFlag);
    c.IncludeOnlyFollowingFlag = Flag(Options, F::IncludeOnlyFollowingFlag);
    c.ExcludeFollowingFlag = Flag(Options, F::ExcludeFollowingFlag);
    c.NoDirectoryEntriesFlag = Flag(Options, F::NoDirectoryEntriesFlag);
    c.IncludeSysHiddenFlag = Flag(Options, F::IncludeSysHiddenFlag);
    c.bDiagnostic = Flag(Options, F::bDiagnostic);
    c.DosifyFlag = Flag(ZipFormats, Z::DosifyFlag);
    c.EncryptFlag = Flag(ZipFormats, Z::EncryptFlag);
    c.DontCompressTheseSuffixesFlag = Flag(ZipFormats, Z::DontCompressTheseSuffixesFlag);
    c.ConvertLFtoCRLFFlag = Flag(ZipFormats, Z::ConvertLFtoCRLFFlag);
    c.QuietFlag = Flag(ZipFormats, Z::QuietFlag);
    c.wMultiVolControl = MultiVolumeWord(wMultiVolControl);
    // The sub-options word is passed as the set's own bit value, with no remapping.
    c.wZipSubOptions = wZipSubOptions.Value();

    // Text() gives null for a holder without a buffer. These pointers stay valid only while the
    // holders are not changed or resized.
    c.lpszZipFile = lpszZipFile.Text();
    c.lpszItemList = lpszItemList.Text();
    c.lpszEncryptCode = lpszEncryptCode.Text();
    c.lpszExtProgTitle = lpszExtProgTitle.Text();
    c.lpszTempPath = lpszTempPath.Text();
    c.lpszComment = lpszComment.Text();
    c.lpszDate = lpszDate.Text();
    c.lpszIncludeFollowing = lpszIncludeFollowing.Text();
    c.lpszExcludeFollowing = lpszExcludeFollowing.Text();
    c.lpszStoreSuffixes = lpszStoreSuffixes.Text();
}

}  // namespace compression
