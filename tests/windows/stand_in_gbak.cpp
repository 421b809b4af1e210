// A stand-in for the database's backup tool on Windows, where no real one can run here. It records
// its arguments, ISC_PASSWORD and priority class beside itself, prints two of the tool's lines with
// CR LF, and writes its target (the last argument): "backup of <name>" when its exit-code file says
// 0 or is missing, the start of a backup otherwise. When a file "hold" lies beside it, it writes the
// start of the backup and then waits, the target held open, until it is ended or the file goes.

#include <windows.h>
// After windows.h, whose types it needs.
#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::wstring Folder() {
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

std::string Narrow(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

void Record(const std::wstring& path, const std::string& content) {
    std::ofstream(std::filesystem::path(path), std::ios::binary | std::ios::trunc) << content;
}

void Print(const char* text) {
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), text, static_cast<DWORD>(std::char_traits<char>::length(text)),
                &written, nullptr);
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    const std::wstring folder = Folder();
    std::string recorded;
    for (int i = 1; i < count; ++i) recorded += Narrow(arguments[i]) + "\n";
    Record(folder + L"arguments", recorded);
    wchar_t password[256] = L"";
    ::GetEnvironmentVariableW(L"ISC_PASSWORD", password, 256);
    Record(folder + L"password", Narrow(password));
    Record(folder + L"priority", std::to_string(::GetPriorityClass(::GetCurrentProcess())));

    Print("gbak:readied database\r\n");
    const std::wstring target = count > 1 ? arguments[count - 1] : L"";
    if (::GetFileAttributesW((folder + L"hold").c_str()) != INVALID_FILE_ATTRIBUTES) {
        std::ofstream held(std::filesystem::path(target), std::ios::binary | std::ios::trunc);
        held << "the start of a backup" << std::flush;
        // Until it is ended, or the file goes: then the backup ends as any other.
        while (::GetFileAttributesW((folder + L"hold").c_str()) != INVALID_FILE_ATTRIBUTES) ::Sleep(20);
    }
    Print("gbak:closing file\r\n");
    int code = 0;
    std::ifstream(std::filesystem::path(folder + L"exit-code")) >> code;
    const std::wstring name = target.substr(target.find_last_of(L"\\/") + 1);
    Record(target, code == 0 ? "backup of " + Narrow(name) + "\n" : std::string("the start of a backup"));
    return code;
}
