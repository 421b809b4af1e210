#pragma once
// Named shared memory: a block of fixed size that every process of the user opening the same name
// sees. A block that has just been created holds only zero bytes; it exists for as long as any
// process keeps it open (the last one to close it removes the name; a block whose users were all
// killed is found new and empty by the next opener).
// POSIX: shm_open with the user id in the object name, mode 0600. Windows: a file mapping on the
// paging file.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class SharedMemory {
public:
    // Creates or opens the block and maps all of it with write access. Throws platform::Error,
    // naming the object, when the block or its guard is not the user's alone (another user made it
    // first) or stays locked past a bound; TerminationError (termination_watch.h) when a
    // termination signal ends such a wait.
    static std::unique_ptr<SharedMemory> Open(std::string_view name, std::size_t size);
    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    unsigned char* Data() const { return data_; }
    std::size_t Size() const { return size_; }
    // True when this open made the block (it was empty).
    bool Created() const { return created_; }

    class Impl;

private:
    SharedMemory(std::unique_ptr<Impl> impl, unsigned char* data, std::size_t size, bool created);
    std::unique_ptr<Impl> impl_;
    unsigned char* data_;
    std::size_t size_;
    bool created_;
};

// The operating system's name of a named object of a kind ("shm", "mutex", "event"). POSIX: it
// carries the user id so that one user's processes never meet another's. Windows: the bare name, in
// the session's own namespace, as the application server knows it. Exposed for tests and
// diagnostics.
std::string SystemObjectName(std::string_view kind, std::string_view name);

}  // namespace platform
