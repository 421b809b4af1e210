#include "ibman/progress_window.h"

#include <cerrno>
#include <system_error>

#include "ibman/ibman_strings.h"
#include "ibman/thread_copy.h"
#include "platform/error.h"

namespace ibman {

void ProgressWindow::FormCreate() {
    CloseAllowed = false;
    SetLabelText(kProgressCaption);
    SetButtonText(kCancelCaption);
}

void ProgressWindow::BCancelClick() {
    CloseAllowed = true;
    if (ButtonText() == kOkCaption) {
        Close();
        return;
    }
    if (!Thread) {
        Close();
        return;
    }
    if (!Thread->Cancel()) throw platform::Error(std::system_category().message(errno));
    Cancelled = true;
    ExitCode = -1;
}

}  // namespace ibman
