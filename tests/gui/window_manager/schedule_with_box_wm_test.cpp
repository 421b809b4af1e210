// The schedule on a desktop nobody watches: a box left open by one slot's failure never holds the
// next slot, and a scheduled run that has something to say goes on to its end while its box waits.

#include <QApplication>
#include <QMessageBox>
#include <filesystem>

#include "on_a_desktop.h"
#include "platform/files.h"
#include "test_support.h"

namespace wm_testing {
namespace {

using gui_testing::PumpUntil;

// The box on the screen whose text begins so; nothing while there is none.
QMessageBox* BoxSaying(const std::string& start) {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(window);
            box && box->isVisible() && box->text().toStdString().rfind(start, 0) == 0)
            return box;
    return nullptr;
}

class ScheduleWithABoxOpen : public OnADesktop {
protected:
    void TickAt(int hour, int minute, int second) {
        platform::DateTime tick = 0;
        platform::TryEncodeDateTime({2026, 12, 16, hour, minute, second, 0}, tick);
        platform::SetClockForTesting([tick] { return tick; });
        form->Timer1Timer();
    }
    std::string Config() const { return testing_support::ReadFile(configPath); }
};

TEST_F(ScheduleWithABoxOpen, TheNextSlotRunsWhileTheLastOnesBoxWaits) {
    REQUIRE_DESKTOP();
    Start("BACKOK=1\nBACKTIME=10:00\nBACKTIME_F=11:00\nINTERVALO=00:01\nARMAZENAR=1\n");
    std::filesystem::remove_all(Path("copias"));  // the destination's folder is not there at 10:00
    TickAt(10, 0, 3);
    const std::string failure = "O backup não pode ser gravado em " + Path("copias/BASE.GBK");
    ASSERT_TRUE(PumpUntil([&] { return BoxSaying(failure) != nullptr; })) << "no box told the failure";
    EXPECT_TRUE(form->Timer1.isActive());

    // Nobody answers; the folder is made, and the next slot backs up.
    testing_support::MakeFolders(Path("copias"));
    TickAt(10, 1, 3);
    EXPECT_TRUE(platform::FileExists(Path("copias/BASE.GBK")));
    EXPECT_NE(Config().find("LASTBACKLOOP=1"), std::string::npos) << Config();
    // A later tick of the same slot starts nothing; the first box is still there for the morning.
    TickAt(10, 1, 8);
    EXPECT_NE(Config().find("LASTBACKLOOP=1"), std::string::npos) << Config();
    EXPECT_NE(BoxSaying(failure), nullptr);
    EXPECT_TRUE(form->Timer1.isActive());
}

TEST_F(ScheduleWithABoxOpen, ARunWithTheServerAwayIsPublishedWhileItsBoxWaits) {
    REQUIRE_DESKTOP();
    Start("BACKOK=1\nBACKTIME=10:00\nBACKTIME_F=11:00\nINTERVALO=00:00\nARMAZENAR=1\nPACKBSE=1\nPACKLOG=1\n");
    TickAt(10, 0, 3);  // no application server listens
    // The tick is over: the archive is there, the backup recorded, and the box still waits.
    EXPECT_NE(BoxSaying("Broker fora do ar..."), nullptr);
    EXPECT_TRUE(platform::FileExists(Path("copias/BASE-1.ZIP")));
    EXPECT_FALSE(platform::FileExists(Path("copias/BASE.GBK")));
    EXPECT_NE(Config().find("LASTBACKLOOP=1"), std::string::npos) << Config();
    EXPECT_FALSE(form->Core().Busy());
    EXPECT_TRUE(form->Timer1.isActive());
}

}  // namespace
}  // namespace wm_testing
