#include "gui/message_boxes.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSpacerItem>
#include <algorithm>
#include <map>
#include <utility>

#include "texts/failure_text.h"
#include "zip/show_zip_error.h"

namespace gui {
namespace {

// What a title bar holds besides its text: the icon, three buttons and their spaces.
constexpr int kTitleBarExtras = 120;

// Just below the window's frame, inside the screen. The box's own frame is not known before it is
// shown: the window manager gives it a title bar like the window's, above the place asked for.
void MoveBelow(QMessageBox& box, const QWidget& window) {
    const QRect frame = window.frameGeometry();
    const int titleBar = window.geometry().top() - frame.top();
    QPoint place(window.geometry().left(), frame.bottom() + 1 + titleBar);
    if (const QScreen* screen = window.screen())
        place.setY(std::min(place.y(), screen->availableGeometry().bottom() - box.sizeHint().height()));
    box.move(place);
}

// A hidden parent would hide the box's place on the screen; the box stands on its own then.
QWidget* VisibleOrNone(QWidget* window) { return window && window->isVisible() ? window : nullptr; }

// The boxes on the screen by their text: a failure that recurs every few seconds while nobody is
// there raises the box already open instead of piling up a new one each time.
std::map<std::pair<QString, QString>, QPointer<QMessageBox>>& OpenBoxes() {
    static std::map<std::pair<QString, QString>, QPointer<QMessageBox>> boxes;
    return boxes;
}

QMessageBox* OpenBox(QWidget* owner, QMessageBox::Icon icon, const QString& title, const std::string& text,
                     QMessageBox::StandardButtons buttons = QMessageBox::Ok) {
    const QString message = QString::fromStdString(text);
    auto& open = OpenBoxes();
    const auto key = std::make_pair(title, message);
    if (auto found = open.find(key); found != open.end() && found->second && buttons == QMessageBox::Ok) {
        found->second->raise();
        return nullptr;
    }
    auto* box = new QMessageBox(icon, title, message, buttons, owner);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Modal to its owner only: the tray's menu answers while a box waits for the user.
    box->setWindowModality(Qt::WindowModal);
    // A narrow box would cut its title: it is made at least as wide as the title needs.
    QFont titleFont = box->font();
    titleFont.setBold(true);
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(QFontMetrics(titleFont).horizontalAdvance(title) + kTitleBarExtras, 0,
                                      QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    if (buttons == QMessageBox::Ok) {
        open[key] = box;
        QObject::connect(box, &QObject::destroyed, [key] { OpenBoxes().erase(key); });
    }
    return box;
}

}  // namespace

void ShowInformationBox(QWidget* parent, const std::string& text) {
    if (auto* box = OpenBox(VisibleOrNone(parent), QMessageBox::NoIcon, kApplicationTitle, text)) box->show();
}

void ShowErrorBox(QWidget* parent, const std::string& text) {
    if (auto* box = OpenBox(VisibleOrNone(parent), QMessageBox::Critical, kApplicationTitle, text)) box->show();
}

void AskQuestion(QWidget* parent, const std::string& text, std::function<void()> onYes) {
    auto* box = OpenBox(VisibleOrNone(parent), QMessageBox::Question, kApplicationTitle, text,
                        QMessageBox::Yes | QMessageBox::No);
    box->setDefaultButton(QMessageBox::No);
    QObject::connect(box, &QMessageBox::finished, box, [onYes = std::move(onYes)](int answer) {
        if (answer == QMessageBox::Yes) onYes();
    });
    box->show();
}

void InstallZipErrorBox() {
    compression::SetZipErrorHandler([](const std::string& text) {
        if (auto* box = OpenBox(nullptr, QMessageBox::Critical, "Error", text)) box->show();
    });
}

void RunHandler(QWidget* parent, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        ShowErrorBox(parent, texts::FailureText(error));
    }
}

BoxMessages::BoxMessages(QWidget* parent) : parent_(parent) {}

BoxMessages::~BoxMessages() = default;

void BoxMessages::ShowMessage(const std::string& text) { Show(QMessageBox::NoIcon, text); }

void BoxMessages::ShowError(const std::string& text) { Show(QMessageBox::Critical, text); }

void BoxMessages::Show(QMessageBox::Icon icon, const std::string& text) {
    if (!kept_ || !kept_->isVisible()) {
        if (auto* box = OpenBox(VisibleOrNone(parent_), icon, kApplicationTitle, text)) box->show();
        return;
    }
    // Below the window it speaks of, whose lines stay in view until the box is answered.
    QMessageBox* box = OpenBox(nullptr, icon, kApplicationTitle, text);
    if (!box) {
        kept_.reset();  // the same box is already up, beside an earlier failure's lines
        return;
    }
    MoveBelow(*box, *kept_);
    QObject::connect(box, &QObject::destroyed, kept_.release(), &QObject::deleteLater);
    box->show();
}

void BoxMessages::KeepUntilAnswered(std::unique_ptr<QWidget> window) { kept_ = std::move(window); }

void BoxMessages::DropKeptWindow() { kept_.reset(); }

}  // namespace gui
