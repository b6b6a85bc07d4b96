// The document tabs: tabs keyed and added at an index, rows in tab order,
// the client area by whole rows, per-tab rectangles as drawn, one scrolled
// row, and removal while the strip is widened.
#include <forms/comctl.h>
#include <forms/form.h>

#include <QColor>
#include <QImage>
#include <string>
#include <vector>

#include "forms_test.h"
#include "qt_input.h"

namespace formstest {
namespace {

using namespace win::forms;

// Checks a tab strip's layout, selection and drawing by reading tab rectangles in twips and
// comparing them with its client area and with grabbed pixels. The fixture makes a strip of
// several rows; addDocuments fills it and rects takes a snapshot as a list of these structs, whose
// default comparison is exact. Tab positions are in the form's coordinates, so the strip's own
// Left and Top are subtracted before a point is clicked or a pixel read. Tab indexes start at 1
// and shift when a tab is added or removed before them.
struct Rect {
    float left, top, width, height;
    bool operator==(const Rect&) const = default;
};

class TabStripTest : public FormsTest {
  protected:
    TabStripTest() {
        Load(form_);
        form_.Move(0, 0, 12000, 9000);
        form_.Show();
        strip_ = &form_.Add<TabStrip>("TabStrip");
        // The strip does not start at 0,0: a tab rectangle that left out the strip's position
        // would fail the comparisons.
        strip_->Move(45, 75, 6000, 4500);
        strip_->SetMultiRow(true);
    }

    // Slot 7 becomes key "ImgInfo7", tag "7" and caption "Document 7.tif". The numbering starts at
    // 1 in a new call, so a second call on the same strip would repeat the keys.
    void addDocuments(int count) {
        for (int slot = 1; slot <= count; ++slot) {
            Tab& t = strip_->Tabs().Add({}, "ImgInfo" + std::to_string(slot),
                                        "Document " + std::to_string(slot) + ".tif");
            t.SetTag(std::to_string(slot));
            t.SetToolTipText("/home/user/Document " + std::to_string(slot) + ".tif");
        }
        pump();
    }

    // Copies the numbers, so a list taken earlier does not change when the strip is laid out
    // again.
    std::vector<Rect> rects() const {
        std::vector<Rect> r;
        for (const auto& t : strip_->Tabs())
            r.push_back({t->Left(), t->Top(), t->Width(), t->Height()});
        return r;
    }

    Form form_{"frmImaging"};
    TabStrip* strip_ = nullptr;
};

TEST_F(TabStripTest, FifteenTabsFillRowsInOrderFromTheTop) {
    addDocuments(15);
    ASSERT_EQ(strip_->Tabs().Count(), 15);
    const int rows = strip_->Rows();
    EXPECT_GT(rows, 1);
    EXPECT_EQ(strip_->Tabs(1).Top(), strip_->Top());
    EXPECT_EQ(strip_->Tabs(1).Left(), strip_->Left() + PixelsToTwipsX(kTabMargin));
    // A tab is compared with the one before it: either it touches that tab in the same row, or it
    // starts at the margin one row further down.
    for (int i = 2; i <= 15; ++i) {
        const Tab& a = strip_->Tabs(i - 1);
        const Tab& b = strip_->Tabs(i);
        if (b.Top() == a.Top()) {
            EXPECT_EQ(b.Left(), a.Left() + a.Width()) << i;
        } else {
            EXPECT_EQ(b.Top(), a.Top() + PixelsToTwipsY(kTabRowHeight)) << i;
            EXPECT_EQ(b.Left(), strip_->Left() + PixelsToTwipsX(kTabMargin)) << i;
        }
        // The right edge of a tab has to stay inside the strip's width less the margin, which is
        // what forces a new row.
        EXPECT_LE(TwipsToPixelsX(b.Left() + b.Width() - strip_->Left()),
                  TwipsToPixelsX(strip_->Width()) - kTabMargin);
    }
    EXPECT_EQ(strip_->ClientTop(), strip_->Top() + PixelsToTwipsY(rows * kTabRowHeight));
    EXPECT_EQ(strip_->ClientLeft(), strip_->Left() + PixelsToTwipsX(kTabMargin));
    EXPECT_EQ(strip_->ClientWidth(), strip_->Width() - PixelsToTwipsX(2 * kTabMargin));
    // The height loses the rows and one margin at the bottom, while the width above loses a margin
    // on both sides.
    EXPECT_EQ(strip_->ClientHeight(),
              strip_->Height() - PixelsToTwipsY(rows * kTabRowHeight + kTabMargin));
    EXPECT_EQ(strip_->Tabs("ImgInfo7").Tag(), "7");
    // No tab was selected by code; the first one added is selected by itself.
    EXPECT_EQ(strip_->SelectedItem().Key(), "ImgInfo1");
}

TEST_F(TabStripTest, SelectingATabOfAnUpperRowNeverMovesTheRows) {
    addDocuments(15);
    std::vector<int> clicks;
    strip_->Click = [&](int) { clicks.push_back(strip_->SelectedItem().Index()); };
    // Selecting by code raises Click as well, which is why the list of clicks starts with 15. The
    // snapshot is taken after it, with a tab of a lower row selected.
    strip_->Tabs(15).SetSelected(true);
    const std::vector<Rect> before = rects();
    const Tab& upper = strip_->Tabs(2);
    // The click has to land in the top row, otherwise the test would not show that selecting there
    // leaves the rows in place.
    ASSERT_EQ(upper.Top(), strip_->Top());
    const QPoint at(TwipsToPixelsX(upper.Left() - strip_->Left() + upper.Width() / 2),
                    TwipsToPixelsY(upper.Top() - strip_->Top()) + kTabRowHeight / 2);
    usertest::click(strip_->hWnd(), at);
    pump();
    EXPECT_TRUE(strip_->Tabs(2).Selected());
    EXPECT_EQ(rects(), before);
    EXPECT_EQ(clicks, (std::vector<int>{15, 2}));
    // A right press only raises the mouse events; the selection stays.
    std::vector<int> downs;
    strip_->MouseDown = [&](int, int button, int, float, float) { downs.push_back(button); };
    const Tab& other = strip_->Tabs(5);
    const QPoint there(TwipsToPixelsX(other.Left() - strip_->Left()) + 5,
                       TwipsToPixelsY(other.Top() - strip_->Top()) + 5);
    usertest::mousePress(strip_->hWnd(), there, Qt::RightButton);
    usertest::mouseRelease(strip_->hWnd(), there, Qt::RightButton);
    pump();
    EXPECT_EQ(downs, (std::vector<int>{vbRightButton}));
    EXPECT_TRUE(strip_->Tabs(2).Selected());
    EXPECT_EQ(clicks.size(), 2u);
}

TEST_F(TabStripTest, ClientTopChangesByWholeRows) {
    addDocuments(1);
    ASSERT_EQ(strip_->Rows(), 1);
    // top and rows hold the values of the step before. A tab that fits the current row must move
    // ClientTop by 0, one that opens a row by kTabRowHeight.
    float top = strip_->ClientTop();
    int rows = 1;
    for (int slot = 2; slot <= 15; ++slot) {
        strip_->Tabs().Add({}, "ImgInfo" + std::to_string(slot),
                           "Document " + std::to_string(slot));
        const int now = strip_->Rows();
        EXPECT_EQ(strip_->ClientTop() - top, PixelsToTwipsY((now - rows) * kTabRowHeight)) << slot;
        top = strip_->ClientTop();
        rows = now;
    }
    EXPECT_GT(rows, 1);
    // The first tab is removed again and again and the rest move up. The difference is taken the
    // other way round here, because ClientTop gets smaller.
    while (strip_->Tabs().Count() > 1) {
        strip_->Tabs().Remove(1);
        const int now = strip_->Rows();
        EXPECT_EQ(top - strip_->ClientTop(), PixelsToTwipsY((rows - now) * kTabRowHeight));
        top = strip_->ClientTop();
        rows = now;
    }
    EXPECT_EQ(rows, 1);
}

TEST_F(TabStripTest, EachTabsRectangleIsWhereItIsDrawn) {
    addDocuments(15);
    // One tab is selected, so the loop checks that its edges are drawn at its reported rectangle
    // like those of the others.
    strip_->Tabs(4).SetSelected(true);
    pump();
    const QImage shot = grab(strip_->hWnd());
    const QColor white(Qt::white), shadow(0x80, 0x80, 0x80), face(0xC0, 0xC0, 0xC0);
    for (const auto& t : strip_->Tabs()) {
        // The image begins at the strip's corner, so the strip's position is taken off. The last
        // column of a tab is x + w - 1, not x + w, where a neighbour would begin.
        const int x = TwipsToPixelsX(t->Left() - strip_->Left());
        const int y = TwipsToPixelsY(t->Top() - strip_->Top());
        const int w = TwipsToPixelsX(t->Width()), h = TwipsToPixelsY(t->Height());
        ASSERT_EQ(h, kTabRowHeight);
        const int mid = y + h / 2;
        EXPECT_EQ(QColor(shot.pixel(x, mid)), white) << t->Index() << " left edge";
        EXPECT_EQ(QColor(shot.pixel(x + w - 1, mid)), shadow) << t->Index() << " right edge";
        EXPECT_EQ(QColor(shot.pixel(x + 1, y + 2)), face) << t->Index() << " inside";
        EXPECT_EQ(QColor(shot.pixel(x + 2, y)), white) << t->Index() << " top edge";
    }
    // The page's frame starts on the last line of the rows, the client area
    // right under it.
    const int clientTop = TwipsToPixelsY(strip_->ClientTop() - strip_->Top());
    EXPECT_EQ(clientTop, strip_->Rows() * kTabRowHeight);
    EXPECT_EQ(QColor(shot.pixel(TwipsToPixelsX(strip_->Width()) / 2, clientTop - 1)), white);
    // The 20 pixels below the client top are well inside the page, where the right border is dark
    // and the middle has the plain face colour.
    EXPECT_EQ(QColor(shot.pixel(TwipsToPixelsX(strip_->Width()) - 1, clientTop + 20)), shadow);
    EXPECT_EQ(QColor(shot.pixel(TwipsToPixelsX(strip_->Width()) / 2, clientTop + 20)), face);
}

TEST_F(TabStripTest, OneRowScrollsWithArrows) {
    // Switched before the tabs are added, so they are laid out in a single row that is wider than
    // the strip.
    strip_->SetMultiRow(false);
    addDocuments(15);
    EXPECT_EQ(strip_->Rows(), 1);
    EXPECT_EQ(strip_->ClientTop(), strip_->Top() + PixelsToTwipsY(kTabRowHeight));
    const float firstLeft = strip_->Tabs(2).Left();
    const int w = TwipsToPixelsX(strip_->Width());
    // The middle of the right arrow, which ends one margin before the strip's right edge and
    // starts 2 pixels from the top.
    const QPoint right(w - kTabMargin - kTabArrowSize / 2, 2 + kTabArrowSize / 2);
    usertest::click(strip_->hWnd(), right);
    pump();
    // One click scrolls by one tab: the second now stands where the first one was.
    EXPECT_EQ(strip_->Tabs(2).Left(), strip_->Left() + PixelsToTwipsX(kTabMargin));
    EXPECT_LT(strip_->Tabs(2).Left(), firstLeft);
    const QImage shot = grab(strip_->hWnd());
    EXPECT_EQ(QColor(shot.pixel(w - kTabMargin - kTabArrowSize / 2, 2 + kTabArrowSize / 2)),
              QColor(Qt::black))
        << "the arrow glyph";
    // Selecting a tab off the row scrolls it into view.
    strip_->Tabs(15).SetSelected(true);
    const Tab& last = strip_->Tabs(15);
    // Both arrows cover the end of the row, so the last tab has to end before them and not just
    // before the strip's edge.
    EXPECT_LE(TwipsToPixelsX(last.Left() + last.Width() - strip_->Left()),
              w - kTabMargin - 2 * kTabArrowSize);
    EXPECT_GE(last.Left(), strip_->Left());
}

TEST_F(TabStripTest, AHiddenStripKeepsItsClientArea) {
    addDocuments(15);
    // The values are saved while the strip is visible; hiding it must not reduce the area its tabs
    // leave for the page.
    const float l = strip_->ClientLeft(), t = strip_->ClientTop();
    const float w = strip_->ClientWidth(), h = strip_->ClientHeight();
    strip_->SetVisible(false);
    pump();
    EXPECT_EQ(strip_->ClientLeft(), l);
    EXPECT_EQ(strip_->ClientTop(), t);
    EXPECT_EQ(strip_->ClientWidth(), w);
    EXPECT_EQ(strip_->ClientHeight(), h);
}

TEST_F(TabStripTest, RemovingWhileWidenedKeepsTheRowsOfTheRest) {
    addDocuments(15);
    strip_->Tabs(8).SetSelected(true);
    std::vector<int> clicks;
    strip_->Click = [&](int) { clicks.push_back(strip_->SelectedItem().Index()); };
    // The main window's removal: widen, remove, give the width back, select.
    const float width = strip_->Width();
    // Fifteen tabs give 17 times the first tab's width. The two extra widths leave room for the
    // margins and for longer captions such as "Document 10.tif".
    strip_->SetWidth(float(strip_->Tabs().Count() + 2) * strip_->Tabs(1).Width());
    EXPECT_EQ(strip_->Rows(), 1) << "no row flows while the tab goes";
    strip_->Tabs().Remove(8);
    EXPECT_EQ(strip_->Rows(), 1);
    // Giving the width back is what breaks the tabs into rows again, after the removal is
    // complete.
    strip_->SetWidth(width);
    EXPECT_EQ(strip_->Tabs(8).Key(), "ImgInfo9");
    EXPECT_TRUE(strip_->Tabs(8).Selected()) << "the right-hand neighbour takes the place";
    EXPECT_TRUE(clicks.empty()) << "removal raises no Click";
    // The tab is selected already, yet setting it again raises Click. Code that removes a tab can
    // use this to get the event that the removal did not send.
    strip_->Tabs(8).SetSelected(true);
    EXPECT_EQ(clicks, (std::vector<int>{8}));

    // The rows are those of a strip that had the fourteen tabs from the start.
    TabStrip& fresh = form_.Add<TabStrip>("Fresh");
    // The same position and size are needed because the rectangles are compared in the form's
    // coordinates.
    fresh.Move(strip_->Left(), strip_->Top(), width, strip_->Height());
    fresh.SetMultiRow(true);
    // Captions are copied along with the keys, since the width of a tab follows its caption.
    for (const auto& t : strip_->Tabs()) fresh.Tabs().Add({}, t->Key(), t->Caption());
    std::vector<Rect> expected;
    for (const auto& t : fresh.Tabs())
        expected.push_back({t->Left(), t->Top(), t->Width(), t->Height()});
    EXPECT_EQ(rects(), expected);
    EXPECT_EQ(strip_->ClientTop(), fresh.ClientTop());

    // Removing the last tab selects its left neighbour; adding at an index
    // moves the rest right.
    strip_->Tabs(14).SetSelected(true);
    strip_->Tabs().Remove(14);
    EXPECT_EQ(strip_->SelectedItem().Index(), 13);
    // The new tab takes index 1 and the former first tab becomes number 2; a key finds its tab
    // whatever the index.
    strip_->Tabs().Add(1, "ImgInfo20", "First");
    EXPECT_EQ(strip_->Tabs(2).Key(), "ImgInfo1");
    EXPECT_EQ(strip_->Tabs("ImgInfo20").Index(), 1);
}

}  // namespace
}  // namespace formstest
