// Thread ids and the thread that owns a window.
#include <unistd.h>
#include <win/error.h>

#include <atomic>

#include "window_internal.h"

namespace win {

// Numbers threads on demand and checks which thread owns a window. The first call on a thread
// takes the next number from a process-wide counter, so ids start at 1 and 0 is left to mean "no
// such window". ownWindow compares the caller's id with the one in the window's record.
DWORD GetCurrentThreadId() noexcept {
    static std::atomic<DWORD> issued{0};
    thread_local DWORD id = 0;
    if (id == 0) id = issued.fetch_add(1) + 1;
    return id;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) noexcept {
    DWORD thread = user::windowThread(hwnd);
    if (thread != 0 && processId != nullptr) *processId = static_cast<DWORD>(getpid());
    return thread;
}

namespace user {

DWORD windowThread(HWND hwnd) noexcept {
    DWORD thread = 0;
    withWindow(hwnd, [&](Window& w) { thread = w.threadId; });
    return thread;
}

bool ownWindow(HWND hwnd) noexcept {
    DWORD thread = windowThread(hwnd);
    if (thread == 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (thread != GetCurrentThreadId()) {
        SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
        return false;
    }
    return true;
}

}  // namespace user
}  // namespace win
