/*
 * Gives the channel tests their process plumbing. A per-process counter builds unique channel
 * suffixes. Simulator starts the simulator program and collects its output into one buffer, which
 * WaitForLine grows and Lines splits. Child forks a function whose returned text comes back
 * through a pipe once Result drains and reaps it. OpenBlock and BusyChannels map a suffix's shared
 * block and count its busy channels, and WaitUntil polls a condition until a deadline. The buffers
 * hold everything only after Stop or Result, and the destructors call these when a test did not.
 */
#include "channel_test_support.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "serverlink/ip_event.h"
#include "serverlink/ipes_shared_data.h"
#include "test_support.h"
#include "texts/failure_text.h"

namespace channel_testing {

// The process id keeps suffixes apart between test processes and the atomic counter keeps them
// apart within one, so pid 4321 gives "_test_4321_1", then "_test_4321_2".
std::string UniqueSuffix() {
    static std::atomic<int> counter{0};
    return "_test_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
}

Simulator::Simulator(std::vector<std::string> arguments, std::vector<std::pair<std::string, std::string>> environment) {
    platform::ProcessOptions options;
    options.program = testing_support::BinaryFolder() + "/zop-server-sim";
    // The program path is also the first element of the argument list, in the argv[0] position,
    // ahead of the caller's arguments.
    options.arguments.push_back(options.program);
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    options.environment = std::move(environment);
    process_ = platform::Process::Start(options);
}

Simulator::~Simulator() {
    if (!stopped_) Stop();
}

// Only complete lines already buffered are scanned, so a prefix is matched only after its newline
// arrives; every pass rescans all lines, and a read of 0 bytes counts as the end of output.
bool Simulator::WaitForLine(const std::string& prefix) {
    for (;;) {
        for (const auto& line : Lines())
            if (line.rfind(prefix, 0) == 0) return true;
        char buffer[4096];
        std::size_t count = process_->ReadOutput(buffer, sizeof buffer);
        if (count == 0) return false;
        output_.append(buffer, count);
    }
}

int Simulator::Stop() {
    stopped_ = true;
    ::kill(process_->Id(), SIGTERM);
    // Drains until a read gives 0, so after Stop, Lines includes everything the process printed
    // before it ended.
    char buffer[4096];
    while (std::size_t count = process_->ReadOutput(buffer, sizeof buffer)) output_.append(buffer, count);
    return process_->Wait();
}

std::vector<std::string> Simulator::Lines() const {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        auto end = output_.find('\n', start);
        // A trailing piece without its newline is left out, so a half-written line is never
        // returned.
        if (end == std::string::npos) break;
        lines.push_back(output_.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

Child::Child(const std::function<std::string()>& body) {
    int fds[2];
    // If the pipe cannot be made, no fork happens and the object keeps pid -1 and no read end.
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    // In the child, the read end is closed and the result, or the exception text, goes out in one
    // write; _exit then ends the process without running atexit handlers or static destructors.
    if (pid_ == 0) {
        ::close(fds[0]);
        std::string result;
        try {
            result = body();
        } catch (const std::exception& error) {
            result = std::string("exception ") + texts::FailureText(error);
        }
        ssize_t ignored = ::write(fds[1], result.data(), result.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(fds[1]);
    // With the child's write end closed in the parent, reads in Result reach end of file as soon
    // as the child exits.
    readEnd_ = fds[0];
}

Child::~Child() {
    if (!reaped_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        Result();
    }
    if (readEnd_ >= 0) ::close(readEnd_);
}

bool Child::Finished() {
    if (reaped_) return true;
    int status = 0;
    // WNOHANG makes waitpid return 0 while the child runs; only a return equal to the pid marks it
    // reaped, so Result later skips its own wait.
    return ::waitpid(pid_, &status, WNOHANG) == pid_ ? (reaped_ = true) : false;
}

std::string Child::Result() {
    char buffer[4096];
    ssize_t count;
    // The pipe is read to end of file before waitpid, so a child whose text exceeds the pipe
    // buffer is not left blocked in write while the parent waits.
    while (readEnd_ >= 0 && (count = ::read(readEnd_, buffer, sizeof buffer)) > 0)
        result_.append(buffer, static_cast<std::size_t>(count));
    if (readEnd_ >= 0) {
        ::close(readEnd_);
        readEnd_ = -1;
    }
    if (!reaped_) {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        reaped_ = true;
        // The raw waitpid status is used, so a body that returned an empty string after _exit(0)
        // gives "exit 0".
        if (result_.empty()) result_ = "exit " + std::to_string(status);
    }
    return result_;
}

std::unique_ptr<platform::SharedMemory> OpenBlock(const std::string& suffix) {
    return platform::SharedMemory::Open(serverlink::TIPEvent::SharedBlockName(suffix), serverlink::ipes::kBlockSize);
}

int BusyChannels(const platform::SharedMemory& block) {
    serverlink::ipes::SharedData data(block.Data());
    int busy = 0;
    // Counts every channel whose busy word is nonzero, across all kChannelCount channels.
    for (int c = 0; c < serverlink::ipes::kChannelCount; ++c) busy += data.ChannelBusy(c) != 0;
    return busy;
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        // After the deadline the condition is evaluated once more, so a condition that became true
        // during the last sleep still counts.
        if (std::chrono::steady_clock::now() > deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace channel_testing
