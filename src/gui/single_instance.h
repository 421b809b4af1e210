#pragma once
// One tray application per settings file and user. The first launch with a settings file listens
// at a meeting point named after the file's canonical path; a later launch with the same file asks
// it for "Configurar", says on standard error what came of it and ends, so that one schedule runs
// and one icon stands for each settings file. Another settings file runs alongside.

#include <QLocalServer>
#include <QLocalSocket>
#include <functional>
#include <optional>
#include <string>

namespace gui {

class SingleInstance {
public:
    // Asks the tray application of these settings, or becomes it when none answers (one left by a
    // killed process included). Where the meeting point is not the user's alone, says so on
    // standard error and goes on without it.
    explicit SingleInstance(const std::string& configPath);

    // Set when another process holds these settings and was asked: this launch's exit code.
    std::optional<int> AnsweredElsewhere() const { return answeredElsewhere_; }

    // Serves the later launches from now on: each runs configure ("Configurar"), which gives
    // whether the settings window is shown after it.
    void Serve(std::function<bool()> configure);

private:
    // False when the process that held the settings closed without answering: it was ending.
    bool Claim();
    std::optional<int> Ask(QLocalSocket& running);
    int NoAnswer() const;
    void Answer(QLocalSocket* later);

    const std::string settings_;  // the canonical path
    QLocalServer server_;
    std::function<bool()> configure_;
    std::optional<int> answeredElsewhere_;
};

}  // namespace gui
