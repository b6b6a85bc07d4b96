// Timers of a thread and the clock they run on.
#include <win/error.h>
#include <win/system.h>
#include <win/timer.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include "window_internal.h"

namespace win {
namespace user {
namespace {

// Keeps timers in a process-wide handle table, with the handles listed in the owning thread's
// queue, and turns due ones into WM_TIMER messages. SetTimer works out a due time from
// TimerClockNow, takeTimer marks due records ready and hands out one message per call, and
// nextTimerDelay tells how long until the next one falls due. The clock is either steady_clock or
// a virtual counter that moves only through AdvanceVirtualTimerClock.
struct TimerRecord {
    HWND hwnd;
    UINT_PTR id;  // for a timer without a window: its handle
    UINT elapse;
    TIMERPROC proc;
    uint64_t due;
    bool ready = false;
};

// Every timer of the process. Only the owning thread adds, changes or
// removes its timers, so a record found stays valid on that thread.
HandleTable<TimerRecord, uint32_t>& timerTable() {
    static auto* table = new HandleTable<TimerRecord, uint32_t>(HandleKind::Timer);
    return *table;
}

std::atomic<bool> virtualClock{false};
std::atomic<uint64_t> virtualNow{0};

// GetTickCount of the kernel reads the virtual clock while it is in use.
uint64_t virtualTicks() {
    return virtualNow.load();
}

TimerRecord* findTimer(MessageQueue& queue, HWND hwnd, UINT_PTR id, uint32_t* handle) {
    for (uint32_t h : queue.timers) {
        TimerRecord* t = timerTable().find(h);
        if (t != nullptr && t->hwnd == hwnd && t->id == id) {
            if (handle != nullptr) *handle = h;
            return t;
        }
    }
    return nullptr;
}

void removeTimer(MessageQueue& queue, uint32_t handle) {
    queue.timers.erase(std::remove(queue.timers.begin(), queue.timers.end(), handle),
                       queue.timers.end());
    timerTable().remove(handle);
}

}  // namespace

DWORD messageTime() noexcept {
    return static_cast<DWORD>(TimerClockNow());
}

bool takeTimer(MessageQueue& queue, MSG* out, const Filter& filter, bool remove) {
    if (queue.timers.empty()) return false;
    uint64_t now = TimerClockNow();
    bool wanted = filter.passesMessage(WM_TIMER);
    TimerRecord* found = nullptr;
    // The loop runs to its end even after a match, so every due timer is marked ready whatever the
    // filter lets through. The first match in list order wins.
    for (uint32_t h : queue.timers) {
        TimerRecord* t = timerTable().find(h);
        if (t == nullptr) continue;
        if (!t->ready && now >= t->due) {
            // With due 100, elapse 10 and now 125 this adds 10 * (25 / 10 + 1) = 30, so due
            // becomes 130 and the missed periods yield one message. The clamp in SetTimer keeps
            // the divisor above zero.
            t->ready = true;
            // The next period in step with the first, after now.
            t->due += uint64_t(t->elapse) * ((now - t->due) / t->elapse + 1);
        }
        if (wanted && found == nullptr && t->ready && filter.passesWindow(t->hwnd)) found = t;
    }
    if (found == nullptr) return false;
    *out = MSG{found->hwnd,
               WM_TIMER,
               found->id,
               reinterpret_cast<LPARAM>(found->proc),
               static_cast<DWORD>(now),
               {}};
    // A peek leaves the timer ready, so the next call can find it again.
    if (remove) found->ready = false;
    return true;
}

// Answers -1 when there is no time to wait for: no timer is still running, or the clock is virtual
// and real waiting would not move it. An overdue timer gives 0.
int64_t nextTimerDelay(MessageQueue& queue) {
    if (virtualClock.load()) return -1;
    uint64_t now = TimerClockNow();
    int64_t delay = -1;
    for (uint32_t h : queue.timers) {
        TimerRecord* t = timerTable().find(h);
        if (t == nullptr || t->ready) continue;
        int64_t d = t->due > now ? int64_t(t->due - now) : 0;
        if (delay < 0 || d < delay) delay = d;
    }
    return delay;
}

void killWindowTimers(MessageQueue& queue, HWND hwnd) {
    // The handles are collected first because removeTimer erases from queue.timers, which would
    // invalidate the iterators of a loop over it.
    std::vector<uint32_t> mine;
    for (uint32_t h : queue.timers) {
        TimerRecord* t = timerTable().find(h);
        if (t != nullptr && t->hwnd == hwnd) mine.push_back(h);
    }
    for (uint32_t h : mine) removeTimer(queue, h);
}

void killAllTimers(MessageQueue& queue) {
    for (uint32_t h : queue.timers) timerTable().remove(h);
    queue.timers.clear();
}

bool isTimerProc(MessageQueue& queue, HWND hwnd, UINT_PTR id, LPARAM proc) {
    TimerRecord* t = findTimer(queue, hwnd, id, nullptr);
    // Matches only while the timer exists with this very procedure, so a message that outlives its
    // timer gets false.
    return t != nullptr && t->proc != nullptr && reinterpret_cast<LPARAM>(t->proc) == proc;
}

}  // namespace user

using user::MessageQueue;
using user::TimerRecord;

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) noexcept {
    MessageQueue* queue = user::currentQueue();
    if (queue == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    if (hwnd && !user::ownWindow(hwnd)) return 0;
    elapse = std::clamp(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    uint64_t due = TimerClockNow() + elapse;
    // A window's timer with id 0 is answered as 1, since 0 reports failure; its record still holds
    // id 0.
    UINT_PTR answer = hwnd ? (id != 0 ? id : 1) : id;
    // Setting an existing timer again restarts its period and clears ready, but keeps its handle.
    if (TimerRecord* t = user::findTimer(*queue, hwnd, id, nullptr)) {
        *t = TimerRecord{hwnd, id, elapse, proc, due};
        return answer;
    }
    uint32_t handle = 0;
    try {
        // Reserving first means the push_back below cannot throw and leave a record in the table
        // that no queue lists.
        queue->timers.reserve(queue->timers.size() + 1);
        handle = user::timerTable().insert(
            std::make_unique<TimerRecord>(TimerRecord{hwnd, id, elapse, proc, due}));
    } catch (...) {
    }
    if (handle == 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    queue->timers.push_back(handle);
    // Without a window the handle replaces the requested id, and KillTimer must be given that
    // handle.
    if (!hwnd) {
        user::timerTable().find(handle)->id = handle;
        answer = handle;
    }
    return answer;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) noexcept {
    MessageQueue* queue = user::currentQueue();
    uint32_t handle = 0;
    if (queue == nullptr || user::findTimer(*queue, hwnd, id, &handle) == nullptr) return FALSE;
    user::removeTimer(*queue, handle);
    return TRUE;
}

uint64_t TimerClockNow() noexcept {
    if (user::virtualClock.load()) return user::virtualNow.load();
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void UseVirtualTimerClock(uint64_t start) noexcept {
    // The start value is stored before the flag, so a thread that sees the virtual clock in use
    // does not read an older time.
    user::virtualNow.store(start);
    user::virtualClock.store(true);
    SetTickSource(user::virtualTicks);
    user::wakeAllQueues();
}

void AdvanceVirtualTimerClock(uint64_t milliseconds) noexcept {
    if (!user::virtualClock.load()) return;
    user::virtualNow.fetch_add(milliseconds);
    user::wakeAllQueues();
}

void UseSystemTimerClock() noexcept {
    user::virtualClock.store(false);
    SetTickSource(nullptr);
    user::wakeAllQueues();
}

}  // namespace win
