// The progress window with the real backup manager and the stand-in gbak.exe as its tool: its lines,
// exit codes 0 and 2, a missing tool, the keys and the close box during a run, a cancel, and a
// failed run's window kept below the box that tells the failure.

#include "gui_win32/tfcopy_progress_ib.h"

#include <filesystem>
#include <map>

#include "gui_win32/message_boxes.h"
#include "gui_win32_test_support.h"
#include "ibman/ib_manager.h"
#include "platform/main_thread_queue.h"
#include "platform/registry.h"
#include "platform/win32/handle.h"
#include "test_support.h"

namespace gui_win32_testing {
namespace {

using testing_support::WriteFile;

// What the window showed when it went.
struct ProgressRecord {
    std::vector<std::string> lines;  // top first
    std::string button;
    int windows = 0;
};

// The progress window that records what it showed, and acts on itself once a line has come: the
// action runs in the window's loop, after the line's hand-off.
class RecordingProgress : public gui_win32::ProgressWindowOnScreen {
public:
    using Actions = std::map<std::string, std::function<void(RecordingProgress&)>>;

    RecordingProgress(ProgressRecord& record, const Actions& actions, FailedWindowKeeper keeper)
        : ProgressWindowOnScreen(std::move(keeper)), record_(record), actions_(actions) {
        ++record_.windows;
    }
    ~RecordingProgress() override {
        record_.lines = Lines();
        record_.button = ButtonText();
    }

    void InsertLine(const std::string& line) override {
        ProgressWindowOnScreen::InsertLine(line);
        if (auto action = actions_.find(line); action != actions_.end())
            platform::MainThread().Post([this, act = action->second] { act(*this); });
    }

    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        HWND list = Window().LMessages;
        const auto count = ::SendMessageW(list, LB_GETCOUNT, 0, 0);
        for (LRESULT row = 0; row < count; ++row) {
            std::wstring text(static_cast<std::size_t>(::SendMessageW(list, LB_GETTEXTLEN, row, 0)) + 1, L'\0');
            text.resize(
                static_cast<std::size_t>(::SendMessageW(list, LB_GETTEXT, row, reinterpret_cast<LPARAM>(text.data()))));
            lines.push_back(platform::win32::Narrow(text));
        }
        return lines;
    }

private:
    ProgressRecord& record_;
    const Actions& actions_;
};

class Progress : public DesktopTest {
protected:
    Progress() {
        testing_support::MakeFolders(folder / "fb/bin");
        testing_support::MakeFolders(folder / "copias");
        std::filesystem::copy_file(testing_support::BinaryFolder() + "\\stand-in\\gbak.exe",
                                   folder / "fb/bin/gbak.exe");
        platform::RegistryKey::Open(platform::RegistryRoot::LocalMachine,
                                    "Software\\Firebird Project\\Firebird Server\\Instances", true)
            ->SetString("DefaultInstance", folder / "fb/");
        manager.ShowProgress = true;
        manager.Filename = folder / "db.fdb";
        manager.Destination = folder / "copias/db.gbk";
        manager.ProgressWindows = [this] { return std::make_unique<RecordingProgress>(record, actions, keeper); };
    }
    // The tool stops at its first line and waits, its target open, until it is ended.
    void HoldTheTool() { WriteFile(folder / "fb/bin/hold", ""); }

    testing_support::TemporaryFolder folder;
    testing_support::PrivateRegistry registry{folder / "registry"};
    testing_support::ScopedEnvironment aliases{"FABRANO_ALIASES", folder / "aliases.ini"};
    ibman::TIbManager manager;
    ProgressRecord record;
    RecordingProgress::Actions actions;
    gui_win32::ProgressWindowOnScreen::FailedWindowKeeper keeper;
};

TEST_F(Progress, SuccessClosesByItselfWithTheNewestLineOnTop) {
    EXPECT_TRUE(manager.Backup(false, true));
    EXPECT_EQ(record.windows, 1);
    EXPECT_EQ(record.lines, (std::vector<std::string>{"0", "", "gbak:closing file", "gbak:readied database"}));
    EXPECT_EQ(record.button, "OK");
    EXPECT_FALSE(manager.Running());
    EXPECT_EQ(gui_win32::OpenBoxCount(), 0u);
}

TEST_F(Progress, WithoutCloseWhenDoneItWaitsForOk) {
    bool pressed = false;
    actions["0"] = [&pressed](RecordingProgress& progress) {
        auto& window = progress.Window();
        EXPECT_TRUE(PumpUntil([&progress] { return progress.ButtonText() == "OK"; }));
        // The manager's texts, the window's size and frame, and its controls where tests find them.
        EXPECT_EQ(TextOf(window.LProceso), "Progress");
        EXPECT_EQ(TextOf(window.Handle()), "Backup");
        RECT client{};
        ::GetClientRect(window.Handle(), &client);
        EXPECT_EQ(client.right, 591);
        EXPECT_EQ(client.bottom, 188);
        const LONG_PTR style = ::GetWindowLongPtrW(window.Handle(), GWL_STYLE);
        EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME),
                  WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
        EXPECT_EQ(::GetWindow(window.Handle(), GW_OWNER), nullptr);
        EXPECT_NE(::SendMessageW(window.Handle(), WM_GETICON, ICON_SMALL, 0), 0);
        EXPECT_EQ(::GetDlgItem(window.Handle(), gui_win32::kLMessagesId), window.LMessages);
        EXPECT_EQ(::GetDlgItem(window.Handle(), gui_win32::kBCancelId), window.BCancel);
        EXPECT_EQ(::GetDlgItem(window.Handle(), gui_win32::kLProcesoId), window.LProceso);
        EXPECT_EQ(::SendMessageW(window.LMessages, LB_GETHORIZONTALEXTENT, 0, 0), 2048);
        // A label tall enough for its font's descenders.
        TEXTMETRICW metrics{};
        HDC dc = ::GetDC(window.LProceso);
        const HGDIOBJ old =
            ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(window.LProceso, WM_GETFONT, 0, 0)));
        ::GetTextMetricsW(dc, &metrics);
        ::SelectObject(dc, old);
        ::ReleaseDC(window.LProceso, dc);
        EXPECT_GE(PlaceOf(window.LProceso).bottom, metrics.tmHeight);
        RECT button{};
        ::GetWindowRect(window.BCancel, &button);
        ::MapWindowPoints(nullptr, window.Handle(), reinterpret_cast<POINT*>(&button), 2);
        EXPECT_EQ(button.left, 262);
        EXPECT_EQ(button.top, 188 - 31 + 3);
        EXPECT_EQ(button.right - button.left, 75);
        EXPECT_EQ(button.bottom - button.top, 24);
        pressed = true;
        ::SendMessageW(window.BCancel, BM_CLICK, 0, 0);
    };
    EXPECT_TRUE(manager.Backup(false, false));
    EXPECT_TRUE(pressed);
    EXPECT_EQ(record.button, "OK");
}

TEST_F(Progress, ExitCodeTwoShowsNoMessageAndFails) {
    WriteFile(folder / "fb/bin/exit-code", "2");
    EXPECT_FALSE(manager.Backup(false, true));
    ASSERT_FALSE(record.lines.empty());
    EXPECT_EQ(record.lines.front(), "2");
    EXPECT_EQ(record.button, "OK");
    EXPECT_EQ(gui_win32::OpenBoxCount(), 0u);
}

TEST_F(Progress, MissingToolIsReportedAndFails) {
    std::filesystem::remove(folder / "fb/bin/gbak.exe");
    EXPECT_FALSE(manager.Backup(false, true));
    EXPECT_FALSE(manager.LastRunCancelled());
    EXPECT_EQ(record.lines, std::vector<std::string>{"Without result"});
    HWND box = nullptr;
    ASSERT_TRUE(PumpUntil([&box] {
        return (box = FindBox(gui_win32::kApplicationTitle, "Error in database copyError in backup processing"));
    }));
}

// While the tool runs: the close box, Return and Space do nothing, and the list holds the focus;
// Escape acts as the button and cancels the tool, and the run fails as cancelled.
TEST_F(Progress, KeysAndTheCloseBoxDoNothingUntilEscapeCancelsTheTool) {
    HoldTheTool();
    bool checked = false;
    actions["gbak:readied database"] = [&checked](RecordingProgress& progress) {
        auto& window = progress.Window();
        ::SendMessageW(window.Handle(), WM_CLOSE, 0, 0);
        EXPECT_TRUE(::IsWindowVisible(window.Handle()));
        EXPECT_EQ(::GetFocus(), window.LMessages);
        for (HWND target : {window.LMessages, window.BCancel})
            for (WPARAM key : {VK_RETURN, VK_SPACE}) {
                ::PostMessageW(target, WM_KEYDOWN, key, 1);
                ::PostMessageW(target, WM_CHAR, key, 1);
                ::PostMessageW(target, WM_KEYUP, key, 0xC0000001);
            }
        // After the keys, in the order they were posted.
        platform::MainThread().Post([&progress, &checked, list = window.LMessages] {
            EXPECT_TRUE(progress.Window().Visible());
            EXPECT_FALSE(progress.CloseAllowed);
            EXPECT_EQ(progress.ButtonText(), "&Cancel");
            checked = true;
            ::PostMessageW(list, WM_KEYDOWN, VK_ESCAPE, 1);
            if (!PumpUntil([&progress] { return progress.CloseAllowed; }, 10)) {
                ADD_FAILURE() << "Escape did not press the button";
                ::SendMessageW(progress.Window().BCancel, BM_CLICK, 0, 0);
            }
        });
    };
    EXPECT_FALSE(manager.Backup(false, true));
    EXPECT_TRUE(checked);
    EXPECT_TRUE(manager.LastRunCancelled());
    EXPECT_FALSE(manager.Running());
    ASSERT_TRUE(PumpUntil([] { return FindBox(gui_win32::kApplicationTitle, "Operation aborted") != nullptr; }));
}

// After the button has been pressed, the close box closes the window; the run ends as cancelled.
TEST_F(Progress, TheCloseBoxWorksOnceTheButtonWasPressed) {
    HoldTheTool();
    actions["gbak:readied database"] = [](RecordingProgress& progress) {
        auto& window = progress.Window();
        ::SendMessageW(window.BCancel, BM_CLICK, 0, 0);
        EXPECT_TRUE(progress.CloseAllowed);
        ::SendMessageW(window.Handle(), WM_CLOSE, 0, 0);
        EXPECT_FALSE(window.Visible());
    };
    EXPECT_FALSE(manager.Backup(false, true));
    EXPECT_TRUE(manager.LastRunCancelled());
    ASSERT_TRUE(PumpUntil([this] { return !manager.Running(); }));
}

// A failed run's window stays with its lines until the box that tells the failure is answered; the
// box stands right below it.
TEST_F(Progress, AFailedRunsWindowStaysUntilItsBoxIsAnswered) {
    gui_win32::BoxMessages boxes(nullptr);
    keeper = [&boxes](std::unique_ptr<gui_win32::TFCopyProgressIB> window) {
        boxes.KeepUntilAnswered(std::move(window));
    };
    WriteFile(folder / "fb/bin/exit-code", "2");
    EXPECT_FALSE(manager.Backup(false, true));
    ASSERT_NE(boxes.KeptWindow(), nullptr);
    HWND kept = boxes.KeptWindow()->Handle();
    EXPECT_TRUE(::IsWindowVisible(kept));
    RECT frame{};
    ::GetWindowRect(kept, &frame);

    const std::string failure = "Houve Falha na tentativa de restaurar a Base";
    boxes.ShowError(failure);
    HWND box = nullptr;
    ASSERT_TRUE(
        PumpUntil([&] { return (box = FindBox(gui_win32::kApplicationTitle, failure)) && ::IsWindowVisible(box); }));
    RECT place{};
    ASSERT_TRUE(PumpUntil([&] {
        ::GetWindowRect(box, &place);
        return place.left == frame.left;
    }));
    RECT area{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    EXPECT_EQ(place.top, std::min<LONG>(frame.bottom, area.bottom - (place.bottom - place.top)));
    EXPECT_TRUE(::IsWindowVisible(kept));

    ::SendMessageW(::GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    ASSERT_TRUE(PumpUntil([kept] { return !::IsWindow(kept); }));
    EXPECT_EQ(gui_win32::OpenBoxCount(), 0u);
}

// A successful run's window goes with the run, keeper or not.
TEST_F(Progress, ASuccessfulRunsWindowIsNotKept) {
    gui_win32::BoxMessages boxes(nullptr);
    keeper = [&boxes](std::unique_ptr<gui_win32::TFCopyProgressIB> window) {
        boxes.KeepUntilAnswered(std::move(window));
    };
    EXPECT_TRUE(manager.Backup(false, true));
    EXPECT_EQ(boxes.KeptWindow(), nullptr);
}

}  // namespace
}  // namespace gui_win32_testing
