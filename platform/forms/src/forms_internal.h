// Shared by the run time's sources: routing of window messages to controls
// and forms, and the deferred deletion of what is unloaded while its code
// may still run.
#ifndef FORMS_INTERNAL_H
#define FORMS_INTERNAL_H

#include <forms/control.h>
#include <forms/error.h>
#include <win/types.h>

#include <exception>
#include <memory>

namespace win::forms {

class Form;

// The control whose window this is, or null.
Control* ControlOfWindow(HWND hwnd) noexcept;
// Makes the container window pass what its child controls send it to them.
void RouteChildNotifications(HWND container) noexcept;
// The shift state (vbShiftMask | vbCtrlMask | vbAltMask) of the keyboard now.
int ShiftState() noexcept;
// The shift state of a mouse message's MK_ flags (Alt from the keyboard).
int MouseShift(WPARAM keys) noexcept;
// The button of a mouse message, and the buttons down by MK_ flags.
int MouseButtonOf(UINT message) noexcept;
int MouseButtons(WPARAM keys) noexcept;

// Enter and Escape on a form: presses its Default or Cancel command button
// (not for Enter on a button or a multi-line text box). True when pressed.
bool PressDefaultButton(Form& form, int keyCode, Control* from);

// Tab (Shift+Tab backwards) on a form: the focus moves to the next control
// that takes it (a tab stop, shown and enabled with its containers; not a
// label, frame, image or timer), by TabIndex and then in the order made.
// True when the key was taken.
bool PressTabKey(Form& form, int keyCode, int shift, Control* from);

// A key that is the Shortcut of an enabled, visible menu of the form
// raises its Click. True when one did.
bool PressMenuShortcut(Form& form, int keyCode, int shift);

// Error 380 unless the value is a MousePointer (0 to 15, or vbCustom).
void CheckPointer(int pointer);
// WM_SETCURSOR: shows Screen.MousePointer when set, else the window's own
// pointer; false when both are vbDefault (the class cursor then).
bool ShowPointer(int own, HCURSOR ownIcon) noexcept;
// Error 380 unless the value is a ScaleMode this run time draws in.
void CheckScaleMode(int mode);
// Scale units of a ScaleMode (twips, points, pixels; user as twips) from
// pixels along an axis, and back.
float ScaleFromPixels(int scaleMode, float pixels, bool vertical) noexcept;
float PixelsFromScale(int scaleMode, float units, bool vertical) noexcept;

// Runs the run time's part of a window procedure: an error that gets out
// is reported as an event handler's is (never thrown into the window
// layer); the answer is then `failed`.
template <class F>
LRESULT Guarded(LRESULT failed, F&& f) noexcept {
    try {
        return f();
    } catch (const Error& e) {
        ReportUnhandledError(e);
    } catch (const std::bad_alloc&) {
        ReportUnhandledError(Error(7));
    } catch (...) {
        ReportUnhandledError(Error(51, "Internal error"));
    }
    return failed;
}

// Counts window procedures of the run time on the stack: objects unloaded
// meanwhile are kept until the count is 0 again.
struct DispatchScope {
    DispatchScope() noexcept;
    ~DispatchScope();
};
// Keeps an unloaded object alive until FreeBuried.
void Bury(std::shared_ptr<void> object);
// Deletes what was buried when no run-time procedure is on the stack.
void FreeBuried() noexcept;

}  // namespace win::forms

#endif
