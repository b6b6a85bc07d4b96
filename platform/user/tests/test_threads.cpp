// Windows and queues of several threads: thread ids, posting and sending
// across threads, waking a waiting thread, the end of a thread, refusals.
// No Qt application object; no test waits on the clock.
#include <unistd.h>

#include <atomic>
#include <future>
#include <latch>
#include <thread>

#include "user_test.h"

using namespace win;
using usertest::log;
using usertest::messageWindow;
using usertest::setReaction;

namespace {

class Threads : public usertest::UserTest {};

// A thread with one message-only window and a GetMessageA loop that
// dispatches until WM_QUIT; `before` runs on it after the window is made.
class WindowThread {
  public:
    // The constructor blocks on the promise that the new thread fulfils, so it returns once the
    // window exists and `before` has run. The caller can use hwnd() and id() straight away.
    explicit WindowThread(std::function<void(HWND)> before = nullptr) {
        std::promise<HWND> made;
        auto ready = made.get_future();
        // The thread starts in the constructor's body, after id_ has taken its initial 0, so the
        // id stored here is not overwritten. It is stored before set_value, which makes it visible
        // to the constructor once get() returns.
        thread_ = std::thread([this, &made, before] {
            id_ = GetCurrentThreadId();
            HWND hwnd = messageWindow();
            if (before) before(hwnd);
            made.set_value(hwnd);
            MSG msg;
            while (GetMessageA(&msg, HWND(), 0, 0) > 0) DispatchMessageA(&msg);
        });
        hwnd_ = ready.get();
    }
    ~WindowThread() { stop(); }
    // Ends the loop (from the window's procedure) and waits for the thread.
    void stop() {
        // The destructor calls this again when a test has already stopped the thread by hand; the
        // second call then does nothing.
        if (!thread_.joinable()) return;
        // The quit goes through the window because PostQuitMessage ends the loop of the thread
        // that calls it. The reaction set at this moment must hand kQuit to quitOnRequest,
        // directly or as its fallback, or the join below waits forever.
        SendMessageA(hwnd_, kQuit, 0, 0);
        thread_.join();
    }
    HWND hwnd() const { return hwnd_; }
    DWORD id() const { return id_; }

    static constexpr UINT kQuit = WM_APP + 99;

  private:
    std::thread thread_;
    HWND hwnd_;
    DWORD id_ = 0;
};

// Reaction for WindowThread windows: kQuit ends the thread's loop.
bool quitOnRequest(HWND, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m == WindowThread::kQuit) PostQuitMessage(0);
    return false;
}

TEST_F(Threads, ThreadIdsAreDistinctAndWindowsKnowTheirThread) {
    DWORD mine = GetCurrentThreadId();
    EXPECT_NE(mine, 0u);
    EXPECT_EQ(GetCurrentThreadId(), mine);
    HWND here = keep(messageWindow());
    DWORD pid = 0;
    EXPECT_EQ(GetWindowThreadProcessId(here, &pid), mine);
    EXPECT_EQ(pid, DWORD(getpid()));

    setReaction(quitOnRequest);
    WindowThread other;
    EXPECT_NE(other.id(), mine);
    EXPECT_NE(other.id(), 0u);
    pid = 0;
    EXPECT_EQ(GetWindowThreadProcessId(other.hwnd(), &pid), other.id());
    EXPECT_EQ(pid, DWORD(getpid()));
    EXPECT_NE(GetWindowThreadProcessId(other.hwnd(), nullptr), GetCurrentThreadId());
    other.stop();
    // Ids are not handed out again.
    DWORD next = 0;
    std::thread([&] { next = GetCurrentThreadId(); }).join();
    EXPECT_NE(next, other.id());
    EXPECT_NE(next, mine);
}

TEST_F(Threads, PostsWakeAWaitingThreadInOrder) {
    setReaction(quitOnRequest);
    WindowThread other;
    for (UINT i = 0; i < 20; ++i) ASSERT_TRUE(PostMessageA(other.hwnd(), WM_USER, i, 0));
    // The quit is sent, so it may reach the window ahead of posts still in the queue; the count of
    // 20 holds only if the loop takes the posted messages before WM_QUIT. The join also ends that
    // thread's writing to the log before the log is read.
    other.stop();
    std::vector<WPARAM> order;
    for (const auto& e : log().entries()) {
        if (e.message == WM_USER) {
            order.push_back(e.wParam);
            EXPECT_EQ(e.thread, other.id());
        }
    }
    ASSERT_EQ(order.size(), 20u);
    for (UINT i = 0; i < 20; ++i) EXPECT_EQ(order[i], i);
}

TEST_F(Threads, ManySendersEachKeepTheirOrder) {
    HWND hwnd = keep(messageWindow());
    constexpr int kSenders = 4, kEach = 300;
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([=] {
            for (int i = 0; i < kEach; ++i) PostMessageA(hwnd, WM_USER, WPARAM(s), LPARAM(i));
        });
    }
    std::vector<int> next(kSenders, 0);
    MSG msg;
    for (int got = 0; got < kSenders * kEach; ++got) {
        ASSERT_EQ(GetMessageA(&msg, HWND(), 0, 0), TRUE);
        ASSERT_EQ(msg.message, WM_USER);
        // wParam names the sender and lParam is its running number. Senders may interleave freely,
        // but after messages 0 and 1 of sender 2, next[2] is 2 and that sender's next message must
        // carry 2.
        EXPECT_EQ(msg.lParam, next[msg.wParam]++);
    }
    for (auto& t : senders) t.join();
}

TEST_F(Threads, SendRunsOnTheWindowsThreadAndAnswers) {
    // The answer carries the id of the thread that ran the procedure: id 2 with lParam 7 gives
    // 2007. Running it on the sender's thread would give a different number.
    setReaction([](HWND h, UINT m, WPARAM w, LPARAM l, LRESULT* r) {
        if (m != WM_USER) return quitOnRequest(h, m, w, l, r);
        *r = LRESULT(GetCurrentThreadId()) * 1000 + l;
        return true;
    });
    WindowThread other;
    EXPECT_EQ(SendMessageA(other.hwnd(), WM_USER, 0, 7), LRESULT(other.id()) * 1000 + 7);
}

TEST_F(Threads, AWaitingSenderDeliversWhatIsSentToIt) {
    HWND mine = keep(messageWindow());
    DWORD me = GetCurrentThreadId();
    // The other thread's window asks this thread's window before answering.
    setReaction([&](HWND h, UINT m, WPARAM w, LPARAM l, LRESULT* r) {
        if (m == WM_USER) {
            *r = SendMessageA(mine, WM_USER + 1, 0, l) + 1;
            return true;
        }
        if (m == WM_USER + 1) {
            EXPECT_EQ(GetCurrentThreadId(), me);
            *r = l * 2;
            return true;
        }
        return quitOnRequest(h, m, w, l, r);
    });
    WindowThread other;
    // This thread runs no message loop, so WM_USER + 1 can only be delivered while it waits inside
    // SendMessageA; otherwise the two threads would wait on each other. With 20 sent, the inner
    // call answers 40 and the outer one adds 1.
    EXPECT_EQ(SendMessageA(other.hwnd(), WM_USER, 0, 20), 41);
}

TEST_F(Threads, AThreadsEndDestroysItsWindows) {
    HWND left, child;
    // The thread returns without destroying either window and leaves a post and a timer pending,
    // so its end has to deal with all of them.
    std::thread([&] {
        left = messageWindow();
        child = messageWindow(left, WS_CHILD);
        PostMessageA(left, WM_USER, 0, 0);  // never taken
        SetTimer(left, 1, 100, nullptr);
    }).join();
    EXPECT_FALSE(IsWindow(left));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(PostMessageA(left, WM_USER, 0, 0));
    EXPECT_EQ(SendMessageA(left, WM_USER, 0, 0), 0);
    // Quietly: the thread was gone, its procedures are not called.
    EXPECT_TRUE(log().messages(left, WM_DESTROY, WM_DESTROY).empty());
}

TEST_F(Threads, SendingToAThreadThatEndsAnswersZero) {
    std::latch release(1);
    std::promise<HWND> made;
    std::thread owner([&] {
        made.set_value(messageWindow());
        release.wait();  // takes no message: what is sent waits
    });
    HWND hwnd = made.get_future().get();
    setReaction([](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
        *r = 5;
        return m == WM_USER;
    });
    // The send may arrive while the owner is still blocked on the latch or after its thread has
    // ended, and both must answer 0. A result of 5 would mean that the procedure had run.
    auto answer = std::async(std::launch::async, [&] { return SendMessageA(hwnd, WM_USER, 0, 0); });
    release.count_down();
    owner.join();
    EXPECT_EQ(answer.get(), 0);
    EXPECT_TRUE(log().messages(hwnd, WM_USER, WM_USER).empty());
}

TEST_F(Threads, TheVirtualClockWakesAThreadWaitingForItsTimer) {
    UseVirtualTimerClock(0);
    std::promise<void> timerSet;
    UINT got = 0;
    std::thread waiter([&] {
        HWND hwnd = messageWindow();
        SetTimer(hwnd, 3, 100, nullptr);
        timerSet.set_value();
        MSG msg;
        GetMessageA(&msg, HWND(), 0, 0);
        got = msg.message;
        DestroyWindow(hwnd);
    });
    // The timer must exist before the clock moves: set at 0 it is due at 100, but set after the
    // advance it would count from 100 and the waiter would not wake.
    timerSet.get_future().wait();
    AdvanceVirtualTimerClock(100);
    waiter.join();
    EXPECT_EQ(got, WM_TIMER);
    UseSystemTimerClock();
}

TEST_F(Threads, AnotherThreadsWindowIsRefusedWhereOwnershipMatters) {
    setReaction(quitOnRequest);
    WindowThread other;
    HWND theirs = other.hwnd();
    EXPECT_FALSE(DestroyWindow(theirs));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(SetTimer(theirs, 1, 100, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_WINDOW_OF_OTHER_THREAD);
    MSG msg{theirs, WM_USER, 0, 0, 0, {}};
    EXPECT_EQ(DispatchMessageA(&msg), 0);
    EXPECT_EQ(GetLastError(), ERROR_WINDOW_OF_OTHER_THREAD);
    // The refusal is -1, distinct from the 0 that stands for WM_QUIT, which is why the loop in
    // WindowThread tests for > 0.
    EXPECT_EQ(GetMessageA(&msg, theirs, 0, 0), -1);
    EXPECT_FALSE(PeekMessageA(&msg, theirs, 0, 0, PM_REMOVE));
    EXPECT_FALSE(ShowWindow(theirs, SW_SHOW));
    EXPECT_FALSE(UpdateWindow(theirs));
    EXPECT_FALSE(CreateWindowExA(0, usertest::recorderClass(), "", WS_CHILD, 0, 0, 0, 0, theirs,
                                 HMENU(), HINSTANCE(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_WINDOW_OF_OTHER_THREAD);
    // Looking at it and its data is fine from anywhere.
    EXPECT_TRUE(IsWindow(theirs));
    EXPECT_TRUE(SetPropA(theirs, "p", HANDLE(3)));
    EXPECT_EQ(GetPropA(theirs, "p"), HANDLE(3));
    SetWindowLongPtrA(theirs, GWLP_USERDATA, 9);
    EXPECT_EQ(GetWindowLongPtrA(theirs, GWLP_USERDATA), 9);
    EXPECT_TRUE(log().messages(theirs, WM_USER, WM_USER).empty());
}

TEST_F(Threads, PostsRacingADestructionAreNeverDelivered) {
    for (int round = 0; round < 20; ++round) {
        HWND hwnd = messageWindow();
        std::atomic<bool> stop{false};
        std::thread poster([&] {
            while (!stop.load()) PostMessageA(hwnd, WM_USER, 0, 0);
        });
        MSG msg;
        // Five messages taken here show that the poster is running. As stop is set only after
        // DestroyWindow, its posts go on across the destruction.
        for (int i = 0; i < 5; ++i) {
            ASSERT_EQ(GetMessageA(&msg, HWND(), 0, 0), TRUE);
            DispatchMessageA(&msg);
        }
        DestroyWindow(hwnd);
        stop.store(true);
        poster.join();
        // With the poster joined and the log emptied, an entry after the pump would be a post that
        // outlived its window.
        log().clear();
        usertest::pump();
        EXPECT_TRUE(log().entries().empty());
    }
}

}  // namespace
