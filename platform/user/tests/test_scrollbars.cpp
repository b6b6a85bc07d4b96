// Window scroll bars: their state, showing and hiding with the range, and the
// user's clicks and drags as WM_VSCROLL codes.
#include <win/user_qt.h>

#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWidget>
#include <QWindow>

#include "qt_input.h"
#include "user_test.h"

using namespace win;
using usertest::log;

namespace {

// Drives a real QScrollBar with mouse input and checks the scroll codes its window receives. SetUp
// gives the window a vertical bar with range 0 to 100 and page 10, then finds the Qt bar behind
// it. The tests aim at points of the bar through onBar() and thumb(), send the mouse input to the
// window, and read the result with scrolls(). That call empties the message queue, so each call
// returns only what came since the last one. No test handles the messages, so the position stays
// where it was.
class ScrollBars : public usertest::UserTest {
  protected:
    void SetUp() override {
        UserTest::SetUp();
        window = keep(CreateWindowExA(0, usertest::recorderClass(), "",
                                      WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_VISIBLE, 20, 20, 200,
                                      150, HWND(), HMENU(), HINSTANCE(), nullptr));
        usertest::pump();
        // The mask leaves out SIF_POS, so the zeros for the positions are not applied as settings.
        SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE, 0, 100, 10, 0, 0};
        SetScrollInfo(window, SB_VERT, &si, TRUE);
        bar = WindowWidget(window)->findChild<QScrollBar*>();
        // A fatal failure in SetUp keeps the test body from running, so no test uses a null bar.
        ASSERT_TRUE(bar);
    }
    // The codes and positions of the WM_VSCROLL messages waiting.
    std::vector<std::pair<WORD, int>> scrolls() {
        std::vector<std::pair<WORD, int>> out;
        for (const MSG& m : usertest::drain()) {
            if (m.message == WM_VSCROLL)
                out.emplace_back(WORD(m.wParam & 0xFFFF), int(m.wParam >> 16));
        }
        return out;
    }
    // A point of the bar in the window's client coordinates.
    QPoint onBar(QPoint inBar) const { return bar->geometry().topLeft() + inBar; }
    // The style alone knows where the slider is drawn. The option is filled by hand from the bar's
    // public values, because QScrollBar::initStyleOption is protected. The result is in the bar's
    // own coordinates and needs onBar() before it is used as a mouse position.
    QRect thumb() const {
        QStyleOptionSlider opt;
        opt.initFrom(bar);
        opt.subControls = QStyle::SC_All;
        opt.orientation = Qt::Vertical;
        opt.minimum = bar->minimum();
        opt.maximum = bar->maximum();
        opt.sliderPosition = bar->sliderPosition();
        opt.sliderValue = bar->value();
        opt.singleStep = bar->singleStep();
        opt.pageStep = bar->pageStep();
        return bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider,
                                            bar);
    }
    HWND window;
    QScrollBar* bar = nullptr;
};

TEST_F(ScrollBars, TheBarTakesTheRightEdgeAndKeepsItsState) {
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 200 - GetSystemMetrics(SM_CXVSCROLL));
    // The window is 200 wide and the bar 16, so it starts at 184 and takes the full height of 150.
    EXPECT_EQ(bar->geometry(), QRect(184, 0, 16, 150));
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(window, SB_VERT, &si));
    EXPECT_EQ(si.nMin, 0);
    EXPECT_EQ(si.nMax, 100);
    EXPECT_EQ(si.nPage, 10u);
    // The return value is the previous position, 0, not the one just set.
    EXPECT_EQ(SetScrollPos(window, SB_VERT, 500, TRUE), 0);
    // With range 0 to 100 and page 10 the last position is 100 - 10 + 1 = 91, where the page
    // covers 91 to 100; the 500 is held there.
    EXPECT_EQ(GetScrollPos(window, SB_VERT), 91);  // max - page + 1
    int lo = -1, hi = -1;
    ASSERT_TRUE(GetScrollRange(window, SB_VERT, &lo, &hi));
    EXPECT_EQ(hi, 100);
    // 7 names no scroll bar, so the call must fail.
    EXPECT_FALSE(GetScrollInfo(window, 7, &si));

    // An empty range hides the bar and gives its edge to the client area.
    log().clear();
    SCROLLINFO none{sizeof none, SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
    SetScrollInfo(window, SB_VERT, &none, TRUE);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(GetWindowLongA(window, GWL_STYLE) & LONG(WS_VSCROLL));
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 200);
    // The client area grew from 184 to 200, which the window learns from exactly one WM_SIZE.
    EXPECT_EQ(log().messages(window, WM_SIZE, WM_SIZE), std::vector<UINT>{WM_SIZE});
    // ...and a range shows it again.
    SetScrollRange(window, SB_VERT, 0, 50, TRUE);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(GetWindowLongA(window, GWL_STYLE) & LONG(WS_VSCROLL));
}

TEST_F(ScrollBars, AnArrowClickIsALineAndTheEndOfScrolling) {
    // The middle of the 16-pixel width and 4 pixels above the lower end: inside the down arrow.
    usertest::click(window, onBar(QPoint(8, bar->height() - 4)));
    EXPECT_EQ(scrolls(), (std::vector<std::pair<WORD, int>>{{SB_LINEDOWN, 0}, {SB_ENDSCROLL, 0}}));
    EXPECT_EQ(GetScrollPos(window, SB_VERT), 0);  // the window moves the bar
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(ScrollBars, AThumbDragTracksThenDropsThenEnds) {
    // Pressing the middle of the thumb makes this a drag; a press beside it would page instead.
    QPoint from = onBar(thumb().center());
    usertest::mousePress(window, from);
    usertest::mouseMove(window, from + QPoint(0, 20));
    usertest::mouseMove(window, from + QPoint(0, 40));
    usertest::mouseRelease(window, from + QPoint(0, 40));
    auto got = scrolls();
    // At least two tracks, the drop and the end, which also makes the indexes used below valid.
    ASSERT_GE(got.size(), 4u);
    // All but the last two are tracks. Written as i + 2 < size, because size - 2 would wrap around
    // for a short unsigned size.
    for (size_t i = 0; i + 2 < got.size(); ++i) EXPECT_EQ(got[i].first, SB_THUMBTRACK);
    EXPECT_GT(got[0].second, 0);
    EXPECT_GT(got[1].second, got[0].second);
    EXPECT_EQ(got[got.size() - 2].first, SB_THUMBPOSITION);
    // The drop reports the same position as the last track.
    EXPECT_EQ(got[got.size() - 2].second, got[got.size() - 3].second);
    EXPECT_EQ(got.back().first, SB_ENDSCROLL);
    SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
    GetScrollInfo(window, SB_VERT, &si);
    // The window never took up the dragged position, so once the drag is over the track position
    // reads 0 again, like the scroll position.
    EXPECT_EQ(si.nTrackPos, 0);  // after SB_ENDSCROLL
    EXPECT_EQ(GetScrollPos(window, SB_VERT), 0);
}

TEST_F(ScrollBars, ADisabledArrowTakesNoClicksAndTheOtherStillWorks) {
    ASSERT_TRUE(EnableScrollBar(window, SB_VERT, ESB_DISABLE_LTUP));
    EXPECT_FALSE(EnableScrollBar(window, SB_VERT, ESB_DISABLE_LTUP));  // no change
    // Away from 0, so that an up click would have room to scroll. The empty result below then
    // comes from the disabled arrow and not from the end of the range.
    SetScrollPos(window, SB_VERT, 50, TRUE);
    usertest::click(window, onBar(QPoint(8, 4)));
    EXPECT_TRUE(scrolls().empty());
    usertest::click(window, onBar(QPoint(8, bar->height() - 4)));
    // The position is 50, yet the message carries 0: the line codes bring no position along.
    EXPECT_EQ(scrolls(), (std::vector<std::pair<WORD, int>>{{SB_LINEDOWN, 0}, {SB_ENDSCROLL, 0}}));
    // One disabled arrow leaves the Qt bar enabled as a whole; only disabling both turns the
    // widget off.
    EXPECT_TRUE(bar->isEnabled());
    EnableScrollBar(window, SB_VERT, ESB_DISABLE_BOTH);
    EXPECT_FALSE(bar->isEnabled());
}

}  // namespace
