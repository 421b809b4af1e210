/*
 * A dialog that lists up to the 100 newest runs from the history in a read-only tree, one row per
 * run, above a close button. The constructor builds the list and fills it through Refresh. Present
 * refreshes the list again, sizes the window only while it is hidden, lifts it out of the
 * minimised state and brings it forward. Refresh rereads the file on each call and clears the list
 * before adding rows, newest first. FitToColumns records its first run in sized_, so later calls
 * can only widen the window.
 */
#include "gui/history_window.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/history/run_history.h"
#include "app/settings/conversions.h"
#include "gui/program_icon.h"
#include "gui/screen_centre.h"
#include "gui/window_font.h"

namespace gui {
namespace {

// A long history is for --status --json and the file itself; the window shows the recent runs.
constexpr std::size_t kRunsShown = 100;
constexpr const char* kNoRunsText = "Nenhum backup registrado ainda.";

// ColumnCount comes last, so it equals the number of columns; the order must match the header
// labels given in the constructor.
enum Column { StartColumn, OutcomeColumn, SizeColumn, DrillColumn, NameColumn, ColumnCount };

QString OutcomeLabel(app::RunOutcome outcome) {
    switch (outcome) {
        case app::RunOutcome::Ok: return "OK";
        case app::RunOutcome::Failed: return "Falhou";
        case app::RunOutcome::Cancelled: return "Cancelado";
    }
    return {};
}

// A run without a restore drill leaves the cell empty, as does any value outside the switch.
QString DrillLabel(app::DrillOutcome drill) {
    switch (drill) {
        case app::DrillOutcome::Passed: return "Passou";
        case app::DrillOutcome::Failed: return "Falhou";
        case app::DrillOutcome::None: break;
    }
    return {};
}

// "12,3 MB", in 1024 steps as file managers on this desktop count; empty when nothing was made.
QString SizeLabel(const app::HistoryRun& run) {
    // A run with no result name gets an empty cell even if resultSize is nonzero; otherwise the
    // Brazilian locale gives a decimal comma, so 12 897 485 bytes reads "12,3 MB".
    if (run.resultName.empty()) return {};
    return QLocale(QLocale::Portuguese, QLocale::Brazil)
        .formattedDataSize(static_cast<qint64>(run.resultSize), 1, QLocale::DataSizeTraditionalFormat);
}

QTreeWidgetItem* RunItem(const app::HistoryRun& run) {
    // The cause replaces the name only for a run that was not OK and has a cause; the tooltip
    // below takes the cause whenever there is one.
    const bool failed = run.outcome != app::RunOutcome::Ok && !run.cause.empty();
    const QString name = QString::fromStdString(failed ? run.cause : run.resultName);
    auto* item = new QTreeWidgetItem(QStringList{QString::fromStdString(app::ShortDateTimeText(run.startedAt)),
                                                 OutcomeLabel(run.outcome), SizeLabel(run), DrillLabel(run.drill),
                                                 name});
    item->setTextAlignment(SizeColumn, Qt::AlignRight | Qt::AlignVCenter);
    // The last column may be cut short on a narrow window; the whole text is one hover away.
    const QString tip = QString::fromStdString(run.cause.empty() ? run.resultName : run.cause);
    // Every column carries the same tooltip, so hovering anywhere on the row shows the full text.
    for (int column = 0; column < ColumnCount; ++column) item->setToolTip(column, tip);
    return item;
}

}  // namespace

HistoryWindow::HistoryWindow(std::string configPath)
    : QDialog(nullptr, Qt::Window), configPath_(std::move(configPath)) {
    setObjectName("HistoryWindow");
    setWindowTitle("Histórico de backups");
    setWindowIcon(ProgramIcon());
    setFont(WindowFont());

    // RunList and CloseButton are children of the dialog, so Qt deletes them along with it.
    RunList = new QTreeWidget(this);
    RunList->setObjectName("RunList");
    RunList->setColumnCount(ColumnCount);
    RunList->setHeaderLabels({"Início", "Resultado", "Tamanho", "Teste de restauração", "Arquivo / causa"});
    RunList->headerItem()->setTextAlignment(SizeColumn, Qt::AlignRight | Qt::AlignVCenter);
    RunList->setRootIsDecorated(false);
    RunList->setUniformRowHeights(true);
    RunList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RunList->setSelectionMode(QAbstractItemView::SingleSelection);
    RunList->setSelectionBehavior(QAbstractItemView::SelectRows);
    RunList->setAllColumnsShowFocus(true);
    RunList->setTextElideMode(Qt::ElideMiddle);  // a path keeps its file name in view
    RunList->header()->setSectionsMovable(false);
    RunList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    RunList->header()->setStretchLastSection(true);

    CloseButton = new QPushButton("Fechar", this);
    CloseButton->setObjectName("CloseButton");
    // QDialog::close only hides the window here because WA_DeleteOnClose is not set, so Present
    // can show the same object again.
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::close);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(RunList);
    layout->addLayout(buttons);
    Refresh();
}

void HistoryWindow::Refresh() {
    const app::HistoryFile history = app::ReadHistoryFile(configPath_);
    const auto& runs = history.runs;
    RunList->clear();
    // With 250 runs, oldest is 150, and rows run from index 249 down to 150.
    const std::size_t oldest = runs.size() > kRunsShown ? runs.size() - kRunsShown : 0;
    for (std::size_t i = runs.size(); i > oldest; --i) RunList->addTopLevelItem(RunItem(runs[i - 1]));
    if (runs.empty()) {
        // A history that cannot be read is told as such, never as one without runs.
        const QString text = history.readError.empty() ? kNoRunsText : QString::fromStdString(history.readError);
        auto* none = new QTreeWidgetItem(QStringList{text});
        // Only enabled: the placeholder row cannot be selected like a run.
        none->setFlags(Qt::ItemIsEnabled);
        RunList->addTopLevelItem(none);
        // Called after the item is added, because spanning acts through the item's tree and an
        // item not yet in one would not span.
        none->setFirstColumnSpanned(true);
    }
}

void HistoryWindow::Present() {
    Refresh();
    // Sizing only a hidden window keeps whatever size the user gave a window that is already open.
    if (!isVisible()) FitToColumns();
    // Clears only the minimised bit, so a maximised window stays maximised.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void HistoryWindow::FitToColumns() {
    int columns = 0;
    for (int column = 0; column < ColumnCount; ++column) {
        // Each column starts from its header's width. The spanned placeholder row is skipped,
        // because its text crosses every column and would inflate the first one.
        int widest = RunList->header()->sectionSizeHint(column);
        for (int row = 0; row < RunList->topLevelItemCount(); ++row)
            if (!RunList->topLevelItem(row)->isFirstColumnSpanned())
                widest = std::max(widest, RunList->sizeHintForIndex(RunList->model()->index(row, column)).width());
        columns += widest;
    }
    // Frame, margins and a vertical scroll bar's room beside the columns themselves.
    const int wanted = columns + 24 * ColumnCount + 60;
    // Never narrower than the user left it: a later run's longer name widens it, nothing shrinks it.
    int width = std::max({wanted, 640, sized_ ? this->width() : 0});
    if (QScreen* screen = QGuiApplication::primaryScreen())
        width = std::min(width, screen->availableGeometry().width() * 9 / 10);
    // The height of 360 is applied only on the first sizing; after that the user's height is kept.
    resize(width, sized_ ? height() : 360);
    if (!sized_) CentreOnScreen(*this);
    sized_ = true;
}

}  // namespace gui
