#include "gui/tfcopy_progress_ib.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "gui/message_boxes.h"
#include "gui/screen_centre.h"

namespace gui {
namespace {

constexpr int kClientWidth = 591;
constexpr int kClientHeight = 188;
constexpr int kLabelHeight = 13;
constexpr int kPanelHeight = 31;

}  // namespace

TFCopyProgressIB::TFCopyProgressIB()
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
    setFixedSize(kClientWidth, kClientHeight);
    LProceso = new QLabel("Progresso", this);
    LProceso->setGeometry(0, 0, kClientWidth, kLabelHeight);
    LMessages = new QListWidget(this);
    LMessages->setGeometry(0, kLabelHeight, kClientWidth, kClientHeight - kLabelHeight - kPanelHeight);
    LMessages->setUniformItemSizes(true);
    LMessages->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    LMessages->setFocusPolicy(Qt::NoFocus);
    Panel1 = new QFrame(this);
    Panel1->setFrameShape(QFrame::StyledPanel);
    Panel1->setGeometry(0, kClientHeight - kPanelHeight, kClientWidth, kPanelHeight);
    BCancel = new QPushButton("&Cancelar", Panel1);
    BCancel->setGeometry(262, 3, 75, 24);
    BCancel->setDefault(true);
    connect(BCancel, &QPushButton::clicked, this, [this] { RunHandler(this, [this] { BCancelClick(); }); });
    FormCreate();
}

void TFCopyProgressIB::SetCaption(const std::string& text) { setWindowTitle(QString::fromStdString(text)); }

void TFCopyProgressIB::SetLabelText(const std::string& text) { LProceso->setText(QString::fromStdString(text)); }

void TFCopyProgressIB::SetButtonText(const std::string& text) { BCancel->setText(QString::fromStdString(text)); }

std::string TFCopyProgressIB::ButtonText() const { return BCancel->text().toStdString(); }

void TFCopyProgressIB::InsertLine(const std::string& line) {
    LMessages->insertItem(0, QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
}

void TFCopyProgressIB::ShowMessage(const std::string& text) { ShowInformationBox(this, text); }

void TFCopyProgressIB::ShowModal(std::function<void()> onIdle) {
    CentreOnScreen(*this);
    QTimer::singleShot(0, this, [onIdle = std::move(onIdle)] { onIdle(); });
    exec();
}

void TFCopyProgressIB::Close() { close(); }

void TFCopyProgressIB::PostClose() { QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection); }

void TFCopyProgressIB::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    QDialog::done(QDialog::Rejected);
}

void TFCopyProgressIB::reject() { BCancel->click(); }

}  // namespace gui
