// Widgets as windows: an existing Qt widget gets a window handle, a class and
// a procedure chain, so that the window calls, SendMessageA, subclassing and
// the message filters reach it. Qt input to it (and to its child widgets)
// passes through its chain as messages like input to windows of this layer,
// and reaches the widget when the chain lets the message through to the
// class procedure. The standard control classes and the forms controls are
// built on this. Use on the Qt application's thread.
#ifndef WIN_ATTACH_H
#define WIN_ATTACH_H

#include <win/window.h>

class QWidget;

namespace win {

// Gives `widget` a window of class `className` (registered with a procedure
// that ends in DefAttachedProcA), with its geometry, visibility, enabled
// state and its text as the window text; a parent widget that is a window
// makes it a child window (WS_CHILD) with id `id`. WM_NCCREATE and WM_CREATE
// are sent as for CreateWindowExA. The window is destroyed with the widget,
// and DestroyWindow deletes the widget. Null for a null widget, one that
// already has a window, an unknown class or another thread.
HWND AttachWidget(QWidget* widget, LPCSTR className, UINT id) noexcept;

// The procedure at the end of an attached widget's chain: WM_SETTEXT,
// WM_GETTEXT and WM_GETTEXTLENGTH use the widget's text (the window title,
// or the text property of a button, label or line edit), input messages are
// delivered to the widget as the Qt events they came from (or events made
// from them); the rest goes to DefWindowProcA. The window calls (showing,
// enabling, moving, focus) act on the widget itself.
LRESULT DefAttachedProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

}  // namespace win

#endif
