// The top-level windows of the process and messages to all of them.
#include <win/error.h>

#include <algorithm>
#include <mutex>

#include "window_internal.h"

namespace win::user {
namespace {

struct TopLevels {
    std::mutex mutex;
    std::vector<HWND> windows;  // creation order
};

TopLevels& topLevels() {
    static auto* t = new TopLevels;  // lives as long as the process
    return *t;
}

}  // namespace

void noteTopLevel(HWND hwnd, bool exists) noexcept {
    TopLevels& t = topLevels();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = std::find(t.windows.begin(), t.windows.end(), hwnd);
    if (!exists) {
        if (it != t.windows.end()) t.windows.erase(it);
        return;
    }
    if (it != t.windows.end()) return;
    try {
        t.windows.push_back(hwnd);
    } catch (...) {
        // Not reached by broadcasts; nothing else depends on the list.
    }
}

std::vector<HWND> topLevelWindows() {
    TopLevels& t = topLevels();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.windows;
}

LRESULT broadcast(UINT message, WPARAM wParam, LPARAM lParam, bool post) noexcept {
    std::vector<HWND> windows;
    try {
        windows = topLevelWindows();
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    for (HWND hwnd : windows) {
        if (post) {
            PostMessageA(hwnd, message, wParam, lParam);
        } else if (IsWindow(hwnd)) {
            SendMessageA(hwnd, message, wParam, lParam);
        }
    }
    return post ? TRUE : 1;
}

}  // namespace win::user
