// Windows with Qt widgets, on the Qt application's thread (offscreen):
// widgets and their parents, showing, the close button, update regions and
// WM_PAINT, and the queue waiting inside Qt's event loop.
#include <win/user_qt.h>

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <future>
#include <thread>

#include "user_test.h"

using namespace win;
using usertest::drain;
using usertest::log;
using usertest::setReaction;

namespace {

class Widgets : public usertest::UserTest {
  protected:
    // The width and height given here become the widget's size and the client area as they stand,
    // with nothing taken off for a frame, so tests compare against the same numbers.
    HWND topLevel(DWORD style = WS_OVERLAPPEDWINDOW, int width = 300, int height = 200) {
        return keep(CreateWindowExA(0, usertest::recorderClass(), "Top", style, 10, 20, width,
                                    height, HWND(), HMENU(), HINSTANCE(), nullptr));
    }
    // The result is not passed to keep, because a child is destroyed together with its parent. By
    // default it has WS_VISIBLE set, yet it counts as visible only while its parent is shown.
    HWND child(HWND parent, DWORD style = WS_CHILD | WS_VISIBLE) {
        return CreateWindowExA(0, usertest::recorderClass(), "", style, 5, 6, 50, 40, parent,
                               HMENU(1), HINSTANCE(), nullptr);
    }
    // Takes the paint the window got when it was shown.
    void settle() { usertest::pump(); }
};

// Reduces messages to their numbers, in order, so that a whole drained queue can be compared with
// one expected list.
std::vector<UINT> kinds(const std::vector<MSG>& msgs) {
    std::vector<UINT> out;
    for (const MSG& m : msgs) out.push_back(m.message);
    return out;
}

TEST_F(Widgets, WindowsThatCanBeShownHaveWidgets) {
    HWND top = topLevel();
    HWND kid = child(top);
    HWND message = keep(usertest::messageWindow());
    ASSERT_TRUE(top && kid);
    QWidget* topWidget = WindowWidget(top);
    QWidget* kidWidget = WindowWidget(kid);
    ASSERT_TRUE(topWidget && kidWidget);
    EXPECT_TRUE(topWidget->isWindow());
    EXPECT_EQ(topWidget->size(), QSize(300, 200));
    EXPECT_EQ(topWidget->windowTitle(), "Top");
    EXPECT_EQ(kidWidget->parentWidget(), topWidget);
    EXPECT_EQ(kidWidget->geometry(), QRect(5, 6, 50, 40));
    EXPECT_EQ(WidgetWindow(topWidget), top);
    EXPECT_EQ(WidgetWindow(kidWidget), kid);
    QWidget stranger;
    EXPECT_FALSE(WidgetWindow(&stranger));
    EXPECT_FALSE(WindowWidget(message));
    SendMessageA(top, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Renamed"));
    EXPECT_EQ(topWidget->windowTitle(), "Renamed");

    // A QPointer turns null when its widget is deleted, so the checks after DestroyWindow show
    // that both widgets are gone by the time the call returns, not at some later turn of the event
    // loop.
    QPointer<QWidget> watchTop(topWidget), watchKid(kidWidget);
    DestroyWindow(top);
    EXPECT_FALSE(watchTop);
    EXPECT_FALSE(watchKid);
    EXPECT_FALSE(WindowWidget(top));
}

TEST_F(Widgets, OwnedWindowsAreWindowsOfTheirOwner) {
    HWND owner = topLevel();
    HWND owned = keep(CreateWindowExA(0, usertest::recorderClass(), "", WS_POPUP | WS_CAPTION, 0, 0,
                                      100, 100, owner, HMENU(), HINSTANCE(), nullptr));
    ASSERT_TRUE(owned);
    QWidget* w = WindowWidget(owned);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isWindow());
    // In Qt terms the owned window is a window of its own that still has the owner's widget as
    // parent, unlike a child, whose widget is embedded in its parent.
    EXPECT_EQ(w->parentWidget(), WindowWidget(owner));
    EXPECT_EQ(GetParent(owned), owner);
    QPointer<QWidget> watch(w);
    DestroyWindow(owner);
    EXPECT_FALSE(IsWindow(owned));
    EXPECT_FALSE(watch);
}

TEST_F(Widgets, ShowWindowShowsTheWidgetAndTellsTheWindow) {
    HWND top = topLevel();
    HWND kid = child(top);
    HWND hidden = child(top, WS_CHILD);
    EXPECT_FALSE(IsWindowVisible(kid));  // its parent is hidden
    log().clear();
    // ShowWindow answers whether the window was visible before the call, not whether it succeeded:
    // FALSE for this first show, then TRUE for the repeated show and for the hide.
    EXPECT_FALSE(ShowWindow(top, SW_SHOW));
    EXPECT_EQ(log().messages(top, WM_SHOWWINDOW, WM_SHOWWINDOW), std::vector<UINT>{WM_SHOWWINDOW});
    EXPECT_TRUE(WindowWidget(top)->isVisible());
    EXPECT_TRUE(IsWindowVisible(top));
    EXPECT_TRUE(IsWindowVisible(kid));
    EXPECT_TRUE(WindowWidget(kid)->isVisible());
    EXPECT_FALSE(IsWindowVisible(hidden));
    EXPECT_FALSE(WindowWidget(hidden)->isVisible());
    EXPECT_TRUE(ShowWindow(top, SW_SHOW));  // no change, no message
    EXPECT_EQ(log().messages(top, WM_SHOWWINDOW, WM_SHOWWINDOW).size(), 1u);
    EXPECT_TRUE(ShowWindow(top, SW_HIDE));
    EXPECT_FALSE(WindowWidget(top)->isVisible());
    // The child keeps its own WS_VISIBLE bit; it is reported as hidden because its parent is. Only
    // the window passed to ShowWindow loses the bit.
    EXPECT_FALSE(IsWindowVisible(kid));
    EXPECT_EQ(GetWindowLongA(top, GWL_STYLE) & LONG(WS_VISIBLE), 0);

    // WS_VISIBLE at creation: shown once WM_CREATE is through.
    log().clear();
    HWND shown = topLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    EXPECT_TRUE(WindowWidget(shown)->isVisible());
    std::vector<UINT> first4 = log().messages(shown);
    // Showing may send further messages, such as those for activation, so just the first four are
    // compared. If fewer had arrived, resize would fill up with zeros and the comparison would
    // fail.
    first4.resize(4);
    EXPECT_EQ(first4, (std::vector<UINT>{WM_GETMINMAXINFO, WM_NCCREATE, WM_CREATE, WM_SHOWWINDOW}));
}

TEST_F(Widgets, TheCloseButtonAsksTheWindow) {
    HWND top = topLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    settle();
    bool keepOpen = true;
    setReaction([&](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
        *r = 0;
        return m == WM_CLOSE && keepOpen;
    });
    // close() is refused at the widget even though the request is passed on. The pump comes before
    // the checks so that a WM_CLOSE still waiting in the queue is handled first.
    EXPECT_FALSE(WindowWidget(top)->close());  // the window decides
    usertest::pump();
    EXPECT_EQ(log().messages(top, WM_CLOSE, WM_CLOSE), std::vector<UINT>{WM_CLOSE});
    EXPECT_TRUE(IsWindow(top));
    keepOpen = false;  // now DefWindowProcA destroys it
    WindowWidget(top)->close();
    usertest::pump();
    EXPECT_FALSE(IsWindow(top));
}

TEST_F(Widgets, PaintComesOnlyOnAnEmptyQueueAndUntilValidated) {
    HWND top = topLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 80);
    settle();
    EXPECT_FALSE(GetUpdateRect(top, nullptr, FALSE));

    // In a client area of 100 by 80, left -10 becomes 0 and bottom 500 becomes 80, while top 20
    // and right 30 already lie inside and stay.
    RECT part{-10, 20, 30, 500};  // cut to the client area
    ASSERT_TRUE(InvalidateRect(top, &part, FALSE));
    RECT bounds;
    ASSERT_TRUE(GetUpdateRect(top, &bounds, FALSE));
    EXPECT_EQ(bounds.left, 0);
    EXPECT_EQ(bounds.top, 20);
    EXPECT_EQ(bounds.right, 30);
    EXPECT_EQ(bounds.bottom, 80);

    // The virtual clock makes the timer due at once, so a post, a paint and a timer are all
    // pending together and the order of the answers shows their priority.
    UseVirtualTimerClock(0);
    SetTimer(top, 1, 10, nullptr);
    AdvanceVirtualTimerClock(10);
    PostMessageA(top, WM_USER, 0, 0);
    // A procedure that does not validate keeps getting WM_PAINT.
    MSG msg;
    std::vector<UINT> order;
    // The messages are taken but not dispatched, so nothing validates the window. The post comes
    // first, then WM_PAINT again and again, and the due timer gets its turn only after
    // ValidateRect.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(PeekMessageA(&msg, HWND(), 0, 0, PM_REMOVE));
        order.push_back(msg.message);
    }
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_PAINT, WM_PAINT}));
    ASSERT_TRUE(ValidateRect(top, nullptr));
    EXPECT_EQ(kinds(drain()), std::vector<UINT>{WM_TIMER});
    KillTimer(top, 1);
    UseSystemTimerClock();

    // DefWindowProcA validates; UpdateWindow paints at once.
    InvalidateRect(top, nullptr, TRUE);
    // Clearing the log here means the single WM_PAINT found below came from UpdateWindow calling
    // the procedure directly. The empty drain then shows that the default handling validated the
    // window.
    log().clear();
    ASSERT_TRUE(UpdateWindow(top));
    EXPECT_EQ(log().messages(top, WM_PAINT, WM_PAINT), std::vector<UINT>{WM_PAINT});
    EXPECT_TRUE(drain().empty());
}

TEST_F(Widgets, OnlyVisibleWindowsAreInvalidAndShowingMakesThemWhollySo) {
    HWND top = topLevel(WS_OVERLAPPEDWINDOW, 100, 80);
    HWND kid = child(top);
    // The call succeeds on a hidden window but records nothing. The update area seen later comes
    // from ShowWindow, which marks the whole client area of the window and of its visible child.
    EXPECT_TRUE(InvalidateRect(top, nullptr, TRUE));
    EXPECT_FALSE(GetUpdateRect(top, nullptr, FALSE));
    ShowWindow(top, SW_SHOW);
    RECT bounds;
    ASSERT_TRUE(GetUpdateRect(top, &bounds, FALSE));
    EXPECT_EQ(bounds.right, 100);
    EXPECT_EQ(bounds.bottom, 80);
    ASSERT_TRUE(GetUpdateRect(kid, &bounds, FALSE));
    EXPECT_EQ(bounds.right, 50);
    // Hiding drops the pending update areas of both windows, so they cannot produce a late
    // WM_PAINT.
    ShowWindow(top, SW_HIDE);
    EXPECT_FALSE(GetUpdateRect(top, nullptr, FALSE));
    EXPECT_FALSE(GetUpdateRect(kid, nullptr, FALSE));
    // Showing activated the window; nothing is left to paint.
    for (const MSG& m : drain()) EXPECT_NE(m.message, WM_PAINT);
}

TEST_F(Widgets, ResizingTheWidgetResizesTheClientArea) {
    HWND top = topLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 80);
    settle();
    // The size is changed through Qt, not through a window call. As settle() has already taken the
    // first paint, the update area found below must come from this resize.
    WindowWidget(top)->resize(150, 90);
    RECT rc;
    ASSERT_TRUE(GetClientRect(top, &rc));
    EXPECT_EQ(rc.right, 150);
    EXPECT_EQ(rc.bottom, 90);
    ASSERT_TRUE(GetUpdateRect(top, &rc, FALSE));
    EXPECT_EQ(rc.right, 150);
}

TEST_F(Widgets, GetMessageRunsQtsEventLoopWhileItWaits) {
    HWND top = topLevel();
    // A zero timer fires only when Qt's event loop runs. The message queue is empty at this point,
    // so GetMessageA would wait forever if it did not run that loop while waiting.
    QTimer::singleShot(0, [&] { PostMessageA(top, WM_USER, 0, 0); });
    MSG msg;
    ASSERT_EQ(GetMessageA(&msg, HWND(), 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_USER);

    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    // Even a peek that finds no message lets Qt handle its pending events before it answers.
    EXPECT_FALSE(PeekMessageA(&msg, HWND(), 0, 0, PM_REMOVE));
    EXPECT_TRUE(ran);
}

TEST_F(Widgets, OtherThreadsAndTheVirtualClockWakeTheWaitingQtThread) {
    HWND top = topLevel();
    std::promise<void> go;
    std::thread poster([&] {
        go.get_future().wait();
        PostMessageA(top, WM_USER + 1, 0, 0);
    });
    // The other thread is released from inside Qt's event loop, which runs here only once
    // GetMessageA is waiting. The post therefore has to wake a waiting thread rather than be found
    // in the queue.
    QTimer::singleShot(0, [&] { go.set_value(); });
    MSG msg;
    ASSERT_EQ(GetMessageA(&msg, HWND(), 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_USER + 1);
    poster.join();

    UseVirtualTimerClock(0);
    SetTimer(top, 4, 100, nullptr);
    std::promise<void> tick;
    std::thread clock([&] {
        tick.get_future().wait();
        AdvanceVirtualTimerClock(100);
    });
    // The clock thread is released in the same way, so the advance to 100 makes the timer due
    // while this thread already waits.
    QTimer::singleShot(0, [&] { tick.set_value(); });
    ASSERT_EQ(GetMessageA(&msg, HWND(), 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.wParam, 4u);
    clock.join();
    KillTimer(top, 4);
    UseSystemTimerClock();
}

TEST_F(Widgets, OnlyTheApplicationsThreadMakesWindowsWithWidgets) {
    // Starting from a non-null handle makes the check below prove that creation really answered
    // null.
    HWND made = HWND(1);
    DWORD error = 0;
    std::thread([&] {
        made = CreateWindowExA(0, usertest::recorderClass(), "", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10,
                               HWND(), HMENU(), HINSTANCE(), nullptr);
        // The last error belongs to the thread that made the call, so it is read here and carried
        // out in a variable.
        error = GetLastError();
    }).join();
    EXPECT_FALSE(made);
    EXPECT_EQ(error, ERROR_INVALID_THREAD_ID);
}

}  // namespace
