#pragma once
// What the backup core needs from whoever shows it to the user: messages, the busy indicator and the
// schedule timer. The desktop front end implements these with widgets, the headless one plainly.

#include <memory>
#include <string>

namespace app {

class UserMessages {
public:
    virtual ~UserMessages() = default;
    // An information box with an OK button. It returns at once: nothing waits for its answer.
    virtual void ShowMessage(const std::string& text) = 0;
    // The error box that shows the message of an error nobody caught.
    virtual void ShowError(const std::string& text) = 0;
};

// The small box at the lower right of the screen while a run is in progress; it goes away with the
// object.
class BusyIndicator {
public:
    virtual ~BusyIndicator() = default;
    virtual void SetText(const std::string& text) = 0;
    // While a cabinet is packed: the text with a progress meter right of it, the box widened to the
    // left so that its right edge stays where it was.
    virtual void ShowMeter(const std::string& text) = 0;
    virtual void SetMeterPercent(int percent) = 0;
    // The meter goes; the box keeps its text and size.
    virtual void RemoveMeter() = 0;
};

class BusyIndicatorFactory {
public:
    virtual ~BusyIndicatorFactory() = default;
    // Creates the indicator and shows it with the text at its starting place.
    virtual std::unique_ptr<BusyIndicator> ShowBusyIndicator(const std::string& text) = 0;
};

class ScheduleTimer {
public:
    virtual ~ScheduleTimer() = default;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool Enabled() const = 0;
};

struct UserInterface {
    UserMessages& messages;
    BusyIndicatorFactory& busyIndicators;
    ScheduleTimer& timer;
};

}  // namespace app
