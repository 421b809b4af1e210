#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/error.h"

extern char** environ;

namespace platform {

class Process::Impl {
public:
    pid_t pid = -1;
    int outputFd = -1;
    std::mutex mutex;
    bool reaped = false;
    int exitCode = -1;

    ~Impl() {
        if (outputFd >= 0) ::close(outputFd);
        if (pid > 0 && !reaped) {
            // Never leave a zombie or an orphaned tool behind: stop the group and collect it.
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    bool Signal(int signal) {
        std::lock_guard lock(mutex);
        if (reaped) {
            errno = ESRCH;
            return false;
        }
        return ::kill(-pid, signal) == 0;
    }
};

namespace {

std::vector<std::string> MergedEnvironment(const std::vector<std::pair<std::string, std::string>>& extra) {
    std::vector<std::string> merged;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string text = *entry;
        bool replaced = false;
        for (const auto& [name, value] : extra)
            if (text.compare(0, name.size() + 1, name + "=") == 0) replaced = true;
        if (!replaced) merged.push_back(std::move(text));
    }
    for (const auto& [name, value] : extra) merged.push_back(name + "=" + value);
    return merged;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

Process::Process(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Process::~Process() = default;

std::unique_ptr<Process> Process::Start(const ProcessOptions& options) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw Error(std::string("Cannot create a pipe: ") + std::strerror(errno));

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    // A group of its own, so that an interruption reaches the tool and its helpers, not us.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    sigaddset(&defaults, SIGPIPE);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    auto arguments = options.arguments;
    if (arguments.empty()) arguments.push_back(options.program);
    auto environment = MergedEnvironment(options.environment);
    auto argv = Pointers(arguments);
    auto envp = Pointers(environment);

    pid_t pid = -1;
    int result = ::posix_spawn(&pid, options.program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipeFds[1]);
    if (result != 0) {
        ::close(pipeFds[0]);
        throw Error("Cannot start " + options.program + ": " + std::strerror(result));
    }
    auto impl = std::make_unique<Impl>();
    impl->pid = pid;
    impl->outputFd = pipeFds[0];
    return std::unique_ptr<Process>(new Process(std::move(impl)));
}

int Process::Id() const { return impl_->pid; }

std::size_t Process::ReadOutput(char* buffer, std::size_t size) {
    for (;;) {
        ssize_t got = ::read(impl_->outputFd, buffer, size);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) throw Error(std::string("Cannot read the program's output: ") + std::strerror(errno));
    }
}

void Process::CloseOutput() {
    if (impl_->outputFd >= 0) ::close(impl_->outputFd);
    impl_->outputFd = -1;
}

int Process::Wait() {
    // Wait without collecting first, so that a signal sent meanwhile never reaches a recycled id.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(impl_->pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    std::lock_guard lock(impl_->mutex);
    if (impl_->reaped) return impl_->exitCode;
    int status = 0;
    pid_t done;
    do {
        done = ::waitpid(impl_->pid, &status, 0);
    } while (done < 0 && errno == EINTR);
    impl_->reaped = true;
    if (done < 0) return impl_->exitCode = -1;
    if (WIFEXITED(status)) return impl_->exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return impl_->exitCode = 128 + WTERMSIG(status);
    return impl_->exitCode = -1;
}

bool Process::Interrupt() { return impl_->Signal(SIGINT); }

bool Process::Quit() { return impl_->Signal(SIGQUIT); }

}  // namespace platform
