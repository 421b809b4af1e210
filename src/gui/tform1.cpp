#include "gui/tform1.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "app/desktop/desktop_texts.h"
#include "app/desktop/destination_picker.h"
#include "app/schedule/schedule_times.h"
#include "gui/portuguese_texts.h"
#include "gui/screen_centre.h"
#include "gui/tfcopy_progress_ib.h"
#include "gui/window_font.h"
#include "platform/scope_exit.h"

namespace gui {
namespace {

constexpr int kTimerInterval = 5000;

QString FromText(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

void TimerSwitch::SetEnabled(bool enabled) {
    if (enabled)
        timer_.start();
    else
        timer_.stop();
}

TForm1::TForm1(const std::string& configPath)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      messages_(this),
      timer_(Timer1),
      ui_{messages_, indicators_, timer_},
      core_(*this, ui_, IbMan, configPath),
      configPath_(configPath) {
    setWindowTitle(app::kSettingsWindowTitle);
    setFont(WindowFont());
    setFixedSize(446, 177);
    UsePortugueseTexts();
    Timer1.setInterval(kTimerInterval);
    IbMan.ProgressWindows = [this] {
        return std::make_unique<ProgressWindowOnScreen>(
            [this](std::unique_ptr<TFCopyProgressIB> window) { messages_.KeepUntilAnswered(std::move(window)); });
    };
    core_.SetResultListener(
        [this](const app::LastResult& result, bool scheduled) { TellRunResult(result, scheduled); });
    CreateControls();
    NameControls();
    CreateTrayMenu();
    BindHandlers();
    FormCreate();
    ShowWhetherSaved();
    ShowLastResult();
}

// FormDestroy: the destination list and every component go with the core and the window. A worker
// that outlived its progress window is stopped first, while everything its end may touch exists.
TForm1::~TForm1() {
    closing_ = true;
    Timer1.stop();
    IbMan.StopLeftoverWorker();
    delete PopupMenu1;
}

void TForm1::FormCreate() { core_.LoadAtStart(); }

void TForm1::ExecutarAgora1Click() {
    // Saving or reloading in the middle of a run would change the names the run is using.
    const bool lock = !core_.Busy();
    if (lock) {
        Button1->setEnabled(false);
        Button2->setEnabled(false);
    }
    platform::ScopeExit unlock([this, lock] {
        messages_.DropKeptWindow();
        if (!lock) return;
        Button1->setEnabled(true);
        Button2->setEnabled(true);
    });
    if (isVisible() && core_.HasUnsavedEdits()) messages_.ShowMessage(app::kRunIgnoresEditsText);
    core_.RunBackup();
}

void TForm1::Configurar1Click() {
    if (core_.Busy()) {
        messages_.ShowMessage(app::kRunInProgressText);
        return;
    }
    timer_.SetEnabled(false);
    // Back from the tray, from behind other windows or from a minimised state alike.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

// Also during a run: the list only shows what finished runs left, and a run's end refreshes it.
void TForm1::Historico1Click() {
    if (!historyWindow_) historyWindow_ = std::make_unique<HistoryWindow>(configPath_);
    historyWindow_->Present();
}

void TForm1::Sair1Click() {
    quitRequested_ = true;
    QuitIfAsked();
}

void TForm1::EndOnSignal() {
    core_.CancelRuns();
    Sair1Click();
}

void TForm1::QuitIfAsked() {
    if (!quitRequested_ || core_.Busy()) return;
    // exit, not quit: quit would first ask every window to close, and the settings window refuses.
    hide();
    if (fallbackWindow_) fallbackWindow_->hide();
    if (historyWindow_) historyWindow_->hide();
    QCoreApplication::exit(0);
}

void TForm1::ckCompClick() { ckLogs->setVisible(ckComp->isChecked()); }

void TForm1::SpeedButton2Click() {
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Choosing a name adds a destination; nothing is written now, so there is nothing to confirm.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const std::string field = EdDestino->text().toStdString();
    dialog.setDirectory(FromText(app::PickerFolder(field)));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    EdDestino->setText(FromText(app::AppendDestination(field, dialog.selectedFiles().front().toStdString())));
}

// What cannot work is said first, with the choice to save all the same (a folder on a share that is
// not mounted now, a schedule meant to be fixed later).
void TForm1::Button1Click() {
    const auto problems = core_.ProblemsBeforeSaving();
    if (problems.empty()) {
        core_.SaveSettings();
        return;
    }
    std::string question;
    for (const auto& problem : problems) question += problem + "\n";
    AskQuestion(this, question + "\n" + app::kSaveAnywayText, [this] {
        RunHandler(this, [this] {
            if (core_.Busy())
                messages_.ShowMessage(app::kRunInProgressText);
            else
                core_.SaveSettings();
        });
        ShowWhetherSaved();
    });
}

void TForm1::ShowWhetherSaved() {
    setWindowTitle(QString::fromUtf8(app::kSettingsWindowTitle) +
                   (core_.HasUnsavedEdits() ? QString::fromUtf8(app::kUnsavedTitleText) : QString()));
}

void TForm1::Button2Click() { core_.DiscardChanges(); }

void TForm1::Timer1Timer() {
    // A tick never runs inside another: a run's wait keeps the events moving.
    if (inTick_ || closing_) return;
    inTick_ = true;
    RunHandler(this, [this] { core_.OnScheduleTick(); });
    messages_.DropKeptWindow();
    inTick_ = false;
    QuitIfAsked();
}

void TForm1::SpeedButton1Click() { core_.ResetLastBackup(); }

void TForm1::EdHoraExit(QLineEdit* box) { core_.NormalizeTimeBox(ControlOf(box)); }

QLineEdit* TForm1::Edit(app::TextControl control) const {
    using app::TextControl;
    switch (control) {
        case TextControl::StartTime: return EdHora;
        case TextControl::EndTime: return edHora1;
        case TextControl::RepeatInterval: return edIntervalo;
        case TextControl::ServerFolder: return EdBrok;
        case TextControl::Destinations: return EdDestino;
        case TextControl::CopiesToKeep: return edArmazenar;
        case TextControl::DatabaseAlias: break;
    }
    return nullptr;
}

app::TextControl TForm1::ControlOf(const QLineEdit* box) const {
    using app::TextControl;
    for (TextControl control : {TextControl::StartTime, TextControl::EndTime, TextControl::RepeatInterval,
                                TextControl::ServerFolder, TextControl::Destinations, TextControl::CopiesToKeep})
        if (Edit(control) == box) return control;
    return TextControl::DatabaseAlias;
}

std::string TForm1::Text(app::TextControl control) const {
    QString text = control == app::TextControl::DatabaseAlias ? CbBD->currentText() : Edit(control)->text();
    return text.toStdString();
}

void TForm1::SetText(app::TextControl control, const std::string& text) {
    if (control == app::TextControl::DatabaseAlias)
        CbBD->setCurrentText(FromText(text));
    else
        Edit(control)->setText(FromText(text));
}

bool TForm1::Checked(app::CheckControl control) const {
    using app::CheckControl;
    switch (control) {
        case CheckControl::Compress: return ckComp->isChecked();
        case CheckControl::CabinetFormat: return rbCab->isChecked();
        case CheckControl::IncludeServerFiles: return ckLogs->isChecked();
        case CheckControl::Verbose: return ckVerb->isChecked();
        case CheckControl::Active: return ckActv->isChecked();
    }
    return false;
}

void TForm1::SetChecked(app::CheckControl control, bool checked) {
    using app::CheckControl;
    switch (control) {
        case CheckControl::Compress: ckComp->setChecked(checked); break;
        case CheckControl::CabinetFormat: (checked ? rbCab : rbZIp)->setChecked(true); break;
        case CheckControl::IncludeServerFiles: ckLogs->setChecked(checked); break;
        case CheckControl::Verbose: ckVerb->setChecked(checked); break;
        case CheckControl::Active: ckActv->setChecked(checked); break;
    }
}

bool TForm1::LogsVisible() const { return !ckLogs->isHidden(); }

void TForm1::SetLogsVisible(bool visible) { ckLogs->setVisible(visible); }

void TForm1::showEvent(QShowEvent* event) {
    CentreOnScreen(*this);  // whenever it is shown
    QWidget::showEvent(event);
}

// A window manager draws a close box whatever the window asks for: it acts as "Cancelar" (and, like
// the button, does nothing during a run started from the window).
void TForm1::closeEvent(QCloseEvent* event) {
    event->ignore();
    Button2->click();
}

// Minimised, the window goes to the tray; "Configurar" brings it back.
void TForm1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        QTimer::singleShot(0, this, [this] {
            if (isMinimized()) hide();
        });
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (!box) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        const QString typed = static_cast<QKeyEvent*>(event)->text();
        if (typed.size() == 1 && typed[0].unicode() >= 32) {
            char key = typed[0].unicode() < 128 ? static_cast<char>(typed[0].unicode()) : '\x7f';
            box == edArmazenar ? app::FilterCountKey(key) : app::FilterTimeKey(key);
            if (key == 0) return true;  // discarded
        }
    } else if (event->type() == QEvent::FocusOut && box != edArmazenar) {
        // Leaving the box for another control; a window that merely loses the activation is not left.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            RunHandler(this, [this, box] { EdHoraExit(box); });
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace gui
