#pragma once
// Moving the settings between the controls and their two stores: config.ini, and the older registry
// store that serves while config.ini does not exist.

#include "app/settings/settings_controls.h"
#include "platform/ini_file.h"

namespace app {

// Reads every setting of config.ini into the controls. Throws when "DESTINO" is longer than a
// value may be: a cut list would send a backup to a folder nobody named.
void LoadSettingsFromFile(SettingsControls& controls, const platform::IniFile& file);
// Reads the first nine settings from the registry store, writing nothing (a missing key gives the
// defaults). It holds no end time, interval or copy count: those take config.ini's defaults.
void LoadSettingsFromRegistry(SettingsControls& controls);

// The copy count as saved and used: an empty box means 1; throws "'<text>' não é um valor inteiro
// válido" on other text that is no whole number.
int CopiesToKeep(const SettingsControls& controls);

// Writes every setting to config.ini and, when the file has no last backup time yet, carries the
// registry store's over. Throws on a copy count that is no whole number, before writing anything,
// and on a refused write.
void SaveSettingsToFile(const SettingsControls& controls, platform::IniFile& file);

}  // namespace app
