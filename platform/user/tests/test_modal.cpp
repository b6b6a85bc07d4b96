// A modal wait built from the message calls the way a scan source's wait is:
// take the thread's next message (waiting for it), offer it to the source,
// else translate and dispatch it, until the source's state changes; refuse
// re-entry and a thread that does not own the parent window.
#include <atomic>
#include <future>
#include <thread>

#include "user_test.h"

using namespace win;
using usertest::log;
using usertest::messageWindow;
using usertest::setReaction;

namespace {

constexpr int kEnabled = 5, kTransferReady = 6, kClosed = 4;
constexpr int kOk = 0, kBadThread = 13, kNoImage = 17;
// What the source's messages look like in this test.
constexpr UINT kTransferReadyMessage = WM_USER + 50;
constexpr UINT kCloseRequestMessage = WM_USER + 51;

struct Source {
    explicit Source(HWND p) : parent(p) {}
    HWND parent;
    int state = kEnabled;
    std::vector<UINT> offered;
    // Takes the source's own messages and moves its state.
    bool offer(const MSG& msg) {
        offered.push_back(msg.message);
        if (msg.message == kTransferReadyMessage) {
            state = kTransferReady;
        } else if (msg.message == kCloseRequestMessage) {
            state = kClosed;
        } else {
            return false;
        }
        return true;
    }
};

std::atomic<int> waiting{0};  // the process-wide re-entry counter

int modalWait(Source& source) {
    if (waiting.load() > 0) return kNoImage;
    ++waiting;
    if (GetWindowThreadProcessId(source.parent, nullptr) != GetCurrentThreadId()) {
        --waiting;
        return kBadThread;
    }
    MSG msg;
    while (source.state == kEnabled) {
        if (GetMessageA(&msg, HWND(), 0, 0) <= 0) break;
        if (!source.offer(msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    --waiting;
    return source.state == kTransferReady ? kOk : kNoImage;
}

class ModalWait : public usertest::UserTest {
  protected:
    void SetUp() override {
        UserTest::SetUp();
        parent = keep(messageWindow());
        other = keep(messageWindow());
        source.parent = parent;
    }
    HWND parent, other;
    Source source{HWND()};
};

TEST_F(ModalWait, EndsWhenAPostedMessageChangesTheStateAndDispatchesTheRest) {
    PostMessageA(other, WM_USER + 1, 0, 0);
    PostMessageA(parent, WM_USER + 2, 0, 0);
    PostMessageA(parent, kTransferReadyMessage, 0, 0);
    PostMessageA(other, WM_USER + 3, 0, 0);  // after the change: left in the queue
    EXPECT_EQ(modalWait(source), kOk);
    EXPECT_EQ(log().messages(other, WM_USER, WM_USER + 9), std::vector<UINT>{WM_USER + 1});
    EXPECT_EQ(log().messages(parent, WM_USER, WM_USER + 99), std::vector<UINT>{WM_USER + 2});
    auto rest = usertest::drain();
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].message, WM_USER + 3u);
    EXPECT_EQ(waiting.load(), 0);
}

TEST_F(ModalWait, WaitsForTheChangeFromAnotherThread) {
    std::promise<void> started;
    setReaction([&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
        if (h == other && m == WM_USER + 1) started.set_value();
        return false;
    });
    PostMessageA(other, WM_USER + 1, 0, 0);
    std::thread poster([&] {
        started.get_future().wait();  // the wait runs and dispatches
        PostMessageA(other, WM_USER + 2, 0, 0);
        PostMessageA(parent, kTransferReadyMessage, 0, 0);
    });
    EXPECT_EQ(modalWait(source), kOk);
    poster.join();
    EXPECT_EQ(log().messages(other, WM_USER, WM_USER + 9),
              (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
}

TEST_F(ModalWait, TimersKeepFiringDuringTheWait) {
    UseVirtualTimerClock(0);
    SetTimer(other, 1, 100, nullptr);
    int ticks = 0;
    setReaction([&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
        if (h == other && m == WM_TIMER && ++ticks == 3) {
            PostMessageA(parent, kTransferReadyMessage, 0, 0);
        }
        return false;
    });
    std::atomic<bool> done{false};
    std::thread clock([&] {
        while (!done.load()) AdvanceVirtualTimerClock(100);
    });
    EXPECT_EQ(modalWait(source), kOk);
    done.store(true);
    clock.join();
    EXPECT_EQ(ticks, 3);
    KillTimer(other, 1);
    UseSystemTimerClock();
}

TEST_F(ModalWait, RefusesReentryFromADispatchedMessage) {
    int inner = -1;
    setReaction([&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
        if (h == other && m == WM_USER + 1) {
            Source second{parent};
            inner = modalWait(second);
            PostMessageA(parent, kTransferReadyMessage, 0, 0);
        }
        return false;
    });
    PostMessageA(other, WM_USER + 1, 0, 0);
    EXPECT_EQ(modalWait(source), kOk);
    EXPECT_EQ(inner, kNoImage);
    // The counter is back: the next wait is not refused.
    PostMessageA(parent, kTransferReadyMessage, 0, 0);
    Source again{parent};
    EXPECT_EQ(modalWait(again), kOk);
}

TEST_F(ModalWait, RefusesAThreadThatDoesNotOwnTheParent) {
    int fromOther = -1;
    std::thread([&] {
        Source borrowed{parent};
        fromOther = modalWait(borrowed);
    }).join();
    EXPECT_EQ(fromOther, kBadThread);
    EXPECT_EQ(waiting.load(), 0);
    PostMessageA(parent, kTransferReadyMessage, 0, 0);
    EXPECT_EQ(modalWait(source), kOk);  // not taken for re-entry
}

TEST_F(ModalWait, ClosingTheSourceGivesNoImage) {
    PostMessageA(parent, kCloseRequestMessage, 0, 0);
    EXPECT_EQ(modalWait(source), kNoImage);
    EXPECT_EQ(source.state, kClosed);
    EXPECT_EQ(source.offered, std::vector<UINT>{kCloseRequestMessage});
}

}  // namespace
