#pragma once
// Reading a finished cabinet back before the backup it holds is deleted: through libmspack, the
// cabinet reader cabextract is built on, not through the library that wrote the cabinet, so that a
// fault of our writer or a write the disk did not keep shows while the backup still exists.

#include <string>

#include "zip/read_back.h"

namespace compression {

// Checks that the cabinet is whole: its size is the one its header records, it holds at least one
// file, each folder's files fill its data end to end and its data blocks are as many as that data
// needs, and every block decompresses (which checks its checksum and its MSZIP data) into exactly
// the size recorded for each file, the backup among them. Throws platform::Error naming the
// archive and what is wrong ("O arquivo compactado <path> não confere ao ser lido de volta: <what>").
void CheckCabinet(const std::string& path, const RequiredEntry& backup);

}  // namespace compression
