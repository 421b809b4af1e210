// fabrano-backup-tray: the tray application. fabrano-backup with no option starts it; every other
// mode is the console program's, which links no desktop library.

#include <cstdio>
#include <string>

#include "gui/desktop_application.h"
#include "platform/files.h"
#include "platform/user_folders.h"

int main(int argc, char** argv) {
    // Backups hold the whole company database: nothing the tool or gbak creates is for other users.
    platform::MakeNewFilesPrivate();
    std::string configPath = platform::DefaultSettingsFile("config.ini");
    bool namedConfig = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--config" && i + 1 < argc) {
            configPath = argv[++i];
            namedConfig = true;
        } else {
            std::fprintf(stderr,
                         "fabrano-backup-tray: unknown option '%s'\n"
                         "Usage: fabrano-backup-tray [--config FILE]; fabrano-backup --help tells the rest\n",
                         option.c_str());
            return 2;
        }
    }
    // A named file that is not there is a mistake, not a reason to run on other settings.
    if (namedConfig && !platform::PathExists(configPath)) {
        std::fprintf(stderr, "fabrano-backup: o arquivo de configuração %s não existe\n", configPath.c_str());
        return 2;
    }
    // Every option was taken above: Qt gets the program name alone.
    int qtArgc = 1;
    return gui::RunDesktopApplication(qtArgc, argv, configPath);
}
