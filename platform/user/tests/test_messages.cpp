// The message queue on one thread: order, filters, quit, translation,
// dispatch, and timers on the virtual clock. No Qt application object.
#include <win/system.h>

#include <algorithm>

#include "user_test.h"

using namespace win;
using usertest::drain;
using usertest::log;
using usertest::messageWindow;
using usertest::setReaction;

namespace {

// Exercises one thread's message queue, key translation, dispatch and timers through the
// Win32-style calls. A test makes recording windows, posts messages or advances the clock, then
// takes what waits with PeekMessageA, GetMessageA or drain and compares it, often as the window
// and message pairs that shape gives. Taking a message runs no window procedure; that needs
// DispatchMessageA or SendMessageA, and setReaction decides what the procedure answers. The timer
// tests start from a virtual clock at 1000, so a timer comes due only when a test advances the
// time.
class Messages : public usertest::UserTest {};

// Drops wParam, lParam and time, so a test that cares about those has to check the MSG itself.
std::vector<std::pair<HWND, UINT>> shape(const std::vector<MSG>& msgs) {
    std::vector<std::pair<HWND, UINT>> out;
    for (const MSG& m : msgs) out.emplace_back(m.hwnd, m.message);
    return out;
}

TEST_F(Messages, PostedMessagesKeepTheirOrder) {
    HWND hwnd = keep(messageWindow());
    // wParam counts up and lParam counts down, so message 3 carries 3 and -3 and a mix-up of the
    // two shows. The cast comes before the minus because negating the unsigned i would wrap
    // instead of giving -3.
    for (UINT i = 0; i < 5; ++i) ASSERT_TRUE(PostMessageA(hwnd, WM_USER + i, i, -LPARAM(i)));
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, HWND(), 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER);  // still there
    for (UINT i = 0; i < 5; ++i) {
        ASSERT_EQ(GetMessageA(&msg, HWND(), 0, 0), TRUE);
        EXPECT_EQ(msg.hwnd, hwnd);
        EXPECT_EQ(msg.message, WM_USER + i);
        EXPECT_EQ(msg.wParam, i);
        EXPECT_EQ(msg.lParam, -LPARAM(i));
    }
    EXPECT_FALSE(PeekMessageA(&msg, HWND(), 0, 0, PM_REMOVE));
    EXPECT_TRUE(log().messages(hwnd, WM_USER, WM_USER + 10).empty());  // taken, not dispatched
}

TEST_F(Messages, FiltersTakeTheirMessagesAndLeaveTheRestInOrder) {
    HWND a = keep(messageWindow());
    HWND b = keep(messageWindow());
    HWND child = keep(messageWindow(a, WS_CHILD));  // a window filter passes descendants
    HWND grandchild = keep(messageWindow(child, WS_CHILD));
    // A first and last of 0 mean no range, and an empty HWND means no window filter.
    // HWND_THREAD_ONLY takes just the messages posted without a window.
    struct Case {
        const char* what;
        HWND hwnd;
        UINT first, last;
        std::vector<std::pair<HWND, UINT>> taken;
    } cases[] = {
        {"window a",
         a,
         0,
         0,
         {{a, WM_USER},
          {a, WM_USER + 2},
          {child, WM_USER + 4},
          {a, WM_APP},
          {grandchild, WM_APP + 2}}},
        {"range", HWND(), WM_USER + 1, WM_USER + 2, {{b, WM_USER + 1}, {a, WM_USER + 2}}},
        {"thread only", HWND_THREAD_ONLY, 0, 0, {{HWND(), WM_USER + 3}}},
        {"window b and range", b, WM_APP, WM_APP + 5, {{b, WM_APP + 1}}},
        {"child", child, 0, 0, {{child, WM_USER + 4}, {grandchild, WM_APP + 2}}},
    };
    // Every pair differs from the others. The leftovers are worked out by looking pairs up in the
    // taken list, so a repeated pair would be struck out twice.
    const std::vector<std::pair<HWND, UINT>> posted = {
        {a, WM_USER},         {b, WM_USER + 1}, {a, WM_USER + 2}, {HWND(), WM_USER + 3},
        {child, WM_USER + 4}, {a, WM_APP},      {b, WM_APP + 1},  {grandchild, WM_APP + 2},
    };
    // Each case posts the whole list again and relies on the drain at the end of the case before
    // to have emptied the queue.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto [h, m] : posted) ASSERT_TRUE(PostMessageA(h, m, 0, 0));
        std::vector<MSG> taken;
        MSG msg;
        while (PeekMessageA(&msg, c.hwnd, c.first, c.last, PM_REMOVE)) taken.push_back(msg);
        EXPECT_EQ(shape(taken), c.taken);
        std::vector<std::pair<HWND, UINT>> rest;
        for (auto p : posted) {
            if (std::find(c.taken.begin(), c.taken.end(), p) == c.taken.end()) rest.push_back(p);
        }
        // For "range" the two messages of b and a are gone and the other six must come out in the
        // order they were posted.
        EXPECT_EQ(shape(drain()), rest);
    }
}

TEST_F(Messages, QuitComesAfterPostedMessagesAndPassesEveryFilter) {
    HWND hwnd = keep(messageWindow());
    // The quit is asked for before WM_USER is posted, yet the unfiltered GetMessageA below returns
    // WM_USER first. The quit shows only when no posted message fits the call's filter.
    PostQuitMessage(7);
    ASSERT_TRUE(PostMessageA(hwnd, WM_USER, 0, 0));
    MSG msg;
    // A window and range that WM_QUIT is not in still see it.
    ASSERT_TRUE(PeekMessageA(&msg, hwnd, WM_APP, WM_APP, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(GetMessageA(&msg, HWND(), 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_USER);
    // FALSE is the return for WM_QUIT, and wParam carries the exit code 7. Taking it also ends the
    // pending quit, as the next peek shows.
    EXPECT_EQ(GetMessageA(&msg, hwnd, WM_APP, WM_APP), FALSE);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_FALSE(PeekMessageA(&msg, HWND(), 0, 0, PM_REMOVE));  // once only

    // A loop of GetMessageA ends at WM_QUIT, also a posted one.
    ASSERT_TRUE(PostMessageA(hwnd, WM_USER + 1, 0, 0));
    // A WM_QUIT posted as a plain message keeps its place in the queue, unlike PostQuitMessage:
    // WM_USER + 1 is dispatched, the loop ends, and WM_USER + 2 is left for drain.
    ASSERT_TRUE(PostMessageA(HWND(), WM_QUIT, 3, 0));
    ASSERT_TRUE(PostMessageA(hwnd, WM_USER + 2, 0, 0));
    int dispatched = 0;
    // The comparison with 0 also ends the loop on -1, the error return, which a bare truth test
    // would take for a message.
    while (GetMessageA(&msg, HWND(), 0, 0) > 0) {
        DispatchMessageA(&msg);
        ++dispatched;
    }
    EXPECT_EQ(dispatched, 1);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_EQ(shape(drain()), (std::vector<std::pair<HWND, UINT>>{{hwnd, WM_USER + 2}}));
}

TEST_F(Messages, GetAndPeekRefuseBadArguments) {
    HWND gone = messageWindow();
    DestroyWindow(gone);
    MSG msg;
    // GetMessageA keeps errors apart from WM_QUIT: -1 for a failure, FALSE for the quit.
    EXPECT_EQ(GetMessageA(nullptr, HWND(), 0, 0), -1);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetMessageA(&msg, gone, 0, 0), -1);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    // PeekMessageA has no separate error value, so a refused call looks like an empty queue.
    EXPECT_FALSE(PeekMessageA(&msg, gone, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PeekMessageA(nullptr, HWND(), 0, 0, PM_REMOVE));
}

TEST_F(Messages, DestroyedWindowsMessagesAreDropped) {
    HWND doomed = messageWindow();
    HWND other = keep(messageWindow());
    for (UINT i = 0; i < 3; ++i) PostMessageA(doomed, WM_USER + i, 0, 0);
    PostMessageA(other, WM_USER + 9, 0, 0);
    ASSERT_TRUE(DestroyWindow(doomed));
    HWND reuser = keep(messageWindow());  // the slot is free for it
    // The handle must differ even when the slot is used again; otherwise a kept copy of the old
    // handle would reach the new window.
    EXPECT_NE(reuser, doomed);
    EXPECT_FALSE(PostMessageA(doomed, WM_USER, 0, 0));
    EXPECT_EQ(shape(drain()), (std::vector<std::pair<HWND, UINT>>{{other, WM_USER + 9}}));
    // Neither the three dropped messages nor the refused post may turn up at the new window.
    EXPECT_TRUE(log().messages(reuser, WM_USER, WM_USER + 9).empty());
}

TEST_F(Messages, SendingOnTheSameThreadIsADirectCall) {
    HWND hwnd = keep(messageWindow());
    bool insideSend = false;
    // Returning true claims the message and makes *r the result of the send: 4 * 10 + 2 = 42.
    setReaction([&](HWND, UINT m, WPARAM w, LPARAM l, LRESULT* r) {
        if (m != WM_USER) return false;
        insideSend = true;
        *r = LRESULT(w) * 10 + l;
        return true;
    });
    EXPECT_EQ(SendMessageA(hwnd, WM_USER, 4, 2), 42);
    EXPECT_TRUE(insideSend);
    EXPECT_TRUE(drain().empty());
}

TEST_F(Messages, DispatchCallsTheWindowsProcedureOnly) {
    HWND hwnd = keep(messageWindow());
    HWND gone = messageWindow();
    DestroyWindow(gone);
    // 5 serves as a mark: it proves that the procedure answered, while 0 is what DispatchMessageA
    // gives when nothing was called.
    setReaction([](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
        *r = 5;
        return m == WM_USER || m == WM_TIMER;
    });
    // The MSG is filled in by hand, since dispatch goes by its fields and does not need it to come
    // from the queue.
    MSG msg{hwnd, WM_USER, 0, 0, 0, {}};
    EXPECT_EQ(DispatchMessageA(&msg), 5);
    msg.hwnd = gone;
    EXPECT_EQ(DispatchMessageA(&msg), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    msg.hwnd = HWND();  // a thread message has no procedure
    EXPECT_EQ(DispatchMessageA(&msg), 0);
    // A WM_TIMER whose lParam is no timer procedure of the thread calls nothing.
    log().clear();
    // A nonzero lParam names a timer procedure. This address is a real function, but no timer of
    // the thread was set with it, so it is not called, and the message does not fall back to the
    // window either: the result is 0, not 5.
    msg = MSG{hwnd, WM_TIMER, 1, reinterpret_cast<LPARAM>(&usertest::recordingProc), 0, {}};
    EXPECT_EQ(DispatchMessageA(&msg), 0);
    EXPECT_TRUE(log().entries().empty());
    msg.lParam = 0;  // a plain WM_TIMER goes to the window
    EXPECT_EQ(DispatchMessageA(&msg), 5);
    EXPECT_EQ(DispatchMessageA(nullptr), 0);
}

TEST_F(Messages, PostingPointerMessagesIsRefused) {
    HWND hwnd = keep(messageWindow());
    // These messages carry pointers to the sender's memory, which may be gone by the time a queued
    // message is read. The message number alone decides, as both parameters are 0 here.
    for (UINT m : {WM_CREATE, WM_NCCREATE, WM_SETTEXT, WM_GETTEXT}) {
        // Clears the error left by the pass before, so each message has to set its own.
        SetLastError(0);
        EXPECT_FALSE(PostMessageA(hwnd, m, 0, 0)) << m;
        EXPECT_EQ(GetLastError(), ERROR_MESSAGE_SYNC_ONLY);
    }
    EXPECT_TRUE(drain().empty());
}

TEST_F(Messages, AQueueHoldsAtMostTenThousandPostedMessages) {
    HWND hwnd = keep(messageWindow());
    // lParam numbers the messages, so the ends of the queue can be recognised after the limit is
    // reached.
    for (int i = 0; i < 10000; ++i) ASSERT_TRUE(PostMessageA(hwnd, WM_USER, 0, i)) << i;
    SetLastError(0);
    EXPECT_FALSE(PostMessageA(hwnd, WM_USER, 0, -1));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, HWND(), 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.lParam, 0);
    // Taking message 0 freed one place. The queue then holds 1 to 9999 and this one, again 10000
    // in all, and the refused -1 is not among them.
    EXPECT_TRUE(PostMessageA(hwnd, WM_USER, 0, 10000));
    std::vector<MSG> rest = drain();
    ASSERT_EQ(rest.size(), 10000u);
    EXPECT_EQ(rest.back().lParam, 10000);
}

TEST_F(Messages, TranslateMakesCharactersFromKeys) {
    HWND hwnd = keep(messageWindow());
    // The 1 in lParam is the repeat count of a single key press.
    auto down = [&](UINT vk) { PostMessageA(hwnd, WM_KEYDOWN, vk, 1); };
    auto up = [&](UINT vk) { PostMessageA(hwnd, WM_KEYUP, vk, 1); };
    struct Case {
        const char* what;
        std::function<void()> keys;
        std::string chars;
    } cases[] = {
        {"letters and digits",
         [&] {
             down('Q');
             down('7');
             down(VK_SPACE);
         },
         "q7 "},
        {"shift",
         [&] {
             down(VK_SHIFT);
             down('Q');
             down('1');
             up(VK_SHIFT);
             down('Q');
         },
         "Q!q"},
        {"caps lock",
         [&] {
             // Caps Lock changes over on each press: on gives "Q", on with Shift gives "q", and
             // the second press turns it off, so the last key gives "q".
             down(VK_CAPITAL);
             down('Q');
             down(VK_SHIFT);
             down('Q');
             up(VK_SHIFT);
             down(VK_CAPITAL);
             down('Q');
         },
         "Qqq"},
        {"control",
         [&] {
             // Control with a letter gives the letter's code less 64, so 'C' (67) becomes 3.
             // Control with a digit gives no character. Control is released at the end so that it
             // does not act on the next case.
             down(VK_CONTROL);
             down('C');
             down('5');
             up(VK_CONTROL);
         },
         "\x03"},
        {"control keys",
         [&] {
             down(VK_RETURN);
             down(VK_BACK);
             down(VK_TAB);
             down(VK_ESCAPE);
         },
         "\r\b\t\x1b"},
        {"no character",
         [&] {
             down(0x70);
             down(VK_SHIFT);
             up(VK_SHIFT);
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.keys();
        std::string chars;
        MSG msg;
        // The characters that TranslateMessage adds go into the same queue, so this loop also
        // picks them up.
        while (PeekMessageA(&msg, HWND(), 0, 0, PM_REMOVE)) {
            if (msg.message == WM_CHAR) chars += char(msg.wParam);
            // The return tells whether the message was a key message, not whether a character came
            // of it: the "no character" case gets true each time and still ends with an empty
            // string.
            EXPECT_TRUE(TranslateMessage(&msg) || msg.message == WM_CHAR);
        }
        EXPECT_EQ(chars, c.chars);
    }
    // The character comes before the key messages that follow.
    down('A');
    up('A');
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, HWND(), 0, 0, PM_REMOVE));
    TranslateMessage(&msg);
    EXPECT_EQ(shape(drain()),
              (std::vector<std::pair<HWND, UINT>>{{hwnd, WM_CHAR}, {hwnd, WM_KEYUP}}));
    // Alt keys give WM_SYSCHAR; other messages are not translated.
    msg = MSG{hwnd, WM_SYSKEYDOWN, 'X', 0, 0, {}};
    EXPECT_TRUE(TranslateMessage(&msg));
    EXPECT_EQ(shape(drain()), (std::vector<std::pair<HWND, UINT>>{{hwnd, WM_SYSCHAR}}));
    msg.message = WM_MOUSEMOVE;
    EXPECT_FALSE(TranslateMessage(&msg));
    msg.message = WM_CHAR;
    EXPECT_FALSE(TranslateMessage(&msg));
    EXPECT_TRUE(drain().empty());
}

// Timers on the virtual clock.
class Timers : public usertest::UserTest {
  protected:
    void SetUp() override {
        UserTest::SetUp();
        UseVirtualTimerClock(1000);
    }
    // The base is torn down while the virtual clock still runs. The system clock then comes back
    // so that the setting does not carry over to later tests.
    void TearDown() override {
        UserTest::TearDown();
        UseSystemTimerClock();
    }
    // The timers whose WM_TIMER waits now, in queue order.
    std::vector<UINT_PTR> due(HWND filter = HWND()) {
        // Asking takes the messages, so a second call at the same time finds nothing. Other
        // messages that fit the filter are removed as well and left out of the result.
        std::vector<UINT_PTR> ids;
        for (const MSG& m : drain(filter)) {
            if (m.message == WM_TIMER) ids.push_back(m.wParam);
        }
        return ids;
    }
};

TEST_F(Timers, FireAtTheClocksTimesOneMessageForMissedPeriods) {
    HWND hwnd = keep(messageWindow());
    ASSERT_EQ(SetTimer(hwnd, 5, 100, nullptr), 5u);
    AdvanceVirtualTimerClock(99);
    EXPECT_TRUE(due().empty());
    AdvanceVirtualTimerClock(1);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, HWND(), 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.hwnd, hwnd);
    // The start at 1000 plus the period of 100.
    EXPECT_EQ(msg.time, 1100u);
    EXPECT_EQ(due(), std::vector<UINT_PTR>{5});  // PM_NOREMOVE left it
    EXPECT_TRUE(due().empty());
    AdvanceVirtualTimerClock(350);  // 1450: periods at 1200, 1300 and 1400 missed
    EXPECT_EQ(due(), std::vector<UINT_PTR>{5});
    // The next due time stays at 1000 plus a multiple of 100. Counted from the late take at 1450
    // it would be 1550, and the check at 1500 would fail.
    AdvanceVirtualTimerClock(49);  // 1499
    EXPECT_TRUE(due().empty());
    AdvanceVirtualTimerClock(1);  // 1500: still in step with the start
    EXPECT_EQ(due(), std::vector<UINT_PTR>{5});
}

TEST_F(Timers, TheKernelsTickCountReadsTheVirtualClock) {
    EXPECT_EQ(GetTickCount(), 1000u);
    AdvanceVirtualTimerClock(250);
    EXPECT_EQ(GetTickCount(), 1250u);
    UseSystemTimerClock();
    uint64_t before = TimerClockNow();
    DWORD tick = GetTickCount();
    // The tick must lie between the two clock readings. The unsigned subtraction holds across a
    // 32-bit wrap, and a tick earlier than the first reading turns into a huge number and fails.
    EXPECT_LE(DWORD(tick - DWORD(before)), DWORD(TimerClockNow() - before));
    UseVirtualTimerClock(1000);
}

TEST_F(Timers, ComeOnlyWhenNoPostedMessageWaits) {
    HWND hwnd = keep(messageWindow());
    SetTimer(hwnd, 1, 10, nullptr);
    AdvanceVirtualTimerClock(10);
    // The timer is already due when these two are posted, yet its message comes after both.
    PostMessageA(hwnd, WM_USER, 0, 0);
    PostMessageA(hwnd, WM_USER + 1, 0, 0);
    EXPECT_EQ(shape(drain()), (std::vector<std::pair<HWND, UINT>>{
                                  {hwnd, WM_USER}, {hwnd, WM_USER + 1}, {hwnd, WM_TIMER}}));
    // A filter that leaves WM_TIMER out does not take it or lose it.
    AdvanceVirtualTimerClock(10);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, HWND(), WM_USER, WM_USER, PM_REMOVE));
    EXPECT_EQ(due(hwnd), std::vector<UINT_PTR>{1});
}

TEST_F(Timers, ResetKillAndDestroy) {
    HWND hwnd = keep(messageWindow());
    HWND other = messageWindow();
    SetTimer(hwnd, 1, 100, nullptr);
    SetTimer(hwnd, 2, 100, nullptr);
    SetTimer(other, 1, 100, nullptr);
    // Both timers of hwnd were due at 1100. Setting timer 1 again at 1060 moves it to 1160, so
    // 1100 brings only timer 2 and 1160 only timer 1.
    AdvanceVirtualTimerClock(60);
    EXPECT_EQ(SetTimer(hwnd, 1, 100, nullptr), 1u);  // starts again from now
    AdvanceVirtualTimerClock(40);
    // The window filter leaves the due timer of the other window alone.
    EXPECT_EQ(due(hwnd), std::vector<UINT_PTR>{2});
    AdvanceVirtualTimerClock(60);
    EXPECT_EQ(due(hwnd), std::vector<UINT_PTR>{1});
    EXPECT_TRUE(KillTimer(hwnd, 2));
    EXPECT_FALSE(KillTimer(hwnd, 2));
    EXPECT_FALSE(KillTimer(hwnd, 3));
    DestroyWindow(other);  // takes its timer along
    AdvanceVirtualTimerClock(1000);
    std::vector<std::pair<HWND, UINT>> left = shape(drain());
    EXPECT_EQ(left, (std::vector<std::pair<HWND, UINT>>{{hwnd, WM_TIMER}}));
    // A ready timer that is killed makes no message.
    AdvanceVirtualTimerClock(100);
    EXPECT_TRUE(KillTimer(hwnd, 1));
    EXPECT_TRUE(due().empty());
    // Ids of another window or of a stale window.
    EXPECT_EQ(SetTimer(other, 1, 100, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    // 0 is the failure value of SetTimer, so a timer asked for with id 0 has to answer with
    // something else, here 1.
    EXPECT_EQ(SetTimer(hwnd, 0, 100, nullptr), 1u);
}

// Global because a timer procedure is a plain function and cannot capture; a test that uses it
// clears it first.
std::vector<std::pair<UINT_PTR, DWORD>> procCalls;

void timerProc(HWND hwnd, UINT message, UINT_PTR id, DWORD time) {
    EXPECT_FALSE(hwnd);
    EXPECT_EQ(message, WM_TIMER);
    procCalls.emplace_back(id, time);
}

TEST_F(Timers, ThreadTimersCallTheirProcedure) {
    procCalls.clear();
    // Without a window the id passed in is not used for a new timer. The call picks one, so the
    // test compares with the returned value.
    UINT_PTR id = SetTimer(HWND(), 0, 50, timerProc);
    ASSERT_NE(id, 0u);
    UINT_PTR second = SetTimer(HWND(), 0, 50, nullptr);
    ASSERT_NE(second, 0u);
    EXPECT_NE(second, id);
    AdvanceVirtualTimerClock(50);
    MSG msg;
    // Both timers are due at 1050, and the one set first is delivered first.
    ASSERT_EQ(GetMessageA(&msg, HWND(), 0, 0), TRUE);
    EXPECT_FALSE(msg.hwnd);
    EXPECT_EQ(msg.wParam, id);
    EXPECT_EQ(msg.lParam, reinterpret_cast<LPARAM>(timerProc));
    DispatchMessageA(&msg);
    EXPECT_EQ(procCalls, (std::vector<std::pair<UINT_PTR, DWORD>>{{id, 1050}}));
    ASSERT_EQ(GetMessageA(&msg, HWND_THREAD_ONLY, 0, 0), TRUE);
    EXPECT_EQ(msg.wParam, second);
    EXPECT_EQ(DispatchMessageA(&msg), 0);  // no procedure: nothing to call
    // The id names the timer to reset or kill.
    EXPECT_EQ(SetTimer(HWND(), id, 20, timerProc), id);
    AdvanceVirtualTimerClock(20);
    // The time is 1070. The second timer is next due at 1100, so only the one reset to a period of
    // 20 shows.
    EXPECT_EQ(due(), std::vector<UINT_PTR>{id});
    EXPECT_TRUE(KillTimer(HWND(), id));
    EXPECT_TRUE(KillTimer(HWND(), second));
    AdvanceVirtualTimerClock(100);
    EXPECT_TRUE(due().empty());
    // due takes messages without dispatching them, so the procedure ran just for the one
    // dispatched by hand.
    EXPECT_EQ(procCalls.size(), 1u);
}

TEST_F(Timers, PeriodsAreHeldWithinTheLimits) {
    HWND hwnd = keep(messageWindow());
    // A period of 0 is raised to USER_TIMER_MINIMUM, so nothing is due one tick before that.
    SetTimer(hwnd, 1, 0, nullptr);
    AdvanceVirtualTimerClock(USER_TIMER_MINIMUM - 1);
    EXPECT_TRUE(due().empty());
    AdvanceVirtualTimerClock(1);
    EXPECT_EQ(due(), std::vector<UINT_PTR>{1});
    // The largest period is cut to USER_TIMER_MAXIMUM. Timer 1 has missed many periods by then and
    // still gives one message.
    SetTimer(hwnd, 2, 0xFFFFFFFF, nullptr);
    AdvanceVirtualTimerClock(USER_TIMER_MAXIMUM);
    EXPECT_EQ(due(), (std::vector<UINT_PTR>{1, 2}));
}

}  // namespace
