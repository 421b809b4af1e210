/*
 * Builds the core; members are made in declaration order, so schedule_ receives settings_ and
 * runner_ already made.
 */
#include "app/backup_core.h"

namespace app {

BackupCore::BackupCore(SettingsControls& controls, UserInterface& ui, ibman::TIbManager& ibMan, std::string configPath)
    : settings_(controls, ui, ibMan, std::move(configPath)), runner_(ui, ibMan), schedule_(ui, settings_, runner_) {}

}  // namespace app
