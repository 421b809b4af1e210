#include "cli/schedule_service.h"

#include <chrono>

#include "cli/headless_session.h"
#include "platform/main_thread_queue.h"
#include "platform/termination_watch.h"
#include "texts/failure_text.h"

namespace cli {
namespace {

constexpr std::chrono::milliseconds kTickInterval{5000};

// Keeps the main thread's messages moving until the next tick is due or a stop is asked for.
void WaitForTick(const bool& stopping) {
    const auto due = std::chrono::steady_clock::now() + kTickInterval;
    while (!stopping) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        platform::ProcessMessages(left);
    }
}

}  // namespace

int RunSchedule(const std::string& configPath) {
    HeadlessSession session(configPath);
    auto& [controls, messages, indicators, timer, ui, ibMan, core] = session;
    bool stopping = false;
    int exitCode = 0;
    {
        // The signal reaches the main thread as posted work, also while a run waits for the tool.
        platform::TerminationWatch watch([&] {
            platform::MainThread().Post([&] {
                stopping = true;
                session.core.CancelRuns();
            });
        });
        try {
            core.LoadSettings();
        } catch (const std::exception& error) {
            messages.ShowError(texts::FailureText(error));
            exitCode = 2;
        }
        if (exitCode == 0 && !timer.Enabled()) {
            messages.ShowError("fabrano-backup: the schedule is not active (\"Ativar\", BACKOK=1)");
            exitCode = 2;
        }
        if (exitCode == 0 && controls.Checked(app::CheckControl::Verbose))
            ibMan.OnLine = [&session](const std::string& line) { session.messages.ShowMessage(line); };
        while (exitCode == 0 && !stopping) {
            WaitForTick(stopping);
            if (stopping) break;
            try {
                core.OnScheduleTick();
            } catch (const std::exception& error) {
                messages.ShowError(texts::FailureText(error));
            }
        }
    }
    // A signal that came at the very end left its work queued: run it while what it names exists.
    platform::MainThread().ProcessPending();
    return exitCode;
}

}  // namespace cli
