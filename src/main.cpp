// fabrano-backup: the tray application, or one backup run or the schedule without a desktop.

#include <cstdio>
#include <cstring>
#include <string>

#include "app/headless.h"
#include "app/schedule_headless.h"
#include "platform/files.h"
#include "platform/user_folders.h"
#ifdef FABRANO_WITH_GUI
#include "gui/desktop_application.h"
#endif

namespace {

const char* kUsage =
    "Usage: fabrano-backup [--config FILE] [--run-now | --headless]\n"
    "\n"
    "  (no option)    the tray application\n"
    "  --run-now      one backup with the stored settings, without a desktop;\n"
    "                 exit code 0 when the backup was made and recorded\n"
    "  --headless     the daily schedule without a desktop, until SIGTERM or SIGINT\n"
    "  --config FILE  the settings file (default: config.ini beside the program, or in\n"
    "                 ~/.config/fabrano when the program's folder is not the user's to write)\n"
    "  --help         this text\n"
    "  --version      the program's version\n";

}  // namespace

int main(int argc, char** argv) {
    // Backups hold the whole company database: nothing the tool or gbak creates is for other users.
    platform::MakeNewFilesPrivate();
    std::string configPath = platform::DefaultSettingsFile("config.ini");
    bool namedConfig = false;
    bool runNow = false;
    bool headless = false;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--run-now") {
            runNow = true;
        } else if (option == "--headless") {
            headless = true;
        } else if (option == "--config") {
            if (i + 1 >= argc) {
                std::fputs("fabrano-backup: --config needs a file name\n", stderr);
                return 2;
            }
            configPath = argv[++i];
            namedConfig = true;
        } else if (option == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (option == "--version") {
            std::printf("fabrano-backup %s\n", FABRANO_VERSION);
            return 0;
        } else {
            std::fprintf(stderr, "fabrano-backup: unknown option '%s'\n\n%s", option.c_str(), kUsage);
            return 2;
        }
    }
    if (runNow && headless) {
        std::fprintf(stderr, "fabrano-backup: --run-now and --headless exclude each other\n\n%s", kUsage);
        return 2;
    }
    // Only the default file may be absent (the registry store serves then): a named one that is not
    // there is a mistake, not a reason to run on other settings.
    if (namedConfig && !platform::PathExists(configPath)) {
        std::fprintf(stderr, "fabrano-backup: o arquivo de configuração %s não existe\n", configPath.c_str());
        return 2;
    }
    if (runNow) return app::RunNowHeadless(configPath);
    if (headless) return app::RunScheduleHeadless(configPath);
#ifdef FABRANO_WITH_GUI
    // Every option was taken above: Qt gets the program name alone.
    int qtArgc = 1;
    return gui::RunDesktopApplication(qtArgc, argv, configPath);
#else
    std::fputs("fabrano-backup: this build has no desktop application; use --run-now or --headless\n", stderr);
    return 2;
#endif
}
