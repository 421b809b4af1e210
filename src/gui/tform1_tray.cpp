// The notification-area icon and its menu; where the desktop has no notification area, a small
// window with the same commands stands in for it.

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>

#include "app/desktop/desktop_texts.h"
#include "app/history/last_result.h"
#include "gui/program_icon.h"
#include "gui/tform1.h"

namespace gui {
namespace {

// Buttons doing what the tray menu's items do; closing it ends the program like "Sair".
class TrayStandIn : public QWidget {
public:
    TrayStandIn(QAction* run, QAction* configure, QAction* history, QAction* quit) {
        setWindowTitle(app::kTrayHintText);
        setWindowIcon(ProgramIcon());
        auto* row = new QHBoxLayout(this);
        for (QAction* action : {run, configure, history, quit}) {
            auto* button = new QPushButton(action->text(), this);
            connect(button, &QPushButton::clicked, action, &QAction::trigger);
            row->addWidget(button);
        }
        quit_ = quit;
    }

protected:
    void closeEvent(QCloseEvent*) override { quit_->trigger(); }

private:
    QAction* quit_;
};

}  // namespace

void TForm1::CreateTrayMenu() {
    // Without a parent: a box or window modal to the settings window must not block the tray's menu.
    PopupMenu1 = new QMenu;
    ExecutarAgora1 = PopupMenu1->addAction("Executar Agora");
    Configurar1 = PopupMenu1->addAction("Configurar");
    Historico1 = PopupMenu1->addAction("Histórico");
    PopupMenu1->addSeparator();
    Sair1 = PopupMenu1->addAction("Sair");
    PopupMenu1->setObjectName("PopupMenu1");
    ExecutarAgora1->setObjectName("ExecutarAgora1");
    Configurar1->setObjectName("Configurar1");
    Historico1->setObjectName("Historico1");
    Sair1->setObjectName("Sair1");
    Bind(ExecutarAgora1, &QAction::triggered, &TForm1::ExecutarAgora1Click);
    Bind(Configurar1, &QAction::triggered, &TForm1::Configurar1Click);
    Bind(Historico1, &QAction::triggered, &TForm1::Historico1Click);
    Bind(Sair1, &QAction::triggered, &TForm1::Sair1Click);

    CoolTrayIcon1 = new QSystemTrayIcon(ProgramIcon(), this);
    CoolTrayIcon1->setObjectName("CoolTrayIcon1");
    CoolTrayIcon1->setToolTip(app::kTrayHintText);
    CoolTrayIcon1->setContextMenu(PopupMenu1);
    // Every window of the program and its boxes show it in their title bars.
    QApplication::setWindowIcon(ProgramIcon());
}

void TForm1::ShowLastResult() {
    QString hint = app::kTrayHintText;
    if (auto result = core_.LastRunResult()) hint += "\n" + QString::fromStdString(app::LastResultHint(*result));
    CoolTrayIcon1->setToolTip(hint);
    if (fallbackWindow_) fallbackWindow_->setToolTip(hint);
}

// A failed scheduled run is also told in a notice beside the tray, which stays until it is clicked:
// a failure at night is still there in the morning, besides its box.
void TForm1::TellRunResult(const app::LastResult& result, bool scheduled) {
    ShowLastResult();
    if (historyWindow_ && historyWindow_->isVisible()) historyWindow_->Refresh();
    if (scheduled && !result.succeeded && !result.cancelled && CoolTrayIcon1->isVisible())
        CoolTrayIcon1->showMessage(app::kScheduledFailureTitle, QString::fromStdString(app::LastResultHint(result)),
                                   QSystemTrayIcon::Critical, 0);
}

bool TForm1::ShowTrayIcon() {
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        CoolTrayIcon1->show();
        return true;
    }
    fallbackWindow_ = std::make_unique<TrayStandIn>(ExecutarAgora1, Configurar1, Historico1, Sair1);
    ShowLastResult();
    fallbackWindow_->show();
    return false;
}

}  // namespace gui
