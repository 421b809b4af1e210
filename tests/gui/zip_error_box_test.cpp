// The zip library binding's messages reach the desktop user in the binding's own box.

#include <QAbstractButton>
#include <QMessageBox>

#include "gui/message_boxes.h"
#include "gui_test_support.h"
#include "zip/show_zip_error.h"

namespace gui_testing {
namespace {

using ZipErrorBox = DesktopFixture;  // bounded: a box nobody answers ends the test

TEST_F(ZipErrorBox, FatalMessagesComeInTheErrorBox) {
    gui::InstallZipErrorBox();
    std::string title, text;
    WhenModal(
        [&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            title = box->windowTitle().toStdString();
            text = box->text().toStdString();
            box->button(QMessageBox::Ok)->click();
        },
        [](QWidget* modal) { return qobject_cast<QMessageBox*>(modal) != nullptr; });
    compression::ShowZipError("Could not load DZIP32.DLL!");
    compression::SetZipErrorHandler({});
    // Told without waiting: a scheduled run goes on to its end while the box waits for someone.
    ASSERT_TRUE(PumpUntil([&] { return !text.empty(); }));
    EXPECT_EQ(title, "Error");
    EXPECT_EQ(text, "Could not load DZIP32.DLL!");
}

}  // namespace
}  // namespace gui_testing
