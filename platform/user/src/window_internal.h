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

struct WindowClass {
    std::string key;  // upper-case name, for lookups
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
    int windows = 0;  // guarded by the class registry's lock
};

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
    int x = 0, y = 0, width = 0, height = 0;
    QRegion update;
    bool erase = false;
    QWidget* widget = nullptr;
    std::vector<HWND> children;  // creation order
};

HandleTable<Window, HWND>& windowTable() noexcept;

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
void showWidget(QWidget* widget, int command);
void setWidgetTitle(QWidget* widget, const std::string& text);
void deleteWidget(QWidget* widget) noexcept;
bool haveWidgetApplication() noexcept;
// Deletes the widgets of the calling thread's windows (the Qt application
// object goes away); the windows stay, without surfaces.
void dropThreadWidgets(MessageQueue& queue) noexcept;

}  // namespace win::user

#endif
