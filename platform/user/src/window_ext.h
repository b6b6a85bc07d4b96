// What a window keeps beside its record for painting, scroll bars, input and
// subclassing. Owned by the window's record (Window::ext) and used only on
// the window's thread.
#ifndef USER_WINDOW_EXT_H
#define USER_WINDOW_EXT_H

#include <win/scrollbar.h>
#include <win/subclass.h>

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <memory>
#include <vector>

#include "window_internal.h"

class QEvent;
class QScrollBar;

namespace win::user {

struct ScrollBarState {
    int min = 0, max = 0;
    UINT page = 0;
    int pos = 0;
    int trackPos = 0;
    UINT arrows = ESB_ENABLE_BOTH;
    QPointer<QScrollBar> widget;
};

struct WindowExt {
    // The surface: the visible part of the client area (client coordinates)
    // and its pixels, and the DCs that draw into it.
    QRect visible;
    QImage surface;
    struct Dc {
        HDC dc;
        QRect limit;  // BeginPaint's: rcPaint (client coordinates); null for GetDC's
    };
    std::vector<Dc> dcs;

    ScrollBarState bars[2];  // SB_HORZ, SB_VERT

    // The subclass chain (subclass.cpp), made by the first SetWindowSubclass.
    std::shared_ptr<struct SubclassChain> chain;

    QSize minTrack;  // from WM_GETMINMAXINFO; empty when none was asked

    // Widgets given a window by AttachWidget.
    bool attached = false;
    QPointer<QWidget> attachedWidget;

    // The state of a standard control (controls_internal.h) or of a dialog
    // (dialog_internal.h), and the context help id.
    std::shared_ptr<struct ControlData> control;
    std::shared_ptr<struct DialogData> dialog;
    DWORD helpId = 0;
};

// The window's extra state, made on first use; null for a handle that names
// no window (or when memory runs out).
std::shared_ptr<WindowExt> windowExt(HWND hwnd) noexcept;

// The widget of a window, or null.
QWidget* widgetOf(HWND hwnd) noexcept;

// Geometry (geometry.cpp): the client area's origin on the screen; the
// window's rectangle in its parent's client coordinates (screen for
// top-level windows).
QPoint clientOrigin(HWND hwnd);
// The visible part of the client area in client coordinates (client area ∩
// ancestors' client areas ∩ screen); empty when hidden.
QRect visiblePart(HWND hwnd);
// The desktop window's handle (GetDesktopWindow).
HWND desktopWindow() noexcept;
// The primary screen's rectangle (a fixed size without a Qt screen).
QRect screenRect();

// Painting (paint.cpp): refreshSurfaces (window_internal.h) brings the
// surfaces of a window and its descendants in line with their visible parts,
// keeping what stays visible and invalidating what became visible.
// Drops a window's surface (destroyed or without a widget).
void dropSurface(HWND hwnd) noexcept;

// DefWindowProcA's WM_ERASEBKGND: fills the DC's clip box with the class
// background brush; 1 when it did.
LRESULT eraseBackground(HWND hwnd, HDC dc) noexcept;

// Scroll bars (scrollbar.cpp): places the bars of a window after its size
// or bars changed.
void layoutScrollBars(HWND hwnd) noexcept;
void createScrollBars(HWND hwnd) noexcept;

// Input (input.cpp): installs the Qt event filter that turns input into
// messages (once per application).
void installInputFilter() noexcept;
// The window that holds the mouse capture, or null.
HWND captureWindow() noexcept;

// Qt window flags of a top-level window of these styles; at creation an
// overlapped window always has a caption.
Qt::WindowFlags topLevelFlags(DWORD style, DWORD exStyle, bool creating);

// The window AttachWidget gave a widget, or null (attach.cpp).
HWND attachedWindow(const QWidget* widget) noexcept;

// Input (input.cpp): while a Redelivery lives, Qt events pass the input
// filter untouched (an attached widget gets the event a message came from).
class Redelivery {
  public:
    Redelivery();
    ~Redelivery();
    Redelivery(const Redelivery&) = delete;
    Redelivery& operator=(const Redelivery&) = delete;
};
void forgetInputWindow(HWND hwnd) noexcept;

// Attached widgets (attach.cpp): keeps the Qt event an input message of an
// attached window came from, to hand it to the widget when the message
// reaches the end of the window's chain.
void noteAttachedInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, QObject* receiver,
                       const QEvent* event);
// Takes the adopted widget CreateWindowExA gives a window instead of a new
// one (AttachWidget), or null.
QWidget* takeAdoptedWidget(HWND hwnd) noexcept;
// Makes `widget` the attached widget of a window being made (a control
// class's widget); answers it, or null when the window's state cannot be
// had.
QWidget* adoptWidget(HWND hwnd, QWidget* widget) noexcept;

// Window state (winstate.cpp): the Qt window of a top-level window changed
// state (minimised, maximised); the program gained or lost the desktop's
// focus; a widget took Qt's focus.
void widgetStateChanged(QWidget* widget) noexcept;
void applicationActivated(bool active) noexcept;
void qtFocusChanged(QWidget* widget) noexcept;
void qtActivationChanged(QWidget* widget, bool active) noexcept;
// True while SetFocus activates the window's top-level window.
bool focusBeingSet() noexcept;

// Cursors (cursor.cpp): the pointer is over another window now; a window
// goes away.
void cursorWindowEntered(HWND hwnd) noexcept;
void forgetCursorWindow(HWND hwnd) noexcept;

// Painting (paint.cpp): deletes the DCs of a window that goes away.
void releaseWindowDcs(HWND hwnd) noexcept;

// Metrics (metrics.cpp): gives the application Qt's Fusion style with the
// palette of the system colours (once).
void applySystemStyle() noexcept;

// Moving a window from the keyboard or the mouse (move.cpp).
void moveLoop(HWND hwnd, bool mouse) noexcept;

// The top-level window above a window (itself for a top-level one).
HWND topLevelOf(HWND hwnd) noexcept;
// True when hwnd is ancestor or an ancestor's descendant chain reaches it.
bool isSelfOrDescendant(HWND hwnd, HWND ancestor) noexcept;

}  // namespace win::user

#endif
