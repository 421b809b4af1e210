#include "gui/tfcopy_progress_ib.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "gui/message_boxes.h"
#include "gui/screen_centre.h"
#include "gui/window_font.h"

namespace gui {
namespace {

constexpr int kClientWidth = 591;
constexpr int kClientHeight = 188;
constexpr int kLabelHeight = 13;
constexpr int kPanelHeight = 31;

}  // namespace

TFCopyProgressIB::TFCopyProgressIB(ibman::ProgressWindow& state)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      state_(&state) {
    // Modal to no window: the tray's menu must still open while the tool runs.
    setWindowModality(Qt::WindowModal);
    setFont(WindowFont());
    setFixedSize(kClientWidth, kClientHeight);
    // As tall as the font needs, so that no descender is cut.
    const int labelHeight = std::max(kLabelHeight, QFontMetrics(font()).height() + 1);
    LProceso = new QLabel("Progresso", this);
    LProceso->setGeometry(0, 0, kClientWidth, labelHeight);
    LMessages = new QListWidget(this);
    LMessages->setGeometry(0, labelHeight, kClientWidth, kClientHeight - labelHeight - kPanelHeight);
    LMessages->setUniformItemSizes(true);
    LMessages->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    Panel1 = new QFrame(this);
    Panel1->setFrameShape(QFrame::StyledPanel);
    Panel1->setGeometry(0, kClientHeight - kPanelHeight, kClientWidth, kPanelHeight);
    BCancel = new QPushButton("&Cancelar", Panel1);
    BCancel->setGeometry(262, 3, 75, 24);
    // Never the default and never focused: Return and Space go to the list, not to the button.
    BCancel->setAutoDefault(false);
    BCancel->setDefault(false);
    BCancel->setFocusPolicy(Qt::NoFocus);
    setFocusProxy(LMessages);
    connect(BCancel, &QPushButton::clicked, this, [this] {
        if (state_)
            RunHandler(this, [this] { state_->BCancelClick(); });
        else
            close();
    });
}

void TFCopyProgressIB::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    LMessages->setFocus();
}

void TFCopyProgressIB::closeEvent(QCloseEvent* event) {
    // The close box does nothing while the tool runs, until the button has been pressed.
    if (state_ && !state_->FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    if (state_ && OnClosed) OnClosed();
}

void TFCopyProgressIB::reject() { BCancel->click(); }

ProgressWindowOnScreen::ProgressWindowOnScreen(FailedWindowKeeper keeper)
    : window_(std::make_unique<TFCopyProgressIB>(*this)), keeper_(std::move(keeper)) {
    window_->OnClosed = [this] { EndModalLoop(); };
    FormCreate();
}

ProgressWindowOnScreen::~ProgressWindowOnScreen() {
    window_->Detach();
    window_->OnClosed = nullptr;
    // A failed run's lines stay in view until the failure has been told.
    if (ExitCode != 0 && keeper_ && window_->isVisible()) keeper_(std::move(window_));
}

void ProgressWindowOnScreen::SetCaption(const std::string& text) { window_->setWindowTitle(QString::fromStdString(text)); }

void ProgressWindowOnScreen::SetLabelText(const std::string& text) {
    window_->LProceso->setText(QString::fromStdString(text));
}

void ProgressWindowOnScreen::SetButtonText(const std::string& text) {
    window_->BCancel->setText(QString::fromStdString(text));
}

std::string ProgressWindowOnScreen::ButtonText() const { return window_->BCancel->text().toStdString(); }

void ProgressWindowOnScreen::InsertLine(const std::string& line) {
    window_->LMessages->insertItem(0, QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
}

// On its own: the window may go (a cancelled run's) while the box still waits for its answer.
void ProgressWindowOnScreen::ShowMessage(const std::string& text) { ShowInformationBox(nullptr, text); }

void ProgressWindowOnScreen::ShowModal(std::function<void()> onIdle) {
    CentreOnScreen(*window_);
    QTimer::singleShot(0, &context_, [onIdle = std::move(onIdle)] { onIdle(); });
    QEventLoop loop;
    modalLoop_ = &loop;
    window_->show();
    loop.exec(QEventLoop::DialogExec);
    modalLoop_ = nullptr;
}

// The modal call returns; the window stays until this object decides, by the run's result.
void ProgressWindowOnScreen::Close() {
    if (FormCloseQuery()) EndModalLoop();
}

void ProgressWindowOnScreen::PostClose() {
    QMetaObject::invokeMethod(&context_, [this] { Close(); }, Qt::QueuedConnection);
}

void ProgressWindowOnScreen::EndModalLoop() {
    if (modalLoop_) modalLoop_->quit();
}

}  // namespace gui
