#include "platform/posix/own_object.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "platform/bounded_wait.h"
#include "platform/error.h"

namespace platform::posix {

std::string WhyNotOwnFile(const struct stat& info, uid_t owner) {
    if (!S_ISREG(info.st_mode)) return "não é um arquivo comum";
    if (info.st_uid != owner) return "é de outro usuário (uid " + std::to_string(info.st_uid) + ")";
    if (info.st_nlink != 1) return "tem mais de um nome (" + std::to_string(info.st_nlink) + " links)";
    return "";
}

std::string SharedObjectPath(const std::string& systemName) { return "/dev/shm" + systemName; }

Descriptor OpenOwnSharedObject(const std::string& systemName, int flags) {
    Descriptor object(::shm_open(systemName.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!object.Valid()) return object;
    struct stat info {};
    if (::fstat(object.Get(), &info) != 0)
        throw SystemFailure("não foi possível examinar " + SharedObjectPath(systemName) + ": ", errno);
    std::string why = WhyNotOwnFile(info);
    if (why.empty() && (info.st_mode & 077) != 0) why = "está aberto a outros usuários";
    if (!why.empty()) throw Error("o objeto " + SharedObjectPath(systemName) + " " + why + "; não foi usado");
    return object;
}

bool FlockWithin(int fd, int operation, std::chrono::milliseconds bound) {
    return WaitInSlices(
        [fd, operation](std::chrono::milliseconds slice) {
            if (::flock(fd, operation | LOCK_NB) == 0) return true;
            if (errno != EWOULDBLOCK && errno != EINTR) throw SystemFailure("flock: ", errno);
            // flock has no time-out of its own: look again shortly.
            std::this_thread::sleep_for(std::min(slice, std::chrono::milliseconds(5)));
            return false;
        },
        bound);
}

}  // namespace platform::posix
