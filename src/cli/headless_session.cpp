/*
 * Gives the console modes a user interface: messages go to standard error, the busy indicator does
 * nothing, and failed history writes are reported as a line.
 */
#include "cli/headless_session.h"

#include <cstdio>

namespace cli {
namespace {

class SilentIndicator : public app::BusyIndicator {
public:
    void SetText(const std::string&) override {}
    void ShowMeter(const std::string&) override {}
    void SetMeterPercent(int) override {}
    void RemoveMeter() override {}
};

}  // namespace

void WriteLine(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    // Flushed at once so each line shows even if the process ends right after.
    std::fflush(stderr);
}

// core is declared last, so controls, ui and ibMan exist before it is built from them.
HeadlessSession::HeadlessSession(const std::string& configPath) : core(controls, ui, ibMan, configPath) {
    core.SetHistoryFailureListener(
        [](const std::string& reason) { WriteLine("O histórico de backups não foi gravado: " + reason); });
}

void StderrMessages::ShowMessage(const std::string& text) { WriteLine(text); }

void StderrMessages::ShowError(const std::string& text) { WriteLine(text); }

std::unique_ptr<app::BusyIndicator> NoBusyIndicator::ShowBusyIndicator(const std::string&) {
    return std::make_unique<SilentIndicator>();
}

}  // namespace cli
