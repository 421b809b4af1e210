// Named shared memory on shm_open. Windows keeps a named object alive while any handle to it is
// open; here every opener holds a shared flock on the object for as long as it has it open, and the
// one that closes it last (it alone gets the exclusive lock) removes the name. Opening and that
// last close take turns through a guard object of the name.

#include "platform/shared_memory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "platform/error.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/own_object.h"
#include "platform/stable_hash.h"

namespace platform {
namespace {

bool PlainNameCharacter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
}

}  // namespace

std::string SystemObjectName(std::string_view kind, std::string_view name) {
    // Every byte that is not plainly safe in a file name ("/" above all) is written as %XX, so that
    // distinct names stay distinct.
    std::string encoded;
    for (char c : name) {
        auto b = static_cast<unsigned char>(c);
        if (PlainNameCharacter(b)) {
            encoded += c;
        } else {
            char buffer[4];
            std::snprintf(buffer, sizeof buffer, "%%%02X", b);
            encoded += buffer;
        }
    }
    if (encoded.size() > 180) {
        encoded = encoded.substr(0, 160) + "~" + StableHash(name);
    }
    return "/fabrano." + std::to_string(::getuid()) + "." + std::string(kind) + "." + encoded;
}

class SharedMemory::Impl {
public:
    posix::Descriptor block;  // holds the shared flock for as long as it is open
    std::string systemName;
};

SharedMemory::SharedMemory(std::unique_ptr<Impl> impl, unsigned char* data, std::size_t size, bool created)
    : impl_(std::move(impl)), data_(data), size_(size), created_(created) {}

namespace {

// How long a lock on a block or its guard may stay taken: ours are held for microseconds, so a
// longer hold is a stuck process, and the open fails rather than wait for it.
constexpr std::chrono::seconds kLockBound{10};

Error HeldTooLong(const std::string& objectPath) {
    return Error(Operation::UseSharedObject, objectPath, Problem::HeldTooLong, ErrorKind::WouldBlock,
                 {std::to_string(kLockBound.count()) + " s"});
}

// Opening a block and giving up the last hold on it happen one process at a time for each name:
// the decisions they take from the locks (the block is stale, the block is to go) would otherwise
// race, leaving two processes on two different blocks of one name, or one on a block cut short.
// The name's guard object, locked; closing it lets the next process in. Throws platform::Error
// when the guard is not the user's alone or stays locked past the bound.
posix::Descriptor GuardName(const std::string& systemName) {
    const std::string guardName = systemName + ".guard";
    const std::string guardPath = posix::SharedObjectPath(guardName);
    posix::Descriptor guard = posix::OpenOwnSharedObject(guardName, O_RDWR | O_CREAT);
    if (!guard.Valid()) throw SystemFailure(Operation::OpenSharedMemory, guardPath, errno);
    if (!posix::FlockWithin(guard.Get(), LOCK_EX, kLockBound, guardPath)) throw HeldTooLong(guardPath);
    return guard;
}

}  // namespace

std::unique_ptr<SharedMemory> SharedMemory::Open(std::string_view name, std::size_t size) {
    auto impl = std::make_unique<Impl>();
    impl->systemName = SystemObjectName("shm", name);
    // Resetting or sizing the block is part of opening it.
    auto fail = [&name](Operation operation) { return SystemFailure(operation, std::string(name), errno); };
    posix::Descriptor guard = GuardName(impl->systemName);
    posix::Descriptor block = posix::OpenOwnSharedObject(impl->systemName, O_RDWR | O_CREAT);
    if (!block.Valid()) throw fail(Operation::OpenSharedMemory);
    struct stat info {};
    if (::fstat(block.Get(), &info) != 0) throw fail(Operation::OpenSharedMemory);
    // Nobody holds it: whoever had it open is gone, maybe killed before it could remove the name.
    // What a dead process left is no one's: the block starts new and empty, as a Windows mapping
    // does once its last handle is gone.
    if (::flock(block.Get(), LOCK_EX | LOCK_NB) == 0 && info.st_size > 0) {
        if (::ftruncate(block.Get(), 0) != 0) throw fail(Operation::OpenSharedMemory);
        info.st_size = 0;
    }
    bool created = false;
    if (static_cast<std::size_t>(info.st_size) < size) {
        created = info.st_size == 0;  // growing adds only zero bytes
        if (::ftruncate(block.Get(), static_cast<off_t>(size)) != 0) throw fail(Operation::OpenSharedMemory);
    }
    // A shared hold for as long as the block is open, like every other user's.
    const std::string blockPath = posix::SharedObjectPath(impl->systemName);
    if (!posix::FlockWithin(block.Get(), LOCK_SH, kLockBound, blockPath)) throw HeldTooLong(blockPath);
    void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, block.Get(), 0);
    if (data == MAP_FAILED) throw fail(Operation::MapSharedMemory);
    impl->block = std::move(block);
    return std::unique_ptr<SharedMemory>(
        new SharedMemory(std::move(impl), static_cast<unsigned char*>(data), size, created));
}

SharedMemory::~SharedMemory() {
    ::munmap(data_, size_);
    // Only the last holder gets the exclusive lock; it removes the name, so that the next opener
    // finds a new, empty block, as when the last handle of a Windows mapping is closed. Without the
    // guard the name stays: the next opener that finds nobody holding the block empties it.
    try {
        posix::Descriptor guard = GuardName(impl_->systemName);
        if (::flock(impl_->block.Get(), LOCK_EX | LOCK_NB) == 0) ::shm_unlink(impl_->systemName.c_str());
    } catch (const std::exception&) {
    }
    impl_->block.Close();
}

}  // namespace platform
