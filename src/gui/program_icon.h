#pragma once
// The program's icon, drawn at 16 and 32 pixels: a database drum with a green arrow into it.

#include <QIcon>

namespace gui {

QIcon ProgramIcon();

}  // namespace gui
