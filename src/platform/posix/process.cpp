#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/child_environment.h"
#include "platform/error.h"
#include "platform/posix/descriptor.h"
#include "platform/thread_priority.h"

extern char** environ;

namespace platform {

class Process::Impl {
public:
    pid_t pid = -1;
    std::string program;  // the name its errors give
    posix::Descriptor output;
    std::mutex mutex;
    bool reaped = false;
    int exitCode = -1;

    ~Impl() {
        output.Close();
        if (pid > 0 && !reaped) {
            // Never leave a zombie or an orphaned tool behind: stop the group and collect it.
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    // False when nothing is left to stop: the program has been waited for already, or its group has
    // emptied. Throws when the system refuses the signal.
    bool Signal(int signal) {
        std::lock_guard lock(mutex);
        if (reaped) return false;
        if (::kill(-pid, signal) == 0) return true;
        if (errno == ESRCH) return false;
        throw SystemFailure(Operation::SignalProgram, program, errno);
    }
};

namespace {

std::vector<std::string> OurEnvironment() {
    std::vector<std::string> ours;
    for (char** entry = environ; entry && *entry; ++entry) ours.emplace_back(*entry);
    return ours;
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

namespace {

// In the child between fork and exec: only calls that are safe there. Reports a failure through
// the error pipe and ends.
[[noreturn]] void StartChild(const char* program, char* const* argv, char* const* envp, int outputFd, int errorFd,
                             pid_t parent, bool lowPriority) {
    // The tool ends with us, even when we are killed outright and cannot stop it ourselves.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    ::setpgid(0, 0);  // a group of its own, so that an interruption reaches the tool and its helpers, not us
    // The child is this one thread: lowering it lowers the tool, and the tool's helpers inherit it.
    if (lowPriority) LowerThisThreadPriority();
    int input = ::open("/dev/null", O_RDONLY);
    if (input < 0 || ::dup2(input, STDIN_FILENO) < 0 || ::dup2(outputFd, STDOUT_FILENO) < 0 ||
        ::dup2(outputFd, STDERR_FILENO) < 0)
        goto failed;
    if (input > STDERR_FILENO) ::close(input);
    {
        // Our handlers must not run in the child: signals stay blocked until they are back to default.
        struct sigaction defaults {};
        defaults.sa_handler = SIG_DFL;
        for (int signal : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM}) ::sigaction(signal, &defaults, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
    }
    ::execve(program, argv, envp);
failed:
    int code = errno;
    while (::write(errorFd, &code, sizeof code) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

}  // namespace

std::unique_ptr<Process> Process::Start(const ProcessOptions& options) {
    auto arguments = options.arguments;
    if (arguments.empty()) arguments.push_back(options.program);
    auto environment = ChildEnvironment(OurEnvironment(), options.environment, EnvironmentNames::CaseSensitive);
    auto argv = Pointers(arguments);
    auto envp = Pointers(environment);

    posix::Descriptor outputRead, outputWrite;
    if (!posix::OpenPipe(outputRead, outputWrite)) throw SystemFailure(Operation::CreatePipe, options.program, errno);
    // The child writes the reason here when it cannot run the program; exec closes it otherwise.
    posix::Descriptor errorRead, errorWrite;
    if (!posix::OpenPipe(errorRead, errorWrite)) throw SystemFailure(Operation::CreatePipe, options.program, errno);
    pid_t parent = ::getpid();
    sigset_t all, before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    pid_t pid = ::fork();
    if (pid == 0)
        StartChild(options.program.c_str(), argv.data(), envp.data(), outputWrite.Get(), errorWrite.Get(), parent,
                   options.lowPriority);
    int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    outputWrite.Close();
    errorWrite.Close();
    int startError = pid < 0 ? forkError : 0;
    if (pid > 0) {
        ssize_t got;
        do {
            got = ::read(errorRead.Get(), &startError, sizeof startError);
        } while (got < 0 && errno == EINTR);
        if (got != static_cast<ssize_t>(sizeof startError)) startError = 0;
    }
    errorRead.Close();
    if (startError != 0) {
        outputRead.Close();
        if (pid > 0) ::waitpid(pid, nullptr, 0);
        throw SystemFailure(Operation::StartProgram, options.program, startError);
    }
    auto impl = std::make_unique<Impl>();
    impl->pid = pid;
    impl->program = options.program;
    impl->output = std::move(outputRead);
    return std::unique_ptr<Process>(new Process(std::move(impl)));
}

int Process::Id() const { return impl_->pid; }

std::size_t Process::ReadOutput(char* buffer, std::size_t size) {
    for (;;) {
        ssize_t got = ::read(impl_->output.Get(), buffer, size);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) throw SystemFailure(Operation::ReadProgramOutput, impl_->program, errno);
    }
}

void Process::CloseOutput() { impl_->output.Close(); }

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
