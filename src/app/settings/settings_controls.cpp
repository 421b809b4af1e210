/*
 * Gives PlainControls the window's starting values, and compares or copies any two
 * SettingsControls value by value over the kTextControls and kCheckControls lists.
 */
#include "app/settings/settings_controls.h"

namespace app {

// Every control of both enums gets an entry here, so the at() lookups in Text and Checked find
// each one.
PlainControls::PlainControls()
    : texts_{{TextControl::StartTime, "17:20"},    {TextControl::EndTime, "17:20"},
             {TextControl::RepeatInterval, "02:00"}, {TextControl::ServerFolder, ""},
             {TextControl::DatabaseAlias, ""},      {TextControl::Destinations, ""},
             {TextControl::CopiesToKeep, ""}},
      checks_{{CheckControl::Compress, false}, {CheckControl::CabinetFormat, false},
              {CheckControl::IncludeServerFiles, false}, {CheckControl::Verbose, false},
              {CheckControl::Active, false}} {}

void CopyControls(const SettingsControls& from, SettingsControls& to) {
    for (TextControl control : kTextControls) to.SetText(control, from.Text(control));
    for (CheckControl control : kCheckControls) to.SetChecked(control, from.Checked(control));
    // This is set after the checks are copied, so visibility follows the new Compress value;
    // SameValues ignores it.
    to.SetLogsVisible(to.Checked(CheckControl::Compress));
}

bool SameValues(const SettingsControls& a, const SettingsControls& b) {
    for (TextControl control : kTextControls)
        if (a.Text(control) != b.Text(control)) return false;
    for (CheckControl control : kCheckControls)
        if (a.Checked(control) != b.Checked(control)) return false;
    return true;
}

}  // namespace app
