// Timers and the clock they run on.
//
// A timer belongs to the calling thread. When its time comes it becomes
// ready, and the thread's queue makes one WM_TIMER for it once no posted
// message, paint or quit is waiting (several missed periods give one
// message); taking that message (PM_REMOVE) makes it not ready. Periods
// are kept in step: a timer of 100 ms set at time t is due at t + 100,
// t + 200, ... whenever its messages are taken.
//
// The clock is the system's monotonic clock, or for tests a virtual clock
// that moves only when told to: choose it before setting timers. The
// kernel's GetTickCount reads the virtual clock too while it is in use.
#ifndef WIN_TIMER_H
#define WIN_TIMER_H

#include <win/types.h>

namespace win {

// Called by DispatchMessageA for a timer that has one: window, WM_TIMER,
// timer id, the timer clock's milliseconds.
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

inline constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;
inline constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;

// Starts or restarts a timer of the calling thread: with a window (of the
// calling thread), the timer (window, id), answering id (1 for id 0);
// without one, a new timer whose id is answered, or the thread's timer that
// id names. The period is held within USER_TIMER_MINIMUM and
// USER_TIMER_MAXIMUM. WM_TIMER carries the id in wParam and the procedure in
// lParam. Answers 0 for a bad window (ERROR_INVALID_WINDOW_HANDLE), another
// thread's window (ERROR_WINDOW_OF_OTHER_THREAD) or no memory.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) noexcept;
// Stops a timer of the calling thread; FALSE when there is no such timer.
BOOL KillTimer(HWND hwnd, UINT_PTR id) noexcept;

// The timer clock in milliseconds (MSG::time is its low 32 bits).
uint64_t TimerClockNow() noexcept;
// Switches to a virtual clock standing at `start` milliseconds.
void UseVirtualTimerClock(uint64_t start) noexcept;
// Moves the virtual clock forward and wakes every waiting queue; nothing
// with the system clock.
void AdvanceVirtualTimerClock(uint64_t milliseconds) noexcept;
// Switches back to the system's monotonic clock.
void UseSystemTimerClock() noexcept;

}  // namespace win

#endif
