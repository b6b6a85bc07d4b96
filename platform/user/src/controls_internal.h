// What the standard controls share: their state beside the window, the
// notifications to the parent, colours asked of the parent, fonts, and the
// procedures and widget factories of their classes.
#ifndef USER_CONTROLS_INTERNAL_H
#define USER_CONTROLS_INTERNAL_H

#include <win/attach.h>
#include <win/codepage.h>
#include <win/controls.h>
#include <win/update.h>
#include <win/user_qt.h>

#include <QColor>
#include <QString>
#include <memory>
#include <string>

#include "window_ext.h"

class QWidget;

namespace win::user {

// The state of one control, kept in its window's WindowExt::control.
struct ControlData {
    virtual ~ControlData() = default;
    HFONT font;  // WM_SETFONT's; null: the dialog font
};

std::shared_ptr<ControlData> controlData(HWND hwnd) noexcept;
template <class T>
std::shared_ptr<T> controlAs(HWND hwnd) noexcept {
    return std::dynamic_pointer_cast<T>(controlData(hwnd));
}
// Gives a control its state (false when the window is gone or memory ran
// out).
bool setControlData(HWND hwnd, std::shared_ptr<ControlData> data) noexcept;

// The attached widget of a control, as its class.
template <class W>
W* controlWidget(HWND hwnd) noexcept {
    std::shared_ptr<WindowExt> ext;
    withWindow(hwnd, [&](Window& w) { ext = w.ext; });
    return ext && ext->attached ? dynamic_cast<W*>(ext->attachedWidget.data()) : nullptr;
}

// Marks the time a control's procedure runs: notifications that Qt's
// signals raise meanwhile are sent at once; raised anywhere else (from Qt's
// own popups), they are posted to the control first.
class ControlCall {
  public:
    ControlCall();
    ~ControlCall();
    ControlCall(const ControlCall&) = delete;
    ControlCall& operator=(const ControlCall&) = delete;
};
// The private message by which a control sends a posted notification
// (wParam the code).
inline constexpr UINT kControlNotify = 0x038F;

// WM_COMMAND (id, code, control) to the control's parent.
void notifyParent(HWND control, WORD code) noexcept;
// The same from a Qt signal: sent inside a control call, else posted.
void notifyFromQt(HWND control, WORD code) noexcept;

// The brush a WM_CTLCOLOR message of the control gets from its parent
// (with the control's DC), or the system colours' when the parent answers
// none (DefWindowProcA's answer).
HBRUSH askColours(HWND control, UINT message, HDC dc) noexcept;
// DefWindowProcA's WM_CTLCOLOR answers: the text colour, and the brush of
// the window colour (edits, list boxes) or of the button face.
HBRUSH defaultColours(UINT message, HDC dc) noexcept;
// The colours a widget control paints with, asked of the parent through a
// DC of the control: background (invalid for a null brush), text.
struct WidgetColours {
    QColor background;
    QColor text;
};
WidgetColours widgetColours(HWND control, UINT message) noexcept;
QColor qtColour(COLORREF colour);
COLORREF brushColour(HBRUSH brush) noexcept;

// ANSI texts towards Qt and back.
inline QString qtText(std::string_view ansi) {
    return QString::fromStdString(AnsiToUtf8(ansi));
}
inline std::string ansiText(const QString& text) {
    return Utf8ToAnsi(text.toStdString());
}
std::string windowText(HWND hwnd);

// The messages every control handles alike: WM_SETFONT and WM_GETFONT
// (applied to the widget, if any), kControlNotify. True when it took it.
bool commonControlMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                          LRESULT* result) noexcept;
HFONT controlFont(HWND hwnd) noexcept;

// The controls' procedures and widget factories (one file each).
LRESULT buttonProc(HWND, UINT, WPARAM, LPARAM) noexcept;
QWidget* buttonWidget(HWND, QWidget*, DWORD);
LRESULT staticProc(HWND, UINT, WPARAM, LPARAM) noexcept;
QWidget* staticWidget(HWND, QWidget*, DWORD);
LRESULT listBoxProc(HWND, UINT, WPARAM, LPARAM) noexcept;
QWidget* listBoxWidget(HWND, QWidget*, DWORD);
LRESULT comboBoxProc(HWND, UINT, WPARAM, LPARAM) noexcept;
QWidget* comboBoxWidget(HWND, QWidget*, DWORD);
LRESULT scrollBarProc(HWND, UINT, WPARAM, LPARAM) noexcept;
QWidget* scrollBarWidget(HWND, QWidget*, DWORD);
LRESULT progressProc(HWND, UINT, WPARAM, LPARAM) noexcept;
QWidget* progressWidget(HWND, QWidget*, DWORD);
LRESULT editProc(HWND, UINT, WPARAM, LPARAM) noexcept;

// The group of an auto radio button: the siblings from the WS_GROUP control
// at or before it to the one before the next WS_GROUP (dlgkeys.cpp).
std::vector<HWND> groupOf(HWND control);

}  // namespace win::user

#endif
