// The child the Windows backend's tests start: it shows what reached it and plays the part a test
// asks for by its first argument. Built with -municode, so that its arguments come through the C
// runtime's own parser as the database's tools get theirs, in UTF-16.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/named_event.h"
#include "platform/named_mutex.h"
#include "platform/process.h"
#include "platform/process_event.h"
#include "platform/program_handover.h"
#include "platform/shared_memory.h"
#include "platform/win32/handle.h"

namespace {

void Print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// Ends the process but keeps what it holds held until it is killed.
[[noreturn]] void WaitToBeKilled() {
    for (;;) ::Sleep(INFINITE);
}

std::string Self() {
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return platform::win32::Narrow(std::wstring_view(path, length));
}

int Run(const std::vector<std::string>& args) {
    const std::string& role = args.at(1);
    // Every argument after the role, each followed by "|"; something on the error stream; exit 3.
    if (role == "args") {
        std::string shown;
        for (std::size_t i = 2; i < args.size(); ++i) shown += args[i] + "|";
        Print(shown + "\n");
        std::fputs("err\n", stderr);
        return 3;
    }
    // The values of the variables named, each followed by "|" ("-" when unset).
    if (role == "env") {
        std::string shown;
        for (std::size_t i = 2; i < args.size(); ++i) {
            wchar_t value[4096];
            const DWORD length = ::GetEnvironmentVariableW(platform::win32::Wide(args[i]).c_str(), value, 4096);
            shown += (length ? platform::win32::Narrow(std::wstring_view(value, length)) : std::string("-")) + "|";
        }
        Print(shown + "\n");
        return 0;
    }
    // The priority class of this process and of a child it starts without asking for one.
    if (role == "priority") {
        Print(std::to_string(::GetPriorityClass(::GetCurrentProcess())) + "\n");
        if (args.size() > 2) return 0;
        auto child = platform::Process::Start({Self(), {Self(), "priority", "alone"}, {}});
        char buffer[64];
        while (std::size_t got = child->ReadOutput(buffer, sizeof buffer)) Print(std::string(buffer, got));
        return child->Wait();
    }
    // Starts a grandchild that shares the output and sleeps; says "started <grandchild's id>", sleeps.
    if (role == "sleep-with-grandchild") {
        wchar_t line[MAX_PATH * 2];
        std::swprintf(line, std::size(line), L"\"%ls\" sleep", platform::win32::Wide(Self()).c_str());
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
        startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
        for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
            ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        PROCESS_INFORMATION grandchild{};
        if (!::CreateProcessW(nullptr, line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &grandchild))
            return 2;
        Print("started " + std::to_string(grandchild.dwProcessId) + "\n");
        WaitToBeKilled();
    }
    if (role == "sleep") WaitToBeKilled();
    // Hands the rest of its run to itself with the arguments after "hand-over".
    if (role == "hand-over") {
        std::vector<std::string> rest{Self()};
        rest.insert(rest.end(), args.begin() + 2, args.end());
        platform::HandOverTo(Self(), rest);
    }
    // Writes 1 MiB, more than any pipe holds: 0 when all of it went, 4 when a write failed.
    if (role == "flood") {
        const std::string chunk(4096, 'x');
        for (int i = 0; i < 256; ++i)
            if (std::fwrite(chunk.data(), 1, chunk.size(), stdout) != chunk.size() || std::fflush(stdout) != 0)
                return 4;
        return 0;
    }
    // Starts a sleeping child through platform::Process, says "child <its id>", sleeps.
    if (role == "start-child") {
        auto child = platform::Process::Start({Self(), {Self(), "sleep"}, {}});
        Print("child " + std::to_string(child->Id()) + "\n");
        WaitToBeKilled();
    }
    // Sets the event of process <id> with <token>: exit 0 when it could be opened, 1 when not.
    if (role == "set-event") {
        auto event = platform::ProcessEvent::OpenForeign(static_cast<std::uint32_t>(std::stoul(args.at(2))),
                                                         static_cast<std::uint32_t>(std::stoul(args.at(3))));
        if (!event) return 1;
        event->Set();
        return 0;
    }
    // Takes the named mutex, says "held", and is killed holding it.
    if (role == "hold-mutex") {
        auto mutex = platform::NamedMutex::Open(args.at(2));
        mutex->Lock(std::chrono::seconds(60));
        Print("held\n");
        WaitToBeKilled();
    }
    // Opens the block, writes 0x5A in its last byte, says whether it made the block.
    if (role == "write-block") {
        const std::size_t size = std::stoul(args.at(3));
        auto block = platform::SharedMemory::Open(args.at(2), size);
        block->Data()[size - 1] = 0x5A;
        Print(block->Created() ? "created\n" : "opened\n");
        return 0;
    }
    // Makes the named event, says "ready", and is killed owning it.
    if (role == "own-event") {
        auto event = platform::NamedEvent::Create(args.at(2));
        Print("ready\n");
        WaitToBeKilled();
    }
    return 100;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(platform::win32::Narrow(argv[i]));
    if (args.size() < 2) return 100;
    // Bytes as they are: the tests compare them, with no line ends turned into CR LF.
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    try {
        return Run(args);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "echo_child: %s\n", error.what());
        return 101;
    }
}
