// The special controls on the main test template: swatches drawn in the
// control after their button and the colour dialog behind it, the font
// chooser's dialog and sizes, the icon scroller, the bitmap button's
// placement by pixels, and the progress bar's one message per position.
#include <qvtest/scripted_ui.h>
#include <win/controls.h>
#include <win/cursor.h>
#include <win/dc.h>
#include <win/paint.h>
#include <win/scrollbar.h>
#include <win/subclass.h>
#include <win/window.h>

#include "control/framework/specialcontrols.h"
#include "framework_test.h"
#include "qt_input.h"

using namespace dsq;
using namespace dsqtest;
using namespace win;

namespace {

QRgb rgb(int r, int g, int b) {
    return qRgb(r, g, b);
}

// Whether any event of the id reached OnControlEvent.
bool anyEvent(const ProbeDialog& d, uint16_t id) {
    for (const auto& e : d.events)
        if (e.id == id) return true;
    return false;
}

// The grabbed pixel's alpha is forced to opaque, because qRgb yields alpha 255 and the comparisons
// cover the whole 32-bit value.
QRgb pixel(HWND control, int x, int y) {
    return usertest::grab(control).pixel(x, y) | 0xFF000000u;
}

class SpecialControls : public FrameworkTest {};

TEST_F(SpecialControls, SwatchesDrawTheirColourInTheControlAfterTheirButton) {
    ProbeDialog& d = openMain();
    d.AttachColourSwatch(kSwatchA);
    d.AttachColourSwatch(kSwatchB);
    EXPECT_EQ(d.swatches[0].buttonId, kSwatchA);
    EXPECT_EQ(d.swatches[1].buttonId, kSwatchB);
    // The coloured area is a separate control whose id is its button's id plus one.
    const HWND a = GetDlgItem(d.m_hWnd, kSwatchA + 1), b = GetDlgItem(d.m_hWnd, kSwatchB + 1);
    // UpdateWindow paints the invalidated swatch at once, so the pixel read below doesn't depend
    // on the message loop running.
    InvalidateRect(a, nullptr, TRUE);
    UpdateWindow(a);
    d.SetSwatchColour(kSwatchB, 0x0000FF);  // red
    RECT r{};
    GetClientRect(b, &r);
    EXPECT_EQ(pixel(b, r.right / 2, r.bottom / 2), rgb(255, 0, 0));
    EXPECT_EQ(pixel(b, 0, 0), rgb(0, 0, 0));                       // the black edge
    EXPECT_EQ(pixel(a, r.right / 2, r.bottom / 2), rgb(0, 0, 0));  // black at first
    // Starts at a value that is neither expected colour, so a read that leaves the variable alone
    // would be noticed.
    COLORREF c = 1;
    d.GetSwatchColour(c, kSwatchB);
    EXPECT_EQ(c, 0x0000FFu);
    d.GetSwatchColour(c, kSwatchA);
    EXPECT_EQ(c, 0u);
    // An id of neither slot reads black and sets nothing.
    d.SetSwatchColour(kFindNext, 0x00FF00);
    d.GetSwatchColour(c, kFindNext);
    EXPECT_EQ(c, 0u);
    // Reading kSwatchB again shows that the set for the unknown id did not land in an occupied
    // slot.
    d.GetSwatchColour(c, kSwatchB);
    EXPECT_EQ(c, 0x0000FFu);
}

TEST_F(SpecialControls, ASwatchButtonOpensTheColourDialogWithItsColour) {
    ProbeDialog& d = openMain();
    d.AttachColourSwatch(kSwatchA);
    d.SetSwatchColour(kSwatchA, 0x00FF00);
    // Answers are queued before the click because the dialog is opened while the click is being
    // handled. They are used in order: the first picks a colour, and the second, marked true, is a
    // cancel.
    qvtest::ScriptedUi ui;
    ui.answerColorDialog({false, 0x336699, {}});
    // The cancelled answer carries a colour of its own, so taking it by mistake would change the
    // swatch and fail the check below.
    ui.answerColorDialog({true, 0x111111, {}});
    const HWND button = GetDlgItem(d.m_hWnd, kSwatchA);
    usertest::click(button, QPoint(5, 5));
    usertest::pump();
    ASSERT_EQ(ui.colorDialogs().size(), 1u);
    EXPECT_EQ(ui.colorDialogs()[0].initial, 0x00FF00u);
    // CC_RGBINIT is the one flag allowed here; with any other flag set, the masked value would not
    // be zero.
    EXPECT_EQ(ui.colorDialogs()[0].flags & ~DWORD(CC_RGBINIT), 0u);
    COLORREF c = 0;
    d.GetSwatchColour(c, kSwatchA);
    EXPECT_EQ(c, 0x336699u);
    const HWND swatch = GetDlgItem(d.m_hWnd, kSwatchA + 1);
    RECT r{};
    GetClientRect(swatch, &r);
    // A COLORREF holds red in its lowest byte: 0x336699 is blue 0x33, green 0x66 and red 0x99,
    // hence the reversed order in rgb().
    EXPECT_EQ(pixel(swatch, r.right / 2, r.bottom / 2), rgb(0x99, 0x66, 0x33));
    // Cancel keeps the colour; the click reaches no hook.
    usertest::click(button, QPoint(5, 5));
    usertest::pump();
    ASSERT_EQ(ui.colorDialogs().size(), 2u);
    EXPECT_EQ(ui.colorDialogs()[1].initial, 0x336699u);
    d.GetSwatchColour(c, kSwatchA);
    EXPECT_EQ(c, 0x336699u);
    EXPECT_FALSE(anyEvent(d, kSwatchA));
    EXPECT_TRUE(d.hooks.empty());
}

TEST_F(SpecialControls, AFurtherSwatchTakesTheLastSlotAndAFailedAttachLeavesItFree) {
    ProbeDialog& d = openMain();
    d.AttachColourSwatch(kSwatchA);
    d.AttachColourSwatch(kFontButton + 200);  // no control 231: the slot stays free
    EXPECT_EQ(d.swatches[1].buttonId, 0);
    EXPECT_FALSE(d.swatches[1].window);
    d.AttachColourSwatch(kSwatchB);
    // The swatch belonging to this id is kIconStatic itself, one id higher, so the attach finds a
    // control. With both slots in use, the second is replaced and the first stays.
    d.AttachColourSwatch(kIconStatic - 1);  // takes over the second slot
    EXPECT_EQ(d.swatches[0].buttonId, kSwatchA);
    EXPECT_EQ(d.swatches[1].buttonId, kIconStatic - 1);
    // Pushed out of its slot, kSwatchB reports kind 1, whereas an attached font button reports 0
    // in the font chooser test.
    EXPECT_EQ(d.GetControlKind(kSwatchB), 1);
}

// The height is the negated size in pixels, points * dpi / 72: 12 points at 96 dpi give -16, and 8
// points at 120 dpi give 13.33, so -13. A negative size turns the sign round. For 30000 points the
// 16.16 value still fits in 32 bits, but its product with 96 does not, so that case needs a wider
// intermediate.
TEST_F(SpecialControls, FontHeightsFromPointSizes) {
    const struct {
        int32_t size;  // 16.16 points
        int32_t dpi;
        LONG height;
    } cases[] = {
        {12 << 16, 96, -16}, {(105 << 16) / 10, 96, -14}, {-(12 << 16), 96, 16},
        {8 << 16, 120, -13}, {400 << 16, 96, -533},       {30000 << 16, 96, -40000},
        {0, 96, 0},
    };
    for (const auto& c : cases) {
        FontChoiceC choice;
        choice.size = c.size;
        EXPECT_EQ(FontChoiceLogFont(choice, c.dpi).lfHeight, c.height) << c.size << " " << c.dpi;
    }
    FontChoiceC choice;
    // lfFaceName has room for 32 characters including the terminator, so a name of 40 must be cut
    // to 31.
    choice.faceName = std::string(40, 'F');
    choice.weight = 700;
    choice.italic = 1;
    choice.strikeOut = 1;
    const LOGFONTA font = FontChoiceLogFont(choice, 96);
    EXPECT_EQ(std::string(font.lfFaceName), std::string(31, 'F'));
    EXPECT_EQ(font.lfWeight, 700);
    EXPECT_EQ(font.lfItalic, 1);
    EXPECT_EQ(font.lfUnderline, 0);
    EXPECT_EQ(font.lfStrikeOut, 1);
}

TEST_F(SpecialControls, TheFontChooserOpensTheFontDialogAndKeepsTheChoice) {
    ProbeDialog& d = openMain();
    d.AttachFontChooser(kFontButton);
    EXPECT_EQ(d.GetControlKind(kFontButton), 0);
    FontChoiceC choice;
    choice.faceName = "Liberation Sans";
    choice.weight = 400;
    choice.size = 12 << 16;
    d.SetFontChoice(choice);
    const HWND desktop = GetDesktopWindow();
    const HDC screen = GetDC(desktop);
    // The sizes expected below assume this resolution. At 96 dpi 12 points are exactly 16 pixels
    // and 10.5 points exactly 14, so passing through a pixel height loses nothing.
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
    ReleaseDC(desktop, screen);

    qvtest::ScriptedUi ui;
    FontDialogAnswer answer;
    answer.face = "Liberation Serif";
    answer.italic = true;
    answer.bold = true;
    // Dialog sizes are in tenths of a point and the stored size in 16.16 points: 105 becomes 10.5
    // * 65536 = 688128, while the initial 12 << 16 is shown as 120.
    answer.pointTenths = 105;
    ui.answerFontDialog(answer);
    usertest::click(GetDlgItem(d.m_hWnd, kFontButton), QPoint(5, 5));
    usertest::pump();
    ASSERT_EQ(ui.fontDialogs().size(), 1u);
    const FontDialogRequest& shown = ui.fontDialogs()[0];
    EXPECT_EQ(shown.pointTenths, 120);
    EXPECT_EQ(shown.face, "Liberation Sans");
    // The bits of the mask must all be set; other flags are left open.
    EXPECT_EQ(shown.flags & 0x40041u, 0x40041u);
    FontChoiceC out;
    d.GetFontChoice(out);
    EXPECT_EQ(out.faceName, "Liberation Serif");
    EXPECT_EQ(out.size, (105 << 16) / 10);
    EXPECT_EQ(out.italic, 1);
    EXPECT_EQ(out.underline, 0);
    // The dialog answers only "bold", so the test accepts a range of weights instead of one exact
    // number.
    EXPECT_GE(out.weight, 600);
    EXPECT_FALSE(anyEvent(d, kFontButton));

    // Cancel keeps it.
    usertest::click(GetDlgItem(d.m_hWnd, kFontButton), QPoint(5, 5));
    usertest::pump();
    // Just one answer was queued, so this second dialog gets none and counts as cancelled; it is
    // still recorded.
    ASSERT_EQ(ui.fontDialogs().size(), 2u);
    d.GetFontChoice(out);
    EXPECT_EQ(out.size, (105 << 16) / 10);
}

TEST_F(SpecialControls, TheIconScrollerShowsOneIconOfItsList) {
    ProbeDialog& d = openMain();
    const HWND picture = GetDlgItem(d.m_hWnd, kIconStatic);
    const HWND bar = GetDlgItem(d.m_hWnd, kIconStatic + 1);
    // Sends the dialog what a scroll bar would send its parent: code in the low word, thumb
    // position in the high word, the bar's handle in lParam. SendMessageA returns after handling,
    // so results can be checked directly.
    auto scroll = [&](WORD code, WORD position = 0) {
        SendMessageA(d.m_hWnd, WM_HSCROLL, MAKEWPARAM(code, position), LPARAM(bar.value));
    };
    auto shown = [&] { return HICON(uint32_t(SendMessageA(picture, STM_GETICON, 0, 0))); };
    // Icons are compared by handle, which relies on LoadIconA returning the same handle each time
    // it loads the same resource.
    auto icon = [&](int i) { return LoadIconA(ThisModule(), MAKEINTRESOURCEA(kIcons[i])); };

    // No list yet: scrolling is ignored.
    scroll(SB_BOTTOM);
    EXPECT_EQ(d.GetIconIndex(), 0);
    EXPECT_FALSE(shown());

    d.SetIconList(kIconStatic, {kIcons[0], kIcons[1], kIcons[2]});
    EXPECT_EQ(d.GetIconIndex(), 0);
    EXPECT_EQ(shown(), icon(0));
    int low = -1, high = -1;
    GetScrollRange(bar, SB_CTL, &low, &high);
    EXPECT_EQ(low, 0);
    // The range ends at the last index, not at the count: three icons give 0 to 2.
    EXPECT_EQ(high, 2);
    // Each row starts from the index the previous one left, so the order matters. SB_LINEDOWN at 2
    // and SB_LINEUP at 0 stay put, a page moves by one icon (0 to 1), a thumb position of 9 is
    // held to 2, and SB_ENDSCROLL changes nothing.
    const struct {
        WORD code;
        WORD position;
        int32_t index;
    } steps[] = {{SB_BOTTOM, 0, 2},        {SB_LINEDOWN, 0, 2}, {SB_TOP, 0, 0},
                 {SB_LINEUP, 0, 0},        {SB_PAGEDOWN, 0, 1}, {SB_THUMBTRACK, 9, 2},
                 {SB_THUMBPOSITION, 0, 0}, {SB_ENDSCROLL, 0, 0}};
    for (const auto& s : steps) {
        scroll(s.code, s.position);
        EXPECT_EQ(d.GetIconIndex(), s.index) << s.code;
        EXPECT_EQ(GetScrollPos(bar, SB_CTL), s.index) << s.code;
        EXPECT_EQ(shown(), icon(s.index)) << s.code;
    }
    // A real click on the bar's right arrow: one icon on.
    RECT r{};
    GetClientRect(bar, &r);
    // Four pixels in from the right edge lies on the arrow. The table above ended at index 0, so
    // one step must give 1.
    usertest::click(bar, QPoint(r.right - 4, r.bottom / 2));
    usertest::pump();
    EXPECT_EQ(d.GetIconIndex(), 1);
    EXPECT_EQ(shown(), icon(1));

    // The static's enabled state is its scroll bar's.
    d.EnableControl(kIconStatic, 0);
    EXPECT_FALSE(IsWindowEnabled(bar));
    EXPECT_TRUE(IsWindowEnabled(picture));
    d.EnableControl(kIconStatic, 1);
    EXPECT_TRUE(IsWindowEnabled(bar));
}

TEST_F(SpecialControls, AnEmptyIconListShowsNothing) {
    ProbeDialog& d = openMain();
    const HWND bar = GetDlgItem(d.m_hWnd, kIconStatic + 1);
    d.SetIconList(kIconStatic, {});
    // In an empty list the last index would be -1, so jumping to the bottom must leave the index
    // at 0. This also sends the vertical message, where the test above uses the horizontal one.
    SendMessageA(d.m_hWnd, WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0), LPARAM(bar.value));
    EXPECT_EQ(d.GetIconIndex(), 0);
    EXPECT_FALSE(SendDlgItemMessageA(d.m_hWnd, kIconStatic, STM_GETICON, 0, 0));
}

// The bitmap is 32 by 32, red on the left half and blue on the right. The 40 by 20 control is too
// low for it, so it is stretched over the full area and the colours meet at x = 20. In the 40 by
// 40 control it keeps its size with a margin of (40 - 32) / 2 = 4, covering pixels 4 to 35.
TEST_F(SpecialControls, ABitmapIsStretchedWhenItDoesNotFitElseCentred) {
    ProbeDialog& d = openMain();
    const HWND wide = GetDlgItem(d.m_hWnd, kWideBitmap);
    const HWND square = GetDlgItem(d.m_hWnd, kSquareBitmap);
    // The sizes are set before the attach and the queue is pumped, so the buttons are drawn at
    // their final size.
    sizeControl(wide, 40, 20);
    sizeControl(square, 40, 40);
    usertest::pump();

    d.AttachBitmapButton(kWideBitmap, kBitmap);
    ASSERT_TRUE(d.bitmapButton);
    InvalidateRect(wide, nullptr, TRUE);
    UpdateWindow(wide);
    const QRgb red = rgb(255, 0, 0), blue = rgb(0, 0, 255), face = rgb(0xC0, 0xC0, 0xC0);
    EXPECT_EQ(pixel(wide, 0, 0), red);
    EXPECT_EQ(pixel(wide, 19, 10), red);
    EXPECT_EQ(pixel(wide, 20, 10), blue);
    EXPECT_EQ(pixel(wide, 39, 19), blue);

    // A further attach takes over the slot.
    d.AttachBitmapButton(kSquareBitmap, kBitmap);
    InvalidateRect(square, nullptr, TRUE);
    UpdateWindow(square);
    EXPECT_EQ(pixel(square, 4, 4), red);
    EXPECT_EQ(pixel(square, 19, 35), red);
    EXPECT_EQ(pixel(square, 20, 4), blue);
    EXPECT_EQ(pixel(square, 35, 35), blue);
    // These points lie just outside the corners of the centred bitmap and on the control's edges,
    // where the button face must show.
    for (QPoint p : {QPoint(3, 3), QPoint(36, 36), QPoint(0, 20), QPoint(39, 0)})
        EXPECT_EQ(pixel(square, p.x(), p.y()), face) << p.x() << "," << p.y();

    // No control, or no such bitmap: nothing kept, nothing drawn.
    d.AttachBitmapButton(555, kBitmap);
    // The slot held the square button until now, so a failed attach also clears what was there
    // before.
    EXPECT_FALSE(d.bitmapButton);
}

// A global, since the subclass procedure is a plain function. The test resets it before counting.
int setPositions = 0;
LRESULT countSetPos(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    if (message == PBM_SETPOS) ++setPositions;
    // The message is passed on after counting; otherwise the bar would never take the position
    // that PBM_GETPOS reads back.
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

TEST_F(SpecialControls, TheProgressBarGetsOneMessagePerPosition) {
    ProbeDialog& d = openMain();
    d.SetProgress(10);  // none attached: nothing
    const HWND bar = GetDlgItem(d.m_hWnd, kProgress);
    d.AttachProgressBar(kProgress);
    ASSERT_TRUE(d.progressBar);
    // The counter is hooked in after the attach, so messages sent while attaching are not counted.
    ASSERT_TRUE(SetWindowSubclass(bar, countSetPos, 1, 0));
    setPositions = 0;
    d.SetProgress(30);
    d.SetProgress(30);
    // The second 30 equals the current position and sends nothing. The later 60 and 0 bring the
    // total to 3, so 0 is sent like any other position.
    EXPECT_EQ(setPositions, 1);
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 30);
    d.SetProgress(60);
    d.SetProgress(0);
    EXPECT_EQ(setPositions, 3);
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 0);
    // Removed while the bar still exists, so the procedure does not outlast the test.
    RemoveWindowSubclass(bar, countSetPos, 1);
    d.AttachProgressBar(555);
    EXPECT_FALSE(d.progressBar);
}

}  // namespace
