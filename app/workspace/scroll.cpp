// Scrolling a wrapper page: which bars show and how far they reach, the box
// position a bar value gives, and the bars' handlers.
#include <forms/controlarray.h>
#include <forms/loop.h>
#include <forms/twips.h>

#include <algorithm>
#include <cmath>

#include "frmImaging.h"
#include "frmImaging_status.h"
#include "workspace/doctable.h"
#include "workspace/view.h"

namespace qvimage {

using namespace win::forms;

namespace {

HScrollBar& hbar(int slot) {
    return (*frmImaging.picHScroll)(slot);
}
VScrollBar& vbar(int slot) {
    return (*frmImaging.picVScroll)(slot);
}
PictureBox& box(int slot) {
    return (*frmImaging.picEdit)(slot);
}

// The bar's value as a position: round((scaled - view) / 4 + 1).
int reach(double scaled, double view) {
    // The extra 1 leaves a last value past the full steps, which the box position functions treat
    // as the exact end. A page of 1000 pixels in a view of 600 gives 400 / 4 + 1 = 101, while 100
    // steps already cover the 400 pixels.
    return RoundHalfEven((scaled - view) / kScrollUnit + 1);
}

// Callers may compute values outside the bar's range, even negative ones, such as -2 for a page of
// 590 in a view of 600. std::clamp needs Min <= Max, which LayoutScrollBars ensures for a bar it
// shows: Min is 0 and Max at least 1.
void setValueClamped(ScrollBarControl& bar, int value) {
    bar.SetValue(std::clamp(value, bar.Min(), bar.Max()));
}

void moveBoxFromBar(int slot, bool horizontal) {
    if (horizontal)
        box(slot).SetLeft(BoxLeftFromBar(int16_t(slot)));
    else
        box(slot).SetTop(BoxTopFromBar(int16_t(slot)));
}

void change(int slot, bool horizontal) {
    HideStatusPopup();
    const ScrollBarControl& bar = horizontal ? static_cast<ScrollBarControl&>(hbar(slot))
                                             : static_cast<ScrollBarControl&>(vbar(slot));
    // A tag means that code is setting the value, in ScrollToSelection or during a drag, and the
    // box must not follow from here.
    if (!bar.Tag().empty()) return;
    const DocumentRecord& d = DocumentTable[size_t(slot)];
    const bool outline = !d.PageFitsView && d.HasSelection;
    // The outline is drawn in NOT-XOR, so this call takes it off the picture before the box moves.
    // The second call puts it back, after DoEvents has let pending paints run; otherwise they
    // could paint over half of it.
    if (outline) DrawSelectionOutline(int16_t(slot));
    moveBoxFromBar(slot, horizontal);
    if (d.PageFitsView) {
        box(slot).Refresh();
        return;
    }
    if (outline) {
        DoEvents();
        DrawSelectionOutline(int16_t(slot));
    }
}

void scroll(int slot, bool horizontal) {
    HideStatusPopup();
    // Only pages with PageFitsView follow the thumb while it is dragged. The others wait for the
    // Change event, where the outline is handled too.
    if (!DocumentTable[size_t(slot)].PageFitsView) return;
    moveBoxFromBar(slot, horizontal);
    box(slot).Refresh();
}

}  // namespace

int ViewWidthPixels() {
    return RoundHalfEven(frmImaging.EditContainer->ScaleWidth() / TwipsPerPixelX());
}

int ViewHeightPixels() {
    return RoundHalfEven(frmImaging.EditContainer->ScaleHeight() / TwipsPerPixelY());
}

void LayoutScrollBars(int16_t slot) {
    const DocumentRecord& d = DocumentTable[size_t(slot)];
    PictureBox& area = *frmImaging.EditContainer;
    HScrollBar& h = hbar(slot);
    VScrollBar& v = vbar(slot);
    PictureBox& corner = *frmImaging.picCoverCorner;
    const int viewW = ViewWidthPixels(), viewH = ViewHeightPixels();
    const double vbarW = v.Width() / TwipsPerPixelX();
    const double hbarH = h.Height() / TwipsPerPixelY();
    // 1: the page is larger than the view. 2: it fits, but not beside the other bar. 0: it fits
    // either way. With a view of 600 and a bar of 16, widths of 700, 590 and 500 give 1, 2 and 0.
    const int hs = viewW < d.ScaledWidth ? 1 : d.ScaledWidth > viewW - vbarW ? 2 : 0;
    const int vs = viewH < d.ScaledHeight ? 1 : d.ScaledHeight > viewH - hbarH ? 2 : 0;
    // State 2 needs a bar only when the other axis is in state 1 and its bar takes up room. If
    // both axes are in state 2, neither bar shows, as the whole page fits without them.
    const bool showV = vs == 1 || (vs == 2 && hs == 1);
    const bool showH = hs == 1 || (hs == 2 && vs == 1);
    if (!(showV && showH)) corner.SetVisible(false);
    if (showV) {
        v.Move(area.ScaleWidth() - v.Width(), area.ScaleTop(), v.Width(),
               showH ? area.ScaleHeight() - h.Height() : area.ScaleHeight());
        v.SetMin(0);
        // In state 2 the page overflows only because of the other bar, so that bar's height comes
        // off the view. A height of 590 in 600 with a bar of 16 gives (590 - 584) / 4 + 1 = 2.5,
        // rounded to 2; without it Max would be negative.
        const double extra = vs == 2 && hs == 1 ? hbarH : 0;
        v.SetMax(reach(d.ScaledHeight, viewH - extra));
        if (v.Value() > (d.ScaledHeight - viewH) / double(kScrollUnit) + 1)
            setValueClamped(v, reach(d.ScaledHeight, viewH));
        v.SetVisible(true);
        v.ZOrder(0);
    } else {
        // A hidden bar goes back to 0, so it starts at the page's near edge when it is next shown.
        v.SetValue(0);
        v.SetVisible(false);
    }
    if (showH) {
        if (showV) {
            h.Move(area.ScaleLeft(), area.ScaleHeight() - h.Height(), area.ScaleWidth() - v.Width(),
                   h.Height());
            // The corner covers the square where the bars meet. Its top relies on the height that
            // v.Move has just set.
            corner.Move(area.ScaleWidth() - v.Width(), area.ScaleTop() + v.Height(), v.Width(),
                        h.Height());
            corner.SetVisible(true);
            corner.ZOrder(0);
        } else {
            h.Move(area.ScaleLeft(), area.ScaleHeight() - h.Height(), area.ScaleWidth(),
                   h.Height());
        }
        h.SetMin(0);
        const double extra = hs == 2 && vs == 1 ? vbarW : 0;
        h.SetMax(reach(d.ScaledWidth, viewW - extra));
        if (h.Value() > h.Max()) h.SetValue(h.Max());
        h.SetVisible(true);
        h.ZOrder(0);
    } else {
        h.SetValue(0);
        h.SetVisible(false);
    }
}

void ScrollToSelection(int16_t slot, float oldZoom) {
    const DocumentRecord& d = DocumentTable[size_t(slot)];
    // A zoom of 0 has no drawn selection to convert and would divide by zero below.
    if (oldZoom == 0) return;
    const auto bring = [&](ScrollBarControl& bar, int32_t corner) {
        if (!bar.Visible()) return;
        // The tag makes change() return early, so the box stays put; the caller places it from the
        // new bar values.
        bar.SetTag("NoUpdate");
        // d.Zoom and the bar's range must already be those of the new zoom. A corner at 300 drawn
        // at zoom 50 lies at 600 for zoom 100, which is bar value 150.
        setValueClamped(bar, RoundHalfEven(corner / double(oldZoom) * d.Zoom / kScrollUnit));
        bar.SetTag("");
    };
    bring(hbar(slot), d.SelectionRect.Left);
    bring(vbar(slot), d.SelectionRect.Top);
}

float BoxLeftFromBar(int16_t slot) {
    const DocumentRecord& d = DocumentTable[size_t(slot)];
    const HScrollBar& h = hbar(slot);
    const float left = frmImaging.EditContainer->ScaleLeft();
    // At Max the page's far edge is lined up with the bar's far end instead of counting steps.
    // With 1000 pixels, a 600 pixel bar and 15 twips a pixel, left is 6000 twips (400 pixels)
    // before the area's start; 101 steps would give 404 and leave a gap.
    if (h.Value() == h.Max()) return left - (d.ScaledWidth * TwipsPerPixelX() - h.Width());
    return left - h.Value() * TwipsPerPixelX() * kScrollUnit;
}

float BoxTopFromBar(int16_t slot) {
    const DocumentRecord& d = DocumentTable[size_t(slot)];
    const VScrollBar& v = vbar(slot);
    const float top = frmImaging.EditContainer->ScaleTop();
    if (v.Value() == v.Max()) return top - (d.ScaledHeight * TwipsPerPixelY() - v.Height());
    return top - v.Value() * TwipsPerPixelY() * kScrollUnit;
}

void picHScroll_Change(int slot) {
    change(slot, true);
}
void picVScroll_Change(int slot) {
    change(slot, false);
}
void picHScroll_Scroll(int slot) {
    scroll(slot, true);
}
void picVScroll_Scroll(int slot) {
    scroll(slot, false);
}

}  // namespace qvimage
