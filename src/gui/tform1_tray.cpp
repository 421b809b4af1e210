// The notification-area icon and its menu; where the desktop has no notification area, a small
// window with the same commands stands in for it.

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>

#include "gui/program_icon.h"
#include "gui/tform1.h"

namespace gui {
namespace {

constexpr const char* kTrayHint = "Ferramenta de Backup do Fabrano";

// Three buttons doing what the tray menu's items do; closing it ends the program like "Sair".
class TrayStandIn : public QWidget {
public:
    TrayStandIn(QAction* run, QAction* configure, QAction* quit) {
        setWindowTitle(kTrayHint);
        setWindowIcon(ProgramIcon());
        auto* row = new QHBoxLayout(this);
        for (QAction* action : {run, configure, quit}) {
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
    PopupMenu1 = new QMenu(this);
    ExecutarAgora1 = PopupMenu1->addAction("Executar Agora");
    Configurar1 = PopupMenu1->addAction("Configurar");
    PopupMenu1->addSeparator();
    Sair1 = PopupMenu1->addAction("Sair");
    Bind(ExecutarAgora1, &QAction::triggered, &TForm1::ExecutarAgora1Click);
    Bind(Configurar1, &QAction::triggered, &TForm1::Configurar1Click);
    Bind(Sair1, &QAction::triggered, &TForm1::Sair1Click);

    CoolTrayIcon1 = new QSystemTrayIcon(ProgramIcon(), this);
    CoolTrayIcon1->setToolTip(kTrayHint);
    CoolTrayIcon1->setContextMenu(PopupMenu1);
    setWindowIcon(ProgramIcon());
}

bool TForm1::ShowTrayIcon() {
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        CoolTrayIcon1->show();
        return true;
    }
    fallbackWindow_ = std::make_unique<TrayStandIn>(ExecutarAgora1, Configurar1, Sair1);
    fallbackWindow_->show();
    return false;
}

}  // namespace gui
