// Drawing a wrapper page: the zoom, the box and its bars, the draw itself
// and the repaint of exposed parts.
#include <forms/controlarray.h>
#include <forms/error.h>
#include <forms/helpers.h>
#include <forms/runtime.h>
#include <forms/twips.h>
#include <pagewrap/korvanta.h>

#include <cmath>
#include <utility>

#include "ctlcalls.h"
#include "frmImaging.h"
#include "frmImaging_status.h"
#include "frmMKP.h"
#include "helpers.h"
#include "later_calls.h"
#include "settings.h"
#include "workspace/doctable.h"
#include "workspace/view.h"

namespace qvimage {

using namespace win::forms;

namespace {

// Draws wrapper pages into the picture box of their slot. RenderPage settles the zoom, derives the
// scaled size, lays out the bars, places the box and only then draws, each step reading what the
// one before left in the DocumentRecord. picEdit_Paint redraws exposed parts later from the same
// page handle and scaled size. Both go through one function that shows the call to an optional
// observer before the library gets it.
std::function<void(const RenderCall&)>& spy() {
    static std::function<void(const RenderCall&)> s;
    return s;
}

void render(int16_t slot, int32_t flags, const Rect32& r) {
    DocumentRecord& d = DocumentTable[size_t(slot)];
    PictureBox& box = (*frmImaging.picEdit)(slot);
    RenderCall call;
    call.dc = box.hDC();
    call.page = d.PageHandle;
    call.height = d.ScaledHeight;
    call.width = d.ScaledWidth;
    call.flags = flags;
    // The clip is in pixels of the box, not of the window, so it moves with the scroll position.
    call.clip = win::RECT{r.Left, r.Top, r.Right, r.Bottom};
    if (spy()) spy()(call);
    Render(call.dc, call.page, call.height, call.width, call.flags, 0, &call.clip);
}

int scaled(float zoom, int32_t pixels) {
    return RoundHalfEven(double(zoom) / 100.0 * pixels);
}

// A fitted zoom: one decimal, truncated.
float fitted(double view, int32_t page) {
    // An 800 pixel view and a 1700 pixel page give 470.58, cut to 47.0 percent and 799 pixels.
    // Rounding to 47.1 would give 801 and overflow the view.
    return float(Fix(view / page * 1000.0) / 10.0);
}

float fitWidth(const DocumentRecord& d, double viewW, double viewH, double vbarW) {
    float zoom = fitted(viewW, d.PageInfo.width);
    // A page too high at this zoom needs the vertical bar, which narrows the view. Page 1600 by
    // 2400, view 800 by 600, bar 16: 50.0 gives height 1200, so the width is fitted to 784 and the
    // zoom is 49.0.
    if (scaled(zoom, d.PageInfo.height) > viewH) zoom = fitted(viewW - vbarW, d.PageInfo.width);
    return zoom;
}

float fitHeight(const DocumentRecord& d, double viewW, double viewH, double hbarH) {
    float zoom = fitted(viewH, d.PageInfo.height);
    if (scaled(zoom, d.PageInfo.width) > viewW) zoom = fitted(viewH - hbarH, d.PageInfo.height);
    return zoom;
}

// Step 5 for zoom 0; false when nothing is to be drawn.
bool zoomByFitMode(int16_t slot, DocumentRecord& d, int viewW, int viewH) {
    const double vbarW = (*frmImaging.picVScroll)(slot).Width() / TwipsPerPixelX();
    const double hbarH = (*frmImaging.picHScroll)(slot).Height() / TwipsPerPixelY();
    // Without a page size the zoom stays as it is, and the divisions below are avoided.
    if (d.PageInfo.width <= 0 || d.PageInfo.height <= 0) return true;
    switch (d.FitMode) {
        case 0:
            // The smaller ratio decides: fitting that side leaves room for the other.
            if (double(viewW) / d.PageInfo.width < double(viewH) / d.PageInfo.height)
                d.Zoom = fitWidth(d, viewW, viewH, vbarW);
            else
                d.Zoom = fitHeight(d, viewW, viewH, hbarH);
            return true;
        case 1:
            d.Zoom = fitWidth(d, viewW, viewH, vbarW);
            return true;
        case 2:
            d.Zoom = fitHeight(d, viewW, viewH, hbarH);
            return true;
        case 4: {
            const float custom = float(Settings.ZoomLevels[0]);
            // The custom zoom is already in force, so nothing has to be drawn again.
            if (custom == d.Zoom) return false;
            d.Zoom = custom;
            return true;
        }
        default:
            // A page just loaded keeps zoom 0 in the free and the third
            // mode; it is shown at its own pixels rather than at no size.
            if (d.Zoom == 0 && (d.FitMode == 3 || d.FitMode == 5)) {
                d.Zoom = 100;
                return true;
            }
            // Mode 5 with a zoom already set needs no new drawing; the other modes that come here
            // are redrawn at their present zoom.
            return d.FitMode != 5;
    }
}

void resetBar(ScrollBarControl& bar) {
    // Setting the value can raise the bar's Change event; the tag marks the bar for just that
    // time.
    bar.SetTag("NO");
    bar.SetValue(0);
    bar.SetTag("");
}

// Steps 9 and 10: the box's place and size.
void placeBox(int16_t slot, DocumentRecord& d) {
    PictureBox& box = (*frmImaging.picEdit)(slot);
    // The position is read from the bars, so they must be laid out and scrolled before this runs.
    const float left = BoxLeftFromBar(slot), top = BoxTopFromBar(slot);
    const float w = float(RoundHalfEven(d.ScaledWidth * double(TwipsPerPixelX())));
    const float h = float(RoundHalfEven(d.ScaledHeight * double(TwipsPerPixelY())));
    // The annotation layer is told the page and scaled sizes only when the box changes size; plain
    // scrolling just moves the box.
    if (w != box.Width() || h != box.Height()) {
        box.Move(left, top, w, h);
        SetMkp(slot, kMkpPhysicalWidth, long(d.PageInfo.width));
        SetMkp(slot, kMkpPhysicalHeight, long(d.PageInfo.height));
        SetMkp(slot, kMkpVirtualWidth, long(d.ScaledWidth));
        SetMkp(slot, kMkpVirtualHeight, long(d.ScaledHeight));
    } else if (left != box.Left() || top != box.Top()) {
        box.Move(left, top);
    }
    // Measured against the screen, not the view, so a page that needs scrolling can still count as
    // fitting.
    d.PageFitsView = box.Width() <= Screen.Width() && box.Height() <= Screen.Height() ? 1 : 0;
}

int16_t renderPage(int16_t slot, float& zoom, int16_t& scrollToSelection) {
    DocumentRecord& d = DocumentTable[size_t(slot)];
    bool redraw = true;
    // Read before EraseSelection, which clears HasSelection; the old zoom is kept for the same
    // reason, as d.Zoom changes below.
    scrollToSelection = (d.HasSelection && scrollToSelection) ? -1 : 0;
    const float oldZoom = d.Zoom;
    EraseSelection();
    const int viewW = ViewWidthPixels(), viewH = ViewHeightPixels();
    // Zoom 0 means by the fit mode, -1 means draw again at the present zoom, and another value is
    // a new zoom, which is skipped if already set.
    if (zoom == 0) {
        redraw = zoomByFitMode(slot, d, viewW, viewH);
    } else if (zoom == -1) {
        HideStatusPopup();
    } else {
        HideStatusPopup();
        if (zoom == d.Zoom)
            redraw = false;
        else
            d.Zoom = zoom;
    }
    d.ScaledWidth = scaled(d.Zoom, d.PageInfo.width);
    d.ScaledHeight = scaled(d.Zoom, d.PageInfo.height);
    PictureBox& box = (*frmImaging.picEdit)(slot);
    if (redraw) {
        box.Cls();
        d.RenderRect = Rect32{};
        resetBar((*frmImaging.picHScroll)(slot));
        resetBar((*frmImaging.picVScroll)(slot));
    }
    LayoutScrollBars(slot);
    if (scrollToSelection) ScrollToSelection(slot, oldZoom);
    placeBox(slot, d);
    // Even without a redraw the bars and the box have been brought up to date by now.
    if (!redraw) return 0;
    Rect32 r;
    int32_t flags;
    if (d.PageFitsView) {
        // A page that fits is drawn whole into the box's lasting image, which Refresh then brings
        // to the screen. A larger one is drawn only where visible, and Paint supplies the rest as
        // it is exposed.
        box.SetAutoRedraw(true);
        r = Rect32{0, 0, d.ScaledWidth, d.ScaledHeight};
        flags = kRenderWhole;
    } else {
        box.SetAutoRedraw(false);
        // Left is negative once scrolled: -1500 twips at 15 a pixel gives 100, and an 800 pixel
        // view then ends at 900.
        r.Left = RoundHalfEven(std::fabs(box.Left()) / TwipsPerPixelX());
        r.Top = RoundHalfEven(std::fabs(box.Top()) / TwipsPerPixelY());
        r.Right = r.Left + viewW;
        r.Bottom = r.Top + viewH;
        flags = kRenderVisible;
    }
    render(slot, flags, r);
    if (d.PageFitsView)
        box.Refresh();
    else if (AnnotationToolsVisible)
        SetMkp(slot, kMkpLayerShow, int16_t(1));
    d.RenderRect = r;
    return 0;
}

}  // namespace

void SetRenderSpy(std::function<void(const RenderCall&)> s) {
    spy() = std::move(s);
}

int16_t RenderPage(int16_t slot, float& zoom, int16_t& scrollToSelection) {
    MousePointerGuard pointer(vbHourglass);
    try {
        // A forms Error is shown and becomes the result 1; 0 also covers the case where no drawing
        // was needed.
        return renderPage(slot, zoom, scrollToSelection);
    } catch (const Error& e) {
        ShowErrorBox(int16_t(e.Number), e.Description, 918);
        return 1;
    }
}

void DrawSelectionOutline(int16_t slot) {
    const Rect32& s = DocumentTable[size_t(slot)].SelectionRect;
    (*frmImaging.picEdit)(slot).Line(float(s.Left), float(s.Top), float(s.Right), float(s.Bottom),
                                     {}, vbLineB);
}

void EraseSelection() {
    DocumentRecord& d = CurrentRecord();
    if (!d.HasSelection || CurrentDocument == 0) return;
    if (IsWrapperPageType(d.FileType)) {
        // The box draws with vbNotXorPen, so drawing the same outline a second time removes it.
        // SelectionRect must therefore be unchanged since the first drawing.
        DrawSelectionOutline(CurrentDocument);
        d.HasSelection = 0;
        d.SegmentNumber = 1;
    } else if (d.FileType == "TIF" || d.FileType == "AWD") {
        CallControl((*frmImaging.ImgEdit)(CurrentDocument), kImgEditSelectionRect, vbMethod,
                    {0L, 0L, 0L, 0L});
        d.HasSelection = 0;
    }
}

void picEdit_Paint(int slot) {
    // Element 0 belongs to no document and is not painted.
    if (slot < 1) return;
    MousePointerGuard pointer(vbHourglass);
    try {
        PictureBox& box = (*frmImaging.picEdit)(slot);
        DocumentRecord& d = DocumentTable[size_t(slot)];
        // The update rectangle of this paint (the window-message hook keeps
        // the same in SelectionRegion).
        const win::RECT& u = box.PaintRect();
        d.SelectionRegion = Rect32{u.left, u.top, u.right, u.bottom};
        render(int16_t(slot), kRenderRepaint, d.SelectionRegion);
    } catch (const Error& e) {
        ShowErrorBox(int16_t(e.Number), e.Description, 920);
    }
}

void SetUpPageViews() {
    FrmImaging& f = frmImaging;
    // Element 0 is set up before documents are opened, because elements loaded later take their
    // properties from it.
    PictureBox& box = (*f.picEdit)(0);
    box.SetBorderStyle(0);
    box.SetBackColor(0x00C0C0C0);
    box.SetForeColor(0);
    box.SetScaleMode(vbPixels);
    box.SetDrawStyle(vbDot);
    box.SetDrawWidth(1);
    box.SetDrawMode(vbNotXorPen);
    box.Paint = picEdit_Paint;
    box.MouseDown = picEdit_MouseDown;
    box.MouseMove = picEdit_MouseMove;
    box.MouseUp = picEdit_MouseUp;
    box.DblClick = picEdit_DblClick;
    HScrollBar& h = (*f.picHScroll)(0);
    VScrollBar& v = (*f.picVScroll)(0);
    for (ScrollBarControl* bar :
         {static_cast<ScrollBarControl*>(&h), static_cast<ScrollBarControl*>(&v)}) {
        bar->SetMin(0);
        bar->SetLargeChange(10);
    }
    h.SetMax(20);
    h.Change = picHScroll_Change;
    h.Scroll = picHScroll_Scroll;
    v.Change = picVScroll_Change;
    v.Scroll = picVScroll_Scroll;
    (*f.ImgEdit)(0).ControlEvent = ImgEdit_ViewEvent;
    AddToolCursors();
}

}  // namespace qvimage
