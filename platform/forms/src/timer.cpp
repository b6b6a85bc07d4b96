// Timers on the window layer's timer clock, each with a message-only window
// whose WM_TIMER raises the Timer event.
#include <forms/controls.h>
#include <win/timer.h>
#include <win/window.h>

#include "forms_internal.h"

namespace win::forms {

namespace {
// Runs each timer on its own message-only window. Changes to the interval or the enabled state go
// through arm, which stops the timer and starts it again only when it is enabled with an interval
// above 0. WM_TIMER then reaches OnMessage, which raises the event.
constexpr char kTimerClass[] = "QvFormsTimer";
constexpr UINT_PTR kTimerId = 1;

HWND makeTimerWindow() {
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = kTimerClass;
        RegisterClassA(&wc);
        registered = true;
    }
    return CreateWindowExA(0, kTimerClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, HMENU{}, HINSTANCE{},
                           nullptr);
}
}  // namespace

Timer::Timer(Form& form, std::string name, int index, Control* container)
    : Control(form, std::move(name), index, container) {
    AttachWindow(makeTimerWindow());
}

Timer::~Timer() {
    if (hWnd()) KillTimer(hWnd(), kTimerId);
}

void Timer::arm() {
    if (!hWnd()) return;
    // Killing first means a change starts a full new period, and that a disabled timer or a zero
    // interval stays stopped.
    KillTimer(hWnd(), kTimerId);
    if (Enabled() && interval_ > 0) SetTimer(hWnd(), kTimerId, UINT(interval_), nullptr);
}

void Timer::SetInterval(int milliseconds) {
    // An interval of 0 is valid and stops the timer.
    if (milliseconds < 0 || milliseconds > 65535) RaiseError(vbErrInvalidProperty);
    interval_ = milliseconds;
    arm();
}

void Timer::SetEnabled(bool enabled) {
    Control::SetEnabled(enabled);
    arm();
}

void Timer::CopyFrom(const Control& from) {
    Control::CopyFrom(from);
    if (auto* t = dynamic_cast<const Timer*>(&from)) {
        interval_ = t->interval_;
        TimerEvent = t->TimerEvent.handler();
        // Must follow the copied interval, or the timer would start with the old one.
        arm();
    }
}

bool Timer::OnMessage(UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
    if (message != WM_TIMER || wParam != kTimerId) return false;
    result = 0;
    // A WM_TIMER already queued can still arrive after KillTimer, so the state is tested again.
    // The message counts as handled either way.
    if (Enabled() && interval_ > 0) TimerEvent(Index());
    return true;
}

}  // namespace win::forms
