#pragma once
// The tool's own dated copies in a destination folder: what makes a name one. A
// dated copy's name is the destination's name with "_", the run's stamp (a real date and time as
// "yyyymmddhhnn") and the destination's extension, or, for an archive, the stamp, "-", its number
// from 1 to 10 and ".ZIP" or ".CAB". Nothing else in a folder is ever taken for one.

#include <string>
#include <string_view>

namespace app {

// Whether name is a dated copy of the destination whose name part (no folder) is destinationName.
bool IsDatedCopy(std::string_view name, std::string_view destinationName);

// The stamp ("yyyymmddhhnn") of a name that IsDatedCopy accepts.
std::string_view DatedCopyStamp(std::string_view name, std::string_view destinationName);

// The archive number (1 to 10) of a name that IsDatedCopy accepts; 0 for a copy without one.
int DatedCopyNumber(std::string_view name, std::string_view destinationName);

// The suffix of a backup kept after it failed its restore drill, before its stamp.
inline constexpr std::string_view kFailedBackupSuffix = ".falhou-";

// Whether name is a backup that failed its drill, kept in the folder of the destination whose name
// part is destinationName: the destination's name or one of its dated copies, kFailedBackupSuffix
// and a stamp. No pruning counts it.
bool IsFailedBackup(std::string_view name, std::string_view destinationName);

}  // namespace app
