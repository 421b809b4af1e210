// fabrano-backup: one backup run, the schedule or the status, without a desktop; with no option it
// hands over to the tray application, so that the console modes never load the desktop's libraries.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/run_now.h"
#include "cli/schedule_service.h"
#include "cli/status_report.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/path_rules.h"
#include "platform/process_info.h"
#include "platform/program_handover.h"
#include "platform/program_search.h"
#include "platform/termination_watch.h"
#include "platform/user_folders.h"
#include "texts/failure_text.h"

namespace {

// With the folders and the ways to stop of the system it runs on.
std::string Usage() {
    const std::string configFolder = platform::UserConfigFolder();
    return std::string(
               "Usage: fabrano-backup [--config FILE] [--run-now | --headless]\n"
               "       fabrano-backup [--config FILE] --status [--json] [--max-age HOURS]\n"
               "\n"
               "  (no option)    the tray application (fabrano-backup-tray, beside this program)\n"
               "  --run-now      one backup with the stored settings, without a desktop;\n"
               "                 exit code 0 when the backup was made and recorded\n"
               "  --headless     the daily schedule without a desktop, until ") +
           platform::TerminationRequestNames() +
           "\n"
           "  --status       the last runs from the history and a verdict; exit code 0 when the\n"
           "                 newest run succeeded and is recent, 1 when it failed, 2 when the last\n"
           "                 good backup is older than a day plus the schedule's interval (or\n"
           "                 --max-age HOURS) or there is no history; --json prints it as JSON\n"
           "  --config FILE  the settings file (default: config.ini beside the program, or in\n"
           "                 " +
           (configFolder.empty() ? "the user's settings folder" : configFolder) +
           " when the program's folder is not the user's to write)\n"
           "  --help         this text\n"
           "  --version      the program's version\n";
}

// Hands over to the tray application beside this program; returns only when it cannot.
int StartTrayApplication(const std::string& namedConfig) {
    // Only beside this program's own file: never from the current folder, which may be anyone's.
    const std::string self = platform::CurrentProgramPath();
    const std::string tray = platform::ExtractFileFolder(self) + platform::ExecutableName("fabrano-backup-tray");
    if (self.empty() || !platform::PathExists(tray)) {
        std::fputs("fabrano-backup: this installation has no desktop application; use --run-now or --headless\n",
                   stderr);
        return 2;
    }
    std::vector<std::string> arguments{tray};
    if (!namedConfig.empty()) arguments.insert(arguments.end(), {"--config", namedConfig});
    try {
        platform::HandOverTo(tray, arguments);
    } catch (const platform::Error& error) {
        std::fprintf(stderr, "fabrano-backup: %s\n", texts::FailureText(error).c_str());
        return 2;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Backups hold the whole company database: nothing the tool or gbak creates is for other users.
    platform::MakeNewFilesPrivate();
    std::string configPath = platform::DefaultSettingsFile("config.ini");
    bool namedConfig = false;
    bool runNow = false;
    bool headless = false;
    bool status = false;
    cli::StatusOptions statusOptions;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--run-now") {
            runNow = true;
        } else if (option == "--headless") {
            headless = true;
        } else if (option == "--status") {
            status = true;
        } else if (option == "--json") {
            statusOptions.json = true;
        } else if (option == "--max-age") {
            char* end = nullptr;
            const double hours = i + 1 < argc ? std::strtod(argv[i + 1], &end) : 0;
            // Finite only: infinity has no JSON form, and an age nothing can exceed checks nothing.
            if (i + 1 >= argc || end == argv[i + 1] || *end != '\0' || !(hours > 0) || !std::isfinite(hours)) {
                std::fputs("fabrano-backup: --max-age needs a number of hours\n", stderr);
                return 2;
            }
            statusOptions.maxAgeHours = hours;
            ++i;
        } else if (option == "--config") {
            if (i + 1 >= argc) {
                std::fputs("fabrano-backup: --config needs a file name\n", stderr);
                return 2;
            }
            configPath = argv[++i];
            namedConfig = true;
        } else if (option == "--help") {
            std::fputs(Usage().c_str(), stdout);
            return 0;
        } else if (option == "--version") {
            std::printf("fabrano-backup %s\n", FABRANO_VERSION);
            return 0;
        } else {
            std::fprintf(stderr, "fabrano-backup: unknown option '%s'\n\n%s", option.c_str(), Usage().c_str());
            return 2;
        }
    }
    if ((statusOptions.json || statusOptions.maxAgeHours) && !status) {
        std::fprintf(stderr, "fabrano-backup: --json and --max-age go with --status\n\n%s", Usage().c_str());
        return 2;
    }
    if (status + runNow + headless > 1) {
        std::fprintf(stderr, "fabrano-backup: --run-now, --headless and --status exclude each other\n\n%s",
                     Usage().c_str());
        return 2;
    }
    // Only the default file may be absent (the registry store serves then): a named one that is not
    // there is a mistake, not a reason to run on other settings.
    if (namedConfig && !platform::PathExists(configPath)) {
        std::fprintf(stderr, "fabrano-backup: o arquivo de configuração %s não existe\n", configPath.c_str());
        return 2;
    }
    if (status) return cli::ShowStatus(configPath, statusOptions);
    if (runNow) return cli::RunNow(configPath);
    if (headless) return cli::RunSchedule(configPath);
    return StartTrayApplication(namedConfig ? configPath : std::string());
}
