// The settings window's controls in pixels, as the window declares them, whatever the dialog font
// made of the resource's units: the client area, each control's place and size, the font, the
// glyphs of the two speed buttons, the hints and the state at creation.

#include <windows.h>
// After windows.h, whose types it needs.
#include <commctrl.h>

#include <algorithm>
#include <string>

#include "gui_win32/tform1.h"
#include "gui_win32/tform1_ids.h"
#include "gui_win32/window_looks.h"
#include "platform/win32/handle.h"

namespace gui_win32 {
namespace {

struct Place {
    int id, left, top, width, height;
};
constexpr Place kPlaces[] = {
    {IDC_LABEL1, 12, 17, 37, 13},       {IDC_SPEEDBUTTON1, 296, 11, 26, 23}, {IDC_LABEL2, 12, 41, 34, 13},
    {IDC_LABEL3, 236, 39, 18, 13},      {IDC_LABEL4, 12, 66, 39, 13},        {IDC_SPEEDBUTTON2, 414, 61, 26, 23},
    {IDC_LABEL6, 194, 17, 33, 13},      {IDC_LABEL5, 114, 17, 15, 13},       {IDC_LABEL7, 12, 89, 150, 13},
    {IDC_EDHORA, 56, 13, 49, 21},       {IDC_EDBROK, 56, 37, 169, 21},       {IDC_CKCOMP, 8, 113, 73, 17},
    {IDC_BUTTON1, 296, 144, 59, 25},    {IDC_CKACTV, 392, 9, 49, 17},        {IDC_CKLOGS, 8, 138, 133, 17},
    {IDC_BUTTON2, 360, 144, 75, 25},    {IDC_CKVERB, 360, 112, 59, 17},      {IDC_RBZIP, 149, 115, 41, 17},
    {IDC_RBCAB, 105, 115, 41, 17},      {IDC_CBBD, 272, 37, 169, 21},        {IDC_EDDESTINO, 56, 62, 353, 21},
    {IDC_EDINTERVALO, 240, 13, 49, 21}, {IDC_EDHORA1, 136, 13, 49, 21},      {IDC_EDARMAZENAR, 168, 85, 25, 21},
    {IDC_BUTTON3, 184, 144, 83, 25}};
constexpr int kClientWidth = 446, kClientHeight = 177;
// A combo box's height includes its list: room for the two aliases and a few more.
constexpr int kComboListHeight = 120;

// How wide a control's text may grow before a smaller font is taken: a label up to the box right of
// it, a check box up to the window's edge (moving left), a button within itself.
struct Room {
    int id, maxWidth;
};
constexpr Room kRooms[] = {
    {IDC_LABEL1, 56 - 12 - 1},   {IDC_LABEL2, 56 - 12 - 1},   {IDC_LABEL3, 272 - 236 - 1}, {IDC_LABEL4, 56 - 12 - 1},
    {IDC_LABEL5, 136 - 114 - 1}, {IDC_LABEL6, 240 - 194 - 1}, {IDC_LABEL7, 168 - 12 - 2},  {IDC_CKCOMP, 105 - 8 - 1},
    {IDC_CKACTV, 446 - 5 - 330}, {IDC_CKLOGS, 296 - 8 - 1},   {IDC_CKVERB, 446 - 5 - 300}, {IDC_RBZIP, 190 - 149},
    {IDC_RBCAB, 149 - 105 - 1},  {IDC_BUTTON1, 59},           {IDC_BUTTON2, 75},           {IDC_BUTTON3, 83}};
constexpr int kRightLimit = kClientWidth - 5;
constexpr int kButtonMargins = 10;  // a push button's frame and the space inside it

int TextWidth(HWND control, HFONT font) {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    HDC dc = ::GetDC(control);
    HGDIOBJ old = ::SelectObject(dc, font);
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(control, dc);
    return size.cx;
}

// A 16 x 16 glyph, drawn here rather than taken from a system library whose icons differ from one
// Windows to the next. draw(dc, outline, fill) strokes it twice: in black for the mask, then in
// its colours.
template <typename Draw>
HICON DrawnGlyph(COLORREF outline, COLORREF fill, Draw draw) {
    constexpr int kSize = 16;
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    HBITMAP colour = ::CreateCompatibleBitmap(screen, kSize, kSize);
    HBITMAP mask = ::CreateBitmap(kSize, kSize, 1, 1, nullptr);
    ::ReleaseDC(nullptr, screen);
    for (const bool forMask : {true, false}) {
        // The mask: black where the glyph is, white where the button shows through.
        HGDIOBJ old = ::SelectObject(dc, forMask ? mask : colour);
        RECT all{0, 0, kSize, kSize};
        ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(forMask ? WHITE_BRUSH : BLACK_BRUSH)));
        HPEN pen = ::CreatePen(PS_SOLID, 1, forMask ? RGB(0, 0, 0) : outline);
        HBRUSH brush = ::CreateSolidBrush(forMask ? RGB(0, 0, 0) : fill);
        HGDIOBJ oldPen = ::SelectObject(dc, pen);
        HGDIOBJ oldBrush = ::SelectObject(dc, brush);
        draw(dc);
        ::SelectObject(dc, oldBrush);
        ::SelectObject(dc, oldPen);
        ::DeleteObject(brush);
        ::DeleteObject(pen);
        ::SelectObject(dc, old);
    }
    ::DeleteDC(dc);
    ICONINFO info{TRUE, 0, 0, mask, colour};
    HICON icon = ::CreateIconIndirect(&info);
    ::DeleteObject(mask);
    ::DeleteObject(colour);
    return icon;
}

// "Reconfigurar Timer": a clock face.
HICON ClockGlyph() {
    return DrawnGlyph(RGB(0, 0, 128), RGB(255, 255, 255), [](HDC dc) {
        ::Ellipse(dc, 1, 1, 15, 15);
        ::MoveToEx(dc, 8, 4, nullptr);
        ::LineTo(dc, 8, 8);
        ::LineTo(dc, 11, 10);
    });
}

// The destination picker: a folder.
HICON FolderGlyph() {
    return DrawnGlyph(RGB(128, 96, 0), RGB(240, 200, 80), [](HDC dc) {
        const POINT folder[] = {{1, 3}, {6, 3}, {7, 5}, {14, 5}, {14, 13}, {1, 13}};
        ::Polygon(dc, folder, static_cast<int>(std::size(folder)));
        ::MoveToEx(dc, 1, 6, nullptr);
        ::LineTo(dc, 14, 6);
    });
}

void AddHint(HWND hints, HWND owner, HWND control, const std::string& text) {
    std::wstring wide = platform::win32::Wide(text);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = owner;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = wide.data();
    ::SendMessageW(hints, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

}  // namespace

// A control keeps its place and grows to its text up to its room; text that does not fit even then
// gets a smaller font rather than losing its last letters.
void TForm1::FitText(int id, int maxWidth) {
    HWND control = Control(id);
    RECT place{};
    ::GetWindowRect(control, &place);
    ::MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&place), 2);
    wchar_t className[16] = L"";
    ::GetClassNameW(control, className, 16);
    const LONG kind = ::GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK;
    const bool isButton = std::wstring(className) == L"Button";
    const bool isChoice = isButton && (kind == BS_AUTOCHECKBOX || kind == BS_AUTORADIOBUTTON);
    const int extra = isChoice ? ::GetSystemMetrics(SM_CXMENUCHECK) + 6 : isButton ? kButtonMargins : 0;
    HFONT chosen = font_;
    for (HFONT smaller : smallerFonts_)
        if (TextWidth(control, chosen) + extra > maxWidth) chosen = smaller;
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(chosen), FALSE);
    if (isButton && !isChoice) return;  // a push button keeps its size
    const int width = std::min(maxWidth, std::max<int>(place.right - place.left, TextWidth(control, chosen) + extra));
    const int left = isChoice ? std::min<int>(place.left, kRightLimit - width) : place.left;
    ::MoveWindow(control, left, place.top, width, place.bottom - place.top, FALSE);
}

void TForm1::LayOutControls() {
    RECT frame{0, 0, kClientWidth, kClientHeight};
    ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongW(window_, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongW(window_, GWL_EXSTYLE)));
    ::SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    font_ = WindowFont(11);
    smallerFonts_ = {WindowFont(10), WindowFont(9)};
    ::SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    for (const Place& place : kPlaces) {
        HWND control = Control(place.id);
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        const int height = place.id == IDC_CBBD ? kComboListHeight : place.height;
        ::MoveWindow(control, place.left, place.top, place.width, height, FALSE);
    }
    for (const Room& room : kRooms) FitText(room.id, room.maxWidth);

    ::SendMessageW(Control(IDC_SPEEDBUTTON1), BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(ClockGlyph()));
    ::SendMessageW(Control(IDC_SPEEDBUTTON2), BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(FolderGlyph()));
    hints_ = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr,
                               ::GetModuleHandleW(nullptr), nullptr);
    AddHint(hints_, window_, Control(IDC_SPEEDBUTTON1), "Reconfigurar Timer");
    AddHint(hints_, window_, Control(IDC_EDDESTINO),
            "Para copiar em mais de um destinho, separe os caminhos por \",\"(virgula)");

    ::SendMessageW(Control(IDC_CBBD), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"CORVANTA"));
    ::SendMessageW(Control(IDC_CBBD), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"VENDARIS"));
    ::SetWindowTextW(Control(IDC_EDHORA), L"17:20");
    ::SetWindowTextW(Control(IDC_EDHORA1), L"17:20");
    ::SetWindowTextW(Control(IDC_EDINTERVALO), L"02:00");
    // Wide enough for any count config.ini may hold: a cut count would prune good backups.
    ::SendMessageW(Control(IDC_EDARMAZENAR), EM_LIMITTEXT, 9, 0);
    ::CheckRadioButton(window_, IDC_RBZIP, IDC_RBCAB, IDC_RBZIP);
    ::ShowWindow(Control(IDC_CKLOGS), SW_HIDE);
}

}  // namespace gui_win32
