// The window records behind HWND values, and their classes.
#ifndef USER_WINDOW_INTERNAL_H
#define USER_WINDOW_INTERNAL_H

#include <win/handles.h>
#include <win/window.h>

#include <QRegion>
#include <memory>
#include <string>
#include <vector>

#include "queue.h"

class QWidget;

namespace win::user {

// Makes the Qt widget of a child window of a class built on a Qt widget
// (the standard controls); null lets the window have a surface widget.
using WidgetFactory = QWidget* (*)(HWND hwnd, QWidget* parent, DWORD style);

struct WindowClass {
    std::string name;  // as registered
    std::string key;   // upper-case name, for lookups
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int classExtra = 0;
    int windowExtra = 0;
    HINSTANCE instance;
    HICON icon;
    HCURSOR cursor;
    HBRUSH background;
    std::string menuName;
    WidgetFactory widgetFactory = nullptr;
    int windows = 0;  // guarded by the class registry's lock
};

struct WindowExt;  // window_ext.h

struct Property {
    uintptr_t atom = 0;  // the atom, or 0 for a named property
    std::string key;     // upper-case name
    HANDLE data;
};

// One window. Read and written only under the window table's lock
// (withWindow), so that any thread may look at it.
struct Window {
    HWND self;
    std::shared_ptr<WindowClass> cls;
    std::shared_ptr<MessageQueue> queue;
    DWORD threadId = 0;
    HWND parent;  // child windows
    HWND owner;   // owned top-level windows
    bool messageOnly = false;
    bool destroying = false;
    DWORD style = 0;
    DWORD exStyle = 0;
    uint32_t id = 0;  // a child's id (the hMenu of CreateWindowExA)
    HINSTANCE instance;
    WNDPROC proc = nullptr;
    LONG_PTR userData = 0;
    std::vector<unsigned char> extra;
    std::vector<Property> properties;
    std::string text;
    int x = 0, y = 0, width = 0, height = 0;  // the window in its parent's client area
    uint8_t bars = 0;                         // window scroll bars shown: kHorzBar, kVertBar
    std::shared_ptr<WindowExt> ext;           // surface, scroll bars, subclasses (window_ext.h)
    QRegion update;
    bool erase = false;
    QWidget* widget = nullptr;
    std::vector<HWND> children;  // creation order
};

HandleTable<Window, HWND>& windowTable() noexcept;

// Window scroll bars take the right and bottom edges of the window; the
// client area is the rest.
inline constexpr uint8_t kHorzBar = 1, kVertBar = 2;
inline constexpr int kBarSize = 16;
inline QRect clientArea(const Window& w) {
    int width = w.width - ((w.bars & kVertBar) ? kBarSize : 0);
    int height = w.height - ((w.bars & kHorzBar) ? kBarSize : 0);
    return QRect(0, 0, width > 0 ? width : 0, height > 0 ? height : 0);
}

// HWND_BROADCAST: SendMessageA and PostMessageA deliver to every top-level
// window of the process (broadcast.cpp), which keeps the list of them.
inline constexpr HWND kBroadcast{0xFFFFu};
LRESULT broadcast(UINT message, WPARAM wParam, LPARAM lParam, bool post) noexcept;
void noteTopLevel(HWND hwnd, bool exists) noexcept;
std::vector<HWND> topLevelWindows();

// What the widget side reports (geometry.cpp, paint.cpp): the widget moved
// or changed size; paints copy the window's surface out.
void widgetMoved(HWND hwnd) noexcept;
void widgetResized(HWND hwnd) noexcept;
void paintWidget(HWND hwnd, QWidget* widget, const QRegion& region);
// A window is removed (window_ext.cpp): its DCs, capture and focus go.
void releaseWindowExt(HWND hwnd) noexcept;
// Shows what DCs held by windows drew, before Qt's event loop runs.
void showDrawing() noexcept;
// A window's visibility changed (paint.cpp): its and its descendants'
// surfaces follow.
void refreshSurfaces(HWND hwnd) noexcept;
// Everything DefWindowProcA does beyond what window_proc.cpp handles
// (defproc.cpp).
LRESULT defWindowProcMore(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
// A window's widget was made (geometry.cpp): scroll bars, input, surface.
void widgetCreated(HWND hwnd) noexcept;
// A window long that shows was set (geometry.cpp): GWL_STYLE, GWL_EXSTYLE.
void styleChanged(HWND hwnd, int index, DWORD old) noexcept;

// Calls f(Window&) under the table's lock; false (no call) when the handle
// names no window. f must not call into the window layer.
template <class F>
bool withWindow(HWND hwnd, F&& f) {
    return windowTable().visit(hwnd, std::forward<F>(f));
}

// The window's thread id, or 0 when it is not a window.
DWORD windowThread(HWND hwnd) noexcept;
// Checks that the handle names a window of the calling thread; sets the last
// error when it does not.
bool ownWindow(HWND hwnd) noexcept;
// Calls the window's current procedure on this thread (0 when it is gone).
LRESULT callProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

// Classes (window_class.cpp): the class for a name or atom, counted as used
// by one more window; release() undoes the count.
std::shared_ptr<WindowClass> acquireClass(LPCSTR name) noexcept;
void releaseClass(WindowClass& cls) noexcept;
// Registers a class of the window layer itself (the standard controls and
// the dialog class), with the factory of its widgets.
ATOM registerSystemClass(const WNDCLASSA& wc, WidgetFactory factory) noexcept;
// Registers those classes, once (controls.cpp); acquireClass calls it.
void registerStandardClasses() noexcept;
// Upper-case copy of a name, for comparisons without regard to case.
std::string foldName(LPCSTR name);

// Removes a window of the calling thread without messages: from the table,
// its parent, its queue and its timers; deletes its widget.
void releaseWindow(HWND hwnd) noexcept;
// Destroys every window of the calling thread without messages (the thread
// ends).
void releaseThreadWindows(MessageQueue& queue) noexcept;

// Shows or hides a window of the calling thread (ShowWindow); notify sends
// WM_SHOWWINDOW when the visibility changes. Answers the visibility before.
bool showWindow(HWND hwnd, int command, bool notify) noexcept;

// The widget side (window_widget.cpp): a new widget for a window, shown or
// hidden by a ShowWindow command.
struct WidgetShape {
    bool topLevel;
    bool defaultPosition;
    DWORD style;
    DWORD exStyle;
    int x = 0, y = 0, width = 0, height = 0;
};
QWidget* makeWidget(HWND hwnd, QWidget* parent, const WidgetShape& shape);
void keepOwnedWindowsEnabled(QWidget* widget);
void showWidget(QWidget* widget, int command);
void setWidgetTitle(QWidget* widget, const std::string& text);
void deleteWidget(QWidget* widget) noexcept;
bool haveWidgetApplication() noexcept;
// Deletes the widgets of the calling thread's windows (the Qt application
// object goes away); the windows stay, without surfaces.
void dropThreadWidgets(MessageQueue& queue) noexcept;

}  // namespace win::user

#endif
