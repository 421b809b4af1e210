// The test helpers that need the Windows system.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_support.h"

namespace testing_support {

TemporaryFolder::TemporaryFolder() {
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        // A random number names the candidate; create_directory returns false when the name
        // already exists, so another is tried, up to 100 times.
        auto candidate = std::filesystem::temp_directory_path() / ("fabrano-test-" + std::to_string(random()));
        if (std::filesystem::create_directory(candidate)) path_ = candidate.string();
    }
    if (path_.empty()) throw std::runtime_error("no temporary folder could be made");
}

// Both the C runtime's copy of the environment and the process's, which the programs it starts get.
ScopedEnvironment::ScopedEnvironment(std::string name, const std::string& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) {
        hadValue_ = true;
        oldValue_ = old;
    }
    ::_putenv_s(name_.c_str(), value.c_str());
    ::SetEnvironmentVariableA(name_.c_str(), value.c_str());
}

ScopedEnvironment::~ScopedEnvironment() {
    ::_putenv_s(name_.c_str(), hadValue_ ? oldValue_.c_str() : "");
    ::SetEnvironmentVariableA(name_.c_str(), hadValue_ ? oldValue_.c_str() : nullptr);
}

CommandResult RunCommand(const std::string& commandLine) {
    CommandResult result;
    // Binary mode keeps the child's CR LF line ends in the output; _pclose then returns the
    // command's exit code.
    FILE* pipe = ::_popen((commandLine + " 2>&1").c_str(), "rb");
    if (!pipe) return result;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
    result.exitCode = ::_pclose(pipe);
    return result;
}

namespace {

std::wstring Wide(const std::string& text) {
    // Empty text returns early, since a zero length makes the conversion fail.
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    // The first call measures the wide length and the second fills a buffer of that size.
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

// One argument as the C runtime's parser reads it back: quoted, backslashes before a quote doubled.
std::wstring Quoted(const std::wstring& argument) {
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, plus one more to escape the quote; elsewhere
        // they are copied as counted.
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, L'\\');
    return quoted + L"\"";
}

// This process's environment block without the variables named in unset (compared without case).
std::wstring EnvironmentWithout(const std::vector<std::string>& unset) {
    std::wstring block;
    wchar_t* strings = ::GetEnvironmentStringsW();
    // The block is NUL-separated NAME=value entries, ended by an empty entry.
    for (const wchar_t* entry = strings; *entry; entry += std::wcslen(entry) + 1) {
        const std::wstring text(entry);
        bool dropped = false;
        for (const std::string& name : unset) {
            const std::wstring prefix = Wide(name) + L"=";
            // The "NAME=" prefix avoids dropping longer names that share the start; with unset
            // {"path"}, an entry "Path=..." is dropped.
            dropped = dropped ||
                      (text.size() >= prefix.size() && ::_wcsnicmp(text.c_str(), prefix.c_str(), prefix.size()) == 0);
        }
        if (!dropped) block += text + L'\0';
    }
    ::FreeEnvironmentStringsW(strings);
    // The extra NUL ends the block as CreateProcessW expects.
    return block + L'\0';
}

}  // namespace

CommandResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& unset) {
    CommandResult result;
    // Both pipe ends are made inheritable, and then the read end is excluded so that the child
    // holds only the write end.
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherited, 0)) return result;
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    std::wstring commandLine = Quoted(Wide(program));
    for (const std::string& argument : arguments) commandLine += L" " + Quoted(Wide(argument));
    std::wstring environment = EnvironmentWithout(unset);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    // CreateProcessW may modify the command line, hence the writable buffer;
    // CREATE_UNICODE_ENVIRONMENT matches the wide block.
    const BOOL started = ::CreateProcessW(Wide(program).c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                          CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr, &startup, &process);
    ::CloseHandle(writeEnd);
    if (started) {
        char buffer[4096];
        DWORD got = 0;
        while (::ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) result.output.append(buffer, got);
        ::WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        // If the start or the query fails, exitCode stays -1.
        if (::GetExitCodeProcess(process.hProcess, &code)) result.exitCode = static_cast<int>(code);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    ::CloseHandle(readEnd);
    return result;
}

bool SetModifiedTime(const std::string& path, const std::string& when) {
    SYSTEMTIME local{}, universal{};
    // Accepts "yyyy-mm-dd hh:mm:ss" only; any other shape returns false before the file is
    // touched.
    if (std::sscanf(when.c_str(), "%hu-%hu-%hu %hu:%hu:%hu", &local.wYear, &local.wMonth, &local.wDay, &local.wHour,
                    &local.wMinute, &local.wSecond) != 6)
        return false;
    FILETIME time;
    // A null zone means the current time zone, so the local time is converted to UTC as file times
    // require.
    if (!::TzSpecificLocalTimeToSystemTime(nullptr, &local, &universal) || !::SystemTimeToFileTime(&universal, &time))
        return false;
    HANDLE file =
        ::CreateFileW(Wide(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // Only the last-write time is set, and null pointers leave the creation and access times
    // unchanged.
    const bool set = ::SetFileTime(file, nullptr, nullptr, &time);
    ::CloseHandle(file);
    return set;
}

// Both scratch keys are made before either root is turned, so that each lives under the real user's
// key; a failure halfway leaves nothing behind.
PrivateRegistry::PrivateRegistry(const std::string&)
    : scratch_(L"Software\\FabranoTest-" + std::to_wstring(::GetCurrentProcessId())) {
    const HKEY roots[2] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
    const wchar_t* names[2] = {L"CurrentUser", L"LocalMachine"};
    bool ready = true;
    for (int i = 0; i < 2 && ready; ++i) {
        HKEY key = nullptr;
        // Both scratch keys are created under the real HKEY_CURRENT_USER before any override.
        ready = ::RegCreateKeyExW(HKEY_CURRENT_USER, (scratch_ + L"\\" + names[i]).c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS;
        keys_[i] = key;
    }
    for (int i = 0; i < 2 && ready; ++i)
        ready = ::RegOverridePredefKey(roots[i], static_cast<HKEY>(keys_[i])) == ERROR_SUCCESS;
    if (!ready) {
        // A constructor that throws gets no destructor call, so cleanup runs explicitly before the
        // throw.
        this->~PrivateRegistry();
        throw std::runtime_error("the registry could not be turned to scratch keys");
    }
}

PrivateRegistry::~PrivateRegistry() {
    // Overrides are reset first so that the following delete reaches the real user's key instead
    // of the scratch one.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) ::RegOverridePredefKey(root, nullptr);
    for (void* key : keys_)
        if (key) ::RegCloseKey(static_cast<HKEY>(key));
    ::RegDeleteTreeW(HKEY_CURRENT_USER, scratch_.c_str());
}

// Wine's own ntdll exports its version; Windows' does not.
bool UnderWine() {
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    // A non-null address means the Wine export exists.
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

std::string HostPath(const std::string& buildPath) {
    if (buildPath.empty() || buildPath[0] != '/') return buildPath;
    std::string path = "Z:" + buildPath;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

}  // namespace testing_support
