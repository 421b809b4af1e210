#pragma once
// The read-back by a flag, as the packing benchmark driver (tools/fabrano-pack) calls it. The run
// itself goes through ArchiveFormat.

#include <string>

namespace app {

void ReadArchiveBack(const std::string& archiveName, bool cabinet, const std::string& backupPath);

}  // namespace app
