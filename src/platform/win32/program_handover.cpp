// Windows has no exec: the program is started in our place with the same arguments, environment,
// console and standard handles, this process waits for it and ends with its exit code. It runs in a
// job that ends it with us, as a program that took over the process would end when it is killed.

#include "platform/program_handover.h"

#include <windows.h>

#include <cstdio>
#include <memory>

#include "platform/error.h"
#include "platform/win32/child_process.h"
#include "platform/win32/handle.h"

namespace platform {
namespace {

[[noreturn]] void Fail(const std::string& program, DWORD code) {
    throw SystemFailure(Operation::Execute, program, static_cast<int>(code));
}

}  // namespace

void HandOverTo(const std::string& program, const std::vector<std::string>& arguments) {
    std::wstring commandLine = win32::CommandLine(arguments.empty() ? std::vector<std::string>{program} : arguments);
    // Our standard handles, as inheritable copies: the child gets these and nothing else of ours.
    std::vector<win32::Handle> copies;
    HANDLE standard[3] = {};
    const DWORD which[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int i = 0; i < 3; ++i) {
        HANDLE ours = ::GetStdHandle(which[i]);
        HANDLE copy = nullptr;
        if (ours == nullptr || ours == INVALID_HANDLE_VALUE ||
            !::DuplicateHandle(::GetCurrentProcess(), ours, ::GetCurrentProcess(), &copy, 0, TRUE,
                               DUPLICATE_SAME_ACCESS))
            continue;
        standard[i] = copy;
        copies.emplace_back(copy);
    }
    std::vector<HANDLE> inheritable;
    for (const auto& copy : copies) inheritable.push_back(copy.Get());
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED;
    std::unique_ptr<win32::InheritedHandles> inherited;
    if (!inheritable.empty()) {
        inherited = std::make_unique<win32::InheritedHandles>(inheritable);
        if (!inherited->List()) Fail(program, ::GetLastError());
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = standard[0];
        startup.StartupInfo.hStdOutput = standard[1];
        startup.StartupInfo.hStdError = standard[2];
        startup.lpAttributeList = inherited->List();
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
    win32::Handle job = win32::KillOnCloseJob();
    if (!job.Valid()) Fail(program, ::GetLastError());
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(win32::Wide(program).c_str(), commandLine.data(), nullptr, nullptr, !inheritable.empty(),
                          flags, nullptr, nullptr, &startup.StartupInfo, &started))
        Fail(program, ::GetLastError());
    win32::Handle process(started.hProcess), thread(started.hThread);
    copies.clear();
    if (!::AssignProcessToJobObject(job.Get(), process.Get())) {
        const DWORD code = ::GetLastError();
        ::TerminateProcess(process.Get(), 1);
        Fail(program, code);
    }
    ::ResumeThread(thread.Get());
    // Ctrl+C and Ctrl+Break are the program's to answer now; this process only waits for its end.
    // (Set after the start: the child would inherit it.)
    ::SetConsoleCtrlHandler(nullptr, TRUE);
    ::WaitForSingleObject(process.Get(), INFINITE);
    DWORD code = 1;
    ::GetExitCodeProcess(process.Get(), &code);
    std::fflush(nullptr);
    ::ExitProcess(code);
}

}  // namespace platform
