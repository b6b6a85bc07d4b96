// The message loop: Run, nested loops of modal forms, DoEvents.
#include <forms/form.h>
#include <forms/loop.h>
#include <win/message.h>

#include "forms_internal.h"

namespace win::forms {

namespace {

// Pumps window messages: Run until no form is left, RunUntil until a condition holds, DoEvents
// until the queue is empty. A quit message or a GetMessageA error ends a loop early.
void dispatch(const MSG& msg) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
}

}  // namespace

int Run() {
    MSG msg{};
    int code = 0;
    FreeBuried();
    while (Forms.Count() > 0) {
        BOOL r = GetMessageA(&msg, HWND{}, 0, 0);
        if (r == 0) {
            code = static_cast<int>(msg.wParam);
            break;
        }
        if (r == -1) break;
        dispatch(msg);
        FreeBuried();
    }
    FreeBuried();
    return code;
}

bool RunUntil(const std::function<bool()>& done) {
    MSG msg{};
    while (!done()) {
        BOOL r = GetMessageA(&msg, HWND{}, 0, 0);
        if (r == 0) {
            // The quit message has been taken off the queue; posting it again lets the outer loop
            // end too.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        if (r == -1) return false;
        dispatch(msg);
        FreeBuried();
    }
    return true;
}

int DoEvents() {
    MSG msg{};
    while (PeekMessageA(&msg, HWND{}, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        dispatch(msg);
    }
    FreeBuried();
    return Forms.Count();
}

void WakeLoop() noexcept {
    // A message that does nothing still makes GetMessageA return, so a waiting loop tests its
    // condition again.
    PostMessageA(HWND{}, WM_NULL, 0, 0);
}

}  // namespace win::forms
