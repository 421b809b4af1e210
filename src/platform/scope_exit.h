#pragma once
// Runs an action when the scope ends, however it ends: the one way this code undoes a step on every
// path out (a meter removed, a busy flag cleared, a lock released).

#include <utility>

namespace platform {

template <typename Action>
class [[nodiscard]] ScopeExit {
public:
    explicit ScopeExit(Action action) : action_(std::move(action)) {}
    ~ScopeExit() { action_(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Action action_;
};

}  // namespace platform
