// fabrano-backup-tray.exe: the tray application on Windows, a program without a console.
// fabrano-backup.exe with no option starts it; every other mode is the console program's.

#include <windows.h>
// After windows.h, whose types it needs.
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "gui_win32/desktop_application.h"
#include "platform/files.h"
#include "platform/user_folders.h"
#include "platform/win32/handle.h"

namespace {

// Started from the console program, the tray application has its standard error; started from the
// Start menu or at logon it has none, and a box says it.
void Complain(const std::string& text) {
    HANDLE standardError = ::GetStdHandle(STD_ERROR_HANDLE);
    if (standardError && standardError != INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "%s\n", text.c_str());
        return;
    }
    ::MessageBoxW(nullptr, platform::win32::Wide(text).c_str(), L"Ferramenta de Backup", MB_OK | MB_ICONERROR);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Backups hold the whole company database: nothing the tool or gbak creates is for other users.
    platform::MakeNewFilesPrivate();
    std::string configPath = platform::DefaultSettingsFile("config.ini");
    bool namedConfig = false;
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    for (int i = 1; i < count; ++i) {
        const std::string option = platform::win32::Narrow(arguments[i]);
        if (option == "--config" && i + 1 < count) {
            configPath = platform::win32::Narrow(arguments[++i]);
            namedConfig = true;
        } else {
            Complain("fabrano-backup-tray: unknown option '" + option +
                     "'\nUsage: fabrano-backup-tray [--config FILE]; fabrano-backup --help tells the rest");
            return 2;
        }
    }
    ::LocalFree(arguments);
    // A named file that is not there is a mistake, not a reason to run on other settings.
    if (namedConfig && !platform::PathExists(configPath)) {
        Complain("fabrano-backup: o arquivo de configuração " + configPath + " não existe");
        return 2;
    }
    return gui_win32::RunDesktopApplication(configPath);
}
