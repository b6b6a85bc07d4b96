// The program's message loop. Run() is the main loop (GetMessageA,
// TranslateMessage, DispatchMessageA, with Qt's event loop inside
// GetMessageA) until the last form is unloaded; a modal Show runs the same
// loop nested until its form hides. DoEvents handles what is pending.
#ifndef FORMS_LOOP_H
#define FORMS_LOOP_H

#include <functional>

namespace win::forms {

// Runs the message loop until no form is loaded (or WM_QUIT); answers the
// exit code (WM_QUIT's, else 0).
int Run();
// Handles every message waiting now (and Qt's pending events); answers the
// number of loaded forms.
int DoEvents();
// Runs the loop nested until `done` answers true (checked after each
// message) or WM_QUIT arrives (which is posted again for the outer loop).
// Answers false for WM_QUIT.
bool RunUntil(const std::function<bool()>& done);
// Wakes a waiting loop so that it checks its condition again.
void WakeLoop() noexcept;

}  // namespace win::forms

#endif
