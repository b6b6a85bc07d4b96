// Picture boxes: the persistent picture, Paint for uncovered strips, the
// graphics methods in pixels and twips, mouse events in the box's scale.
#include <forms/controls.h>
#include <forms/picturebox.h>
#include <win/dc.h>
#include <win/draw.h>
#include <win/gdiobj.h>
#include <win/user.h>

#include <QImage>
#include <vector>

#include "forms_test.h"
#include "qt_input.h"

namespace formstest {
namespace {

using namespace win::forms;

// The box has no border and sits at the form's corner, so pixel (0, 0) of a grab is the first
// pixel of its drawing area. The form owns the box; box_ merely points to it.
class PictureBoxes : public FormsTest {
  protected:
    PictureBoxes() {
        form_.Move(0, 0, 9000, 9000);
        form_.Show();
        box_ = &form_.Add<PictureBox>("picEdit");
        box_->SetBorderStyle(0);
        box_->Move(0, 0, 3000, 3000);  // 200 x 200 pixels
        pump();
    }
    // The mask drops the alpha byte, so colours compare as plain 0xRRGGBB.
    QRgb at(int x, int y) { return grab(box_->hWnd()).pixel(x, y) & 0xFFFFFF; }
    Form form_{"frmMain"};
    PictureBox* box_ = nullptr;
};

TEST_F(PictureBoxes, AutoRedrawKeepsThePictureAndRefreshShowsIt) {
    box_->SetAutoRedraw(true);
    box_->SetBackColor(0xFFFFFF);
    box_->Refresh();
    EXPECT_EQ(at(10, 10), 0xFFFFFFu);
    // Colours given to the window layer are 0xBBGGRR, so 0x0000FF is red and comes back from the
    // grab as 0xFF0000.
    win::HBRUSH red = win::CreateSolidBrush(0x0000FF);
    // FillRect leaves out the right and bottom edges, so the red ends at column 49 and (60, 10)
    // keeps the background.
    win::RECT r{5, 5, 50, 40};
    win::FillRect(box_->hDC(), &r, red);
    win::DeleteObject(red);
    // Drawing goes to the persistent picture; Refresh brings it to the window, where the grab can
    // see it.
    box_->Refresh();
    EXPECT_EQ(at(10, 10), 0xFF0000u);  // QRgb is 0xRRGGBB
    EXPECT_EQ(at(60, 10), 0xFFFFFFu);
    // Covered and shown again, the picture comes back from the persistent
    // copy (no Paint is raised).
    int paints = 0;
    box_->Paint = [&](int) { ++paints; };
    box_->SetVisible(false);
    box_->SetVisible(true);
    pump();
    EXPECT_EQ(at(10, 10), 0xFF0000u);
    EXPECT_EQ(paints, 0);
    // Cls clears to BackColor.
    box_->Cls();
    box_->Refresh();
    EXPECT_EQ(at(10, 10), 0xFFFFFFu);
}

TEST_F(PictureBoxes, PaintIsRaisedForTheUncoveredStrips) {
    auto& holder = form_.Add<PictureBox>("picHolder");
    holder.SetBorderStyle(0);
    // The holder is the visible opening: the larger page inside is clipped to these 300 x 200
    // pixels.
    holder.Move(3000, 0, 4500, 3000);  // 300 x 200
    auto& inner = form_.Add<PictureBox>("picPage", &holder);
    inner.SetBorderStyle(0);
    inner.SetScaleMode(vbPixels);
    std::vector<win::RECT> rects;
    inner.Paint = [&](int) { rects.push_back(inner.PaintRect()); };
    inner.Move(0, 0, 15000, 15000);  // 1000 x 1000 pixels
    pump();
    ASSERT_FALSE(rects.empty());
    // The first showing paints too; those rectangles are dropped so that the next ones come from
    // the move alone.
    rects.clear();
    auto same = [](const win::RECT& a, const win::RECT& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    inner.Move(-1500, 0);  // 100 pixels to the left
    pump();
    // Columns 0 to 300 of the page were visible, now 100 to 400 are. The first 200 columns of the
    // opening can be kept, and one Paint covers the new strip from 300 to 400.
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_TRUE(same(rects[0], win::RECT{300, 0, 400, 200}))
        << rects[0].left << "," << rects[0].top << "," << rects[0].right << "," << rects[0].bottom;
    rects.clear();
    // The page moves up by 50 pixels, as 750 / 15 = 50. Rows 50 to 250 are now visible, so the new
    // strip is rows 200 to 250 across columns 100 to 400.
    inner.Move(-1500, -750);
    pump();
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_TRUE(same(rects[0], win::RECT{100, 200, 400, 250}))
        << rects[0].left << "," << rects[0].top << "," << rects[0].right << "," << rects[0].bottom;
}

TEST_F(PictureBoxes, NotXorDottedOutlineTwiceLeavesThePixels) {
    box_->SetAutoRedraw(true);
    box_->SetScaleMode(vbPixels);
    box_->SetBackColor(0x336699);
    box_->Line(20, 20, 120, 90, 0x00FF00, vbLineBF);
    box_->Refresh();
    QImage before = grab(box_->hWnd());
    // This mode combines pen and screen so that the same drawing done twice gives back the first
    // pixels: with the black pen a pixel d becomes its inverse, then d again.
    box_->SetDrawMode(vbNotXorPen);
    box_->SetDrawStyle(vbDot);
    // Dotted pens need a width of 1; a wider GDI pen of this style draws solid.
    box_->SetDrawWidth(1);
    box_->Line(10, 10, 150, 100, 0, vbLineB);
    box_->Refresh();
    QImage between = grab(box_->hWnd());
    // Without this check the test would also pass if the outline drew nothing at all.
    EXPECT_NE(between, before);
    box_->Line(10, 10, 150, 100, 0, vbLineB);
    box_->Refresh();
    EXPECT_EQ(grab(box_->hWnd()), before);
}

TEST_F(PictureBoxes, TwipsDrawingLandsOnRoundedPixels) {
    box_->SetAutoRedraw(true);
    box_->SetBackColor(0xFFFFFF);
    box_->SetForeColor(0);
    // 157.5 twips are 10.5 pixels: 10; 172.5 are 11.5: 12.
    box_->Line(157.5f, 300, 1500, 300);
    // The half goes to the even neighbour, so pixel 12 is set and pixel 11 stays white. The row is
    // 600 / 15 = 40.
    box_->PSet(172.5f, 600);
    box_->Circle(1500, 1500, 750);  // centre (100, 100), radius 50
    box_->Refresh();
    EXPECT_EQ(at(10, 20), 0u);
    EXPECT_EQ(at(9, 20), 0xFFFFFFu);
    EXPECT_EQ(at(50, 20), 0u);
    EXPECT_EQ(at(12, 40), 0u);
    EXPECT_EQ(at(11, 40), 0xFFFFFFu);
    // The rightmost point is 100 + 50 = 150 and the topmost is 100 - 50 = 50. The centre stays
    // white because the circle is not filled.
    EXPECT_EQ(at(150, 100), 0u);
    EXPECT_EQ(at(100, 50), 0u);
    EXPECT_EQ(at(100, 100), 0xFFFFFFu);
    // The circle leaves the current point at its centre; the PSet before it was at 172.5.
    EXPECT_EQ(box_->CurrentX(), 1500.0f);
}

TEST_F(PictureBoxes, MouseEventsInTheBoxScale) {
    struct Ev {
        int index, button, shift;
        float x, y;
    };
    std::vector<Ev> downs, ups;
    box_->MouseDown = [&](int i, int b, int s, float x, float y) {
        downs.push_back({i, b, s, x, y});
    };
    box_->MouseUp = [&](int i, int b, int s, float x, float y) { ups.push_back({i, b, s, x, y}); };
    // In pixel scale the handler gets the mouse position unchanged, (30, 40).
    box_->SetScaleMode(vbPixels);
    usertest::mousePress(box_->hWnd(), QPoint(30, 40), Qt::LeftButton, Qt::ShiftModifier);
    usertest::mouseRelease(box_->hWnd(), QPoint(30, 40), Qt::LeftButton, Qt::ShiftModifier);
    pump();
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].index, -1);
    EXPECT_EQ(downs[0].button, vbLeftButton);
    EXPECT_EQ(downs[0].shift, vbShiftMask);
    EXPECT_EQ(downs[0].x, 30.0f);
    EXPECT_EQ(downs[0].y, 40.0f);
    // The change of scale applies to the next event: pixel (3, 4) arrives as 3 * 15 = 45 and 4 *
    // 15 = 60 twips.
    box_->SetScaleMode(vbTwips);
    usertest::mousePress(box_->hWnd(), QPoint(3, 4), Qt::RightButton, Qt::ControlModifier);
    usertest::mouseRelease(box_->hWnd(), QPoint(3, 4), Qt::RightButton);
    pump();
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_EQ(downs[1].button, vbRightButton);
    EXPECT_EQ(downs[1].shift, vbCtrlMask);
    EXPECT_EQ(downs[1].x, 45.0f);
    EXPECT_EQ(downs[1].y, 60.0f);
    ASSERT_EQ(ups.size(), 2u);
    EXPECT_EQ(ups[1].button, vbRightButton);
}

TEST_F(PictureBoxes, HandleCanBeSubclassed) {
    // A window procedure is a plain function pointer, so the lambda cannot capture, and the count
    // and the previous procedure have to be static. The count is set to zero again because a
    // static keeps its value if the test is repeated.
    static int paints = 0;
    paints = 0;
    static win::WNDPROC previous = nullptr;
    previous = reinterpret_cast<win::WNDPROC>(win::SetWindowLongPtrA(
        box_->hWnd(), win::GWLP_WNDPROC,
        reinterpret_cast<win::LONG_PTR>(
            +[](win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
                if (m == win::WM_PAINT) {
                    win::RECT r{};
                    // The update region is read before the message is passed on, since painting
                    // validates it and would leave nothing to find.
                    if (win::GetUpdateRect(h, &r, win::FALSE)) ++paints;
                }
                // Every message goes on to the box's own procedure, which still does the painting.
                return win::CallWindowProcA(previous, h, m, w, l);
            })));
    ASSERT_NE(previous, nullptr);
    win::InvalidateRect(box_->hWnd(), nullptr, win::TRUE);
    pump();
    EXPECT_GE(paints, 1);
}

}  // namespace
}  // namespace formstest
