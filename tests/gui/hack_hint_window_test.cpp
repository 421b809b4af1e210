// The busy indicator: its place on the screen, how it stands among windows, its paint and meter,
// and its life for exactly the length of a run.

#include "gui/hack_hint_window.h"

#include <QApplication>
#include <QImage>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include "gui/tform1.h"
#include "gui_test_support.h"

namespace gui_testing {
namespace {

// Adds nothing, so every test gets DesktopFixture's deadline and cleanup.
class BusyIndicator : public DesktopFixture {};

TEST_F(BusyIndicator, StaysOnTopWithoutFocusAndLetsTheMouseThrough) {
    QWidget active;
    active.show();
    // Another window is made active first, so the last check shows that showing the indicator
    // leaves activation where it was.
    QApplication::setActiveWindow(&active);
    gui::THackHintWindow indicator;
    indicator.ShowAt({800, 700, 910, 713}, "Executando Backup...");
    const auto flags = indicator.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(flags & Qt::FramelessWindowHint);
    EXPECT_TRUE(flags & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(flags & Qt::WindowTransparentForInput);
    EXPECT_TRUE(indicator.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(indicator.isVisible());
    EXPECT_EQ(QApplication::activeWindow(), &active);

    // Light yellow inside, the text drawn in the hint text colour.
    const QImage image = indicator.grab().toImage();
    // The pixel is sampled 4 px in from the right at mid height, away from the border and from the
    // text at the left.
    EXPECT_EQ(image.pixelColor(image.width() - 4, image.height() / 2), QColor(255, 255, 128));
    bool textDrawn = false;
    // Columns 3 to 39 and rows 3 to height−3 are scanned; any pixel that is not the fill colour
    // counts as drawn text.
    for (int x = 3; x < 40 && !textDrawn; ++x)
        for (int y = 3; y < image.height() - 2; ++y)
            if (image.pixelColor(x, y) != QColor(255, 255, 128)) textDrawn = true;
    EXPECT_TRUE(textDrawn);
}

TEST_F(BusyIndicator, MeterGrowsTheBoxToTheLeft) {
    gui::THackHintWindow indicator;
    indicator.ShowAt({800, 700, 910, 713}, "Executando Backup...");
    const int right = indicator.x() + indicator.width();
    indicator.ShowMeter("Compactando...");
    const int textWidth = indicator.fontMetrics().horizontalAdvance("Compactando...");
    ASSERT_NE(indicator.Meter(), nullptr);
    EXPECT_EQ(indicator.Meter()->size(), QSize(150, 16));
    EXPECT_EQ(indicator.Meter()->x(), 1 + textWidth + 5);
    // With the meter shown, the right edge is expected 5 px left of where it stood. The meter
    // starts after a 1 px margin, the text and a 5 px gap; for example, text 80 px wide puts it at
    // x = 86.
    EXPECT_EQ(indicator.x() + indicator.width(), right - 5);
    indicator.SetMeterPercent(40);
    EXPECT_EQ(indicator.Meter()->value(), 40);
    indicator.RemoveMeter();
    EXPECT_EQ(indicator.Meter(), nullptr);
    EXPECT_EQ(indicator.Text(), "Compactando...");
}

// The indicators on the screen.
std::vector<gui::THackHintWindow*> Indicators() {
    std::vector<gui::THackHintWindow*> found;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* indicator = dynamic_cast<gui::THackHintWindow*>(window); indicator && indicator->isVisible())
            found.push_back(indicator);
    return found;
}

TEST_F(BusyIndicator, StandsAtTheLowerRightForTheRunAndGoesAfterASuccessAndAFailure) {
    WriteConfig("BROKERDIR=" + serverDir + "\nDESTINO=" + Path("copias/BASE.GBK") + "\n");
    gui::TForm1 form(configPath);
    std::vector<QRect> seen;
    // Called for each line of the tool's output, this records every visible indicator mid-run;
    // seen staying empty means none was up during the run.
    form.IbMan.OnLine = [&seen](const std::string&) {
        for (auto* indicator : Indicators()) seen.push_back(indicator->geometry());
    };
    form.Button3->click();
    // The click returns with the run already finished, so the indicator must already be gone and
    // the core idle.
    ASSERT_FALSE(seen.empty());
    const QRect work = QApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(seen.front().x() + seen.front().width(), work.x() + work.width());
    EXPECT_TRUE(Indicators().empty());
    EXPECT_FALSE(form.Core().Busy());

    // Failure case: the tool exits with 2, and the failure box is answered and its text captured.
    // Events are pumped until that text arrives.
    SetToolExitCode(2);
    std::string shown;
    AnswerNextMessageBox(&shown);
    form.ExecutarAgora1->trigger();
    ASSERT_TRUE(PumpUntil([&] { return !shown.empty(); }));
    // rfind with position 0 returns 0 only when the text starts with the failure message.
    EXPECT_EQ(shown.rfind("Houve Falha na tentativa de restaurar a Base", 0), 0u);
    EXPECT_TRUE(Indicators().empty());
    EXPECT_FALSE(form.Core().Busy());
}

}  // namespace
}  // namespace gui_testing
