/*
 * Records window messages for tests: the window procedure appends each message to a shared log,
 * then asks the current reaction, and uses default handling unless that answers true. Log and
 * reaction are process-wide, each under its own mutex, so windows of several threads can share
 * them. The fixture resets both around a test.
 */
#include "user_test.h"

#include <algorithm>

namespace usertest {

void MessageLog::add(const Logged& entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(entry);
}

std::vector<Logged> MessageLog::entries() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
}

std::vector<win::UINT> MessageLog::messages(win::HWND hwnd, win::UINT first, win::UINT last) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<win::UINT> out;
    for (const Logged& e : entries_) {
        if (e.hwnd == hwnd && e.message >= first && e.message <= last) out.push_back(e.message);
    }
    return out;
}

void MessageLog::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
}

MessageLog& log() {
    static MessageLog theLog;
    return theLog;
}

namespace {
std::mutex reactionMutex;
Reaction reaction;
}  // namespace

void setReaction(Reaction r) {
    std::lock_guard<std::mutex> lock(reactionMutex);
    reaction = std::move(r);
}

win::LRESULT recordingProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam,
                           win::LPARAM lParam) {
    log().add(Logged{hwnd, message, wParam, lParam, win::GetCurrentThreadId()});
    // Copied under the lock but called after its release: a reaction that sends a message
    // re-enters this procedure, and one that calls setReaction takes the same non-recursive mutex.
    Reaction current;
    {
        std::lock_guard<std::mutex> lock(reactionMutex);
        current = reaction;
    }
    win::LRESULT result = 0;
    if (current && current(hwnd, message, wParam, lParam, &result)) return result;
    return win::DefWindowProcA(hwnd, message, wParam, lParam);
}

const char* recorderClass() {
    // The static's initialiser runs once even when threads race, so the class is registered a
    // single time.
    static const char* name = [] {
        win::WNDCLASSA wc{};
        wc.lpfnWndProc = recordingProc;
        wc.cbWndExtra = kRecorderExtraBytes;
        wc.lpszClassName = "QvRecorder";
        EXPECT_NE(win::RegisterClassA(&wc), 0);
        return wc.lpszClassName;
    }();
    return name;
}

win::HWND messageWindow(win::HWND parent, win::DWORD style, void* param, const char* name) {
    return win::CreateWindowExA(0, recorderClass(), name, style, 0, 0, 0, 0, parent, win::HMENU(),
                                win::HINSTANCE(), param);
}

std::vector<win::MSG> drain(win::HWND filter) {
    std::vector<win::MSG> out;
    win::MSG msg;
    while (win::PeekMessageA(&msg, filter, 0, 0, win::PM_REMOVE)) out.push_back(msg);
    return out;
}

void pump() {
    win::MSG msg;
    while (win::PeekMessageA(&msg, win::HWND(), 0, 0, win::PM_REMOVE)) {
        win::TranslateMessage(&msg);
        win::DispatchMessageA(&msg);
    }
}

void UserTest::SetUp() {
    recorderClass();
    log().clear();
    setReaction(nullptr);
}

void UserTest::TearDown() {
    setReaction(nullptr);
    // Newest first. Destroying a parent also destroys its children, so a kept handle may already
    // be gone.
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {
        if (win::IsWindow(*it)) win::DestroyWindow(*it);
    }
    // Messages still queued would otherwise reach the next test. The log is cleared last because
    // DestroyWindow itself adds entries.
    drain();
    log().clear();
}

win::HWND UserTest::keep(win::HWND hwnd) {
    kept_.push_back(hwnd);
    return hwnd;
}

}  // namespace usertest
