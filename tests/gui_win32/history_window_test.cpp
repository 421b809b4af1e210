// "Histórico de backups" as a real window over a history written by the core's own writer: its
// columns and rows, the line when there is nothing to list, the newest hundred runs, and what
// "Histórico" again, "Fechar" and Escape do.

#include "gui_win32/history_window.h"

#include <commctrl.h>

#include <filesystem>
#include <ostream>

#include "app/history/last_result.h"
#include "app/history/run_history.h"
#include "gui_win32_test_support.h"
#include "platform/date_time.h"
#include "platform/win32/handle.h"
#include "test_support.h"

namespace gui_win32_testing {
namespace {

using platform::win32::Narrow;

// Builds a December 2026 time at the given day, hour and minute; if encoding fails the value stays
// 0.
platform::DateTime At(int day, int hour, int minute) {
    platform::DateTime value = 0;
    platform::TryEncodeDateTime({2026, 12, day, hour, minute, 0, 0}, value);
    return value;
}

// Counts the list view's rows, the one-line "nothing to list" row included.
int RowCount(HWND list) { return static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }

// Reads one cell through LVM_GETITEMTEXTW into a 1024-character buffer; column 0 is the item's own
// text, higher columns its subitems.
std::string Cell(HWND list, int row, int column) {
    wchar_t text[1024] = L"";
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 1024;
    ::SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return Narrow(text);
}

// Collects all five columns of a row, matching the five headers the window shows.
std::vector<std::string> Row(HWND list, int row) {
    std::vector<std::string> cells;
    for (int column = 0; column < 5; ++column) cells.push_back(Cell(list, row, column));
    return cells;
}

// Members initialise in declaration order, so folder comes before configPath and configPath before
// window, which is built on it.
class History : public DesktopTest {
protected:
    // Writes through the core's own history writer, so the window reads exactly what a run would
    // record.
    void Append(const app::HistoryEntry& entry) { app::AppendHistory(configPath, entry); }
    // A good run at that time: its archive, and a passed drill when asked.
    void AppendGoodRun(platform::DateTime start, std::uint64_t size = 1000, bool drill = false) {
        app::HistoryEntry entry{start, start + 0.01, app::RunOutcome::Ok, "", {}};
        entry.facts.backupName = folder / "copias/BASE.GBK";
        // The backup is four times the archive, so the size column can be told to show the
        // archive's size: 12897485 shows as 12,3 MB, not the backup's 49,2 MB.
        entry.facts.backupSize = size * 4;
        entry.facts.archiveName = folder / "copias/BASE202612150300-1.zip";
        entry.facts.archiveSize = size;
        if (drill) entry.facts.drill = app::RunFacts::Drill{true, "", start + 0.02, 95};
        Append(entry);
    }
    // True when the list's style carries WS_HSCROLL, which it does while a horizontal scroll bar
    // is shown.
    bool ListHasHorizontalScrollBar() const { return ::GetWindowLongPtrW(window.RunList, GWL_STYLE) & WS_HSCROLL; }

    testing_support::TemporaryFolder folder;
    std::string configPath = folder / "config.ini";
    gui_win32::HistoryWindow window{configPath};
};

TEST_F(History, ListsTheRunsNewestFirstWithTheirResultsSizesAndDrills) {
    // Entries go in oldest first; the rows must come out newest first.
    AppendGoodRun(At(14, 3, 0), 12897485, true);
    app::HistoryEntry failedDrill{At(15, 3, 0),
                                  At(15, 3, 9),
                                  app::RunOutcome::Failed,
                                  "o teste de restauração falhou: CLIENTES tem 9 registros, o backup tinha 10",
                                  {}};
    // No archive is recorded here, so the size cell shows the backup's 700 bytes and the cause
    // fills the last column.
    failedDrill.facts.backupName = folder / "copias/BASE.GBK";
    failedDrill.facts.backupSize = 700;
    failedDrill.facts.drill = app::RunFacts::Drill{false, "CLIENTES: 9 <> 10", At(15, 3, 9), 12};
    Append(failedDrill);
    // A failure with no facts leaves its size and drill cells empty.
    Append({At(16, 3, 0), At(16, 3, 1), app::RunOutcome::Failed, "o gbak terminou com o código 2", {}});
    // A cancelled run shows no cause in the last column, though kCancelledCause is recorded.
    Append({At(16, 10, 5), At(16, 10, 6), app::RunOutcome::Cancelled, app::kCancelledCause, {}});

    window.Present();
    EXPECT_TRUE(::IsWindowVisible(window.Handle()));
    EXPECT_EQ(TextOf(window.Handle()), "Histórico de backups");
    EXPECT_EQ(::GetWindow(window.Handle(), GW_OWNER), nullptr);
    // A nonzero WM_GETICON result means the window carries a small icon.
    EXPECT_NE(::SendMessageW(window.Handle(), WM_GETICON, ICON_SMALL, 0), 0);
    EXPECT_EQ(::GetDlgItem(window.Handle(), gui_win32::kRunListId), window.RunList);
    EXPECT_EQ(::GetDlgItem(window.Handle(), gui_win32::kCloseButtonId), window.CloseButton);
    EXPECT_EQ(TextOf(window.CloseButton), "Fechar");
    HWND list = window.RunList;
    wchar_t className[32] = L"";
    ::GetClassNameW(list, className, 32);
    EXPECT_STREQ(className, WC_LISTVIEWW);
    EXPECT_EQ(::GetWindowLongPtrW(list, GWL_STYLE) & LVS_TYPEMASK, LVS_REPORT);

    // The column count comes from the list's header control.
    HWND header = reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0));
    ASSERT_EQ(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 5);
    std::vector<std::string> headers;
    for (int column = 0; column < 5; ++column) {
        wchar_t text[64] = L"";
        LVCOLUMNW format{};
        format.mask = LVCF_TEXT | LVCF_FMT;
        format.pszText = text;
        format.cchTextMax = 64;
        ::SendMessageW(list, LVM_GETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&format));
        headers.push_back(Narrow(text));
        // The sizes line up on the right.
        EXPECT_EQ(format.fmt & LVCFMT_JUSTIFYMASK, column == 2 ? LVCFMT_RIGHT : LVCFMT_LEFT) << column;
    }
    EXPECT_EQ(headers,
              (std::vector<std::string>{"Início", "Resultado", "Tamanho", "Teste de restauração", "Arquivo / causa"}));

    // Four rows: the one-line placeholder is not added when there are runs.
    ASSERT_EQ(RowCount(list), 4);
    using Cells = std::vector<std::string>;
    EXPECT_EQ(Row(list, 0), (Cells{"16/12/2026 10:05", "Cancelado", "", "", ""}));
    EXPECT_EQ(Row(list, 1), (Cells{"16/12/2026 03:00", "Falhou", "", "", "o gbak terminou com o código 2"}));
    EXPECT_EQ(Row(list, 2), (Cells{"15/12/2026 03:00", "Falhou", "700 bytes", "Falhou", failedDrill.cause}));
    // 12897485 / 1048576 is about 12.30, so the good run's archive shows as 12,3 MB.
    EXPECT_EQ(Row(list, 3),
              (Cells{"14/12/2026 03:00", "OK", "12,3 MB", "Passou", folder / "copias/BASE202612150300-1.zip"}));
}

// Only shows: nothing in it can be edited, and a click picks a whole run.
TEST_F(History, IsReadOnlyWithWholeRowsSelected) {
    AppendGoodRun(At(14, 3, 0));
    window.Present();
    HWND list = window.RunList;
    EXPECT_FALSE(::GetWindowLongPtrW(list, GWL_STYLE) & LVS_EDITLABELS);
    EXPECT_TRUE(::GetWindowLongPtrW(list, GWL_STYLE) & LVS_SINGLESEL);
    EXPECT_TRUE(::SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_FULLROWSELECT);
    ::SendMessageW(list, LVM_EDITLABELW, 0, 0);
    EXPECT_EQ(::SendMessageW(list, LVM_GETEDITCONTROL, 0, 0), 0);
}

TEST_F(History, AMissingOrEmptyHistoryShowsOneLineSayingSo) {
    // Both cases run on the same window, so the second Present must rebuild the list rather than
    // keep the first one's rows.
    for (const bool fileThere : {false, true}) {
        SCOPED_TRACE(fileThere ? "empty file" : "no file");
        if (fileThere) testing_support::WriteFile(app::HistoryPath(configPath), "");
        window.Present();
        HWND list = window.RunList;
        ASSERT_EQ(RowCount(list), 1);
        EXPECT_EQ(Cell(list, 0, 0), "Nenhum backup registrado ainda.");
        // It is no run to pick.
        LVITEMW select{};
        select.stateMask = LVIS_SELECTED;
        select.state = LVIS_SELECTED;
        ::SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&select));
        EXPECT_EQ(::SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 0);
    }
}

// A folder under the history's name: its line says why, never "no runs".
TEST_F(History, AHistoryThatCannotBeReadIsToldAsSuch) {
    // A directory at the history's path makes reading fail, unlike a missing file, which the test
    // above shows as no runs.
    std::filesystem::create_directory(app::HistoryPath(configPath));
    window.Present();
    ASSERT_EQ(RowCount(window.RunList), 1);
    // The expected text comes from the core's reader, so the window must show that reader's error,
    // not wording of its own.
    const app::HistoryFile history = app::ReadHistoryFile(configPath);
    ASSERT_FALSE(history.readError.empty());
    EXPECT_EQ(Cell(window.RunList, 0, 0), history.readError);
    // rfind at position 0 checks that the message starts with this prefix.
    EXPECT_EQ(Cell(window.RunList, 0, 0).rfind("Não foi possível ler " + app::HistoryPath(configPath), 0), 0u);
}

// Each "Histórico" reads the history again and brings up the same window, open or closed;
// "Fechar", the close box and Escape hide it.
TEST_F(History, PresentAgainReadsTheRunsAddedSince) {
    AppendGoodRun(At(14, 3, 0));
    window.Present();
    ASSERT_EQ(RowCount(window.RunList), 1);

    AppendGoodRun(At(15, 3, 0));
    // The second Present rereads the file while the window is still open.
    window.Present();
    ASSERT_EQ(RowCount(window.RunList), 2);
    EXPECT_EQ(Cell(window.RunList, 0, 0), "15/12/2026 03:00");

    ::SendMessageW(window.CloseButton, BM_CLICK, 0, 0);
    // Checked without pumping, unlike the Escape below, which is posted and needs PumpUntil.
    EXPECT_FALSE(::IsWindowVisible(window.Handle()));
    Append({At(16, 3, 0), At(16, 3, 1), app::RunOutcome::Failed, "o gbak terminou com o código 2", {}});
    window.Present();
    EXPECT_TRUE(::IsWindowVisible(window.Handle()));
    ASSERT_EQ(RowCount(window.RunList), 3);
    EXPECT_EQ(Cell(window.RunList, 0, 1), "Falhou");

    ::PostMessageW(window.RunList, WM_KEYDOWN, VK_ESCAPE, 1);
    // The key is posted to the list, so the message loop has to run before the window hides.
    EXPECT_TRUE(PumpUntil([this] { return !::IsWindowVisible(window.Handle()); }));

    window.Present();
    ::SendMessageW(window.Handle(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(::IsWindowVisible(window.Handle()));
    // WM_CLOSE only hides: the same window stays, to be presented again.
    EXPECT_TRUE(::IsWindow(window.Handle()));

    ::ShowWindow(window.Handle(), SW_MINIMIZE);
    // Present on a minimised window must restore it, not only show it.
    window.Present();
    EXPECT_TRUE(::IsWindowVisible(window.Handle()));
    EXPECT_FALSE(::IsIconic(window.Handle()));
}

TEST_F(History, ShowsTheLatestHundredRuns) {
    // 105 runs, 24 a day from 1 December at 00:00; the last, run 104, falls on day 1 + 104 / 24 =
    // 5 at hour 104 % 24 = 8.
    for (int run = 0; run < 105; ++run) AppendGoodRun(At(1 + run / 24, run % 24, 0));
    window.Present();
    ASSERT_EQ(RowCount(window.RunList), 100);
    EXPECT_EQ(Cell(window.RunList, 0, 0), "05/12/2026 08:00");
    // Runs 0 to 4 (01/12 at 00:00 to 04:00) fall outside the newest hundred, so run 5 at 05:00 is
    // the oldest row.
    EXPECT_EQ(Cell(window.RunList, 99, 0), "01/12/2026 05:00");
}

// The window opens wide enough for every column, within the screen, also when it was first opened
// on an empty history.
TEST_F(History, OpensWideEnoughForItsColumns) {
    // Opened first on an empty history, whose one line is narrow, then hidden and reopened with
    // long cells.
    window.Present();
    RECT empty{};
    ::GetWindowRect(window.Handle(), &empty);
    ::SendMessageW(window.CloseButton, BM_CLICK, 0, 0);
    // 123456789 bytes and the long I/O error cause widen the size and cause columns.
    AppendGoodRun(At(14, 3, 0), 123456789, true);
    Append({At(16, 3, 0),
            At(16, 3, 1),
            app::RunOutcome::Failed,
            "I/O error during \"open\" operation for file \"C:\\zop\\dados\\VENDARIS.FDB\"",
            {}});
    window.Present();
    RECT opened{};
    ::GetWindowRect(window.Handle(), &opened);
    EXPECT_GE(opened.right - opened.left, empty.right - empty.left);
    // No horizontal scroll bar means every column fits inside the list.
    EXPECT_FALSE(ListHasHorizontalScrollBar());
    RECT area{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    // However long the cells, the window stays within the work area's width.
    EXPECT_LE(opened.right - opened.left, area.right - area.left);
}

struct SizeCase {
    std::uint64_t bytes;
    const char* text;
};

// Names each case by its byte count in the test output.
void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.bytes; }

class HistorySizes : public ::testing::TestWithParam<SizeCase> {};

// Bytes below a kilobyte, then one decimal in 1024 steps, with Brazilian number signs.
TEST_P(HistorySizes, AreWrittenAsTheDesktopWritesThem) {
    // SizeText is a free function, so this suite needs neither window nor message pump.
    EXPECT_EQ(gui_win32::SizeText(GetParam().bytes), GetParam().text);
}

// 1048575 / 1024 is about 1023.999, which rounds to 1.024,0 kB while staying under a megabyte;
// 123456789 / 1048576 is about 117.74, shown as 117,7 MB; 5000000000 / 1024³ is about 4.66, shown
// as 4,7 GB.
INSTANTIATE_TEST_SUITE_P(History, HistorySizes,
                         ::testing::Values(SizeCase{0, "0 bytes"}, SizeCase{700, "700 bytes"},
                                           SizeCase{1000, "1.000 bytes"}, SizeCase{1024, "1,0 kB"},
                                           SizeCase{1536, "1,5 kB"}, SizeCase{1024000, "1.000,0 kB"},
                                           SizeCase{1048575, "1.024,0 kB"}, SizeCase{12897485, "12,3 MB"},
                                           SizeCase{123456789, "117,7 MB"}, SizeCase{5000000000, "4,7 GB"},
                                           SizeCase{1099511627776, "1,0 TB"}));

}  // namespace
}  // namespace gui_win32_testing
