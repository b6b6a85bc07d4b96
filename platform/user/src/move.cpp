// Moving a top-level window by its caption or from the keyboard: the
// desktop's own move where the platform offers one, else a loop of the
// window's own that follows the pointer (or the arrow keys) until the
// button is released, Enter is pressed, or Escape puts the window back.
#include <win/geometry.h>
#include <win/input.h>

#include <QWidget>
#include <QWindow>

#include "window_ext.h"

namespace win::user {
namespace {

constexpr int kKeyStep = 8;

}  // namespace

void moveLoop(HWND hwnd, bool mouse) noexcept {
    if (!ownWindow(hwnd) || topLevelOf(hwnd) != hwnd) return;
    QWidget* widget = widgetOf(hwnd);
    if (mouse && widget != nullptr && haveWidgetApplication() &&
        widget->windowHandle() != nullptr && widget->windowHandle()->startSystemMove()) {
        return;
    }
    RECT start;
    GetWindowRect(hwnd, &start);
    POINT anchor;
    GetCursorPos(&anchor);
    SetCapture(hwnd);
    POINT at{start.left, start.top};
    auto moveTo = [&](int x, int y) {
        at = {x, y};
        SetWindowPos(hwnd, HWND(), x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    };
    MSG msg;
    for (;;) {
        BOOL got = GetMessageA(&msg, HWND(), 0, 0);
        if (got <= 0) {
            if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (!IsWindow(hwnd)) return;
        if (msg.message == WM_MOUSEMOVE && msg.hwnd == hwnd && mouse) {
            moveTo(start.left + msg.pt.x - anchor.x, start.top + msg.pt.y - anchor.y);
        } else if (msg.message == WM_LBUTTONUP || msg.message == WM_RBUTTONDOWN) {
            break;
        } else if (msg.message == WM_KEYDOWN) {
            if (msg.wParam == VK_RETURN) break;
            if (msg.wParam == VK_ESCAPE) {
                moveTo(start.left, start.top);
                break;
            }
            int dx = msg.wParam == VK_LEFT ? -kKeyStep : msg.wParam == VK_RIGHT ? kKeyStep : 0;
            int dy = msg.wParam == VK_UP ? -kKeyStep : msg.wParam == VK_DOWN ? kKeyStep : 0;
            if (dx != 0 || dy != 0) moveTo(at.x + dx, at.y + dy);
        } else if (msg.message != WM_KEYUP && msg.message != WM_CHAR) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    if (IsWindow(hwnd) && GetCapture() == hwnd) ReleaseCapture();
}

}  // namespace win::user
