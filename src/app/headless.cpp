#include "app/headless.h"

#include <cstdio>

#include "app/settings_controls.h"
#include "platform/main_thread_queue.h"
#include "platform/termination_watch.h"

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

HeadlessSession::HeadlessSession(const std::string& configPath) : core(controls, ui, ibMan, configPath) {
    core.SetHistoryFailureListener(
        [](const std::string& reason) { WriteLine("O histórico de backups não foi gravado: " + reason); });
}

namespace {

int RunNow(HeadlessSession& session, const bool& stopped) {
    auto& [controls, messages, indicators, timer, ui, ibMan, core] = session;
    try {
        core.LoadSettings();
    } catch (const std::exception& error) {
        messages.ShowError(error.what());
        return 2;
    }
    // "Verbose" has no window here: the tool's lines go to the terminal instead.
    if (controls.Checked(CheckControl::Verbose)) ibMan.OnLine = [](const std::string& line) { WriteLine(line); };
    try {
        core.RunBackup();
    } catch (const std::exception& error) {
        messages.ShowError(error.what());
        return 1;
    }
    const auto result = core.LastRunResult();
    const bool cancelled = result && result->cancelled;
    if (core.LastRunRecorded() && !cancelled) return 0;
    if (!core.LastRunRecorded()) {
        // The tool's own last words say what went wrong; the silent run shows them nowhere else.
        if (!controls.Checked(CheckControl::Verbose))
            for (const auto& line : ibMan.RecentLines())
                if (!line.empty()) WriteLine(line);
        if (!ibMan.LastStartError().empty()) WriteLine(ibMan.LastStartError());
    }
    if (stopped || cancelled)
        WriteLine(core.LastRunRecorded() ? "O backup foi cancelado por um sinal de término depois de gravado em " +
                                               core.LastRunNames().backupPath + "; o restante não foi feito."
                                         : "O backup foi cancelado por um sinal de término; nada foi registrado.");
    return 1;
}

}  // namespace

void StderrMessages::ShowMessage(const std::string& text) { WriteLine(text); }

void StderrMessages::ShowError(const std::string& text) { WriteLine(text); }

std::unique_ptr<BusyIndicator> NoBusyIndicator::ShowBusyIndicator(const std::string&) {
    return std::make_unique<SilentIndicator>();
}

int RunNowHeadless(const std::string& configPath) {
    HeadlessSession session(configPath);
    bool stopped = false;
    int exitCode;
    {
        // SIGTERM or SIGINT cancels the tool (its whole group) and so the run, which records nothing.
        platform::TerminationWatch watch([&] {
            platform::MainThread().Post([&] {
                stopped = true;
                session.core.CancelRuns();
            });
        });
        exitCode = RunNow(session, stopped);
    }
    // A signal that came at the very end left its work queued: run it while what it names exists.
    platform::MainThread().ProcessPending();
    return exitCode;
}

}  // namespace app
