#pragma once
// Moving the settings between the controls and their two stores: config.ini, and the older registry
// store that serves while config.ini does not exist.

#include "app/settings_controls.h"
#include "platform/ini_file.h"

namespace app {

void LoadSettingsFromFile(SettingsControls& controls, const platform::IniFile& file);
// Reads the first nine settings from the registry store, writing nothing (a missing key gives the
// defaults); the end time, the interval and the copy count keep what their controls hold.
void LoadSettingsFromRegistry(SettingsControls& controls);

// Writes every setting to config.ini and, when the file has no last backup time yet, carries the
// registry store's over. Throws on a copy count that is no whole number (the keys before it are
// already written) and on a refused write.
void SaveSettingsToFile(const SettingsControls& controls, platform::IniFile& file);

}  // namespace app
