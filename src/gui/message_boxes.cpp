#include "gui/message_boxes.h"

#include <QMessageBox>

#include "zip/show_zip_error.h"

namespace gui {
namespace {

void ShowBox(QWidget* parent, QMessageBox::Icon icon, const std::string& text) {
    // A hidden parent would hide the box's place on the screen; the box stands on its own then.
    QWidget* owner = parent && parent->isVisible() ? parent : nullptr;
    QMessageBox box(icon, kApplicationTitle, QString::fromStdString(text), QMessageBox::Ok, owner);
    box.exec();
}

}  // namespace

void ShowInformationBox(QWidget* parent, const std::string& text) { ShowBox(parent, QMessageBox::NoIcon, text); }

void ShowErrorBox(QWidget* parent, const std::string& text) { ShowBox(parent, QMessageBox::Critical, text); }

void InstallZipErrorBox() {
    compression::SetZipErrorHandler([](const std::string& text) {
        QMessageBox box(QMessageBox::Critical, "Error", QString::fromStdString(text), QMessageBox::Ok);
        box.exec();
    });
}

void RunHandler(QWidget* parent, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        ShowErrorBox(parent, error.what());
    }
}

}  // namespace gui
