// Window classes, creation and destruction, handles, procedure chains,
// window longs and properties. This program has no Qt application object:
// everything here runs on message-only windows.
#include <win/memory.h>

#include <cstring>

#include "user_test.h"

using namespace win;
using usertest::log;
using usertest::messageWindow;
using usertest::setReaction;

namespace {

class Windows : public usertest::UserTest {};

LRESULT plainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Fills in just what registration needs and leaves the other fields zero. The name is stored as a
// pointer, so it must outlive the use of the record; the tests pass string literals.
WNDCLASSA plainClass(const char* name, int windowExtra = 0) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = plainProc;
    wc.cbWndExtra = windowExtra;
    wc.lpszClassName = name;
    return wc;
}

TEST_F(Windows, CreationSendsNcCreateThenCreateWithTheCallersValues) {
    int param = 0;
    CREATESTRUCTA seen[2] = {};
    int calls = 0;
    // The record behind lParam belongs to the creation in progress, so it is copied rather than
    // pointed to. The bound on calls keeps an unexpected third message from writing past the
    // array.
    setReaction([&](HWND, UINT m, WPARAM, LPARAM l, LRESULT*) {
        if ((m == WM_NCCREATE || m == WM_CREATE) && calls < 2) {
            seen[calls++] = *reinterpret_cast<CREATESTRUCTA*>(l);
        }
        return false;
    });
    HWND hwnd = keep(messageWindow(HWND_MESSAGE, 0, &param, "first"));
    ASSERT_TRUE(hwnd);
    EXPECT_EQ(log().messages(hwnd), (std::vector<UINT>{WM_NCCREATE, WM_CREATE}));
    ASSERT_EQ(calls, 2);
    for (const CREATESTRUCTA& cs : seen) {
        EXPECT_EQ(cs.lpCreateParams, &param);
        EXPECT_STREQ(cs.lpszName, "first");
        EXPECT_STREQ(cs.lpszClass, usertest::recorderClass());
        EXPECT_EQ(cs.hwndParent, HWND_MESSAGE);
    }
    // DefWindowProcA kept the name from WM_NCCREATE.
    EXPECT_EQ(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0), 5);
    // The buffer holds three characters, so "first" is cut to "fi" plus the terminator and the
    // answer is 2, the count without the terminator. The filling of 'x' shows that the terminator
    // is really written.
    char text[3] = {'x', 'x', 'x'};
    EXPECT_EQ(SendMessageA(hwnd, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text)), 2);
    EXPECT_STREQ(text, "fi");
    EXPECT_TRUE(SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("renamed")));
    EXPECT_EQ(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0), 7);
}

TEST_F(Windows, ProcedureCanRefuseCreation) {
    // Refusal has a different value in each message: FALSE for WM_NCCREATE, -1 for WM_CREATE. A
    // window refused at WM_NCCREATE has not seen WM_CREATE and so gets no WM_DESTROY either, only
    // WM_NCDESTROY.
    struct Case {
        UINT refusing;
        LRESULT answer;
        std::vector<UINT> expected;
    } cases[] = {
        {WM_NCCREATE, FALSE, {WM_NCCREATE, WM_NCDESTROY}},
        {WM_CREATE, -1, {WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
    };
    // A class of its own lets the test end by unregistering it, which would fail if a refused
    // window were still counted against the class.
    WNDCLASSA wc = plainClass("QvRefused");
    wc.lpfnWndProc = usertest::recordingProc;
    ASSERT_NE(RegisterClassA(&wc), 0);
    for (const Case& c : cases) {
        log().clear();
        HWND made;
        // CreateWindowExA answers null for a refused window, so the handle has to be caught here
        // while the window is being made.
        setReaction([&](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
            made = h;
            *r = c.answer;
            return m == c.refusing;
        });
        EXPECT_FALSE(CreateWindowExA(0, "QvRefused", "", 0, 0, 0, 0, 0, HWND_MESSAGE, HMENU(),
                                     HINSTANCE(), nullptr));
        EXPECT_EQ(log().messages(made), c.expected) << c.refusing;
        EXPECT_FALSE(IsWindow(made));
    }
    // Refused windows do not hold their class.
    EXPECT_TRUE(UnregisterClassA("QvRefused", HINSTANCE()));
}

TEST_F(Windows, ChildrenMadeDuringARefusedCreationGoWithIt) {
    HWND refused, child;
    setReaction([&](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
        // Creating the child inside the reaction calls the reaction again for the child's own
        // WM_NCCREATE. Because `refused` is set before that call, the nested one returns false;
        // without this the child would be refused too and would create another in turn.
        if (m != WM_NCCREATE || refused) return false;
        refused = h;
        child = messageWindow(h, WS_CHILD);
        *r = FALSE;
        return true;
    });
    EXPECT_FALSE(messageWindow());
    ASSERT_TRUE(refused && child);
    EXPECT_FALSE(IsWindow(refused));
    EXPECT_FALSE(IsWindow(child));
    // The child was fully created, yet it goes without a WM_DESTROY, as its parent was refused
    // before reaching WM_CREATE. Code that releases resources in WM_DESTROY is not called on this
    // path.
    EXPECT_EQ(log().messages(child), (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_NCDESTROY}));
}

TEST_F(Windows, CreationErrors) {
    // This handle was valid once, while the forged one in the table was never given out; both must
    // be refused with the same error.
    HWND stale = messageWindow();
    DestroyWindow(stale);
    HWND parent = keep(messageWindow());
    struct Case {
        const char* what;
        const char* cls;
        DWORD style;
        HWND parent;
        DWORD error;
    } cases[] = {
        {"unknown class", "QvNoSuchClass", 0, HWND_MESSAGE, ERROR_CANNOT_FIND_WND_CLASS},
        {"null class", nullptr, 0, HWND_MESSAGE, ERROR_CANNOT_FIND_WND_CLASS},
        {"child without parent", usertest::recorderClass(), WS_CHILD, HWND(),
         ERROR_TLW_WITH_WSCHILD},
        {"destroyed parent", usertest::recorderClass(), WS_CHILD, stale,
         ERROR_INVALID_WINDOW_HANDLE},
        {"forged parent", usertest::recorderClass(), WS_CHILD, HWND(parent.value + 1),
         ERROR_INVALID_WINDOW_HANDLE},
        // No Qt application object in this program: nothing with a surface.
        {"top-level window", usertest::recorderClass(), WS_OVERLAPPEDWINDOW, HWND(),
         ERROR_INVALID_THREAD_ID},
    };
    for (const Case& c : cases) {
        // Resetting the error for each case keeps a code left by the previous one from passing as
        // the expected answer.
        SetLastError(0);
        EXPECT_FALSE(CreateWindowExA(0, c.cls, "", c.style, 0, 0, 10, 10, c.parent, HMENU(),
                                     HINSTANCE(), nullptr))
            << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
}

TEST_F(Windows, ClassesByNameAndAtom) {
    WNDCLASSA wc = plainClass("QvClassCase");
    ATOM atom = RegisterClassA(&wc);
    // Atoms of registered names start at 0xC000. Lower values are integer atoms, so an answer
    // below that could not stand for a class name.
    ASSERT_GE(atom, 0xC000);
    // Class names are compared without regard to case, so this spelling collides with the first.
    // The same record registers without trouble once the first class is gone.
    WNDCLASSA again = plainClass("QVCLASSCASE");
    EXPECT_EQ(RegisterClassA(&again), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);

    HWND byAtom = CreateWindowExA(0, MAKEINTATOM(atom), "", 0, 0, 0, 0, 0, HWND_MESSAGE, HMENU(),
                                  HINSTANCE(), nullptr);
    ASSERT_TRUE(byAtom);
    // The class was registered by name and its window made by atom, yet the refusal shows that
    // both lead to the same class and the same count of windows.
    EXPECT_FALSE(UnregisterClassA("qvclasscase", HINSTANCE()));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
    DestroyWindow(byAtom);
    EXPECT_TRUE(UnregisterClassA(MAKEINTATOM(atom), HINSTANCE()));
    EXPECT_FALSE(UnregisterClassA("QvClassCase", HINSTANCE()));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);
    // The name is free again.
    EXPECT_NE(RegisterClassA(&again), 0);
    EXPECT_TRUE(UnregisterClassA("QvClassCase", HINSTANCE()));
}

TEST_F(Windows, BadClassRecordsAreRefused) {
    // Each record breaks one rule: no procedure, no name, an empty name, a negative extra size,
    // and an extra size of 1048576 bytes. Sharing the name "QvBad" is no conflict, because none of
    // them gets registered.
    WNDCLASSA noProc = plainClass("QvBad");
    noProc.lpfnWndProc = nullptr;
    WNDCLASSA noName = plainClass(nullptr);
    WNDCLASSA emptyName = plainClass("");
    WNDCLASSA negative = plainClass("QvBad", -1);
    WNDCLASSA huge = plainClass("QvBad", 1 << 20);
    for (const WNDCLASSA* wc : {&noProc, &noName, &emptyName, &negative, &huge}) {
        SetLastError(0);
        EXPECT_EQ(RegisterClassA(wc), 0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_EQ(RegisterClassA(nullptr), 0);
    WNDCLASSEXA ex{};
    // The size must match exactly, and one byte less is refused. The same record then registers
    // with nothing but cbSize changed, so the size was the reason for the refusal.
    ex.cbSize = sizeof ex - 1;
    ex.lpfnWndProc = plainProc;
    ex.lpszClassName = "QvBadEx";
    EXPECT_EQ(RegisterClassExA(&ex), 0);
    ex.cbSize = sizeof ex;
    EXPECT_NE(RegisterClassExA(&ex), 0);
    EXPECT_TRUE(UnregisterClassA("QvBadEx", HINSTANCE()));
}

TEST_F(Windows, IsWindowIsExactForDestroyedAndForgedHandles) {
    HWND first = messageWindow();
    ASSERT_TRUE(IsWindow(first));
    ASSERT_TRUE(DestroyWindow(first));
    HWND second = keep(messageWindow());  // may reuse the slot, never the value
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    // The block stays allocated until after the loop, so that its value is a live handle, only not
    // one of a window, while it is being tested.
    HGLOBAL memory = GlobalAlloc(GMEM_FIXED, 4);
    const HWND notWindows[] = {
        first,
        HWND(),
        HWND(second.value + 1),
        HWND(second.value ^ (1u << 16)),  // another generation of the same slot
        HWND(memory.value),               // a live handle of another kind
        HWND_MESSAGE,
        HWND_THREAD_ONLY,
    };
    for (HWND h : notWindows) {
        SCOPED_TRACE(h.value);
        EXPECT_FALSE(IsWindow(h));
        EXPECT_EQ(GetWindowThreadProcessId(h, nullptr), 0u);
        SetLastError(0);
        EXPECT_EQ(SendMessageA(h, WM_USER, 0, 0), 0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
        // A null handle is left out because posting to it is valid: the message would go to this
        // thread's own queue and the call would succeed.
        if (h) {
            EXPECT_FALSE(PostMessageA(h, WM_USER, 0, 0));  // null posts to the thread
        }
        EXPECT_EQ(SetWindowLongPtrA(h, GWLP_USERDATA, 5), 0);
        EXPECT_FALSE(SetPropA(h, "p", HANDLE(1)));
        EXPECT_FALSE(DestroyWindow(h));
    }
    GlobalFree(memory);
    // Some of the forged values differ from this handle by one step or one bit; none of the calls
    // made with them may have touched the real window.
    EXPECT_TRUE(IsWindow(second));
    EXPECT_TRUE(log().messages(first, WM_USER, WM_USER).empty());
}

TEST_F(Windows, DestroyingSendsDestroyDownAndNcDestroyUp) {
    HWND parent = messageWindow();
    HWND child1 = messageWindow(parent, WS_CHILD);
    HWND grandchild = messageWindow(child1, WS_CHILD);
    HWND child2 = messageWindow(parent, WS_CHILD);
    ASSERT_TRUE(parent && child1 && grandchild && child2);
    EXPECT_EQ(GetParent(child1), parent);
    EXPECT_EQ(GetParent(grandchild), child1);
    // A window made directly under HWND_MESSAGE reports no parent, although that value was given
    // as its parent at creation.
    EXPECT_FALSE(GetParent(parent));
    bool childrenAliveAtParentsDestroy = false;
    // The handles are tested from inside the parent's WM_DESTROY, because a procedure may still
    // want to read its children at that point.
    setReaction([&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
        if (h == parent && m == WM_DESTROY) {
            childrenAliveAtParentsDestroy =
                IsWindow(child1) && IsWindow(grandchild) && IsWindow(child2);
        }
        return false;
    });
    log().clear();
    ASSERT_TRUE(DestroyWindow(parent));
    std::vector<std::pair<HWND, UINT>> order;
    for (const auto& e : log().entries()) order.emplace_back(e.hwnd, e.message);
    // WM_DESTROY goes from parent to child, with each child's whole branch finished before its
    // next sibling: parent, child1, grandchild, child2. WM_NCDESTROY runs the other way within
    // each branch, so a window gets its last message after all its descendants have had theirs.
    std::vector<std::pair<HWND, UINT>> expected = {
        {parent, WM_DESTROY},   {child1, WM_DESTROY},       {grandchild, WM_DESTROY},
        {child2, WM_DESTROY},   {grandchild, WM_NCDESTROY}, {child1, WM_NCDESTROY},
        {child2, WM_NCDESTROY}, {parent, WM_NCDESTROY},
    };
    EXPECT_EQ(order, expected);
    EXPECT_TRUE(childrenAliveAtParentsDestroy);
    for (HWND h : {parent, child1, grandchild, child2}) EXPECT_FALSE(IsWindow(h));
}

TEST_F(Windows, DestroyCalledAgainFromInsideDestruction) {
    HWND parent = messageWindow();
    HWND child = messageWindow(parent, WS_CHILD);
    setReaction([&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
        if (h == parent && m == WM_DESTROY) {
            // The nested call on the parent answers TRUE without starting over. If it sent
            // WM_DESTROY again, this reaction would call itself without end.
            EXPECT_TRUE(DestroyWindow(parent));  // already being destroyed
            EXPECT_TRUE(DestroyWindow(child));   // goes at once
            EXPECT_FALSE(IsWindow(child));
        }
        return false;
    });
    log().clear();
    ASSERT_TRUE(DestroyWindow(parent));
    EXPECT_EQ(log().messages(parent), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    // The outer destruction must notice that the child has already gone; otherwise the child would
    // be told twice.
    EXPECT_EQ(log().messages(child), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
}

TEST_F(Windows, OwnedWindowsGoBeforeTheirOwner) {
    HWND owner = messageWindow();
    HWND child = messageWindow(owner, WS_CHILD);
    // An owner given as a child stands for its top-level window.
    HWND popup = messageWindow(child, WS_POPUP);
    HWND overlapped = messageWindow(owner, WS_OVERLAPPED);
    ASSERT_TRUE(owner && child && popup && overlapped);
    EXPECT_EQ(GetParent(popup), owner);
    EXPECT_FALSE(GetParent(overlapped));  // owned, but not WS_POPUP
    // GetParent gives an owner only for WS_POPUP windows, so this index is the way to read the
    // owner of an overlapped one.
    EXPECT_EQ(GetWindowLongPtrA(overlapped, GWLP_HWNDPARENT), LONG_PTR(owner.value));
    log().clear();
    ASSERT_TRUE(DestroyWindow(owner));
    auto entries = log().entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().hwnd, owner);
    for (HWND h : {popup, overlapped}) {
        EXPECT_FALSE(IsWindow(h));
        EXPECT_EQ(log().messages(h), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    }
    // Gives the position of a window's first message, or the size of the log if it has none. A
    // popup that was never told would thus compare as later than its owner and fail the check.
    auto firstOf = [&](HWND h) {
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].hwnd == h) return i;
        }
        return entries.size();
    };
    EXPECT_LT(firstOf(popup), firstOf(owner));
    EXPECT_LT(firstOf(overlapped), firstOf(owner));
}

// Subclass procedures of the chain test: each keeps the one before it.
WNDPROC beforeAnswering = nullptr;
// These are globals because a window procedure is a plain function and cannot capture state. Each
// must hold the procedure that was replaced, or the chain breaks at that link.
WNDPROC beforeAdding = nullptr;

LRESULT answeringProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Returning without a call to the earlier procedure ends the chain here, so the recorder does
    // not see or log this message.
    if (message == WM_USER + 1) return 11;
    return CallWindowProcA(beforeAnswering, hwnd, message, wParam, lParam);
}

LRESULT addingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The earlier procedures run first and the result is changed on the way back, so this one sees
    // every message but alters the answer of just one.
    LRESULT r = CallWindowProcA(beforeAdding, hwnd, message, wParam, lParam);
    return message == WM_USER + 2 ? r + 100 : r;
}

TEST_F(Windows, SubclassedProceduresChain) {
    HWND hwnd = keep(messageWindow());
    // The recorder would answer 7 to both messages. That makes 11 proof that the first message
    // stopped at answeringProc, and 107 is 7 from the recorder plus 100 from addingProc.
    setReaction([](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
        *r = 7;
        return m == WM_USER + 2 || m == WM_USER + 1;
    });
    EXPECT_EQ(GetWindowLongPtrA(hwnd, GWLP_WNDPROC),
              reinterpret_cast<LONG_PTR>(usertest::recordingProc));
    beforeAnswering = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(answeringProc)));
    beforeAdding = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(addingProc)));
    EXPECT_EQ(beforeAnswering, usertest::recordingProc);
    EXPECT_EQ(beforeAdding, answeringProc);

    log().clear();
    EXPECT_EQ(SendMessageA(hwnd, WM_USER + 1, 0, 0), 11);   // taken by the middle one
    EXPECT_EQ(SendMessageA(hwnd, WM_USER + 2, 0, 0), 107);  // through to the first
    EXPECT_EQ(log().messages(hwnd), (std::vector<UINT>{WM_USER + 2}));

    // Taking the newest out restores the one before.
    EXPECT_EQ(SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(beforeAdding)),
              reinterpret_cast<LONG_PTR>(addingProc));
    // The recorder's plain 7 comes back, without the 100, as answeringProc now heads the chain and
    // passes this message on.
    EXPECT_EQ(SendMessageA(hwnd, WM_USER + 2, 0, 0), 7);

    SetLastError(0);
    // A null procedure is refused and the window keeps the one it has.
    EXPECT_EQ(SetWindowLongPtrA(hwnd, GWLP_WNDPROC, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetWindowLongA(hwnd, GWLP_WNDPROC), 0);  // no room for a pointer
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
    EXPECT_EQ(CallWindowProcA(nullptr, hwnd, WM_USER, 0, 0), 0);
    DestroyWindow(hwnd);
}

TEST_F(Windows, WindowLongs) {
    HWND parent = keep(messageWindow());
    // For a child window the menu argument carries its id, which is why 42 is read back through
    // GWL_ID.
    HWND child = CreateWindowExA(0x20, usertest::recorderClass(), "", WS_CHILD, 0, 0, 0, 0, parent,
                                 HMENU(42), HINSTANCE(), nullptr);
    ASSERT_TRUE(child);
    EXPECT_EQ(GetWindowLongA(child, GWL_ID), 42);
    EXPECT_EQ(GetWindowLongA(child, GWL_STYLE), LONG(WS_CHILD));
    EXPECT_EQ(GetWindowLongA(child, GWL_EXSTYLE), 0x20);
    EXPECT_EQ(GetWindowLongPtrA(child, GWLP_HWNDPARENT), LONG_PTR(parent.value));

    // The value needs more than 32 bits, so a store or a read that cut it to the narrow width
    // would show.
    constexpr LONG_PTR kWide = 0x123456789ABCDEF0;
    struct Case {
        int index;
        bool wide;
        LONG_PTR value;
        LONG_PTR readBack;  // through the same width
    } cases[] = {
        {GWLP_USERDATA, true, kWide, kWide},
        {GWLP_USERDATA, false, -5, -5},
        {GWL_STYLE, false, LONG(WS_CHILD | WS_BORDER), LONG(WS_CHILD | WS_BORDER)},
        {GWLP_ID, true, 77, 77},
        {0, false, -2, -2},
        {12, false, 0x7FFFFFFF, 0x7FFFFFFF},
        {8, true, kWide, kWide},
        {0, true, -1, -1},
    };
    // Each case ends by writing 0, so cases on overlapping extra bytes, such as offset 0 in both
    // widths, start from zeros and not from each other's values.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        if (c.wide) {
            SetWindowLongPtrA(child, c.index, c.value);
            EXPECT_EQ(GetWindowLongPtrA(child, c.index), c.readBack);
            EXPECT_EQ(SetWindowLongPtrA(child, c.index, 0), c.readBack);  // answers the old
        } else {
            SetWindowLongA(child, c.index, LONG(c.value));
            EXPECT_EQ(GetWindowLongA(child, c.index), c.readBack);
            EXPECT_EQ(SetWindowLongA(child, c.index, 0), c.readBack);
        }
    }
    // Extra bytes only within what the class asked for (16).
    const std::pair<int, bool> outside[] = {{13, false},  {16, false}, {9, true},
                                            {-100, true}, {-2, false}, {1 << 30, false}};
    // An access must end within the 16 bytes. Four bytes at 12 and eight at 8 both end at 16 and
    // pass above; four at 13 and eight at 9 end at 17 and fail, though they start inside.
    for (auto [index, wide] : outside) {
        SCOPED_TRACE(index);
        // Zero is also a legitimate stored value, so the last error is what tells a refusal from a
        // read of 0. It has to be reset before each call.
        SetLastError(0);
        EXPECT_EQ(wide ? GetWindowLongPtrA(child, index) : GetWindowLongA(child, index), 0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
        SetLastError(0);
        EXPECT_EQ(wide ? SetWindowLongPtrA(child, index, 1) : SetWindowLongA(child, index, 1), 0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
    }
    EXPECT_EQ(SetWindowLongPtrA(child, GWLP_HWNDPARENT, 0), 0);  // read only
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
}

TEST_F(Windows, Properties) {
    HWND hwnd = messageWindow();
    EXPECT_TRUE(SetPropA(hwnd, "Host", HANDLE(10)));
    EXPECT_TRUE(SetPropA(hwnd, MAKEINTATOM(1), HANDLE(20)));
    // Text names ignore case, for finding a property as well as for replacing it: setting "host"
    // further down overwrites "Host" instead of adding a second property.
    EXPECT_EQ(GetPropA(hwnd, "HOST"), HANDLE(10));
    EXPECT_EQ(GetPropA(hwnd, "host"), HANDLE(10));
    EXPECT_EQ(GetPropA(hwnd, MAKEINTATOM(1)), HANDLE(20));
    EXPECT_FALSE(GetPropA(hwnd, "1"));  // a text is not an atom
    EXPECT_TRUE(SetPropA(hwnd, "host", HANDLE(11)));
    EXPECT_EQ(GetPropA(hwnd, "Host"), HANDLE(11));
    // Removing answers the stored handle, so the caller can release whatever it stands for. A
    // second removal finds nothing and answers null.
    EXPECT_EQ(RemovePropA(hwnd, "Host"), HANDLE(11));
    EXPECT_FALSE(GetPropA(hwnd, "Host"));
    EXPECT_FALSE(RemovePropA(hwnd, "Host"));
    EXPECT_FALSE(SetPropA(hwnd, nullptr, HANDLE(1)));
    EXPECT_FALSE(GetPropA(hwnd, nullptr));

    // A window's properties go with it.
    EXPECT_TRUE(SetPropA(hwnd, "Host", HANDLE(12)));
    DestroyWindow(hwnd);
    EXPECT_FALSE(GetPropA(hwnd, "Host"));
    // The new window may take over the slot of the destroyed one, so it is checked for both
    // properties. The one under the atom was never removed by hand and had to go with its window.
    HWND next = keep(messageWindow());
    EXPECT_FALSE(GetPropA(next, "Host"));
    EXPECT_FALSE(GetPropA(next, MAKEINTATOM(1)));
}

TEST_F(Windows, MessageOnlyWindowsAreNeverShown) {
    HWND hwnd = keep(messageWindow(HWND_MESSAGE, WS_VISIBLE));
    ASSERT_TRUE(hwnd);
    // Showing has no effect on a message-only window, neither through WS_VISIBLE at creation nor
    // through this call, and the window is not sent WM_SHOWWINDOW.
    EXPECT_FALSE(ShowWindow(hwnd, SW_SHOW));
    EXPECT_FALSE(IsWindowVisible(hwnd));
    EXPECT_TRUE(log().messages(hwnd, WM_SHOWWINDOW, WM_SHOWWINDOW).empty());
    // The rectangle starts with ones so that a right edge of 0 shows that the call really filled
    // it in.
    RECT rc{1, 1, 1, 1};
    EXPECT_TRUE(GetClientRect(hwnd, &rc));
    EXPECT_EQ(rc.right, 0);
    // As with a hidden window, invalidating succeeds but leaves no update area, so no paint can
    // become due for it.
    EXPECT_TRUE(InvalidateRect(hwnd, nullptr, TRUE));
    EXPECT_FALSE(GetUpdateRect(hwnd, nullptr, FALSE));
}

}  // namespace
