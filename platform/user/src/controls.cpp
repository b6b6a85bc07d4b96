// The standard control classes: their registration, and what they share
// (state, notifications, colours from the parent, fonts).
#include <win/dc.h>
#include <win/dialog.h>
#include <win/gdiobj.h>
#include <win/metrics.h>
#include <win/paint.h>
#include <win/winstate.h>

#include <QWidget>
#include <mutex>

#include "controlfont.h"
#include "controls_internal.h"

namespace win {
namespace user {
namespace {

// Registers the standard control classes and holds what their procedures share. A control's state
// is a shared ControlData hung from its window's extension. Widget signals reach the parent
// through notifyFromQt, which consults this counter: while a control procedure runs the WM_COMMAND
// goes out at once, otherwise it comes back through the queue as kControlNotify and
// commonControlMessage sends it. Colours travel the other way: askColours puts the WM_CTLCOLOR
// question to the parent, and widgetColours turns the answer into Qt colours.
int controlCalls = 0;  // the Qt thread's control procedures running

struct StandardClass {
    const char* name;
    WNDPROC proc;
    WidgetFactory factory;
    UINT style;
    // Becomes cbWndExtra. The dialog class needs DLGWINDOWEXTRA bytes there because DefDlgProcA
    // keeps DWLP_DLGPROC and DWLP_MSGRESULT in them.
    int extra;
};

}  // namespace

void registerStandardClasses() noexcept {
    static std::once_flag once;
    // Repeated calls register nothing more, and a second thread waits here until the first has
    // finished the whole table.
    std::call_once(once, [] {
        const StandardClass classes[] = {
            {WC_BUTTONA, buttonProc, buttonWidget, CS_DBLCLKS, 0},
            {WC_EDITA, editProc, nullptr, CS_DBLCLKS, 0},
            {WC_STATICA, staticProc, staticWidget, 0, 0},
            {WC_LISTBOXA, listBoxProc, listBoxWidget, CS_DBLCLKS, 0},
            {WC_COMBOBOXA, comboBoxProc, comboBoxWidget, CS_DBLCLKS, 0},
            {WC_SCROLLBARA, scrollBarProc, scrollBarWidget, 0, 0},
            {PROGRESS_CLASSA, progressProc, progressWidget, 0, 0},
            {WC_DIALOGA, DefDlgProcA, nullptr, CS_DBLCLKS, DLGWINDOWEXTRA},
        };
        for (const StandardClass& c : classes) {
            WNDCLASSA wc{};
            wc.style = c.style;
            wc.lpfnWndProc = c.proc;
            wc.cbWndExtra = c.extra;
            wc.lpszClassName = c.name;
            registerSystemClass(wc, c.factory);
        }
    });
}

std::shared_ptr<ControlData> controlData(HWND hwnd) noexcept {
    std::shared_ptr<WindowExt> ext;
    // The extension is copied out as a shared_ptr, so it stays alive after the callback; if the
    // callback does not run, ext stays null and so does the answer.
    withWindow(hwnd, [&](Window& w) { ext = w.ext; });
    return ext ? ext->control : nullptr;
}

bool setControlData(HWND hwnd, std::shared_ptr<ControlData> data) noexcept {
    std::shared_ptr<WindowExt> ext = windowExt(hwnd);
    if (!ext) return false;
    ext->control = std::move(data);
    return true;
}

ControlCall::ControlCall() {
    // A count and not a flag, because procedures nest: a notification sent to the parent can make
    // it message another control. The inner return then takes 2 back to 1, and the outer call
    // still sends directly.
    ++controlCalls;
}

ControlCall::~ControlCall() {
    --controlCalls;
}

void notifyParent(HWND control, WORD code) noexcept {
    HWND parent = GetParent(control);
    if (!parent) return;
    // The id goes in the low word and the code in the high word: id 1001 with code 1 gives
    // 0x000103E9.
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(UINT(GetDlgCtrlID(control)), code),
                 static_cast<LPARAM>(control.value));
}

void notifyFromQt(HWND control, WORD code) noexcept {
    if (controlCalls > 0) {
        notifyParent(control, code);
    } else {
        // Posting lets the parent's handler run from the message loop instead of in the middle of
        // Qt's signal.
        PostMessageA(control, kControlNotify, code, 0);
    }
}

HBRUSH defaultColours(UINT message, HDC dc) noexcept {
    const bool window = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
    // The text colour is left in the DC as well as a brush being returned, because widgetColours
    // reads it back from there.
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(window ? COLOR_WINDOW : COLOR_BTNFACE));
    return GetSysColorBrush(window ? COLOR_WINDOW : COLOR_BTNFACE);
}

HBRUSH askColours(HWND control, UINT message, HDC dc) noexcept {
    HWND parent = GetParent(control);
    HBRUSH brush;
    if (parent) {
        LRESULT r = SendMessageA(parent, message, static_cast<WPARAM>(dc.value),
                                 static_cast<LPARAM>(control.value));
        brush = HBRUSH(static_cast<uint32_t>(r));
    }
    // Reached with a null brush both when there is no parent and when the parent answered 0.
    if (!brush) brush = defaultColours(message, dc);
    return brush;
}

QColor qtColour(COLORREF c) {
    // A COLORREF holds red in its lowest byte: 0x000080FF gives red 255, green 128, blue 0.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

COLORREF brushColour(HBRUSH brush) noexcept {
    LOGBRUSH lb{};
    if (GetObject(brush, sizeof lb, &lb) != sizeof lb) return CLR_INVALID;
    // A null brush has no colour to give; CLR_INVALID makes widgetColours leave the background an
    // invalid QColor.
    if (lb.lbStyle == BS_NULL) return CLR_INVALID;
    return lb.lbColor;
}

WidgetColours widgetColours(HWND control, UINT message) noexcept {
    WidgetColours colours;
    HDC dc = GetDC(control);
    if (!dc) return colours;
    HBRUSH brush = askColours(control, message, dc);
    COLORREF back = brushColour(brush);
    if (back != CLR_INVALID) colours.background = qtColour(back);
    // Must come after askColours, since the parent's handler or defaultColours sets the text
    // colour in this DC, and before the DC is released.
    colours.text = qtColour(GetTextColor(dc));
    ReleaseDC(control, dc);
    return colours;
}

std::string windowText(HWND hwnd) {
    int n = GetWindowTextLengthA(hwnd);
    // One byte more than the length for the terminating NUL, which the resize below cuts off
    // again: a text of 5 needs a buffer of 6 and ends as 5.
    std::string text(size_t(std::max(n, 0)) + 1, '\0');
    int got = GetWindowTextA(hwnd, text.data(), int(text.size()));
    text.resize(size_t(std::max(got, 0)));
    return text;
}

HFONT controlFont(HWND hwnd) noexcept {
    std::shared_ptr<ControlData> data = controlData(hwnd);
    return data ? data->font : HFONT();
}

bool commonControlMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                          LRESULT* result) noexcept {
    switch (message) {
        case WM_SETFONT: {
            std::shared_ptr<ControlData> data = controlData(hwnd);
            if (!data) return false;
            data->font = HFONT(static_cast<uint32_t>(wParam));
            std::shared_ptr<WindowExt> ext;
            withWindow(hwnd, [&](Window& w) { ext = w.ext; });
            // The font is already stored at this point, so an exception from building or setting
            // the Qt font leaves WM_GETFONT answering the new one.
            if (ext && ext->attached && ext->attachedWidget) {
                try {
                    ext->attachedWidget->setFont(qtFont(data->font));
                } catch (...) {
                }
            }
            // The low word of lParam is the sender's redraw flag.
            if (LOWORD(static_cast<uintptr_t>(lParam))) InvalidateRect(hwnd, nullptr, TRUE);
            *result = 0;
            return true;
        }
        case WM_GETFONT: {
            std::shared_ptr<ControlData> data = controlData(hwnd);
            *result = data ? LRESULT(data->font.value) : 0;
            return true;
        }
        case kControlNotify:
            notifyParent(hwnd, static_cast<WORD>(wParam));
            *result = 0;
            return true;
        default:
            return false;
    }
}

}  // namespace user
}  // namespace win
