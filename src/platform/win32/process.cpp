// Child processes on Windows: CreateProcessW with a command line quoted from the argument vector,
// the output pipe and the null device as the only handles it inherits, and a job object that kills
// the child and all it starts when the job's last handle closes, also when this process is killed
// outright.

#include "platform/process.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <thread>

#include "platform/child_environment.h"
#include "platform/error.h"
#include "platform/win32/child_process.h"
#include "platform/win32/handle.h"

namespace platform {
namespace {

using win32::CommandLine;
using win32::InheritedHandles;
using win32::KillOnCloseJob;

// Exit codes of a child this process ended, as POSIX reports a child ended by SIGINT, SIGQUIT and
// SIGKILL.
constexpr UINT kInterruptedCode = 130;
constexpr UINT kQuitCode = 131;
constexpr UINT kKilledCode = 137;

// How long a child told by Ctrl+Break may take to end before its job is ended: Wine takes the
// event and never delivers it, and a tool may ignore it.
constexpr DWORD kBreakGraceMs = 5000;

int CompareNames(std::wstring_view a, std::wstring_view b) {
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE);
}

// The child's environment as CreateProcessW wants it: each entry ended by a zero, and the block by
// another.
std::wstring EnvironmentBlock(const std::vector<std::pair<std::string, std::string>>& added) {
    std::vector<std::string> ours;
    if (wchar_t* block = ::GetEnvironmentStringsW()) {
        for (const wchar_t* entry = block; *entry; entry += std::wcslen(entry) + 1)
            ours.push_back(win32::Narrow(entry));
        ::FreeEnvironmentStringsW(block);
    }
    std::wstring block;
    for (const auto& entry : ChildEnvironment(ours, added, EnvironmentNames::IgnoringCaseSorted))
        block += win32::Wide(entry) + L'\0';
    if (block.empty()) block += L'\0';
    return block + L'\0';
}

bool EndsWithIgnoringCase(const std::wstring& text, std::wstring_view end) {
    return text.size() >= end.size() &&
           CompareNames(std::wstring_view(text).substr(text.size() - end.size()), end) == CSTR_EQUAL;
}

}  // namespace

class Process::Impl {
public:
    DWORD id = 0;
    win32::Handle process;
    win32::Handle job;
    win32::Handle output;
    std::mutex mutex;
    bool reaped = false;
    int exitCode = -1;
    win32::Handle stopGrace;  // ends the wait of the grace thread early
    std::thread grace;        // ends the job when a Ctrl+Break was not obeyed in time

    ~Impl() {
        output.Close();
        if (!reaped) {
            // Never leave the tool or what it started running: end the job and wait for the child.
            ::TerminateJobObject(job.Get(), kKilledCode);
            ::WaitForSingleObject(process.Get(), INFINITE);
        }
        if (grace.joinable()) {
            ::SetEvent(stopGrace.Get());
            grace.join();
        }
    }

    // False when nothing is left to stop: the child has been waited for already, or every process
    // of its job has ended.
    bool SomethingToStop() {
        if (reaped) return false;
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
        if (::QueryInformationJobObject(job.Get(), JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                        nullptr))
            return accounting.ActiveProcesses > 0;
        return ::WaitForSingleObject(process.Get(), 0) == WAIT_TIMEOUT;
    }

    void EndJob(UINT code) {
        if (!::TerminateJobObject(job.Get(), code))
            throw SystemFailure(Operation::SignalProgram, "", static_cast<int>(::GetLastError()));
    }

    void StartGrace() {
        if (grace.joinable()) return;
        stopGrace = win32::Handle(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!stopGrace.Valid()) {
            EndJob(kInterruptedCode);
            return;
        }
        grace = std::thread([stop = stopGrace.Get(), job = job.Get()] {
            if (::WaitForSingleObject(stop, kBreakGraceMs) == WAIT_TIMEOUT) ::TerminateJobObject(job, kInterruptedCode);
        });
    }
};

Process::Process(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Process::~Process() = default;

std::unique_ptr<Process> Process::Start(const ProcessOptions& options) {
    auto arguments = options.arguments;
    if (arguments.empty()) arguments.push_back(options.program);
    const std::wstring program = win32::Wide(options.program);
    auto failure = [&options](DWORD code) {
        return SystemFailure(Operation::StartProgram, options.program, static_cast<int>(code));
    };
    // Windows would hand a batch file to its command interpreter, a shell after all.
    if (EndsWithIgnoringCase(program, L".bat") || EndsWithIgnoringCase(program, L".cmd"))
        throw failure(ERROR_BAD_EXE_FORMAT);
    std::wstring commandLine = CommandLine(arguments);
    std::wstring environment = EnvironmentBlock(options.environment);

    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, nullptr, 64 * 1024))
        throw SystemFailure(Operation::CreatePipe, "", static_cast<int>(::GetLastError()));
    win32::Handle outputRead(readEnd), outputWrite(writeEnd);
    // The child reads nothing: its input is the null device, as /dev/null on POSIX.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    win32::Handle input(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                      OPEN_EXISTING, 0, nullptr));
    if (!input.Valid()) throw failure(::GetLastError());
    if (!::SetHandleInformation(outputWrite.Get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT))
        throw SystemFailure(Operation::CreatePipe, "", static_cast<int>(::GetLastError()));
    InheritedHandles inherited({outputWrite.Get(), input.Get()});
    if (!inherited.List()) throw failure(::GetLastError());

    win32::Handle job = KillOnCloseJob();
    if (!job.Valid()) throw failure(::GetLastError());

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.Get();
    startup.StartupInfo.hStdOutput = outputWrite.Get();
    startup.StartupInfo.hStdError = outputWrite.Get();
    startup.lpAttributeList = inherited.List();
    // A group of its own, so that Ctrl+Break reaches the tool and its helpers, not us. Without a
    // console of ours the tool gets one without a window instead of popping one up.
    DWORD flags =
        CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED;
    if (::GetConsoleCP() == 0) flags |= CREATE_NO_WINDOW;
    // The class is inherited by what the tool starts. Background mode, which would lower the disk
    // too, can only be entered by a process itself.
    if (options.lowPriority) flags |= BELOW_NORMAL_PRIORITY_CLASS;
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags, environment.data(),
                          nullptr, &startup.StartupInfo, &started))
        throw failure(::GetLastError());
    win32::Handle process(started.hProcess), thread(started.hThread);
    outputWrite.Close();
    input.Close();
    // Wine takes no class from the flags; set, it takes it (for this child only: what the child
    // starts there runs normal again).
    if (options.lowPriority) ::SetPriorityClass(process.Get(), BELOW_NORMAL_PRIORITY_CLASS);
    // In the job before its first instruction, so that nothing it starts escapes the job.
    if (!::AssignProcessToJobObject(job.Get(), process.Get())) {
        const DWORD code = ::GetLastError();
        ::TerminateProcess(process.Get(), kKilledCode);
        ::WaitForSingleObject(process.Get(), INFINITE);
        throw failure(code);
    }
    ::ResumeThread(thread.Get());

    auto impl = std::make_unique<Impl>();
    impl->id = started.dwProcessId;
    impl->process = std::move(process);
    impl->job = std::move(job);
    impl->output = std::move(outputRead);
    return std::unique_ptr<Process>(new Process(std::move(impl)));
}

int Process::Id() const { return static_cast<int>(impl_->id); }

std::size_t Process::ReadOutput(char* buffer, std::size_t size) {
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, UINT_MAX));
    if (::ReadFile(impl_->output.Get(), buffer, wanted, &got, nullptr)) return got;
    const DWORD code = ::GetLastError();
    if (code == ERROR_BROKEN_PIPE) return 0;  // every writer has closed its end
    throw SystemFailure(Operation::ReadProgramOutput, "", static_cast<int>(code));
}

void Process::CloseOutput() { impl_->output.Close(); }

int Process::Wait() {
    ::WaitForSingleObject(impl_->process.Get(), INFINITE);
    std::lock_guard lock(impl_->mutex);
    if (impl_->reaped) return impl_->exitCode;
    DWORD code = 0;
    impl_->reaped = true;
    if (!::GetExitCodeProcess(impl_->process.Get(), &code)) return impl_->exitCode = -1;
    return impl_->exitCode = static_cast<int>(code);
}

// Ctrl+Break reaches only processes on our console: where there is none (a program without a
// console, and always under Wine) or it cannot be sent, the job ends at once; where it was sent, it
// ends when the tool has not obeyed within a few seconds.
bool Process::Interrupt() {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->SomethingToStop()) return false;
    if (::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, impl_->id))
        impl_->StartGrace();
    else
        impl_->EndJob(kInterruptedCode);
    return true;
}

// The hard stop, as SIGQUIT is on POSIX: the whole job ends now.
bool Process::Quit() {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->SomethingToStop()) return false;
    impl_->EndJob(kQuitCode);
    return true;
}

}  // namespace platform
