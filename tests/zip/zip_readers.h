#pragma once
// A ZIP archive read back by a reader that is not the project's: the stock unzip on POSIX; under
// Windows, where no Linux program runs, libzip's reading side called directly. A cabinet read back
// by cabextract on POSIX, under Windows through libmspack (the library cabextract is built on).

#include <string>
#include <vector>

#include "test_support.h"

namespace zip_testing {

// Tests every entry to its end (sizes and CRC-32 against the central directory), as unzip -t does:
// exit code 0 when the archive holds up, else what is wrong in the output.
testing_support::CommandResult TestZip(const std::string& archive);

// The entry's bytes, as unzip -p gives them.
std::string ZipEntryContent(const std::string& archive, const std::string& entry);

// The entry names in the archive's order, as unzip -Z1 lists them.
std::vector<std::string> ZipEntryNames(const std::string& archive);

// The entry's line of unzip -Z -T (its time as yyyymmdd.hhmmss, local time); under Windows a line
// made of the same parts.
std::string ZipEntryListing(const std::string& archive, const std::string& entry);

// Packs the files (relative to folder, '/' between folders) into folder/archive at level 5 with a
// writer that is not the project's: the stock zip tool on POSIX, libzip's writer under Windows.
bool ZipWithStockTool(const std::string& folder, const std::string& archive, const std::vector<std::string>& files);

// Tests every file of the cabinet (cabextract -q -t): exit code 0 when it holds up.
testing_support::CommandResult TestCabinet(const std::string& cabinet);

// Every file's bytes, one after the other (cabextract -q -p).
std::string CabinetContent(const std::string& cabinet);

// The listing of cabextract -l: a line "size | dd.mm.yyyy hh:mm:ss | name" for each file.
std::string CabinetListing(const std::string& cabinet);

}  // namespace zip_testing
