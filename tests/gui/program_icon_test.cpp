// The program's icon keeps its drawing off its edges, at the sizes a tray and a title bar ask for:
// a tray's slot cuts whatever lies on them.

#include "gui/program_icon.h"

#include <QImage>
#include <QPixmap>

#include "gui_test_support.h"

namespace gui_testing {
namespace {

int MostOpaque(const QImage& image, QRect strip) {
    int most = 0;
    for (int y = strip.top(); y <= strip.bottom(); ++y)
        for (int x = strip.left(); x <= strip.right(); ++x) most = std::max(most, image.pixelColor(x, y).alpha());
    return most;
}

TEST(ProgramIcon, DrawsNothingOnItsEdges) {
    for (int size : {16, 22, 32}) {
        const QImage image = gui::ProgramIcon().pixmap(size, size).toImage();
        ASSERT_EQ(image.size(), QSize(size, size));
        EXPECT_EQ(MostOpaque(image, {size - 1, 0, 1, size}), 0) << size << ": right edge";
        EXPECT_EQ(MostOpaque(image, {0, size - 1, size, 1}), 0) << size << ": bottom edge";
        EXPECT_EQ(MostOpaque(image, {0, 0, 1, size}), 0) << size << ": left edge";
        EXPECT_EQ(MostOpaque(image, {0, 0, size, 1}), 0) << size << ": top edge";
        EXPECT_GT(MostOpaque(image, {size - size / 5, 0, 2, size}), 200) << size << ": the arrow is drawn";
    }
}

}  // namespace
}  // namespace gui_testing
