#pragma once
// The schedule's timer where nothing ticks by itself: only whether it is on, for whoever calls
// the schedule's tick (the console's service loop, the tests).

#include "app/user_interface.h"

namespace app {

class SwitchTimer : public ScheduleTimer {
public:
    void SetEnabled(bool enabled) override { enabled_ = enabled; }
    bool Enabled() const override { return enabled_; }

private:
    bool enabled_ = false;
};

}  // namespace app
