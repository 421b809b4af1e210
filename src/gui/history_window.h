#pragma once
// "Histórico de backups": the latest runs of the run history, newest first, one line each (start,
// result, size, restore drill, and the result's name or the failure's cause). It only shows: the
// list cannot be edited, and it is read again each time the window is brought up; it writes nothing.

#include <QDialog>
#include <string>

class QPushButton;
class QTreeWidget;

namespace gui {

class HistoryWindow : public QDialog {
public:
    // The runs of the settings in configPath.
    explicit HistoryWindow(std::string configPath);

    QTreeWidget* RunList;
    QPushButton* CloseButton;

    // Reads the history again and lists its newest runs.
    void Refresh();
    // Refreshed, in front and active, also when it was open or minimised.
    void Present();

private:
    // Wide enough for the list's columns, within the screen; centred the first time.
    void FitToColumns();

    std::string configPath_;
    bool sized_ = false;
};

}  // namespace gui
