// The view tools: making a tool current on each kind of view, the mouse on
// a wrapper page (rectangles, segment frames, dragging, zoom to a region)
// and on the image-edit control, and the tools' cursors.
#include <forms/comctl.h>
#include <forms/controlarray.h>
#include <forms/error.h>
#include <forms/picture.h>
#include <forms/runtime.h>
#include <forms/twips.h>
#include <pagewrap/korvanta.h>
#include <win/cursor.h>
#include <win/dib.h>
#include <win/geometry.h>
#include <win/input.h>
#include <win/module.h>
#include <win/resource.h>

#include <QImage>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "ctlcalls.h"
#include "frmImaging.h"
#include "frmImaging_context.h"
#include "frmImaging_status.h"
#include "later_calls.h"
#include "workspace/doctable.h"
#include "workspace/view.h"

namespace qvimage {

// Entry i belongs to kCursorArt[i]. The strings are read while the constants below are
// initialised, before main, so the array must be ready by then.
extern const char* const kCursorGrids[];

using namespace win::forms;

// Nonzero while a left-button gesture is under way. picEdit_MouseDown sets it to -1, the move
// handlers do nothing without it, and the mouse-up handlers clear it.
int16_t MouseTracking = 0;
// The mouse position that ImgEdit_MouseMove measures its next step from. Code that starts a drag
// on that control must set both values with MouseTracking, or the first step jumps from an old
// position.
int32_t LastMouseX = 0;
int32_t LastMouseY = 0;
// Makes the next right-button release on the image-edit control open the annotation menu instead
// of the edit menu; that release clears it.
int16_t AnnotationPopupPending = 0;

namespace {

// ---- The cursors, from their pixel grids: '.' clear, 'k' black, 'w' white.

constexpr int kCursorSide = 32;
constexpr unsigned kZoomRegionCursor = 101;
constexpr unsigned kHandFullCursor = 102;
// The id ties the art to its entry in kCursorResources, and the key is the name toolCursor() looks
// up.
struct CursorArt {
    unsigned id;
    const char* key;
    int hotX, hotY;
};
constexpr CursorArt kCursorArt[] = {{kZoomRegionCursor, "ZoomRegion", 6, 6},
                                    {kHandFullCursor, "HandFull", 8, 8}};

// Calls pixel(x, y, c) for each character of a grid's first 32 rows and
// columns.
template <typename Pixel>
void eachPixel(std::string_view grid, Pixel pixel) {
    // Characters past column or row 32 are skipped, but missing ones get no call. A short grid
    // would leave black pixels in the cursor, since both its bits stay 0, so a grid needs 32 full
    // rows.
    int x = 0, y = 0;
    for (char c : grid) {
        if (c == '\n') {
            ++y;
            x = 0;
            continue;
        }
        if (x < kCursorSide && y < kCursorSide) pixel(x, y, c);
        ++x;
    }
}

// The cursor resource of a grid: hot spot, then a 1-bit DIB of twice the
// height, colour rows and mask rows, both bottom-up.
std::vector<unsigned char> cursorBytes(std::string_view grid, int hotX, int hotY) {
    // One bit a pixel makes 4 bytes a row, which already meets the 4-byte row alignment of a DIB,
    // so no padding is needed. The total is 4 + 40 + 8 + 2 * 128 = 308 bytes.
    constexpr size_t row = kCursorSide / 8;
    std::vector<unsigned char> bytes(4 + sizeof(win::BITMAPINFOHEADER) + 8 + 2 * row * kCursorSide);
    // The hot spot is two 16-bit little-endian words, of which only the low bytes are written, so
    // its coordinates must stay below 256.
    bytes[0] = static_cast<unsigned char>(hotX);
    bytes[2] = static_cast<unsigned char>(hotY);
    win::BITMAPINFOHEADER header{
        sizeof header, kCursorSide, 2 * kCursorSide, 1, 1, win::BI_RGB, 0, 0, 0, 2, 0};
    std::memcpy(bytes.data() + 4, &header, sizeof header);
    unsigned char* table = bytes.data() + 4 + sizeof header;
    // Colour 0 stays black from the zeroed buffer, and colour 1 becomes white.
    std::memset(table + 4, 255, 3);
    unsigned char* colour = table + 8;
    unsigned char* mask = colour + row * kCursorSide;
    eachPixel(grid, [&](int x, int y, char c) {
        // Rows are stored bottom-up, so y = 0 lands in the last row, at byte 124. Within a row the
        // leftmost pixel is the highest bit: x = 10 is byte 1, bit 0x20.
        const size_t r = size_t(kCursorSide - 1 - y) * row + size_t(x / 8);
        const unsigned char bit = static_cast<unsigned char>(0x80 >> (x % 8));
        // A set mask bit with a clear colour bit keeps the screen as it is. 'w' sets the colour
        // bit alone, and 'k' leaves both clear, which gives black.
        if (c == '.') mask[r] |= bit;
        if (c == 'w') colour[r] |= bit;
    });
    return bytes;
}

QImage cursorImage(std::string_view grid) {
    QImage image(kCursorSide, kCursorSide, QImage::Format_RGB32);
    // An RGB32 image has no transparency, so clear pixels show as light grey.
    image.fill(qRgb(192, 192, 192));
    eachPixel(grid, [&](int x, int y, char c) {
        if (c != '.') image.setPixel(x, y, c == 'w' ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    });
    return image;
}

// These vectors must stay above kCursorResources, which takes their addresses and sizes: constants
// in one file are initialised in order. They must not be changed later, or the stored pointers
// would dangle.
const std::vector<unsigned char> kZoomRegionBytes =
    cursorBytes(kCursorGrids[0], kCursorArt[0].hotX, kCursorArt[0].hotY);
const std::vector<unsigned char> kHandFullBytes =
    cursorBytes(kCursorGrids[1], kCursorArt[1].hotX, kCursorArt[1].hotY);
const win::ResourceEntry kCursorResources[] = {
    {win::RT_CURSOR, kZoomRegionCursor, kZoomRegionBytes.data(),
     win::DWORD(kZoomRegionBytes.size())},
    {win::RT_CURSOR, kHandFullCursor, kHandFullBytes.data(), win::DWORD(kHandFullBytes.size())},
};
const win::ResourceTable kCursorTable(kCursorResources);

// ---- Helpers.

FrmImaging& W() {
    return frmImaging;
}

Variant edit(int slot, win::DISPID id, int kind, std::initializer_list<Variant> args = {}) {
    return CallControl((*W().ImgEdit)(slot), id, kind, args);
}

// Needs AddToolCursors to have run, since that creates the list, and a key from kCursorArt.
win::HCURSOR toolCursor(const char* key) {
    return W().CursorList->ListImages(key).Picture().Cursor();
}

// Callers take a result below 1 as a miss, 1 as a place to start a rectangle and 2 or more as a
// segment with a frame of its own. The point is in pixels of the scaled page.
int segmentAt(const DocumentRecord& d, int x, int y) {
    const win::POINT p{x, y};
    return SegmentHit(d.PageHandle, &p, d.ScaledWidth, d.ScaledHeight);
}

// The tool on the image-edit control of a TIF or AWD page.
void imgEditTool(int slot, int16_t tool) {
    if (tool >= kToolSelect && tool <= kToolDrag) {
        // The three view tools first clear the control's selection rectangle and annotation tool,
        // so nothing of the previous tool stays active. Dragging also turns selecting off.
        edit(slot, kImgEditSelectionEnabled, vbLet, {tool != kToolDrag});
        edit(slot, kImgEditSelectionRect, vbMethod, {0L, 0L, 0L, 0L});
        edit(slot, kImgEditAnnotationTool, vbMethod, {int16_t(0)});
        if (tool == kToolSelect) {
            edit(slot, kImgEditMousePointer, vbLet, {int16_t(24)});
        } else if (tool == kToolZoomRegion) {
            // The icon is set before the pointer switches to custom, which shows that icon.
            edit(slot, kImgEditMouseIcon, vbLet, {long(toolCursor("ZoomRegion").value)});
            edit(slot, kImgEditMousePointer, vbLet, {int16_t(vbCustom)});
        } else {
            edit(slot, kImgEditMousePointer, vbLet, {int16_t(23)});
        }
        return;
    }
    edit(slot, kImgEditMousePointer, vbLet, {int16_t(vbArrow)});
    // Other tool numbers are passed to the control unchanged.
    edit(slot, kImgEditAnnotationTool, vbMethod, {tool});
    if (tool == 10) edit(slot, kImgEditAnnotationPalette, vbMethod);
}

void dsqTool(int slot, int16_t tool) {
    // SetViewTool turns annotation tools into the select tool for this type, so the last case, 2,
    // is reached by the drag tool.
    long current = tool == kToolSelect ? 1 : tool == kToolZoomRegion ? 3 : 2;
    CallControl((*W().DsqEdit)(slot), kDsqCurrentTool, vbLet, {current});
}

void pageTool(int slot, int16_t tool) {
    PictureBox& box = (*W().picEdit)(slot);
    if (tool == kToolSelect) {
        box.SetMousePointer(vbCrosshair);
        return;
    }
    if (tool != kToolZoomRegion && tool != kToolDrag) return;
    // The zoom and drag tools store their own points in SelectionRect, so an existing selection
    // has to go first.
    if (CurrentRecord().HasSelection) EraseSelection();
    box.SetMouseIcon(toolCursor(tool == kToolZoomRegion ? "ZoomRegion" : "HandFull"));
    box.SetMousePointer(vbCustom);
}

// With a tag other than the empty one the bars' Change handlers return at once. During a drag the
// box is placed by drag(), and the bars just follow.
void tagVisibleBars(int slot, const char* tag) {
    if ((*W().picHScroll)(slot).Visible()) (*W().picHScroll)(slot).SetTag(tag);
    if ((*W().picVScroll)(slot).Visible()) (*W().picVScroll)(slot).SetTag(tag);
}

// One axis of a drag: the box's new near edge (twips) for the mouse at
// `at`, with `grabbed` the grabbed pixel; the bar follows.
float dragAxis(float edge, float at, int32_t& grabbed, float twipsPerPixel, float areaStart,
               float boxSize, ScrollBarControl& bar, float barSize) {
    // The mouse position is relative to the box, so `grabbed` stays valid as the box moves along.
    // With edge -1500, grabbed 200, mouse at 180 and 15 twips a pixel, the new edge is -1800 and
    // the bar goes to 1800 / 15 / 4 = 30.
    float pos = float(RoundHalfEven(edge + (at - grabbed) * twipsPerPixel));
    // The near edge may not move into the area. Grabbing anew at the mouse makes the box follow at
    // once when the mouse turns back.
    if (pos > areaStart) {
        pos = float(RoundHalfEven(areaStart));
        grabbed = RoundHalfEven(at);
    }
    if (bar.Visible()) {
        // The same stop for the far edge, with the bar's length as the visible length. For a box
        // of 15000 and a bar of 9000, an edge of -6300 would leave a gap of 300, so it is set to
        // -6000.
        if (barSize - pos > boxSize) {
            pos = float(RoundHalfEven(areaStart - (boxSize - barSize)));
            grabbed = RoundHalfEven(at);
        }
        const int v = RoundHalfEven(std::fabs(pos) / twipsPerPixel / kScrollUnit);
        bar.SetValue(std::clamp(v, bar.Min(), bar.Max()));
    } else {
        // Without a bar the page fits on this axis, so the box stays at the area's start.
        pos = float(RoundHalfEven(areaStart));
        grabbed = RoundHalfEven(at);
    }
    return pos;
}

void drag(int slot, DocumentRecord& d, float x, float y) {
    PictureBox& box = (*W().picEdit)(slot);
    PictureBox& area = *W().EditContainer;
    HScrollBar& h = (*W().picHScroll)(slot);
    VScrollBar& v = (*W().picVScroll)(slot);
    // The corner picEdit_MouseDown stored in SelectionRect serves as the grabbed point, and
    // dragAxis updates it through the reference when the box hits a limit.
    const float left = dragAxis(box.Left(), x, d.SelectionRect.Left, TwipsPerPixelX(),
                                area.ScaleLeft(), box.Width(), h, h.Width());
    const float top = dragAxis(box.Top(), y, d.SelectionRect.Top, TwipsPerPixelY(), area.ScaleTop(),
                               box.Height(), v, v.Height());
    if (d.PageFitsView) {
        box.Move(left, top);
    } else {
        box.SetLeft(left);
        box.SetTop(top);
    }
}

}  // namespace

// Must run before a tool that uses toolCursor() is chosen. It loads each cursor by its id from
// this module and adds it under its key, with the drawn image beside it.
void AddToolCursors() {
    FrmImaging& f = W();
    f.CursorList = &f.Add<ImageList>("CursorList");
    for (size_t i = 0; i < std::size(kCursorArt); ++i) {
        const win::HCURSOR cursor =
            win::LoadCursorA(win::ThisModule(), win::MAKEINTRESOURCEA(kCursorArt[i].id));
        f.CursorList->ListImages().Add({}, kCursorArt[i].key,
                                       Picture::FromCursor(cursor, cursorImage(kCursorGrids[i])));
    }
}

void SetViewTool(int16_t& tool) {
    if (CurrentDocument == 0) return;
    Screen.SetMousePointer(vbHourglass);
    DocumentRecord& d = CurrentRecord();
    const bool viewTool = tool >= kToolSelect && tool <= kToolDrag;
    // These two types have no annotation tools. The argument is a reference, so the caller sees
    // the tool that was really set.
    if (!viewTool && (d.FileType == "DSQ" || d.FileType == "GIF")) tool = kToolSelect;
    d.ToolState = tool;
    W().Menu("mnuSelection").SetChecked(tool == kToolSelect);
    W().Menu("mnuRegion").SetChecked(tool == kToolZoomRegion);
    W().Menu("mnuDrag").SetChecked(tool == kToolDrag);
    Button& selection = W().Toolbar->Buttons("Selection");
    // Select and zoom region share one button, so it is pressed for both, and its tooltip takes
    // the caption of the one in use.
    selection.SetValue(tool == kToolSelect || tool == kToolZoomRegion ? tbrPressed : tbrUnpressed);
    W().Toolbar->Buttons("Drag").SetValue(tool == kToolDrag ? tbrPressed : tbrUnpressed);
    if (tool == kToolSelect) selection.SetToolTipText(W().Menu("mnuSelection").Caption());
    if (tool == kToolZoomRegion) selection.SetToolTipText(W().Menu("mnuRegion").Caption());
    // An annotation tool drops the selection and brings up the palette.
    if (tool < kToolSelect || tool > kToolDrag) {
        EraseSelection();
        ShowAnnotationPalette();
    }
    // The view of the document's type, when its controls are there.
    const int slot = CurrentDocument;
    if ((d.FileType == "TIF" || d.FileType == "AWD") && W().ImgEdit->Exists(slot))
        imgEditTool(slot, tool);
    else if (d.FileType == "DSQ" && W().DsqEdit->Exists(slot))
        dsqTool(slot, tool);
    else if (IsWrapperPageType(d.FileType) && W().picEdit->Exists(slot))
        pageTool(slot, tool);
    Screen.SetMousePointer(vbDefault);
}

void picEdit_MouseDown(int slot, int button, int, float x, float y) {
    HideStatusPopup();
    if (slot == 0 || button != vbLeftButton) return;
    DocumentRecord& d = CurrentRecord();
    const int px = RoundHalfEven(x), py = RoundHalfEven(y);
    // A press that misses the page starts no gesture, so the mouse is neither confined nor
    // tracked.
    if (segmentAt(d, px, py) < 1) return;
    const HScrollBar& h = (*W().picHScroll)(slot);
    const VScrollBar& v = (*W().picVScroll)(slot);
    const double vbarW = v.Visible() ? v.Width() / TwipsPerPixelX() : 0;
    const double hbarH = h.Visible() ? h.Height() / TwipsPerPixelY() : 0;
    win::POINT o{0, 0};
    win::ClientToScreen(W().EditContainer->ClientWindow(), &o);
    // Confines the mouse to the visible part of the page, in screen pixels. A page 1000 wide in a
    // view of 600 with a bar of 16 gives 584. picEdit_MouseUp lifts this again.
    const win::RECT clip{
        o.x, o.y, o.x + RoundHalfEven(std::min<double>(d.ScaledWidth, ViewWidthPixels()) - vbarW),
        o.y + RoundHalfEven(std::min<double>(d.ScaledHeight, ViewHeightPixels()) - hbarH)};
    win::ClipCursor(&clip);
    // The old selection goes before its corners are overwritten below, as its outline can be
    // removed only by drawing the same rectangle again.
    EraseSelection();
    MouseTracking = -1;
    d.SelectionRect.Left = px;
    d.SelectionRect.Top = py;
    // Keeps the bars' handlers from moving the box while drag() does; picEdit_MouseUp clears the
    // tags.
    if (d.ToolState == kToolDrag) tagVisibleBars(slot, "NOUPDATE");
}

void picEdit_MouseMove(int slot, int button, int, float x, float y) {
    if (slot == 0 || button == vbRightButton) return;
    DocumentRecord& d = CurrentRecord();
    // With no button down the select tool only adapts the pointer: an arrow over a segment from 2
    // up, else a crosshair.
    if (!(button & vbLeftButton)) {
        if (d.ToolState != kToolSelect) return;
        const int seg = segmentAt(d, RoundHalfEven(x), RoundHalfEven(y));
        (*W().picEdit)(slot).SetMousePointer(seg < 2 ? vbCrosshair : vbArrow);
        return;
    }
    // The left button must be the only one down, so pressing another one as well pauses the
    // gesture.
    if (button != vbLeftButton || !MouseTracking) return;
    if (d.ToolState == kToolSelect || d.ToolState == kToolZoomRegion) {
        // Takes the previous outline away before the far corner changes. Within the threshold on
        // both axes no new one is drawn, so moving back to the start leaves no selection: from
        // 100, a move to 110 draws nothing, to 111 it does.
        EraseSelection();
        if (std::fabs(d.SelectionRect.Left - x) > kSelectionThreshold ||
            std::fabs(d.SelectionRect.Top - y) > kSelectionThreshold) {
            d.SelectionRect.Right = RoundHalfEven(x);
            d.SelectionRect.Bottom = RoundHalfEven(y);
            DrawSelectionOutline(int16_t(slot));
            d.HasSelection = -1;
        }
    } else if (d.ToolState == kToolDrag) {
        drag(slot, d, x, y);
    }
}

void picEdit_MouseUp(int slot, int button, int, float, float) {
    // Without tracking the press did not start on a page, and there is nothing to end.
    if (slot >= 1 && button == vbLeftButton && MouseTracking) {
        MouseTracking = 0;
        win::ClipCursor(nullptr);
        if (CurrentRecord().ToolState == kToolDrag) tagVisibleBars(slot, "");
        // Runs after the mouse has been freed and tracking ended, with the rectangle from the
        // moves as the region.
        if (CurrentRecord().ToolState == kToolZoomRegion) ZoomToPageSelection();
    } else if (slot >= 1 && button == vbRightButton) {
        ShowEditPopupMenu(-1, -1);
    } else if (slot == 0 && button == vbRightButton) {
        // Element 0 belongs to no document, so it offers the help menu instead of the edit menu.
        ShowWhatsThisMenu(W().picEdit->Element(0));
    }
}

void picEdit_DblClick(int slot) {
    if (slot == 0) return;
    DocumentRecord& d = CurrentRecord();
    if (d.ToolState != kToolSelect) return;
    if (d.HasSelection) EraseSelection();
    // The event brings no position, so the point comes from the corner that the mouse press of the
    // double click stored.
    const int seg = segmentAt(d, d.SelectionRect.Left, d.SelectionRect.Top);
    d.SegmentNumber = seg;
    if (seg < 2) {
        // Outside a frame, the segment number falls back to 1 and nothing is outlined.
        d.SegmentNumber = 1;
        return;
    }
    TySegmentInfo info{};
    info.size = sizeof info;
    GetSegmentInfo(d.PageHandle, seg, &info);
    // A resolution of 0 would divide by zero below. The segment stays chosen, but without an
    // outline.
    if (info.xDpi <= 0 || info.yDpi <= 0) return;
    const double f = d.Zoom / 100.0;
    Rect32& r = d.SelectionRect;
    // Position is scaled by the zoom, size also by page over segment resolution. At zoom 50, x 200
    // gives Left 100; a width of 400 at 150 dpi on a 300 dpi page gives 400 * 2 * 0.5 = 400, so
    // Right is 500.
    r.Left = RoundHalfEven(info.x * f);
    r.Top = RoundHalfEven(info.y * f);
    r.Right = RoundHalfEven(r.Left + info.width * (double(d.PageInfo.xDpi) / info.xDpi) * f);
    r.Bottom = RoundHalfEven(r.Top + info.height * (double(d.PageInfo.yDpi) / info.yDpi) * f);
    PictureBox& box = (*W().picEdit)(slot);
    box.SetDrawStyle(vbDot);
    // In NOT-XOR, drawing the same outline a second time removes it.
    box.SetDrawMode(vbNotXorPen);
    box.SetDrawWidth(1);
    box.SetForeColor(0);
    DrawSelectionOutline(int16_t(slot));
    d.HasSelection = -1;
}

void ImgEdit_MouseMove(int slot, int button, int, float x, float y) {
    if (slot <= 0 || button != vbLeftButton || !MouseTracking) return;
    // Refreshing is off during the two scrolls, so that Redisplay shows both axes in one step. It
    // must be turned on again at the end.
    edit(slot, kImgEditAutoRefresh, vbLet, {false});
    // The step is in twips and the control scrolls in pixels, with the direction as a separate
    // number: 150 twips to the left at 15 a pixel give direction 2 and 10 pixels. The vertical
    // step works alike, with 0 and 1.
    int16_t delta = int16_t(RoundHalfEven(x - LastMouseX));
    edit(slot, kImgEditScrollImage, vbMethod,
         {int16_t(delta < 0 ? 2 : 3), long(RoundHalfEven(std::abs(delta) / TwipsPerPixelX()))});
    LastMouseX = RoundHalfEven(x);
    delta = int16_t(RoundHalfEven(y - LastMouseY));
    edit(slot, kImgEditScrollImage, vbMethod,
         {int16_t(delta < 0 ? 0 : 1), long(RoundHalfEven(std::abs(delta) / TwipsPerPixelY()))});
    LastMouseY = RoundHalfEven(y);
    edit(slot, kImgEditRedisplay, vbMethod);
    edit(slot, kImgEditAutoRefresh, vbLet, {true});
}

void ImgEdit_MouseUp(int slot, int button, int, float, float) {
    if (slot <= 0) {
        if (button == vbRightButton) ShowWhatsThisMenu(W().ImgEdit->Element(0));
        return;
    }
    if (button == vbLeftButton) {
        if (MouseTracking) MouseTracking = 0;
    } else if (button == vbRightButton) {
        if (AnnotationPopupPending) {
            // Cleared before the menu opens, so the request counts for one release.
            AnnotationPopupPending = 0;
            W().PopupMenu(W().Menu("mnuAnnotationRightClick"));
        } else {
            ShowEditPopupMenu(-1, -1);
        }
    }
}

void ImgEdit_SelectionRectDrawn(int slot, long left, long top, long width, long height) {
    // A rectangle of four zeros means that the selection was cleared; it leads to the lines at the
    // end, which turn Copy and Cut off.
    if (left != 0 || top != 0 || width != 0 || height != 0) {
        // The check marks set by SetViewTool tell which tool drew the rectangle: a region is
        // zoomed to, a selection enables Copy and Cut.
        if (W().Menu("mnuRegion").Checked()) {
            ZoomToImgEditSelection();
        } else if (W().Menu("mnuSelection").Checked()) {
            CurrentRecord().HasSelection = -1;
            W().Menu("mnuCopy").SetEnabled(true);
            W().Menu("mnuCut").SetEnabled(true);
        }
        return;
    }
    W().Menu("mnuCopy").SetEnabled(false);
    W().Menu("mnuCut").SetEnabled(false);
    DocumentTable[size_t(slot)].HasSelection = 0;
}

void ImgEdit_ViewEvent(int slot, win::DISPID event, afx::EventArgs args) {
    const auto number = [&](win::UINT i) { return Variant(args[i]).ToDouble(); };
    // Events with fewer than four arguments are ignored, so the indexes below stay in range. Mouse
    // events carry button, shift, x and y in that order.
    if ((event == 5 || event == 6) && args.size() >= 4) {
        const int button = int(number(0)), shift = int(number(1));
        const float x = float(number(2)), y = float(number(3));
        if (event == 5)
            ImgEdit_MouseMove(slot, button, shift, x, y);
        else
            ImgEdit_MouseUp(slot, button, shift, x, y);
    } else if (event == 13 && args.size() >= 4) {
        // The four numbers are left, top, width and height, not two corners.
        ImgEdit_SelectionRectDrawn(slot, long(number(0)), long(number(1)), long(number(2)),
                                   long(number(3)));
    } else if (event == 19) {
        ImgEdit_Refit(slot);
    }
}

}  // namespace qvimage
