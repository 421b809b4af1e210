#pragma once
// The controls of the settings window are the live settings: the core reads and writes them here at
// the moment it needs a value. The desktop window implements this over its widgets (docs/names.md
// gives each control's widget); PlainControls holds them for the headless mode and the tests.

#include <map>
#include <string>

namespace app {

enum class TextControl { StartTime, EndTime, RepeatInterval, ServerFolder, DatabaseAlias, Destinations, CopiesToKeep };
// CabinetFormat unchecked means ZIP: the window shows the two as an exclusive choice.
enum class CheckControl { Compress, CabinetFormat, IncludeServerFiles, Verbose, Active };
inline constexpr TextControl kTextControls[] = {TextControl::StartTime,      TextControl::EndTime,
                                                TextControl::RepeatInterval, TextControl::ServerFolder,
                                                TextControl::DatabaseAlias,  TextControl::Destinations,
                                                TextControl::CopiesToKeep};
inline constexpr CheckControl kCheckControls[] = {CheckControl::Compress, CheckControl::CabinetFormat,
                                                  CheckControl::IncludeServerFiles, CheckControl::Verbose,
                                                  CheckControl::Active};

class SettingsControls {
public:
    virtual ~SettingsControls() = default;
    virtual std::string Text(TextControl control) const = 0;
    virtual void SetText(TextControl control, const std::string& text) = 0;
    virtual bool Checked(CheckControl control) const = 0;
    virtual void SetChecked(CheckControl control, bool checked) = 0;
    // "Inclui LOGS e Counters" is shown only while "Compactar" is checked.
    virtual bool LogsVisible() const = 0;
    virtual void SetLogsVisible(bool visible) = 0;
    virtual void HideWindow() = 0;
};

// Every value of from put into to; "Inclui LOGS e Counters" shown as "Compactar" says.
void CopyControls(const SettingsControls& from, SettingsControls& to);
// Whether the two hold the same values.
bool SameValues(const SettingsControls& a, const SettingsControls& b);

// The controls without a window, starting with the window's values at creation.
class PlainControls : public SettingsControls {
public:
    PlainControls();
    std::string Text(TextControl control) const override { return texts_.at(control); }
    void SetText(TextControl control, const std::string& text) override { texts_[control] = text; }
    bool Checked(CheckControl control) const override { return checks_.at(control); }
    void SetChecked(CheckControl control, bool checked) override { checks_[control] = checked; }
    bool LogsVisible() const override { return logsVisible_; }
    void SetLogsVisible(bool visible) override { logsVisible_ = visible; }
    void HideWindow() override {}

private:
    std::map<TextControl, std::string> texts_;
    std::map<CheckControl, bool> checks_;
    bool logsVisible_ = false;
};

}  // namespace app
