// Input as messages (offscreen, real Qt events on the virtual clock): hit
// tests and cursors, double clicks, key state, capture with a clipped
// cursor (the rubber band of a modal mouse loop), the progress relay's
// filtered loop, the caption move of a tool palette, the layer dispatching
// from Qt's modal loops, and widgets as windows.
#include <qvtest/virtual_clock.h>
#include <win/attach.h>
#include <win/gdi.h>
#include <win/resource.h>
#include <win/user_qt.h>

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "cursor_bytes.h"
#include "cursor_image.h"
#include "qt_input.h"
#include "user_test.h"

using namespace win;
using usertest::log;
using usertest::setReaction;

namespace {

// Cursor 102: a square at (4, 4), white and black stripes, clear elsewhere;
// hot spot (5, 7). 103 is cut short.
std::vector<unsigned char> cutShort(std::vector<unsigned char> bytes) {
    bytes.resize(bytes.size() - 10);
    return bytes;
}
// kResources points into these two vectors, so they have to be defined before it and must not be
// resized afterwards.
const std::vector<unsigned char> kCursor = usertest::cursorResource(32, 1, true);
const std::vector<unsigned char> kCutCursor = cutShort(kCursor);
const ResourceEntry kResources[] = {
    {RT_CURSOR, 102, kCursor.data(), DWORD(kCursor.size())},
    {RT_CURSOR, 103, kCutCursor.data(), DWORD(kCutCursor.size())},
};
const ResourceTable kResourceTable(kResources);

// Runs each test on a virtual clock, so double-click gaps and timers depend on advance() and not
// on how fast the machine is. Windows come from topLevel() and by default use the recorder class,
// whose messages land in the log.
class Input : public usertest::UserTest {
  protected:
    void SetUp() override {
        UserTest::SetUp();
        clock = std::make_unique<qvtest::VirtualClock>();
    }
    void TearDown() override {
        // Capture and clip belong to no single window, so one left over from a failed test would
        // bend the mouse input of the next.
        ReleaseCapture();
        ClipCursor(nullptr);
        UserTest::TearDown();
        // The clock goes last, after the base class has finished its own clean-up under it.
        clock.reset();
    }
    HWND topLevel(const char* cls = nullptr, int x = 40, int y = 30, int w = 300, int h = 200,
                  DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, HWND owner = HWND(),
                  DWORD exStyle = 0) {
        return keep(CreateWindowExA(exStyle, cls ? cls : usertest::recorderClass(), "", style, x, y,
                                    w, h, owner, HMENU(), HINSTANCE(), nullptr));
    }
    // The mouse-button messages waiting, taken without dispatching.
    static std::vector<UINT> buttons(HWND hwnd) {
        std::vector<UINT> out;
        // Takes the messages of all windows out of the queue, also those of others than hwnd.
        for (const MSG& m : usertest::drain()) {
            // WM_MOUSEMOVE is the first of the mouse messages, so "greater than" leaves the moves
            // out and keeps the buttons.
            if (m.hwnd == hwnd && m.message > WM_MOUSEMOVE && m.message <= WM_MOUSELAST) {
                out.push_back(m.message);
            }
        }
        return out;
    }
    std::unique_ptr<qvtest::VirtualClock> clock;
};

// Registers the class on the first call only, because a second registration under the same name
// would fail. The name is a string literal, so the pointer stays good after the lambda returns.
const char* doubleClickClass() {
    static const char* name = [] {
        WNDCLASSA wc{};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = usertest::recordingProc;
        wc.lpszClassName = "QvDoubleClicks";
        EXPECT_NE(RegisterClassA(&wc), 0);
        return wc.lpszClassName;
    }();
    return name;
}

TEST_F(Input, DoubleClicksComeOnlyForTheirClassWithinTimeAndPlace) {
    struct Case {
        const char* what;
        bool dblclks;
        // Milliseconds on the virtual clock between the two clicks; dx is how far to the right the
        // second one lands.
        uint64_t gap;
        int dx;
        std::vector<UINT> expected;
    } cases[] = {
        {"double-click class, 300 ms",
         true,
         300,
         2,
         {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}},
        {"plain class",
         false,
         300,
         0,
         {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}},
        {"600 ms", true, 600, 0, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}},
        {"10 pixels away",
         true,
         300,
         10,
         {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND w = topLevel(c.dblclks ? doubleClickClass() : nullptr);
        usertest::pump();
        // Far longer than the double-click time, so the first click of a case can't pair up with
        // the last click of the case before.
        clock->advance(5000);
        usertest::click(w, QPoint(50, 50));
        clock->advance(c.gap);
        usertest::click(w, QPoint(50 + c.dx, 50));
        EXPECT_EQ(buttons(w), c.expected);
        // The limit that the cases stand on either side of: 300 ms is within it, 600 ms is not.
        EXPECT_EQ(GetDoubleClickTime(), 500u);
        DestroyWindow(w);
    }
}

TEST_F(Input, MouseMessagesAreHitTestedAndCarryClientPointsAndKeys) {
    HWND w = topLevel();
    usertest::pump();
    // Brings the pointer into the window first, and the log is cleared afterwards, so the entries
    // read below belong to the press.
    usertest::mouseMove(w, QPoint(5, 7));
    usertest::pump();
    log().clear();
    usertest::mousePress(w, QPoint(12, 34), Qt::RightButton, Qt::ControlModifier);
    usertest::pump();
    auto entries = log().entries();
    size_t i = 0;
    while (i < entries.size() && entries[i].message != WM_RBUTTONDOWN) ++i;
    // The checks below look back two entries from the press, hence i must be at least 2.
    ASSERT_TRUE(i >= 2 && i < entries.size());
    EXPECT_EQ(entries[i - 2].message, WM_NCHITTEST);
    POINT screen{12, 34};
    ClientToScreen(w, &screen);
    // The hit test carries screen coordinates, while the button message further down carries the
    // same point in client coordinates.
    EXPECT_EQ(entries[i - 2].lParam, MAKELPARAM(screen.x, screen.y));
    EXPECT_EQ(entries[i - 1].message, WM_SETCURSOR);
    // The low word is the answer to the hit test and the high word the mouse message that caused
    // the question.
    EXPECT_EQ(entries[i - 1].lParam, MAKELPARAM(HTCLIENT, WM_RBUTTONDOWN));
    EXPECT_EQ(entries[i].wParam, MK_RBUTTON | MK_CONTROL);
    EXPECT_EQ(entries[i].lParam, MAKELPARAM(12, 34));
    usertest::mouseRelease(w, QPoint(12, 34), Qt::RightButton);
    usertest::pump();

    // A disabled window takes no input.
    EnableWindow(w, FALSE);
    log().clear();
    usertest::click(w, QPoint(12, 34));
    usertest::pump();
    EXPECT_TRUE(log().messages(w, WM_MOUSEFIRST, WM_MOUSELAST).empty());
}

// The key state moves on when a key message is taken from the queue, not when the key goes down.
// The test therefore looks at it before and after each drain.
TEST_F(Input, KeyStateFollowsTheKeyMessagesTaken) {
    HWND w = topLevel();
    SetFocus(w);
    usertest::pump();
    usertest::keyPress(w, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);  // not taken yet
    auto taken = usertest::drain();
    ASSERT_FALSE(taken.empty());
    EXPECT_EQ(taken.back().message, WM_KEYDOWN);
    EXPECT_EQ(taken.back().wParam, VK_SHIFT);
    // A key that is down sets the top bit of the 16-bit state, which makes the value negative.
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    usertest::mousePress(w, QPoint(5, 5), Qt::LeftButton, Qt::ShiftModifier);
    taken = usertest::drain();
    ASSERT_FALSE(taken.empty());
    EXPECT_EQ(taken.back().message, WM_LBUTTONDOWN);
    EXPECT_EQ(taken.back().wParam, MK_LBUTTON | MK_SHIFT);
    usertest::mouseRelease(w, QPoint(5, 5), Qt::LeftButton, Qt::ShiftModifier);
    usertest::keyPress(w, Qt::Key_A, Qt::ShiftModifier);
    taken = usertest::drain();
    EXPECT_EQ(taken.back().message, WM_KEYDOWN);
    EXPECT_EQ(taken.back().wParam, UINT('A'));
    // Posts a WM_CHAR made from the key message. Shift is down in the key state, so the character
    // is a capital 'A'.
    TranslateMessage(&taken.back());
    taken = usertest::drain();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].message, WM_CHAR);
    EXPECT_EQ(taken[0].wParam, WPARAM('A'));
    usertest::keyRelease(w, Qt::Key_A, Qt::ShiftModifier);
    usertest::keyRelease(w, Qt::Key_Shift);
    usertest::drain();
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    usertest::mousePress(w, QPoint(5, 5));
    taken = usertest::drain();
    // Shift was released and that message taken, so MK_SHIFT is gone from the next press.
    EXPECT_EQ(taken.back().wParam, MK_LBUTTON);
    usertest::mouseRelease(w, QPoint(5, 5));

    // Qt keys with the virtual key each must arrive as. The two entries for 7 differ in the keypad
    // modifier alone and must give different codes.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        UINT vk;
    } keys[] = {{Qt::Key_F1, {}, VK_F1},
                {Qt::Key_F12, {}, VK_F12},
                {Qt::Key_PageUp, {}, VK_PRIOR},
                {Qt::Key_PageDown, {}, VK_NEXT},
                {Qt::Key_Home, {}, VK_HOME},
                {Qt::Key_End, {}, VK_END},
                {Qt::Key_Left, {}, VK_LEFT},
                {Qt::Key_Down, {}, VK_DOWN},
                {Qt::Key_Insert, {}, VK_INSERT},
                {Qt::Key_Delete, {}, VK_DELETE},
                {Qt::Key_Menu, {}, VK_APPS},
                {Qt::Key_7, {}, UINT('7')},
                {Qt::Key_7, Qt::KeypadModifier, VK_NUMPAD0 + 7}};
    for (const auto& k : keys) {
        usertest::keyPress(w, k.key, k.modifiers);
        taken = usertest::drain();
        ASSERT_FALSE(taken.empty());
        EXPECT_EQ(taken.back().wParam, k.vk);
        usertest::keyRelease(w, k.key, k.modifiers);
        usertest::drain();
    }
}

// The rubber band of a modal mouse loop: subclass, capture, clip, draw with
// XOR through a held DC, take only the host's messages.
struct RubberBand {
    // Held from before the capture until after the loop, so the frames are drawn outside any
    // WM_PAINT.
    HDC dc;
    bool started = false;
    // The corners of the frame now on the screen. Erasing draws it once more, so current may
    // change only after the old frame is gone.
    QPoint anchor, current;
    int end = 0;
    // Message, wParam and client point of every mouse message handled, in order of arrival.
    std::vector<std::tuple<UINT, WPARAM, QPoint>> seen;
};

// Inverts a one-pixel frame, so drawing the same one twice restores what was below. The sides
// leave out the top and bottom rows, as a corner inverted twice would vanish. From (50, 50) to
// (120, 80) the rows are 71 wide and the sides run from 51 to 79.
void xorFrame(HDC dc, QPoint a, QPoint b) {
    QRect r = QRect(a, b).normalized();
    BitBlt(dc, r.left(), r.top(), r.width(), 1, HDC(), 0, 0, DSTINVERT);
    BitBlt(dc, r.left(), r.bottom(), r.width(), 1, HDC(), 0, 0, DSTINVERT);
    BitBlt(dc, r.left(), r.top() + 1, 1, r.height() - 2, HDC(), 0, 0, DSTINVERT);
    BitBlt(dc, r.right(), r.top() + 1, 1, r.height() - 2, HDC(), 0, 0, DSTINVERT);
}

// The reference value given to SetWindowSubclass is the RubberBand on the test's stack, so the
// subclass has to be removed before the test returns. The three mouse messages end here;
// everything else goes on down the subclass chain.
LRESULT rubberBandProc(HWND h, UINT m, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR ref) {
    auto* band = reinterpret_cast<RubberBand*>(ref);
    // The signed macros matter, as a captured pointer can have negative client coordinates.
    QPoint at(GET_X_LPARAM(l), GET_Y_LPARAM(l));
    switch (m) {
        case WM_LBUTTONDOWN:
            band->seen.emplace_back(m, w, at);
            band->started = true;
            band->anchor = band->current = at;
            xorFrame(band->dc, band->anchor, band->current);
            return 0;
        case WM_MOUSEMOVE:
            band->seen.emplace_back(m, w, at);
            if (!band->started) return 0;  // the pointer came to the press point
            // Erases the old frame with the old corner, and only then takes the new one and draws
            // it.
            xorFrame(band->dc, band->anchor, band->current);
            band->current = at;
            xorFrame(band->dc, band->anchor, band->current);
            return 0;
        case WM_LBUTTONUP:
            band->seen.emplace_back(m, w, at);
            // Takes the last frame off and draws no other, which leaves the pixels as they were
            // before the press.
            xorFrame(band->dc, band->anchor, band->current);
            band->end = 1;
            return 0;
        default:
            return DefSubclassProc(h, m, w, l);
    }
}

TEST_F(Input, TheRubberBandLoopSeesClampedCapturedInputAndLeavesThePixels) {
    HWND host = topLevel();
    HWND other = topLevel(nullptr, 400, 30, 100, 100);
    usertest::pump();
    // Something to draw over.
    HDC paint = GetDC(host);
    SelectObject(paint, GetStockObject(GRAY_BRUSH));
    BitBlt(paint, 20, 20, 100, 60, HDC(), 0, 0, PATCOPY);
    ReleaseDC(host, paint);
    // Taken after the grey block is drawn: both the check in mid-drag and the final comparison are
    // made against it.
    const QImage before = WindowWidget(host)->grab().toImage();

    RubberBand band;
    ASSERT_TRUE(SetWindowSubclass(host, rubberBandProc, 1, reinterpret_cast<DWORD_PTR>(&band)));
    band.dc = GetDC(host);
    SetCapture(host);
    RECT clip;
    GetClientRect(host, &clip);
    // The right and bottom edges of a clip rectangle are exclusive. One more pixel lets the
    // pointer reach 300 and 200, just past the client area of 300 by 200.
    clip.right += 1;
    clip.bottom += 1;
    POINT tl{clip.left, clip.top}, br{clip.right, clip.bottom};
    // ClipCursor takes screen coordinates, so both corners are converted.
    ClientToScreen(host, &tl);
    ClientToScreen(host, &br);
    RECT screenClip{tl.x, tl.y, br.x, br.y};
    ClipCursor(&screenClip);

    usertest::mousePress(host, QPoint(50, 50));
    usertest::mouseMove(host, QPoint(400, 60));   // right of the host
    // The other window starts 360 pixels to the right of the host, so this point is x = 380 for
    // the host. The clip holds it at 300, and y stays 20.
    usertest::mouseMove(other, QPoint(20, 20));   // over another window
    usertest::mouseMove(host, QPoint(-20, 500));  // below and left
    usertest::mouseMove(host, QPoint(120, 80));
    bool middleShown = false;
    MSG msg;
    while (!band.end) {
        // Takes messages for the host alone. If none is left the loop gives up, and the ASSERT on
        // band.end reports it instead of the test hanging.
        if (!PeekMessageA(&msg, host, 0, 0, PM_REMOVE | PM_NOYIELD)) break;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        // The button is released once the frame to (120, 80) has been drawn and looked at, so the
        // check is made while the band is still on the screen.
        if (std::get<2>(band.seen.back()) == QPoint(120, 80) && !middleShown) {
            // The band shows at once: its corner pixel is inverted.
            middleShown =
                WindowWidget(host)->grab().toImage().pixel(120, 80) != before.pixel(120, 80);
            usertest::mouseRelease(host, QPoint(120, 80));
        }
    }
    ASSERT_EQ(band.end, 1);
    EXPECT_TRUE(middleShown);
    // The first move brings the pointer to the press point before any button is down. Of the later
    // ones, (400, 60) is held at x = 300, and (-20, 500) at (0, 200).
    const std::vector<std::tuple<UINT, WPARAM, QPoint>> expected = {
        {WM_MOUSEMOVE, 0, QPoint(50, 50)},           {WM_LBUTTONDOWN, MK_LBUTTON, QPoint(50, 50)},
        {WM_MOUSEMOVE, MK_LBUTTON, QPoint(300, 60)}, {WM_MOUSEMOVE, MK_LBUTTON, QPoint(300, 20)},
        {WM_MOUSEMOVE, MK_LBUTTON, QPoint(0, 200)},  {WM_MOUSEMOVE, MK_LBUTTON, QPoint(120, 80)},
        {WM_LBUTTONUP, 0, QPoint(120, 80)}};
    EXPECT_EQ(band.seen, expected);
    // Each frame was drawn exactly twice, so the picture must be the same to the pixel, grey block
    // and all.
    EXPECT_EQ(WindowWidget(host)->grab().toImage(), before);
    POINT p;
    GetCursorPos(&p);
    EXPECT_EQ(p.x, tl.x + 120);

    ReleaseDC(host, band.dc);
    ClipCursor(nullptr);
    ReleaseCapture();
    RemoveWindowSubclass(host, rubberBandProc, 1);
    EXPECT_FALSE(GetCapture());
    usertest::mouseMove(host, QPoint(400, 80));
    GetCursorPos(&p);
    // The same kind of move that was held at 300 during the loop now reaches 400, and without the
    // capture the next one goes to the window under the pointer.
    EXPECT_EQ(p.x, tl.x + 400);  // no longer held
    usertest::mouseMove(other, QPoint(20, 20));
    auto rest = usertest::drain();
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.back().hwnd, other);
}

// A class of widgets given windows: records, then the widget's own handling.
LRESULT attachedProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    usertest::log().add({h, m, w, l, GetCurrentThreadId()});
    return DefAttachedProcA(h, m, w, l);
}

const char* attachedClass() {
    static const char* name = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = attachedProc;
        wc.lpszClassName = "QvAttachedRecorder";
        EXPECT_NE(RegisterClassA(&wc), 0);
        return wc.lpszClassName;
    }();
    return name;
}

TEST_F(Input, TheRelaysFilteredPeekTakesTheCancelClickAndDropsTheMainWindows) {
    HWND main = topLevel(nullptr, 10, 10, 300, 200);
    HWND progress = topLevel(nullptr, 350, 10, 200, 120);
    auto* run = new QPushButton("Run", WindowWidget(main));
    run->setGeometry(10, 10, 80, 30);
    run->show();
    auto* cancel = new QPushButton("Cancel", WindowWidget(progress));
    cancel->setGeometry(10, 80, 80, 30);
    cancel->show();
    QLineEdit* boxes[3];
    HWND boxWindows[3];
    for (int i = 0; i < 3; ++i) {
        boxes[i] = new QLineEdit(WindowWidget(progress));
        boxes[i]->setGeometry(10, 10 + 22 * i, 60, 20);
        boxes[i]->show();
        // Gives an existing Qt widget a window handle with a class and a control id; the boxes get
        // 10, 11 and 12.
        boxWindows[i] = AttachWidget(boxes[i], attachedClass(), 10 + i);
        ASSERT_TRUE(boxWindows[i]);
    }
    HWND runWindow = AttachWidget(run, attachedClass(), 1);
    HWND cancelWindow = AttachWidget(cancel, attachedClass(), 2);
    ASSERT_TRUE(runWindow && cancelWindow);
    EXPECT_EQ(GetParent(cancelWindow), progress);
    EXPECT_EQ(GetDlgItem(progress, 2), cancelWindow);
    // A widget can have one window at most, so a second attempt gives a null handle.
    EXPECT_FALSE(AttachWidget(cancel, attachedClass(), 3));  // has one
    int runs = 0;
    bool cancelled = false;
    QObject::connect(run, &QPushButton::clicked, [&] { ++runs; });
    QObject::connect(cancel, &QPushButton::clicked, [&] { cancelled = true; });
    usertest::pump();

    // The fake operation: reports until cancelled, input arriving meanwhile.
    usertest::Script script({[&] { usertest::click(main, QPoint(20, 20)); },
                             [&] { usertest::click(progress, QPoint(20, 90)); }});
    int reports = 0;
    // Both counters also go up after the pass in which Cancel was clicked. If that pass showed 5,
    // reports ends at 6, which is why the box is compared with reports - 1.
    for (int percent = 0; percent <= 100 && !cancelled; ++percent, ++reports) {
        UpdateWindow(progress);
        SetForegroundWindow(progress);
        SetWindowTextA(boxWindows[2], "0");
        SetWindowTextA(boxWindows[0], "514");
        SetWindowTextA(boxWindows[1], std::to_string(percent).c_str());
        ShowWindow(progress, SW_SHOWNORMAL);
        MSG msg;
        // The filter lets through messages for the progress window and the controls in it. The
        // click on Run belongs to the main window and is not handed out.
        if (PeekMessageA(&msg, progress, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(cancelled);
    // Shows that the click ended the loop, and not the percentage running out.
    EXPECT_LT(reports, 100);
    EXPECT_EQ(boxes[0]->text(), "514");
    EXPECT_EQ(boxes[1]->text(), QString::number(reports - 1));
    char text[8];
    EXPECT_EQ(GetWindowTextA(boxWindows[1], text, sizeof text),
              int(std::to_string(reports - 1).size()));
    EXPECT_EQ(runs, 0);
    usertest::pump();  // the click on the main window is gone, not late
    EXPECT_EQ(runs, 0);
    // Looks at the window level as well: the Run button was not clicked, and its window saw no
    // button message either.
    EXPECT_TRUE(log().messages(runWindow, WM_LBUTTONDOWN, WM_LBUTTONUP).empty());

    // Outside the operation the main window's button works, through its window.
    usertest::click(main, QPoint(20, 20));
    usertest::pump();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(log().messages(runWindow, WM_LBUTTONDOWN, WM_LBUTTONUP),
              (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));

    // The window goes with its widget.
    delete cancel;
    EXPECT_FALSE(IsWindow(cancelWindow));
}

TEST_F(Input, TheClassCursorShowsOverTheWindowAndTheRefreshAsksForIt) {
    HWND host = topLevel();
    usertest::pump();
    HCURSOR move = LoadCursorA(ThisModule(), MAKEINTRESOURCEA(102));
    ASSERT_TRUE(move);
    // Loading the same resource again gives the same handle, not a second cursor.
    EXPECT_EQ(LoadCursorA(ThisModule(), MAKEINTRESOURCEA(102)), move);
    EXPECT_FALSE(LoadCursorA(ThisModule(), MAKEINTRESOURCEA(103)));  // cut short
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_DATA_NOT_FOUND);
    EXPECT_FALSE(LoadCursorA(ThisModule(), MAKEINTRESOURCEA(104)));
    // Changes the class and so every window of it. The old value is kept and put back further
    // down, because other tests use the recorder class too.
    ULONG_PTR before = SetClassLongPtrA(host, GCLP_HCURSOR, LONG_PTR(move.value));
    usertest::mouseMove(host, QPoint(30, 40));
    usertest::pump();
    // Nothing called SetCursor: the move made the window answer WM_SETCURSOR, and the default
    // answer shows the class cursor.
    EXPECT_EQ(GetCursor(), move);
    QCursor shown = WindowWidget(host)->cursor();
    EXPECT_EQ(shown.hotSpot(), QPoint(5, 7));
    QImage pixels = shown.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(pixels.size(), QSize(32, 32));
    EXPECT_EQ(qAlpha(pixels.pixel(0, 0)), 0);
    // The square starts with a white row at 4, and the row below it is black. (0, 0) and (14, 5)
    // lie outside the square and must be clear.
    EXPECT_EQ(pixels.pixel(5, 4), qRgba(255, 255, 255, 255));
    EXPECT_EQ(pixels.pixel(5, 5), qRgba(0, 0, 0, 255));
    EXPECT_EQ(qAlpha(pixels.pixel(14, 5)), 0);

    // The refresh: the window under the pointer is asked again.
    log().clear();
    POINT p;
    GetCursorPos(&p);
    // The pointer is set to where it already is. Even without a real move the window must be asked
    // for its cursor again.
    ASSERT_TRUE(SetCursorPos(p.x, p.y));
    auto entries = log().entries();
    bool asked = false;
    for (const auto& e : entries) {
        asked = asked ||
                (e.hwnd == host && e.message == WM_SETCURSOR && (e.lParam & 0xFFFF) == HTCLIENT);
    }
    EXPECT_TRUE(asked);
    SetClassLongPtrA(host, GCLP_HCURSOR, LONG_PTR(before));

    HCURSOR ibeam = LoadCursorA(HINSTANCE(), IDC_IBEAM);
    ASSERT_TRUE(ibeam);
    // SetCursor returns the cursor shown until now. That is still the loaded one, since putting
    // the class value back doesn't change what is on the screen.
    EXPECT_EQ(SetCursor(ibeam), move);
    EXPECT_EQ(WindowWidget(host)->cursor().shape(), Qt::IBeamCursor);
    EXPECT_TRUE(DestroyCursor(ibeam));
    HICON icon = LoadIconA(HINSTANCE(), IDI_EXCLAMATION);
    ASSERT_TRUE(icon);
    HDC dc = GetDC(host);
    EXPECT_TRUE(DrawIcon(dc, 10, 10, icon));
    // A number that is no icon handle must be refused and not drawn.
    EXPECT_FALSE(DrawIcon(dc, 10, 10, HICON(0x1234)));
    ReleaseDC(host, dc);
}

TEST(CursorResources, EveryDepthReadsAndBadOnesAreRefused) {
    for (unsigned short bits : {1, 4, 8, 24}) {
        SCOPED_TRACE(bits);
        std::vector<unsigned char> bytes = usertest::cursorResource(32, bits, false);
        user::IconImage image;
        // The third argument says whether a hot spot leads the bytes, and has to match the last
        // argument of cursorResource: false here, true for the bad ones below.
        ASSERT_TRUE(user::decodeIconResource(bytes.data(), bytes.size(), false, &image));
        EXPECT_EQ(image.colour.size(), QSize(32, 32));
        EXPECT_EQ(image.colour.pixel(5, 4), qRgb(255, 255, 255));
        EXPECT_EQ(image.colour.pixel(5, 5), qRgb(0, 0, 0));
        // In the mask white stands for clear and black for drawn, so the corner is white and the
        // square black.
        EXPECT_EQ(image.mask.pixel(0, 0), qRgb(255, 255, 255));
        EXPECT_EQ(image.mask.pixel(5, 5), qRgb(0, 0, 0));
    }
    std::vector<unsigned char> good = usertest::cursorResource(16, 1, true);
    // Overwrites one 32-bit field of the bitmap header, which starts after the 4 bytes of the hot
    // spot. Width is at offset 4 and height at 8. The bytes come in by value, so good stays as it
    // was for the next case.
    auto header = [&](std::vector<unsigned char> b, int offset, int32_t value) {
        std::memcpy(b.data() + 4 + offset, &value, sizeof value);
        return b;
    };
    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
    } bad[] = {{"cut short", std::vector<unsigned char>(good.begin(), good.end() - 1)},
               {"odd height", header(good, 8, 31)},
               {"too wide", header(good, 4, 300)},
               {"negative width", header(good, 4, -16)},
               {"no hot spot", std::vector<unsigned char>(good.begin(), good.begin() + 3)}};
    for (const auto& b : bad) {
        SCOPED_TRACE(b.what);
        user::IconImage image;
        EXPECT_FALSE(user::decodeIconResource(b.bytes.data(), b.bytes.size(), true, &image));
    }
}

// The tool palette: a pop-up that answers HTCAPTION on its caption strip.
LRESULT toolboxProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    // The point comes in screen coordinates. The strip is as high as half a caption and leaves out
    // a square of the same size at its left end: with c = 10, (20, 4) is caption, while (5, 4) and
    // (20, 30) are not.
    if (m == WM_NCHITTEST) {
        POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
        ScreenToClient(h, &p);
        const int c = GetSystemMetrics(SM_CYCAPTION) / 2;
        if (p.x >= c && p.y >= 0 && p.y < c) return HTCAPTION;
    }
    return usertest::recordingProc(h, m, w, l);
}

TEST_F(Input, APalettesCaptionMovesItAndItHearsOfTheApplicationsActivation) {
    // Static, so the class is registered once however often the test is repeated in one run.
    static ATOM atom = [] {
        WNDCLASSA wc{};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = toolboxProc;
        wc.cbWndExtra = 12;
        wc.hCursor = LoadCursorA(HINSTANCE(), IDC_ARROW);
        wc.hbrBackground = HBRUSH(GetStockObject(LTGRAY_BRUSH).value);
        wc.lpszClassName = "CalvistoToolBoxClass";
        return RegisterClassA(&wc);
    }();
    ASSERT_NE(atom, 0);
    HWND host = topLevel();
    const int c = GetSystemMetrics(SM_CYCAPTION) / 2, bx = GetSystemMetrics(SM_CXBORDER),
              by = GetSystemMetrics(SM_CYBORDER);
    // The size given is that of the whole window, so both borders and the caption strip are added
    // to the inner size.
    HWND toolbox = topLevel("CalvistoToolBoxClass", 360, 40, 2 * bx + 54, 8 * 25 + 2 * by + 4 + c,
                            WS_POPUP | WS_VISIBLE | WS_BORDER, host, WS_EX_TOPMOST);
    ASSERT_TRUE(toolbox);
    EXPECT_TRUE(WindowWidget(toolbox)->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(WindowWidget(toolbox)->windowFlags() & Qt::FramelessWindowHint);
    usertest::pump();
    RECT start;
    GetWindowRect(toolbox, &start);

    // Press on the caption, then the drag arrives while the move runs: the
    // pointer goes 10, 4 and then 20, 10 pixels from the press on the screen.
    POINT press{20, 4};
    ClientToScreen(toolbox, &press);
    // Worked out anew for each step, because the window moves under the pointer. After the first
    // step of (10, 4), the screen point 20, 10 from the press is (30, 10) in client coordinates,
    // not (40, 14).
    auto dragTo = [&](int dx, int dy) {
        POINT p{press.x + dx, press.y + dy};
        ScreenToClient(toolbox, &p);
        return QPoint(p.x, p.y);
    };
    std::unique_ptr<usertest::Script> drag;
    // The move runs inside the handling of WM_NCLBUTTONDOWN, so the test can't send the drag after
    // the press. The script is started from within that message, once, and false lets the normal
    // handling begin the move.
    setReaction([&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
        if (h == toolbox && m == WM_NCLBUTTONDOWN && !drag) {
            drag = std::make_unique<usertest::Script>(std::vector<std::function<void()>>{
                [&] { usertest::mouseMove(toolbox, dragTo(10, 4)); },
                [&] { usertest::mouseMove(toolbox, dragTo(20, 10)); },
                [&] { usertest::mouseRelease(toolbox, dragTo(20, 10)); }});
        }
        return false;
    });
    usertest::mousePress(toolbox, QPoint(20, 4));
    usertest::pump();
    ASSERT_TRUE(drag);
    EXPECT_TRUE(drag->done());
    RECT moved;
    GetWindowRect(toolbox, &moved);
    // The distance from the press to the last point. The two steps are not added up, which would
    // give 30.
    EXPECT_EQ(moved.left - start.left, 20);
    EXPECT_EQ(moved.top - start.top, 10);
    EXPECT_EQ(log().messages(toolbox, WM_NCLBUTTONDOWN, WM_NCLBUTTONDOWN),
              std::vector<UINT>{WM_NCLBUTTONDOWN});
    // The hit test answered HTCAPTION, so the press came as a non-client message and must not show
    // up as a client press as well.
    EXPECT_TRUE(log().messages(toolbox, WM_LBUTTONDOWN, WM_LBUTTONDOWN).empty());
    // A press beside the caption is a client press.
    usertest::click(toolbox, QPoint(20, 30));
    usertest::pump();
    EXPECT_EQ(log().messages(toolbox, WM_LBUTTONDOWN, WM_LBUTTONDOWN),
              std::vector<UINT>{WM_LBUTTONDOWN});

    // From the keyboard: arrows move, Escape puts it back.
    GetWindowRect(toolbox, &start);
    std::unique_ptr<usertest::Script> keys;
    setReaction([&](HWND h, UINT m, WPARAM w, LPARAM, LRESULT*) {
        // The low four bits of a WM_SYSCOMMAND wParam belong to the system and are masked off
        // before comparing.
        if (h == toolbox && m == WM_SYSCOMMAND && (w & 0xFFF0) == SC_MOVE && !keys) {
            SetFocus(toolbox);
            keys = std::make_unique<usertest::Script>(std::vector<std::function<void()>>{
                [&] { usertest::keyPress(toolbox, Qt::Key_Right); },
                [&] { usertest::keyPress(toolbox, Qt::Key_Escape); }});
        }
        return false;
    });
    // Returns when the move is over, so the position can be read at once. Escape has undone the
    // step made by the right arrow.
    SendMessageA(toolbox, WM_SYSCOMMAND, SC_MOVE, 0);
    GetWindowRect(toolbox, &moved);
    EXPECT_EQ(moved.left, start.left);
    setReaction(nullptr);

    // The program loses the desktop's focus.
    log().clear();
    // Plays the desktop taking the focus away by sending Qt's own signal. It is sent again as
    // active below, since the application object outlives this test.
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    usertest::pump();
    std::vector<WPARAM> activateApp;
    for (const auto& e : log().entries()) {
        if (e.hwnd == toolbox && e.message == WM_ACTIVATEAPP) activateApp.push_back(e.wParam);
    }
    EXPECT_EQ(activateApp, std::vector<WPARAM>{FALSE});
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    usertest::pump();
}

TEST_F(Input, QtModalLoopsGetTheQueueDispatchedAndQueueCallsDoNot) {
    HWND w = topLevel();
    usertest::pump();
    // Inside a Qt modal loop (as under a message box) the layer dispatches.
    QEventLoop loop;
    // The loop is left from within a dispatched message. If the layer didn't dispatch inside Qt's
    // loop, exec() would not return.
    setReaction([&](HWND, UINT m, WPARAM, LPARAM, LRESULT*) {
        if (m == WM_USER + 1) loop.quit();
        return false;
    });
    // Runs on the virtual clock, so it comes due at the advance(100) below and at no other moment.
    SetTimer(w, 7, 100, nullptr);
    PostMessageA(w, WM_USER, 0, 0);
    QTimer::singleShot(0, [&] {
        clock->advance(100);  // the timer's WM_TIMER comes too
        PostMessageA(w, WM_USER + 1, 0, 0);
    });
    loop.exec();
    // The clock was advanced before WM_USER + 1 was posted, yet WM_TIMER comes last: posted
    // messages go ahead of timers.
    EXPECT_EQ(log().messages(w, WM_TIMER, WM_USER + 1),
              (std::vector<UINT>{WM_USER, WM_USER + 1, WM_TIMER}));
    KillTimer(w, 7);
    setReaction(nullptr);

    // While PeekMessageA runs Qt's loop it does not, not even for a message
    // posted from inside that loop.
    log().clear();
    // Posted by a Qt timer, so it enters the queue while a PeekMessageA call is running Qt's loop.
    QTimer::singleShot(0, [&] { PostMessageA(w, WM_USER + 2, 0, 0); });
    MSG msg;
    bool got = false;
    // An early call may return before the Qt timer has fired, so it gets up to 20 tries.
    for (int i = 0; i < 20 && !got; ++i)
        got = PeekMessageA(&msg, w, WM_USER + 2, WM_USER + 2, PM_REMOVE);
    EXPECT_TRUE(got);
    // The message was returned to the caller and not sent to the window procedure, or the log
    // would show it.
    EXPECT_TRUE(log().messages(w, WM_USER + 2, WM_USER + 2).empty());
}

TEST_F(Input, TheCaptureTakesTheMouseInItsCoordinates) {
    HWND a = topLevel(nullptr, 40, 30, 100, 100);
    HWND b = topLevel(nullptr, 300, 30, 100, 100);
    usertest::pump();
    log().clear();
    // Returns the window that had the capture before, here none.
    EXPECT_FALSE(SetCapture(a));
    EXPECT_EQ(GetCapture(), a);
    usertest::mouseMove(b, QPoint(10, 10));
    auto taken = usertest::drain();
    ASSERT_FALSE(taken.empty());
    EXPECT_EQ(taken.back().hwnd, a);
    // The point is (10, 10) in b, but a has the capture and gets it in its own coordinates: 300 -
    // 40 + 10 = 270 across, and 10 down as both windows have the same top.
    EXPECT_EQ(taken.back().lParam, MAKELPARAM(270, 10));
    EXPECT_TRUE(log().messages(b, WM_NCHITTEST, WM_NCHITTEST).empty());  // no hit test while held
    EXPECT_EQ(SetCapture(b), a);
    // The window that loses the capture is told once, whether another takes it, as here, or it is
    // released, as for b below.
    EXPECT_EQ(log().messages(a, WM_CAPTURECHANGED, WM_CAPTURECHANGED),
              std::vector<UINT>{WM_CAPTURECHANGED});
    ASSERT_TRUE(ReleaseCapture());
    EXPECT_FALSE(GetCapture());
    EXPECT_EQ(log().messages(b, WM_CAPTURECHANGED, WM_CAPTURECHANGED),
              std::vector<UINT>{WM_CAPTURECHANGED});
}

}  // namespace
