#include "gui/desktop_application.h"

#include <QAction>
#include <QApplication>

#include "gui/main_thread_hooks.h"
#include "gui/message_boxes.h"
#include "gui/single_instance.h"
#include "gui/tform1.h"
#include "platform/main_thread_queue.h"
#include "platform/termination_watch.h"

namespace gui {

int RunDesktopApplication(int& argc, char** argv, const std::string& configPath) {
    QApplication application(argc, argv);
    // Before the window and its schedule exist: a second launch with these settings only brings
    // the first one's window forward.
    SingleInstance instance(configPath);
    if (auto exitCode = instance.AnsweredElsewhere()) return *exitCode;
    // The window is hidden most of the time; only "Sair" ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    MainThreadHooks hooks;
    InstallZipErrorBox();
    TForm1 form(configPath);
    form.ShowTrayIcon();
    instance.Serve([&form] {
        form.Configurar1->trigger();  // as the tray's menu does, with its box during a backup
        return form.isVisible() && !form.isMinimized();
    });
    // A logout's SIGTERM ends the program as "Sair" does, with gbak stopped first, never orphaned.
    platform::TerminationWatch watch([&form] { platform::MainThread().Post([&form] { form.EndOnSignal(); }); });
    return QApplication::exec();
}

}  // namespace gui
