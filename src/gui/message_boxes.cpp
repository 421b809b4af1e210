#include "gui/message_boxes.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

#include "zip/show_zip_error.h"

namespace gui {
namespace {

// What a title bar holds besides its text: the icon, three buttons and their spaces.
constexpr int kTitleBarExtras = 120;

void ShowBox(QWidget* owner, QMessageBox::Icon icon, const QString& title, const std::string& text) {
    QMessageBox box(icon, title, QString::fromStdString(text), QMessageBox::Ok, owner);
    // Modal to its owner only: the tray's menu answers while a box waits for the user.
    box.setWindowModality(Qt::WindowModal);
    // A narrow box would cut its title: it is made at least as wide as the title needs.
    QFont titleFont = box.font();
    titleFont.setBold(true);
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(QFontMetrics(titleFont).horizontalAdvance(title) + kTitleBarExtras, 0,
                                      QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    box.exec();
}

// A hidden parent would hide the box's place on the screen; the box stands on its own then.
QWidget* VisibleOrNone(QWidget* window) { return window && window->isVisible() ? window : nullptr; }

}  // namespace

void ShowInformationBox(QWidget* parent, const std::string& text) {
    ShowBox(VisibleOrNone(parent), QMessageBox::NoIcon, kApplicationTitle, text);
}

void ShowErrorBox(QWidget* parent, const std::string& text) {
    ShowBox(VisibleOrNone(parent), QMessageBox::Critical, kApplicationTitle, text);
}

void InstallZipErrorBox() {
    compression::SetZipErrorHandler([](const std::string& text) { ShowBox(nullptr, QMessageBox::Critical, "Error", text); });
}

void RunHandler(QWidget* parent, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        ShowErrorBox(parent, error.what());
    }
}

BoxMessages::BoxMessages(QWidget* parent) : parent_(parent) {}

BoxMessages::~BoxMessages() = default;

void BoxMessages::ShowMessage(const std::string& text) { Show(ShowInformationBox, text); }

void BoxMessages::ShowError(const std::string& text) { Show(ShowErrorBox, text); }

void BoxMessages::Show(void (*show)(QWidget*, const std::string&), const std::string& text) {
    // A box asked for while one stands over the kept window (a request during the run) goes beside it.
    if (!kept_ || boxOverKept_) {
        show(parent_, text);
        return;
    }
    boxOverKept_ = true;
    show(kept_.get(), text);
    boxOverKept_ = false;
    kept_.reset();
}

void BoxMessages::KeepUntilAnswered(std::unique_ptr<QWidget> window) { kept_ = std::move(window); }

void BoxMessages::DropKeptWindow() {
    if (!boxOverKept_) kept_.reset();
}

}  // namespace gui
