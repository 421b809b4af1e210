#include "gui_win32/message_boxes.h"

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <map>
#include <optional>
#include <thread>
#include <utility>

#include "gui_win32/tfcopy_progress_ib.h"
#include "platform/main_thread_queue.h"
#include "platform/win32/handle.h"
#include "texts/failure_text.h"
#include "zip/show_zip_error.h"

namespace gui_win32 {
namespace {

constexpr wchar_t kBoxClass[] = L"#32770";

struct Request {
    HWND owner = nullptr;
    std::string title = kApplicationTitle;
    std::string text;
    UINT icon = 0;
    bool question = false;
    std::function<void()> onYes;
    std::unique_ptr<TFCopyProgressIB> kept;  // goes once the box is answered
    std::optional<RECT> below;               // the box stands right below this frame
};

// A box on the screen. Its thread reads what the main thread wrote before starting it, and shares
// only the atomics afterwards.
struct Box {
    std::wstring title;
    std::wstring text;
    UINT flags = 0;
    HWND owner = nullptr;
    bool single = true;      // the same box is not opened twice while it is up
    int closeAnswer = IDOK;  // how the program's end answers it
    std::optional<RECT> below;
    std::function<void()> onYes;
    std::unique_ptr<TFCopyProgressIB> kept;
    std::atomic<HWND> window{nullptr};
    std::atomic<bool> closing{false};
    platform::win32::Handle ended{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::thread thread;
};

using BoxList = std::map<unsigned, std::unique_ptr<Box>>;

void CloseAndWait(BoxList& boxes);

// The boxes open, by the order they were opened in; the main thread's alone.
struct OpenBoxes {
    BoxList boxes;
    unsigned nextId = 1;

    // A program that ends without CloseOpenBoxes still ends its box threads. Kept windows are left
    // to the system then: the loops that know them are gone.
    ~OpenBoxes() {
        for (auto& entry : boxes) (void)entry.second->kept.release();
        CloseAndWait(boxes);
    }
};

OpenBoxes& Boxes() {
    static OpenBoxes open;
    return open;
}

void Answer(HWND window, int answer) { ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0); }

// Waits for the box's thread to end, handling what other threads send meanwhile: a box over one of
// this thread's windows sends to it while it opens and closes.
void WaitForEnd(Box& box) {
    HANDLE ended = box.ended.Get();
    for (;;) {
        const DWORD woken = ::MsgWaitForMultipleObjectsEx(1, &ended, 100, QS_SENDMESSAGE, 0);
        if (woken == WAIT_OBJECT_0 || woken == WAIT_FAILED) break;
        MSG message;
        ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        if (HWND window = box.window; window && box.closing) Answer(window, box.closeAnswer);
    }
    box.thread.join();
}

void CloseAndWait(BoxList& boxes) {
    for (auto& entry : boxes) {
        Box& box = *entry.second;
        box.closing = true;
        if (HWND window = box.window) Answer(window, box.closeAnswer);
    }
    for (auto& entry : boxes) WaitForEnd(*entry.second);
    boxes.clear();
}

// Right below the frame, moved up as far as the work area needs.
void PlaceBelow(HWND window, const RECT& frame) {
    RECT bounds{};
    ::GetWindowRect(window, &bounds);
    int top = frame.bottom;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (::GetMonitorInfoW(::MonitorFromRect(&frame, MONITOR_DEFAULTTOPRIMARY), &monitor))
        top = std::min<int>(top, monitor.rcWork.bottom - (bounds.bottom - bounds.top));
    ::SetWindowPos(window, nullptr, frame.left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The box of the thread, seen as the system makes and activates it.
thread_local Box* hookedBox = nullptr;
thread_local HHOOK boxHook = nullptr;

LRESULT CALLBACK BoxHook(int code, WPARAM wParam, LPARAM lParam) {
    if (hookedBox && (code == HCBT_CREATEWND || code == HCBT_ACTIVATE)) {
        HWND window = reinterpret_cast<HWND>(wParam);
        wchar_t className[16] = L"";
        ::GetClassNameW(window, className, 16);
        if (std::wcscmp(className, kBoxClass) == 0) {
            Box& box = *hookedBox;
            if (code == HCBT_CREATEWND) {
                box.window = window;
                // The program's end came before the box was there to be answered.
                if (box.closing) Answer(window, box.closeAnswer);
            } else {
                // Not every system honours MB_TOPMOST by itself.
                ::SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
                if (box.below) {
                    PlaceBelow(window, *box.below);
                    box.below.reset();
                }
            }
        }
    }
    return ::CallNextHookEx(boxHook, code, wParam, lParam);
}

void Answered(unsigned id, int answer);

void RunBox(Box* box, unsigned id) {
    hookedBox = box;
    boxHook = ::SetWindowsHookExW(WH_CBT, BoxHook, nullptr, ::GetCurrentThreadId());
    const int answer = ::MessageBoxW(box->owner, box->text.c_str(), box->title.c_str(), box->flags);
    if (boxHook) ::UnhookWindowsHookEx(boxHook);
    hookedBox = nullptr;
    box->window = nullptr;
    if (!box->closing) platform::MainThread().Post([id, answer] { Answered(id, answer); });
    ::SetEvent(box->ended.Get());
}

void Answered(unsigned id, int answer) {
    auto& boxes = Boxes().boxes;
    const auto found = boxes.find(id);
    if (found == boxes.end()) return;  // closed by the program's end meanwhile
    std::unique_ptr<Box> box = std::move(found->second);
    boxes.erase(found);
    WaitForEnd(*box);
    box->kept.reset();
    if (answer == IDYES && box->onYes) RunHandler(nullptr, box->onYes);
}

Request NewRequest(HWND owner, const std::string& text, UINT icon, const std::string& title = kApplicationTitle) {
    Request request;
    request.owner = owner;
    request.title = title;
    request.text = text;
    request.icon = icon;
    return request;
}

// False when the same box is up already: that one comes to the front instead.
bool Open(Request& request) {
    OpenBoxes& open = Boxes();
    const std::wstring title = platform::win32::Wide(request.title);
    const std::wstring text = platform::win32::Wide(request.text);
    // A failure that recurs every few seconds while nobody is there raises the box already open
    // instead of piling up a new one each time.
    if (!request.question)
        for (const auto& entry : open.boxes)
            if (entry.second->single && entry.second->title == title && entry.second->text == text) {
                if (HWND window = entry.second->window)
                    ::SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0,
                                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
                return false;
            }
    auto box = std::make_unique<Box>();
    box->title = title;
    box->text = text;
    box->owner = request.owner;
    box->flags = MB_SETFOREGROUND | MB_TOPMOST |
                 (request.question ? MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 : MB_OK | request.icon);
    box->single = !request.question;
    box->closeAnswer = request.question ? IDNO : IDOK;
    box->below = request.below;
    box->onYes = std::move(request.onYes);
    const unsigned id = open.nextId++;
    Box* started = box.get();
    open.boxes.emplace(id, std::move(box));
    try {
        started->thread = std::thread(RunBox, started, id);
    } catch (...) {
        open.boxes.erase(id);
        throw;
    }
    started->kept = std::move(request.kept);
    return true;
}

// The boxes are the main thread's: a worker's box is opened there.
void OpenOnMainThread(Request request) {
    if (platform::MainThread().IsMainThread()) {
        Open(request);
        return;
    }
    auto queued = std::make_shared<Request>(std::move(request));
    platform::MainThread().Post([queued] { Open(*queued); });
}

// A hidden owner would hide the box's place on the screen; the box stands on its own then.
HWND VisibleOrNone(HWND window) { return window && ::IsWindowVisible(window) ? window : nullptr; }

}  // namespace

void ShowInformationBox(HWND owner, const std::string& text) {
    OpenOnMainThread(NewRequest(VisibleOrNone(owner), text, 0));
}

void ShowErrorBox(HWND owner, const std::string& text) {
    OpenOnMainThread(NewRequest(VisibleOrNone(owner), text, MB_ICONERROR));
}

void AskQuestion(HWND owner, const std::string& text, std::function<void()> onYes) {
    Request request = NewRequest(VisibleOrNone(owner), text, 0);
    request.question = true;
    request.onYes = std::move(onYes);
    OpenOnMainThread(std::move(request));
}

void InstallZipErrorBox() {
    compression::SetZipErrorHandler(
        [](const std::string& text) { OpenOnMainThread(NewRequest(nullptr, text, MB_ICONERROR, "Error")); });
}

void RunHandler(HWND owner, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        ShowErrorBox(owner, texts::FailureText(error));
    }
}

std::size_t OpenBoxCount() { return Boxes().boxes.size(); }

void CloseOpenBoxes() {
    BoxList boxes = std::move(Boxes().boxes);
    Boxes().boxes.clear();
    CloseAndWait(boxes);
}

BoxMessages::BoxMessages(HWND owner) : owner_(owner) {}

BoxMessages::~BoxMessages() = default;

void BoxMessages::ShowMessage(const std::string& text) { Show(0, text); }

void BoxMessages::ShowError(const std::string& text) { Show(MB_ICONERROR, text); }

void BoxMessages::Show(UINT icon, const std::string& text) {
    if (!kept_ || !kept_->Visible()) {
        OpenOnMainThread(NewRequest(VisibleOrNone(owner_), text, icon));
        return;
    }
    // Below the window it speaks of, whose lines stay in view until the box is answered.
    RECT frame{};
    ::GetWindowRect(kept_->Handle(), &frame);
    Request request = NewRequest(nullptr, text, icon);
    request.kept = std::move(kept_);
    request.below = frame;
    // When the same box is already up, beside an earlier failure's lines, this window goes now.
    Open(request);
}

void BoxMessages::KeepUntilAnswered(std::unique_ptr<TFCopyProgressIB> window) { kept_ = std::move(window); }

void BoxMessages::DropKeptWindow() { kept_.reset(); }

}  // namespace gui_win32
