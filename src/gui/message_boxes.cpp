#include "gui/message_boxes.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <algorithm>

#include "zip/show_zip_error.h"

namespace gui {
namespace {

// What a title bar holds besides its text: the icon, three buttons and their spaces.
constexpr int kTitleBarExtras = 120;

// Where a box goes: over its owner, or right below it so that the owner stays in view.
enum class Place { OverOwner, BelowOwner };

// Just below the owner's frame, inside the screen. The box's own frame is not known before it is
// shown: the window manager gives it a title bar like the owner's, above the place asked for.
void MoveBelow(QMessageBox& box, const QWidget& owner) {
    const QRect frame = owner.frameGeometry();
    const int titleBar = owner.geometry().top() - frame.top();
    QPoint place(owner.geometry().left(), frame.bottom() + 1 + titleBar);
    if (const QScreen* screen = owner.screen())
        place.setY(std::min(place.y(), screen->availableGeometry().bottom() - box.sizeHint().height()));
    box.move(place);
}

void ShowBox(QWidget* owner, QMessageBox::Icon icon, const QString& title, const std::string& text,
             Place place = Place::OverOwner) {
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
    if (owner && place == Place::BelowOwner) MoveBelow(box, *owner);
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

void BoxMessages::ShowMessage(const std::string& text) { Show(QMessageBox::NoIcon, text); }

void BoxMessages::ShowError(const std::string& text) { Show(QMessageBox::Critical, text); }

void BoxMessages::Show(QMessageBox::Icon icon, const std::string& text) {
    // A box asked for while one stands by the kept window (a request during the run) goes elsewhere.
    if (!kept_ || !kept_->isVisible() || boxOverKept_) {
        ShowBox(VisibleOrNone(parent_), icon, kApplicationTitle, text);
        return;
    }
    // Below the window it speaks of, whose lines stay in view.
    boxOverKept_ = true;
    ShowBox(kept_.get(), icon, kApplicationTitle, text, Place::BelowOwner);
    boxOverKept_ = false;
    kept_.reset();
}

void BoxMessages::KeepUntilAnswered(std::unique_ptr<QWidget> window) { kept_ = std::move(window); }

void BoxMessages::DropKeptWindow() {
    if (!boxOverKept_) kept_.reset();
}

}  // namespace gui
