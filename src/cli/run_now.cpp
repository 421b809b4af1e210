#include "cli/run_now.h"

#include "cli/headless_session.h"
#include "platform/main_thread_queue.h"
#include "platform/termination_watch.h"
#include "texts/failure_text.h"

namespace cli {
namespace {

int RunOnce(HeadlessSession& session, const bool& stopped) {
    auto& [controls, messages, indicators, timer, ui, ibMan, core] = session;
    try {
        core.LoadSettings();
    } catch (const std::exception& error) {
        messages.ShowError(texts::FailureText(error));
        return 2;
    }
    // "Verbose" has no window here: the tool's lines go to the terminal instead.
    if (controls.Checked(app::CheckControl::Verbose)) ibMan.OnLine = [](const std::string& line) { WriteLine(line); };
    try {
        core.RunBackup();
    } catch (const std::exception& error) {
        messages.ShowError(texts::FailureText(error));
        return 1;
    }
    const auto result = core.LastRunResult();
    const bool cancelled = result && result->cancelled;
    if (core.LastRunRecorded() && !cancelled) return 0;
    if (!core.LastRunRecorded()) {
        // The tool's own last words say what went wrong; the silent run shows them nowhere else.
        if (!controls.Checked(app::CheckControl::Verbose))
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

int RunNow(const std::string& configPath) {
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
        exitCode = RunOnce(session, stopped);
    }
    // A signal that came at the very end left its work queued: run it while what it names exists.
    platform::MainThread().ProcessPending();
    return exitCode;
}

}  // namespace cli
