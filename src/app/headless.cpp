#include "app/headless.h"

#include <cstdio>

#include "app/backup_main.h"
#include "app/settings_controls.h"

namespace app {
namespace {

void WriteLine(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

class SilentIndicator : public BusyIndicator {
public:
    void SetText(const std::string&) override {}
    void ShowMeter(const std::string&) override {}
    void SetMeterPercent(int) override {}
    void RemoveMeter() override {}
};

}  // namespace

void StderrMessages::ShowMessage(const std::string& text) { WriteLine(text); }

void StderrMessages::ShowError(const std::string& text) { WriteLine(text); }

std::unique_ptr<BusyIndicator> NoBusyIndicator::ShowBusyIndicator(const std::string&) {
    return std::make_unique<SilentIndicator>();
}

int RunNowHeadless(const std::string& configPath) {
    HeadlessSession session(configPath);
    auto& [controls, messages, indicators, timer, ui, ibMan, main] = session;
    try {
        main.LoadSettings();
    } catch (const std::exception& error) {
        messages.ShowError(error.what());
        return 2;
    }
    // "Verbose" has no window here: the tool's lines go to the terminal instead.
    if (controls.Checked(CheckControl::ckVerb)) ibMan.OnLine = [](const std::string& line) { WriteLine(line); };
    try {
        main.RunBackup();
    } catch (const std::exception& error) {
        messages.ShowError(error.what());
        return 1;
    }
    if (!main.LastRunRecorded() && !controls.Checked(CheckControl::ckVerb)) {
        // The tool's own last words say what went wrong; the silent run shows them nowhere else.
        for (const auto& line : ibMan.RecentLines())
            if (!line.empty()) WriteLine(line);
    }
    if (main.LastRunZipFailed()) {
        // The window stays silent here; a server's exit code must not call this a success.
        WriteLine("A compactação falhou; o backup ficou sem compactar em " + main.BackupPath);
        return 1;
    }
    return main.LastRunRecorded() ? 0 : 1;
}

}  // namespace app
