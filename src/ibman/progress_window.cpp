#include "ibman/progress_window.h"

#include "ibman/ibman_strings.h"
#include "ibman/thread_copy.h"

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
    Thread->Cancel();  // a refused signal throws platform::Error; a tool already gone needs none
    Cancelled = true;
    ExitCode = -1;
}

}  // namespace ibman
