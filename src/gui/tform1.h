#pragma once
// The settings window. Its controls are the live settings: it implements the core's controls
// interface over them, owns the core, the backup manager, the schedule timer and the tray icon,
// and binds each control's event to its handler. It starts hidden; the tray's "Configurar" shows it.

#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>

#include "app/backup_core.h"
#include "app/settings/settings_controls.h"
#include "gui/hack_hint_window.h"
#include "gui/history_window.h"
#include "gui/message_boxes.h"
#include "ibman/ib_manager.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSystemTrayIcon;
class QToolButton;

namespace gui {

// The schedule's switch over the window's timer.
class TimerSwitch : public app::ScheduleTimer {
public:
    explicit TimerSwitch(QTimer& timer) : timer_(timer) {}
    void SetEnabled(bool enabled) override;
    bool Enabled() const override { return timer_.isActive(); }

private:
    QTimer& timer_;
};

class TForm1 : public QWidget, public app::SettingsControls {
public:
    explicit TForm1(const std::string& configPath);
    ~TForm1() override;

    // Controls, in the order the window declares them.
    QLabel* Label1;
    QToolButton* SpeedButton1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QToolButton* SpeedButton2;
    QLabel* Label6;
    QLabel* Label5;
    QLabel* Label7;
    QLineEdit* EdHora;
    QLineEdit* EdBrok;
    QCheckBox* ckComp;
    QPushButton* Button1;
    QCheckBox* ckActv;
    QCheckBox* ckLogs;
    QPushButton* Button2;
    QCheckBox* ckVerb;
    QRadioButton* rbZIp;
    QRadioButton* rbCab;
    QComboBox* CbBD;
    QLineEdit* EdDestino;
    QLineEdit* edIntervalo;
    QLineEdit* edHora1;
    QLineEdit* edArmazenar;
    QPushButton* Button3;

    // Components without a place in the window.
    QTimer Timer1;
    ibman::TIbManager IbMan;
    QSystemTrayIcon* CoolTrayIcon1 = nullptr;
    QMenu* PopupMenu1 = nullptr;  // owned by the window, though not its child
    QAction* ExecutarAgora1 = nullptr;
    QAction* Configurar1 = nullptr;
    QAction* Historico1 = nullptr;
    QAction* Sair1 = nullptr;

    app::BackupCore& Core() { return core_; }
    // The window "Histórico" brought up; nothing before.
    HistoryWindow* History() const { return historyWindow_.get(); }

    // The icon in the notification area; where the desktop has none, a small window with the same
    // commands keeps the program reachable. False when that window stands in for the icon.
    bool ShowTrayIcon();

    // Handlers.
    void FormCreate();
    void ExecutarAgora1Click();
    void Configurar1Click();
    void Historico1Click();
    void Sair1Click();
    // SIGTERM or SIGINT: a run in progress has its tool cancelled, then the program ends like "Sair".
    void EndOnSignal();
    void ckCompClick();
    void SpeedButton2Click();
    void Button1Click();
    void Button2Click();
    void Timer1Timer();
    void SpeedButton1Click();
    void EdHoraExit(QLineEdit* box);
    // The tray's hint: the program's name and how the last backup went.
    void ShowLastResult();
    // The title says when the window holds edits that are not saved, which no run would use.
    void ShowWhetherSaved();

    // SettingsControls
    std::string Text(app::TextControl control) const override;
    void SetText(app::TextControl control, const std::string& text) override;
    bool Checked(app::CheckControl control) const override;
    void SetChecked(app::CheckControl control, bool checked) override;
    bool LogsVisible() const override;
    void SetLogsVisible(bool visible) override;
    void HideWindow() override { hide(); }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Binds an event to a handler; an error that leaves the handler goes to the error box.
    template <typename Sender, typename Signal>
    void Bind(Sender* sender, Signal signal, void (TForm1::*handler)()) {
        connect(sender, signal, this, [this, handler] {
            if (closing_) return;
            RunHandler(this, [this, handler] { (this->*handler)(); });
            ShowWhetherSaved();
            QuitIfAsked();
        });
    }
    // Ends the program once no run is in progress; "Sair" during a run waits for its end.
    void QuitIfAsked();
    void CreateControls();
    // The Qt object names are the controls' names, so that tests and tools find them by name.
    void NameControls();
    void BindHandlers();
    void CreateTrayMenu();
    void TellRunResult(const app::LastResult& result, bool scheduled);
    QLineEdit* Edit(app::TextControl control) const;
    app::TextControl ControlOf(const QLineEdit* box) const;

    BoxMessages messages_;
    HintIndicators indicators_;
    TimerSwitch timer_;
    app::UserInterface ui_;
    app::BackupCore core_;
    bool inTick_ = false;
    bool quitRequested_ = false;
    bool closing_ = false;  // the window is going: no handler may reach the core any more
    std::unique_ptr<QWidget> fallbackWindow_;
    const std::string configPath_;
    std::unique_ptr<HistoryWindow> historyWindow_;  // made at its first "Histórico"
};

}  // namespace gui
