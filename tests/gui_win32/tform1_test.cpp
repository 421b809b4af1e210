// The settings window on Windows, driven through its controls' messages: layout, tab order, the
// controls as the core's live settings, and the handlers with the core behind them.

#include "gui_win32/tform1.h"

#include <windows.h>

#include <cstdio>
#include <thread>

#include "desktop_fixture.h"
#include "gui_win32/tform1_ids.h"
#include "platform/files.h"
#include "platform/main_thread_queue.h"
#include "platform/win32/handle.h"

namespace desktop_testing {
namespace {

using app::CheckControl;
using app::TextControl;

// Holds one settings window at a time. Every helper reaches it through its controls' messages, and
// each message is sent rather than posted, so the control's handler has run by the time the helper
// returns.
class SettingsWindow : public DesktopFixture {
protected:
    // NewForm runs before the assignment, so the new window exists before the one it replaces is
    // destroyed; the tray test resets the form first so that only one is ever up.
    void Create(const std::string& settings) { form = NewForm(settings); }
    // Read from disk on every call, so each check sees what the window last saved.
    std::string Config() const { return testing_support::ReadFile(configPath); }
    HWND Control(int id) const { return form->Control(id); }
    void Click(int id) { ::SendMessageW(Control(id), BM_CLICK, 0, 0); }
    void Type(int id, const std::wstring& keys) {
        // Each character goes as a WM_CHAR of its own, as typing would, so a key filter judges and
        // may drop them one at a time; no key-down or key-up is sent.
        for (wchar_t key : keys) ::SendMessageW(Control(id), WM_CHAR, key, 0);
    }
    // On a thread beside the run: whether the stand-in tool has begun its backup (it records its
    // arguments first) within a minute.
    bool ToolStarted() const {
        // The deadline is fixed once, so the wait ends about a minute after the call however long
        // each check of the file takes; between checks it sleeps 10 ms.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!platform::FileExists(Path("fb/bin/arguments")))
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return true;
    }
    // Unlike Type, the whole text goes in through WM_SETTEXT, so no key filter sees it; that is
    // how tests put in values such as "8" or "930", which only leaving the box judges.
    void SetBoxText(int id, const std::string& text) {
        ::SetWindowTextW(Control(id), platform::win32::Wide(text).c_str());
    }

    // Empty until Create is called.
    std::unique_ptr<gui_win32::TForm1> form;
};

TEST_F(SettingsWindow, ControlsStandWhereTheWindowPutsThem) {
    Create("");
    RECT client{};
    ::GetClientRect(form->Window(), &client);
    // The client size is checked exactly, so any change to the frame or the layout that moves it
    // shows here.
    EXPECT_EQ(client.right, 446);
    EXPECT_EQ(client.bottom, 177);
    // Edits and buttons stand exactly where the window declares them; labels and check boxes keep
    // their top left corner (a check box that would pass the edge moves left) and may grow.
    struct Placement {
        int id;
        RECT bounds;
        bool exact;
    };
    // Each rectangle is left, top, right, bottom in the window's client area; for example the
    // start time box runs from x 56 to 105, 49 pixels wide, and from y 13 to 34.
    const Placement placements[] = {
        {IDC_EDHORA, {56, 13, 105, 34}, true},        {IDC_EDHORA1, {136, 13, 185, 34}, true},
        {IDC_EDINTERVALO, {240, 13, 289, 34}, true},  {IDC_EDBROK, {56, 37, 225, 58}, true},
        {IDC_EDDESTINO, {56, 62, 409, 83}, true},     {IDC_EDARMAZENAR, {168, 85, 193, 106}, true},
        {IDC_BUTTON1, {296, 144, 355, 169}, true},    {IDC_BUTTON2, {360, 144, 435, 169}, true},
        {IDC_BUTTON3, {184, 144, 267, 169}, true},    {IDC_SPEEDBUTTON1, {296, 11, 322, 34}, true},
        {IDC_SPEEDBUTTON2, {414, 61, 440, 84}, true}, {IDC_LABEL1, {12, 17, 49, 30}, false},
        {IDC_LABEL7, {12, 89, 162, 102}, false},      {IDC_CKCOMP, {8, 113, 81, 130}, false},
        {IDC_RBCAB, {105, 115, 146, 132}, false},     {IDC_RBZIP, {149, 115, 190, 132}, false},
    };
    for (const auto& placement : placements) {
        SCOPED_TRACE(placement.id);
        const RECT place = PlaceOf(Control(placement.id));
        EXPECT_EQ(place.left, placement.bounds.left);
        EXPECT_EQ(place.top, placement.bounds.top);
        if (placement.exact) {
            EXPECT_EQ(place.right, placement.bounds.right);
            EXPECT_EQ(place.bottom, placement.bounds.bottom);
        } else {
            // Only a right edge that reaches at least as far is required; the bottom of labels and
            // check boxes is not checked.
            EXPECT_GE(place.right, placement.bounds.right);
        }
    }
    // The copy count's label never reaches into its box.
    EXPECT_LE(PlaceOf(Control(IDC_LABEL7)).right, 168);
    EXPECT_EQ(TextOf(form->Window()), "Ferramenta de Backup 1.0");
    // A fixed dialog frame without caption buttons.
    const LONG style = ::GetWindowLongW(form->Window(), GWL_STYLE);
    // Without WS_SYSMENU there is no close box in the caption, which is why the Escape and
    // close-request test drives closing by messages.
    EXPECT_FALSE(style & WS_SYSMENU);
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
}

TEST_F(SettingsWindow, TabGoesThroughTheControlsInTheirOrder) {
    Create("PACKBSE=1\n");  // "Inclui LOGS e Counters" shown, so it takes its turn
    const int order[] = {IDC_EDHORA,    IDC_EDHORA1,     IDC_EDINTERVALO, IDC_CKACTV, IDC_EDBROK,  IDC_CBBD,
                         IDC_EDDESTINO, IDC_CKCOMP,      IDC_CKVERB,      IDC_CKLOGS, IDC_BUTTON1, IDC_BUTTON2,
                         IDC_RBZIP,     IDC_EDARMAZENAR, IDC_BUTTON3};  // rbCab is reached by the arrow keys
    // Each step starts again from the expected control, not from where the last step landed, so
    // one wrong turn is reported once instead of shifting every later check.
    HWND at = Control(order[0]);
    for (std::size_t i = 1; i < std::size(order); ++i) {
        at = ::GetNextDlgTabItem(form->Window(), at, FALSE);
        EXPECT_EQ(::GetDlgCtrlID(at), order[i]) << "after " << order[i - 1];
        at = Control(order[i]);
    }
    // Tab from the last control wraps round to the first.
    EXPECT_EQ(::GetDlgCtrlID(::GetNextDlgTabItem(form->Window(), Control(IDC_BUTTON3), FALSE)), IDC_EDHORA);
}

// Whatever the core writes the window shows, and whatever the user types the core reads.
TEST_F(SettingsWindow, EveryControlIsReadAndWrittenThroughTheSettingsInterface) {
    Create("");
    struct TextCase {
        TextControl control;
        int id;
        const char* value;
    };
    const TextCase texts[] = {{TextControl::StartTime, IDC_EDHORA, "07:45"},
                              {TextControl::EndTime, IDC_EDHORA1, "19:05"},
                              {TextControl::RepeatInterval, IDC_EDINTERVALO, "00:30"},
                              {TextControl::ServerFolder, IDC_EDBROK, "C:\\Servidor Açúcar\\"},
                              {TextControl::DatabaseAlias, IDC_CBBD, "VENDARIS"},
                              {TextControl::Destinations, IDC_EDDESTINO, "D:\\a.gbk,\"E:\\com espaço\\b.gbk\""},
                              {TextControl::CopiesToKeep, IDC_EDARMAZENAR, "12"}};
    // Each value goes in through the interface and is read from the control. Then the control is
    // changed with "1" appended and read back through the interface, so a read that returned the
    // old value would fail. For StartTime: "07:45" is set and shown, the box becomes "07:451", and
    // Text returns "07:451" as it stands, unjudged.
    for (const auto& text : texts) {
        SCOPED_TRACE(text.value);
        form->SetText(text.control, text.value);
        EXPECT_EQ(TextOf(Control(text.id)), text.value);
        SetBoxText(text.id, std::string(text.value) + "1");
        EXPECT_EQ(form->Text(text.control), std::string(text.value) + "1");
    }
    struct CheckCase {
        CheckControl control;
        int id;
    };
    const CheckCase checks[] = {{CheckControl::Compress, IDC_CKCOMP},
                                {CheckControl::IncludeServerFiles, IDC_CKLOGS},
                                {CheckControl::Verbose, IDC_CKVERB},
                                {CheckControl::Active, IDC_CKACTV},
                                {CheckControl::CabinetFormat, IDC_RBCAB}};
    for (const auto& check : checks) {
        SCOPED_TRACE(check.id);
        // For each value, the interface sets it and BM_GETCHECK confirms it; then BM_SETCHECK sets
        // the opposite and the interface must read that back.
        for (bool value : {true, false}) {
            form->SetChecked(check.control, value);
            EXPECT_EQ(::SendMessageW(Control(check.id), BM_GETCHECK, 0, 0) == BST_CHECKED, value);
            ::SendMessageW(Control(check.id), BM_SETCHECK, value ? BST_UNCHECKED : BST_CHECKED, 0);
            EXPECT_EQ(form->Checked(check.control), !value);
        }
    }
    // Zip and Cab are one choice.
    form->SetChecked(CheckControl::CabinetFormat, true);
    // Checking Cab through the interface unchecks Zip, and unchecking Cab checks Zip again.
    EXPECT_EQ(::SendMessageW(Control(IDC_RBZIP), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    form->SetChecked(CheckControl::CabinetFormat, false);
    EXPECT_EQ(::SendMessageW(Control(IDC_RBZIP), BM_GETCHECK, 0, 0), BST_CHECKED);
}

TEST_F(SettingsWindow, StartsHiddenWithTheStoredSettingsAndTheScheduleOn) {
    Create("BACKOK=1\nBACKTIME=08:00\nBACKTIME_F=18:00\nINTERVALO=02:00\nPACKBSE=1\nPACKCAB=1\nARMAZENAR=3\n");
    // The stored settings are loaded into the controls, yet the window stays hidden until
    // Configurar.
    EXPECT_FALSE(form->IsShown());
    EXPECT_EQ(TextOf(Control(IDC_EDHORA)), "08:00");
    EXPECT_EQ(TextOf(Control(IDC_EDHORA1)), "18:00");
    EXPECT_EQ(TextOf(Control(IDC_EDARMAZENAR)), "3");
    EXPECT_TRUE(form->Checked(CheckControl::Compress));
    EXPECT_EQ(::SendMessageW(Control(IDC_RBCAB), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_TRUE(form->LogsVisible());
    // BACKOK=1 starts the schedule at once.
    EXPECT_TRUE(form->Timer1().Enabled());
}

TEST_F(SettingsWindow, ConfigurarShowsTheWindowCentredAndCancelarHidesIt) {
    Create("BACKOK=1\n");
    form->MenuCommand(IDM_CONFIGURAR1);
    EXPECT_TRUE(form->IsShown());
    // While the window is open the schedule is stopped; closing it decides whether it runs again.
    EXPECT_FALSE(form->Timer1().Enabled());
    RECT work{}, frame{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    ::GetWindowRect(form->Window(), &frame);
    // Edges are summed instead of halved, so no rounding enters; a sum off by 2 is a centre one
    // pixel off. On a work area from 0 to 1920, a centred frame has left plus right equal to 1920.
    EXPECT_LE(std::abs((frame.left + frame.right) - (work.left + work.right)), 2);
    EXPECT_LE(std::abs((frame.top + frame.bottom) - (work.top + work.bottom)), 2);
    Click(IDC_BUTTON2);  // "Cancelar" with "Ativar": reload, schedule on, window hidden
    EXPECT_FALSE(form->IsShown());
    EXPECT_TRUE(form->Timer1().Enabled());
}

// No caption buttons, but Escape and Alt+F4 close a dialog: both act as "Cancelar".
TEST_F(SettingsWindow, EscapeAndTheCloseRequestActAsCancelar) {
    Create("BACKTIME=08:00\n");
    // The same steps run twice, first with the close request and then with Escape, each from a
    // freshly opened window.
    for (UINT message : {WM_CLOSE, WM_KEYDOWN}) {
        form->MenuCommand(IDM_CONFIGURAR1);
        SetBoxText(IDC_EDHORA, "09:00");
        // Escape is posted to an edit box rather than sent to the window, so only the dialog's own
        // key handling can turn it into Cancelar; the pump below is what lets that happen.
        if (message == WM_KEYDOWN) {
            ::SetFocus(Control(IDC_EDBROK));
            ::PostMessageW(Control(IDC_EDBROK), WM_KEYDOWN, VK_ESCAPE, 0);
        } else {
            ::PostMessageW(form->Window(), WM_CLOSE, 0, 0);
        }
        EXPECT_TRUE(PumpUntil([&] { return !form->IsShown(); })) << message;
        // The typed 09:00 is gone: cancelling reloads the stored settings.
        EXPECT_EQ(TextOf(Control(IDC_EDHORA)), "08:00");
    }
}

TEST_F(SettingsWindow, SalvarWritesConfigAndRestartsTheSchedule) {
    Create("BACKOK=0\n");
    form->MenuCommand(IDM_CONFIGURAR1);
    SetBoxText(IDC_EDHORA, "09:15");
    ::SendMessageW(Control(IDC_CKACTV), BM_SETCHECK, BST_CHECKED, 0);
    SetBoxText(IDC_EDARMAZENAR, "4");
    // Salvar writes the settings, hides the window and, with Ativar now checked, restarts the
    // schedule.
    Click(IDC_BUTTON1);
    EXPECT_FALSE(form->IsShown());
    EXPECT_TRUE(form->Timer1().Enabled());
    EXPECT_NE(Config().find("BACKTIME=09:15"), std::string::npos);
    EXPECT_NE(Config().find("BACKOK=1"), std::string::npos);
    EXPECT_NE(Config().find("ARMAZENAR=4"), std::string::npos);
}

TEST_F(SettingsWindow, UnsavedEditsAreShownInTheTitle) {
    Create("BACKTIME=08:00\n");
    form->MenuCommand(IDM_CONFIGURAR1);
    SetBoxText(IDC_EDHORA, "09:00");
    // Checked by pumping, so the title may change on a later turn of the loop as well as inside
    // the text change.
    EXPECT_TRUE(
        PumpUntil([&] { return TextOf(form->Window()) == "Ferramenta de Backup 1.0 – alterações não salvas"; }));
    // Putting back the stored value clears the mark, so the title compares the boxes with the
    // stored settings, not with whether anything was typed.
    SetBoxText(IDC_EDHORA, "08:00");
    EXPECT_TRUE(PumpUntil([&] { return TextOf(form->Window()) == "Ferramenta de Backup 1.0"; }));
}

TEST_F(SettingsWindow, ConfigurarDuringARunOpensNothing) {
    Create("BACKOK=1\n");
    // With the core busy, Configurar answers with a box instead of opening the window; busy is
    // cleared before the test ends so nothing after it sees a run in progress.
    form->Core().SetBusyForTesting(true);
    form->MenuCommand(IDM_CONFIGURAR1);
    EXPECT_EQ(AnswerBox(), "EM PROCESSO DE BACKUP...");
    EXPECT_FALSE(form->IsShown());
    EXPECT_TRUE(form->Timer1().Enabled());
    form->Core().SetBusyForTesting(false);
}

TEST_F(SettingsWindow, CompactarShowsAndHidesTheLogsBoxKeepingItsCheck) {
    Create("");
    ::SendMessageW(Control(IDC_CKLOGS), BM_SETCHECK, BST_CHECKED, 0);
    Click(IDC_CKCOMP);
    EXPECT_TRUE(form->LogsVisible());
    Click(IDC_CKCOMP);
    EXPECT_FALSE(form->LogsVisible());
    EXPECT_TRUE(form->Checked(CheckControl::IncludeServerFiles));
}

TEST_F(SettingsWindow, KeyFiltersDiscardOtherCharacters) {
    Create("");
    SetBoxText(IDC_EDHORA, "");
    // The time box keeps digits and ':' only: "1a2:3x" and ç give "12:3".
    Type(IDC_EDHORA, L"1a2:3x\u00e7");
    EXPECT_EQ(TextOf(Control(IDC_EDHORA)), "12:3");
    // Backspace passes the filter and removes the last character.
    Type(IDC_EDHORA, L"\b");
    EXPECT_EQ(TextOf(Control(IDC_EDHORA)), "12:");
    SetBoxText(IDC_EDARMAZENAR, "");
    // The copy count keeps digits only, so ':' is dropped as well: ":1a5" gives "15".
    Type(IDC_EDARMAZENAR, L":1a5");
    EXPECT_EQ(TextOf(Control(IDC_EDARMAZENAR)), "15");
}

TEST_F(SettingsWindow, LeavingATimeBoxForAnotherControlNormalisesIt) {
    Create("");
    form->MenuCommand(IDM_CONFIGURAR1);
    // A bare hour is completed on leaving: "8" becomes "08:00". Focus is put in the box first, so
    // that moving it away is what the box sees.
    SetBoxText(IDC_EDHORA1, "8");
    ::SetFocus(Control(IDC_EDHORA1));
    ::SetFocus(Control(IDC_EDBROK));
    EXPECT_EQ(TextOf(Control(IDC_EDHORA1)), "08:00");
    SetBoxText(IDC_EDHORA, "930");
    ::SetFocus(Control(IDC_EDHORA));
    ::SetFocus(Control(IDC_EDBROK));
    // "930" cannot be read as a time, so a box says so and the text is left as typed.
    EXPECT_EQ(AnswerBox(), "Hora digitada Inválida!");
    EXPECT_EQ(TextOf(Control(IDC_EDHORA)), "930");
}

TEST_F(SettingsWindow, DestinationPickerStartsInTheFieldsFolderAndAppends) {
    Create("");
    std::string startedIn;
    std::optional<std::string> answer;
    // The picker is replaced, so no dialog opens; the test records the folder it was started in
    // and returns the chosen answer.
    form->PickDestination = [&](const std::string& folder) {
        startedIn = folder;
        return answer;
    };
    SetBoxText(IDC_EDDESTINO, "");
    answer = Path("copias/A.GBK");
    Click(IDC_SPEEDBUTTON2);
    // With the field empty, the picker starts in the program's folder and the pick becomes the
    // whole field.
    EXPECT_EQ(startedIn, platform::ProgramFolder());
    EXPECT_EQ(TextOf(Control(IDC_EDDESTINO)), Path("copias/A.GBK"));

    testing_support::MakeFolders(Path("espelho"));
    SetBoxText(IDC_EDDESTINO, Path("espelho/B.GBK"));
    answer = Path("espelho/C.GBK");
    Click(IDC_SPEEDBUTTON2);
    // With a path in the field, the picker starts in that path's folder, and each pick is added
    // after a comma.
    EXPECT_EQ(startedIn, Path("espelho"));
    Click(IDC_SPEEDBUTTON2);  // the same pick again is appended again
    EXPECT_EQ(TextOf(Control(IDC_EDDESTINO)),
              Path("espelho/B.GBK") + "," + Path("espelho/C.GBK") + "," + Path("espelho/C.GBK"));
    answer.reset();  // cancelled
    // An empty answer leaves the field as it was.
    Click(IDC_SPEEDBUTTON2);
    EXPECT_EQ(TextOf(Control(IDC_EDDESTINO)),
              Path("espelho/B.GBK") + "," + Path("espelho/C.GBK") + "," + Path("espelho/C.GBK"));
}

TEST_F(SettingsWindow, TrayMenuHasItsItemsAndTheHintTellsTheLastResult) {
    Create("");
    const char* items[] = {"Executar Agora", "Configurar", "Histórico", "", "Sair"};
    HMENU menu = form->CoolTrayIcon1.Menu();
    ASSERT_EQ(::GetMenuItemCount(menu), 5);
    for (int i = 0; i < 5; ++i) {
        // Starts empty so that the separator, which has no text, reads as "".
        wchar_t text[64] = L"";
        ::GetMenuStringW(menu, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
        EXPECT_EQ(platform::win32::Narrow(text), items[i]);
    }
    EXPECT_EQ(form->CoolTrayIcon1.Hint(), "Ferramenta de Backup do Fabrano");

    form->MenuCommand(IDM_EXECUTARAGORA1);
    // rfind from position 0 is a starts-with check on the hint.
    EXPECT_EQ(form->CoolTrayIcon1.Hint().rfind("Ferramenta de Backup do Fabrano\nÚltimo backup: ", 0), 0u)
        << form->CoolTrayIcon1.Hint();
    EXPECT_NE(form->CoolTrayIcon1.Hint().find("concluído"), std::string::npos) << form->CoolTrayIcon1.Hint();
    // Told again by a new start, from the run history.
    form.reset();
    Create("");
    EXPECT_NE(form->CoolTrayIcon1.Hint().find("Último backup: "), std::string::npos);
}

TEST_F(SettingsWindow, SairEndsTheProgramOnceNoRunIsInProgress) {
    Create("");
    form->MenuCommand(IDM_CONFIGURAR1);
    form->MenuCommand(IDM_SAIR1);
    MSG quit{};
    // The WM_QUIT is removed as it is found, so it does not reach any later loop of the test
    // program.
    EXPECT_TRUE(PumpUntil([&] { return ::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE; }));
    EXPECT_FALSE(form->IsShown());
}

// Asked whether it may end with no run going, the program says yes and gives up nothing: another
// program or the user may still call the end off. Only the end itself ends it.
TEST_F(SettingsWindow, ASessionEndAskedWithoutARunIsAwaitedAndMayBeCalledOff) {
    Create("BACKOK=1\n");
    HWND tray = form->CoolTrayIcon1.Window();
    MSG quit{};
    const auto quitPosted = [&] { return ::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE; };
    // Asked with no run going, the program answers TRUE at once.
    EXPECT_EQ(::SendMessageW(tray, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    ::SendMessageW(tray, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);  // called off
    EXPECT_FALSE(quitPosted());  // a quit would have been posted while the message was handled
    EXPECT_TRUE(form->Timer1().Enabled());
    // A run after the called-off end still works and is recorded, so the answer gave nothing up.
    form->MenuCommand(IDM_EXECUTARAGORA1);
    EXPECT_TRUE(form->Core().LastRunRecorded());
    ::SendMessageW(tray, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    EXPECT_TRUE(PumpUntil(quitPosted));
}

// "Sair" during a run waits for the run's end: the backup is made and recorded, then the program ends.
TEST_F(SettingsWindow, SairDuringARunEndsTheProgramOnceTheRunIsRecorded) {
    Create("");
    testing_support::WriteFile(folder / "fb/bin/hold", "");
    // The user's thread waits until the tool has started, then has the main thread run Sair. The
    // main thread is inside the run at that moment, so PostAndWait returns only if the run keeps
    // taking queued work.
    std::thread user([&] {
        while (!platform::FileExists(Path("fb/bin/arguments")))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        platform::MainThread().PostAndWait([&] { form->MenuCommand(IDM_SAIR1); });
        // Removing the hold file lets the tool finish, after Sair was taken during the run.
        std::remove(Path("fb/bin/hold").c_str());  // the tool ends its backup
    });
    // Returns only when the run is over; Sair must not have cut it short.
    form->MenuCommand(IDM_EXECUTARAGORA1);
    user.join();
    const auto result = form->Core().LastRunResult();
    ASSERT_TRUE(result.has_value());
    // On failure, the recorded cause is printed.
    EXPECT_TRUE(result->succeeded) << result->cause;
    MSG quit{};
    EXPECT_TRUE(PumpUntil([&] { return ::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE; }));
}

// The session's end during a run: the tool is stopped, the run is recorded as cancelled, and the
// session waits for that before the program ends.
TEST_F(SettingsWindow, TheSessionsEndCancelsARunAndRecordsIt) {
    Create("");
    testing_support::WriteFile(folder / "fb/bin/hold", "");
    HWND tray = form->CoolTrayIcon1.Window();
    LRESULT answer = -1;
    std::thread session([&] {
        // The tool has begun its backup (it records its arguments first): the session ends now.
        while (!platform::FileExists(Path("fb/bin/arguments")))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Sent from another thread, so this call waits until the main thread, busy with the run,
        // takes the message and answers it.
        answer = ::SendMessageW(tray, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
    });
    form->MenuCommand(IDM_EXECUTARAGORA1);
    session.join();
    EXPECT_EQ(answer, FALSE);  // held while the run recorded its cancel
    const auto result = form->Core().LastRunResult();
    ASSERT_TRUE(result.has_value());
    // The run was stopped, not failed: its result is recorded as cancelled.
    EXPECT_TRUE(result->cancelled);
    MSG quit{};
    EXPECT_TRUE(PumpUntil([&] { return ::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE; }));
}

}  // namespace
}  // namespace desktop_testing
