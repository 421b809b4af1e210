// Compiled for 32 bits only: the command record is the library's fixed 188-byte layout.
#include <cstddef>

#include "zip/zip_command_record.h"

using compression::ZipCommandRecord;

// Fails the build on any pointer width but four bytes, so the offsets below are checked only where
// pointers and ints share one size.
static_assert(sizeof(void*) == 4);
static_assert(sizeof(ZipCommandRecord) == 188);
// Each AT use becomes one compile-time check whose message is the field's name, so a moved field
// names itself in the error.
#define AT(field, offset) static_assert(offsetof(ZipCommandRecord, field) == (offset), #field)
AT(StructSize, 0);
AT(FunctionCode, 4);
AT(lpszZipFile, 8);
AT(lpszItemList, 12);
AT(MajorCallback, 16);
AT(MajorData, 20);
AT(MinorCallback, 24);
AT(MinorData, 28);
AT(DosifyFlag, 32);
AT(RecurseFlag, 36);
AT(CompFactor, 40);
AT(QuietFlag, 44);
AT(PathForTempFlag, 48);
AT(lpszTempPath, 52);
AT(FixFlag, 56);
AT(FixHarderFlag, 60);
AT(IncludeVolumeFlag, 64);
AT(DeleteOriginalFlag, 68);
AT(GrowExistingFlag, 72);
AT(NoDirectoryNamesFlag, 76);
AT(ConvertLFtoCRLFFlag, 80);
AT(AddCommentFlag, 84);
AT(lpszComment, 88);
AT(AfterDateFlag, 92);
AT(lpszDate, 96);
AT(OldAsLatestFlag, 100);
AT(IncludeOnlyFollowingFlag, 104);
AT(lpszIncludeFollowing, 108);
AT(ExcludeFollowingFlag, 112);
AT(lpszExcludeFollowing, 116);
AT(NoDirectoryEntriesFlag, 120);
AT(IncludeSysHiddenFlag, 124);
AT(DontCompressTheseSuffixesFlag, 128);
AT(lpszStoreSuffixes, 132);
AT(bDiagnostic, 136);
AT(EncryptFlag, 140);
AT(lpszEncryptCode, 144);
AT(MessageCallback, 148);
AT(MessageData, 152);
AT(wMultiVolControl, 156);
AT(wZipSubOptions, 158);
// ZipReserved spans 160 to 167, eight bytes, so RenameCallback follows at 168; the two 16-bit
// words before it share 156 to 159.
AT(ZipReserved, 160);
AT(RenameCallback, 168);
AT(RenameData, 172);
AT(lpszExtProgTitle, 176);
AT(Extra1, 180);
AT(Extra2, 184);
