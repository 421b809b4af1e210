#pragma once
// What may stand at a name where a plain file is expected: pipes, devices, links of every sort and
// a file only root reads. Each maker returns false (errno set) when it cannot make one here.

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>

#include "test_support.h"

namespace platform_testing {

inline bool MakeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

// The null device's numbers: nothing happens when it is opened by mistake.
inline bool MakeCharacterDevice(const std::string& path) {
    return ::mknod(path.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0;
}

inline bool MakeLinkToAFile(const std::string& path) {
    testing_support::WriteFile(path + ".target", "secret");
    return ::symlink((path + ".target").c_str(), path.c_str()) == 0;
}

inline bool MakeLinkToAFolder(const std::string& path) { return ::symlink("/usr", path.c_str()) == 0; }

inline bool MakeDanglingLink(const std::string& path) { return ::symlink("nowhere", path.c_str()) == 0; }

inline bool MakeLinkLoop(const std::string& path) { return ::symlink(path.c_str(), path.c_str()) == 0; }

// Readable by root only: seen unreadable from AsOtherUser.
inline bool MakeRootOnlyFile(const std::string& path) {
    testing_support::WriteFile(path, "root's only");
    return ::chmod(path.c_str(), 0600) == 0;
}

}  // namespace platform_testing
