// A scheduled run that fails raises a notice beside the tray, besides its box, that stays until it
// is clicked; the icon's hint tells the failure; the failure's box has the program's icon.

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QSystemTrayIcon>

#include "on_a_desktop.h"

namespace wm_testing {
namespace {

using gui_testing::PumpUntil;

// The texts of the notice on the screen; empty while there is none.
QStringList NoticeTexts() {
    QStringList texts;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && QByteArray(window->metaObject()->className()) == "QBalloonTip")
            for (const QLabel* label : window->findChildren<QLabel*>())
                if (!label->text().isEmpty()) texts << label->text();
    return texts;
}

using TrayNotice = OnADesktop;

TEST_F(TrayNotice, AFailedScheduledRunIsToldBesideTheTrayAndInTheHint) {
    REQUIRE_DESKTOP();
    Start("BACKOK=1\nBACKTIME=17:20\nBACKTIME_F=17:20\nINTERVALO=02:00\nARMAZENAR=1\n");
    SetToolExitCode(2);
    platform::DateTime tick = 0;
    platform::TryEncodeDateTime({2026, 12, 16, 17, 20, 3, 0}, tick);
    platform::SetClockForTesting([tick] { return tick; });
    std::string shown;
    bool noticeBeforeTheBox = false;
    bool boxIcon = false;
    gui_testing::WhenModal(
        [&](QWidget* modal) {
            auto* box = static_cast<QMessageBox*>(modal);
            // The notice is up already: a box at night waits for the morning, the notice says so meanwhile.
            noticeBeforeTheBox = !NoticeTexts().isEmpty();
            ASSERT_TRUE(PumpUntil([box] { return HasProperty(static_cast<std::uint32_t>(box->winId()), "_NET_WM_ICON"); }));
            boxIcon = true;
            shown = box->text().toStdString();
            box->button(QMessageBox::Ok)->click();
        },
        [](QWidget* modal) { return qobject_cast<QMessageBox*>(modal) != nullptr; });
    form->Timer1Timer();
    ASSERT_TRUE(PumpUntil([&] { return !shown.empty(); }));
    EXPECT_TRUE(noticeBeforeTheBox);
    EXPECT_TRUE(boxIcon);
    EXPECT_EQ(shown.rfind("Houve Falha na tentativa de restaurar a Base", 0), 0u);
    const QString hint = QString::fromUtf8("Último backup: 16/12/2026 17:20 – falhou: o gbak terminou com o código 2");
    EXPECT_EQ(NoticeTexts(), (QStringList{"Falha no backup agendado", hint}));
    EXPECT_EQ(form->CoolTrayIcon1->toolTip(), "Ferramenta de Backup do Fabrano\n" + hint);
}

}  // namespace
}  // namespace wm_testing
