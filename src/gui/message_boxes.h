#pragma once
// The program's message boxes, and the handling of an error that leaves a handler: its message in
// an error box, after which the event loop goes on.

#include <functional>
#include <string>

#include "app/user_interface.h"

class QWidget;

namespace gui {

inline constexpr const char* kApplicationTitle = "Ferramenta de Backup";

void ShowInformationBox(QWidget* parent, const std::string& text);
void ShowErrorBox(QWidget* parent, const std::string& text);

// The zip library binding's own error box ("Error"), in place of its standard-error default: its
// fatal messages come before the program ends, when no one would read a terminal.
void InstallZipErrorBox();

// Runs a handler; an error that leaves it is shown in the error box.
void RunHandler(QWidget* parent, const std::function<void()>& handler);

class BoxMessages : public app::UserMessages {
public:
    explicit BoxMessages(QWidget* parent) : parent_(parent) {}
    void ShowMessage(const std::string& text) override { ShowInformationBox(parent_, text); }
    void ShowError(const std::string& text) override { ShowErrorBox(parent_, text); }

private:
    QWidget* parent_;
};

}  // namespace gui
