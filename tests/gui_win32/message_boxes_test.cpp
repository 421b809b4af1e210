// The message boxes: each on a thread of its own, the call back at once; found and answered as a
// user would, the answer arriving on the main thread; one box per text; the program's end closing
// what is still open.

#include "gui_win32/message_boxes.h"

#include <stdexcept>
#include <thread>

#include "gui_win32_test_support.h"
#include "zip/show_zip_error.h"

namespace gui_win32_testing {
namespace {

using gui_win32::kApplicationTitle;
using gui_win32::OpenBoxCount;

// The box once it is on the screen.
HWND WaitForBox(const std::string& text, const std::string& title = kApplicationTitle) {
    HWND box = nullptr;
    PumpUntil([&] { return (box = FindBox(title, text)) && ::IsWindowVisible(box); });
    return box;
}

void Press(HWND box, int button) { ::SendMessageW(::GetDlgItem(box, button), BM_CLICK, 0, 0); }

// The box's icon, in the control where Windows (20) or Wine (0x440) keeps it.
bool ShowsAnIcon(HWND box) {
    for (int id : {20, 0x440})
        if (HWND icon = ::GetDlgItem(box, id); icon && ::SendMessageW(icon, STM_GETICON, 0, 0)) return true;
    return false;
}

class Boxes : public DesktopTest {};

TEST_F(Boxes, AnInformationBoxReturnsAtOnceAndGoesOnceAnswered) {
    gui_win32::ShowInformationBox(nullptr, "EM PROCESSO DE BACKUP...");
    EXPECT_EQ(OpenBoxCount(), 1u);
    HWND box = WaitForBox("EM PROCESSO DE BACKUP...");
    ASSERT_NE(box, nullptr);
    EXPECT_NE(::GetWindowThreadProcessId(box, nullptr), ::GetCurrentThreadId());
    EXPECT_TRUE(::GetWindowLongPtrW(box, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_FALSE(ShowsAnIcon(box));
    EXPECT_EQ(::GetDlgItem(box, IDCANCEL), nullptr);
    Press(box, IDOK);
    ASSERT_TRUE(PumpUntil([] { return OpenBoxCount() == 0; }));
    EXPECT_FALSE(::IsWindow(box));
}

TEST_F(Boxes, AnErrorBoxShowsTheErrorIcon) {
    gui_win32::ShowErrorBox(nullptr, "Não foi possível gravar");
    HWND box = WaitForBox("Não foi possível gravar");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(ShowsAnIcon(box));
}

struct QuestionCase {
    const char* name;
    int answer;
    bool runs;
};

void PrintTo(const QuestionCase& c, std::ostream* out) { *out << c.name; }

class BoxesQuestion : public DesktopTest, public ::testing::WithParamInterface<QuestionCase> {};

// "Sim" runs the action on the main thread; "Não", the default, runs nothing.
TEST_P(BoxesQuestion, RunsTheActionOnTheMainThreadOnlyForSim) {
    std::thread::id ranOn;
    bool ran = false;
    gui_win32::AskQuestion(nullptr, "Deseja sair?", [&] {
        ranOn = std::this_thread::get_id();
        ran = true;
    });
    HWND box = WaitForBox("Deseja sair?");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(ShowsAnIcon(box));
    ASSERT_NE(::GetDlgItem(box, IDYES), nullptr);
    ASSERT_NE(::GetDlgItem(box, IDNO), nullptr);
    EXPECT_TRUE((::GetWindowLongPtrW(::GetDlgItem(box, IDNO), GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON);
    Press(box, GetParam().answer);
    ASSERT_TRUE(PumpUntil([] { return OpenBoxCount() == 0; }));
    EXPECT_EQ(ran, GetParam().runs);
    if (ran) {
        EXPECT_EQ(ranOn, std::this_thread::get_id());
    }
}

INSTANTIATE_TEST_SUITE_P(Boxes, BoxesQuestion,
                         ::testing::Values(QuestionCase{"Sim", IDYES, true}, QuestionCase{"Nao", IDNO, false}));

// A failure that recurs while nobody is there keeps one box; questions are each asked.
TEST_F(Boxes, TheSameBoxIsNotOpenedTwice) {
    gui_win32::ShowErrorBox(nullptr, "o gbak terminou com o código 2");
    gui_win32::ShowErrorBox(nullptr, "o gbak terminou com o código 2");
    gui_win32::ShowInformationBox(nullptr, "o gbak terminou com o código 2");
    EXPECT_EQ(OpenBoxCount(), 1u);
    gui_win32::ShowErrorBox(nullptr, "o gbak terminou com o código 3");
    EXPECT_EQ(OpenBoxCount(), 2u);
    gui_win32::AskQuestion(nullptr, "Deseja sair?", [] {});
    gui_win32::AskQuestion(nullptr, "Deseja sair?", [] {});
    EXPECT_EQ(OpenBoxCount(), 4u);

    HWND box = WaitForBox("o gbak terminou com o código 2");
    ASSERT_NE(box, nullptr);
    Press(box, IDOK);
    ASSERT_TRUE(PumpUntil([] { return OpenBoxCount() == 3; }));
    gui_win32::ShowErrorBox(nullptr, "o gbak terminou com o código 2");
    EXPECT_EQ(OpenBoxCount(), 4u);
}

// Modal to its owner: the owner is disabled while its box is up. A hidden owner gives none.
TEST_F(Boxes, ABoxStandsOverAVisibleOwnerOnly) {
    HWND owner = ::CreateWindowExW(0, L"STATIC", L"dono", WS_OVERLAPPED | WS_VISIBLE, 100, 100, 300, 200, nullptr,
                                   nullptr, ::GetModuleHandleW(nullptr), nullptr);
    gui_win32::ShowInformationBox(owner, "sobre o dono");
    HWND box = WaitForBox("sobre o dono");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(::GetWindow(box, GW_OWNER), owner);
    EXPECT_TRUE(PumpUntil([owner] { return !::IsWindowEnabled(owner); }));
    Press(box, IDOK);
    EXPECT_TRUE(PumpUntil([owner] { return OpenBoxCount() == 0 && ::IsWindowEnabled(owner); }));

    ::ShowWindow(owner, SW_HIDE);
    gui_win32::ShowInformationBox(owner, "sem dono");
    box = WaitForBox("sem dono");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(::GetWindow(box, GW_OWNER), nullptr);
    gui_win32::CloseOpenBoxes();
    ::DestroyWindow(owner);
}

TEST_F(Boxes, AnErrorLeavingAHandlerIsShownInAnErrorBox) {
    bool after = false;
    gui_win32::RunHandler(nullptr, [] { throw std::runtime_error("Server busy"); });
    gui_win32::RunHandler(nullptr, [&after] { after = true; });
    EXPECT_TRUE(after);
    HWND box = WaitForBox("Server busy");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(ShowsAnIcon(box));
}

TEST_F(Boxes, TheZipLibrarysBoxIsTitledError) {
    gui_win32::InstallZipErrorBox();
    compression::ShowZipError("Disco cheio");
    compression::SetZipErrorHandler({});
    HWND box = WaitForBox("Disco cheio", "Error");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(ShowsAnIcon(box));
}

// A worker's box is opened by the main thread, when its loop turns.
TEST_F(Boxes, AWorkersBoxOpensOnTheMainThread) {
    std::thread worker([] { gui_win32::ShowErrorBox(nullptr, "da thread"); });
    worker.join();
    ASSERT_NE(WaitForBox("da thread"), nullptr);
    EXPECT_EQ(OpenBoxCount(), 1u);
}

struct EndCase {
    const char* name;
    bool boxesUp;  // the boxes on the screen already, or their threads just started
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class BoxesAtTheEnd : public DesktopTest, public ::testing::WithParamInterface<EndCase> {};

// The program's end closes every open box, runs none of their answers and leaves no box thread.
TEST_P(BoxesAtTheEnd, CloseEveryBoxAndEndTheirThreads) {
    bool ran = false;
    gui_win32::ShowInformationBox(nullptr, "aviso");
    gui_win32::ShowErrorBox(nullptr, "falha");
    gui_win32::AskQuestion(nullptr, "Deseja sair?", [&ran] { ran = true; });
    if (GetParam().boxesUp) {
        for (const char* text : {"aviso", "falha", "Deseja sair?"}) ASSERT_NE(WaitForBox(text), nullptr) << text;
    }
    gui_win32::CloseOpenBoxes();
    EXPECT_EQ(OpenBoxCount(), 0u);
    for (const char* text : {"aviso", "falha", "Deseja sair?"}) EXPECT_EQ(FindBox(kApplicationTitle, text), nullptr);
    // Whatever their threads queued before they ended comes to nothing.
    gui_win32::ShowInformationBox(nullptr, "depois");
    ASSERT_NE(WaitForBox("depois"), nullptr);
    EXPECT_FALSE(ran);
    EXPECT_EQ(OpenBoxCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Boxes, BoxesAtTheEnd,
                         ::testing::Values(EndCase{"boxes up", true}, EndCase{"threads just started", false}));

}  // namespace
}  // namespace gui_win32_testing
