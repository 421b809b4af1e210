#pragma once
// Helpers of the event channel tests: channel suffixes of their own, the simulator as a child
// process, forked children that report a text back, and a look into the shared block.

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/shared_memory.h"

namespace channel_testing {

// A suffix no other test (or real server) uses: each test gets a channel of its own.
std::string UniqueSuffix();

// zop-server-sim started from the build's program folder; ready once it has registered.
class Simulator {
public:
    explicit Simulator(std::vector<std::string> arguments,
                       std::vector<std::pair<std::string, std::string>> environment = {});
    ~Simulator();
    // Stops it with SIGTERM, reads the rest of its output and gives the exit code.
    int Stop();
    int Id() const { return process_->Id(); }
    // Every line printed so far (after Stop: all of them).
    std::vector<std::string> Lines() const;
    // Reads output until a line starting with prefix appeared; false when the output ended.
    bool WaitForLine(const std::string& prefix);

private:
    std::unique_ptr<platform::Process> process_;
    std::string output_;
    bool stopped_ = false;
};

// A forked child that runs body and writes its result text into a pipe.
class Child {
public:
    explicit Child(const std::function<std::string()>& body);
    ~Child();
    // Waits for the child; its result text (or "exit <status>" when it wrote none).
    std::string Result();
    bool Finished();  // without waiting
    pid_t Id() const { return pid_; }

private:
    pid_t pid_ = -1;
    int readEnd_ = -1;
    bool reaped_ = false;
    std::string result_;
};

// The channel's shared block for a suffix, opened beside the channel to look into it.
std::unique_ptr<platform::SharedMemory> OpenBlock(const std::string& suffix);
int BusyChannels(const platform::SharedMemory& block);

// Polls until condition holds or the time (ms) is up; gives the last value of condition.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

}  // namespace channel_testing
