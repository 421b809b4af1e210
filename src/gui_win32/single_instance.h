#pragma once
// One tray application per settings file and user. The first launch with a settings file listens
// on a named pipe named after the file's canonical path (and the user); a later launch with the
// same file asks it for "Configurar", says on standard error what came of it and ends, so that one
// schedule runs and one icon stands for each settings file. Another settings file runs alongside.
// The pipe is open to its user alone, and a later launch talks only to a listener of its own user.

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/win32/handle.h"

namespace gui_win32 {

class SingleInstance {
public:
    // Asks the tray application of these settings, or becomes it when none answers. Where the
    // meeting point is taken by another user, says so on standard error and goes on without it.
    explicit SingleInstance(const std::string& configPath);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Set when another process holds these settings and was asked: this launch's exit code.
    std::optional<int> AnsweredElsewhere() const { return answeredElsewhere_; }

    // Serves the later launches from now on, from the main thread's message loop: each runs
    // configure ("Configurar"), which gives whether the settings window is shown after it.
    void Serve(std::function<bool()> configure);

private:
    // False when the listener went before answering: it was ending.
    bool Claim();
    std::optional<int> Ask(HANDLE running);
    int NoAnswer() const;
    // The listener's steps: wait for a launch, read its request, answer, wait for it to go.
    void Listen();
    void Step();
    void Answer(const char* answer);

    const std::string settings_;  // the canonical path
    std::string pipeName_;
    platform::win32::Handle pipe_;
    platform::win32::Handle event_;
    OVERLAPPED pending_{};
    enum class State { Idle, Connecting, Reading, Draining } state_ = State::Idle;
    bool readFailed_ = false;
    char buffer_[64] = {};
    std::string request_;
    std::function<bool()> configure_;
    std::optional<int> answeredElsewhere_;
};

}  // namespace gui_win32
