/*
 * Resolves a path's real place. Failing that, it resolves the folder and appends the last name.
 * Failing that too, it returns an absolute path unchanged or joins a relative one to the current
 * folder, which is empty when it cannot be read.
 */
#include "platform/canonical_path.h"

#include <unistd.h>

#include "platform/posix/descriptor.h"

namespace platform {

std::string CanonicalPath(const std::string& path) {
    std::string real;
    if (posix::RealPathOf(path, real)) return real;
    const std::string::size_type slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The root is checked so that a file in it gives "/name", not "//name".
    if (posix::RealPathOf(folder, real)) return real == "/" ? "/" + name : real + "/" + name;
    if (!path.empty() && path.front() == '/') return path;
    char here[4096];
    return std::string(::getcwd(here, sizeof here) ? here : "") + "/" + path;
}

}  // namespace platform
