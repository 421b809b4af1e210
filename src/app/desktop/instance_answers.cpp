/*
 * Writes on standard error what a later launch learned from the tray application already running
 * with the same settings, and gives the exit code that follows. TellAnswer matches the answer
 * text, TellNoAnswer covers an application that stayed silent, and TellUnchecked a check that
 * could not be made.
 */
#include "app/desktop/instance_answers.h"

#include <cstdio>

#include "app/run/backup_runner.h"

namespace app {

std::optional<int> TellAnswer(const std::string& settings, const std::string& answer) {
    // Answers are matched whole, trailing line break included; any other text gets no exit code
    // from here.
    if (answer == kWindowShownAnswer) {
        std::fprintf(stderr,
                     "fabrano-backup: já está em execução com as configurações %s; a janela de configuração foi "
                     "trazida à frente.\n",
                     settings.c_str());
        return 0;
    }
    if (answer == kWindowNotShownAnswer) {
        std::fprintf(stderr,
                     "fabrano-backup: já está em execução com as configurações %s; a janela de configuração não foi "
                     "aberta: %s\n",
                     settings.c_str(), kRunInProgressText);
        return 0;
    }
    return std::nullopt;
}

int TellNoAnswer(const std::string& settings) {
    std::fprintf(stderr, "fabrano-backup: já está em execução com as configurações %s, mas não respondeu.\n",
                 settings.c_str());
    return 1;
}

void TellUnchecked(const std::string& settings, const std::string& reason) {
    std::fprintf(stderr,
                 "fabrano-backup: não foi possível verificar se já está em execução com as configurações %s (%s); "
                 "segue sem essa verificação.\n",
                 settings.c_str(), reason.c_str());
}

}  // namespace app
