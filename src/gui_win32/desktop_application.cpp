#include "gui_win32/desktop_application.h"

#include <windows.h>
// After windows.h, whose types it needs.
#include <commctrl.h>

#include "gui_win32/message_boxes.h"
#include "gui_win32/message_pump.h"
#include "gui_win32/single_instance.h"
#include "gui_win32/tform1.h"
#include "gui_win32/tform1_ids.h"

namespace gui_win32 {

int RunDesktopApplication(const std::string& configPath) {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);
    // Before the window and its schedule exist: a second launch with these settings only brings
    // the first one's window forward.
    SingleInstance instance(configPath);
    if (auto exitCode = instance.AnsweredElsewhere()) return *exitCode;
    MessagePump pump;
    InstallZipErrorBox();
    TForm1 form(configPath);
    form.ShowTrayIcon();
    instance.Serve([&form] {
        form.MenuCommand(IDM_CONFIGURAR1);  // as the tray's menu does, with its box during a backup
        return form.IsShown();
    });
    const int exitCode = RunMessageLoop();
    CloseOpenBoxes();
    return exitCode;
}

}  // namespace gui_win32
