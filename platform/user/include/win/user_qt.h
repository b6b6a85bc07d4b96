// For the other platform layers (device contexts, dialogs): the Qt widget
// behind a window. Use on the Qt application's thread only.
#ifndef WIN_USER_QT_H
#define WIN_USER_QT_H

#include <win/types.h>

class QWidget;

namespace win {

// The widget that shows the window, or null (message-only windows, a bad
// handle, or after the Qt application object was destroyed). It belongs to
// the window: do not delete it or keep it past DestroyWindow.
QWidget* WindowWidget(HWND hwnd) noexcept;
// The window a widget of this layer shows; null for any other widget.
HWND WidgetWindow(const QWidget* widget) noexcept;

}  // namespace win

#endif
