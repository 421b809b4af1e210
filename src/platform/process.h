#pragma once
// Child processes started from an argument vector (never through a shell), in a process group of
// their own, with extra environment values and their standard output and error in one pipe. A child
// never outlives the thread that started it: it is killed when that thread ends, also when the
// whole program is killed outright. Windows: the child and what it starts are in a job that ends
// with the Process object or the program; batch files are refused, since they run through a shell.

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct ProcessOptions {
    std::string program;                  // path of the program file
    std::vector<std::string> arguments;   // argument vector, program name first
    std::vector<std::pair<std::string, std::string>> environment;  // added to, or replacing, ours
    bool lowPriority = false;  // yields the processor and the disk to everything else (see thread_priority.h)
};

class Process {
public:
    // Starts the program; throws platform::Error, with the reason, when it cannot be started.
    static std::unique_ptr<Process> Start(const ProcessOptions& options);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    int Id() const;

    // Reads what the program wrote: the number of bytes, 0 at the end of its output; throws
    // platform::Error on a failed read.
    std::size_t ReadOutput(char* buffer, std::size_t size);

    // Stops reading: the program then gets a broken pipe instead of blocking on a full one.
    void CloseOutput();

    // Waits for the program to end and gives its exit code (128 + the signal when a signal ended it).
    int Wait();

    // Console-style interruption of the program's process group: interrupt (Ctrl+C), then quit
    // (Ctrl+Break). Windows: Interrupt sends Ctrl+Break where there is a console and ends the job
    // (the program and what it started) when it cannot be sent or is not obeyed within 5 seconds;
    // Quit ends the job at once. False when nothing is left to stop (the program has been waited for already, or
    // its process group is gone). Throws platform::Error, with the reason, when the system refuses
    // the signal.
    bool Interrupt();
    bool Quit();

    class Impl;

private:
    explicit Process(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
