#pragma once
// The texts both desktops show around the settings window and the tray, written once.

namespace app {

inline constexpr const char* kSettingsWindowTitle = "Ferramenta de Backup 1.0";
inline constexpr const char* kUnsavedTitleText = " – alterações não salvas";
inline constexpr const char* kTrayHintText = "Ferramenta de Backup do Fabrano";
inline constexpr const char* kScheduledFailureTitle = "Falha no backup agendado";
inline constexpr const char* kRunIgnoresEditsText =
    "Este backup usa as configurações salvas: as alterações desta janela ainda não foram salvas.";
inline constexpr const char* kSaveAnywayText = "Salvar mesmo assim?";

}  // namespace app
